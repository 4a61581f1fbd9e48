#pragma once
// A progress bar control ("msctls_progress32") with a 32-bit range, the modal
// state a modeless window holds while it stands for a long operation, and the
// pumping of pending messages that keeps such a window alive without a second
// thread.
#include "Window.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace WEX {

class CProgressCtrl : public CWindow {
public:
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    // The whole 32-bit range: a range above 65535 is kept, not cut to 16 bits.
    void SetRange32(int low, int high);
    void GetRange(int& low, int& high) const;
    // Clamped to the range; returns the previous position.
    int SetPos(int position);
    int GetPos() const;
};

// While it is begun, every other top-level window of the application is
// disabled, so that only the window it was begun for takes input; End (or the
// destructor) enables again exactly the windows it disabled, gives each the
// widget that had its keyboard back and activates the window that was active.
class CModalState {
public:
    CModalState() = default;
    ~CModalState();
    CModalState(const CModalState&) = delete;
    CModalState& operator=(const CModalState&) = delete;

    // The window keeps its input; parent null: nothing is disabled (no
    // application window stands behind it). Beginning twice ends the first.
    void Begin(HWND window, HWND parent);
    void End();
    bool IsActive() const { return active; }

private:
    bool active = false;
    std::vector<HWND> disabled;
    // Disabling a window takes the keyboard from its widget for good (Qt
    // moves it on and forgets it): the widget of each disabled window that
    // had it, and the window active at the beginning.
    std::vector<QPointer<QWidget>> focused;
    QPointer<QWidget> activeBefore;
};

class CMessageLoop {
public:
    // Handles the messages pending for every window of the thread, without
    // waiting for new ones.
    static void PumpMessages();
};

} // namespace WEX
