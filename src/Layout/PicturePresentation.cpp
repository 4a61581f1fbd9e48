// The picture kind (kind 8): the visible part of the picture rendered once
// into a cached bitmap and drawn through the GDI+ surface, optionally
// recoloured through a 256-entry remap table; printing renders the whole
// placement and hands it on as bands.
#include "Layout/KindPresentations.h"

#include "Form/GdiObjectsStorage.h"
#include "Form/GreyScalePalette.h"
#include "Form/Blocks/PictureBlock.h"
#include "Layout/BoxPageView.h"
#include "image/ImageData.h"
#include "image/ImageInterfaces.h"
#include "kv/Errors.h"
#include "kv/Object.h"

#include <algorithm>

using KV::CRect;
using KV::CSize;
using KV::rational;

namespace {

int roundedScale(int value, const rational& factor)
{
    // The product stays an exact fraction and is rounded once: 100 times 300/72 is 416.67 and
    // gives 417.
    return (factor * value).Round();
}

} // namespace

CPicturePresentation::~CPicturePresentation()
{
    // The cached bitmap is a GDI handle that no destructor of its own would release.
    freeCache();
}

void CPicturePresentation::freeCache()
{
    // Deletes the bitmap only if this object owns it, then clears both forms of the cache. Draw
    // sees the cleared state as a missing cache and rebuilds, and a second call does no harm.
    if (cachedBitmap != nullptr && cachedOwned) {
        DeleteObject(cachedBitmap);
    }
    cachedBitmap = nullptr;
    cachedOwned = false;
    cachedTranslucent = QImage();
}

void CPicturePresentation::RebuildRemapTable()
{
    remapTable.assign(RemapEntries, Gdiplus::ColorMap{});
    const CColorSystem* system = GetBlock()->GetLayout()->GetColorSystem();
    // Without a colour system the start colour is black, and the table then maps each grey to
    // itself.
    const COLORREF colour = system != nullptr ? ColorToDeviceColor(DC_DeepDropout, system->GetPalette(), nullptr) : 0;
    const int channels[3] = {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
        static_cast<int>((colour >> 16) & 0xFF)};
    for (int i = 0; i < RemapEntries; ++i) {
        std::uint32_t mapped = 0xFF000000;
        for (int c = 0; c < 3; ++c) {
            // The channel grows from the colour's toward 255 in 255 steps.
            const int value =
                static_cast<int>(channels[c] + (255 - channels[c]) * 0.003921569 * i) & 0xFF;
            // A COLORREF keeps red in its lowest byte while a GDI+ colour keeps blue there, so the
            // channels are written in reverse order: shifts 16, 8 and 0.
            mapped |= static_cast<std::uint32_t>(value) << (16 - 8 * c);
        }
        // The old colours are the opaque greys, with equal channels, so pixels of other colours
        // have no entry in the table.
        remapTable[i].oldColor = Gdiplus::Color(0xFF000000u + static_cast<std::uint32_t>(i) * 0x010101u);
        remapTable[i].newColor = Gdiplus::Color(mapped);
    }
}

void CPicturePresentation::readColourMode(bool& recolour, bool& hidden, int& variant) const
{
    // A layout without a colour system counts as grey with everything drawn, so the picture is
    // neither recoloured nor hidden.
    const CColorSystem* system = GetBlock()->GetLayout()->GetColorSystem();
    const int palette = system != nullptr ? system->GetPalette().Palette : CP_Grey;
    variant = system != nullptr ? system->GetPalette().Variant : PV_AllDrawn;
    recolour = GetKindBlock()->GetDisplayFlag() && palette != CP_Grey;
    // A recoloured picture belongs to the colour, so it disappears when black alone is drawn. Any
    // other picture counts as black and disappears when black is left out.
    hidden = recolour ? variant == PV_BlackOnly : variant == PV_NoBlack;
}

// GCC 12 devirtualizes GetViewWindow speculatively and warns of the base-to-derived adjustment it made itself (a false positive).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
void CPicturePresentation::GetVisiblePlacement(CRect& destination, CRect& source) const
{
    // Calculates the whole placement first, then clips it to the window so that a large zoomed
    // picture is rendered only where it shows. In preview, or without a window, the whole
    // placement is kept.
    CPictureBlock* picture = GetKindBlock();
    CRect target;
    CRect from;
    picture->CalcPictureRect(picture->GetBoundingRect(), target, from);
    GetView()->LayoutToDeviceRect(target);
    destination = target;
    const auto* pageView = dynamic_cast<const CBoxPageView*>(GetView());
    const HWND window = GetView()->GetViewWindow();
    if ((pageView == nullptr || !pageView->IsPreviewMode()) && window != nullptr) {
        RECT client{};
        GetClientRect(window, &client);
        CRect area(client);
        GetView()->ViewToDeviceRect(area);
        destination.IntersectRect(target, area);
    }
    // Both rectangles are emptied together, so callers can take an empty result as nothing to
    // draw.
    if (destination.IsRectEmpty() || target.IsRectEmpty()) {
        destination.SetRectEmpty();
        source.SetRectEmpty();
        return;
    }
    auto map = [](int edge, int origin, int sourceOrigin, int sourceExtent, int extent) {
        // Carries a clipped edge back to picture pixels in proportion. With a target 1000 wide and
        // a source 500 wide, an edge 300 into the target falls at source pixel 150. The product is
        // taken in 64 bits because a high zoom can pass the range of an int. A thin strip can
        // round to an empty source, so callers test that too.
        return sourceOrigin + rational::make(static_cast<std::int64_t>(edge - origin) * sourceExtent, extent).Round();
    };
    source = CRect(map(destination.left, target.left, from.left, from.Width(), target.Width()),
        map(destination.top, target.top, from.top, from.Height(), target.Height()),
        map(destination.right, target.left, from.left, from.Width(), target.Width()),
        map(destination.bottom, target.top, from.top, from.Height(), target.Height()));
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
void CPicturePresentation::rebuildCache(const CRect& destination, const CRect& source)
{
    // Expects two non-empty rectangles, since the source's sides are divisors here, and an already
    // freed cache. On success exactly one of cachedTranslucent and cachedBitmap is filled.
    CPictureBlock* picture = GetKindBlock();
    auto modification = KV::CreateObject<Image::IImageModification>(u"Image.ImageModification");
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV::CArray<CRect> crop;
    crop.Add(source);
    modification->SetCrop(crop);
    const rational sx = rational::make(destination.Width(), source.Width());
    const rational sy = rational::make(destination.Height(), source.Height());
    switch (picture->GetSizeMode()) {
    case 0: // Clip
    case 2: // Zoom
        // Clip and zoom take the scale of the width for both axes, so the height may differ
        // slightly from the destination's.
        modification->SetScale(sx);
        break;
    case 1: // Stretch
        // Stretching scales by the larger factor first and then squeezes to the exact size. A
        // source of 200 by 100 for a destination of 400 by 300 has factors 2 and 3, becomes 600 by
        // 300 and is then narrowed to 400.
        modification->SetScale(KV::Max(sx, sy));
        break;
    default: KV_INTERNAL_ERROR();
    }
    KV::CPtr<Image::IImage> scaled = modification->Apply(picture->GetPictureSupport().GetImage().Ptr());
    // Pictures with transparency are kept as a QImage and drawn from there, so their alpha
    // survives until the picture meets its background.
    if (scaled->HasAlpha()) {
        cachedTranslucent = Image::ToQImageWithAlpha(scaled.Ptr());
        if (picture->GetSizeMode() == 1) {
            // Stretched to exactly the destination's size, as StretchBlt in
            // COLORONCOLOR does it.
            cachedTranslucent = cachedTranslucent.scaled(destination.Width(), destination.Height(),
                Qt::IgnoreAspectRatio, Qt::FastTransformation);
        }
        // Qt reports a failed allocation by a null image, and Draw would take that for an empty
        // cache.
        if (cachedTranslucent.isNull()) {
            throw KV::CMemoryException();
        }
        return;
    }
    HBITMAP rendered = services->CreateBitmapFromImage(scaled.Ptr());
    if (rendered == nullptr) {
        throw KV::CMemoryException();
    }
    if (picture->GetSizeMode() == 1) {
        // Stretched to exactly the destination's size.
        HDC screen = GetDC(nullptr);
        HDC from = CreateCompatibleDC(screen);
        HDC to = CreateCompatibleDC(screen);
        // The bitmap is made from the screen DC because a fresh memory DC holds a monochrome
        // bitmap, and one compatible with it would be monochrome too. That is why the screen is
        // released only afterwards.
        HBITMAP stretched = CreateCompatibleBitmap(screen, destination.Width(), destination.Height());
        ReleaseDC(nullptr, screen);
        HGDIOBJ oldFrom = SelectObject(from, rendered);
        HGDIOBJ oldTo = SelectObject(to, stretched);
        SetStretchBltMode(to, COLORONCOLOR);
        StretchBlt(to, 0, 0, destination.Width(), destination.Height(), from, 0, 0, scaled->GetWidth(),
            scaled->GetHeight(), SRCCOPY);
        // GDI does not delete a bitmap that is still selected into a DC, so the old objects go
        // back before the DCs and the unstretched bitmap are deleted.
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(from);
        DeleteDC(to);
        DeleteObject(rendered);
        rendered = stretched;
    }
    // From here freeCache is responsible for the handle.
    cachedBitmap = rendered;
    cachedOwned = true;
}

void CPicturePresentation::drawBitmap(HDC dc, HBITMAP bitmap, const CRect& destination)
{
    // The wrapper lives until drawImage returns, and the handle itself stays with the caller.
    drawImage(dc, Gdiplus::Bitmap(bitmap, nullptr), destination);
}

void CPicturePresentation::drawImage(HDC dc, const Gdiplus::Bitmap& image, const CRect& destination)
{
    bool recolour = false;
    bool hidden = false;
    int variant = PV_AllDrawn;
    readColourMode(recolour, hidden, variant);
    Gdiplus::Graphics graphics(dc);
    // Pixel units make the destination's numbers device pixels, whatever resolution the image
    // carries.
    graphics.SetPageUnit(Gdiplus::UnitPixel);
    const auto width = static_cast<float>(image.GetWidth());
    const auto height = static_cast<float>(image.GetHeight());
    // An empty destination supplies just the top-left corner, and the image is drawn there at its
    // own size. Draw uses this so that the cached picture is not scaled a second time.
    const Gdiplus::RectF target(static_cast<float>(destination.left), static_cast<float>(destination.top),
        destination.IsRectEmpty() ? width : static_cast<float>(destination.Width()),
        destination.IsRectEmpty() ? height : static_cast<float>(destination.Height()));
    Gdiplus::Status status = Gdiplus::Ok;
    if (recolour) {
        Gdiplus::ImageAttributes attributes;
        // Rebuilt for each recoloured drawing, so a changed palette shows at once. In the variants
        // other than PV_AllDrawn the picture keeps its own colours. The hidden flag is not looked
        // at here: callers deal with it first.
        RebuildRemapTable();
        if (variant == PV_AllDrawn) {
            attributes.SetRemapTable(RemapEntries, remapTable.data());
        }
        status = graphics.DrawImage(&image, target, 0, 0, width, height, Gdiplus::UnitPixel, &attributes);
    } else {
        status = graphics.DrawImage(&image, target, 0, 0, width, height, Gdiplus::UnitPixel, nullptr);
    }
    KV_ASSERT(status == Gdiplus::Ok);
}

void CPicturePresentation::Draw(HDC dc, bool printing)
{
    CPictureBlock* picture = GetKindBlock();
    if (!picture->GetPictureSupport().IsLoaded()) {
        return;
    }
    // Printing covers the whole placement and bypasses the screen cache, which holds just the
    // visible part at screen size.
    if (printing) {
        CRect target;
        CRect from;
        picture->CalcPictureRect(picture->GetBoundingRect(), target, from);
        GetView()->LayoutToDeviceRect(target);
        if (target.IsRectEmpty() || from.IsRectEmpty()) {
            return;
        }
        // These three members hand the placement to drawPrintBand. The DC is valid for this call
        // alone, so it is cleared on the normal path and on an exception.
        printDestination = target;
        printSource = from;
        printDC = dc;
        try {
            // The whole scaled picture is one band, drawn straight from its
            // lines: a device bitmap made of it and read back gave the same
            // pixels at twice the cost of the drawing itself. It is scaled
            // straight into the 32-bit pixels the drawing takes (or drawn
            // from the picture's own lines at its size), as a 24-bit picture
            // made first and widened after gave the same pixels in three more
            // passes over them.
            const rational scale = KV::Max(rational::make(target.Width(), from.Width()),
                rational::make(target.Height(), from.Height()));
            // Held while the band may show its lines.
            const KV::CPtr<Image::IImage> image = picture->GetPictureSupport().GetImage();
            const Gdiplus::Bitmap band(Image::CropAndScaleForDrawing(image.Ptr(), from, scale));
            if (band.GetLastStatus() != Gdiplus::Ok) {
                throw KV::CMemoryException();
            }
            drawPrintBand(CRect(0, 0, static_cast<int>(band.GetWidth()), static_cast<int>(band.GetHeight())), band);
        } catch (...) {
            printDC = nullptr;
            throw;
        }
        printDC = nullptr;
        return;
    }
    CRect destination;
    CRect source;
    GetVisiblePlacement(destination, source);
    if (destination.IsRectEmpty() || source.IsRectEmpty()) {
        return;
    }
    const void* image = picture->GetPictureSupport().GetImage().Ptr();
    // The position of the destination is not compared, so a picture that moves while showing the
    // same part reuses its cache. A new size, another visible part or another image object
    // rebuilds it.
    if ((cachedBitmap == nullptr && cachedTranslucent.isNull()) || destination.Size() != cachedDestination.Size()
        || source != cachedSource || image != cachedImage) {
        freeCache();
        rebuildCache(destination, source);
        // Recorded after the rebuild has succeeded. If rebuildCache throws, the cache is still
        // empty and the next drawing tries again.
        cachedImage = image;
    }
    cachedDestination = destination;
    cachedSource = source;
    bool recolour = false;
    bool hidden = false;
    int variant = PV_AllDrawn;
    readColourMode(recolour, hidden, variant);
    if (hidden) {
        // A hidden picture still covers what lies beneath it, so its place is painted white rather
        // than skipped.
        FillRect(dc, &destination, GetGdiObjectsStorage().GetWhiteBrush());
        return;
    }
    if (!cachedTranslucent.isNull()) {
        // The size is left empty on purpose: drawImage then uses the cached image's own size.
        drawImage(dc, Gdiplus::Bitmap(cachedTranslucent), CRect(destination.TopLeft(), CSize(0, 0)));
        return;
    }
    drawBitmap(dc, cachedBitmap, CRect(destination.TopLeft(), CSize(0, 0)));
}

bool CPicturePresentation::GetDrawnDeviceExtent(CRect& extent) const
{
    // The background fills the region; a print draws the picture into its
    // place; the screen and the preview draw the cached picture from the
    // visible placement's top-left at the size the cache is made, which may
    // pass the placement a little (the scale follows the width alone).
    CPictureBlock* picture = GetKindBlock();
    // Starts from the region and only grows from there. A picture that is not loaded draws
    // nothing, so the region alone is the answer.
    extent = getDeviceBounds();
    if (!picture->GetPictureSupport().IsLoaded()) {
        return true;
    }
    CRect target;
    CRect from;
    picture->CalcPictureRect(picture->GetBoundingRect(), target, from);
    GetView()->LayoutToDeviceRect(target);
    JoinDeviceExtent(extent, target, 1);
    CRect destination;
    CRect source;
    GetVisiblePlacement(destination, source);
    if (destination.IsRectEmpty() || source.IsRectEmpty()) {
        return true;
    }
    JoinDeviceExtent(extent, destination, 1);
    // Stretched pictures are cached at exactly the destination's size and need no more room. The
    // other modes repeat the width scale of rebuildCache and add two spare pixels: a source of 200
    // by 102 in a destination of 300 by 150 has scale 1.5 and height 153, so 155 is reserved.
    if (picture->GetSizeMode() != 1) {
        const rational sx = rational::make(destination.Width(), source.Width());
        const int width = (sx * source.Width()).Round() + 2;
        const int height = (sx * source.Height()).Round() + 2;
        JoinDeviceExtent(extent, CRect(destination.TopLeft(), CSize(width, height)), 1);
    }
    return true;
}

void CPicturePresentation::OnPictureBand(const CRect& band, HBITMAP bitmap)
{
    // Takes a band as a device bitmap and sends it the same way as the band Draw makes itself. It
    // can be used only while a printing Draw is running, when the DC and the placement are set.
    drawPrintBand(band, Gdiplus::Bitmap(bitmap, nullptr));
}

void CPicturePresentation::drawPrintBand(const CRect& band, const Gdiplus::Bitmap& image)
{
    KV_ASSERT(printDC != nullptr);
    // The band's coordinates are pixels of the scaled picture, so this must be the same scale Draw
    // used to make it. For a source of 200 by 100 and a destination of 400 by 300 it is 3, and the
    // scaled picture is 600 by 300.
    const rational s = KV::Max(rational::make(printDestination.Width(), printSource.Width()),
        rational::make(printDestination.Height(), printSource.Height()));
    const int w = roundedScale(printSource.Width(), s);
    const int h = roundedScale(printSource.Height(), s);
    if (w <= 0 || h <= 0) {
        return;
    }
    // Fits the scaled picture to the destination on each axis: 400/600 across and 300/300 down in
    // the same example, so a band edge at 600 lands at 400.
    const rational fx = rational::make(printDestination.Width(), w);
    const rational fy = rational::make(printDestination.Height(), h);
    // Each edge is rounded from the destination's origin, not from the band's size, so
    // neighbouring bands share an edge and leave no gap or overlap.
    const CRect place(printDestination.left + roundedScale(band.left, fx),
        printDestination.top + roundedScale(band.top, fy), printDestination.left + roundedScale(band.right, fx),
        printDestination.top + roundedScale(band.bottom, fy));
    bool recolour = false;
    bool hidden = false;
    int variant = PV_AllDrawn;
    readColourMode(recolour, hidden, variant);
    if (hidden) {
        FillRect(printDC, &place, GetGdiObjectsStorage().GetWhiteBrush());
        return;
    }
    drawImage(printDC, image, place);
}

void CPicturePresentation::FitToContent(bool, int)
{
    CPictureBlock* picture = GetKindBlock();
    const CPictureSupport& support = picture->GetPictureSupport();
    if (!support.IsLoaded()) {
        return;
    }
    ILayout* page = picture->GetLayout();
    const int r = page->GetResolution();
    KV_ASSERT(r != 0);
    // A picture that states no resolution takes the page's, which makes one picture pixel one
    // layout dot.
    const int p = support.GetResolution() > 0 ? support.GetResolution() : r;
    const CSize size = support.GetSize();
    // Layout dots per picture pixel, so the region gets the picture's physical size: 720 pixels at
    // 72 dpi on a page of 300 dpi become 3000 dots. The top-left corner stays where it is.
    const rational factor = rational::make(r, p);
    const CRect bounds = picture->GetBoundingRect();
    CRect rect(bounds.left, bounds.top, bounds.left + roundedScale(size.cx, factor),
        bounds.top + roundedScale(size.cy, factor));
    // The rectangle goes through the page's ClampRect before the block receives it, so the region
    // set may differ from the natural size.
    page->ClampRect(&rect, CSize(0, 0));
    picture->SetRegionRect(rect);
}

void CPicturePresentation::OnOperationBegan()
{
    // Remembers where the block stood before the operation, as its own rectangle may have changed
    // by the time the operation ends.
    operationRect = GetKindBlock()->GetBoundingRect();
}

void CPicturePresentation::invalidateOperationRect()
{
    const HWND window = GetView()->GetViewWindow();
    if (window != nullptr && !operationRect.IsRectEmpty()) {
        // InvalidateRect expects window coordinates, so the remembered layout rectangle is
        // converted first, with the zoom and scroll position of this moment. The Invalidate call
        // that follows covers the present place, so both the old and the new one are repainted.
        CRect rect = operationRect;
        GetView()->LayoutToViewRect(rect);
        InvalidateRect(window, &rect, TRUE);
    }
    Invalidate();
}

void CPicturePresentation::OnOperationFinished()
{
    invalidateOperationRect();
}

void CPicturePresentation::OnOperationCancelled()
{
    // A cancelled operation may also have left traces in both places, so it repaints just as a
    // finished one does.
    invalidateOperationRect();
}
