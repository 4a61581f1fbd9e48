#pragma once
// The preview of the format sheets: a sample formatted text drawn into a
// picture the size of a page's preview control, centred, at the page view's
// current magnification, with optional guide lines level with the text's
// bottom on both sides and a thin grey frame.
//
// The text is laid out at 300 dots per inch in an area 20 pixels narrower
// than the picture; s, the pixels per such dot, is the page view's zoom
// factor (1 at 100 %) times 96/300.
#include "kv/Geometry.h"
#include "kv/Rational.h"
#include "win/Windows.h"

#include <QImage>

class CFormatedText;

// The resolution the sample is laid out at.
constexpr int FormatPreviewResolution = 300;

// The page view's zoom factor (1 at 100 %); 1 without a view showing a page.
KV::rational GetPreviewZoomFactor();

// Draws the sample into image (made anew, size pixels) at the page view's
// zoom. window is the sheet; it must exist, as must the sample (internal
// errors otherwise). Returns the text's rectangle in pixels.
KV::CRect RenderFormatPreview(QImage& image, const KV::CSize& size, HWND window, COLORREF background,
    CFormatedText* sample, bool sideLines);
// The same at a given zoom factor (1 at 100 %).
KV::CRect RenderFormatPreviewAtZoom(QImage& image, const KV::CSize& size, HWND window, COLORREF background,
    CFormatedText* sample, bool sideLines, const KV::rational& zoomFactor);
