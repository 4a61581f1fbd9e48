// The options sheet: the page it opens on and stores, the export page's
// checks, the empty-form page's copy that only OK commits, one colour button
// over three colour settings, and the interface languages offered by the
// catalogues beside the program.
#include "DialogsTestTools.h"
#include "SettingsFixture.h"

#include "Dialogs/Options/AppOptionsDialog.h"
#include "Dialogs/ShellDialogs.h"
#include "Frame/SettingsNewForm.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraApp.h"
#include "kv/Errors.h"
#include "kv/Languages.h"
#include "kv/Setup.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTabWidget>

#include <cstdio>
#include <memory>
#include <tuple>

namespace dialogstest {
namespace {

using View = CAppOptionsViewPage;
using Export = CAppOptionsExportPage;
using EmptyForm = CAppOptionsEmptyFormPage;

void chooseItem(HWND dialog, int id, int data)
{
    const HWND combo = GetDlgItem(dialog, id);
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == data) {
            SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                reinterpret_cast<LPARAM>(combo));
            return;
        }
    }
    ADD_FAILURE() << "no item with data " << data << " in " << id;
}

std::vector<int> itemData(HWND dialog, int id)
{
    const HWND combo = GetDlgItem(dialog, id);
    std::vector<int> data;
    const int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        data.push_back(static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)));
    }
    return data;
}

void selectColorLine(HWND page, int line)
{
    const HWND list = GetDlgItem(page, CColorItemList::Id);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(CColorItemList::Id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

auto recordValues(const CEmptyFormSettings& r)
{
    return std::make_tuple(r.PaperWidth, r.PaperHeight, r.MarginLeft, r.MarginTop, r.MarginRight, r.MarginBottom,
        r.ColorStyle, r.BackgroundFill, r.BackgroundGray, r.BackgroundColor, r.FontName.ToUtf8(), r.FontSize);
}

class AppOptions : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        MessageBoxes().shown.clear();
        MessageBoxes().answer = IDOK;
        GetShellSettings()->Load();
        GetEmptyFormSettings()->Load();
        CInterfaceLanguageComboBox::PendingLanguage() = -1;
    }
    void TearDown() override
    {
        sheet.reset();
        KV::SetLanguageFolder(KV::CUnicodeString());
        KV::SetCurrentLanguageCode(1033);
        CInterfaceLanguageComboBox::PendingLanguage() = -1;
        SettingsFixture::TearDown();
    }
    void Open(int page)
    {
        sheet = std::make_unique<CAppOptionsDialog>(nullptr, page);
        ASSERT_TRUE(sheet->Create(nullptr));
        sheet->ShowWindow(SW_SHOW);
    }
    HWND ViewPage() const { return sheet->GetViewPage().GetSafeHwnd(); }
    HWND ExportPage() const { return sheet->GetExportPage().GetSafeHwnd(); }
    HWND EmptyFormPage() const { return sheet->GetEmptyFormPage().GetSafeHwnd(); }
    std::vector<std::string> Shown()
    {
        std::vector<std::string> texts;
        for (const CShownMessageBox& box : MessageBoxes().shown) {
            texts.push_back(box.text.ToUtf8());
        }
        MessageBoxes().shown.clear();
        return texts;
    }

    std::unique_ptr<CAppOptionsDialog> sheet;
};

TEST_F(AppOptions, TheSheetOpensOnTheRememberedPageAndOnlyOkAnswersThePageItClosedOn)
{
    CShellDialogs dialogs;
    int page = 2;
    int opened = -1;
    OnNextModal([&opened](HWND dialog) {
        QTabWidget* tabs = WinQt::WidgetOf(dialog)->findChild<QTabWidget*>();
        opened = tabs->currentIndex();
        tabs->setCurrentIndex(1);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    EXPECT_TRUE(dialogs.RunOptions(page));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(page, 1);
    OnNextModal([](HWND dialog) {
        WinQt::WidgetOf(dialog)->findChild<QTabWidget*>()->setCurrentIndex(2);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    });
    EXPECT_FALSE(dialogs.RunOptions(page));
    EXPECT_EQ(page, 1);
    // The sheet knows the page it closed on after its window is gone.
    CAppOptionsDialog closed(nullptr, 0);
    ASSERT_TRUE(closed.Create(nullptr));
    closed.SetActivePageIndex(2);
    closed.DestroyWindow();
    EXPECT_EQ(closed.GetActivePageIndex(), 2);
}

TEST_F(AppOptions, TheTiffResolutionMustLieInItsRangeAndIsDisabledForMetafiles)
{
    GetShellSettings()->XmlExport.ImageFormat = 0;
    GetShellSettings()->ImageFiles.TiffResolution = 300;
    Open(1);
    const HWND page = ExportPage();
    EXPECT_EQ(Text(page, Export::IdResolution), "300");
    EXPECT_TRUE(Enabled(page, Export::IdResolution));
    const struct {
        const char* typed;
        bool accepted;
    } rows[] = {{"49", false}, {"50", true}, {"1200", true}, {"1201", false}, {"", false}, {"x", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        Type(page, Export::IdResolution, QString::fromUtf8(row.typed));
        EXPECT_EQ(sheet->GetExportPage().UpdateData(WEX::UDS_Validate), row.accepted);
        const std::vector<std::string> shown = Shown();
        EXPECT_EQ(shown.size(), row.accepted ? 0u : 1u) << (shown.empty() ? "" : shown.back());
    }
    chooseItem(page, Export::IdFormat, 1);
    EXPECT_FALSE(Enabled(page, Export::IdResolution));
    chooseItem(page, Export::IdFormat, 0);
    EXPECT_TRUE(Enabled(page, Export::IdResolution));
    Type(page, Export::IdResolution, QStringLiteral("600"));
    chooseItem(page, Export::IdFormat, 1);
    sheet->OnOK();
    EXPECT_EQ(GetShellSettings()->XmlExport.ImageFormat, 1);
    EXPECT_EQ(GetShellSettings()->ImageFiles.TiffResolution, 600);
}

TEST_F(AppOptions, BlackAndWhiteLeavesOnlyWhiteAndDisablesTheBackgroundArea)
{
    Open(2);
    const HWND page = EmptyFormPage();
    chooseItem(page, EmptyForm::IdColorStyle, 0);
    EXPECT_EQ(itemData(page, EmptyForm::IdBackgroundGrey), (std::vector<int>{0, 1}));
    EXPECT_TRUE(Enabled(page, EmptyForm::IdBackgroundArea));
    chooseItem(page, EmptyForm::IdColorStyle, 1);
    EXPECT_EQ(itemData(page, EmptyForm::IdBackgroundGrey), std::vector<int>{0});
    EXPECT_FALSE(Enabled(page, EmptyForm::IdBackgroundArea));
    // The paper follows the record's size; the orientation radio exchanges the sides.
    EXPECT_EQ(itemData(page, EmptyForm::IdPaper), (std::vector<int>{1, 2, 3, 4, 5, 0}));
    Type(page, EmptyForm::IdWidth, QStringLiteral("297"));
    Type(page, EmptyForm::IdHeight, QStringLiteral("210"));
    EXPECT_TRUE(Checked(page, EmptyForm::IdLandscape));
    Click(page, EmptyForm::IdPortrait);
    EXPECT_NE(Text(page, EmptyForm::IdWidth).find("210"), std::string::npos);
}

TEST_F(AppOptions, TheEmptyFormRecordChangesOnlyWithOk)
{
    CEmptyFormSettings& record = *GetEmptyFormSettings();
    record.ColorStyle = 3;
    record.BackgroundGray = 2;
    record.MarginLeft = 1500;
    record.FontName = u"Liberation Sans";
    const auto before = recordValues(record);
    CEmptyFormSettings defaults;
    defaults.ResetToDefaults();
    ASSERT_NE(recordValues(defaults), before);

    // Reset, then Cancel.
    Open(2);
    Command(EmptyFormPage(), EmptyForm::IdReset);
    EXPECT_EQ(recordValues(sheet->GetEmptyFormPage().GetWorkingCopy()), recordValues(defaults));
    sheet->OnCancel();
    sheet.reset();
    EXPECT_EQ(recordValues(record), before);
    // A style change, then Cancel.
    Open(2);
    chooseItem(EmptyFormPage(), EmptyForm::IdColorStyle, 5);
    sheet->OnCancel();
    sheet.reset();
    EXPECT_EQ(recordValues(record), before);
    // A style change, then OK.
    Open(2);
    chooseItem(EmptyFormPage(), EmptyForm::IdColorStyle, 5);
    sheet->OnOK();
    sheet.reset();
    EXPECT_EQ(record.ColorStyle, 5);
    EXPECT_EQ(record.BackgroundColor, 0xFFFFFF);
    EXPECT_EQ(record.MarginLeft, 1500);
    // Reset, then OK.
    Open(2);
    Command(EmptyFormPage(), EmptyForm::IdReset);
    sheet->OnOK();
    sheet.reset();
    EXPECT_EQ(recordValues(record), recordValues(defaults));
}

TEST_F(AppOptions, OneColourButtonEditsEachColourAndOnlyOkWritesThem)
{
    CShellSettings& shell = *GetShellSettings();
    shell.EditBkColor = 0xFFFFFF;
    shell.MarginsColor = 0x0000FF;
    shell.Rulers.AlignRulerColor = 0x00FF00;
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Open(0);
        WEX::CColorButton& button = sheet->GetViewPage().GetColorButton();
        EXPECT_EQ(button.GetColor(), 0xFFFFFFu) << "the first colour shows first";
        selectColorLine(ViewPage(), 1);
        EXPECT_EQ(button.GetColor(), 0x0000FFu);
        button.SetColor(0x123456);
        selectColorLine(ViewPage(), 2);
        EXPECT_EQ(button.GetColor(), 0x00FF00u);
        button.SetColor(0x654321);
        selectColorLine(ViewPage(), 1);
        EXPECT_EQ(button.GetColor(), 0x123456u) << "the edited margins colour comes back";
        if (ok) {
            sheet->OnOK();
        } else {
            sheet->OnCancel();
        }
        sheet.reset();
        EXPECT_EQ(shell.MarginsColor, ok ? 0x123456u : 0x0000FFu);
        EXPECT_EQ(shell.Rulers.AlignRulerColor, ok ? 0x654321u : 0x00FF00u);
        EXPECT_EQ(shell.EditBkColor, 0xFFFFFFu);
    }
}

TEST_F(AppOptions, LanguagesWithACatalogueAreOfferedAndAChangeIsNoticedOncePerCombo)
{
    const QString folder = MakeFolder("program");
    QDir().mkpath(folder + QStringLiteral("messages"));
    const struct {
        const char* code;
        const char* text;
    } catalogues[] = {
        {"1031", "MSG_SH_LANGUAGE_NAME = Deutsch\nMSG_SH_INTERFACE_LANGUAGE_CHANGE = Ab dem nächsten Start.\n"},
        {"1036", "MSG_SH_LANGUAGE_NAME = Français\n"},
    };
    for (const auto& catalogue : catalogues) {
        QFile file(folder + QStringLiteral("messages/") + QString::fromUtf8(catalogue.code) + QStringLiteral(".txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(catalogue.text);
    }
    KV::SetLanguageFolder(KV::CUnicodeString::FromQString(folder));
    EXPECT_EQ(KV::FindLanguageIndex(1040), -1);
    EXPECT_FALSE(IsInterfaceLanguageAvailable(1040));
    EXPECT_FALSE(IsInterfaceLanguageAvailable(0)) << "fresh settings (code 0) run in the built-in language";
    EXPECT_EQ(KV::GetLanguageDisplayName(1031).ToUtf8(), "Deutsch");
    const KV::CSetup<int> stored(u"Kelvra", u"InterfaceLanguage", -1);

    Open(0);
    const HWND page = ViewPage();
    EXPECT_EQ(itemData(page, CInterfaceLanguageComboBox::Id), (std::vector<int>{1033, 1031, 1036}));
    chooseItem(page, CInterfaceLanguageComboBox::Id, 1031);
    ASSERT_TRUE(sheet->GetViewPage().UpdateData(WEX::UDS_Save));
    const std::vector<std::string> shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], TextOf("MSG_SH_INTERFACE_LANGUAGE_CHANGE") + "\r\n\r\nAb dem nächsten Start.");
    EXPECT_EQ(stored.Get(), 1031);
    chooseItem(page, CInterfaceLanguageComboBox::Id, 1036);
    ASSERT_TRUE(sheet->GetViewPage().UpdateData(WEX::UDS_Save));
    EXPECT_EQ(Shown(), std::vector<std::string>{}) << "one notice per combo";
    EXPECT_EQ(stored.Get(), 1036);
    sheet->OnCancel();
    sheet.reset();

    // The next sheet shows the pending choice; the running language again stores without a notice.
    Open(0);
    EXPECT_EQ(SendMessageW(GetDlgItem(ViewPage(), CInterfaceLanguageComboBox::Id), CB_GETCURSEL, 0, 0), 2);
    chooseItem(ViewPage(), CInterfaceLanguageComboBox::Id, 1033);
    sheet->OnOK();
    EXPECT_EQ(Shown(), std::vector<std::string>{});
    EXPECT_EQ(stored.Get(), 1033);

    // Without the catalogue file the language is not offered.
    QFile::remove(folder + QStringLiteral("messages/1036.txt"));
    sheet.reset();
    Open(0);
    EXPECT_EQ(itemData(ViewPage(), CInterfaceLanguageComboBox::Id), (std::vector<int>{1033, 1031}));
}

TEST_F(AppOptions, EachPageOfTheSheetDrawsForALook)
{
    Open(0);
    const QString folder = MakeFolder("shots");
    for (int index : {0, 1, 2}) {
        sheet->SetActivePageIndex(index);
        const QImage shot = WinQt::WidgetOf(sheet->GetSafeHwnd())->grab().toImage();
        EXPECT_GT(shot.width(), 200);
        const QString path = folder + QStringLiteral("options-%1.png").arg(index);
        EXPECT_TRUE(shot.save(path));
        std::printf("screenshot: %s\n", path.toUtf8().constData());
    }
}

TEST(OptionsTemplates, EachLoadsAsAChildPageAndHoldsEveryControlTheCodeUses)
{
    const struct {
        const char16_t* name;
        std::vector<std::pair<int, const char*>> controls;
    } templates[] = {
        {u"IDD_VM_PAGE_PROPERTIES_GENERAL",
            {{1228, "EDIT"}, {1229, "EDIT"}, {1203, "msctls_updown32"}, {1230, "EDIT"}, {1135, "msctls_updown32"},
                {1242, "EDIT"}}},
        {u"IDD_VM_PAGE_PROPERTIES_LAYOUT",
            {{1102, "COMBOBOX"}, {1100, "BUTTON"}, {1101, "BUTTON"}, {1103, "EDIT"}, {1104, "EDIT"}, {1105, "EDIT"},
                {1106, "EDIT"}, {1107, "EDIT"}, {1108, "EDIT"}, {1160, "COMBOBOX"}, {1161, "COMBOBOX"},
                {1095, "COMBOBOX"}, {1109, "COMBOBOX"}, {1381, "COMBOBOX"}}},
        {u"IDD_VM_APP_OPTIONS_VIEW",
            {{1053, "COMBOBOX"}, {1054, "LISTBOX"}, {1394, "BUTTON"}, {1077, "BUTTON"}, {1080, "BUTTON"},
                {1079, "EDIT"}, {1078, "EDIT"}, {1111, "BUTTON"}, {1110, "BUTTON"}, {1195, "EDIT"},
                {1196, "msctls_updown32"}}},
        {u"IDD_VM_APP_OPTIONS_EXPORT", {{1221, "COMBOBOX"}, {1244, "EDIT"}}},
        {u"IDD_VM_APP_OPTIONS_EMPTY_FORM",
            {{1102, "COMBOBOX"}, {1100, "BUTTON"}, {1101, "BUTTON"}, {1103, "EDIT"}, {1104, "EDIT"}, {1105, "EDIT"},
                {1106, "EDIT"}, {1107, "EDIT"}, {1108, "EDIT"}, {1160, "COMBOBOX"}, {1161, "COMBOBOX"},
                {1095, "COMBOBOX"}, {1109, "COMBOBOX"}, {1381, "COMBOBOX"}, {1378, "BUTTON"}}},
    };
    WEX::CDialog host(u"IDD_VM_SELECT_BY_TYPE_DLG");
    ASSERT_TRUE(host.Create(nullptr));
    for (const auto& entry : templates) {
        SCOPED_TRACE(KV::CUnicodeString(entry.name).ToUtf8());
        WEX::CDialog dialog(entry.name);
        ASSERT_TRUE(dialog.Create(host.GetSafeHwnd()));
        EXPECT_NE(dialog.GetStyle() & WS_CHILD, 0u);
        EXPECT_FALSE(dialog.GetWindowTextW().IsEmpty()) << "the caption is the tab's title";
        for (const auto& [id, className] : entry.controls) {
            EXPECT_EQ(WEX::GetClassNameW(dialog.GetDlgItem(id)).ToUtf8(), className) << "control " << id;
        }
    }
}

} // namespace
} // namespace dialogstest
