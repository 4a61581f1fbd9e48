// The zoom box: its list asked from the frame, a chosen item's scale and a
// typed percentage sent back (clamped to 1..1000), and a box without a frame.
#include "Shared/UnSup/ScaleCombo.h"

#include "TargetFrame.h"

#include <gtest/gtest.h>

namespace {

// Runs a real zoom box on the toolbar of a CTargetFrame and checks what passes between them. The
// box asks for its list with a message that the frame answers from frame.offered, and it reports a
// choice with another that the frame records in frame.scales. SetUp therefore fills offered before
// it places the box, and the tests find the list already there. Each test then types a text or
// sends the toolbar a combo notification, and reads the box or frame.scales.
class ScaleComboTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(frame.Make());
        for (CScale scale : {CScale{0, 200}, CScale{0, 100}, CScale{0, 75}, CScale{1, 0}, CScale{3, 40}, CScale{4, 0}}) {
            frame.offered.Add(scale);
        }
        combo.SetTargetWindow(frame.toolBar.GetSafeHwnd());
        combo.PlaceOnToolBar(&frame.toolBar, ID_SCALE, u"1000%");
        ASSERT_TRUE(combo.IsWindow());
    }

    CTargetFrame frame;
    CScaleComboBox combo;
};

} // namespace

TEST_F(ScaleComboTest, TheListIsTheFramesScalesWithTheirTexts)
{
    ASSERT_EQ(combo.GetCount(), 6);
    EXPECT_EQ(combo.GetLBText(0).ToUtf8(), "200%");
    EXPECT_EQ(combo.GetLBText(2).ToUtf8(), "75%");
    EXPECT_EQ(combo.GetLBText(3), KV::CMessage("MSG_SCALE_WIDTH").UnicodeStr());
    EXPECT_EQ(combo.GetLBText(4), KV::CMessage("MSG_SCALE_WHOLE").UnicodeStr());
    // Item data is the index into the list, not the kind: item 4 holds CScale{3, 40}.
    EXPECT_EQ(combo.GetItemData(4), 4);
    EXPECT_THROW(ScaleText(CScale{5, 0}), KV::CInternalException);
}

TEST_F(ScaleComboTest, TypedPercentagesAreClampedAndOtherTextsSendNothing)
{
    struct CCase {
        const char16_t* text;
        int percent; // 0: nothing is sent
    };
    const CCase cases[] = {
        {u"250 %", 250}, {u"250%", 250}, {u"5000", 1000}, {u"1", 1}, {u"0", 0}, {u"abc", 0}, {u"-5", 0}, {u"%", 0},
    };
    for (const CCase& c : cases) {
        // The frame only appends, so without this the size check would count earlier cases too.
        frame.scales.clear();
        combo.ApplyText(c.text);
        SCOPED_TRACE(KV::CUnicodeString(c.text).ToUtf8());
        if (c.percent == 0) {
            EXPECT_TRUE(frame.scales.empty());
        } else {
            ASSERT_EQ(frame.scales.size(), 1u);
            EXPECT_EQ(frame.scales[0].kind, 0);
            EXPECT_EQ(frame.scales[0].percent, c.percent);
        }
    }
}

TEST_F(ScaleComboTest, AChosenItemSendsItsOwnScaleUnclamped)
{
    combo.SetCurSel(4);
    // SetCurSel sends no CBN_SELCHANGE, so the test sends the notification a user's pick would
    // cause.
    frame.toolBar.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_SCALE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo.GetSafeHwnd()));
    ASSERT_EQ(frame.scales.size(), 1u);
    EXPECT_EQ(frame.scales[0].kind, 3);
    EXPECT_EQ(frame.scales[0].percent, 40);
}

TEST_F(ScaleComboTest, RefillingKeepsTheTypedTextAndABoxWithoutFrameStaysEmpty)
{
    combo.SetWindowTextW(u"33%");
    // Six scales become one, so a count of 1 shows that dropping down replaces the old items;
    // appending would give 7.
    frame.offered.SetSize(0);
    frame.offered.Add(CScale{0, 50});
    frame.toolBar.SendMessageW(WM_COMMAND, MAKEWPARAM(ID_SCALE, CBN_DROPDOWN), reinterpret_cast<LPARAM>(combo.GetSafeHwnd()));
    EXPECT_EQ(combo.GetCount(), 1);
    EXPECT_EQ(combo.GetWindowTextW().ToUtf8(), "33%");

    combo.SetTargetWindow(nullptr);
    combo.FillList();
    EXPECT_EQ(combo.GetCount(), 0);
    combo.ApplyText(u"50");
    EXPECT_TRUE(frame.scales.empty());
}
