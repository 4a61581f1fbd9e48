// The application object and the main routine over Qt's event loop.
#include "App.h"

#include "AppStyle.h"

#include <QGuiApplication>
#include <QScreen>

#include "kv/Errors.h"
#include "kv/Setup.h"

#include "win/WinQtWindows.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace WEX {

namespace {

CWinApp*& currentApp()
{
    static CWinApp* app = nullptr;
    return app;
}

// The write end of the pipe of termination signals (-1 when none).
volatile sig_atomic_t signalPipeWriteEnd = -1;
// Whether a termination signal waits in the pipe for the event loop.
volatile sig_atomic_t terminationPending = 0;

void onTerminationSignal(int number)
{
    // The event loop serves the request only when it runs: a program blocked
    // in a call (an open that waits, a stalled read) never gets to it. A user
    // who asks twice before the first was served gets the signal's own
    // ending, at once.
    if (terminationPending != 0) {
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    const int saved = errno;
    const int pipe = signalPipeWriteEnd;
    if (pipe >= 0) {
        terminationPending = 1;
        const auto byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(pipe, &byte, 1);
    }
    errno = saved;
}

// SIGTERM and SIGHUP for the life of WexMain: the handler only writes the
// signal's number into a pipe, and the event loop reads it and tells the
// application; a second signal before the loop has read the first ends the
// process as the signal does by default.
class CTerminationSignals {
public:
    explicit CTerminationSignals(CWinApp& app)
    {
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
            ends[0] = ends[1] = -1;
            return;
        }
        notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, &app] {
            unsigned char number = 0;
            while (::read(ends[0], &number, 1) == 1) {
                terminationPending = 0;
                app.OnTerminationSignal(number);
            }
        });
        signalPipeWriteEnd = ends[1];
        terminationPending = 0;
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, &previousTerm);
        ::sigaction(SIGHUP, &action, &previousHup);
    }
    ~CTerminationSignals()
    {
        if (ends[0] < 0) {
            return;
        }
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        ::sigaction(SIGHUP, &previousHup, nullptr);
        signalPipeWriteEnd = -1;
        notifier.reset();
        ::close(ends[0]);
        ::close(ends[1]);
    }
    CTerminationSignals(const CTerminationSignals&) = delete;
    CTerminationSignals& operator=(const CTerminationSignals&) = delete;

private:
    int ends[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction previousTerm {};
    struct sigaction previousHup {};
};

} // namespace

WEX_BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
WEX_END_MESSAGE_MAP()

CWinApp::CWinApp()
{
    KV_ASSERT(currentApp() == nullptr);
    currentApp() = this;
}

CWinApp::~CWinApp()
{
    if (currentApp() == this) {
        currentApp() = nullptr;
    }
}

void CWinApp::OnTerminationSignal(int signalNumber)
{
    terminationRequested = true;
    exitCode = 128 + signalNumber;
    WexQuitApp(exitCode);
}

CWinApp* GetApp()
{
    return currentApp();
}

int WexMain(const KV::CUnicodeString& registryKey, const KV::CUnicodeString&)
{
    CWinApp* app = GetApp();
    KV_ASSERT(app != nullptr && QCoreApplication::instance() != nullptr);
    app->registryKey = registryKey;
    KV::SetApplicationKey(registryKey);
    InstallApplicationStyle();
    bool initialised = false;
    app->terminationRequested = false;
    const CTerminationSignals termination(*app);
    try {
        initialised = app->InitInstance();
    } catch (...) {
        app->ExitInstance();
        throw;
    }
    // A signal read while start-up ran its own loops has ended those only.
    if (initialised && !app->terminationRequested) {
        app->exitCode = QCoreApplication::exec();
    }
    return app->ExitInstance();
}

void WexQuitApp(int exitCode)
{
    ::PostQuitMessage(exitCode);
}

struct CMessageBoxRedirect::CHost : WinQt::IMessageBoxHost {
    int Show(HWND, const KV::CUnicodeString& text, const KV::CUnicodeString&, UINT type) override
    {
        return handler(context, text, type);
    }
    THandler handler = nullptr;
    void* context = nullptr;
    WinQt::IMessageBoxHost* previous = nullptr;
};

CMessageBoxRedirect::CMessageBoxRedirect(THandler handler, void* context) : host(new CHost)
{
    host->handler = handler;
    host->context = context;
    host->previous = WinQt::GetMessageBoxHost();
    WinQt::SetMessageBoxHost(host);
}

CMessageBoxRedirect::~CMessageBoxRedirect()
{
    WinQt::SetMessageBoxHost(host->previous);
    delete host;
}

void SendMessageToDescendants(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        ::SendMessageW(child, message, wParam, lParam);
        SendMessageToDescendants(child, message, wParam, lParam);
    }
}

RECT GetWorkArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return RECT{0, 0, 1024, 768};
    }
    const QRect area = screen->availableGeometry();
    return RECT{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

} // namespace WEX
