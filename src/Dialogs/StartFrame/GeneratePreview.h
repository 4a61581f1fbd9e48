#pragma once
// Pictures of forms that are not the form being edited: the new-form
// wizard's picture of the form its settings would build and the start
// window's list pictures of files, templates and the ready-made new forms. Each is built in a hidden
// document of its own, its page drawn small by the page drawing the XML form
// description's pictures use (Layout/XvmPictureSource.h), then scaled
// smoothly onto a light gradient with a soft shadow.
//
// Pictures are 32-bit ARGB images, every pixel opaque; rectangles are pixels
// of the picture (right and bottom exclusive). Sizes too small for the margins
// and empty pages are internal errors; errors of loading or building the form
// are passed on (the hidden document is gone by then).
#include "Frame/SettingsNewForm.h"
#include "Layout/CheckmarkGroupDescription.h"
#include "kv/Geometry.h"
#include "kv/String.h"
#include "wex/Gdi.h"

#include <QImage>

class CFormLayout;

// Shadow widths, margins and sizes of the pictures.
constexpr int PreviewShadowWidth = 10;
constexpr int BackdropShadowWidth = 12;
constexpr int MinimumShadowWidth = 10;
constexpr int WizardPreviewMargin = 20;
constexpr int ListPreviewMargin = 12;
constexpr int ListPreviewSize = 150;
// The checkmark-group picture's margins, both sides together.
constexpr int CheckmarkGroupPreviewMargins = 40;

// Darkens, in the pixels (an image covering pixelRect), a soft shadow around
// the page rectangle and returns its bounds: the page moved right and down by
// a quarter of the width (at least 2), darkest (half brightness) along the
// inner rectangle (that rectangle shrunk by width ÷ 2) and fading with a
// raised cosine to nothing width pixels further out. A width below 10 counts
// as 10. Pixels inside the inner rectangle and outside the bounds are not
// touched, nor is any alpha.
KV::CRect DrawPageShadow(int width, const KV::CRect& page, QImage& pixels, const KV::CRect& pixelRect);

// The light gradient of the backdrop (the highlight colour tinted towards
// white, lighter towards the bottom-right) over the whole image.
void FillBackdropGradient(QImage& image);

// A picture of the size with the backdrop gradient; when the page rectangle
// is not empty, the page's shadow (width 12) and a black frame just outside it.
QImage RenderPageBackdrop(const KV::CSize& size, const KV::CRect& page);

// The divisor that keeps the page picture small: one step per 1000 dots of
// the page's larger side, at least 1. An empty page is an internal error.
int PagePictureDivisor(const KV::CSize& pageSize);

// Places the page picture, scaled smoothly to fit inside the margin, in the
// middle of a size picture with the backdrop gradient and the page's shadow,
// framed in grey; returns the picture and, in page, where the page went.
// 2 × margin must be below both sides (an internal error otherwise).
QImage PlacePagePicture(const QImage& pagePicture, int margin, const KV::CSize& size, KV::CRect* page = nullptr);

// The wizard's picture of the form the settings build (margin 20).
QImage RenderPreviewImage(const CNewFormSettings& settings, const KV::CSize& size);
// The list picture (150 × 150, margin 12) of a form file, a template (".dtf"),
// an XML form description (".xvm") or one of the ready-made new forms
// "EmptyFile", "BaseFile" and "WizardFile" (any case).
QImage RenderFilePreviewImage(const KV::CUnicodeString& pathOrName);

// The same pictures as bitmaps for the dialogs' controls: bitmap must be
// empty and receives a 32-bit DIB section. The parent window is where the
// hidden document's windows would live; the pictures need none.
void RenderPreviewBitmap(HWND parent, const CNewFormSettings& settings, WEX::CBitmap& bitmap, const KV::CSize& size);
void RenderFilePreview(WEX::CBitmap& bitmap, HWND parent, const KV::CUnicodeString& pathOrName);

// The checkmark-group wizard's picture: the group the description builds at
// the origin of a page made from the settings' page values (no title, anchors
// or other content), drawn small, scaled smoothly to fit size less 20 pixels
// on each side, centred on white and framed in grey, the whole picture framed
// too. With a dragged size (dots), the dragged area is outlined dotted from
// the group's top-left corner at the picture's scale. Both sides must exceed
// 40 (an internal error otherwise); a description that builds nothing is an
// internal error; errors of building are passed on. The application's own
// document is not touched.
QImage RenderCheckmarkGroupPreviewImage(const CNewFormSettings& settings,
    const CCheckmarkGroupDescription& description, const KV::CSize& size, const KV::CSize* dragSize);
void RenderCheckmarkGroupPreview(HWND parent, const CNewFormSettings& settings,
    const CCheckmarkGroupDescription& description, WEX::CBitmap& bitmap, const KV::CSize& size,
    const KV::CSize* dragSize);
