// Block links: adding, finding and deleting links with undo, the links of a
// block removed from the page, and the archive by block identifiers.
#include "BlockListTestTools.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

using namespace listtest;
using KV::CArray;
using KV::CPtr;
using KV::CRect;

namespace {

class BlocksLinks : public CPageFixture {
protected:
    void SetUp() override
    {
        CPageFixture::SetUp();
        a = Add('A');
        b = Add('B');
        c = Add('C', CRect(0, 0, 20, 20), BT_Frame);
        d = Add('D');
        page->AdviseBlocksLinks();
        links = &page->GetLinks();
    }
    // The links as pairs of names, "AB CA".
    std::string Pairs() const
    {
        std::string text;
        for (int i = 0; i < links->GetCount(); ++i) {
            const CBlocksLink link = links->GetLink(i);
            text += (i > 0 ? " " : "") + std::string{NameOf(link.GetFirstBlock()), NameOf(link.GetSecondBlock())};
        }
        return text;
    }

    // Every pair and every block asked of the links, each answer checked
    // against one pass over the links in order.
    void ExpectIndexAgreesWithLinks() const
    {
        const std::vector<CBaseBlock*> blocks{a, b, c, d};
        for (CBaseBlock* x : blocks) {
            for (CBaseBlock* y : blocks) {
                int expected = -1;
                for (int i = links->GetCount() - 1; i >= 0; --i) {
                    if (links->GetLink(i).Joins(x, y)) {
                        expected = i;
                    }
                }
                EXPECT_EQ(links->FindLink(x, y), expected) << NameOf(x) << NameOf(y) << " in " << Pairs();
            }
            for (const bool asFirst : {true, false}) {
                std::vector<CBaseBlock*> expected;
                for (int i = 0; i < links->GetCount(); ++i) {
                    const CBlocksLink link = links->GetLink(i);
                    if ((asFirst ? link.GetFirstBlock() : link.GetSecondBlock()) == x) {
                        expected.push_back(asFirst ? link.GetSecondBlock() : link.GetFirstBlock());
                    }
                }
                CArray<CBaseBlock*> found;
                links->FindLinkedBlocks(x, asFirst, true, 0, found);
                EXPECT_EQ(std::vector<CBaseBlock*>(found.begin(), found.end()), expected)
                    << NameOf(x) << (asFirst ? " first" : " second") << " in " << Pairs();
            }
        }
    }

    CNamedBlock* a = nullptr;
    CNamedBlock* b = nullptr;
    CNamedBlock* c = nullptr;
    CNamedBlock* d = nullptr;
    CBlocksLinks* links = nullptr;
};

TEST_F(BlocksLinks, FindingLinksAndLinkedBlocks)
{
    EXPECT_EQ(links->AddLink(a, b), 0);
    EXPECT_THROW(links->AddLink(b, a), KV::CInternalException);
    EXPECT_THROW(links->AddLinkRaw(a, b), KV::CInternalException);
    EXPECT_THROW(links->AddLink(a, nullptr), KV::CInternalException);
    EXPECT_EQ(links->FindLink(b, a), 0);
    EXPECT_EQ(links->FindLink(a, c), -1);
    EXPECT_EQ(links->AddLink(c, a), 1);
    EXPECT_EQ(Pairs(), "AB CA");

    CArray<CBaseBlock*> found;
    EXPECT_TRUE(links->FindLinkedBlocks(a, true, true, 0, found));
    ASSERT_EQ(found.Size(), 1);
    EXPECT_EQ(found[0], b);
    EXPECT_TRUE(links->FindLinkedBlocks(a, false, true, 0, found));
    ASSERT_EQ(found.Size(), 1);
    EXPECT_EQ(found[0], c);
    // Only frames (kind 7): C is one, B is not.
    EXPECT_TRUE(links->FindLinkedBlocks(a, false, false, BT_Frame, found));
    EXPECT_FALSE(links->FindLinkedBlocks(a, true, false, BT_Frame, found));
    EXPECT_TRUE(found.IsEmpty());
    CArray<IBlock*> linked;
    linked.Add(d);
    EXPECT_TRUE(links->GetLinkedBlocks(c, true, true, 0, linked));
    ASSERT_EQ(linked.Size(), 1);
    EXPECT_EQ(linked[0], static_cast<IBlock*>(a));

    EXPECT_THROW(links->GetLink(2), KV::CInternalException);
    EXPECT_THROW(links->DeleteLink(-1), KV::CInternalException);
}

TEST_F(BlocksLinks, AddingAndDeletingUndo)
{
    Attach();
    links->AddLink(a, b);
    links->AddLink(c, d);
    stack->Undo();
    EXPECT_EQ(Pairs(), "AB");
    stack->Redo();
    EXPECT_EQ(Pairs(), "AB CD");

    links->DeleteLink(0);
    EXPECT_EQ(Pairs(), "CD");
    stack->Undo();
    EXPECT_EQ(Pairs(), "AB CD");
    // The restored link recorded its own event, so redo and undo go on working.
    stack->Redo();
    EXPECT_EQ(Pairs(), "CD");
    stack->Undo();
    EXPECT_EQ(Pairs(), "AB CD");

    // Without a stack nothing is recorded.
    CBlocksLinks other;
    other.AddLink(a, b);
    other.DeleteLink(0);
    EXPECT_EQ(other.GetCount(), 0);
}

TEST_F(BlocksLinks, RemovingABlockTakesItsLinksAlong)
{
    links->AddLink(a, b);
    links->AddLink(c, d);
    links->AddLink(c, a);
    Attach();
    list->DeleteAt(list->IndexOf(a));
    EXPECT_EQ(Pairs(), "CD");

    // Undo brings the links back at their places without events of their own:
    // redo removes the block, which takes the links along once more.
    CUndoEventList applied;
    KV::CheckCast<CUndoStack>(stack.Ptr())->Undo(applied);
    EXPECT_EQ(Pairs(), "AB CD CA");
    EXPECT_EQ(list->IndexOf(a), 0);
    applied.DeleteAll();
    KV::CheckCast<CUndoStack>(stack.Ptr())->Redo(applied);
    for (const CPtr<IUndoEvent>& event : applied) {
        EXPECT_EQ(dynamic_cast<CAddBlocksLinkUndoEvent*>(event.Ptr()), nullptr);
    }
    EXPECT_EQ(Pairs(), "CD");
    EXPECT_EQ(list->IndexOf(a), -1);
    stack->Undo();
    EXPECT_EQ(Pairs(), "AB CD CA");
}

// Deleting links from the middle and putting them back by undo shifts the
// positions of the links behind them; every answer follows, and the linked
// blocks keep the link order.
TEST_F(BlocksLinks, UndoAndRedoOfDeletionsKeepTheAnswersRight)
{
    links->AddLink(a, b);
    links->AddLink(c, a);
    links->AddLink(c, d);
    links->AddLink(a, d);
    links->AddLink(b, c);
    Attach();
    ExpectIndexAgreesWithLinks();

    links->DeleteLink(links->FindLink(a, c));
    EXPECT_EQ(Pairs(), "AB CD AD BC");
    ExpectIndexAgreesWithLinks();
    list->DeleteAt(list->IndexOf(d));
    EXPECT_EQ(Pairs(), "AB BC");
    ExpectIndexAgreesWithLinks();
    links->DeleteLink(0);
    ExpectIndexAgreesWithLinks();

    stack->Undo();
    stack->Undo();
    EXPECT_EQ(Pairs(), "AB CD AD BC");
    ExpectIndexAgreesWithLinks();
    stack->Undo();
    EXPECT_EQ(Pairs(), "AB CA CD AD BC");
    ExpectIndexAgreesWithLinks();
    // A restored link recorded its own event: redo runs through it as well.
    stack->Redo();
    stack->Redo();
    EXPECT_EQ(Pairs(), "AB BC");
    ExpectIndexAgreesWithLinks();
    stack->Redo();
    EXPECT_EQ(Pairs(), "BC");
    ExpectIndexAgreesWithLinks();
    stack->Undo();
    stack->Undo();
    stack->Undo();
    EXPECT_EQ(Pairs(), "AB CA CD AD BC");
    ExpectIndexAgreesWithLinks();
}

// Loading replaces the links: the old ones answer no more, the loaded ones
// answer only once resolved, and a damaged archive changes nothing.
TEST_F(BlocksLinks, LoadingAndResolvingRebuildTheAnswers)
{
    links->AddLink(b, a);
    links->AddLink(c, d);
    links->AddLink(d, a);
    const std::vector<std::uint8_t> bytes = StoreBytes([&](KV::CArchive& archive) { links->Serialize(archive); });

    links->DeleteLink(1);
    links->AddLink(a, c);
    ExpectIndexAgreesWithLinks();
    try {
        LoadBytes({3, 0, 0, 0, 1, 0, 0, 0}, [&](KV::CArchive& archive) { links->Serialize(archive); });
        ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
        EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE")));
    }
    EXPECT_EQ(Pairs(), "BA DA AC");
    ExpectIndexAgreesWithLinks();

    LoadBytes(bytes, [&](KV::CArchive& archive) { links->Serialize(archive); });
    EXPECT_EQ(links->GetCount(), 3);
    EXPECT_EQ(links->FindLink(a, c), -1);
    EXPECT_EQ(links->FindLink(a, b), -1);
    links->ResolveAll(list);
    EXPECT_EQ(Pairs(), "BA CD DA");
    ExpectIndexAgreesWithLinks();
    // Resolving twice is refused before anything changes.
    EXPECT_THROW(links->ResolveAll(list), KV::CInternalException);
    EXPECT_EQ(Pairs(), "BA CD DA");
    ExpectIndexAgreesWithLinks();

    // A page takes the links it read by a swap, which takes the index along.
    CBlocksLinks read;
    read.AddLink(c, b);
    links->Swap(read);
    EXPECT_EQ(Pairs(), "CB");
    ExpectIndexAgreesWithLinks();
    EXPECT_EQ(read.FindLink(a, d), 2);
}

TEST_F(BlocksLinks, ArchiveByIdentifiers)
{
    links->AddLink(a, b);
    links->AddLink(c, d);
    const std::vector<std::uint8_t> bytes = StoreBytes([&](KV::CArchive& archive) { links->Serialize(archive); });
    ASSERT_EQ(bytes.size(), 4u + 2 * 8);
    const auto int32At = [&](std::size_t at) {
        return static_cast<int>(static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8
            | static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    };
    EXPECT_EQ(int32At(0), 2);
    EXPECT_EQ(int32At(4), a->GetId());
    EXPECT_EQ(int32At(8), b->GetId());
    EXPECT_EQ(int32At(16), d->GetId());
    EXPECT_EQ(links->GetLink(1).GetFirstId(), c->GetId());

    CBlocksLinks loaded;
    loaded.AddLink(a, c);
    LoadBytes(bytes, [&](KV::CArchive& archive) { loaded.Serialize(archive); });
    ASSERT_EQ(loaded.GetCount(), 2);
    EXPECT_FALSE(loaded.GetLink(0).IsResolved());
    EXPECT_THROW(loaded.GetLink(0).GetFirstBlock(), KV::CInternalException);

    // The second link names a block the list no longer holds.
    list->DeleteAt(list->IndexOf(d));
    loaded.ResolveAll(list);
    ASSERT_EQ(loaded.GetCount(), 1);
    EXPECT_EQ(loaded.GetLink(0).GetFirstBlock(), a);
    EXPECT_EQ(loaded.GetLink(0).GetSecondBlock(), b);
    CBlocksLink resolved = loaded.GetLink(0);
    EXPECT_THROW(resolved.Resolve(list), KV::CInternalException);

    try {
        LoadBytes({0xFF, 0xFF, 0xFF, 0xFF}, [&](KV::CArchive& archive) { loaded.Serialize(archive); });
        ADD_FAILURE() << "loaded";
    } catch (const std::exception& e) {
        EXPECT_TRUE(KV::IsCheckError(e, KV::CError("ERR_BAD_ARCHIVE")));
    }
}

// A description that names one pair twice, in either order, keeps the first
// link only, so that deleting a block of the pair can be undone.
TEST_F(BlocksLinks, ResolvingDropsRepeatedPairs)
{
    Attach();
    CBlocksLinks& own = *links;
    own.AddUnresolvedLink(a->GetId(), b->GetId());
    own.AddUnresolvedLink(b->GetId(), a->GetId());
    own.AddUnresolvedLink(a->GetId(), c->GetId());
    own.AddUnresolvedLink(a->GetId(), b->GetId());
    own.ResolveAll(list);
    EXPECT_EQ(Pairs(), "AB AC");
    ExpectIndexAgreesWithLinks();

    list->DeleteAt(list->IndexOf(a));
    EXPECT_EQ(links->GetCount(), 0);
    stack->Undo();
    EXPECT_EQ(Pairs(), "AB AC");
}

TEST_F(BlocksLinks, ALinkMadeWhole)
{
    CBlocksLink link(a->GetId(), b->GetId());
    EXPECT_FALSE(link.IsResolved());
    EXPECT_THROW(link.GetXmlText(), KV::CInternalException);
    link.SetSecondBlock(b);
    EXPECT_FALSE(link.IsResolved());
    EXPECT_THROW(link.SetSecondBlock(b), KV::CInternalException);
    link.SetFirstBlock(a);
    EXPECT_TRUE(link.IsResolved());
    EXPECT_THROW(link.SetFirstBlock(a), KV::CInternalException);

    a->SetId(42);
    b->SetId(-1);
    EXPECT_EQ(link.GetXmlText(), KV::CUnicodeString(u"\n<BlocksLink>\n<FirstBlock>0x0000002A</FirstBlock>"
                                                     u"\n<SecondBlock>0xFFFFFFFF</SecondBlock>\n</BlocksLink>"));
}

} // namespace
