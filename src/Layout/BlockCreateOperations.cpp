// Creating blocks with an add-block tool: the click and drag operations, the
// creators by kind and the binding of a new block to a data-model field.
#include "Layout/BlockCreateOperations.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "DocumentModel/NodeNames.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/BlocksLinks.h"
#include "Form/GdiObjectsStorage.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "FormFile/FormFile.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/KindPresentations.h"
#include "Layout/MouseOperations.h"
#include "Layout/PopupList.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "win/Windows.h"

#include <algorithm>

using MouseOperations::PageUndoStack;
using MouseOperations::RequirePageView;
using MouseOperations::RequireShellPage;

namespace {

const KV::CMessage MsgNewField("VM_MSG_NEW_FIELD");
const KV::CMessage MsgTableHasNoColumns("MSG_VM_TABLE_HAS_NO_COLUMNS");
const KV::CMessage MsgTableHasNoRows("MSG_VM_TABLE_HAS_NO_ROWS");
const KV::CMessage MsgTableTooWideAndLong("MSG_VM_TABLE_IS_TOO_WIDE_AND_LONG");
const KV::CMessage MsgTableTooLong("MSG_VM_TABLE_IS_TOO_LONG");
const KV::CMessage MsgTableTooWide("MSG_VM_TABLE_IS_TOO_WIDE");

// The popup list of fields: 300 by 400 pixels at the pointer.
constexpr int FieldPopupWidth = 300;
constexpr int FieldPopupHeight = 400;
// A drag smaller than this (device pixels) makes no block.
constexpr int LeastDragPixels = 8;

// Stays null until RegisterBlockCreationDialogs is called; the picture and table creators test it
// before each question.
IBlockCreationDialogs* creationDialogs = nullptr;

KV::CUnicodeString decimalText(int value)
{
    return KV::CUnicodeString::FromUtf8(std::to_string(value));
}

// These kinds show the field's name in a separate static text linked to the block, not in a text
// of their own, so bindToField treats them alike.
bool isEntryFieldKind(int kind)
{
    return kind == BT_EntryField || kind == BT_DateField || kind == BT_DecimalField;
}

KV::CRect blockBounds(IBlock* block)
{
    return KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
}

// A yes/no question with up to four parameters (%1 to %4); IDYES or IDNO.
int askTableQuestion(const KV::CMessage& message, int p1, int p2, int p3 = -1, int p4 = -1)
{
    // A negative p3 or p4 means that the parameter is absent: p3 then becomes an empty text and
    // the pass for %4 is skipped.
    KV::CUnicodeString text = KV::SubstParam(message.UnicodeStr(), decimalText(p1), decimalText(p2),
        p3 >= 0 ? decimalText(p3) : KV::CUnicodeString());
    if (p4 >= 0) {
        // The catalogue's texts hold at most three placeholders of their own
        // kind; the fourth is filled here the same way.
        const KV::CUnicodeString marker(u"%4");
        KV::CUnicodeString filled;
        const KV::CUnicodeString value = decimalText(p4);
        int start = 0;
        // Copies the text in pieces around each %4. With "a %4 b" and p4 = 7, the match at i = 2
        // appends "a " and "7" and sets start to 4; the append after the loop adds " b". The bound
        // i + 1 keeps the look-ahead inside the text.
        for (int i = 0; i + 1 < text.Length(); ++i) {
            if (text[i] == u'%' && text[i + 1] == u'4') {
                filled.Append(text.Ptr() + start, i - start);
                filled += value;
                start = i + 2;
                ++i;
            }
        }
        filled.Append(text.Ptr() + start, text.Length() - start);
        text = filled;
    }
    return GetUserMessages().ShowMessageBox(text, MB_YESNO | MB_ICONQUESTION);
}

// The static text that captions an entry field: linked to it either way.
CStaticTextBlock* findFieldCaption(CShellLayout* page, IBlock* field)
{
    KV::CArray<IBlock*> linked;
    // The field may be either end of the link, so both directions are tried; the first static text
    // found wins, with the field as first end taking precedence.
    for (const bool asFirst : {true, false}) {
        page->GetLinks().GetLinkedBlocks(field, asFirst, false, BT_StaticText, linked);
        if (!linked.IsEmpty()) {
            return KV::CheckCast<CStaticTextBlock>(linked[0]);
        }
    }
    return nullptr;
}

// After a new block is bound to its field: a group box takes the blocks
// inside it; a checkmark fits its caption and joins the group box around it.
void linkBoundBlock(CBoxPageView* view, IBlock* block, IBlock* enclosing)
{
    // Both callers run this after the caption text is set, because a checkmark is fitted to the
    // text it holds at that moment.
    const int kind = block->GetBlockType();
    if (kind == BT_Group) {
        KV::CheckCast<CGroupBlock>(block)->LinkBlocksInside(true, nullptr, nullptr);
    } else if (kind == BT_Checkmark) {
        if (CBoxPresentation* presentation = view->FindPresentation(block)) {
            presentation->FitToContent(false, 0);
        }
        // The group box existed before the checkmark, so it has to collect its inner blocks again
        // to take in the new one.
        if (enclosing != nullptr && enclosing->GetBlockType() == BT_Group) {
            KV::CheckCast<CGroupBlock>(enclosing)->LinkBlocksInside(true, nullptr, nullptr);
        }
    }
}

// The block a new block was created in: the one under its top-left corner
// (itself left out) whose area (a group box's frame) holds all four edges.
IBlock* findEnclosingBlock(CBoxPageView* view, IBlock* block)
{
    // The new block lies under its own corner, so without this exclusion the search could return
    // the block itself.
    CBoxPresentation* own = view->FindPresentation(block);
    const KV::CRect rect = blockBounds(block);
    CBoxPresentation* hit = view->FindPresentationAt(
        [own](CBoxPresentation* candidate) { return candidate != own; }, rect.TopLeft());
    if (hit == nullptr) {
        return nullptr;
    }
    IBlock* candidate = hit->GetBlock();
    // For a group box the frame counts, not the whole bounding rectangle, so a block that reaches
    // outside the frame is not treated as being in the group.
    const KV::CRect area = candidate->GetBlockType() == BT_Group
        ? KV::CheckCast<CGroupBlock>(candidate)->GetFrameRect()
        : blockBounds(candidate);
    // The upper limit is excluded for all four edges: in an area from 0 to 100 a block whose right
    // edge is 99 is inside, one whose right edge is 100 is not.
    const auto inside = [](int value, int low, int high) { return low <= value && value < high; };
    if (inside(rect.left, area.left, area.right) && inside(rect.right, area.left, area.right) &&
        inside(rect.top, area.top, area.bottom) && inside(rect.bottom, area.top, area.bottom)) {
        return candidate;
    }
    return nullptr;
}

} // namespace

void RegisterBlockCreationDialogs(IBlockCreationDialogs* dialogs)
{
    creationDialogs = dialogs;
}

HCURSOR GetCreateBlockCursor(int kind)
{
    GdiObjectsStorage& store = GetGdiObjectsStorage();
    switch (kind) {
    case BT_StaticText: return store.GetCursor1627();
    case BT_Checkmark: return store.GetCursor1621();
    case BT_EntryField:
    case BT_DateField:
    case BT_DecimalField: return store.GetCursor1618();
    case BT_Anchor: return store.GetCursor1619();
    case BT_Separator: return store.GetCursor1625();
    case BT_Picture: return store.GetCursor1624();
    case BT_Identifier: return store.GetCursor1620();
    case BT_Table: return store.GetCursor1626();
    case BT_Group: return store.GetCursor1623();
    default: return store.GetCursor109();
    }
}

// The operations --------------------------------------------------------------------------

CCreateBlockClickOperation::CCreateBlockClickOperation(CPageViewBase* pageView, const KV::CPoint& point, int blockKind,
    CFormFile* document)
    : CClickOperation(point, pageView), kind(blockKind), form(document)
{
}

void CCreateBlockClickOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    // Emptied first, so that a cancelled creation leaves an empty result and not the previous
    // selection.
    selected.DeleteAll();
    CBoxPageView* pageView = RequirePageView(view);
    // Opened before the creator runs; the creator opens its own group on the same undo stack
    // inside this one.
    CUndoGroupGuard group(PageUndoStack(view));
    const KV::CPoint at = pageView->ClampToPage(pressPoint);
    KV::CPtr<IBlockCreator> creator = CreateBlockCreator(form, pageView, kind);
    // A null size asks for the kind's default size. A null block means that the creator has
    // already rolled the page back.
    if (IBlock* block = creator->Create(at, nullptr, true)) {
        if (CBoxPresentation* presentation = pageView->FindPresentation(block)) {
            selected.Add(presentation);
        }
    }
}

// The start point is clamped here and the moving point in MoveTo, so both corners of the drag stay
// within the page. The view is taken from the argument because the base class is not yet
// constructed at that moment.
CCreateBlockDragOperation::CCreateBlockDragOperation(CPageViewBase* pageView, const KV::CPoint& point, int flags,
    int blockKind, CFormFile* document)
    : CDragOperation(RequirePageView(pageView)->ClampToPage(point), pageView, flags), kind(blockKind), form(document)
{
}

void CCreateBlockDragOperation::MoveTo(const KV::CPoint& point, int flags)
{
    CDragOperation::MoveTo(RequirePageView(view)->ClampToPage(point), flags);
}

void CCreateBlockDragOperation::GetPoints(KV::CPoint& first, KV::CPoint& second) const
{
    first = startPoint;
    second = currentPoint;
    if (kind != BT_Separator) {
        return;
    }
    KV::CRect rect(startPoint.x, startPoint.y, currentPoint.x, currentPoint.y);
    rect.NormalizeRect();
    // The longer side decides the direction; a square drag counts as horizontal.
    const bool vertical = rect.Width() < rect.Height();
    // A temporary separator that serves only to ask for the least size in the chosen direction,
    // which is why the direction is set before GetMinSize.
    KV::CPtr<CSeparatorBlock> probe(new CSeparatorBlock(view->GetLayout()));
    probe->SetDirection(vertical ? SD_Vertical : SD_Horizontal);
    const KV::CSize least = probe->GetMinSize();
    // The line stays at the start point and grows to the side the pointer went. Dragging from
    // (100, 50) to (90, 200) with a least width of 4 gives x from 96 to 100 and y from 50 to 200.
    if (vertical) {
        if (currentPoint.x < startPoint.x) {
            rect.right = startPoint.x;
            rect.left = rect.right - least.cx;
        } else {
            rect.left = startPoint.x;
            rect.right = rect.left + least.cx;
        }
    } else {
        if (currentPoint.y < startPoint.y) {
            rect.bottom = startPoint.y;
            rect.top = rect.bottom - least.cy;
        } else {
            rect.top = startPoint.y;
            rect.bottom = rect.top + least.cy;
        }
    }
    first = rect.TopLeft();
    second = rect.BottomRight();
}

void CCreateBlockDragOperation::Finish(KV::CArray<CBoxPresentation*>& selected)
{
    selected.DeleteAll();
    CBoxPageView* pageView = RequirePageView(view);
    CUndoGroupGuard group(PageUndoStack(view));
    KV::CPoint first;
    KV::CPoint second;
    GetPoints(first, second);
    KV::CRect rect(first.x, first.y, second.x, second.y);
    rect.NormalizeRect();
    // The limit is given in device pixels but the rectangle is in layout units, so it is converted
    // before the comparison.
    KV::CSize least(LeastDragPixels, LeastDragPixels);
    view->DeviceToLayoutSize(least);
    const bool wide = rect.Width() >= least.cx;
    const bool high = rect.Height() >= least.cy;
    // GetPoints has already reduced a separator to its least thickness, so one long side is enough
    // for it; every other kind needs both. A drag of 100 by 5 pixels therefore makes no text
    // block.
    if (kind == BT_Separator ? !(wide || high) : !(wide && high)) {
        return;
    }
    const KV::CSize size(rect.Width(), rect.Height());
    KV::CPtr<IBlockCreator> creator = CreateBlockCreator(form, pageView, kind);
    if (IBlock* block = creator->Create(rect.TopLeft(), &size, true)) {
        if (CBoxPresentation* presentation = pageView->FindPresentation(block)) {
            selected.Add(presentation);
        }
    }
}

// Creators --------------------------------------------------------------------------------

KV::CPtr<IBlockCreator> CreateBlockCreator(CFormFile* form, CBoxPageView* view, int kind)
{
    // Pictures and tables need a dialog before they are complete; all other kinds can be made
    // directly.
    if (kind == BT_Picture) {
        return KV::CPtr<IBlockCreator>(new CPictureBlockCreator(view, form));
    }
    if (kind == BT_Table) {
        return KV::CPtr<IBlockCreator>(new CTableBlockCreator(view, form));
    }
    return KV::CPtr<IBlockCreator>(new CBlockCreator(view, form, kind));
}

CBlockCreator::CBlockCreator(CBoxPageView* pageView, CFormFile* document, int blockKind)
    : view(pageView), form(document), kind(blockKind)
{
    // Only the view is checked here; the form is checked in bindToField, when it is first needed.
    KV_ASSERT(view != nullptr);
}

IBlock* CBlockCreator::makeBlock(const KV::CPoint& topLeft, const KV::CSize* size)
{
    ILayout* page = view->GetLayout();
    KV_ASSERT(page != nullptr);
    KV::CPtr<IBlock> block = page->CreateBlockAt(kind, &topLeft, size);
    KV_ASSERT(block != nullptr);
    // The presentation is looked up after the block is on the page; when there is none, the block
    // keeps the geometry CreateBlockAt gave it.
    if (CBoxPresentation* presentation = view->FindPresentation(block.Ptr())) {
        presentation->Refit(0);
    }
    // The page's block list keeps the block.
    return block.Ptr();
}

// The picture and table creators call this as their last linking step, once the block has its
// final place. The plain creator runs the same two steps itself, with the binding between them.
void CBlockCreator::joinGroupsAndRulers(IBlock* block)
{
    CShellLayout* page = RequireShellPage(view);
    KV::CArray<IBlock*> one;
    one.Add(block);
    MouseOperations::CollectGroupMembers(page, one, nullptr, KV::CArray<IBlock*>());
    MouseOperations::LinkBlocksToAlignRulers(page, one);
}

IBlock* CBlockCreator::Create(const KV::CPoint& topLeft, const KV::CSize* size, bool searchEnclosing)
{
    CUndoGroupGuard group(PageUndoStack(view));
    IBlock* block = makeBlock(topLeft, size);
    CShellLayout* page = RequireShellPage(view);
    KV::CArray<IBlock*> one;
    one.Add(block);
    MouseOperations::CollectGroupMembers(page, one, nullptr, KV::CArray<IBlock*>());
    bindToField(block, searchEnclosing);
    // Ruler links come after the binding, since binding can still refit a checkmark to its
    // caption.
    MouseOperations::LinkBlocksToAlignRulers(page, one);
    return block;
}

// Finds the parent field from the enclosing block, lets the user pick an unbound field or creates
// one, binds the block, copies the field's name into the caption and finally links the block with
// its group. The block must already be on the page.
void CBlockCreator::bindToField(IBlock* block, bool searchEnclosing)
{
    KV_ASSERT(form != nullptr);
    CDocumentModel* model = form->GetDocumentModel();
    KV_ASSERT(model != nullptr);
    CShellLayout* page = RequireShellPage(view);

    IBlock* enclosing = searchEnclosing ? findEnclosingBlock(view, block) : nullptr;
    CDocModelNode* parentNode = GetFieldParentNode(enclosing, model);
    // When the parent is not the model root, enclosing cannot be null, because GetFieldParentNode
    // answers a null block with the root. The selection then marks the enclosing block, otherwise
    // the new one.
    CBoxPresentation* shown = view->FindPresentation(parentNode == model ? block : enclosing);
    if (shown != nullptr) {
        view->SelectSinglePresentation(shown);
    }

    const int fieldType = BlockTypeToDocFieldType(kind);
    KV::CUnicodeString uid;
    bool chosen = false;
    // A negative type means that the kind has no matching field type, so there is nothing to offer
    // and the list is skipped.
    if (fieldType >= 0) {
        KV::CArray<CDocModelNode*> candidates;
        parentNode->GetChildrenOfType(candidates, fieldType);
        KV::CArray<CPopupListItem> entries;
        // An entry's number is the index in candidates, not its place in the list, because bound
        // fields are left out. If fields 0 and 2 of four are bound, the entries carry -1, 1 and 3,
        // and the answer 3 picks candidates[3].
        entries.Add(CPopupListItem(-1, MsgNewField.UnicodeStr()));
        for (int i = 0; i < candidates.Size(); ++i) {
            KV::CArray<KV::IObject*> bound;
            form->GetFieldBlocks(candidates[i]->GetUID(), bound);
            if (bound.IsEmpty()) {
                entries.Add(CPopupListItem(i, candidates[i]->GetName()));
            }
        }
        // With the "new field" entry alone there is no choice to make, so a field is created
        // without asking.
        if (entries.Size() > 1) {
            POINT pointer{0, 0};
            ::GetCursorPos(&pointer);
            KV::CRect rect(pointer.x, pointer.y, pointer.x + FieldPopupWidth, pointer.y + FieldPopupHeight);
            if (const HWND window = view->GetViewWindow()) {
                RECT client{};
                ::GetClientRect(window, &client);
                POINT corner{client.right, client.bottom};
                ::ClientToScreen(window, &corner);
                // A list that would pass the window's right edge is mirrored to the left of the
                // pointer. With the pointer at 900, the right side at 1200 and the edge at 1000,
                // left becomes 2 * 900 - 1200 = 600 and the list covers 600 to 900.
                if (rect.right > corner.x) {
                    const int left = 2 * rect.left - rect.right;
                    rect = KV::CRect(left, rect.top, rect.left, rect.bottom);
                }
                // The same mirroring upwards: pointer 500, bottom 900 and window edge 800 give a
                // list from 100 to 500.
                if (rect.bottom > corner.y) {
                    const int top = 2 * rect.top - rect.bottom;
                    rect = KV::CRect(rect.left, top, rect.right, rect.top);
                }
            }
            const int choice = RunPopupList(entries, view->GetViewWindow(), rect);
            // Any answer outside the candidates, including the -1 of the "new field" entry, leaves
            // chosen false and leads to a new field below.
            if (choice >= 0 && choice < candidates.Size()) {
                uid = candidates[choice]->GetUID();
                chosen = true;
            }
        }
    }
    if (!chosen) {
        // The field goes under the parent found above. If none is created, uid stays empty and the
        // caption steps below depend on what the block reports after binding.
        if (CDocModelNode* field = CreateBlockField(kind, model, parentNode)) {
            uid = field->GetUID();
        }
    }
    auto* shell = KV::CheckCast<CShellBlock>(block);
    shell->BindToModelField(form, uid);

    // The uid is read back from the block, so the name comes from the field it is actually bound
    // to. Such a field must exist in the model.
    if (!shell->GetFieldUid().IsEmpty()) {
        CDocModelNode* field = model->FindById(shell->GetFieldUid());
        KV_ASSERT(field != nullptr);
        const KV::CUnicodeString name = field->GetName();
        if (kind == BT_Checkmark) {
            KV::CheckCast<CCheckmarkBlock>(block)->SetText(name);
        } else if (isEntryFieldKind(kind)) {
            if (CStaticTextBlock* caption = findFieldCaption(page, block)) {
                caption->SetText(name);
                const KV::CRect old = caption->GetBoundingRect();
                const KV::CSize extent = caption->GetStaticTextExtent();
                // The caption is only ever widened, keeping its left edge and height: a text 80
                // wide in a region from 10 to 60 gives 10 to 90. It is placed against its field
                // afterwards, when its width is final.
                if (old.Width() < extent.cx) {
                    caption->SetRegionRect(KV::CRect(old.left, old.top, old.left + extent.cx, old.bottom));
                }
                PlaceEntryFieldCaption(block, caption);
            }
        } else if (kind == BT_Group) {
            KV::CheckCast<CGroupBlock>(block)->SetText(name);
        } else {
            // A table has no caption to fill; any other kind that arrives here with a bound field
            // is an internal error.
            KV_ASSERT(kind == BT_Table);
        }
    }

    // Runs for unbound blocks too, and after SetText, so that a checkmark is fitted to its new
    // caption.
    linkBoundBlock(view, block, enclosing);
}

IBlock* CPictureBlockCreator::Create(const KV::CPoint& topLeft, const KV::CSize* size, bool searchEnclosing)
{
    // The member stays set even after a rollback, so one creator serves a single call, whether
    // that call succeeds or is cancelled.
    KV_ASSERT(created == nullptr);
    CUndoGroupGuard group(PageUndoStack(view));
    // The block is already on the page while the dialog is open, so every way out without a
    // picture has to roll back to the group's mark.
    IBlock* block = makeBlock(topLeft, size);
    created = block;
    KV::CUnicodeString path;
    bool loaded = false;
    if (creationDialogs != nullptr && creationDialogs->AskPictureFile(view->GetViewWindow(), path)) {
        auto* picture = KV::CheckCast<CPictureBlock>(block);
        try {
            picture->SetPictureFile(path, -1, true);
            KV::CUnicodeString file;
            int page = 0;
            picture->GetPictureFile(file, page);
            // The path is read back from the block, so a load that fails without throwing also
            // counts as not loaded. With an exception the user sees the warning and loaded stays
            // false.
            loaded = file == path;
        } catch (const KV::CException& error) {
            ShowWarning(error);
        }
    }
    if (!loaded) {
        // Takes back everything since the group was opened, including the block; its pointer must
        // not be used after this.
        RollbackToUndoMark(group);
        return nullptr;
    }
    if (CBoxPresentation* presentation = view->FindPresentation(block)) {
        presentation->Invalidate();
    }
    bindToField(block, searchEnclosing);
    joinGroupsAndRulers(block);
    return block;
}

IBlock* CTableBlockCreator::Create(const KV::CPoint& topLeft, const KV::CSize* size, bool searchEnclosing)
{
    KV_ASSERT(created == nullptr);
    CUndoGroupGuard group(PageUndoStack(view));
    IBlock* block = makeBlock(topLeft, size);
    created = block;
    auto* table = KV::CheckCast<CTableBlock>(block);
    TableDescription asked;
    if (creationDialogs == nullptr || !creationDialogs->AskTableDescription(view->GetViewWindow(), asked)) {
        RollbackToUndoMark(group);
        return nullptr;
    }

    // The room: the parent block's area, or the page as a drag may use it.
    KV::CRect area;
    if (IBlock* parent = block->GetParentBlock()) {
        area = blockBounds(parent);
    } else {
        area = view->GetPageRect();
        // The far edges lie one unit inside the page, so a page from 0 to 1000 gives room up to
        // 999. The max keeps an empty page from producing an inverted area.
        area.right = std::max(area.left, area.right - 1);
        area.bottom = std::max(area.top, area.bottom - 1);
        // Snapping moves the two corners independently of each other, so the rectangle is
        // normalized again.
        if (view->IsSnapToGridOn()) {
            const KV::CPoint a = view->SnapToGrid(area.TopLeft());
            const KV::CPoint b = view->SnapToGrid(area.BottomRight());
            area = KV::CRect(a.x, a.y, b.x, b.y);
            area.NormalizeRect();
        }
    }
    CCellBlocksGrid grid(0, 0);
    // This first measurement uses the least cell sizes and only finds out how much of the
    // requested table fits the area.
    table->MeasureNewTableCells(grid, asked.columns, asked.rows, asked.hasTitle, 0);
    // Columns are dropped from the right and rows from the bottom until the rest fits, so the
    // first columns and a title row survive longest. Five columns of 100 each in a width of 350
    // leave three. The count test ends the loop when not even one fits.
    while (grid.GetColumnCount() > 0 && grid.GetTotalSize().cx > area.Width()) {
        grid.DeleteColumn(grid.GetColumnCount() - 1);
    }
    while (grid.GetRowCount() > 0 && grid.GetTotalSize().cy > area.Height()) {
        grid.DeleteRow(grid.GetRowCount() - 1);
    }
    const int columnsAsked = asked.columns.Size();
    const int columns = grid.GetColumnCount();
    const int rows = grid.GetRowCount();
    // Columns were requested but the room is too narrow for a single one; the next test covers a
    // request without columns and a room too low for any row.
    if (columns == 0 && columnsAsked > 0) {
        ShowMessageBox(MsgTableHasNoColumns, MB_OK | MB_ICONWARNING);
        RollbackToUndoMark(group);
        return nullptr;
    }
    if (columnsAsked == 0 || rows == 0) {
        ShowMessageBox(columnsAsked == 0 ? MsgTableHasNoColumns : MsgTableHasNoRows, MB_OK | MB_ICONWARNING);
        RollbackToUndoMark(group);
        return nullptr;
    }
    // Stays IDYES when nothing was cut, so a table that fits is built without a question.
    int answer = IDYES;
    if (rows < asked.rows && columns < columnsAsked) {
        // The fitted number comes before the requested one in each pair: 12 of 20 rows and 3 of 5
        // columns are passed as 12, 20, 3, 5.
        answer = askTableQuestion(MsgTableTooWideAndLong, rows, asked.rows, columns, columnsAsked);
    } else if (rows < asked.rows) {
        answer = askTableQuestion(MsgTableTooLong, rows, asked.rows);
    } else if (columns < columnsAsked) {
        answer = askTableQuestion(MsgTableTooWide, columns, columnsAsked);
    }
    if (answer != IDYES) {
        RollbackToUndoMark(group);
        return nullptr;
    }
    TableDescription fitted = asked;
    fitted.rows = rows;
    while (fitted.columns.Size() > columns) {
        fitted.columns.DeleteAt(fitted.columns.Size() - 1);
    }

    // Place it in the room, at the least size and the wanted one at most.
    CCellBlocksGrid least(0, 0);
    CCellBlocksGrid preferred(0, 0);
    // Measured again for the reduced table, in its least and its preferred size; the row heights
    // of both are needed once more at the end.
    table->MeasureNewTableCells(least, fitted.columns, fitted.rows, fitted.hasTitle, 0);
    table->MeasureNewTableCells(preferred, fitted.columns, fitted.rows, fitted.hasTitle, 1);
    const KV::CSize wanted = size != nullptr ? *size : preferred.GetTotalSize();
    const KV::CSize minimum = least.GetTotalSize();
    // The least size wins over a smaller wish, and the room wins over both. With a minimum of 120
    // and a room of 400, a wish of 90 gives 120 and a wish of 500 gives 400.
    const int width = std::min(area.Width(), std::max(minimum.cx, wanted.cx));
    const int height = std::min(area.Height(), std::max(minimum.cy, wanted.cy));
    int left = std::max(topLeft.x, area.left);
    int top = std::max(topLeft.y, area.top);
    // A table that would pass the far edge is moved back, not narrowed: left 350 and width 120 in
    // a room ending at 400 give left 280. As the width never exceeds the room, this cannot push it
    // past the near edge.
    if (left + width > area.right) {
        left = area.right - width;
    }
    if (top + height > area.bottom) {
        top = area.bottom - height;
    }
    table->SetRegionRect(KV::CRect(left, top, left + width, top + height));

    // Must come before the columns are built, because their fields are created under the field
    // that the table gets here.
    bindToField(block, searchEnclosing);

    // One separator fewer than columns, and likewise for rows: three columns take two. All are
    // added at position 0 and receive their real places from ResetSeparators below.
    for (int i = 1; i < fitted.columns.Size(); ++i) {
        table->AddSeparator(0, SD_Vertical);
    }
    for (int i = 1; i < fitted.rows; ++i) {
        table->AddSeparator(0, SD_Horizontal);
    }
    table->SetHasTitle(fitted.hasTitle, false);

    // The columns: a field each under the table's field, named after the column.
    CDocumentModel* model = form->GetDocumentModel();
    CDocModelNode* tableNode = model;
    if (!table->GetFieldUid().IsEmpty()) {
        // Only a group field can hold the column fields; without one they go directly under the
        // model root.
        if (CDocModelNode* node = model->FindById(table->GetFieldUid()); node != nullptr && node->IsGroup()) {
            tableNode = node;
        }
    }
    for (int i = 0; i < fitted.columns.Size(); ++i) {
        const CTableColumnInfo& column = fitted.columns[i];
        KV::CUnicodeString fieldUid;
        if (CDocModelNode* field = CreateBlockField(column.BlockKind, model, tableNode)) {
            const KV::CUnicodeString name =
                MakeValidNodeName(column.Name, field->GetType(), field->GetParent());
            // An empty result means that no valid name could be made from the column's, and the
            // field keeps the name it was created with.
            if (!name.IsEmpty()) {
                field->SetName(name, field->GetPropagateName());
            }
            fieldUid = field->GetUID();
        }
        if (table->SetColumnBlocks(i, column.BlockKind, KV::CUnicodeString())) {
            // The title row is skipped because its cells show the column names; every data cell of
            // the column is bound to the same field.
            for (int r = table->HasTitle() ? 1 : 0; r < table->GetRowCount(); ++r) {
                if (i < table->GetRowCellsCount(r)) {
                    if (IBlock* cell = table->GetCellBlock(r, i)) {
                        KV::CheckCast<CShellBlock>(cell)->BindToModelField(form, fieldUid);
                    }
                }
            }
        }
    }
    if (table->GetRowCount() > 0) {
        KV_ASSERT(table->GetRowCellsCount(0) == fitted.columns.Size());
        for (int i = 0; i < fitted.columns.Size(); ++i) {
            // Names are written only into cells that are static texts, so entry fields in row 0 of
            // a table without a title are left alone.
            if (auto* text = dynamic_cast<CStaticTextBlock*>(table->GetCellBlock(0, i))) {
                text->SetText(fitted.columns[i].Name);
            }
        }
    }
    table->ResetSeparators(SD_Horizontal);
    table->ResetSeparators(SD_Vertical);
    // A text's least size is a dot: shared by the cells' own sizes, the
    // title row would be lower than its captions. The rows take the heights
    // measured for them instead, the title's from its captions' text.
    KV::CArray<int> leastHeights;
    KV::CArray<int> wantedHeights;
    for (int r = 0; r < least.GetRowCount(); ++r) {
        leastHeights.Add(least.GetRowHeight(r));
        wantedHeights.Add(preferred.GetRowHeight(r));
    }
    const KV::CArray<int>& separators = table->GetSeparators(SD_Horizontal);
    // The measured heights can be used only if the table has as many rows as were measured; n
    // separators bound n + 1 rows. Otherwise the positions from ResetSeparators remain.
    if (separators.Size() + 1 == leastHeights.Size()) {
        const KV::CArray<int> heights =
            ShareTableSpans(leastHeights, wantedHeights, leastHeights.Size(), blockBounds(block).Height());
        // Separator positions are running sums of the row heights: heights of 20, 30 and 30 put
        // the separators at 20 and 50, and the last row takes the rest.
        int bottom = 0;
        for (int i = 0; i < separators.Size(); ++i) {
            bottom += heights[i];
            table->SetSeparatorPosition(i, SD_Horizontal, bottom);
        }
        table->Layout(true);
    }
    if (CBoxPresentation* presentation = view->FindPresentation(block)) {
        presentation->Invalidate();
    }
    // Groups and rulers see the table only now, after its region and rows are final.
    joinGroupsAndRulers(block);
    group.End();
    return block;
}

// Registering blocks made by operations ------------------------------------------------------

CDocModelNode* GetFieldParentNode(IBlock* block, CDocumentModel* model)
{
    KV_ASSERT(model != nullptr);
    if (block == nullptr) {
        return model;
    }
    const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(block)->GetFieldUid();
    // An unbound block has an empty uid and is not looked up; like a uid that is not found, or a
    // field that is not a group, it leads to the model root.
    CDocModelNode* node = uid.IsEmpty() ? nullptr : model->FindById(uid);
    return node != nullptr && node->IsGroup() ? node : model;
}

void RegisterNewBlock(CFormFile* document, CBoxPageView* view, IBlock* block, const KV::CUnicodeString& name,
    const char* nameTemplateId)
{
    KV_ASSERT(document != nullptr && view != nullptr && block != nullptr);
    CDocumentModel* model = document->GetDocumentModel();
    KV_ASSERT(model != nullptr);
    IBlock* enclosing = findEnclosingBlock(view, block);
    CDocModelNode* parentNode = GetFieldParentNode(enclosing, model);
    const int kind = block->GetBlockType();
    // A given name takes precedence; the template is read only when the name is empty. With
    // neither, an empty name is passed on to CreateBlockFieldNamed.
    const KV::CUnicodeString proposed =
        name.IsEmpty() && nameTemplateId != nullptr ? KV::CMessage(nameTemplateId).UnicodeStr() : name;
    auto* shell = KV::CheckCast<CShellBlock>(block);
    if (CDocModelNode* field = CreateBlockFieldNamed(kind, model, parentNode, proposed)) {
        shell->BindToModelField(document, field->GetUID());
        // Unlike bindToField, this sets only the texts that the block itself holds; the linked
        // caption of an entry field is left as the operation made it.
        if (kind == BT_Checkmark) {
            KV::CheckCast<CCheckmarkBlock>(block)->SetText(field->GetName());
        } else if (kind == BT_Group) {
            KV::CheckCast<CGroupBlock>(block)->SetText(field->GetName());
        }
    }
    // Also runs when no field was created, so an unbound group box still takes in the blocks
    // inside it.
    linkBoundBlock(view, block, enclosing);
}
