// The page: defaults, units, clamping, the undoable setters with their events
// and listener votes, the colour settings and the page description.
#include "TestBlockKinds.h"

#include "Form/Block.h"
#include "Form/LayoutUndoEvents.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Languages.h"
#include "kv/SystemInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;

namespace {

CPtr<CFormLayout> makePage(const CSize& size = CSize(2480, 3507), int resolution = 300)
{
    CPtr<CFormLayout> page(new CFormLayout(nullptr));
    page->SetSize(size);
    page->SetResolution(resolution);
    page->SetMargins(CRect(0, 0, size.cx, size.cy));
    page->Initialize();
    return page;
}

// Writes each notification down as text with the old value the page passed, so one comparison
// checks which events came, in what order and what they replaced. The size notification is also a
// vote: its result comes from acceptSize.
struct CRecorder : ILayoutNotification {
    std::vector<std::string> calls;
    bool acceptSize = true;
    void OnResolutionChanged(ILayout*, int old) override { calls.push_back("resolution " + std::to_string(old)); }
    bool OnSizeChanged(ILayout*, const CSize& old) override
    {
        calls.push_back("size " + std::to_string(old.cx) + "x" + std::to_string(old.cy));
        return acceptSize;
    }
    void OnNameChanged(ILayout*, const CUnicodeString& old) override { calls.push_back("name " + old.ToUtf8()); }
    void OnLayoutChanged(ILayout*) override { calls.push_back("layout"); }
    void OnColorsChanged(ILayout*) override { calls.push_back("colors"); }
};

// Gives each test an initialised page whose undo stack is still empty, because the stack is
// attached only after makePage has run its setters. The recorder stays unattached until a test
// calls listen(), which lets a test prepare the page without recording the preparation.
struct ShellPageFixture : ::testing::Test {
    void SetUp() override
    {
        RegisterUndoStackClass();
        stack = KV::CreateObject<IUndoStack>(u"UndoStack");
        page = makePage();
        page->SetUndoStack(stack.Ptr());
    }
    void TearDown() override
    {
        // The recorder is declared after the page and so is destroyed before it. Unless it is
        // detached here, the page would be left holding a pointer to a dead listener.
        if (listening) {
            page->Unadvise(&recorder);
        }
        // The events keep the page alive, and the page the stack: let go.
        page->SetUndoStack(nullptr);
    }
    void listen()
    {
        page->Advise(&recorder, 0);
        listening = true;
    }
    CPtr<IUndoStack> stack;
    CPtr<CFormLayout> page;
    CRecorder recorder;
    bool listening = false;
};

// Pins what a page holds between construction and Initialize. In that state the plain getters
// already answer, while the blocks and the undo stack are refused with an internal exception, even
// when the stack passed is null.
TEST(ShellLayout, NewPageDefaults)
{
    CPtr<CShellLayout> page(new CShellLayout(nullptr));
    EXPECT_EQ(page->GetSize(), CSize(1, 1));
    EXPECT_EQ(page->GetResolution(), 300);
    EXPECT_EQ(page->GetMargins(), CRect());
    EXPECT_EQ(page->GetDefaultFontName(), CUnicodeString(u"Times New Roman"));
    EXPECT_EQ(page->GetDefaultFontSize(), 12);
    EXPECT_TRUE(page->GetName().IsEmpty());
    EXPECT_EQ(page->GetPageTag(), -1);
    EXPECT_EQ(page->GetMinOccurs(), 1);
    EXPECT_EQ(page->GetMaxOccurs(), 1);
    EXPECT_EQ(page->GetBackgroundInsideMargins(), 0);
    EXPECT_EQ(page->GetColorSystemMode(), CM_BlackWhite);
    EXPECT_EQ(page->GetBackgroundColorInfo()->GetStoredValue(), CColorValue(DC_White, 0));
    // Both accessors must hand out the same object, so a change made through one shows through the
    // other.
    EXPECT_EQ(page->GetBackgroundColorInfo(), page->GetBackgroundColorObject());
    EXPECT_FALSE(page->IsInitialized());
    EXPECT_FALSE(page->IsLocked());
    EXPECT_THROW(page->GetBlocks(), KV::CInternalException);
    EXPECT_THROW(page->SetUndoStack(nullptr), KV::CInternalException);
    page->Initialize();
    EXPECT_TRUE(page->IsInitialized());
    // Initialize works once per page; a second call is an error and not a silent repeat.
    EXPECT_THROW(page->Initialize(), KV::CInternalException);
}

TEST(ShellLayout, AuthorIsTheUserFromTheSystemInformation)
{
    struct CFixed : KV::ISystemInformation {
        KV::CTime CurrentTime() const override { return KV::CTime(); }
        CUnicodeString UserName() const override { return u"marta"; }
        CUnicodeString ComputerName() const override { return u"pc"; }
    } fixed;
    // The replacement is in force only while the page is constructed. The author is read after it
    // is taken away again, which shows that the constructor stores the name and GetAuthor does not
    // ask the system later. Resetting to null also matters because the replacement is a local
    // object.
    KV::SetSystemInformation(&fixed);
    CPtr<CFormLayout> page(new CFormLayout(nullptr));
    KV::SetSystemInformation(nullptr);
    EXPECT_EQ(page->GetAuthor(), CUnicodeString(u"marta"));
}

TEST(ShellLayout, UnitsAndClamping)
{
    CPtr<CFormLayout> page = makePage(CSize(100, 100));
    page->SetResolution(300);
    CPtr<CFormLayout> a4 = makePage();
    // Metric units are hundredths of a millimetre: 2540 of them make one inch, hence 300 dots. One
    // dot is 2540 / 300 = 8.47 units, which becomes 8, and the negative value mirrors it.
    EXPECT_EQ(a4->MetricToDots(2540), 300);
    EXPECT_EQ(a4->DotsToMetric(1), 8);
    EXPECT_EQ(a4->DotsToMetric(-1), -8);

    // On a 100 x 100 page, a rectangle that sticks out is moved before it is cut: -10..90 shifts
    // by 10 to 0..100, and -30..10 shifts by 30 to 0..40. One wider than the page, 50..250,
    // shrinks to the full width. The 5 x 5 one grows to the minimum of 12 and stays against the
    // far edges, at 88..100. One that already fits is unchanged.
    struct Case {
        CRect in;
        CSize minimum;
        CRect out;
    } cases[] = {
        {CRect(-10, 5, 90, 50), CSize(0, 0), CRect(0, 5, 100, 50)},
        {CRect(50, 0, 250, 10), CSize(0, 0), CRect(0, 0, 100, 10)},
        {CRect(95, 95, 100, 100), CSize(12, 12), CRect(88, 88, 100, 100)},
        {CRect(20, -30, 40, 10), CSize(0, 0), CRect(20, 0, 40, 40)},
        {CRect(10, 10, 20, 20), CSize(0, 0), CRect(10, 10, 20, 20)},
    };
    for (const Case& c : cases) {
        CRect r = c.in;
        EXPECT_EQ(*page->ClampRect(&r, c.minimum), c.out) << c.in.left << "," << c.in.top;
    }

    // A region moves as a whole. Its right edge is at 130, so both rectangles shift left by 30;
    // the second would need only 10 by itself, but then the two would no longer line up.
    CRegion region;
    region.Add(CRect(90, 10, 130, 20));
    region.Add(CRect(90, 20, 110, 40));
    page->FitRegionInPage(region, CSize(0, 0));
    ASSERT_EQ(region.Size(), 2);
    EXPECT_EQ(region[0], CRect(60, 10, 100, 20));
    EXPECT_EQ(region[1], CRect(60, 20, 80, 40));
}

TEST_F(ShellPageFixture, SetSizeRecordsMergesAndAsksEveryListener)
{
    listen();
    CRecorder refusing;
    refusing.acceptSize = false;
    page->Advise(&refusing, 5);

    // Setting the current size succeeds even with a refusing listener attached, because nobody is
    // asked and nothing is recorded.
    EXPECT_TRUE(page->SetSize(page->GetSize()));
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_THROW(page->SetSize(CSize(0, 10)), KV::CInternalException);
    // A side over 32,512 dots leaves the page view no zoom: refused, page unchanged.
    for (CSize bad : {CSize(32513, 100), CSize(100, 32513)}) {
        // EXPECT_THROW could check only the exception type, so the error code is compared in the
        // handler. A zero side, above, is an internal error, while an oversized side carries a
        // code of its own.
        try {
            page->SetSize(bad);
            ADD_FAILURE() << bad.cx;
        } catch (const KV::CException& e) {
            EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_PAGE_TOO_LARGE")));
        }
    }
    EXPECT_EQ(page->GetSize(), CSize(2480, 3507));
    EXPECT_FALSE(stack->CanUndo());

    // Both changes sit in one group, so the single Undo below goes from 1200 x 1000 straight back
    // to 2480 x 3507, without stopping at 1000 x 1000.
    stack->BeginGroup();
    EXPECT_FALSE(page->SetSize(CSize(1000, 1000)));
    EXPECT_FALSE(page->SetSize(CSize(1200, 1000)));
    stack->EndGroup();
    // The refusing listener is local to this test and must be detached before it goes out of
    // scope.
    page->Unadvise(&refusing);
    EXPECT_EQ(page->GetSize(), CSize(1200, 1000)); // a refusal undoes nothing by itself
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"size 2480x3507", "size 1000x1000"}));
    // Two calls here and two in the recorder: one listener's answer does not keep the others from
    // being asked.
    EXPECT_EQ(refusing.calls.size(), 2u);

    stack->Undo();
    EXPECT_EQ(page->GetSize(), CSize(2480, 3507));
    stack->Redo();
    EXPECT_EQ(page->GetSize(), CSize(1200, 1000));
}

TEST_F(ShellPageFixture, MarginsNameAndBackgroundExtentAreUndoable)
{
    listen();
    page->SetMargins(CRect(100, 100, 2380, 3407));
    EXPECT_EQ(page->GetWorkMargins(), CRect(100, 100, 2380, 3407));
    // Work margins can be set apart from the margins, but this leaves neither an event nor an undo
    // step: the list below has one "layout", and four undos empty the stack.
    page->SetWorkMargins(CRect(1, 2, 3, 4));
    page->SetName(u"Order");
    page->SetName(u"order"); // letter case counts
    // Repeating the same name adds no step. The steps are therefore margins, "Order", "order" and
    // background extent, undone below in reverse.
    page->SetName(u"order");
    page->SetBackgroundInsideMargins(1);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"layout", "name ", "name Order", "colors"}));

    stack->Undo();
    EXPECT_EQ(page->GetBackgroundInsideMargins(), 0);
    stack->Undo();
    EXPECT_EQ(page->GetName(), CUnicodeString(u"Order"));
    stack->Undo();
    EXPECT_TRUE(page->GetName().IsEmpty());
    stack->Undo();
    EXPECT_EQ(page->GetMargins(), CRect(0, 0, 2480, 3507));
    EXPECT_EQ(page->GetWorkMargins(), CRect(0, 0, 2480, 3507)); // the setter resets them too
    EXPECT_FALSE(stack->CanUndo());
}

TEST_F(ShellPageFixture, ResolutionChangesNotifyAndBadResolutionsAreRefused)
{
    listen();
    page->SetResolution(300); // the current one: nothing recorded, nobody told
    EXPECT_FALSE(stack->CanUndo());
    // Below 25 dots per inch the page view has no zoom for the page.
    for (int bad : {24, 0, -300}) {
        // ADD_FAILURE does not throw, so a wrongly accepted value is reported and the loop still
        // tries the remaining ones.
        try {
            page->SetResolution(bad);
            ADD_FAILURE() << bad;
        } catch (const KV::CException& e) {
            EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_PAGE_RESOLUTION_TOO_LOW"))) << bad;
        }
    }

    EXPECT_EQ(page->GetResolution(), 300);
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(recorder.calls.empty());

    page->SetResolution(600);
    EXPECT_EQ(page->GetResolution(), 600);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"resolution 300"}));
    EXPECT_EQ(page->GetSize(), CSize(2480, 3507)); // blocks and size are not rescaled here
    stack->Undo();
    EXPECT_EQ(page->GetResolution(), 300);
}

// A resolution change is undone by a snapshot of the page's head: whatever it
// puts back, the listeners hear of, so that views follow.
TEST_F(ShellPageFixture, ASnapshotTellsTheListenersOfEveryValueItRestores)
{
    // The snapshot captures the page at construction, so it must be made before the changes below.
    CPtr<IUndoEvent> snapshot(new CSerializationUndoEvent<CShellLayout>(page.Ptr()));
    // Without a stack the following changes record nothing, which leaves the snapshot as the only
    // way back. The recorder is attached after them, so it hears only the restoring.
    page->SetUndoStack(nullptr);
    page->SetResolution(600);
    page->SetSize(CSize(1000, 1200));
    page->SetMargins(CRect(10, 10, 990, 1190));
    listen();
    snapshot->Apply();
    EXPECT_EQ(page->GetResolution(), 300);
    EXPECT_EQ(page->GetSize(), CSize(2480, 3507));
    EXPECT_EQ(page->GetMargins(), CRect(0, 0, 2480, 3507));
    EXPECT_EQ(page->GetWorkMargins(), CRect(0, 0, 2480, 3507));
    // The old values reported are the ones being replaced, 600 and 1000 x 1200, not those of the
    // snapshot. Margins and work margins together give a single "layout".
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"resolution 600", "size 1000x1200", "layout"}));
    EXPECT_EQ(page->GetDescription(), makePage()->GetDescription());

    // Values that come back unchanged are not announced.
    recorder.calls.clear();
    // Applying again restores the same values and does not swap back to the ones replaced before.
    snapshot->Apply();
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ShellPageFixture, TwoRenamesInOneGroupUndoInOneStep)
{
    // The group makes both renames one step: a single undo passes over "A" to the empty name and
    // leaves the stack empty.
    stack->BeginGroup();
    page->SetName(u"A");
    page->SetName(u"B");
    stack->EndGroup();
    stack->Undo();
    EXPECT_TRUE(page->GetName().IsEmpty());
    EXPECT_FALSE(stack->CanUndo());
}

// Outside a group each call is a step of its own, so undo goes 2, 1, 0. Inside one, 3 and 4 go
// back to 0 together.
TEST_F(ShellPageFixture, BackgroundExtentMergesOnlyInsideAGroup)
{
    page->SetBackgroundInsideMargins(1);
    page->SetBackgroundInsideMargins(2);
    stack->Undo();
    EXPECT_EQ(page->GetBackgroundInsideMargins(), 1);
    stack->Undo();
    EXPECT_EQ(page->GetBackgroundInsideMargins(), 0);

    stack->BeginGroup();
    page->SetBackgroundInsideMargins(3);
    page->SetBackgroundInsideMargins(4);
    stack->EndGroup();
    stack->Undo();
    EXPECT_EQ(page->GetBackgroundInsideMargins(), 0);
}

TEST_F(ShellPageFixture, BackgroundColourAndColourModeChanges)
{
    listen();
    page->GetBackgroundColorInfo()->SetDropoutColor(DC_LightDropout);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"colors"}));
    EXPECT_EQ(page->GetBackgroundColor(nullptr), 0xFFFFFFu); // White in black and white
    page->SetColorSystemMode(CM_Gray, false);
    // The stored dropout colour is the same as before; only the mode differs. What the page shows
    // therefore depends on both: white in black and white, light grey in the grey mode.
    EXPECT_EQ(page->GetBackgroundColor(nullptr), 0xE6E6E6u);
    EXPECT_EQ(recorder.calls.back(), "colors");

    // Converting to full colour gives the background the colour it showed.
    {
        // The conversion changes the mode and the stored background colour. The guard makes them
        // one undo step, and its scope has to end before Undo is called.
        CUndoGroupGuard command(stack.Ptr());
        page->SetColorSystemMode(CM_Color, true);
    }
    EXPECT_EQ(page->GetBackgroundColorInfo()->GetStoredValue().Rgb, 0xE6E6E6u);
    stack->Undo();
    EXPECT_EQ(page->GetColorSystemMode(), CM_Gray);
    EXPECT_EQ(page->GetBackgroundColorInfo()->GetStoredValue().Rgb, 0u);
}

TEST(ShellLayout, Description)
{
    CPtr<CFormLayout> page = makePage();
    page->SetColorSystemMode(CM_Color, false);
    // The millimetres are rounded from dots: 2480 dots give 209.97, shown as 210. Further down,
    // 1000 dots give 84.67, shown as 85. That square page also shows that equal sides count as
    // portrait.
    EXPECT_EQ(page->GetDescription(), CUnicodeString(u"Full colour, A4, Portrait, 210 × 297 mm"));
    page->SetSize(CSize(3507, 2480));
    page->SetColorSystemMode(CM_Gray, false);
    EXPECT_EQ(page->GetDescription(), CUnicodeString(u"Dropout colours, A4, Landscape, 297 × 210 mm"));
    page->SetSize(CSize(1000, 1000));
    EXPECT_EQ(page->GetDescription(), CUnicodeString(u"Dropout colours, Custom size, Portrait, 85 × 85 mm"));

    EXPECT_EQ(PaperSizeName(4), CUnicodeString(u"A4"));
    // An unknown paper number is an error, whereas an unknown form style gives an empty name.
    EXPECT_THROW(PaperSizeName(6), KV::CInternalException);
    EXPECT_TRUE(FormStyleName(6).IsEmpty());
}

// Storing a page brings its description up to date; one stored again keeps its
// text only while the language, size, resolution and colour mode are the same.
TEST(ShellLayout, StoringAgainRebuildsTheDescriptionOnlyForWhatChanged)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir().mkpath(folder.path() + QStringLiteral("/messages"));
    QFile catalogue(folder.path() + QStringLiteral("/messages/1031.txt"));
    ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
    // The catalogue translates just one message. The others keep their English text, so the German
    // description below is mixed, with only "Hochformat" replaced.
    catalogue.write("MSG_VM_PORTRAIT_ORIENTATION = Hochformat\n");
    catalogue.close();

    CPtr<CFormLayout> page = makePage();
    page->SetColorSystemMode(CM_Color, false);
    // Only the effect of storing on the page's description matters here, so the stored bytes are
    // thrown away.
    auto store = [&page] {
        KV::CMemoryFile file;
        KV::CArchive archive(file, KV::CArchive::D_Store);
        page->SerializeShell(archive);
    };
    store();
    EXPECT_EQ(page->GetDescription(), CUnicodeString(u"Full colour, A4, Portrait, 210 × 297 mm"));

    KV::SetLanguageFolder(CUnicodeString::FromQString(folder.path() + QStringLiteral("/")));
    KV::SetCurrentLanguageCode(1031);
    store();
    const CUnicodeString german = page->GetDescription();
    // Language and folder are global settings. They are put back before the check, so later tests
    // run in English and do not look into the temporary folder once it is gone.
    KV::SetCurrentLanguageCode(1033);
    KV::SetLanguageFolder(CUnicodeString());
    EXPECT_EQ(german, CUnicodeString(u"Full colour, A4, Hochformat, 210 × 297 mm"));

    // Nothing about the page itself has changed since the last store; the language alone makes it
    // rebuild the text.
    store();
    EXPECT_EQ(page->GetDescription(), CUnicodeString(u"Full colour, A4, Portrait, 210 × 297 mm"));
    // Built afresh, the description of a page made with the new values.
    auto fresh = [](int resolution, int mode) {
        CPtr<CFormLayout> other = makePage(CSize(2480, 3507), resolution);
        other->SetColorSystemMode(mode, false);
        other->UpdateDescription();
        return other->GetDescription();
    };
    page->SetResolution(600);
    store();
    EXPECT_EQ(page->GetDescription(), fresh(600, CM_Color));
    // Comparing with the old values as well proves that the change is visible in the text. At 600
    // dots per inch the same dots measure about 105 x 148 mm instead of 210 x 297, so a
    // description that was merely kept would fail.
    EXPECT_NE(page->GetDescription(), fresh(300, CM_Color));
    page->SetColorSystemMode(CM_Gray, false);
    store();
    EXPECT_EQ(page->GetDescription(), fresh(600, CM_Gray));
    EXPECT_NE(page->GetDescription(), fresh(600, CM_Color));
}

// Keeps each landscape and paper pair it receives, so a test can tell no call at all from a call
// with wrong values.
struct CRecordedPrinter : IPrintDeviceMode {
    std::vector<std::pair<int, int>> calls;
    void SetPrintDeviceMode(int landscape, int paperId) override { calls.emplace_back(landscape, paperId); }
};

// Only printing a page sets the paper of the next print: undo snapshots,
// clipboard copies and saves store and load pages all the time.
TEST(ShellLayout, StoringAndLoadingAPageLeavesThePrintSettingsAlone)
{
    CPtr<CFormLayout> page = makePage(CSize(3507, 2480));
    CRecordedPrinter printer;
    RegisterPrintDeviceMode(&printer);
    KV::CMemoryFile file;
    {
        // The archive lives in its own block so that storing is finished before the file is
        // rewound and read.
        KV::CArchive archive(file, KV::CArchive::D_Store);
        page->Serialize(archive);
    }
    file.Seek(0, KV::CFile::SO_Begin);
    // The target starts as portrait, so finding 3507 x 2480 afterwards proves that the load really
    // took place and that the empty call list means something.
    CPtr<CFormLayout> loaded = makePage();
    {
        KV::CArchive archive(file, KV::CArchive::D_Load);
        loaded->Serialize(archive);
    }
    RegisterPrintDeviceMode(nullptr);
    EXPECT_EQ(loaded->GetSize(), CSize(3507, 2480));
    EXPECT_TRUE(printer.calls.empty());
}

// A stored page the view could not show (a side over 32,512 dots, under 25
// dots per inch) does not load, and the page keeps what it had.
TEST(ShellLayout, APageTooLargeOrTooCoarseDoesNotLoad)
{
    auto stored = [](const CSize& size) {
        CPtr<CFormLayout> page = makePage(size);
        KV::CMemoryFile file;
        KV::CArchive archive(file, KV::CArchive::D_Store);
        page->Serialize(archive);
        archive.Close();
        return file.Data();
    };
    // SetSize and SetResolution refuse the bad values, so a bad page can be had only by editing
    // stored bytes. This replaces the first four bytes that equal the number in memory order; the
    // number must not occur earlier in the data than the field meant. The length stays the same,
    // so everything after it keeps its place.
    auto patched = [](std::string bytes, std::int32_t from, std::int32_t to) {
        std::string a(reinterpret_cast<const char*>(&from), 4);
        std::string b(reinterpret_cast<const char*>(&to), 4);
        std::size_t at = bytes.find(a);
        EXPECT_NE(at, std::string::npos);
        if (at != std::string::npos)
            bytes.replace(at, 4, b);
        return bytes;
    };
    // Turns the outcome into a word, so a failed comparison shows whether the page loaded, was
    // refused as a bad archive or failed in another way.
    auto loads = [](const std::string& bytes, CFormLayout& page) {
        KV::CMemoryFile file(bytes.data(), static_cast<int>(bytes.size()));
        try {
            KV::CArchive archive(file, KV::CArchive::D_Load);
            page.Serialize(archive);
            return std::string("loaded");
        } catch (const KV::CException& e) {
            return std::string(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE")) ? "bad archive" : "other");
        }
    };
    const std::string edge = stored(CSize(32512, 32512));
    CPtr<CFormLayout> page = makePage();
    // Only the first 32512 is replaced, so one side is a single dot over the limit while the other
    // stays exactly on it.
    EXPECT_EQ(loads(patched(edge, 32512, 32513), *page), "bad archive");
    EXPECT_EQ(page->GetSize(), CSize(2480, 3507));
    EXPECT_EQ(loads(patched(stored(CSize(2480, 3507)), 300, 24), *page), "bad archive");
    EXPECT_EQ(page->GetResolution(), 300);
    // The unpatched bytes load into the same page, so the limit itself is allowed and the two
    // refused loads have left the page usable.
    EXPECT_EQ(loads(edge, *page), "loaded");
    EXPECT_EQ(page->GetSize(), CSize(32512, 32512));
}

TEST(ShellLayout, PaperIsRecordedForTheNextPrintThroughTheRegisteredSettings)
{
    CPtr<CFormLayout> page = makePage(CSize(3507, 2480));
    int paperId = -1;
    bool landscape = false;
    // The paper is worked out from the size: 3507 x 2480 dots at 300 dots per inch is A4, number
    // 4, lying on its side.
    page->GetPaperSize(paperId, landscape);
    EXPECT_EQ(paperId, 4);
    EXPECT_TRUE(landscape);

    page->ApplyPaperToPrinter(); // nothing registered: nothing happens
    CRecordedPrinter printer;
    RegisterPrintDeviceMode(&printer);
    page->ApplyPaperToPrinter();
    RegisterPrintDeviceMode(nullptr);
    // Exactly one call is expected, with landscape passed as 1; the earlier attempt without a
    // registered receiver is not kept and delivered later.
    EXPECT_EQ(printer.calls, (std::vector<std::pair<int, int>>{{1, 4}}));
    // A landscape value of 2 is refused even though nothing is registered at this point, so the
    // arguments are checked whether or not anyone receives them.
    EXPECT_THROW(SetPrintDeviceMode(2, 4), KV::CInternalException);
}

} // namespace
