// The small pickers: select by type (its kinds as block-kind bits, OK only
// with a kind chosen), the filling template and the database table, and the
// templates of these dialogs holding every control the code uses.
#include "DialogsTestTools.h"

#include "Dialogs/DatabaseSourceChooser.h"
#include "Dialogs/FormPropertiesDialog.h"
#include "Dialogs/SampleLanguageDialog.h"
#include "Dialogs/SelectByTypeDlg.h"
#include "Dialogs/SelectDatabaseTableDialog.h"
#include "Dialogs/ShellDialogs.h"
#include "Dialogs/TableDialog.h"

#include "ado/AdoConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <memory>

namespace dialogstest {
namespace {

TEST(ShellDialogTemplates, EachLoadsByNameAndHoldsEveryControlTheCodeUses)
{
    // One row per template: its resource name, the control ids that must be found in it, and
    // whether its window has a sizing border.
    struct Entry {
        const char16_t* name;
        std::vector<int> ids;
        bool resizable;
    };
    const std::vector<Entry> templates = {
        {u"IDD_DLG_TABLE_SIZE", {1144, 1224, 1226, 1245, -1, IDOK, IDCANCEL}, true},
        {u"IDD_VM_FORM_PROPERTIES", {1140, 1141, 1142, 1143, 1144, IDOK, IDCANCEL}, true},
        {u"IDD_VM_SELECT_BY_TYPE_DLG", {1117, IDOK, IDCANCEL}, false},
        {u"IDD_VM_SELECT_FILLING_TEMPLATE", {1127, IDOK, IDCANCEL}, false},
        {u"IDD_VM_SELECT_DATABASE_TABLE_DIALOG", {1273, IDOK, IDCANCEL}, false},
    };
    // Loading templates leaves Qt's plugin folders, and what they serve, as they were.
    const QStringList pluginFolders = QCoreApplication::libraryPaths();
    const QList<QByteArray> imageFormats = QImageReader::supportedImageFormats();
    for (const Entry& entry : templates) {
        WEX::CDialog dialog(entry.name);
        // ASSERT stops the test when a template fails to load, since looking up controls needs a
        // window. The name is printed because all templates share this loop.
        ASSERT_TRUE(dialog.Create(nullptr)) << KV::CUnicodeString(entry.name).ToUtf8();
        for (const int id : entry.ids) {
            EXPECT_NE(GetDlgItem(dialog, id), nullptr) << KV::CUnicodeString(entry.name).ToUtf8() << " " << id;
        }
        EXPECT_EQ((dialog.GetStyle() & WS_THICKFRAME) != 0, entry.resizable);
    }
    EXPECT_EQ(QCoreApplication::libraryPaths(), pluginFolders);
    EXPECT_EQ(QImageReader::supportedImageFormats(), imageFormats);
    WEX::CDialog table(u"IDD_DLG_TABLE_SIZE");
    ASSERT_TRUE(table.Create(nullptr));
    // An id alone does not prove the right kind of control. List view and up-down messages mean
    // nothing to another window class, so three ids are checked by class as well.
    EXPECT_EQ(WEX::GetClassNameW(GetDlgItem(table, 1144)), KV::CUnicodeString(u"SysListView32"));
    EXPECT_EQ(WEX::GetClassNameW(GetDlgItem(table, 1226)), KV::CUnicodeString(UPDOWN_CLASSW));
    EXPECT_EQ(WEX::GetClassNameW(GetDlgItem(table, 1224)), KV::CUnicodeString(u"EDIT"));
}

struct PickerTest : testing::Test {
    PickerTest()
    {
        // The record of message boxes is shared between tests, so each test starts with an empty
        // one and with OK as the prepared answer.
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
    }
};

TEST_F(PickerTest, SelectByTypeNeedsAKindAndAnswersTheChosenKindsBits)
{
    CSelectByTypeDlg dialog(nullptr);
    ASSERT_TRUE(dialog.Create(nullptr));
    ShowWindow(dialog, SW_SHOW);
    const HWND list = GetDlgItem(dialog, CSelectByTypeDlg::IdKinds);
    EXPECT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 12);
    // The enabled state of OK is refreshed by DoUpdateUI, so the test calls it after each change
    // and before reading the state.
    dialog.DoUpdateUI();
    EXPECT_FALSE(Enabled(dialog, IDOK));
    // The checkmark (second) and the picture (ninth).
    SendMessageW(list, LB_SETSEL, TRUE, 1);
    SendMessageW(list, LB_SETSEL, TRUE, 8);
    dialog.DoUpdateUI();
    EXPECT_TRUE(Enabled(dialog, IDOK));
    Click(dialog, IDOK);
    // The mask joins the bits of the chosen items: index 1 gives 0x2 and index 8 gives 0x100.
    EXPECT_EQ(dialog.GetMask(), 0x2u | 0x100u);
    // The bit is stored as item data and cannot be worked out from the position: index 11 would
    // give 0x800, but the last kind holds 0x4000. Reordering the list must keep each kind with its
    // own data.
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 11, 0), 0x4000);
}

TEST_F(PickerTest, TheFillingTemplateOpensOnTheCallersChoiceAndAnswersTheChosenIndex)
{
    KV::CArray<CSampleLanguageDialog::TChoice> choices;
    for (const char16_t* name : {u"Blue", u"Green", u"Red", u"Grey"}) {
        choices.Add(CSampleLanguageDialog::TChoice(name, name));
    }
    {
        // The last argument is the zero-based index selected on opening, so 2 shows the third
        // choice. OK without a change must answer that same index.
        CSampleLanguageDialog dialog(choices, nullptr, 2);
        ASSERT_TRUE(dialog.Create(nullptr));
        EXPECT_EQ(Text(dialog, CSampleLanguageDialog::IdChoices), "Red");
        Click(dialog, IDOK);
        EXPECT_EQ(dialog.GetSelectedIndex(), 2);
        EXPECT_EQ(dialog.GetSelectedValue(), KV::CUnicodeString(u"Red"));
    }
    // Through the registered page dialogs: each name stands for its index.
    CPageDialogs pages;
    KV::CArray<KV::CUnicodeString> names;
    names.Add(u"One");
    names.Add(u"Two");
    names.Add(u"Three");
    int selected = 0;
    // The handler must be set before the call that opens the dialog, because a modal call does not
    // return until the dialog closes.
    OnNextModal([](HWND dialog) {
        // CB_SETCURSEL sends no selection-change notification to the parent, so the dialog has to
        // take its answer from the combo box itself.
        SendMessageW(GetDlgItem(dialog, CSampleLanguageDialog::IdChoices), CB_SETCURSEL, 1, 0);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(pages.RunFillingTemplateDialog(nullptr, names, selected));
    // The index goes in as the opening choice and comes back as the answer, here from 0 to 1.
    EXPECT_EQ(selected, 1);
    // No names: no dialog, nothing chosen.
    EXPECT_FALSE(pages.RunFillingTemplateDialog(nullptr, KV::CArray<KV::CUnicodeString>(), selected));
    // The constructor itself refuses an empty list. Callers have to test for it first, as the page
    // dialogs do above by returning false.
    EXPECT_EQ(ErrorOf([&] { CSampleLanguageDialog(KV::CArray<CSampleLanguageDialog::TChoice>(), nullptr, 0); }),
        "internal");
}

TEST_F(PickerTest, TheDatabaseTablePickerPreselectsTheFirstTable)
{
    KV::CArray<KV::CUnicodeString> tables;
    // The names are not in alphabetical order, so the checks below also show that the list keeps
    // the caller's order: sorted, Customers would be at index 0.
    tables.Add(u"Orders");
    tables.Add(u"Customers");
    {
        CSelectDatabaseTableDialog dialog(nullptr, tables);
        ASSERT_TRUE(dialog.Create(nullptr));
        // The first table is selected on opening, so OK has an answer even if the user touches
        // nothing.
        EXPECT_EQ(SendMessageW(GetDlgItem(dialog, CSelectDatabaseTableDialog::IdTables), LB_GETCURSEL, 0, 0), 0);
        Click(dialog, IDOK);
        EXPECT_EQ(dialog.GetSelectedName(), KV::CUnicodeString(u"Orders"));
    }
    {
        CSelectDatabaseTableDialog dialog(nullptr, tables);
        ASSERT_TRUE(dialog.Create(nullptr));
        SendMessageW(GetDlgItem(dialog, CSelectDatabaseTableDialog::IdTables), LB_SETCURSEL, 1, 0);
        Click(dialog, IDOK);
        // The answer is an index into the caller's array, read after OK has closed the choice.
        EXPECT_EQ(dialog.GetSelectedIndex(), 1);
    }
    KV::CArray<KV::CUnicodeString> one;
    one.Add(u"Only");
    // A single table leaves nothing to pick, and the constructor throws. The caller has to deal
    // with that case before it opens the picker.
    EXPECT_EQ(ErrorOf([&] { CSelectDatabaseTableDialog(nullptr, one); }), "internal");
}

// The connection dialog gives the strings the database layer takes; a value
// that holds ";" is braced, so that it cannot add pairs of its own; the
// registered chooser asks the password with the source masked.
TEST_F(PickerTest, TheConnectionDialogBuildsConnectionStringsTheDatabaseLayerOpens)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("people.sqlite"));
    // The temporary QFile closes at the end of the statement and leaves an empty file, which
    // SQLite opens as an empty database. The folder is removed when the QTemporaryDir goes out of
    // scope.
    QFile(file).open(QIODevice::WriteOnly);
    {
        CDatabaseConnectionDialog dialog(nullptr);
        ASSERT_TRUE(dialog.Create(nullptr));
        dialog.DoUpdateUI();
        EXPECT_FALSE(Enabled(dialog, IDOK)) << "no file named";
        // The dialog opens in file mode: the file field is usable and the server fields are
        // disabled until the other kind is chosen.
        EXPECT_TRUE(Enabled(dialog, CDatabaseConnectionDialog::IdFile));
        EXPECT_FALSE(Enabled(dialog, CDatabaseConnectionDialog::IdHost));
        SetWindowTextW(GetDlgItem(dialog, CDatabaseConnectionDialog::IdFile), KV::CUnicodeString::FromQString(file).Ptr());
        dialog.DoUpdateUI();
        EXPECT_TRUE(Enabled(dialog, IDOK));
        Click(dialog, IDOK);
        const KV::CUnicodeString connection = dialog.GetConnectionString();
        EXPECT_EQ(connection.ToQString(), QStringLiteral("Driver=QSQLITE;Database=") + file);
        CAdoConnection opened;
        // Opening the string with the database layer shows that the two agree on the format, which
        // the text comparison alone would not.
        opened.Open(connection);
        EXPECT_TRUE(opened.IsOpen());
    }
    {
        CDatabaseConnectionDialog dialog(nullptr);
        ASSERT_TRUE(dialog.Create(nullptr));
        // BM_CLICK acts like a real click and notifies the parent, so the dialog can switch to the
        // server fields. Setting the check state alone would send no notification.
        SendMessageW(GetDlgItem(dialog, CDatabaseConnectionDialog::IdPostgres), BM_CLICK, 0, 0);
        // A host that begins with a slash is a folder of Unix sockets to the PostgreSQL client
        // library, so the value must pass through unchanged.
        SetWindowTextW(GetDlgItem(dialog, CDatabaseConnectionDialog::IdHost), u"/run/postgresql");
        SetWindowTextW(GetDlgItem(dialog, CDatabaseConnectionDialog::IdPort), u"5433");
        SetWindowTextW(GetDlgItem(dialog, CDatabaseConnectionDialog::IdDatabase), u"orders;Driver=QSQLITE");
        SetWindowTextW(GetDlgItem(dialog, CDatabaseConnectionDialog::IdUser), u"clerk");
        dialog.DoUpdateUI();
        EXPECT_TRUE(Enabled(dialog, IDOK));
        Click(dialog, IDOK);
        // The pairs come in a fixed order, and just the value with a semicolon gets braces. No
        // password pair appears in the string.
        EXPECT_EQ(dialog.GetConnectionString().ToUtf8(),
            "Driver=QPSQL;Host=/run/postgresql;Port=5433;Database={orders;Driver=QSQLITE};User=clerk");
    }
    // Registration sets a process-wide chooser, which the last line of this test clears again so
    // that later tests do not find it.
    RegisterDatabaseSourceChooser();
    IDatabaseSourceChooser* chooser = GetDatabaseSourceChooser();
    ASSERT_NE(chooser, nullptr);
    OnNextModal([](HWND dialog) {
        EXPECT_EQ(Text(dialog, 1511), "Driver=QPSQL;Host=db;Pwd=***");
        SetWindowTextW(GetDlgItem(dialog, 1512), u"s3cret");
        EXPECT_NE(GetWindowLongW(GetDlgItem(dialog, 1512), GWL_STYLE) & ES_PASSWORD, 0) << "the password is masked";
        Click(dialog, IDOK);
    });
    KV::CUnicodeString password;
    // An empty key asks for the password itself. The source shown in the dialog is the masked text
    // passed in, and the typed value comes back in the last argument.
    EXPECT_TRUE(chooser->AskPassword(u"Driver=QPSQL;Host=db;Pwd=***", KV::CUnicodeString(), password));
    EXPECT_EQ(password.ToUtf8(), "s3cret");
    // A secret other than the password is asked for by its key.
    OnNextModal([](HWND dialog) {
        EXPECT_EQ(Text(dialog, 1513), "AccessToken:");
        SetWindowTextW(GetDlgItem(dialog, 1512), u"t0k");
        Click(dialog, IDOK);
    });
    // With a key given, the dialog uses it as the label of the same input field. The result
    // variable is reused, so the check after this also shows that the earlier answer is
    // overwritten.
    EXPECT_TRUE(chooser->AskPassword(u"Driver=QPSQL;Host=db;AccessToken=***", u"AccessToken", password));
    EXPECT_EQ(password.ToUtf8(), "t0k");
    SetDatabaseSourceChooser(nullptr);
}

} // namespace
} // namespace dialogstest
