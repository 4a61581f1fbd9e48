// Property sheets: the sheet's window with a tab widget and the standard
// buttons, page activation and the OK, Cancel and Apply cycle.
#include "PropertySheet.h"

#include "kv/Errors.h"
#include "win/WinQtWindows.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace WEX {

namespace {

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
    QDialogButtonBox* buttons = makeButtons(GetSafeHwnd(), widget);
    layout->addWidget(buttons);
    buttons->button(QDialogButtonBox::Apply)->setVisible(applyButton);
    for (CPropertyPage* page : pages) {
        if (!page->Create(GetSafeHwnd())) {
            DestroyWindow();
            return false;
        }
        QWidget* pageWidget = WinQt::WidgetOf(page->GetSafeHwnd());
        // A page keeps at least its template's size: the sheet grows to the largest.
        pageWidget->setMinimumSize(pageWidget->size());
        tabs->addTab(pageWidget, page->GetWindowTextW().ToQString());
    }
    widget->adjustSize();
    QObject::connect(tabs, &QTabWidget::currentChanged, [this](int index) { TabChosen(index); });
    UpdateApplyButton();
    active = -1;
    SetActivePage(std::clamp(start, 0, std::max(GetPageCount() - 1, 0)));
    return true;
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

void CPropertyPage::SetModified(bool changed)
{
    modified = changed;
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
    if (QDialogButtonBox* buttons = buttonsOf(GetSafeHwnd())) {
        buttons->button(QDialogButtonBox::Apply)->setEnabled(IsAnyPageModified());
    }
}

bool CPropertySheet::OnApply()
{
    if (CPropertyPage* current = GetActivePage(); current != nullptr && !current->OnKillActive()) {
        return false;
    }
    for (CPropertyPage* page : pages) {
        if (!page->OnApply()) {
            return false;
        }
    }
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
