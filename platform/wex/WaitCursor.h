#pragma once
// The hourglass while a long step runs on the user-interface thread.
//
// A CWaitCursor shows the wait cursor over every window of the program from its
// construction to its destruction; wait cursors nest, and the cursor before the
// outermost one comes back when it ends. Without a GUI application (a headless
// tool or a test without one) it does nothing.
namespace WEX {

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

private:
    // Whether this object set the cursor and must restore it.
    bool shown = false;
};

} // namespace WEX
