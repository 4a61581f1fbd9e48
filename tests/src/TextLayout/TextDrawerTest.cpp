// The text drawer: page regions into the screen layout and back (exact
// rationals, orientations), the occupied region, pieces and draw rows with
// their merge rules, and drawing into images: ink only where the text is,
// turned text, colours the mode does not show, underlines at any scale, cell
// backgrounds, buffered drawing over what is already there, and text drawn
// straight onto an image with the pixels of the composed way.
#include "TextLayout/TextDrawer.h"

#include "LayoutTestTools.h"

#include "Form/GreyScalePalette.h"

#include <QFile>
#include <QImage>
#include <QPageSize>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using KV::CPoint;
using KV::CPtr;
using KV::CRect;
using KV::CSize;

namespace {

// A text in Arial ("Liberation Sans") of the size, shown by a colour system
// of its own (black and white).
class CDrawnText {
public:
    explicit CDrawnText(const char16_t* plain, int size = 12)
        : system(new CColorSystem(nullptr)), text(layouttest::ArialText(plain, size))
    {
        text->SetColorSystem(system.Ptr(), false);
    }
    ~CDrawnText() { text->SetColorSystem(nullptr, false); }

    // A drawer of the text at the resolution, its region the rectangle.
    CPtr<CTextDrawer> Drawer(int resolution, const CRect& rect)
    {
        CPtr<CTextDrawer> drawer(new CTextDrawer(resolution, text.Ptr()));
        drawer->SetRegion(RegionFromRect(rect));
        return drawer;
    }

    // Changes the format of the characters [start, end) of the first paragraph.
    template <class TChange>
    void Format(int start, int end, TChange change)
    {
        layouttest::FormatChars(*text, 0, start, end, change);
    }

    CPtr<CColorSystem> system;
    CPtr<CFormatedText> text;
};

// A white image with a device context over it (96 dots per inch).
class CImageContext {
public:
    CImageContext(int width, int height, QRgb fill = qRgb(255, 255, 255)) : image(width, height, QImage::Format_RGB32)
    {
        image.fill(fill);
        dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
    }
    ~CImageContext() { End(); }
    CImageContext(const CImageContext&) = delete;
    CImageContext& operator=(const CImageContext&) = delete;

    // Ends the painter so that the image holds what was drawn.
    const QImage& End()
    {
        if (dc != nullptr) {
            DeleteDC(dc);
            dc = nullptr;
        }
        return image;
    }

    QImage image;
    HDC dc = nullptr;
};

bool isInk(QRgb pixel)
{
    return qRed(pixel) < 160 || qGreen(pixel) < 160 || qBlue(pixel) < 160;
}

// The bounding box of the ink (right and bottom exclusive); empty without ink.
QRect inkBox(const QImage& image)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(image.pixel(x, y))) {
                box = box.united(QRect(x, y, 1, 1));
            }
        }
    }
    return box;
}

CRegion region(const CRect& rect)
{
    return RegionFromRect(rect);
}

std::vector<std::u16string> texts(const KV::CArray<CTextPiece>& pieces)
{
    std::vector<std::u16string> result;
    for (const CTextPiece& piece : pieces) {
        result.emplace_back(piece.Text.Ptr(), static_cast<std::size_t>(piece.Text.Length()));
    }
    return result;
}

std::u16string u16(const KV::CUnicodeString& text)
{
    return std::u16string(text.Ptr(), static_cast<std::size_t>(text.Length()));
}

// Draws the text at 96 dots per inch page resolution and scale 1 (device
// positions equal layout positions) with its region at origin.
void drawAt(CTextDrawer& drawer, HDC dc, const CPoint& origin, const CRect& clip, bool direct = false,
    ITextDrawCallback* callback = nullptr, int scaleNumerator = 1, int scaleDenominator = 1)
{
    drawer.Draw(origin, dc, region(clip), direct, callback, 1, 1, scaleNumerator, scaleDenominator);
}

} // namespace

TEST(TextDrawerMapping, PointsTurnAQuarterAroundTheReferenceRectangle)
{
    const CRect reference(10, 20, 110, 320);
    struct Case {
        int orientation;
        CPoint in;
        CPoint out;
    };
    const Case cases[] = {
        {0, CPoint(15, 30), CPoint(15, 30)},
        {1, CPoint(10, 20), CPoint(10, 320)},
        {1, CPoint(15, 30), CPoint(20, 315)},
        {2, CPoint(10, 20), CPoint(110, 20)},
        {2, CPoint(15, 30), CPoint(100, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        EXPECT_EQ(MapTextPoint(c.orientation, reference, c.in), c.out);
    }
    EXPECT_EQ(MapTextRect(1, reference, CRect(10, 20, 110, 320)), CRect(10, 220, 310, 320));
    EXPECT_EQ(MapTextSize(2, CSize(3, 4)), CSize(4, 3));
    EXPECT_THROW(MapTextPoint(3, reference, CPoint()), KV::CInternalException);
}

TEST(TextDrawer, NeedsATextAndAPositiveResolution)
{
    CDrawnText text(u"a");
    EXPECT_THROW(CTextDrawer(0, text.text.Ptr()), KV::CInternalException);
    EXPECT_THROW(CTextDrawer(300, nullptr), KV::CInternalException);
    CPtr<CTextDrawer> drawer(new CTextDrawer(300, text.text.Ptr()));
    EXPECT_THROW(drawer->SetText(nullptr), KV::CInternalException);
}

TEST(TextDrawer, TheOccupiedRegionIsTheRowsExtentAtTheOriginWhereverTheRegionLies)
{
    CDrawnText text(u"Hello world");
    CPtr<CTextDrawer> drawer = text.Drawer(300, CRect(0, 0, 3000, 1000));
    CRegion atOrigin;
    drawer->GetOccupiedRegion(atOrigin);
    ASSERT_EQ(atOrigin.Size(), 1);
    EXPECT_EQ(atOrigin[0].left, 0);
    EXPECT_EQ(atOrigin[0].top, 0);
    EXPECT_GT(atOrigin[0].Width(), 0);
    EXPECT_GT(atOrigin[0].Height(), 0);

    drawer->SetRegion(region(CRect(777, 555, 3777, 1555)));
    CRegion moved;
    drawer->GetOccupiedRegion(moved);
    EXPECT_TRUE(AreRegionsEqual(moved, atOrigin));

    // Turned: width and height exchange.
    text.text->GetTextFormat()->SetOrientation(TO_BottomToTop);
    drawer->SetRegion(region(CRect(0, 0, 1000, 3000)));
    CRegion turned;
    drawer->GetOccupiedRegion(turned);
    ASSERT_EQ(turned.Size(), 1);
    EXPECT_EQ(turned[0], CRect(0, 0, atOrigin[0].Height(), atOrigin[0].Width()));

    drawer->SetRegion(CRegion());
    CRegion empty;
    drawer->GetOccupiedRegion(empty);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(TextDrawer, PageWidthsOfLayoutRectanglesDoNotDependOnTheirPosition)
{
    CDrawnText text(u"a");
    CPtr<CTextDrawer> drawer(new CTextDrawer(300, text.text.Ptr()));
    // 300 / 96 = 3.125: rounding each edge would give 3 or 4 dots by position.
    for (int left = 0; left < 16; ++left) {
        SCOPED_TRACE(left);
        const CRect page = drawer->LayoutToPage(CRect(left, left, left + 1, left + 7));
        EXPECT_EQ(page.Width(), 3);
        EXPECT_EQ(page.Height(), 22);
    }
    EXPECT_EQ(drawer->PageToLayout(300), 96);
    EXPECT_EQ(drawer->PageToLayout(-300), -96);
}

TEST(TextDrawer, PiecesOfOneRowJoinOnlyWhenTheirFormatsAreEqual)
{
    // Latin and Greek are items of their own: equal formats, touching, joined.
    CDrawnText text(u"abc\u03b1\u03b2\u03b3 def");
    CPtr<CTextDrawer> drawer = text.Drawer(96, CRect(0, 0, 2000, 200));
    KV::CArray<CTextPiece> pieces;
    drawer->GetClusterRects(pieces, false);
    EXPECT_EQ(texts(pieces), std::vector<std::u16string>{u"abc\u03b1\u03b2\u03b3 def"});

    text.Format(3, 6, [](CCharFormatInfoImpl& format) { format.SetBold(true); });
    drawer->GetClusterRects(pieces, false);
    ASSERT_EQ(texts(pieces), (std::vector<std::u16string>{u"abc", u"\u03b1\u03b2\u03b3", u" def"}));
    EXPECT_EQ(pieces[0].Rect.right, pieces[1].Rect.left);
    EXPECT_TRUE(IsFontBold(pieces[1].Format.Ptr()));
    EXPECT_FALSE(IsFontBold(pieces[0].Format.Ptr()));
    EXPECT_NE(pieces[1].Format.Ptr(), text.text->GetParagraphs()[0]->GetChars()[3]->GetCharFormat())
        << "pieces hold copies of the formats";
    EXPECT_EQ(pieces[1].Format->GetColor()->GetColorSystem(), text.system.Ptr());

    drawer->GetClusterRects(pieces, true);
    EXPECT_EQ(pieces.Size(), 10);
    EXPECT_EQ(u16(pieces[3].Text), u"\u03b1");
}

TEST(TextDrawer, AClusterOfARightToLeftRunRunsToTheClusterOnItsLeft)
{
    CDrawnText text(u"\u05d0\u05d1\u05d2");
    CPtr<CTextDrawer> drawer = text.Drawer(96, CRect(0, 0, 2000, 200));
    KV::CArray<CTextPiece> pieces;
    drawer->GetClusterRects(pieces, true);
    ASSERT_EQ(texts(pieces), (std::vector<std::u16string>{u"\u05d2", u"\u05d1", u"\u05d0"}));
    EXPECT_TRUE(pieces[0].RightToLeft);
    EXPECT_LT(pieces[0].Rect.left, pieces[2].Rect.left);
}

TEST(TextDrawer, DrawRowsJoinTouchingLeftToRightRunsAndCarryTheAddedSpacing)
{
    CDrawnText text(u"abc\u03b1\u03b2\u03b3 \u05d0\u05d1");
    CPtr<CTextDrawer> drawer = text.Drawer(96, CRect(0, 0, 2000, 200));
    KV::CList<CDrawRow> rows;
    drawer->GetDrawRows(rows);
    ASSERT_EQ(rows.GetCount(), 1);
    const CDrawRow* row = rows.GetFirst();
    ASSERT_GE(row->Runs.GetCount(), 2);
    const CDrawRun* first = row->Runs.GetFirst();
    EXPECT_EQ(u16(first->Text), u"abc\u03b1\u03b2\u03b3 ");
    EXPECT_EQ(first->Clusters.GetCount(), 7);
    EXPECT_FALSE(first->RightToLeft);
    EXPECT_TRUE(row->Runs.GetLast()->RightToLeft);
    EXPECT_EQ(first->AddedSpacingRatio, 0.0);
    EXPECT_EQ(GetDrawRunFormat(first)->GetFontName(), KV::CUnicodeString(u"Arial"));
    CDrawRun plain;
    EXPECT_THROW(GetDrawRunFormat(&plain), KV::CInternalException);

    // 3 points of spacing after every character: 4 pixels on the screen.
    text.Format(0, 3, [](CCharFormatInfoImpl& format) { format.SetSpacing(300); });
    drawer->GetDrawRows(rows);
    const CFormatRun* laid = drawer->GetFormedText()->GetParagraphs()[0]->GetRows().GetFirst()->GetRuns().GetFirst();
    const double expected = 12.0 / (laid->GetWidth() - 12.0);
    EXPECT_DOUBLE_EQ(rows.GetFirst()->Runs.GetFirst()->AddedSpacingRatio, expected);
}

TEST(TextDrawerDrawing, InkStaysInsideTheOccupiedRegionPlacedAtTheOrigin)
{
    CDrawnText text(u"Hello wavy\rworld", 14);
    text.Format(0, 5, [](CCharFormatInfoImpl& format) { format.SetUnderline(true); });
    CPtr<CTextDrawer> drawer = text.Drawer(300, CRect(0, 0, 900, 600));
    CRegion occupied;
    drawer->GetOccupiedRegion(occupied);
    const CRect box = GetRegionBoundingRect(occupied);

    // Scale 96 / 300 makes device positions equal layout positions.
    CImageContext image(400, 300);
    drawer->Draw(CPoint(150, 120), image.dc, region(CRect(0, 0, 1250, 937)), false, nullptr, 1, 1, 96, 300);
    const QRect ink = inkBox(image.End());
    ASSERT_FALSE(ink.isEmpty());
    const CRect expected(48, 38, 48 + drawer->PageToLayout(box.Width()) + 1, 38 + drawer->PageToLayout(box.Height()) + 1);
    EXPECT_GE(ink.left(), expected.left);
    EXPECT_GE(ink.top(), expected.top);
    EXPECT_LE(ink.right() + 1, expected.right);
    EXPECT_LE(ink.bottom() + 1, expected.bottom);
}

TEST(TextDrawerDrawing, TurnedTextReadsUpwardsForOneAndDownwardsForTwo)
{
    for (int orientation : {TO_BottomToTop, TO_TopToBottom}) {
        SCOPED_TRACE(orientation);
        // A heavy first letter, then light dots: the ink's weight shows where the text begins.
        CDrawnText text(u"MMM.........", 16);
        text.text->GetTextFormat()->SetOrientation(orientation);
        CPtr<CTextDrawer> drawer = text.Drawer(96, CRect(0, 0, 60, 300));
        CImageContext image(60, 300);
        drawAt(*drawer, image.dc, CPoint(0, 0), CRect(0, 0, 60, 300));
        const QImage& drawn = image.End();
        const QRect ink = inkBox(drawn);
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GT(ink.height(), 2 * ink.width());
        long long weight = 0;
        long long count = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                if (isInk(drawn.pixel(x, y))) {
                    weight += y;
                    ++count;
                }
            }
        }
        const double centre = static_cast<double>(weight) / static_cast<double>(count);
        const double middle = ink.top() + ink.height() / 2.0;
        if (orientation == TO_BottomToTop) {
            EXPECT_GT(centre, middle) << "the beginning lies at the bottom";
            EXPECT_GT(ink.bottom(), 200);
        } else {
            EXPECT_LT(centre, middle) << "the beginning lies at the top";
            EXPECT_LT(ink.top(), 100);
        }
    }
}

TEST(TextDrawerDrawing, AColourTheModeDoesNotShowDrawsNeitherTextNorLines)
{
    CDrawnText text(u"Hidden", 20);
    text.Format(0, 6, [](CCharFormatInfoImpl& format) {
        format.SetUnderline(true);
        format.SetStrikeOut(true);
        format.GetColor()->SetDropoutColor(DC_MiddleDropout);
    });
    text.system->SetMode(CM_Gray);
    CPtr<CTextDrawer> drawer = text.Drawer(96, CRect(0, 0, 300, 100));
    {
        CImageContext shown(300, 100);
        drawAt(*drawer, shown.dc, CPoint(0, 0), CRect(0, 0, 300, 100));
        const QImage& drawn = shown.End();
        bool anyInk = false;
        for (int y = 0; y < drawn.height() && !anyInk; ++y) {
            for (int x = 0; x < drawn.width() && !anyInk; ++x) {
                anyInk = drawn.pixel(x, y) != qRgb(255, 255, 255);
            }
        }
        EXPECT_TRUE(anyInk) << "the grey text shows in the grey mode";
    }
    // Drawing only the black part of the form: the grey text is left out.
    CColorPaletteOverride blackOnly(text.system.Ptr(), PV_BlackOnly);
    CImageContext hidden(300, 100);
    drawAt(*drawer, hidden.dc, CPoint(0, 0), CRect(0, 0, 300, 100), true);
    const QImage& drawn = hidden.End();
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            ASSERT_EQ(drawn.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
        }
    }
}

TEST(TextDrawerDrawing, UnderlinesAreAtLeastOnePixelThickAtAnyScale)
{
    // Spaces show no ink of their own: whatever is drawn is the underline.
    CDrawnText text(u"          ", 12);
    text.Format(0, 10, [](CCharFormatInfoImpl& format) { format.SetUnderline(true); });
    CPtr<CTextDrawer> drawer = text.Drawer(96, CRect(0, 0, 1000, 100));
    for (int denominator : {1, 4, 10}) {
        SCOPED_TRACE(denominator);
        CImageContext image(200, 50);
        drawer->Draw(CPoint(0, 0), image.dc, region(CRect(0, 0, 1000, 100)), false, nullptr, 1, denominator, 1,
            denominator);
        const QRect ink = inkBox(image.End());
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.height(), 1);
        EXPECT_GT(ink.width(), 10 / denominator);
    }
}

namespace {

// Fills the background of every cluster in red and draws no text.
class CBandCallback : public ITextDrawCallback {
public:
    void GetCharDrawAttributes(HDC, int, int, COLORREF&, bool& fillBackground, bool& drawText,
        COLORREF& backgroundColour, int&) override
    {
        fillBackground = true;
        drawText = false;
        backgroundColour = 0x0000FF;
        ++asked;
    }
    bool GetBackgroundColor(HDC, COLORREF&) override { return false; }
    int asked = 0;
};

} // namespace

TEST(TextDrawerDrawing, FilledCellsMakeOneGaplessBandOverTheRowHeight)
{
    CDrawnText text(u"fill these cells\rand these", 12);
    CPtr<CTextDrawer> drawer = text.Drawer(96, CRect(0, 0, 400, 200));
    CBandCallback callback;
    CImageContext image(400, 200);
    drawAt(*drawer, image.dc, CPoint(0, 0), CRect(0, 0, 400, 200), false, &callback);
    const QImage& drawn = image.End();
    EXPECT_EQ(callback.asked, 25);
    const CFormedPargraph& first = *drawer->GetFormedText()->GetParagraphs()[0];
    const CFormatRow& row = *first.GetRows().GetFirst();
    const CFormatCluster& firstCluster = *row.GetRuns().GetFirst()->GetClusters().GetFirst();
    const CFormatCluster& lastCluster = *row.GetRuns().GetLast()->GetClusters().GetLast();
    const int left = row.GetX() + firstCluster.GetX();
    const int right = row.GetX() + lastCluster.GetX() + lastCluster.GetWidth();
    ASSERT_GT(right - left, 50);
    for (int y = row.GetY(); y < row.GetY() + row.GetHeight(); ++y) {
        for (int x = left; x < right; ++x) {
            ASSERT_EQ(drawn.pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;
        }
    }
    EXPECT_EQ(drawn.pixel(right + 4, row.GetY()), qRgb(255, 255, 255));
}

TEST(TextDrawerDrawing, BufferedDrawingLeavesPixelsWithoutTextAsTheyWere)
{
    CDrawnText text(u"Over a pattern", 12);
    CPtr<CTextDrawer> drawer = text.Drawer(96, CRect(0, 0, 300, 100));
    CImageContext image(300, 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 300; ++x) {
            image.image.setPixel(x, y, qRgb((x * 7) % 256, 200 + y % 50, 220));
        }
    }
    const QImage before = image.image.copy();
    CImageContext reference(300, 100);
    drawAt(*drawer, reference.dc, CPoint(0, 0), CRect(0, 0, 300, 100));
    const QImage& ink = reference.End();
    // Clipped to the left half.
    drawAt(*drawer, image.dc, CPoint(0, 0), CRect(0, 0, 150, 100));
    const QImage& drawn = image.End();
    int changed = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (x >= 150 || ink.pixel(x, y) == qRgb(255, 255, 255)) {
                ASSERT_EQ(drawn.pixel(x, y), before.pixel(x, y)) << x << "," << y;
            } else if (drawn.pixel(x, y) != before.pixel(x, y)) {
                ++changed;
            }
        }
    }
    EXPECT_GT(changed, 0);
}

// A clip reaching far beyond the device (a static text of thousands of rows
// in a view) composes only what the device shows: the drawing succeeds and
// its pixels are those of the clip cut to the device.
TEST(TextDrawerDrawing, AClipFarBeyondTheDeviceDrawsWhatTheDeviceShows)
{
    CDrawnText text(u"Rows far beyond the view", 12);
    CPtr<CTextDrawer> drawer = text.Drawer(96, CRect(0, 0, 300, 100));
    CImageContext reference(300, 100);
    drawAt(*drawer, reference.dc, CPoint(0, 0), CRect(0, 0, 300, 100));
    const QImage& expected = reference.End();
    CImageContext image(300, 100);
    drawAt(*drawer, image.dc, CPoint(0, 0), CRect(-4000000, -4000000, 4000000, 4000000));
    const QImage& drawn = image.End();
    ASSERT_FALSE(inkBox(expected).isEmpty());
    EXPECT_EQ(drawn, expected);
}

namespace {

// Colours every cluster's text and, if asked, fills its cell.
class CColourCallback : public ITextDrawCallback {
public:
    CColourCallback(COLORREF text, bool fill) : text(text), fill(fill) {}
    void GetCharDrawAttributes(HDC, int, int, COLORREF& textColour, bool& fillBackground, bool& drawText,
        COLORREF& backgroundColour, int&) override
    {
        textColour = text;
        fillBackground = fill;
        drawText = true;
        backgroundColour = RGB(255, 240, 120);
    }
    bool GetBackgroundColor(HDC, COLORREF&) override { return false; }
    COLORREF text;
    bool fill;
};

// A striped, opaque picture for the text to be drawn over.
void paintStripes(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb((x * 5) % 256, 180 + (y * 3) % 70, 230 - x % 40));
        }
    }
}

} // namespace

// On an opaque 32-bit image the text is drawn straight onto it; anywhere
// else it is composed in a memory bitmap over a copy of the pixels and copied
// back. An image with an alpha channel (filled opaque) takes the composed
// way: both must give the same pixels for every kind of text.
TEST(TextDrawerDrawing, TextDrawnStraightOntoAnImageHasTheComposedPixels)
{
    struct CCase {
        const char* name;
        const char16_t* text;
        int orientation;
        bool bold;
        COLORREF colour; // through a callback unless black
        bool fillCells;
    };
    const CCase cases[] = {
        {"plain", u"Plain text, two\rrows of it", TO_LeftToRight, false, RGB(0, 0, 0), false},
        {"bold", u"Bold and heavy", TO_LeftToRight, true, RGB(0, 0, 0), false},
        {"coloured", u"Red words", TO_LeftToRight, false, RGB(200, 20, 20), false},
        {"filled cells", u"On a band", TO_LeftToRight, false, RGB(0, 0, 120), true},
        {"right to left", u"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd abc", TO_LeftToRight, false,
            RGB(0, 0, 0), false},
        {"turned up", u"Upwards", TO_BottomToTop, false, RGB(0, 0, 0), false},
        {"turned down", u"Downwards", TO_TopToBottom, true, RGB(0, 90, 0), true},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.name);
        CDrawnText text(c.text, 14);
        text.text->GetTextFormat()->SetOrientation(c.orientation);
        if (c.bold) {
            text.Format(0, 3, [](CCharFormatInfoImpl& format) { format.SetBold(true); });
        }
        const bool upright = c.orientation == TO_LeftToRight;
        CPtr<CTextDrawer> drawer = text.Drawer(96, upright ? CRect(0, 0, 220, 80) : CRect(0, 0, 60, 200));
        CColourCallback callback(c.colour, c.fillCells);
        ITextDrawCallback* colours = c.colour != RGB(0, 0, 0) || c.fillCells ? &callback : nullptr;
        // A clip cutting through the text (two pieces for upright text).
        CRegion clip;
        if (upright) {
            clip.Add(CRect(0, 0, 120, 210));
            clip.Add(CRect(140, 0, 230, 30));
        } else {
            clip.Add(CRect(0, 0, 120, 170));
        }

        QImage straight(240, 220, QImage::Format_RGB32);
        paintStripes(straight);
        QImage composed(240, 220, QImage::Format_ARGB32_Premultiplied);
        paintStripes(composed);
        const QImage before = straight.copy();
        for (QImage* image : {&straight, &composed}) {
            HDC dc = WinQt::CreateDCOverDevice(image, 96, 96, DT_RASDISPLAY);
            EXPECT_EQ(WinQt::DrawsLikeMemoryBitmap(dc), image == &straight);
            drawer->Draw(CPoint(9, 7), dc, clip, false, colours, 1, 1, 1, 1);
            DeleteDC(dc);
        }
        ASSERT_NE(straight, before) << "the text was drawn";
        const QImage expected = composed.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < straight.height(); ++y) {
            for (int x = 0; x < straight.width(); ++x) {
                ASSERT_EQ(straight.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
            }
        }
    }
}

// Printed text goes out run by run: each output of glyphs costs a printed
// page a saved state, a font and a position, so one row of one format and
// colour is one text object, its glyphs where each cluster alone would put
// them (the page read back looks as the text drawn straight into an image).
TEST(TextDrawerDrawing, PrintedTextGoesOutAsOneTextObjectPerRun)
{
    CDrawnText text(u"Printed text in one run", 14);
    CPtr<CTextDrawer> drawer = text.Drawer(96, CRect(0, 0, 300, 60));
    CImageContext image(300, 60);
    drawAt(*drawer, image.dc, CPoint(0, 0), CRect(0, 0, 300, 60), true);
    const QImage& expected = image.End();

    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("text.pdf"));
    {
        QPdfWriter writer(pdf);
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QSizeF(300 * 72.0 / 96, 60 * 72.0 / 96), QPageSize::Point, QString(),
            QPageSize::ExactMatch));
        writer.setPageMargins(QMarginsF());
        HDC printer = WinQt::CreateDCOverDevice(&writer, 96, 96, DT_RASPRINTER);
        ASSERT_NE(printer, nullptr);
        drawAt(*drawer, printer, CPoint(0, 0), CRect(0, 0, 300, 60), true);
        DeleteDC(printer);
    }
    const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
    QProcess expand;
    expand.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdf, plain});
    ASSERT_TRUE(expand.waitForFinished(60000));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count("\nBT\n"), 1) << "one text object for the row";

    const QString prefix = folder.filePath(QStringLiteral("page"));
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"),
                                                 QStringLiteral("-singlefile"), pdf, prefix});
    ASSERT_TRUE(render.waitForFinished(60000));
    const QImage printed(prefix + QStringLiteral(".png"));
    ASSERT_EQ(printed.size(), expected.size());
    const QRect ink = inkBox(expected);
    ASSERT_GT(ink.width(), 100);
    EXPECT_EQ(inkBox(printed), ink);
    double mismatched = 0;
    double inked = 0;
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const int r = qGray(expected.pixel(x, y));
            inked += (255 - r) / 255.0;
            mismatched += std::abs(r - qGray(printed.pixel(x, y))) / 255.0;
        }
    }
    // Smoothing differs between the two; a glyph a pixel off misses about as much as it has.
    EXPECT_LE(mismatched, inked / 4) << "of " << inked << " pixels of ink";
}

namespace {

// The glyphs of a laid-out paragraph, run by run in visual order, and the
// fallback face of each run.
struct CShapedRuns {
    std::vector<WORD> glyphs;
    std::vector<std::u16string> faces;
};

CShapedRuns shapedRuns(const CFormedPargraph& paragraph)
{
    CShapedRuns result;
    for (const CFormatRow* row = paragraph.GetRows().GetFirst(); row != nullptr; row = row->GetNext()) {
        for (const CFormatRun* run = row->GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
            result.faces.push_back(u16(run->GetFont()->GetFallbackFace()));
            for (const CFormatCluster* c = run->GetClusters().GetFirst(); c != nullptr; c = c->GetNext()) {
                for (int i = 0; i < c->GetGlyphs().Size(); ++i) {
                    result.glyphs.push_back(c->GetGlyphs()[i]);
                }
            }
        }
    }
    return result;
}

// The caret stops of a paragraph from its start to its end.
std::vector<int> caretStops(CFormedPargraph& paragraph)
{
    std::vector<int> stops{0};
    for (int p = paragraph.GetNextStop(0, false); p != -1; p = paragraph.GetNextStop(p, false)) {
        stops.push_back(p);
        if (p == paragraph.GetParagraph()->GetChars().Size()) {
            break;
        }
    }
    return stops;
}

} // namespace

// A script the format's face lacks is shaped, measured and drawn with the
// face fontconfig ranks first for its characters: the glyphs are that face's
// glyphs of the text (none is the missing-glyph box), the drawing is the one
// of the text set in that face, and the caret steps over the characters as in
// that face.
TEST(TextDrawerDrawing, AScriptTheFaceLacksIsDrawnWithAFallbackFaceThatHasIt)
{
    struct CCase {
        const char16_t* family;
        const char16_t* text;
        int stops; // caret stops from the start to the end
    };
    const CCase cases[] = {
        {u"Arial", u"\u0645\u0631\u062D\u0628\u0627", 6},
        {u"DejaVu Sans", u"\u0928\u092E\u0938\u094D\u0924\u0947", 4},
        {u"DejaVu Sans", u"\u4E2D\u6587\u5B57\u4F53", 5},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(KV::CUnicodeString(c.family).ToUtf8() + " " + KV::CUnicodeString(c.text).ToUtf8());
        const int length = static_cast<int>(std::u16string(c.text).size());
        CDrawnText text(c.text, 16);
        text.Format(0, length, [&](CCharFormatInfoImpl& format) { format.SetFontName(c.family); });
        CPtr<CTextDrawer> drawer = text.Drawer(96, CRect(0, 0, 400, 100));
        CFormedPargraph& paragraph = *drawer->GetFormedText()->GetParagraphs()[0];
        const CShapedRuns shaped = shapedRuns(paragraph);
        ASSERT_FALSE(shaped.faces.empty());
        const std::u16string face = shaped.faces[0];
        EXPECT_NE(face, u"");
        EXPECT_NE(face, c.family);
        for (const std::u16string& each : shaped.faces) {
            EXPECT_EQ(each, face);
        }
        for (WORD glyph : shaped.glyphs) {
            EXPECT_NE(glyph, 0) << "a missing-glyph box";
        }
        // Pieces handed to exports name the face that draws them.
        KV::CArray<CTextPiece> pieces;
        drawer->GetClusterRects(pieces, false);
        ASSERT_FALSE(pieces.IsEmpty());
        for (const CTextPiece& piece : pieces) {
            EXPECT_EQ(u16(piece.Format->GetFontName()), face);
        }
        const std::vector<int> stops = caretStops(paragraph);
        EXPECT_EQ(static_cast<int>(stops.size()), c.stops);
        EXPECT_EQ(stops.back(), length);

        // The same text set in the fallback face itself.
        CDrawnText direct(c.text, 16);
        direct.Format(0, length, [&](CCharFormatInfoImpl& format) { format.SetFontName(face.c_str()); });
        CPtr<CTextDrawer> directDrawer = direct.Drawer(96, CRect(0, 0, 400, 100));
        CFormedPargraph& directParagraph = *directDrawer->GetFormedText()->GetParagraphs()[0];
        const CShapedRuns directShaped = shapedRuns(directParagraph);
        EXPECT_EQ(directShaped.faces, std::vector<std::u16string>(directShaped.faces.size(), u""));
        EXPECT_EQ(shaped.glyphs, directShaped.glyphs);
        EXPECT_EQ(caretStops(directParagraph), stops);
        // The face has every character: its character map knows them all.
        {
            layouttest::CScreenContext screen;
            LOGFONTW log{};
            std::copy(face.begin(), face.end(), log.lfFaceName);
            log.lfHeight = -21;
            WEX::CFont font;
            ASSERT_TRUE(font.CreateFontIndirectW(&log));
            WEX::CGdiObjectSwitcher select(screen.dc, font);
            std::vector<WORD> mapped(static_cast<std::size_t>(length));
            GetGlyphIndicesW(screen.dc, c.text, length, mapped.data(), GGI_MARK_NONEXISTING_GLYPHS);
            for (WORD glyph : mapped) {
                EXPECT_NE(glyph, 0xFFFF);
            }
        }

        CImageContext fallback(400, 100);
        drawAt(*drawer, fallback.dc, CPoint(0, 0), CRect(0, 0, 400, 100));
        CImageContext reference(400, 100);
        drawAt(*directDrawer, reference.dc, CPoint(0, 0), CRect(0, 0, 400, 100));
        EXPECT_FALSE(inkBox(fallback.End()).isEmpty());
        EXPECT_TRUE(fallback.End() == reference.End()) << "drawn as the text in the fallback face";
    }
}
