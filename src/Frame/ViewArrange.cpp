// The editing view's commands on the selected blocks as a whole: alignment
// and size, distribution, grid snapping, fitting to content, grouping,
// front-to-back order, the two deletes, the selection commands and the reset
// of table separators. Every command that changes blocks runs as one undo
// step, so that one undo takes back one command.
#include "ViewArrange.h"
#include "VelmoraView.h"

#include "Layout/TextFieldEdit.h"

#include "Form/BaseRegion.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/ShellLayout.h"
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "FormFile/FormFile.h"
#include "Layout/BoxPresentation.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

const KV::CMessage MsgArrangeNoItems("MSG_VM_NO_ITEMS_TO_ACTIVATE");

// Stays null until RegisterSelectByTypeDialog is called; OnSelectByType does nothing while it is
// null. The pointer is only stored and handed back here, so the caller keeps charge of the
// object's lifetime.
ISelectByTypeDialog* selectByTypeDialog = nullptr;

constexpr UINT ID_ALIGN_LEFT = 40040;
constexpr UINT ID_ALIGN_RIGHT = 40041;
constexpr UINT ID_ALIGN_CENTRE = 40042;
constexpr UINT ID_ALIGN_TOP = 40043;
constexpr UINT ID_ALIGN_BOTTOM = 40044;
constexpr UINT ID_ALIGN_MIDDLE = 40045;
constexpr UINT ID_SAME_WIDTH = 40046;
constexpr UINT ID_SAME_HEIGHT = 40047;
constexpr UINT ID_SAME_SIZE = 40048;
constexpr UINT ID_ARRANGE_GROUP = 40118;
constexpr UINT ID_ARRANGE_UNGROUP = 40119;
constexpr UINT ID_ARRANGE_ADD_TO_GROUP = 40120;
constexpr UINT ID_SNAP_BOTH_CORNERS = 40126;
constexpr UINT ID_DISTRIBUTE_VERTICALLY = 40421;
// Static text, checkmark and picture: the kinds 40156 fits.
constexpr std::uint32_t ArrangeFitKinds = 0x103;

// A region may hold several rectangles. The arranging commands work on the one rectangle around
// them all, and SetBlockRect compares against the same bounds.
KV::CRect arrangeBoundsOf(const IBlock* block)
{
    CRegion region;
    block->GetRegion(region);
    return GetRegionBoundingRect(region);
}

bool arrangeIsControlHeld()
{
    // GetKeyState sets the high bit of its SHORT result while the key is down, which makes the
    // value negative.
    return ::GetKeyState(VK_CONTROL) < 0;
}

// Looks at the direct parent only: a block whose parent is something else inside a table does not
// count as lying in it.
bool arrangeLiesInTable(const IBlock* block)
{
    const IBlock* parent = block->GetParentBlock();
    return parent != nullptr && parent->GetBlockType() == BT_Table;
}

// The field identifiers of the block, and of every member of a blocks group.
void arrangeCollectNames(IBlock* block, KV::CArray<KV::CUnicodeString>& names)
{
    // Blocks without a field give an empty identifier and add nothing. The same identifier may be
    // added more than once; DeleteSelectedBlocks drops the repeats.
    const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(block)->GetFieldUid();
    if (!uid.IsEmpty()) {
        names.Add(uid);
    }
    if (block->GetBlockType() == BT_BlocksGroup) {
        KV::CArray<IBlock*> members;
        KV::CheckCast<IBlocksGroup>(block)->GetAllMembers(members);
        for (IBlock* member : members) {
            const KV::CUnicodeString memberUid = KV::CheckCast<CShellBlock>(member)->GetFieldUid();
            if (!memberUid.IsEmpty()) {
                names.Add(memberUid);
            }
        }
    }
}

} // namespace

void RegisterSelectByTypeDialog(ISelectByTypeDialog* dialog)
{
    selectByTypeDialog = dialog;
}

ISelectByTypeDialog* GetSelectByTypeDialog()
{
    return selectByTypeDialog;
}

// ----- Shared steps -----------------------------------------------------------------------

IUndoStack* CVelmoraView::pageUndoStack() const
{
    // Null without a page, or when the layout does not implement IUndoable. Callers pass the
    // result straight to CUndoGroupGuard, so the guard receives that null.
    if (!HasPage()) {
        return nullptr;
    }
    auto* undoable = dynamic_cast<IUndoable*>(GetLayout());
    return undoable != nullptr ? undoable->GetUndoStack() : nullptr;
}

// Passes false where the commands that change blocks mostly pass true. The counts that enable
// alignment and distribution come from this list, while alignSelection then walks the list
// obtained with true.
void CVelmoraView::GetTopLevelSelection(KV::CArray<CBoxPresentation*>& out) const
{
    GetSelectedPresentations(out, false);
}

// Only computes a rectangle; SetBlockRect stores it. The steps run in a fixed order: move, resize,
// raise to the minimum size, push into the page. The page test comes last because each earlier
// step can carry an edge over the page border.
KV::CRect CVelmoraView::AlignRect(CBoxPresentation* presentation, KV::CRect rect, const KV::CRect& reference,
    UINT command) const
{
    // Being movable matters to the six alignment commands only. The three size commands fall
    // through to the default case here and are governed by the resize tests below.
    if (presentation->IsMovable()) {
        switch (command) {
        case ID_ALIGN_LEFT: rect.OffsetRect(reference.left - rect.left, 0); break;
        case ID_ALIGN_RIGHT: rect.OffsetRect(reference.right - rect.right, 0); break;
        case ID_ALIGN_TOP: rect.OffsetRect(0, reference.top - rect.top); break;
        case ID_ALIGN_BOTTOM: rect.OffsetRect(0, reference.bottom - rect.bottom); break;
        // Each half truncated toward zero on its own.
        case ID_ALIGN_CENTRE:
            // With a reference from 10 to 21 and a block from 0 to 4, the centres are 31 / 2 = 15
            // and 4 / 2 = 2, so the block moves by 13 to 13..17.
            rect.OffsetRect((reference.left + reference.right) / 2 - (rect.left + rect.right) / 2, 0);
            break;
        case ID_ALIGN_MIDDLE:
            rect.OffsetRect(0, (reference.top + reference.bottom) / 2 - (rect.top + rect.bottom) / 2);
            break;
        default: break;
        }
    }
    if ((command == ID_SAME_WIDTH || command == ID_SAME_SIZE) && presentation->CanResizeHorizontally()) {
        // The left edge stays and the right one moves, so a block made wider grows to the right;
        // heights likewise grow downward from the top.
        rect.right = rect.left + reference.Width();
    }
    if ((command == ID_SAME_HEIGHT || command == ID_SAME_SIZE) && presentation->CanResizeVertically()) {
        rect.bottom = rect.top + reference.Height();
    }
    const KV::CSize minimum = presentation->GetBlock()->GetMinSize();
    KV_ASSERT(minimum.cx >= 0 && minimum.cy >= 0);
    // Applies after every command, so a block below its minimum grows even when it is only being
    // aligned.
    if (rect.Width() < minimum.cx) {
        rect.right = rect.left + minimum.cx;
    }
    if (rect.Height() < minimum.cy) {
        rect.bottom = rect.top + minimum.cy;
    }
    // Into the page; a rectangle larger than the page keeps its left (top)
    // edge at 0 and sticks out on the right (bottom).
    const KV::CSize page = GetLayout()->GetSize();
    // Right is tested before left so that the left edge wins. On a page 100 wide, a rectangle from
    // 30 to 150 first moves by -50 to -20..100, then by 20 to 0..120.
    if (rect.right > page.cx) {
        rect.OffsetRect(page.cx - rect.right, 0);
    }
    if (rect.left < 0) {
        rect.OffsetRect(-rect.left, 0);
    }
    if (rect.bottom > page.cy) {
        rect.OffsetRect(0, page.cy - rect.bottom);
    }
    if (rect.top < 0) {
        rect.OffsetRect(0, -rect.top);
    }
    return rect;
}

// Returns true when the block's region was written. It opens no undo group of its own, so a caller
// that changes several blocks must hold one around its loop, as the commands here do.
bool CVelmoraView::SetBlockRect(CBoxPresentation* presentation, const KV::CRect& rect, bool groupUpdates)
{
    IBlock* block = presentation->GetBlock();
    CRegion region;
    block->GetRegion(region);
    const KV::CRect old = GetRegionBoundingRect(region);
    // Equal bounds end the call before any write, so the group boxes are not updated either.
    if (old == rect) {
        return false;
    }
    // The old width and height serve as divisors of the scaling, so a static text with an empty
    // side takes the plain rectangle path instead.
    if (block->GetBlockType() == BT_StaticText && old.Width() > 0 && old.Height() > 0) {
        // A static text keeps the shape of its text area: every rectangle is
        // scaled from the old bounds into the new ones.
        OffsetRegion(KV::CPoint(-old.left, -old.top), region);
        // The region must start at the origin while it is scaled. With old bounds 100..200 and new
        // bounds 300..350, a part at 120..160 becomes 20..60, is halved to 10..30 and ends at
        // 310..330.
        ScaleRegionByRatio(region, rect.Width(), old.Width(), rect.Height(), old.Height());
        OffsetRegion(KV::CPoint(rect.left, rect.top), region);
        block->SetRegion(region);
    } else {
        block->SetRegionRect(rect);
    }
    // Alignment asks for this step; distribution and snapping pass false. It runs after the new
    // region is stored, because the group boxes have to work from the new position.
    if (groupUpdates) {
        if (CGroupBlock* group = GetParentGroup(block)) {
            KV::CArray<IBlock*> moved;
            moved.Add(block);
            group->LinkBlocksInside(false, &moved, nullptr);
        }
        // A group box that was itself changed hands its own members over for linking, in addition
        // to the update of the box around it.
        if (block->GetBlockType() == BT_Group) {
            auto* groupBox = KV::CheckCast<CGroupBlock>(block);
            KV::CArray<CBaseBlock*> members;
            groupBox->GetMembers(members);
            if (!members.IsEmpty()) {
                // GetMembers fills an array of CBaseBlock pointers and LinkBlocksInside takes one
                // of IBlock pointers. The two array types do not convert, hence the copy.
                KV::CArray<IBlock*> listed;
                for (CBaseBlock* member : members) {
                    listed.Add(member);
                }
                groupBox->LinkBlocksInside(false, &listed, nullptr);
            }
        }
    }
    return true;
}

// ----- Alignment and size -----------------------------------------------------------------

void CVelmoraView::alignSelection(UINT command)
{
    CBoxPresentation* reference = GetPrimaryPresentation();
    KV_ASSERT(reference != nullptr);
    // Read once before the loop, so that every block is measured against the same rectangle. The
    // reference block is skipped below and keeps its place.
    const KV::CRect target = arrangeBoundsOf(reference->GetBlock());
    CUndoGroupGuard group(pageUndoStack());
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    for (CBoxPresentation* presentation : selected) {
        if (presentation == reference) {
            continue;
        }
        const KV::CRect rect = AlignRect(presentation, arrangeBoundsOf(presentation->GetBlock()), target, command);
        SetBlockRect(presentation, rect, true);
        presentation->OnRegionEdited();
        // Comes after the new rectangle is set, so on an auto-fit block any change made by fitting
        // lies on top of the size the command gave it.
        if (presentation->IsAutoFit()) {
            presentation->FitToContent(true, 0);
        }
    }
}

void CVelmoraView::OnAlign(UINT id)
{
    KV::CArray<CBoxPresentation*> topLevel;
    GetTopLevelSelection(topLevel);
    // One block is the reference, so at least two are needed for anything to move. These are the
    // same tests as in OnUpdateAlign.
    if (!IsEditable() || pageShown == 0 || topLevel.Size() < 2) {
        return;
    }
    alignSelection(id);
}

void CVelmoraView::OnUpdateAlign(WEX::CCmdUI* ui)
{
    KV::CArray<CBoxPresentation*> topLevel;
    GetTopLevelSelection(topLevel);
    ui->Enable(IsEditable() && pageShown != 0 && topLevel.Size() > 1);
}

// ----- Distribution -----------------------------------------------------------------------

void CVelmoraView::distributeSelection(bool vertical)
{
    KV::CArray<CBoxPresentation*> chosen;
    GetTopLevelSelection(chosen);
    const int n = chosen.Size();
    // With two blocks there is nothing between the outer ones to space out. The test also keeps
    // the divisor n - 1 from reaching zero.
    if (n < 3) {
        return;
    }
    CUndoGroupGuard group(pageUndoStack());
    std::vector<CBoxPresentation*> sorted(chosen.begin(), chosen.end());
    // Sorted by top or left edge. The sort is stable, so blocks that start at the same place keep
    // their order in the selection.
    std::stable_sort(sorted.begin(), sorted.end(), [vertical](CBoxPresentation* a, CBoxPresentation* b) {
        const KV::CRect ra = arrangeBoundsOf(a->GetBlock());
        const KV::CRect rb = arrangeBoundsOf(b->GetBlock());
        return vertical ? ra.top < rb.top : ra.left < rb.left;
    });
    // Held in 64 bits so that adding up many sizes does not overflow an int.
    long long minStart = 0;
    long long maxEnd = 0;
    long long sum = 0;
    for (int i = 0; i < n; ++i) {
        const KV::CRect r = arrangeBoundsOf(sorted[static_cast<std::size_t>(i)]->GetBlock());
        const int start = vertical ? r.top : r.left;
        const int end = vertical ? r.bottom : r.right;
        minStart = i == 0 ? start : std::min<long long>(minStart, start);
        maxEnd = i == 0 ? end : std::max<long long>(maxEnd, end);
        sum += vertical ? r.Height() : r.Width();
    }
    // The free space is shared among n - 1 gaps. Widths 20, 30 and 10 between 0 and 100 leave 40,
    // so each gap is 20 and the blocks land at 0, 40 and 90. Overlapping blocks give a negative
    // gap. Rounding down, also below zero, keeps the computed end of the row from passing the old
    // one; with an end of 99 the gap is 19 and the row ends at 98.
    const int gap = static_cast<int>(std::floor(static_cast<double>(maxEnd - sum - minStart) / (n - 1)));
    ILayout* page = GetLayout();
    for (int i = 1; i < n; ++i) {
        // Read again on each pass, after the previous block has been stored. Each block is
        // therefore placed from where its neighbour really ended up, including any clamping, and
        // the loop has to run in sorted order. The first block stays where it is.
        const KV::CRect previous = arrangeBoundsOf(sorted[static_cast<std::size_t>(i - 1)]->GetBlock());
        CBoxPresentation* presentation = sorted[static_cast<std::size_t>(i)];
        KV::CRect rect = arrangeBoundsOf(presentation->GetBlock());
        if (vertical) {
            rect.OffsetRect(0, previous.bottom + gap - rect.top);
        } else {
            rect.OffsetRect(previous.right + gap - rect.left, 0);
        }
        page->ClampRect(&rect, presentation->GetBlock()->GetMinSize());
        SetBlockRect(presentation, rect, false);
    }
}

void CVelmoraView::OnDistribute(UINT id)
{
    if (!IsEditable() || pageShown == 0) {
        return;
    }
    // Any identifier other than the vertical one distributes horizontally. The minimum of three
    // blocks is checked inside distributeSelection.
    distributeSelection(id == ID_DISTRIBUTE_VERTICALLY);
}

void CVelmoraView::OnUpdateDistribute(WEX::CCmdUI* ui)
{
    KV::CArray<CBoxPresentation*> topLevel;
    GetTopLevelSelection(topLevel);
    ui->Enable(IsEditable() && pageShown != 0 && topLevel.Size() > 2);
}

// ----- Snapping and fitting -----------------------------------------------------------------

void CVelmoraView::OnSnap(UINT id)
{
    if (!IsEditable() || pageShown == 0 || IsInPlaceEditing() || !HasSelection(true)) {
        return;
    }
    const bool bothCorners = id == ID_SNAP_BOTH_CORNERS;
    int stepX = GetGridStepX();
    int stepY = GetGridStepY();
    // Both steps are converted in place to layout units, since they are added to layout
    // coordinates below. Only the mode that snaps both corners uses them.
    MetricToLayoutValue(stepX);
    MetricToLayoutValue(stepY);
    ILayout* page = GetLayout();
    CUndoGroupGuard group(pageUndoStack());
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    for (CBoxPresentation* presentation : selected) {
        const KV::CRect old = arrangeBoundsOf(presentation->GetBlock());
        KV::CRect rect = old;
        // Snapping one corner moves the block by the offset of its top left corner and keeps its
        // size; the size itself is passed to ClampRect as the minimum.
        if (!bothCorners) {
            const KV::CPoint corner = SnapToGrid(KV::CPoint(old.left, old.top));
            rect.OffsetRect(corner.x - old.left, corner.y - old.top);
            page->ClampRect(&rect, KV::CSize(rect.Width(), rect.Height()));
        } else {
            // A block that cannot be resized in both directions is left as it is, not even moved,
            // because each corner snaps on its own and the size may change.
            if (!presentation->CanResizeHorizontally() || !presentation->CanResizeVertically()) {
                continue;
            }
            const KV::CPoint topLeft = SnapToGrid(KV::CPoint(old.left, old.top));
            const KV::CPoint bottomRight = SnapToGrid(KV::CPoint(old.right, old.bottom));
            rect = KV::CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
            // Snapping never shrinks a block: one grid step more instead.
            if (rect.Width() < old.Width()) {
                // With a step of 10, if the edges 6 and 24 snap to 10 and 20, the width falls from
                // 18 to 10. The right edge then goes to 30, for a width of 20.
                rect.right += stepX;
            }
            if (rect.Height() < old.Height()) {
                rect.bottom += stepY;
            }
            page->ClampRect(&rect, presentation->GetBlock()->GetMinSize());
        }
        SetBlockRect(presentation, rect, false);
    }
}

void CVelmoraView::OnUpdateSnap(WEX::CCmdUI* ui)
{
    ui->Enable(IsEditable() && pageShown != 0 && HasSelection(true) && !IsInPlaceEditing());
}

void CVelmoraView::OnFitToContent()
{
    if (!IsEditable() || pageShown == 0 || IsInPlaceEditing()) {
        return;
    }
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    // Relies on OnUpdateFitToContent, which enables the command only while something is selected.
    KV_ASSERT(!selected.IsEmpty());
    CUndoGroupGuard group(pageUndoStack());
    for (CBoxPresentation* presentation : selected) {
        const int kind = presentation->GetBlock()->GetBlockType();
        // A mixed selection is allowed; blocks of other kinds are passed over without a message.
        if (kind == BT_StaticText || kind == BT_Checkmark || kind == BT_Picture) {
            presentation->FitToContent(true, 0);
        }
    }
}

void CVelmoraView::OnUpdateFitToContent(WEX::CCmdUI* ui)
{
    const CFormatContext* context = GetFormatContext();
    // One fitting kind in the selection is enough. The null test has to stand before the read of
    // BlockKinds, which is evaluated last.
    ui->Enable(IsEditable() && pageShown != 0 && HasSelection(true) && !IsInPlaceEditing() && context != nullptr &&
        (context->BlockKinds & ArrangeFitKinds) != 0);
}

// ----- Grouping ---------------------------------------------------------------------------

void CVelmoraView::OnUpdateGrouping(WEX::CCmdUI* ui)
{
    // One handler serves all three commands. OnGroup, OnUngroup and OnAddToGroup do not repeat its
    // tests on the selection; the functions behind them only assert, so a change here must keep
    // those asserts true.
    const UINT id = ui->GetId();
    if (!CanEditLayout() || CBoxPageView::IsPreviewMode()) {
        ui->Enable(false);
        return;
    }
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    int blocksGroups = 0;
    for (CBoxPresentation* presentation : selected) {
        IBlock* block = presentation->GetBlock();
        const int kind = block->GetBlockType();
        // A table or a block directly in one rules out all three commands, whatever else is
        // selected.
        if (kind == BT_Table || arrangeLiesInTable(block)) {
            ui->Enable(false);
            return;
        }
        // Blocks groups and group boxes do not mix: a box, or a block belonging to one, can
        // neither be grouped nor added. Ungrouping is exempt from this test.
        if (id != ID_ARRANGE_UNGROUP && (kind == BT_Group || GetParentGroup(block) != nullptr)) {
            ui->Enable(false);
            return;
        }
        blocksGroups += kind == BT_BlocksGroup ? 1 : 0;
    }
    const int count = selected.Size();
    switch (id) {
    case ID_ARRANGE_GROUP: ui->Enable(count > 1); break;
    case ID_ARRANGE_UNGROUP: ui->Enable(count == 1 && blocksGroups == 1); break;
    // Exactly one blocks group, as the target, and at least one more block to put into it.
    case ID_ARRANGE_ADD_TO_GROUP: ui->Enable(count > 1 && blocksGroups == 1); break;
    }
}

// Builds one flat group: selected blocks groups are dissolved first, so the new group contains no
// other blocks group.
void CVelmoraView::groupSelection()
{
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    KV_ASSERT(selected.Size() > 1);
    auto* list = KV::CheckCast<CShellBlocks>(GetLayout()->GetBlocks());
    CUndoGroupGuard group(pageUndoStack());
    // Taken from the back: the selection in reverse order.
    std::vector<IBlock*> pending;
    for (int i = selected.Size() - 1; i >= 0; --i) {
        pending.push_back(selected[i]->GetBlock());
    }
    // The blocks are already held in pending, so the selection can be dropped before the list
    // changes. The new group is selected at the end.
    ClearSelection();
    // A selected blocks group gives way to its members, its member groups to
    // theirs in turn.
    KV::CArray<IBlock*> flat;
    while (!pending.empty()) {
        IBlock* block = pending.back();
        pending.pop_back();
        if (block->GetBlockType() != BT_BlocksGroup) {
            flat.Add(block);
            continue;
        }
        KV::CArray<int> members;
        // The indices in members are turned into block pointers at once, because a later Ungroup
        // may shift positions in the list. Pending and flat hold pointers for the same reason.
        list->Ungroup(list->IndexOf(block), members);
        // Pushed in reverse so that the members come off the stack in their own order. A selection
        // of A, a group of B and C, and D yields A, B, C, D.
        for (int i = members.Size() - 1; i >= 0; --i) {
            pending.push_back(list->GetAt(members[i]));
        }
    }
    // The indices are looked up only now, after the last Ungroup, when the list has stopped
    // changing.
    const int index = list->GroupBlocks(list->GetBlockIndices(flat));
    SelectSinglePresentation(FindPresentation(list->GetAt(index)));
}

void CVelmoraView::ungroupSelection()
{
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    KV_ASSERT(selected.Size() == 1 && selected[0]->GetBlock()->GetBlockType() == BT_BlocksGroup);
    auto* list = KV::CheckCast<CShellBlocks>(GetLayout()->GetBlocks());
    CUndoGroupGuard group(pageUndoStack());
    KV::CArray<int> members;
    // Members receives the positions of the released blocks. They are used for the new selection
    // right away, before anything else can move blocks in the list.
    list->Ungroup(list->IndexOf(selected[0]->GetBlock()), members);
    SelectPresentationsByIndex(members);
    // Other kinds of layout skip the ruler refresh; the ungrouping stands all the same.
    if (auto* page = dynamic_cast<CShellLayout*>(GetLayout())) {
        page->RefreshAlignRulers(false, nullptr);
    }
}

void CVelmoraView::addSelectionToGroup()
{
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    IBlock* target = nullptr;
    KV::CArray<IBlock*> others;
    // Splits the selection into the one blocks group that receives and the blocks to be added.
    // Nothing is dissolved here, since a second blocks group trips the assert.
    for (CBoxPresentation* presentation : selected) {
        IBlock* block = presentation->GetBlock();
        if (block->GetBlockType() == BT_BlocksGroup) {
            KV_ASSERT(target == nullptr);
            target = block;
        } else {
            others.Add(block);
        }
    }
    KV_ASSERT(target != nullptr && !others.IsEmpty());
    auto* list = KV::CheckCast<CShellBlocks>(GetLayout()->GetBlocks());
    // The settled convention: one undo takes back the whole command.
    CUndoGroupGuard group(pageUndoStack());
    ClearSelection();
    // Both arguments are taken from the same state of the list, before AddToGroup changes it. The
    // group is then found by the returned index, as its old one may no longer hold.
    const int index = list->AddToGroup(list->IndexOf(target), list->GetBlockIndices(others));
    SelectSinglePresentation(FindPresentation(list->GetAt(index)));
}

void CVelmoraView::OnGroup()
{
    if (CanEditLayout() && !CBoxPageView::IsPreviewMode()) {
        groupSelection();
    }
}

void CVelmoraView::OnUngroup()
{
    if (CanEditLayout() && !CBoxPageView::IsPreviewMode()) {
        ungroupSelection();
    }
}

void CVelmoraView::OnAddToGroup()
{
    if (CanEditLayout() && !CBoxPageView::IsPreviewMode()) {
        addSelectionToGroup();
    }
}

// ----- Front-to-back order ----------------------------------------------------------------

namespace {

// The blocks linked to the group box, with those of member group boxes, in
// link order; tables count as blocks (their cells follow them by themselves).
void arrangeCollectGroupMembers(CGroupBlock* groupBox, KV::CArray<IBlock*>& out)
{
    KV::CArray<CBaseBlock*> members;
    groupBox->GetMembers(members);
    for (CBaseBlock* member : members) {
        // A box is listed before its own members: a box holding A, an inner box with B, and C
        // gives A, inner box, B, C.
        out.Add(member);
        if (member->GetBlockType() == BT_Group) {
            arrangeCollectGroupMembers(KV::CheckCast<CGroupBlock>(member), out);
        }
    }
}

} // namespace

void CVelmoraView::bringSelectionToFront()
{
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    auto* list = KV::CheckCast<CShellBlocks>(GetLayout()->GetBlocks());
    CUndoGroupGuard group(pageUndoStack());
    // Kept as pointers, because the move below changes the indices and the blocks are needed again
    // afterwards.
    KV::CArray<IBlock*> blocks;
    for (CBoxPresentation* presentation : selected) {
        blocks.Add(presentation->GetBlock());
    }
    // List order is drawing order: later blocks are drawn over earlier ones, so the end of the
    // list is the front.
    list->MoveBlocksToEnd(list->GetBlockIndices(blocks));
    for (IBlock* block : blocks) {
        // Moving a box or a table to the end leaves its contents earlier in the list, where it
        // would cover them; they are put after it again.
        if (block->GetBlockType() == BT_Group) {
            KV::CheckCast<CGroupBlock>(block)->MoveMembersBehind();
        } else if (block->GetBlockType() == BT_Table) {
            list->OrderTableCells(block);
        }
    }
}

void CVelmoraView::sendSelectionToBack()
{
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    auto* list = KV::CheckCast<CShellBlocks>(GetLayout()->GetBlocks());
    CUndoGroupGuard group(pageUndoStack());
    KV::CArray<IBlock*> blocks;
    for (CBoxPresentation* presentation : selected) {
        blocks.Add(presentation->GetBlock());
    }
    list->MoveBlocksToStart(list->GetBlockIndices(blocks));
    // Many selected cells of one table, or members of one box, order it once.
    std::unordered_set<IBlock*> ordered;
    for (IBlock* block : blocks) {
        switch (block->GetBlockType()) {
        case BT_Group: {
            // The members go to the back too, then behind the box, so that
            // they are still drawn over it.
            auto* groupBox = KV::CheckCast<CGroupBlock>(block);
            KV::CArray<IBlock*> members;
            arrangeCollectGroupMembers(groupBox, members);
            if (!members.IsEmpty()) {
                // Indices are looked up afresh because the first move has changed the list. For a
                // moment the members stand before their box; MoveMembersBehind below puts them
                // after it.
                list->MoveBlocksToStart(list->GetBlockIndices(members));
                for (IBlock* member : members) {
                    if (member->GetBlockType() == BT_Table) {
                        list->OrderTableCells(member);
                    }
                }
                groupBox->MoveMembersBehind();
            }
            break;
        }
        case BT_Table: list->OrderTableCells(block); break;
        default:
            // A cell sent back on its own would land before its table and be drawn under it, so
            // the table's order is restored. The same holds for a member of a group box below.
            if (arrangeLiesInTable(block)) {
                // The second value of insert is true only the first time a parent is seen, so a
                // table with ten selected cells is ordered once.
                if (ordered.insert(block->GetParentBlock()).second) {
                    list->OrderTableCells(block->GetParentBlock());
                }
            } else if (CGroupBlock* groupBox = GetParentGroup(block)) {
                if (ordered.insert(groupBox).second) {
                    groupBox->MoveMembersBehind();
                }
            }
            break;
        }
    }
}

void CVelmoraView::OnBringToFront()
{
    if (CanEditLayout() && !CBoxPageView::IsPreviewMode() && !IsInPlaceEditing() && HasSelection(true)) {
        bringSelectionToFront();
    }
}

void CVelmoraView::OnSendToBack()
{
    if (CanEditLayout() && !CBoxPageView::IsPreviewMode() && !IsInPlaceEditing() && HasSelection(true)) {
        sendSelectionToBack();
    }
}

void CVelmoraView::OnUpdateOrder(WEX::CCmdUI* ui)
{
    ui->Enable(CanEditLayout() && HasSelection(true) && !IsInPlaceEditing() && !CBoxPageView::IsPreviewMode() &&
        !IsAlignRulerSelected());
}

// ----- Deletion -----------------------------------------------------------------------------

void CVelmoraView::widenToTableColumns()
{
    // A copy of the selection is taken first, since the loop adds to it. Cells selected on the way
    // are not visited in their turn.
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    for (CBoxPresentation* presentation : selected) {
        IBlock* block = presentation->GetBlock();
        if (!arrangeLiesInTable(block)) {
            continue;
        }
        auto* table = KV::CheckCast<CTableBlock>(block->GetParentBlock());
        int row = -1;
        int column = -1;
        if (!table->FindCellOfBlock(block, row, column)) {
            continue;
        }
        // A title row is not part of the column and is skipped. In a table of four rows with a
        // title, a selected cell adds the cells of its column in rows 1 to 3.
        for (int r = table->HasTitle() ? 1 : 0; r < table->GetRowCount(); ++r) {
            // Rows may differ in their number of cells; one too short for this column has nothing
            // to select. A cell without a block, or without a presentation, is passed over below.
            if (column >= table->GetRowCellsCount(r)) {
                continue;
            }
            if (IBlock* cell = table->GetCellBlock(r, column)) {
                if (CBoxPresentation* shown = FindPresentation(cell)) {
                    shown->SetSelected(true, false);
                }
            }
        }
    }
}

void CVelmoraView::DeleteSelectedBlocks(bool keepFields, bool wholeColumns)
{
    // A published page and the preview are never changed, whoever calls.
    if (!IsEditable() || pageShown == 0 || IsInPlaceEditing() || !HasSelection(true)) {
        return;
    }
    // Stays open to the end of the function, so it also covers the removal of the fields after the
    // blocks are gone.
    CUndoGroupGuard group(pageUndoStack());
    // Has to come before the names are collected, so that the fields of the added cells are
    // included.
    if (wholeColumns) {
        widenToTableColumns();
    }
    KV::CArray<KV::CUnicodeString> names;
    // The identifiers are read from the blocks, so they must be gathered before DeleteSelection.
    // With keepFields the list stays empty and the function ends after the blocks.
    if (!keepFields) {
        KV::CArray<CBoxPresentation*> selected;
        GetSelectedPresentations(selected, true);
        for (CBoxPresentation* presentation : selected) {
            arrangeCollectNames(presentation->GetBlock(), names);
        }
    }
    DeleteSelection();
    RefreshCurrentTool();
    if (names.IsEmpty()) {
        return;
    }
    auto* page = dynamic_cast<CShellLayout*>(GetLayout());
    CFormFile* form = page != nullptr ? page->GetOwner() : nullptr;
    CDocumentModel* model = form != nullptr ? form->GetDocumentModel() : nullptr;
    // Without a form or a document model the blocks are deleted and no field is touched.
    if (model == nullptr) {
        return;
    }
    std::unordered_set<std::u16string> done;
    for (const KV::CUnicodeString& uid : names) {
        // Compares the text itself, so an identifier carried by several deleted blocks is handled
        // once.
        if (!done.insert(std::u16string(uid.Ptr(), static_cast<std::size_t>(uid.Length()))).second) {
            continue;
        }
        KV::CArray<KV::IObject*> users;
        // Asked after the deletion, so the answer holds only the blocks that remain.
        form->GetFieldBlocks(uid, users);
        if (!users.IsEmpty()) {
            continue; // another block, on any page, still carries the field
        }
        CDocModelNode* node = model->FindById(uid);
        // A node is removed through its parent's list of children, so a node without a parent,
        // such as a root, is left in place.
        if (node != nullptr && node->GetParent() != nullptr && node->GetParent()->GetChildren() != nullptr) {
            node->GetParent()->GetChildren()->Remove(node);
        }
    }
}

void CVelmoraView::OnDeleteWithFields()
{
    // Without Ctrl the deletion widens to whole table columns; with Ctrl held it takes only the
    // selected cells.
    DeleteSelectedBlocks(false, !arrangeIsControlHeld());
}

void CVelmoraView::OnUpdateDeleteWithFields(WEX::CCmdUI* ui)
{
    // The lock and preview tests as for the other deletes: a published page
    // is never changed.
    ui->Enable(IsEditable() && pageShown != 0 && HasSelection(true) && !IsInPlaceEditing());
}

void CVelmoraView::OnDeleteKeepFields()
{
    // Ctrl limits the deletion to the selected cells, as in OnDeleteWithFields; here the fields
    // stay in the document model.
    DeleteSelectedBlocks(true, !arrangeIsControlHeld());
}

void CVelmoraView::OnUpdateDeleteKeepFields(WEX::CCmdUI* ui)
{
    ui->Enable(IsEditable() && HasSelection(true) && !IsInPlaceEditing());
}

void CVelmoraView::OnClear()
{
    if (IsInPlaceEditing()) {
        // The in-place editor deletes its own selection.
        return;
    }
    OnDeleteWithFields();
}

void CVelmoraView::OnUpdateClear(WEX::CCmdUI* ui)
{
    // HasPage stands first because the layout is used right after it.
    if (!HasPage() || GetLayout()->IsLocked() || CBoxPageView::IsPreviewMode()) {
        ui->Enable(false);
    } else if (IsInPlaceEditing()) {
        ui->Enable(true);
    } else {
        OnUpdateEditClear(ui);
    }
}

// ----- Selection ----------------------------------------------------------------------------

void CVelmoraView::OnSelectAll()
{
    if (IsInPlaceEditing()) {
        // The in-place editor selects all of its text.
        inPlaceEditor->GetEditor().SelectAll();
        return;
    }
    OnEditSelectAll();
}

void CVelmoraView::OnUpdateSelectAll(WEX::CCmdUI* ui)
{
    // When updateFromEditor returns false, the state is set by the view's own handler below, even
    // during in-place editing.
    if (IsInPlaceEditing() && updateFromEditor(ui)) {
        return; // the editor: enabled when its text is not empty
    }
    OnUpdateEditSelectAll(ui);
}

void CVelmoraView::OnSelectByType()
{
    if (IsInPlaceEditing() || CBoxPageView::IsPreviewMode() || GetPresentations() == nullptr ||
        selectByTypeDialog == nullptr) {
        return;
    }
    std::uint32_t mask = 0;
    // A false result leaves the selection as it was; the mask is used only after true.
    if (!selectByTypeDialog->Run(*this, mask)) {
        return;
    }
    // The new selection is made even when the message follows: zero means that no block matched
    // the chosen kinds.
    if (GetPresentations()->SelectByKindMask(mask) == 0) {
        ShowMessageBox(MsgArrangeNoItems, MB_OK | MB_ICONINFORMATION);
    }
}

void CVelmoraView::OnUpdateSelectByType(WEX::CCmdUI* ui)
{
    ui->Enable(!IsInPlaceEditing() && !CBoxPageView::IsPreviewMode() && GetPresentations() != nullptr &&
        GetPresentations()->GetCount() > 0);
}

void CVelmoraView::OnDuplicate()
{
    if (IsInPlaceEditing() || !IsEditable()) {
        return;
    }
    OnCommand40150();
}

void CVelmoraView::OnUpdateDuplicate(WEX::CCmdUI* ui)
{
    // These tests come before those of OnUpdateCommand40150, which decides the state only when
    // none of them applies.
    if (!HasPage() || GetLayout()->IsLocked() || IsInPlaceEditing() || IsAlignRulerSelected()) {
        ui->Enable(false);
        return;
    }
    OnUpdateCommand40150(ui);
}

// ----- Table separators -----------------------------------------------------------------------

void CVelmoraView::OnResetTableSeparators()
{
    if (!HasPage() || GetLayout()->IsLocked() || CBoxPageView::IsPreviewMode()) {
        return;
    }
    KV::CArray<CBoxPresentation*> tables;
    // Takes only the tables out of a mixed selection. With none selected the loop has nothing to
    // do.
    GetPresentations()->GetSelectedOfKind(BT_Table, tables);
    CUndoGroupGuard group(pageUndoStack());
    for (CBoxPresentation* presentation : tables) {
        KV::CheckCast<CTableBlock>(presentation->GetBlock())->ResetSeparators(0);
    }
}

void CVelmoraView::OnUpdateResetTableSeparators(WEX::CCmdUI* ui)
{
    ui->Enable(HasPage() && !GetLayout()->IsLocked() && HasSelectionOfKind(BT_Table));
}
