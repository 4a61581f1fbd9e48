// The start window over a recording double of the application: the first
// item shown, the keys through the items, cancelled actions going back to the item
// before, what activating an entry opens, and the preview frame's pictures
// (made once per path, lazily, and never from a file that is no form).
#include "DialogsTestTools.h"
#include "FormServicesFixture.h"
#include "SettingsFixture.h"
#include "ShellTestDoubles.h"
#include "WidgetTest.h"

#include "Dialogs/StartFrame/GeneratePreview.h"
#include "Dialogs/StartFrame/PreviewFrame.h"
#include "Dialogs/StartFrame/StartFrame.h"
#include "DocumentModel/DocModelNode.h"
#include "FormFile/FormFile.h"
#include "Rules/RulesSupport.h"
#include "FormFile/Xvm/XvmReader.h"
#include "Frame/VelmoraDoc.h"
#include "Shared/UnSup/FileList.h"
#include "kv/File.h"
#include "kv/Errors.h"
#include "win/WinQtWindows.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QWidget>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {



// Records what the start window asks; each action answers as told.
class CRecordingShell : public IStartWindowShell {
public:
    void GetRecentFiles(KV::CArray<KV::CUnicodeString>& entries) const override { entries = recent; }
    KV::CUnicodeString GetTemplatesFolder() const override { return templates; }
    bool RunOpenFileDialog() override { return act("open dialog", openDialog); }
    bool RunNewFormWizard() override { return act("wizard", wizard); }
    bool OpenSpecialEntry(const KV::CUnicodeString& name) override { return act("special " + name.ToUtf8(), true); }
    bool SaveModified() override { return act("save modified", discard); }
    // The interface expects no answer here, so the one from act is dropped.
    void OpenTemplate(const KV::CUnicodeString& path) override { act("template " + name(path), true); }
    bool OpenDocumentFile(const KV::CUnicodeString& path) override { return act("open " + name(path), open); }
    // Goes past act: it is recorded in calls, but notes no selection and never throws.
    void AddToRecentFiles(const KV::CUnicodeString& path) override { calls.push_back("recent " + name(path)); }

    // Keeps the bare file name, so the expected calls do not depend on the temporary folder: the
    // full path of X.DTF is recorded as "X.DTF".
    static std::string name(const KV::CUnicodeString& path)
    {
        return KV::FileSystem::GetNameExt(path).ToUtf8();
    }

    KV::CArray<KV::CUnicodeString> recent;
    KV::CUnicodeString templates;
    bool openDialog = false;
    bool wizard = false;
    // The answer to SaveModified. False stops a template from being opened and keeps the window.
    bool discard = true;
    bool open = true;
    // Affects the file dialog and the wizard; the other actions answer as usual.
    bool throwInAction = false;
    // In the order of the calls and never emptied by the double itself. Tests that open several
    // windows clear it themselves.
    std::vector<std::string> calls;
    // The navigation item selected while each action ran.
    std::function<int()> selectedNow;
    std::vector<int> selectedDuringActions;

private:
    // Records the call first and only then throws or answers, so a failed action still appears in
    // calls.
    bool act(const std::string& what, bool answer)
    {
        calls.push_back(what);
        if (selectedNow) {
            selectedDuringActions.push_back(selectedNow());
        }
        if (throwInAction && (what == "open dialog" || what == "wizard")) {
            KV::GenerateCheck(KV::CError("ERR_SH_CANT_OPEN_FILE"), u"x");
        }
        return answer;
    }
};

// Holds the application double, the window under test and the names of the pictures asked for.
// Tests fill the shell's lists and answers, call Open, drive the window by keys, messages or
// direct calls, and then compare shell.calls and rendered with what they expect.
class StartFrameTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        shell.templates = KV::CUnicodeString::FromQString(MakeFolder("templates"));
        MessageBoxes().shown.clear();
    }
    void TearDown() override
    {
        // The window goes first, while the settings of the base fixture and the shell it was built
        // over still exist.
        frame.reset();
        SettingsFixture::TearDown();
    }
    QString WriteFile(const char* name, const QByteArray& bytes = "content")
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return Path(name);
    }
    // The start window built over no parent, its pictures counted, not drawn.
    CStartFrame& Open()
    {
        // Replaces the window of an earlier call, so a reference returned by that call must not be
        // used any more.
        frame = std::make_unique<CStartFrame>(shell);
        EXPECT_TRUE(frame->Create(nullptr));
        // Setting the renderer after Create is early enough, because filling the list draws
        // nothing; pictures are made later, on request or at idle time. The blank square stands
        // for the drawn form, and rendered notes each request in order.
        frame->GetPreviewFrame().SetRenderer([this](WEX::CBitmap& bitmap, const KV::CUnicodeString& path) {
            rendered.push_back(CRecordingShell::name(path));
            QImage picture(ListPreviewSize, ListPreviewSize, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::white);
            bitmap.Attach(WinQt::ImageToBitmap(picture, true));
        });
        // Looks the window up through the member at each call, so it follows a window replaced by
        // a later Open.
        shell.selectedNow = [this] { return frame->GetSelectedItem(); };
        return *frame;
    }
    // A fresh key press where the keyboard is.
    void Press(CStartFrame& start, WPARAM virtualKey, HWND where)
    {
        MSG key{};
        key.hwnd = where;
        key.message = WM_KEYDOWN;
        key.wParam = virtualKey;
        // An ASSERT leaves only this helper; the calling test goes on after the failure is noted.
        ASSERT_TRUE(start.PreTranslateMessage(&key)) << "the key is the start window's";
    }
    // Follows the preview frame's own entries, not the rows of its list control.
    std::vector<std::string> Entries()
    {
        std::vector<std::string> names;
        for (int i = 0; i < frame->GetPreviewFrame().GetEntryCount(); ++i) {
            names.push_back(CRecordingShell::name(frame->GetPreviewFrame().GetEntryPath(i)));
        }
        return names;
    }

    // Stands before frame so that it is destroyed after it, as the window calls back into the
    // shell.
    CRecordingShell shell;
    std::unique_ptr<CStartFrame> frame;
    std::vector<std::string> rendered;
};

TEST_F(StartFrameTest, OpensOnTheRecentFormsOrWithoutAnyOnTheTwoReadyMadeForms)
{
    shell.recent.Add(KV::CUnicodeString::FromQString(WriteFile("kept.vmf")));
    // Just a path; no such file is written.
    shell.recent.Add(KV::CUnicodeString::FromQString(Path("deleted.vmf")));
    CStartFrame& start = Open();
    EXPECT_EQ(start.GetSelectedItem(), ID_NAV_RECENT);
    EXPECT_EQ(Entries(), std::vector<std::string>({"kept.vmf"})) << "a form that is gone is left out";
    // Leaving out missing forms concerns the display only and must not shorten the application's
    // own list.
    EXPECT_EQ(shell.recent.Size(), 2) << "the stored list stays";

    shell.recent.DeleteAll();
    shell.recent.Add(KV::CUnicodeString::FromQString(Path("deleted.vmf")));
    CStartFrame& again = Open();
    // A list holding nothing but missing forms counts as empty, so the window opens on the new
    // form item.
    EXPECT_EQ(again.GetSelectedItem(), ID_NAV_NEW_FORM);
    EXPECT_EQ(again.GetPreviewFrame().GetMode(), 2);
    EXPECT_EQ(Entries(), std::vector<std::string>({"EmptyFile", "BaseFile"}));
    // Covers both windows, since calls was not cleared between them.
    EXPECT_TRUE(shell.calls.empty()) << "opening the window runs no action";
}

// Tab and Down (outside the list) visit every item and Up goes back; the
// file dialog and the wizard are only selected on the way and run on Return;
// a cancelled one gives the selection back and the keys go on from it.
TEST_F(StartFrameTest, TheKeysVisitEveryItemAndRunTheFileDialogAndTheWizardOnReturnOnly)
{
    shell.recent.Add(KV::CUnicodeString::FromQString(WriteFile("kept.vmf")));
    for (const WPARAM forward : {WPARAM{VK_TAB}, WPARAM{VK_DOWN}}) {
        SCOPED_TRACE(forward == VK_TAB ? "Tab" : "Down");
        CStartFrame& start = Open();
        // The shell outlives the window, so the calls of the previous round would still be there.
        shell.calls.clear();
        std::vector<int> visited;
        std::vector<int> modes;
        // Five presses make one full round from the recent forms back to them.
        for (int i = 0; i < 5; ++i) {
            // Sent to the start window itself. Sent to the list, Down would move through the
            // entries instead.
            Press(start, forward, start.GetSafeHwnd());
            visited.push_back(start.GetSelectedItem());
            modes.push_back(start.GetPreviewFrame().GetMode());
        }
        EXPECT_TRUE(shell.calls.empty()) << "nothing runs on the way";
        EXPECT_EQ(visited, std::vector<int>({ID_NAV_TEMPLATES, ID_NAV_OPEN_FILE, ID_NAV_NEW_FORM, ID_NAV_WIZARD,
                               ID_NAV_RECENT}));
        // Pairs with the items above: templates show mode 3, new form 2, recent forms 1, and the
        // file dialog and the wizard, which have no list, 0.
        EXPECT_EQ(modes, std::vector<int>({3, 0, 2, 0, 1}));
        Press(start, VK_UP, start.GetSafeHwnd());
        EXPECT_EQ(start.GetSelectedItem(), ID_NAV_WIZARD) << "Up goes back, round the end";
        // Two more steps back: from the wizard to the new form item, then to the file dialog.
        Press(start, VK_UP, start.GetSafeHwnd());
        Press(start, VK_UP, start.GetSafeHwnd());
        ASSERT_EQ(start.GetSelectedItem(), ID_NAV_OPEN_FILE);

        // Return runs it; cancelled, the list item before comes back and
        // the keys go on from the file dialog's item.
        Press(start, VK_RETURN, start.GetSafeHwnd());
        EXPECT_EQ(shell.calls, std::vector<std::string>({"open dialog"}));
        // The way here was upwards through the new form item, so that is the last list item before
        // the dialog, not the templates that precede it in the bar.
        EXPECT_EQ(start.GetSelectedItem(), ID_NAV_NEW_FORM);
        EXPECT_EQ(start.GetPreviewFrame().GetMode(), 2);
        // The keys go on from the file dialog's item, whose successor is the new form item. That
        // one is already selected again, so the first press shows no change and only the second
        // reaches the wizard.
        Press(start, forward, start.GetSafeHwnd());
        EXPECT_EQ(start.GetSelectedItem(), ID_NAV_NEW_FORM);
        Press(start, forward, start.GetSafeHwnd());
        ASSERT_EQ(start.GetSelectedItem(), ID_NAV_WIZARD);
        shell.wizard = true;
        Press(start, VK_RETURN, start.GetSafeHwnd());
        EXPECT_EQ(shell.calls, std::vector<std::string>({"open dialog", "wizard", "recent WizardFile"}));
        EXPECT_TRUE(start.HasEnded()) << "a form made by the wizard ends the window";
        // The next round uses the same shell and needs its wizard to be cancelled by default
        // again.
        shell.wizard = false;
    }
}

// In the list, Down and Up are the list's: they move through its entries.
TEST_F(StartFrameTest, DownInTheListIsTheListsOwn)
{
    CStartFrame& start = Open();
    ASSERT_EQ(start.GetSelectedItem(), ID_NAV_NEW_FORM);
    MSG key{};
    // Aimed at the list's window, which is what sets this key apart from those sent by Press.
    key.hwnd = start.GetPreviewFrame().GetList().GetSafeHwnd();
    key.message = WM_KEYDOWN;
    key.wParam = VK_DOWN;
    // The result is left open on purpose of the check below: what counts is that the selection in
    // the bar stays.
    start.PreTranslateMessage(&key);
    EXPECT_EQ(start.GetSelectedItem(), ID_NAV_NEW_FORM);
}

TEST_F(StartFrameTest, AFailedOrCancelledActionGoesBackToTheItemBefore)
{
    struct Case {
        const char* name;
        int id;
        // The item selected before the action, handed to the window with the message; 0 means
        // there was none.
        int previous;
        bool throws;
        // The item expected afterwards. It equals previous except where that is 0, when the recent
        // forms are taken.
        int back;
        int warnings;
    } cases[] = {
        {"file dialog cancelled", ID_NAV_OPEN_FILE, ID_NAV_TEMPLATES, false, ID_NAV_TEMPLATES, 0},
        {"wizard cancelled", ID_NAV_WIZARD, ID_NAV_NEW_FORM, false, ID_NAV_NEW_FORM, 0},
        {"file dialog failed", ID_NAV_OPEN_FILE, ID_NAV_NEW_FORM, true, ID_NAV_NEW_FORM, 1},
        {"wizard failed", ID_NAV_WIZARD, ID_NAV_TEMPLATES, true, ID_NAV_TEMPLATES, 1},
        {"nothing selected before", ID_NAV_WIZARD, 0, false, ID_NAV_RECENT, 0},
    };
    // One window serves all the cases. None of them may end it, and each names its previous item
    // itself instead of relying on where the last case stopped.
    CStartFrame& start = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so the count of warnings starts at none: a cancelled action must stay
        // silent, a failed one must report once.
        CShellTestMessages messages;
        shell.throwInAction = c.throws;
        // As a click does: the pane posts, then checks the clicked item.
        start.GetNavigationBar().GetPane().SelectById(c.id);
        // The new item travels in the first parameter and the one before it in the second.
        start.SendMessageW(WM_ControlsPaneControlSelected, c.id, c.previous);
        EXPECT_EQ(start.GetSelectedItem(), c.back);
        // Checks that the list was switched back together with the selection, not just the item in
        // the bar.
        EXPECT_EQ(start.GetPreviewFrame().GetMode(), c.back == ID_NAV_RECENT ? 1 : c.back == ID_NAV_NEW_FORM ? 2 : 3);
        EXPECT_EQ(static_cast<int>(messages.shown.size()), c.warnings);
        EXPECT_FALSE(start.HasEnded());
    }
    shell.throwInAction = false;
    shell.wizard = true;
    start.SendMessageW(WM_ControlsPaneControlSelected, ID_NAV_WIZARD, ID_NAV_RECENT);
    EXPECT_TRUE(start.HasEnded()) << "a form made by the wizard ends the window";
    EXPECT_EQ(shell.calls.back(), "recent WizardFile") << "the next start offers the wizard's form";
}

TEST_F(StartFrameTest, AnActivatedEntryOpensByItsKindAndARefusalKeepsTheWindow)
{
    // The mode says which list the entry came from. Templates (3) first ask about unsaved changes,
    // whatever the case of the extension, and stop if refused. Recent forms (1) are opened as
    // files, or as special entries for names such as WizardFile. An opened entry is added to the
    // recent files and ends the window; a form that fails to open does neither. Mode 0 calls
    // nothing but still ends the window.
    struct Case {
        const char* path;
        int mode;
        bool discard;
        bool open;
        std::vector<std::string> calls;
        bool ends;
    } cases[] = {
        {"X.DTF", 3, true, true, {"save modified", "template X.DTF", "recent X.DTF"}, true},
        {"x.dtf", 3, false, true, {"save modified"}, false},
        {"form.xvm", 1, true, true, {"open form.xvm", "recent form.xvm"}, true},
        {"form.vmf", 1, true, false, {"open form.vmf"}, false},
        {"WizardFile", 1, true, true, {"special WizardFile", "recent WizardFile"}, true},
        {"EmptyFile", 2, true, true, {"special EmptyFile", "recent EmptyFile"}, true},
        {"form.vmf", 0, true, true, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " mode " + std::to_string(c.mode));
        // A new window for each case, because most of the cases end theirs.
        Open();
        shell.calls.clear();
        shell.discard = c.discard;
        shell.open = c.open;
        // Special entries are known by their bare name and would not be recognised with a folder
        // in front; the others get a full path.
        const KV::CUnicodeString path = IsSpecialRecentFile(KV::CUnicodeString::FromUtf8(c.path))
            ? KV::CUnicodeString::FromUtf8(c.path)
            : KV::CUnicodeString::FromQString(Path(c.path));
        frame->OnOpenFileName(path, c.mode);
        EXPECT_EQ(shell.calls, c.calls);
        EXPECT_EQ(frame->HasEnded(), c.ends);
    }
}

TEST_F(StartFrameTest, AnEntryActivatedJustBeforeTheListReloadsOpensItsOwnFile)
{
    shell.recent.Add(KV::CUnicodeString::FromQString(WriteFile("first.vmf")));
    shell.recent.Add(KV::CUnicodeString::FromQString(WriteFile("second.vmf")));
    CStartFrame& start = Open();
    // Entry 1 is second.vmf at this moment. Opening is posted, not done at once, so the list can
    // change before the message is handled.
    start.GetPreviewFrame().Activate(1);
    // Before the post arrives: the list shows other entries, then is resized.
    start.GetPreviewFrame().SetMode(2);
    start.GetPreviewFrame().SendMessageW(WM_SIZE, 0, MAKELPARAM(300, 200));
    // Delivers the posted message.
    QApplication::processEvents();
    EXPECT_EQ(shell.calls, std::vector<std::string>({"open second.vmf", "recent second.vmf"}));
    EXPECT_TRUE(start.HasEnded());
}

TEST_F(StartFrameTest, ALongRecentListShowsItsFirstFormsAtOnceAndTheRestInOrderAtIdleTime)
{
    // Every third form is gone.
    std::vector<std::string> kept;
    // The names run from form100 to form139. Those with i = 1, 4, up to 37 are not written, which
    // makes 13 missing and 27 kept.
    for (int i = 0; i < 40; ++i) {
        const std::string name = "form" + std::to_string(100 + i) + ".vmf";
        const QString path = i % 3 == 1 ? Path(name.c_str()) : WriteFile(name.c_str());
        if (i % 3 != 1) {
            kept.push_back(name);
        }
        shell.recent.Add(KV::CUnicodeString::FromQString(path));
    }
    CStartFrame& start = Open();
    CPreviewFrame& preview = start.GetPreviewFrame();
    EXPECT_EQ(start.GetSelectedItem(), ID_NAV_RECENT);
    // Copied before the event loop runs, so it holds just what Create listed by itself.
    const std::vector<std::string> first = Entries();
    ASSERT_FALSE(first.empty());
    // Without a remainder the idle-time part of the test would check nothing.
    ASSERT_LT(first.size(), kept.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), kept.begin())) << "the first forms, in order";
    WEX::CListCtrl& list = preview.GetList();
    EXPECT_EQ(list.GetItemCount(), static_cast<int>(first.size()));
    EXPECT_GT(preview.GetUnlistedCount(), 0);
    // Listing and pictures go on at idle time; a loaded machine may take a while.
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && (preview.GetUnlistedCount() > 0 || rendered.empty());) {
        QTest::qWait(5);
    }
    EXPECT_EQ(preview.GetUnlistedCount(), 0);
    EXPECT_EQ(Entries(), kept) << "the rest in order, the gone ones left out";
    ASSERT_EQ(list.GetItemCount(), static_cast<int>(kept.size()));
    for (int i = 0; i < list.GetItemCount(); ++i) {
        // The item data leads from a row to its entry, so it must match the row number also for
        // rows added in later batches.
        EXPECT_EQ(list.GetItemData(i), i);
        EXPECT_EQ(list.GetItemText(i, 0), RecentFileDisplayName(preview.GetEntryPath(i)));
    }
    EXPECT_FALSE(rendered.empty()) << "pictures follow the listing";
}

TEST_F(StartFrameTest, PicturesAreMadeLazilyOncePerPathAndTheWindowIsDrawn)
{
    shell.recent.Add(KV::CUnicodeString::FromQString(WriteFile("kept.vmf")));
    CStartFrame& start = Open();
    CPreviewFrame& preview = start.GetPreviewFrame();
    EXPECT_TRUE(rendered.empty()) << "listing renders nothing";
    // -1 means that the entry has no picture.
    EXPECT_EQ(preview.GetEntryImage(0), -1);
    preview.RenderPendingPictures(10);
    EXPECT_EQ(rendered, std::vector<std::string>({"kept.vmf"}));
    EXPECT_GE(preview.GetEntryImage(0), 0);
    EXPECT_EQ(preview.GetList().GetItemImage(0), preview.GetEntryImage(0)) << "the list shows the picture";

    // Drawn anew on each switch this would take 2 + 2 + 1 + 2 = 7 pictures on top of the first;
    // kept by path, it takes only the two of mode 2.
    for (int mode : {2, 2, 1, 2}) {
        preview.SetMode(mode);
        preview.RenderPendingPictures(10);
    }
    EXPECT_EQ(rendered, std::vector<std::string>({"kept.vmf", "EmptyFile", "BaseFile"}))
        << "mode 2 twice, and again later, renders its two pictures once";

    // At idle time the event loop makes the missing pictures by itself.
    shell.recent.Add(KV::CUnicodeString::FromQString(WriteFile("later.vmf")));
    // Switching to the recent forms reads the shell's list again. Of its two forms kept.vmf
    // already has its picture, so one is pending.
    preview.SetMode(1);
    EXPECT_EQ(preview.GetPendingCount(), 1);
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired() && preview.GetPendingCount() > 0;) {
        QTest::qWait(5);
    }
    EXPECT_EQ(preview.GetPendingCount(), 0);

    QWidget* window = WinQt::WidgetOf(start.GetSafeHwnd());
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(window->size(), QSize(700, 500));
    const QImage shot = window->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // The folder comes back with its closing slash, so the file name can follow directly.
    const QString file = MakeFolder("shots") + QStringLiteral("start-window.png");
    EXPECT_TRUE(shot.save(file));
    // With the variable set to a folder, the picture is kept there; the one in the test's own
    // folder is saved either way.
    if (const char* keep = std::getenv("VELMORA_KEEP_SHOTS")) {
        QFile::copy(file, QString::fromUtf8(keep) + QStringLiteral("/start-window.png"));
    }
}

// The real pictures, read through the form readers.
class PreviewFrameFiles : public StartFrameTest {
protected:
    // Runs once before the tests of this suite and registers what reading real forms needs. The
    // field classes' registration is static, so it stays in force until the program ends instead
    // of ending with this function.
    static void SetUpTestSuite()
    {
        EnsureFormServices();
        RegisterRulesLibrary();
        static const CDocFieldClassesRegistration fieldClasses;
        RegisterXvmFileReader();
    }
};

TEST_F(PreviewFrameFiles, AFileThatIsNoFormShowsItsCaptionWithoutAPictureAndNothingIsAsked)
{
    // A template the program wrote, and the same cut short.
    {
        // Lives in its own block, so the document is gone before the file it wrote is read and
        // cut.
        CVelmoraDoc doc;
        doc.NewForm();
        CNewFormSettings settings;
        settings.Reset();
        doc.CreateFromNewFormSettings(settings);
        doc.GetForm().SaveWithSourceFile(KV::CUnicodeString::FromQString(MakeFolder("templates") + "good.dtf"), {});
    }
    QFile good(Path("templates/good.dtf"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray bytes = good.readAll();
    good.close();
    // Begins like a real template but ends halfway, unlike text.dtf, which is no form from its
    // first byte.
    WriteFile("templates/cut.dtf", bytes.left(bytes.size() / 2));
    WriteFile("templates/text.dtf", "This is a letter, not a form.");
    const QString target = WriteFile("secret.txt", "secret");
    // The entity refers to the file just written. A reader that loads external entities would have
    // to open it, and the watch below would notice.
    const QByteArray xvm = "<?xml version=\"1.0\"?>\n<!DOCTYPE form [<!ENTITY secret SYSTEM \"file://" +
        QFile::encodeName(target) + "\">]>\n<form>&secret;</form>\n";
    WriteFile("entity.xvm", xvm);
    shell.recent.Add(KV::CUnicodeString::FromQString(Path("entity.xvm")));

    // Any opening of the entity's target shows up here.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    // Added after the target was written and closed, so the test's own writing raises no event.
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(target).constData(), IN_OPEN | IN_ACCESS), 0);

    // In place before the window exists, so reports made while it is created and while pictures
    // are tried are collected too.
    CShellTestMessages messages;
    // Built here instead of with Open, which would put in the counting renderer; this test needs
    // the real one.
    frame = std::make_unique<CStartFrame>(shell);
    ASSERT_TRUE(frame->Create(nullptr));
    CPreviewFrame& preview = frame->GetPreviewFrame();
    ASSERT_EQ(preview.GetMode(), 1);
    preview.RenderPendingPictures(10);
    ASSERT_EQ(preview.GetEntryCount(), 1);
    EXPECT_EQ(preview.GetEntryImage(0), -1) << "entity.xvm";
    EXPECT_EQ(preview.GetList().GetItemText(0, 0), RecentFileDisplayName(preview.GetEntryPath(0)));

    // Lists the templates folder from SetUp, the same one the three .dtf files were written to.
    preview.SetMode(3);
    preview.RenderPendingPictures(10);
    std::vector<std::string> withPicture;
    std::vector<std::string> without;
    for (int i = 0; i < preview.GetEntryCount(); ++i) {
        (preview.GetEntryImage(i) >= 0 ? withPicture : without).push_back(CRecordingShell::name(preview.GetEntryPath(i)));
    }
    EXPECT_EQ(withPicture, std::vector<std::string>({"good.dtf"}));
    EXPECT_EQ(without, std::vector<std::string>({"cut.dtf", "text.dtf"}));
    EXPECT_TRUE(messages.shown.empty()) << "nothing is reported";
    EXPECT_TRUE(MessageBoxes().shown.empty()) << "no message box";

    char events[4096];
    // With no event pending the read fails at once and returns -1; a positive count would be the
    // bytes of at least one event.
    EXPECT_LE(read(watch, events, sizeof events), 0) << "the entity's target was opened";
    close(watch);
}

} // namespace
