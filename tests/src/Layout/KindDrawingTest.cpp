// The per-kind drawing of the page's presentations, rendered offscreen into
// images and probed pixel by pixel: checkmark boxes, entry-field combs and
// boxes, the frame figure and its region, separators, barcodes, identifiers
// (also through a recording device context), anchors, the table grid, align
// rulers, pictures with their recolouring, and the texts of entry fields.
#include "LayoutTestTools.h"

#include "../../support/PngWriter.h"

#include "Form/AlignRuler.h"
#include "Form/BlocksLinks.h"
#include "Form/GreyScalePalette.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/TextDrawerServices.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Layout/KindPresentations.h"
#include "Layout/PageViewSettings.h"
#include "TextLayout/FormatedText.h"
#include "TextLayout/TextLayoutKey.h"
#include "image/ImageData.h"
#include "image/ImageInterfaces.h"
#include "image/ImageLibrary.h"
#include "win/GdiQt.h"
#include "win/WinGdiPlus.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

using KV::CPoint;
using KV::CRect;
using KV::CSize;
using KV::rational;

namespace {

// qRgb sets the top byte to 0xFF, and CCanvas::At forces the same byte, so a pixel read from a
// canvas can be compared with these constants as a whole 32-bit value.
const QRgb White = qRgb(255, 255, 255);
const QRgb Black = qRgb(0, 0, 0);

// A white image and a device context drawing into it; Finish ends the
// drawing so that the pixels can be read.
struct CCanvas {
    // The ground is filled before the context exists, and the context is then made over the
    // address of the image member. A canvas therefore has to stay where it was built: a moved or
    // copied one would leave the context drawing into the old image. The context works at 96 dpi
    // on both axes.
    CCanvas(int width, int height, QRgb fill = White) : image(width, height, QImage::Format_RGB32)
    {
        image.fill(fill);
        dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
    }
    ~CCanvas() { Finish(); }
    // Ends the drawing on the first call and just returns the image on later ones, since dc is
    // null by then. Both At and IsDark come through here, so the first probe of a pixel closes the
    // canvas: everything a test wants on it has to be drawn before that.
    const QImage& Finish()
    {
        if (dc != nullptr) {
            DeleteDC(dc);
            dc = nullptr;
        }
        return image;
    }
    // Format_RGB32 gives no meaning to its top byte, so it is replaced by 0xFF. A stored
    // 0x00FFFFFF and a stored 0xFFFFFFFF both come back as White.
    QRgb At(int x, int y) { return (Finish().pixel(x, y) & 0xFFFFFF) | 0xFF000000; }
    // The limit is half of the grey range, so a colour can count as dark too: qGray weighs red by
    // 11/32, and pure red gives 255 * 11 / 32 = 87. Tests that care which colour was drawn compare
    // At instead.
    bool IsDark(int x, int y) { return qGray(At(x, y)) < 128; }

    QImage image;
    HDC dc = nullptr;
};

// The number of dark runs along a row or a column of the image.
int countRuns(const QImage& image, int fixed, int from, int to, bool alongRow)
{
    // Counts the changes from light to dark in the half-open range from..to, so a run that is
    // already dark at its first pixel counts as one. Light, dark, dark, light, dark gives 2. The
    // index fixed is the row when alongRow is true and the column otherwise; the caller keeps both
    // indices inside the image.
    int runs = 0;
    bool inside = false;
    for (int i = from; i < to; ++i) {
        const QRgb pixel = alongRow ? image.pixel(i, fixed) : image.pixel(fixed, i);
        const bool dark = qGray(pixel) < 128;
        if (dark && !inside) {
            ++runs;
        }
        inside = dark;
    }
    return runs;
}

// The ground the tests stand on: a new form, its first page laid into a view double, and a
// collection of presentations over that page's blocks. A test adds blocks with Add, finds their
// presentations through the collection and draws them into a canvas. Unless a test sets a zoom,
// layout coordinates and image pixels are the same numbers, which is why many probes use block
// coordinates directly.
struct KindDrawing : formtest::FormFixture {
    KindDrawing()
    {
        // What is registered is the address of a member of this fixture, so the destructor has to
        // register null again before the member goes away. Otherwise the next reader of the
        // settings would follow a dangling pointer.
        RegisterPageViewSettings(&settings);
        Image::RegisterImageLibrary();
        form.New();
        page = form.GetPage(0);
        view.SetLayout(page);
        // Made while the page is still without the tests' blocks. Blocks added later are found
        // through the same collection, so it has to follow the page's block list and not a
        // snapshot of it.
        collection = std::make_unique<CFormPresentations>(page->GetBlocks(), &view);
    }
    ~KindDrawing() override
    {
        // The collection goes first, while the view, the page and the registered settings it may
        // reach are still there. The settings are unregistered next, and the window is destroyed
        // last, if a test made one.
        collection.reset();
        RegisterPageViewSettings(nullptr);
        if (view.window != nullptr) {
            DestroyWindow(view.window);
        }
    }
    template <class T>
    T* Add(int kind, const CRect& rect)
    {
        // The block is made from the kind number and then cast, so kind and T have to agree.
        // IBlock serves as T where a test needs nothing of the concrete class.
        return KV::CheckCast<T>(AddBlock(0, kind, rect));
    }
    CBoxPresentation* Presentation(IBlock* block) { return collection->FindPresentation(block); }
    // Background, then body, of one presentation.
    void Draw(IBlock* block, CCanvas& canvas, bool printing = false)
    {
        // A failed ASSERT leaves this helper only, not the test that called it. The canvas then
        // stays blank, and the probes that follow fail as well.
        CBoxPresentation* presentation = Presentation(block);
        ASSERT_NE(presentation, nullptr);
        presentation->DrawBackground(canvas.dc);
        presentation->Draw(canvas.dc, printing);
    }

    struct CSettings : IPageViewSettingsSource {
        CPageViewSettings values;
        // Answers a copy of values at each call, so a change a test makes to values is seen by the
        // next reader without registering the source again.
        CPageViewSettings GetPageViewSettings() const override { return values; }
    } settings;
    CFormLayout* page = nullptr;
    layouttest::CViewDouble view;
    std::unique_ptr<CFormPresentations> collection;
};

// Blocks that answer values their setters refuse, as older or damaged
// sources could still bring them.
class CBadShapeCheckmark : public CCheckmarkBlock {
public:
    using CCheckmarkBlock::CCheckmarkBlock;
    // Overriding the getter is the way past the setter: the drawing asks the block through the
    // virtual call and so meets a number that SetMarkShape would refuse.
    int GetMarkShape() const override { return 7; }
};
class CBadIdentifier : public CIdentifierBlock {
public:
    using CIdentifierBlock::CIdentifierBlock;
    // Type and orientation are both out of range, so the choice of marks or digits and the choice
    // of the turn each meet a value they have no case for.
    int GetIdentifierType() const override { return 9; }
    int GetOrientation() const override { return 4; }
};
class CWideLineAnchor : public CAnchorBlock {
public:
    using CAnchorBlock::CAnchorBlock;
    // Far wider than the anchors made from this class, whose regions measure 118 by 118, so the
    // line would fill the mark several times over.
    int GetThickness() const override { return 1000; }
};

TEST_F(KindDrawing, ACheckmarkBoxIsSquareFromItsTopLeftInEachShape)
{
    auto* checkmark = Add<CCheckmarkBlock>(BT_Checkmark, CRect(100, 100, 600, 300));
    // Width and height differ so that the square's side can be told from either: the side is the
    // smaller one, 20. The probes below expect the right edge at l + 19 and nothing at l + 20,
    // although the box rectangle reaches to l + 30.
    checkmark->SetBoxSize(30, 20);
    checkmark->SetLineWidth(3);
    CRect box;
    CRect caption;
    checkmark->GetBoxAndCaptionRects(box, caption);
    // The block still answers the full 30 by 20 rectangle. The square is cut from it in the
    // drawing, so the probes have to count from the box's top left and not from its right side.
    ASSERT_EQ(box.Size(), CSize(30, 20));
    const int l = box.left;
    const int t = box.top;
    for (int shape : {CMS_Square, CMS_Circle, CMS_Underscore}) {
        SCOPED_TRACE(shape);
        checkmark->SetMarkShape(shape);
        CCanvas canvas(800, 400);
        Draw(checkmark, canvas);
        switch (shape) {
        case CMS_Square:
            // Left, right and bottom sides are probed at their middles and the centre has to stay
            // empty, so a filled square would fail as surely as a missing side.
            EXPECT_TRUE(canvas.IsDark(l, t + 10));
            EXPECT_TRUE(canvas.IsDark(l + 19, t + 10));
            EXPECT_TRUE(canvas.IsDark(l + 10, t + 19));
            EXPECT_FALSE(canvas.IsDark(l + 20, t + 10));
            EXPECT_FALSE(canvas.IsDark(l + 10, t + 10));
            break;
        case CMS_Circle:
            // The corner of the square lies outside the circle and stays white. The right side is
            // probed at l + 18 for ink and at l + 21 for none, which leaves the curve's outermost
            // pixels open to rounding.
            EXPECT_FALSE(canvas.IsDark(l, t));
            EXPECT_TRUE(canvas.IsDark(l + 10, t + 1));
            EXPECT_TRUE(canvas.IsDark(l + 18, t + 10));
            EXPECT_FALSE(canvas.IsDark(l + 10, t + 10));
            EXPECT_FALSE(canvas.IsDark(l + 21, t + 10));
            break;
        default:
            // The line is 3 wide and ends on the last row of the 20-high box, so it covers rows t
            // + 17 to t + 19 and leaves t + 16 white. The probe at t + 5 shows that no left side
            // is drawn, the one at l + 20 that the line stops at the square's width and not at the
            // box's 30.
            EXPECT_TRUE(canvas.IsDark(l + 10, t + 19));
            EXPECT_TRUE(canvas.IsDark(l + 10, t + 17));
            EXPECT_FALSE(canvas.IsDark(l + 10, t + 16));
            EXPECT_FALSE(canvas.IsDark(l, t + 5));
            EXPECT_FALSE(canvas.IsDark(l + 20, t + 19));
            break;
        }
        EXPECT_FALSE(Presentation(checkmark)->HasContentOverflow());
    }

    // A region narrower than the box: no box, still the caption, overflowing.
    checkmark->SetMarkShape(CMS_Square);
    checkmark->SetCaption(u"Yes");
    checkmark->SetRegionRect(CRect(100, 100, 115, 300));
    // The region is now 15 wide, less than the box's 30, and the rectangles fetched earlier belong
    // to the old region, so they have to be asked for again before probing.
    checkmark->GetBoxAndCaptionRects(box, caption);
    CCanvas narrow(800, 400);
    Draw(checkmark, narrow);
    EXPECT_FALSE(narrow.IsDark(box.left, box.top + 10));
    EXPECT_TRUE(Presentation(checkmark)->HasContentOverflow());
}

TEST_F(KindDrawing, ValuesTheBlocksRefuseStillDrawWithoutError)
{
    // These blocks are made directly and not added to the page, so the collection has no
    // presentation for them. CreatePresentation makes one below, owned by the unique_ptr, while
    // the CPtr keeps the block alive for longer than its presentation.
    KV::CPtr<CBadShapeCheckmark> checkmark(new CBadShapeCheckmark(page));
    checkmark->SetRegionRect(CRect(100, 100, 600, 300));
    KV::CPtr<CBadIdentifier> identifier(new CBadIdentifier(page));
    identifier->SetRegionRect(CRect(100, 400, 665, 615));
    KV::CPtr<CWideLineAnchor> anchor(new CWideLineAnchor(page));
    anchor->SetRegionRect(CRect(1000, 1000, 1118, 1118));
    anchor->SetAnchorStyle(AS_Filled);
    IBlock* blocks[] = {checkmark.Ptr(), identifier.Ptr(), anchor.Ptr()};
    for (IBlock* block : blocks) {
        SCOPED_TRACE(block->GetBlockType());
        std::unique_ptr<CBoxPresentation> presentation(CreatePresentation(block, collection.get()));
        // Large enough for the anchor at 1000 to 1118, so that its wide line is really painted and
        // not just clipped away by the edge of the image.
        CCanvas canvas(1200, 1200);
        EXPECT_NO_THROW(presentation->DrawBackground(canvas.dc));
        EXPECT_NO_THROW(presentation->Draw(canvas.dc, false));
        // Printing takes its own path in some kinds, so the body is drawn both ways; the pixels do
        // not matter here, just that nothing is thrown.
        EXPECT_NO_THROW(presentation->Draw(canvas.dc, true));
    }
    // The anchor's style is read live: a corner mark with the wide line.
    struct CCornerWide : CWideLineAnchor {
        using CWideLineAnchor::CWideLineAnchor;
        int GetAnchorStyle() const override { return AS_CornerMark; }
    };
    KV::CPtr<CCornerWide> corner(new CCornerWide(page));
    corner->SetRegionRect(CRect(1000, 1000, 1118, 1118));
    std::unique_ptr<CBoxPresentation> presentation(CreatePresentation(corner.Ptr(), collection.get()));
    CCanvas canvas(1200, 1200);
    EXPECT_NO_THROW(presentation->Draw(canvas.dc, false));
}

TEST_F(KindDrawing, ACombHasShortTicksOnTheBottomLineAndDottedBoxesSkipTheSeparatorCell)
{
    auto* field = Add<CEntryFieldBaseBlock>(BT_EntryField, CRect(100, 100, 700, 200));
    field->SetMarkingType(MT_LettersInComb);
    field->SetCellCount(5);
    CRect bounds;
    KV::CArray<int> lines;
    // Fills bounds with the outer rectangle of row 0 and lines with the x positions between its
    // cells. At least two positions are needed, because the probes of the base line take the
    // middle between lines[0] and lines[1].
    field->GetRowCellBounds(0, bounds, lines);
    ASSERT_GE(lines.Size(), 2);
    CCanvas canvas(900, 300);
    Draw(field, canvas);
    const int w = std::max(1, field->GetLineWidth());
    // A tick takes the lowest fifth of the row. With a row 60 high it starts 48 below the top, so
    // pixels near the bottom and just under tickTop are dark.
    const int tickTop = bounds.top + (bounds.bottom - bounds.top) * 4 / 5;
    for (int v : lines) {
        SCOPED_TRACE(v);
        EXPECT_TRUE(canvas.IsDark(v, bounds.bottom - 2));
        EXPECT_TRUE(canvas.IsDark(v, tickTop + 1));
        // The distance of w + 2 above the tick's start leaves room for the thickness of the line's
        // end, so the probe fails on a tick that is really too long and not on a rounded one.
        EXPECT_FALSE(canvas.IsDark(v, tickTop - w - 2));
        EXPECT_FALSE(canvas.IsDark(v, bounds.top + w + 1));
    }
    // Halfway between two ticks, so the ink found here can come from the base line alone.
    EXPECT_TRUE(canvas.IsDark((lines[0] + lines[1]) / 2, bounds.bottom));
    // No top line and no sides above the ticks.
    EXPECT_FALSE(canvas.IsDark((lines[0] + lines[1]) / 2, bounds.top));

    auto* decimal = Add<CDecimalEntryField>(BT_DecimalField, CRect(100, 300, 900, 400));
    decimal->SetMarkingType(MT_LettersInSeparateDottedFrames);
    KV::CArray<CRect> cells;
    decimal->GetRowCellRects(cells, 0);
    CEntryCellTexts texts;
    // Cells and texts run in parallel: index i names the same cell in both. The loop stops at the
    // shorter of the two, so a difference in length does not read past an end.
    decimal->GetRowCellTexts(texts, 0);
    CCanvas boxes(1000, 500);
    Draw(decimal, boxes);
    int separators = 0;
    for (int i = 0; i < cells.Size() && i < texts.Size(); ++i) {
        SCOPED_TRACE(i);
        if (texts[i].IsSeparator) {
            ++separators;
            // The corner pixel is probed because a dotted frame starts there with a dot, while a
            // pixel further along a side could fall into a gap.
            EXPECT_FALSE(boxes.IsDark(cells[i].left, cells[i].top));
        } else {
            EXPECT_TRUE(boxes.IsDark(cells[i].left, cells[i].top));
        }
    }
    // Without this count the loop would also pass if no cell were marked as the separator.
    EXPECT_EQ(separators, 1);
}

TEST_F(KindDrawing, TheFrameFigureLimitsItsRadiusAndItsRegionFillsExactlyTheFigure)
{
    // 40 wide and 10 high, so a radius of 30 cannot fit. It is cut to half the shorter side, 5,
    // and the straight part of the top edge runs from x = 15 to x = 44.
    const CRect rect(10, 10, 50, 20);
    CCanvas rounded(80, 40);
    DrawFrameFigure(rounded.dc, CS_Radius, 30, 1, LS_Solid, 0, rect);
    EXPECT_FALSE(rounded.IsDark(10, 10));
    EXPECT_FALSE(rounded.IsDark(11, 11));
    EXPECT_TRUE(rounded.IsDark(15, 10));
    EXPECT_TRUE(rounded.IsDark(44, 10));
    EXPECT_TRUE(rounded.IsDark(10, 15));
    // The middle stays white: the figure is an outline, unlike the region filled further down.
    EXPECT_FALSE(rounded.IsDark(30, 15));

    CCanvas plain(80, 40);
    DrawFrameFigure(plain.dc, CS_Radius, 0, 1, LS_Solid, 0, rect);
    // With radius 0 the corner pixel and its two neighbours are dark, the very places the rounded
    // figure leaves white.
    EXPECT_TRUE(plain.IsDark(10, 10));
    EXPECT_TRUE(plain.IsDark(11, 10));
    EXPECT_TRUE(plain.IsDark(10, 11));

    CCanvas filled(80, 40);
    // The region is filled with a brush of the test's own, and FillRgn takes neither over, so both
    // are deleted here once the fill is done.
    HRGN region = GetFrameFigureRegion(CS_Radius, 5, rect);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    FillRgn(filled.dc, region, brush);
    DeleteObject(brush);
    DeleteObject(region);
    const QRgb red = qRgb(255, 0, 0);
    // The first two probes are opposite corners, cut off by the radius of 5. The right and bottom
    // edges of the rectangle are exclusive, so x = 50 and y = 20 lie outside, just as x = 9 does
    // on the left.
    EXPECT_EQ(filled.At(10, 10), White);
    EXPECT_EQ(filled.At(49, 19), White);
    EXPECT_EQ(filled.At(15, 10), red);
    EXPECT_EQ(filled.At(30, 15), red);
    EXPECT_EQ(filled.At(10, 15), red);
    EXPECT_EQ(filled.At(50, 15), White);
    EXPECT_EQ(filled.At(30, 20), White);
    EXPECT_EQ(filled.At(9, 15), White);

    EXPECT_THROW(DrawFrameFigure(plain.dc, 4, 3, 1, LS_Solid, 0, rect), KV::CInternalException);
}

TEST_F(KindDrawing, ADottedSeparatorIsDottedOnScreenAndInPrint)
{
    auto* separator = Add<CSeparatorBlock>(BT_Separator, CRect(100, 100, 600, 110));
    separator->SetLineStyle(LS_Dot);
    for (bool printing : {false, true}) {
        SCOPED_TRACE(printing);
        CCanvas canvas(700, 200);
        Draw(separator, canvas, printing);
        // Turns a width in hundredths of a millimetre into dots at 300 dpi, an inch being 2540 of
        // them: 50 gives 50 * 300 / 2540 = 5. A width that rounds to 0 is taken as one dot.
        const int w = std::max(1, separator->GetLineWidth() * 300 / 2540);
        // The row scanned is the middle of the line's thickness. A solid line would give a single
        // run over the 500 dots, so ten runs can come just from a dotted one, whatever the exact
        // length of its dots.
        EXPECT_GE(countRuns(canvas.Finish(), 100 + w / 2, 100, 600, true), 10);
    }
}

TEST_F(KindDrawing, BarcodeModulesAreFilledBars)
{
    auto* barcode = Add<CBarcodeBlock>(BT_Barcode, CRect(100, 100, 900, 400));
    KV::CArray<int> widths;
    barcode->GetElementWidths(widths);
    int bars = 0;
    for (int i = 0; i < widths.Size(); ++i) {
        // The widths list bars and spaces together, and IsBar tells which is which. The count
        // becomes the number of dark runs expected in the drawing.
        bars += barcode->IsBar(i) ? 1 : 0;
    }
    // A count of zero would make the comparison below pass on a blank canvas.
    ASSERT_GT(bars, 0);
    CCanvas canvas(1400, 700);
    Draw(barcode, canvas);
    const CSize margins = barcode->GetQuietZone();
    // Halfway down the bars, below the quiet zone, so no text under the code can add runs. A bar
    // that is drawn as an outline would show up as two runs, and two bars that run together as
    // one.
    const int y = 100 + margins.cy + barcode->GetBarHeight() / 2;
    EXPECT_EQ(countRuns(canvas.Finish(), y, 0, 1400, true), bars);
}

TEST_F(KindDrawing, IdentifierMarksTurnForDownToUpAndDigitsOnlyDrawsNoMarks)
{
    auto* identifier = Add<CIdentifierBlock>(BT_Identifier, CRect(100, 100, 665, 315));
    identifier->SetValueType(VT_CustomValue);
    identifier->SetCustomValue(u"400638133393");
    identifier->SetIdentifierType(IT_Barcode);
    KV::CArray<int> widths;
    identifier->GetBarWidths(widths);
    int bars = 0;
    for (int i = 0; i < widths.Size(); ++i) {
        // As with the barcode, just the elements that are bars count. The same number has to be
        // met before and after the turn, because turning changes where the bars lie and not how
        // many there are.
        bars += identifier->IsBarElement(i) ? 1 : 0;
    }
    const CSize origin = identifier->GetIdentifierQuietZone();
    // The distance from the block's top side to the middle of the bars. After the turn the former
    // top side is the left one, so the same distance is then counted from turned.left.
    const int across = origin.cy + identifier->GetBarsHeight(false) / 2;
    {
        CCanvas canvas(800, 800);
        Draw(identifier, canvas);
        EXPECT_EQ(countRuns(canvas.Finish(), 100 + across, 100, 665, true), bars);
    }
    identifier->TurnToOrientation(IO_DownToUp);
    // Fetched after the turn, which gives the block another rectangle; the column scan needs its
    // top and bottom.
    const CRect turned = identifier->GetBoundingRect();
    {
        CCanvas canvas(800, 800);
        Draw(identifier, canvas);
        // The bars now lie one above the other, so the scan runs down a column instead of along a
        // row.
        EXPECT_EQ(countRuns(canvas.Finish(), turned.left + across, turned.top, turned.bottom, false), bars);
    }
    // Digits with the bars, turned: the first digit's box holds ink.
    identifier->SetIdentifierType(IT_BarcodeWithText);
    {
        KV::CArray<CIdentifierCharCell> cells;
        // The cells are given as if the identifier were not turned, measured from the top left of
        // its rectangle, which is why the box is worked out by hand below.
        identifier->GetTextCells(cells);
        ASSERT_GT(cells.Size(), 0);
        const CRect cell = cells[0].Rect;
        const int h = turned.Height();
        // A quarter turn counterclockwise: the distance from the top becomes the distance from the
        // left, and the distance from the left is counted up from the bottom. With h = 565, a cell
        // lying 10 to 30 from the left ends up 535 to 555 below the top. Left and right swap
        // roles, so that top stays smaller than bottom.
        const CRect box(turned.left + cell.top - turned.top, turned.top + h - (cell.right - turned.left),
            turned.left + cell.bottom - turned.top, turned.top + h - (cell.left - turned.left));
        CCanvas canvas(800, 800);
        Draw(identifier, canvas);
        // Any ink in the box will do, because which pixels a digit covers depends on the font.
        int dark = 0;
        for (int x = box.left; x < box.right; ++x) {
            for (int y = box.top; y < box.bottom; ++y) {
                dark += canvas.IsDark(x, y) ? 1 : 0;
            }
        }
        EXPECT_GT(dark, 0);
    }
    // Digits only: no bar as tall as the marks anywhere.
    identifier->TurnToOrientation(IO_LeftToRight);
    // The identifier is upright again at this point, so bars would show as long vertical runs. The
    // two setters change both where the value comes from and how it is shown.
    identifier->SetValueType(VT_PageIdentifier);
    identifier->SetIdentifierType(IT_TextOnly);
    {
        CCanvas canvas(800, 800);
        Draw(identifier, canvas);
        const CRect r = identifier->GetBoundingRect();
        // Twenty module widths is the limit between a digit's stroke and a bar.
        const int tall = 20 * identifier->GetModuleWidth();
        int longest = 0;
        for (int x = r.left; x < r.right; ++x) {
            int run = 0;
            for (int y = r.top; y < r.bottom; ++y) {
                // The run starts again at each light pixel and at the top of each column, so
                // longest is the greatest unbroken height of ink. Dark, dark, light, dark gives 2.
                run = canvas.IsDark(x, y) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        EXPECT_LT(longest, tall);
    }
}

TEST_F(KindDrawing, AnIdentifierRecordedReplaysOnThePixelsDrawnDirectly)
{
    auto* identifier = Add<CIdentifierBlock>(BT_Identifier, CRect(40, 30, 605, 245));
    identifier->SetValueType(VT_CustomValue);
    identifier->SetCustomValue(u"400638133393");
    identifier->SetIdentifierType(IT_Barcode);
    // The half zoom makes widths and positions scale, so a difference in rounding between direct
    // drawing and recording would show there.
    for (const rational& zoom : {rational(1), rational::make(1, 2)}) {
        view.SetZoom(zoom);
        CCanvas direct(700, 300);
        Presentation(identifier)->Draw(direct.dc, false);

        QPicture picture;
        // A context over a QPicture stores the drawing calls instead of painting pixels. Its
        // object type tells it from a raster one, as the last check of this test shows with an
        // ordinary canvas.
        HDC recording = WinQt::CreateDCOverDevice(&picture, 96, 96, DT_METAFILE);
        ASSERT_NE(recording, nullptr);
        EXPECT_EQ(GetObjectType(recording), OBJ_ENHMETADC);
        Presentation(identifier)->Draw(recording, false);
        // The recording has to be closed before it is played, or the picture would be read while
        // the context still holds it open.
        DeleteDC(recording);
        // Same size, format and white ground as the direct canvas, so the two images can be
        // compared as a whole.
        QImage replayed(700, 300, QImage::Format_RGB32);
        replayed.fill(Qt::white);
        {
            // The painter lives in its own block so that it has ended before the image is
            // compared.
            QPainter painter(&replayed);
            picture.play(&painter);
        }
        EXPECT_EQ(replayed, direct.Finish());
    }
    CCanvas plain(10, 10);
    EXPECT_EQ(GetObjectType(plain.dc), OBJ_DC);
}

TEST_F(KindDrawing, ACornerAnchorOfPositionTwoRunsAlongTheRightAndBottomSides)
{
    const CSize size = page->GetSize();
    // Lies 282 to 400 dots from the page's right and bottom edges, so the page's nearest corner is
    // the bottom right one. GetFixedCorner is checked before drawing, since the sides the strips
    // run along depend on it.
    auto* anchor = Add<CAnchorBlock>(BT_Anchor, CRect(size.cx - 400, size.cy - 400, size.cx - 282, size.cy - 282));
    anchor->SetAnchorStyle(AS_CornerMark);
    anchor->SetThickness(12);
    ASSERT_EQ(anchor->GetFixedCorner(), AC_BottomRight);
    view.SetZoom(rational::make(1, 4));
    // The whole page is drawn at a quarter, with ten spare pixels so that the probes near the far
    // corner stay inside the image.
    CCanvas canvas(size.cx / 4 + 10, size.cy / 4 + 10);
    Draw(anchor, canvas);
    CRect mark = anchor->GetBoundingRect();
    // The mark lies inside the block, half its own size in from each side. This is taken off in
    // layout units first and the result converted to pixels, so it is rounded once.
    mark.DeflateRect(anchor->GetMarkSize() / 2, anchor->GetMarkSize() / 2);
    view.LayoutToDeviceRect(mark);
    // Nearly black and not quite: the probes compare the exact colour, so plain black would fail.
    const QRgb dark = qRgb(4, 0, 0);
    // Three corners of the mark are on the right and bottom strips and are dark; the top left one
    // is on neither. The probe five pixels in from the bottom right corner is white, so the strips
    // are thinner than that and the mark is not a filled square.
    EXPECT_EQ(canvas.At(mark.right - 1, mark.bottom - 1), dark);
    EXPECT_EQ(canvas.At(mark.right - 1, mark.top), dark);
    EXPECT_EQ(canvas.At(mark.left, mark.bottom - 1), dark);
    EXPECT_EQ(canvas.At(mark.left, mark.top), White);
    EXPECT_EQ(canvas.At(mark.right - 5, mark.bottom - 5), White);
    EXPECT_EQ(canvas.At(mark.left - 1, mark.bottom - 1), White);
}

TEST_F(KindDrawing, TheTableDrawsItsGridAndAlignRulersStayOutOfPrint)
{
    auto* table = Add<CTableBlock>(BT_Table, CRect(100, 100, 700, 400));
    CCanvas canvas(800, 500);
    Draw(table, canvas);
    // Half the height of the table, which runs from 100 to 400, well away from its top and bottom
    // lines.
    const int mid = 250;
    EXPECT_TRUE(canvas.IsDark(100, mid));
    // The separators are offsets from the table's left or top side, not page coordinates, hence
    // the 100 added to each. Six pixels further on the line has to be over.
    for (int offset : table->GetSeparators(SD_Vertical)) {
        EXPECT_TRUE(canvas.IsDark(100 + offset, mid)) << offset;
        EXPECT_FALSE(canvas.IsDark(100 + offset + 6, mid)) << offset;
    }
    for (int offset : table->GetSeparators(SD_Horizontal)) {
        EXPECT_TRUE(canvas.IsDark(400, 100 + offset)) << offset;
    }

    // Drawing a ruler on screen needs the window's extent, because the ruler stops at the window's
    // edge, so the window is made before the presentation draws.
    view.window = layouttest::MakeWhiteWindow(800, 600);
    KV::CPtr<CAlignRulerBlock> ruler(new CAlignRulerBlock(page));
    ruler->SetOrientation(CAlignRulerBlock::O_Vertical);
    ruler->SetRegionRect(CRect(300, 0, 301, 1000));
    std::unique_ptr<CBoxPresentation> presentation(CreatePresentation(ruler.Ptr(), collection.get()));
    CCanvas printed(800, 600);
    presentation->Draw(printed.dc, true);
    // A printed ruler must leave no trace at all, so the whole image is compared with an untouched
    // canvas. The temporary canvas lives to the end of the full expression, long enough for the
    // reference Finish returns.
    EXPECT_EQ(printed.Finish(), CCanvas(800, 600).Finish());
    CCanvas shown(800, 600);
    presentation->Draw(shown.dc, false);
    // The ruler stands at x = 300 and its line is painted one pixel before that.
    EXPECT_EQ(shown.At(299, 1), qRgb(190, 80, 50));

    // Hit at exactly the tolerance, not one unit beyond.
    const CSize half = presentation->GetHandleHalfSize();
    const int p = ruler->GetPosition();
    EXPECT_TRUE(presentation->HitTest(CPoint(p + half.cx, 500), false));
    EXPECT_TRUE(presentation->HitTest(CPoint(p - half.cx, 500), false));
    EXPECT_FALSE(presentation->HitTest(CPoint(p + half.cx + 1, 500), true));
    EXPECT_FALSE(presentation->HitTest(CPoint(p - half.cx - 1, 500), true));
}

TEST_F(KindDrawing, EntryFieldTooltipsGiveTheirDimensions)
{
    auto* field = Add<CEntryFieldBaseBlock>(BT_EntryField, CRect(100, 100, 700, 200));
    const std::string expected =
        std::to_string(field->GetRowCount()) + " x " + std::to_string(field->GetCellsPerRow());
    EXPECT_EQ(Presentation(field)->GetToolTipText().ToUtf8(), expected);

    auto* decimal = Add<CDecimalEntryField>(BT_DecimalField, CRect(100, 300, 900, 400));
    decimal->SetDecimalPlaces(2);
    decimal->SetSeparator(u",");
    // Set after the decimal places and the separator, because the size for 8 cells is asked from
    // the field as it now stands. Eight cells are five whole digits, one separator and two
    // decimals, which gives the tooltip \"5,2\".
    decimal->SetRegionRect(CRect(CPoint(100, 300), decimal->GetCellsSize(1, 8)));
    ASSERT_EQ(decimal->GetCellsPerRow(), 8);
    EXPECT_EQ(Presentation(decimal)->GetToolTipText().ToUtf8(), "5,2");
    EXPECT_EQ(Presentation(decimal)->GetHintText().ToUtf8(),
        KV::SubstParam(KV::CMessage("MSG_VM_DECIMAL_FIELD_STATUSBAR_MESSAGE").UnicodeStr(), u"5", u"2").ToUtf8());

    auto* date = Add<CEntryFieldBaseBlock>(BT_DateField, CRect(100, 500, 900, 600));
    // A date field has no dimensions to tell and no direction to be stretched in, so it answers an
    // empty tooltip and refuses both ways of resizing.
    EXPECT_TRUE(Presentation(date)->GetToolTipText().IsEmpty());
    EXPECT_FALSE(Presentation(date)->CanResizeHorizontally());
    EXPECT_FALSE(Presentation(date)->CanResizeVertically());
}

TEST_F(KindDrawing, PicturesFitByTheirResolutionAndRecolourThroughTheRemapTable)
{
    // 600 by 300 pixels at 300 dpi are 2 by 1 inches. On a page of 200 dpi that makes 400 by 200
    // dots, and the block at (100, 100) therefore ends at (500, 300).
    QImage source(600, 300, QImage::Format_RGB32);
    source.fill(Qt::black);
    source.setDotsPerMeterX(11811); // 300 dpi
    source.setDotsPerMeterY(11811);
    const KV::CUnicodeString path = Path("picture.png");
    ASSERT_TRUE(source.save(path.ToQString(), "PNG"));
    auto* picture = Add<CPictureBlock>(BT_Picture, CRect(100, 100, 300, 300));
    page->SetResolution(200);
    // Set once more after the page's resolution has changed, so that the fitting starts from a
    // known place.
    picture->SetRegionRect(CRect(100, 100, 300, 300));
    picture->SetPictureFile(path, 0, true);
    ASSERT_TRUE(picture->GetPictureSupport().IsLoaded());
    Presentation(picture)->FitToContent(false, 0);
    EXPECT_EQ(picture->GetBoundingRect(), CRect(100, 100, 500, 300));

    auto* empty = Add<CPictureBlock>(BT_Picture, CRect(600, 100, 800, 300));
    // An unusual ground colour shows whether a block without a picture paints anything, even
    // white.
    CCanvas untouched(900, 400, qRgb(0x12, 0x34, 0x56));
    Presentation(empty)->Draw(untouched.dc, false);
    Presentation(empty)->Draw(untouched.dc, true);
    EXPECT_EQ(untouched.Finish(), CCanvas(900, 400, qRgb(0x12, 0x34, 0x56)).Finish());

    auto* presentation = dynamic_cast<CPicturePresentation*>(Presentation(picture));
    ASSERT_NE(presentation, nullptr);
    // The table is filled on request, so it has to be rebuilt before it is read.
    presentation->RebuildRemapTable();
    const auto& table = presentation->GetRemapTable();
    ASSERT_EQ(table.size(), 256u);
    const COLORREF colour = ColorToDeviceColor(DC_DeepDropout, page->GetColorSystem()->GetPalette(), nullptr);
    // A COLORREF keeps red in its lowest byte, while the table holds ARGB with blue there, so the
    // channels are put together one by one. RGB(255, 0, 0) is 0x000000FF as a COLORREF and has to
    // become 0xFFFF0000.
    const std::uint32_t target = 0xFF000000u | (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    EXPECT_EQ(table[0].oldColor.GetValue(), 0xFF000000u);
    EXPECT_EQ(table[0].newColor.GetValue(), target);
    EXPECT_EQ(table[255].oldColor.GetValue(), 0xFFFFFFFFu);
    EXPECT_EQ(table[255].newColor.GetValue(), 0xFFFFFFFFu);
    // The entries go evenly from the dropout colour at 0 to white at 255, so 128 lies halfway. A
    // red of 55 gives (55 + 255) / 2 = 155, with one unit left for rounding.
    const int red = static_cast<int>((table[128].newColor.GetValue() >> 16) & 0xFF);
    EXPECT_NEAR(red, (GetRValue(colour) + 255) / 2, 1);

    // Through the drawing surface: black, white and grey 128 pixels.
    QImage pixels(3, 1, QImage::Format_RGB32);
    pixels.setPixel(0, 0, qRgb(0, 0, 0));
    pixels.setPixel(1, 0, qRgb(255, 255, 255));
    pixels.setPixel(2, 0, qRgb(128, 128, 128));
    HBITMAP bitmap = WinQt::ImageToBitmap(pixels, false);
    CCanvas canvas(10, 10);
    {
        // The drawing objects live in a block of their own, so that they are gone before the
        // bitmap is deleted and the canvas is read.
        Gdiplus::Graphics graphics(canvas.dc);
        graphics.SetPageUnit(Gdiplus::UnitPixel);
        Gdiplus::Bitmap image(bitmap, nullptr);
        Gdiplus::ImageAttributes attributes;
        // The count has to match the table's length, which was asserted above to be 256.
        attributes.SetRemapTable(256, table.data());
        EXPECT_EQ(graphics.DrawImage(&image, Gdiplus::RectF(2, 2, 3, 1), 0, 0, 3, 1, Gdiplus::UnitPixel, &attributes),
            Gdiplus::Ok);
    }
    DeleteObject(bitmap);
    // The strip of three pixels was drawn at (2, 2) without scaling, so black, white and grey are
    // found at x = 2, 3 and 4.
    EXPECT_EQ(canvas.At(2, 2), qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour)));
    EXPECT_EQ(canvas.At(3, 2), White);
    EXPECT_NEAR(qRed(canvas.At(4, 2)), (GetRValue(colour) + 255) / 2, 1);
}

TEST_F(KindDrawing, AFieldMadeOnThePageGetsALinkedCaptionToItsLeft)
{
    auto* field = Add<CEntryFieldBaseBlock>(BT_EntryField, CRect(1000, 500, 1100, 560));
    // The caption is appended, so the count taken before Refit is also the caption's index
    // afterwards.
    const int before = page->GetBlocks()->GetCount();
    Presentation(field)->Refit(0);
    const CRect fieldRect = field->GetBoundingRect();
    EXPECT_EQ(fieldRect.Size(), field->GetOptimalSize());
    ASSERT_EQ(page->GetBlocks()->GetCount(), before + 1);
    auto* caption = dynamic_cast<CStaticTextBlock*>(page->GetBlocks()->GetAt(before));
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->GetText().Right(1).ToUtf8(), ":");
    const CRect captionRect = caption->GetBoundingRect();
    EXPECT_EQ(captionRect.right, fieldRect.left - page->MetricToDots(200));
    // The caption is centred on the field's height. Heights of 60 and 40 put it 10 below the
    // field's top; a taller caption would start above it.
    EXPECT_EQ(captionRect.top, fieldRect.top + (fieldRect.Height() - captionRect.Height()) / 2);
    const KV::CArray<CBlocksLink> links = page->GetLinks().GetLinksOf(field);
    ASSERT_EQ(links.Size(), 1);
    // The link has a direction: the field comes first and its caption second.
    EXPECT_EQ(links[0].GetFirstBlock(), static_cast<CBaseBlock*>(field));
    EXPECT_EQ(links[0].GetSecondBlock(), static_cast<CBaseBlock*>(caption));

    // Inside a table: no caption.
    auto* table = Add<CTableBlock>(BT_Table, CRect(100, 1000, 700, 1300));
    ASSERT_TRUE(table->SetCellNewBlock(0, 0, BT_EntryField, KV::CUnicodeString()));
    IBlock* cell = table->GetCellBlock(0, 0);
    ASSERT_NE(cell, nullptr);
    // Counted again, because the table was added after the first count, and so that just what
    // Refit does is measured.
    const int count = page->GetBlocks()->GetCount();
    Presentation(cell)->Refit(0);
    EXPECT_EQ(page->GetBlocks()->GetCount(), count);
}

TEST_F(KindDrawing, TableSeparatorsAreGrabbedWithinTheHandleAndMoveBetweenTheirNeighbours)
{
    auto* table = Add<CTableBlock>(BT_Table, CRect(100, 100, 700, 400));
    // The line width is given in metric units, and u below is the same width in dots. The limits
    // for moving a separator are built from it.
    table->SetLineWidth(50);
    table->AddSeparator(200, SD_Vertical);
    table->AddSeparator(400, SD_Vertical);
    const KV::CArray<int>& columns = table->GetSeparators(SD_Vertical);
    ASSERT_EQ(columns.Size(), 2);
    auto* presentation = dynamic_cast<CTablePresentation*>(Presentation(table));
    ASSERT_NE(presentation, nullptr);
    const CRect r = table->GetBoundingRect();
    const CSize half = presentation->GetHandleHalfSize();
    const int mid = (r.top + r.bottom) / 2;
    // Grabbing works on both sides of a separator and answers its index. The third probe lies past
    // the handle's reach, the fourth next to the table's top border, and the last one is right on
    // a separator but passes false; these three answer -1.
    EXPECT_EQ(presentation->FindSeparatorAt(CPoint(r.left + columns[1] + 2, mid), true), 1);
    EXPECT_EQ(presentation->FindSeparatorAt(CPoint(r.left + columns[0] - 2, mid), true), 0);
    EXPECT_EQ(presentation->FindSeparatorAt(CPoint(r.left + columns[0] + half.cx + 6, mid), true), -1);
    EXPECT_EQ(presentation->FindSeparatorAt(CPoint(r.left + columns[0], r.top + 1), true), -1);
    EXPECT_EQ(presentation->FindSeparatorAt(CPoint(r.left + columns[0], mid), false), -1);

    const int u = page->MetricToDots(50);
    CRect whole = r;
    // With no separator named, the range is the table less two and a half line widths on each
    // side. With u = 6 that is 12 + 3 = 15.
    whole.DeflateRect(2 * u + u / 2, 2 * u + u / 2);
    EXPECT_EQ(presentation->GetSeparatorMoveRange(-1, -1), whole);
    // A column separator may move up to two line widths from its neighbour: the first is limited
    // on the right by the second, the second on the left by the first. The outer limit and the
    // vertical extent stay those of the whole range.
    EXPECT_EQ(presentation->GetSeparatorMoveRange(0, -1),
        CRect(whole.left, whole.top, r.left + columns[1] - 2 * u, whole.bottom));
    EXPECT_EQ(presentation->GetSeparatorMoveRange(1, -1),
        CRect(r.left + columns[0] + 2 * u, whole.top, whole.right, whole.bottom));
    // There are two column separators, so index 2 is one past the last and is refused with an
    // exception.
    EXPECT_THROW(presentation->GetSeparatorMoveRange(2, -1), KV::CInternalException);
}

TEST_F(KindDrawing, TextAreasLieInsideTheHandlesAndSeparatorsTakeTheirDirectionFromTheDrag)
{
    auto* text = Add<CStaticTextBlock>(BT_StaticText, CRect(100, 100, 500, 300));
    CBoxPresentation* presentation = Presentation(text);
    const CSize half = presentation->GetHandleHalfSize();
    // The area is half-open, like a rectangle: the left and top limits belong to it, the right and
    // bottom ones do not. With a half handle of 4 it reaches in x from 104 to 495 for this block.
    EXPECT_TRUE(presentation->IsPointInTextArea(CPoint(100 + half.cx, 100 + half.cy)));
    EXPECT_FALSE(presentation->IsPointInTextArea(CPoint(100 + half.cx - 1, 200)));
    EXPECT_FALSE(presentation->IsPointInTextArea(CPoint(300, 300 - half.cy)));
    EXPECT_TRUE(presentation->IsPointInTextArea(CPoint(500 - half.cx - 1, 300 - half.cy - 1)));

    // 20 wide and 100 high, as a drag downwards would leave it. Refit takes the direction from the
    // longer side, narrows the other to the minimum and keeps the length; after that just the
    // length can be resized.
    auto* separator = Add<CSeparatorBlock>(BT_Separator, CRect(100, 400, 120, 500));
    Presentation(separator)->Refit(0);
    EXPECT_EQ(separator->GetDirection(), SD_Vertical);
    EXPECT_EQ(separator->GetBoundingRect().Width(), separator->GetMinSize().cx);
    EXPECT_EQ(separator->GetBoundingRect().Height(), 100);
    EXPECT_TRUE(Presentation(separator)->CanResizeVertically());
    EXPECT_FALSE(Presentation(separator)->CanResizeHorizontally());
}

TEST_F(KindDrawing, APictureDrawsItsVisiblePartAndHidesOrRecoloursByTheColourMode)
{
    QImage source(40, 20, QImage::Format_RGB32);
    source.fill(Qt::black);
    const KV::CUnicodeString path = Path("black.png");
    ASSERT_TRUE(source.save(path.ToQString(), "PNG"));
    auto* picture = Add<CPictureBlock>(BT_Picture, CRect(10, 10, 90, 50));
    // In this mode the picture is stretched over the block, so the 40 by 20 file fills the 80 by
    // 40 region.
    picture->SetSizeMode(1);
    picture->SetPictureFile(path, 0, true);
    ASSERT_TRUE(picture->GetPictureSupport().IsLoaded());
    view.window = layouttest::MakeWhiteWindow(200, 100);
    CRect target;
    CRect from;
    // The block itself tells where the picture goes and which part of the file is shown, so the
    // probes sit on the edges of the target. Its right and bottom sides are exclusive:
    // target.right is already ground.
    picture->CalcPictureRect(picture->GetBoundingRect(), target, from);
    CCanvas canvas(200, 100);
    Presentation(picture)->Draw(canvas.dc, false);
    EXPECT_EQ(canvas.At(target.left, target.top), Black);
    EXPECT_EQ(canvas.At(target.right - 1, target.bottom - 1), Black);
    EXPECT_EQ(canvas.At(target.right, target.top), White);
    EXPECT_EQ(canvas.At(target.left - 1, target.top), White);

    // Printing: the same placement, in one band.
    CCanvas printed(200, 100);
    Presentation(picture)->Draw(printed.dc, true);
    EXPECT_EQ(printed.At(target.left, target.top), Black);
    EXPECT_EQ(printed.At(target.right, target.top), White);

    CColorSystem* system = page->GetColorSystem();
    {
        // Everything but black drawn, and no recolouring: hidden (white).
        CColorPaletteOverride noBlack(system, PV_NoBlack);
        // The dark grey ground tells a picture hidden under white from one that was not drawn at
        // all; beyond the target the ground has to remain.
        CCanvas hidden(200, 100, qRgb(9, 9, 9));
        Presentation(picture)->Draw(hidden.dc, false);
        EXPECT_EQ(hidden.At(target.left, target.top), White);
        EXPECT_EQ(hidden.At(target.right, target.top), qRgb(9, 9, 9));
    }
    // Recoloured in a dropout palette: black becomes the deep dropout colour.
    picture->SetDisplayFlag(true);
    system->SetMode(CM_Red);
    // The colour mode has to bring a palette other than the grey one, so that the colour read next
    // is a real dropout colour.
    ASSERT_NE(system->GetPalette().Palette, CP_Grey);
    const COLORREF deep = ColorToDeviceColor(DC_DeepDropout, system->GetPalette(), nullptr);
    CCanvas recoloured(200, 100);
    Presentation(picture)->Draw(recoloured.dc, false);
    EXPECT_EQ(recoloured.At(target.left + 3, target.top + 3), qRgb(GetRValue(deep), GetGValue(deep), GetBValue(deep)));
    {
        // The override lasts until the end of this block. With black alone being drawn, the
        // recoloured picture belongs to what is left out, and its place stays white.
        CColorPaletteOverride blackOnly(system, PV_BlackOnly);
        CCanvas hidden(200, 100);
        Presentation(picture)->Draw(hidden.dc, false);
        EXPECT_EQ(hidden.At(target.left + 3, target.top + 3), White);
    }
}

// A printed picture of each colour type, placed at its own size, holds the
// file's pixels exactly.
TEST_F(KindDrawing, APrintedPictureOfEachColourTypeHoldsItsPixels)
{
    struct Case {
        const char* name;
        QImage::Format format;
        int colorType;
    } cases[] = {
        {"colour", QImage::Format_RGB32, Image::CT_Color},
        {"grey", QImage::Format_Grayscale8, Image::CT_Gray},
        {"black and white", QImage::Format_Mono, Image::CT_BlackWhite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage drawn(37, 23, QImage::Format_RGB32);
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                // Black diagonals between changing colours, so a shift by a single pixel or a
                // swapped channel changes many pixels. The products stay within a byte: 36 * 7 =
                // 252 and 22 * 11 = 242.
                drawn.setPixel(x, y, (x + y) % 3 == 0 ? qRgb(0, 0, 0) : qRgb(x * 7, y * 11, (x * y) % 256));
            }
        }
        // The threshold turns each pixel black or white by itself, without spreading an error to
        // its neighbours. The expected image is made from the converted one, so it holds just what
        // the file can hold.
        const QImage source = drawn.convertToFormat(c.format, Qt::ThresholdDither);
        const KV::CUnicodeString path = Path("pixels.png");
        ASSERT_TRUE(source.save(path.ToQString(), "PNG"));
        // The block has exactly the file's size in pixels, so the stretching mode copies one to
        // one.
        auto* picture = Add<CPictureBlock>(BT_Picture, CRect(10, 10, 10 + source.width(), 10 + source.height()));
        picture->SetSizeMode(1);
        picture->SetPictureFile(path, 0, true);
        ASSERT_TRUE(picture->GetPictureSupport().IsLoaded());
        // Makes sure the library kept the colour type of the file; otherwise the three cases could
        // all run through the same path.
        ASSERT_EQ(picture->GetPictureSupport().GetImage()->GetColorType(), c.colorType);
        CCanvas printed(60, 40, qRgb(9, 9, 9));
        Presentation(picture)->Draw(printed.dc, true);
        const QImage expected = source.convertToFormat(QImage::Format_RGB32);
        // Counting the differences reports a broken picture as one failure and not as up to 37 *
        // 23 = 851 of them.
        int differing = 0;
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                differing += printed.At(10 + x, 10 + y) != (expected.pixel(x, y) | 0xFF000000u) ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
        // The pixels just left and right of the picture keep the ground, so nothing is painted
        // beyond its place.
        EXPECT_EQ(printed.At(9, 10), qRgb(9, 9, 9));
        EXPECT_EQ(printed.At(10 + source.width(), 10 + source.height() - 1), qRgb(9, 9, 9));
    }
}

// A printed picture scaled into its place, cropped or whole, of each colour
// type and colour mode, has the pixels of the library's crop and scale drawn
// through the picture surface (recoloured through the remap table, or hidden).
TEST_F(KindDrawing, APrintedPictureScaledIntoItsPlaceHasThePixelsOfTheLibrarysScale)
{
    // The four ways a picture can come out. In the third the picture is marked for recolouring but
    // drawn in its own colours, and in the last its place is just filled with white.
    enum Mode { Plain, Recoloured, RecolouredWithoutTable, Hidden };
    struct Case {
        const char* name;
        QImage::Format format;
        int sizeMode;
        CRect block;
        Mode mode;
    } cases[] = {
        {"colour, zoomed whole", QImage::Format_RGB32, 2, CRect(10, 10, 210, 110), Plain},
        {"colour, clipped", QImage::Format_RGB32, 0, CRect(10, 10, 110, 70), Plain},
        {"colour, stretched", QImage::Format_RGB32, 1, CRect(10, 10, 170, 150), Plain},
        {"grey, zoomed whole", QImage::Format_Grayscale8, 2, CRect(10, 10, 210, 110), Plain},
        {"grey, clipped", QImage::Format_Grayscale8, 0, CRect(10, 10, 110, 70), Plain},
        {"black and white, zoomed", QImage::Format_Mono, 2, CRect(10, 10, 210, 110), Plain},
        {"black and white, clipped", QImage::Format_Mono, 0, CRect(10, 10, 110, 70), Plain},
        {"grey, recoloured", QImage::Format_Grayscale8, 2, CRect(10, 10, 210, 110), Recoloured},
        {"colour, recoloured", QImage::Format_RGB32, 0, CRect(10, 10, 110, 70), Recoloured},
        {"grey, recolour without black", QImage::Format_Grayscale8, 2, CRect(10, 10, 210, 110),
            RecolouredWithoutTable},
        {"colour, hidden", QImage::Format_RGB32, 2, CRect(10, 10, 210, 110), Hidden},
    };
    CColorSystem* system = page->GetColorSystem();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage drawn(64, 40, QImage::Format_RGB32);
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                drawn.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y * 5 + 60) % 256, (y * 29 + x * 3) % 256));
            }
        }
        QImage source = drawn.convertToFormat(c.format, Qt::ThresholdDither);
        source.setDotsPerMeterX(3780); // 96 dpi: enlarged on the page
        source.setDotsPerMeterY(3780);
        const KV::CUnicodeString path = Path("scaled.png");
        ASSERT_TRUE(source.save(path.ToQString(), "PNG"));
        auto* picture = Add<CPictureBlock>(BT_Picture, c.block);
        picture->SetSizeMode(c.sizeMode);
        picture->SetPictureFile(path, 0, true);
        ASSERT_TRUE(picture->GetPictureSupport().IsLoaded());
        const bool recolour = c.mode == Recoloured || c.mode == RecolouredWithoutTable;
        picture->SetDisplayFlag(recolour);
        // The red mode is not set back afterwards, so the cases after the first recoloured one run
        // in it too. The plain cases stand ahead of it in the table and have to stay there.
        if (recolour) {
            system->SetMode(CM_Red);
        }
        // The same palette variant serves two cases, and the display flag makes the difference:
        // with the flag the picture is drawn without the table, without it the picture is hidden.
        const int variant = c.mode == RecolouredWithoutTable ? PV_NoBlack : (c.mode == Hidden ? PV_NoBlack : PV_AllDrawn);
        CColorPaletteOverride palette(system, variant);
        CRect target;
        CRect from;
        picture->CalcPictureRect(picture->GetBoundingRect(), target, from);
        // The target comes in layout units and is turned into pixels; from stays in pixels of the
        // file.
        view.LayoutToDeviceRect(target);
        if (c.sizeMode == 0) {
            EXPECT_LT(from.Width(), source.width()) << "a clipped picture shows a crop";
        }

        CCanvas printed(260, 180, qRgb(9, 9, 9));
        Presentation(picture)->Draw(printed.dc, true);

        // The library's road: crop and scale, the picture's lines widened
        // to 32 bits, drawn into the target.
        CCanvas expected(260, 180, qRgb(9, 9, 9));
        // The larger ratio is taken for both axes, so that the scaled picture is not too small on
        // either. For 64 by 40 into 160 by 140 the ratios are 2.5 and 3.5, and 3.5 is used;
        // drawing into the target then squeezes the width.
        const rational scale =
            KV::Max(rational::make(target.Width(), from.Width()), rational::make(target.Height(), from.Height()));
        auto modification = KV::CreateObject<Image::IImageModification>(u"Image.ImageModification");
        KV::CArray<CRect> crop;
        // The crop is applied in file pixels together with the scale, so a clipped picture is cut
        // before it is enlarged and no colour from outside the crop reaches its edge.
        crop.Add(from);
        modification->SetCrop(crop);
        modification->SetScale(scale);
        const KV::CPtr<Image::IImage> scaled = modification->Apply(picture->GetPictureSupport().GetImage().Ptr());
        const CRect place = target;
        if (c.mode == Hidden) {
            FillRect(expected.dc, &place, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        } else {
            const Gdiplus::Bitmap band(Image::ToQImage(scaled.Ptr()).convertToFormat(QImage::Format_ARGB32));
            Gdiplus::Graphics graphics(expected.dc);
            graphics.SetPageUnit(Gdiplus::UnitPixel);
            Gdiplus::ImageAttributes attributes;
            auto* presentation = dynamic_cast<CPicturePresentation*>(Presentation(picture));
            ASSERT_NE(presentation, nullptr);
            presentation->RebuildRemapTable();
            if (c.mode == Recoloured) {
                // In the mode without the table the attributes are still handed to DrawImage, but
                // empty, and so change no colour.
                attributes.SetRemapTable(256, presentation->GetRemapTable().data());
            }
            const auto w = static_cast<float>(scaled->GetWidth());
            const auto h = static_cast<float>(scaled->GetHeight());
            EXPECT_EQ(graphics.DrawImage(&band,
                          Gdiplus::RectF(static_cast<float>(place.left), static_cast<float>(place.top),
                              static_cast<float>(place.Width()), static_cast<float>(place.Height())),
                          0, 0, w, h, Gdiplus::UnitPixel, recolour ? &attributes : nullptr),
                Gdiplus::Ok);
        }
        const QImage& want = expected.Finish();
        const QImage& got = printed.Finish();
        int differing = 0;
        for (int y = 0; y < got.height(); ++y) {
            for (int x = 0; x < got.width(); ++x) {
                // The exclusive or leaves a bit wherever the two pixels differ, and the mask drops
                // the top byte, which carries no colour in this format. The whole canvas is
                // compared, ground included.
                differing += ((got.pixel(x, y) ^ want.pixel(x, y)) & 0xFFFFFF) != 0 ? 1 : 0;
            }
        }
        EXPECT_EQ(differing, 0);
        // The picture reached its place: not all of it is the canvas's colour.
        EXPECT_NE(got.pixel(target.left + 2, target.top + 2) & 0xFFFFFF, qRgb(9, 9, 9) & 0xFFFFFF);
    }
}

// A picture's transparency lets the ground show through, on screen and in
// print, for every kind of PNG that carries one: a third of the picture is
// transparent, a third half transparent, a third opaque. At its own size and
// enlarged, where the opacity is scaled with the colours.
TEST_F(KindDrawing, APictureWithTransparencyShowsTheGroundThroughIt)
{
    using testsupport::CPngSpec;
    const QRgb ground = qRgb(0, 160, 0);
    // The opaque colour and the half-transparent one, each as it shows.
    const auto over = [&](QRgb colour, double alpha) {
        // The usual blend of colour and ground, rounded. Blue at 128 / 255 over a green of 160
        // gives green 160 * 0.498 = 80 and blue 255 * 0.502 = 128.
        const auto mix = [&](int c, int g) { return static_cast<int>(std::lround(c * alpha + g * (1 - alpha))); };
        return qRgb(mix(qRed(colour), qRed(ground)), mix(qGreen(colour), qGreen(ground)), mix(qBlue(colour), qBlue(ground)));
    };
    // The pictures are 30 pixels wide, so x / 10 is 0, 1 or 2: the transparent, the half
    // transparent and the opaque third.
    const auto third = [](int x) { return x / 10; };
    struct Case {
        const char* name;
        CPngSpec png;
        QRgb opaque;
        QRgb half;
    };
    // Each case stores the same three thirds in another kind of PNG. The palette case lists
    // opacities for two of its three entries; PNG takes an entry without one as opaque.
    const Case cases[] = {
        {"8-bit RGBA",
            testsupport::PngSpec(30, 10, testsupport::PNG_Rgba, 8,
                [&](int x, int) {
                    return std::vector<std::vector<int>>{{0, 0, 0, 0}, {0, 0, 255, 128}, {255, 0, 0, 255}}[third(x)];
                }),
            qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"16-bit RGBA",
            testsupport::PngSpec(30, 10, testsupport::PNG_Rgba, 16,
                [&](int x, int) {
                    // The 16-bit values are the 8-bit ones times 257: 32896 is 128 * 257 and 65535
                    // is 255 * 257, so the same blend is expected.
                    return std::vector<std::vector<int>>{
                        {0, 0, 0, 0}, {0, 0, 65535, 32896}, {65535, 0, 0, 65535}}[third(x)];
                }),
            qRgb(255, 0, 0), qRgb(0, 0, 255)},
        {"grey with alpha",
            testsupport::PngSpec(30, 10, testsupport::PNG_GreyAlpha, 8,
                [&](int x, int) { return std::vector<std::vector<int>>{{0, 0}, {0, 128}, {0, 255}}[third(x)]; }),
            qRgb(0, 0, 0), qRgb(0, 0, 0)},
        {"palette with transparent entries",
            testsupport::PngSpec(30, 10, testsupport::PNG_Palette, 8, [&](int x, int) { return std::vector<int>{third(x)}; },
                {0x000000, 0x0000FF, 0xFF0000}, {0, 128}),
            qRgb(255, 0, 0), qRgb(0, 0, 255)},
    };
    view.window = layouttest::MakeWhiteWindow(200, 100);
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::WritePng(Path("alpha.png").ToQString(), c.png));
        for (const int enlarged : {1, 2}) {
            auto* picture = Add<CPictureBlock>(BT_Picture, CRect(10, 10, 10 + 30 * enlarged, 10 + 10 * enlarged));
            picture->SetSizeMode(1);
            picture->SetPictureFile(Path("alpha.png"), 0, true);
            ASSERT_TRUE(picture->GetPictureSupport().IsLoaded());
            for (const bool printing : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (printing ? ", printed" : ", on screen") + " at "
                    + std::to_string(enlarged) + " times its size");
                CCanvas canvas(200, 100, ground);
                Presentation(picture)->Draw(canvas.dc, printing);
                // Takes a column of the picture and probes its middle row on the canvas. The
                // columns used are 5, 15 and 25, the middles of the thirds, away from the borders
                // where enlarging mixes neighbours. At twice the size column 15 lies at 10 + 30 =
                // 40.
                const auto at = [&](int pictureX) {
                    return canvas.At(10 + pictureX * enlarged, 10 + 5 * enlarged);
                };
                // Up to three units per channel are allowed for rounding in the blending and
                // scaling. The transparent third gets no such allowance: there the ground must be
                // unchanged.
                const auto near = [](QRgb a, QRgb b) {
                    return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3
                        && std::abs(qBlue(a) - qBlue(b)) <= 3;
                };
                EXPECT_EQ(at(5), ground);
                EXPECT_PRED2(near, at(15), over(c.half, 128.0 / 255));
                EXPECT_PRED2(near, at(25), c.opaque);
            }
        }
    }
}

TEST_F(KindDrawing, APageOfEveryKindRendersAtTwoZooms)
{
    auto* checkmark = Add<CCheckmarkBlock>(BT_Checkmark, CRect(100, 100, 700, 200));
    checkmark->SetCaption(u"Married");
    checkmark->SetChecked(true);
    Add<IBlock>(BT_StaticText, CRect(100, 250, 900, 350));
    Add<IBlock>(BT_EntryField, CRect(100, 400, 900, 500));
    Add<IBlock>(BT_DateField, CRect(100, 550, 900, 650));
    Add<IBlock>(BT_DecimalField, CRect(100, 700, 900, 800));
    auto* frame = Add<CFrameBlock>(BT_Frame, CRect(1000, 100, 1600, 500));
    frame->SetCornerStyle(CS_Radius);
    frame->SetCornerRadius(300);
    Add<IBlock>(BT_Separator, CRect(1000, 600, 1600, 610));
    Add<IBlock>(BT_Barcode, CRect(100, 900, 900, 1200));
    Add<IBlock>(BT_Identifier, CRect(1000, 900, 1565, 1115));
    auto* anchor = Add<CAnchorBlock>(BT_Anchor, CRect(1700, 100, 1818, 218));
    anchor->SetAnchorStyle(AS_CornerMark);
    Add<IBlock>(BT_Table, CRect(100, 1300, 900, 1700));
    Add<IBlock>(BT_Group, CRect(1000, 1300, 1600, 1700));
    view.window = layouttest::MakeWhiteWindow(1000, 1000);
    // The ruler is not one of the page's blocks, so it is missing from the collection and is drawn
    // through a presentation of its own.
    KV::CPtr<CAlignRulerBlock> ruler(new CAlignRulerBlock(page));
    ruler->SetOrientation(CAlignRulerBlock::O_Horizontal);
    ruler->SetRegionRect(CRect(0, 1800, 1900, 1801));
    std::unique_ptr<CBoxPresentation> rulerPresentation(CreatePresentation(ruler.Ptr(), collection.get()));
    // Takes the rectangle by value, so the caller's layout rectangle stays as it is and a
    // converted copy comes back.
    const auto device = [&](CRect rect) {
        view.LayoutToDeviceRect(rect);
        return rect;
    };
    for (const rational& zoom : {rational::make(1, 2), rational::make(1, 4)}) {
        SCOPED_TRACE(zoom.Denominator());
        // The same presentations serve both zooms, so anything they keep from the first pass has
        // to hold or be renewed for the second.
        view.SetZoom(zoom);
        for (bool printing : {true, false}) {
            CCanvas pass(1000, 1000);
            rulerPresentation->Draw(pass.dc, printing);
            const CRect line = device(ruler->GetBoundingRect());
            EXPECT_EQ(pass.At(line.left + 1, line.top - 1), printing ? White : qRgb(190, 80, 50));
        }
        CCanvas canvas(1000, 1000);
        // All the backgrounds are drawn before the first body, so that no block's background
        // covers what a neighbour has drawn.
        for (int i = 0; i < collection->GetCount(); ++i) {
            collection->GetAt(i)->DrawBackground(canvas.dc);
        }
        for (int i = 0; i < collection->GetCount(); ++i) {
            EXPECT_NO_THROW(collection->GetAt(i)->Draw(canvas.dc, false));
        }
        // The anchor's corner strips, the frame's rounded corner, the
        // checkmark's box.
        CRect mark = anchor->GetBoundingRect();
        mark.DeflateRect(anchor->GetMarkSize() / 2, anchor->GetMarkSize() / 2);
        mark = device(mark);
        // This anchor is near the page's top right corner, so its strips run along the top and the
        // right, and the bottom left corner of the mark stays white.
        EXPECT_EQ(canvas.At(mark.right - 1, mark.top), qRgb(4, 0, 0));
        EXPECT_EQ(canvas.At(mark.left, mark.bottom - 1), White);
        const CRect frameRect = device(frame->GetBoundingRect());
        // The frame's radius leaves the very corner of its rectangle white, while the middle of
        // the top side is on the line.
        EXPECT_EQ(canvas.At(frameRect.left, frameRect.top), White);
        EXPECT_TRUE(canvas.IsDark((frameRect.left + frameRect.right) / 2, frameRect.top));
        CRect box;
        CRect captionRect;
        checkmark->GetBoxAndCaptionRects(box, captionRect);
        box = device(box);
        EXPECT_TRUE(canvas.IsDark(box.left, (box.top + box.bottom) / 2));
        const QImage& image = canvas.Finish();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            }
        }
        // A loose lower limit that catches a page that came out nearly blank; the exact places are
        // probed above.
        EXPECT_GT(dark, 1000);
        const QString name = QStringLiteral("page-zoom-1-%1.png").arg(zoom.Denominator());
        EXPECT_TRUE(image.save(Path(name.toUtf8().constData()).ToQString(), "PNG"));
        // For a look by eye: VELMORA_RENDER_DIR keeps a copy.
        if (qEnvironmentVariableIsSet("VELMORA_RENDER_DIR")) {
            image.save(qEnvironmentVariable("VELMORA_RENDER_DIR") + QLatin1Char('/') + name, "PNG");
        }
    }
}

} // namespace

// A static text keeps its layout from one paint to the next by a key of
// everything the layout reads. After each edit, whatever road it takes, the
// kept presentation draws the pixels a new presentation draws; every edit of
// a layout input changes the key (so leaving the input out of the key would
// draw the old layout), and the zoom, which only drawing reads, does not.
TEST_F(KindDrawing, AStaticTextKeptBetweenPaintsDrawsWhatANewPresentationDrawsAfterEachEdit)
{
    using CEdit = std::function<void(CStaticTextBlock&, CFormatedText&)>;
    struct CCase {
        const char* name;
        // Whether the edit has to change the layout key. It is true for all cases but the zoom,
        // which is applied in drawing.
        bool layoutInput;
        CEdit edit;
        // Whether the pixels change: in the form's black-and-white mode red
        // and black characters are drawn alike.
        bool visible = true;
    };
    // The return type is spelled out as a reference; a plain lambda would return a copy of the
    // character list.
    const auto chars = [](CFormatedText& text) -> const CFormatedChars& {
        return text.GetParagraphs()[0]->GetChars();
    };
    // Reaches the format object of the first character and casts its constness away, to change a
    // colour inside the shared object. The other character edits go through ChangeCharFormats.
    const auto redFormat = [](CFormatedText& text) {
        return const_cast<CCharFormatInfoImpl*>(text.GetParagraphs()[0]->GetChars()[0]->GetCharFormat());
    };
    const CCase cases[] = {
        {"a character typed", true,
            [](CStaticTextBlock&, CFormatedText& text) {
                text.GetParagraphs()[0]->InsertChar(new CFormatedChar(u'W'), 3);
            }},
        {"a character deleted", true,
            [](CStaticTextBlock&, CFormatedText& text) { text.GetParagraphs()[0]->DeleteChars(1, 1); }},
        {"the size of the characters", true,
            [&](CStaticTextBlock&, CFormatedText& text) {
                ChangeCharFormats(chars(text), [](CCharFormatInfoImpl& format) { format.SetFontSize(20); });
            }},
        {"the face", true,
            [&](CStaticTextBlock&, CFormatedText& text) {
                ChangeCharFormats(
                    chars(text), [](CCharFormatInfoImpl& format) { format.SetFontName(u"DejaVu Sans Mono"); });
            }},
        {"bold", true,
            [&](CStaticTextBlock&, CFormatedText& text) {
                ChangeCharFormats(chars(text), [](CCharFormatInfoImpl& format) { format.SetBold(true); });
            }},
        {"the width scale", true,
            [&](CStaticTextBlock&, CFormatedText& text) {
                ChangeCharFormats(chars(text), [](CCharFormatInfoImpl& format) { format.SetScale(200); });
            }},
        {"the spacing", true,
            [&](CStaticTextBlock&, CFormatedText& text) {
                ChangeCharFormats(chars(text), [](CCharFormatInfoImpl& format) { format.SetSpacing(800); });
            }},
        {"the raising", true,
            [&](CStaticTextBlock&, CFormatedText& text) {
                ChangeCharFormats(chars(text), [](CCharFormatInfoImpl& format) { format.SetRaising(800); });
            }},
        // The colour of a shared format is the one value changed in place:
        // the red characters join their black neighbours into one item.
        {"the colour of a shared format, in place", true,
            [&](CStaticTextBlock&, CFormatedText& text) { redFormat(text)->GetColor()->SetRgbColor(RGB(0, 0, 0)); },
            false},
        {"a paragraph's alignment", true,
            [](CStaticTextBlock&, CFormatedText& text) {
                text.GetParagraphs()[0]->GetParagraphFormat()->SetAlignment(PA_Right);
            }},
        {"a paragraph's line spacing", true,
            [](CStaticTextBlock&, CFormatedText& text) {
                text.GetParagraphs()[0]->GetParagraphFormat()->SetLineSpacing(3.0);
            }},
        {"a paragraph's indentation", true,
            [](CStaticTextBlock&, CFormatedText& text) {
                text.GetParagraphs()[0]->GetParagraphFormat()->SetLeftIndentation(2000);
            }},
        {"one line only", true,
            [](CStaticTextBlock&, CFormatedText& text) { text.GetTextFormat()->SetMultiline(false); }},
        {"the orientation", true,
            [](CStaticTextBlock&, CFormatedText& text) { text.GetTextFormat()->SetOrientation(TO_TopToBottom); }},
        {"the vertical alignment", true,
            [](CStaticTextBlock&, CFormatedText& text) { text.GetTextFormat()->SetVerticalAlignment(TVA_Bottom); }},
        {"the box narrowed", true,
            [](CStaticTextBlock& block, CFormatedText&) { block.SetRegionRect(CRect(100, 100, 400, 500)); }},
        {"the zoom", false, [this](CStaticTextBlock&, CFormatedText&) { view.SetZoom(rational::make(1, 4)); }},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Set again for each case, since one of the edits changes the zoom.
        view.SetZoom(rational::make(1, 2));
        // Blocks of earlier cases stay on the page in the same place, but just the presentation of
        // this one is drawn, so they do not show.
        auto* block = Add<CStaticTextBlock>(BT_StaticText, CRect(100, 100, 900, 500));
        block->SetText(u"AVAWAVA wave\rthe second paragraph");
        CFormatedText& text = *block->GetFormatedText();
        text.GetTextFormat()->SetMultiline(true);
        CFormatedChars red;
        // The first two characters become red, so the first paragraph starts with a change of
        // colour. The case that turns the shared format black again needs this border between the
        // characters.
        red.Add(chars(text)[0]);
        red.Add(chars(text)[1]);
        ChangeCharFormats(red, [](CCharFormatInfoImpl& format) { format.GetColor()->SetRgbColor(RGB(255, 0, 0)); });
        // Built from the text, the resolution and the block's region as they are at the time of
        // the call, so it has to be called once before the edit and once after.
        const auto key = [&] {
            std::u16string value;
            AppendTextLayoutKey(text, page->GetResolution(), RegionFromRect(block->GetBoundingRect()), value);
            return value;
        };
        CCanvas before(1000, 1000);
        // This first paint gives the presentation a layout to keep. Without it there would be
        // nothing outdated to draw after the edit.
        Draw(block, before);
        const std::u16string keyBefore = key();
        test.edit(*block, text);
        EXPECT_EQ(key() != keyBefore, test.layoutInput);
        CCanvas kept(1000, 1000);
        Draw(block, kept);
        // A second collection over the same blocks and view has painted nothing yet, so its
        // presentation has to lay the text out from the start.
        CFormPresentations fresh(page->GetBlocks(), &view);
        CCanvas made(1000, 1000);
        fresh.FindPresentation(block)->DrawBackground(made.dc);
        fresh.FindPresentation(block)->Draw(made.dc, false);
        EXPECT_TRUE(kept.Finish() == made.Finish());
        // Shows that the edit reached the pixels. If it did not, an outdated layout would look
        // just like a new one and the comparison above would prove nothing.
        EXPECT_EQ(kept.Finish() != before.Finish(), test.visible) << "the edit shows";
    }
}

// Undoing an edit brings the text back to what it was, and the kept layout
// follows it there and back.
TEST_F(KindDrawing, AStaticTextKeptBetweenPaintsFollowsUndoAndRedo)
{
    view.SetZoom(rational::make(1, 2));
    auto* block = Add<CStaticTextBlock>(BT_StaticText, CRect(100, 100, 900, 500));
    block->SetText(u"Wave");
    // Empties the stack after the text is set, so the single Undo below takes back the typed
    // character and nothing else.
    Stack()->Clear();
    const auto drawn = [&](CBoxPresentation* presentation) {
        CCanvas canvas(1000, 1000);
        presentation->DrawBackground(canvas.dc);
        presentation->Draw(canvas.dc, false);
        // A deep copy, because the canvas and its image end with this call.
        return canvas.Finish().copy();
    };
    const QImage original = drawn(Presentation(block));
    block->GetFormatedText()->GetParagraphs()[0]->InsertChar(new CFormatedChar(u'W'), 0);
    const QImage typed = drawn(Presentation(block));
    // The typed character has to show, or the comparisons after Undo and Redo could not tell the
    // two states apart.
    EXPECT_FALSE(typed == original);
    ASSERT_TRUE(Stack()->CanUndo());
    Stack()->Undo();
    EXPECT_TRUE(drawn(Presentation(block)) == original);
    Stack()->Redo();
    EXPECT_TRUE(drawn(Presentation(block)) == typed);
    // After Redo a new presentation draws the same, so the kept layout is right and not just equal
    // to its own earlier one.
    CFormPresentations fresh(page->GetBlocks(), &view);
    EXPECT_TRUE(drawn(fresh.FindPresentation(block)) == typed);
}

TEST_F(KindDrawing, AStaticTextFitsToItsTextWithoutAViewAndStaysInsideThePage)
{
    // A new form's title starts 10 x 10 dots and takes its text's size.
    auto* title = Add<CStaticTextBlock>(BT_StaticText, CRect(100, 100, 110, 110));
    title->SetText(u"Application for a permit");
    title->SetFontSize(24);
    // Set before the fitting: on a single line the width has to take in the whole text.
    title->GetFormatedText()->GetTextFormat()->SetMultiline(false);
    FitStaticTextToContent(title);
    const CRect fitted = title->GetBoundingRect();
    EXPECT_EQ(fitted.TopLeft(), CPoint(100, 100));
    // At 300 dpi 24 points are 24 / 72 * 300 = 100 dots, so one line is expected between 50 and
    // 200 high. The limits are wide because the exact size depends on the font.
    EXPECT_GT(fitted.Width(), 400) << "24 points of two dozen characters at 300 dpi";
    EXPECT_GT(fitted.Height(), 50);
    EXPECT_LT(fitted.Height(), 200) << "one line";

    // Near the right edge the fitted text is moved back inside the page.
    const CSize pageSize = page->GetSize();
    // Starts 20 dots from the page's right edge, so the fitted text would run far beyond it if it
    // kept its left side.
    auto* edge = Add<CStaticTextBlock>(BT_StaticText, CRect(pageSize.cx - 20, 100, pageSize.cx - 10, 110));
    edge->SetText(u"Application for a permit");
    edge->SetFontSize(24);
    edge->GetFormatedText()->GetTextFormat()->SetMultiline(false);
    FitStaticTextToContent(edge);
    EXPECT_LE(edge->GetBoundingRect().right, pageSize.cx);
    // The same text and size as the title, so an equal width shows that the text was moved and not
    // cut down.
    EXPECT_EQ(edge->GetBoundingRect().Width(), fitted.Width());
}

TEST_F(KindDrawing, AnAlignRulerEndsAtThePagesEdgeOrTheWindowsWhicheverComesFirst)
{
    view.window = layouttest::MakeWhiteWindow(1000, 1000);
    const QRgb rulerColour = qRgb(190, 80, 50);
    struct CCase {
        int orientation;
        rational zoom;
    } cases[] = {
        // The page (2480 by 3507 dots) ends inside the window at a quarter,
        // goes past it at a half.
        {CAlignRulerBlock::O_Horizontal, rational::make(1, 4)},
        {CAlignRulerBlock::O_Vertical, rational::make(1, 4)},
        {CAlignRulerBlock::O_Horizontal, rational::make(1, 2)},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.orientation * 10 + c.zoom.Denominator());
        view.SetZoom(c.zoom);
        KV::CPtr<CAlignRulerBlock> ruler(new CAlignRulerBlock(page));
        ruler->SetOrientation(c.orientation);
        const bool vertical = c.orientation == CAlignRulerBlock::O_Vertical;
        // One unit thick and as long as the page, so its end on screen is set by the page or by
        // the window and not by its own rectangle.
        ruler->SetRegionRect(vertical ? CRect(600, 0, 601, 3507) : CRect(0, 600, 2480, 601));
        std::unique_ptr<CBoxPresentation> shown(CreatePresentation(ruler.Ptr(), collection.get()));
        CCanvas canvas(1000, 1000);
        shown->Draw(canvas.dc, false);
        CRect pageRect(0, 0, 2480, 3507);
        view.LayoutToDeviceRect(pageRect);
        CRect line = ruler->GetBoundingRect();
        view.LayoutToDeviceRect(line);
        // At a quarter the page ends at about 620 across and 876 down, inside the window. At a
        // half its width comes to 1240, so the window's 1000 is the end.
        const int end = std::min(vertical ? pageRect.bottom : pageRect.right, 1000);
        // Dashed: some pixel of the last stretch before the end has the
        // colour, none beyond it.
        bool seenNearEnd = false;
        // Twelve pixels are searched, because the very last one may fall into a gap between two
        // dashes.
        for (int along = end - 12; along < end; ++along) {
            seenNearEnd |= (vertical ? canvas.At(line.left - 1, along) : canvas.At(along, line.top - 1)) == rulerColour;
        }
        EXPECT_TRUE(seenNearEnd);
        // Starts one pixel past the end, which leaves room for rounding. At the half zoom the end
        // is the image's edge and the loop has nothing to look at.
        for (int along = end + 1; along < 1000; ++along) {
            ASSERT_EQ(vertical ? canvas.At(line.left - 1, along) : canvas.At(along, line.top - 1), White) << along;
        }
    }
}
// The hint's characters are kept from one paint to the next by their key:
// after each edit of the hint the cells hold what laying the hint out anew
// gives.
TEST_F(KindDrawing, AFieldsHintCharactersKeptBetweenPaintsFollowEveryEditOfTheHint)
{
    auto* field = Add<CEntryFieldBlock>(BT_EntryField, CRect(100, 100, 1500, 200));
    // Joins the cells of row 0 with brackets around each, so that the cell borders count in the
    // comparison: \"AB\" gives [A][B], and an empty cell shows as [].
    const auto cells = [&] {
        CEntryCellTexts texts;
        field->GetRowCellTexts(texts, 0);
        std::u16string joined;
        for (const CEntryCellText& cell : texts) {
            joined += u"[" + std::u16string(cell.Text.Ptr(), static_cast<std::size_t>(cell.Text.Length())) + u"]";
        }
        return joined;
    };
    // The same result built by hand: the hint is split into pieces by its text and format, and
    // these are distributed over the row by the alignment. It reads the field at each call, so it
    // follows the edits.
    const auto laidOutAnew = [&] {
        CTextPieces items;
        LayOutHintChars(field->GetHintText(), field->GetHintFormat(), items);
        CTextPieces row;
        DistributeRowChars(items, 0, field->GetCellsPerRow(), field->GetHorizontalAlignment(), row);
        std::u16string joined;
        for (const CTextPiece& piece : row) {
            joined += u"[" + std::u16string(piece.Text.Ptr(), static_cast<std::size_t>(piece.Text.Length())) + u"]";
        }
        return joined;
    };
    // The longest hint takes three cells, so there have to be free ones left for the right
    // alignment to move the characters.
    ASSERT_GT(field->GetCellsPerRow(), 4);
    const std::function<void()> edits[] = {
        [&] { field->SetHintText(u"AB", false); },
        [&] { field->SetHintText(u"ABC", false); },
        // A base with its combining accent is one cluster, one cell.
        [&] { field->SetHintText(u"e\u0301x", false); },
        [&] { field->SetHorizontalAlignment(HA_Right); },
        [&] { field->SetHintText(u"", false); },
    };
    // This first reading fills what the field keeps between paints, so the first edit already has
    // something outdated to replace.
    std::u16string previous = cells();
    for (const auto& edit : edits) {
        edit();
        const std::u16string now = cells();
        EXPECT_EQ(now, laidOutAnew());
        // Each edit has to give other cells than the one before it. Otherwise kept characters that
        // were not renewed would pass unnoticed.
        EXPECT_NE(now, previous);
        previous = now;
    }
}
