// The device-context customizer: every state it changed is put back at its
// end, the first remembered value winning; objects it was given are deleted
// once and never while selected; clip regions intersect with the initial clip
// without accumulating.
#include "TextLayout/GdiCustomiser.h"

#include "LayoutTestTools.h"

#include <gtest/gtest.h>

namespace {

using CMemoryContext = layouttest::CScreenContext;

// The caller owns the returned font. The tests hand it to a customizer, which deletes it, so they
// never call DeleteObject themselves.
HFONT makeFont(int height)
{
    // Zeroed fields leave weight, width and charset at their defaults; only height and face are
    // set. A negative height asks for character height rather than cell height.
    LOGFONTW log{};
    log.lfHeight = height;
    const char16_t face[] = u"Arial";
    // Copies six units, the five letters and the terminator, well within the 32 that lfFaceName
    // holds.
    std::copy(std::begin(face), std::end(face), log.lfFaceName);
    return CreateFontIndirectW(&log);
}

// Bounding box of the clip region in device units. A context without a clip region gives the same
// all-zero box as an empty clip, so a test that must tell them apart calls GetClipRgn directly.
RECT clipBox(HDC dc)
{
    WEX::CRgn region;
    // GetClipRgn fills an existing region and creates none, so an empty one has to be made first.
    region.CreateRectRgn(0, 0, 0, 0);
    RECT box{0, 0, 0, 0};
    if (GetClipRgn(dc, region) == 1) {
        GetRgnBox(region, &box);
    }
    return box;
}

bool sameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

} // namespace

TEST(DCCustomizer, EveryChangedValueComesBackAsItWasBeforeTheFirstChange)
{
    CMemoryContext context;
    HDC dc = context.dc;
    SetBkMode(dc, OPAQUE);
    SetTextColor(dc, 0x112233);
    SetBkColor(dc, 0x445566);
    SetTextAlign(dc, TA_BASELINE);
    SetROP2(dc, R2_XORPEN);
    SetViewportOrgEx(dc, 5, 6, nullptr);
    {
        // The inner scope ends the customizer before the checks below read the context.
        CDCCustomizer customizer(dc);
        customizer.SetBkMode(TRANSPARENT);
        customizer.SetTextColor(0x0000FF);
        // A second change of the same value: the end must bring back 0x112233, not the 0x0000FF
        // set in between.
        customizer.SetTextColor(0x00FF00);
        customizer.SetBkColor(0xFFFFFF);
        customizer.SetTextAlign(TA_LEFT);
        customizer.SetROP2(R2_COPYPEN);
        customizer.OffsetViewportOrg(10, 20);
        customizer.OffsetViewportOrg(1, 2);
        POINT during{0, 0};
        GetViewportOrgEx(dc, &during);
        // Offsets add up on the starting origin: 5 + 10 + 1 = 16 across and 6 + 20 + 2 = 28 down.
        EXPECT_EQ(during.x, 16);
        EXPECT_EQ(during.y, 28);
        // An absolute origin after the relative ones must still lead back to (5, 6).
        customizer.SetViewportOrg(100, 100);
        EXPECT_EQ(GetTextColor(dc), 0x00FF00u);
        EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    }
    EXPECT_EQ(GetBkMode(dc), OPAQUE);
    EXPECT_EQ(GetTextColor(dc), 0x112233u);
    EXPECT_EQ(GetBkColor(dc), 0x445566u);
    EXPECT_EQ(GetTextAlign(dc), TA_BASELINE);
    EXPECT_EQ(GetROP2(dc), R2_XORPEN);
    POINT origin{0, 0};
    GetViewportOrgEx(dc, &origin);
    EXPECT_EQ(origin.x, 5);
    EXPECT_EQ(origin.y, 6);
}

TEST(DCCustomizer, AFontReplacedByAnotherIsDeletedAndTheInitialFontComesBack)
{
    CMemoryContext context;
    HDC dc = context.dc;
    HGDIOBJ initial = GetCurrentObject(dc, OBJ_FONT);
    HFONT first = makeFont(-12);
    // Both fonts exist before either is selected, so no font made later in the test can reuse the
    // first handle's value and hide its deletion.
    HFONT second = makeFont(-20);
    {
        CDCCustomizer customizer(dc);
        customizer.SelectObject(first);
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), first);
        customizer.SelectObject(second);
        // GetObjectType returns 0 for a handle that no longer names a GDI object.
        EXPECT_EQ(GetObjectType(first), 0u) << "the first font is deleted once the second takes its place";
        EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), second);
    }
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), initial);
    EXPECT_EQ(GetObjectType(second), 0u) << "the font left selected is deleted at the end";
}

TEST(DCCustomizer, ClipRegionsIntersectWithTheInitialClipOnlyAndComeBackAfterwards)
{
    CMemoryContext context;
    HDC dc = context.dc;
    WEX::CRgn initial;
    initial.CreateRectRgn(0, 0, 100, 100);
    // GDI copies the region into the context, so the local object keeps its own handle.
    SelectClipRgn(dc, initial);
    {
        CDCCustomizer customizer(dc);
        WEX::CRgn a;
        a.CreateRectRgn(10, 10, 50, 50);
        WEX::CRgn b;
        // Shares no point with the first region, so accumulating the two would leave an empty
        // clip, and reaches past 100, so the initial clip must cut it.
        b.CreateRectRgn(60, 60, 150, 150);
        customizer.IntersectClipRegion(a);
        EXPECT_TRUE(sameRect(clipBox(dc), RECT{10, 10, 50, 50}));
        customizer.IntersectClipRegion(b);
        EXPECT_TRUE(sameRect(clipBox(dc), RECT{60, 60, 100, 100})) << "initial AND b, not initial AND a AND b";
    }
    EXPECT_TRUE(sameRect(clipBox(dc), RECT{0, 0, 100, 100}));
}

TEST(DCCustomizer, AContextWithoutAClipRegionEndsWithoutOne)
{
    CMemoryContext context;
    HDC dc = context.dc;
    WEX::CRgn scratch;
    scratch.CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 0 for no clip region and 1 for one. The test means something only if the
    // new context starts without one.
    ASSERT_EQ(GetClipRgn(dc, scratch), 0);
    {
        CDCCustomizer customizer(dc);
        WEX::CRgn a;
        a.CreateRectRgn(10, 10, 50, 50);
        customizer.IntersectClipRegion(a);
        EXPECT_EQ(GetClipRgn(dc, scratch), 1);
    }
    EXPECT_EQ(GetClipRgn(dc, scratch), 0);
}
