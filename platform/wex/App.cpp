// The application object and the main routine over Qt's event loop.
#include "App.h"

#include <QGuiApplication>
#include <QScreen>

#include "kv/Errors.h"
#include "kv/Setup.h"

#include "win/WinQtWindows.h"

#include <QCoreApplication>

namespace WEX {

namespace {

CWinApp*& currentApp()
{
    static CWinApp* app = nullptr;
    return app;
}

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
    bool initialised = false;
    try {
        initialised = app->InitInstance();
    } catch (...) {
        app->ExitInstance();
        throw;
    }
    if (initialised) {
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
