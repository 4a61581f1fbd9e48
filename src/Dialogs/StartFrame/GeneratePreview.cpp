// Preview pictures: the page shadow, the backdrop, placing a page picture and
// the pictures built in a hidden document.
#include "Dialogs/StartFrame/GeneratePreview.h"
#include "Form/ShellLayout.h"

#include "Form/Block.h"
#include "Form/Blocks/ApplicationServices.h"
#include "Frame/VelmoraDoc.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentation.h"
#include "Layout/CheckmarkGroupOperation.h"
#include "Layout/XvmPictureSource.h"
#include "FormFile/FormFile.h"
#include "Shared/UserMessages.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"
#include "win/GdiQt.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Slightly below the true value, so at a full width the cosine stays just above -1 and the fade
// ends a hair above 0 instead of at it.
constexpr double Pi = 3.1415926;

// The fade of one side: 1 on the inner edge, 0 a width further out.
double fade(int distance, int width)
{
    // Half a cosine wave moved into 0 to 1: with width 8, distance 0 gives 1, distance 4 gives 0.5
    // and distance 8 practically 0. The width must not be 0, and past the width the curve would
    // climb again, so callers have to stay within it.
    const double value = 0.5 * (1.0 + std::cos(distance * Pi / width));
    KV_ASSERT(value >= 0.0 && value <= 1.0);
    return value;
}

QRgb colourOf(COLORREF colour)
{
    // A COLORREF keeps red in its lowest byte while a QRgb keeps blue there, so the channels are
    // moved one by one; the value can't simply be cast.
    return qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

void makeOpaque(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only the alpha byte is set; the three colour channels keep their values. Needs
            // 32-bit rows.
            row[x] |= 0xFF000000u;
        }
    }
}

// The page's picture drawn by a hidden document filled by the caller.
template <class Fill>
QImage renderInHiddenDocument(Fill fill)
{
    // The document lives only for this call, so the page pointer must not leave the function; only
    // the finished image does. If the filling raises, the document is destroyed on the way out.
    CVelmoraDoc doc;
    fill(doc);
    CFormLayout* page = doc.GetForm().GetPage(0);
    KV_ASSERT(page != nullptr);
    return RenderPageScaled(page, PagePictureDivisor(page->GetSize()));
}

void toBitmap(const QImage& image, WEX::CBitmap& bitmap)
{
    // The target must come in empty, because Attach hands it ownership of the new handle without a
    // look at an old one here.
    KV_ASSERT(bitmap.IsNull());
    HBITMAP made = WinQt::ImageToBitmap(image, true);
    if (made == nullptr) {
        KV::GenerateCheck(KV::CError("ERR_NO_GDI_RESOURCE"));
    }
    bitmap.Attach(made);
}

bool sameName(const KV::CUnicodeString& a, const char16_t* b)
{
    return a.ToQString().compare(QString::fromUtf16(b), Qt::CaseInsensitive) == 0;
}

// While a preview builds blocks in its hidden document, the block kinds see
// that document's data model (not the open form's); the previous application
// comes back afterwards.
class CHiddenDocumentKinds : public IBlockKindsApplication {
public:
    explicit CHiddenDocumentKinds(CVelmoraDoc& document)
        : document(document), previous(GetBlockKindsApplication())
    {
        // The previous application was already read in the initialiser list; registering first
        // would make this object its own predecessor. Declare the object after its document, so
        // that it is unregistered before the document goes.
        RegisterBlockKindsApplication(this);
    }
    ~CHiddenDocumentKinds() override { RegisterBlockKindsApplication(previous); }
    // Not copyable: the destructor of a copy would put the previous application back while the
    // first object is still in use.
    CHiddenDocumentKinds(const CHiddenDocumentKinds&) = delete;
    CHiddenDocumentKinds& operator=(const CHiddenDocumentKinds&) = delete;
    // Asked of the document at each call and not kept, because NewForm runs after this object is
    // made; the block kinds see whatever model the form holds at that moment.
    CDocumentModel* GetDocumentModel() override { return document.GetForm().GetDocumentModel(); }
    void RelayoutPresentation(IBlock*) override {}

private:
    CVelmoraDoc& document;
    IBlockKindsApplication* previous;
};

void frameRect(HDC dc, const RECT& rect, COLORREF colour)
{
    // FrameRect takes a brush and draws a border one unit wide inside the rectangle, leaving out
    // the right and bottom coordinates themselves.
    HBRUSH brush = ::CreateSolidBrush(colour);
    ::FrameRect(dc, &rect, brush);
    ::DeleteObject(brush);
}

int roundAwayFromZero(double value)
{
    // The cast cuts towards zero, so the half is added on the value's own side: 2.5 becomes 3 and
    // -2.5 becomes -3. Drag sizes can be negative, which is why both signs matter.
    return static_cast<int>(value < 0 ? value - 0.5 : value + 0.5);
}

// Reports nothing and answers every question with Cancel.
class CQuietUserMessages : public IUserMessages {
public:
    void ShowWarning(const KV::CUnicodeString&) override {}
    int ShowMessageBox(const KV::CUnicodeString&, unsigned) override { return IDCANCEL; }
};

// Silences the user messages for its lifetime.
class CQuietUserMessagesScope {
public:
    // The current receiver is remembered before the quiet one replaces it. The registered pointer
    // leads into this object, so the object must stay where it is until its destructor has put the
    // old receiver back.
    CQuietUserMessagesScope() : previous(&GetUserMessages()) { RegisterUserMessages(&quiet); }
    ~CQuietUserMessagesScope() { RegisterUserMessages(previous); }
    CQuietUserMessagesScope(const CQuietUserMessagesScope&) = delete;
    CQuietUserMessagesScope& operator=(const CQuietUserMessagesScope&) = delete;

private:
    CQuietUserMessages quiet;
    IUserMessages* previous;
};

// A file's picture is made while the user only looks at a list, for every
// recent form and template: reading it goes through the form readers alone
// (all or nothing; the XML reader loads no external entity and nothing from
// the network), asks nothing (no question about another creator version) and
// shows nothing. A file that is no readable form raises, and gets no picture.
void readFormQuietly(CFormFile& form, const KV::CUnicodeString& path)
{
    // A directory is refused as well as a path that can't be reached, before any reader is
    // started.
    if (!KV::FileSystem::AccessFile(path) || KV::FileSystem::AccessDir(path)) {
        KV::GenerateCheck(KV::CError("ERR_SH_CANT_OPEN_FILE"), path);
    }
    const QString name = path.ToQString();
    {
        // The inner block ends the silence as soon as reading is over, also when a reader raises,
        // so the normal receiver is back before the page check below.
        CQuietUserMessagesScope quiet;
        // The ending alone picks the reader, in any letter case; a name with another ending or
        // none goes to Open with the second argument false.
        if (name.endsWith(QStringLiteral(".xvm"), Qt::CaseInsensitive)) {
            form.OpenXVM(path, false);
        } else {
            form.Open(path, name.endsWith(QStringLiteral(".dtf"), Qt::CaseInsensitive));
        }
    }
    // A reader that returns without raising isn't enough: renderInHiddenDocument needs page 0, so
    // a form without pages is turned into an error here and not into a failed assertion there.
    if (!form.IsOpen() || form.GetPageCount() == 0) {
        KV::GenerateCheck(KV::CError("ERR_VM_BAD_FILE_FORMAT"), path);
    }
}

} // namespace

// Darkens the pixels around a page in place and returns the outer edge of the shadow. The image
// covers pixelRect, so its first pixel stands for that rectangle's top left corner, and page uses
// the same coordinates. Calling it twice on one image darkens it twice.
KV::CRect DrawPageShadow(int width, const KV::CRect& page, QImage& pixels, const KV::CRect& pixelRect)
{
    KV_ASSERT(pixels.depth() == 32 && pixels.width() >= pixelRect.Width() && pixels.height() >= pixelRect.Height());
    const int w = std::max(width, MinimumShadowWidth);
    // The shadow is moved right and down by a quarter of the width, at least 2 pixels. With w 8
    // and a page from (100, 100) to (300, 400), shift is 2 and half is 4: the shadow ends at (302,
    // 402), inner at (298, 398) and outer at (306, 406).
    const int shift = std::max(static_cast<int>(std::floor(w * 0.25)), 2);
    const int half = w / 2;
    KV::CRect shadow = page;
    shadow.OffsetRect(shift, shift);
    KV::CRect inner = shadow;
    inner.DeflateRect(half, half);
    KV::CRect outer = shadow;
    outer.InflateRect(half, half);
    // A side's fade by distance from the inner edge, worked out once for the
    // whole shadow rather than for every pixel.
    std::vector<double> fades(static_cast<std::size_t>(std::max(0, 2 * half)) + 1);
    // Inner and outer lie 2 × half apart, so with w 8 the table holds the distances 0 to 8. An odd
    // width loses one step: 9 gives half 4 and again a last distance of 8.
    for (std::size_t d = 0; d < fades.size(); ++d) {
        fades[d] = fade(static_cast<int>(d), w);
    }
    const auto fadeAt = [&](int distance) {
        return static_cast<std::size_t>(distance) < fades.size() ? fades[static_cast<std::size_t>(distance)]
                                                                 : fade(distance, w);
    };
    for (int y = pixelRect.bottom - 1; y >= pixelRect.top; --y) {
        // Rows beyond the outer edge keep their colours; the edge row itself still belongs to the
        // shadow.
        if (y < outer.top || y > outer.bottom) {
            continue;
        }
        auto* row = pixels.scanLine(y - pixelRect.top);
        // The distance from the inner rectangle, or -1 strictly inside it; dx below follows the
        // same rule for columns.
        const int dy = y <= inner.top ? inner.top - y : (y >= inner.bottom ? y - inner.bottom : -1);
        for (int x = std::max(pixelRect.left, outer.left); x < pixelRect.right && x <= outer.right; ++x) {
            const int dx = x <= inner.left ? inner.left - x : (x >= inner.right ? x - inner.right : -1);
            if (dx < 0 && dy < 0) {
                continue; // under the page
            }
            // The two directions multiply, which rounds the corners. With w 8, a pixel 4 beyond
            // the inner right edge in a middle row has v 0.5, and one 4 beyond both edges at a
            // corner has 0.25.
            double v = 1.0;
            if (dx >= 0) {
                v *= fadeAt(dx);
            }
            if (dy >= 0) {
                v *= fadeAt(dy);
            }
            // Even the full shadow takes only half the brightness. For v 0.5 the factor is 0.75,
            // so a channel of 200 becomes 150.
            const double factor = 1.0 - 0.5 * v;
            KV_ASSERT(factor >= 0.5 && factor <= 1.0);
            // Bytes blue, green, red, alpha in memory; the alpha stays.
            std::uint8_t* pixel = row + static_cast<std::size_t>(x - pixelRect.left) * 4;
            QRgb& value = *reinterpret_cast<QRgb*>(pixel);
            value = qRgba(static_cast<int>(qRed(value) * factor), static_cast<int>(qGreen(value) * factor),
                static_cast<int>(qBlue(value) * factor), qAlpha(value));
        }
    }
    return outer;
}

// Overwrites every pixel of a 32-bit image, so it has to run before the shadow and the page are
// drawn.
void FillBackdropGradient(QImage& image)
{
    const COLORREF white = RGB(255, 255, 255);
    const COLORREF a = WEX::BlendColors(::GetSysColor(COLOR_HIGHLIGHT), white, 5);
    const COLORREF b = WEX::BlendColors(::GetSysColor(COLOR_HIGHLIGHT), white, 32);
    // Top-left a, bottom-right b, the other corners halfway: across the two
    // triangles the colour is a + (b − a) × (x ÷ (W − 1) + y ÷ (H − 1)) ÷ 2.
    const double spanX = std::max(image.width() - 1, 1);
    // At least 1, so an image one pixel wide or high doesn't divide by zero.
    const double spanY = std::max(image.height() - 1, 1);
    // Adding 0.5 before the cast rounds to the nearest value, as the channels are never negative:
    // from 10 to 20 at t 0.25 gives 12.5 and so 13.
    const auto mix = [](int from, int to, double t) { return static_cast<int>(from + (to - from) * t + 0.5); };
    // Each column's share, divided once for the picture rather than for every pixel.
    std::vector<double> across(static_cast<std::size_t>(std::max(image.width(), 0)));
    for (std::size_t x = 0; x < across.size(); ++x) {
        across[x] = static_cast<double>(x) / spanX;
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double down = y / spanY;
        for (int x = 0; x < image.width(); ++x) {
            const double t = (across[static_cast<std::size_t>(x)] + down) / 2.0;
            row[x] = qRgb(mix(GetRValue(a), GetRValue(b), t), mix(GetGValue(a), GetGValue(b), t),
                mix(GetBValue(a), GetBValue(b), t));
        }
    }
}

QImage RenderPageBackdrop(const KV::CSize& size, const KV::CRect& page)
{
    QImage image(size.cx, size.cy, QImage::Format_ARGB32);
    FillBackdropGradient(image);
    // An empty page rectangle leaves the bare gradient, without shadow or outline.
    if (!page.IsRectEmpty()) {
        DrawPageShadow(BackdropShadowWidth, page, image, KV::CRect(0, 0, size.cx, size.cy));
        QPainter painter(&image);
        // A one-pixel pen covers one pixel more than the width given to drawRect. For a page over
        // columns 10 to 19 (left 10, right 20) the lines fall on columns 9 and 20, so the page's
        // own area stays free.
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        // The rectangle grown by one on each side, as a one-pixel outline.
        painter.drawRect(page.left - 1, page.top - 1, page.Width() + 1, page.Height() + 1);
    }
    makeOpaque(image);
    return image;
}

int PagePictureDivisor(const KV::CSize& pageSize)
{
    KV_ASSERT(pageSize.cx >= 1 && pageSize.cy >= 1);
    // Keeps the longer side near a thousand pixels or somewhat more: a page of 2480 × 3508 gives
    // the larger of 2 and 3, so 3. The final 1 keeps pages under 1000 units from yielding a
    // divisor of 0.
    return std::max({pageSize.cx / 1000, pageSize.cy / 1000, 1});
}

QImage PlacePagePicture(const QImage& pagePicture, int margin, const KV::CSize& size, KV::CRect* placed)
{
    // The margin is taken off on both sides, and what remains must be positive because the scale
    // divides by it.
    KV_ASSERT(2 * margin < size.cx && 2 * margin < size.cy);
    KV_ASSERT(!pagePicture.isNull());
    QImage image(size.cx, size.cy, QImage::Format_ARGB32);
    FillBackdropGradient(image);
    const int bw = pagePicture.width();
    const int bh = pagePicture.height();
    // The side that needs the stronger reduction decides, so the whole page fits with its
    // proportions kept. A picture of 800 × 1200 in 200 × 260 with margin 10 gives 4.44 and 5; the
    // scale is 0.2, the page 160 × 240, placed at (20, 10). A picture smaller than the room is
    // enlarged.
    const double scale = 1.0 / std::max(static_cast<double>(bh) / (size.cy - 2 * margin),
                                   static_cast<double>(bw) / (size.cx - 2 * margin));
    const int pw = static_cast<int>(bw * scale);
    const int ph = static_cast<int>(bh * scale);
    const int left = (size.cx - pw) / 2;
    const int top = (size.cy - ph) / 2;
    const KV::CRect page(left, top, left + pw, top + ph);
    DrawPageShadow(PreviewShadowWidth, page, image, KV::CRect(0, 0, size.cx, size.cy));
    {
        QPainter painter(&image);
        // A very narrow picture can shrink to 0 pixels on one side once the fraction is cut off;
        // there is then nothing to scale or draw.
        if (pw > 0 && ph > 0) {
            painter.drawImage(QPoint(left, top),
                pagePicture.scaled(pw, ph, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
        // Drawn after the picture, so the outline replaces the picture's outermost pixels.
        painter.setPen(QColor(colourOf(::GetSysColor(COLOR_GRAYTEXT))));
        painter.setBrush(Qt::NoBrush);
        // One pixel inside the page rectangle.
        painter.drawRect(left, top, pw - 1, ph - 1);
    }
    makeOpaque(image);
    // The caller may ask where the page ended up, in the image's own coordinates; null means it
    // doesn't need to know.
    if (placed != nullptr) {
        *placed = page;
    }
    return image;
}

QImage RenderPreviewImage(const CNewFormSettings& settings, const KV::CSize& size)
{
    // Checked before the document is built; PlacePagePicture would notice a size that is too small
    // only after all that work.
    KV_ASSERT(2 * WizardPreviewMargin < size.cx && 2 * WizardPreviewMargin < size.cy);
    const QImage page = renderInHiddenDocument([&settings](CVelmoraDoc& doc) {
        doc.NewForm();
        doc.CreateFromNewFormSettings(settings);
    });
    return PlacePagePicture(page, WizardPreviewMargin, size);
}

QImage RenderFilePreviewImage(const KV::CUnicodeString& pathOrName)
{
    const QImage page = renderInHiddenDocument([&pathOrName](CVelmoraDoc& doc) {
        // Three reserved names, in any letter case, stand for built-in forms and are tested first;
        // everything else is taken as a path.
        const bool empty = sameName(pathOrName, u"EmptyFile");
        const bool base = sameName(pathOrName, u"BaseFile");
        if (empty || base || sameName(pathOrName, u"WizardFile")) {
            CNewFormSettings settings;
            if (empty) {
                settings.ResetToEmptyForm();
            } else if (base) {
                settings.Reset();
            } else {
                // A copy, so building the preview works on a local record and not on the one
                // remembered from the last run.
                settings = *GetLastNewFormSettings();
            }
            doc.NewForm();
            doc.CreateFromNewFormSettings(settings);
        } else {
            // An error raised here passes through the hidden document and out to the caller, and
            // no image is made.
            readFormQuietly(doc.GetForm(), pathOrName);
        }
    });
    return PlacePagePicture(page, ListPreviewMargin, KV::CSize(ListPreviewSize, ListPreviewSize));
}

void RenderPreviewBitmap(HWND, const CNewFormSettings& settings, WEX::CBitmap& bitmap, const KV::CSize& size)
{
    toBitmap(RenderPreviewImage(settings, size), bitmap);
}

void RenderFilePreview(WEX::CBitmap& bitmap, HWND, const KV::CUnicodeString& pathOrName)
{
    // The image is complete before toBitmap touches the target, so a file that raises leaves the
    // bitmap as it was.
    toBitmap(RenderFilePreviewImage(pathOrName), bitmap);
}

// Builds the group on an empty page of a hidden document, measures the blocks it produced and
// shows only that part of the page, scaled and centred on white. With dragSize the dragged
// rectangle is outlined on top.
QImage RenderCheckmarkGroupPreviewImage(const CNewFormSettings& settings,
    const CCheckmarkGroupDescription& description, const KV::CSize& size, const KV::CSize* dragSize)
{
    KV_ASSERT(size.cx > CheckmarkGroupPreviewMargins && size.cy > CheckmarkGroupPreviewMargins);
    const CNewFormSettings copy = settings;
    CVelmoraDoc doc;
    // Made after the document and therefore destroyed before it, so the block kinds are not left
    // with a model that is gone.
    CHiddenDocumentKinds kinds(doc);
    doc.NewForm();
    doc.ApplyEmptyFormSettings(copy.Page);
    CFormLayout* page = doc.GetForm().GetPage(0);
    KV_ASSERT(page != nullptr);
    const int divisor = PagePictureDivisor(page->GetSize());
    KV::CRect group;
    // The view gets the page's size in picture pixels, at least 1 each way: a page of 5000 × 2 has
    // divisor 5, and 2 / 5 would be 0.
    RunInHiddenPageView(page, std::max(page->GetSize().cx / divisor, 1), std::max(page->GetSize().cy / divisor, 1),
        [&](CBoxPageView& view) {
            KV::CPtr<CCheckmarkTableCreator> creator(new CCheckmarkTableCreator(&view, &doc.GetForm()));
            creator->SetDescription(description);
            KV::CArray<IBlock*> blocks;
            // All the blocks are created within one undo group, which is closed before their
            // bounds are read.
            CUndoGroupGuard undo(page->GetUndoStack());
            creator->CreateBlocks(blocks, KV::CPoint(0, 0), dragSize);
            undo.End();
            bool first = true;
            for (IBlock* block : blocks) {
                KV_ASSERT(block != nullptr);
                const KV::CRect bounds = KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
                if (first) {
                    // The first block sets the rectangle and later ones widen it; the flag also
                    // shows afterwards whether there was a block at all.
                    group = bounds;
                    first = false;
                } else {
                    KV::CRect both;
                    both.UnionRect(group, bounds);
                    group = both;
                }
            }
            // A description that yields no blocks stops here. The code below divides by the
            // picture's sides and by the group's width, so the area must not be empty.
            KV_ASSERT(!first && !group.IsRectEmpty());
        });
    const QImage picture = RenderPageRectScaled(page, group, divisor);

    QImage image(size.cx, size.cy, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const int bw = picture.width();
    const int bh = picture.height();
    // Unlike the margin in PlacePagePicture, this constant is the room for both sides together, so
    // it is subtracted once.
    const double scale = 1.0 / std::max(static_cast<double>(bh) / (size.cy - CheckmarkGroupPreviewMargins),
                                   static_cast<double>(bw) / (size.cx - CheckmarkGroupPreviewMargins));
    const int pw = static_cast<int>(bw * scale);
    const int ph = static_cast<int>(bh * scale);
    const int left = (size.cx - pw) / 2;
    const int top = (size.cy - ph) / 2;
    {
        QPainter painter(&image);
        if (pw > 0 && ph > 0) {
            painter.drawImage(
                QPoint(left, top), picture.scaled(pw, ph, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        }
    }
    // The painter's block has ended by now: Qt must have finished with the image before GDI draws
    // into the same pixels.
    HDC dc = WinQt::CreateDCOverDevice(&image, 96, 96, DT_RASDISPLAY);
    const COLORREF grey = ::GetSysColor(COLOR_GRAYTEXT);
    frameRect(dc, RECT{left, top, left + pw, top + ph}, grey);
    frameRect(dc, RECT{0, 0, size.cx, size.cy}, grey);
    if (dragSize != nullptr) {
        // Picture pixels per page unit, used for both directions since the proportions are kept.
        // With pw 150 and a group 3000 wide c is 0.05, so a drag of 1000 × -500 becomes 50 × -25
        // pixels.
        const double c = static_cast<double>(pw) / group.Width();
        KV::CRect dragged(left, top, left + roundAwayFromZero(c * dragSize->cx), top + roundAwayFromZero(c * dragSize->cy));
        // A drag to the left or upwards gives a right or bottom edge before the left or top one;
        // this swaps them.
        dragged.NormalizeRect();
        HPEN pen = ::CreatePen(PS_DOT, 1, RGB(0, 0, 0));
        // The old pen and brush are kept and selected again at the end, because a pen must not be
        // deleted while a device context still holds it.
        HGDIOBJ oldPen = ::SelectObject(dc, pen);
        HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
        // With XOR a black pixel leaves the picture unchanged and a white one inverts it, so the
        // outline shows through the white background colour between the dots, on light and dark
        // parts alike.
        const int oldMode = ::SetROP2(dc, R2_XORPEN);
        ::SetBkColor(dc, RGB(255, 255, 255));
        ::Rectangle(dc, dragged.left, dragged.top, dragged.right, dragged.bottom);
        ::SetROP2(dc, oldMode);
        ::SelectObject(dc, oldBrush);
        ::SelectObject(dc, oldPen);
        ::DeleteObject(pen);
    }
    ::DeleteDC(dc);
    // Has to come after the GDI drawing, which can leave zero in the alpha bytes it writes; those
    // lines would otherwise be transparent.
    makeOpaque(image);
    return image;
}

void RenderCheckmarkGroupPreview(HWND, const CNewFormSettings& settings,
    const CCheckmarkGroupDescription& description, WEX::CBitmap& bitmap, const KV::CSize& size,
    const KV::CSize* dragSize)
{
    toBitmap(RenderCheckmarkGroupPreviewImage(settings, description, size, dragSize), bitmap);
}
