// The application object and the main routine over Qt's event loop.
#include "App.h"

#include "AppStyle.h"

#include <QGuiApplication>
#include <QScreen>

#include "kv/Errors.h"
#include "kv/Setup.h"
#include "kv/Termination.h"

#include "win/WinQtWindows.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <iterator>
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
// Whether a termination signal came while the handlers are installed.
volatile sig_atomic_t terminationSignalled = 0;

// How long the program has to end on its own after a termination signal.
constexpr int TerminationGraceSeconds = 5;

// The signals handled, and per signal a timer made beforehand that sends it
// again when the grace is over (arming a timer is safe inside a handler,
// making one is not).
constexpr int HandledSignals[] = {SIGTERM, SIGHUP};
timer_t graceTimers[2];
volatile sig_atomic_t graceTimersMade = 0;

void onTerminationSignal(int number, siginfo_t* info, void*)
{
    // The event loop serves the request only when it runs: a program blocked
    // in a call (a connection that waits for a server that never answers, a
    // stalled read) never gets to it. So the first signal is passed to the
    // event loop and gives the program a few seconds to end on its own; if
    // it still runs then, or the user asks again, the signal's own ending
    // comes, at once. A closing terminal often sends SIGHUP twice: a SIGHUP
    // after the first signal asks nothing new and leaves the grace running
    // (the grace's own end, sent by its timer, still ends the program;
    // without the timers nothing else would).
    if (terminationSignalled != 0) {
        if (number == SIGHUP && graceTimersMade != 0 && (info == nullptr || info->si_code != SI_TIMER)) {
            return;
        }
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    const int saved = errno;
    terminationSignalled = 1;
    // What the blocked program cannot do itself (cancel the statement a
    // server works on) is started now, so that the call returns and the
    // program ends on its own.
    KV::RunTerminationHooks();
    if (graceTimersMade != 0) {
        for (std::size_t i = 0; i < std::size(HandledSignals); ++i) {
            if (HandledSignals[i] == number) {
                struct itimerspec grace {};
                grace.it_value.tv_sec = TerminationGraceSeconds;
                ::timer_settime(graceTimers[i], 0, &grace, nullptr);
            }
        }
    }
    const int pipe = signalPipeWriteEnd;
    if (pipe >= 0) {
        const auto byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(pipe, &byte, 1);
    }
    errno = saved;
}

// SIGTERM and SIGHUP for the life of WexMain: the handler writes the
// signal's number into a pipe, and the event loop reads it and tells the
// application; when the program has not ended a few seconds later, or a
// second SIGTERM comes, the process ends as the signal does by default.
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
                app.OnTerminationSignal(number);
            }
        });
        graceTimersMade = 0;
        std::size_t made = 0;
        for (; made < std::size(HandledSignals); ++made) {
            struct sigevent event {};
            event.sigev_notify = SIGEV_SIGNAL;
            event.sigev_signo = HandledSignals[made];
            if (::timer_create(CLOCK_MONOTONIC, &event, &graceTimers[made]) != 0) {
                break;
            }
        }
        if (made == std::size(HandledSignals)) {
            graceTimersMade = 1;
        } else {
            // Without the timers a blocked program ends at the second signal,
            // SIGHUP included.
            for (std::size_t i = 0; i < made; ++i) {
                ::timer_delete(graceTimers[i]);
            }
        }
        signalPipeWriteEnd = ends[1];
        terminationSignalled = 0;
        struct sigaction action {};
        action.sa_sigaction = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_SIGINFO;
        ::sigaction(SIGTERM, &action, &previousTerm);
        ::sigaction(SIGHUP, &action, &previousHup);
    }
    ~CTerminationSignals()
    {
        if (ends[0] < 0) {
            return;
        }
        // The program has ended on its own: the grace is over.
        if (graceTimersMade != 0) {
            graceTimersMade = 0;
            for (timer_t timer : graceTimers) {
                ::timer_delete(timer);
            }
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
