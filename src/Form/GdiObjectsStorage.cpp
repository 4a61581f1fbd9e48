// The shared store of cursors, pens, brushes and image lists.
#include "Form/GdiObjectsStorage.h"

#include "Form/GreyScalePalette.h"
#include "kv/Errors.h"

namespace {

// The transparent colour of the picture strips.
constexpr COLORREF StripKey = 0xC0C0C0;
// Width and height in pixels of each image in the colour style list. The custom picture from the
// resources must have exactly this size too, as drawColorStyles checks.
constexpr int SwatchSize = 16;

GdiObjectsStorage storage;

} // namespace

GdiObjectsStorage& GetGdiObjectsStorage()
{
    return storage;
}

// Returns the cursor kept at a 1-based position, loading it while that slot is still empty. The id
// matters only for the load: once a slot is filled, its cursor is returned whatever id is passed,
// so two getters must not share a position.
const WEX::CCursor& GdiObjectsStorage::cursor(int position, int id)
{
    WEX::CCursor& member = cursors[position - 1];
    if (member.IsNull()) {
        member.LoadCursorW(id);
    }
    return member;
}

// The getters use positions 1 to 25, one each, which fills the array exactly. A further getter
// needs position 26 and a larger CursorCount, otherwise it would index past the end.
const WEX::CCursor& GdiObjectsStorage::GetCursor1619() { return cursor(1, 1619); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1620() { return cursor(2, 1620); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1621() { return cursor(3, 1621); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1622() { return cursor(4, 1622); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1618() { return cursor(5, 1618); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1623() { return cursor(6, 1623); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1624() { return cursor(7, 1624); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1625() { return cursor(8, 1625); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1626() { return cursor(9, 1626); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1627() { return cursor(10, 1627); }
const WEX::CCursor& GdiObjectsStorage::GetCursor109() { return cursor(11, 109); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1523() { return cursor(12, 1523); }
const WEX::CCursor& GdiObjectsStorage::GetCursor111() { return cursor(13, 111); }
const WEX::CCursor& GdiObjectsStorage::GetCursor110() { return cursor(14, 110); }
const WEX::CCursor& GdiObjectsStorage::GetCursor113() { return cursor(15, 113); }
const WEX::CCursor& GdiObjectsStorage::GetCursor112() { return cursor(16, 112); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1180() { return cursor(17, 1180); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1486() { return cursor(18, 1486); }
const WEX::CCursor& GdiObjectsStorage::GetCursor108() { return cursor(19, 108); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1628() { return cursor(20, 1628); }
const WEX::CCursor& GdiObjectsStorage::GetCursor114() { return cursor(21, 114); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1529() { return cursor(22, 1529); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1599() { return cursor(23, 1599); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1600() { return cursor(24, 1600); }
const WEX::CCursor& GdiObjectsStorage::GetCursor1586() { return cursor(25, 1586); }

const WEX::CPen& GdiObjectsStorage::GetDotPen()
{
    if (dotPen.IsNull()) {
        // GDI draws PS_DOT as dots only for pens one unit wide; a wider pen of this style comes
        // out solid.
        dotPen.CreatePen(PS_DOT, 1, 0x000000);
    }
    return dotPen;
}

const WEX::CPen& GdiObjectsStorage::GetDarkRedDotPen()
{
    if (darkRedDotPen.IsNull()) {
        // A COLORREF keeps red in its low byte, so 0x000080 is red 128 with no green or blue.
        darkRedDotPen.CreatePen(PS_DOT, 1, 0x000080);
    }
    return darkRedDotPen;
}

const WEX::CBrush& GdiObjectsStorage::GetWhiteBrush()
{
    if (whiteBrush.IsNull()) {
        whiteBrush.CreateSolidBrush(0xFFFFFF);
    }
    return whiteBrush;
}

const WEX::CBrush& GdiObjectsStorage::GetBlackBrush()
{
    if (blackBrush.IsNull()) {
        blackBrush.CreateSolidBrush(0x000000);
    }
    return blackBrush;
}

const WEX::CBrush& GdiObjectsStorage::GetButtonShadowBrush()
{
    if (buttonShadowBrush.IsNull()) {
        buttonShadowBrush.CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    }
    return buttonShadowBrush;
}

const WEX::CBrush& GdiObjectsStorage::GetButtonFaceBrush()
{
    if (buttonFaceBrush.IsNull()) {
        buttonFaceBrush.CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    }
    return buttonFaceBrush;
}

// Fills an empty list from one picture resource holding the images side by side. The flags and the
// mask choose how transparency is found: a separate mask bitmap, the key colour, or the picture's
// own alpha channel. Each failure leaves the list empty, which is what makes the next request try
// again.
void GdiObjectsStorage::loadStrip(WEX::CImageList& list, const char16_t* picture, int images, UINT flags, const char16_t* mask)
{
    if (!list.IsNull()) {
        return;
    }
    WEX::CBitmap bitmap;
    // ILC_COLORDDB contains the bit of ILC_COLOR32, so testing that bit alone would send
    // device-dependent lists down the alpha path. The second condition keeps them on LoadBitmapW.
    if ((flags & ILC_COLOR32) == ILC_COLOR32 && (flags & ILC_COLORDDB) != ILC_COLORDDB) {
        HBITMAP alpha = WEX::LoadAlphaBitmap(picture);
        if (alpha == nullptr) {
            return;
        }
        bitmap.Attach(alpha);
    } else if (!bitmap.LoadBitmapW(picture)) {
        return;
    }
    WEX::CBitmap maskBitmap;
    // The mask is loaded before the list is created, so a missing mask needs no clean-up of the
    // list.
    if (mask != nullptr && !maskBitmap.LoadBitmapW(mask)) {
        return;
    }
    const SIZE size = bitmap.GetSize();
    // The image width comes from the strip: 48 pixels with 3 images give 16 each. The division
    // drops a remainder, so the strip's width should be a multiple of the count passed in.
    if (!list.Create(size.cx / images, size.cy, flags, 0, 1)) {
        return;
    }
    // Adding copies the pixels into the list, so both local bitmaps may go at the end of the
    // function. A result of -1 means nothing was added.
    int added = -1;
    if (mask != nullptr) {
        added = list.Add(bitmap, maskBitmap);
    } else if ((flags & ILC_MASK) != 0) {
        added = list.AddMasked(bitmap, StripKey);
    } else {
        added = list.AddAlpha(bitmap);
    }
    if (added < 0) {
        // A list without its images is not made: the next request tries again.
        list.DeleteImageList();
    }
}

const WEX::CImageList& GdiObjectsStorage::GetNavigationBarImages()
{
    // Colour depth 32 without ILC_MASK selects the alpha path: LoadAlphaBitmap, then AddAlpha.
    loadStrip(navigationBarImages, u"IDB_NAVIGATIONBAR_32BIT", 2, ILC_COLOR32, nullptr);
    return navigationBarImages;
}

const WEX::CImageList& GdiObjectsStorage::GetNavigationBar16ColorImages()
{
    // Uses the same mask picture as the disabled images, so both strips need the mask's layout.
    loadStrip(navigationBar16ColorImages, u"IDB_NAVIGATIONBAR_16COLOR", 2, ILC_COLORDDB | ILC_MASK, u"IDB_NAVIGATIONBAR_MASK");
    return navigationBar16ColorImages;
}

const WEX::CImageList& GdiObjectsStorage::GetNavigationBarDisabledImages()
{
    loadStrip(navigationBarDisabledImages, u"IDB_NAVIGATIONBAR_DISABLE", 2, ILC_COLORDDB | ILC_MASK, u"IDB_NAVIGATIONBAR_MASK");
    return navigationBarDisabledImages;
}

const WEX::CImageList& GdiObjectsStorage::GetBarcodeTypeImages()
{
    loadStrip(barcodeTypeImages, u"IDB_COMBOBOX_BARCODE", 3, ILC_COLOR24 | ILC_MASK, nullptr);
    return barcodeTypeImages;
}

const WEX::CImageList& GdiObjectsStorage::GetAnchorTypeImages()
{
    loadStrip(anchorTypeImages, u"IDB_COMBOBOX_ANCORTYPE", 2, ILC_COLOR24 | ILC_MASK, nullptr);
    return anchorTypeImages;
}

const WEX::CImageList& GdiObjectsStorage::GetIdPositionImages()
{
    loadStrip(idPositionImages, u"IDB_COMBOBOX_IDPOS", 2, ILC_COLOR24 | ILC_MASK, nullptr);
    return idPositionImages;
}

const WEX::CImageList& GdiObjectsStorage::GetRuleTypeImages()
{
    // Although the picture's name ends in COLOR32, the flags ask for 24 bits, so it is loaded by
    // LoadBitmapW and made transparent by the key colour.
    loadStrip(ruleTypeImages, u"IDB_TB16_RULE_TYPES_COLOR32", 8, ILC_COLOR24 | ILC_MASK, nullptr);
    return ruleTypeImages;
}

void GdiObjectsStorage::addSwatch(WEX::CImageList& list, COLORREF colour)
{
    // A 12 × 12 square of the colour framed in black, in a transparent margin of 2.
    WEX::CWindowDC screen(nullptr, WEX::CWindowDC::K_Client);
    WEX::CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(screen, SwatchSize, SwatchSize)) {
        return;
    }
    {
        // This inner block ends before the bitmap goes to the list, because an image list cannot
        // take a bitmap that is still selected into a device context.
        WEX::CMemoryDC dc(screen);
        WEX::CGdiObjectSwitcher select(dc, bitmap);
        const COLORREF shown = GetNearestColor(dc, colour);
        KV::CRect square(0, 0, SwatchSize, SwatchSize);
        WEX::FillSolidRect(dc, square, StripKey);
        // Leaves the square from 2 to 14 in both directions. FrameRect then draws its one-pixel
        // border inside it, so 10 × 10 pixels keep the colour.
        square.DeflateRect(2, 2);
        WEX::FillSolidRect(dc, square, shown);
        WEX::CBrush black(0x000000);
        FrameRect(dc, &square, black);
    }
    list.AddMasked(bitmap, StripKey);
}

// Fills the list in a fixed order: orange, red, green, grey, white, custom picture. It may return
// false with the list partly filled; GetColorStyleImages then deletes it.
bool GdiObjectsStorage::drawColorStyles(WEX::CImageList& list)
{
    if (!list.Create(SwatchSize, SwatchSize, ILC_COLORDDB | ILC_MASK, 0, 1)) {
        return false;
    }
    for (int palette : {CP_Orange, CP_Red, CP_Green, CP_Grey}) {
        // The middle level stands for its palette. For grey it is darkness 1/5, or 0xCCCCCC, which
        // differs from the key colour 0xC0C0C0 and so stays opaque.
        addSwatch(list, ColorToDeviceColor(DC_MiddleDropout, CColorPalette(palette, PV_AllDrawn), nullptr));
    }
    addSwatch(list, 0xFFFFFF);
    WEX::CBitmap custom;
    if (!custom.LoadBitmapW(1644)) {
        return false;
    }
    const SIZE size = custom.GetSize();
    if (size.cx != SwatchSize || size.cy != SwatchSize) {
        // The internal error does not return to the caller's clean-up, so the partly filled list
        // is removed first; otherwise later requests would take it for finished.
        list.DeleteImageList();
        KV_INTERNAL_ERROR();
    }
    list.AddMasked(custom, StripKey);
    // Four palettes, white and the custom picture make six. The count also catches a swatch that
    // addSwatch gave up on without reporting it.
    return list.GetImageCount() == 6;
}

const WEX::CImageList& GdiObjectsStorage::GetColorStyleImages()
{
    if (colorStyleImages.IsNull() && !drawColorStyles(colorStyleImages)) {
        colorStyleImages.DeleteImageList();
    }
    return colorStyleImages;
}
