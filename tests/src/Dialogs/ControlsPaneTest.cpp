// The controls pane: the icon flow's cells and rows, a click's selection and
// notification, disabled controls, word wrapping and the highlight's two looks.
#include "SettingsFixture.h"
#include "WidgetTest.h"

#include "Dialogs/Elements/ControlsPane.h"
#include "win/GdiQt.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The tests put controls into real panes and check their rectangles, selection, wrapped lines and
// drawn pixels. This parent window stands above the panes and records the notice a pane sends when
// a click selects a control: first the new id, then the one selected before, or 0 if there was
// none. The fixture creates it afresh for each test, together with an image list for the icons,
// and its Click plays a press and a release as the mouse would.
class CNotified : public WEX::CWindow {
public:
    std::vector<std::pair<WPARAM, LPARAM>> clicks;
    LRESULT OnSelected(WPARAM wParam, LPARAM lParam)
    {
        clicks.emplace_back(wParam, lParam);
        return 0;
    }
    WEX_DECLARE_MESSAGE_MAP()
};

// Without this entry the notices would not reach OnSelected and clicks would stay empty.
WEX_BEGIN_MESSAGE_MAP(CNotified, WEX::CWindow)
    WEX::OnRegisteredMessage<&CNotified::OnSelected>(WM_ControlsPaneControlSelected),
WEX_END_MESSAGE_MAP()

class ControlsPaneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on the
        // parent window and the image list.
        ASSERT_TRUE(parent.CreateEx(0, WEX::RegisterWindowClass(0).Ptr(), u"", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr, 0));
        ASSERT_TRUE(images.Create(32, 32, ILC_COLOR32, 3, 0));
        QImage picture(32, 32, QImage::Format_ARGB32_Premultiplied);
        picture.fill(qRgb(0, 128, 0));
        HBITMAP bitmap = WinQt::ImageToBitmap(picture, true);
        images.AddAlpha(bitmap);
        // The bitmap still belongs to this function after it has been added, so it is released
        // here.
        DeleteObject(bitmap);
    }
    // The panes are locals of the test bodies and are gone by now, so the parent goes last.
    void TearDown() override { parent.DestroyWindow(); }
    // A press at one point of the pane and the release at another, the cursor there.
    void Click(CBaseControlsPane& pane, POINT down, POINT up)
    {
        QWidget* widget = WinQt::WidgetOf(pane.GetSafeHwnd());
        pane.SendMessageW(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
        // The real cursor is moved between press and release, so code that asks for its position
        // finds the same point as the release message carries.
        QCursor::setPos(widget->mapToGlobal(QPoint(up.x, up.y)));
        pane.SendMessageW(WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
        QApplication::processEvents();
    }

    CNotified parent;
    WEX::CImageList images;
};

TEST_F(ControlsPaneTest, IconsFlowInCellsAFifthLargerThanTheirIconsAndWrapIntoRows)
{
    CIconsControlsPane pane;
    ASSERT_TRUE(pane.Create(parent.GetSafeHwnd(), 0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 200}));
    for (int id = 1; id <= 3; ++id) {
        auto* icon = new CIconButtonControl(&pane, id);
        // The 32-pixel image sets the cell size: a fifth of 32 is 6 in whole numbers, so a cell is
        // 38 by 38.
        icon->SetImage(&images, 0);
        pane.AddControl(icon);
    }
    // Width 100 less 4: 38 + 38 = 76 fits, a third would reach 114.
    EXPECT_EQ(pane.GetControl(0)->GetRect(), KV::CRect(2, 2, 40, 40));
    // Cells touch without a gap. The first starts at the margin of 2 and ends at 40, the second
    // runs from 40 to 78, and the third starts a new row at the left margin, 40 down.
    EXPECT_EQ(pane.GetControl(1)->GetRect(), KV::CRect(40, 2, 78, 40));
    EXPECT_EQ(pane.GetControl(2)->GetRect(), KV::CRect(2, 40, 40, 78));
}

TEST_F(ControlsPaneTest, AClickSelectsTheControlWhereItEndsUnlessItIsDisabled)
{
    CListControlsPane pane;
    ASSERT_TRUE(pane.Create(parent.GetSafeHwnd(), 0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}));
    auto* first = new CTextButtonControl(&pane, 11, u"First");
    auto* second = new CTextButtonControl(&pane, 12, u"Second");
    auto* third = new CTextButtonControl(&pane, 13, u"Third");
    // The heading takes index 0, so the three buttons stand at 1 to 3. That is why SelectById(13)
    // gives 3 below.
    pane.AddControl(new CStaticTextControl(&pane, u"Heading"));
    pane.AddControl(first);
    pane.AddControl(second);
    pane.AddControl(third);
    const auto middle = [](CBaseControl* control) {
        const KV::CRect& rect = control->GetRect();
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    };
    Click(pane, middle(first), middle(second));
    EXPECT_EQ(pane.GetSelected(), second) << "the control under the release";
    EXPECT_TRUE(second->IsChecked());
    ASSERT_EQ(parent.clicks.size(), 1u);
    // Nothing was selected before, so the previous id is 0. Press and release on different
    // controls still make a single notice.
    EXPECT_EQ(parent.clicks[0], (std::pair<WPARAM, LPARAM>(12, 0)));

    third->SetEnabled(false);
    Click(pane, middle(third), middle(third));
    EXPECT_EQ(pane.GetSelected(), second) << "a disabled control ignores clicks";
    EXPECT_EQ(parent.clicks.size(), 1u);

    Click(pane, middle(first), middle(first));
    EXPECT_EQ(pane.GetSelected(), first);
    EXPECT_FALSE(second->IsChecked());
    EXPECT_EQ(parent.clicks.back(), (std::pair<WPARAM, LPARAM>(11, 12)));
    Click(pane, middle(pane.GetControl(0)), middle(pane.GetControl(0)));
    EXPECT_EQ(pane.GetSelected(), first) << "a static text is never selected";
    // Returns the control's index, not its id, and finds the third button although it is still
    // disabled for clicks. An unknown id gives -1.
    EXPECT_EQ(pane.SelectById(13), 3);
    EXPECT_EQ(pane.SelectById(99), -1);
}

TEST_F(ControlsPaneTest, WordsWrapAtSpacesAndALongWordIsClippedNotBroken)
{
    CListControlsPane pane;
    ASSERT_TRUE(pane.Create(parent.GetSafeHwnd(), 0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}));
    // Lives on the stack and is never added to the pane, so the test sets its text and rectangle
    // itself.
    CStaticTextControl text(&pane);
    // Heights are given in line heights, so the checks do not depend on the font in use.
    const int line = text.GetLineHeight();
    text.SetText(u"Incomprehensibilities  of it");
    text.SetRect(KV::CRect(0, 0, 40, 10 * line));
    const auto& lines = text.GetLines();
    ASSERT_EQ(lines.Size(), 2);
    EXPECT_EQ(lines[0], KV::CUnicodeString(u"Incomprehensibilities"));
    // Both spaces at the break are dropped, so the second line does not begin with one. "of it"
    // fits in the 40 pixels and keeps its inner space.
    EXPECT_EQ(lines[1], KV::CUnicodeString(u"of it"));
    EXPECT_EQ(text.GetLineRects()[0].right, 40) << "cut at the rectangle's right edge";
    EXPECT_GT(text.GetLineRects()[0].top, 0) << "two lines in a tall rectangle are centred";

    // There is room for one line and two pixels more, so the second line ends up with an empty
    // rectangle.
    text.SetRect(KV::CRect(0, 0, 40, line + 2));
    EXPECT_TRUE(text.GetLineRects()[1].IsRectEmpty()) << "a line below the rectangle is not drawn";
}

TEST_F(ControlsPaneTest, TheHighlightIsAGradientOrOnFewColoursAFlatFill)
{
    CListControlsPane pane;
    ASSERT_TRUE(pane.Create(parent.GetSafeHwnd(), 0, WS_CHILD | WS_VISIBLE, RECT{0, 0, 200, 200}));
    auto* button = new CTextButtonControl(&pane, 5);
    pane.AddControl(button);
    // Set after AddControl so that it replaces the rectangle from the pane's own layout and
    // matches the 60 by 30 image.
    button->SetRect(KV::CRect(0, 0, 60, 30));
    button->SetChecked(true);
    // The depth is passed as an argument and the image is 32-bit both times, so the flat look can
    // be tested without a display of few colours.
    for (const int depth : {32, 8}) {
        QImage surface(60, 30, QImage::Format_RGB32);
        surface.fill(Qt::white);
        HDC dc = WinQt::CreateDCOverDevice(&surface, 96, 96, DT_RASDISPLAY);
        button->DrawHighlight(dc, depth);
        // The DC is deleted before the pixels are read, so that drawing on the image has ended.
        DeleteDC(dc);
        if (depth == 8) {
            EXPECT_EQ(surface.pixel(30, 15), qRgb(0xFE, 0xCE, 0x6B)) << "the flat fill";
        } else {
            // The gradient's first row (under the border) is the top colour, the next one a step on.
            const QRgb below = surface.pixel(30, 1);
            EXPECT_EQ(qRed(below), 0xF8) << "the upper half starts at its top colour";
            // Row 1 may already be a step into the gradient, so blue is allowed to differ by up to
            // 3.
            EXPECT_NEAR(qBlue(below), 0xB7, 3);
        }
        EXPECT_EQ(surface.pixel(30, 0), qRgb(0xA7, 0x8E, 0x66)) << "the border";
        EXPECT_EQ(surface.pixel(0, 0), qRgb(255, 255, 255)) << "the rounded corner keeps the background";
    }
}

} // namespace
