// The layout tree pane: filling, the model's notifications, drawing, the
// selection, and the commands that edit the data model.
#include "LayoutTreeView.h"

#include "AcceleratorKeyNames.h"

#include "MainFrame.h"
#include "MainSplitter.h"
#include "VelmoraDoc.h"
#include "VelmoraView.h"

#include "DocumentModel/NodeNames.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/BlocksLinks.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Layout/BlockCreateOperations.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "win/GdiQt.h"
#include "win/WinClipboard.h"
#include "win/WinQtWindows.h"
#include "wex/Frame.h"
#include "wex/Menu.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <unordered_set>

namespace {

// The first four are raised by RenameNode through GenerateCheck, in the order in which they stand
// here; the last is the yes/no question moveInto asks.
const KV::CError ErrEmptyName("MSG_VM_BLOCK_EMPTY_NAME_WARNING");
const KV::CError ErrNameTooLong("ERR_VM_NEW_NAME_IS_TOO_LONG");
const KV::CError ErrBadNameChars("ERR_VM_INCORRECT_SYMBOLS_IN_NEW_NAME");
const KV::CError ErrNameInGroup("ERR_VM_FIELD_ALREADY_EXISTS_IN_GROUP");
const KV::CMessage MsgAskRename("VM_MSG_FIELD_ASK_RENAME");

// Its own strip: id 1563 is also the tools toolbar's button strip, and a
// resource id names one picture.
constexpr int TreeBitmap = 1580;
constexpr int TreeAccelerators = 1530;
constexpr int TreeMenu = 1525;
// Counted after the name's spaces are normalized: 50 characters pass, 51 are refused.
constexpr int TreeMaxNameLength = 50;
constexpr int TreeRootImage = 16;
// The message map binds the add commands as one range from 40212 to 40217, and treeFieldTypeOf
// uses the distance from the first as an index, so these ids must stay contiguous and in step with
// its table.
constexpr UINT ID_TREE_ADD_STRING = 40212;
constexpr UINT ID_TREE_ADD_TABLE = 40217;
constexpr UINT ID_TREE_ADD_GROUP = 40216;
constexpr UINT ID_TREE_DELETE_FIELD = 40204;
constexpr UINT ID_TREE_CLEAR = 57632;
constexpr UINT ID_TREE_RENAME_NODE = 40234;
constexpr UINT ID_TREE_CANCEL_EDIT = 40390;
constexpr UINT ID_TREE_DOWN = 40392;
constexpr UINT ID_TREE_UP = 40393;
constexpr UINT ID_TREE_CUT = 57635;
constexpr UINT ID_TREE_COPY = 57634;
constexpr UINT ID_TREE_PASTE = 57637;

// An item's data must be the address of the CDocModelNode part of the object, so an insertion
// converts to that pointer type before the cast to DWORD_PTR.
CDocModelNode* treeNodeOf(DWORD_PTR data)
{
    return reinterpret_cast<CDocModelNode*>(data);
}

// The image of a node kind in bitmap 1580.
int treeImageOf(const CDocModelNode* node)
{
    // A group alias shares the picture of a group. A kind without a picture is an internal error,
    // so a new field type needs a case here before its node can be shown.
    switch (node->GetType()) {
    case DFT_Text:
        return 1;
    case DFT_Date:
        return 2;
    case DFT_Decimal:
        return 3;
    case DFT_Boolean:
        return 4;
    case DFT_GroupAlias:
    case DFT_Group:
        return 5;
    case DFT_Table:
        return 6;
    case DFT_Document:
        return TreeRootImage;
    default:
        KV_INTERNAL_ERROR();
    }
}

// The block kind a new field of the type is made with.
int treeBlockKindOf(int fieldType)
{
    switch (fieldType) {
    case DFT_Text:
        return BT_EntryField;
    case DFT_Date:
        return BT_DateField;
    case DFT_Decimal:
        return BT_DecimalField;
    case DFT_Boolean:
        return BT_Checkmark;
    case DFT_Group:
        return BT_Group;
    case DFT_Table:
        return BT_Table;
    default:
        KV_INTERNAL_ERROR();
    }
}

int treeFieldTypeOf(UINT command)
{
    // Indexed by the command's distance from ID_TREE_ADD_STRING: 40216 - 40212 = 4 gives
    // DFT_Group, and 40217 gives 5, DFT_Table. Reordering the entries would make the menu commands
    // create the wrong kind of field.
    static const int types[] = {DFT_Text, DFT_Decimal, DFT_Date, DFT_Boolean, DFT_Group, DFT_Table};
    KV_ASSERT(command >= ID_TREE_ADD_STRING && command <= ID_TREE_ADD_TABLE);
    return types[command - ID_TREE_ADD_STRING];
}


const UINT treeShortcutOverride = WinQt::ShortcutOverrideMessage();

bool treeKeyDown(UINT message)
{
    return message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
}

// Wider than treeKeyDown, as releases and characters count too. PreTranslateMessage uses this test
// to take keys off the base class's path, and the narrower one to start a command just once per
// press.
bool treeIsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_CHAR || message == WM_SYSKEYDOWN ||
           message == WM_SYSKEYUP;
}

} // namespace

// ----- The label editor --------------------------------------------------------------------

bool CLayoutTreeEdit::PreTranslateMessage(MSG* message)
{
    if (treeIsKeyMessage(message->message)) {
        // Keys go straight to the editor, past every accelerator.
        return false;
    }
    const UINT kind = message->message;
    if (kind == WM_LBUTTONDOWN || kind == WM_LBUTTONUP || kind == WM_RBUTTONDOWN || kind == WM_RBUTTONUP) {
        // MSG::pt is in screen coordinates, whatever window the message is for, so it is converted
        // before being compared with the client rectangle. The right and bottom edges lie outside:
        // in a client area 100 wide, x = 99 is inside and x = 100 is not.
        POINT point = message->pt;
        ::ScreenToClient(GetSafeHwnd(), &point);
        RECT client{};
        ::GetClientRect(GetSafeHwnd(), &client);
        if (point.x < client.left || point.x >= client.right || point.y < client.top || point.y >= client.bottom) {
            // The editor closes taking its text, as closing the tree's own
            // editor does; the tree ends the edit (and destroys the editor).
            if (auto* tree = dynamic_cast<WEX::CTreeCtrl*>(WEX::CWindow::FromHandle(::GetParent(GetSafeHwnd())))) {
                tree->EndEditLabelNow(false);
            }
            // The press is used up by closing the editor and does not also act on what lies under
            // it. Ending the edit destroys the edit window, so nothing after that call may use its
            // handle.
            return true;
        }
    }
    return WEX::CEdit::PreTranslateMessage(message);
}

// ----- The tree ------------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CLayoutTreeView, WEX::CTreeCtrl)
    WEX::OnReflectedNotify<&CLayoutTreeView::OnSelectionNotify>(NM_CLICK),
    WEX::OnReflectedNotify<&CLayoutTreeView::OnSelectionNotify>(TVN_SELCHANGEDW),
    WEX::OnReflectedNotify<&CLayoutTreeView::OnBeginLabelEdit>(TVN_BEGINLABELEDITW),
    WEX::OnReflectedNotify<&CLayoutTreeView::OnEndLabelEdit>(TVN_ENDLABELEDITW),
    WEX::OnReflectedNotify<&CLayoutTreeView::OnCustomDraw>(NM_CUSTOMDRAW),
    WEX::OnReflectedNotify<&CLayoutTreeView::OnRightClick>(NM_RCLICK),
    WEX::OnReflectedNotify<&CLayoutTreeView::OnDoubleClick>(NM_DBLCLK),
    WEX::OnMessage<&CLayoutTreeView::OnContextMenu>(WM_CONTEXTMENU),
    WEX::OnCommandRange<&CLayoutTreeView::OnAddField>(ID_TREE_ADD_STRING, ID_TREE_ADD_TABLE),
    WEX::OnUpdateCommandUIRange<&CLayoutTreeView::OnUpdateAddField>(ID_TREE_ADD_STRING, ID_TREE_ADD_TABLE),
    WEX::OnCommand<&CLayoutTreeView::OnDeleteField>(ID_TREE_DELETE_FIELD),
    WEX::OnUpdateCommandUI<&CLayoutTreeView::OnUpdateDeleteField>(ID_TREE_DELETE_FIELD),
    WEX::OnCommand<&CLayoutTreeView::OnDeleteField>(ID_TREE_CLEAR),
    WEX::OnUpdateCommandUI<&CLayoutTreeView::OnUpdateDeleteField>(ID_TREE_CLEAR),
    WEX::OnCommand<&CLayoutTreeView::OnRename>(ID_TREE_RENAME_NODE),
    WEX::OnUpdateCommandUI<&CLayoutTreeView::OnUpdateRename>(ID_TREE_RENAME_NODE),
    WEX::OnCommand<&CLayoutTreeView::OnCancelLabelEdit>(ID_TREE_CANCEL_EDIT),
    WEX::OnCommand<&CLayoutTreeView::OnMoveUp>(ID_TREE_UP),
    WEX::OnUpdateCommandUI<&CLayoutTreeView::OnUpdateMoveUp>(ID_TREE_UP),
    WEX::OnCommand<&CLayoutTreeView::OnMoveDown>(ID_TREE_DOWN),
    WEX::OnUpdateCommandUI<&CLayoutTreeView::OnUpdateMoveDown>(ID_TREE_DOWN),
    WEX::OnCommand<&CLayoutTreeView::OnEditCut>(ID_TREE_CUT),
    WEX::OnUpdateCommandUI<&CLayoutTreeView::OnUpdateEditCutCopy>(ID_TREE_CUT),
    WEX::OnCommand<&CLayoutTreeView::OnEditCopy>(ID_TREE_COPY),
    WEX::OnUpdateCommandUI<&CLayoutTreeView::OnUpdateEditCutCopy>(ID_TREE_COPY),
    WEX::OnCommand<&CLayoutTreeView::OnEditPaste>(ID_TREE_PASTE),
    WEX::OnUpdateCommandUI<&CLayoutTreeView::OnUpdateEditPaste>(ID_TREE_PASTE),
    WEX::OnRegisteredMessage<&CLayoutTreeView::OnShortcutOverride>(treeShortcutOverride),
WEX_END_MESSAGE_MAP()

CLayoutTreeView::CLayoutTreeView() : editor(std::make_unique<CLayoutTreeEdit>()) {}

CLayoutTreeView::~CLayoutTreeView()
{
    // The edit window belongs to the tree control and the object is merely attached to it, so it
    // detaches before it is destroyed; otherwise the window would go on calling a dead object.
    if (editor->GetSafeHwnd() != nullptr) {
        editor->UnsubclassWindow();
    }
    // The model is reached through the document, so Unadvise runs only while a document is set;
    // the document must therefore still be alive at this point.
    if (document != nullptr) {
        if (CDocumentModel* shown = model()) {
            shown->Unadvise(this);
        }
    }
    // Only the italic font was created here. The plain one is the control's own or a stock object,
    // and is not this class's to delete.
    if (italicFont != nullptr) {
        ::DeleteObject(italicFont);
    }
}

bool CLayoutTreeView::Create(HWND parent)
{
    const DWORD style = WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_EDITLABELS |
                        TVS_SHOWSELALWAYS;
    if (!CreateEx(WS_EX_CLIENTEDGE, style, RECT{0, 0, 1, 1}, parent, ControlId)) {
        return false;
    }
    loadImagesAndKeys();
    font = reinterpret_cast<HFONT>(SendMessageW(WM_GETFONT, 0, 0));
    // WM_GETFONT answers null when the control draws with the system font; the stock font then
    // gives the italic one something to be derived from.
    if (font == nullptr) {
        font = static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
    }
    LOGFONTW description{};
    ::GetObjectW(font, sizeof description, &description);
    // The italic flag is flipped, not set: if the base font is already italic, unbound fields are
    // drawn upright, so the two kinds still look different.
    description.lfItalic = description.lfItalic != 0 ? 0 : 1;
    italicFont = ::CreateFontIndirectW(&description);
    return true;
}

void CLayoutTreeView::loadImagesAndKeys()
{
    const QImage strip = WinQt::LoadResourceImage(MAKEINTRESOURCEW(TreeBitmap));
    KV_ASSERT(!strip.isNull());
    // RGB32 carries no alpha, so transparency comes only from the mask colour given to AddMasked
    // below: light grey, 192 in each channel. The image list keeps its own copy of the pixels,
    // which is why the bitmap can be deleted right after.
    HBITMAP bitmap = WinQt::ImageToBitmap(strip.convertToFormat(QImage::Format_RGB32), true);
    KV_ASSERT(imageList.Create(16, 16, ILC_COLOR24 | ILC_MASK, 0, 1));
    imageList.AddMasked(bitmap, RGB(0xC0, 0xC0, 0xC0));
    ::DeleteObject(bitmap);
    SetImageList(imageList);

    std::vector<WEX::CAcceleratorEntry> keys;
    WEX::ReadAcceleratorResource(TreeAccelerators, keys);
    for (const WEX::CAcceleratorEntry& key : keys) {
        // In a sequence such as "Ctrl+Shift+Up" the last part is the key and the parts before it
        // are modifiers, accepted in any order. The whole text is kept as the name that
        // FindAccelName returns.
        const QStringList parts = key.sequence.split(u'+');
        CAccelerator entry{0, false, false, false, key.command, KV::CUnicodeString::FromQString(key.sequence)};
        for (int i = 0; i + 1 < parts.size(); ++i) {
            entry.control = entry.control || parts[i] == QLatin1String("Ctrl");
            entry.shift = entry.shift || parts[i] == QLatin1String("Shift");
            entry.alt = entry.alt || parts[i] == QLatin1String("Alt");
        }
        entry.key = AcceleratorVirtualKeyOf(parts.last());
        // A key without a virtual key code is dropped altogether, so it neither triggers its
        // command nor shows up in FindAccelName.
        if (entry.key != 0) {
            accelerators.push_back(entry);
        }
    }
}

CDocumentModel* CLayoutTreeView::model() const
{
    return document != nullptr ? document->GetForm().GetDocumentModel() : nullptr;
}

// ----- Filling and notifications ------------------------------------------------------------

void CLayoutTreeView::SetDocument(CVelmoraDoc* shown)
{
    KV_ASSERT(shown != nullptr);
    // Items and index of the previous document go first, since the index is keyed by node address
    // and must not mix two models. Clear also resets the document, so the new one is stored after
    // it.
    Clear();
    document = shown;
    CDocumentModel* root = model();
    KV_ASSERT(root != nullptr);
    // The root is inserted and indexed by hand because insertSubtree places a node by its position
    // among its parent's children. The inner static_cast matters: a CDocumentModel pointer need
    // not have the same address as its CDocModelNode part, which is what treeNodeOf reads back.
    rootItem = InsertItem(root->GetName(), TreeRootImage, TreeRootImage, TVI_ROOT, TVI_LAST,
        reinterpret_cast<DWORD_PTR>(static_cast<CDocModelNode*>(root)));
    KV_ASSERT(rootItem != nullptr);
    itemIndex[root] = rootItem;
    CDocModelNodes* children = root->GetChildren();
    KV_ASSERT(children != nullptr);
    for (int i = 0; i < children->GetCount(); ++i) {
        insertSubtree(children->GetAt(i), rootItem);
    }
    // UpdateEnabled insists on a view, so SetView has to come before SetDocument.
    UpdateEnabled();
}

void CLayoutTreeView::Clear()
{
    if (GetSafeHwnd() != nullptr) {
        DeleteAllItems();
    }
    // A null root item also tells OnNodeAdded and OnNodeRemoved that the tree shows nothing, so
    // notifications arriving after this are ignored.
    rootItem = nullptr;
    document = nullptr;
    itemIndex.clear();
    // The check lets Clear run before a view has been set, which UpdateEnabled itself does not
    // allow.
    if (view != nullptr) {
        UpdateEnabled();
    }
}

void CLayoutTreeView::UpdateEnabled()
{
    KV_ASSERT(view != nullptr);
    if (GetSafeHwnd() != nullptr) {
        EnableWindow(view->HasPage());
    }
}

void CLayoutTreeView::insertSubtree(CDocModelNode* node, HTREEITEM parentItem)
{
    const int image = treeImageOf(node);
    const int index = node->GetIndexInParent();
    KV_ASSERT(index >= 0);
    // The item goes right after that of the preceding sibling: index 0 goes first, index 2 goes
    // behind the item of sibling 1. That sibling must already have its item, so several siblings
    // have to be inserted in ascending order.
    HTREEITEM after = TVI_FIRST;
    if (index > 0) {
        after = FindNodeItem(node->GetParent()->GetChildren()->GetAt(index - 1));
        KV_ASSERT(after != nullptr);
    }
    HTREEITEM item = InsertItem(node->GetName(), image, image, parentItem, after, reinterpret_cast<DWORD_PTR>(node));
    KV_ASSERT(item != nullptr);
    // Expanding comes after the insertion because the control cannot expand an item that has no
    // children yet.
    Expand(parentItem);
    itemIndex[node] = item;
    if (CDocModelNodes* children = node->IsGroup() ? node->GetChildren() : nullptr) {
        for (int i = 0; i < children->GetCount(); ++i) {
            insertSubtree(children->GetAt(i), item);
        }
    }
}

void CLayoutTreeView::removeSubtree(CDocModelNode* node)
{
    // Children go before their parent. Deleting an item makes the control delete everything under
    // it, so the other order would leave dead handles in the index. The node must still have its
    // children when the removal is notified, or their entries would stay behind.
    if (CDocModelNodes* children = node->IsGroup() ? node->GetChildren() : nullptr) {
        for (int i = children->GetCount() - 1; i >= 0; --i) {
            removeSubtree(children->GetAt(i));
        }
    }
    const auto found = itemIndex.find(node);
    KV_ASSERT(found != itemIndex.end());
    const HTREEITEM item = found->second;
    itemIndex.erase(found);
    // Notifications can still come when the window is gone; the index is kept in step even then.
    if (GetSafeHwnd() != nullptr) {
        DeleteItem(item);
    }
}

void CLayoutTreeView::OnNodeAdded(CDocModelNode* node)
{
    if (rootItem == nullptr) {
        return;
    }
    // A node that has no parent is put directly under the root item.
    HTREEITEM parentItem = node->GetParent() != nullptr ? FindNodeItem(node->GetParent()) : rootItem;
    KV_ASSERT(parentItem != nullptr);
    insertSubtree(node, parentItem);
}

void CLayoutTreeView::OnNodeRemoved(CDocModelNode* node)
{
    if (rootItem == nullptr) {
        return;
    }
    removeSubtree(node);
}

void CLayoutTreeView::OnNodeChanged(CDocModelNode* node)
{
    // No test of rootItem is needed: after Clear the index is empty and finds nothing. The root is
    // indexed too, so a changed name of the model reaches its item the same way.
    if (HTREEITEM item = FindNodeItem(node)) {
        SetItemText(item, node->GetName());
    }
}

HTREEITEM CLayoutTreeView::FindNodeItem(CDocModelNode* node) const
{
    const auto found = itemIndex.find(node);
    return found != itemIndex.end() ? found->second : nullptr;
}

void CLayoutTreeView::SelectNode(CDocModelNode* node)
{
    HTREEITEM item = FindNodeItem(node);
    KV_ASSERT(item != nullptr);
    SelectItem(item);
}

CDocModelNode* CLayoutTreeView::GetSelectedNode() const
{
    HTREEITEM item = GetSelectedItem();
    // The root counts as a node here as well. Callers that must leave it alone, such as deleting
    // and moving, test GetParent() for null.
    return item != nullptr ? treeNodeOf(GetItemData(item)) : nullptr;
}

bool CLayoutTreeView::IsNodeBound(CDocModelNode* node) const
{
    if (document == nullptr || node == nullptr) {
        return false;
    }
    // The form is asked afresh at each call, nothing is cached. OnCustomDraw calls this for each
    // field it paints, so the cost of GetFieldBlocks is felt in drawing.
    KV::CArray<KV::IObject*> blocks;
    document->GetForm().GetFieldBlocks(node->GetUID(), blocks);
    return !blocks.IsEmpty();
}

bool CLayoutTreeView::isFree(CDocModelNode* node) const
{
    return !IsNodeBound(node);
}

// ----- Notifications of the control ---------------------------------------------------------

void CLayoutTreeView::OnSelectionNotify(NMHDR*, LRESULT* result)
{
    // Nothing more happens at this level; the method is virtual so that a derived class can act on
    // the selection. OnRightClick calls it with a null header, so an override must not read the
    // header unchecked.
    KV_ASSERT(view != nullptr);
    *result = 0;
}

void CLayoutTreeView::OnCustomDraw(NMHDR* header, LRESULT* result)
{
    auto* draw = reinterpret_cast<NMTVCUSTOMDRAW*>(header);
    // The control asks in steps. The answer at CDDS_PREPAINT requests a call per item, the item's
    // pre-paint picks its font, and the post-paint puts the plain font back. The post-paint test
    // is on a bit because the item stage carries an extra flag: CDDS_ITEMPOSTPAINT is 0x10002 and
    // contains CDDS_POSTPAINT, 0x2, while CDDS_ITEMPREPAINT, 0x10001, does not.
    const DWORD stage = draw->nmcd.dwDrawStage;
    if (stage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
    } else if ((stage & CDDS_POSTPAINT) != 0) {
        ::SelectObject(draw->nmcd.hdc, font);
        *result = CDRF_DODEFAULT;
    } else if (stage == CDDS_ITEMPREPAINT) {
        CDocModelNode* node = treeNodeOf(static_cast<DWORD_PTR>(draw->nmcd.lItemlParam));
        *result = CDRF_DODEFAULT;
        // The root stands for the model and not for a field, so it keeps the control's font
        // whether or not anything is bound.
        if (node != nullptr && node->GetParent() != nullptr) {
            ::SelectObject(draw->nmcd.hdc, IsNodeBound(node) ? font : italicFont);
            *result = CDRF_NEWFONT | CDRF_NOTIFYPOSTPAINT;
        }
    }
}

void CLayoutTreeView::OnRightClick(NMHDR*, LRESULT* result)
{
    POINT cursor{};
    ::GetCursorPos(&cursor);
    POINT client = cursor;
    ::ScreenToClient(GetSafeHwnd(), &client);
    // A right click does not move the tree's selection by itself, yet the menu's commands work on
    // the selected node, so the item under the cursor is selected first. A click beside the items
    // leaves the selection as it was.
    if (HTREEITEM item = HitTest(client)) {
        SelectItem(item);
        // Selecting an item that is already selected sends no change notification, so the handler
        // is called directly.
        LRESULT ignored = 0;
        OnSelectionNotify(nullptr, &ignored);
    }
    // The menu is opened from here, and the result of 1 stops the control's default handling,
    // which would send a context menu message of its own.
    SendMessageW(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetSafeHwnd()), MAKELPARAM(cursor.x, cursor.y));
    *result = 1;
}

LRESULT CLayoutTreeView::OnContextMenu(WPARAM, LPARAM lParam)
{
    if (std::unique_ptr<WEX::CMenuWindow> popup = WEX::LoadPopupMenuResource(TreeMenu)) {
        // The casts to short restore the sign: on a monitor left of the primary one, x = -200
        // arrives as 65336 in the low word and becomes -200 again. The tree is the owner, so the
        // chosen command comes back to its message map.
        WEX::TrackPopupMenu(*popup, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), GetSafeHwnd());
    }
    return 0;
}

void CLayoutTreeView::OnDoubleClick(NMHDR*, LRESULT* result)
{
    *result = 0;
    if (view == nullptr || !view->HasPage() || document == nullptr) {
        return;
    }
    CDocModelNode* field = GetSelectedNode();
    if (field == nullptr || field->GetParent() == nullptr) {
        return;
    }
    // This happens before the blocks are looked up, so double-clicking a field without blocks
    // leaves the page with no selection.
    view->ClearSelection();
    CFormFile& form = document->GetForm();
    KV::CArray<IBlock*> blocks;
    form.CollectBlocksByFieldUID(blocks, field->GetUID());
    if (blocks.IsEmpty()) {
        return;
    }
    const int first = form.GetPageIndex(blocks[0]->GetLayout());
    KV_ASSERT(first >= 0);
    bool onePage = true;
    for (IBlock* block : blocks) {
        onePage = onePage && block->GetLayout() == blocks[0]->GetLayout();
    }
    // If all the blocks share a page, that page is shown. Otherwise the current page stays and
    // only its blocks are kept: with blocks on pages 0 and 2 while 2 is shown, those of page 2 are
    // selected. If the shown page has none, the list ends up empty.
    if (onePage) {
        if (first != document->GetCurrentPageIndex()) {
            document->SelectPage(first, false);
        }
    } else {
        // Backwards, as DeleteAt shifts the later elements down and a forward loop would skip
        // some.
        for (int i = blocks.Size() - 1; i >= 0; --i) {
            if (blocks[i]->GetLayout() != view->GetLayout()) {
                blocks.DeleteAt(i);
            }
        }
    }
    view->SelectBlocksOrParents(blocks);
    view->ScrollToSelection();
}

// ----- Renaming ------------------------------------------------------------------------------

void CLayoutTreeView::OnBeginLabelEdit(NMHDR*, LRESULT* result)
{
    // A result of 1 refuses the edit. The check is needed here because an edit can also be started
    // by clicking the label, without passing OnUpdateRename.
    if (!pageEditable()) {
        *result = 1;
        return;
    }
    *result = 0;
    // The control has already made its edit window by now. Attaching to it brings its messages to
    // CLayoutTreeEdit, and the attached handle is what the clipboard commands take as the sign of
    // a running edit.
    if (HWND edit = GetEditControl()) {
        editor->SubclassWindow(edit);
    }
}

void CLayoutTreeView::OnEndLabelEdit(NMHDR* header, LRESULT* result)
{
    *result = 0;
    // A null text in here means the edit was cancelled. The zero result makes the control discard
    // what was typed, so when RenameNode refuses a name the old label simply stays.
    const auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
    // The editor window goes: the object lets it go first.
    if (editor->GetSafeHwnd() != nullptr) {
        editor->UnsubclassWindow();
    }
    if (info->item.pszText == nullptr) {
        return;
    }
    // The model's change notification gives the item its new text.
    RenameNode(GetSelectedNode(), KV::CUnicodeString(info->item.pszText));
}

bool CLayoutTreeView::RenameNode(CDocModelNode* node, const KV::CUnicodeString& text)
{
    // All the checks, and the name finally stored, use the normalized text and not what was typed.
    const KV::CUnicodeString name = NormalizeNameSpaces(text);
    if (name.IsEmpty()) {
        KV::GenerateCheck(ErrEmptyName);
    }
    if (name.Length() > TreeMaxNameLength) {
        KV::GenerateCheck(ErrNameTooLong, KV::UnicodeStr(TreeMaxNameLength), KV::CUnicodeString(u"0"),
            KV::CUnicodeString(u"0"));
    }
    // This must come before the sibling check, which would otherwise find the node itself and
    // report its own name as a duplicate. A null node is passed over quietly, but only once the
    // text has passed the empty and length checks.
    if (node == nullptr || name == node->GetName()) {
        return false;
    }
    const KV::CUnicodeString invalid = GetInvalidNameChars(name);
    if (!invalid.IsEmpty()) {
        KV::GenerateCheck(ErrBadNameChars, invalid);
    }
    // The root has no parent and so no siblings to clash with.
    if (CDocModelNode* parent = node->GetParent()) {
        if (parent->GetChildren()->FindByName(name) >= 0) {
            KV::GenerateCheck(ErrNameInGroup, name, parent->GetName());
        }
    }
    // Opened after all the checks, so that a refused name leaves no undo step; the group closes
    // when the guard goes out of scope.
    CUndoGroupGuard group(node->GetUndoStack());
    node->SetName(name, true);
    return true;
}

void CLayoutTreeView::OnRename()
{
    if (HTREEITEM item = GetSelectedItem()) {
        // This only asks for the edit: OnBeginLabelEdit can still refuse it, and the new name
        // arrives through OnEndLabelEdit.
        EditLabel(item);
    }
}

void CLayoutTreeView::OnUpdateRename(WEX::CCmdUI* ui)
{
    ui->Enable(pageEditable() && GetSelectedItem() != nullptr && treePaneShown());
}

void CLayoutTreeView::OnCancelLabelEdit()
{
    // True discards the typed text, in contrast to the false that CLayoutTreeEdit passes for a
    // click outside.
    EndEditLabelNow(true);
}

// ----- Conditions ------------------------------------------------------------------------------

bool CLayoutTreeView::pageEditable() const
{
    KV_ASSERT(view != nullptr);
    if (!view->HasPage()) {
        return false;
    }
    // A form page can be edited only while its page definition id is empty. A layout of another
    // class passes the cast as null and counts as editable.
    const auto* page = dynamic_cast<const CFormLayout*>(view->GetLayout());
    return page == nullptr || page->GetPageDefId().IsEmpty();
}

bool CLayoutTreeView::treePaneShown() const
{
    CMainFrame* frame = view != nullptr ? view->GetMainFrame() : nullptr;
    return frame != nullptr && frame->GetSplitter() != nullptr && frame->GetSplitter()->IsTreePaneShown();
}

// ----- Adding ----------------------------------------------------------------------------------

void CLayoutTreeView::OnAddField(UINT id)
{
    const int type = treeFieldTypeOf(id);
    CDocumentModel* root = model();
    if (view != nullptr && view->HasPage() && root != nullptr) {
        ILayout* page = view->GetLayout();
        // Opened before the creator runs, so that whatever it changes is undone in one step.
        CUndoGroupGuard group(dynamic_cast<KV::IObject*>(page));
        const int kind = treeBlockKindOf(type);
        // The window's top left corner is turned into layout coordinates and subtracted from a
        // third of the page size. With a page of 900 by 1200 and a corner at (30, 60) the point is
        // (270, 340), which ClampToPage then keeps on the page.
        KV::CRect corner(0, 0, 0, 0);
        view->DeviceToViewRect(corner);
        view->DeviceToLayoutRect(corner);
        const KV::CSize size = page->GetSize();
        const KV::CPoint point = view->ClampToPage(KV::CPoint(size.cx / 3 - corner.left, size.cy / 3 - corner.top));
        KV::CPtr<IBlockCreator> creator = CreateBlockCreator(&document->GetForm(), view, kind);
        KV_ASSERT(creator != nullptr);
        creator->Create(point, nullptr, false);
        return;
    }
    if (root == nullptr) {
        return;
    }
    // Without a page only the node is added, into the selected group.
    CDocModelNode* parent = GetSelectedNode();
    // With a plain field selected this climbs to the group that holds it; with nothing selected
    // the model itself takes the new field.
    while (parent != nullptr && !parent->IsGroup()) {
        parent = parent->GetParent();
    }
    if (parent == nullptr) {
        parent = root;
    }
    KV_ASSERT(parent->GetChildren() != nullptr);
    KV::CPtr<CDocModelNode> field = CreateNamedDocField(type, KV::CUnicodeString(), root->GenerateFieldId(), parent);
    KV_ASSERT(field != nullptr);
    // No item is inserted here; it comes with the model's OnNodeAdded notification.
    parent->GetChildren()->Add(field.Ptr());
}

void CLayoutTreeView::OnUpdateAddField(WEX::CCmdUI* ui)
{
    KV_ASSERT(view != nullptr);
    bool enabled = pageEditable() && treePaneShown();
    const UINT id = ui->GetId();
    // Groups and tables cannot be added while a table or one of its direct children is selected,
    // as a table does not hold them. The root has no parent and passes without this test.
    if (enabled && (id == ID_TREE_ADD_GROUP || id == ID_TREE_ADD_TABLE)) {
        CDocModelNode* node = GetSelectedNode();
        if (node != nullptr && node->GetParent() != nullptr) {
            const bool table = node->GetType() == DFT_Table;
            const bool inTable = node->GetParent()->GetType() == DFT_Table;
            enabled = !table && !inTable;
        }
    }
    ui->Enable(enabled);
}

// ----- Deleting --------------------------------------------------------------------------------

void CLayoutTreeView::OnDeleteField()
{
    // While a label is being edited, a delete command must not remove the field whose name is
    // being typed.
    if (GetEditControl() != nullptr || document == nullptr) {
        return;
    }
    CDocModelNode* field = GetSelectedNode();
    if (field == nullptr || field->GetParent() == nullptr) {
        return;
    }
    // One group around the whole recursion makes a deleted group with all its contents a single
    // undo step.
    CUndoGroupGuard group(model()->GetUndoStack());
    deleteField(field);
}

void CLayoutTreeView::OnUpdateDeleteField(WEX::CCmdUI* ui)
{
    KV_ASSERT(view != nullptr);
    CDocModelNode* node = GetSelectedNode();
    ui->Enable(pageEditable() && treePaneShown() && node != nullptr && node->GetParent() != nullptr);
}

void CLayoutTreeView::deleteField(CDocModelNode* field)
{
    // Removing the node from its parent may drop the last other reference to it, so this one keeps
    // it alive until the end.
    KV::CPtr<CDocModelNode> held(field);
    CFormFile& form = document->GetForm();
    // The bound blocks, then the blocks they label (captions and the like),
    // each once; held, as deleting one may take others with it.
    KV::CArray<KV::IObject*> bound;
    form.GetFieldBlocks(field->GetUID(), bound);
    std::vector<KV::CPtr<IBlock>> blocks;
    std::unordered_set<const IBlock*> listed;
    for (KV::IObject* object : bound) {
        auto* block = KV::CheckCast<IBlock>(object);
        if (listed.insert(block).second) {
            blocks.emplace_back(block);
        }
    }
    // The number is fixed before the loop because the loop appends to the vector. Only links of
    // bound blocks are followed, not links of the linked ones, and access by index stays valid
    // when the vector grows.
    const std::size_t boundCount = blocks.size();
    for (std::size_t i = 0; i < boundCount; ++i) {
        IBlock* block = blocks[i].Ptr();
        // The links of the block's own page: a field bound on several pages
        // leaves no caption behind on any of them.
        auto* page = KV::CheckCast<CShellLayout>(block->GetLayout());
        KV::CArray<IBlock*> linked;
        page->GetLinks().GetLinkedBlocks(block, true, true, 0, linked);
        for (IBlock* other : linked) {
            if (listed.insert(other).second) {
                blocks.emplace_back(other);
            }
        }
    }
    // The bindings, those of the linked blocks included, are dropped while the field is still in
    // the model, before any node or block is removed.
    for (const KV::CPtr<IBlock>& block : blocks) {
        auto* shell = KV::CheckCast<CShellBlock>(block.Ptr());
        shell->BindToModelField(shell->GetFormFile(), KV::CUnicodeString());
    }
    // Each child goes through the same steps with its own blocks before the group itself is
    // removed. The loop runs backwards because each call takes an entry out of this list.
    if (CDocModelNodes* children = field->IsGroup() ? field->GetChildren() : nullptr) {
        for (int i = children->GetCount() - 1; i >= 0; --i) {
            deleteField(children->GetAt(i));
        }
    }
    CDocModelNode* parent = field->GetParent();
    KV_ASSERT(parent != nullptr);
    parent->GetChildren()->Remove(field);
    // A field of a table has its blocks in table cells, so the cells are emptied and the page's
    // block list is left alone. The table may be shown by several blocks, and each is searched for
    // each of the collected blocks.
    if (parent->GetType() == DFT_Table) {
        KV::CArray<KV::IObject*> tables;
        form.GetFieldBlocks(parent->GetUID(), tables);
        for (KV::IObject* object : tables) {
            auto* table = dynamic_cast<CTableBlock*>(object);
            if (table == nullptr) {
                continue;
            }
            for (const KV::CPtr<IBlock>& block : blocks) {
                int row = -1;
                int column = -1;
                if (table->FindCellOfBlock(block.Ptr(), row, column)) {
                    table->SetCellBlock(nullptr, row, column);
                }
            }
        }
        return;
    }
    // Linked blocks were appended last and so go first: for bound B1 and B2 with caption C1 the
    // order is C1, B2, B1. The index is looked up each time because earlier deletions shift it.
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        IBlock* block = it->Ptr();
        auto* list = KV::CheckCast<CShellBlocks>(block->GetLayout()->GetBlocks());
        const int index = list->IndexOf(block);
        // A block that went with another (a member with its group) is gone.
        if (index >= 0) {
            list->DeleteAt(index);
        }
    }
}

// ----- Moving ----------------------------------------------------------------------------------

bool CLayoutTreeView::canMove(bool up) const
{
    CDocModelNode* node = GetSelectedNode();
    if (node == nullptr || !pageEditable() || node->GetParent() == nullptr) {
        return false;
    }
    CDocModelNode* parent = node->GetParent();
    // A free field inside a group can move either way, since at the edge of the group moveNode
    // takes it out. A bound field, or one directly under the root, only moves among its siblings:
    // with three of them, index 2 can go up but not down.
    if (isFree(node) && parent->GetParent() != nullptr) {
        return true;
    }
    const int index = node->GetIndexInParent();
    return up ? index > 0 : index < parent->GetChildren()->GetCount() - 1;
}

bool CLayoutTreeView::moveInto(CDocModelNode* node, CDocModelNode* group, int index)
{
    CDocModelNodes* children = group->GetChildren();
    // The question comes before any change, so answering no leaves both groups as they were. On
    // yes the node gets a default name before it moves, and the target group never holds two
    // children of one name.
    if (children->FindByName(node->GetName()) >= 0) {
        if (ShowMessageBox(MsgAskRename, MB_YESNO) != IDYES) {
            return false;
        }
        CDocumentModel* owner = node->GetAttachedModel();
        KV_ASSERT(owner != nullptr);
        node->SetName(owner->MakeDefaultFieldName(node->GetType()), false);
    }
    // The caller must hold a reference, because between the removal and the insertion neither
    // group may own the node. The index is capped at the number of children, which means
    // appending.
    node->GetParent()->GetChildren()->Remove(node);
    children->InsertAt(std::min(index, children->GetCount()), node);
    return true;
}

void CLayoutTreeView::moveNode(bool up)
{
    // Held for the whole move, as every path takes the node out of one list before putting it into
    // another.
    KV::CPtr<CDocModelNode> node(GetSelectedNode());
    if (node == nullptr || node->GetParent() == nullptr) {
        return;
    }
    CUndoGroupGuard group(node->GetUndoStack());
    CDocModelNode* parent = node->GetParent();
    CDocModelNodes* siblings = parent->GetChildren();
    const int index = node->GetIndexInParent();
    const int siblingIndex = up ? index - 1 : index + 1;
    // Null at either end of the list; the node can then only move by leaving its group.
    CDocModelNode* sibling = siblingIndex >= 0 && siblingIndex < siblings->GetCount() ? siblings->GetAt(siblingIndex) : nullptr;
    bool moved = false;
    if (sibling != nullptr) {
        const bool groupLike = node->GetType() == DFT_Table || node->GetType() == DFT_Group;
        // Bound fields never change group, they just step past it. Tables and groups step past a
        // table too, since they may not go inside one.
        const bool mayEnter = sibling->IsGroup() && isFree(node.Ptr()) && !(sibling->GetType() == DFT_Table && groupLike);
        if (mayEnter) {
            // Moving up enters the group at its end and moving down at its start, so the node
            // lands next to where it stood on the screen.
            moved = moveInto(node.Ptr(), sibling, up ? sibling->GetChildren()->GetCount() : 0);
        } else {
            // The sibling's index is read after the removal, which may have shifted it. Moving
            // down from 1, the sibling at 2 drops to 1 and the node goes in at 2; moving up from
            // 2, the sibling stays at 1 and the node takes 1.
            siblings->Remove(node.Ptr());
            const int target = sibling->GetIndexInParent();
            siblings->InsertAt(up ? target : target + 1, node.Ptr());
            moved = true;
        }
    } else if (isFree(node.Ptr()) && parent->GetParent() != nullptr) {
        CDocModelNode* grand = parent->GetParent();
        const int parentIndex = parent->GetIndexInParent();
        // The node leaves its group on the side it moves towards: with the group at 3, up puts it
        // at 3, before the group, and down at 4, behind it.
        moved = moveInto(node.Ptr(), grand, up ? parentIndex : parentIndex + 1);
    }
    // The move reaches the tree as a removal and an addition, so the node has a new item and the
    // selection has to be set again. SelectNode fails on a node without an item, hence the lookup
    // first.
    if (moved && FindNodeItem(node.Ptr()) != nullptr) {
        SelectNode(node.Ptr());
    }
}

// ----- Keys and the label editor's clipboard -----------------------------------------------------

bool CLayoutTreeView::PreTranslateMessage(MSG* message)
{
    if (!treeIsKeyMessage(message->message)) {
        return WEX::CTreeCtrl::PreTranslateMessage(message);
    }
    const UINT key = static_cast<UINT>(message->wParam);
    if (GetEditControl() != nullptr) {
        if (treeKeyDown(message->message) && key == VK_ESCAPE) {
            // Posted rather than sent, so the edit window is destroyed only after this key message
            // has been dealt with.
            PostMessageW(WM_COMMAND, ID_TREE_CANCEL_EDIT, 0);
            return true;
        }
        // Letters, Delete and the rest reach the editor.
        return false;
    }
    if (!treeKeyDown(message->message)) {
        return false;
    }
    // GetKeyState has its high bit set while a key is down; the low bit is only the toggle state
    // and is masked off.
    const bool control = (::GetKeyState(VK_CONTROL) & 0x8000) != 0;
    const bool shift = (::GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool alt = (::GetKeyState(VK_MENU) & 0x8000) != 0;
    if (const CAccelerator* entry = findAccelerator(key, control, shift, alt)) {
        SendMessageW(WM_COMMAND, entry->command, 0);
        return true;
    }
    return false;
}

const CLayoutTreeView::CAccelerator* CLayoutTreeView::findAccelerator(
    UINT key, bool control, bool shift, bool alt) const
{
    for (const CAccelerator& entry : accelerators) {
        // Modifiers must match exactly, so with an entry for Ctrl+Up, pressing Ctrl+Shift+Up does
        // not run it.
        if (entry.key == key && entry.control == control && entry.shift == shift && entry.alt == alt) {
            return &entry;
        }
    }
    return nullptr;
}

LRESULT CLayoutTreeView::OnShortcutOverride(WPARAM wParam, LPARAM)
{
    // The frame's Del deletes blocks of the page; in the tree it deletes the
    // chosen field, so the tree's keys come before the frame's.
    const WPARAM held = ::GetMessageModifiers();
    const bool own = findAccelerator(static_cast<UINT>(wParam), (held & MK_CONTROL) != 0, (held & MK_SHIFT) != 0,
                         (held & MK_ALT) != 0) != nullptr;
    // A result of 1 claims the key for the tree, so it goes on as an ordinary key press and
    // PreTranslateMessage runs the command.
    return own ? 1 : 0;
}

KV::CUnicodeString CLayoutTreeView::FindAccelName(UINT command) const
{
    // When several keys run the same command, the first one in the resource gives the name.
    for (const CAccelerator& entry : accelerators) {
        if (entry.command == command) {
            return entry.name;
        }
    }
    return {};
}

void CLayoutTreeView::OnEditCut()
{
    // The editor has a window only between OnBeginLabelEdit and OnEndLabelEdit, so outside a label
    // edit the three clipboard commands do nothing.
    if (editor->GetSafeHwnd() != nullptr) {
        editor->Cut();
    }
}

void CLayoutTreeView::OnEditCopy()
{
    if (editor->GetSafeHwnd() != nullptr) {
        editor->Copy();
    }
}

void CLayoutTreeView::OnEditPaste()
{
    if (editor->GetSafeHwnd() != nullptr) {
        editor->Paste();
    }
}

void CLayoutTreeView::OnUpdateEditCutCopy(WEX::CCmdUI* ui)
{
    int start = 0;
    int end = 0;
    if (editor->GetSafeHwnd() != nullptr) {
        editor->GetSel(start, end);
    }
    // A bare caret gives start equal to end, and without an editor both stay 0, so either way cut
    // and copy are disabled.
    ui->Enable(editor->GetSafeHwnd() != nullptr && start < end);
}

void CLayoutTreeView::OnUpdateEditPaste(WEX::CCmdUI* ui)
{
    ui->Enable(editor->GetSafeHwnd() != nullptr && IsClipboardFormatAvailable(CF_TEXT));
}
