#pragma once
// How a published form leaves the program as an interactive PDF form: the
// distribution wizard (send type, then response buttons), the response
// buttons as a dialog of their own (before a plain PDF export), and the checks
// of what the user types: upload addresses, e-mail addresses and local paths.
//
// The wizard and the dialog edit only the shell's two settings records and
// the PDF file name; each page stores its data when it is left by Next, Back
// or Finish, so nothing is stored before a whole page is valid.
#include "Frame/DistributionCommands.h"
#include "Frame/SettingsShell.h"
#include "wex/Dialog.h"

// JoinUrlPath (the upload address of a file) is the distribution's, in
// Frame/DistributionCommands.h.
// Splits an upload address by libcurl's parts into the base (the address
// with the folder of its path, its query kept) and the file name, the last
// segment of the path with its %XX escapes decoded (as JoinUrlPath wrote
// them); JoinUrlPath(base, name) names the same target. False (both left
// empty) unless libcurl reads it as an http, https, ftp or ftps address with
// a host and a non-empty file name: "http://server" and "http://h/p/" are
// refused.
bool SplitUrlPath(const KV::CUnicodeString& url, KV::CUnicodeString& base, KV::CUnicodeString& name);
// One "@" between non-empty parts, and a "." after it that neither follows
// it at once nor ends the address.
bool IsValidEmailAddress(const KV::CUnicodeString& address);
// An absolute path of a file (no empty name, no NUL) whose nearest existing
// folder is writable.
bool IsValidLocalPath(const KV::CUnicodeString& path);

// The response buttons' controls, shared by the wizard page and the dialog.
struct CResponseTypeIds {
    static constexpr int HasEmailButton = 1281;
    static constexpr int HasHttpButton = 1282;
    static constexpr int HasClearButton = 1283;
    static constexpr int EmailAddress = 1284;
    static constexpr int SubmitUrl = 1285;
    static constexpr int EmailButtonText = 1286;
    static constexpr int HttpButtonText = 1287;
    static constexpr int ClearButtonText = 1288;
    static constexpr int ButtonsPosition = 1401;
};

// The response buttons' settings in a plain modal dialog (template
// "IDD_VM_DISTRIBUTION_RESPONSE_TYPES"): every edit stays editable.
class CFormDistributionResponseDialog : public WEX::CDialog {
public:
    // A null record is an internal error.
    CFormDistributionResponseDialog(HWND parent, CPdfFormButtonSettings* settings);

    // IDOK when the user confirmed and the settings were stored.
    INT_PTR DoModal() { return WEX::CDialog::DoModal(parent); }

    bool OnInitDialog() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;

private:
    CPdfFormButtonSettings* settings;
    HWND parent;
};

// The exchange of the response buttons' controls with the record, and its
// checks of the texts as typed (used by the dialog and the wizard's page).
void ExchangeResponseTypes(WEX::CDataExchange& exchange, CPdfFormButtonSettings& settings);
// Fills the buttons position list with its three positions.
void FillButtonsPositions(HWND list);
