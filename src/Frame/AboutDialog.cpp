// The about box.
#include "AboutDialog.h"

#include "VelmoraApp.h"

#include "kv/Errors.h"

namespace {

// Fills the about box's controls with texts from the application object once, when the dialog is
// initialised, and hands a press of the system-information button back to that object. The message
// map ties the button's id to OnSystemInfo, and the same id is used to enable or disable the
// button.
const KV::CMessage MsgVersionInfo("MSG_KF_VERSION_INFO");

constexpr int IDC_ABOUT_LEGAL = 800;
constexpr int IDC_ABOUT_USER = 801;
constexpr int IDC_ABOUT_COMPANY = 802;
constexpr int IDC_ABOUT_TITLE = 804;
constexpr int IDC_ABOUT_VERSION = 805;
constexpr int IDC_ABOUT_EXTRA = 807;
constexpr UINT IDC_ABOUT_SYSINFO = 1396;

void setText(HWND dialog, int id, const KV::CUnicodeString& text)
{
    SetDlgItemTextW(dialog, id, text.Ptr());
}

} // namespace

WEX_BEGIN_MESSAGE_MAP(CAboutDialog, WEX::CDialog)
    WEX::OnCommand<&CAboutDialog::OnSystemInfo>(IDC_ABOUT_SYSINFO),
WEX_END_MESSAGE_MAP()

CAboutDialog::CAboutDialog() : WEX::CDialog(u"IDD_VM_ABOUT") {}

bool CAboutDialog::OnInitDialog()
{
    // The controls are reached by id through the dialog's window, so the texts are set here: in
    // the constructor there is no window yet.
    WEX::CDialog::OnInitDialog();
    const CVelmoraApp* app = GetVelmoraApp();
    const HWND dialog = GetSafeHwnd();
    // The message text is a pattern, completed with the version number and the part number suffix.
    setText(dialog, IDC_ABOUT_VERSION,
        KV::SubstParam(MsgVersionInfo.UnicodeStr(), u"10.0.2.1134", app->GetPartNumberSuffix()));
    // An empty customised line keeps the template's own.
    const KV::CUnicodeString legal = app->GetCustomAboutText();
    if (!legal.IsEmpty()) {
        setText(dialog, IDC_ABOUT_LEGAL, legal);
    }
    setText(dialog, IDC_ABOUT_USER, app->GetRegisteredUser());
    setText(dialog, IDC_ABOUT_COMPANY, app->GetRegisteredCompany());
    setText(dialog, IDC_ABOUT_EXTRA, app->GetAboutExtraText());
    setText(dialog, IDC_ABOUT_TITLE, app->GetFullTitle());
    // The system-information tool is a separate program that may not be
    // installed; without it the button would do nothing.
    if (HWND button = ::GetDlgItem(dialog, static_cast<int>(IDC_ABOUT_SYSINFO))) {
        ::EnableWindow(button, app->HasSystemInfoTool() ? TRUE : FALSE);
    }
    return true;
}

void CAboutDialog::OnSystemInfo()
{
    GetVelmoraApp()->RunSystemInfoTool(GetSafeHwnd());
}
