// Frame windows over QMainWindow.
#include "Frame.h"

#include "win/WinQtWindows.h"

#include <QAction>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMimeData>
#include <QSessionManager>
#include <QUrl>
#include <QFile>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QStringList>

namespace WEX {

namespace {

// Puts the library's frame windows on top of QMainWindow. Both create methods use one window class
// whose widget comes from makeFrame, and WS_CHILD decides whether it is a window or an embedded
// widget; HandleCreate then connects frames that are not children to the session manager.
// Accelerators become Qt actions that post WM_COMMAND, and dropped files arrive through an event
// filter. DoModal, EndModalLoop and HandleDestroy share modalLoop, which is set only while the
// nested loop runs.
constexpr const char16_t* FrameClass = u"WexFrameWindow";

QWidget* makeFrame(const CREATESTRUCTW& create, QWidget* parent)
{
    auto* frame = new QMainWindow(parent);
    // QMainWindow makes itself a window; a frame inside another window is a
    // plain child widget.
    if ((create.style & WS_CHILD) != 0) {
        frame->setWindowFlags(Qt::Widget);
    }
    return frame;
}

QMainWindow* mainWindowOf(HWND frame)
{
    // The result is null if the handle has no widget or its widget is not a QMainWindow, so
    // callers have to test it.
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
    // The window is destroyed here, while the members that HandleDestroy uses still exist.
    // Overrides in derived classes are already gone by then, so a class that needs its own to run
    // must destroy the window earlier.
    DestroyWindow();
}

bool CFrameWindow::CreateFrame(const KV::CUnicodeString& title, DWORD style, const RECT* rect, HWND parent)
{
    WinQt::RegisterWidgetClass(FrameClass, ::DefWindowProcW, makeFrame);
    // Without WS_CHILD, makeFrame leaves the widget a window and HandleCreate connects it to the
    // session manager, even if the caller passed the style by mistake.
    style &= ~WS_CHILD;
    if (rect == nullptr) {
        return CreateEx(0, FrameClass, title.Ptr(), style, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
            parent, 0);
    }
    return CWindow::CreateEx(0, FrameClass, title.Ptr(), style, *rect, parent, 0);
}

bool CFrameWindow::CreateChildFrame(HWND parent, const RECT& rect, DWORD style, UINT id)
{
    WinQt::RegisterWidgetClass(FrameClass, ::DefWindowProcW, makeFrame);
    // WS_CHILD is forced, so the frame becomes a plain widget inside the parent and is not asked
    // about the end of a session.
    return CWindow::CreateEx(0, FrameClass, u"", style | WS_CHILD, rect, parent, id);
}

namespace {

void addShortcut(HWND frame, const QKeySequence& keys, UINT command)
{
    QWidget* widget = WinQt::WidgetOf(frame);
    if (widget == nullptr || keys.isEmpty()) {
        return;
    }
    auto* action = new QAction(widget);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WindowShortcut);
    // The command is posted, so it runs after Qt has finished with the shortcut. The 1 in the high
    // word marks an accelerator, as in Win32. Only the low 16 bits of the command survive: 0x12345
    // would arrive as 0x2345.
    QObject::connect(action, &QAction::triggered, [frame, command] {
        ::PostMessageW(frame, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 1), 0);
    });
    widget->addAction(action);
}

int qtKeyOf(UINT virtualKey)
{
    // Qt uses the same codes for upper-case letters and digits, so they pass unchanged. A
    // lower-case 'a' is 97, outside both ranges, and ends as 0.
    if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9')) {
        return static_cast<int>(virtualKey);
    }
    if (virtualKey >= static_cast<UINT>(VK_F1) && virtualKey <= static_cast<UINT>(VK_F1 + 11)) {
        // Both sets number the function keys in sequence: VK_F1 + 4 gives Qt::Key_F1 + 4, which is
        // F5.
        return Qt::Key_F1 + static_cast<int>(virtualKey - static_cast<UINT>(VK_F1));
    }
    switch (virtualKey) {
    case VK_DELETE:
        return Qt::Key_Delete;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_ESCAPE:
        return Qt::Key_Escape;
    default:
        return 0;
    }
}

} // namespace

void CFrameWindow::AddAccelerator(UINT virtualKey, UINT flags, UINT command)
{
    const int key = qtKeyOf(virtualKey);
    // A key that qtKeyOf doesn't know adds no shortcut, and the caller is not told.
    if (key == 0) {
        return;
    }
    int modifiers = 0;
    if ((flags & FSHIFT) != 0) {
        modifiers |= Qt::SHIFT;
    }
    if ((flags & FCONTROL) != 0) {
        modifiers |= Qt::CTRL;
    }
    if ((flags & FALT) != 0) {
        modifiers |= Qt::ALT;
    }
    addShortcut(GetSafeHwnd(), QKeySequence(key | modifiers), command);
}

bool ReadAcceleratorResource(int id, std::vector<CAcceleratorEntry>& entries)
{
    // The list is emptied before the file is opened, so a failed read also leaves no old entries.
    entries.clear();
    QFile file(QStringLiteral(":/menus/%1.accel").arg(id));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        // The last blank separates the command, so the key sequence may contain blanks: "Ctrl+K,
        // Ctrl+C 500" gives "Ctrl+K, Ctrl+C" and 500. A line without a blank gives -1 and is
        // skipped below.
        const int space = line.lastIndexOf(u' ');
        if (line.isEmpty() || line.startsWith(u'#') || space <= 0) {
            continue;
        }
        bool ok = false;
        const UINT command = line.mid(space + 1).toUInt(&ok);
        // A line whose last word is not an unsigned decimal number is skipped and reading goes on.
        // The result is true even if no line was usable.
        if (ok) {
            entries.push_back(CAcceleratorEntry{line.left(space).trimmed(), command});
        }
    }
    return true;
}

bool CFrameWindow::LoadAccelerators(int id)
{
    std::vector<CAcceleratorEntry> entries;
    if (!ReadAcceleratorResource(id, entries)) {
        return false;
    }
    for (const CAcceleratorEntry& entry : entries) {
        // PortableText reads key names in their fixed English form, whatever language the program
        // runs in.
        addShortcut(GetSafeHwnd(), QKeySequence(entry.sequence, QKeySequence::PortableText), entry.command);
    }
    return true;
}

namespace {

// Hands the local files of a drop to the frame.
class CDropFilter : public QObject {
public:
    explicit CDropFilter(CFrameWindow* frame, QObject* parent) : QObject(parent), frame(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // Qt's drag-enter and drag-move events derive from QDropEvent, so one cast serves
            // both. They must be accepted here, or Qt would deliver no drop.
            auto* drag = static_cast<QDropEvent*>(event);
            if (drag->mimeData() != nullptr && drag->mimeData()->hasUrls()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            KV::CArray<KV::CUnicodeString> paths;
            if (drop->mimeData() != nullptr) {
                for (const QUrl& url : drop->mimeData()->urls()) {
                    // Links to remote places are left out. If nothing local remains, the frame is
                    // not called, though the drop still counts as handled.
                    if (url.isLocalFile()) {
                        paths.Add(KV::CUnicodeString::FromQString(url.toLocalFile()));
                    }
                }
            }
            drop->acceptProposedAction();
            if (paths.Size() > 0) {
                frame->OnDropFiles(paths);
            }
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CFrameWindow* frame;
};

} // namespace

void CFrameWindow::DragAcceptFiles(bool accept)
{
    QWidget* widget = WinQt::WidgetOf(GetSafeHwnd());
    if (widget == nullptr) {
        return;
    }
    widget->setAcceptDrops(accept);
    // The property records that the filter is installed. Without it, the calls true, false, true
    // would install two filters. Switching off leaves the filter in place, where it gets no drags
    // until drops are accepted again.
    if (accept && !widget->property("wexAcceptsFiles").toBool()) {
        widget->setProperty("wexAcceptsFiles", true);
        widget->installEventFilter(new CDropFilter(this, widget));
    }
}

namespace {

// The adapter lives on the stack of the handler in HandleCreate and refers to Qt's manager, so it
// must not be kept after CommitSessionData returns.
class CQtSessionEndRequest : public ISessionEndRequest {
public:
    explicit CQtSessionEndRequest(QSessionManager& manager) : manager(manager) {}
    bool AllowsInteraction() override { return manager.allowsInteraction(); }
    void Cancel() override { manager.cancel(); }
    void Release() override { manager.release(); }

private:
    QSessionManager& manager;
};

} // namespace

void CFrameWindow::CommitSessionData(ISessionEndRequest& request)
{
    // Each connected frame gets the signal, but only the main one answers. The order of the tests
    // matters: allowsInteraction asks the session manager for the right to interact, which other
    // frames must not request.
    if (GetMainWindow() != GetSafeHwnd() || !request.AllowsInteraction()) {
        return;
    }
    if (!OnQueryEndSession()) {
        // No release after the cancel: releasing ends the interaction as
        // "go on", and the session manager would end the session after all.
        request.Cancel();
        return;
    }
    request.Release();
}

LRESULT CFrameWindow::HandleCreate(WPARAM, LPARAM lParam)
{
    // The session manager asks the main frame before a logout.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        application != nullptr && (GetStyle() & WS_CHILD) == 0) {
        QWidget* widget = WinQt::WidgetOf(GetSafeHwnd());
        // The widget is the context object, so the connection ends with it and the captured
        // pointer is not used after the window has gone.
        QObject::connect(application, &QGuiApplication::commitDataRequest, widget, [this](QSessionManager& manager) {
            CQtSessionEndRequest request(manager);
            CommitSessionData(request);
        });
    }
    // Only -1 from OnCreate refuses the window; other results are passed on as 0.
    return OnCreate(reinterpret_cast<CREATESTRUCTW*>(lParam)) == -1 ? -1 : 0;
}

INT_PTR CFrameWindow::DoModal()
{
    QWidget* widget = WinQt::WidgetOf(GetSafeHwnd());
    // Without a window, or while a modal loop already runs for this frame, nothing starts and the
    // result is -1.
    if (widget == nullptr || modalLoop != nullptr) {
        return -1;
    }
    // This is the result if the user closes the frame, because HandleDestroy ends the loop without
    // setting one.
    modalResult = IDCANCEL;
    // Qt applies a changed modality only when the window is next shown, so it is set before
    // ShowWindow.
    widget->setWindowModality(Qt::ApplicationModal);
    ShowWindow(SW_SHOW);
    QEventLoop loop;
    modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    modalLoop = nullptr;
    // The window may have been destroyed during the loop, so the widget is looked up again and the
    // earlier pointer is not reused.
    if (QWidget* still = WinQt::WidgetOf(GetSafeHwnd())) {
        still->setWindowModality(Qt::NonModal);
    }
    return modalResult;
}

void CFrameWindow::EndModalLoop(INT_PTR code)
{
    // The code is stored before the loop is told to stop, since DoModal returns it once exec has
    // ended. The frame is hidden, not destroyed, so its contents can still be read. With no loop
    // running only the code is stored, and the next DoModal overwrites it.
    modalResult = code;
    if (modalLoop != nullptr) {
        ShowWindow(SW_HIDE);
        modalLoop->quit();
    }
}

LRESULT CFrameWindow::HandleDestroy(WPARAM, LPARAM)
{
    // A modal frame the user closed ends its loop (cancelled).
    if (modalLoop != nullptr) {
        modalLoop->quit();
    }
    OnDestroyFrame();
    // The main frame takes the application's message loop down with it, but only after
    // OnDestroyFrame has run.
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
    // The pointer is kept for OnIdleUpdate, so the menu must live until another one, or null, is
    // set.
    menuBar = menu;
    window->menuBar()->clear();
    if (menu == nullptr) {
        return;
    }
    menu->SetOwner(GetSafeHwnd());
    for (int i = 0; i < menu->GetItemCount(); ++i) {
        // The bar receives the items that the menu holds at this moment.
        window->menuBar()->addAction(menu->Item(i).GetAction());
    }
}

void CFrameWindow::SetWorkAreaWindow(HWND work)
{
    QMainWindow* window = mainWindowOf(GetSafeHwnd());
    QWidget* area = WinQt::WidgetOf(work);
    if (window != nullptr && area != nullptr) {
        // QMainWindow takes ownership of the widget and deletes the central widget it replaces.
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
    // QRect::right() is one less than left plus width, while a RECT's right edge lies just
    // outside. A frame at left 100 with width 300 gives 400, where right() would give 399.
    return RECT{normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()};
}

LRESULT CFrameWindow::OnHelpInfo(CWindow& window, WPARAM, LPARAM lParam)
{
    CFrameWindow* frame = nullptr;
    // The search climbs from the window itself through its parents and stops at the nearest frame,
    // so a control in a child frame reaches that frame before the outer one.
    for (HWND at = window.GetSafeHwnd(); at != nullptr && frame == nullptr; at = ::GetParent(at)) {
        frame = dynamic_cast<CFrameWindow*>(CWindow::FromHandle(at));
    }
    if (frame == nullptr) {
        // A window with no frame among its parents sends its help request to the main frame, if
        // that is a CFrameWindow.
        frame = dynamic_cast<CFrameWindow*>(CWindow::FromHandle(GetMainWindow()));
    }
    if (const auto* help = reinterpret_cast<const HELPINFO*>(lParam); frame != nullptr && help != nullptr) {
        frame->OnContextHelp(*help);
    }
    return TRUE;
}

void CFrameWindow::OnIdleUpdate()
{
    // Nothing is updated until SetMenuBar has set a menu; the frame passes itself along for the
    // menu to update its commands with.
    if (menuBar != nullptr) {
        menuBar->UpdateCommands(*this);
    }
}

} // namespace WEX
