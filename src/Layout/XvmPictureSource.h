#pragma once
// The page view's pictures of the pages for the XML form description writer
// (FormFile/Xvm/XvmPictures.h): each page drawn as printed, at its own
// resolution, and saved in the borrowed black-and-white save format.

#include "kv/String.h"

#include <QImage>

class CFormLayout;

// The page drawn as printed, at its own resolution (one pixel per dot), on
// white: what the XML form description's pictures and the PDF export show.
QImage RenderPageAsPrinted(CFormLayout* page);

// The page's drawing recorded into an enhanced metafile at path, one unit per
// dot: lines, frames and texts as drawing records (no longer one bitmap of the
// whole page), picture blocks as their bitmaps.
void RecordPageAsMetafile(CFormLayout* page, const KV::CUnicodeString& path);
// The page drawn as printed at one pixel per `divisor` dots ((width ÷ divisor) ×
// (height ÷ divisor) pixels, integer divisions) on white: the page pictures of
// the previews. A divisor below 1 or a page smaller than it is an internal error.
QImage RenderPageScaled(CFormLayout* page, int divisor);

// Registers the source for the life of the process; the program calls it at
// start-up.
void RegisterPageViewPictureSource();
