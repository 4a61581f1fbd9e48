// Property sheets: the sheet's window with a tab widget and the standard
// buttons, page activation and the OK, Cancel and Apply cycle.
#include "PropertySheet.h"

#include "kv/Errors.h"
#include "win/WinQtWindows.h"

#include <QDialogButtonBox>
#include <QLayout>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace WEX {

namespace {

// Null when the sheet has no window, so callers can ask before Create. In wizard mode this finds
// the wizard's box, whose lookup of OK or Apply gives null.
QDialogButtonBox* buttonsOf(HWND sheet)
{
    QWidget* widget = WinQt::WidgetOf(sheet);
    return widget == nullptr ? nullptr : widget->findChild<QDialogButtonBox*>();
}

QTabWidget* tabsOf(HWND sheet)
{
    QWidget* widget = WinQt::WidgetOf(sheet);
    return widget == nullptr ? nullptr : widget->findChild<QTabWidget*>();
}

// The send is synchronous: the sheet's handler has run by the time this returns, and it may
// already have ended the sheet.
void sendButton(HWND sheet, int id)
{
    ::SendMessageW(sheet, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

// The standard buttons (the desktop's texts) send the sheet their commands.
QDialogButtonBox* makeButtons(HWND sheet, QWidget* parent)
{
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, parent);
    QObject::connect(buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, [sheet] { sendButton(sheet, IDOK); });
    QObject::connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, [sheet] { sendButton(sheet, IDCANCEL); });
    QObject::connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, [sheet] { sendButton(sheet, ID_APPLY_NOW); });
    return buttons;
}

// Wizard mode's buttons, found again by their object names.
constexpr const char* WizardBackName = "wizardBack";
constexpr const char* WizardNextName = "wizardNext";
constexpr const char* WizardFinishName = "wizardFinish";

QPushButton* wizardButton(HWND sheet, const char* name)
{
    QWidget* widget = WinQt::WidgetOf(sheet);
    return widget == nullptr ? nullptr : widget->findChild<QPushButton*>(QString::fromLatin1(name));
}

const KV::CMessage MsgWizardBack("MSG_WEX_WIZARD_BACK");
const KV::CMessage MsgWizardNext("MSG_WEX_WIZARD_NEXT");
const KV::CMessage MsgWizardFinish("MSG_WEX_WIZARD_FINISH");

QWidget* makeWizardButtons(HWND sheet, QWidget* parent)
{
    auto* buttons = new QDialogButtonBox(parent);
    const auto add = [&](const char* name, const KV::CMessage& text, int id) {
        auto* button = new QPushButton(text.UnicodeStr().ToQString(), buttons);
        button->setObjectName(QString::fromLatin1(name));
        buttons->addButton(button, QDialogButtonBox::ActionRole);
        // sheet and id are copied, not referenced, because a click comes long after this function
        // has returned.
        QObject::connect(button, &QPushButton::clicked, [sheet, id] { sendButton(sheet, id); });
    };
    add(WizardBackName, MsgWizardBack, ID_WIZBACK);
    add(WizardNextName, MsgWizardNext, ID_WIZNEXT);
    add(WizardFinishName, MsgWizardFinish, ID_WIZFINISH);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(cancel, &QPushButton::clicked, [sheet] { sendButton(sheet, IDCANCEL); });
    return buttons;
}

// isHidden is true just for a button hidden explicitly, so a shown button counts as usable even
// while the sheet's own window has not been shown yet.
bool isUsable(QPushButton* button)
{
    return button != nullptr && button->isEnabled() && !button->isHidden();
}

} // namespace

WEX_BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
WEX_END_MESSAGE_MAP()

WEX_BEGIN_MESSAGE_MAP(CPropertySheet, CWindow)
    WEX::OnCommand<&CPropertySheet::HandleOK>(IDOK),
    WEX::OnCommand<&CPropertySheet::HandleCancel>(IDCANCEL),
    WEX::OnCommand<&CPropertySheet::HandleApply>(ID_APPLY_NOW),
    WEX::OnCommand<&CPropertySheet::HandleWizardBack>(ID_WIZBACK),
    WEX::OnCommand<&CPropertySheet::HandleWizardNext>(ID_WIZNEXT),
    WEX::OnCommand<&CPropertySheet::HandleWizardFinish>(ID_WIZFINISH),
WEX_END_MESSAGE_MAP()

CPropertySheet::~CPropertySheet()
{
    // The tab widget's connection made in Create holds this, so the window has to go while the
    // object still exists.
    DestroyWindow();
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    KV_ASSERT(page != nullptr && GetSafeHwnd() == nullptr);
    page->sheet = this;
    pages.push_back(page);
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    // An active index of -1 ends here as null, which is how GetActivePage answers before a page
    // has been entered.
    return index >= 0 && index < GetPageCount() ? pages[static_cast<std::size_t>(index)] : nullptr;
}

CPropertyPage* CPropertySheet::FindPage(const KV::CUnicodeString& templateName) const
{
    for (CPropertyPage* page : pages) {
        if (page->GetTemplateName() == templateName) {
            return page;
        }
    }
    return nullptr;
}

// Builds the window and its buttons, then the pages as tabs, and enters the start page last, so
// that its OnSetActive finds the buttons and all the other pages already made.
bool CPropertySheet::Create(HWND parent)
{
    if (!CreateEx(WS_EX_DLGMODALFRAME, u"#32770", caption.Ptr(), WS_POPUP | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, 0)) {
        return false;
    }
    QWidget* widget = WinQt::WidgetOf(GetSafeHwnd());
    auto* layout = new QVBoxLayout(widget);
    auto* tabs = new QTabWidget(widget);
    layout->addWidget(tabs);
    if (IsWizardMode()) {
        // A wizard's pages are steps, not tabs the user picks.
        tabs->tabBar()->hide();
        tabs->setDocumentMode(true);
        layout->addWidget(makeWizardButtons(GetSafeHwnd(), widget));
        // Applies the button set stored so far, which may have been given before there were
        // buttons to show it on.
        ShowWizardButtons();
    } else {
        QDialogButtonBox* buttons = makeButtons(GetSafeHwnd(), widget);
        layout->addWidget(buttons);
        buttons->button(QDialogButtonBox::Apply)->setVisible(applyButton);
    }
    for (CPropertyPage* page : pages) {
        if (!page->Create(GetSafeHwnd())) {
            // One page that cannot be made gives up the whole sheet, including the pages made
            // before it.
            DestroyWindow();
            return false;
        }
        QWidget* pageWidget = WinQt::WidgetOf(page->GetSafeHwnd());
        // A template placed by coordinates has no layout to ask: its own size
        // is the least the sheet must give it.
        if (pageWidget->layout() == nullptr) {
            // expandedTo takes the larger value in each direction: a size of 300 x 200 with a
            // minimum of 320 x 100 gives 320 x 200.
            pageWidget->setMinimumSize(pageWidget->size().expandedTo(pageWidget->minimumSize()));
        }
        tabs->addTab(pageWidget, page->GetWindowTextW().ToQString());
    }
    widget->adjustSize();
    // Connected after the tabs are added, because adding the first tab makes it current and emits
    // currentChanged, which would enter a page before the sheet is complete.
    QObject::connect(tabs, &QTabWidget::currentChanged, [this](int index) { TabChosen(index); });
    UpdateApplyButton();
    // A sheet made a second time still holds its last index. Without the reset, SetActivePage
    // would take that page for already active and skip its OnSetActive.
    active = -1;
    // With three pages a start of 7 becomes 2 and -1 becomes 0. The inner max keeps the upper
    // bound at 0 for a sheet without pages, where SetActivePage then finds no page and enters
    // nothing.
    SetActivePage(std::clamp(start, 0, std::max(GetPageCount() - 1, 0)));
    OnInitialized();
    return true;
}

namespace {

// A wizard's box has just Cancel among these three, so there IDOK and ID_APPLY_NOW give null and
// EnableButton leaves things as they are.
QPushButton* standardButton(HWND sheet, int id)
{
    QWidget* widget = WinQt::WidgetOf(sheet);
    auto* buttons = widget == nullptr ? nullptr : widget->findChild<QDialogButtonBox*>();
    if (buttons == nullptr) {
        return nullptr;
    }
    switch (id) {
    case IDOK:
        return buttons->button(QDialogButtonBox::Ok);
    case IDCANCEL:
        return buttons->button(QDialogButtonBox::Cancel);
    case ID_APPLY_NOW:
        return buttons->button(QDialogButtonBox::Apply);
    default:
        return nullptr;
    }
}

} // namespace

void CPropertySheet::EnableButton(int id, bool enable)
{
    if (QPushButton* button = standardButton(GetSafeHwnd(), id)) {
        // For Apply this state lasts until the next UpdateApplyButton, which sets it again from
        // the pages' modified flags.
        button->setEnabled(enable);
    }
}

bool CPropertySheet::IsButtonEnabled(int id) const
{
    QPushButton* button = standardButton(GetSafeHwnd(), id);
    return button != nullptr && button->isEnabled();
}

INT_PTR CPropertySheet::DoModal(HWND parent)
{
    if (!Create(parent == nullptr ? GetOwnerWindow() : parent)) {
        return -1;
    }
    // The result is taken before the window is destroyed; EndDialog in the handlers ends this run
    // and supplies it.
    const INT_PTR result = WinQt::RunModalDialog(GetSafeHwnd());
    DestroyWindow();
    return result;
}

bool CPropertySheet::SetActivePage(int index)
{
    if (GetSafeHwnd() == nullptr) {
        // Stored unchecked; Create clamps it to the pages that exist by then.
        start = index;
        return true;
    }
    CPropertyPage* next = GetPage(index);
    // Entering the page that is already active succeeds without asking or telling it anything; an
    // index outside the pages fails.
    if (next == nullptr || index == active) {
        return next != nullptr;
    }
    if (CPropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive()) {
        // After a click the tab widget has already moved. With page 0 active and tab 2 clicked, a
        // refusal by page 0 has to set the tab back from 2 to 0.
        ShowTab(active);
        return false;
    }
    // OnSetActive runs while active still names the page being left, so GetActiveIndex called in
    // it gives the old index. At the first activation there is no page to return to, and a refusal
    // is ignored.
    if (!next->OnSetActive() && active >= 0) {
        ShowTab(active);
        return false;
    }
    // Set before the focus step, which looks up the page to focus through active.
    active = index;
    ShowTab(active);
    focusActivePage();
    return true;
}

void CPropertySheet::focusActivePage()
{
    // The keyboard goes to the entered page's first control unless it is on
    // something still shown (a button of the sheet): the pages' own focus
    // was set while they were hidden, so an opened sheet had no widget with
    // the keyboard, and Tab, arrows and Escape did nothing.
    QWidget* sheet = WinQt::WidgetOf(GetSafeHwnd());
    CPropertyPage* page = GetActivePage();
    if (sheet == nullptr || page == nullptr) {
        return;
    }
    // isVisibleTo leaves out whether the sheet itself is shown, so the test also works during
    // Create; a widget on a page behind another tab fails it.
    if (QWidget* focused = sheet->focusWidget(); focused != nullptr && focused->isVisibleTo(sheet)) {
        return;
    }
    // Takes the first child in window order that is a tab stop, enabled and visible. The style bit
    // tells the control's own state, so it holds even while the sheet is still hidden.
    for (HWND child = ::GetWindow(page->GetSafeHwnd(), GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        const auto style = static_cast<DWORD>(::GetWindowLongW(child, GWL_STYLE));
        if ((style & WS_TABSTOP) != 0 && (style & WS_DISABLED) == 0 && (style & WS_VISIBLE) != 0) {
            WinQt::WidgetOf(child)->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void CPropertySheet::ShowTab(int index)
{
    if (QTabWidget* tabs = tabsOf(GetSafeHwnd()); tabs != nullptr && tabs->currentIndex() != index) {
        // setCurrentIndex emits currentChanged before it returns. The flag makes TabChosen ignore
        // that signal, which would otherwise call SetActivePage again from within itself.
        switching = true;
        tabs->setCurrentIndex(index);
        switching = false;
    }
}

void CPropertySheet::TabChosen(int index)
{
    if (!switching) {
        SetActivePage(index);
    }
}

void CPropertyPage::SetModified(bool changed)
{
    modified = changed;
    // A page not yet added to a sheet just keeps the flag; Create reads it when it updates the
    // Apply button.
    if (sheet != nullptr) {
        sheet->UpdateApplyButton();
    }
}

bool CPropertySheet::IsAnyPageModified() const
{
    return std::any_of(pages.begin(), pages.end(), [](const CPropertyPage* page) { return page->IsModified(); });
}

void CPropertySheet::UpdateApplyButton()
{
    // A wizard's buttons have no Apply.
    QDialogButtonBox* buttons = buttonsOf(GetSafeHwnd());
    if (QPushButton* apply = buttons != nullptr ? buttons->button(QDialogButtonBox::Apply) : nullptr) {
        apply->setEnabled(IsAnyPageModified());
    }
}

bool CPropertySheet::OnApply()
{
    // The active page is asked first, so nothing has been saved when it refuses.
    if (CPropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive()) {
        return false;
    }
    for (CPropertyPage* page : pages) {
        if (!page->OnApply()) {
            return false;
        }
    }
    // Cleared in a second pass, once all pages have agreed. If the second of three pages refuses,
    // the first has already applied but stays marked as modified, and Apply stays enabled.
    for (CPropertyPage* page : pages) {
        page->modified = false;
    }
    UpdateApplyButton();
    return true;
}

void CPropertySheet::EndSheet(INT_PTR result)
{
    ::EndDialog(GetSafeHwnd(), result);
}

void CPropertySheet::OnOK()
{
    if (OnApply()) {
        EndSheet(IDOK);
    }
}

void CPropertySheet::OnCancel()
{
    // Reaches the pages the user never opened as well, since Create makes them all.
    for (CPropertyPage* page : pages) {
        page->OnCancel();
    }
    ::EndDialog(GetSafeHwnd(), IDCANCEL);
}

void CPropertySheet::SetWizardButtons(DWORD buttons)
{
    // Kept even when there is no window yet; ShowWizardButtons then finds no buttons and returns,
    // and Create calls it again.
    wizardButtons = buttons;
    ShowWizardButtons();
}

void CPropertySheet::ShowWizardButtons()
{
    QPushButton* back = wizardButton(GetSafeHwnd(), WizardBackName);
    QPushButton* next = wizardButton(GetSafeHwnd(), WizardNextName);
    QPushButton* finish = wizardButton(GetSafeHwnd(), WizardFinishName);
    if (back == nullptr || next == nullptr || finish == nullptr) {
        return;
    }
    // PSWIZB_BACK with PSWIZB_DISABLEDFINISH (1 + 8 = 9) enables Back, hides Next and shows Finish
    // greyed. With 1 + 2 + 4 = 7 Finish is shown and enabled, while Next is enabled but hidden.
    const bool finishShown = (wizardButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    back->setEnabled((wizardButtons & PSWIZB_BACK) != 0);
    next->setEnabled((wizardButtons & PSWIZB_NEXT) != 0);
    finish->setEnabled((wizardButtons & PSWIZB_FINISH) != 0);
    next->setHidden(finishShown);
    finish->setHidden(!finishShown);
    (finishShown ? finish : next)->setDefault(true);
}

void CPropertySheet::PressButton(int button)
{
    const HWND sheet = GetSafeHwnd();
    const auto pressIfUsable = [&](const char* name, int id) {
        if (isUsable(wizardButton(sheet, name))) {
            sendButton(sheet, id);
        }
    };
    switch (button) {
    case PSBTN_BACK:
        pressIfUsable(WizardBackName, ID_WIZBACK);
        break;
    case PSBTN_NEXT:
        pressIfUsable(WizardNextName, ID_WIZNEXT);
        break;
    case PSBTN_FINISH:
        pressIfUsable(WizardFinishName, ID_WIZFINISH);
        break;
    case PSBTN_OK:
        sendButton(sheet, IDOK);
        break;
    case PSBTN_APPLYNOW:
        // HandleApply does not look at the mode, so the command is held back here for a wizard.
        if (!IsWizardMode()) {
            sendButton(sheet, ID_APPLY_NOW);
        }
        break;
    case PSBTN_CANCEL:
        sendButton(sheet, IDCANCEL);
        break;
    default:
        break;
    }
}

// OK in a wizard ends nothing by itself. With a disabled Finish shown, Next is hidden, neither is
// usable and Enter has no effect.
void CPropertySheet::HandleOK()
{
    if (!IsWizardMode()) {
        OnOK();
        return;
    }
    // Enter in a wizard: the default button, Finish or Next, whichever is shown.
    if (isUsable(wizardButton(GetSafeHwnd(), WizardFinishName))) {
        HandleWizardFinish();
    } else if (isUsable(wizardButton(GetSafeHwnd(), WizardNextName))) {
        HandleWizardNext();
    }
}

void CPropertySheet::HandleWizardBack()
{
    // The command may come from elsewhere than the button: a disabled Back stays disabled.
    CPropertyPage* page = GetActivePage();
    if (page == nullptr || !IsWizardMode() || (wizardButtons & PSWIZB_BACK) == 0 || active == 0) {
        return;
    }
    // Any answer but -1 moves on, but SetActivePage still asks OnKillActive and can keep the page.
    if (page->OnWizardBack() != -1) {
        SetActivePage(active - 1);
    }
}

void CPropertySheet::HandleWizardNext()
{
    CPropertyPage* page = GetActivePage();
    // The stored bits are tested, not the button. On the last of three pages active + 1 is 3, so
    // there is no page to move to.
    if (page == nullptr || !IsWizardMode() || (wizardButtons & PSWIZB_NEXT) == 0 || active + 1 >= GetPageCount()) {
        return;
    }
    if (page->OnWizardNext() != -1) {
        SetActivePage(active + 1);
    }
}

// Calls the active page alone: the pages passed earlier get neither OnApply nor OnOK from here.
void CPropertySheet::HandleWizardFinish()
{
    CPropertyPage* page = GetActivePage();
    if (page == nullptr || !IsWizardMode() || (wizardButtons & PSWIZB_FINISH) == 0) {
        return;
    }
    if (page->OnWizardFinish()) {
        ::EndDialog(GetSafeHwnd(), ID_WIZFINISH);
    }
}

bool CPropertySheet::PreTranslateMessage(MSG* message)
{
    // IsDialogMessageW handles Tab and the arrows and turns Enter and Escape into the commands
    // IDOK and IDCANCEL, which reach HandleOK and HandleCancel through the message map. True means
    // the message has been dealt with.
    return ::IsDialogMessageW(GetSafeHwnd(), message) != FALSE;
}

} // namespace WEX
