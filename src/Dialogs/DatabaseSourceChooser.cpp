// The program's choosing of record sources (see DatabaseSourceChooser.h).
#include "Dialogs/DatabaseSourceChooser.h"

#include "Dialogs/SelectDatabaseTableDialog.h"
#include "ado/ConnectionString.h"
#include "kv/Errors.h"
#include "wex/FileDialog.h"
#include "win/WinControls.h"

namespace {

// Puts the questions about a record source to the user as modal dialogs and hands the answers back
// through the chooser interface. Each question returns false when its dialog is not confirmed, and
// its output argument is written only after OK. The connection dialog keeps its fields as members
// that data exchange fills, and turns them into one connection string according to the chosen
// kind. Its Browse button comes back to the registered chooser for the file, so it does nothing
// until registration has run.
const KV::CMessage MsgDatabaseFileType("MSG_VM_DATABASE_SQLITE_FILE_FORMAT_NAME");
const KV::CMessage MsgSecretLabel("MSG_VM_DATABASE_SECRET_LABEL");

// "IDD_VM_DATABASE_PASSWORD": the source (secrets masked) and a masked edit,
// labelled with the secret's key when it is not the login password.
class CDatabasePasswordDialog : public WEX::CDialog {
public:
    static constexpr int IdSource = 1511;
    static constexpr int IdPassword = 1512;
    static constexpr int IdLabel = 1513;

    CDatabasePasswordDialog(const KV::CUnicodeString& maskedSource, const KV::CUnicodeString& key)
        : WEX::CDialog(u"IDD_VM_DATABASE_PASSWORD"), source(maskedSource), key(key)
    {
    }
    bool OnInitDialog() override
    {
        ::SetWindowTextW(GetDlgItem(IdSource), source.Ptr());
        // An empty key stands for the login password and leaves the label as the template has it.
        if (!key.IsEmpty()) {
            ::SetWindowTextW(GetDlgItem(IdLabel), KV::SubstParam(MsgSecretLabel.UnicodeStr(), key).Ptr());
        }
        return WEX::CDialog::OnInitDialog();
    }
    void DoDataExchange(WEX::CDataExchange& exchange) override { exchange.Text(IdPassword, Password); }

    KV::CUnicodeString Password;

private:
    KV::CUnicodeString source;
    KV::CUnicodeString key;
};

class CProgramSourceChooser : public IDatabaseSourceChooser {
public:
    bool ChooseTextFile(HWND parent, const KV::CUnicodeString& title, const KV::CArray<CSourceFileType>& types,
        const KV::CUnicodeString& folder, KV::CUnicodeString& path) override
    {
        WEX::CFileDialogContext context;
        for (const CSourceFileType& type : types) {
            WEX::CFileDialogFormat format;
            // The id is the count before the entry is added, so ids run 0, 1, 2 in the order of
            // the types.
            format.Id = context.Entries.Size();
            format.Description = type.Name;
            // The extension comes without its dot: "sqlite" gives the mask "*.sqlite".
            format.Masks = KV::CUnicodeString(u"*.") + type.Extension;
            format.DefaultExtension = type.Extension;
            context.Entries.Add(format);
        }
        // With no types there is no entry to select, hence -1.
        context.SelectedIndex = types.IsEmpty() ? -1 : 0;
        context.Folder = folder;
        WEX::CFileDialog dialog(context, OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, title,
            KV::CUnicodeString(), parent);
        if (dialog.DoModal() != IDOK) {
            return false;
        }
        path = dialog.GetPathName();
        return !path.IsEmpty();
    }

    bool BuildConnectionString(HWND parent, KV::CUnicodeString& connectionString) override
    {
        CDatabaseConnectionDialog dialog(parent);
        if (dialog.DoModal() != IDOK) {
            return false;
        }
        connectionString = dialog.GetConnectionString();
        return !connectionString.IsEmpty();
    }

    bool ChooseTable(HWND parent, const KV::CArray<KV::CUnicodeString>& tables, KV::CUnicodeString& table) override
    {
        CSelectDatabaseTableDialog dialog(parent, tables);
        if (dialog.DoModal() != IDOK) {
            return false;
        }
        table = dialog.GetSelectedName();
        return !table.IsEmpty();
    }

    bool AskPassword(const KV::CUnicodeString& maskedConnectionString, const KV::CUnicodeString& key,
        KV::CUnicodeString& password) override
    {
        CDatabasePasswordDialog dialog(maskedConnectionString, key);
        if (dialog.DoModal() != IDOK) {
            return false;
        }
        password = dialog.Password;
        // Unlike the other questions, an empty answer counts here: a blank password is passed on,
        // and only a dialog left without OK returns false.
        return true;
    }
};

} // namespace

WEX_BEGIN_MESSAGE_MAP(CDatabaseConnectionDialog, WEX::CDialog)
    WEX::OnControl<&CDatabaseConnectionDialog::OnBrowse>(BN_CLICKED, CDatabaseConnectionDialog::IdBrowse),
WEX_END_MESSAGE_MAP()

CDatabaseConnectionDialog::CDatabaseConnectionDialog(HWND parent)
    : WEX::CDialog(u"IDD_VM_DATABASE_CONNECTION"), parentWindow(parent)
{
}

bool CDatabaseConnectionDialog::OnInitDialog()
{
    return WEX::CDialog::OnInitDialog();
}

void CDatabaseConnectionDialog::DoDataExchange(WEX::CDataExchange& exchange)
{
    // Kind is the button's place in the group that starts at IdSqlite, so the order of the radio
    // buttons must match the cases in GetConnectionString.
    exchange.Radio(IdSqlite, Kind);
    exchange.Text(IdFile, File, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IdHost, Host, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IdPort, Port, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IdDatabase, Database, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IdUser, User, 0, INT_MAX, WEX::TM_Both);
    exchange.Text(IdOdbcString, OdbcString, 0, INT_MAX, WEX::TM_Both);
}

// Reads the controls and not the members, because the members change only at a data exchange and
// would lag behind what the user has just clicked or typed.
void CDatabaseConnectionDialog::DoUpdateUI()
{
    const auto checked = [this](int id) { return ::SendMessageW(GetDlgItem(id), BM_GETCHECK, 0, 0) == BST_CHECKED; };
    const bool sqlite = checked(IdSqlite);
    const bool postgres = checked(IdPostgres);
    const bool odbc = checked(IdOdbc);
    for (const int id : {IdFile, IdBrowse}) {
        ::EnableWindow(GetDlgItem(id), sqlite ? TRUE : FALSE);
    }
    for (const int id : {IdHost, IdPort, IdDatabase, IdUser}) {
        ::EnableWindow(GetDlgItem(id), postgres ? TRUE : FALSE);
    }
    ::EnableWindow(GetDlgItem(IdOdbcString), odbc ? TRUE : FALSE);
    const auto filled = [this](int id) { return ::GetWindowTextLengthW(GetDlgItem(id)) > 0; };
    // For PostgreSQL only the database name is required; host, port and user may stay blank, and
    // GetConnectionString then leaves them out.
    const bool complete = (sqlite && filled(IdFile)) || (postgres && filled(IdDatabase)) || (odbc && filled(IdOdbcString));
    ::EnableWindow(GetDlgItem(IDOK), complete ? TRUE : FALSE);
}

void CDatabaseConnectionDialog::OnBrowse()
{
    // Brings what is typed into the members first, because LoadData below rewrites the controls
    // from them; without this step, text typed since the last exchange would be lost.
    if (!SaveData()) {
        return;
    }
    KV::CArray<CSourceFileType> types;
    types.Add(CSourceFileType{MsgDatabaseFileType.UnicodeStr(), u"sqlite"});
    KV::CUnicodeString path;
    IDatabaseSourceChooser* chooser = GetDatabaseSourceChooser();
    // When the file dialog is cancelled, File and the controls stay as they are.
    if (chooser != nullptr && chooser->ChooseTextFile(GetSafeHwnd(), KV::CUnicodeString(), types, KV::CUnicodeString(), path)) {
        File = path;
        LoadData();
    }
}

// Builds the string from the members, so it reflects the last exchange and not the live controls.
// File and server values go through ConnectionStringValue, so that they can stand as values in a
// list of key=value pairs.
KV::CUnicodeString CDatabaseConnectionDialog::GetConnectionString() const
{
    switch (Kind) {
    case 0: return KV::CUnicodeString(u"Driver=QSQLITE;Database=") + ConnectionStringValue(File);
    case 1: {
        KV::CUnicodeString text(u"Driver=QPSQL");
        // Adds a pair only for a filled field. With host "db1", no port, database "forms" and user
        // "ann", and those plain words left unchanged by ConnectionStringValue, the result is
        // "Driver=QPSQL;Host=db1;Database=forms;User=ann".
        const auto add = [&text](const char16_t* key, const KV::CUnicodeString& value) {
            if (!value.IsEmpty()) {
                text += KV::CUnicodeString(u";") + key + KV::CUnicodeString(u"=") + ConnectionStringValue(value);
            }
        };
        add(u"Host", Host);
        add(u"Port", Port);
        add(u"Database", Database);
        add(u"User", User);
        return text;
    }
    // The user's text is already a whole connection string with its own separators, so it is not
    // passed through ConnectionStringValue.
    case 2: return OdbcString;
    default: return KV::CUnicodeString();
    }
}

void RegisterDatabaseSourceChooser()
{
    // Static because only its address is registered: the object must outlive this call, and a
    // repeated call passes the same address again.
    static CProgramSourceChooser chooser;
    SetDatabaseSourceChooser(&chooser);
}
