// The "LISTBOX" class over QListWidget, the "SysListView32" class over
// QTreeWidget (report and list views), and what lists share: searching item
// texts, sorted insertion and owner-drawn items.
#include "WindowPrivate.h"

#include "GdiQt.h"
#include "WinImageList.h"

#include <QHeaderView>
#include <QIcon>
#include <QPixmap>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>

namespace WinWnd {

// Searches cyclically, beginning after start and looking at start itself last. With 4 items and
// start 1 the order is 2, 3, 0, 1. A start of -1, or one past the end, begins at item 0. Case is
// ignored; without exact, the text only has to begin the item.
int FindItemText(const QStringList& items, int start, const QString& text, bool exact)
{
    const int count = static_cast<int>(items.size());
    // For the last item this gives count itself, which the modulo below turns into 0, so the
    // search goes on from the top. With no items the loop never runs, so there is no division by
    // zero.
    const int first = start < 0 || start >= count ? 0 : start + 1;
    for (int step = 0; step < count; ++step) {
        const int i = (first + step) % count;
        const bool match = exact ? items[i].compare(text, Qt::CaseInsensitive) == 0
                                 : items[i].startsWith(text, Qt::CaseInsensitive);
        if (match) {
            return i;
        }
    }
    return -1;
}

// Gives the index of the first item that sorts after text, ignoring case, or the count when there
// is none. Equal items stay in front: "APPLE" against "Apple", "apple", "Pear" gives 2. The result
// keeps the list sorted only if it was sorted before.
int SortedPosition(const QStringList& items, const QString& text)
{
    const auto after = std::find_if(items.begin(), items.end(),
        [&text](const QString& item) { return item.compare(text, Qt::CaseInsensitive) > 0; });
    return static_cast<int>(after - items.begin());
}

// Turns the view's paint and size requests into WM_DRAWITEM and WM_MEASUREITEM for the control's
// parent. With fixedHeight one height serves all the rows and is cached; otherwise the parent is
// asked again for the row in question at each size request.
class COwnerDrawDelegate : public QStyledItemDelegate {
public:
    COwnerDrawDelegate(HWND control, UINT controlType, bool fixedHeight, QObject* parent)
        : QStyledItemDelegate(parent), control(control), controlType(controlType), fixedHeight(fixedHeight)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only selection, disabled state and focus are translated into ODS_ bits. The disabled bit
        // is the reverse of Qt's enabled flag.
        UINT state = (option.state & QStyle::State_Selected) != 0 ? ODS_SELECTED : 0;
        state |= (option.state & QStyle::State_Enabled) == 0 ? ODS_DISABLED : 0;
        state |= (option.state & QStyle::State_HasFocus) != 0 ? ODS_FOCUS : 0;
        // The item data travels with the request, so the parent can draw from its own value
        // instead of a text. It is the value that LB_SETITEMDATA stores under Qt::UserRole.
        DrawOwnerItem(control, controlType, index.row(), state, *painter, option.rect,
            index.data(Qt::UserRole).toULongLong());
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The standard hint provides the width in both cases and the default height offered to the
        // parent.
        const QSize standard = QStyledItemDelegate::sizeHint(option, index);
        if (!fixedHeight) {
            return QSize(standard.width(), MeasureOwnerItem(control, controlType, index.row(), standard.height(),
                                               index.data(Qt::UserRole).toULongLong()));
        }
        return QSize(standard.width(), Height(standard.height()));
    }

    // The height shared by the rows of a fixed-height control. The parent is asked at the first
    // call, for item 0 with data 0, and the answer is kept, so a later call with another standard
    // height returns the same value.
    int Height(int standard) const
    {
        if (height < 0) {
            height = MeasureOwnerItem(control, controlType, 0, standard, 0);
        }
        return height;
    }
    void SetHeight(int value)
    {
        // Replaces the cached height, so the parent is not asked for it again unless the value is
        // negative, which Height takes as not yet measured.
        height = value;
        // The view lays its items out again on this signal; without it, rows already placed would
        // keep their old height.
        emit sizeHintChanged(QModelIndex());
    }

private:
    HWND control;
    UINT controlType;
    bool fixedHeight;
    // Below zero means not measured yet. It is mutable because the const sizeHint fills it through
    // Height.
    mutable int height = -1;
};

// Hands the delegate out under its base type; the functions below find the concrete type again
// with dynamic_cast. The parent object owns the delegate.
QAbstractItemDelegate* NewOwnerDrawDelegate(HWND control, UINT controlType, bool fixedHeight, QObject* parent)
{
    return new COwnerDrawDelegate(control, controlType, fixedHeight, parent);
}

bool IsOwnerDrawDelegate(QAbstractItemDelegate* delegate)
{
    return dynamic_cast<COwnerDrawDelegate*>(delegate) != nullptr;
}

// A delegate of another kind, or null, gives defaultHeight back. For an owner-draw delegate this
// may send WM_MEASUREITEM, if the height has not been asked before.
int OwnerItemHeight(QAbstractItemDelegate* delegate, int defaultHeight)
{
    auto* owner = dynamic_cast<COwnerDrawDelegate*>(delegate);
    return owner == nullptr ? defaultHeight : owner->Height(defaultHeight);
}

// Does nothing for a delegate that is not an owner-draw one, so callers need not check the kind
// first.
void SetOwnerItemHeight(QAbstractItemDelegate* delegate, int height)
{
    if (auto* owner = dynamic_cast<COwnerDrawDelegate*>(delegate)) {
        owner->SetHeight(height);
    }
}

// Lets the parent paint one item synchronously: a device context is laid over the painter,
// WM_DRAWITEM is sent, and the context is deleted before the painter is used again. Without a
// record or a parent nothing is drawn.
void DrawOwnerItem(HWND control, UINT controlType, int item, UINT state, QPainter& painter, const QRect& rect,
    ULONG_PTR data)
{
    CWindowRecord* record = RecordOf(control);
    if (record == nullptr || record->parent == nullptr) {
        return;
    }
    // Saved here and restored at the end, so that clipping, pens or fonts changed during the
    // parent's drawing do not leak into the items painted next.
    painter.save();
    HDC dc = WinQt::CreateDCOverPainter(&painter, 96, 96);
    // QRect's right and bottom are the last pixels inside, while RECT's lie one past them, hence
    // the + 1. A rect from x 0 with width 10 has right() 9 and becomes 0 to 10.
    DRAWITEMSTRUCT draw{controlType, static_cast<UINT>(record->id), static_cast<UINT>(item), ODA_DRAWENTIRE, state,
        control, dc, RECT{rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1}, data};
    SendMessageW(record->parent, WM_DRAWITEM, static_cast<WPARAM>(record->id), reinterpret_cast<LPARAM>(&draw));
    DeleteDC(dc);
    painter.restore();
}

// Asks the parent for an item's height. Only itemHeight is read from the answer; a width set by
// the parent is ignored.
int MeasureOwnerItem(HWND control, UINT controlType, int item, int defaultHeight, ULONG_PTR data)
{
    CWindowRecord* record = RecordOf(control);
    if (record == nullptr || record->parent == nullptr) {
        return defaultHeight;
    }
    // The height is filled in beforehand, so a parent that does not handle the message leaves
    // defaultHeight as the result.
    MEASUREITEMSTRUCT measure{controlType, static_cast<UINT>(record->id), static_cast<UINT>(item), 0,
        static_cast<UINT>(defaultHeight), data};
    SendMessageW(record->parent, WM_MEASUREITEM, static_cast<WPARAM>(record->id), reinterpret_cast<LPARAM>(&measure));
    return static_cast<int>(measure.itemHeight);
}

} // namespace WinWnd

namespace {

// ----- List boxes -------------------------------------------------------------------

QStringList itemsOf(const QListWidget& list)
{
    // A fresh copy of all texts at each call, in row order, so that positions found in it are
    // valid rows of the list until the list changes.
    QStringList items;
    for (int i = 0; i < list.count(); ++i) {
        items.append(list.item(i)->text());
    }
    return items;
}

bool multipleSelection(const WinWnd::CWindowRecord& record)
{
    return (record.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

// Inserts text and returns the row it got. Any position outside 0 to count appends, which is how
// LB_ADDSTRING without LBS_SORT (-1) and LB_INSERTSTRING with -1 reach the end.
LRESULT listInsert(HWND window, QListWidget& list, int at, const QString& text)
{
    WinWnd::CQuiet quiet(window);
    at = at < 0 || at > list.count() ? list.count() : at;
    list.insertItem(at, text);
    return at;
}

// Makes index the one selected row. An index out of range, such as -1, removes both selection and
// current row and returns LB_ERR, even though clearing is what the caller may have wanted.
LRESULT listSelect(HWND window, QListWidget& list, int index)
{
    WinWnd::CQuiet quiet(window);
    if (index < 0 || index >= list.count()) {
        list.clearSelection();
        list.setCurrentRow(-1);
        return LB_ERR;
    }
    // ClearAndSelect is given explicitly so that a list with multiple selection also ends up with
    // just this row selected.
    list.setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    return index;
}

// With multiple selection the answer is the row with the focus, selected or not. With single
// selection it is the selected row, because Qt can have a current row while nothing is selected.
LRESULT listCurrent(const WinWnd::CWindowRecord& record, const QListWidget& list)
{
    if (multipleSelection(record)) {
        return list.currentRow();
    }
    const QList<QListWidgetItem*> selected = list.selectedItems();
    return selected.isEmpty() ? LB_ERR : list.row(selected.front());
}

// The selection messages, reached from the default branch of listBoxProcedure. What is not handled
// here goes on to DefWindowProcW, so this is the end of the list box's message path.
LRESULT listSelection(HWND window, QListWidget& list, UINT message, WPARAM wParam, LPARAM lParam)
{
    // LB_SETSEL carries the index in lParam and the on/off flag in wParam; the others have the
    // index in wParam. Going through INT_PTR keeps a -1 negative.
    const auto index = static_cast<int>(static_cast<INT_PTR>(message == LB_SETSEL ? lParam : wParam));
    switch (message) {
    case LB_SETSEL: {
        WinWnd::CQuiet quiet(window);
        for (int i = 0; i < list.count(); ++i) {
            // A negative index means every row, so LB_SETSEL with -1 selects or clears the whole
            // list.
            if (index < 0 || i == index) {
                list.item(i)->setSelected(wParam != 0);
            }
        }
        return index < list.count() ? 0 : LB_ERR;
    }
    case LB_GETSEL:
        return index >= 0 && index < list.count() ? (list.item(index)->isSelected() ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
        return list.selectedItems().size();
    case LB_GETSELITEMS: {
        auto* rows = reinterpret_cast<int*>(lParam);
        int copied = 0;
        // wParam is the number of ints the caller's array can hold. Copying stops there, and the
        // result is the number written, in ascending row order: rows 1, 4 and 6 with room for 2
        // give 1, 4 and return 2.
        for (int i = 0; i < list.count() && copied < static_cast<int>(wParam); ++i) {
            if (list.item(i)->isSelected()) {
                rows[copied++] = i;
            }
        }
        return copied;
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Handles the LB_ messages on the QListWidget behind the window. If there is no record, or its
// widget is not a QListWidget, everything goes to DefWindowProcW.
LRESULT listBoxProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    auto* list = record == nullptr ? nullptr : qobject_cast<QListWidget*>(record->widget);
    if (list == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // The meaning depends on the message: a row, or the row to search after. Messages that need an
    // existing row check valid; searches and insertions accept -1.
    const auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
    const bool valid = index >= 0 && index < list->count();
    // lParam is read as a string only for the messages that pass one. For others it may be a
    // number or a buffer still to be filled, and reading it as text would follow a meaningless
    // pointer.
    const QString text = message == LB_ADDSTRING || message == LB_INSERTSTRING || message == LB_FINDSTRING
            || message == LB_FINDSTRINGEXACT || message == LB_SELECTSTRING
        ? WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam))
        : QString();
    switch (message) {
    case LB_ADDSTRING:
        // A sorted list looks for its place among the present texts; -1 makes listInsert append.
        // LB_INSERTSTRING below ignores LBS_SORT and uses the row it is given.
        return listInsert(window, *list, (record->style & LBS_SORT) != 0 ? WinWnd::SortedPosition(itemsOf(*list), text) : -1, text);
    case LB_INSERTSTRING:
        return listInsert(window, *list, index, text);
    case LB_DELETESTRING:
        if (!valid) {
            return LB_ERR;
        }
        {
            WinWnd::CQuiet quiet(window);
            // takeItem removes the row and hands the item to the caller, so it has to be deleted
            // here.
            delete list->takeItem(index);
        }
        return list->count();
    case LB_RESETCONTENT: {
        WinWnd::CQuiet quiet(window);
        list->clear();
        return 0;
    }
    case LB_GETCOUNT:
        return list->count();
    case LB_SETCURSEL:
        return listSelect(window, *list, index);
    case LB_GETCURSEL:
        return listCurrent(*record, *list);
    case LB_GETTEXT:
        // The message carries no buffer size, so the capacity passed is the text's length plus the
        // terminator, 4 for "abc". The caller must have made room for that, usually after
        // LB_GETTEXTLEN.
        return valid ? WinWnd::CopyText(list->item(index)->text(), reinterpret_cast<LPWSTR>(lParam),
                           static_cast<int>(list->item(index)->text().size()) + 1)
                     : LB_ERR;
    case LB_GETTEXTLEN:
        return valid ? list->item(index)->text().size() : LB_ERR;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
        return WinWnd::FindItemText(itemsOf(*list), index, text, message == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
        // Matches the beginning of the items, like LB_FINDSTRING, and leaves the selection as it
        // was when nothing is found.
        const int found = WinWnd::FindItemText(itemsOf(*list), index, text, false);
        return found < 0 ? LB_ERR : listSelect(window, *list, found);
    }
    case LB_GETITEMDATA:
        return valid ? static_cast<LRESULT>(list->item(index)->data(Qt::UserRole).toLongLong()) : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid) {
            return LB_ERR;
        }
        // Stored as a signed 64-bit value under the role that the owner-draw delegate reads back
        // as ULONG_PTR; the bits stay the same.
        list->item(index)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(lParam));
        return TRUE;
    case LB_GETTOPINDEX: {
        // The item at the viewport's top left corner is the first visible one. An empty list has
        // none there and answers 0.
        QListWidgetItem* top = list->itemAt(0, 0);
        return top == nullptr ? 0 : list->row(top);
    }
    case LB_SETTOPINDEX:
        if (!valid) {
            return LB_ERR;
        }
        list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
        return 0;
    case LB_GETITEMHEIGHT:
        // sizeHintForRow gives -1 for an empty list, so the font decides then: a font 16 pixels
        // high gives 18. The same value is the lower limit for lists with items.
        return std::max(list->sizeHintForRow(0), list->fontMetrics().height() + 2);
    case LB_SETHORIZONTALEXTENT:
        // The extent is only kept as a property for LB_GETHORIZONTALEXTENT, which reads 0 while it
        // was never set.
        list->setProperty("horizontalExtent", static_cast<int>(wParam));
        return 0;
    case LB_GETHORIZONTALEXTENT:
        return list->property("horizontalExtent").toInt();
    case WM_GETDLGCODE:
        // Claims arrow keys and characters, so that a dialog does not use the arrows to move
        // between its controls.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if ((record->style & LBS_NOTIFY) != 0) {
            // The style is read at each focus change. The default handling still follows, whether
            // the parent was told or not.
            WinWnd::NotifyParent(window, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        }
        return DefWindowProcW(window, message, wParam, lParam);
    default:
        return listSelection(window, *list, message, wParam, lParam);
    }
}

QWidget* makeListBox(const CREATESTRUCTW& create, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    const auto style = static_cast<DWORD>(create.style);
    // LBS_EXTENDEDSEL is tested first and so wins when both multiple-selection styles are given.
    list->setSelectionMode((style & LBS_EXTENDEDSEL) != 0    ? QAbstractItemView::ExtendedSelection
            : (style & LBS_MULTIPLESEL) != 0                ? QAbstractItemView::MultiSelection
                                                            : QAbstractItemView::SingleSelection);
    return list;
}

// Second half of the creation: needs the window's record, and the widget must be the QListWidget
// from makeListBox, as the cast is unchecked.
void attachListBox(HWND window, QWidget* widget)
{
    auto* list = static_cast<QListWidget*>(widget);
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    WinWnd::WatchViewport(window, list->viewport());
    list->setSortingEnabled(false); // the class sorts on insertion itself
    if ((record->style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0) {
        // setItemDelegate does not take ownership; passing the list as the parent is what gets the
        // delegate deleted with it.
        list->setItemDelegate(
            WinWnd::NewOwnerDrawDelegate(window, ODT_LISTBOX, (record->style & LBS_OWNERDRAWFIXED) != 0, list));
    }
    // Read once and captured by both handlers below, so a later change of LBS_NOTIFY does not
    // affect LBN_SELCHANGE and LBN_DBLCLK.
    const bool notify = (record->style & LBS_NOTIFY) != 0;
    QObject::connect(list, &QListWidget::itemSelectionChanged, [window, notify] {
        if (notify) {
            WinWnd::NotifyParent(window, LBN_SELCHANGE);
        }
    });
    QObject::connect(list, &QListWidget::itemDoubleClicked, [window, notify] {
        if (notify) {
            WinWnd::NotifyParent(window, LBN_DBLCLK);
        }
    });
}

// ----- List views ------------------------------------------------------------------

// Set while widths change by a message, so that the header's signal does not
// take it for the user's drag.
constexpr const char* QuietHeaderProperty = "winQuietHeader";

// Scope guard for the quiet property. It puts back the value it found instead of false, so an
// inner guard that ends does not lift an outer one: the inner one finds true and restores true.
struct CQuietHeader {
    explicit CQuietHeader(QTreeWidget& view) : view(view), was(view.property(QuietHeaderProperty).toBool())
    {
        view.setProperty(QuietHeaderProperty, true);
    }
    ~CQuietHeader() { view.setProperty(QuietHeaderProperty, was); }
    CQuietHeader(const CQuietHeader&) = delete;
    CQuietHeader& operator=(const CQuietHeader&) = delete;

    QTreeWidget& view;
    bool was;
};


// Null for any index outside the rows; the message handlers rely on this as their range check.
QTreeWidgetItem* viewItem(QTreeWidget& view, int index)
{
    return index >= 0 && index < view.topLevelItemCount() ? view.topLevelItem(index) : nullptr;
}

UINT itemState(QTreeWidget& view, QTreeWidgetItem* item)
{
    return (item->isSelected() ? LVIS_SELECTED : 0) | (view.currentItem() == item ? LVIS_FOCUSED : 0);
}

// Changes just the bits named by mask. Focus can be given but not taken away here: a mask of
// LVIS_SELECTED | LVIS_FOCUSED with state LVIS_SELECTED selects the item and leaves the focus
// where it is.
void setItemState(QTreeWidget& view, QTreeWidgetItem* item, UINT state, UINT mask)
{
    if ((mask & LVIS_SELECTED) != 0) {
        item->setSelected((state & LVIS_SELECTED) != 0);
    }
    if ((mask & LVIS_FOCUSED) != 0 && (state & LVIS_FOCUSED) != 0) {
        // NoUpdate moves the focus without touching the selection; the default behaviour of
        // setCurrentItem would select the item too.
        view.setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
}

// Only ever adds columns. It is needed because makeListView starts with none, and a list view that
// never gets LVM_INSERTCOLUMNW still has to show its items' texts.
void ensureColumn(QTreeWidget& view, int column)
{
    if (view.columnCount() <= column) {
        view.setColumnCount(column + 1);
    }
}

// The item's image index (LVIF_IMAGE) and its picture from the view's image list.
constexpr int ImageIndexRole = Qt::UserRole + 1;
// The handle is stored as a number in a dynamic property of the view. Nothing here destroys the
// image list; it stays the caller's.
constexpr const char* ImageListProperty = "winImageList";

// Rebuilds the icon from the stored index and the view's image list. It runs when either changes,
// so index and list may be set in any order. A null image sets an empty icon, which removes an
// earlier picture.
void showItemImage(QTreeWidget& view, QTreeWidgetItem* item)
{
    const QVariant index = item->data(0, ImageIndexRole);
    const auto list = reinterpret_cast<HIMAGELIST>(view.property(ImageListProperty).value<quintptr>());
    const QImage image = index.isValid() ? WinQt::ImageListImage(list, index.toInt()) : QImage();
    item->setIcon(0, image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
}

// Applies the fields of an item description that its mask names.
void setItem(QTreeWidget& view, QTreeWidgetItem* item, const LVITEMW& description)
{
    // Pictures belong to the item itself, so an image index given for a subitem is ignored.
    if ((description.mask & LVIF_IMAGE) != 0 && description.iSubItem == 0) {
        item->setData(0, ImageIndexRole, description.iImage);
        showItemImage(view, item);
    }
    if ((description.mask & LVIF_TEXT) != 0) {
        ensureColumn(view, description.iSubItem);
        item->setText(description.iSubItem, WinWnd::QTextOf(description.pszText));
    }
    if ((description.mask & LVIF_PARAM) != 0) {
        // The parameter belongs to the whole item and is kept on column 0, whatever iSubItem says;
        // findItem and the notifications read it from there.
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(description.lParam));
    }
    // State comes last because selecting can send LVN_ITEMCHANGED at once, and that notification
    // carries the lParam stored just above.
    if ((description.mask & LVIF_STATE) != 0) {
        setItemState(view, item, description.state, description.stateMask);
    }
}

// Fills only the fields that the mask names and leaves the others untouched. An item that never
// got an image index reports -1.
void getItem(QTreeWidget& view, QTreeWidgetItem* item, LVITEMW& description)
{
    if ((description.mask & LVIF_IMAGE) != 0) {
        const QVariant index = item->data(0, ImageIndexRole);
        description.iImage = index.isValid() ? index.toInt() : -1;
    }
    if ((description.mask & LVIF_TEXT) != 0) {
        WinWnd::CopyText(item->text(description.iSubItem), description.pszText, description.cchTextMax);
    }
    if ((description.mask & LVIF_PARAM) != 0) {
        description.lParam = static_cast<LPARAM>(item->data(0, Qt::UserRole).toLongLong());
    }
    if ((description.mask & LVIF_STATE) != 0) {
        // Bits outside stateMask come back as 0, so the caller sees only those it asked for.
        description.state = itemState(view, item) & description.stateMask;
    }
}

LRESULT insertColumn(QTreeWidget& view, int at, const LVCOLUMNW& column)
{
    CQuietHeader quiet(view);
    // An index out of range is moved to the nearest end: with 3 columns, 99 becomes 3 and -1
    // becomes 0. The position really used is returned.
    at = std::clamp(at, 0, view.columnCount());
    // Inserting through the model can place a column between others; raising the column count
    // would only add one at the end.
    view.model()->insertColumn(at);
    if ((column.mask & LVCF_TEXT) != 0) {
        view.headerItem()->setText(at, WinWnd::QTextOf(column.pszText));
    }
    if ((column.mask & LVCF_WIDTH) != 0) {
        view.setColumnWidth(at, column.cx);
    }
    if ((column.mask & LVCF_FMT) != 0) {
        // The low two bits hold the alignment; the rest of fmt are separate flags and would spoil
        // the comparison.
        const int format = column.fmt & 3;
        view.headerItem()->setTextAlignment(at, format == LVCFMT_RIGHT ? Qt::AlignRight : format == LVCFMT_CENTER ? Qt::AlignHCenter : Qt::AlignLeft);
    }
    return at;
}

// Goes forward from the item after start, without wrapping, so repeated calls with the last result
// end at -1. With start -1 the first item is included.
LRESULT nextItem(QTreeWidget& view, int start, UINT flags)
{
    for (int i = start < 0 ? 0 : start + 1; i < view.topLevelItemCount(); ++i) {
        const UINT state = itemState(view, view.topLevelItem(i));
        // Without a state flag the very next item qualifies. With both flags an item must be
        // selected and focused at once. Other bits in flags have no effect, since itemState
        // returns only these two.
        if ((flags & (LVNI_SELECTED | LVNI_FOCUSED)) == 0 || (state & flags) == (flags & (LVNI_SELECTED | LVNI_FOCUSED))) {
            return i;
        }
    }
    return -1;
}

// The first item after start (-1: from the first) that the description
// matches; -1 when none.
LRESULT findItem(QTreeWidget& view, int start, const LVFINDINFOW* find)
{
    const int count = view.topLevelItemCount();
    if (find == nullptr || count == 0) {
        return -1;
    }
    const QString text = (find->flags & (LVFI_STRING | LVFI_PARTIAL)) != 0 ? WinWnd::QTextOf(find->psz) : QString();
    // With 5 items and start 2 the search begins at 3. Without LVFI_WRAP it takes 2 steps (3, 4);
    // with it 5 steps (3, 4, 0, 1, 2), start itself being last. Start 4 without wrapping leaves 0
    // steps.
    const int first = start < 0 || start >= count ? 0 : start + 1;
    const int steps = (find->flags & LVFI_WRAP) != 0 ? count : count - first;
    for (int step = 0; step < steps; ++step) {
        QTreeWidgetItem* item = view.topLevelItem((first + step) % count);
        bool match = true;
        // Only one criterion is applied: the parameter before the partial text, that before the
        // whole text. With none of the flags every item matches, so the first one looked at is
        // returned.
        if ((find->flags & LVFI_PARAM) != 0) {
            match = item->data(0, Qt::UserRole).toLongLong() == find->lParam;
        } else if ((find->flags & LVFI_PARTIAL) != 0) {
            match = item->text(0).startsWith(text, Qt::CaseInsensitive);
        } else if ((find->flags & LVFI_STRING) != 0) {
            match = item->text(0).compare(text, Qt::CaseInsensitive) == 0;
        }
        if (match) {
            return (first + step) % count;
        }
    }
    return -1;
}

LRESULT setColumnWidth(QTreeWidget& view, int column, int width)
{
    // Setting a width emits sectionResized at once; the guard keeps the handler in attachListView
    // from treating it as a drag and asking for permission.
    CQuietHeader quiet(view);
    if (column < 0 || column >= view.columnCount()) {
        return FALSE;
    }
    if (width == LVSCW_AUTOSIZE) {
        // The widest text of the column alone (sizeHintForColumn is public
        // on the base view).
        const QAbstractItemView& items = view;
        width = std::max(items.sizeHintForColumn(column), 0);
    } else if (width == LVSCW_AUTOSIZE_USEHEADER) {
        // Unlike the case above, this takes the header's title into account as well as the items.
        view.resizeColumnToContents(column);
        return TRUE;
    }
    view.setColumnWidth(column, width);
    return TRUE;
}

// A cell of the report in the window's client coordinates (those of the
// widget, where mouse messages put their points too).
LRESULT subItemRect(QTreeWidget& view, int index, RECT* rect)
{
    // On entry rect->top holds the column, as LVM_GETSUBITEMRECT defines it. It is checked and
    // copied before the rectangle overwrites it.
    QTreeWidgetItem* item = viewItem(view, index);
    if (item == nullptr || rect == nullptr || rect->top < 0 || rect->top >= view.columnCount()) {
        return FALSE;
    }
    const int column = rect->top;
    const QRect row = view.visualItemRect(item);
    // Both positions are relative to the viewport, which lies below the header. If it starts 24
    // pixels down in the widget, a row at viewport y 0 is reported at y 24.
    const QPoint origin = view.viewport()->mapTo(&view, QPoint(view.header()->sectionViewportPosition(column), row.top()));
    *rect = RECT{origin.x(), origin.y(), origin.x() + view.header()->sectionSize(column), origin.y() + row.height()};
    return TRUE;
}

// The reverse of subItemRect: takes a point in widget coordinates and writes row and column into
// info, both -1 when no item is hit. The row is also the result.
LRESULT subItemHitTest(QTreeWidget& view, LVHITTESTINFO* info)
{
    if (info == nullptr) {
        return -1;
    }
    const QPoint at = view.viewport()->mapFrom(&view, QPoint(info->pt.x, info->pt.y));
    // A point on the header maps to a negative y, where a scrolled view may still have rows; the
    // check keeps those hidden rows from being hit.
    QTreeWidgetItem* item = view.viewport()->rect().contains(at) ? view.itemAt(at) : nullptr;
    info->iItem = item == nullptr ? -1 : view.indexOfTopLevelItem(item);
    info->iSubItem = item == nullptr ? -1 : view.header()->logicalIndexAt(at.x());
    info->flags = 0;
    return info->iItem;
}

// The messages for items and their texts, reached from the default branch of listViewProcedure.
// Some name the row in wParam (index), others in description->iItem, so each case picks its own
// source.
LRESULT listViewItems(HWND window, QTreeWidget& view, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
    auto* description = reinterpret_cast<LVITEMW*>(lParam);
    switch (message) {
    case LVM_INSERTITEMW: {
        ensureColumn(view, 0);
        // A position beyond the end appends, so callers may pass a very large iItem; the row
        // really used is returned.
        const int at = std::clamp(description->iItem, 0, view.topLevelItemCount());
        auto* item = new QTreeWidgetItem();
        // The item enters the view before its fields are set, because selecting or focusing an
        // item has no effect until it belongs to a view. The view owns it from here on.
        view.insertTopLevelItem(at, item);
        // Works on a copy, since the caller's description must stay unchanged, and sets iSubItem
        // to 0 because a new item always starts with its first column.
        LVITEMW first = *description;
        first.iSubItem = 0;
        setItem(view, item, first);
        return at;
    }
    case LVM_SETITEMW:
        if (QTreeWidgetItem* item = viewItem(view, description->iItem)) {
            setItem(view, item, *description);
            return TRUE;
        }
        return FALSE;
    case LVM_GETITEMW:
        if (QTreeWidgetItem* item = viewItem(view, description->iItem)) {
            getItem(view, item, *description);
            return TRUE;
        }
        return FALSE;
    case LVM_SETITEMTEXTW:
        if (QTreeWidgetItem* item = viewItem(view, index)) {
            ensureColumn(view, description->iSubItem);
            item->setText(description->iSubItem, WinWnd::QTextOf(description->pszText));
            return TRUE;
        }
        return FALSE;
    case LVM_GETITEMTEXTW:
        if (QTreeWidgetItem* item = viewItem(view, index)) {
            return WinWnd::CopyText(item->text(description->iSubItem), description->pszText, description->cchTextMax);
        }
        return 0;
    case LVM_DELETEITEM:
        if (QTreeWidgetItem* item = viewItem(view, index)) {
            WinWnd::CQuiet quiet(window);
            // Deleting a QTreeWidgetItem also takes it out of its view, so no separate removal is
            // needed.
            delete item;
            return TRUE;
        }
        return FALSE;
    case LVM_DELETEALLITEMS: {
        WinWnd::CQuiet quiet(window);
        view.clear();
        return TRUE;
    }
    case LVM_GETITEMCOUNT:
        return view.topLevelItemCount();
    case LVM_FINDITEMW:
        return findItem(view, index, reinterpret_cast<const LVFINDINFOW*>(lParam));
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Handles the messages for columns, states, styles and images; those for items continue in
// listViewItems. Without a QTreeWidget behind the window everything goes to DefWindowProcW.
LRESULT listViewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    auto* view = record == nullptr ? nullptr : qobject_cast<QTreeWidget*>(record->widget);
    if (view == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
    switch (message) {
    case LVM_SETIMAGELIST: {
        // The normal and the small list share one property, so the one set last is used for all
        // items. Other kinds are refused with 0.
        if (index != LVSIL_NORMAL && index != LVSIL_SMALL) {
            return 0;
        }
        const QVariant previous = view->property(ImageListProperty);
        view->setProperty(ImageListProperty, QVariant::fromValue<quintptr>(static_cast<quintptr>(lParam)));
        int width = 0;
        int height = 0;
        // Without a list, or when its size cannot be read, the earlier icon size stays.
        if (lParam != 0 && ImageList_GetIconSize(reinterpret_cast<HIMAGELIST>(lParam), &width, &height)) {
            view->setIconSize(QSize(width, height));
        }
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            showItemImage(*view, view->topLevelItem(i));
        }
        // The replaced handle goes back to the caller, who can then destroy it; 0 means there was
        // none.
        return static_cast<LRESULT>(previous.value<quintptr>());
    }
    case LVM_INSERTCOLUMNW:
        return insertColumn(*view, index, *reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_SETCOLUMNWIDTH:
        return setColumnWidth(*view, index, static_cast<int>(lParam));
    case LVM_GETCOLUMNWIDTH:
        return view->columnWidth(index);
    case LVM_GETNEXTITEM:
        return nextItem(*view, index, static_cast<UINT>(lParam));
    case LVM_SETITEMSTATE: {
        const auto& description = *reinterpret_cast<const LVITEMW*>(lParam);
        for (int i = 0; i < view->topLevelItemCount(); ++i) {
            // Index -1 applies the state to all items, the usual way to select or deselect
            // everything.
            if (index < 0 || i == index) {
                setItemState(*view, view->topLevelItem(i), description.state, description.stateMask);
            }
        }
        return TRUE;
    }
    case LVM_GETITEMSTATE: {
        QTreeWidgetItem* item = viewItem(*view, index);
        return item == nullptr ? 0 : itemState(*view, item) & static_cast<UINT>(lParam);
    }
    case LVM_GETSELECTEDCOUNT:
        return view->selectedItems().size();
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
        const auto previous = static_cast<DWORD>(view->property("winExStyle").toUInt());
        // wParam names the bits to change, with 0 standing for all of them. From 0x21, mask 0x20
        // and lParam 0 leave 0x01, while mask 0 and lParam 0x20 give exactly 0x20. The result is
        // the old value, 0x21.
        const auto mask = wParam == 0 ? ~DWORD{0} : static_cast<DWORD>(wParam);
        view->setProperty("winExStyle", (previous & ~mask) | (static_cast<DWORD>(lParam) & mask));
        return previous;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
        return view->property("winExStyle").toUInt();
    case LVM_GETSUBITEMRECT:
        return subItemRect(*view, index, reinterpret_cast<RECT*>(lParam));
    case LVM_SUBITEMHITTEST:
        return subItemHitTest(*view, reinterpret_cast<LVHITTESTINFO*>(lParam));
    case LVM_ENSUREVISIBLE:
        if (QTreeWidgetItem* item = viewItem(*view, index)) {
            view->scrollToItem(item);
            return TRUE;
        }
        return FALSE;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        NMHDR header{};
        // Sent without looking at a style, unlike the list box, which needs LBS_NOTIFY.
        WinWnd::NotifyParent(window, message == WM_SETFOCUS ? NM_SETFOCUS : NM_KILLFOCUS, header);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    default:
        return listViewItems(window, *view, message, wParam, lParam);
    }
}

QWidget* makeListView(const CREATESTRUCTW& create, QWidget* parent)
{
    auto* view = new QTreeWidget(parent);
    const auto style = static_cast<DWORD>(create.style);
    // A QTreeWidget begins with one column. Starting at zero makes the first LVM_INSERTCOLUMNW
    // create column 0 instead of a second one.
    view->setColumnCount(0);
    view->setSelectionMode((style & LVS_SINGLESEL) != 0 ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    // Only the report view has a header, and only if LVS_NOCOLUMNHEADER is not set. The type is a
    // field of several bits, so it is masked and compared as a whole.
    view->setHeaderHidden((style & LVS_NOCOLUMNHEADER) != 0 || (style & LVS_TYPEMASK) != LVS_REPORT);
    return view;
}

// Builds the NMLISTVIEW for item changes and clicks. Its NMHDR is the first member, so the parent
// can cast the header it receives back to the whole structure.
void notifyItem(HWND window, UINT code, int row, UINT oldState, UINT newState, LPARAM data)
{
    NMLISTVIEW change{};
    change.iItem = row;
    change.uOldState = oldState;
    change.uNewState = newState;
    change.uChanged = code == LVN_ITEMCHANGED ? LVIF_STATE : 0;
    change.lParam = data;
    WinWnd::NotifyParent(window, code, change.hdr);
}

// Sets the view's fixed behaviour and connects Qt's signals to the parent's notifications. The
// widget must be the QTreeWidget from makeListView, as the cast is unchecked.
void attachListView(HWND window, QWidget* widget)
{
    auto* view = static_cast<QTreeWidget*>(widget);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    WinWnd::WatchViewport(window, view->viewport());
    // Selection changes are reported item by item, also those made by messages.
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged,
        [window](const QItemSelection& selected, const QItemSelection& deselected) {
            // Deselected rows are reported before selected ones, so the parent sees the old item
            // go before the new one comes. A selected row has an index for each column; taking
            // only column 0 gives one notification per row instead of, say, three.
            for (const QModelIndex& index : deselected.indexes()) {
                if (index.column() == 0) {
                    notifyItem(window, LVN_ITEMCHANGED, index.row(), LVIS_SELECTED, 0, index.data(Qt::UserRole).toLongLong());
                }
            }
            for (const QModelIndex& index : selected.indexes()) {
                if (index.column() == 0) {
                    notifyItem(window, LVN_ITEMCHANGED, index.row(), 0, LVIS_SELECTED, index.data(Qt::UserRole).toLongLong());
                }
            }
        });
    QObject::connect(view, &QTreeWidget::itemClicked, [window, view](QTreeWidgetItem* item) {
        notifyItem(window, NM_CLICK, view->indexOfTopLevelItem(item), 0, 0, 0);
    });
    QObject::connect(view, &QTreeWidget::itemDoubleClicked, [window, view](QTreeWidgetItem* item) {
        notifyItem(window, NM_DBLCLK, view->indexOfTopLevelItem(item), 0, 0, 0);
    });
    // Columns keep the widths they are given, as a Win32 report does.
    view->header()->setStretchLastSection(false);
    // Lets a column shrink to nothing, so that a width of 0 can hide it; Qt's own minimum would
    // keep it visible.
    view->header()->setMinimumSectionSize(0);
    // Turns a user's drag into the HDN_ITEMCHANGING and HDN_ITEMCHANGED pair, sent to the list
    // view's own window as the header's parent. Dragging from 100 to 140 puts 100 back, asks with
    // 140, then applies the answer.
    QObject::connect(view->header(), &QHeaderView::sectionResized, view, [window, view](int column, int oldWidth, int newWidth) {
        if (view->property(QuietHeaderProperty).toBool()) {
            return;
        }
        // The resizeSection calls below emit this same signal again; the guard makes those nested
        // calls return at once.
        CQuietHeader quiet(*view);
        // While the change is asked, the header still shows the old width, as
        // a Win32 header does before it applies one.
        view->header()->resizeSection(column, oldWidth);
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = newWidth;
        NMHEADERW change{};
        change.hdr = NMHDR{window, 0, HDN_ITEMCHANGINGW};
        change.iItem = column;
        change.pitem = &item;
        if (SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change)) != 0 || !IsWindow(window)) {
            return;
        }
        // The handler may have changed item through pitem, so its width is used and not the
        // dragged one: if it writes 120 for a drag to 140, the column gets 120. Negative widths
        // become 0.
        view->header()->resizeSection(column, std::max(item.cxy, 0));
        // Read back so that HDN_ITEMCHANGED reports the width the header really has.
        item.cxy = view->header()->sectionSize(column);
        change.hdr.code = HDN_ITEMCHANGEDW;
        SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&change));
    });
}

} // namespace

namespace WinWnd {

// Ties the list box functions together for window creation: make builds the widget from the
// creation data alone, attach needs the window's record, and procedure finds the widget through
// that record.
CWindowClass ListBoxClass()
{
    CWindowClass list;
    list.name = u"LISTBOX";
    list.style = CS_DBLCLKS;
    list.procedure = listBoxProcedure;
    list.make = makeListBox;
    list.attach = attachListBox;
    return list;
}

CWindowClass ListViewClass()
{
    CWindowClass view;
    view.name = u"SysListView32";
    // Windows sends double-click messages only to classes with this style.
    view.style = CS_DBLCLKS;
    view.procedure = listViewProcedure;
    view.make = makeListView;
    view.attach = attachListView;
    return view;
}

} // namespace WinWnd
