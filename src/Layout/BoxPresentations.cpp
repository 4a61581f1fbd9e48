// The presentations of a page's blocks, kept in step with the block list.
#include "Layout/BoxPresentations.h"

#include "Form/BlocksLinks.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/ShellLayout.h"
#include "Layout/BoxPresentation.h"
#include "Layout/FormatContext.h"
#include "Layout/PageViewBase.h"
#include "ModelTools/NotifySource.h"
#include "Shared/UserMessages.h"
#include "kv/BenchBreak.h"
#include "kv/Errors.h"
#include "win/Windows.h"

#include <algorithm>
#include <unordered_set>

namespace {

const KV::CMessage MsgSelectParentGroup("MSG_VM_SELECT_PARENT_GROUP");

// The block list must also implement the notification source interface. The constructor and the
// destructor both come through here, so Advise and Unadvise reach the same source.
INotifySource<IBlocksNotification>* notificationsOf(IBlocks* blocks)
{
    return KV::CheckCast<INotifySource<IBlocksNotification>>(blocks);
}

// Null until RegisterSelectionQuestions is called; while it is null the question is put in a
// message box. The pointer is plain and nothing here deletes it.
ISelectionQuestions* selectionQuestions = nullptr;

// The answer has to be IDYES, IDNO or IDCANCEL, from a registered object just as from the message
// box: SelectParentGroups treats any other value as an internal error.
int askSelectParentGroup()
{
    if (selectionQuestions != nullptr) {
        return selectionQuestions->AskSelectParentGroup();
    }
    return ShowMessageBox(MsgSelectParentGroup, MB_YESNOCANCEL | MB_ICONQUESTION);
}

bool isControlHeld()
{
    // GetKeyState sets the high bit of its 16-bit result while the key is down, which makes the
    // value negative. The low bit, the toggle state, does not affect this test.
    return ::GetKeyState(VK_CONTROL) < 0;
}

} // namespace

// The object must outlive its registration, as the pointer is stored and used later. Passing null
// brings the message box back.
void RegisterSelectionQuestions(ISelectionQuestions* questions)
{
    selectionQuestions = questions;
}

// The collection starts empty even when the list already holds blocks: Build makes their
// presentations. From here on the list reports its insertions, removals and renumberings to this
// object.
CBoxPresentations::CBoxPresentations(IBlocks* blockList, CPageViewBase* pageView) : blocks(blockList), view(pageView)
{
    KV_ASSERT(blocks != nullptr && view != nullptr);
    notificationsOf(blocks)->Advise(this, 0);
}

CBoxPresentations::~CBoxPresentations()
{
    // The list is left before the presentations go, so no notification can reach a half-destroyed
    // collection. The block list must therefore still be alive when the collection is destroyed.
    notificationsOf(blocks)->Unadvise(this);
    for (int i = presentations.Size() - 1; i >= 0; --i) {
        delete presentations[i];
    }
}

// For a presentation of a nested collection the result is an index into that nested list, not into
// this one. A caller that wants to use it on its own list checks ownership first, as DeleteBlocks
// and DeleteBlockOf do with FindPresentation.
int CBoxPresentations::IndexOf(const CBoxPresentation* presentation) const
{
    if (presentation == nullptr) {
        return -1;
    }
    // Entry i shows block i: the list's own index answers without a scan.
    if (FindPresentation(presentation->GetBlock()) == presentation) {
        if (auto* shellBlocks = dynamic_cast<CShellBlocks*>(blocks)) {
            const int index = shellBlocks->IndexOf(presentation->GetBlock());
            // The block's index is taken for the presentation's only after a check, because the
            // two lists can differ in length for a moment, between a change of the block list and
            // its notification. If the check fails, the scan below decides.
            if (index >= 0 && index < presentations.Size() && presentations[index] == presentation) {
                return index;
            }
        }
        for (int i = 0; i < presentations.Size(); ++i) {
            if (presentations[i] == presentation) {
                return i;
            }
        }
    }
    for (CBoxPresentation* own : presentations) {
        if (CBoxPresentations* nested = own->GetChildPresentations()) {
            const int index = nested->IndexOf(presentation);
            if (index >= 0) {
                return index;
            }
        }
    }
    return -1;
}

// Looks among this collection's own presentations and not in nested ones. Comparing the result
// with a given presentation is thus the test for "belongs directly to this collection" used
// throughout this class.
CBoxPresentation* CBoxPresentations::FindPresentation(const IBlock* block) const
{
    const auto found = byBlock.find(block);
    return found != byBlock.end() ? found->second : nullptr;
}

// Own presentations come first, then the nested collections, depth first. The block is used as a
// lookup key and is not dereferenced, so the address of a block that has since been deleted may be
// asked for too.
CBoxPresentation* CBoxPresentations::FindByBlock(const IBlock* block) const
{
    if (block == nullptr) {
        return nullptr;
    }
    if (CBoxPresentation* own = FindPresentation(block)) {
        return own;
    }
    for (CBoxPresentation* own : presentations) {
        if (CBoxPresentations* nested = own->GetChildPresentations()) {
            if (CBoxPresentation* found = nested->FindByBlock(block)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Depth first, an owner before its nested presentations. The visitor must not add or remove
// presentations: the loop is walking the array, and the presentation is used again after the
// visit.
void CBoxPresentations::ForEach(const std::function<void(CBoxPresentation*)>& visit) const
{
    for (CBoxPresentation* presentation : presentations) {
        visit(presentation);
        if (CBoxPresentations* nested = presentation->GetChildPresentations()) {
            nested->ForEach(visit);
        }
    }
}

void CBoxPresentations::BroadcastUpdate()
{
    ForEach([](CBoxPresentation* presentation) { presentation->Update(); });
}

void CBoxPresentations::Build()
{
    for (int i = 0; i < blocks->GetCount(); ++i) {
        // CreatePresentationAt has to leave the new presentation at index i, since the next line
        // fetches it from there.
        CreatePresentationAt(blocks->GetAt(i), i);
        // The selection flag lives in the block's activity state and so may still be set from
        // before this presentation existed. A freshly built view starts with such flags cleared.
        GetAt(i)->SetSelected(false, false);
    }
}

// Drawing and hits -------------------------------------------------------------------

void CBoxPresentations::Draw(HDC dc, bool force, bool noSelection, bool printing)
{
    // The scope object lives until the end of the method and so covers the drawing of blocks,
    // selection marks and rulers alike.
    const CPageViewBase::CDrawingScope drawing(view);
    // With the null brush selected, shapes drawn with the current brush are outlined but not
    // filled. The previous brush is put back at the end.
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    // The clip box is asked once for all blocks (the blocks' drawing leaves
    // the device context's clip as it found it).
    RECT clipBox{};
    // GetClipBox returns zero on failure. The clip is then passed on as null, which the visibility
    // test takes as having no clip box; an empty clip area is not a failure and gives an empty
    // rectangle.
    const bool clipped = ::GetClipBox(dc, &clipBox) != 0;
    const KV::CRect clipRect(clipBox);
    // The grid path needs a clip to search with. Forced drawing may show blocks outside their
    // reached extent, and that extent describes a presentation by itself, not the nested ones
    // drawn with it, so either case takes the full walk.
    if (clipped && !force && nestedOwners == 0) {
        drawInClip(dc, clipRect, noSelection, printing);
    } else {
        drawEvery(dc, clipped ? &clipRect : nullptr, force, noSelection, printing);
    }
    ::SelectObject(dc, oldBrush);
}

void CBoxPresentations::drawInClip(HDC dc, const KV::CRect& clip, bool noSelection, bool printing)
{
    // Must come before the grid is asked: presentations whose reach changed since the last drawing
    // are still filed under their old rectangles until then.
    updateGrid();
    inClip.clear();
    grid.Collect(clip, inClip);
    // The grid's answer is put back into list order, because later blocks paint over earlier ones.
    sortByPosition(inClip);
    // A presentation outside the grid's answer fails the visibility test
    // against this clip, so the list's order among the rest is the drawing
    // order, and its selection marks ask what the drawing found.
    visibleWhileDrawing.assign(inClip.size(), 0);
    for (std::size_t i = 0; i < inClip.size(); ++i) {
        visibleWhileDrawing[i] = inClip[i]->DrawPresentationInClip(dc, &clip, false, noSelection, printing) ? 1 : 0;
    }
    // Without selection marks the align rulers are left out as well; drawEvery does the same.
    if (noSelection) {
        return;
    }
    // Marks are drawn in a second pass, after the blocks' contents, so that a later block cannot
    // paint over the outline or handles of an earlier one.
    for (std::size_t i = 0; i < inClip.size(); ++i) {
        if (visibleWhileDrawing[i] != 0) {
            inClip[i]->DrawSelection(dc);
        }
    }
    // Rulers are not filed in the grid, so they are fetched from their own set and drawn last, on
    // top of everything. inClip is reused for them, after which visibleWhileDrawing no longer
    // matches its entries.
    if (!alignRulers.empty()) {
        inClip.assign(alignRulers.begin(), alignRulers.end());
        sortByPosition(inClip);
        for (CBoxPresentation* ruler : inClip) {
            ruler->DrawPresentationInClip(dc, &clip, false, noSelection, printing);
        }
    }
}

void CBoxPresentations::drawEvery(HDC dc, const KV::CRect* clip, bool force, bool noSelection, bool printing)
{
    // A block's visibility is asked once where the selection marks ask the
    // same question as the drawing.
    const bool sameQuestion = !noSelection && !force;
    // Left empty when the answers will not be reused, that is when no marks are drawn or when
    // drawing is forced; the accesses below are guarded by the same flag.
    visibleWhileDrawing.assign(sameQuestion ? static_cast<std::size_t>(presentations.Size()) : 0, 0);
    bool rulers = false;
    for (int i = 0; i < presentations.Size(); ++i) {
        CBoxPresentation* presentation = presentations[i];
        if (presentation->IsAlignRuler()) {
            rulers = true;
            continue;
        }
        // While printing with this bench switch on, only the four field kinds listed are drawn. A
        // skipped block keeps its 0 in visibleWhileDrawing.
        if (const int kind = presentation->GetBlock()->GetBlockType(); printing
            && KV::IsBenchBreak(KV::EBenchBreak::FieldsOnlyPrinted) && kind != BT_EntryField && kind != BT_DateField
            && kind != BT_DecimalField && kind != BT_Checkmark) {
            continue;
        }
        const bool visible = presentation->DrawPresentationInClip(dc, clip, force, noSelection, printing);
        if (sameQuestion) {
            visibleWhileDrawing[static_cast<std::size_t>(i)] = visible ? 1 : 0;
        }
    }
    if (!noSelection) {
        for (int i = 0; i < presentations.Size(); ++i) {
            CBoxPresentation* presentation = presentations[i];
            // Rulers were passed over in the first loop and have no recorded answer. Forced
            // drawing can find blocks visible that the ordinary test would not, so there the marks
            // ask again without force.
            const bool visible = sameQuestion && !presentation->IsAlignRuler()
                ? visibleWhileDrawing[static_cast<std::size_t>(i)] != 0
                : presentation->IsVisibleInClip(clip, false);
            if (visible) {
                presentation->DrawSelection(dc);
            }
        }
        if (rulers) {
            for (CBoxPresentation* presentation : presentations) {
                if (presentation->IsAlignRuler()) {
                    // Rulers are drawn with force off even when the blocks were forced, so they
                    // appear only where they meet the clip.
                    presentation->DrawPresentationInClip(dc, clip, false, noSelection, printing);
                }
            }
        }
    }
}

// Brings the grid up to date at drawing time, not at each change. A block that changes many times
// between two drawings is thus measured and filed once.
void CBoxPresentations::updateGrid()
{
    const KV::rational zoom = view->GetZoom();
    const HWND window = view->GetViewWindow();
    // A new zoom or window affects the extents of all blocks at once, and the presentations do not
    // report it, so the grid is rebuilt. In other cases just the stale entries are filed again.
    if (!gridBuilt || zoom != gridZoom || window != gridWindow) {
        // Every reach is in device pixels of the zoom, and the labels are
        // measured on the window.
        constexpr int CellDots = 256;
        constexpr int SmallestCell = 64;
        // The cell grows with the zoom but has a lower limit: if 256 dots scale to 40 pixels, the
        // cells are 64 pixels wide. Without the limit a small zoom would spread blocks over a
        // great many tiny cells.
        grid.Reset(std::max(SmallestCell, CDeviceCoordConverter::ScaleToDevice(CellDots, zoom)));
        for (CBoxPresentation* presentation : presentations) {
            if (!presentation->IsAlignRuler()) {
                grid.Place(presentation, presentation->GetReachedDeviceExtent());
            }
        }
        // All presentations but the rulers have just been measured, so the pending entries have
        // nothing left to add.
        gridStale.clear();
        gridBuilt = true;
        gridZoom = zoom;
        gridWindow = window;
        return;
    }
    for (CBoxPresentation* presentation : gridStale) {
        grid.Place(presentation, presentation->GetReachedDeviceExtent());
    }
    gridStale.clear();
}

// Reports are ignored until the grid exists, as building it measures everything anyway. The
// FindPresentation check turns away a presentation not yet inserted or already taken out, such as
// one being deleted, whose pointer must not enter gridStale.
void CBoxPresentations::OnReachChanged(CBoxPresentation* presentation)
{
    if (gridBuilt && presentation != nullptr && !presentation->IsAlignRuler() &&
        FindPresentation(presentation->GetBlock()) == presentation) {
        gridStale.insert(presentation);
    }
}

// Entries below positionsValidUpTo carry their true index as hint. A hint that fails the check
// therefore means that the presentation lies at or after that mark, and the scan can start there.
int CBoxPresentations::positionOf(CBoxPresentation* presentation) const
{
    const int hint = presentation->GetListPosition();
    if (hint >= 0 && hint < presentations.Size() && presentations[hint] == presentation) {
        return hint;
    }
    for (int i = positionsValidUpTo; i < presentations.Size(); ++i) {
        presentations[i]->SetListPosition(i);
        // The mark moves along with the scan, so the work is kept for later calls. With 100
        // entries valid up to 40, looking for entry 60 renews the hints of 40 to 60 and leaves the
        // mark at 61.
        positionsValidUpTo = i + 1;
        if (presentations[i] == presentation) {
            return i;
        }
    }
    // Reached when the presentation is not in this list; asking for a foreign or nested one is an
    // internal error.
    KV_INTERNAL_ERROR();
}

void CBoxPresentations::sortByPosition(std::vector<CBoxPresentation*>& some)
{
    // Positions are looked up once per entry before sorting, not in the comparison. No two entries
    // share a position, so the order is unambiguous; the buffer is a member and keeps its capacity
    // between drawings.
    auto& pairs = ordered;
    pairs.clear();
    for (CBoxPresentation* presentation : some) {
        pairs.emplace_back(positionOf(presentation), presentation);
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        some[i] = pairs[i].second;
    }
}

void CBoxPresentations::listChangedFrom(int index)
{
    // The mark can only move down here. Valid up to 10, a change at 4 lowers it to 4, and a
    // further change at 7 leaves it at 4, since the hints from 4 on are still unrenewed.
    positionsValidUpTo = std::min(positionsValidUpTo, std::max(index, 0));
}

// Hits are appended to out, which is not cleared, with an owner ahead of its nested hits. An owner
// that is missed or filtered out hides its whole nested collection. An empty filter accepts
// everything.
void CBoxPresentations::CollectAt(const KV::CPoint& point, bool tolerant, KV::CArray<CBoxPresentation*>& out,
    const TFilter& filter) const
{
    for (CBoxPresentation* presentation : presentations) {
        if (!presentation->HitTest(point, tolerant) || (filter && !filter(presentation))) {
            continue;
        }
        out.Add(presentation);
        if (CBoxPresentations* nested = presentation->GetChildPresentations()) {
            nested->CollectAt(point, tolerant, out, filter);
        }
    }
}

CBoxPresentation* CBoxPresentations::FindNextSelectable(int index) const
{
    // The search includes the index itself. To step past the current presentation, the caller
    // passes the neighbouring index and must keep it in range.
    KV_ASSERT(index >= 0 && index < presentations.Size());
    for (int i = index; i < presentations.Size(); ++i) {
        if (presentations[i]->IsSelectable()) {
            return presentations[i];
        }
    }
    return nullptr;
}

CBoxPresentation* CBoxPresentations::FindPrevSelectable(int index) const
{
    KV_ASSERT(index >= 0 && index < presentations.Size());
    for (int i = index; i >= 0; --i) {
        if (presentations[i]->IsSelectable()) {
            return presentations[i];
        }
    }
    return nullptr;
}

// Selecting ---------------------------------------------------------------------------

void CBoxPresentations::SelectAll(bool select)
{
    for (CBoxPresentation* presentation : presentations) {
        if (!presentation->IsSelectable()) {
            continue;
        }
        // Select all leaves align rulers as they are, while deselecting clears them too.
        // Presentations that are not selectable were skipped above, together with anything nested
        // in them.
        if (!(select && presentation->IsAlignRuler())) {
            presentation->SetSelected(select, false);
        }
        if (CBoxPresentations* nested = presentation->GetChildPresentations()) {
            nested->SelectAll(select);
        }
    }
}

// Offers each selectable group that has a member of a wanted kind, and returns how many were
// accepted. The mask is also an output: it becomes 0 when the user cancels.
int CBoxPresentations::SelectParentGroups(std::uint32_t& mask)
{
    int count = 0;
    for (CBoxPresentation* presentation : presentations) {
        IBlock* block = presentation->GetBlock();
        if (!presentation->IsSelectable() || block->GetBlockType() != BT_BlocksGroup) {
            continue;
        }
        auto* group = KV::CheckCast<IBlocksGroup>(block);
        bool matches = false;
        for (int i = 0; i < group->GetMemberCount() && !matches; ++i) {
            // One matching member is enough, and the loop condition then ends the search, so the
            // user is asked at most once per group.
            matches = (GetBlockKindMask(group->GetMember(i)->GetBlockType()) & mask) != 0;
        }
        if (!matches) {
            continue;
        }
        switch (askSelectParentGroup()) {
        case IDYES:
            presentation->SetSelected(true, false);
            ++count;
            break;
        case IDNO:
            // Only this group stays out. (Stopping at the first No would end
            // the search and report nothing found while groups are selected.)
            break;
        case IDCANCEL:
            // With the mask at 0 the kind test in SelectByKindMask matches nothing, so cancelling
            // ends with no selection and a count of 0. Groups accepted before the cancel are
            // deselected again.
            mask = 0;
            SelectAll(false);
            return 0;
        default: KV_INTERNAL_ERROR();
        }
    }
    return count;
}

int CBoxPresentations::SelectByKindMask(std::uint32_t mask)
{
    SelectAll(false);
    // Has to run before the loop below, which relies on the mask as the user's answers left it.
    int count = SelectParentGroups(mask);
    for (CBoxPresentation* presentation : presentations) {
        if (presentation->IsSelectable() &&
            (GetBlockKindMask(presentation->GetBlock()->GetBlockType()) & mask) != 0) {
            presentation->SetSelected(true, false);
            ++count;
        }
    }
    return count;
}

// Null leaves the selection untouched. If the chosen presentation is not selectable, the others
// are still deselected and nothing ends up selected, as no parent is selected in its place.
void CBoxPresentations::SelectSingle(CBoxPresentation* chosen)
{
    if (chosen == nullptr) {
        return;
    }
    ForEach([chosen](CBoxPresentation* presentation) { presentation->SetSelected(presentation == chosen, false); });
}

void CBoxPresentations::SelectSet(const KV::CArray<CBoxPresentation*>& selection)
{
    // The set makes the membership test quick for each visited presentation. An empty selection
    // deselects everything, and duplicates do no harm.
    const std::unordered_set<const CBoxPresentation*> chosen(selection.begin(), selection.end());
    ForEach([&chosen](CBoxPresentation* presentation) {
        presentation->SetSelected(chosen.count(presentation) != 0, false);
    });
}

// Deleting ----------------------------------------------------------------------------

void CBoxPresentations::DeleteBlocks(const KV::CArray<CBoxPresentation*>& doomed)
{
    for (CBoxPresentation* presentation : doomed) {
        if (FindPresentation(presentation->GetBlock()) == presentation) {
            // Deleting the block from the list leads to OnBlockRemoved, which deletes the
            // presentation, so it must not be touched after this call.
            blocks->DeleteAt(IndexOf(presentation));
            continue;
        }
        KV::CArray<CBoxPresentation*> one;
        one.Add(presentation);
        for (CBoxPresentation* own : presentations) {
            if (CBoxPresentations* nested = own->GetChildPresentations()) {
                // The lookup reaches any depth. The nested collection then either deletes the
                // block from its own list or passes it further down in the same way.
                if (nested->FindByBlock(presentation->GetBlock()) == presentation) {
                    nested->DeleteBlocks(one);
                    break;
                }
            }
        }
    }
}

// Works for presentations held directly by this collection. Null or a nested presentation gives -1
// and fails the assertion.
void CBoxPresentations::DeleteBlockOf(CBoxPresentation* presentation)
{
    const int index = FindPresentation(presentation != nullptr ? presentation->GetBlock() : nullptr) == presentation
        ? IndexOf(presentation)
        : -1;
    KV_ASSERT(index >= 0);
    blocks->DeleteAt(index);
}

void CBoxPresentations::DeleteSelected()
{
    // The blocks are taken down first: deleting one block can take others
    // along (a table its cells), so indices taken before would go stale.
    KV::CArray<IBlock*> order;
    for (int i = presentations.Size() - 1; i >= 0; --i) {
        // Blocks are noted from last to first, and each presentation is looked up again at its
        // turn.
        order.Add(presentations[i]->GetBlock());
    }
    KV::CArray<CTableBlock*> tables;
    for (IBlock* block : order) {
        CBoxPresentation* presentation = FindPresentation(block);
        if (presentation == nullptr) {
            continue; // gone with a block deleted before
        }
        if (CBoxPresentations* nested = presentation->GetChildPresentations()) {
            // Nested selections are handled before their owner, while the owner and its collection
            // still exist.
            nested->DeleteSelected();
        }
        if (!presentation->IsSelected()) {
            continue;
        }
        if (block->HasParent()) {
            IBlock* parent = block->GetParentBlock();
            if (parent == nullptr || parent->GetBlockType() != BT_Table) {
                // A selected member of a group or other non-table parent is not deleted on its
                // own.
                continue;
            }
            CBoxPresentation* tablePresentation = FindByBlock(parent);
            if (tablePresentation != nullptr && tablePresentation->IsSelected()) {
                continue; // the table goes as a whole
            }
            auto* table = KV::CheckCast<CTableBlock>(parent);
            // The table is only noted here, once per removed cell block, and laid out after the
            // loop. Several deleted cells of one table thus cost one layout.
            tables.Add(table);
            int row = -1;
            int column = -1;
            if (table->FindCellOfBlock(block, row, column)) {
                table->SetCellBlock(nullptr, row, column);
            }
            continue;
        }
        KV::CArray<IBlock*> linked;
        if (block->GetBlockType() == BT_AlignRuler) {
            if (auto* page = dynamic_cast<CShellLayout*>(block->GetLayout())) {
                KV::CArray<IBlock*> asSecond;
                // The links are asked in both directions and before the deletion, because the
                // ruler itself is the key to the lookup. The blocks found are redrawn afterwards.
                page->GetLinks().GetLinkedBlocks(block, true, true, 0, linked);
                page->GetLinks().GetLinkedBlocks(block, false, true, 0, asSecond);
                linked.InsertAt(linked.Size(), asSecond);
            }
        } else if (block->GetBlockType() == BT_Group) {
            // The members are released before their group block is deleted.
            KV::CheckCast<CGroupBlock>(block)->ReleaseMembers();
        }
        DeleteBlockOf(presentation);
        for (IBlock* other : linked) {
            if (CBoxPresentation* shown = FindByBlock(other)) {
                shown->Invalidate();
            }
        }
    }
    for (int i = 0; i < tables.Size(); ++i) {
        // Once per table, and only for a table still on the page.
        if (tables.Find(tables[i]) == i && FindByBlock(tables[i]) != nullptr) {
            tables[i]->RecalcLayout(true);
        }
    }
}

// Bounds and queries -------------------------------------------------------------------

void CBoxPresentations::GetSelectedBounds(KV::CRect& rect) const
{
    ForEach([&rect](CBoxPresentation* presentation) {
        if (presentation->IsSelected()) {
            // The given rectangle is widened, not replaced, so the caller sets its starting value.
            // With nothing selected it stays unchanged.
            rect.UnionRect(rect, presentation->GetOutline().GetBoundingRect());
        }
    });
}

void CBoxPresentations::GetBounds(KV::CRect& rect) const
{
    ForEach([&rect](CBoxPresentation* presentation) {
        rect.UnionRect(rect, presentation->GetOutline().GetBoundingRect());
    });
}

void CBoxPresentations::GetBoundsOfKind(int kind, KV::CRect& rect) const
{
    ForEach([&rect, kind](CBoxPresentation* presentation) {
        if (presentation->GetBlock()->GetBlockType() == kind) {
            rect.UnionRect(rect, presentation->GetOutline().GetBoundingRect());
        }
    });
}

bool CBoxPresentations::HasSelection(bool includeGrouped) const
{
    bool found = false;
    ForEach([&found, includeGrouped](CBoxPresentation* presentation) {
        // ForEach cannot be stopped early; once found is true it stays true and the remaining
        // visits do no further tests.
        found = found || (presentation->IsSelected() && (includeGrouped || !presentation->GetBlock()->HasParent()));
    });
    return found;
}

bool CBoxPresentations::HasSelectionOfKind(int kind, bool includeGrouped) const
{
    bool found = false;
    ForEach([&found, kind, includeGrouped](CBoxPresentation* presentation) {
        found = found ||
            (presentation->IsSelected() && presentation->GetBlock()->GetBlockType() == kind &&
                (includeGrouped || !presentation->GetBlock()->HasParent()));
    });
    return found;
}

int CBoxPresentations::CountSelected() const
{
    int count = 0;
    for (CBoxPresentation* presentation : presentations) {
        if (presentation->IsSelected()) {
            // A selected container counts as one whatever is selected inside it. A selected table
            // with three selected cells gives 1, an unselected one gives 3.
            ++count;
        } else if (CBoxPresentations* nested = presentation->GetChildPresentations()) {
            count += nested->CountSelected();
        }
    }
    return count;
}

// The array is emptied first, unlike in CollectAt. Without includeGrouped, blocks that have a
// parent are left out, even if selected.
void CBoxPresentations::GetSelected(KV::CArray<CBoxPresentation*>& out, bool includeGrouped) const
{
    out.DeleteAll();
    ForEach([&out, includeGrouped](CBoxPresentation* presentation) {
        if (presentation->IsSelected() && (includeGrouped || !presentation->GetBlock()->HasParent())) {
            out.Add(presentation);
        }
    });
}

void CBoxPresentations::GetPresentationsOfKind(int kind, KV::CArray<CBoxPresentation*>& out, bool onlySelected,
    bool includeGrouped) const
{
    out.DeleteAll();
    ForEach([&](CBoxPresentation* presentation) {
        if (presentation->GetBlock()->GetBlockType() == kind && (!onlySelected || presentation->IsSelected()) &&
            (includeGrouped || !presentation->GetBlock()->HasParent())) {
            out.Add(presentation);
        }
    });
}

void CBoxPresentations::GetSelectedOfKind(int kind, KV::CArray<CBoxPresentation*>& out) const
{
    GetPresentationsOfKind(kind, out, true, true);
}

int CBoxPresentations::CountLabels() const
{
    int count = 0;
    ForEach([&count](CBoxPresentation* presentation) {
        // Reading a label may renumber the collection first, so the count rests on current labels.
        if (!presentation->GetLabelText().IsEmpty()) {
            ++count;
        }
    });
    return count;
}

// Searches this collection's own list, not nested ones, and returns the first match. An empty text
// finds the first presentation without a label.
int CBoxPresentations::FindByLabelText(const KV::CUnicodeString& text) const
{
    for (int i = 0; i < presentations.Size(); ++i) {
        if (presentations[i]->GetLabelText() == text) {
            return i;
        }
    }
    return -1;
}

int CBoxPresentations::FindByLabelNumber(int number) const
{
    for (int i = 0; i < presentations.Size(); ++i) {
        if (presentations[i]->GetLabelNumber() == number) {
            return i;
        }
    }
    return -1;
}

void CBoxPresentations::InsertPresentation(int index, CBoxPresentation* presentation)
{
    KV_ASSERT(presentation != nullptr && index >= 0 && index <= presentations.Size());
    // The insertion stands outside the assertion so that its result can be checked by name. A
    // block may have just one presentation here; a second would make the lookup by block
    // ambiguous.
    const bool added = byBlock.emplace(presentation->GetBlock(), presentation).second;
    KV_ASSERT(added);
    presentations.InsertAt(index, presentation);
    labelsStale = true;
    listChangedFrom(index);
    if (presentation->IsAlignRuler()) {
        alignRulers.insert(presentation);
    } else if (gridBuilt) {
        // Its extent is measured at the next grid drawing. If no grid exists yet, building one
        // will take the presentation in.
        gridStale.insert(presentation);
    }
    if (presentation->GetChildPresentations() != nullptr) {
        // OnBlockRemoved makes the same test to count down, so a presentation must have its nested
        // collection before it is inserted and keep it until removal.
        ++nestedOwners;
    }
}

void CBoxPresentations::OnBlockInserted(IBlocks* list, int index)
{
    view->CancelMouseOperation();
    // Ctrl held keeps the tool, so that several blocks can be added in a row.
    if (!isControlHeld() && view->CurrentToolReturnsToDefault()) {
        view->ActivateDefaultTool();
    }
    // Equal counts mean the new block already has its presentation. The mouse operation and the
    // tool have been dealt with by then.
    if (blocks->GetCount() == presentations.Size()) {
        return;
    }
    KV_ASSERT(list == blocks && blocks->GetCount() == presentations.Size() + 1);
    CreatePresentationAt(blocks->GetAt(index), index);
    view->RefreshCurrentTool();
}

void CBoxPresentations::OnBlockRemoved(IBlocks* list, int index, IBlock* block)
{
    KV_ASSERT(list == blocks);
    // The list reports a removal after the block has left it, so normally one presentation too
    // many remains. Equal counts mean there is nothing to take out.
    if (blocks->GetCount() == presentations.Size()) {
        return;
    }
    KV_ASSERT(index >= 0 && index < presentations.Size());
    CBoxPresentation* removed = presentations[index];
    KV_ASSERT(removed->GetBlock() == block);
    view->CancelMouseOperation();
    // Done while the presentation is still registered and has its outline, which tells what area
    // of the view to repaint.
    removed->Invalidate();
    // From here to the delete, the pointer is cleared from every container that holds it. The
    // lookup entry goes first, so that OnReachChanged ignores reports made by the presentation
    // during its destruction.
    byBlock.erase(block);
    presentations.DeleteAt(index);
    listChangedFrom(index);
    grid.Remove(removed);
    gridStale.erase(removed);
    alignRulers.erase(removed);
    if (removed->GetChildPresentations() != nullptr) {
        --nestedOwners;
    }
    delete removed;
    if (index < presentations.Size()) {
        // The blocks behind the removed one move up by one, so their numbers may change. One stale
        // label is enough to make the collection renumber when a label is next read.
        presentations[index]->InvalidateLabel();
    }
    view->RefreshCurrentTool();
}

void CBoxPresentations::OnBlocksRenumbered(IBlocks* list, const KV::CArray<int>& permutation)
{
    KV_ASSERT(list == blocks && permutation.Size() == presentations.Size());
    view->CancelMouseOperation();
    KV::CArray<CBoxPresentation*> reordered;
    reordered.InsertAt(0, nullptr, presentations.Size());
    for (int i = 0; i < permutation.Size(); ++i) {
        const int target = permutation[i];
        // permutation[i] is the new index of the entry now at i. The check for an empty slot
        // catches a target named twice; with equal sizes, that also proves that no slot stays
        // null.
        KV_ASSERT(target >= 0 && target < reordered.Size() && reordered[target] == nullptr);
        reordered[target] = presentations[i];
    }
    presentations = reordered;
    labelsStale = true;
    int first = 0;
    // Finds the first entry that moves. For 0, 2, 1 that is index 1, so entry 0 is not redrawn; if
    // nothing moves, first equals the size and the loop below does nothing.
    while (first < permutation.Size() && permutation[first] == first) {
        ++first;
    }
    listChangedFrom(first);
    for (int i = first; i < presentations.Size(); ++i) {
        // Overlapping blocks may now paint in another order, so the moved part is redrawn along
        // with its labels. The grid needs no change, as it files presentations by extent and not
        // by position.
        presentations[i]->Invalidate();
        presentations[i]->InvalidateLabel();
    }
    view->RefreshCurrentTool();
}
