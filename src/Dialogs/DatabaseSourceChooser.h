#pragma once
// The dialogs through which the user chooses a record source for database
// printing: the open-file dialog for a text file, a connection dialog of our
// own (an SQLite file, a PostgreSQL server, or an ODBC connection string),
// the table picker, and the password question, which shows the source with
// its password masked and takes the password in a masked edit.
#include "DatabasePrinter/DatabaseReader.h"
#include "wex/Dialog.h"

// "IDD_VM_DATABASE_CONNECTION": one of three kinds, each with its own fields;
// the result is a connection string as the database layer takes it.
class CDatabaseConnectionDialog : public WEX::CDialog {
public:
    static constexpr int IdSqlite = 1501;
    static constexpr int IdPostgres = 1502;
    static constexpr int IdOdbc = 1503;
    static constexpr int IdFile = 1504;
    static constexpr int IdBrowse = 1505;
    static constexpr int IdHost = 1506;
    static constexpr int IdPort = 1507;
    static constexpr int IdDatabase = 1508;
    static constexpr int IdUser = 1509;
    static constexpr int IdOdbcString = 1510;

    explicit CDatabaseConnectionDialog(HWND parent);

    INT_PTR DoModal() { return WEX::CDialog::DoModal(parentWindow); }
    // After OK.
    KV::CUnicodeString GetConnectionString() const;

    bool OnInitDialog() override;
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    void DoUpdateUI() override;
    void OnBrowse();

    WEX_DECLARE_MESSAGE_MAP()

    int Kind = 0; // 0 SQLite, 1 PostgreSQL, 2 ODBC
    KV::CUnicodeString File;
    KV::CUnicodeString Host;
    KV::CUnicodeString Port;
    KV::CUnicodeString Database;
    KV::CUnicodeString User;
    KV::CUnicodeString OdbcString;

private:
    HWND parentWindow;
};

// Registers the program's chooser (once; later calls do nothing).
void RegisterDatabaseSourceChooser();
