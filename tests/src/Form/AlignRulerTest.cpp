// The align ruler: position, snap distance through the page view, the exact
// alignment test and its archive.
#include "BlockTestTools.h"

#include "Form/AlignRuler.h"
#include "Form/BlockServices.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

namespace {

using namespace blocktest;
using KV::CPtr;

// The page view: a handle half size for the blocks it shows and a zoom.
class CViewDouble : public ICurrentPageView {
public:
    // Answers false for a block other than the shown one and leaves halfSize untouched, which lets
    // a test register the view and still have a ruler without a handle.
    bool GetHandleHalfSize(IBlock* block, KV::CPoint& halfSize) override
    {
        if (block != shown) {
            return false;
        }
        halfSize = handleHalfSize;
        return true;
    }
    KV::rational GetZoomRatio() override { return zoom; }

    // Null at first, so a view that was just registered shows no ruler until a test picks one.
    IBlock* shown = nullptr;
    KV::CPoint handleHalfSize;
    KV::rational zoom{1};
};

// The registration is global while the view is a member, so the destructor body withdraws it
// before the members are destroyed. Tests register the view themselves, which leaves room to check
// the state without one.
struct RulerFixture : ::testing::Test {
    ~RulerFixture() override { RegisterCurrentPageView(nullptr); }

    // A ruler one dot thick whose left or top edge is the position: position 30 gives a vertical
    // ruler from x 30 to 31.
    CPtr<CAlignRulerBlock> ruler(int orientation, int position)
    {
        CPtr<CAlignRulerBlock> result(new CAlignRulerBlock(page.Ptr()));
        result->SetOrientation(orientation);
        result->SetRegionRect(orientation == CAlignRulerBlock::O_Vertical ? KV::CRect(position, 0, position + 1, 1000)
                                                                          : KV::CRect(0, position, 1000, position + 1));
        return result;
    }
    CPtr<CTestStaticBlock> block(const KV::CRect& rect)
    {
        CPtr<CTestStaticBlock> result(new CTestStaticBlock(page.Ptr()));
        result->SetRegionRect(rect);
        return result;
    }

    CPtr<CTestPage> page{new CTestPage()};
    CViewDouble view;
};

TEST_F(RulerFixture, NewRulerIsAHorizontalInternalBlock)
{
    CPtr<CAlignRulerBlock> fresh(new CAlignRulerBlock(page.Ptr()));
    EXPECT_EQ(fresh->GetBlockType(), BT_AlignRuler);
    EXPECT_EQ(fresh->GetCategory(), BC_Internal);
    EXPECT_EQ(fresh->GetOrientation(), CAlignRulerBlock::O_Horizontal);
    // 2 is neither of the two orientations, and the setter answers a wrong argument with an
    // internal error.
    EXPECT_THROW(fresh->SetOrientation(2), KV::CInternalException);
    EXPECT_EQ(ruler(CAlignRulerBlock::O_Horizontal, 70)->GetPosition(), 70);
    EXPECT_EQ(ruler(CAlignRulerBlock::O_Vertical, 30)->GetPosition(), 30);
}

// The expected distance is twice the handle's half size times the zoom, rounded to the nearest
// dot. A horizontal ruler uses the half height and a vertical one the half width: {5, 6} at 3/2
// gives 2 * 6 * 3/2 = 18 and 2 * 5 * 3/2 = 15.
TEST_F(RulerFixture, SnapDistanceIsTheHandleScaledByTheZoom)
{
    CPtr<CAlignRulerBlock> horizontal = ruler(CAlignRulerBlock::O_Horizontal, 100);
    CPtr<CAlignRulerBlock> vertical = ruler(CAlignRulerBlock::O_Vertical, 100);
    // No view, or a view that does not show the ruler: no snapping distance.
    EXPECT_EQ(horizontal->GetSnapDistance(), 0);
    RegisterCurrentPageView(&view);
    // The view is registered now but shows no block, so the zero comes from its refusal.
    EXPECT_EQ(horizontal->GetSnapDistance(), 0);

    const struct {
        KV::CPoint halfSize;
        KV::rational zoom;
        int horizontal;
        int vertical;
    } cases[] = {
        {{5, 6}, KV::rational(1), 12, 10},
        {{5, 6}, KV::rational(3, 2), 18, 15},
        {{3, 1}, KV::rational(1, 4), 1, 2}, // 0.5 and 1.5 round upwards
        {{7, 7}, KV::rational(1, 3), 5, 5}, // 4.67
    };
    for (const auto& c : cases) {
        view.handleHalfSize = c.halfSize;
        view.zoom = c.zoom;
        // The view answers for one block at a time, so the shown block has to be switched before
        // each ruler is asked.
        view.shown = horizontal.Ptr();
        EXPECT_EQ(horizontal->GetSnapDistance(), c.horizontal);
        view.shown = vertical.Ptr();
        EXPECT_EQ(vertical->GetSnapDistance(), c.vertical);
    }

    // A half size of 3 at zoom 1 gives a distance of 6 for the vertical ruler, which the last pass
    // of the loop left as the shown one. A gap of 6 is still near, 7 is not, and the order of the
    // two positions does not matter.
    view.handleHalfSize = KV::CPoint(3, 3);
    view.zoom = KV::rational(1);
    EXPECT_TRUE(vertical->IsNear(100, 106));
    EXPECT_TRUE(vertical->IsNear(106, 100));
    EXPECT_FALSE(vertical->IsNear(100, 107));
}

TEST_F(RulerFixture, AlignmentIsExactWhateverTheSnapDistance)
{
    CPtr<CAlignRulerBlock> horizontal = ruler(CAlignRulerBlock::O_Horizontal, 100);
    CPtr<CAlignRulerBlock> vertical = ruler(CAlignRulerBlock::O_Vertical, 100);
    RegisterCurrentPageView(&view);
    view.handleHalfSize = KV::CPoint(50, 50);
    view.shown = horizontal.Ptr();
    // Half size 50 gives a distance of 100, so the blocks one dot off below lie well within
    // snapping range. Without this the exactness of the test would prove nothing.
    ASSERT_GT(horizontal->GetSnapDistance(), 10);

    const struct {
        KV::CRect rect;
        bool onHorizontal;
        bool onVertical;
    } cases[] = {
        {{0, 100, 50, 150}, true, false},   // top on the horizontal ruler
        {{0, 50, 50, 100}, true, false},    // bottom on it
        {{0, 101, 50, 150}, false, false},  // one dot off
        {{100, 0, 150, 50}, false, true},   // left on the vertical ruler
        {{50, 0, 100, 50}, false, true},    // right on it
        {{99, 100, 150, 150}, true, false}, // one dot off the vertical one
    };
    for (const auto& c : cases) {
        CPtr<CTestStaticBlock> candidate = block(c.rect);
        // Either of the two edges across the ruler may match: top or bottom for the horizontal
        // one, left or right for the vertical one. In the last case top 100 matches while left 99
        // misses the vertical ruler at 100.
        EXPECT_EQ(horizontal->GetAlignedBlock(candidate.Ptr()) != nullptr, c.onHorizontal) << c.rect.left;
        EXPECT_EQ(vertical->GetAlignedBlock(candidate.Ptr()) != nullptr, c.onVertical) << c.rect.left;
        if (c.onHorizontal) {
            EXPECT_EQ(horizontal->GetAlignedBlock(candidate.Ptr()), static_cast<IBlock*>(candidate.Ptr()));
        }
    }

    // Rulers and blocks inside a group never align.
    CPtr<CAlignRulerBlock> otherRuler = ruler(CAlignRulerBlock::O_Horizontal, 100);
    // The other ruler's top is also at 100, so its kind alone keeps it from aligning.
    EXPECT_EQ(horizontal->GetAlignedBlock(otherRuler.Ptr()), nullptr);
    CPtr<CTestStaticBlock> member = block(KV::CRect(0, 100, 50, 150));
    CPtr<CTestGroupBlock> group(new CTestGroupBlock(page.Ptr()));
    // The member has the same rectangle as the first aligned case; being in a group is the one
    // difference.
    group->SetMembers(BlockArray({member.Ptr()}));
    EXPECT_EQ(horizontal->GetAlignedBlock(member.Ptr()), nullptr);
}

TEST_F(RulerFixture, ArchiveKeepsRegionAndOrientation)
{
    CPtr<CAlignRulerBlock> stored = ruler(CAlignRulerBlock::O_Vertical, 40);
    stored->SetId(3);
    const std::vector<std::uint8_t> bytes = StoreBytes(*stored);
    std::vector<std::uint8_t> head;
    for (int version : {2, 1, 0, 1}) {
        Append(head, Int32(version));
    }
    // Must stop the test on failure, as the next line reads 16 bytes from the start.
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 16), head);
    EXPECT_EQ(bytes.back(), 2); // orientation 1 as a small value

    CPtr<CAlignRulerBlock> loaded(new CAlignRulerBlock(page.Ptr()));
    LoadBytes(*loaded, bytes);
    EXPECT_EQ(loaded->GetOrientation(), CAlignRulerBlock::O_Vertical);
    EXPECT_EQ(loaded->GetPosition(), 40);
    EXPECT_EQ(loaded->GetId(), 3);

    // Version 1: the older block part without the internal block's version.
    std::vector<std::uint8_t> older = Int32(1);
    // Skipping eight bytes drops the leading version 2 and the version after it. With the new
    // leading 1 the older form is four bytes shorter, and the rest is unchanged.
    older.insert(older.end(), bytes.begin() + 8, bytes.end());
    CPtr<CAlignRulerBlock> fromOlder(new CAlignRulerBlock(page.Ptr()));
    LoadBytes(*fromOlder, older);
    EXPECT_EQ(fromOlder->GetOrientation(), CAlignRulerBlock::O_Vertical);
    EXPECT_EQ(fromOlder->GetPosition(), 40);

    std::vector<std::uint8_t> badOrientation = bytes;
    // The stored byte is twice the value: orientation 1 was stored as 2, so 4 is read back as 2,
    // which is no orientation.
    badOrientation.back() = 4; // 2
    CPtr<CAlignRulerBlock> bad(new CAlignRulerBlock(page.Ptr()));
    // A plain catch is used because the error code has to be compared as well as the exception's
    // type.
    try {
        LoadBytes(*bad, badOrientation);
        ADD_FAILURE() << "no error";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(error.Error() == KV::CError("ERR_BAD_ARCHIVE"));
    }
}

} // namespace
