// The activate operation: selection by a click of the main tool.
#include "Layout/ActivateOperation.h"

#include "Form/BlocksLinks.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/ShellLayout.h"
#include "Layout/BoxPageView.h"
#include "Layout/PageViewSettings.h"
#include "kv/Errors.h"

#include <vector>

namespace {

// Null for a block that is not a shell block or has no layout; linkedGroupBoxes then reports no
// groups.
CBlocksLinks* linksOfBlock(const IBlock* block)
{
    const auto* shell = dynamic_cast<const CShellBlock*>(block);
    if (shell == nullptr) {
        return nullptr;
    }
    CShellLayout* page = shell->GetShellLayout();
    return page != nullptr ? &page->GetLinks() : nullptr;
}

// The group boxes linked to the block, either way round.
std::vector<CGroupBlock*> linkedGroupBoxes(const IBlock* block)
{
    std::vector<CGroupBlock*> groups;
    CBlocksLinks* links = linksOfBlock(block);
    if (links == nullptr) {
        return groups;
    }
    for (const bool asFirst : {false, true}) {
        KV::CArray<IBlock*> found;
        links->GetLinkedBlocks(block, asFirst, false, BT_Group, found);
        for (IBlock* other : found) {
            auto* group = dynamic_cast<CGroupBlock*>(other);
            // The block itself is skipped, so a group box never counts as its own group.
            if (group != nullptr && group != block) {
                groups.push_back(group);
            }
        }
    }
    return groups;
}

// Shared edges count as inside, so of two groups with equal frames FindLinkedGroup keeps the later
// one.
bool frameInside(const KV::CRect& inner, const KV::CRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

void setSelected(CBoxPresentation* presentation, bool select)
{
    if (presentation != nullptr) {
        presentation->SetSelected(select, false);
    }
}

} // namespace

bool IsLinkedToGroup(const IBlock* block)
{
    return !linkedGroupBoxes(block).empty();
}

// A block can come linked to two group boxes (a group inside a group, as a
// file may hold it). Selection and moves then take the innermost of them
// rather than failing.
CGroupBlock* FindLinkedGroup(const IBlock* block)
{
    const std::vector<CGroupBlock*> groups = linkedGroupBoxes(block);
    CGroupBlock* innermost = nullptr;
    for (CGroupBlock* group : groups) {
        if (innermost == nullptr || frameInside(group->GetFrameRect(), innermost->GetFrameRect())) {
            innermost = group;
        }
    }
    return innermost;
}

CActivateOperation::CActivateOperation(CBoxPageView* view, const KV::CPoint& point, bool extend)
    : CClickOperation(point, view), pageView(view), extendSelection(extend)
{
    KV_ASSERT(pageView != nullptr);
}

// Tests the stored press point, not the current pointer position, so Begin and Finish look at the
// same spot. Align rulers can be hit only while they are shown.
CBoxPresentation* CActivateOperation::hitPresentation() const
{
    CBoxPresentations::TFilter filter;
    if (!GetPageViewSettings().showAlignRulers) {
        filter = [](CBoxPresentation* presentation) {
            return presentation->GetBlock()->GetBlockType() != BT_AlignRuler;
        };
    }
    CBoxPresentation* hit = pageView->FindPresentationAt(filter, pressPoint);
    KV_ASSERT(hit == nullptr || hit->GetBlock() != nullptr);
    return hit;
}

// Extending never mixes align rulers with other blocks: a ruler cannot be toggled, nor can
// anything else while a ruler is selected.
bool CActivateOperation::mayToggle(CBoxPresentation* presentation) const
{
    return !presentation->IsAlignRuler() && !pageView->IsAlignRulerSelected();
}

// Does the part of the selection that needs no knowledge of the earlier state, and leaves the rest
// to Finish, which must run afterwards on the same object because it reads selectedAtBegin.
void CActivateOperation::Begin()
{
    CBoxPresentation* hit = hitPresentation();
    if (hit == nullptr) {
        if (!extendSelection) {
            pageView->ClearSelection();
        }
        return;
    }
    // An already selected block stays untouched here; Finish decides whether the click toggles it
    // off or narrows the selection to it.
    if (hit->IsSelected()) {
        return;
    }
    IBlock* block = hit->GetBlock();
    if (extendSelection) {
        if (mayToggle(hit)) {
            hit->SetSelected(true, false);
            // Tells Finish that this same click made the selection; without it Finish would find
            // the block selected and toggle it straight off again.
            selectedAtBegin = true;
        }
        return;
    }
    // Table cells, group boxes and group members wait for Finish, since selectTableRun and
    // selectGroup choose their result from what was selected before the click.
    if (!hit->IsInTable() && block->GetBlockType() != BT_Group && !IsLinkedToGroup(block)) {
        pageView->SelectSinglePresentation(hit);
    }
}

// On a miss the output list stays empty. Otherwise it holds just the clicked presentation, even
// when a whole run or group was selected or the click toggled the block off.
void CActivateOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    CBoxPresentation* hit = hitPresentation();
    if (hit == nullptr) {
        return;
    }
    IBlock* block = hit->GetBlock();
    if (extendSelection) {
        if (mayToggle(hit)) {
            if (!hit->IsSelected()) {
                hit->SetSelected(true, false);
            } else if (selectedAtBegin) {
                selectedAtBegin = false;
            } else {
                hit->SetSelected(false, false);
            }
        }
    } else if (hit->IsInTable()) {
        selectTableRun(hit);
    } else if (block->GetBlockType() == BT_Group) {
        auto* group = dynamic_cast<CGroupBlock*>(block);
        KV_ASSERT(group != nullptr);
        selectGroup(hit, group, true);
    } else if (CGroupBlock* group = FindLinkedGroup(block)) {
        selectGroup(hit, group, false);
    } else {
        pageView->SelectSinglePresentation(hit);
    }
    selected.Add(hit);
}

// Repeated clicks alternate: a run that is not fully selected becomes selected as a whole, and a
// fully selected run shrinks to the clicked block.
void CActivateOperation::selectTableRun(CBoxPresentation* clicked)
{
    IBlock* block = clicked->GetBlock();
    auto* table = dynamic_cast<CTableBlock*>(block->GetParentBlock());
    KV_ASSERT(table != nullptr);
    int row = -1;
    int column = -1;
    const bool inCell = table->FindCellOfBlock(block, row, column);
    KV_ASSERT(inCell);

    // The run: the title row, or the block's column below the title.
    std::vector<CBoxPresentation*> run;
    auto collect = [&](CTableIterator& cells) {
        int r = 0;
        int c = 0;
        for (cells.First(r, c); !cells.IsDone(); cells.Next(r, c)) {
            // Rows can have fewer cells than the iterator's column, so positions past the end of a
            // row are passed over.
            if (c >= table->GetRowCellsCount(r)) {
                continue;
            }
            if (IBlock* cellBlock = table->GetCellBlock(r, c)) {
                if (CBoxPresentation* presentation = pageView->FindPresentation(cellBlock)) {
                    run.push_back(presentation);
                }
            }
        }
    };
    // With a title, row 0 forms a run of its own and column runs start at row 1; without one,
    // columns start at row 0.
    if (row == 0 && table->HasTitle()) {
        CTableRowIterator cells(table, 0, 0);
        collect(cells);
    } else {
        CTableColumnIterator cells(table, table->HasTitle() ? 1 : 0, column);
        collect(cells);
    }
    // Must be worked out before ClearSelection wipes the state it reads.
    bool allSelected = true;
    for (CBoxPresentation* presentation : run) {
        allSelected = allSelected && presentation->IsSelected();
    }
    pageView->ClearSelection();
    for (CBoxPresentation* presentation : run) {
        presentation->SetSelected(!allSelected, false);
    }
    if (!allSelected) {
        // The clicked block becomes the last one selected.
        clicked->SetSelected(false, false);
        clicked->SetSelected(true, false);
    } else {
        pageView->SelectSinglePresentation(clicked);
    }
}

void CActivateOperation::selectGroup(CBoxPresentation* clicked, CGroupBlock* group, bool clickedIsGroup)
{
    CBoxPresentation* groupPresentation = pageView->FindPresentation(group);
    KV::CArray<CBaseBlock*> members;
    group->GetMembers(members);
    // A group box or member without a presentation makes this false, so such a group never counts
    // as fully selected.
    bool allSelected = groupPresentation != nullptr && groupPresentation->IsSelected();
    for (CBaseBlock* member : members) {
        const CBoxPresentation* presentation = pageView->FindPresentation(member);
        allSelected = allSelected && presentation != nullptr && presentation->IsSelected();
    }
    const bool clickedSelected = clicked->IsSelected();
    // Clicking the group box selects the whole group unless all of it is already selected, in
    // which case only the box remains. Clicking a member goes in steps: the first click selects
    // the member alone, the second the whole group, the third the member alone again.
    const bool selectWhole = clickedIsGroup ? !(clickedSelected && allSelected) : clickedSelected && !allSelected;
    pageView->ClearSelection();
    if (!selectWhole) {
        pageView->SelectSinglePresentation(clicked);
        return;
    }
    setSelected(groupPresentation, true);
    for (CBaseBlock* member : members) {
        setSelected(pageView->FindPresentation(member), true);
    }
    // Selecting the clicked block again puts it last in the selection order, after the group box
    // and the other members.
    clicked->SetSelected(false, false);
    clicked->SetSelected(true, false);
}

// The presentations' click operation lives here, beside the operation it makes.
void CBoxPresentation::CreateClickOperation(const KV::CPoint& point, int keyFlags,
    std::unique_ptr<CClickOperation>& out)
{
    // For a view of another type, out is left as the caller passed it. Either Shift or Ctrl turns
    // the click into an extending one.
    if (auto* pageView = dynamic_cast<CBoxPageView*>(view)) {
        out = std::make_unique<CActivateOperation>(pageView, point, (keyFlags & (KF_Shift | KF_Ctrl)) != 0);
    }
}
