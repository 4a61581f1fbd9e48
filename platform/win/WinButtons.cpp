// The "BUTTON" class (push buttons, check boxes, radio buttons and group boxes)
// and the "STATIC" class.
#include "WindowPrivate.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

// The type is a value held in the low style bits, not a set of flags, so it must be masked and
// compared whole. It is read from the record rather than the widget, so a later change by
// setButtonType shows here at once.
DWORD buttonType(const WinWnd::CWindowRecord& record)
{
    return record.style & BS_TYPEMASK;
}

// A group box is not a QAbstractButton and keeps its text as a title, hence the two casts. A null
// widget fails both and gives an empty string.
QString buttonText(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        return box->title();
    }
    return QString();
}

WPARAM checkOf(QAbstractButton* button)
{
    // The check box has to be tried first: isChecked() is also true for a partially checked box,
    // so the last line would report BST_CHECKED where BST_INDETERMINATE is meant.
    if (auto* box = qobject_cast<QCheckBox*>(button)) {
        switch (box->checkState()) {
        case Qt::Checked: return BST_CHECKED;
        case Qt::PartiallyChecked: return BST_INDETERMINATE;
        default: return BST_UNCHECKED;
        }
    }
    return button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

// Sets the check without the exclusivity that forbids unchecking the checked
// radio button of a group: only the dialog's own buttons uncheck each other.
void setCheck(QAbstractButton* button, WPARAM check)
{
    if (auto* box = qobject_cast<QCheckBox*>(button)) {
        // The box stays three-state afterwards, so the user's clicks can reach the partial state
        // too, until setButtonType sets the mode again.
        if (check == BST_INDETERMINATE) {
            box->setTristate(true);
        }
        box->setCheckState(check == BST_CHECKED ? Qt::Checked : check == BST_INDETERMINATE ? Qt::PartiallyChecked : Qt::Unchecked);
        return;
    }
    // Exclusivity can come from a QButtonGroup or from the button's own autoExclusive flag. Both
    // are saved here, lifted for the one change and put back as they were.
    QButtonGroup* group = button->group();
    const bool groupExclusive = group != nullptr && group->exclusive();
    const bool autoExclusive = button->autoExclusive();
    if (group != nullptr) {
        group->setExclusive(false);
    }
    button->setAutoExclusive(false);
    // Buttons other than QCheckBox know two states, so BST_INDETERMINATE unchecks them. A push
    // button that is not checkable ignores the call. setChecked does not emit clicked, so the
    // parent gets no BN_CLICKED from BM_SETCHECK.
    button->setChecked(check == BST_CHECKED);
    button->setAutoExclusive(autoExclusive);
    if (group != nullptr) {
        group->setExclusive(groupExclusive);
    }
}

// Tells the dialog how to treat the control, following the type now in the record: after
// BM_SETSTYLE turns BS_PUSHBUTTON into BS_DEFPUSHBUTTON, the answer changes with it. Check boxes
// take the default branch, and a group box answers as a static.
LRESULT dialogCode(const WinWnd::CWindowRecord& record)
{
    switch (buttonType(record)) {
    case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
    case BS_GROUPBOX: return DLGC_STATIC;
    default: return DLGC_BUTTON;
    }
}

// Changes a button's type: a check box turns two- or three-state, a push
// button becomes or stops being the default one.
void setButtonType(WinWnd::CWindowRecord& record, DWORD type)
{
    // Only the type bits are replaced: BS_NOTIFY | BS_PUSHBUTTON given BS_DEFPUSHBUTTON becomes
    // BS_NOTIFY | BS_DEFPUSHBUTTON. The type must arrive already masked, as BM_SETSTYLE does, or
    // it would set other style bits. The widget keeps the class makeButton chose for it.
    record.style = (record.style & ~BS_TYPEMASK) | type;
    if (auto* box = qobject_cast<QCheckBox*>(record.widget)) {
        box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
    } else if (auto* push = qobject_cast<QPushButton*>(record.widget)) {
        push->setDefault(type == BS_DEFPUSHBUTTON);
    }
    record.widget->update();
}

// Translates window messages into calls on the Qt widget. Past the null check both record and
// widget are valid, but button is still null for a group box, so each case that needs a real
// button tests it and otherwise returns a neutral result.
LRESULT buttonProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    QWidget* widget = record == nullptr ? nullptr : record->widget.data();
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (widget == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_SETTEXT:
        if (button != nullptr) {
            button->setText(WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)));
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            box->setTitle(WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)));
        }
        return TRUE;
    case WM_GETTEXT:
        return WinWnd::CopyText(buttonText(widget), reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH:
        // The length is in UTF-16 units and leaves out the terminating NUL, so a caller needs room
        // for one more.
        return buttonText(widget).size();
    case WM_GETDLGCODE:
        return dialogCode(*record);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Focus changes are reported only to parents that asked with BS_NOTIFY; the default
        // handling follows either way. The record is not read again after the parent has been
        // notified.
        if ((record->style & BS_NOTIFY) != 0) {
            WinWnd::NotifyParent(window, message == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case BM_GETCHECK:
        return button == nullptr ? BST_UNCHECKED : checkOf(button);
    case BM_SETCHECK:
        if (button != nullptr) {
            setCheck(button, wParam);
        }
        return 0;
    case BM_GETSTATE:
        if (button == nullptr) {
            return 0;
        }
        // The check value fills the low bits and the other two are flags beside it: a checked
        // button that is held down and has the focus gives BST_CHECKED | BST_PUSHED | BST_FOCUS, 1
        // + 4 + 8 = 13.
        return static_cast<LRESULT>(checkOf(button)) | (button->isDown() ? BST_PUSHED : 0)
            | (button->hasFocus() ? BST_FOCUS : 0);
    case BM_SETSTATE:
        if (button != nullptr) {
            // Changes only the pressed look; no click is emitted, so the parent hears nothing.
            button->setDown(wParam != 0);
        }
        return 0;
    case BM_SETSTYLE:
        setButtonType(*record, static_cast<DWORD>(wParam) & BS_TYPEMASK);
        return 0;
    case BM_CLICK:
        if (button != nullptr) {
            // Unlike BM_SETCHECK this acts as the user would: it toggles a checkable button and
            // emits clicked, which attachButton turns into BN_CLICKED. Qt ignores it on a disabled
            // button.
            button->click();
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Picks the widget class from the type bits. That choice matters later, since checkOf, setCheck
// and setButtonType decide by the widget's class and not by the style.
QWidget* makeButton(const CREATESTRUCTW& create, QWidget* parent)
{
    const auto style = static_cast<DWORD>(create.style);
    const QString text = WinWnd::QTextOf(create.lpszName);
    switch (style & BS_TYPEMASK) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE: {
        // A push-like check box is a checkable QPushButton, not a QCheckBox, so its check is read
        // and set through isChecked and setChecked, with two states.
        if ((style & BS_PUSHLIKE) != 0) {
            auto* push = new QPushButton(text, parent);
            push->setCheckable(true);
            return push;
        }
        auto* box = new QCheckBox(text, parent);
        box->setTristate((style & BS_TYPEMASK) == BS_3STATE || (style & BS_TYPEMASK) == BS_AUTO3STATE);
        return box;
    }
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return new QRadioButton(text, parent);
    case BS_GROUPBOX:
        return new QGroupBox(text, parent);
    // Every type not named above becomes a push button, and only BS_DEFPUSHBUTTON makes it the
    // default one.
    default: {
        auto* push = new QPushButton(text, parent);
        push->setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return push;
    }
    }
}

// Reports clicks to the parent. The lambda holds the window handle and not the widget, and the
// connection ends with the button. A group box fails the cast and sends no notification.
void attachButton(HWND window, QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QObject::connect(button, &QAbstractButton::clicked, [window] { WinWnd::NotifyParent(window, BN_CLICKED); });
    }
}

// ----- Static texts -------------------------------------------------------------------

LRESULT staticProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WinWnd::CWindowRecord* record = WinWnd::RecordOf(window);
    // Null when the window has no record or its widget is not a QLabel; text messages then go to
    // DefWindowProcW.
    auto* label = record == nullptr ? nullptr : qobject_cast<QLabel*>(record->widget);
    switch (message) {
    case WM_SETTEXT:
        if (label != nullptr) {
            label->setText(WinWnd::QTextOf(reinterpret_cast<LPCWSTR>(lParam)));
        }
        // The default procedure sees the new text even when the label has already taken it, unlike
        // WM_GETTEXT, which the label answers alone.
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETTEXT:
        if (label != nullptr) {
            return WinWnd::CopyText(label->text(), reinterpret_cast<LPWSTR>(lParam), static_cast<int>(wParam));
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return label != nullptr ? label->text().size() : DefWindowProcW(window, message, wParam, lParam);
    case WM_GETDLGCODE:
        return DLGC_STATIC;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

QWidget* makeStatic(const CREATESTRUCTW& create, QWidget* parent)
{
    auto* label = new QLabel(WinWnd::QTextOf(create.lpszName), parent);
    const auto type = static_cast<DWORD>(create.style) & SS_TYPEMASK;
    // These flags replace QLabel's default alignment, which also centres vertically, so the text
    // starts at the top. Types other than SS_RIGHT and SS_CENTER are aligned left.
    label->setAlignment(type == SS_RIGHT ? Qt::AlignRight : type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft);
    return label;
}

} // namespace

namespace WinWnd {

// Ties the functions above to the class name. make builds the widget without knowing its window;
// attach takes the handle as well, which the click notification needs.
CWindowClass ButtonClass()
{
    CWindowClass button;
    button.name = u"BUTTON";
    button.style = CS_DBLCLKS;
    button.procedure = buttonProcedure;
    button.make = makeButton;
    button.attach = attachButton;
    return button;
}

// No attach function is set, because a label has no signal to pass on to its parent.
CWindowClass StaticClass()
{
    CWindowClass label;
    label.name = u"STATIC";
    label.procedure = staticProcedure;
    label.make = makeStatic;
    return label;
}

} // namespace WinWnd
