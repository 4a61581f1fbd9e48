// The editing view's clipboard of blocks: copy, cut and paste of the selected
// blocks through the clipboard layer, between pages and between running
// instances of the program.
//
// The blocks format carries one archive: the data-model extract of the fields
// the copied blocks are bound to, then a small page holding copies of the
// blocks with the links among them. Nothing frames the two; each writes its
// own version first. A text-carrying primary block (static text, checkmark,
// group box) also puts its plain text on the clipboard for other programs.
//
// Reading is all or nothing: the archive is read into a page and a model of
// their own, checked, and only then merged into the form, so damaged or
// foreign bytes leave the page as it was.
#include "VelmoraView.h"

#include "LayoutTreeView.h"
#include "MainFrame.h"
#include "MainSplitter.h"
#include "SettingsShell.h"
#include "VelmoraDoc.h"

#include "DocumentModel/DocumentModel.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/StaticText.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Layout/BoxPresentation.h"
#include "Layout/FreePlace.h"
#include "Layout/MoveOperation.h"
#include "Layout/TextFieldEdit.h"
#include "Shared/Clipboard.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/Memory.h"
#include "win/WinClipboard.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

const KV::CError ErrClipboardDamaged("ERR_VM_CLIPBOARD_BLOCKS_DAMAGED");
const KV::CError ErrPastedBlockTooLarge("ERR_VM_PASTED_BLOCK_TOO_LARGE");

constexpr UINT ID_DELETE_BLOCKS = 40111;
// Offsets of the paste point, hundredths of a millimetre.
constexpr int ClipboardWrapOffsetX = 500;
constexpr int ClipboardBelowOffsetY = 300;

bool pasteOverlapsAny(const KV::CRect& rect, const std::vector<KV::CRect>& taken)
{
    return std::any_of(taken.begin(), taken.end(), [&rect](const KV::CRect& other) {
        return other.left < rect.right && other.right > rect.left && other.top < rect.bottom &&
            other.bottom > rect.top;
    });
}

[[noreturn]] void clipboardRaiseLastError()
{
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) {
        KV::ThrowMemoryException();
    }
    throw KV::CSystemException(static_cast<long>(error));
}

// Keeps the clipboard open for its scope and frees the blocks it was not
// given.
class CClipboardWriter {
public:
    explicit CClipboardWriter(HWND owner)
    {
        if (!OpenClipboard(owner)) {
            clipboardRaiseLastError();
        }
        if (!EmptyClipboard()) {
            const DWORD error = GetLastError();
            CloseClipboard();
            SetLastError(error);
            clipboardRaiseLastError();
        }
    }
    ~CClipboardWriter() { CloseClipboard(); }
    CClipboardWriter(const CClipboardWriter&) = delete;
    CClipboardWriter& operator=(const CClipboardWriter&) = delete;

    // A block of the bytes put under the format; the clipboard owns it then.
    void Put(UINT format, const void* bytes, std::size_t size, UINT flags)
    {
        HGLOBAL block = GlobalAlloc(flags, size);
        if (block == nullptr) {
            clipboardRaiseLastError();
        }
        void* target = GlobalLock(block);
        if (target == nullptr) {
            const DWORD error = GetLastError();
            GlobalFree(block);
            SetLastError(error);
            clipboardRaiseLastError();
        }
        std::memcpy(target, bytes, size);
        GlobalUnlock(block);
        if (SetClipboardData(format, block) == nullptr) {
            const DWORD error = GetLastError();
            GlobalFree(block);
            SetLastError(error);
            clipboardRaiseLastError();
        }
    }
};

// The plain text of a text-carrying block (static text, checkmark, group
// box); empty for any other kind.
KV::CUnicodeString clipboardTextOf(IBlock* block)
{
    const int kind = block->GetBlockType();
    if (kind != BT_StaticText && kind != BT_Checkmark && kind != BT_Group) {
        return {};
    }
    const auto* text = dynamic_cast<const CStaticText*>(block);
    return text != nullptr ? text->GetText() : KV::CUnicodeString();
}

bool clipboardIsInTable(const IBlock* block)
{
    const IBlock* parent = block->GetParentBlock();
    return parent != nullptr && parent->GetBlockType() == BT_Table;
}

// Scales a value of one resolution to another, to the nearest dot.
int clipboardScaleValue(int value, int to, int from)
{
    const long long scaled = static_cast<long long>(value) * to;
    const long long half = from / 2;
    return static_cast<int>(scaled >= 0 ? (scaled + half) / from : -((-scaled + half) / from));
}

// Scales a block of a page that no undo stack records (the pasted page),
// its members and cells first, from one resolution to another.
void clipboardScaleBlock(IBlock* block, int to, int from)
{
    const int kind = block->GetBlockType();
    if (kind == BT_BlocksGroup) {
        // The group measures its members when they join: they leave, are
        // scaled and join again.
        auto* group = KV::CheckCast<IBlocksGroup>(block);
        KV::CArray<IBlock*> members;
        group->RemoveAllMembers(members);
        for (IBlock* member : members) {
            clipboardScaleBlock(member, to, from);
        }
        group->SetMembers(members);
        return;
    }
    if (kind == BT_Table) {
        auto* table = KV::CheckCast<CTableBlock>(block);
        for (int direction = 0; direction < 2; ++direction) {
            const KV::CArray<int> separators = table->GetSeparators(direction);
            for (int i = 0; i < separators.Size(); ++i) {
                table->SetSeparatorPosition(i, direction, clipboardScaleValue(separators[i], to, from));
            }
        }
        KV::CArray<IBlock*> cells;
        table->GetAllMembers(cells);
        for (IBlock* cell : cells) {
            clipboardScaleBlock(cell, to, from);
        }
    }
    CRegion region;
    block->GetRegion(region);
    ScaleRegionByRatio(region, to, from, to, from);
    block->SetRegionRaw(region);
    if (kind == BT_Table) {
        auto* table = KV::CheckCast<CTableBlock>(block);
        table->SetCellSpacing(clipboardScaleValue(table->GetCellSpacing(), to, from));
    }
}

// Brings the pasted page to the target's resolution: every block scales by
// the ratio of the two. A scaled block larger than the target page cannot lie
// on it: the paste is refused before anything changed.
void clipboardScalePastedPage(CShellLayout* pasted, const ILayout* target)
{
    const int from = pasted->GetResolution();
    const int to = target->GetResolution();
    if (from <= 0) {
        KV::GenerateCheck(ErrClipboardDamaged);
    }
    IBlocks* blocks = pasted->GetBlocks();
    KV::CArray<IBlock*> topLevel;
    for (int i = 0; i < blocks->GetCount(); ++i) {
        if (!blocks->GetAt(i)->HasParent()) {
            topLevel.Add(blocks->GetAt(i));
        }
    }
    const KV::CSize size = target->GetSize();
    for (IBlock* block : topLevel) {
        clipboardScaleBlock(block, to, from);
        const KV::CRect bounds = KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
        if (bounds.Width() > size.cx || bounds.Height() > size.cy) {
            KV::GenerateCheck(ErrPastedBlockTooLarge, KV::UnicodeStr(to));
        }
    }
    pasted->SetResolution(to);
}

// Binds the pasted copies, the blocks of table cells and group members
// included, to the form's fields: each to the field its identifier was
// renamed to by the merge, else to its own. The copies carry their field
// identifiers but are in no index yet.
//
// Each block is looked up once, by the identifier it was copied with: the
// merge may rename a field to an identifier that another copied field had
// (fld000001 to fld000003 while fld000003 becomes fld000005), so renaming
// through the map again, as renaming a group and then its members would,
// could bind a block to the wrong field.
// Whether every field a pasted block names is in the extract that came with
// it: a copy always carries the fields of its blocks, so bytes that name
// another field are damaged (binding to it would later fail in the model).
bool clipboardFieldsInExtract(CFormLayout* pasted, CDocumentModel* extract)
{
    std::unordered_set<std::u16string> uids;
    std::vector<CDocModelNode*> pending{extract};
    while (!pending.empty()) {
        CDocModelNode* node = pending.back();
        pending.pop_back();
        if (node != extract) {
            const KV::CUnicodeString uid = node->GetUID();
            uids.emplace(uid.Ptr(), static_cast<std::size_t>(uid.Length()));
        }
        CDocModelNodes* children = node->GetChildren();
        for (int i = 0; children != nullptr && i < children->GetCount(); ++i) {
            pending.push_back(children->GetAt(i));
        }
    }
    const auto known = [&](IBlock* block) {
        const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(block)->GetFieldUid();
        return uid.IsEmpty() || uids.count(std::u16string(uid.Ptr(), static_cast<std::size_t>(uid.Length()))) != 0;
    };
    IBlocks* blocks = pasted->GetBlocks();
    for (int i = 0; i < blocks->GetCount(); ++i) {
        IBlock* block = blocks->GetAt(i);
        if (!known(block)) {
            return false;
        }
        const int kind = block->GetBlockType();
        if (kind == BT_Table || kind == BT_BlocksGroup) {
            KV::CArray<IBlock*> members;
            KV::CheckCast<IBlocksGroup>(block)->GetAllMembers(members);
            for (IBlock* member : members) {
                if (!known(member)) {
                    return false;
                }
            }
        }
    }
    return true;
}

void clipboardBindPasted(const KV::CArray<IBlock*>& copies, CFormFile* form, const CUidMap& names)
{
    std::vector<IBlock*> blocks;
    std::unordered_set<const IBlock*> seen;
    for (IBlock* copy : copies) {
        if (seen.insert(copy).second) {
            blocks.push_back(copy);
        }
        const int kind = copy->GetBlockType();
        if (kind == BT_Table || kind == BT_BlocksGroup) {
            KV::CArray<IBlock*> members;
            KV::CheckCast<IBlocksGroup>(copy)->GetAllMembers(members);
            for (IBlock* member : members) {
                if (seen.insert(member).second) {
                    blocks.push_back(member);
                }
            }
        }
    }
    std::vector<KV::CUnicodeString> copiedUids;
    copiedUids.reserve(blocks.size());
    for (IBlock* block : blocks) {
        copiedUids.push_back(KV::CheckCast<CShellBlock>(block)->GetFieldUid());
    }
    KV::CArray<KV::CUnicodeString> renamed;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        auto* shell = KV::CheckCast<CShellBlock>(blocks[i]);
        KV::CUnicodeString uid = copiedUids[i];
        if (!uid.IsEmpty()) {
            names.GetAll(uid, renamed);
            KV_ASSERT(renamed.Size() <= 1);
            if (!renamed.IsEmpty()) {
                uid = renamed[0];
            }
        }
        shell->SetFormFile(nullptr);
        shell->BindToModelField(form, uid);
    }
}

} // namespace

// ----- Copy -----------------------------------------------------------------------------------

void CVelmoraView::CopyBlocksToClipboard(const KV::CArray<int>& indices)
{
    KV_ASSERT(HasPage());
    auto* page = KV::CheckCast<CShellLayout>(GetLayout());
    CFormFile* form = page->GetOwner();
    KV_ASSERT(form != nullptr);
    KV::CPtr<CFormLayout> copy = page->CopySelectionToNewPage(indices);

    // The fields of the copies, once each; blocks in tables are carried by
    // their table's field.
    KV::CArray<KV::CUnicodeString> names;
    std::unordered_set<std::u16string> listed;
    IBlocks* copies = copy->GetBlocks();
    for (int i = 0; i < copies->GetCount(); ++i) {
        IBlock* block = copies->GetAt(i);
        const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(block)->GetFieldUid();
        if (!uid.IsEmpty() && !clipboardIsInTable(block) && listed.insert(std::u16string(uid.Ptr(), uid.Length())).second) {
            names.Add(uid);
        }
    }
    KV::CPtr<CDocumentModel> extract = CDocumentModel::ExtractSubModel(names, form->GetDocumentModel());
    copy->SetColorSystemMode(page->GetColorSystemMode(), false);

    KV::CMemoryFile file(1024);
    {
        KV::CArchive archive(file, KV::CArchive::D_Store);
        extract->Serialize(archive);
        copy->Serialize(archive);
        archive.Close();
    }
    const std::string bytes = file.Data();

    KV::CUnicodeString text;
    if (CBoxPresentation* primary = GetPrimaryPresentation()) {
        text = clipboardTextOf(primary->GetBlock());
    }
    CClipboardWriter clipboard(GetSafeHwnd());
    clipboard.Put(blocksFormat, bytes.data(), bytes.size(), GMEM_FIXED);
    if (!text.IsEmpty()) {
        const std::size_t unicodeSize = (static_cast<std::size_t>(text.Length()) + 1) * sizeof(char16_t);
        const KV::CString narrow = KV::UnicodeToAnsi(text);
        std::string narrowBytes(narrow.Ptr(), static_cast<std::size_t>(narrow.Length()));
        narrowBytes.push_back('\0');
        clipboard.Put(textFormat, text.Ptr(), unicodeSize, GMEM_MOVEABLE | GMEM_ZEROINIT);
        clipboard.Put(CF_UNICODETEXT, text.Ptr(), unicodeSize, GMEM_MOVEABLE | GMEM_ZEROINIT);
        clipboard.Put(CF_TEXT, narrowBytes.data(), narrowBytes.size(), GMEM_MOVEABLE | GMEM_ZEROINIT);
    }
}

bool CVelmoraView::canCopySelection() const
{
    if (!HasPage() || !HasSelection(true)) {
        return false;
    }
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    return !(selected.Size() == 1 && selected[0]->GetBlock()->GetBlockType() == BT_AlignRuler);
}

void CVelmoraView::OnEditCopy()
{
    if (IsInPlaceEditing()) {
        // The edited text's selection, not the blocks.
        GetInPlaceEditor()->Copy();
        return;
    }
    if (!HasPage() || !HasSelection(true)) {
        return;
    }
    KV::CArray<CBoxPresentation*> selected;
    GetSelectedPresentations(selected, true);
    std::unordered_set<const IBlock*> chosen;
    for (CBoxPresentation* presentation : selected) {
        chosen.insert(presentation->GetBlock());
    }
    // Align rulers stay behind; a table carries its cells, so a cell whose
    // table is copied too is dropped.
    KV::CArray<IBlock*> blocks;
    for (int i = selected.Size() - 1; i >= 0; --i) {
        IBlock* block = selected[i]->GetBlock();
        if (block->GetBlockType() == BT_AlignRuler) {
            continue;
        }
        if (clipboardIsInTable(block) && chosen.count(block->GetParentBlock()) != 0) {
            continue;
        }
        blocks.InsertAt(0, block);
    }
    const KV::CArray<int> indices = KV::CheckCast<CShellBlocks>(GetLayout()->GetBlocks())->GetBlockIndices(blocks);
    CopyBlocksToClipboard(indices);
}

void CVelmoraView::OnUpdateEditCopy(WEX::CCmdUI* ui)
{
    if (IsInPlaceEditing()) {
        ui->Enable(GetInPlaceEditor()->HasSelection());
        return;
    }
    ui->Enable(canCopySelection());
}

void CVelmoraView::OnEditCut()
{
    if (IsInPlaceEditing()) {
        GetInPlaceEditor()->Cut();
        return;
    }
    if (!HasPage() || !HasSelection(true)) {
        return;
    }
    OnEditCopy();
    // The delete command of the arrangement commands, through the view's own
    // routing: one undo group, table columns widened, orphan fields removed.
    OnCmdMsg(ID_DELETE_BLOCKS, WEX::CN_COMMAND, nullptr, nullptr);
}

void CVelmoraView::OnUpdateEditCut(WEX::CCmdUI* ui)
{
    if (!HasPage() || GetLayout()->IsLocked()) {
        ui->Enable(false);
        return;
    }
    OnUpdateEditCopy(ui);
}

// ----- Paste ----------------------------------------------------------------------------------

bool CVelmoraView::CanPaste() const
{
    if (!HasPage() || GetLayout()->IsLocked() || CBoxPageView::IsPreviewMode()) {
        return false;
    }
    return IsInPlaceEditing() || IsClipboardFormatAvailable(blocksFormat);
}

void CVelmoraView::OnUpdateEditPaste(WEX::CCmdUI* ui)
{
    ui->Enable(CanPaste());
}

void CVelmoraView::PasteBlocksFromClipboard(KV::CArray<IBlock*>& blocks)
{
    blocks.DeleteAll();
    KV_ASSERT(HasPage());
    auto* page = KV::CheckCast<CShellLayout>(GetLayout());
    CFormFile* form = page->GetOwner();
    KV_ASSERT(form != nullptr);
    KV::CMemoryFileEx file;
    if (!ReadClipboardToMemoryFile(blocksFormat, file)) {
        return;
    }
    // Read and checked apart from the form: what fails here changed nothing.
    KV::CPtr<CFormLayout> pasted = CreateA4FormLayout(form);
    KV::CPtr<CDocumentModel> extract(new CDocumentModel());
    try {
        KV::CArchive archive(file, KV::CArchive::D_Load);
        extract->Serialize(archive);
        pasted->Serialize(archive);
        archive.Close();
        if (file.GetPosition() != file.GetLength() || !clipboardFieldsInExtract(pasted.Ptr(), extract.Ptr())) {
            KV::GenerateCheck(ErrClipboardDamaged);
        }
    } catch (const KV::CMemoryException&) {
        throw;
    } catch (const KV::CException&) {
        // The clipboard is outside input: whatever its bytes tripped over,
        // the user learns that they are damaged.
        KV::GenerateCheck(ErrClipboardDamaged);
    }
    if (pasted->GetResolution() != page->GetResolution()) {
        // Blocks from a page of another resolution are scaled to this one
        // (pasting them unscaled would change their size on paper).
        clipboardScalePastedPage(pasted.Ptr(), page);
    }

    CUndoGroupGuard group(page->GetUndoStack());
    try {
        CUidMap names;
        MergeDocumentModel(names, extract.Ptr(), form->GetDocumentModel());
        PasteBlocks(pasted.Ptr(), page, blocks);
        clipboardBindPasted(blocks, form, names);
        for (IBlock* block : blocks) {
            const KV::CRect bounds = KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
            KV::CRect clamped = bounds;
            page->ClampRect(&clamped, KV::CSize(bounds.Width(), bounds.Height()));
            if (clamped != bounds) {
                block->SetRegionRect(clamped);
            }
        }
    } catch (...) {
        // Half a paste is taken back whole.
        blocks.DeleteAll();
        RollbackToUndoMark(group);
        throw;
    }
}

void CVelmoraView::PasteAt(const KV::CPoint& point)
{
    pasteAndPlace(&point);
}

void CVelmoraView::pasteAndPlace(const KV::CPoint* point)
{
    if (IsInPlaceEditing()) {
        // Text goes into the edited text.
        GetInPlaceEditor()->Paste();
        return;
    }
    if (!HasPage() || !IsClipboardFormatAvailable(blocksFormat)) {
        return;
    }
    CUndoGroupGuard group(KV::CheckCast<CShellLayout>(GetLayout())->GetUndoStack());
    KV::CArray<IBlock*> blocks;
    PasteBlocksFromClipboard(blocks);
    if (blocks.IsEmpty()) {
        return;
    }
    KV::CArray<IBlock*> topLevel;
    for (IBlock* block : blocks) {
        if (!block->HasParent()) {
            topLevel.Add(block);
        }
    }
    ClearSelection();
    SelectBlocksOrParents(topLevel);
    const KV::CRect bounds = GetSelectionBounds();
    const KV::CPoint target = point != nullptr ? *point : pastePlaceFor(bounds, blocks);
    if (point == nullptr && target == bounds.TopLeft()) {
        // Already where they belong: a move would only snap them elsewhere.
        return;
    }
    CMoveOperation move(bounds.TopLeft(), this, 0, GetShellSettings()->Rulers.ShowAlignRulers, true);
    move.Begin();
    move.MoveTo(target, 0);
    KV::CArray<CBoxPresentation*> moved;
    move.Finish(moved);
    if (!moved.IsEmpty()) {
        SelectOnly(moved);
    }
}

KV::CPoint CVelmoraView::pastePlaceFor(const KV::CRect& bounds, const KV::CArray<IBlock*>& pasted) const
{
    const std::unordered_set<IBlock*> own(pasted.begin(), pasted.end());
    const std::vector<KV::CRect> taken = TakenRects(GetLayout()->GetBlocks(), &own);
    const KV::CRect margins = GetLayout()->GetMargins();
    const KV::CPoint wanted = bounds.TopLeft();
    const bool inside = bounds.left >= margins.left && bounds.top >= margins.top && bounds.right <= margins.right &&
        bounds.bottom <= margins.bottom;
    if (inside && !pasteOverlapsAny(bounds, taken)) {
        return wanted;
    }
    // The part of the page inside the margins that the window shows, where
    // the user sees the copy arrive; the whole area inside the margins when
    // the copy does not fit there.
    const RECT client = GetClientRect();
    KV::CPoint shownTopLeft(client.left, client.top);
    KV::CPoint shownBottomRight(client.right, client.bottom);
    ViewToLayoutPoint(shownTopLeft);
    ViewToLayoutPoint(shownBottomRight);
    KV::CRect room;
    if (!room.IntersectRect(margins, KV::CRect(shownTopLeft.x, shownTopLeft.y, shownBottomRight.x, shownBottomRight.y)) ||
        room.Width() < bounds.Width() || room.Height() < bounds.Height()) {
        room = margins;
    }
    KV::CPoint corner;
    if (FreeCornerFor(room, bounds.Size(), wanted, taken, corner)) {
        return corner;
    }
    // No free place: inside the margins all the same, over other blocks
    // (from the margins' top-left corner when the copy is larger).
    return KV::CPoint(std::max<int>(room.left, std::min<int>(wanted.x, room.right - bounds.Width())),
        std::max<int>(room.top, std::min<int>(wanted.y, room.bottom - bounds.Height())));
}

KV::CPoint CVelmoraView::wrapPastePoint(KV::CPoint point) const
{
    const KV::CSize size = GetLayout()->GetSize();
    if (point.y >= size.cy) {
        point.y = 0;
        point.x += GetLayout()->MetricToDots(ClipboardWrapOffsetX);
        if (point.x >= size.cx) {
            point.x = 0;
        }
    }
    return point;
}

KV::CPoint CVelmoraView::contextMenuPastePoint() const
{
    POINT client{contextMenuPoint.x, contextMenuPoint.y};
    ::ScreenToClient(GetSafeHwnd(), &client);
    KV::CPoint point(client.x, client.y);
    ViewToLayoutPoint(point);
    return wrapPastePoint(point);
}

// A paste chosen from the view's context menu goes where the menu opened:
// the user pointed there. Ctrl+V, Edit > Paste and the toolbar point nowhere:
// the menu's point is stale then (or the screen origin before any menu), so
// every such paste landed on the same spot, the first one often on the
// original and each later one on the copy before it, and nothing seemed to
// happen. They go below the selection instead, where the copied blocks (or
// the copy pasted before) are: each copy is visibly apart from its original.
void CVelmoraView::OnEditPaste()
{
    if (!CanPaste()) {
        return;
    }
    if (IsInPlaceEditing()) {
        PasteAt(KV::CPoint());
    } else if (contextMenuChoicePending) {
        PasteAt(contextMenuPastePoint());
    } else {
        PasteBelowSelection();
    }
}

void CVelmoraView::PasteBelowSelection()
{
    if (!HasPage()) {
        return;
    }
    if (!HasSelection(true)) {
        // Nothing points anywhere: the page's corner put copies over the
        // paper's edge outside the margins, so the blocks go where they were
        // on their page, or to a free place the user sees.
        pasteAndPlace(nullptr);
        return;
    }
    const KV::CRect bounds = GetSelectionBounds();
    const int below = GetLayout()->MetricToDots(ClipboardBelowOffsetY);
    KV_ASSERT(below >= 0);
    PasteAt(wrapPastePoint(KV::CPoint(bounds.left, bounds.bottom + below)));
}

// ----- Layout tree ----------------------------------------------------------------------------

CLayoutTreeView* CVelmoraView::GetLayoutTree() const
{
    CMainFrame* frame = GetMainFrame();
    if (frame == nullptr || frame->GetSplitter() == nullptr) {
        return nullptr;
    }
    return frame->GetSplitter()->GetRight().GetLayoutTree();
}

void CVelmoraView::updateTreeSelection()
{
    CLayoutTreeView* tree = GetLayoutTree();
    if (tree == nullptr || tree->GetDocument() == nullptr) {
        return;
    }
    CDocModelNode* node = nullptr;
    if (CBoxPresentation* primary = GetPrimaryPresentation(); primary != nullptr && primary->GetBlock() != nullptr) {
        const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(primary->GetBlock())->GetFieldUid();
        CDocumentModel* model = tree->GetDocument()->GetForm().GetDocumentModel();
        if (!uid.IsEmpty() && model != nullptr) {
            node = model->FindById(uid);
        }
    }
    if (node != nullptr && tree->FindNodeItem(node) != nullptr) {
        tree->SelectNode(node);
    } else {
        tree->ClearSelection();
    }
}

void CVelmoraView::OnTreeCommand(UINT id)
{
    if (CLayoutTreeView* tree = GetLayoutTree()) {
        tree->OnCmdMsg(id, WEX::CN_COMMAND, nullptr, nullptr);
        PostContextChanged();
    }
}

void CVelmoraView::OnUpdateTreeCommand(WEX::CCmdUI* ui)
{
    CLayoutTreeView* tree = GetLayoutTree();
    if (tree == nullptr || !tree->OnCmdMsg(ui->GetId(), WEX::CN_UPDATE_COMMAND_UI, ui, nullptr)) {
        ui->Enable(false);
    }
}
