#pragma once
// What test programs with windows share: a widget application on the
// offscreen platform (WidgetTestMain.cpp), message boxes recorded instead of
// shown, and letting the event loop run.
#include "win/WinQtWindows.h"

#include <functional>
#include <vector>

class QWidget;

struct CShownMessageBox {
    HWND owner;
    KV::CUnicodeString text;
    UINT type;
};

// Records every message box and answers it with answer.
class CMessageBoxRecorder : public WinQt::IMessageBoxHost {
public:
    int Show(HWND owner, const KV::CUnicodeString& text, const KV::CUnicodeString&, UINT type) override
    {
        shown.push_back(CShownMessageBox{owner, text, type});
        return answer;
    }
    std::vector<CShownMessageBox> shown;
    int answer = IDOK;
};

// The recorder the test main installs.
CMessageBoxRecorder& MessageBoxes();

// Runs the event loop for a while: posted messages, idle work, deleted widgets.
void ProcessEvents(int milliseconds = 20);
// Shows a top-level window and waits until it is active.
bool ShowActive(HWND window);
// Runs action on the next modal window (one other than the modal window that
// runs now) as soon as it shows, from the event loop. The wait ends with the
// test that set it, so an action never runs in a later test with the first
// one's locals gone, and after ten seconds when no window came.
void OnNextModal(std::function<void(QWidget* modal)> action);
// The same for the next popup (a menu) that opens.
void OnNextPopup(std::function<void(QWidget* popup)> action);
