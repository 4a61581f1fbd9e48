// The format preview: background, the centred sample text, the guide lines
// and the frame.
#include "Dialogs/FormatSheets/FormatPreview.h"

#include "Frame/MainFrame.h"
#include "Frame/VelmoraApp.h"
#include "Frame/VelmoraView.h"
#include "Form/GreyScalePalette.h"
#include "Layout/BoxPageView.h"
#include "TextLayout/TextDrawer.h"
#include "kv/Errors.h"
#include "wex/App.h"
#include "win/GdiQt.h"

#include <algorithm>

namespace {

// The characters' colours as their page's colour mode draws them; a sample
// without a colour system (a sheet over no block) shows each colour's grey.
class CPreviewColours : public ITextDrawCallback {
public:
    // The constructor stores the sample pointer without taking a reference, so the sample must
    // outlive this object; drawSample creates it on the stack for a single Draw call.
    explicit CPreviewColours(CFormatedText* text) : text(text) {}
    void GetCharDrawAttributes(HDC dc, int paragraph, int position, COLORREF& textColour, bool& fillBackground,
        bool& drawText, COLORREF& backgroundColour, int& rasterOperation) override
    {
        // The colour is looked up for each position, so a paragraph with mixed formats keeps its
        // separate colours.
        const CColorInfo* colour = text->GetParagraphs()[paragraph]->GetCharFormatAt(position)->GetColor();
        fillBackground = false;
        rasterOperation = R2_COPYPEN;
        (void)backgroundColour;
        // With a colour system attached, its mode may hide a character altogether; without one,
        // the character is always drawn and its stored palette entry is looked up in the grey
        // palette.
        if (colour->GetColorSystem() != nullptr) {
            drawText = colour->IsVisible();
            textColour = colour->GetDrawColor(dc);
        } else {
            drawText = true;
            textColour = GetPaletteColor(colour->GetStoredValue().Dropout, CColorPalette(CP_Grey));
        }
    }
    bool GetBackgroundColor(HDC, COLORREF&) override { return false; }

private:
    CFormatedText* text;
};

// Pixels per drawing unit at the zoom factor.
KV::rational pixelsPerUnit(const KV::rational& zoomFactor)
{
    // At 100 % this is 96/300, or 0.32 pixels per unit; at 200 % it is 0.64. Keeping it rational
    // avoids rounding until a whole pixel or unit is needed.
    return zoomFactor * KV::rational::make(CBoxPageView::ScreenDpi, FormatPreviewResolution);
}

// Divides by s, so 80 pixels at 0.32 give 250 units. The product is formed in 64 bits so that a
// large denominator doesn't overflow it, and a zero scale gives 0 instead of a division by zero.
int unitsOf(int pixels, const KV::rational& s)
{
    if (s.Numerator() == 0) {
        return 0;
    }
    return KV::RoundedDiv(static_cast<std::int64_t>(pixels) * s.Denominator(), static_cast<int>(s.Numerator()));
}

// The inverse of unitsOf: 250 units at 0.32 give 80 pixels. Both round, so a round trip may differ
// slightly.
int pixelsOf(int units, const KV::rational& s)
{
    return KV::RoundedDiv(static_cast<std::int64_t>(units) * s.Numerator(), static_cast<int>(s.Denominator()));
}

// FillRect leaves out the right and bottom edges, so a rectangle from bottom - 1 to bottom is one
// pixel high.
void fillRect(HDC dc, const RECT& rect, COLORREF colour)
{
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FillRect(dc, &rect, brush);
    ::DeleteObject(brush);
}

// Draws the sample centred; the text's rectangle in pixels.
KV::CRect drawSample(HDC dc, const KV::CSize& size, CFormatedText* sample, const KV::rational& zoomFactor)
{
    KV_ASSERT(sample != nullptr);
    const KV::rational s = pixelsPerUnit(zoomFactor);
    KV::CPtr<CTextDrawer> drawer(new CTextDrawer(FormatPreviewResolution, sample));
    // This first region serves only to measure: the sample breaks its rows within the available
    // width, and the occupied region then tells how large the text really is.
    drawer->SetRegion(RegionFromRect(KV::CRect(0, 0, unitsOf(size.cx - 20, s), unitsOf(size.cy, s))));
    CRegion occupied;
    drawer->GetOccupiedRegion(occupied);
    const KV::CRect bounds = GetRegionBoundingRect(occupied);
    const int w = pixelsOf(bounds.Width(), s);
    const int h = pixelsOf(bounds.Height(), s);
    // A text 100 pixels wide in a picture of 400 starts at 150. A text larger than the picture
    // gets a negative start, so it's cut on both sides rather than only at the end.
    const int left = (size.cx - w) / 2;
    const int top = (size.cy - h) / 2;
    // The region keeps the occupied size in drawing units, so the rows break
    // where they were measured.
    const KV::CPoint origin(unitsOf(left, s), unitsOf(top, s));
    drawer->SetRegion(RegionFromRect(KV::CRect(0, 0, bounds.Width(), bounds.Height())));
    // A zero zoom or an empty sample draws nothing, yet the centred rectangle is still returned
    // for the guide lines and the caller.
    if (zoomFactor.Numerator() > 0 && !bounds.IsRectEmpty()) {
        // The extra unit keeps rounding in unitsOf from cutting off the last pixel column or row.
        const KV::CRect clip(0, 0, unitsOf(size.cx, s) + 1, unitsOf(size.cy, s) + 1);
        CPreviewColours colours(sample);
        drawer->Draw(origin, dc, RegionFromRect(clip), false, &colours, static_cast<int>(zoomFactor.Numerator()),
            static_cast<int>(zoomFactor.Denominator()), static_cast<int>(s.Numerator()),
            static_cast<int>(s.Denominator()));
    }
    return KV::CRect(left, top, left + w, top + h);
}

// Each line is one pixel high, in the last pixel row of the text, and stops 10 pixels short of it.
// With a picture 400 wide and text from 150 to 250, the lines run from 0 to 140 and from 260 to
// 400. A side without room gets no line, and text reaching below the picture gets none at all.
void drawSideLines(HDC dc, const KV::CSize& size, const KV::CRect& text)
{
    if (size.cy < text.bottom) {
        return;
    }
    const COLORREF grey = ::GetSysColor(COLOR_GRAYTEXT);
    if (0 < text.left - 10) {
        fillRect(dc, RECT{0, text.bottom - 1, text.left - 10, text.bottom}, grey);
    }
    if (text.right + 10 < size.cx) {
        fillRect(dc, RECT{text.right + 10, text.bottom - 1, size.cx, text.bottom}, grey);
    }
}

} // namespace

KV::rational GetPreviewZoomFactor()
{
    auto* app = dynamic_cast<CVelmoraApp*>(WEX::GetApp());
    CVelmoraView* view = app == nullptr ? nullptr : app->GetMainFrame().GetView();
    // The base scale is the divisor below, so zero has to be caught here along with a missing view
    // or page.
    if (view == nullptr || !view->HasPage() || view->GetBaseScale().Numerator() == 0) {
        return KV::rational(1);
    }
    const KV::rational factor = view->GetZoom() / view->GetBaseScale();
    return factor.Numerator() > 0 ? factor : KV::rational(1);
}

KV::CRect RenderFormatPreview(QImage& image, const KV::CSize& size, HWND window, COLORREF background,
    CFormatedText* sample, bool sideLines)
{
    return RenderFormatPreviewAtZoom(image, size, window, background, sample, sideLines, GetPreviewZoomFactor());
}

// Paints from back to front: background, text, guide lines, then the frame, which therefore stays
// visible over text that reaches the edge.
KV::CRect RenderFormatPreviewAtZoom(QImage& image, const KV::CSize& size, HWND window, COLORREF background,
    CFormatedText* sample, bool sideLines, const KV::rational& zoomFactor)
{
    KV_ASSERT(window != nullptr && ::IsWindow(window) != FALSE);
    KV_ASSERT(sample != nullptr);
    // A QImage without width or height is null and can't be painted on, so an empty control still
    // gets one pixel.
    image = QImage(std::max(size.cx, 1), std::max(size.cy, 1), QImage::Format_RGB32);
    HDC dc = WinQt::CreateDCOverDevice(&image, CBoxPageView::ScreenDpi, CBoxPageView::ScreenDpi, DT_RASDISPLAY);
    KV_ASSERT(dc != nullptr);
    KV::CRect text;
    try {
        const RECT all{0, 0, size.cx, size.cy};
        fillRect(dc, all, background);
        text = drawSample(dc, size, sample, zoomFactor);
        if (sideLines) {
            drawSideLines(dc, size, text);
        }
        HBRUSH frame = ::CreateSolidBrush(::GetSysColor(COLOR_GRAYTEXT));
        ::FrameRect(dc, &all, frame);
        ::DeleteObject(frame);
    } catch (...) {
        ::DeleteDC(dc);
        // The device context is released on this path too before the error goes on to the caller.
        throw;
    }
    ::DeleteDC(dc);
    return text;
}
