#pragma once
// Inside the window manager: the window record behind a handle, window
// classes, the dispatch of Qt events as messages, and what the control classes
// share. Not for use outside platform/win.
#include "WinControls.h"
#include "WinDatePicker.h"
#include "WinRichEdit.h"
#include "WinQtWindows.h"

#include <QPointer>
#include <QStringList>
#include <QRect>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QAbstractItemDelegate;
class QEvent;
class QEventLoop;
class QKeyEvent;
class QPainter;
class QPaintEvent;

namespace WinWnd {

// A window class: its name, style and procedure, and how its widgets are made.
// Make builds the widget for CreateWindowExW (under the parent's widget, null
// for a top-level window); Attach connects a widget to its new window, whether
// Make or a dialog template made it (null: nothing to connect).
struct CWindowClass {
    std::u16string name;
    UINT style = 0;
    WNDPROC procedure = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    WinQt::TWidgetFactory make = nullptr;
    void (*attach)(HWND window, QWidget* widget) = nullptr;
};

// The class of the name (ignoring case); null when none is registered. The
// built-in classes register themselves on first use.
const CWindowClass* FindClass(const std::u16string& name);

// The part of a control's record that only its class knows.
class CControlState {
public:
    virtual ~CControlState() = default;
};

struct CWindowRecord {
    HWND handle = nullptr;
    QPointer<QWidget> widget;
    const CWindowClass* windowClass = nullptr;
    WNDPROC procedure = nullptr;
    HWND parent = nullptr;        // the parent of a child window, the owner of a top-level one
    std::vector<HWND> children;   // in z-order
    std::vector<HWND> owned;      // top-level windows it owns
    std::vector<const QObject*> watched; // its widget and viewport, as WindowOf finds them
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    KV::CUnicodeString text;
    HFONT font = nullptr;
    std::unique_ptr<CControlState> control;
    // Changes made by control messages send no notification while this is above 0.
    int quiet = 0;
    // While a WM_PAINT of a Qt paint event is dispatched.
    QPaintEvent* paintEvent = nullptr;
    std::unique_ptr<QPainter> painter;
    bool paintedByDefault = false;
    // Dialogs.
    DLGPROC dialogProcedure = nullptr;
    INT_PTR dialogResult = 0;
    bool dialogEnded = false;
    QEventLoop* modalLoop = nullptr;
    bool destroying = false;

    bool IsChild() const { return (style & WS_CHILD) != 0; }
};

// The record of a live window, null otherwise. The shared pointer keeps a
// record alive across calls that may destroy its window.
std::shared_ptr<CWindowRecord> FindRecord(HWND window);
CWindowRecord* RecordOf(HWND window);

// Makes the record of a widget: a new handle, the class's procedure, the
// event filter; the window becomes the last child of its parent. No message
// is sent.
HWND NewWindow(const CWindowClass& windowClass, QWidget* widget, HWND parent, int id, DWORD style, DWORD exStyle,
    const KV::CUnicodeString& text);
// The window creation hook, run once a new window's record stands.
void RunCreationHook(HWND window);

// Makes a widget a window's: its events become messages (the viewport of a
// scrolling widget passes on mouse events only).
void WatchWidget(HWND window, QWidget* widget);
void WatchViewport(HWND window, QWidget* viewport);
// Where WindowOf finds a widget's window.
void RegisterWidget(HWND window, const QObject* widget);

// Sends a control's WM_COMMAND notification to its parent; sends nothing while
// the control is quiet.
void NotifyParent(HWND control, WORD code);
// Sends a WM_NOTIFY of the control to its parent (the header's window, id and
// code are filled in); 0 while the control is quiet.
LRESULT NotifyParent(HWND control, UINT code, NMHDR& header);

// Marks a control's changes as made by a message for its scope.
class CQuiet {
public:
    explicit CQuiet(HWND control);
    ~CQuiet();
    CQuiet(const CQuiet&) = delete;
    CQuiet& operator=(const CQuiet&) = delete;

private:
    std::shared_ptr<CWindowRecord> record;
};

// Texts across the message boundary.
KV::CUnicodeString TextOf(LPARAM text);
// Copies a text into a caller's buffer of size units (with its terminator);
// returns the units copied without the terminator.
int CopyText(const QString& text, LPWSTR buffer, int size);
QString QTextOf(LPCWSTR text);

// The widget's own painting, once, while its WM_PAINT is dispatched.
void PaintByDefault(CWindowRecord& record);
// Whether a Qt event's message is being dispatched to the window and has not
// yet reached the default; marks that it has.
bool ReachDefault(HWND window, UINT message);

// Turns a key event of a widget that acts for the window (a combo box's
// dropped list) into the window's key messages, offered to the pre-translation
// hook first; true when they were consumed, false when they reached the default.
bool DispatchKeyEvent(HWND window, QKeyEvent& event);

// A combo box widget as the "COMBOBOX" class needs it (dialog templates make
// theirs with it too).
QWidget* NewComboWidget(QWidget* parent);

// The built-in classes.
CWindowClass EditClass();
CWindowClass ButtonClass();
CWindowClass StaticClass();
CWindowClass ComboBoxClass();
CWindowClass ListBoxClass();
CWindowClass ListViewClass();
CWindowClass ToolBarClass();
CWindowClass DialogClass();
CWindowClass DatePickerClass();
CWindowClass RichEditClass();
CWindowClass UpDownClass();
CWindowClass ProgressClass();

// A date picker widget as the "SysDateTimePick32" class needs it (dialog
// templates make theirs with it too).
QWidget* NewDatePickerWidget(QWidget* parent);

// Item lists of combo and list boxes: the first item at or after start + 1
// (wrapping round; start -1: from the first) whose text begins with the text,
// or equals it when exact, ignoring case; -1 when none.
int FindItemText(const QStringList& items, int start, const QString& text, bool exact);
// Where a sorted list takes a new text: before the first item that sorts after it.
int SortedPosition(const QStringList& items, const QString& text);

// Owner drawing of list items, shared by combo and list boxes: a delegate that
// asks the control's parent to measure and draw. A fixed height is measured
// once; SetOwnerItemHeight changes it.
QAbstractItemDelegate* NewOwnerDrawDelegate(HWND control, UINT controlType, bool fixedHeight, QObject* parent);
bool IsOwnerDrawDelegate(QAbstractItemDelegate* delegate);
// The fixed height of an owner-drawn item; the default for another delegate.
int OwnerItemHeight(QAbstractItemDelegate* delegate, int defaultHeight);
void SetOwnerItemHeight(QAbstractItemDelegate* delegate, int height);
// Sends WM_DRAWITEM for an item drawn with the painter in the rectangle.
void DrawOwnerItem(HWND control, UINT controlType, int item, UINT state, QPainter& painter, const QRect& rect,
    ULONG_PTR data);
// The height the parent gives an item (WM_MEASUREITEM), default when it says nothing.
int MeasureOwnerItem(HWND control, UINT controlType, int item, int defaultHeight, ULONG_PTR data);

// Stops the window's timers (when it is destroyed).
void KillWindowTimers(HWND window);

} // namespace WinWnd
