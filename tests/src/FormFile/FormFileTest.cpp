// The form document's life and pages: a new form, closing, page numbers and
// default names, inserting, removing and moving pages with undo and redo, what
// the listeners and the owner hear, publishing, and the lifetimes of pages
// that the undo stack keeps.
#include "FormFileTestTools.h"

#include "../../support/SyncHook.h"

#include "Form/BlocksFamilies.h"
#include "Form/Blocks/BarcodeGenerator.h"
#include "Form/PageDefId.h"
#include "kv/File.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <set>

// The file syncs of this program, counted on their way to the C library (the
// fsync calls by the program's hook on them): the settings store syncs its
// file on every write, and that is what publishing must not do once per page.
namespace {
std::atomic<int> syncCalls{0};
} // namespace

extern "C" int fdatasync(int fd)
{
    ++syncCalls;
    using TSync = int (*)(int);
    static const auto next = reinterpret_cast<TSync>(dlsym(RTLD_NEXT, "fdatasync"));
    return next(fd);
}


namespace formtest {
namespace {

int SyncCount()
{
    return syncCalls.load() + synchook::FsyncCalls();
}

TEST_F(FormFixture, ANewFormHasOnePageWithTheEmptyFormDefaultsAndNothingToUndo)
{
    owner.defaults.paperSize = CSize(21590, 27940);
    owner.defaults.margins = CRect(1270, 1270, 20320, 26670);
    owner.defaults.colorMode = CM_Color;
    owner.defaults.backgroundInsideMargins = 0;
    owner.defaults.backgroundColor = CColorValue(DC_LightDropout, 0x00C0FF);
    owner.defaults.fontName = u"Arial";
    owner.defaults.fontSize = 10;
    form.New();

    ASSERT_TRUE(form.IsOpen());
    EXPECT_TRUE(KV::TempFile::IsTempFile(form.GetPath()));
    ASSERT_EQ(form.GetPageCount(), 1);
    CFormLayout* page = form.GetPage(0);
    EXPECT_EQ(page->GetSize(), CSize(2550, 3300));
    EXPECT_EQ(page->GetResolution(), 300);
    EXPECT_EQ(page->GetMargins(), CRect(150, 150, 2400, 3150));
    EXPECT_EQ(page->GetColorSystemMode(), CM_Color);
    EXPECT_EQ(page->GetBackgroundInsideMargins(), 0);
    EXPECT_EQ(page->GetBackgroundColorInfo()->GetStoredValue(), CColorValue(DC_LightDropout, 0x00C0FF));
    EXPECT_EQ(page->GetDefaultFontName(), CUnicodeString(u"Arial"));
    EXPECT_EQ(page->GetDefaultFontSize(), 10);
    EXPECT_EQ(page->GetPageTag(), 1);
    EXPECT_EQ(PageNames(), std::vector<std::string>{"Page 1"});
    EXPECT_EQ(recorder.calls, std::vector<std::string>{"inserted 0 new"});
    ASSERT_NE(Stack(), nullptr);
    EXPECT_FALSE(Stack()->CanUndo());
    EXPECT_FALSE(form.IsModified());
    EXPECT_EQ(page->GetUndoStack(), Stack());
    EXPECT_EQ(form.GetDocumentModel()->GetUndoStack(), Stack());
    EXPECT_EQ(ErrorOf([&] { form.New(); }), "internal");
}

TEST_F(FormFixture, TheFirstPageOfANewFormHasTheSizeOfThePagesAddedLater)
{
    form.New();
    // 210 by 297 mm is A4 of the paper table, not the 3508 dots its rounded
    // metric size would give.
    EXPECT_EQ(form.GetPage(0)->GetSize(), CSize(2480, 3507));
    EXPECT_EQ(form.GetPage(0)->GetResolution(), 300);
    EXPECT_EQ(form.GetPage(0)->GetMargins(), CRect(118, 118, 2362, 3390));
    EXPECT_EQ(form.GetPage(form.InsertPage(1, false))->GetSize(), form.GetPage(0)->GetSize());
    form.Clear();

    // Landscape A4, and a size of no paper of the table.
    const CSize sizes[] = {CSize(29700, 21000), CSize(10000, 15000)};
    const CSize dots[] = {CSize(3507, 2480), CSize(1181, 1772)};
    for (int i = 0; i < 2; ++i) {
        owner.defaults.paperSize = sizes[i];
        owner.defaults.margins = CRect(0, 0, sizes[i].cx, sizes[i].cy);
        form.New();
        EXPECT_EQ(form.GetPage(0)->GetSize(), dots[i]);
        form.Clear();
    }
}

TEST_F(FormFixture, ClosingEmptiesTheFormAndDeletesItsTemporaryFile)
{
    form.New();
    const CUnicodeString temporary = form.GetPath();
    ASSERT_TRUE(KV::FileSystem::FileExists(temporary));
    AddBoundBlock(0, BT_EntryField, CRect(10, 10, 200, 60));
    form.InsertPage(1, false);
    CPtr<CFormLayout> kept(form.GetPage(0));

    form.Clear();

    EXPECT_FALSE(form.IsOpen());
    EXPECT_FALSE(KV::FileSystem::FileExists(temporary));
    EXPECT_EQ(form.GetPageCount(), 0);
    EXPECT_EQ(form.GetUndoStack(), nullptr);
    EXPECT_EQ(form.GetPageNumberCounter(), 0);
    EXPECT_EQ(form.GetDocumentModel()->GetChildren()->GetCount(), 0);
    EXPECT_EQ(form.GetDocumentModel()->GetUndoStack(), nullptr);
    KV::CArray<KV::IObject*> indexed;
    form.GetFieldBlocks(u"fld000001", indexed);
    EXPECT_TRUE(indexed.IsEmpty());
    // A page held elsewhere is detached and no longer reaches the form.
    EXPECT_EQ(kept->GetUndoStack(), nullptr);
    const int selections = static_cast<int>(owner.calls.size());
    kept->CreateBlockInRect(BT_Frame, CRect(0, 0, 50, 50));
    EXPECT_EQ(static_cast<int>(owner.calls.size()), selections);
    // A closed form opens anew.
    form.New();
    EXPECT_EQ(PageNames(), std::vector<std::string>{"Page 1"});
}

TEST_F(FormFixture, NewPagesAreNamedAfterTheLargestDefaultNumberAndNumberedByTheCounter)
{
    form.New();
    form.InsertPage(1, false);
    form.InsertPage(2, false);
    form.InsertPage(3, false);
    form.InsertPage(4, false);
    form.InsertPage(5, false);
    const char16_t* names[] = {u"Page 1", u"PAGE 2", u"Page 7", u"Cover", u"Page", u"Page x3"};
    for (int i = 0; i < 6; ++i) {
        form.GetPage(i)->SetName(names[i]);
    }
    EXPECT_EQ(form.MakeDefaultPageName(), CUnicodeString(u"Page 8"));

    const int index = form.InsertPage(6, false);
    EXPECT_EQ(form.GetPage(index)->GetName(), CUnicodeString(u"Page 8"));
    EXPECT_EQ(form.GetPage(index)->GetPageTag(), 7);
    EXPECT_EQ(form.GetPageNumberCounter(), 7);

    // The number after the largest one an int holds goes on counting.
    form.GetPage(2)->SetName(u"Page 2147483647");
    EXPECT_EQ(form.MakeDefaultPageName(), CUnicodeString(u"Page 2147483648"));
}

TEST_F(FormFixture, InsertingAPageIsUndoneAndRedoneWithTheSamePage)
{
    form.New();
    recorder.calls.clear();
    const int index = form.InsertPage(1, false);
    CFormLayout* page = form.GetPage(index);
    EXPECT_EQ(page->GetUndoStack(), Stack());
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"Page 1", "Page 2"}));

    Stack()->Undo();
    EXPECT_EQ(form.GetPageCount(), 1);
    Stack()->Redo();
    ASSERT_EQ(form.GetPageCount(), 2);
    EXPECT_EQ(form.GetPage(1), page);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"inserted 1 new", "removed 1", "inserted 1"}));
    EXPECT_EQ(owner.calls.back(), "select 1 force");

    // The form hears of the blocks put on the page again.
    owner.current = 0;
    AddBlock(1, BT_Frame, CRect(0, 0, 100, 100));
    EXPECT_EQ(owner.calls.back(), "select 1");
}

TEST_F(FormFixture, RemovingAPageKeepsItsBlocksForUndoAndSelectsAnotherPage)
{
    form.New();
    form.InsertPage(1, false);
    form.InsertPage(2, false);
    CShellBlock* frame = AddBlock(1, BT_Frame, CRect(0, 0, 100, 100));
    CShellBlock* field = AddBoundBlock(1, BT_EntryField, CRect(0, 200, 300, 260));
    const CUnicodeString uid = field->GetFieldUid();
    CFormLayout* page = form.GetPage(1);
    owner.current = 1;
    owner.calls.clear();
    recorder.calls.clear();

    form.RemovePage(1);
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"Page 1", "Page 3"}));
    EXPECT_EQ(page->GetBlocks()->GetCount(), 0);
    EXPECT_EQ(owner.calls, std::vector<std::string>{"select 0 force"});
    KV::CArray<KV::IObject*> indexed;
    form.GetFieldBlocks(uid, indexed);
    EXPECT_TRUE(indexed.IsEmpty());

    Stack()->Undo();
    ASSERT_EQ(form.GetPage(1), page);
    ASSERT_EQ(page->GetBlocks()->GetCount(), 2);
    EXPECT_EQ(page->GetBlocks()->GetAt(0), static_cast<IBlock*>(frame));
    form.GetFieldBlocks(uid, indexed);
    ASSERT_EQ(indexed.Size(), 1);
    EXPECT_EQ(indexed[0], static_cast<KV::IObject*>(static_cast<IBlock*>(field)));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"removed 1", "inserted 1"}));

    // Undo and redo again: the blocks are listened to once, never twice.
    Stack()->Redo();
    Stack()->Undo();
    EXPECT_EQ(page->GetBlocks()->GetCount(), 2);
    owner.current = 0;
    frame->SetMarked(true);
    EXPECT_EQ(owner.current, 1);
}

TEST_F(FormFixture, RemovingTheFirstPageWhileCurrentSelectsTheNewFirstPage)
{
    form.New();
    form.InsertPage(1, false);
    owner.current = 0;
    owner.calls.clear();
    form.RemovePage(0);
    EXPECT_EQ(owner.calls, std::vector<std::string>{"select 0 force"});
    // A page that is not current leaves the selection alone.
    form.InsertPage(1, false);
    owner.current = 0;
    owner.calls.clear();
    form.RemovePage(1);
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(FormFixture, MovingAPageIsOneUndoStepAndSelectsItsNewPlace)
{
    form.New();
    form.InsertPage(1, false);
    form.InsertPage(2, false);
    Stack()->Clear();
    recorder.calls.clear();
    owner.calls.clear();

    // The document moves without notifications: its tabs already moved.
    form.MovePage(0, 2, false);
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"Page 2", "Page 3", "Page 1"}));
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(owner.calls, std::vector<std::string>{"select 2 force"});

    Stack()->Undo();
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"Page 1", "Page 2", "Page 3"}));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"removed 2", "inserted 0"}));
    Stack()->Redo();
    EXPECT_EQ(PageNames(), (std::vector<std::string>{"Page 2", "Page 3", "Page 1"}));

    // A move to the page's own place records nothing but still selects it.
    Stack()->Clear();
    owner.calls.clear();
    form.MovePage(1, 1, true);
    EXPECT_FALSE(Stack()->CanUndo());
    EXPECT_EQ(owner.calls, std::vector<std::string>{"select 1 force"});
    EXPECT_EQ(ErrorOf([&] { form.MovePage(0, 3, true); }), "internal");
}

TEST_F(FormFixture, PublishingGivesTheFormAndEveryPageAnIdentifierAndEmptiesTheUndoStack)
{
    form.New();
    form.InsertPage(1, false);
    ASSERT_TRUE(Stack()->CanUndo());

    EXPECT_TRUE(form.Publish());
    const CUnicodeString id = form.GetFormId();
    ASSERT_EQ(id.Length(), 12);
    for (int i = 0; i < id.Length(); ++i) {
        EXPECT_TRUE(id[i] >= u'0' && id[i] <= u'9');
    }
    EXPECT_EQ(form.GetPage(0)->GetPageDefId().Length(), 12);
    EXPECT_EQ(form.GetPage(1)->GetPageDefId().Length(), 12);
    EXPECT_NE(form.GetPage(0)->GetPageDefId(), form.GetPage(1)->GetPageDefId());
    EXPECT_TRUE(form.GetPage(0)->IsLocked());
    EXPECT_FALSE(Stack()->CanUndo());

    const CUnicodeString barcode = form.GetFormIdWithCheckDigit();
    ASSERT_EQ(barcode.Length(), 13);
    EXPECT_EQ(barcode.Mid(1), id);
    EXPECT_EQ(barcode[0], static_cast<char16_t>(u'0' + CBarcodeGenerator::CheckDigitOf(id)));

    // Publishing again is a checked refusal that leaves every identifier.
    ASSERT_TRUE(form.IsPublished());
    const CUnicodeString firstPage = form.GetPage(0)->GetPageDefId();
    const CUnicodeString secondPage = form.GetPage(1)->GetPageDefId();
    EXPECT_EQ(ErrorOf([&] { form.Publish(); }), "ERR_VM_FORM_ALREADY_PUBLISHED");
    EXPECT_EQ(form.GetFormId(), id);
    EXPECT_EQ(form.GetPage(0)->GetPageDefId(), firstPage);
    EXPECT_EQ(form.GetPage(1)->GetPageDefId(), secondPage);

    EXPECT_TRUE(form.Unpublish());
    EXPECT_FALSE(form.IsPublished()) << "an editable copy keeps only the form identifier";
    EXPECT_TRUE(form.GetPage(0)->GetPageDefId().IsEmpty());
    EXPECT_TRUE(form.GetPage(1)->GetPageDefId().IsEmpty());
    EXPECT_EQ(form.GetFormId(), id);
    // Every page must have an identifier to be unpublished.
    EXPECT_EQ(ErrorOf([&] { form.Unpublish(); }), "internal");
}

// Publishing a long form writes the identifier counter of the settings once,
// whatever the page count; the identifiers stay distinct and above the counter
// a crash could have left.
TEST_F(FormFixture, PublishingWritesTheSettingsCounterOnceWhateverThePageCount)
{
    form.New();
    for (int page = 1; page < 20; ++page) {
        form.InsertPage(page, false);
    }
    const int before = SyncCount();
    ASSERT_TRUE(form.Publish());
    EXPECT_LE(SyncCount() - before, 2);

    std::set<std::string> issued{form.GetFormId().ToUtf8()};
    for (int page = 0; page < form.GetPageCount(); ++page) {
        issued.insert(form.GetPage(page)->GetPageDefId().ToUtf8());
    }
    EXPECT_EQ(issued.size(), 21U);
    // The counter holds the largest time part given out, so the next
    // identifier (here a second form in the same second) is above all of them.
    const CUnicodeString next = MakeFormId(0);
    for (const std::string& id : issued) {
        EXPECT_GT(next.Right(9).ToUtf8(), id.substr(3)) << id;
    }
}

TEST_F(FormFixture, AnUnpublishedFormHasNoIdentifierWithCheckDigit)
{
    form.New();
    EXPECT_EQ(ErrorOf([&] { form.GetFormIdWithCheckDigit(); }), "internal");
}

TEST_F(FormFixture, ResettingTheUndoStackMarksTheFormSaved)
{
    form.New();
    form.InsertPage(1, false);
    EXPECT_TRUE(form.IsModified());
    form.ResetUndoStack();
    EXPECT_FALSE(form.IsModified());
    EXPECT_FALSE(Stack()->CanUndo());
}

// Lifetimes: what the undo stack keeps of removed pages, and what a form
// leaves behind. Run under AddressSanitizer, these also catch a freed page
// reached by undo and a cycle of counted references left when the form goes.
TEST_F(FormFixture, AnUndoOfARemovedPageNeverReachesAFreedPage)
{
    form.New();
    for (int i = 1; i <= 3; ++i) {
        form.InsertPage(i, false);
        AddBlock(i, BT_Frame, CRect(0, 0, 100, 100));
        AddBoundBlock(i, BT_EntryField, CRect(0, 200, 300, 260));
    }
    form.RemovePage(2);
    form.RemovePage(1);
    // Nothing but the undo stack holds the removed pages now.
    Stack()->Undo();
    Stack()->Undo();
    EXPECT_EQ(form.GetPageCount(), 4);
    Stack()->Redo();
    form.InsertPage(1, false);
    // The redo side, which held a removed page, is gone.
    EXPECT_FALSE(Stack()->CanRedo());
    for (int i = 0; i < 100 && Stack()->CanUndo(); ++i) {
        Stack()->Undo();
    }
    EXPECT_EQ(form.GetPageCount(), 1);
}

TEST_F(FormFixture, AFormClosedWithRemovedPagesOnItsStackLeavesNothingBehind)
{
    CPtr<CFormLayout> kept;
    {
        CFormFile other;
        other.SetOwner(&owner);
        other.New();
        other.InsertPage(1, false);
        other.InsertPage(2, false);
        kept = other.GetPage(2);
        other.GetPage(1)->CreateBlockInRect(BT_Frame, CRect(0, 0, 100, 100));
        other.RemovePage(1);
        other.RemovePage(1);
        // The form goes while its stack holds both removed pages.
    }
    // The page held here outlives the form: the stack it still holds was
    // emptied, and its blocks no longer reach back into the form.
    ASSERT_NE(kept->GetUndoStack(), nullptr);
    EXPECT_FALSE(kept->GetUndoStack()->CanUndo());
    kept->SetUndoStack(nullptr);
    kept->CreateBlockInRect(BT_Frame, CRect(0, 0, 100, 100));
    EXPECT_EQ(kept->GetBlocks()->GetCount(), 1);
}

} // namespace
} // namespace formtest
