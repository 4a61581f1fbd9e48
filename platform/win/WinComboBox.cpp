// The "COMBOBOX" class over QComboBox: editable for CBS_DROPDOWN, a plain
// list for CBS_DROPDOWNLIST, owner-drawn items on request.
//
// Qt hides the list before it reports the picked item; the window manager's
// order is kept by leaving the list "dropped" until the close-up is reported
// from the event loop, after CBN_SELCHANGE and CBN_SELENDOK.
//
// While the list is dropped, the keyboard still belongs to the combo box, as
// in Win32: keys pressed in the list reach the combo box's window as its key
// messages; keys that move in the list (and, in a drop-down list, typing)
// select the item there at once with CBN_SELCHANGE; other typing goes to the
// edit field, and the list follows it without choosing an item, so that
// Return keeps the typed text.
#include "WindowPrivate.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QValidator>

#include <algorithm>

namespace {

struct CComboState : WinWnd::CControlState {
    bool dropped = false;
    bool picked = false;     // an item was picked since the list dropped
    int droppedHeight = 0;   // of the combo box with its list, as created
    int droppedWidth = 0;
};

// The keys of a dropped list, as the combo box's own (see above).
class CDroppedListKeys : public QObject {
public:
    CDroppedListKeys(HWND window, QComboBox* combo) : QObject(combo->view()), window(window), combo(combo) {}
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    // Lets the list handle the key, then selects the item it moved to.
    void moveInList(QKeyEvent& key);

    HWND window;
    QComboBox* combo;
    bool passing = false;
};

// CB_LIMITTEXT: the user cannot type beyond the limit, but the program may
// set a longer text (QLineEdit's own limit would cut that too).
class CTypingLimit : public QValidator {
public:
    CTypingLimit(QLineEdit* edit, int limit) : QValidator(edit), limit(limit), accepted(static_cast<int>(edit->text().size()))
    {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { accepted = static_cast<int>(text.size()); });
    }
    State validate(QString& input, int&) const override
    {
        const int length = static_cast<int>(input.size());
        return length > limit && length > accepted ? Invalid : Acceptable;
    }

private:
    int limit;
    int accepted; // the length of the text before the change being validated
};

class CQtComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    HWND window = nullptr;

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void closeUp();

    // The list whose keys CDroppedListKeys watches (a list set later is watched anew).
    QPointer<QAbstractItemView> watchedList;
};

CComboState* stateOf(HWND window)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    return record == nullptr ? nullptr : static_cast<CComboState*>(record->control.get());
}

bool ownerDrawn(QComboBox* combo)
{
    return WinWnd::IsOwnerDrawDelegate(combo->itemDelegate());
}

bool closesList(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F4:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return true;
    default:
        return (key.modifiers() & Qt::AltModifier) != 0;
    }
}

bool movesInList(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// Typing in the field of a dropped list: the list shows where the typed text
// would stand (its first item that begins with it, case ignored) and marks an
// item only when the text names it. No item stays current, so that Return
// takes what was typed, not the item the list happened to mark when it
// dropped (Qt's list picks its current item on Return).
void followTypedText(QComboBox& combo)
{
    QAbstractItemView* list = combo.view();
    QItemSelectionModel* selection = list->selectionModel();
    if (selection == nullptr) {
        return;
    }
    selection->clear();
    const QString text = combo.lineEdit()->text();
    const int row = text.isEmpty() ? -1 : combo.findText(text, Qt::MatchStartsWith);
    if (row < 0) {
        return;
    }
    const QModelIndex index = combo.model()->index(row, combo.modelColumn(), combo.rootModelIndex());
    list->scrollTo(index, QAbstractItemView::PositionAtTop);
    if (combo.itemText(row).compare(text, Qt::CaseInsensitive) == 0) {
        selection->select(index, QItemSelectionModel::ClearAndSelect);
    }
}

bool CDroppedListKeys::eventFilter(QObject*, QEvent* event)
{
    if (passing || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)) {
        return false;
    }
    const CComboState* state = stateOf(window);
    if (state == nullptr || !state->dropped) {
        return false;
    }
    auto& key = static_cast<QKeyEvent&>(*event);
    if (WinWnd::DispatchKeyEvent(window, key) || !IsWindow(window)) {
        return true;
    }
    if (event->type() == QEvent::KeyRelease) {
        return false;
    }
    // Return after typing, with no item of the list chosen: the typed text
    // stands and the list closes, as Escape's does.
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && combo->isEditable() &&
        !combo->view()->currentIndex().isValid()) {
        combo->hidePopup();
        return true;
    }
    if (closesList(key)) {
        return false;
    }
    if (combo->isEditable() && !movesInList(key)) {
        QCoreApplication::sendEvent(combo->lineEdit(), event);
        return true;
    }
    moveInList(key);
    return true;
}

void CDroppedListKeys::moveInList(QKeyEvent& key)
{
    QAbstractItemView* list = combo->view();
    passing = true;
    QCoreApplication::sendEvent(list, &key);
    passing = false;
    const int row = list->currentIndex().row();
    if (row >= 0 && row != combo->currentIndex()) {
        combo->setCurrentIndex(row); // CBN_SELCHANGE, after the edit field shows the item
    }
}

void CQtComboBox::showPopup()
{
    CComboState* state = stateOf(window);
    if (state == nullptr) {
        QComboBox::showPopup();
        return;
    }
    // After the list's own filter (view() makes the list), so that this one runs first.
    if (watchedList != view()) {
        watchedList = view();
        view()->installEventFilter(new CDroppedListKeys(window, this));
    }
    const QPointer<CQtComboBox> self(this);
    WinWnd::NotifyParent(window, CBN_DROPDOWN);
    if (self.isNull() || (state = stateOf(window)) == nullptr) {
        return;
    }
    state->dropped = true;
    state->picked = false;
    view()->setMinimumWidth(state->droppedWidth);
    const int itemHeight = std::max(1, view()->sizeHintForRow(0));
    if (state->droppedHeight > height()) {
        setMaxVisibleItems(std::max(1, (state->droppedHeight - height()) / itemHeight));
    }
    // The list takes Qt's focus from the edit field as it shows, and the
    // field reports its edit finished: Qt then picks the item its text names
    // (the item shown before the user typed) as though it were chosen in the
    // list. Dropping the list picks nothing.
    const QSignalBlocker quietField(lineEdit());
    QComboBox::showPopup();
}

void CQtComboBox::hidePopup()
{
    QComboBox::hidePopup();
    if (CComboState* state = stateOf(window); state != nullptr && state->dropped) {
        QMetaObject::invokeMethod(this, [this] { closeUp(); }, Qt::QueuedConnection);
    }
}

void CQtComboBox::closeUp()
{
    CComboState* state = stateOf(window);
    if (state == nullptr || !state->dropped) {
        return;
    }
    state->dropped = false;
    if (!state->picked) {
        WinWnd::NotifyParent(window, CBN_SELENDCANCEL);
    }
    WinWnd::NotifyParent(window, CBN_CLOSEUP);
}

// An owner-drawn drop-down list draws its selection field through its parent.
void CQtComboBox::paintEvent(QPaintEvent* event)
{
    if (isEditable() || !ownerDrawn(this)) {
        QComboBox::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    UINT state = ODS_COMBOBOXEDIT | (hasFocus() ? ODS_SELECTED | ODS_FOCUS : 0) | (isEnabled() ? 0 : ODS_DISABLED);
    const int item = currentIndex();
    WinWnd::DrawOwnerItem(window, ODT_COMBOBOX, item, state, painter, field,
        item < 0 ? 0 : itemData(item, Qt::UserRole).toULongLong());
}

QStringList itemsOf(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i) {
        items.append(combo.itemText(i));
    }
    return items;
}

// Inserts a text; a plain list that was empty keeps no selection (Qt would select it).
LRESULT insertItem(HWND window, QComboBox& combo, int at, const QString& text)
{
    WinWnd::CQuiet quiet(window);
    const int before = combo.currentIndex();
    at = at < 0 || at > combo.count() ? combo.count() : at;
    combo.insertItem(at, text);
    if (before < 0 && combo.currentIndex() >= 0) {
        combo.setCurrentIndex(-1);
    }
    return at;
}

LRESULT setCurrent(HWND window, QComboBox& combo, int index)
{
    WinWnd::CQuiet quiet(window);
    if (index < 0 || index >= combo.count()) {
        combo.setCurrentIndex(-1);
        if (combo.isEditable()) {
            combo.lineEdit()->clear();
        }
        return CB_ERR;
    }
    combo.setCurrentIndex(index);
    if (combo.isEditable()) {
        combo.lineEdit()->setText(combo.itemText(index));
    }
    return index;
}

QString windowText(const QComboBox& combo)
{
    return combo.isEditable() ? combo.lineEdit()->text() : combo.currentText();
}

RECT droppedRect(QComboBox& combo, const CComboState& state)
{
    const QPoint origin = combo.mapToGlobal(QPoint(0, 0));
    const int height = std::max(combo.height(), state.droppedHeight);
    const int width = std::max(combo.width(), state.droppedWidth);
    return RECT{origin.x(), origin.y(), origin.x() + width, origin.y() + height};
}

LRESULT itemHeight(QComboBox& combo, int item)
{
    if (item < 0) {
        return combo.height();
    }
    const int standard = std::max(combo.view()->sizeHintForRow(0), combo.fontMetrics().height() + 2);
    return WinWnd::OwnerItemHeight(combo.itemDelegate(), standard);
}

LRESULT textMessage(HWND window, QComboBox& combo, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETTEXT:
        if (!combo.isEditable()) {
            return CB_ERR;
        }
        {
            WinWnd::CQuiet quiet(window);
            combo.lineEdit()->setText(WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)));
        }
        return TRUE;
    case WM_GETTEXT:
        return WinWnd::CopyText(windowText(combo), reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        return windowText(combo).size();
    case CB_LIMITTEXT:
        if (combo.isEditable()) {
            QLineEdit* edit = combo.lineEdit();
            if (const QValidator* old = edit->validator()) {
                edit->setValidator(nullptr);
                delete old;
            }
            if (wParam != 0) {
                edit->setValidator(new CTypingLimit(edit, static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE))));
            }
        }
        return TRUE;
    case CB_SETEDITSEL:
        if (combo.isEditable()) {
            const int start = GET_X_LPARAM(lParam);
            const int end = GET_Y_LPARAM(lParam);
            const int length = static_cast<int>(combo.lineEdit()->text().size());
            if (start < 0) {
                combo.lineEdit()->deselect();
            } else {
                combo.lineEdit()->setSelection(start, (end < 0 ? length : std::min(end, length)) - start);
            }
        }
        return TRUE;
    case CB_GETEDITSEL: {
        const int start = combo.isEditable() && combo.lineEdit()->hasSelectedText() ? combo.lineEdit()->selectionStart() : 0;
        const int end = combo.isEditable() && combo.lineEdit()->hasSelectedText() ? combo.lineEdit()->selectionEnd() : 0;
        return MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end));
    }
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT listMessage(HWND window, QComboBox& combo, UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto index = static_cast<int>(static_cast<INT_PTR>(wParam));
    const bool valid = index >= 0 && index < combo.count();
    switch (message) {
    case CB_ADDSTRING: {
        const QString text = WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam));
        const bool sorted = (WinWnd::RecordOf(window)->style & CBS_SORT) != 0;
        return insertItem(window, combo, sorted ? WinWnd::SortedPosition(itemsOf(combo), text) : -1, text);
    }
    case CB_INSERTSTRING:
        return insertItem(window, combo, index, WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)));
    case CB_DELETESTRING:
        if (!valid) {
            return CB_ERR;
        }
        {
            WinWnd::CQuiet quiet(window);
            combo.removeItem(index);
        }
        return combo.count();
    case CB_RESETCONTENT: {
        WinWnd::CQuiet quiet(window);
        combo.clear();
        return 0;
    }
    case CB_GETCOUNT:
        return combo.count();
    case CB_GETCURSEL:
        return combo.currentIndex();
    case CB_SETCURSEL:
        return setCurrent(window, combo, index);
    case CB_GETLBTEXT:
        return valid ? WinWnd::CopyText(combo.itemText(index), reinterpret_cast<LPWSTR>(lParam),
                           static_cast<int>(combo.itemText(index).size()) + 1)
                     : CB_ERR;
    case CB_GETLBTEXTLEN:
        return valid ? combo.itemText(index).size() : CB_ERR;
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
        return WinWnd::FindItemText(itemsOf(combo), index, WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)),
            message == CB_FINDSTRINGEXACT);
    case CB_SELECTSTRING: {
        const int found = WinWnd::FindItemText(itemsOf(combo), index, WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)), false);
        return found < 0 ? CB_ERR : setCurrent(window, combo, found);
    }
    case CB_GETITEMDATA:
        return valid ? static_cast<LRESULT>(combo.itemData(index, Qt::UserRole).toLongLong()) : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid) {
            return CB_ERR;
        }
        combo.setItemData(index, QVariant::fromValue<qlonglong>(lParam), Qt::UserRole);
        return TRUE;
    default:
        return textMessage(window, combo, message, wParam, lParam);
    }
}

// Draws the items through the parent exactly while the style asks for it.
void useOwnerDrawing(HWND window, QComboBox& combo)
{
    const DWORD style = WinWnd::RecordOf(window)->style;
    const bool wanted = (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0;
    if (wanted == ownerDrawn(&combo)) {
        return;
    }
    QAbstractItemDelegate* old = combo.itemDelegate();
    combo.setItemDelegate(wanted ? WinWnd::NewOwnerDrawDelegate(window, ODT_COMBOBOX, (style & CBS_OWNERDRAWFIXED) != 0, &combo)
                                 : new QStyledItemDelegate(&combo));
    old->deleteLater();
    combo.update();
}

LRESULT comboProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CComboState* state = stateOf(window);
    auto* combo = state == nullptr ? nullptr : qobject_cast<QComboBox*>(WinWnd::RecordOf(window)->widget);
    if (combo == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        WinWnd::NotifyParent(window, message == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_WANTCHARS | DLGC_WANTARROWS | (state->dropped ? DLGC_WANTMESSAGE : 0);
    case WM_KEYDOWN:
        // Enter in the edit field picks nothing (Qt would select a matching item).
        if (wParam == static_cast<WPARAM>(VK_RETURN) && combo->isEditable() && !state->dropped) {
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_STYLECHANGED:
        // Owner drawing follows the style, also when it changes after creation.
        if (static_cast<int>(wParam) == GWL_STYLE) {
            useOwnerDrawing(window, *combo);
        }
        return 0;
    case CB_SHOWDROPDOWN:
        if (wParam != 0) {
            combo->showPopup();
        } else {
            combo->hidePopup();
        }
        return TRUE;
    case CB_GETDROPPEDSTATE:
        return state->dropped ? TRUE : FALSE;
    case CB_GETDROPPEDCONTROLRECT:
        if (lParam != 0) {
            *reinterpret_cast<RECT*>(lParam) = droppedRect(*combo, *state);
        }
        return TRUE;
    case CB_SETDROPPEDWIDTH:
        state->droppedWidth = static_cast<int>(wParam);
        return std::max(state->droppedWidth, combo->width());
    case CB_GETDROPPEDWIDTH:
        return std::max(state->droppedWidth, combo->width());
    case CB_GETITEMHEIGHT:
        return itemHeight(*combo, static_cast<int>(static_cast<INT_PTR>(wParam)));
    case CB_SETITEMHEIGHT:
        if (static_cast<INT_PTR>(wParam) < 0) {
            combo->setFixedHeight(static_cast<int>(lParam));
        } else {
            WinWnd::SetOwnerItemHeight(combo->itemDelegate(), static_cast<int>(lParam));
        }
        return 0;
    default:
        return listMessage(window, *combo, message, wParam, lParam);
    }
}

QWidget* makeCombo(const CREATESTRUCTW& create, QWidget* parent)
{
    auto* combo = new CQtComboBox(parent);
    // Given its size first, an editable box is not first fitted to its
    // contents by setEditable, only to be given that size right after.
    if (create.x != CW_USEDEFAULT && create.cx != CW_USEDEFAULT) {
        combo->resize(std::max(create.cx, 0), std::max(create.cy, 0));
    }
    combo->setEditable((static_cast<DWORD>(create.style) & 3) != CBS_DROPDOWNLIST);
    // The height given is that of the box with its dropped list.
    combo->setProperty("droppedHeight", create.cy);
    return combo;
}

void attachCombo(HWND window, QWidget* widget)
{
    auto* combo = static_cast<CQtComboBox*>(widget);
    combo->window = window;
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    auto state = std::make_unique<CComboState>();
    const int heightWithList = combo->property("droppedHeight").toInt();
    state->droppedHeight = heightWithList > 0 ? heightWithList : combo->height() + combo->maxVisibleItems() * (combo->fontMetrics().height() + 2);
    if (heightWithList > 0) {
        combo->setFixedHeight(combo->sizeHint().height());
    }
    record->control = std::move(state);
    combo->setInsertPolicy(QComboBox::NoInsert);
    if (combo->isEditable()) {
        combo->setCompleter(nullptr);
        QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, [window, combo] {
            if (const CComboState* s = stateOf(window); s != nullptr && s->dropped) {
                followTypedText(*combo);
            }
            WinWnd::NotifyParent(window, CBN_EDITUPDATE);
            WinWnd::NotifyParent(window, CBN_EDITCHANGE);
        });
    }
    useOwnerDrawing(window, *combo);
    QObject::connect(combo, &QComboBox::currentIndexChanged, [window] { WinWnd::NotifyParent(window, CBN_SELCHANGE); });
    QObject::connect(combo, &QComboBox::activated, [window] {
        if (CComboState* s = stateOf(window)) {
            s->picked = s->dropped;
        }
        WinWnd::NotifyParent(window, CBN_SELENDOK);
    });
}

} // namespace

namespace WinWnd {

QWidget* NewComboWidget(QWidget* parent)
{
    return new CQtComboBox(parent);
}

CWindowClass ComboBoxClass()
{
    CWindowClass combo;
    combo.name = u"COMBOBOX";
    combo.style = CS_DBLCLKS;
    combo.procedure = comboProcedure;
    combo.make = makeCombo;
    combo.attach = attachCombo;
    return combo;
}

} // namespace WinWnd

namespace WinQt {

int ComboBoxWidthForText(HWND window, const QString& text)
{
    auto* combo = qobject_cast<QComboBox*>(WidgetOf(window));
    if (combo == nullptr) {
        return 0;
    }
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    const QFontMetrics metrics(combo->font());
    // The edit field keeps a margin each side of its text and a column for
    // the caret after it (QLineEdit's own layout).
    constexpr int FieldMargins = 2 * 2 + 1;
    const QSize contents(metrics.horizontalAdvance(text) + FieldMargins, metrics.height());
    return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo).width();
}

} // namespace WinQt
