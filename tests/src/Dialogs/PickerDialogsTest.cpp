// The small pickers: select by type (its kinds as block-kind bits, OK only
// with a kind chosen), the filling template and the database table, and the
// templates of these dialogs holding every control the code uses.
#include "DialogsTestTools.h"

#include "Dialogs/FormPropertiesDialog.h"
#include "Dialogs/SampleLanguageDialog.h"
#include "Dialogs/SelectByTypeDlg.h"
#include "Dialogs/SelectDatabaseTableDialog.h"
#include "Dialogs/ShellDialogs.h"
#include "Dialogs/TableDialog.h"

#include <memory>

namespace dialogstest {
namespace {

TEST(ShellDialogTemplates, EachLoadsByNameAndHoldsEveryControlTheCodeUses)
{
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
    for (const Entry& entry : templates) {
        WEX::CDialog dialog(entry.name);
        ASSERT_TRUE(dialog.Create(nullptr)) << KV::CUnicodeString(entry.name).ToUtf8();
        for (const int id : entry.ids) {
            EXPECT_NE(GetDlgItem(dialog, id), nullptr) << KV::CUnicodeString(entry.name).ToUtf8() << " " << id;
        }
        EXPECT_EQ((dialog.GetStyle() & WS_THICKFRAME) != 0, entry.resizable);
    }
    WEX::CDialog table(u"IDD_DLG_TABLE_SIZE");
    ASSERT_TRUE(table.Create(nullptr));
    EXPECT_EQ(WEX::GetClassNameW(GetDlgItem(table, 1144)), KV::CUnicodeString(u"SysListView32"));
    EXPECT_EQ(WEX::GetClassNameW(GetDlgItem(table, 1226)), KV::CUnicodeString(UPDOWN_CLASSW));
    EXPECT_EQ(WEX::GetClassNameW(GetDlgItem(table, 1224)), KV::CUnicodeString(u"EDIT"));
}

struct PickerTest : testing::Test {
    PickerTest()
    {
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
    dialog.DoUpdateUI();
    EXPECT_FALSE(Enabled(dialog, IDOK));
    // The checkmark (second) and the picture (ninth).
    SendMessageW(list, LB_SETSEL, TRUE, 1);
    SendMessageW(list, LB_SETSEL, TRUE, 8);
    dialog.DoUpdateUI();
    EXPECT_TRUE(Enabled(dialog, IDOK));
    Click(dialog, IDOK);
    EXPECT_EQ(dialog.GetMask(), 0x2u | 0x100u);
    EXPECT_EQ(SendMessageW(list, LB_GETITEMDATA, 11, 0), 0x4000);
}

TEST_F(PickerTest, TheFillingTemplateOpensOnTheCallersChoiceAndAnswersTheChosenIndex)
{
    KV::CArray<CSampleLanguageDialog::TChoice> choices;
    for (const char16_t* name : {u"Blue", u"Green", u"Red", u"Grey"}) {
        choices.Add(CSampleLanguageDialog::TChoice(name, name));
    }
    {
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
    OnNextModal([](HWND dialog) {
        SendMessageW(GetDlgItem(dialog, CSampleLanguageDialog::IdChoices), CB_SETCURSEL, 1, 0);
        Click(dialog, IDOK);
    });
    EXPECT_TRUE(pages.RunFillingTemplateDialog(nullptr, names, selected));
    EXPECT_EQ(selected, 1);
    // No names: no dialog, nothing chosen.
    EXPECT_FALSE(pages.RunFillingTemplateDialog(nullptr, KV::CArray<KV::CUnicodeString>(), selected));
    EXPECT_EQ(ErrorOf([&] { CSampleLanguageDialog(KV::CArray<CSampleLanguageDialog::TChoice>(), nullptr, 0); }),
        "internal");
}

TEST_F(PickerTest, TheDatabaseTablePickerPreselectsTheFirstTable)
{
    KV::CArray<KV::CUnicodeString> tables;
    tables.Add(u"Orders");
    tables.Add(u"Customers");
    {
        CSelectDatabaseTableDialog dialog(nullptr, tables);
        ASSERT_TRUE(dialog.Create(nullptr));
        EXPECT_EQ(SendMessageW(GetDlgItem(dialog, CSelectDatabaseTableDialog::IdTables), LB_GETCURSEL, 0, 0), 0);
        Click(dialog, IDOK);
        EXPECT_EQ(dialog.GetSelectedName(), KV::CUnicodeString(u"Orders"));
    }
    {
        CSelectDatabaseTableDialog dialog(nullptr, tables);
        ASSERT_TRUE(dialog.Create(nullptr));
        SendMessageW(GetDlgItem(dialog, CSelectDatabaseTableDialog::IdTables), LB_SETCURSEL, 1, 0);
        Click(dialog, IDOK);
        EXPECT_EQ(dialog.GetSelectedIndex(), 1);
    }
    KV::CArray<KV::CUnicodeString> one;
    one.Add(u"Only");
    EXPECT_EQ(ErrorOf([&] { CSelectDatabaseTableDialog(nullptr, one); }), "internal");
}

} // namespace
} // namespace dialogstest
