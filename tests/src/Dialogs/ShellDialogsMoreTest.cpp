// The templates of the progress, results, publishing, PDF options and
// distribution dialogs; the PDF options dialog's exchange; the distribution
// checks of addresses and paths; the response buttons dialog's checks.
#include "DialogsTestTools.h"

#include "Dialogs/DistributionWizard.h"
#include "Dialogs/ExportPdfOptionsDialog.h"
#include "Dialogs/ShellDialogs.h"
#include "Export/Pdf/PDFExportSettings.h"
#include "wex/Frame.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace dialogstest {
namespace {

// Loads each template by its resource name and looks up the listed control ids in it. A missing id
// shows as a null GetDlgItem, so renumbering a control in the resources without the code, or the
// other way round, fails here with the template's name and the id.
TEST(MoreShellDialogTemplates, EachLoadsByNameAndHoldsEveryControlTheCodeUses)
{
    struct Entry {
        const char16_t* name;
        std::vector<int> ids;
        // Decides two things below: whether the dialog gets the frame as its parent, and whether
        // WS_CHILD must be set in its style.
        bool child;
    };
    const std::vector<Entry> templates = {
        {u"IDD_VM_PROCESS_DIALOG", {1292, 1293, IDCANCEL}, false},
        {u"IDD_DLG_CHECK_FORM_RESULTS", {1141, 1142, 1143, 1144}, true},
        {u"IDD_DLG_PUBLISH_WITH_WARNINGS", {1145, 1146}, false},
        {u"IDD_VM_SAVE_PDF_FORM_OPTIONS", {1296, 1297, 1298, IDOK, IDCANCEL}, false},
        {u"IDD_VM_DISTRIBUTION_RESPONSE_TYPES", {1281, 1282, 1283, 1284, 1285, 1286, 1287, 1288, 1401, IDOK, IDCANCEL},
            false},
        {u"IDD_VM_DISTRIBUTION_WIZARD_EDOCUMENT_SEND_TYPE",
            {1205, 1132, 1402, 1289, 1290, 1291, 1300, 1301, 1302, 1303, 1378}, true},
        {u"IDD_VM_DISTRIBUTION_WIZARD_EDOCUMENT_RESPONSE_TYPES",
            {1205, 1132, 1281, 1282, 1283, 1284, 1285, 1286, 1287, 1288, 1401}, true},
    };
    WEX::CFrameWindow parent;
    // Templates with the child style need a parent window to be created in. The test stops here
    // when there is none, as later failures would then say nothing about the templates.
    ASSERT_TRUE(parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_OVERLAPPEDWINDOW, RECT{0, 0, 600, 500},
        nullptr, 0));
    for (const Entry& entry : templates) {
        WEX::CDialog dialog(entry.name);
        // Stops the whole test, not just this pass, because the style and control lookups mean
        // nothing without a window.
        ASSERT_TRUE(dialog.Create(entry.child ? parent.GetSafeHwnd() : nullptr)) << KV::CUnicodeString(entry.name).ToUtf8();
        // The mask yields the WS_CHILD bit itself, not 1, hence the comparison with 0 before it is
        // held against the bool.
        EXPECT_EQ((dialog.GetStyle() & WS_CHILD) != 0, entry.child) << KV::CUnicodeString(entry.name).ToUtf8();
        for (const int id : entry.ids) {
            EXPECT_NE(GetDlgItem(dialog, id), nullptr) << KV::CUnicodeString(entry.name).ToUtf8() << " " << id;
        }
    }
}

// ----- PDF export options -------------------------------------------------------------------

// Runs the options dialog on the record, lets the step act on it, and ends it
// with the button; the dialog's result.
bool RunOptions(CPdfExportSettings& settings, const std::function<void(HWND)>& step, int button)
{
    // Has to be set before the dialog runs, since the call below returns only once the dialog has
    // ended. The references to step and button hold because that all happens within this function.
    OnNextModal([&](HWND dialog) {
        step(dialog);
        Command(dialog, button);
    });
    return RunExportPdfOptionsDialog(settings, nullptr);
}

// The record knows three embedding modes but the box has two states. An unchecked box stores
// FEM_DontEmbed; a checked one keeps FEM_EmbedFull if the record came with it and otherwise stores
// FEM_EmbedSubset. Going from none to checked therefore gives the subset, and an untouched full
// embedding is not reduced to it.
TEST(ExportPdfOptions, FullEmbeddingStaysWhileTheBoxStaysCheckedAndCancelKeepsTheRecord)
{
    struct Case {
        const char* what;
        int before;
        // One click toggles the box, so its meaning depends on before: it unchecks a full
        // embedding and checks a record without one.
        bool click;
        int button;
        int after;
    };
    const Case cases[] = {
        {"full embedding, OK", CPdfExportSettings::FEM_EmbedFull, false, IDOK, CPdfExportSettings::FEM_EmbedFull},
        {"full embedding unchecked", CPdfExportSettings::FEM_EmbedFull, true, IDOK, CPdfExportSettings::FEM_DontEmbed},
        {"none, then checked", CPdfExportSettings::FEM_DontEmbed, true, IDOK, CPdfExportSettings::FEM_EmbedSubset},
        {"subset, OK", CPdfExportSettings::FEM_EmbedSubset, false, IDOK, CPdfExportSettings::FEM_EmbedSubset},
        {"full, unchecked, cancelled", CPdfExportSettings::FEM_EmbedFull, true, IDCANCEL,
            CPdfExportSettings::FEM_EmbedFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPdfExportSettings settings;
        // With page images the font controls are disabled, as the next test shows, so the box can
        // be clicked only in text mode.
        settings.exportMode = CPdfExportSettings::EM_Text;
        settings.fontEmbeddingMode = c.before;
        bool checkedAtStart = false;
        const bool ok = RunOptions(settings, [&](HWND dialog) {
            // Read before the click, which would turn the state round.
            checkedAtStart = Checked(dialog, CExportPdfOptionsDialog::IdEmbedFonts);
            if (c.click) {
                Click(dialog, CExportPdfOptionsDialog::IdEmbedFonts);
            }
        }, c.button);
        EXPECT_EQ(ok, c.button == IDOK);
        EXPECT_EQ(checkedAtStart, c.before != CPdfExportSettings::FEM_DontEmbed);
        // In the cancelled case the box was unchecked in the dialog, yet the record must still say
        // FEM_EmbedFull.
        EXPECT_EQ(settings.fontEmbeddingMode, c.after);
    }
}

// Starts in image mode, where both font controls must be disabled, switches to text inside the
// dialog and confirms. The font mode has to come through OK unchanged although its control began
// disabled.
TEST(ExportPdfOptions, PageImagesDisableTheFontControlsWhichAreStillStored)
{
    CPdfExportSettings settings;
    settings.exportMode = CPdfExportSettings::EM_Image;
    settings.fontMode = CPdfExportSettings::FM_UseStandardFonts;
    // Both flags start at the value that fails the checks below, so a step that never ran cannot
    // pass unnoticed.
    bool fontsEnabled = true;
    bool enabledAfterSwitch = false;
    ASSERT_TRUE(RunOptions(settings, [&](HWND dialog) {
        // Joined with "or", so one enabled control is enough to fail; after the switch "and"
        // demands that both are enabled.
        fontsEnabled = Enabled(dialog, CExportPdfOptionsDialog::IdFontMode)
            || Enabled(dialog, CExportPdfOptionsDialog::IdEmbedFonts);
        EXPECT_EQ(Text(dialog, CExportPdfOptionsDialog::IdExportMode), TextOf("MSG_VM_EXPORT_PDF_SAVE_MODE_IMAGE"));
        // The user picks text: the font controls come back.
        HWND mode = GetDlgItem(dialog, CExportPdfOptionsDialog::IdExportMode);
        // CB_SETCURSEL does not notify the parent, unlike a choice made by the user. The
        // CBN_SELCHANGE is therefore sent by hand next; without it the dialog would not learn of
        // the new mode and the controls would stay disabled.
        SendMessageW(mode, CB_SETCURSEL, 0, 0);
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(CExportPdfOptionsDialog::IdExportMode, CBN_SELCHANGE),
            reinterpret_cast<LPARAM>(mode));
        enabledAfterSwitch = Enabled(dialog, CExportPdfOptionsDialog::IdFontMode)
            && Enabled(dialog, CExportPdfOptionsDialog::IdEmbedFonts);
    }, IDOK));
    EXPECT_FALSE(fontsEnabled);
    EXPECT_TRUE(enabledAfterSwitch);
    EXPECT_EQ(settings.exportMode, CPdfExportSettings::EM_Text);
    EXPECT_EQ(settings.fontMode, CPdfExportSettings::FM_UseStandardFonts);
}

// ----- Distribution checks ------------------------------------------------------------------

TEST(DistributionChecks, UploadAddressesJoinAndSplitOnlyWithSchemeHostAndFileName)
{
    // The slash is put in only between two parts that are both non-empty.
    EXPECT_EQ(JoinUrlPath(u"http://h/p", u"f.pdf").ToUtf8(), "http://h/p/f.pdf");
    EXPECT_EQ(JoinUrlPath(u"http://h/p", u"").ToUtf8(), "http://h/p");
    EXPECT_EQ(JoinUrlPath(u"", u"f.pdf").ToUtf8(), "f.pdf") << "no \"/f.pdf\"";

    struct Case {
        const char16_t* url;
        bool valid;
        const char* base;
        const char* name;
    };
    const Case cases[] = {
        {u"http://h/p/f.pdf", true, "http://h/p", "f.pdf"},
        {u"ftp://server/f.pdf", true, "ftp://server", "f.pdf"},
        {u"http://server", false, "", ""},
        {u"http://h/p/", false, "", ""},
        {u"server/f.pdf", false, "", ""},
        {u"http:///f.pdf", false, "", ""},
        {u"", false, "", ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that a refused address empties both results instead of leaving
        // old values in them.
        KV::CUnicodeString base(u"old");
        KV::CUnicodeString name(u"old");
        EXPECT_EQ(SplitUrlPath(c.url, base, name), c.valid) << KV::CUnicodeString(c.url).ToUtf8();
        EXPECT_EQ(base.ToUtf8(), c.base);
        EXPECT_EQ(name.ToUtf8(), c.name);
    }
}

TEST(DistributionChecks, EmailAddressesNeedOneAtSignAndADotAfterIt)
{
    EXPECT_TRUE(IsValidEmailAddress(u"a@b.c"));
    EXPECT_TRUE(IsValidEmailAddress(u"first.last@mail.example.org"));
    // In order: nothing before the at sign, nothing after it, two of them, a dot right behind it,
    // a dot at the very end, a dot only in front of it, and no text.
    for (const char16_t* refused : {u"@b.c", u"a@", u"a@@b.c", u"a@.c", u"a@b.", u"a.b@c", u""}) {
        EXPECT_FALSE(IsValidEmailAddress(refused)) << KV::CUnicodeString(refused).ToUtf8();
    }
}

// A path is judged by the nearest folder that exists: for "open/new/deeper/form.pdf" that is
// "open", for "locked/sub/form.pdf" it is "locked".
TEST(DistributionChecks, LocalPathsAreAbsoluteAndTheirNearestFolderWritable)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("open")));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("locked")));
    const QString locked = root.filePath(QStringLiteral("locked"));
    // Leaves reading and entering but no writing. Whether this took effect is asked further down,
    // before the refusals are expected.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    auto path = [&](const QString& relative) { return KV::CUnicodeString::FromQString(root.filePath(relative)); };
    EXPECT_TRUE(IsValidLocalPath(path(QStringLiteral("open/form.pdf"))));
    EXPECT_TRUE(IsValidLocalPath(path(QStringLiteral("open/new/deeper/form.pdf")))) << "made later, under a writable folder";
    EXPECT_TRUE(IsValidLocalPath(path(QStringLiteral("form.pdf"))));
    if (!QFileInfo(locked).isWritable()) { // (root may write anywhere)
        EXPECT_FALSE(IsValidLocalPath(path(QStringLiteral("locked/form.pdf"))));
        EXPECT_FALSE(IsValidLocalPath(path(QStringLiteral("locked/sub/form.pdf"))));
    }
    EXPECT_FALSE(IsValidLocalPath(u"form.pdf")) << "relative";
    // Ends in a slash, so it names a folder but no file.
    EXPECT_FALSE(IsValidLocalPath(path(QStringLiteral("open/"))));
    EXPECT_FALSE(IsValidLocalPath(u""));
    // Gives the write permission back before root removes its tree at the end of the scope. The
    // ASSERTs stand before the folder is locked, so no early return skips this line.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// ----- Response buttons dialog --------------------------------------------------------------

TEST(DistributionResponseDialog, ChecksTheTypedTextsOfCheckedButtonsOnlyAndStoresOnOk)
{
    MessageBoxes().shown.clear();
    using Ids = CResponseTypeIds;
    struct Case {
        const char* what;
        // Changes just what the case is about; the record set up in the loop supplies acceptable
        // values for the rest.
        std::function<void(HWND)> fill;
        const char* message; // null: accepted
    };
    auto set = [](HWND dialog, int id, const char16_t* text) {
        SendMessageW(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    };
    // BM_SETCHECK sets the state without the BN_CLICKED a real click would send, so no click
    // handler of the dialog runs.
    auto check = [](HWND dialog, int id, bool on) {
        SendMessageW(GetDlgItem(dialog, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    };
    const Case cases[] = {
        {"e-mail button without text", [&](HWND d) { check(d, Ids::HasEmailButton, true); set(d, Ids::EmailButtonText, u""); },
            "MSG_VM_FORM_SUBMIT_BY_EMAIL_BUTTON_TEXT_IS_EMPTY"},
        {"e-mail button with a bad address", [&](HWND d) { check(d, Ids::HasEmailButton, true); set(d, Ids::EmailAddress, u"a.b@c"); },
            "MSG_VM_FORM_SUBMIT_EMAIL_IS_INVALID"},
        {"HTTP button without address", [&](HWND d) { check(d, Ids::HasHttpButton, true); set(d, Ids::SubmitUrl, u""); },
            "MSG_VM_FORM_SUBMIT_URL_IS_EMPTY"},
        {"clear button without text", [&](HWND d) { check(d, Ids::HasClearButton, true); set(d, Ids::ClearButtonText, u""); },
            "MSG_VM_FORM_CLEAR_BUTTON_TEXT_IS_EMPTY"},
        {"no e-mail button, no address", [&](HWND d) { check(d, Ids::HasEmailButton, false); set(d, Ids::EmailAddress, u""); },
            nullptr},
        // The button then opens the mail program with no recipient.
        {"e-mail button without address", [&](HWND d) { check(d, Ids::HasEmailButton, true); set(d, Ids::EmailAddress, u""); },
            nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPdfFormButtonSettings settings;
        settings.Clear();
        settings.SubmitByEmailButtonText = u"Send";
        settings.SubmitByHttpButtonText = u"Submit";
        settings.ClearButtonText = u"Clear";
        settings.EmailAddress = u"a@b.c";
        settings.Url = u"http://h/submit";
        settings.ButtonsPosition = 1;
        // The list is shared by the tests and cases, and the count of exactly one message below
        // relies on an empty start.
        MessageBoxes().shown.clear();
        bool stayed = false;
        OnNextModal([&](HWND dialog) {
            c.fill(dialog);
            Command(dialog, IDOK);
            // A refused OK leaves the dialog open. It must then be cancelled here, or DoModal
            // would not return and the test would hang.
            stayed = ActiveModalDialog() == dialog;
            if (stayed) {
                Command(dialog, IDCANCEL);
            }
        });
        CFormDistributionResponseDialog dialog(nullptr, &settings);
        const INT_PTR result = dialog.DoModal();
        if (c.message == nullptr) {
            EXPECT_EQ(result, IDOK);
            EXPECT_TRUE(MessageBoxes().shown.empty());
            EXPECT_TRUE(settings.EmailAddress.IsEmpty()) << "stored";
            EXPECT_EQ(settings.ButtonsPosition, 1);
        } else {
            EXPECT_TRUE(stayed);
            EXPECT_EQ(result, IDCANCEL);
            ASSERT_EQ(MessageBoxes().shown.size(), 1u);
            // The stored text may hold a placeholder that is filled in when shown, so only the
            // part before its first percent sign is compared.
            EXPECT_TRUE(MessageBoxes().shown[0].text.ToQString().startsWith(
                KV::MessageText(c.message).ToQString().section(u'%', 0, 0)));
            // Matters most where "a.b@c" was typed: the refused text must not reach the record.
            EXPECT_EQ(settings.EmailAddress.ToUtf8(), "a@b.c") << "nothing stored";
        }
    }
}

// What a new user meets before the first PDF export: the defaults (the e-mail
// button on, no address) are confirmed as they come.
TEST(DistributionResponseDialog, TheDefaultsAreAcceptedAsTheyCome)
{
    MessageBoxes().shown.clear();
    CPdfFormButtonSettings settings;
    // The test is about just these defaults, so it stops if they change.
    ASSERT_TRUE(settings.HasSubmitByEmailButton);
    ASSERT_TRUE(settings.EmailAddress.IsEmpty());
    OnNextModal([&](HWND dialog) {
        Command(dialog, IDOK);
        // Reached when the defaults are refused; cancelling turns a hang into a failed check.
        if (ActiveModalDialog() == dialog) {
            Command(dialog, IDCANCEL);
        }
    });
    CShellDialogs dialogs;
    EXPECT_TRUE(dialogs.RunDistributionResponseDialog(nullptr, settings));
    EXPECT_TRUE(MessageBoxes().shown.empty());
    EXPECT_TRUE(settings.HasSubmitByEmailButton);
}

} // namespace
} // namespace dialogstest
