// The page view's selection: hit testing, the selection services, the
// keyboard, and the commands that work on the selection (delete, select all,
// duplicate, undo and redo).
#include "Layout/BoxPageView.h"

#include "Form/BlockList.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Layout.h"
#include "Form/ShellLayout.h"
#include "FormFile/BlockNameMap.h"
#include "Layout/BoxPresentation.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "wex/MessageMap.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Shift (bit 0) and Ctrl (bit 1), as the keyboard holds them now.
int keyModifiers()
{
    int modifiers = 0;
    // GetKeyState sets the high bit of its 16-bit result while the key is down, which makes the
    // value negative; the toggle state sits in the low bit and does not affect this test.
    if (::GetKeyState(VK_SHIFT) < 0) {
        modifiers |= 1;
    }
    if (::GetKeyState(VK_CONTROL) < 0) {
        modifiers |= 2;
    }
    return modifiers;
}

bool isAlignRuler(const CBoxPresentation* presentation)
{
    return presentation->GetBlock()->GetBlockType() == BT_AlignRuler;
}

bool isEntryField(int kind)
{
    return kind == BT_EntryField || kind == BT_DateField || kind == BT_DecimalField;
}

// The page moves a copy this far right and down: 8 mm.
constexpr int DuplicateOffsetMetric = 800;

} // namespace

// Hit testing ---------------------------------------------------------------------------

CBoxPresentation* CBoxPageView::FindPresentationAt(const CBoxPresentations::TFilter& filter,
    const KV::CPoint& point) const
{
    // The search has three stages: the outline of a selected, resizable presentation, then an
    // exact hit, then a tolerant hit. Null means that nothing selectable lies at the point, or
    // that the view has no presentations.
    if (presentations == nullptr) {
        return nullptr;
    }
    KV::CArray<CBoxPresentation*> candidates;
    presentations->CollectAt(point, true, candidates, filter);
    for (CBoxPresentation* candidate : candidates) {
        // The outline of a selected presentation goes before the stacking order, so the selected
        // block can still be grabbed by its edge where another block covers it.
        if (candidate->IsSelected() && (candidate->CanResizeVertically() || candidate->CanResizeHorizontally()) &&
            candidate->IsOnOutline(point)) {
            KV_ASSERT(candidate->IsSelectable());
            return candidate;
        }
    }
    struct CRanked {
        CBoxPresentation* presentation;
        bool ruler;
        int index;
    };
    std::vector<CRanked> ranked;
    ranked.reserve(static_cast<std::size_t>(candidates.Size()));
    for (CBoxPresentation* candidate : candidates) {
        const int index = IndexOfPresentation(candidate);
        // Nested candidates are possible here too (see the parent step below), so IndexOf has to
        // know every presentation that CollectAt returns.
        KV_ASSERT(index >= 0);
        ranked.push_back(CRanked{candidate, isAlignRuler(candidate), index});
    }
    // Rulers sort behind all other blocks, and equal kinds sort by rising index. The loop below
    // walks this backwards: blocks 0 and 2 with a ruler at 1 are sorted 0, 2, 1 and tested as
    // ruler 1, then 2, then 0.
    std::stable_sort(ranked.begin(), ranked.end(), [](const CRanked& a, const CRanked& b) {
        return a.ruler != b.ruler ? !a.ruler : a.index < b.index;
    });
    // All candidates get the exact test before one gets the tolerant test, so a near miss on an
    // upper block does not win over a direct hit on a lower one.
    for (const bool tolerant : {false, true}) {
        for (auto it = ranked.rbegin(); it != ranked.rend(); ++it) {
            CBoxPresentation* candidate = it->presentation;
            IBlock* block = candidate->GetBlock();
            // A group is not hit by itself, so a point in the gap between its members can still
            // reach a block below. The group is returned through a hit on one of its members.
            if (block->GetBlockType() == BT_BlocksGroup || !candidate->HitTest(point, tolerant)) {
                continue;
            }
            if (candidate->IsSelectable()) {
                return candidate;
            }
            // A member that cannot be selected passes the hit to its group's presentation, except
            // inside a table. If the group cannot be selected either, the search goes on with the
            // next candidate.
            if (block->HasParent()) {
                IBlock* parent = block->GetParentBlock();
                KV_ASSERT(parent != nullptr);
                if (parent->GetBlockType() != BT_Table) {
                    CBoxPresentation* group = candidate->GetParentPresentation();
                    if (group->IsSelectable()) {
                        return group;
                    }
                }
            }
        }
    }
    return nullptr;
}

// Selection queries ---------------------------------------------------------------------

int CBoxPageView::GetSelectedCount() const
{
    return presentations != nullptr ? presentations->CountSelected() : 0;
}

bool CBoxPageView::HasSelection(bool includeNested) const
{
    // Preview answers false whatever is selected, which also turns off the commands that ask here.
    // GetSelectedCount makes no such exception.
    return presentations != nullptr && !preview && presentations->HasSelection(includeNested);
}

bool CBoxPageView::HasSelectionOfKind(int kind) const
{
    return presentations != nullptr && !preview && presentations->HasSelectionOfKind(kind, true);
}

CBoxPresentation* CBoxPageView::GetSelectedAlignRuler() const
{
    // The count is checked first because GetFirstSelectedPresentation asserts that something is
    // selected.
    if (presentations == nullptr || presentations->CountSelected() != 1) {
        return nullptr;
    }
    CBoxPresentation* selected = GetFirstSelectedPresentation();
    return isAlignRuler(selected) ? selected : nullptr;
}

void CBoxPageView::GetSelectedPresentations(KV::CArray<CBoxPresentation*>& out, bool includeNested) const
{
    out.DeleteAll();
    if (presentations != nullptr) {
        presentations->GetSelected(out, includeNested);
    }
}

void CBoxPageView::GetPresentationsOfKind(KV::CArray<CBoxPresentation*>& out, int kind) const
{
    out.DeleteAll();
    if (presentations != nullptr) {
        presentations->GetPresentationsOfKind(kind, out, false, true);
    }
}

void CBoxPageView::GetAlignRulerPresentations(KV::CArray<CBoxPresentation*>& out) const
{
    GetPresentationsOfKind(out, BT_AlignRuler);
}

CBoxPresentation* CBoxPageView::GetFirstSelectedPresentation() const
{
    KV_ASSERT(presentations != nullptr);
    // Depth first: a selected presentation wins over its nested ones, an
    // unselected one is entered.
    CBoxPresentation* first = nullptr;
    // The walk goes over all presentations without stopping early; the null check keeps later ones
    // from replacing the first one found. Callers must make sure that there is a selection.
    presentations->ForEach([&first](CBoxPresentation* presentation) {
        if (first == nullptr && presentation->IsSelected()) {
            first = presentation;
        }
    });
    KV_ASSERT(first != nullptr);
    return first;
}

CBoxPresentation* CBoxPageView::FindPresentation(const IBlock* block) const
{
    return presentations != nullptr ? presentations->FindByBlock(block) : nullptr;
}

int CBoxPageView::IndexOfPresentation(const CBoxPresentation* presentation) const
{
    return presentations != nullptr ? presentations->IndexOf(presentation) : -1;
}

void CBoxPageView::GetPresentationIndices(const KV::CArray<CBoxPresentation*>& chosen, KV::CArray<int>& indices) const
{
    // The result runs parallel to the chosen list: one index for each presentation, in the same
    // order. A presentation that is not in the collection is an internal error.
    indices.DeleteAll();
    for (CBoxPresentation* presentation : chosen) {
        const int index = IndexOfPresentation(presentation);
        KV_ASSERT(index >= 0);
        indices.Add(index);
    }
}

KV::CRect CBoxPageView::GetSelectionBounds() const
{
    KV::CRect bounds;
    if (presentations != nullptr) {
        presentations->GetSelectedBounds(bounds);
    }
    return bounds;
}

// Selection changes ---------------------------------------------------------------------

void CBoxPageView::ClearSelection()
{
    if (presentations != nullptr) {
        presentations->SelectAll(false);
    }
}

void CBoxPageView::SelectSinglePresentation(CBoxPresentation* presentation)
{
    if (presentations != nullptr) {
        presentations->SelectSingle(presentation);
    }
}

void CBoxPageView::DeselectPresentations(const KV::CArray<CBoxPresentation*>& chosen)
{
    for (int i = chosen.Size() - 1; i >= 0; --i) {
        CBoxPresentation* presentation = chosen[i];
        // An unselectable presentation is skipped together with its nested ones, since the
        // continue comes before they are looked at.
        if (!presentation->IsSelectable()) {
            continue;
        }
        presentation->SetSelected(false, false);
        // Nested presentations carry a selected state of their own, so deselecting the outer one
        // is not enough.
        if (CBoxPresentations* nested = presentation->GetChildPresentations()) {
            nested->SelectAll(false);
        }
    }
}

void CBoxPageView::SelectPresentations(const KV::CArray<CBoxPresentation*>& chosen)
{
    ClearSelection();
    // At most one align ruler is taken, the first in the list. Given ruler A, block B and ruler C,
    // the selection becomes A and B. The two methods below that select by index and by block keep
    // the same rule.
    bool rulerTaken = false;
    for (CBoxPresentation* presentation : chosen) {
        // Only top-level presentations may be given here; a member of a group or table is an
        // internal error.
        KV_ASSERT(presentation != nullptr && !presentation->GetBlock()->HasParent());
        if (isAlignRuler(presentation)) {
            if (rulerTaken) {
                continue;
            }
            rulerTaken = true;
        }
        presentation->SetSelected(true, false);
    }
}

void CBoxPageView::SelectOnly(const KV::CArray<CBoxPresentation*>& chosen)
{
    SelectPresentations(chosen);
}

void CBoxPageView::SelectPresentationsByIndex(const KV::CArray<int>& indices)
{
    ClearSelection();
    if (presentations == nullptr) {
        return;
    }
    bool rulerTaken = false;
    for (int index : indices) {
        // An index is a position in the collection as it stands now, from 0 to GetCount() - 1, so
        // indices kept across a change of the block list may name other presentations or fail
        // here.
        KV_ASSERT(index >= 0 && index < presentations->GetCount());
        CBoxPresentation* presentation = presentations->GetAt(index);
        if (isAlignRuler(presentation)) {
            if (rulerTaken) {
                continue;
            }
            rulerTaken = true;
        }
        presentation->SetSelected(true, false);
    }
}

void CBoxPageView::SetSelectedBlocks(const KV::CArray<IBlock*>& blocks)
{
    ClearSelection();
    bool rulerTaken = false;
    for (IBlock* block : blocks) {
        CBoxPresentation* presentation = FindPresentation(block);
        // Each block must be shown in the view. A caller whose list may hold blocks that have left
        // the page has to filter it first, as undoOrRedo does.
        KV_ASSERT(presentation != nullptr);
        if (isAlignRuler(presentation)) {
            if (rulerTaken) {
                continue;
            }
            rulerTaken = true;
        }
        presentation->SetSelected(true, false);
    }
}

void CBoxPageView::SelectBlocksOrParents(const KV::CArray<IBlock*>& blocks)
{
    ClearSelection();
    for (IBlock* block : blocks) {
        CBoxPresentation* presentation = FindPresentation(block);
        KV_ASSERT(presentation != nullptr);
        // The second argument is true here, while the other selection methods of this view pass
        // false.
        presentation->SetSelected(true, true);
    }
}

void CBoxPageView::ScrollToSelection()
{
    KV::CArray<CBoxPresentation*> selected;
    // Nested presentations are included, so the view also scrolls to a block selected inside a
    // group.
    GetSelectedPresentations(selected, true);
    ScrollIntoView(selected);
}

// The page's blocks ---------------------------------------------------------------------

void CBoxPageView::DeletePresentations(const KV::CArray<CBoxPresentation*>& doomed)
{
    if (presentations == nullptr) {
        return;
    }
    // The guard is opened before the first deletion, so the blocks deleted together belong to one
    // undo group. The check above comes first because pageUndoStack asserts that there is a page.
    CUndoGroupGuard group(pageUndoStack());
    presentations->DeleteBlocks(doomed);
}

void CBoxPageView::DeleteSelection()
{
    if (presentations == nullptr) {
        return;
    }
    CUndoGroupGuard group(pageUndoStack());
    presentations->DeleteSelected();
}

void CBoxPageView::SerializeBlocks(KV::CArchive& archive)
{
    KV_ASSERT(HasPage());
    KV::CheckCast<CShellBlocks>(GetLayout()->GetBlocks())->Serialize(archive);
}

void CBoxPageView::ClearBlocksFlag()
{
    KV_ASSERT(HasPage());
    KV::CheckCast<CShellBlocks>(GetLayout()->GetBlocks())->ResetBlocksActive();
}

IUndoStack* CBoxPageView::pageUndoStack() const
{
    // Callers without a certain page must test HasPage() first. The layout must also implement
    // IUndoable, but the stack it returns may be null, and the undo commands test for that.
    KV_ASSERT(HasPage());
    auto* undoable = dynamic_cast<IUndoable*>(GetLayout());
    KV_ASSERT(undoable != nullptr);
    return undoable->GetUndoStack();
}

// Commands ------------------------------------------------------------------------------

void CBoxPageView::OnEditClear()
{
    // Delete is ignored while a click or drag is under way, so the current tool does not lose its
    // blocks in the middle of an operation. A selection that is only nested counts too.
    if (mouseState != MS_Idle || !HasSelection(true)) {
        return;
    }
    DeleteSelection();
    CheckCurrentTool();
    refreshCursor();
}

void CBoxPageView::OnUpdateEditClear(WEX::CCmdUI* ui)
{
    ui->Enable(CanEditLayout() && HasSelection(true));
}

void CBoxPageView::OnEditSelectAll()
{
    if (presentations != nullptr && !preview) {
        presentations->SelectAll(true);
    }
}

void CBoxPageView::OnUpdateEditSelectAll(WEX::CCmdUI* ui)
{
    ui->Enable(!preview && presentations != nullptr && presentations->GetCount() > 0);
}

void CBoxPageView::OnCommand40150()
{
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, false);
    // Only top-level selected presentations were collected. An align ruler on its own is not
    // duplicated, but one selected along with other blocks is.
    if (selected.IsEmpty() || (selected.Size() == 1 && isAlignRuler(selected[0]))) {
        return;
    }
    ILayout* page = GetLayout();
    CUndoGroupGuard group(pageUndoStack());
    try {
        KV::CArray<IBlock*> sources;
        for (CBoxPresentation* presentation : selected) {
            sources.Add(presentation->GetBlock());
        }
        CUidMap names;
        // The page's form (a blocks group knows none of its own).
        auto* shellPage = dynamic_cast<CShellLayout*>(page);
        CFormFile* file = shellPage != nullptr ? shellPage->GetOwner() : nullptr;
        if (file != nullptr) {
            // One map is built from all the sources before the first copy is made, and each copy
            // is renamed from it. Without a form the map stays empty.
            BuildCopyNameMap(file, sources, names);
        }
        // The constant is in metric units, 800 for 8 mm, while the block rectangles are in layout
        // dots, so it is converted before use.
        int offset = DuplicateOffsetMetric;
        MetricToLayoutValue(offset);
        // sources, copies and shown stay parallel: the entry at i in each belongs to the same
        // source block. The link step below pairs sources and copies by this index.
        KV::CArray<IBlock*> copies;
        KV::CArray<CBoxPresentation*> shown;
        for (IBlock* source : sources) {
            KV::CPtr<IBlock> copy = page->AddBlockCopy(source, true);
            KV_ASSERT(copy != nullptr);
            // The position is worked out from the source's rectangle: shifted first and clamped
            // afterwards, so the page has the last word on where the copy lands.
            KV::CRect rect = KV::CheckCast<CShellBlock>(source)->GetBoundingRect();
            rect.OffsetRect(offset, offset);
            page->ClampRect(&rect, KV::CSize(rect.Width(), rect.Height()));
            copy->SetRegionRect(rect);
            RenameBlocksByNameMap(copy.Ptr(), names);
            CBoxPresentation* presentation = FindPresentation(copy.Ptr());
            // The page has to tell the view about the new block during AddBlockCopy, because its
            // presentation is needed at once for the final selection.
            KV_ASSERT(presentation != nullptr);
            copies.Add(copy.Ptr());
            shown.Add(presentation);
        }
        // Links wait until all copies exist. With A linked to B and both selected, B has no copy
        // yet at the moment A is copied.
        if (shellPage != nullptr) {
            CBlocksLinks& links = shellPage->GetLinks();
            using CCopies = std::unordered_map<const IBlock*, IBlock*>;
            // Null means that the block was not among the copied ones, which is how a link to an
            // outside block is recognised and left out.
            const auto copyOf = [](const CCopies& map, const IBlock* block) -> IBlock* {
                const auto found = map.find(block);
                return found != map.end() ? found->second : nullptr;
            };
            // Links of the source whose other end was copied too are made
            // again between the copies, in the same direction.
            const auto mirror = [&](IBlock* source, const CCopies& copyOfBlock) {
                // The links are held by value because AddLink changes the page's links while this
                // loop runs.
                const KV::CArray<CBlocksLink> own = links.GetLinksOf(source);
                for (const CBlocksLink& link : own) {
                    IBlock* first = copyOf(copyOfBlock, link.GetFirstBlock());
                    IBlock* second = copyOf(copyOfBlock, link.GetSecondBlock());
                    // A link between two copied blocks turns up twice, once from each end. The
                    // first visit adds the link between the copies; on the second FindLink finds
                    // it and the link is skipped.
                    if (first == nullptr || second == nullptr || links.FindLink(first, second) >= 0) {
                        continue;
                    }
                    links.AddLink(KV::CheckCast<CBaseBlock>(first), KV::CheckCast<CBaseBlock>(second));
                    IBlock* self = source == link.GetFirstBlock() ? first : second;
                    IBlock* other = self == first ? second : first;
                    if (other->GetBlockType() == BT_StaticText && isEntryField(self->GetBlockType())) {
                        TakeCaptionFromLinkedField(self, other);
                    }
                }
            };
            CCopies topCopies;
            for (int i = 0; i < sources.Size(); ++i) {
                topCopies.emplace(sources[i], copies[i]);
            }
            for (int i = 0; i < sources.Size(); ++i) {
                // An ordinary block is matched against the top-level copies only, so its link to a
                // member of a group is not repeated, even if that group was copied too.
                if (sources[i]->GetBlockType() != BT_BlocksGroup) {
                    mirror(sources[i], topCopies);
                    continue;
                }
                KV_ASSERT(copies[i]->GetBlockType() == BT_BlocksGroup);
                KV::CArray<IBlock*> sourceMembers;
                KV::CArray<IBlock*> copyMembers;
                KV::CheckCast<IBlocksGroup>(sources[i])->GetAllMembers(sourceMembers);
                KV::CheckCast<IBlocksGroup>(copies[i])->GetAllMembers(copyMembers);
                // Members are paired by position, the third of the source with the third of the
                // copy, so GetAllMembers must list both groups in the same order.
                KV_ASSERT(sourceMembers.Size() == copyMembers.Size());
                // The map holds the members of this one group, so links within the group are
                // repeated and links that leave it are not.
                CCopies memberCopies;
                for (int m = 0; m < sourceMembers.Size(); ++m) {
                    memberCopies.emplace(sourceMembers[m], copyMembers[m]);
                }
                for (IBlock* member : sourceMembers) {
                    mirror(member, memberCopies);
                }
            }
        }
        // The selection moves from the sources to the copies. This is still inside the try block,
        // so an error here also takes the copies back.
        SelectPresentations(shown);
    } catch (...) {
        // A duplicate that fails part-way leaves nothing of itself: no copies
        // and no copied fields stay behind before the error goes on.
        RollbackToUndoMark(group);
        throw;
    }
}

void CBoxPageView::OnUpdateCommand40150(WEX::CCmdUI* ui)
{
    // Nested selections do not count, just as the command itself collects only top-level
    // presentations.
    ui->Enable(HasSelection(false));
}

void CBoxPageView::undoOrRedo(bool undo)
{
    // The old selection goes before the step, which may remove the selected blocks from the page.
    // It is cleared even when there turns out to be nothing to undo or redo.
    ClearSelection();
    if (!HasPage()) {
        return;
    }
    KV::CPtr<IUndoStack> stack(pageUndoStack());
    if (stack == nullptr || !(undo ? stack->CanUndo() : stack->CanRedo())) {
        return;
    }
    // A block the step puts back on the page is not selected: only blocks
    // that were shown before the step are.
    std::unordered_set<const IBlock*> shownBefore;
    IBlocks* blocks = GetLayout()->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        // The set is used only to compare addresses and its pointers are not followed, so a block
        // that the step removes does no harm here.
        shownBefore.insert(blocks->GetAt(i));
    }
    KV::CArray<IBlock*> touched;
    if (undo) {
        UndoAndCollectBlocks(stack, touched);
    } else {
        RedoAndCollectBlocks(stack, touched);
    }
    KV::CArray<IBlock*> shown;
    for (IBlock* block : touched) {
        // Undoing a move selects the moved block. Undoing a deletion does not select the returned
        // block, which was not in the set; undoing an insertion leaves a block without a
        // presentation, which SetSelectedBlocks would assert on.
        if (shownBefore.count(block) != 0 && FindPresentation(block) != nullptr) {
            shown.Add(block);
        }
    }
    SetSelectedBlocks(shown);
}

void CBoxPageView::OnEditUndo()
{
    undoOrRedo(true);
}

void CBoxPageView::OnEditRedo()
{
    undoOrRedo(false);
}

void CBoxPageView::OnUpdateEditUndo(WEX::CCmdUI* ui)
{
    // The page is tested first because pageUndoStack asserts one; without a page or a stack the
    // command is disabled.
    IUndoStack* stack = HasPage() ? pageUndoStack() : nullptr;
    ui->Enable(stack != nullptr && stack->CanUndo() && !preview);
}

void CBoxPageView::OnUpdateEditRedo(WEX::CCmdUI* ui)
{
    IUndoStack* stack = HasPage() ? pageUndoStack() : nullptr;
    ui->Enable(stack != nullptr && stack->CanRedo() && !preview);
}

// Keyboard ------------------------------------------------------------------------------

void CBoxPageView::RefreshToolForKeys()
{
    // A key can change what the tool does without a mouse move, so the tool is given the present
    // cursor point and key flags again: an idle one updates its operations, a dragging one repeats
    // the drag step. While a click is pending the tool is left alone.
    CBoxEditorTool* tool = GetCurrentTool();
    if (tool != nullptr) {
        const KV::CPoint point = GetCursorPointInLayout();
        const int flags = currentKeyFlags();
        if (mouseState == MS_Idle) {
            tool->UpdateOperations(point.x, point.y, flags);
        } else if (mouseState == MS_Dragging) {
            tool->DragTo(point, flags);
        }
    }
    refreshCursor();
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::SetCursorPos(cursor.x, cursor.y);
}

void CBoxPageView::moveVisibleRect(KV::CRect visible)
{
    KV::CRect page = GetPageRect();
    LayoutToDeviceRect(page);
    KV::CRect inside;
    // The wanted area is cut to the page. With a page from 0 to 1000 and a view of 0 to 600, Page
    // Down asks for 600 to 1200 and gets 600 to 1000; an area wholly off the page leaves the view
    // where it is.
    if (inside.IntersectRect(visible, page) && inside.Width() >= 1 && inside.Height() >= 1) {
        EnsureVisible(inside);
    }
}

bool CBoxPageView::handleKeyDown(WPARAM key, LPARAM flags)
{
    // True means that the key is used up, even if nothing moved because the mouse was busy; false
    // sends the message on to the default handling. Scrolling works by shifting a copy of the
    // visible rectangle in device pixels.
    const int modifiers = keyModifiers();
    const bool ctrl = (modifiers & 2) != 0;
    const bool idle = mouseState == MS_Idle;
    KV::CRect visible = visibleDeviceRect();
    KV::CRect page = GetPageRect();
    LayoutToDeviceRect(page);
    const int width = visible.Width();
    const int height = visible.Height();
    switch (key) {
    case VK_TAB:
        if ((modifiers & 1) != 0) {
            SelectPrevious();
        } else {
            SelectNext();
        }
        return true;
    case VK_SHIFT:
    case VK_CONTROL:
        RefreshToolForKeys();
        return true;
    case VK_PRIOR:
    case VK_NEXT:
        if (idle) {
            const int sign = key == VK_PRIOR ? -1 : 1;
            // Ctrl turns the page step sideways: Page Down moves one view height down, Ctrl with
            // Page Down one view width to the right.
            visible.OffsetRect(ctrl ? sign * width : 0, ctrl ? 0 : sign * height);
            moveVisibleRect(visible);
        }
        return true;
    case VK_HOME:
        if (idle) {
            visible.OffsetRect(page.left - visible.left, ctrl ? page.top - visible.top : 0);
            moveVisibleRect(visible);
        }
        return true;
    case VK_END:
        if (idle) {
            // The far edges are lined up: with the page ending at 1000 and 100 to 700 visible, the
            // shift is 300 and the view asks for 400 to 1000. The vertical position changes only
            // with Ctrl.
            visible.OffsetRect(page.right - visible.right, ctrl ? page.bottom - visible.bottom : 0);
            moveVisibleRect(visible);
        }
        return true;
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT: {
        if (!idle) {
            return true;
        }
        // The four arrow codes are consecutive, so each has its own bit: left 0, up 1, right 2,
        // down 3. Holding left and down gives 1 + 8 = 9. The key-up handler clears the bits.
        arrowsHeld |= 1 << (key - VK_LEFT);
        const UINT messageFlags = static_cast<UINT>(flags);
        // Without Ctrl the arrow handlers come first, and the view scrolls only if they decline.
        // With Ctrl they are not asked and the arrow always scrolls.
        if (!ctrl) {
            bool handled = false;
            switch (key) {
            case VK_UP: handled = OnArrowUp(modifiers, messageFlags); break;
            case VK_DOWN: handled = OnArrowDown(modifiers, messageFlags); break;
            case VK_RIGHT: handled = OnArrowRight(modifiers, messageFlags); break;
            default: handled = OnArrowLeft(modifiers, messageFlags); break;
            }
            if (handled) {
                return true;
            }
        }
        switch (key) {
        // A step is a twentieth of the view in whole pixels: 30 for a height of 600, and 0 for a
        // view under 20 pixels.
        case VK_UP: visible.OffsetRect(0, -(height / 20)); break;
        case VK_DOWN: visible.OffsetRect(0, height / 20); break;
        case VK_RIGHT: visible.OffsetRect(width / 20, 0); break;
        default: visible.OffsetRect(-(width / 20), 0); break;
        }
        moveVisibleRect(visible);
        return true;
    }
    default:
        return false;
    }
}

LRESULT CBoxPageView::OnKeyDownMessage(WPARAM wParam, LPARAM lParam)
{
    if (!HasPage() || !handleKeyDown(wParam, lParam)) {
        return Default();
    }
    return 0;
}

LRESULT CBoxPageView::OnKeyUpMessage(WPARAM wParam, LPARAM lParam)
{
    const bool arrow = wParam >= VK_LEFT && wParam <= VK_DOWN;
    if (arrow) {
        // The bit is cleared before the early returns below, or an arrow released during a pending
        // click would stay marked as held.
        arrowsHeld &= ~(1 << (wParam - VK_LEFT));
    }
    if (mouseState == MS_ClickPending || !HasPage()) {
        return arrow ? 0 : Default();
    }
    // The release of any key refreshes the tool, not just Shift or Ctrl, and this happens before
    // the release handlers run.
    RefreshToolForKeys();
    if (!arrow) {
        return Default();
    }
    if (mouseState == MS_Idle) {
        // The modifiers are those held at the release, which may differ from those held when the
        // arrow was pressed.
        const int modifiers = keyModifiers();
        const UINT flags = static_cast<UINT>(lParam);
        switch (wParam) {
        case VK_UP: OnArrowUpReleased(modifiers, flags); break;
        case VK_DOWN: OnArrowDownReleased(modifiers, flags); break;
        case VK_RIGHT: OnArrowRightReleased(modifiers, flags); break;
        default: OnArrowLeftReleased(modifiers, flags); break;
        }
    }
    return 0;
}

// The right button ----------------------------------------------------------------------

LRESULT CBoxPageView::OnRButtonDown(WPARAM, LPARAM lParam)
{
    if (preview) {
        return 0;
    }
    // A pending click or drag ends before the selection changes, so the tool does not carry on
    // with blocks that are no longer selected.
    CancelMouseOperation();
    if (presentations != nullptr) {
        KV::CPoint point(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        ViewToLayoutPoint(point);
        CBoxPresentation* hit = FindPresentationAt(CBoxPresentations::TFilter(), point);
        if (hit == nullptr) {
            ClearSelection();
        } else if (!hit->IsSelected()) {
            SelectSinglePresentation(hit);
        }
    }
    // The default handling runs last, so whatever it sets off finds the selection already updated.
    return Default();
}
