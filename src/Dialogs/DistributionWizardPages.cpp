// The distribution wizard's pages (DistributionWizardPages.h).
#include "Dialogs/DistributionWizardPages.h"

#include "Dialogs/Elements/WizardControls.h"
#include "Frame/MainFrame.h"
#include "Shared/WizardTitleFont.h"
#include "Frame/VelmoraApp.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "net/Upload.h"
#include "wex/FileDialog.h"

#include <climits>

namespace {

// Asks in two wizard pages how a PDF form is to be sent and which response buttons it carries, and
// writes the answers through pointers the caller passed in. The wizard owns both pages as members.
// Next, Back and Finish call SaveData first; Next and Back then switch pages through ActivatePage,
// which finds the target by its template name, and only when the save succeeded. Clicks on radio
// buttons and check boxes just run UpdateControls, which reads the state from the windows and
// stores nothing. The send type page does its own checks in DoDataExchange, while the response
// page hands its exchange to ExchangeResponseTypes.
const KV::CMessage MsgWizardCaption("MSG_VM_DISTRIBUTION_WIZARD_CAPTION");
const KV::CMessage MsgLocalPathEmpty("MSG_VM_SAVE_LOCAL_PATH_IS_EMPTY");
const KV::CMessage MsgLocalPathInvalid("MSG_VM_SAVE_LOCAL_PATH_IS_INVALID");
const KV::CMessage MsgCreateFolder("MSG_VM_DIR_NOT_EXISTS_CREATE_QUESTION");
const KV::CMessage MsgOverwrite("MSG_VM_FILE_EXISTS_OVERWRITE_QUESTION");
const KV::CMessage MsgRemoteUrlEmpty("MSG_VM_SAVE_REMOTE_URL_IS_EMPTY");
const KV::CMessage MsgRemoteUrlInvalid("MSG_VM_SAVE_REMOTE_URL_IS_INVALID");
const KV::CMessage MsgRemoteUrlHoldsLogin("MSG_VM_SAVE_REMOTE_URL_HOLDS_LOGIN");
const KV::CMessage MsgRemoteUrlHoldsAt("MSG_VM_SAVE_REMOTE_URL_HOLDS_AT");
const KV::CMessage MsgPdfFormat("MSG_IMG_PDF_FORMAT");
const KV::CMessage MsgPdfFormDescription("MSG_VM_PDF_FORM_FORMAT_DESCRIPTION");
const KV::CMessage MsgExportToPdfCaption("MSG_VM_EXPORT_TO_PDF_CAPTION");

// Each template name has two uses: it is passed to the page's constructor, and it is the key by
// which the other page finds this one in ActivatePage. Both uses must keep the same constant.
constexpr const char16_t* SendTypeTemplate = u"IDD_VM_DISTRIBUTION_WIZARD_EDOCUMENT_SEND_TYPE";
constexpr const char16_t* ResponseTypesTemplate = u"IDD_VM_DISTRIBUTION_WIZARD_EDOCUMENT_RESPONSE_TYPES";

bool buttonChecked(HWND dialog, int id)
{
    return ::SendMessageW(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Callers rely on this not returning: the code after a refusal takes the refused case as excluded,
// such as an empty path before IsValidLocalPath. PrepareCtrl comes before Fail so that the failure
// is tied to the control with the bad text.
[[noreturn]] void refuseOn(WEX::CDataExchange& exchange, int id, const KV::CMessage& message,
    const KV::CUnicodeString& parameter = KV::CUnicodeString())
{
    exchange.PrepareCtrl(id);
    WEX::MessageBox(KV::SubstParam(message.UnicodeStr(), parameter), MB_OK | MB_ICONWARNING);
    exchange.Fail();
}

// Yes goes on; anything else fails the exchange on the control.
void askOn(WEX::CDataExchange& exchange, int id, const KV::CMessage& question, const KV::CUnicodeString& parameter)
{
    // A Yes only lets the exchange go on; no folder is created and no file is touched here.
    if (WEX::MessageBox(KV::SubstParam(question.UnicodeStr(), parameter), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        exchange.PrepareCtrl(id);
        exchange.Fail();
    }
}

// The folder part of a path without its closing "/".
KV::CUnicodeString folderOf(const KV::CUnicodeString& path)
{
    // With a folder part of "/home/a/" the loop gives "/home/a". The length test keeps the root
    // folder "/" from becoming an empty name.
    KV::CUnicodeString folder = KV::FileSystem::GetDrivePath(path);
    while (folder.Length() > 1 && folder[folder.Length() - 1] == u'/') {
        folder = folder.Left(folder.Length() - 1);
    }
    return folder;
}

} // namespace

// ----- Page base ----------------------------------------------------------------------------

CFormDistributionPage::CFormDistributionPage(const KV::CUnicodeString& templateName)
    : WEX::CPropertyPage(templateName)
{
}

// Members are destroyed in reverse order of declaration, which would free pictureBitmap before the
// picture that shows it, hence the explicit resets. The window is destroyed only if it still
// exists, as the page may be deleted without ever having been shown.
CFormDistributionPage::~CFormDistributionPage()
{
    // The picture goes before its bitmap, the controls before their fonts.
    if (picture != nullptr && picture->GetSafeHwnd() != nullptr) {
        picture->DestroyWindow();
    }
    picture.reset();
    pictureBitmap.reset();
}

// Needs the page's window and its controls, so it can run no earlier than OnInitDialog. The title
// and the picture's placeholder are required, but a header bitmap that fails to load just leaves
// the picture empty.
void CFormDistributionPage::decorate()
{
    HWND title = GetDlgItem(IdTitle);
    KV_ASSERT(title != nullptr);
    titleFont = std::make_unique<CWizardTitleFont>(title, true);
    picture = std::make_unique<CBitmapCtrl>();
    KV_ASSERT(picture->CreateInPlace(GetSafeHwnd(), IdPicture));
    pictureBitmap = std::make_unique<WEX::CBitmap>();
    if (pictureBitmap->LoadBitmapW(HeaderBitmap)) {
        picture->SetBitmap(pictureBitmap.get());
    }
    picture->Invalidate(true);
    picture->UpdateWindow();
}

void CFormDistributionPage::SetHeavyCaption(int id)
{
    HWND control = GetDlgItem(id);
    KV_ASSERT(control != nullptr);
    // The font object is kept in the page's list because it has to last as long as the control
    // uses it. The false asks for a heavy caption without the enlargement the title gets.
    fonts.push_back(std::make_unique<CWizardTitleFont>(control, false));
}

bool CFormDistributionPage::OnInitDialog()
{
    decorate();
    const bool result = WEX::CPropertyPage::OnInitDialog();
    // Set only after the base class has finished, so IsInitialized still answers false to code
    // that runs during the initialization. It is set whatever the base class returned.
    initialized = true;
    return result;
}

void CFormDistributionPage::ActivatePage(const KV::CUnicodeString& templateName)
{
    WEX::CPropertySheet* sheet = GetSheet();
    KV_ASSERT(sheet != nullptr);
    CPropertyPage* page = sheet->FindPage(templateName);
    KV_ASSERT(page != nullptr);
    // SetActivePage is called with an index while FindPage gives a pointer, so the index is looked
    // up. In this wizard the send type page is 0 and the response types page is 1, the order of
    // the AddPage calls.
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
        if (sheet->GetPage(i) == page) {
            sheet->SetActivePage(i);
            return;
        }
    }
}

// ----- Send type page -----------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFormDistributionSendTypePage, CFormDistributionPage)
WEX::OnControl<&CFormDistributionSendTypePage::OnTypeClicked>(BN_CLICKED, CFormDistributionSendTypePage::IdEmail),
    WEX::OnControl<&CFormDistributionSendTypePage::OnTypeClicked>(BN_CLICKED, CFormDistributionSendTypePage::IdRemote),
    WEX::OnControl<&CFormDistributionSendTypePage::OnTypeClicked>(BN_CLICKED, CFormDistributionSendTypePage::IdLocal),
    WEX::OnControl<&CFormDistributionSendTypePage::OnBrowse>(BN_CLICKED, CFormDistributionSendTypePage::IdBrowse),
    WEX::OnControl<&CFormDistributionSendTypePage::OnPrint>(BN_CLICKED, CFormDistributionSendTypePage::IdPrint),
WEX_END_MESSAGE_MAP()

CFormDistributionSendTypePage::CFormDistributionSendTypePage(
    CPdfFormDistributionSettings* settings, KV::CUnicodeString* pdfFileName)
    : CFormDistributionPage(SendTypeTemplate), settings(settings), pdfFileName(pdfFileName)
{
    // The page keeps both pointers without owning them, so the records must outlive it. The two
    // full texts are built here from the stored folder or base address and the shared file name;
    // from then on they are edited separately, and a new name typed in one does not change the
    // other.
    KV_ASSERT(settings != nullptr && pdfFileName != nullptr);
    remoteUrl = JoinUrlPath(settings->RemotePath, *pdfFileName);
    localFilePath = KV::FileSystem::MergeName(settings->LocalPath, *pdfFileName);
}

bool CFormDistributionSendTypePage::OnInitDialog()
{
    SetHeavyCaption(IdHeading);
    return CFormDistributionPage::OnInitDialog();
}

bool CFormDistributionSendTypePage::OnSetActive()
{
    if (WEX::CPropertySheet* sheet = GetSheet()) {
        sheet->SetWizardButtons(WEX::PSWIZB_NEXT);
    }
    const bool result = CFormDistributionPage::OnSetActive();
    // Runs after the base class's activation so that the boxes follow the radio buttons as they
    // stand then, also when the user comes back from the second page.
    UpdateControls();
    return result;
}

void CFormDistributionSendTypePage::UpdateControls()
{
    const bool remote = buttonChecked(GetSafeHwnd(), IdRemote);
    ::EnableWindow(GetDlgItem(IdRemoteUrl), remote ? TRUE : FALSE);
    ::EnableWindow(GetDlgItem(IdRemoteUrlLabel), remote ? TRUE : FALSE);
    ::EnableWindow(GetDlgItem(IdLocalPath), buttonChecked(GetSafeHwnd(), IdLocal) ? TRUE : FALSE);
}

// The page switch has already been made by ActivatePage, or must not happen because SaveData
// failed. The -1 therefore tells the sheet in both cases not to move by itself.
LRESULT CFormDistributionSendTypePage::OnWizardNext()
{
    if (SaveData()) {
        ActivatePage(ResponseTypesTemplate);
    }
    return -1;
}

void CFormDistributionSendTypePage::DoDataExchange(WEX::CDataExchange& exchange)
{
    // The radio group is exchanged through a local copy, so the record keeps its old type until
    // the saving step. The value is the button's place in the group: 0 for e-mail, 1 for upload, 2
    // for a local file.
    int type = settings->Type;
    exchange.Radio(IdEmail, type);
    // Both texts are exchanged whatever the type, with a lower limit of 0, so an empty box is no
    // error here. Emptiness is refused further down, and only for the chosen type.
    exchange.Text(IdRemoteUrl, remoteUrl, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IdLocalPath, localFilePath, 0, INT_MAX, WEX::TM_Both);
    HWND page = GetSafeHwnd();
    if (exchange.IsValidating()) {
        if (buttonChecked(page, IdLocal)) {
            const KV::CUnicodeString path = WEX::WindowText(GetDlgItem(IdLocalPath));
            if (path.IsEmpty()) {
                refuseOn(exchange, IdLocalPath, MsgLocalPathEmpty);
            }
            if (!IsValidLocalPath(path)) {
                refuseOn(exchange, IdLocalPath, MsgLocalPathInvalid, path);
            }
            // At most one question is asked, since a file cannot exist in a missing folder. For
            // "/home/a/new/form.pdf" with only "/home/a" present and writable, IsValidLocalPath
            // passes and the user is asked about "/home/a/new"; if that folder exists, the
            // question is about overwriting the file.
            const KV::CUnicodeString folder = folderOf(path);
            if (!KV::FileSystem::DirExists(folder)) {
                askOn(exchange, IdLocalPath, MsgCreateFolder, folder);
            } else if (KV::FileSystem::FileExists(path)) {
                askOn(exchange, IdLocalPath, MsgOverwrite, path);
            }
        }
        if (buttonChecked(page, IdRemote)) {
            // What will be stored is checked: the text as typed would let
            // "http://server/ " pass here and fail an assertion once trimmed
            // and stored.
            KV::CUnicodeString url = WEX::WindowText(GetDlgItem(IdRemoteUrl));
            url.Trim();
            if (url.IsEmpty()) {
                refuseOn(exchange, IdRemoteUrl, MsgRemoteUrlEmpty);
            }
            // A login in the address is refused before anything shows the
            // address: it would be stored in the settings file and shown whole
            // by later messages. Logins come from ~/.netrc. A "@" that libcurl
            // reads in no login (a name's, or the rest of a password holding
            // "/", "?" or "#") is refused too, with how to write a name's.
            const std::string typed = url.ToUtf8();
            // These two refusals pass no parameter, so the address is not repeated in their
            // messages. Only the last refusal below shows it, and by then both tests have let it
            // through; keep that order.
            if (Net::HasStrayAt(typed)) {
                refuseOn(exchange, IdRemoteUrl, MsgRemoteUrlHoldsAt);
            }
            if (Net::HasLogin(typed)) {
                refuseOn(exchange, IdRemoteUrl, MsgRemoteUrlHoldsLogin);
            }
            // An address without scheme, host or file name is refused here,
            // rather than cut into a base and a name that upload nowhere.
            KV::CUnicodeString base;
            // Both parts are thrown away after the check; the saving step splits remoteUrl again.
            KV::CUnicodeString name;
            if (!SplitUrlPath(url, base, name)) {
                refuseOn(exchange, IdRemoteUrl, MsgRemoteUrlInvalid, url);
            }
        }
    }
    // Only the chosen type's target is stored. E-mail (0) changes neither path nor the file name,
    // so the earlier upload address and local folder stay in the record for the next time.
    if (exchange.IsSaving()) {
        settings->Type = type;
        if (type == 1) {
            KV::CUnicodeString base;
            KV::CUnicodeString name;
            // The split itself is done inside the assertion, and base and name are filled by it.
            // It is expected to succeed because validation has split the same trimmed address
            // before.
            KV_ASSERT(SplitUrlPath(remoteUrl, base, name));
            settings->RemotePath = base;
            *pdfFileName = name;
        } else if (type == 2) {
            // For "/home/a/form.pdf" the folder part goes to LocalPath and "form.pdf" to the
            // shared file name; the constructor merges the two again when the wizard is next made.
            settings->LocalPath = KV::FileSystem::GetDrivePath(localFilePath);
            *pdfFileName = KV::FileSystem::GetNameExt(localFilePath);
        }
    }
}

void CFormDistributionSendTypePage::OnBrowse()
{
    const KV::CUnicodeString extension = MsgPdfFormat.UnicodeStr();
    WEX::CFileDialogContext context;
    WEX::CFileDialogFormat format;
    // The format's name ("PDF") is the extension; names on Linux are
    // case-sensitive and PDF files end in ".pdf".
    format.DefaultExtension = KV::CUnicodeString::FromQString(extension.ToQString().toLower());
    format.Masks = KV::CUnicodeString(u"*.") + format.DefaultExtension;
    format.Description = KV::SubstParam(MsgPdfFormDescription.UnicodeStr(), extension);
    context.Entries.Add(format);
    context.SelectedIndex = 0;
    // The dialog starts from what the box shows now, which may be an edit not yet stored.
    const KV::CUnicodeString current = WEX::WindowText(GetDlgItem(IdLocalPath));
    context.Folder = KV::FileSystem::GetDrivePath(current);
    context.FileName = KV::FileSystem::GetNameExt(current);
    // OFN_OVERWRITEPROMPT is left out because DoDataExchange asks about an existing file on Next.
    // The chosen path only goes into the box and passes the same checks there as a typed one.
    WEX::CFileDialog dialog(context, OFN_HIDEREADONLY | OFN_NOREADONLYRETURN | OFN_EXPLORER | OFN_ENABLESIZING,
        MsgExportToPdfCaption.UnicodeStr(), KV::CUnicodeString(), GetSafeHwnd());
    if (dialog.DoModal() == IDOK) {
        ::SetWindowTextW(GetDlgItem(IdLocalPath), dialog.GetPathName().Ptr());
    }
}

void CFormDistributionSendTypePage::OnPrint()
{
    // As the main window's direct print (40180); the wizard stays open.
    if (CVelmoraApp* app = GetVelmoraApp()) {
        app->GetMainFrame().PrintForm(false);
    }
}

// ----- Response types page ------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFormDistributionResponseTypesPage, CFormDistributionPage)
WEX::OnControl<&CFormDistributionResponseTypesPage::OnButtonClicked>(BN_CLICKED, CResponseTypeIds::HasEmailButton),
    WEX::OnControl<&CFormDistributionResponseTypesPage::OnButtonClicked>(BN_CLICKED, CResponseTypeIds::HasHttpButton),
    WEX::OnControl<&CFormDistributionResponseTypesPage::OnButtonClicked>(BN_CLICKED, CResponseTypeIds::HasClearButton),
WEX_END_MESSAGE_MAP()

CFormDistributionResponseTypesPage::CFormDistributionResponseTypesPage(CPdfFormButtonSettings* settings)
    : CFormDistributionPage(ResponseTypesTemplate), settings(settings)
{
    KV_ASSERT(settings != nullptr);
}

bool CFormDistributionResponseTypesPage::OnInitDialog()
{
    SetHeavyCaption(CResponseTypeIds::HasEmailButton);
    SetHeavyCaption(CResponseTypeIds::HasHttpButton);
    SetHeavyCaption(CResponseTypeIds::HasClearButton);
    // The list gets its entries before the base class's initialization, so that a position
    // selected during it finds its entry. UpdateControls comes last because it reads the check
    // boxes.
    FillButtonsPositions(GetDlgItem(CResponseTypeIds::ButtonsPosition));
    const bool result = CFormDistributionPage::OnInitDialog();
    UpdateControls();
    return result;
}

bool CFormDistributionResponseTypesPage::OnSetActive()
{
    if (WEX::CPropertySheet* sheet = GetSheet()) {
        sheet->SetWizardButtons(WEX::PSWIZB_BACK | WEX::PSWIZB_FINISH);
    }
    return CFormDistributionPage::OnSetActive();
}

void CFormDistributionResponseTypesPage::UpdateControls()
{
    using Ids = CResponseTypeIds;
    HWND page = GetSafeHwnd();
    const bool email = buttonChecked(page, Ids::HasEmailButton);
    const bool http = buttonChecked(page, Ids::HasHttpButton);
    const bool clear = buttonChecked(page, Ids::HasClearButton);
    // The flag says whether the button is on, so it is turned round for the message: on sends
    // FALSE and makes the box editable. Read-only boxes, unlike disabled ones, still let their
    // text be selected and copied.
    auto readOnly = [&](int id, bool on) { ::SendMessageW(GetDlgItem(id), EM_SETREADONLY, on ? FALSE : TRUE, 0); };
    readOnly(Ids::EmailAddress, email);
    readOnly(Ids::EmailButtonText, email);
    readOnly(Ids::SubmitUrl, http);
    readOnly(Ids::HttpButtonText, http);
    readOnly(Ids::ClearButtonText, clear);
    ::EnableWindow(GetDlgItem(Ids::ButtonsPosition), email || http || clear ? TRUE : FALSE);
}

// Going back also checks and stores this page, so a wrong text here keeps the user on it. As in
// OnWizardNext, -1 leaves the switch to ActivatePage.
LRESULT CFormDistributionResponseTypesPage::OnWizardBack()
{
    if (SaveData()) {
        ActivatePage(SendTypeTemplate);
    }
    return -1;
}

bool CFormDistributionResponseTypesPage::OnWizardFinish()
{
    // False keeps the wizard open. Only this page needs saving, because the send type page had to
    // store its data before Next led here.
    return SaveData();
}

void CFormDistributionResponseTypesPage::DoDataExchange(WEX::CDataExchange& exchange)
{
    ExchangeResponseTypes(exchange, *settings);
}

// ----- Wizard -------------------------------------------------------------------------------

CFormDistributionWizard::CFormDistributionWizard(CPdfFormButtonSettings* responseSettings,
    CPdfFormDistributionSettings* sendSettings, KV::CUnicodeString* pdfFileName)
    : WEX::CPropertySheet(MsgWizardCaption.UnicodeStr()), sendTypePage(sendSettings, pdfFileName),
      responseTypesPage(responseSettings)
{
    SetWizardMode();
    // The sheet gets the addresses of members, so the pages live exactly as long as the wizard.
    // The first one added is the one the wizard starts with.
    AddPage(&sendTypePage);
    AddPage(&responseTypesPage);
}
