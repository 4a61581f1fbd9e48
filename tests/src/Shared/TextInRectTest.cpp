// Text drawn in a rectangle: the size and fit it reports, the rotations'
// geometry, and what lands on a bitmap upright and turned by 90 degrees.
#include "Shared/GDITools.h"
#include "Shared/WrappedText.h"

#include "GdiCanvas.h"
#include "TestFormatInfo.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A page view at a zoom of num/den, rounding halves upward.
class CZoom : public IDeviceCoordConverter {
public:
    // The default 1/1 leaves rectangles unchanged. den is a divisor and must not be 0.
    CZoom(int num = 1, int den = 1) : num(num), den(den) {}
    void LayoutToDeviceRect(KV::CRect& rect) const override
    {
        auto scale = [this](int v) {
            // Widened before multiplying, so a large coordinate times num does not overflow int.
            const long long p = static_cast<long long>(v) * num;
            return static_cast<int>(p >= 0 ? (p + den / 2) / den : -((-p + den / 2 - 1) / den));
        };
        // Edges are scaled one by one, not as origin and size, so rectangles that share an edge
        // still share it after rounding.
        rect = KV::CRect(scale(rect.left), scale(rect.top), scale(rect.right), scale(rect.bottom));
    }

private:
    int num;
    int den;
};

KV::CUnicodeString u(const char16_t* s)
{
    return KV::CUnicodeString(s);
}

// The box that holds all ink; empty when there is none.
KV::CRect inkBox(const CGdiCanvas& canvas)
{
    // Starts inside out, with left and top at the maximum and right and bottom at 0, so the first
    // ink pixel sets all four edges. A single pixel at (3, 4) gives (3, 4, 4, 5), since right and
    // bottom are exclusive. Without ink the box stays inside out and counts as empty below.
    KV::CRect box(canvas.width, canvas.height, 0, 0);
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            if (canvas.IsInk(x, y)) {
                box = KV::CRect(std::min<int>(box.left, x), std::min<int>(box.top, y), std::max<int>(box.right, x + 1),
                    std::max<int>(box.bottom, y + 1));
            }
        }
    }
    return box.IsRectEmpty() ? KV::CRect() : box;
}

// Shared edges count as inside.
bool inside(const KV::CRect& inner, const KV::CRect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// The same layout as DrawTextInRect makes, for its sizes.
KV::CSize layoutSize(const char16_t* text, KV::CSize box, const CTestFormat& format, int resolution = 96)
{
    // Lays the text out directly with CWrappedText, which gives the tests an expected size that
    // does not pass through DrawTextInRect. For a turned text the caller swaps the box's sides
    // itself.
    CWrappedText layout(resolution);
    layout.SetContent(u(text), box, &format);
    layout.Layout();
    return layout.GetTextSize();
}

TEST(TextInRect, WithoutDrawingItOnlyMeasuresAndLeavesTheDeviceContextAlone)
{
    CGdiCanvas canvas(200, 100);
    const CTestFormat format;
    HGDIOBJ font = GetCurrentObject(canvas.dc, OBJ_FONT);
    KV::CSize size;
    EXPECT_TRUE(DrawTextInRect(96, format, canvas.dc, CZoom(), 1, 1, KV::CRect(10, 10, 190, 90), u(u"Two words"), size,
        false, TR_LeftToRight));
    // The rectangle from (10, 10) to (190, 90) leaves a layout box of 180 by 80.
    EXPECT_EQ(size, layoutSize(u"Two words", {180, 80}, format));
    EXPECT_GT(size.cx, 0);
    EXPECT_EQ(canvas.InkCount(), 0);
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_FONT), font);
}

TEST(TextInRect, ATurnedTextIsLaidOutInTheTurnedBoxAndReportsItsSizeTurnedBack)
{
    // The canvas may be smaller than the text's rectangle because this call only measures.
    CGdiCanvas canvas(10, 10);
    const CTestFormat format;
    KV::CSize size;
    const char16_t* text = u"A text that wraps onto several lines in the box";
    EXPECT_TRUE(DrawTextInRect(96, format, canvas.dc, CZoom(), 1, 1, KV::CRect(0, 0, 100, 300), u(text), size, false,
        TR_BottomToTop));
    // Lines of a turned text run along the rectangle's height, so the 100 by 300 rectangle is laid
    // out as 300 by 100. The reported size has width and height swapped back.
    const KV::CSize upright = layoutSize(text, {300, 100}, format);
    EXPECT_EQ(size, KV::CSize(upright.cy, upright.cx));
}

TEST(TextInRect, TextThatNeedsMoreLinesThanTheRectangleHoldsDoesNotFit)
{
    CGdiCanvas canvas(10, 10);
    KV::CSize size;
    EXPECT_FALSE(DrawTextInRect(96, CTestFormat(), canvas.dc, CZoom(), 1, 1, KV::CRect(0, 0, 60, 20),
        u(u"one two three four"), size, false, TR_LeftToRight));
    // The size is reported even when the text does not fit, and exceeds the rectangle's height of
    // 20.
    EXPECT_GT(size.cy, 20);
}

TEST(TextInRect, UprightTextInksOnlyItsRectangle)
{
    CGdiCanvas canvas(240, 120);
    // The canvas is 20 pixels larger on each side, so ink outside the rectangle would show up
    // instead of being cut off by the bitmap.
    const KV::CRect rect(20, 20, 220, 100);
    KV::CSize size;
    EXPECT_TRUE(DrawTextInRect(96, CTestFormat(HA_Left, VA_Top, true, u"Arial", 12), canvas.dc, CZoom(), 1, 1, rect,
        u(u"Hello world, text in a rectangle"), size, true, TR_LeftToRight));
    const KV::CRect ink = inkBox(canvas);
    ASSERT_FALSE(ink.IsRectEmpty());
    EXPECT_TRUE(inside(ink, rect));
    EXPECT_LT(ink.left, rect.left + 4) << "left-aligned text starts at the left edge";
    EXPECT_LT(ink.top, rect.top + 8) << "top-aligned text starts at the top edge";
    EXPECT_EQ(GetBkMode(canvas.dc), OPAQUE) << "the background mode is restored";
}

TEST(TextInRect, GlyphsThatStickOutAreLeftOutWholeAndTheOthersDrawn)
{
    CGdiCanvas canvas(300, 60);
    const KV::CRect rect(10, 10, 110, 40);
    // Not multiline, so the row of letters cannot wrap and has to run past the right edge.
    const CTestFormat single(HA_Left, VA_Top, false, u"Arial", 12);
    KV::CSize size;
    EXPECT_FALSE(DrawTextInRect(96, single, canvas.dc, CZoom(), 1, 1, rect, u(u"MMMMMMMMMMMMMMMMMMMM"), size, true,
        TR_LeftToRight));
    const KV::CRect ink = inkBox(canvas);
    ASSERT_FALSE(ink.IsRectEmpty());
    // 1152 / 720 is 1 in integer division, so ink may reach x = 111 at most.
    const int margin = 96 * 12 / 720; // a tenth of the font's nominal height
    EXPECT_LE(ink.right, rect.right + margin);
    EXPECT_GT(ink.right, rect.right - 20) << "the glyphs that fit are drawn";
}

// What a text drawn turned in rect leaves on a bitmap, and the size it reports.
struct CDrawn {
    KV::CRect ink;
    KV::CSize size;
};

CDrawn drawTurned(const char16_t* text, int rotation, const KV::CRect& rect)
{
    // The 20 spare pixels to the right and below let ink beyond the rectangle be seen.
    CGdiCanvas canvas(rect.right + 20, rect.bottom + 20);
    CDrawn drawn;
    DrawTextInRect(96, CTestFormat(HA_Left, VA_Top, true, u"Arial", 14), canvas.dc, CZoom(), 1, 1, rect, u(text),
        drawn.size, true, rotation);
    drawn.ink = inkBox(canvas);
    return drawn;
}

TEST(TextInRect, TurnedTextStartsAtTheBottomLeftOrTheTopRightCorner)
{
    const KV::CRect rect(10, 10, 60, 210);
    const CDrawn up = drawTurned(u"L", TR_BottomToTop, rect);
    ASSERT_FALSE(up.ink.IsRectEmpty());
    // The reported size is already turned back, so it can be set directly into the bottom left
    // corner: cx to the right of the left edge and cy up from the bottom.
    EXPECT_TRUE(inside(up.ink, KV::CRect(rect.left, rect.bottom - up.size.cy, rect.left + up.size.cx, rect.bottom)));
    EXPECT_LT(up.ink.left, rect.left + 6) << "the glyph's top faces the left edge";

    const CDrawn down = drawTurned(u"L", TR_TopToBottom, rect);
    ASSERT_FALSE(down.ink.IsRectEmpty());
    // Turned the other way, the text hangs from the top right corner, so cx is taken off the right
    // edge and cy added to the top.
    EXPECT_TRUE(inside(down.ink, KV::CRect(rect.right - down.size.cx, rect.top, rect.right, rect.top + down.size.cy)));
    EXPECT_GT(down.ink.right, rect.right - 6) << "the glyph's top faces the right edge";

    const CDrawn word = drawTurned(u"LLLLLL", TR_BottomToTop, rect);
    // The word's length lies along y and its letter height along x, so the ink must be much taller
    // than wide.
    EXPECT_GT(word.ink.Height(), 3 * word.ink.Width()) << "a turned word runs along the rectangle's height";
    EXPECT_GE(word.ink.bottom, rect.bottom - 4) << "from its bottom";
}

TEST(TextInRect, GlyphsArePlacedAtTheZoomedDevicePositions)
{
    CGdiCanvas canvas(260, 100);
    const KV::CRect rect(10, 10, 110, 40);
    KV::CSize size;
    // The zoom goes in twice, as the converter and as the pair 2, 1; the two have to agree.
    DrawTextInRect(96, CTestFormat(), canvas.dc, CZoom(2, 1), 2, 1, rect, u(u"Zoomed text"), size, true,
        TR_LeftToRight);
    const KV::CRect ink = inkBox(canvas);
    ASSERT_FALSE(ink.IsRectEmpty());
    // The rectangle (10, 10, 110, 40) with every edge doubled.
    EXPECT_TRUE(inside(ink, KV::CRect(20, 20, 220, 80)));
    // size is in layout units, before the zoom. Unzoomed ink would be about size.cx wide, and the
    // limit of one and a half times leaves room for the blank space beside the glyphs.
    EXPECT_GT(ink.Width(), size.cx + size.cx / 2) << "twice as wide as laid out";
}

TEST(TextInRect, RotationsMapTheUprightBoxIntoTheRectangle)
{
    const KV::CRect target(100, 200, 130, 300); // 30 wide, 100 high
    const KV::CRect cell(10, 0, 20, 12);
    EXPECT_EQ(RotateCellIntoRect(TR_LeftToRight, target, cell), KV::CRect(110, 200, 120, 212));
    // The cell's x runs up from the bottom, 300 - 20 = 280 to 300 - 10 = 290, and its y runs right
    // from the left edge, 100 + 0 to 100 + 12.
    EXPECT_EQ(RotateCellIntoRect(TR_BottomToTop, target, cell), KV::CRect(100, 280, 112, 290));
    // Here x runs down from the top, 200 + 10 to 200 + 20, and y runs left from the right edge,
    // 130 - 12 = 118 to 130 - 0.
    EXPECT_EQ(RotateCellIntoRect(TR_TopToBottom, target, cell), KV::CRect(118, 210, 130, 220));
    const KV::CRect a(10, 20, 18, 30);
    const KV::CRect b(18, 12, 25, 20);
    // The advance is measured along the reading direction: between left edges 18 - 10 = 8, upward
    // between bottoms 30 - 20 = 10, downward between tops 12 - 20 = -8. It is negative when the
    // next cell lies against the direction.
    EXPECT_EQ(RunAdvance(TR_LeftToRight, a, b), 8);
    EXPECT_EQ(RunAdvance(TR_BottomToTop, a, b), 10);
    EXPECT_EQ(RunAdvance(TR_TopToBottom, a, b), -8);
    // The last cell has no successor to measure to, so its own extent counts: the width 8 for
    // upright text, the height 10 for turned text.
    EXPECT_EQ(RunLastExtent(TR_LeftToRight, a), 8);
    EXPECT_EQ(RunLastExtent(TR_TopToBottom, a), 10);
    // The origin is the corner where the glyph's own top left ends up: top left upright, bottom
    // left when turned upward, top right when turned downward.
    EXPECT_EQ(RunOrigin(TR_LeftToRight, a), KV::CPoint(10, 20));
    EXPECT_EQ(RunOrigin(TR_BottomToTop, a), KV::CPoint(10, 30));
    EXPECT_EQ(RunOrigin(TR_TopToBottom, a), KV::CPoint(18, 20));
    // GDI counts escapement in tenths of a degree, counterclockwise, so 900 is a quarter turn
    // upward.
    EXPECT_EQ(EscapementOfRotation(TR_BottomToTop), 900);
    EXPECT_EQ(EscapementOfRotation(TR_TopToBottom), -900);
    EXPECT_THROW(RotateCellIntoRect(3, target, cell), KV::CInternalException);
    EXPECT_THROW(EscapementOfRotation(-1), KV::CInternalException);
}

TEST(TextInRect, BadRotationsEmptyRectanglesAndUnevenRunsAreInternalErrors)
{
    CGdiCanvas canvas(10, 10);
    KV::CSize size;
    const CTestFormat format;
    EXPECT_THROW(DrawTextInRect(96, format, canvas.dc, CZoom(), 1, 1, KV::CRect(0, 0, 10, 10), u(u"a"), size, false, 3),
        KV::CInternalException);
    EXPECT_THROW(DrawTextInRect(96, format, canvas.dc, CZoom(), 1, 1, KV::CRect(5, 5, 5, 5), u(u"a"), size, false,
                     TR_LeftToRight),
        KV::CInternalException);
    KV::CArray<KV::CRect> rects;
    rects.Add(KV::CRect(0, 0, 5, 5));
    // A run needs one rectangle for each character; here two characters meet one rectangle.
    EXPECT_THROW(DrawTextRun(TR_LeftToRight, canvas.dc, u(u"ab"), rects), KV::CInternalException);
}

TEST(TextInRect, TheFontOfAFormatTakesItsStyleAndAngle)
{
    CTestFormat format(HA_Left, VA_Top, true, u"A face name longer than thirty-one characters", 12);
    format.SetAttributes(0, FS_Bold | FS_Underline);
    format.SetEscapement(900);
    LOGFONTW log;
    // Set to something other than 0 so that the check below proves the call overwrites it.
    log.lfWidth = 5;
    MakeLogFontFromFontInfo(format, log, nullptr, 1, 1);
    // 12 points at 96 dots per inch are 12 * 96 / 72 = 16 pixels; a negative height asks for the
    // character height, not the cell height.
    EXPECT_EQ(log.lfHeight, -16);
    EXPECT_EQ(log.lfWidth, 0);
    EXPECT_EQ(log.lfWeight, FW_BOLD);
    EXPECT_EQ(log.lfItalic, 0);
    EXPECT_EQ(log.lfUnderline, 1);
    EXPECT_EQ(log.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(log.lfEscapement, 900);
    EXPECT_EQ(log.lfOrientation, 900);
    // lfFaceName has room for 32 units, so the longer name is cut to 31 characters, ending at the
    // hyphen, plus the terminating zero.
    EXPECT_EQ(log.lfFaceName[30], u'-');
    EXPECT_EQ(log.lfFaceName[31], 0);
}

} // namespace
