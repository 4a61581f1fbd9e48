// Frame windows over QMainWindow.
#include "Frame.h"

#include "win/WinQtWindows.h"

#include <QMainWindow>
#include <QMenuBar>

namespace WEX {

namespace {

constexpr const char16_t* FrameClass = u"WexFrameWindow";

QWidget* makeFrame(const CREATESTRUCTW&, QWidget* parent)
{
    return new QMainWindow(parent);
}

QMainWindow* mainWindowOf(HWND frame)
{
    return qobject_cast<QMainWindow*>(WinQt::WidgetOf(frame));
}

} // namespace

WEX_BEGIN_MESSAGE_MAP(CFrameWindow, CWindow)
    WEX::OnMessage<&CFrameWindow::HandleCreate>(WM_CREATE),
    WEX::OnMessage<&CFrameWindow::HandleDestroy>(WM_DESTROY),
    WEX::OnMessage<&CFrameWindow::OnHelpInfo>(WM_HELP),
WEX_END_MESSAGE_MAP()

CFrameWindow::~CFrameWindow()
{
    DestroyWindow();
}

bool CFrameWindow::CreateFrame(const KV::CUnicodeString& title, DWORD style, const RECT* rect, HWND parent)
{
    WinQt::RegisterWidgetClass(FrameClass, ::DefWindowProcW, makeFrame);
    style &= ~WS_CHILD;
    if (rect == nullptr) {
        return CreateEx(0, FrameClass, title.Ptr(), style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
            parent, 0);
    }
    return CWindow::CreateEx(0, FrameClass, title.Ptr(), style, *rect, parent, 0);
}

LRESULT CFrameWindow::HandleCreate(WPARAM, LPARAM lParam)
{
    return OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam)) == -1 ? -1 : 0;
}

LRESULT CFrameWindow::HandleDestroy(WPARAM, LPARAM)
{
    OnDestroyFrame();
    if (GetMainWindow() == GetSafeHwnd()) {
        ::PostQuitMessage(0);
    }
    return Default();
}

void CFrameWindow::SetMenuBar(CMenuWindow* menu)
{
    QMainWindow* window = mainWindowOf(GetSafeHwnd());
    if (window == nullptr) {
        return;
    }
    menuBar = menu;
    window->menuBar()->clear();
    if (menu == nullptr) {
        return;
    }
    menu->SetOwner(GetSafeHwnd());
    for (int i = 0; i < menu->GetItemCount(); ++i) {
        window->menuBar()->addAction(menu->Item(i).GetAction());
    }
}

void CFrameWindow::SetWorkAreaWindow(HWND work)
{
    QMainWindow* window = mainWindowOf(GetSafeHwnd());
    QWidget* area = WinQt::WidgetOf(work);
    if (window != nullptr && area != nullptr) {
        window->setCentralWidget(area);
    }
}

bool CFrameWindow::IsZoomed() const
{
    const QWidget* widget = WinQt::WidgetOf(GetSafeHwnd());
    return widget != nullptr && widget->isMaximized();
}

bool CFrameWindow::IsIconic() const
{
    const QWidget* widget = WinQt::WidgetOf(GetSafeHwnd());
    return widget != nullptr && widget->isMinimized();
}

RECT CFrameWindow::GetNormalRect() const
{
    const QWidget* widget = WinQt::WidgetOf(GetSafeHwnd());
    if (widget == nullptr) {
        return RECT{};
    }
    // A frame never shown has no normal geometry yet: its present one serves.
    QRect normal = widget->normalGeometry();
    if (!normal.isValid()) {
        normal = widget->geometry();
    }
    return RECT{normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()};
}

LRESULT CFrameWindow::OnHelpInfo(CWindow& window, WPARAM, LPARAM lParam)
{
    CFrameWindow* frame = nullptr;
    for (HWND at = window.GetSafeHwnd(); at != nullptr && frame == nullptr; at = ::GetParent(at)) {
        frame = dynamic_cast<CFrameWindow*>(CWindow::FromHandle(at));
    }
    if (frame == nullptr) {
        frame = dynamic_cast<CFrameWindow*>(CWindow::FromHandle(GetMainWindow()));
    }
    if (const auto* help = reinterpret_cast<const HELPINFO*>(lParam); frame != nullptr && help != nullptr) {
        frame->OnContextHelp(*help);
    }
    return TRUE;
}

void CFrameWindow::OnIdleUpdate()
{
    if (menuBar != nullptr) {
        menuBar->UpdateCommands(*this);
    }
}

} // namespace WEX
