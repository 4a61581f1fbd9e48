// The tree control over a QTreeWidget.
#include "TreeCtrl.h"

#include "win/GdiQt.h"
#include "win/WinImageList.h"
#include "win/WinQtWindows.h"

#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <map>

namespace WEX {

namespace {

// Puts a tree control's interface over a QTreeWidget, with item pointers serving as handles and
// notifications going to the parent window as WM_NOTIFY. The CTreeCtrl methods find the widget
// through the window handle or work directly on the item behind a handle. User actions arrive as
// Qt signals and events and leave through Notify, whose answer can steer label editing and
// drawing. The widget keeps the state these paths share: the icon cache, the label edit in
// progress and the quiet flag that silences selection signals during changes made by code. Handles
// must not be used after their item is deleted.
constexpr const char16_t* TreeClass = u"SysTreeView32";
// Each item carries its caller data and two image indexes in column 0 under these roles.
constexpr int TreeDataRole = Qt::UserRole;
constexpr int TreeImageRole = Qt::UserRole + 1;
constexpr int TreeSelectedImageRole = Qt::UserRole + 2;
constexpr int TreeEditorId = 1;

class CTreeWidget;

QTreeWidgetItem* treeItemOf(HTREEITEM item)
{
    return reinterpret_cast<QTreeWidgetItem*>(item);
}

HTREEITEM treeHandleOf(QTreeWidgetItem* item)
{
    return reinterpret_cast<HTREEITEM>(item);
}

// These values are markers, not addresses of items, and must be sorted out before a handle is
// turned into an item pointer.
bool isTreePlace(HTREEITEM item)
{
    return item == TVI_ROOT || item == TVI_FIRST || item == TVI_LAST;
}

// The picture of an image of the list, transparent where the list is.
QIcon treeIconOf(HIMAGELIST list, int index)
{
    int width = 0;
    int height = 0;
    if (list == nullptr || index < 0 || index >= ImageList_GetImageCount(list) ||
        !ImageList_GetIconSize(list, &width, &height)) {
        // An empty icon stands for no list or an index out of range, so the item is shown without
        // a picture.
        return {};
    }
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    HDC dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
    ImageList_Draw(list, index, dc, 0, 0, ILD_TRANSPARENT);
    DeleteDC(dc);
    return QIcon(QPixmap::fromImage(image));
}

// The virtual key of a key the tree's parent may act on: letters, digits,
// function keys and the editing and moving keys; 0 for others.
int virtualKeyOfTreeKey(const QKeyEvent& key)
{
    const int k = key.key();
    // Qt's codes for these keys are the ASCII codes of capitals and digits, the same as the
    // virtual keys: A is 0x41 in both.
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9)) {
        return k;
    }
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) {
        // Both sets number the function keys without gaps, so the distance from F1 carries over:
        // F5 is VK_F1 + 4.
        return VK_F1 + (k - Qt::Key_F1);
    }
    switch (k) {
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    default: return 0;
    }
}

// Ends the label edit on Enter, Esc and when the editor loses the focus.
class CTreeEditFilter : public QObject {
public:
    // The parent is the editor's widget, so the filter is destroyed together with the editor it
    // watches.
    CTreeEditFilter(CTreeWidget* tree, QObject* parent) : QObject(parent), tree(tree) {}
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CTreeWidget* tree;
};

// Asks the parent for each item's font (NM_CUSTOMDRAW) before drawing it.
class CTreeItemDelegate : public QStyledItemDelegate {
public:
    explicit CTreeItemDelegate(CTreeWidget* tree);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    CTreeWidget* tree;
};

class CTreeWidget : public QTreeWidget {
public:
    explicit CTreeWidget(QWidget* parent) : QTreeWidget(parent)
    {
        setHeaderHidden(true);
        setColumnCount(1);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // Qt never opens an editor of its own; label edits start in BeginEdit, which asks the
        // parent window first.
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        // With this policy a right click arrives as the customContextMenuRequested signal, which
        // makeTree passes on.
        setContextMenuPolicy(Qt::CustomContextMenu);
        setItemDelegate(new CTreeItemDelegate(this));
    }

    HWND Window() const { return WinQt::WindowOf(this); }

    // The header must be the first member of the structure it belongs to: its address is sent, and
    // the parent reads the larger structure from there. The result is the parent's answer, or 0
    // when there is no window or no parent, which callers take as no objection and no special
    // wish.
    LRESULT Notify(UINT code, NMHDR& header) const
    {
        const HWND window = Window();
        const HWND parent = window != nullptr ? ::GetParent(window) : nullptr;
        if (parent == nullptr) {
            return 0;
        }
        header.hwndFrom = window;
        header.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(window));
        header.code = code;
        return ::SendMessageW(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
    }

    // Tells the parent of a key before the tree acts on it (TVN_KEYDOWN).
    void keyPressEvent(QKeyEvent* event) override
    {
        NMTVKEYDOWN key{};
        key.wVKey = static_cast<WORD>(virtualKeyOfTreeKey(*event));
        // Keys without a mapping are not reported, but the tree still handles them. The parent's
        // answer does not hold a key back.
        if (key.wVKey != 0) {
            Notify(TVN_KEYDOWN, key.hdr);
        }
        QTreeWidget::keyPressEvent(event);
    }

    void NotifyPlain(UINT code) const
    {
        NMHDR header{};
        Notify(code, header);
    }

    // Either item may be null, as when a selection is cleared; its handle and data are then 0.
    void NotifySelection(QTreeWidgetItem* before, QTreeWidgetItem* after, UINT action) const
    {
        NMTREEVIEWW change{};
        change.action = action;
        change.itemOld.hItem = treeHandleOf(before);
        change.itemOld.lParam = before != nullptr ? before->data(0, TreeDataRole).toLongLong() : 0;
        change.itemNew.hItem = treeHandleOf(after);
        change.itemNew.lParam = after != nullptr ? after->data(0, TreeDataRole).toLongLong() : 0;
        Notify(TVN_SELCHANGEDW, change.hdr);
    }

    void RefreshIcon(QTreeWidgetItem* item) const
    {
        // Items share the picture of their image: made once per image of
        // the list, not once per item (a tree of thousands of fields).
        const int index = item->data(0, TreeImageRole).toInt();
        const int count = images != nullptr ? ImageList_GetImageCount(images) : 0;
        // A changed image count is taken as a sign that the list was altered. The count starts at
        // -1, so the first call always sets it.
        if (count != iconsOfCount) {
            icons.clear();
            iconsOfCount = count;
        }
        auto found = icons.find(index);
        if (found == icons.end()) {
            // An empty icon is stored too, so a bad index is not tried again for each item.
            found = icons.emplace(index, treeIconOf(images, index)).first;
        }
        item->setIcon(0, found->second);
    }

    void SetImages(HIMAGELIST list)
    {
        images = list;
        // Cleared here because a new list with the same number of images would pass the count
        // check in RefreshIcon.
        icons.clear();
        int width = 16;
        int height = 16;
        if (list != nullptr && ImageList_GetIconSize(list, &width, &height)) {
            // Without a list, or when its size cannot be read, the former icon size stays.
            setIconSize(QSize(width, height));
        }
        for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
            RefreshIcon(*it);
        }
    }

    HWND BeginEdit(QTreeWidgetItem* item)
    {
        // There is one editor at most; an earlier edit is given up before the next begins.
        EndEdit(true);
        scrollToItem(item);
        // The item's rectangle is relative to the viewport, while the editor is a child of the
        // tree itself, hence the shift. Scrolling comes first because it moves the rectangle.
        const QRect area = visualItemRect(item).translated(viewport()->pos());
        const KV::CUnicodeString text = KV::CUnicodeString::FromQString(item->text(0));
        // A short label still gets an editor at least 80 wide.
        const int width = std::max(area.width(), 80);
        HWND edit = ::CreateWindowExW(0, u"EDIT", text.Ptr(), WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, area.left(),
            area.top(), width, area.height(), Window(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(TreeEditorId)),
            nullptr, nullptr);
        if (edit == nullptr) {
            return nullptr;
        }
        // Set before the parent is asked, so that GetEditControl already returns the editor while
        // the parent handles the notification.
        editor = edit;
        editedItem = item;
        NMTVDISPINFOW begin{};
        begin.item.mask = TVIF_TEXT | TVIF_PARAM;
        begin.item.hItem = treeHandleOf(item);
        begin.item.lParam = item->data(0, TreeDataRole).toLongLong();
        // A nonzero answer refuses the edit. The second test catches a parent that ended this
        // edit, or began another, inside its handler.
        if (Notify(TVN_BEGINLABELEDITW, begin.hdr) != 0 || editor != edit) {
            // If the fields now belong to another edit, they are left alone and only this window
            // is destroyed.
            if (editor == edit) {
                editor = nullptr;
                editedItem = nullptr;
            }
            ::DestroyWindow(edit);
            return nullptr;
        }
        if (QWidget* widget = WinQt::WidgetOf(edit)) {
            // The filter goes on only after the parent has agreed, so the focus and key events it
            // sees belong to an accepted edit.
            widget->installEventFilter(new CTreeEditFilter(this, widget));
            widget->show();
            widget->raise();
            widget->setFocus();
            if (auto* line = qobject_cast<QLineEdit*>(widget)) {
                line->selectAll();
            }
        }
        return edit;
    }

    // The result tells whether an edit was ended, not whether the new text was taken. While the
    // parent handles the notification, the editor may lose the focus and call this again; the
    // ending flag turns that inner call away.
    bool EndEdit(bool cancel)
    {
        if (editor == nullptr || ending) {
            return false;
        }
        const HWND edit = editor;
        if (::IsWindow(edit) == FALSE) {
            // Destroyed by someone else: nothing to take.
            editor = nullptr;
            editedItem = nullptr;
            return false;
        }
        ending = true;
        QTreeWidgetItem* item = editedItem;
        const int length = ::GetWindowTextLengthW(edit);
        // One place more than the length, for the closing zero.
        std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
        ::GetWindowTextW(edit, buffer.data(), length + 1);
        NMTVDISPINFOW end{};
        end.item.mask = TVIF_TEXT | TVIF_PARAM;
        end.item.hItem = treeHandleOf(item);
        end.item.lParam = item != nullptr ? item->data(0, TreeDataRole).toLongLong() : 0;
        // A null text tells the parent that the edit was cancelled.
        end.item.pszText = cancel ? nullptr : buffer.data();
        end.item.cchTextMax = length + 1;
        const LRESULT accepted = Notify(TVN_ENDLABELEDITW, end.hdr);
        // The parent's answer may have changed the tree: the item must still stand.
        if (!cancel && accepted != 0 && editedItem == item && item != nullptr) {
            item->setText(0, QString::fromUtf16(buffer.c_str()));
        }
        // The fields are cleared before the editor is hidden: hiding may send a focus loss, and
        // the filter ignores it once editor is null.
        editor = nullptr;
        editedItem = nullptr;
        ending = false;
        if (QWidget* widget = WinQt::WidgetOf(edit)) {
            widget->hide();
        }
        // The editor may be inside one of its own events: it goes later.
        QMetaObject::invokeMethod(
            this, [edit] { ::DestroyWindow(edit); }, Qt::QueuedConnection);
        setFocus();
        return true;
    }

    // An item goes: an edit of its label ends cancelled.
    void Forget(QTreeWidgetItem* item)
    {
        if (editedItem == nullptr) {
            return;
        }
        // Deleting an item takes its descendants along, so the edited item's ancestors are
        // compared too: removing a grandparent also ends the edit.
        for (QTreeWidgetItem* at = editedItem; at != nullptr; at = at->parent()) {
            if (at == item) {
                // Cleared first so that EndEdit reports no item and does not read the one about to
                // go.
                editedItem = nullptr;
                EndEdit(true);
                return;
            }
        }
    }

    HIMAGELIST images = nullptr;
    // The pictures made so far, by image index, for a list of iconsOfCount
    // images; a new list or a list that grew or shrank makes them again.
    mutable std::map<int, QIcon> icons;
    mutable int iconsOfCount = -1;
    // Null when no label is being edited; editedItem is set and cleared along with it, except that
    // Forget clears it earlier.
    HWND editor = nullptr;
    QTreeWidgetItem* editedItem = nullptr;
    bool ending = false;
    // While true, a change of the current item is not reported to the parent.
    bool quiet = false;
};

bool CTreeEditFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            // Escape cancels and Enter keeps the text. The key is swallowed, so the editor does
            // not act on it as well.
            tree->EndEdit(key == Qt::Key_Escape);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && tree->editor != nullptr) {
        // Leaving the editor keeps the text, as Enter does; the event itself still goes on to the
        // editor.
        tree->EndEdit(false);
    }
    return QObject::eventFilter(watched, event);
}

CTreeItemDelegate::CTreeItemDelegate(CTreeWidget* tree) : QStyledItemDelegate(tree), tree(tree) {}

void CTreeItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QTreeWidgetItem* item = tree->itemFromIndex(index);
    QStyleOptionViewItem styled(option);
    NMTVCUSTOMDRAW draw{};
    // Qt calls the delegate once per item, so the parent sees the whole sequence of drawing stages
    // for every item and not once for the whole tree.
    draw.nmcd.dwDrawStage = CDDS_PREPAINT;
    HDC dc = WinQt::CreateDCOverPainter(painter, 96, 96);
    draw.nmcd.hdc = dc;
    const LRESULT asked = tree->Notify(NM_CUSTOMDRAW, draw.nmcd.hdr);
    bool post = false;
    // Item stages are sent only if the parent asked for them in its answer to the first stage.
    if (item != nullptr && (asked & CDRF_NOTIFYITEMDRAW) != 0) {
        draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
        draw.nmcd.dwItemSpec = reinterpret_cast<DWORD_PTR>(treeHandleOf(item));
        draw.nmcd.lItemlParam = item->data(0, TreeDataRole).toLongLong();
        const LRESULT answer = tree->Notify(NM_CUSTOMDRAW, draw.nmcd.hdr);
        post = (answer & CDRF_NOTIFYPOSTPAINT) != 0;
        LOGFONTW font{};
        // The parent selects its font into the context and answers CDRF_NEWFONT; the font is then
        // read back from there. Only italic, underline and bold are taken over, while face and
        // size stay those of the tree.
        if ((answer & CDRF_NEWFONT) != 0 &&
            ::GetObjectW(::GetCurrentObject(dc, OBJ_FONT), sizeof font, &font) == static_cast<int>(sizeof font)) {
            styled.font.setItalic(font.lfItalic != 0);
            styled.font.setUnderline(font.lfUnderline != 0);
            // A weight of 700 gives bold, 400 does not.
            styled.font.setBold(font.lfWeight >= 600);
        }
    }
    QStyledItemDelegate::paint(painter, styled, index);
    if (post) {
        draw.nmcd.dwDrawStage = CDDS_ITEMPOSTPAINT;
        tree->Notify(NM_CUSTOMDRAW, draw.nmcd.hdr);
    }
    draw.nmcd.dwDrawStage = CDDS_POSTPAINT;
    tree->Notify(NM_CUSTOMDRAW, draw.nmcd.hdr);
    // The context goes last because each stage above hands it to the parent.
    DeleteDC(dc);
}

QWidget* makeTree(const CREATESTRUCTW& create, QWidget* parent)
{
    auto* tree = new CTreeWidget(parent);
    const auto style = static_cast<DWORD>(create.style);
    tree->setRootIsDecorated((style & (TVS_HASBUTTONS | TVS_LINESATROOT)) != 0);
    // Selection changes made by SelectItem and DeleteItem also raise this signal; the quiet flag
    // keeps them from being reported here.
    QObject::connect(tree, &QTreeWidget::currentItemChanged, tree, [tree](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        if (!tree->quiet) {
            tree->NotifySelection(before, now, TVC_BYMOUSE);
        }
    });
    QObject::connect(tree, &QTreeWidget::itemClicked, tree, [tree] { tree->NotifyPlain(NM_CLICK); });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, [tree] { tree->NotifyPlain(NM_DBLCLK); });
    QObject::connect(tree, &QWidget::customContextMenuRequested, tree, [tree] { tree->NotifyPlain(NM_RCLICK); });
    return tree;
}

// Null when the window has no widget or one of another kind, so callers test the result before
// using it.
CTreeWidget* treeOf(HWND window)
{
    return dynamic_cast<CTreeWidget*>(WinQt::WidgetOf(window));
}

} // namespace

bool CTreeCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id)
{
    return CreateEx(0, style, rect, parent, id);
}

bool CTreeCtrl::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, HWND parent, UINT id)
{
    // The class must be known before a window of it can be created, so it is registered on each
    // call.
    WinQt::RegisterWidgetClass(TreeClass, ::DefWindowProcW, makeTree);
    return CWindow::CreateEx(exStyle, TreeClass, u"", style | WS_CHILD, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(const KV::CUnicodeString& text, int image, int selectedImage, HTREEITEM parent,
    HTREEITEM insertAfter, DWORD_PTR data)
{
    CTreeWidget* tree = treeOf(GetSafeHwnd());
    if (tree == nullptr) {
        return nullptr;
    }
    // Both a null parent and TVI_ROOT mean the top level.
    QTreeWidgetItem* parentItem = parent == nullptr || parent == TVI_ROOT ? nullptr : treeItemOf(parent);
    const int count = parentItem != nullptr ? parentItem->childCount() : tree->topLevelItemCount();
    // The end is the default, used for TVI_LAST and for a null insertAfter.
    int at = count;
    if (insertAfter == TVI_FIRST) {
        at = 0;
    } else if (insertAfter != nullptr && !isTreePlace(insertAfter)) {
        QTreeWidgetItem* sibling = treeItemOf(insertAfter);
        // A tree filled in order inserts after the last child: that one is
        // found without searching the siblings.
        QTreeWidgetItem* last = count == 0 ? nullptr
            : parentItem != nullptr        ? parentItem->child(count - 1)
                                           : tree->topLevelItem(count - 1);
        const int index = sibling == last ? count - 1
            : parentItem != nullptr       ? parentItem->indexOfChild(sibling)
                                          : tree->indexOfTopLevelItem(sibling);
        // The item to insert after is not a child of this parent. Returning before the new item is
        // made leaves nothing to free.
        if (index < 0) {
            return nullptr;
        }
        // With three children, inserting after the second (index 1) gives place 2, and the former
        // third moves to 3.
        at = index + 1;
    }
    auto* item = new QTreeWidgetItem();
    item->setText(0, text.ToQString());
    item->setData(0, TreeImageRole, image);
    item->setData(0, TreeSelectedImageRole, selectedImage);
    // Stored as a signed 64-bit number and cast back in GetItemData, which returns the same bits.
    item->setData(0, TreeDataRole, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(data)));
    tree->RefreshIcon(item);
    if (parentItem != nullptr) {
        parentItem->insertChild(at, item);
    } else {
        tree->insertTopLevelItem(at, item);
    }
    return treeHandleOf(item);
}

bool CTreeCtrl::DeleteItem(HTREEITEM item)
{
    CTreeWidget* tree = treeOf(GetSafeHwnd());
    if (tree == nullptr || item == nullptr) {
        return false;
    }
    // Deleting the current item makes Qt choose another; the parent is not told of that.
    tree->quiet = true;
    if (item == TVI_ROOT) {
        // The edit ends while its item still exists, since EndEdit reads the item's data.
        tree->EndEdit(true);
        tree->clear();
    } else {
        tree->Forget(treeItemOf(item));
        // The item's destructor takes it out of the tree and deletes its children, so their
        // handles end with it.
        delete treeItemOf(item);
    }
    tree->quiet = false;
    return true;
}

int CTreeCtrl::GetCount() const
{
    CTreeWidget* tree = treeOf(GetSafeHwnd());
    int count = 0;
    if (tree != nullptr) {
        // The iterator also visits items under collapsed parents. The count is made anew on each
        // call and takes longer as the tree grows.
        for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
            ++count;
        }
    }
    return count;
}

KV::CUnicodeString CTreeCtrl::GetItemText(HTREEITEM item) const
{
    return item == nullptr ? KV::CUnicodeString() : KV::CUnicodeString::FromQString(treeItemOf(item)->text(0));
}

bool CTreeCtrl::SetItemText(HTREEITEM item, const KV::CUnicodeString& text)
{
    if (item == nullptr) {
        return false;
    }
    treeItemOf(item)->setText(0, text.ToQString());
    return true;
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const
{
    return item == nullptr ? 0 : static_cast<DWORD_PTR>(treeItemOf(item)->data(0, TreeDataRole).toLongLong());
}

bool CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data)
{
    if (item == nullptr) {
        return false;
    }
    treeItemOf(item)->setData(0, TreeDataRole, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(data)));
    return true;
}

int CTreeCtrl::GetItemImage(HTREEITEM item) const
{
    return item == nullptr ? -1 : treeItemOf(item)->data(0, TreeImageRole).toInt();
}

bool CTreeCtrl::Expand(HTREEITEM item)
{
    if (item == nullptr || item == TVI_ROOT) {
        return false;
    }
    treeItemOf(item)->setExpanded(true);
    return true;
}

bool CTreeCtrl::IsExpanded(HTREEITEM item) const
{
    return item != nullptr && treeItemOf(item)->isExpanded();
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    CTreeWidget* tree = treeOf(GetSafeHwnd());
    return tree != nullptr && tree->topLevelItemCount() > 0 ? treeHandleOf(tree->topLevelItem(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const
{
    if (item == nullptr || item == TVI_ROOT) {
        return GetRootItem();
    }
    QTreeWidgetItem* parent = treeItemOf(item);
    return parent->childCount() > 0 ? treeHandleOf(parent->child(0)) : nullptr;
}

namespace {

// Finds the item's place among its siblings and moves by step. Before the first or after the last
// there is none: index 0 with step -1 gives -1 and so null. Each call searches the siblings for
// the item, so walking a long level this way costs more with every step.
HTREEITEM treeSibling(CTreeWidget* tree, HTREEITEM item, int step)
{
    if (tree == nullptr || item == nullptr) {
        return nullptr;
    }
    QTreeWidgetItem* at = treeItemOf(item);
    QTreeWidgetItem* parent = at->parent();
    const int index = (parent != nullptr ? parent->indexOfChild(at) : tree->indexOfTopLevelItem(at)) + step;
    const int count = parent != nullptr ? parent->childCount() : tree->topLevelItemCount();
    if (index < 0 || index >= count) {
        return nullptr;
    }
    return treeHandleOf(parent != nullptr ? parent->child(index) : tree->topLevelItem(index));
}

} // namespace

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    return treeSibling(treeOf(GetSafeHwnd()), item, 1);
}

HTREEITEM CTreeCtrl::GetPrevSiblingItem(HTREEITEM item) const
{
    return treeSibling(treeOf(GetSafeHwnd()), item, -1);
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const
{
    // A top-level item has no parent in Qt, so the result is null and not TVI_ROOT.
    return item == nullptr ? nullptr : treeHandleOf(treeItemOf(item)->parent());
}

HTREEITEM CTreeCtrl::GetSelectedItem() const
{
    CTreeWidget* tree = treeOf(GetSafeHwnd());
    if (tree == nullptr) {
        return nullptr;
    }
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    // The tree allows a single selection, so the first entry is the only one.
    return selected.isEmpty() ? nullptr : treeHandleOf(selected.first());
}

bool CTreeCtrl::SelectItem(HTREEITEM item)
{
    CTreeWidget* tree = treeOf(GetSafeHwnd());
    if (tree == nullptr) {
        return false;
    }
    // Read before the change, since the notification below needs the old item.
    QTreeWidgetItem* before = treeItemOf(GetSelectedItem());
    QTreeWidgetItem* after = treeItemOf(item);
    // Keeps the signal handler from sending its own notification; the single one below reports the
    // change as made by code.
    tree->quiet = true;
    if (after == nullptr) {
        tree->clearSelection();
        tree->setCurrentItem(nullptr);
    } else {
        tree->setCurrentItem(after);
        after->setSelected(true);
        tree->scrollToItem(after);
    }
    tree->quiet = false;
    // Selecting the item that is already selected sends nothing, though the tree still scrolls to
    // it.
    if (before != after) {
        tree->NotifySelection(before, after, TVC_UNKNOWN);
    }
    return true;
}

HTREEITEM CTreeCtrl::HitTest(POINT point) const
{
    CTreeWidget* tree = treeOf(GetSafeHwnd());
    if (tree == nullptr) {
        return nullptr;
    }
    // The point is relative to the tree window, but itemAt expects viewport coordinates.
    const QPoint inViewport = tree->viewport()->mapFrom(tree, QPoint(point.x, point.y));
    return treeHandleOf(tree->itemAt(inViewport));
}

bool CTreeCtrl::GetItemRect(HTREEITEM item, RECT& rect) const
{
    CTreeWidget* tree = treeOf(GetSafeHwnd());
    if (tree == nullptr || item == nullptr) {
        return false;
    }
    const QRect area = tree->visualItemRect(treeItemOf(item)).translated(tree->viewport()->pos());
    // An item that is not shown, such as one under a collapsed parent, has an empty rectangle.
    if (area.isEmpty()) {
        return false;
    }
    // QRect's right and bottom are the last pixels inside, while RECT's lie just beyond: left 10
    // and width 50 give right() 59, stored as 60.
    rect = RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1};
    return true;
}

void CTreeCtrl::SetImageList(HIMAGELIST list)
{
    if (CTreeWidget* tree = treeOf(GetSafeHwnd())) {
        tree->SetImages(list);
    }
}

HWND CTreeCtrl::EditLabel(HTREEITEM item)
{
    CTreeWidget* tree = treeOf(GetSafeHwnd());
    return tree == nullptr || item == nullptr ? nullptr : tree->BeginEdit(treeItemOf(item));
}

HWND CTreeCtrl::GetEditControl() const
{
    CTreeWidget* tree = treeOf(GetSafeHwnd());
    return tree == nullptr ? nullptr : tree->editor;
}

bool CTreeCtrl::EndEditLabelNow(bool cancel)
{
    CTreeWidget* tree = treeOf(GetSafeHwnd());
    return tree != nullptr && tree->EndEdit(cancel);
}

} // namespace WEX
