// The base of the program's property pages.
#include "ZentPropertyPage.h"

#include "wex/Frame.h"

WEX_BEGIN_MESSAGE_MAP(CZentPropertyPage, WEX::CPropertyPage)
    WEX::OnMessage<&WEX::CFrameWindow::OnHelpInfo>(WM_HELP),
WEX_END_MESSAGE_MAP()

CZentPropertyPage::CZentPropertyPage(const KV::CUnicodeString& templateName) : WEX::CPropertyPage(templateName) {}

CZentPropertyPage::~CZentPropertyPage() = default;

bool CZentPropertyPage::OnInitDialog()
{
    if (ReadOnly) {
        MakeReadOnly();
    }
    return WEX::CPropertyPage::OnInitDialog();
}

bool CZentPropertyPage::OnSetActive()
{
    if (!WEX::CPropertyPage::OnSetActive()) {
        return false;
    }
    // Loads only after the base class has accepted the activation.
    if (ExchangeOnActivation) {
        LoadData();
    }
    return true;
}

bool CZentPropertyPage::OnKillActive()
{
    // With exchange on, the result of SaveData stands in for the base class's handler, which is
    // then not called.
    return ExchangeOnActivation ? SaveData() : WEX::CPropertyPage::OnKillActive();
}

void CZentPropertyPage::MakeReadOnly()
{
    // Runs before the loop, so that controls it enables are still disabled afterwards.
    DoUpdateUI();
    for (HWND child = GetWindow(GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // Static labels usually share the id -1; they are skipped and do not turn grey, and
        // GetDlgItem could not tell them apart.
        if (const int id = ::GetDlgCtrlID(child); id != -1) {
            MakeControlReadOnly(id);
        }
    }
}

void CZentPropertyPage::MakeControlReadOnly(int id)
{
    HWND control = GetDlgItem(id);
    const KV::CUnicodeString className = WEX::GetClassNameW(control);
    // Window class names ignore case. A read-only edit still lets its text be selected, scrolled
    // and copied, which a disabled one would not.
    if (className.CmpNoCase(u"EDIT") == 0) {
        ::SendMessageW(control, EM_SETREADONLY, TRUE, 0);
    } else if (className.CmpNoCase(u"LISTBOX") != 0 && className.CmpNoCase(u"SysListView32") != 0) {
        ::EnableWindow(control, FALSE);
    }
}

// Copies the state at the time of the call; when the other control changes later, it must be
// called again.
void CZentPropertyPage::EnableLike(int id, int otherId)
{
    ::EnableWindow(GetDlgItem(id), ::IsWindowEnabled(GetDlgItem(otherId)));
}
