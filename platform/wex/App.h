#pragma once
// The application object of the window library and its main routine.
//
// A program derives one application from CWinApp and constructs it before
// calling WexMain (one at a time; GetApp finds it). WexMain makes the key the
// settings' application key, runs InitInstance, then, when that succeeded, the
// event loop until WexQuitApp or the main frame's destruction ends it, and
// ExitInstance in every case, also when InitInstance failed or raised (the
// exception then goes on to the caller). Its result is ExitInstance's. While
// it runs, SIGTERM and SIGHUP reach OnTerminationSignal on the event loop
// (through a pipe written by the signal handler, so that nothing unsafe runs
// inside the handler); the handlers before it are put back at its end. One
// signal ends the program whatever it waits for: when WexMain has not ended
// five seconds after it (the program is blocked in a call and never gets
// back to the event loop), or when a second SIGTERM comes, the process ends
// as the signal does by default (a second SIGHUP, which a closing terminal
// often sends, changes nothing; SIGINT is left to its default).
// Before InitInstance it makes the application's style the window library's
// (AppStyle.h), which draws as the style Qt chose.
//
// The event loop is Qt's: a QApplication must exist before WexMain runs. The
// application is a command target: a frame may offer it the commands it
// does not handle itself.
#include "MessageMap.h"

#include "kv/String.h"

namespace WEX {

class CWinApp : public CCmdTarget {
public:
    CWinApp();
    ~CWinApp() override;

    // Start-up; false ends the program without an event loop.
    virtual bool InitInstance() { return true; }
    // Shutdown; the result is the process's exit code (by default the code
    // the event loop ended with, or the one SetExitCode gave).
    virtual int ExitInstance() { return exitCode; }

    // The registry key WexMain was given (empty before).
    const KV::CUnicodeString& GetRegistryKey() const { return registryKey; }
    int GetExitCode() const { return exitCode; }
    void SetExitCode(int code) { exitCode = code; }
    // SIGTERM or SIGHUP (the desktop session ending, a kill) while WexMain
    // runs: a request to close at once, without questions. By default the
    // event loop ends with exit code 128 + the signal's number, and
    // ExitInstance runs as after any other end; a signal that comes during
    // InitInstance keeps the event loop from starting.
    virtual void OnTerminationSignal(int signalNumber);
    bool IsTerminationRequested() const { return terminationRequested; }

    WEX_DECLARE_MESSAGE_MAP()

private:
    friend int WexMain(const KV::CUnicodeString& registryKey, const KV::CUnicodeString& profileName);

    KV::CUnicodeString registryKey;
    int exitCode = 0;
    bool terminationRequested = false;
};

// The application under construction or running; null when there is none.
CWinApp* GetApp();

// Runs the current application as described above; registryKey is the
// settings' application key ("Software\Orvane\Velmora\10.0"), profileName
// names the same key for the program's profile.
int WexMain(const KV::CUnicodeString& registryKey, const KV::CUnicodeString& profileName);
// Ends the event loop with the exit code once the events queued now are handled.
void WexQuitApp(int exitCode);

// While it lives, message boxes are not shown: their texts go to the
// handler, which answers for the user (a program run from the console).
class CMessageBoxRedirect {
public:
    using THandler = int (*)(void* context, const KV::CUnicodeString& text, UINT type);
    CMessageBoxRedirect(THandler handler, void* context);
    ~CMessageBoxRedirect();
    CMessageBoxRedirect(const CMessageBoxRedirect&) = delete;
    CMessageBoxRedirect& operator=(const CMessageBoxRedirect&) = delete;

private:
    struct CHost;
    CHost* host;
};

// Sends a message to every descendant of the window, all levels, each child
// before its own children; the results are dropped.
// The desktop's work area (the primary screen less its panels), screen coordinates.
RECT GetWorkArea();
void SendMessageToDescendants(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace WEX
