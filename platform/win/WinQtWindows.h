#pragma once
// Where the window manager meets Qt: the widget behind a window, widget classes
// of the window library, the hooks the window library installs, the clock of
// window timers, the host of message boxes and how dialog templates map onto
// controls.
//
// Qt events become messages through one event filter per window:
// - mouse presses, releases, double clicks and moves become WM_xBUTTONDOWN,
//   ...UP, ...DBLCLK and WM_MOUSEMOVE (client coordinates, MK_ flags), the wheel
//   WM_MOUSEWHEEL (screen coordinates);
// - keys become WM_KEYDOWN or WM_SYSKEYDOWN (with Alt), each typed UTF-16 unit
//   WM_CHAR after it, releases WM_KEYUP or WM_SYSKEYUP;
// - focus changes WM_SETFOCUS and WM_KILLFOCUS (wParam: the other window),
//   resizes WM_SIZE, moves WM_MOVE, closing WM_CLOSE, paints WM_PAINT (the
//   window's overlay, GdiQt.h, is drawn after a paint handler).
// Keys and mouse messages are first offered to the pre-translation hook, as a
// message loop would. The event goes on to Qt only when every message made
// from it reached DefWindowProcW; a message a handler consumed is not passed
// on. Timers are messages of the window manager's own.
//
// Dialog templates are Qt Designer files. Each widget of a known type becomes a
// control, in the file's order (its z-order), a direct child of the dialog
// whatever layouts and boxes hold it in Qt:
//   QLineEdit "EDIT", QPlainTextEdit "EDIT" with ES_MULTILINE, QPushButton,
//   QCheckBox, QRadioButton and QGroupBox "BUTTON", QLabel "STATIC",
//   QComboBox "COMBOBOX" (editable: CBS_DROPDOWN, else CBS_DROPDOWNLIST),
//   QListWidget "LISTBOX" (LBS_NOTIFY), QTreeWidget "SysListView32"
//   (LVS_REPORT), QDateEdit "SysDateTimePick32", a QLineEdit whose property
//   "class" is "RichEdit20W" that rich edit, and a plain QWidget or QFrame
//   that has an "id" "STATIC".
// A control's id is its dynamic property "id" (-1 without one); the integer
// property "style" adds style bits to those read from the widget's own
// properties (read-only, echo mode, alignment, default button, tri-state,
// editable, selection mode, sorting, focus policy, enabled, hidden). A radio
// button starts a group (WS_GROUP) after a control that is no radio button or
// when its property "group" is true. The template's root gives the dialog's
// caption and size; its "style" property may add WS_CHILD (a child dialog, as
// property pages are).
#include "WinUser.h"

#include "kv/String.h"

#include <vector>

class QFont;
class QIcon;
class QString;
class QWidget;

namespace WinQt {

// The widget of a window; null for no window.
QWidget* WidgetOf(HWND window);
// The window of a widget; null when the widget is no window.
HWND WindowOf(const QWidget* widget);

// A class whose windows are widgets that the window library makes (frames,
// sheets): the factory makes the widget under the parent's widget (null for
// a top-level window) for the creation's values.
using TWidgetFactory = QWidget* (*)(const CREATESTRUCTW& create, QWidget* parent);
void RegisterWidgetClass(LPCWSTR className, WNDPROC procedure, TWidgetFactory factory);

// Called with every new window before WM_CREATE reaches it, so that the window
// library can attach its object to the window (null to remove the hook).
void SetWindowCreationHook(void (*hook)(HWND window));
// Offered every key and mouse message before it is dispatched; true consumes it
// (the window library's PreTranslateMessage). Null to remove the hook.
void SetPreTranslateHook(bool (*hook)(MSG* message));

// Sent to the window with the focus before Qt offers a key press to the
// frames' accelerators (Qt's shortcut override): wParam the virtual key,
// lParam the MSG of the key press. A non-zero answer keeps the key from the
// accelerators, and the window gets it as usual; DefWindowProcW answers 0.
// The modifiers of the key are those of GetMessageModifiers.
UINT ShortcutOverrideMessage();

// Runs an existing dialog window modally (shown, every other window blocked)
// until EndDialog, and returns EndDialog's result; the window stays.
INT_PTR RunModalDialog(HWND dialog);

// Timers run on the real clock, fired from the event loop. A test switches to
// a manual clock, on which time only moves by AdvanceTimerClock.
void UseManualTimerClock(bool manual);
// Moves the manual clock on by the milliseconds, firing every timer that falls
// due in order of due time.
void AdvanceTimerClock(int milliseconds);

// Shows the message boxes of MessageBoxW. The default host shows Qt's message
// box; tests install their own.
class IMessageBoxHost {
public:
    virtual ~IMessageBoxHost() = default;
    virtual int Show(HWND owner, const KV::CUnicodeString& text, const KV::CUnicodeString& caption, UINT type) = 0;
};
// The host in use (null restores the default); the caller keeps it alive while installed.
void SetMessageBoxHost(IMessageBoxHost* host);
// The host installed now (null: the default).
IMessageBoxHost* GetMessageBoxHost();

// The images of a toolbar ("ToolbarWindow32"), by the buttons' image index,
// all of one size; the buttons take that size plus a border.
void SetToolBarImages(HWND toolbar, const std::vector<QIcon>& images, int width, int height);

// The width a combo box ("COMBOBOX") needs to show the text whole in its
// field, in its present font and style; 0 for another window.
int ComboBoxWidthForText(HWND combo, const QString& text);

// A font description of a Qt font at 96 dots per inch, and the Qt font of one.
LOGFONTW LogFontOf(const QFont& font);
QFont FontOf(const LOGFONTW& log);

} // namespace WinQt
