// The shared store of cursors, pens, brushes and image lists.
#include "Form/GdiObjectsStorage.h"

#include "Form/GreyScalePalette.h"
#include "GdiCanvas.h"

#include <QImage>

#include <set>

#include <gtest/gtest.h>

namespace {

using Accessor = const WEX::CCursor& (GdiObjectsStorage::*)();

// One loop drives all 25 getters through member pointers and makes three checks: the handle is not
// null, a second call gives the same handle, and no two getters share a cursor.
TEST(GdiObjectsStorage, CursorsAreLoadedOnceWithTheirHotSpots)
{
    GdiObjectsStorage& store = GetGdiObjectsStorage();
    EXPECT_EQ(&store, &GetGdiObjectsStorage());
    const Accessor all[] = {&GdiObjectsStorage::GetCursor1619, &GdiObjectsStorage::GetCursor1620,
        &GdiObjectsStorage::GetCursor1621, &GdiObjectsStorage::GetCursor1622, &GdiObjectsStorage::GetCursor1618,
        &GdiObjectsStorage::GetCursor1623, &GdiObjectsStorage::GetCursor1624, &GdiObjectsStorage::GetCursor1625,
        &GdiObjectsStorage::GetCursor1626, &GdiObjectsStorage::GetCursor1627, &GdiObjectsStorage::GetCursor109,
        &GdiObjectsStorage::GetCursor1523, &GdiObjectsStorage::GetCursor111, &GdiObjectsStorage::GetCursor110,
        &GdiObjectsStorage::GetCursor113, &GdiObjectsStorage::GetCursor112, &GdiObjectsStorage::GetCursor1180,
        &GdiObjectsStorage::GetCursor1486, &GdiObjectsStorage::GetCursor108, &GdiObjectsStorage::GetCursor1628,
        &GdiObjectsStorage::GetCursor114, &GdiObjectsStorage::GetCursor1529, &GdiObjectsStorage::GetCursor1599,
        &GdiObjectsStorage::GetCursor1600, &GdiObjectsStorage::GetCursor1586};
    // A set keeps equal handles once, so two getters that returned the same cursor would leave
    // fewer than 25 entries after the loop.
    std::set<HCURSOR> distinct;
    for (Accessor get : all) {
        const WEX::CCursor& cursor = (store.*get)();
        EXPECT_FALSE(cursor.IsNull());
        EXPECT_EQ((store.*get)().GetSafeHandle(), cursor.GetSafeHandle()) << "made once";
        distinct.insert(cursor);
    }
    EXPECT_EQ(distinct.size(), 25u);
    // Reused for three cursors: each successful query overwrites the last result, so each pair of
    // coordinates must be compared before the next call.
    POINT hot{};
    EXPECT_TRUE(GetCursorHotSpot(store.GetCursor108(), &hot));
    EXPECT_EQ(hot.x, 0);
    EXPECT_EQ(hot.y, 0);
    EXPECT_TRUE(GetCursorHotSpot(store.GetCursor1618(), &hot));
    EXPECT_EQ(hot.x, 7);
    EXPECT_EQ(hot.y, 7);
    EXPECT_TRUE(GetCursorHotSpot(store.GetCursor111(), &hot));
    EXPECT_EQ(hot.x, 15);
}

TEST(GdiObjectsStorage, PensAndBrushes)
{
    GdiObjectsStorage& store = GetGdiObjectsStorage();
    LOGPEN pen{};
    // The queries are asserted, not just expected, because the structure is reused: after a failed
    // call the comparisons below would look at values left from an earlier object.
    ASSERT_TRUE(store.GetDotPen().GetLogPen(pen));
    EXPECT_EQ(pen.lopnStyle, static_cast<UINT>(PS_DOT));
    EXPECT_EQ(pen.lopnWidth.x, 1);
    EXPECT_EQ(pen.lopnColor, 0x000000u);
    ASSERT_TRUE(store.GetDarkRedDotPen().GetLogPen(pen));
    // A COLORREF is laid out as 0x00BBGGRR, so 0x000080 is red 128 with no green or blue.
    EXPECT_EQ(pen.lopnColor, 0x000080u);
    LOGBRUSH brush{};
    ASSERT_TRUE(store.GetWhiteBrush().GetLogBrush(brush));
    EXPECT_EQ(brush.lbColor, 0xFFFFFFu);
    ASSERT_TRUE(store.GetBlackBrush().GetLogBrush(brush));
    EXPECT_EQ(brush.lbColor, 0x000000u);
    EXPECT_EQ(store.GetWhiteBrush().GetSafeHandle(), store.GetWhiteBrush().GetSafeHandle());

    // The system colours are read once, when the brush is first made.
    const INT indexes[2] = {COLOR_BTNFACE, COLOR_BTNSHADOW};
    // These two brushes must not have been asked for earlier in the process. The store is one
    // object shared by the tests, and it would go on returning brushes with the colours of that
    // earlier moment.
    const COLORREF first[2] = {RGB(10, 20, 30), RGB(40, 50, 60)};
    SetSysColors(2, indexes, first);
    ASSERT_TRUE(store.GetButtonFaceBrush().GetLogBrush(brush));
    EXPECT_EQ(brush.lbColor, RGB(10, 20, 30));
    ASSERT_TRUE(store.GetButtonShadowBrush().GetLogBrush(brush));
    EXPECT_EQ(brush.lbColor, RGB(40, 50, 60));
    // The second set has to differ from the first, otherwise the last check would pass even for a
    // brush that was made anew on each call.
    const COLORREF later[2] = {RGB(1, 1, 1), RGB(2, 2, 2)};
    SetSysColors(2, indexes, later);
    ASSERT_TRUE(store.GetButtonFaceBrush().GetLogBrush(brush));
    EXPECT_EQ(brush.lbColor, RGB(10, 20, 30));
}

TEST(GdiObjectsStorage, ImageListsCutTheirStrips)
{
    GdiObjectsStorage& store = GetGdiObjectsStorage();
    struct Case {
        // Bound by reference to what the getter returns, so no image list is copied into the
        // table.
        const WEX::CImageList& list;
        int count;
        int width;
        int height;
    } cases[] = {
        {store.GetNavigationBarImages(), 2, 24, 24},
        {store.GetNavigationBar16ColorImages(), 2, 24, 24},
        {store.GetNavigationBarDisabledImages(), 2, 24, 24},
        {store.GetBarcodeTypeImages(), 3, 16, 16},
        {store.GetAnchorTypeImages(), 2, 16, 16},
        {store.GetColorStyleImages(), 6, 16, 16},
        {store.GetIdPositionImages(), 2, 16, 16},
        {store.GetRuleTypeImages(), 8, 16, 16},
    };
    for (const Case& c : cases) {
        // Stops the test at a missing list before its count and size are asked for.
        ASSERT_FALSE(c.list.IsNull());
        EXPECT_EQ(c.list.GetImageCount(), c.count);
        EXPECT_EQ(c.list.GetIconSize().cx, c.width);
        EXPECT_EQ(c.list.GetIconSize().cy, c.height);
    }
    EXPECT_EQ(store.GetBarcodeTypeImages().GetSafeHandle(), store.GetBarcodeTypeImages().GetSafeHandle());

    // Transparency: the strips' light grey, the mask, the alpha.
    const COLORREF magenta = RGB(255, 0, 255);
    // Magenta marks the untouched background: a pixel that is still magenta after drawing was
    // transparent in the image. The canvas is 24 by 24 to hold the larger images; a 16 by 16 one
    // covers only its top left part.
    CGdiCanvas canvas(24, 24);
    canvas.Clear(magenta);
    store.GetBarcodeTypeImages().Draw(canvas.dc, 0, POINT{0, 0}, ILD_TRANSPARENT);
    EXPECT_EQ(canvas.At(0, 0), magenta);
    EXPECT_EQ(canvas.At(2, 5), RGB(0, 0, 0));
    // Cleared before each drawing, since the transparent places of the next image would otherwise
    // show pixels of the previous one.
    canvas.Clear(magenta);
    store.GetNavigationBar16ColorImages().Draw(canvas.dc, 1, POINT{0, 0}, ILD_TRANSPARENT);
    EXPECT_EQ(canvas.At(0, 0), magenta);
    EXPECT_NE(canvas.At(12, 12), magenta);
    canvas.Clear(magenta);
    store.GetNavigationBarImages().Draw(canvas.dc, 0, POINT{0, 0}, ILD_TRANSPARENT);
    EXPECT_EQ(canvas.At(0, 0), magenta);
    EXPECT_NE(canvas.At(12, 12), magenta);
}

TEST(GdiObjectsStorage, ColourStyleSwatchesAreFramedInATransparentMargin)
{
    const WEX::CImageList& list = GetGdiObjectsStorage().GetColorStyleImages();
    const COLORREF magenta = RGB(255, 0, 255);
    // Indexed by palette number here and by image number below, so the constants from CP_Orange to
    // CP_Grey must lie within 0 to 4 and follow the order of the images. The values are COLORREFs:
    // 0xA0BFFE is red 254, green 191, blue 160.
    const COLORREF inside[5] = {0xA0BFFE, 0x92A0FD, 0xD8EDCB, 0xCCCCCC, 0xFFFFFF};
    for (int palette = CP_Orange; palette <= CP_Grey; ++palette) {
        EXPECT_EQ(ColorToDeviceColor(DC_MiddleDropout, CColorPalette(palette, PV_AllDrawn), nullptr), inside[palette]);
    }
    CGdiCanvas canvas(16, 16);
    // Only the five swatches; the sixth image is a picture and is compared pixel by pixel further
    // down.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        canvas.Clear(magenta);
        ASSERT_TRUE(list.Draw(canvas.dc, i, POINT{0, 0}, ILD_TRANSPARENT));
        // The sampled points fit a margin two pixels wide (0 to 1 and 14 to 15), a black frame
        // line at 2 and 13, and a fill from 3 to 12.
        EXPECT_EQ(canvas.At(0, 0), magenta);
        EXPECT_EQ(canvas.At(1, 7), magenta);
        EXPECT_EQ(canvas.At(14, 14), magenta);
        EXPECT_EQ(canvas.At(2, 2), RGB(0, 0, 0));
        EXPECT_EQ(canvas.At(13, 8), RGB(0, 0, 0));
        EXPECT_EQ(canvas.At(8, 13), RGB(0, 0, 0));
        EXPECT_EQ(canvas.At(3, 3), inside[i]);
        EXPECT_EQ(canvas.At(12, 12), inside[i]);
    }
    // The sixth image is the resource picture 1644, its light grey transparent.
    const QImage picture = WinQt::LoadResourceImage(MAKEINTRESOURCEW(1644));
    // The pixel loop needs a loaded picture of at least 16 by 16.
    ASSERT_FALSE(picture.isNull());
    canvas.Clear(magenta);
    list.Draw(canvas.dc, 5, POINT{0, 0}, ILD_TRANSPARENT);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const QRgb p = picture.pixel(x, y);
            // QRgb holds red in the high byte and COLORREF in the low one, so the channels are
            // taken apart and put together again. The mask drops the alpha: 0xFFC0C0C0 becomes
            // 0xC0C0C0 and counts as transparent, while 0xFFFF0000 gives RGB(255, 0, 0).
            const COLORREF expected = (p & 0xFFFFFF) == 0xC0C0C0 ? magenta : RGB(qRed(p), qGreen(p), qBlue(p));
            EXPECT_EQ(canvas.At(x, y), expected) << x << "," << y;
        }
    }
}

} // namespace
