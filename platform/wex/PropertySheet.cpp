// Property sheets: the sheet's window with a tab widget and the standard
// buttons, page activation and the OK, Cancel and Apply cycle.
#include "PropertySheet.h"

#include "kv/Errors.h"
#include "win/WinQtWindows.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace WEX {

namespace {

QTabWidget* tabsOf(HWND sheet)
{
    QWidget* widget = WinQt::WidgetOf(sheet);
    return widget == nullptr ? nullptr : widget->findChild<QTabWidget*>();
}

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

} // namespace

WEX_BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
WEX_END_MESSAGE_MAP()

WEX_BEGIN_MESSAGE_MAP(CPropertySheet, CWindow)
    WEX::OnCommand<&CPropertySheet::HandleOK>(IDOK),
    WEX::OnCommand<&CPropertySheet::HandleCancel>(IDCANCEL),
    WEX::OnCommand<&CPropertySheet::HandleApply>(ID_APPLY_NOW),
WEX_END_MESSAGE_MAP()

CPropertySheet::~CPropertySheet()
{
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
    layout->addWidget(makeButtons(GetSafeHwnd(), widget));
    for (CPropertyPage* page : pages) {
        if (!page->Create(GetSafeHwnd())) {
            DestroyWindow();
            return false;
        }
        QWidget* pageWidget = WinQt::WidgetOf(page->GetSafeHwnd());
        // A page keeps the size its template gives it: the sheet grows to the largest.
        pageWidget->setMinimumSize(pageWidget->size());
        tabs->addTab(pageWidget, page->GetWindowTextW().ToQString());
    }
    QObject::connect(tabs, &QTabWidget::currentChanged, [this](int index) { TabChosen(index); });
    active = -1;
    SetActivePage(std::clamp(start, 0, std::max(GetPageCount() - 1, 0)));
    OnInitialized();
    return true;
}

namespace {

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
    const INT_PTR result = WinQt::RunModalDialog(GetSafeHwnd());
    DestroyWindow();
    return result;
}

bool CPropertySheet::SetActivePage(int index)
{
    if (GetSafeHwnd() == nullptr) {
        start = index;
        return true;
    }
    CPropertyPage* next = GetPage(index);
    if (next == nullptr || index == active) {
        return next != nullptr;
    }
    if (CPropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive()) {
        ShowTab(active);
        return false;
    }
    if (!next->OnSetActive() && active >= 0) {
        ShowTab(active);
        return false;
    }
    active = index;
    ShowTab(active);
    return true;
}

void CPropertySheet::ShowTab(int index)
{
    if (QTabWidget* tabs = tabsOf(GetSafeHwnd()); tabs != nullptr && tabs->currentIndex() != index) {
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

bool CPropertySheet::OnApply()
{
    if (CPropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive()) {
        return false;
    }
    for (CPropertyPage* page : pages) {
        page->OnOK();
    }
    return true;
}

void CPropertySheet::OnOK()
{
    if (OnApply()) {
        ::EndDialog(GetSafeHwnd(), IDOK);
    }
}

void CPropertySheet::OnCancel()
{
    for (CPropertyPage* page : pages) {
        page->OnCancel();
    }
    ::EndDialog(GetSafeHwnd(), IDCANCEL);
}

bool CPropertySheet::PreTranslateMessage(MSG* message)
{
    return ::IsDialogMessageW(GetSafeHwnd(), message) != FALSE;
}

} // namespace WEX
