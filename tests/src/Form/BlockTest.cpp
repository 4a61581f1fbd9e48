// Block base classes: ids, regions with their undo events and merging, marks,
// locks, notifications and their lock, parents, field bindings, names of the
// kinds, the XML head and the archive.
#include "BlockTestTools.h"

#include "Form/BlockServices.h"
#include "TestBlockKinds.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace blocktest;
using KV::CPtr;

// Gives a test one page with one static block whose region, mark and change notifications reach
// the listener and whose recorded changes reach the stack. Members are destroyed in reverse order
// of declaration, so the block pointer is released while the listener, the stack and the page
// still exist. Keep the block last.
struct BlockFixture : ::testing::Test {
    BlockFixture()
    {
        block->Advise(&listener, 0);
        block->SetUndoStack(stack.Ptr());
    }
    // The body runs before the members go, so the block lets go of the stack while both are still
    // alive.
    ~BlockFixture() override { block->SetUndoStack(nullptr); }

    CPtr<CTestPage> page{new CTestPage()};
    CPtr<CUndoStack> stack{new CUndoStack()};
    CRecordingListener listener;
    CPtr<CTestStaticBlock> block{new CTestStaticBlock(page.Ptr())};
};

// GetRegion fills a region owned by the caller. Returning it by value gives the test a snapshot
// that a later change of the block does not touch.
CRegion regionOf(const IBlock& block)
{
    CRegion region;
    block.GetRegion(region);
    return region;
}

// The id is signed but printed as its 32 bits, padded to eight digits: 42 is 2 * 16 + 10 and gives
// 0000002A, while -1 has every bit set and gives FFFFFFFF.
TEST(BlockIdentity, IdTextIsEightUpperCaseHexDigits)
{
    CPtr<CTestPage> page(new CTestPage());
    CPtr<CTestStaticBlock> block(new CTestStaticBlock(page.Ptr()));
    EXPECT_EQ(block->GetId(), 0);
    const struct {
        int id;
        const char16_t* text;
    } cases[] = {{0, u"0x00000000"}, {42, u"0x0000002A"}, {-1, u"0xFFFFFFFF"}, {0x7FFFFFFF, u"0x7FFFFFFF"}};
    for (const auto& c : cases) {
        block->SetId(c.id);
        EXPECT_EQ(block->GetIdText(), KV::CUnicodeString(c.text)) << c.id;
    }
}

TEST(BlockIdentity, ConstructionNeedsAPageAndKeepsTheKind)
{
    EXPECT_THROW(CTestStaticBlock(nullptr), KV::CInternalException);
    CPtr<CTestPage> page(new CTestPage());
    CPtr<CTestStaticBlock> block(new CTestStaticBlock(page.Ptr(), BT_Picture));
    EXPECT_EQ(block->GetBlockType(), BT_Picture);
    EXPECT_EQ(block->GetCategory(), BC_Static);
    // GetLayout answers through the interface and GetShellLayout through the class. The cast
    // brings the page to the interface type, so both checks ask for the same object.
    EXPECT_EQ(block->GetLayout(), static_cast<ILayout*>(page.Ptr()));
    EXPECT_EQ(block->GetShellLayout(), page.Ptr());
    EXPECT_TRUE(regionOf(*block).IsEmpty());
    EXPECT_EQ(block->GetMinSize(), KV::CSize(12, 12));
    EXPECT_EQ(block->GetDefaultSize(), KV::CSize(12, 12));
    // The counts are set after the block was built and the block still reports them, so it must
    // ask its page and not keep values from its construction.
    page->SetOccurs(0, 5);
    EXPECT_EQ(block->GetPageMinOccurs(), 0);
    EXPECT_EQ(block->GetPageMaxOccurs(), 5);
}

TEST_F(BlockFixture, SetRegionRecordsAndNotifiesOnlyRealChanges)
{
    // A new block has an empty region already, so setting an empty one is no change: nothing to
    // undo, nothing to tell.
    block->SetRegion(CRegion());
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(listener.calls.empty());

    block->SetRegionRect(KV::CRect(0, 0, 50, 20));
    ASSERT_EQ(listener.calls, std::vector<std::string>{"region"});
    EXPECT_TRUE(listener.oldRegions[0].IsEmpty());

    // The same rectangle arrives as a region this time. The comparison is by contents, so the call
    // count stays at one.
    block->SetRegion(Rect(0, 0, 50, 20));
    EXPECT_EQ(listener.calls.size(), 1U);

    block->MoveRegion(KV::CPoint(10, 5));
    // The move shifts both corners: (0, 0) becomes (10, 5) and (50, 20) becomes (60, 25).
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(10, 5, 60, 25)));
    ASSERT_EQ(listener.calls.size(), 2U);
    EXPECT_TRUE(AreRegionsEqual(listener.oldRegions[1], Rect(0, 0, 50, 20)));
    EXPECT_EQ(block->GetBoundingRect(), KV::CRect(10, 5, 60, 25));

    // Each change outside a group is its own step.
    stack->Undo();
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(0, 0, 50, 20)));
    // Undo notifies too: two changes and one undo make three calls.
    EXPECT_EQ(listener.calls.size(), 3U);
    stack->Redo();
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(10, 5, 60, 25)));
}

// Several region changes of a block inside an undo group act as one on undo and redo. The second
// block changes in the same group to show that the merging is done per block and does not mix
// their regions.
TEST_F(BlockFixture, RegionChangesOfOneBlockInOneGroupUndoToTheFirstRegion)
{
    // The raw setter gives a starting region without an undo step. The start must not be empty,
    // because undo does not restore an empty region.
    block->SetRegionRaw(Rect(0, 0, 10, 10));
    CPtr<CTestStaticBlock> other(new CTestStaticBlock(page.Ptr()));
    other->SetUndoStack(stack.Ptr());
    other->SetRegionRaw(Rect(100, 0, 110, 10));
    {
        // The group closes when the guard leaves this scope, which has to happen before Undo is
        // called below.
        CUndoGroupGuard group(stack.Ptr());
        block->SetRegion(Rect(0, 0, 20, 20));
        block->MoveRegion(KV::CPoint(5, 5));
        block->SetRegionRect(KV::CRect(1, 1, 2, 2));
        other->MoveRegion(KV::CPoint(1, 0));
    }
    stack->Undo();
    // The block went from (0, 0, 10, 10) through (0, 0, 20, 20) and (5, 5, 25, 25) to (1, 1, 2,
    // 2). One undo skips the regions between and returns to the first.
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(0, 0, 10, 10)));
    EXPECT_TRUE(AreRegionsEqual(regionOf(*other), Rect(100, 0, 110, 10)));
    EXPECT_FALSE(stack->CanUndo());
    stack->Redo();
    // Redo goes straight to the last region of the group, not to the first change made in it.
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(1, 1, 2, 2)));
    EXPECT_TRUE(AreRegionsEqual(regionOf(*other), Rect(101, 0, 111, 10)));
    // The fixture detaches its own block only, so this one is detached by hand.
    other->SetUndoStack(nullptr);
}

TEST(BlockRegion, WithoutAStackTheRegionStillChangesAndNotifies)
{
    CPtr<CTestPage> page(new CTestPage());
    CPtr<CTestStaticBlock> block(new CTestStaticBlock(page.Ptr()));
    CRecordingListener listener;
    block->Advise(&listener, 0);
    block->SetRegionRect(KV::CRect(1, 2, 3, 4));
    // With no stack there is nowhere to record the region. The call must neither throw nor notify,
    // so the list below still holds the one entry from SetRegionRect.
    block->PushRegionUndo();
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(1, 2, 3, 4)));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"region"});
}

TEST_F(BlockFixture, GivenOldRegionsAndPushedRegionsAreWhatUndoRestores)
{
    block->SetRegionRaw(Rect(0, 0, 10, 10));
    EXPECT_FALSE(stack->CanUndo());
    // The second argument is what undo will restore, whatever the block really held. The true old
    // region is (0, 0, 10, 10), yet undo brings back (5, 5, 6, 6).
    block->SetRegionWithOldRegion(Rect(0, 0, 30, 30), Rect(5, 5, 6, 6));
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(0, 0, 30, 30)));
    stack->Undo();
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(5, 5, 6, 6)));

    // Raw moves record nothing, so the caller pushes the current region first. The order matters:
    // pushed after the move, undo would return to the moved place.
    block->PushRegionUndo();
    block->MoveRegionRaw(KV::CPoint(100, 0));
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(105, 5, 106, 6)));
    stack->Undo();
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(5, 5, 6, 6)));
}

// The first region of a new block replaces an empty one, and that empty region is what the undo
// step holds. Undo takes an empty held region as nothing to restore, so the rectangle stays. Tests
// that expect a region back therefore start from one that is not empty.
TEST_F(BlockFixture, AnEmptyHeldRegionRestoresNothing)
{
    block->SetRegionRect(KV::CRect(0, 0, 10, 10));
    stack->Undo();
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(0, 0, 10, 10)));
}

TEST_F(BlockFixture, ChangesOnALockedPageAreRefusedBeforeAnythingHappens)
{
    block->SetRegionRaw(Rect(0, 0, 10, 10));
    // Drops whatever the setup reported, so the empty list at the end speaks for the refused calls
    // alone.
    listener.calls.clear();
    page->locked = true;
    EXPECT_THROW(block->SetRegion(Rect(0, 0, 20, 20)), KV::CInternalException);
    EXPECT_THROW(block->SetRegionRaw(Rect(0, 0, 20, 20)), KV::CInternalException);
    EXPECT_THROW(block->SetRegionWithOldRegion(Rect(0, 0, 20, 20), Rect(0, 0, 5, 5)), KV::CInternalException);
    EXPECT_THROW(block->SetMarked(true), KV::CInternalException);
    // The bare notifications are refused as well, although they change nothing in the block
    // themselves.
    EXPECT_THROW(block->NotifyBeforeChange(), KV::CInternalException);
    EXPECT_THROW(block->NotifyAfterChange(), KV::CInternalException);
    // The block's locked state follows the flag set on its page.
    EXPECT_TRUE(block->IsLocked());
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(0, 0, 10, 10)));
    EXPECT_FALSE(block->IsMarked());
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(listener.calls.empty());
}

// The limit check comes before the undo step, the change and the notification, so a refused region
// leaves no trace. It applies to the raw setter too, and to both signs of a coordinate.
TEST_F(BlockFixture, RegionsThatAStoredPageCouldNotHoldAreRefusedBeforeAnythingHappens)
{
    block->SetRegionRaw(Rect(0, 0, 10, 10));
    listener.calls.clear();
    // One coordinate past the page reader's limit, on each road.
    const CRegion far = Rect(0, 0, 10, PageCoordinateLimit + 1);
    const CRegion farLeft = Rect(-PageCoordinateLimit - 1, 0, 10, 10);
    // Runs the action and returns the identifier of the check error, or "ok" when nothing is
    // thrown. Another kind of exception is not caught here and fails the test, which keeps this
    // refusal apart from the internal error of a locked page.
    const auto identifier = [](const std::function<void()>& action) -> std::string {
        try {
            action();
            return "ok";
        } catch (const KV::CCheckException& e) {
            return e.Error().Identifier();
        }
    };
    EXPECT_EQ(identifier([&] { block->SetRegion(far); }), "ERR_BLOCK_BEYOND_PAGE_LIMITS");
    EXPECT_EQ(identifier([&] { block->SetRegionRect(KV::CRect(-PageCoordinateLimit - 1, 0, 10, 10)); }),
        "ERR_BLOCK_BEYOND_PAGE_LIMITS");
    EXPECT_EQ(identifier([&] { block->SetRegionRaw(farLeft); }), "ERR_BLOCK_BEYOND_PAGE_LIMITS");
    EXPECT_EQ(identifier([&] { block->SetRegionWithOldRegion(far, Rect(0, 0, 5, 5)); }),
        "ERR_BLOCK_BEYOND_PAGE_LIMITS");
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(0, 0, 10, 10)));
    EXPECT_FALSE(stack->CanUndo());
    EXPECT_TRUE(listener.calls.empty());
    // The limit itself is a page's own.
    block->SetRegion(Rect(-PageCoordinateLimit, 0, 10, PageCoordinateLimit));
    // The range includes its ends: the limit is accepted on either side, while one step further
    // was refused above.
    EXPECT_TRUE(AreRegionsEqual(regionOf(*block), Rect(-PageCoordinateLimit, 0, 10, PageCoordinateLimit)));
}

TEST_F(BlockFixture, MarksNotifyAroundARealChangeOnly)
{
    block->SetMarked(false);
    EXPECT_TRUE(listener.calls.empty());
    block->SetMarked(true);
    EXPECT_TRUE(block->IsMarked());
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"beforeMark", "afterMark"}));
    block->SetMarked(true);
    EXPECT_EQ(listener.calls.size(), 2U);
    // Marking is not recorded, so undo never brings back an earlier mark.
    EXPECT_FALSE(stack->CanUndo());
}

TEST_F(BlockFixture, TheNotificationLockHoldsBackChangeNotificationsOnly)
{
    block->NotifyBeforeChange();
    block->NotifyAfterChange();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"before", "after"}));
    listener.calls.clear();

    // Setting the lock is itself an undo step but sends no notification.
    block->SetNotificationLock(true);
    EXPECT_TRUE(block->GetNotificationLock());
    EXPECT_TRUE(listener.calls.empty());
    block->NotifyBeforeChange();
    block->NotifyAfterChange();
    block->SetRegionRect(KV::CRect(0, 0, 5, 5));
    block->SetMarked(true);
    // The explicit before and after calls are missing from the list, while region and mark
    // notifications pass through the lock.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"region", "beforeMark", "afterMark"}));

    // Undo of the region change, then of the lock change.
    stack->Undo();
    // The mark left no step, so the first undo takes the region change and the lock is still on.
    // The second undo reaches the lock.
    EXPECT_TRUE(block->GetNotificationLock());
    stack->Undo();
    EXPECT_FALSE(block->GetNotificationLock());
    stack->Redo();
    EXPECT_TRUE(block->GetNotificationLock());
}

// The lock goes on, off and on inside one group. The merged step keeps the value from before the
// group, so a single undo turns the lock off and leaves the stack with nothing more to undo.
TEST_F(BlockFixture, LockChangesOfOneBlockInOneGroupUndoToTheFirstValue)
{
    {
        CUndoGroupGuard group(stack.Ptr());
        block->SetNotificationLock(true);
        block->SetNotificationLock(false);
        block->SetNotificationLock(true);
    }
    stack->Undo();
    EXPECT_FALSE(block->GetNotificationLock());
    EXPECT_FALSE(stack->CanUndo());
    // An unchanged value records nothing.
    block->SetNotificationLock(false);
    EXPECT_FALSE(stack->CanUndo());
}

TEST(BlockParent, TopGroupIsTheOutermostGroup)
{
    CPtr<CTestPage> page(new CTestPage());
    CPtr<CTestStaticBlock> block(new CTestStaticBlock(page.Ptr()));
    CPtr<CTestGroupBlock> inner(new CTestGroupBlock(page.Ptr()));
    CPtr<CTestGroupBlock> outer(new CTestGroupBlock(page.Ptr()));
    EXPECT_FALSE(block->HasParent());
    EXPECT_EQ(block->GetTopGroup(), nullptr);
    EXPECT_EQ(block->GetParentBlock(), nullptr);
    // Clearing is an error when there is no parent, so a caller has to know that the block is in a
    // group.
    EXPECT_THROW(block->ClearParent(), KV::CInternalException);

    // Setting the members also sets the parent of each one. The block goes into the inner group
    // and the inner group into the outer one, two levels for GetTopGroup to climb.
    inner->SetMembers(BlockArray({block.Ptr()}));
    outer->SetMembers(BlockArray({inner.Ptr()}));
    EXPECT_TRUE(block->HasParent());
    // A group is both a block and a group interface, and the two base pointers may differ in
    // address. The casts pick the one that the getter returns.
    EXPECT_EQ(block->GetParent(), static_cast<IBlocksGroup*>(inner.Ptr()));
    EXPECT_EQ(block->GetParentBlock(), static_cast<IBlock*>(inner.Ptr()));
    EXPECT_EQ(block->GetTopGroup(), static_cast<IBlocksGroup*>(outer.Ptr()));
    EXPECT_EQ(inner->GetTopGroup(), static_cast<IBlocksGroup*>(outer.Ptr()));
    // A group without a parent has no top group. It does not answer with itself.
    EXPECT_EQ(outer->GetTopGroup(), nullptr);

    block->ClearParent();
    EXPECT_FALSE(block->HasParent());

    // A parent may implement the group interface without being a block. GetParentBlock throws
    // then, while null is kept for a block with no parent.
    CPtr<CTestNonBlockGroup> notABlock(new CTestNonBlockGroup());
    block->SetParent(notABlock.Ptr());
    EXPECT_THROW(block->GetParentBlock(), KV::CInternalException);
}

// Records what the form file's index is told.
class CIndexDouble : public IFormFileBlockServices {
public:
    // Logs the uid with a plus sign, and with a minus sign when unregistering. Both lists grow by
    // one entry a call, so the same position in each describes the same call.
    void RegisterFieldBlock(IBlock* block, const KV::CUnicodeString& uid, CFormFile* file) override
    {
        calls.push_back("+" + uid.ToUtf8());
        files.push_back(file);
        EXPECT_NE(block, nullptr);
    }
    void UnregisterFieldBlock(IBlock* block, const KV::CUnicodeString& uid, CFormFile* file) override
    {
        calls.push_back("-" + uid.ToUtf8());
        files.push_back(file);
        EXPECT_NE(block, nullptr);
    }
    IArray<IRuleDef>* GetRuleDefs(CFormFile*) override { return nullptr; }

    std::vector<std::string> calls;
    std::vector<CFormFile*> files;
};

// Registers the index double for the length of a test. Its destructor runs before the index member
// is destroyed and before the base detaches the stack, so nothing is left pointing to a dead
// index.
struct BindingFixture : BlockFixture {
    BindingFixture() { RegisterFormFileBlockServices(&index); }
    ~BindingFixture() override { RegisterFormFileBlockServices(nullptr); }

    CIndexDouble index;
    int fileA = 0;
    int fileB = 0;
    // The addresses of two integers stand for two form files. They are good for comparing only:
    // nothing may read through these pointers.
    CFormFile* formA = reinterpret_cast<CFormFile*>(&fileA);
    CFormFile* formB = reinterpret_cast<CFormFile*>(&fileB);
};

TEST_F(BindingFixture, RebindingMovesTheIndexEntryAndUndoes)
{
    block->BindToModelField(formA, u"F1");
    EXPECT_EQ(index.calls, std::vector<std::string>{"+F1"});
    EXPECT_EQ(block->GetFieldUid(), KV::CUnicodeString(u"F1"));
    EXPECT_EQ(block->GetFormFile(), formA);

    // Binding again to the same file and uid changes nothing, and the index is not told.
    block->BindToModelField(formA, u"F1");
    EXPECT_EQ(index.calls.size(), 1U);

    block->BindToModelField(formB, u"F2");
    // The old entry is taken out before the new one goes in, and it is taken out with the old form
    // file, as the list of files below shows.
    EXPECT_EQ(index.calls, (std::vector<std::string>{"+F1", "-F1", "+F2"}));
    EXPECT_EQ(index.files, (std::vector<CFormFile*>{formA, formA, formB}));

    stack->Undo();
    EXPECT_EQ(block->GetFieldUid(), KV::CUnicodeString(u"F1"));
    EXPECT_EQ(block->GetFormFile(), formA);
    // Undo keeps the index in step by the same pair of calls the other way round: F2 out, then F1
    // in.
    EXPECT_EQ(index.calls, (std::vector<std::string>{"+F1", "-F1", "+F2", "-F2", "+F1"}));

    // Unbinding keeps the form file and leaves the index.
    block->BindToModelField(formA, KV::CUnicodeString());
    // An empty uid has no index entry, so unbinding takes F1 out and registers nothing in its
    // place.
    EXPECT_EQ(index.calls.back(), "-F1");
    EXPECT_TRUE(block->GetFieldUid().IsEmpty());
    stack->Undo();
    EXPECT_EQ(index.calls.back(), "+F1");
    // The unbinding is undone already, so this takes back the first binding and leaves the block
    // with neither a uid nor a form file.
    stack->Undo();
    EXPECT_TRUE(block->GetFieldUid().IsEmpty());
    EXPECT_EQ(block->GetFormFile(), nullptr);
    EXPECT_EQ(index.calls.back(), "-F1");
}

TEST_F(BindingFixture, BindingChangesOfOneBlockInOneGroupUndoToTheFirstBinding)
{
    {
        CUndoGroupGuard group(stack.Ptr());
        block->BindToModelField(formA, u"F1");
        block->BindToModelField(formA, u"F2");
        block->BindToModelFieldRaw(formB, u"F3");
    }
    stack->Undo();
    EXPECT_TRUE(block->GetFieldUid().IsEmpty());
    EXPECT_EQ(block->GetFormFile(), nullptr);
    EXPECT_FALSE(stack->CanUndo());
    // Undo takes out the uid the block holds at that moment, which is F3 from the raw call. The
    // binding it returns to is empty, so no registration follows.
    EXPECT_EQ(index.calls.back(), "-F3");
}

TEST(BlockNames, DisplayNamesOfTheKinds)
{
    EXPECT_EQ(GetBlockTypeDisplayName(BT_StaticText), KV::CUnicodeString(u"Static text"));
    for (int kind = 0; kind < BlockTypeCount; ++kind) {
        // The align ruler is a valid kind with an empty name. Numbers outside the range of kinds
        // throw instead, as checked below.
        EXPECT_EQ(GetBlockTypeDisplayName(kind).IsEmpty(), kind == BT_AlignRuler) << kind;
    }
    EXPECT_THROW(GetBlockTypeDisplayName(15), KV::CInternalException);
    EXPECT_THROW(GetBlockTypeDisplayName(-1), KV::CInternalException);

    CPtr<CTestPage> page(new CTestPage());
    CPtr<CTestStaticBlock> table(new CTestStaticBlock(page.Ptr(), BT_Table));
    EXPECT_EQ(GetBlockDisplayName(table.Ptr()), KV::CMessage("MSG_VM_BT_TABLEFIELD").UnicodeStr());
}

TEST(BlockXml, HeadNamesTheKindIdAndBinding)
{
    CPtr<CTestPage> page(new CTestPage());
    page->Initialize();
    auto* list = KV::CheckCast<CShellBlocks>(page->GetBlocks());
    const struct {
        int kind;
        const char16_t* typeName;
    } kinds[] = {{BT_StaticText, u"StaticText"}, {BT_Separator, u"LineSeparator"}, {BT_Identifier, u"FormIdentifier"},
        {BT_DateField, u"EntryField"}, {BT_BlocksGroup, u"BlocksGroup"}, {BT_Group, u"Group"}};
    // Each kind gets a page of its own, so its block is alone in the list at index 0. The type
    // names are spelled out because they do not always match the constants: BT_Separator is
    // written as LineSeparator.
    for (const auto& k : kinds) {
        CPtr<CTestPage> kindPage(new CTestPage());
        kindPage->Initialize();
        CPtr<CTestStaticBlock> block(new CTestStaticBlock(kindPage.Ptr(), k.kind));
        block->SetId(42);
        KV::CheckCast<CShellBlocks>(kindPage->GetBlocks())->InsertBlockAt(0, block.Ptr());
        EXPECT_EQ(block->GetXmlDescription(),
            KV::CUnicodeString(u"\n<FormItem Type=\"") + k.typeName + u"\" UID=\"0x0000002A\">");
    }

    CPtr<CTestStaticBlock> block(new CTestStaticBlock(page.Ptr()));
    block->SetId(-1);
    EXPECT_THROW(block->GetXmlDescription(), KV::CInternalException); // not in the page's list
    list->InsertBlockAt(0, block.Ptr());
    int file = 0;
    // The uid goes into an attribute, so its ampersand has to be escaped. The unbound blocks above
    // have no FieldUID attribute at all.
    block->BindToModelField(reinterpret_cast<CFormFile*>(&file), u"a&b");
    EXPECT_EQ(block->GetXmlDescription(),
        KV::CUnicodeString(u"\n<FormItem Type=\"StaticText\" UID=\"0xFFFFFFFF\" FieldUID=\"a&amp;b\">"));
    EXPECT_EQ(block->GetXmlDescriptionEnd(), KV::CUnicodeString(u"\n</FormItem>"));

    block->SetRegionRect(KV::CRect(1, 2, 3, 4));
    // The expected values are the coordinates halved, with halves rounded up: 1 gives 0.5 and then
    // 1, 2 gives 1, 3 gives 1.5 and then 2, 4 gives 2.
    EXPECT_EQ(block->GetRectXmlDescription(150), KV::CUnicodeString(u"\n<Rect l=\"1\" t=\"1\" r=\"2\" b=\"2\"/>"));

    CPtr<CTestStaticBlock> ruler(new CTestStaticBlock(page.Ptr(), BT_AlignRuler));
    list->InsertBlockAt(1, ruler.Ptr());
    // The ruler is in the page's list, so it is the kind that has no XML form and makes this
    // throw.
    EXPECT_THROW(ruler->GetXmlDescription(), KV::CInternalException);

    // A page without its block list.
    CPtr<CTestPage> bare(new CTestPage());
    CPtr<CTestStaticBlock> alone(new CTestStaticBlock(bare.Ptr()));
    EXPECT_THROW(alone->GetXmlDescription(), KV::CInternalException);
}

TEST(BlockArchive, StoredFormAndRoundTrip)
{
    CPtr<CTestPage> page(new CTestPage());
    CPtr<CTestStaticBlock> block(new CTestStaticBlock(page.Ptr()));
    // Four different bytes make the byte order visible: the expected form has the lowest byte
    // first, 4, 3, 2, 1.
    block->SetId(0x01020304);
    int file = 0;
    block->BindToModelField(reinterpret_cast<CFormFile*>(&file), u"UID");
    block->SetRegionRect(KV::CRect(1, 2, 3, 4));
    block->GetActivityState().SetSelected(true);

    // The bytes are written out by hand, not taken from a save. A change that alters saving and
    // loading alike would pass a round trip but fails here.
    std::vector<std::uint8_t> expected;
    Append(expected, Int32(1)); // the class part
    Append(expected, Int32(0)); // the CBaseBlock part
    Append(expected, Int32(1)); // the CShellBlock part
    expected.push_back(0);      // an empty string
    Append(expected, Int32(1)); // selected
    Append(expected, {4, 3, 2, 1});
    Append(expected, AsciiString("UID"));
    for (int value : {1, 1, 1, 2, 3, 4}) { // region: version, count, rectangle
        Append(expected, Int32(value));
    }
    const std::vector<std::uint8_t> bytes = StoreBytes(*block);
    EXPECT_EQ(bytes, expected);

    // The stored bytes do not name the block's kind, so whoever loads must first build a block of
    // the right one.
    CPtr<CTestStaticBlock> copy(new CTestStaticBlock(page.Ptr()));
    LoadBytes(*copy, bytes);
    EXPECT_EQ(copy->GetId(), 0x01020304);
    EXPECT_EQ(copy->GetFieldUid(), KV::CUnicodeString(u"UID"));
    EXPECT_TRUE(copy->GetActivityState().IsSelected());
    EXPECT_TRUE(AreRegionsEqual(regionOf(*copy), Rect(1, 2, 3, 4)));
    // Not archived: the binding's form file, the mark and the lock.
    EXPECT_EQ(copy->GetFormFile(), nullptr);
}

// A save writes the usual block (a short field uid, a rectangle or two) as
// one piece and the others value by value: both give the same form.
TEST(BlockArchive, StoredFormForEveryRegionSizeAndFieldUidLength)
{
    struct CCase {
        int rects;
        int uidLength;
    };
    // The lengths lie around the point where the length prefix grows. A uid of 63 letters gives
    // 126, which fits in 7 bits and one byte; 64 gives 128 and needs two.
    const CCase cases[] = {{0, 0}, {1, 5}, {2, 63}, {3, 5}, {1, 64}, {2, 200}, {3, 64}};
    for (const CCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rects << " rectangles, a field uid of " << c.uidLength);
        CPtr<CTestPage> page(new CTestPage());
        CPtr<CTestStaticBlock> block(new CTestStaticBlock(page.Ptr()));
        block->SetId(7);
        std::string uid;
        for (int i = 0; i < c.uidLength; ++i) {
            uid += static_cast<char>('a' + i % 26);
        }
        int file = 0;
        block->BindToModelField(reinterpret_cast<CFormFile*>(&file), KV::CUnicodeString::FromQString(QString::fromStdString(uid)));
        CRegion region;
        for (int i = 0; i < c.rects; ++i) {
            // The rectangles cover rows 0 to 5, 10 to 15 and 20 to 25. They do not touch, so the
            // region keeps as many as were added.
            region.Add(KV::CRect(i, 10 * i, i + 5, 10 * i + 5));
        }
        block->SetRegion(region);

        std::vector<std::uint8_t> expected;
        for (int value : {1, 0, 1}) { // the class part, the CBaseBlock part, the CShellBlock part
            Append(expected, Int32(value));
        }
        expected.push_back(0); // an empty string
        Append(expected, Int32(0)); // not selected
        Append(expected, Int32(7));
        const std::uint32_t length = 2 * static_cast<std::uint32_t>(c.uidLength); // zigzag, then 7 bits a byte
        if (length < 0x80) {
            expected.push_back(static_cast<std::uint8_t>(length));
        } else {
            // The low seven bits go first with the top bit set to say that more follow. For 200
            // letters the length is 400, stored as 0x90 and 0x03: 16 + 3 * 128 = 400. Two bytes
            // are enough for the lengths used here.
            expected.push_back(static_cast<std::uint8_t>(length | 0x80));
            expected.push_back(static_cast<std::uint8_t>(length >> 7));
        }
        for (char ch : uid) {
            // Characters are stored as 16 bits with the low byte first, so an ASCII letter is
            // followed by a zero byte.
            expected.push_back(static_cast<std::uint8_t>(ch));
            expected.push_back(0);
        }
        Append(expected, Int32(1));
        Append(expected, Int32(c.rects));
        // Walks the region itself and not the loop that filled it, so the expected bytes follow
        // the region's own order.
        for (const KV::CRect& rect : region) {
            for (int value : {rect.left, rect.top, rect.right, rect.bottom}) {
                Append(expected, Int32(value));
            }
        }
        const std::vector<std::uint8_t> bytes = StoreBytes(*block);
        EXPECT_EQ(bytes, expected);

        CPtr<CTestStaticBlock> copy(new CTestStaticBlock(page.Ptr()));
        LoadBytes(*copy, bytes);
        EXPECT_EQ(copy->GetFieldUid().ToQString().toStdString(), uid);
        EXPECT_TRUE(AreRegionsEqual(regionOf(*copy), region));
    }
}

TEST(BlockArchive, AShellPartOfVersionZeroHasNoFieldUid)
{
    CPtr<CTestPage> page(new CTestPage());
    std::vector<std::uint8_t> bytes;
    Append(bytes, Int32(1));
    Append(bytes, Int32(0));
    Append(bytes, Int32(0)); // shell part version 0
    Append(bytes, AsciiString("dropped"));
    Append(bytes, Int32(0));
    // In this version the region follows the id directly. A reader that looked for a uid here
    // would take the region's first bytes for a string length.
    Append(bytes, Int32(7));
    for (int value : {1, 0}) { // an empty region
        Append(bytes, Int32(value));
    }
    CPtr<CTestStaticBlock> block(new CTestStaticBlock(page.Ptr()));
    LoadBytes(*block, bytes);
    EXPECT_EQ(block->GetId(), 7);
    EXPECT_TRUE(block->GetFieldUid().IsEmpty());
    EXPECT_FALSE(block->GetActivityState().IsSelected());
}

TEST(BlockArchive, LoadingIntoABlockWithAStackIsRefused)
{
    CPtr<CTestPage> page(new CTestPage());
    CPtr<CTestStaticBlock> block(new CTestStaticBlock(page.Ptr()));
    // The bytes are saved from the same block before it gets a stack, so they are valid and the
    // stack alone is the reason for the refusal.
    const std::vector<std::uint8_t> bytes = StoreBytes(*block);
    CPtr<CUndoStack> stack(new CUndoStack());
    block->SetUndoStack(stack.Ptr());
    EXPECT_THROW(LoadBytes(*block, bytes), KV::CInternalException);
    // The stack was declared after the block and is destroyed first, so the block has to let go of
    // it here.
    block->SetUndoStack(nullptr);
}

TEST(BlockArchive, ObjectCopyCarriesTheContents)
{
    CPtr<CTestPage> page(new CTestPage());
    CPtr<CTestStaticBlock> block(new CTestStaticBlock(page.Ptr(), BT_Frame));
    block->SetId(9);
    block->SetRegionRect(KV::CRect(0, 0, 40, 40));
    CPtr<CTestStaticBlock> copy(new CTestStaticBlock(page.Ptr(), BT_Frame));
    KV::CopyObject(*block, *copy);
    EXPECT_EQ(copy->GetId(), 9);
    EXPECT_TRUE(AreRegionsEqual(regionOf(*copy), Rect(0, 0, 40, 40)));
}

} // namespace
