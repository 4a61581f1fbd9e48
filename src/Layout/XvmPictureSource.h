#pragma once
// The page view's pictures of the pages for the XML form description writer
// (FormFile/Xvm/XvmPictures.h): each page drawn as printed, at its own
// resolution, and saved in the borrowed black-and-white save format.

#include "kv/Geometry.h"
#include "kv/Rational.h"
#include "kv/String.h"

#include <QImage>

#include <functional>

class CBoxPageView;
class CFormLayout;

// The page drawn as printed, at its own resolution (one pixel per dot), on
// white: what the XML form description's pictures and the PDF export show.
QImage RenderPageAsPrinted(CFormLayout* page);

// The page's drawing recorded into an enhanced metafile at path, one unit per
// dot: lines, frames and texts as drawing records (not one bitmap of the
// whole page), picture blocks as their bitmaps.
void RecordPageAsMetafile(CFormLayout* page, const KV::CUnicodeString& path);
// The page drawn as printed at one pixel per `divisor` dots ((width ÷ divisor) ×
// (height ÷ divisor) pixels, integer divisions) on white: the page pictures of
// the previews. A divisor below 1 or a page smaller than it is an internal error.
QImage RenderPageScaled(CFormLayout* page, int divisor);
// The part rect (dots) of the page drawn at one pixel per `divisor` dots:
// (rect.right ÷ divisor − rect.left ÷ divisor) × (rect.bottom ÷ divisor −
// rect.top ÷ divisor) pixels on white, the page drawn without its
// everything-flag (the blocks, not the page's own furniture). An empty part
// is an internal error.
QImage RenderPageRectScaled(CFormLayout* page, const KV::CRect& rect, int divisor);
// Draws the page the view shows as printed, at scale, into image, whose top
// left shows the pixel (left, top) of the page at that scale; drawAll as
// CBoxPageView::DrawPage takes it. The image's resolution is the page's at the
// scale, as a printer's would be: printed text takes its size from the device.
void DrawPageAsPrintedInto(
    CBoxPageView& view, QImage& image, const KV::rational& scale, int left, int top, bool drawAll = true);
// Runs work with a hidden page view (width × height pixels) showing the page,
// with the page's presentations: what the previews build blocks through.
void RunInHiddenPageView(CFormLayout* page, int width, int height, const std::function<void(CBoxPageView&)>& work);
// Runs work for each of count pages (pageAt(0) .. pageAt(count − 1)) in turn,
// shown by one hidden page view as large as each page, with its
// presentations: an export of many pages makes and destroys its windows once.
void RunInHiddenPageViews(int count, const std::function<CFormLayout*(int)>& pageAt,
    const std::function<void(CFormLayout*, CBoxPageView&)>& work);

// Registers the source for the life of the process; the program calls it at
// start-up.
void RegisterPageViewPictureSource();
