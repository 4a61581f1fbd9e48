// The start window (StartFrame.h).
#include "Dialogs/StartFrame/StartFrame.h"

#include "Dialogs/Elements/AddGUITools.h"
#include "Form/GdiObjectsStorage.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Shared/UnSup/FileList.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "win/WinQtWindows.h"

#include <QWidget>

#include <algorithm>
#include <iterator>

namespace {

// Runs the modal start window: a navigation bar on the left of a splitter, a preview frame on the
// right, and a shell object through which both reach the application. A chosen navigation item
// arrives as a registered message and goes through RunNavigationItem, which either sets the
// preview's mode or runs a dialog at once. An activated list entry comes back as a second message
// and ends in OnOpenFileName. Key presses are caught earlier, in PreTranslateMessage, and use the
// same two routes. A form opened on either route ends the loop with code 1, while a failure leaves
// the window open. Create has to succeed first, because the item methods use the child windows it
// makes.
constexpr UINT StartSplitterId = 16;
constexpr int StartFrameWidth = 700;
constexpr int StartFrameHeight = 500;
constexpr int NavigationPaneSize = 200;
constexpr int StartPaneLimit = 20;
constexpr int NavigationBarInset = 5;

KV::CUnicodeString startText(const char* id)
{
    return KV::CMessage(id).UnicodeStr();
}

// These two items start a dialog instead of filling the list, so the keys must be able to stop on
// them without running them, and a cancelled action must not fall back to one of them.
bool isActionItem(int id)
{
    return id == ID_NAV_OPEN_FILE || id == ID_NAV_WIZARD;
}

// Letter case is ignored, so "FORM.DTF" counts as a template too. The comparison relies on GetExt
// giving the extension without its dot.
bool isTemplatePath(const KV::CUnicodeString& path)
{
    return KV::FileSystem::GetExt(path).ToQString().compare(QStringLiteral("dtf"), Qt::CaseInsensitive) == 0;
}

// The start window's shell over the running application.
class CApplicationStartWindowShell : public IStartWindowShell {
public:
    explicit CApplicationStartWindowShell(CVelmoraApp& app) : app(app) {}

    void GetRecentFiles(KV::CArray<KV::CUnicodeString>& entries) const override { app.GetRecentFiles(entries); }
    KV::CUnicodeString GetTemplatesFolder() const override
    {
        CVelmoraDoc* doc = app.GetFormDocument();
        return doc == nullptr ? KV::CUnicodeString() : doc->GetTemplatesFolder();
    }
    bool RunOpenFileDialog() override { return app.OnFileOpen(); }
    bool RunNewFormWizard() override { return app.OnNewForm(ID_START_WINDOW); }
    bool OpenSpecialEntry(const KV::CUnicodeString& name) override { return app.OpenRecentEntry(name); }
    bool SaveModified() override
    {
        CVelmoraDoc* doc = app.GetFormDocument();
        // Without a document the answer is false, which OnOpenFileName reads as "keep the open
        // form", so no template is opened then.
        return doc != nullptr && doc->SaveModified();
    }
    void OpenTemplate(const KV::CUnicodeString& path) override
    {
        CVelmoraDoc* doc = app.GetFormDocument();
        if (doc == nullptr) {
            return;
        }
        // A template deleted since the list was made is the user's error, not ours.
        if (!KV::FileSystem::AccessFile(path) || KV::FileSystem::AccessDir(path)) {
            // A folder whose name ends like a template's is refused as well. The error travels up
            // to OnOpenFileName, which shows it and leaves the start window open.
            KV::GenerateCheck(KV::CError("ERR_SH_CANT_OPEN_FILE"), path);
        }
        doc->OpenFormFile(true, path);
    }
    bool OpenDocumentFile(const KV::CUnicodeString& path) override
    {
        // The call demands this flag, but only its return value decides here whether the start
        // window may close.
        bool failed = false;
        return app.OpenDocumentFile(WEX::GetOwnerWindow(), path, failed);
    }
    void AddToRecentFiles(const KV::CUnicodeString& path) override { app.AddToRecentFiles(path); }

private:
    // Held by reference: the application has to outlive the shell.
    CVelmoraApp& app;
};

} // namespace

std::unique_ptr<IStartWindowShell> MakeApplicationStartWindowShell(CVelmoraApp& app)
{
    return std::make_unique<CApplicationStartWindowShell>(app);
}

// ----- The navigation pane -----------------------------------------------------------------

HCURSOR CSeparatorControl::GetCursor() const
{
    return GetGdiObjectsStorage().GetCursor108();
}

// Fills the control's whole rectangle; it comes out as a thin line only because GetHeight returns
// 1.
void CSeparatorControl::DrawImpl(HDC dc)
{
    const KV::CRect place = ClientRect();
    RECT line{place.left, place.top, place.right, place.bottom};
    ::FillRect(dc, &line, ::GetSysColorBrush(COLOR_BTNSHADOW));
}

// The handler is bound to WM_PAINT, not to background erasing, so it has to draw both the
// background and the items and close each successful BeginPaint with EndPaint.
WEX_BEGIN_MESSAGE_MAP(CNavigationPane, CListControlsPane)
    WEX::OnMessage<&CNavigationPane::OnPaintBackground>(WM_PAINT),
WEX_END_MESSAGE_MAP()

bool CNavigationPane::OnPaintBackground(WPARAM, LPARAM)
{
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(GetSafeHwnd(), &paint);
    if (dc == nullptr) {
        return true;
    }
    // The pane paints only its items: the bar's face colour goes under them.
    const RECT client = GetClientRect();
    ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    if (!CanReadBackDC(dc)) {
        // The highlight blends with the pixels below; paint when they can be read.
        ::EndPaint(GetSafeHwnd(), &paint);
        // BeginPaint has already marked the area as valid. Without this call no new WM_PAINT would
        // follow and the items would stay undrawn.
        Invalidate(true);
        return true;
    }
    PrepareDC(dc);
    for (int i = 0; i < GetControlCount(); ++i) {
        GetControl(i)->Draw(dc);
    }
    ::EndPaint(GetSafeHwnd(), &paint);
    return true;
}

bool CNavigationPane::Create(HWND parent)
{
    // The pane starts with an empty rectangle; CNavigationReBar::Layout gives it its size once it
    // exists.
    if (!CBaseControlsPane::Create(parent, 0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0})) {
        return false;
    }
    struct CItem {
        int kind; // 0 heading, 1 separator, 2 button
        int id;
        const char* caption;
        const char* tip;
        int image;
    };
    // The rows appear in this order from top to bottom. The array in MoveSelection lists the same
    // five button ids in the same order, so a button added or moved here needs the same change
    // there, or the keys will skip it or jump about.
    static const CItem items[] = {
        {0, 0, "MSG_VM_NAVIGATIONBAR_OPEN_TITLE", nullptr, -1},
        {1, 0, nullptr, nullptr, -1},
        {2, ID_NAV_RECENT, "MSG_VM_NAVIGATIONBAR_OPEN_RECENT", "MSG_VM_NAVIGATIONBAR_OPEN_RECENT_TIP", -1},
        {2, ID_NAV_TEMPLATES, "MSG_VM_NAVIGATIONBAR_CREATE_FROM_TEMPLATE",
            "MSG_VM_NAVIGATIONBAR_CREATE_FROM_TEMPLATE_TIP", 2},
        {2, ID_NAV_OPEN_FILE, "MSG_VM_NAVIGATIONBAR_OPEN_FILE", "MSG_VM_NAVIGATIONBAR_OPEN_FILE_TIP", 1},
        {0, 0, "MSG_VM_NAVIGATIONBAR_CREATE_TITLE", nullptr, -1},
        {1, 0, nullptr, nullptr, -1},
        {2, ID_NAV_NEW_FORM, "MSG_VM_NAVIGATIONBAR_CREATE_EMPTY", "MSG_VM_NAVIGATIONBAR_CREATE_EMPTY_TIP", -1},
        {2, ID_NAV_WIZARD, "MSG_VM_NAVIGATIONBAR_CREATE_WIZARD", "MSG_VM_NAVIGATIONBAR_CREATE_WIZARD_TIP", 0},
    };
    const WEX::CImageList& images = GetGdiObjectsStorage().GetNavigationBarImages();
    for (const CItem& item : items) {
        switch (item.kind) {
        case 0: AddControl(new CStaticTextControl(this, startText(item.caption))); break;
        case 1: AddControl(new CSeparatorControl(this)); break;
        default: {
            auto* button = new CIconTextButtonControl(this, item.id, startText(item.caption));
            // An item without an image keeps the icon's room, so that all
            // captions start at one indent.
            if (!images.IsNull()) {
                button->SetImage(&images, item.image);
            }
            // Button rows must have a caption and a tip, since both are looked up here. The null
            // texts belong to headings and separators, which take the other cases.
            button->SetTipText(startText(item.tip));
            AddControl(button);
            break;
        }
        }
    }
    return true;
}

WEX_BEGIN_MESSAGE_MAP(CNavigationReBar, WEX::CReBar)
    WEX::OnMessage<&CNavigationReBar::OnSize>(WM_SIZE),
    WEX::OnMessage<&CNavigationReBar::OnEraseBackground>(WM_ERASEBKGND),
    WEX::OnMessage<&CNavigationReBar::OnContextMenu>(WM_CONTEXTMENU),
WEX_END_MESSAGE_MAP()

bool CNavigationReBar::Create(HWND startWindow)
{
    // Selections are reported to the start window, which is the pane's grandparent, and not to the
    // bar that contains the pane.
    pane.SetNotificationWindow(startWindow);
    if (!WEX::CReBar::Create(startWindow, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0)) {
        return false;
    }
    if (QWidget* widget = WinQt::WidgetOf(GetSafeHwnd())) {
        // The bar's own background, as a button face.
        widget->setAutoFillBackground(true);
    }
    if (!pane.Create(GetSafeHwnd())) {
        return false;
    }
    pane.SetNotificationWindow(startWindow);
    // A WM_SIZE that came before the pane existed did nothing, so the pane gets its first place
    // here.
    Layout();
    return true;
}

void CNavigationReBar::Layout()
{
    // The bar can receive WM_SIZE during its own creation, when the pane has no window yet.
    if (!pane.IsWindow()) {
        return;
    }
    RECT place = GetClientRect();
    place.left += NavigationBarInset;
    place.top += NavigationBarInset;
    place.right -= NavigationBarInset;
    place.bottom -= NavigationBarInset;
    // Keeps a very small bar from giving a negative size: at 6 pixels wide, left is 5 and right is
    // 1, so right is raised to 5 and the width becomes 0.
    place.right = std::max(place.right, place.left);
    place.bottom = std::max(place.bottom, place.top);
    pane.MoveWindow(place, true);
}

LRESULT CNavigationReBar::OnSize(WPARAM, LPARAM)
{
    const LRESULT result = Default();
    Layout();
    Invalidate(true);
    return result;
}

LRESULT CNavigationReBar::OnEraseBackground(WPARAM wParam, LPARAM)
{
    // The default handling goes first, so that the fill below covers whatever it painted. For
    // WM_ERASEBKGND, wParam carries the device context.
    const LRESULT result = Default();
    const auto dc = reinterpret_cast<HDC>(wParam);
    if (dc != nullptr) {
        const RECT client = GetClientRect();
        ::FillRect(dc, &client, ::GetSysColorBrush(COLOR_BTNFACE));
    }
    return result;
}

// ----- The start window --------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CStartFrame, WEX::CFrameWindow)
    WEX::OnRegisteredMessage<&CStartFrame::OnControlSelected>(WM_ControlsPaneControlSelected),
    WEX::OnRegisteredMessage<&CStartFrame::OnOpenFileNameMessage>(WM_OpenFileName),
WEX_END_MESSAGE_MAP()

CStartFrame::CStartFrame(IStartWindowShell& shell) : shell(shell) {}

// The child objects go before the frame's own window. Create may have stopped half way, in which
// case the pointers not yet set are null and deleting them does nothing.
CStartFrame::~CStartFrame()
{
    delete splitter;
    delete navigationBar;
    delete previewFrame;
    DestroyWindow();
}

bool CStartFrame::Create(HWND parentWindow)
{
    // Kept beyond creation because EndModalLoop gives the activation back to this window.
    parent = parentWindow;
    RECT place{0, 0, StartFrameWidth, StartFrameHeight};
    if (!CreateFrame(startText("MSG_VM_STARTFRAME_TITLE"),
            WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, &place,
            parent)) {
        return false;
    }
    if (parent != nullptr && ::IsWindow(parent)) {
        // Centred on the main frame.
        RECT owner{};
        ::GetWindowRect(parent, &owner);
        const int x = owner.left + ((owner.right - owner.left) - StartFrameWidth) / 2;
        const int y = owner.top + ((owner.bottom - owner.top) - StartFrameHeight) / 2;
        // For an owner reaching from 100 to 1300, x is 100 + (1200 - 700) / 2 = 350. One from 0 to
        // 600 gives -50, which is raised to 0 so that the caption stays reachable.
        SetWindowPos(nullptr, std::max(x, 0), std::max(y, 0), StartFrameWidth, StartFrameHeight, SWP_NOZORDER);
    }
    splitter = new WEX::CSplitterWindow();
    if (!splitter->CreateSplitter(GetSafeHwnd(), RECT{0, 0, 0, 0}, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
            StartSplitterId)) {
        // What was made up to a failure stays in the members, and the destructor deletes it.
        return false;
    }
    navigationBar = new CNavigationReBar();
    if (!navigationBar->Create(GetSafeHwnd())) {
        return false;
    }
    previewFrame = new CPreviewFrame(shell);
    if (!previewFrame->Create(GetSafeHwnd())) {
        return false;
    }
    // The splitter takes window handles, so both panes must have been created by now.
    splitter->SetFirstPane(navigationBar->GetSafeHwnd());
    splitter->SetSecondPane(previewFrame->GetSafeHwnd());
    splitter->SetPaneLimits(StartPaneLimit, StartPaneLimit);
    SetWorkAreaWindow(splitter->GetSafeHwnd());
    splitter->SetFirstSize(NavigationPaneSize);
    // The recent forms first; without any, the two ready-made new forms.
    SelectItem(ID_NAV_RECENT);
    RunNavigationItem(ID_NAV_RECENT, -1);
    // The count speaks of the recent forms only because mode 1 was set just before; asking earlier
    // would not tell whether there are any.
    if (previewFrame->GetEntryCount() == 0) {
        SelectItem(ID_NAV_NEW_FORM);
        RunNavigationItem(ID_NAV_NEW_FORM, -1);
    }
    return true;
}

void CStartFrame::EndModalLoop(INT_PTR code)
{
    // Once code 1 has been seen the flag stays true, even if a later call brings another code.
    ended = ended || code == 1;
    WEX::CFrameWindow::EndModalLoop(code);
    if (parent != nullptr && ::IsWindow(parent)) {
        if (QWidget* widget = WinQt::WidgetOf(parent)) {
            widget->activateWindow();
        }
    }
}

bool CStartFrame::PreTranslateMessage(MSG* message)
{
    if (message->message == WM_KEYDOWN && (message->wParam == VK_RETURN || message->wParam == VK_ESCAPE) &&
        !IsFreshKeyDown(*message, message->wParam)) {
        // The repeats of a key that went down elsewhere do nothing here, not
        // even what the list would make of them.
        return true;
    }
    if (IsFreshKeyDown(*message, VK_ESCAPE)) {
        // Escape is the close button: the window ends without a form. Ended
        // from the event loop, not from inside the key's own handling, as
        // the close button's click ends it.
        PostMessageW(WM_CLOSE, 0, 0);
        return true;
    }
    // Tested before the list's own Return, so that a selected action item wins over an entry in
    // the list. Passing listBeforeAction lets a cancelled dialog return to the list shown before
    // the keys came here.
    if (IsFreshKeyDown(*message, VK_RETURN) && isActionItem(GetSelectedItem())) {
        // An action item reached by the keys runs on Return, not on the way.
        RunNavigationItem(GetSelectedItem(), listBeforeAction);
        return true;
    }
    // When ActivateSelected returns false, Return is not swallowed: it matches no step below and
    // reaches the base class.
    if (IsFreshKeyDown(*message, VK_RETURN) && previewFrame != nullptr &&
        previewFrame->ActivateSelected()) {
        // Return runs the entry selected in the list wherever the keyboard is
        // in the window (the navigation bar keeps it after a click there).
        return true;
    }
    if (message->message == WM_KEYDOWN) {
        // Tab and Shift+Tab move through the items; so do Down and Up, but
        // in the list they move through its entries.
        HWND list = previewFrame == nullptr ? nullptr : previewFrame->GetList().GetSafeHwnd();
        const bool inList = list != nullptr && (message->hwnd == list || ::IsChild(list, message->hwnd));
        int step = 0;
        if (message->wParam == VK_TAB) {
            // GetKeyState returns a negative value while the key is held down.
            step = ::GetKeyState(VK_SHIFT) < 0 ? -1 : 1;
        } else if (!inList && (message->wParam == VK_DOWN || message->wParam == VK_UP)) {
            step = message->wParam == VK_DOWN ? 1 : -1;
        }
        if (step != 0) {
            MoveSelection(step);
            return true;
        }
    }
    return WEX::CFrameWindow::PreTranslateMessage(message);
}

// Finds the place of the selected item in the fixed order, goes one step with wrap-around, and
// then either fills the list or only marks an action item.
void CStartFrame::MoveSelection(int step)
{
    static const int order[] = {ID_NAV_RECENT, ID_NAV_TEMPLATES, ID_NAV_OPEN_FILE, ID_NAV_NEW_FORM, ID_NAV_WIZARD};
    constexpr int count = static_cast<int>(std::size(order));
    const int current = GetSelectedItem();
    // After an action was cancelled the item before is selected again; the
    // keys go on from the cancelled item, or they would stop there for good.
    const int from = cancelledAction != -1 && current == cancelledFallback ? cancelledAction : current;
    // The marker serves a single step. If opening a file (1269) was cancelled and the recent forms
    // (1268) are selected again, Down counts from 1269 and reaches the new forms (1270), not the
    // templates.
    cancelledAction = -1;
    const int* at = std::find(std::begin(order), std::end(order), from);
    // With nothing selected, forward starts at the first item, back at the last.
    const int index = at == std::end(order) ? (step > 0 ? -1 : 0) : static_cast<int>(at - std::begin(order));
    // Adding count keeps the dividend from going negative. With nothing selected, forward gives
    // (-1 + 1 + 5) % 5 = 0, the recent forms, and back gives (0 - 1 + 5) % 5 = 4, the wizard.
    const int next = order[(index + step + count) % count];
    SelectItem(next);
    if (isActionItem(next)) {
        // Only selected: the file dialog or the wizard waits for Return, so
        // that the keys can pass it.
        if (current != -1 && !isActionItem(current)) {
            // With nothing selected before, the old value stays. Its initial 0 makes
            // RunNavigationItem go back to the recent forms.
            listBeforeAction = current;
        }
        previewFrame->SetMode(0);
    } else {
        RunNavigationItem(next, current);
    }
}

int CStartFrame::GetSelectedItem() const
{
    const CBaseControl* selected = navigationBar == nullptr ? nullptr : navigationBar->GetPane().GetSelected();
    return selected == nullptr ? -1 : selected->GetId();
}

void CStartFrame::SelectItem(int id)
{
    CNavigationPane& pane = navigationBar->GetPane();
    // A negative result means that the pane has no such item, and then there is nothing to scroll
    // to.
    if (pane.SelectById(id) >= 0) {
        pane.EnsureVisible(id);
    }
}

// Shows a raised KV error and turns it into false, so that a failed action takes the same way back
// as a cancelled one. Other exception types pass through.
bool CStartFrame::RunAction(bool (IStartWindowShell::*action)())
{
    try {
        return (shell.*action)();
    } catch (const KV::CException& error) {
        ShowWarning(error);
        return false;
    }
}

void CStartFrame::RunNavigationItem(int id, int previous)
{
    KV_ASSERT(previewFrame != nullptr);
    switch (id) {
    case ID_NAV_RECENT: previewFrame->SetMode(1); return;
    case ID_NAV_NEW_FORM: previewFrame->SetMode(2); return;
    case ID_NAV_TEMPLATES: previewFrame->SetMode(3); return;
    case ID_NAV_OPEN_FILE:
    case ID_NAV_WIZARD: {
        previewFrame->SetMode(0);
        const bool done = RunAction(id == ID_NAV_OPEN_FILE ? &IStartWindowShell::RunOpenFileDialog
                                                           : &IStartWindowShell::RunNewFormWizard);
        if (done) {
            if (id == ID_NAV_WIZARD) {
                // The next start offers the form the wizard made last.
                shell.AddToRecentFiles(KV::CUnicodeString(u"WizardFile"));
            }
            EndModalLoop(1);
            return;
        }
        if (previous != -1) {
            // Back to what the list showed before. An action item is never
            // the one to go back to: that would run it again at once.
            const int back = previous == 0 || previous == ID_NAV_OPEN_FILE || previous == ID_NAV_WIZARD
                ? ID_NAV_RECENT
                : previous;
            SelectItem(back);
            // The item gone back to fills the list and cannot start a dialog, so this nested call
            // sets a mode and returns; -1 says that it has no fallback of its own.
            RunNavigationItem(back, -1);
            cancelledAction = id;
            cancelledFallback = back;
        }
        return;
    }
    default: KV_ASSERT(false);
    }
}

// Tries the kinds of entry in turn: special names first, as they are not paths, then templates,
// then ordinary form files. Each failure returns early and leaves the window open; mode 0 opens
// nothing and just ends it.
void CStartFrame::OnOpenFileName(const KV::CUnicodeString& path, int mode)
{
    KV_ASSERT(mode >= 0 && mode <= 3);
    if (mode != 0) {
        if (IsSpecialRecentFile(path)) {
            if (!shell.OpenSpecialEntry(path)) {
                return;
            }
        } else if (isTemplatePath(path)) {
            // The other two branches learn from their call's result that the user kept the open
            // form. OpenTemplate returns nothing, so the question has to come before it.
            if (!shell.SaveModified()) {
                return;
            }
            try {
                shell.OpenTemplate(path);
            } catch (const KV::CException& error) {
                ShowWarning(error);
                return;
            }
        } else if (!shell.OpenDocumentFile(path)) {
            return;
        }
        // Reached only after a successful opening, so an entry that failed is not added. Special
        // names are passed on as well as paths.
        shell.AddToRecentFiles(path);
    }
    EndModalLoop(1);
}

LRESULT CStartFrame::OnControlSelected(WPARAM wParam, LPARAM lParam)
{
    // Reset before the run, not after it: a cancelled action sets the marker again inside
    // RunNavigationItem.
    cancelledAction = -1;
    RunNavigationItem(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
}

// The message carries only the mode, in lParam; the path is fetched from the preview frame. If no
// path is waiting there, the message is ignored.
LRESULT CStartFrame::OnOpenFileNameMessage(WPARAM, LPARAM lParam)
{
    KV::CUnicodeString path;
    if (previewFrame != nullptr && previewFrame->TakeActivatedPath(path)) {
        OnOpenFileName(path, static_cast<int>(lParam));
    }
    return 0;
}

void RunStartWindow(CVelmoraApp& app)
{
    // Declared before the frame and so destroyed after it, as the frame keeps a reference to the
    // shell.
    std::unique_ptr<IStartWindowShell> shell = MakeApplicationStartWindowShell(app);
    CStartFrame frame(*shell);
    WEX::CFrameWindow& mainFrame = app.GetMainFrame();
    if (!frame.Create(mainFrame.IsWindow() ? mainFrame.GetSafeHwnd() : nullptr)) {
        return;
    }
    frame.DoModal();
    // The window goes before the main frame is redrawn, so that the area it covered is painted
    // too.
    frame.DestroyWindow();
    if (mainFrame.IsWindow()) {
        mainFrame.Invalidate(true);
        mainFrame.UpdateWindow();
    }
}
