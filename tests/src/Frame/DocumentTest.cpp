// The document against a private store, with doubles for the dialogs, the
// page view and the title fitting: new-form content (title, anchors, the
// fifth anchor, elements over pages), saving and opening, Save As kinds,
// publishing and the editable copy, and the recent-file commands.
#include "SettingsFixture.h"

#include "../../platform/kv/BlockingFifo.h"
#include "../../support/EnvironmentVariable.h"

#include "DocumentModel/DocModelNode.h"
#include "Form/Block.h"
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormDocumentServices.h"
#include "Frame/AboutDialog.h"
#include "Frame/DocTemplateStrings.h"
#include "Frame/FormCheckService.h"
#include "Shared/UndoStack/UndoInterfaces.h"
#include "Frame/SplashWnd.h"
#include "Frame/StandardToolbar.h"
#include "Frame/SettingsShell.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraDoc.h"
#include "Frame/VelmoraView.h"
#include "FormFile/Xvm/XvmReader.h"
#include "Rules/RulesSupport.h"
#include "Shared/UnSup/FileList.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "kv/Setup.h"
#include "image/ImageLibrary.h"
#include "win/GdiQt.h"
#include "win/WinQtWindows.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using KV::CRect;
using KV::CUnicodeString;

namespace {

const CDocFieldClassesRegistration fieldClasses;

// Answers message boxes with a chosen button and keeps their texts.
class CMessages : public IUserMessages {
public:
    CMessages() { RegisterUserMessages(this); }
    ~CMessages() override { RegisterUserMessages(nullptr); }
    void ShowWarning(const CUnicodeString& text) override { shown.push_back(text.ToQString()); }
    int ShowMessageBox(const CUnicodeString& text, unsigned) override
    {
        shown.push_back(text.ToQString());
        return answer;
    }
    std::vector<QString> shown;
    int answer = IDOK;
};

// The save and open dialogs choose what the test says; each call is counted.
class CDialogs : public IShellDialogs {
public:
    CDialogs() { RegisterShellDialogs(this); }
    ~CDialogs() override { RegisterShellDialogs(nullptr); }
    bool RunOpenFileDialog(const CUnicodeString&, const CUnicodeString&, const CUnicodeString&,
        CUnicodeString& path) override
    {
        path = openPath;
        return !openPath.IsEmpty();
    }
    bool RunSaveDialog(bool chooseKind, const CUnicodeString& proposedName, const CUnicodeString&,
        const CUnicodeString&, const CUnicodeString&, CUnicodeString& path, int& kind) override
    {
        ++saveDialogs;
        proposed = proposedName;
        withKind = chooseKind;
        path = savePath;
        kind = saveKind;
        return !savePath.IsEmpty();
    }
    bool RunOpenTemplateDialog(bool, const CUnicodeString&, CUnicodeString& path) override
    {
        path = openPath;
        return !openPath.IsEmpty();
    }
    bool RunNewFormWizard(CNewFormSettings&) override { return false; }
    bool RunOptions(int&) override { return false; }
    void RunStartWindow(CVelmoraApp&) override {}
    bool RunPublishWithWarnings() override { return true; }

    CUnicodeString openPath;
    CUnicodeString savePath;
    int saveKind = SK_Form;
    int saveDialogs = 0;
    CUnicodeString proposed;
    bool withKind = false;
};

// The page view: records the page it shows; a hook runs when an update starts.
class CView : public IDocumentView {
public:
    void BeginNoRedraw() override
    {
        if (onBeginUpdate) {
            onBeginUpdate();
        }
    }
    void EndNoRedraw() override {}
    void ShowPage(int index) override { shown = index; }
    void RefreshAll() override { shown = -1; }
    void OnPageSelected() override {}
    void Repaint() override {}
    KV::CPoint GetScrollPosition() const override { return KV::CPoint(); }
    void SetScrollPosition(const KV::CPoint&) override {}
    bool IsInPlaceEditing() const override { return false; }
    bool EndInPlaceEditing() override { return false; }
    void ClearBlocksFlag() override {}
    bool IsPreviewMode() const override { return false; }

    int shown = -2;
    std::function<void()> onBeginUpdate;
};

// The static text presentation's fitting: the block takes its laid-out text's
// size (with wrapping, the width stays).
class CFitter : public IStaticTextFitter {
public:
    CFitter() { RegisterStaticTextFitter(this); }
    ~CFitter() override { RegisterStaticTextFitter(nullptr); }
    void FitToText(IBlock* block) override
    {
        auto* text = dynamic_cast<CStaticTextBlock*>(block);
        ASSERT_NE(text, nullptr);
        const KV::CSize extent = text->GetStaticTextExtent();
        CRect rect = text->GetBoundingRect();
        if (!HasAttributeBits(text->GetFormatedText()->GetTextFormat(), 1)) {
            rect.right = rect.left + extent.cx;
        }
        rect.bottom = rect.top + std::max(extent.cy, 1);
        text->SetRegionRect(rect);
    }
};

class Document : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterRulesLibrary();
        RegisterFormDocumentServices();
        doc = std::make_unique<CVelmoraDoc>();
        doc->SeedRandom(7);
    }
    void TearDown() override
    {
        doc.reset();
        SettingsFixture::TearDown();
    }
    CUnicodeString FilePath(const char* name) const { return CUnicodeString::FromQString(Path(name)); }
    static KV::CArray<IBlock*> BlocksOfKind(CFormLayout* page, int kind)
    {
        KV::CArray<IBlock*> found;
        for (int i = 0; i < page->GetBlocks()->GetCount(); ++i) {
            if (page->GetBlocks()->GetAt(i)->GetBlockType() == kind) {
                found.Add(page->GetBlocks()->GetAt(i));
            }
        }
        return found;
    }
    static std::string ReadAll(const CUnicodeString& file)
    {
        QFile in(file.ToQString());
        return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
    }
    static CRect Bounds(IBlock* block) { return KV::CheckCast<CShellBlock>(block)->GetBoundingRect(); }
    // A new form from the default settings.
    CNewFormSettings DefaultSettings()
    {
        CNewFormSettings settings;
        settings.Reset();
        return settings;
    }
    void NewForm(const CNewFormSettings& settings)
    {
        doc->NewForm();
        doc->CreateFromNewFormSettings(settings);
        doc->ResetUndo();
    }

    CMessages messages;
    CDialogs dialogs;
    CFitter fitter;
    std::unique_ptr<CVelmoraDoc> doc;
};

TEST(DocTemplateStrings, ALeadingSeparatorThenSevenFields)
{
    const CDocTemplateStrings strings(CUnicodeString(u"\nzero\none\ntwo\nthree\n.four\nfive\nsix"));
    const char16_t* expected[] = {u"zero", u"one", u"two", u"three", u".four", u"five", u"six"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(strings.GetDocTemplateString(i), CUnicodeString(expected[i])) << i;
    }
    const CDocTemplateStrings shipped = CDocTemplateStrings::Load();
    EXPECT_EQ(shipped.GetDocTemplateString(4), CUnicodeString(u".vmf"));
}

TEST_F(Document, ANewFormHasACentredTitleFourCornerAnchorsAndAFifthInTheBand)
{
    CNewFormSettings settings = DefaultSettings();
    settings.HasTitle = true;
    settings.Title = u"Application for a Library Card";
    settings.HasAnchors = true;
    settings.HasIdentifier = true;
    settings.IdentifierAlignment = 1;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        doc->SeedRandom(seed);
        NewForm(settings);
        CFormLayout* page = doc->GetForm().GetPage(0);
        const CRect margins = page->GetMargins();
        const CAnchorMetrics anchor = GetAnchorMetrics(page, settings.AnchorType);

        const KV::CArray<IBlock*> titles = BlocksOfKind(page, BT_StaticText);
        ASSERT_EQ(titles.Size(), 1);
        const CRect title = Bounds(titles[0]);
        EXPECT_GT(title.Width(), page->MetricToDots(10)) << "the title was fitted to its text";
        EXPECT_LE(std::abs((title.left - margins.left) - (margins.right - title.right)), 1) << "centred";
        EXPECT_EQ(page->GetTitleBlock(), KV::CheckCast<CShellBlock>(titles[0]));
        EXPECT_TRUE(doc->GetTitle() == settings.Title);

        const KV::CArray<IBlock*> anchors = BlocksOfKind(page, BT_Anchor);
        ASSERT_EQ(anchors.Size(), 5);
        const int e = (anchor.outer - anchor.inner) / 2;
        const int h = e + anchor.inner;
        EXPECT_EQ(Bounds(anchors[0]).TopLeft(), KV::CPoint(margins.left - e, margins.top - e));
        EXPECT_EQ(Bounds(anchors[3]).TopLeft(), KV::CPoint(margins.right - h, margins.bottom - h));
        const CRect fifth = Bounds(anchors[4]);
        const int band = page->MetricToDots(2500);
        if (fifth.top == margins.bottom - h) {
            // On the bottom side: in the band and off the identifier's span.
            EXPECT_GE(fifth.left, margins.left + h + band);
            EXPECT_LE(fifth.left, margins.right - h - band - anchor.outer);
            const CRect identifier = Bounds(BlocksOfKind(page, BT_Identifier)[0]);
            EXPECT_TRUE(fifth.right <= identifier.left || fifth.left > identifier.right) << seed;
        } else {
            EXPECT_GE(fifth.top, margins.top + h + band);
            EXPECT_LE(fifth.top, margins.bottom - h - band - anchor.outer);
        }
        const CRect content = page->GetWorkMargins();
        EXPECT_GE(content.top, title.bottom) << "the content starts below the title";
        ASSERT_TRUE(doc->SaveModified());
    }
}

TEST_F(Document, PagesAreAddedAtTheEndAndTheCurrentPageStays)
{
    CView view;
    doc->AttachView(&view);
    NewForm(DefaultSettings());
    doc->InsertPage(1);
    EXPECT_EQ(doc->GetCurrentPageIndex(), 1);
    doc->SelectPage(0, false);
    view.shown = -2;
    doc->SelectPage(0, false);
    EXPECT_EQ(view.shown, -2) << "the current page without force does nothing";
    doc->SelectPage(0, true);
    EXPECT_EQ(view.shown, 0);
    doc->AddPages(0);
    EXPECT_EQ(doc->GetForm().GetPageCount(), 2);
    doc->AddPages(3);
    EXPECT_EQ(doc->GetForm().GetPageCount(), 5);
    EXPECT_EQ(doc->GetCurrentPageIndex(), 0);
    EXPECT_TRUE(doc->IsModified());
    doc->RemovePage(4);
    EXPECT_EQ(doc->GetForm().GetPageCount(), 4);
}

TEST_F(Document, AnEmptyTitleAddsNoBlockAndElementsFlowOntoFurtherPages)
{
    CNewFormSettings settings = DefaultSettings();
    settings.HasTitle = true;
    settings.Title = CUnicodeString();
    settings.HasAnchors = true;
    settings.HasElements = true;
    settings.Elements.DeleteAll();
    for (int i = 0; i < 40; ++i) {
        settings.Elements.Add(CElementDescription{BT_Checkmark, CUnicodeString::FromQString(QStringLiteral("Item %1").arg(i))});
    }
    NewForm(settings);
    CFormFile& form = doc->GetForm();
    EXPECT_TRUE(BlocksOfKind(form.GetPage(0), BT_StaticText).IsEmpty());
    ASSERT_GT(form.GetPageCount(), 1);
    int placed = 0;
    for (int p = 0; p < form.GetPageCount(); ++p) {
        CFormLayout* page = form.GetPage(p);
        const KV::CArray<IBlock*> boxes = BlocksOfKind(page, BT_Checkmark);
        ASSERT_FALSE(boxes.IsEmpty()) << p;
        const CRect content = page->GetWorkMargins();
        EXPECT_EQ(Bounds(boxes[0]).TopLeft(), content.TopLeft()) << "page " << p;
        EXPECT_EQ(BlocksOfKind(page, BT_Anchor).Size() >= 4, true) << "inserted pages look like the first";
        for (IBlock* box : boxes) {
            EXPECT_TRUE(content.PtInRect(Bounds(box).TopLeft()) || Bounds(box).TopLeft() == content.TopLeft());
            EXPECT_LE(Bounds(box).bottom, content.bottom);
        }
        placed += boxes.Size();
    }
    EXPECT_EQ(placed, 40);
    // Each element got its field, named after it.
    EXPECT_EQ(form.GetDocumentModel()->GetChildren()->GetCount(), 40);
}

TEST_F(Document, TheFifthAnchorNeedsABandWithRoomAndAnElementLargerThanThePageStaysOnIt)
{
    // The band check and the pick from free intervals.
    std::minstd_rand random(3);
    int value = 0;
    EXPECT_FALSE(PickFreeCoordinate(10, 9, {}, random, value)) << "a band without width";
    KV::CArray<KV::CPoint> covering;
    covering.Add(KV::CPoint(0, 100));
    EXPECT_FALSE(PickFreeCoordinate(10, 90, covering, random, value)) << "a band fully covered";
    KV::CArray<KV::CPoint> middle;
    middle.Add(KV::CPoint(12, 18));
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(PickFreeCoordinate(10, 20, middle, random, value));
        EXPECT_TRUE(value == 10 || value == 11 || value == 19 || value == 20) << value;
    }

    // A 10 by 10 mm page: four anchors, no fifth, and the element placed clamped.
    CNewFormSettings settings = DefaultSettings();
    settings.Page.PaperWidth = 1000;
    settings.Page.PaperHeight = 1000;
    settings.Page.MarginLeft = settings.Page.MarginTop = settings.Page.MarginRight = settings.Page.MarginBottom = 0;
    settings.HasTitle = false;
    settings.HasIdentifier = false;
    settings.HasAnchors = true;
    settings.HasElements = true;
    settings.Elements.DeleteAll();
    settings.Elements.Add(CElementDescription{BT_Table, u"Table"});
    NewForm(settings);
    CFormFile& form = doc->GetForm();
    EXPECT_EQ(form.GetPageCount(), 1);
    EXPECT_EQ(BlocksOfKind(form.GetPage(0), BT_Anchor).Size(), 4);
    ASSERT_EQ(BlocksOfKind(form.GetPage(0), BT_Table).Size(), 1);

    // Margins that leave no room are refused.
    settings.Page.MarginLeft = 600;
    settings.Page.MarginRight = 600;
    EXPECT_THROW(doc->ApplyPageSettings(settings.Page, 0), KV::CCheckException);
}

TEST_F(Document, SaveAndOpenRoundTripAndAnUnchangedSaveWritesNothing)
{
    CNewFormSettings settings = DefaultSettings();
    settings.HasTitle = true;
    settings.Title = u"..Survey..";
    NewForm(settings);
    EXPECT_EQ(doc->GetDefaultFileName(), CUnicodeString(u"Survey"));
    dialogs.savePath = FilePath("survey");
    ASSERT_TRUE(doc->Save()) << "an unnamed form asks for a name";
    EXPECT_EQ(dialogs.saveDialogs, 1);
    EXPECT_EQ(dialogs.proposed, CUnicodeString(u"Survey.vmf"));
    EXPECT_FALSE(dialogs.withKind);
    const CUnicodeString saved = FilePath("survey.vmf");
    EXPECT_EQ(doc->GetPath(), saved);
    EXPECT_FALSE(doc->IsModified());

    // Unchanged: nothing is written.
    const std::string bytes = ReadAll(saved);
    {
        QFile marker(saved.ToQString());
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("keep");
    }
    EXPECT_TRUE(doc->SaveTo(saved));
    EXPECT_EQ(ReadAll(saved), "keep");
    QFile::remove(saved.ToQString());
    dialogs.savePath = saved;
    ASSERT_TRUE(doc->Save()) << "a file that is gone asks for a name";
    EXPECT_EQ(dialogs.saveDialogs, 2);
    EXPECT_EQ(ReadAll(saved), bytes) << "a file that is gone is written again";

    ASSERT_TRUE(doc->SaveModified());
    EXPECT_FALSE(doc->IsFormOpen());
    doc->OpenFile(saved);
    EXPECT_EQ(doc->GetForm().GetPageCount(), 1);
    EXPECT_EQ(doc->GetTitle(), CUnicodeString(u"survey.vmf"));

    // A read-only file opens the save dialog.
    QFile(saved.ToQString()).setPermissions(QFile::ReadOwner);
    doc->GetForm().GetPage(0)->SetName(u"Changed");
    doc->UpdateModified();
    dialogs.savePath = FilePath("copy.vmf");
    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(dialogs.saveDialogs, 3);
    EXPECT_EQ(doc->GetPath(), FilePath("copy.vmf"));
}

// A save over the window's own file asks first when another program changed
// the file since this window read or wrote it; a No keeps the other
// program's file. Nothing changed: no question. Two windows on one file: the
// second is told at open that the file is open already, and its save asks
// after the first saved.
TEST_F(Document, ASaveOverAFileChangedSinceItWasReadAsksFirst)
{
    const testsupport::CEnvironmentVariable runtime("XDG_RUNTIME_DIR", QFile::encodeName(MakeFolder("runtime")));
    ::chmod(QFile::encodeName(Path("runtime")).constData(), 0700);
    NewForm(DefaultSettings());
    const CUnicodeString file = FilePath("form.vmf");
    ASSERT_TRUE(doc->SaveTo(file));
    const QString question = QStringLiteral("form.vmf was changed by another program since you opened it: replace it?");
    int changes = 0;
    const auto change = [&changes](CVelmoraDoc& document) {
        document.GetForm().GetPage(0)->SetName(u"Changed " + KV::UnicodeStr(++changes));
        document.UpdateModified();
    };

    change(*doc);
    messages.shown.clear();
    ASSERT_TRUE(doc->Save()) << "unchanged on the disk: no question";
    EXPECT_TRUE(messages.shown.empty());

    {
        QFile other(file.ToQString());
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("another program's");
    }
    change(*doc);
    messages.answer = IDNO;
    EXPECT_FALSE(doc->Save());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown.back(), question);
    EXPECT_EQ(ReadAll(file), "another program's");
    EXPECT_TRUE(doc->IsModified());
    messages.answer = IDYES;
    ASSERT_TRUE(doc->Save());
    EXPECT_NE(ReadAll(file), "another program's");

    // A second window on the same file.
    messages.shown.clear();
    CVelmoraDoc second;
    second.OpenFile(file);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown.back().startsWith(QStringLiteral("form.vmf is already open in another Velmora window")))
        << messages.shown.back().toStdString();
    change(*doc);
    ASSERT_TRUE(doc->Save());
    change(second);
    messages.shown.clear();
    messages.answer = IDNO;
    EXPECT_FALSE(second.Save());
    EXPECT_EQ(messages.shown, std::vector<QString>{question});
    second.CloseForm();

    // Closed, the file is free again; so it is when the window that held it
    // ended without closing it.
    ASSERT_TRUE(doc->SaveModified());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* ended = new CVelmoraDoc;
        ended->OpenFile(file);
        ::_exit(ended->IsFormOpen() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    messages.shown.clear();
    doc->OpenFile(file);
    EXPECT_TRUE(messages.shown.empty()) << messages.shown.front().toStdString();
}

// A form whose name became a link since it was read: the question says
// where the link leads, and a No leaves that file as it was.
TEST_F(Document, TheChangedFileQuestionSaysWhenTheNameBecameALinkAndWhereItLeads)
{
    NewForm(DefaultSettings());
    const CUnicodeString file = FilePath("form.vmf");
    ASSERT_TRUE(doc->SaveTo(file));
    const CUnicodeString notes = FilePath("notes.txt");
    {
        QFile other(notes.ToQString());
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("the user's notes");
    }
    ASSERT_TRUE(QFile::remove(file.ToQString()));
    ASSERT_TRUE(QFile::link(notes.ToQString(), file.ToQString()));
    doc->GetForm().GetPage(0)->SetName(u"Changed");
    doc->UpdateModified();
    messages.shown.clear();
    messages.answer = IDNO;
    EXPECT_FALSE(doc->Save());
    EXPECT_EQ(messages.shown,
        std::vector<QString>{QStringLiteral("form.vmf was changed by another program since you opened it: its name is "
                                            "now a link to %1. Replace %1?")
                                 .arg(notes.ToQString())});
    EXPECT_EQ(ReadAll(notes), "the user's notes");
}

// Stops an in-place write after its first write, as a kill would.
void stopInPlaceWrite(long long written)
{
    if (written > 0) {
        throw std::runtime_error("killed mid-write");
    }
}

// A hard-linked form whose save was stopped while it was written in place
// keeps the complete form beside it; the next open says so and, on Yes,
// opens that copy (on No, the form as it is).
TEST_F(Document, AnOpenOffersTheCopyThatAnUnfinishedSaveLeftBesideTheForm)
{
    NewForm(DefaultSettings());
    const CUnicodeString file = FilePath("form.vmf");
    ASSERT_TRUE(doc->SaveTo(file));
    ASSERT_EQ(::link(QFile::encodeName(file.ToQString()).constData(),
                  QFile::encodeName(Path("second.vmf")).constData()),
        0);
    doc->GetForm().GetPage(0)->SetName(u"Saved last");
    doc->UpdateModified();
    KV::FileToolsDetail::SetBetweenInPlaceWritesForTests(&stopInPlaceWrite);
    EXPECT_ANY_THROW(doc->SaveTo(file));
    KV::FileToolsDetail::SetBetweenInPlaceWritesForTests(nullptr);
    const CUnicodeString copy = FilePath("form.vmf.saving");
    ASSERT_TRUE(QFileInfo::exists(copy.ToQString()));
    const QString offer = QStringLiteral("A save of form.vmf did not finish, and the form may be incomplete. The "
                                         "complete form that was being saved is in %1. Open that copy instead? (Save "
                                         "it as form.vmf to put it back.)")
                              .arg(copy.ToQString());

    // A save while that copy is newer than the form keeps the copy: the form
    // gets its bytes by a rename, is saved, and the user is told that the
    // other name keeps the previous form.
    {
        const std::time_t later = std::time(nullptr) + 60;
        const struct timespec times[2] = {{later, 0}, {later, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(copy.ToQString()).constData(), times, 0), 0);
        const std::string kept = ReadAll(copy);
        messages.shown.clear();
        doc->GetForm().GetPage(0)->SetName(u"Saved apart");
        doc->UpdateModified();
        // (The stopped write changed the file: the save asks first.)
        messages.answer = IDYES;
        EXPECT_TRUE(doc->SaveTo(file));
        EXPECT_FALSE(doc->IsModified());
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_TRUE(messages.shown.back().contains(QStringLiteral("still hold the previous content")))
            << messages.shown.back().toStdString();
        EXPECT_EQ(ReadAll(copy), kept);
        ASSERT_TRUE(QFile::remove(file.ToQString()));
        ASSERT_TRUE(QFile::copy(Path("second.vmf"), file.ToQString()));
    }

    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        CVelmoraDoc reopened;
        messages.shown.clear();
        messages.answer = answer;
        try {
            reopened.OpenFile(file);
        } catch (const KV::CException&) {
            // The form itself may be torn: a damaged form is refused.
        }
        // (After the window's own note that the form is open in this one.)
        EXPECT_NE(std::find(messages.shown.begin(), messages.shown.end(), offer), messages.shown.end())
            << (messages.shown.empty() ? std::string() : messages.shown.back().toStdString());
        if (answer == IDYES) {
            ASSERT_TRUE(reopened.IsFormOpen());
            EXPECT_EQ(reopened.GetPath(), copy);
            EXPECT_EQ(reopened.GetForm().GetPage(0)->GetName(), CUnicodeString(u"Saved last"));
        }
    }
}

// The warning goes with the form, not with the window that opened it first:
// while a second window keeps the form open, a third is warned although the
// first has closed.
TEST_F(Document, EveryLaterWindowIsWarnedWhileAnyOtherKeepsTheFormOpen)
{
    NewForm(DefaultSettings());
    const CUnicodeString file = FilePath("form.vmf");
    ASSERT_TRUE(doc->SaveTo(file));
    const QString warning = QStringLiteral("form.vmf is already open in another Velmora window");
    CVelmoraDoc second;
    CVelmoraDoc third;
    messages.shown.clear();
    second.OpenFile(file);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown.back().startsWith(warning));
    ASSERT_TRUE(doc->SaveModified());
    doc->CloseForm();
    messages.shown.clear();
    third.OpenFile(file);
    ASSERT_EQ(messages.shown.size(), 1u) << "the second window still has it open";
    EXPECT_TRUE(messages.shown.back().startsWith(warning));
    second.CloseForm();
    third.CloseForm();
    messages.shown.clear();
    doc->OpenFile(file);
    EXPECT_TRUE(messages.shown.empty()) << "every window closed it";
}

// A writable form in a folder this user may not add to cannot be saved
// there (the save puts a new file in the folder): Save says why before the
// save dialog opens. Run as another user, who may write the file but not
// the folder.
TEST_F(Document, SaveSaysWhyAFolderRefusesTheFormBeforeTheDialogOpens)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder closed to a writable file's user needs a second user";
    }
    NewForm(DefaultSettings());
    const QString shared = Path("shared");
    MakeFolder("shared");
    const CUnicodeString file = FilePath("shared/form.vmf");
    ASSERT_TRUE(doc->SaveTo(file));
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file.ToQString()).constData(), 0666), 0);
    doc->GetForm().GetPage(0)->SetName(u"Changed");
    doc->UpdateModified();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The user "nobody"; the dialog is cancelled.
        dialogs.savePath.Empty();
        messages.shown.clear();
        const bool asOther = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        const bool saved = asOther && doc->Save();
        const QString expected = QStringLiteral("\"%1\" cannot be saved where it is: saving puts a new file in its folder \"%2/\"")
                                     .arg(file.ToQString(), shared);
        const bool told = messages.shown.size() == 1 && messages.shown.front().startsWith(expected);
        ::_exit(asOther && !saved && told && dialogs.saveDialogs == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A read-only form, or another user's, cannot be saved over: Save says which
// before the save dialog opens. Another user's file is tried as the user
// "nobody", who may read the file but not write it.
TEST_F(Document, SaveSaysWhyTheFileRefusesTheFormBeforeTheDialogOpens)
{
    NewForm(DefaultSettings());
    const CUnicodeString file = FilePath("form.vmf");
    ASSERT_TRUE(doc->SaveTo(file));
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    doc->GetForm().GetPage(0)->SetName(u"Changed");
    doc->UpdateModified();
    const struct {
        const char* what;
        mode_t mode;
        bool asOther;
        QString told;
    } cases[] = {
        {"read-only", 0444, false, QStringLiteral("\"%1\" is read-only").arg(file.ToQString())},
        {"another user's", 0644, true,
            QStringLiteral("\"%1\" belongs to another user (%2)").arg(file.ToQString(), QFileInfo(file.ToQString()).owner())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asOther && ::geteuid() != 0) {
            continue; // a second user needs root
        }
        ASSERT_EQ(::chmod(QFile::encodeName(file.ToQString()).constData(), c.mode), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The dialog is cancelled.
            dialogs.savePath.Empty();
            dialogs.saveDialogs = 0;
            messages.shown.clear();
            const bool switched = !c.asOther || (::setgid(65534) == 0 && ::setuid(65534) == 0);
            const bool saved = switched && doc->Save();
            const bool told = messages.shown.size() == 1 && messages.shown.front().startsWith(c.told);
            ::_exit(switched && !saved && told && dialogs.saveDialogs == 1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

TEST_F(Document, SaveAsWritesAFormAFormTemplateOrAPageTemplate)
{
    NewForm(DefaultSettings());
    struct Case {
        int kind;
        const char* name;
        bool becomesPath;
    } cases[] = {{SK_FormTemplate, "t.vmf", false}, {SK_PageTemplate, "p.vmf", false}, {SK_Form, "f", true}};
    for (const Case& c : cases) {
        dialogs.saveKind = c.kind;
        dialogs.savePath = FilePath(c.name);
        doc->OnFileSaveAs();
        EXPECT_TRUE(dialogs.withKind);
        const QString written = Path(c.name) + (QString::fromUtf8(c.name).contains(u'.') ? "" : ".vmf");
        EXPECT_TRUE(QFile::exists(written)) << c.name;
        EXPECT_EQ(doc->GetPath() == CUnicodeString::FromQString(written), c.becomesPath) << c.name;
    }
}

TEST_F(Document, PublishingShowsTheStateAndTheEditableCopyTakesAFreeName)
{
    NewForm(DefaultSettings());
    dialogs.savePath = FilePath("form.vmf");
    ASSERT_TRUE(doc->Publish());
    EXPECT_FALSE(doc->GetForm().GetFormId().IsEmpty());
    EXPECT_TRUE(doc->GetTitle().ToQString().endsWith(QStringLiteral(" (published)"))) << doc->GetTitle().ToQString().toStdString();

    QFile(Path("form_1.vmf")).open(QIODevice::WriteOnly);
    EXPECT_EQ(CVelmoraDoc::ProposeEditableCopyName(FilePath("form.vmf"), u".vmf"), FilePath("form_2.vmf"));

    // The same name is refused; the form stays published.
    dialogs.savePath = FilePath("form.vmf");
    EXPECT_FALSE(doc->OnEditPublishedForm());
    EXPECT_FALSE(doc->GetForm().GetPage(0)->GetPageDefId().IsEmpty());
    // A copy that cannot be written leaves the form published and on its file.
    dialogs.savePath = FilePath("missing-folder/copy.vmf");
    EXPECT_FALSE(doc->OnEditPublishedForm());
    EXPECT_FALSE(doc->GetForm().GetPage(0)->GetPageDefId().IsEmpty());
    EXPECT_EQ(doc->GetPath(), FilePath("form.vmf"));
    // A good copy is the editable form.
    dialogs.savePath = FilePath("form_2.vmf");
    EXPECT_TRUE(doc->OnEditPublishedForm());
    EXPECT_TRUE(doc->GetForm().GetPage(0)->GetPageDefId().IsEmpty());
    EXPECT_EQ(doc->GetPath(), FilePath("form_2.vmf"));
    EXPECT_FALSE(doc->GetTitle().ToQString().contains(QStringLiteral("published")));
    // The copy is not published: it has no copy to make, and says nothing.
    messages.shown.clear();
    EXPECT_FALSE(doc->OnEditPublishedForm());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Document, PublishingAPublishedFormIsRefusedBeforeAnythingChanges)
{
    NewForm(DefaultSettings());
    dialogs.savePath = FilePath("form.vmf");
    ASSERT_TRUE(doc->Publish());
    const CUnicodeString formId = doc->GetForm().GetFormId();
    const CUnicodeString pageId = doc->GetForm().GetPage(0)->GetPageDefId();
    EXPECT_THROW(doc->Publish(), KV::CCheckException);
    EXPECT_EQ(doc->GetForm().GetFormId(), formId);
    EXPECT_EQ(doc->GetForm().GetPage(0)->GetPageDefId(), pageId);
}

TEST_F(Document, TheCheckFormCommandRunsTheFormCheckerOverEveryPage)
{
    NewForm(DefaultSettings());
    doc->AddPages(1);
    KV::CArray<CFormLayout*> pages;
    for (int i = 0; i < doc->GetForm().GetPageCount(); ++i) {
        pages.Add(doc->GetForm().GetPage(i));
    }
    ASSERT_EQ(pages.Size(), 2);
    IBlocks* blocks = pages[1]->GetBlocks();
    for (int i = blocks->GetCount() - 1; i >= 0; --i) {
        if (blocks->GetAt(i)->GetBlockType() == BT_Identifier) {
            blocks->DeleteAt(i);
        }
    }
    CFormCheckService service;
    const KV::CArray<CFormCheckResult> findings = service.CheckForm(pages);
    const CUnicodeString missing = KV::CMessage("MSG_VM_CHECKFORM_FORMIDENTIFIER_MISSED").UnicodeStr();
    bool missingOnSecond = false;
    for (const CFormCheckResult& finding : findings) {
        missingOnSecond |= finding.Message == missing && finding.PageIndex == 1;
    }
    EXPECT_TRUE(missingOnSecond) << "the second page has no identifier";

    // Registered, the command reports findings and not "no problems".
    RegisterFormChecker(&service);
    struct Unregister {
        ~Unregister() { RegisterFormChecker(nullptr); }
    } unregister;
    messages.shown.clear();
    doc->CheckForm();
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Document, AFailedSecondSaveWhilePublishingLeavesTheFormUnpublishedAndTheViewShown)
{
    CView view;
    doc->AttachView(&view);
    NewForm(DefaultSettings());
    // Two edits after the last save: the first save of publishing stores
    // them, the second fails.
    CFormLayout* page = doc->GetForm().GetPage(0);
    const CUnicodeString original = page->GetName();
    page->SetName(u"Edited once");
    page->SetName(u"Edited twice");
    ASSERT_TRUE(doc->SaveTo(FilePath("form.vmf")));
    const QString file = Path("form.vmf");
    view.onBeginUpdate = [&] { QFile(file).setPermissions(QFile::ReadOwner); };
    EXPECT_FALSE(doc->Publish());
    // The undo history stays: the two undos give the form before the edits.
    IUndoStack* stack = doc->GetForm().GetUndoStack();
    ASSERT_TRUE(stack->CanUndo());
    stack->Undo();
    EXPECT_EQ(page->GetName(), CUnicodeString(u"Edited once"));
    ASSERT_TRUE(stack->CanUndo());
    stack->Undo();
    EXPECT_EQ(page->GetName(), original);
    EXPECT_EQ(view.shown, 0) << "the page comes back after a failed write";
    EXPECT_TRUE(doc->GetForm().GetFormId().IsEmpty());
    EXPECT_TRUE(doc->GetForm().GetPage(0)->GetPageDefId().IsEmpty());
    EXPECT_FALSE(doc->GetTitle().ToQString().contains(QStringLiteral("published")));
    EXPECT_TRUE(doc->IsModified());
    // Nothing failed into the recent list either: no application, no entry;
    // the message of the failed write was shown.
    EXPECT_FALSE(messages.shown.empty());
}

TEST_F(Document, AnImportedFormIsUnnamedSoTheNextSaveAsksForAName)
{
    struct CReader : IXVMReader {
        bool Open(const CUnicodeString&, bool) override { return true; }
        void ReadForm(CFormFile* form) override { form->InsertPage(0, true); }
    };
    RegisterXVMReader([]() -> std::unique_ptr<IXVMReader> { return std::make_unique<CReader>(); });
    QFile(Path("form.xvm")).open(QIODevice::WriteOnly);
    doc->OpenFile(FilePath("form.xvm"));
    RegisterXVMReader(nullptr);
    ASSERT_TRUE(doc->IsFormOpen());
    EXPECT_TRUE(doc->GetPath().IsEmpty());
    dialogs.savePath = FilePath("imported.vmf");
    doc->GetForm().GetPage(0)->SetName(u"Changed");
    doc->UpdateModified();
    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(dialogs.saveDialogs, 1);
    EXPECT_EQ(QFileInfo(Path("form.xvm")).size(), 0) << "the XML file is left alone";
}

// The recent-file commands, run inside the application.
class RecentFiles : public Document {
protected:
    void TearDown() override
    {
        RegisterShellDocumentFactory({});
        RegisterStartWindowRunner({});
        Document::TearDown();
    }
    // Runs the body with the application started and its document made.
    void RunApp(const std::function<void(CVelmoraApp&)>& body)
    {
        RegisterShellDocumentFactory([] { return std::make_unique<CVelmoraDoc>(); });
        RegisterStartWindowRunner([&body](CVelmoraApp& app) {
            body(app);
            WEX::WexQuitApp(0);
        });
        CVelmoraApp app;
        char name[] = "velmora";
        char* argv[] = {name};
        app.SetArguments(1, argv);
        WEX::WexMain(GetApplicationRegistryKey(), GetApplicationRegistryKey());
    }
};

TEST_F(RecentFiles, ADeletedFileLeavesTheListAndACancelledSaveQuestionKeepsIt)
{
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        document->NewForm();
        ASSERT_TRUE(document->SaveTo(FilePath("a.vmf")));
        ASSERT_TRUE(document->SaveTo(FilePath("b.vmf")));
        // Only saved files enter the list.
        EXPECT_FALSE(document->SaveTo(FilePath("missing-folder/c.vmf")));
        ASSERT_EQ(app.GetRecentFiles().GetFileCount(), 2);
        EXPECT_EQ(app.GetRecentFiles().GetFile(0), FilePath("b.vmf"));

        // Changes, and the save question cancelled: the entry stays.
        document->GetForm().GetPage(0)->SetName(u"Changed");
        document->UpdateModified();
        messages.answer = IDCANCEL;
        app.OnRecentFile(ID_RECENT_FILE_FIRST + 1);
        EXPECT_EQ(app.GetRecentFiles().GetFileCount(), 2);
        EXPECT_EQ(document->GetPath(), FilePath("b.vmf"));

        // The file of the first entry is deleted: message, entry gone.
        messages.answer = IDNO;
        QFile::remove(Path("b.vmf"));
        messages.shown.clear();
        app.OnRecentFile(ID_RECENT_FILE_FIRST);
        ASSERT_EQ(app.GetRecentFiles().GetFileCount(), 1);
        EXPECT_EQ(app.GetRecentFiles().GetFile(0), FilePath("a.vmf"));
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_TRUE(messages.shown.back().contains(Path("b.vmf")));

        // A special entry survives a round of the list and starts its new form.
        KV::CArray<CUnicodeString> entries;
        entries.Add(u"EmptyFile");
        entries.Add(FilePath("a.vmf"));
        RecentFileListSetting().Set(entries);
        LoadRecentFileList(app.GetRecentFiles());
        SaveRecentFileList(app.GetRecentFiles());
        LoadRecentFileList(app.GetRecentFiles());
        EXPECT_EQ(app.GetRecentFiles().GetEntries()[0], CUnicodeString(u"EmptyFile"));
        EXPECT_TRUE(app.OpenRecentEntry(u"EmptyFile"));
        EXPECT_TRUE(document->IsFormOpen());
        EXPECT_TRUE(document->GetPath().IsEmpty());
        EXPECT_EQ(GetShellSettings()->LastNewCommand, static_cast<int>(ID_NEW_EMPTY_FORM));
    });
}

// Help > Send Feedback with no program to open the address (no xdg-open, or
// an xdg-open that finds no browser) says so and shows the address; an
// address that was opened says nothing.
TEST_F(RecentFiles, SendFeedbackSaysWhenNoProgramCouldOpenTheAddress)
{
    MakeFolder("bin");
    const auto opener = [&](const char* name, int code) {
        QFile script(Path("bin/") + QString::fromUtf8(name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QByteArrayLiteral("#!/bin/sh\nexit ") + QByteArray::number(code) + '\n');
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const struct {
        const char* what;
        int code; // -1: no xdg-open at all
        bool told;
    } cases[] = {{"no xdg-open", -1, true}, {"no browser", 3, true}, {"opened", 0, false}};
    RunApp([&](CVelmoraApp& app) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            QFile::remove(Path("bin/xdg-open"));
            if (c.code >= 0) {
                opener("xdg-open", c.code);
            }
            testsupport::CEnvironmentVariable path("PATH", QFile::encodeName(Path("bin")));
            messages.shown.clear();
            ASSERT_TRUE(app.GetMainFrame().OnCmdMsg(ID_SEND_FEEDBACK, WEX::CN_COMMAND, nullptr, nullptr));
            // The opener's end comes through the event loop.
            const auto running = [] {
                const QList<QProcess*> openers = QCoreApplication::instance()->findChildren<QProcess*>();
                return std::any_of(openers.begin(), openers.end(),
                    [](const QProcess* p) { return p->state() != QProcess::NotRunning; });
            };
            const QDeadlineTimer deadline(30000);
            while (!deadline.hasExpired() && (running() || (c.told && messages.shown.empty()))) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            if (c.told) {
                ASSERT_EQ(messages.shown.size(), 1u);
                EXPECT_TRUE(messages.shown[0].startsWith(QStringLiteral("No program could open the feedback address")));
                EXPECT_TRUE(messages.shown[0].endsWith(app.MakeFeedbackUrl(KV::GetCurrentLanguageCode()).ToQString()));
            } else {
                EXPECT_TRUE(messages.shown.empty());
            }
        }
    });
}

TEST_F(RecentFiles, TheSystemInfoSettingNeverNamesTheProgramToRun)
{
    RunApp([&](CVelmoraApp& app) {
        KV::CSetup<CUnicodeString>(u"Shell\\Options", u"SysInfo", CUnicodeString()).Set(u"/bin/sh");
        EXPECT_TRUE(app.GetSystemInfoToolPath().ToQString().endsWith(QStringLiteral("Support/Pelrix")));
        // Language codes 0 to 4 and any other.
        EXPECT_TRUE(app.MakeFeedbackUrl(0).ToQString().contains(QStringLiteral("lang=1033")));
        EXPECT_TRUE(app.MakeFeedbackUrl(4).ToQString().contains(QStringLiteral("lang=1058")));
        EXPECT_TRUE(app.MakeFeedbackUrl(7).ToQString().contains(QStringLiteral("lang=1024&")));
        EXPECT_TRUE(app.MakeFeedbackUrl(7).ToQString().endsWith(QStringLiteral("product=VM")));
        // The print device mode as a page layout.
        app.SetPrintDeviceMode(1, 3);
        EXPECT_EQ(app.GetPrintPageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_EQ(app.GetPrintPageLayout().pageSize().id(), QPageSize::A3);
        app.SetPrintDeviceMode(0, 0);
        EXPECT_EQ(app.GetPrintPageLayout().pageSize().id(), QPageSize::A3) << "paper 0 leaves it";
    });
}

TEST_F(RecentFiles, TheAboutBoxSplashAndStandardToolbar)
{
    RunApp([&](CVelmoraApp& app) {
        auto text = [](HWND dialog, int id) {
            char16_t buffer[256] = {};
            GetDlgItemTextW(dialog, id, buffer, 256);
            return QString::fromUtf16(buffer);
        };
        // An empty customised legal line keeps the template's; a set one shows.
        for (const char16_t* custom : {u"", u"Licensed to the test"}) {
            CUnicodeString key(u"Custom\\");
            key += KV::UnicodeStr(KV::GetCurrentLanguageCode());
            KV::CSetup<CUnicodeString>(key, u"AboutCopyright", u"\n").Set(*custom ? custom : u"\n");
            CAboutDialog about;
            ASSERT_TRUE(about.Create(app.GetMainFrame().GetSafeHwnd()));
            EXPECT_EQ(text(about.GetSafeHwnd(), 800),
                *custom ? QString::fromUtf16(custom) : QStringLiteral("Copyright (c) Orvane. All rights reserved."));
            EXPECT_EQ(text(about.GetSafeHwnd(), 801), QStringLiteral("(unknown user)"));
            EXPECT_EQ(text(about.GetSafeHwnd(), 804), app.GetFullTitle().ToQString());
            about.DestroyWindow();
        }
        // The system-information button is offered only where its tool is installed.
        const QString tool = app.GetSystemInfoToolPath().ToQString();
        ASSERT_FALSE(QFile::exists(tool));
        for (const bool installed : {false, true}) {
            if (installed) {
                ASSERT_TRUE(QDir().mkpath(QFileInfo(tool).path()));
                QFile file(tool);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            }
            CAboutDialog about;
            ASSERT_TRUE(about.Create(app.GetMainFrame().GetSafeHwnd()));
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(about.GetSafeHwnd(), 1396)) != FALSE, installed);
            about.DestroyWindow();
        }
        QFile::remove(tool);
        QDir().rmdir(QFileInfo(tool).path());

        // The splash window stands centred on the primary screen.
        CSplashWnd splash;
        ASSERT_TRUE(splash.Create(u"Velmora"));
        const RECT place = splash.GetWindowRect();
        EXPECT_EQ(place.right - place.left, 360);
        EXPECT_EQ(place.left, (GetSystemMetrics(SM_CXSCREEN) - 360) / 2);
        EXPECT_EQ(place.top, (GetSystemMetrics(SM_CYSCREEN) - 220) / 2);
        // It shows the start-up picture pixel for pixel.
        QWidget* splashWidget = WinQt::WidgetOf(splash.GetSafeHwnd());
        ASSERT_NE(splashWidget, nullptr);
        const QImage picture = WinQt::LoadResourceImage(MAKEINTRESOURCEW(117)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(splashWidget->grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
        const RECT odd = CSplashWnd::CenteredOnScreen(101, 51);
        EXPECT_EQ(odd.left, (GetSystemMetrics(SM_CXSCREEN) - 101) / 2);

        // The zoom box sits over the zoom button of the standard toolbar.
        CStandardToolbar toolbar;
        ASSERT_TRUE(toolbar.Create(WS_CHILD | WS_VISIBLE, RECT{0, 0, 400, 30}, app.GetMainFrame().GetSafeHwnd(), 2));
        const TBBUTTON buttons[] = {
            {0, 100, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
            {0, static_cast<int>(ID_VIEW_ZOOM), TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
        };
        toolbar.AddButtons(2, buttons);
        toolbar.SetupScaleCombo(app.GetMainFrame().GetSafeHwnd());
        ASSERT_TRUE(toolbar.GetScaleCombo().IsWindow());
        EXPECT_EQ(GetParent(toolbar.GetScaleCombo().GetSafeHwnd()), toolbar.GetSafeHwnd());
        RECT zoom{};
        toolbar.GetItemRect(toolbar.CommandToIndex(ID_VIEW_ZOOM), &zoom);
        const RECT combo = toolbar.GetScaleCombo().GetWindowRect();
        EXPECT_GE(combo.right - combo.left, zoom.right - zoom.left - 2);
    });
}

// Opening and closing through the application with the dialogs doubled: a
// file that cannot be read never costs the open form, the save question when
// the window closes, and a save that fails.
class OpeningAndClosing : public RecentFiles {
protected:
    // A named form with one page more than it was saved with: modified, with an undo step.
    void OpenModifiedForm(CVelmoraDoc* document)
    {
        document->NewForm();
        ASSERT_TRUE(document->SaveTo(FilePath("a.vmf")));
        document->AddPages(1);
        document->UpdateModified();
        ASSERT_TRUE(document->IsModified());
    }
    void WriteTruncated(const char* name, const QByteArray& whole)
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(whole.left(whole.size() / 2));
    }
};

TEST_F(OpeningAndClosing, ADamagedFileLeavesTheOpenFormAsItWas)
{
    RegisterXvmFileReader();
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        OpenModifiedForm(document);
        IUndoStack* const history = document->GetForm().GetUndoStack();
        QFile saved(Path("a.vmf"));
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        WriteTruncated("cut.vmf", saved.readAll());
        WriteTruncated("cut.xvm", QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Form Version=\"2.5\"><Pages><Page>"));
        for (const char* name : {"cut.vmf", "cut.xvm"}) {
            SCOPED_TRACE(name);
            messages.answer = IDNO;
            messages.shown.clear();
            bool failed = false;
            EXPECT_FALSE(app.OpenDocumentFile(app.GetMainFrame().GetSafeHwnd(), FilePath(name), failed));
            EXPECT_TRUE(failed);
            // The save question, then the reader's error.
            ASSERT_GE(messages.shown.size(), 2u);
            EXPECT_TRUE(document->IsFormOpen());
            EXPECT_EQ(document->GetPath(), FilePath("a.vmf"));
            EXPECT_EQ(document->GetForm().GetPageCount(), 2);
            EXPECT_TRUE(document->IsModified());
            EXPECT_EQ(document->GetForm().GetUndoStack(), history);
            EXPECT_TRUE(history->CanUndo());
        }
    });
    RegisterXVMReader(nullptr);
}

// A FIFO given as the form (a shell's "<(...)") gets at once the one message
// that it cannot be opened, not a reader's error about a damaged form, also
// when a form is open (no save question before it); it is never read.
TEST_F(OpeningAndClosing, AFifoGetsTheOneMessageThatItCannotBeOpened)
{
    const CBlockingFifo fifo(Path("fifo.vmf"));
    ASSERT_TRUE(fifo.Made());
    const QString expected = KV::SubstParam(KV::MessageText("ERR_SH_CANT_OPEN_FILE"), FilePath("fifo.vmf")).ToQString();
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        OpenModifiedForm(document);
        messages.shown.clear();
        bool failed = false;
        EXPECT_FALSE(app.OpenDocumentFile(app.GetMainFrame().GetSafeHwnd(), FilePath("fifo.vmf"), failed));
        EXPECT_TRUE(failed);
        EXPECT_EQ(messages.shown, std::vector<QString>{expected});
        messages.shown.clear();
        EXPECT_THROW(document->OpenFile(FilePath("fifo.vmf")), KV::CCheckException);
        EXPECT_TRUE(messages.shown.empty()) << "the error is the caller's to show";
        EXPECT_EQ(document->GetPath(), FilePath("a.vmf"));
    });
    EXPECT_FALSE(fifo.Rescued()) << "the open waited for a writer";
}

// The CRC-32 of PNG chunks (ISO 3309), bit by bit.
std::uint32_t pngCrc(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char ch : bytes) {
        crc ^= static_cast<unsigned char>(ch);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? 0xEDB88320U ^ (crc >> 1) : crc >> 1;
        }
    }
    return ~crc;
}

// A picture of the form too large to decode is reported once (the file is
// read to be checked and then read again to be opened), by the name of the
// file it came from, never by the temporary file it is read from. The form
// opens without it.
TEST_F(OpeningAndClosing, APictureTooLargeToDecodeIsReportedOnceByItsOwnName)
{
    Image::RegisterImageLibrary();
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(Path("scan.png"), "PNG"));
    QFile png(Path("scan.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    const QByteArray bytes = png.readAll();
    ASSERT_EQ(bytes.mid(12, 4), QByteArray("IHDR"));
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        document->NewForm();
        const KV::CPoint at(200, 200);
        const KV::CSize size(400, 400);
        KV::CPtr<IBlock> block = document->GetForm().GetPage(0)->CreateBlockAt(BT_Picture, &at, &size);
        auto* picture = KV::CheckCast<CPictureBlock>(block.Ptr());
        picture->SetPictureFile(FilePath("scan.png"), 0, true);
        ASSERT_TRUE(picture->GetPictureSupport().IsLoaded());
        ASSERT_TRUE(document->SaveTo(FilePath("big.vmf")));
        document->CloseForm();
        // The stored picture claims 32,000 by 32,000 pixels, its header's
        // checksum made to match.
        QFile form(Path("big.vmf"));
        ASSERT_TRUE(form.open(QIODevice::ReadWrite));
        QByteArray stored = form.readAll();
        const qsizetype found = stored.indexOf(bytes);
        ASSERT_GE(found, 0);
        const auto put = [&stored](qsizetype where, std::uint32_t value) {
            for (int i = 0; i < 4; ++i) {
                stored[where + i] = static_cast<char>(value >> (24 - 8 * i));
            }
        };
        put(found + 16, 32000);
        put(found + 20, 32000);
        put(found + 29, pngCrc(stored.mid(found + 12, 17)));
        form.seek(0);
        form.write(stored);
        form.close();

        messages.shown.clear();
        bool failed = false;
        EXPECT_TRUE(app.OpenDocumentFile(app.GetMainFrame().GetSafeHwnd(), FilePath("big.vmf"), failed));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].contains(Path("scan.png"))) << messages.shown[0].toStdString();
        // The library's temporary files are "tmp", six characters and ".tmp".
        EXPECT_FALSE(messages.shown[0].contains(QRegularExpression(QStringLiteral("tmp[A-Za-z0-9]{6}\\.tmp"))))
            << messages.shown[0].toStdString();
        EXPECT_EQ(document->GetPath(), FilePath("big.vmf"));
    });
}

TEST_F(OpeningAndClosing, ClosingWithChangesSavesOnYesStaysOnACancelledSaveAndDropsOnNo)
{
    const struct {
        const char* name;
        int answer;
        const char* savedAs;
        bool closes;
    } cases[] = {
        {"yes, then a name", IDYES, "closed.vmf", true},
        {"yes, then cancel in the save dialog", IDYES, nullptr, false},
        {"no", IDNO, nullptr, true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        QFile::remove(Path("closed.vmf"));
        RunApp([&](CVelmoraApp& app) {
            CVelmoraDoc* document = app.GetFormDocument();
            ASSERT_NE(document, nullptr);
            document->NewForm();
            document->AddPages(1);
            document->UpdateModified();
            messages.answer = row.answer;
            dialogs.savePath = row.savedAs == nullptr ? CUnicodeString() : FilePath(row.savedAs);
            app.GetMainFrame().SendMessageW(WM_CLOSE);
            EXPECT_EQ(!app.GetMainFrame().IsWindow(), row.closes);
            if (!row.closes) {
                EXPECT_TRUE(document->IsFormOpen());
                EXPECT_TRUE(document->IsModified());
                EXPECT_EQ(document->GetForm().GetPageCount(), 2);
            }
        });
        EXPECT_EQ(QFile::exists(Path("closed.vmf")), row.savedAs != nullptr);
    }
}

TEST_F(OpeningAndClosing, ASaveThatFailsSaysWhyAndTheFormStaysModified)
{
    RunApp([&](CVelmoraApp& app) {
        CVelmoraDoc* document = app.GetFormDocument();
        ASSERT_NE(document, nullptr);
        document->NewForm();
        document->AddPages(1);
        document->UpdateModified();
        // A file where the folder should be, as a full disk would, refuses the file.
        QFile blocker(Path("blocked"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        dialogs.savePath = FilePath("blocked/form.vmf");
        messages.shown.clear();
        app.OnFileSave();
        ASSERT_FALSE(messages.shown.empty()) << "the user is told";
        EXPECT_TRUE(messages.shown.back().contains(Path("blocked/form.vmf"))) << messages.shown.back().toStdString();
        EXPECT_TRUE(document->IsModified());
        EXPECT_TRUE(document->GetPath().IsEmpty());
    });
}

} // namespace
