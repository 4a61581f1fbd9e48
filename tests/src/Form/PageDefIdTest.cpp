// Page definition identifiers, the publication state of a page, and block
// identifiers made from the clock.
#include "TestBlockKinds.h"

#include "Form/Block.h"
#include "Form/PageDefId.h"
#include "Form/ShellLayout.h"
#include "Shared/SystemInfo.h"
#include "kv/SystemInfo.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

using KV::CPtr;
using KV::CUnicodeString;

namespace {

// A clock and computer name under the test's control. Both are plain fields that are read at each
// call, so a test changes them between two calls and the next identifier sees the new value.
struct CFixedSystem : KV::ISystemInformation {
    KV::CTime now;
    CUnicodeString computer = u"AB";
    KV::CTime CurrentTime() const override { return now; }
    CUnicodeString UserName() const override { return u"tester"; }
    CUnicodeString ComputerName() const override { return computer; }
};

// Each test gets its own fixture, and so its own settings folder and a clock that stands still
// until the test moves it.
struct PublicationFixture : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(settingsFolder.isValid());
        // Redirects the XDG configuration folder, so that settings kept there go to the temporary
        // folder and not to the user's. The final 1 makes setenv replace a value that is already
        // set.
        setenv("XDG_CONFIG_HOME", settingsFolder.path().toUtf8().constData(), 1);
        system.now = KV::CTime::FromUtc(2020, 6, 1, 12, 0, 0);
        KV::SetSystemInformation(&system);
    }
    // The registered object is a member of this fixture, so the pointer must be withdrawn before
    // the fixture is destroyed.
    void TearDown() override { KV::SetSystemInformation(nullptr); }
    // Reads the last nine of the twelve digits; the first three are the computer part. The check
    // is an EXPECT because an ASSERT cannot be used in a function that returns a value.
    long long timePart(const CUnicodeString& id)
    {
        long long value = 0;
        EXPECT_TRUE(KV::Value(id.Right(9), value));
        return value;
    }
    QTemporaryDir settingsFolder;
    CFixedSystem system;
};

TEST_F(PublicationFixture, ComputerPartAndTimePart)
{
    struct Case {
        const char16_t* computer;
        const char16_t* part;
    } cases[] = {
        {u"AB", u"263"},              // 65 × 1 + 66 × 3
        {u"\x04D2", u"234"},          // a sum of 1234 keeps its last three digits
        {u"\x0007", u"007"},          // a sum of 7
        {u"", u"000"},
    };
    // The sum weights the characters by 1 and 3, is cut to three digits and padded with zeros, so
    // even an empty name gives a full part.
    for (const Case& c : cases) {
        system.computer = c.computer;
        CUnicodeString id = MakeFormId(0);
        ASSERT_EQ(id.Length(), 12);
        EXPECT_EQ(id.Left(3), CUnicodeString(c.part));
    }

    system.computer = u"AB";
    // Time is counted in microseconds, so this is one hour. Identifiers made above within one
    // second may have run ahead of the clock; after the jump the time part equals the clock's
    // seconds again.
    system.now = system.now + 3600LL * 1000000; // a later second than every id above
    const CUnicodeString form = MakeFormId(0);
    EXPECT_EQ(timePart(form), SecondsSince2003());
    system.now = system.now + 5LL * 1000000;
    const CUnicodeString page = MakeFormId(2);
    EXPECT_EQ(page.Left(3), form.Left(3));
    // Five seconds on the clock plus the argument 2 make 7.
    EXPECT_EQ(timePart(page), timePart(form) + 7);
}

TEST_F(PublicationFixture, IdentifiersOfPublicationsInTheSameSecondNeverCollide)
{
    // The clock stands still, so two publications of four identifiers each must be kept apart by
    // something other than the time. All 28 pairs are compared.
    std::vector<CUnicodeString> issued;
    for (int publication = 0; publication < 2; ++publication) {
        for (int n = 0; n <= 3; ++n) {
            issued.push_back(MakeFormId(n));
        }
    }
    for (size_t i = 0; i < issued.size(); ++i) {
        for (size_t j = i + 1; j < issued.size(); ++j) {
            EXPECT_FALSE(issued[i] == issued[j]) << issued[i].ToUtf8();
        }
    }
    // The last time part survives in the settings for the next run.
    const long long before = timePart(issued.back());
    // Still the same second, yet the new time part must lie beyond the last one issued, although
    // its argument is 0 and that one's was 3.
    EXPECT_GT(timePart(MakeFormId(0)), before);
}

// Answers 7 for twelve characters and -1 for any other length, which makes the check digit easy to
// recognise in the barcode text.
int fakeCheckDigit(const CUnicodeString& digits)
{
    return digits.Length() == 12 ? 7 : -1;
}

struct CLayoutWatcher : ILayoutNotification {
    int changes = 0;
    void OnLayoutChanged(ILayout*) override { ++changes; }
};

// Follows the notifications through the publication states: assigning gives the first, the three
// calls Unlock, Unlock and Relock add two, and clearing and setting an identifier together add
// one, which makes 4.
TEST_F(PublicationFixture, PublishLockUnlockAndUnpublish)
{
    RegisterEanCheckDigit(&fakeCheckDigit);
    CPtr<CFormLayout> page(new CFormLayout(nullptr));
    page->Initialize();
    CLayoutWatcher watcher;
    page->Advise(&watcher, 0);

    EXPECT_TRUE(MakeBarcodeText(CUnicodeString()).IsEmpty());
    page->Relock(); // unpublished and unlocked: nothing
    EXPECT_EQ(watcher.changes, 0);

    EXPECT_TRUE(page->AssignPageDefId(1));
    EXPECT_TRUE(page->IsLocked());
    EXPECT_EQ(page->GetPageDefId().Length(), 12);
    EXPECT_EQ(page->GetPublishTime(), system.now);
    // The barcode text is the check digit followed by the twelve digits of the identifier.
    EXPECT_EQ(page->GetPageDefIdBarcodeText(), u'7' + page->GetPageDefId());
    EXPECT_EQ(watcher.changes, 1);
    // A published page must be cleared before it can be given another identifier.
    EXPECT_THROW(page->AssignPageDefId(1), KV::CInternalException);

    page->Unlock();
    EXPECT_FALSE(page->IsLocked());
    page->Unlock();
    page->Relock();
    EXPECT_TRUE(page->IsLocked());
    EXPECT_EQ(watcher.changes, 3);

    EXPECT_TRUE(page->ClearPageDefId());
    EXPECT_FALSE(page->IsLocked());
    EXPECT_EQ(page->GetPublishTime(), system.now);
    EXPECT_THROW(page->ClearPageDefId(), KV::CInternalException);

    page->SetPageDefId(u"123456789012");
    EXPECT_TRUE(page->IsLocked());
    EXPECT_EQ(watcher.changes, 4);
    // The watcher is declared after the page and so destroyed before it; without this the page
    // would be left with a pointer to a dead listener.
    page->Unadvise(&watcher);
    RegisterEanCheckDigit(nullptr);
}

TEST_F(PublicationFixture, BlockIdentifiersFromTheClock)
{
    CPtr<CFormLayout> page(new CFormLayout(nullptr));
    page->Initialize();
    const std::uint32_t seconds = static_cast<std::uint32_t>(SecondsSince2003());
    const int first = page->NextBlockId();
    // The clock supplies the upper 20 bits and a counter starting at 1 the lower 12. The
    // arithmetic is unsigned so that it wraps: 1048577 seconds times 4096 leaves 4096, and the
    // first identifier would be 4097.
    EXPECT_EQ(static_cast<std::uint32_t>(first), seconds * 4096U + 1U);
    EXPECT_EQ(page->NextBlockId(), first + 1);
    // Two identifiers have been made, and this loop makes 4094 more, 4096 in all.
    for (int i = 2; i < 4096; ++i) {
        page->NextBlockId();
    }
    // The 4097th identifier of an empty page repeats the low 12 bits of the first.
    EXPECT_EQ(page->NextBlockId() & 0xFFF, first & 0xFFF);
}

} // namespace

namespace {

TEST_F(PublicationFixture, ABlockIdentifierThePageAlreadyHoldsIsSkipped)
{
    CPtr<CFormLayout> page(new CFormLayout(nullptr));
    page->SetSize(KV::CSize(1000, 1000));
    page->Initialize();
    CPtr<IBlock> block = page->CreateBlockAt(BT_Frame, nullptr, nullptr);
    const std::uint32_t seconds = static_cast<std::uint32_t>(SecondsSince2003());
    // The block took counter 1; give it the identifier counter 2 would make.
    const int next = static_cast<int>(seconds * 4096U + 2U);
    block->SetId(next);
    // Counter 2 is taken by the block, so the page goes on to counter 3, which is one more.
    EXPECT_EQ(page->NextBlockId(), next + 1);
}

} // namespace
