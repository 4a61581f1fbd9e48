// Enhanced metafiles: a recording device context that writes EMF records.
//
// Coordinates are recorded in device units of the context with identity
// mapping, so the window and viewport origins never reach the file. The clip
// region in force is written as EMR_EXTSELECTCLIPRGN before each record that
// draws, whenever it changed, which covers IntersectClipRect, SelectClipRgn,
// SaveDC and RestoreDC alike. Text keeps its characters (mapped back from the
// glyphs through the font's character map) and each glyph's advance, so that
// readers of the file find the page's words. A primitive with no record of its
// own is drawn into a picture by the drawing scope and written as the pixels
// of its bounds: one EMR_STRETCHDIBITS when it covered all of them, else a
// mask (SRCAND) and the colours (SRCPAINT, left out when they are all black),
// so that it leaves what lies below. Pixels are stored at the fewest bits a
// pixel that hold their colours, uncompressed: readers such as emf2svg take
// no run-length bitmaps. Lines, rectangles, ellipses and polygons keep their
// own records with their pen and brush, so frames and rules stay vectors.
#include "GdiPrivate.h"
#include "GdiQt.h"
#include "lang/Unicode.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <unordered_map>
#include <vector>

namespace WinGdi {

namespace {

// Record types.
constexpr std::uint32_t EMR_HEADER = 1;
constexpr std::uint32_t EMR_POLYGON = 3;
constexpr std::uint32_t EMR_POLYLINE = 4;
constexpr std::uint32_t EMR_EOF = 14;
constexpr std::uint32_t EMR_SETPOLYFILLMODE = 19;
constexpr std::uint32_t EMR_CREATEPEN = 38;
constexpr std::uint32_t EMR_ELLIPSE = 42;
constexpr std::uint32_t EMR_SETBKMODE = 18;
constexpr std::uint32_t EMR_SETTEXTALIGN = 22;
constexpr std::uint32_t EMR_SETTEXTCOLOR = 24;
constexpr std::uint32_t EMR_SETBKCOLOR = 25;
constexpr std::uint32_t EMR_SELECTOBJECT = 37;
constexpr std::uint32_t EMR_CREATEBRUSHINDIRECT = 39;
constexpr std::uint32_t EMR_DELETEOBJECT = 40;
constexpr std::uint32_t EMR_RECTANGLE = 43;
constexpr std::uint32_t EMR_EXTSELECTCLIPRGN = 75;
constexpr std::uint32_t EMR_STRETCHDIBITS = 81;
constexpr std::uint32_t EMR_EXTCREATEFONTINDIRECTW = 82;
constexpr std::uint32_t EMR_EXTTEXTOUTW = 84;
// Stock objects as records name them.
constexpr std::uint32_t StockWhiteBrush = 0x80000000u;
constexpr std::uint32_t StockNullBrush = 0x80000005u;
constexpr std::uint32_t StockBlackPen = 0x80000007u;
constexpr std::uint32_t StockNullPen = 0x80000008u;
constexpr std::uint32_t StockSystemFont = 0x8000000Du;
constexpr std::uint32_t RopSrcCopy = 0x00CC0020u;
constexpr std::uint32_t RopSrcAnd = 0x008800C6u;
constexpr std::uint32_t RopSrcPaint = 0x00EE0086u;
// The object slots the records use: each object is made, selected, used,
// and deleted before the next; a shape's pen takes the second slot beside its
// brush in the first.
constexpr std::uint32_t ObjectSlot = 1;
constexpr std::uint32_t PenSlot = 2;

class CRecord {
public:
    explicit CRecord(std::uint32_t type)
    {
        U32(type);
        U32(0);
    }
    CRecord& U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    CRecord& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    CRecord& U16(std::uint16_t v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    CRecord& U8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    CRecord& Rect(const QRect& r) // inclusive corners
    {
        return I32(r.left()).I32(r.top()).I32(r.right()).I32(r.bottom());
    }
    CRecord& Pad()
    {
        while (bytes.size() % 4 != 0) {
            bytes.push_back(0);
        }
        return *this;
    }
    std::size_t Size() const { return bytes.size(); }
    void PutU32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    }
    std::vector<std::uint8_t> bytes;
};

std::uint32_t colourRef(COLORREF c)
{
    return static_cast<std::uint32_t>(c) & 0x00FFFFFFu;
}

constexpr std::uint32_t BiRgb = 0;

struct CDibBits {
    std::uint16_t bitCount = 24;
    std::uint32_t compression = BiRgb;
    std::vector<QRgb> palette; // empty at 24 bits
    std::vector<std::uint8_t> bits;
};

// Pixels given bottom-up, a line after the other, as the bits of a DIB.
CDibBits EncodeDib(const std::vector<QRgb>& pixels, int width, int height)
{
    CDibBits dib;
    std::unordered_map<QRgb, std::uint8_t> indices;
    std::vector<std::uint8_t> indexed;
    indexed.reserve(pixels.size());
    for (const QRgb c : pixels) {
        auto found = indices.find(c);
        if (found == indices.end()) {
            if (indices.size() == 256) {
                indexed.clear();
                break;
            }
            found = indices.emplace(c, static_cast<std::uint8_t>(indices.size())).first;
            dib.palette.push_back(c);
        }
        indexed.push_back(found->second);
    }
    const auto w = static_cast<std::size_t>(width);
    if (indexed.size() != pixels.size()) {
        dib.palette.clear();
        const std::size_t stride = (w * 3 + 3) & ~std::size_t(3);
        dib.bits.assign(stride * static_cast<std::size_t>(height), 0);
        for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
            std::uint8_t* out = dib.bits.data() + y * stride;
            for (std::size_t x = 0; x < w; ++x) {
                const QRgb c = pixels[y * w + x];
                *out++ = static_cast<std::uint8_t>(qBlue(c));
                *out++ = static_cast<std::uint8_t>(qGreen(c));
                *out++ = static_cast<std::uint8_t>(qRed(c));
            }
        }
        return dib;
    }
    // Packed indices at the fewest bits that hold the table.
    const std::size_t n = dib.palette.size();
    dib.bitCount = n <= 2 ? 1 : n <= 16 ? 4 : 8;
    const std::size_t perByte = 8 / dib.bitCount;
    const std::size_t stride = ((w + perByte - 1) / perByte + 3) & ~std::size_t(3);
    std::vector<std::uint8_t> packed(stride * static_cast<std::size_t>(height), 0);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        std::uint8_t* out = packed.data() + y * stride;
        for (std::size_t x = 0; x < w; ++x) {
            const std::size_t shift = 8 - dib.bitCount * (x % perByte + 1);
            out[x / perByte] |= static_cast<std::uint8_t>(indexed[y * w + x] << shift);
        }
    }
    // Always the plain form: some readers (emf2svg among them) take no
    // run-length bitmaps, and the pages' lines come as drawing records.
    dib.bits = std::move(packed);
    return dib;
}

} // namespace

class CEmfRecorder {
public:
    CEmfRecorder(QString path, const RECT* frame) : path(std::move(path))
    {
        if (frame != nullptr) {
            givenFrame = QRect(QPoint(frame->left, frame->top), QPoint(frame->right, frame->bottom));
        }
    }

    void Add(CRecord& record)
    {
        record.Pad();
        record.PutU32(4, static_cast<std::uint32_t>(record.Size()));
        body.insert(body.end(), record.bytes.begin(), record.bytes.end());
        ++count;
    }

    // The clip region of the context, when it changed since last written.
    void SyncClip(const HDC__& dc)
    {
        if (clipWritten && dc.state.hasClip == lastHasClip && (!lastHasClip || dc.state.clip == lastClip)) {
            return;
        }
        clipWritten = true;
        lastHasClip = dc.state.hasClip;
        lastClip = dc.state.clip;
        CRecord record(EMR_EXTSELECTCLIPRGN);
        if (!lastHasClip) {
            record.U32(0).U32(RGN_COPY);
            Add(record);
            return;
        }
        const std::uint32_t rects = static_cast<std::uint32_t>(lastClip.rectCount());
        record.U32(32 + 16 * rects).U32(RGN_COPY);
        // RGNDATAHEADER, then the rectangles (exclusive right and bottom).
        const QRect box = lastClip.boundingRect();
        record.U32(32).U32(1).U32(rects).U32(16 * rects);
        record.I32(box.left()).I32(box.top()).I32(box.left() + box.width()).I32(box.top() + box.height());
        for (const QRect& r : lastClip) {
            record.I32(r.left()).I32(r.top()).I32(r.left() + r.width()).I32(r.top() + r.height());
        }
        Add(record);
    }

    // Grows the bounds by what a record drew, within the clip.
    void Touch(const HDC__& dc, QRect area)
    {
        if (dc.state.hasClip) {
            area = area.intersected(dc.state.clip.boundingRect());
        }
        if (!area.isEmpty()) {
            bounds = bounds.united(area);
        }
    }

    void SelectStock(std::uint32_t stock)
    {
        CRecord record(EMR_SELECTOBJECT);
        record.U32(stock);
        Add(record);
    }

    void DeleteSlot()
    {
        CRecord record(EMR_DELETEOBJECT);
        record.U32(ObjectSlot);
        Add(record);
    }

    void Fill(const HDC__& dc, const QRect& r, COLORREF colour)
    {
        FlushText(dc);
        SyncClip(dc);
        CRecord brush(EMR_CREATEBRUSHINDIRECT);
        brush.U32(ObjectSlot).U32(BS_SOLID).U32(colourRef(colour)).U32(0);
        Add(brush);
        CRecord select(EMR_SELECTOBJECT);
        select.U32(ObjectSlot);
        Add(select);
        SelectStock(StockNullPen);
        // Without a pen a rectangle loses its right and bottom cells: one more
        // on each side fills exactly r.
        CRecord rectangle(EMR_RECTANGLE);
        rectangle.I32(r.left()).I32(r.top()).I32(r.left() + r.width() + 1).I32(r.top() + r.height() + 1);
        Add(rectangle);
        SelectStock(StockWhiteBrush);
        DeleteSlot();
        Touch(dc, r);
    }

    // A shape with the pen and brush given (null or null-styled: none).
    void Shape(const HDC__& dc, TMetafileShape shape, const std::vector<QPoint>& points, const QRect& box,
        const CPenObject* pen, const CBrushObject* brush)
    {
        FlushText(dc);
        SyncClip(dc);
        const bool filled = shape != TMetafileShape::Polyline && brush != nullptr && !brush->IsNull();
        if (filled) {
            CRecord create(EMR_CREATEBRUSHINDIRECT);
            create.U32(ObjectSlot).U32(brush->log.lbStyle).U32(colourRef(brush->log.lbColor));
            create.U32(static_cast<std::uint32_t>(brush->log.lbHatch));
            Add(create);
            CRecord select(EMR_SELECTOBJECT);
            select.U32(ObjectSlot);
            Add(select);
        } else {
            SelectStock(StockNullBrush);
        }
        const bool stroked = pen != nullptr && pen->Style() != PS_NULL;
        if (stroked) {
            CRecord create(EMR_CREATEPEN);
            create.U32(PenSlot).U32(pen->log.lopnStyle).I32(pen->log.lopnWidth.x).I32(0);
            create.U32(colourRef(pen->log.lopnColor));
            Add(create);
            CRecord select(EMR_SELECTOBJECT);
            select.U32(PenSlot);
            Add(select);
        } else {
            SelectStock(StockNullPen);
        }
        QRect area;
        if (shape == TMetafileShape::Polyline || shape == TMetafileShape::Polygon) {
            if (shape == TMetafileShape::Polygon) {
                CRecord mode(EMR_SETPOLYFILLMODE);
                mode.U32(static_cast<std::uint32_t>(dc.state.polyFillMode));
                Add(mode);
            }
            for (const QPoint& p : points) {
                area |= QRect(p, QSize(1, 1));
            }
            CRecord record(shape == TMetafileShape::Polygon ? EMR_POLYGON : EMR_POLYLINE);
            record.Rect(area).U32(static_cast<std::uint32_t>(points.size()));
            for (const QPoint& p : points) {
                record.I32(p.x()).I32(p.y());
            }
            Add(record);
        } else {
            area = box;
            CRecord record(shape == TMetafileShape::Rectangle ? EMR_RECTANGLE : EMR_ELLIPSE);
            record.I32(box.left()).I32(box.top()).I32(box.left() + box.width()).I32(box.top() + box.height());
            Add(record);
        }
        SelectStock(StockWhiteBrush);
        SelectStock(StockBlackPen);
        if (filled) {
            DeleteSlot();
        }
        if (stroked) {
            CRecord remove(EMR_DELETEOBJECT);
            remove.U32(PenSlot);
            Add(remove);
        }
        const int reach = stroked ? std::max(1, pen->Width()) : 0;
        Touch(dc, area.adjusted(-reach, -reach, reach, reach));
    }

    // Text drawn piece by piece (the text engine draws a cluster at a time)
    // joins the run before it when it goes on where that one ended in the
    // same font, colours and clip: one record per run keeps the words whole.
    void Text(const HDC__& dc, std::shared_ptr<const CRealizedFont> font, QPointF origin, UINT options, const QRect& box,
        const std::u16string& text, const std::vector<std::int32_t>& dx)
    {
        std::int64_t width = 0;
        for (const std::int32_t d : dx) {
            width += d;
        }
        const LOGFONTW& log = font->Log();
        const bool joins = pending && log.lfEscapement == 0 &&
            std::memcmp(&pendingRun.log, &log, sizeof(LOGFONTW)) == 0 && pendingRun.options == options &&
            pendingRun.textColour == dc.state.textColour && pendingRun.bkColour == dc.state.bkColour &&
            pendingRun.bkMode == dc.state.bkMode && pendingRun.hasClip == dc.state.hasClip &&
            (!dc.state.hasClip || pendingRun.clip == dc.state.clip) && std::fabs(origin.y() - pendingRun.origin.y()) < 0.5 &&
            std::fabs(origin.x() - pendingRun.end) <= 1.0 && (options & ETO_OPAQUE) == 0 &&
            box.top() == pendingRun.box.top() && box.bottom() == pendingRun.box.bottom();
        if (!joins) {
            FlushText(dc);
            pending = true;
            pendingRun = CPendingText{std::move(font), log, options, dc.state.textColour, dc.state.bkColour, dc.state.bkMode,
                dc.state.hasClip, dc.state.clip, origin, origin.x(), box, {}, {}};
        } else if (!box.isNull()) {
            pendingRun.box = pendingRun.box.isNull() ? box : pendingRun.box.united(box);
        }
        pendingRun.text += text;
        pendingRun.dx.insert(pendingRun.dx.end(), dx.begin(), dx.end());
        pendingRun.end = origin.x() + static_cast<double>(width);
    }

    void FlushText(const HDC__& dc)
    {
        if (!pending) {
            return;
        }
        pending = false;
        // The run was drawn under its own state, which may have changed since.
        HDC__ state;
        state.state = dc.state;
        state.state.textColour = pendingRun.textColour;
        state.state.bkColour = pendingRun.bkColour;
        state.state.bkMode = pendingRun.bkMode;
        state.state.hasClip = pendingRun.hasClip;
        state.state.clip = pendingRun.clip;
        WriteText(state, *pendingRun.font, pendingRun.log, pendingRun.origin, pendingRun.options, pendingRun.box,
            pendingRun.text, pendingRun.dx);
    }

    void WriteText(const HDC__& dc, const CRealizedFont& font, const LOGFONTW& log, QPointF origin, UINT options,
        const QRect& box, const std::u16string& shown, const std::vector<std::int32_t>& shownDx)
    {
        // A run holds its glyphs' characters in the order they stand on the
        // page, right-to-left letters too. A player that reorders by the bidi
        // algorithm would turn those back to front: the record says the
        // string is in display order (ETO_IGNORELANGUAGE, which the format's
        // own player keeps to), and the string forces that order on players
        // that hand it to a bidi-aware renderer (a left-to-right override
        // around it, drawn as nothing, with no advance). Runs without such
        // letters are written as they are.
        const bool rightToLeft = std::any_of(shown.begin(), shown.end(), [](char16_t unit) {
            const Unicode::TBidirectionalCategory category = Unicode::GetBidiCategory(unit);
            return category == Unicode::BC_R || category == Unicode::BC_AL;
        });
        std::u16string text = shown;
        std::vector<std::int32_t> dx = shownDx;
        if (rightToLeft) {
            text = u'\u202D' + text + u'\u202C';
            dx.insert(dx.begin(), 0);
            dx.push_back(0);
        }
        SyncClip(dc);
        CRecord create(EMR_EXTCREATEFONTINDIRECTW);
        create.U32(ObjectSlot);
        // LOGFONTW, then the rest of a LOGFONT_PANOSE left empty.
        create.I32(log.lfHeight).I32(log.lfWidth).I32(log.lfEscapement).I32(log.lfOrientation).I32(log.lfWeight);
        create.U8(log.lfItalic).U8(log.lfUnderline).U8(log.lfStrikeOut).U8(log.lfCharSet);
        create.U8(log.lfOutPrecision).U8(log.lfClipPrecision).U8(log.lfQuality).U8(log.lfPitchAndFamily);
        std::u16string face = font.FaceName();
        if (face.empty()) {
            face = log.lfFaceName;
        }
        face.resize(31);
        for (int i = 0; i < 32; ++i) {
            create.U16(i < 31 ? static_cast<std::uint16_t>(face[static_cast<std::size_t>(i)]) : 0);
        }
        for (int i = 0; i < 320 - 92; ++i) {
            create.U8(0);
        }
        Add(create);
        CRecord select(EMR_SELECTOBJECT);
        select.U32(ObjectSlot);
        Add(select);
        CRecord colour(EMR_SETTEXTCOLOR);
        colour.U32(colourRef(dc.state.textColour));
        Add(colour);
        CRecord background(EMR_SETBKCOLOR);
        background.U32(colourRef(dc.state.bkColour));
        Add(background);
        CRecord mode(EMR_SETBKMODE);
        mode.U32(dc.state.bkMode == OPAQUE ? OPAQUE : TRANSPARENT);
        Add(mode);
        CRecord align(EMR_SETTEXTALIGN);
        align.U32(TA_BASELINE | TA_LEFT);
        Add(align);

        const QPoint reference(static_cast<int>(std::lround(origin.x())), static_cast<int>(std::lround(origin.y())));
        std::int64_t width = 0;
        for (const std::int32_t d : dx) {
            width += d;
        }
        // The text's cell, turned with the escapement, bounds what it drew.
        QTransform frame;
        frame.translate(origin.x(), origin.y());
        frame.rotate(-log.lfEscapement / 10.0);
        QRect drawn = frame.mapRect(QRectF(0, -font.Ascent(), static_cast<double>(width), font.Ascent() + font.Descent()))
                          .toAlignedRect();
        const bool clipped = (options & ETO_CLIPPED) != 0 && !box.isNull();
        if (clipped) {
            drawn = drawn.intersected(box);
        }
        if ((options & ETO_OPAQUE) != 0 && !box.isNull()) {
            drawn = drawn.united(box);
        }
        const QRect rcl = box.isNull() ? QRect(0, 0, 0, 0) : box;
        CRecord out(EMR_EXTTEXTOUTW);
        out.Rect(drawn.isEmpty() ? QRect(0, 0, 0, 0) : drawn);
        out.U32(1); // GM_COMPATIBLE
        out.U32(0).U32(0); // scales unused in that mode
        const std::uint32_t textOffset = 76;
        const std::uint32_t textBytes = static_cast<std::uint32_t>((text.size() * 2 + 3) & ~std::size_t(3));
        out.I32(reference.x()).I32(reference.y());
        out.U32(static_cast<std::uint32_t>(text.size())).U32(textOffset);
        out.U32((options & (ETO_OPAQUE | ETO_CLIPPED)) | (rightToLeft ? ETO_IGNORELANGUAGE : 0));
        out.I32(rcl.left()).I32(rcl.top()).I32(rcl.left() + rcl.width()).I32(rcl.top() + rcl.height());
        out.U32(textOffset + textBytes);
        for (const char16_t unit : text) {
            out.U16(static_cast<std::uint16_t>(unit));
        }
        out.Pad();
        for (const std::int32_t d : dx) {
            out.I32(d);
        }
        Add(out);
        SelectStock(StockSystemFont);
        DeleteSlot();
        Touch(dc, drawn);
    }

    void Picture(const HDC__& dc, const QPicture& picture)
    {
        QRect area = picture.boundingRect();
        if (!extent.isEmpty()) {
            area = area.intersected(extent);
        }
        if (area.isEmpty()) {
            return;
        }
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.translate(-area.topLeft());
            painter.drawPicture(0, 0, picture);
        }
        bool opaque = true;
        bool empty = true;
        bool black = true;
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const bool shown = qAlpha(line[x]) >= 128;
                opaque = opaque && shown;
                empty = empty && !shown;
                black = black && (!shown || (line[x] & 0x00FFFFFFu) == 0);
            }
        }
        if (empty) {
            return;
        }
        FlushText(dc);
        SyncClip(dc);
        if (opaque) {
            StretchDIBits(area, image, RopSrcCopy, [](QRgb c) { return c; });
        } else {
            // The mask keeps what lies below where nothing was drawn; the
            // colours, black elsewhere, are added where something was.
            StretchDIBits(area, image, RopSrcAnd,
                [](QRgb c) { return qAlpha(c) >= 128 ? qRgb(0, 0, 0) : qRgb(255, 255, 255); });
            if (black) {
                // Adding black changes nothing: the mask alone draws it.
                Touch(dc, area);
                return;
            }
            StretchDIBits(area, image, RopSrcPaint, [](QRgb c) {
                if (qAlpha(c) < 128) {
                    return qRgb(0, 0, 0);
                }
                const int a = qAlpha(c);
                return qRgb(qRed(c) * 255 / a, qGreen(c) * 255 / a, qBlue(c) * 255 / a);
            });
        }
        Touch(dc, area);
    }

    // The image's pixels, each through the mapping, as a bottom-up bitmap of
    // as few bytes as hold them: pages are mostly a handful of colours, so a
    // colour table of at most 256 entries with 1, 4 or 8 bits a pixel, or its
    // run-length form (BI_RLE8) when that is shorter; 24 bits only for more
    // colours. A page picture recorded at 24 bits ran to megabytes.
    template <class Map>
    void StretchDIBits(const QRect& area, const QImage& image, std::uint32_t rop, Map map)
    {
        const int width = image.width();
        const int height = image.height();
        std::vector<QRgb> pixels;
        pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int y = height - 1; y >= 0; --y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x) {
                pixels.push_back(map(line[x]) & 0x00FFFFFFu);
            }
        }
        const CDibBits dib = EncodeDib(pixels, width, height);
        constexpr std::uint32_t headerSize = 80;
        constexpr std::uint32_t infoSize = 40;
        const auto colours = static_cast<std::uint32_t>(dib.palette.size());
        const std::uint32_t bmiSize = infoSize + 4 * colours;
        const auto bitsSize = static_cast<std::uint32_t>(dib.bits.size());
        CRecord record(EMR_STRETCHDIBITS);
        record.bytes.reserve(headerSize + bmiSize + bitsSize + 3);
        record.Rect(area);
        record.I32(area.left()).I32(area.top());
        record.I32(0).I32(0).I32(width).I32(height);
        record.U32(headerSize).U32(bmiSize).U32(headerSize + bmiSize).U32(bitsSize);
        record.U32(0); // DIB_RGB_COLORS
        record.U32(rop);
        record.I32(width).I32(height);
        record.U32(infoSize).I32(width).I32(height).U16(1).U16(dib.bitCount).U32(dib.compression).U32(bitsSize);
        record.I32(0).I32(0).U32(colours).U32(0);
        for (const QRgb c : dib.palette) {
            record.U8(static_cast<std::uint8_t>(qBlue(c))).U8(static_cast<std::uint8_t>(qGreen(c)));
            record.U8(static_cast<std::uint8_t>(qRed(c))).U8(0);
        }
        record.bytes.insert(record.bytes.end(), dib.bits.begin(), dib.bits.end());
        Add(record);
    }

    // The whole file: header, the records, end of file.
    std::vector<std::uint8_t> Finish(int dpiX, int dpiY)
    {
        const bool none = bounds.isEmpty();
        const auto hundredths = [](int pixels, int dpi) {
            return static_cast<std::int32_t>(std::llround(pixels * 2540.0 / dpi));
        };
        QRect frame = givenFrame;
        if (frame.isNull()) {
            // The drawn bounds, as a frame from their top-left edge to their
            // bottom-right edge.
            frame = none ? QRect(QPoint(0, 0), QPoint(0, 0))
                         : QRect(QPoint(hundredths(bounds.left(), dpiX), hundredths(bounds.top(), dpiY)),
                               QPoint(hundredths(bounds.left() + bounds.width(), dpiX),
                                   hundredths(bounds.top() + bounds.height(), dpiY)));
        }
        // The reference device: pixels of the context's resolution.
        const QSize device = none ? QSize(1, 1) : QSize(bounds.right() + 1, bounds.bottom() + 1);
        CRecord eof(EMR_EOF);
        eof.U32(0).U32(16).U32(20);
        eof.PutU32(4, 20);
        constexpr std::uint32_t headerSize = 108;
        const std::uint32_t total = headerSize + static_cast<std::uint32_t>(body.size()) + 20;
        CRecord header(EMR_HEADER);
        header.PutU32(4, headerSize);
        header.Rect(none ? QRect(QPoint(0, 0), QPoint(-1, -1)) : bounds);
        header.I32(frame.left()).I32(frame.top()).I32(frame.right()).I32(frame.bottom());
        header.U32(0x464D4520); // " EMF"
        header.U32(0x10000);
        header.U32(total);
        header.U32(count + 2);
        header.U16(3); // handles: the reserved one and the two slots
        header.U16(0);
        header.U32(0).U32(0); // no description
        header.U32(0); // palette entries
        header.I32(device.width()).I32(device.height());
        header.I32(std::max(1, hundredths(device.width(), dpiX) / 100));
        header.I32(std::max(1, hundredths(device.height(), dpiY) / 100));
        header.U32(0).U32(0).U32(0); // no pixel format, no OpenGL
        header.I32(hundredths(device.width(), dpiX) * 10).I32(hundredths(device.height(), dpiY) * 10);
        std::vector<std::uint8_t> file = std::move(header.bytes);
        file.insert(file.end(), body.begin(), body.end());
        file.insert(file.end(), eof.bytes.begin(), eof.bytes.end());
        return file;
    }

    QString path;
    QRect givenFrame;
    // The device area a primitive's pixels are kept within.
    QRect extent;

private:
    struct CPendingText {
        std::shared_ptr<const CRealizedFont> font;
        LOGFONTW log;
        UINT options;
        COLORREF textColour;
        COLORREF bkColour;
        int bkMode;
        bool hasClip;
        QRegion clip;
        QPointF origin;
        double end;
        QRect box;
        std::u16string text;
        std::vector<std::int32_t> dx;
    };
    bool pending = false;
    CPendingText pendingRun{};
    std::vector<std::uint8_t> body;
    std::uint32_t count = 0;
    QRect bounds;
    // A new metafile context has no clip, as a player starts.
    bool clipWritten = true;
    bool lastHasClip = false;
    QRegion lastClip;
};

bool RecordMetafileFill(HDC__& dc, const QRect& deviceRect, COLORREF colour)
{
    if (dc.target != TTarget::Metafile || !dc.metafile) {
        return false;
    }
    if (deviceRect.width() > 0 && deviceRect.height() > 0) {
        dc.metafile->Fill(dc, deviceRect, colour);
    }
    return true;
}

bool RecordMetafileShape(HDC__& dc, TMetafileShape shape, const std::vector<QPoint>& points, const QRect& box)
{
    if (dc.target != TTarget::Metafile || !dc.metafile || dc.state.rop2 != R2_COPYPEN) {
        return false;
    }
    const auto* pen = ObjectAs<CPenObject>(dc.state.pen, OBJ_PEN);
    const auto* brush = ObjectAs<CBrushObject>(dc.state.brush, OBJ_BRUSH);
    dc.metafile->Shape(dc, shape, points, box, pen, brush);
    return true;
}

bool RecordMetafileText(HDC__& dc, const CRealizedFont& font, QPointF origin, UINT options, const QRect& box,
    const CPlacedGlyphs& placed)
{
    if (dc.target != TTarget::Metafile || !dc.metafile || !font.IsValid()) {
        return false;
    }
    for (const QPoint& offset : placed.offsets) {
        if (!offset.isNull()) {
            // A glyph moved off its pen position (a mark over a letter):
            // text records have no place for that.
            return false;
        }
    }
    std::u16string text;
    std::vector<std::int32_t> dx;
    for (std::size_t i = 0; i < placed.glyphs.size(); ++i) {
        const char32_t c = font.GlyphCharacter(placed.glyphs[i]);
        if (c == 0) {
            // A glyph no character names (a ligature, a shaped form): the
            // run goes as pixels rather than as the wrong words.
            return false;
        }
        if (c > 0xFFFF) {
            text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            dx.push_back(placed.advances[i]);
            dx.push_back(0);
        } else {
            text.push_back(static_cast<char16_t>(c));
            dx.push_back(placed.advances[i]);
        }
    }
    dc.metafile->Text(dc, DCFontShared(dc), origin, options, box, text, dx);
    return true;
}

void RecordMetafilePicture(HDC__& dc, const QPicture& picture)
{
    if (dc.metafile) {
        dc.metafile->Picture(dc, picture);
    }
}

} // namespace WinGdi

HDC__::HDC__() = default;
HDC__::~HDC__() = default;

struct HENHMETAFILE__ {
    QString path;
};

namespace {

std::set<HENHMETAFILE>& liveMetafiles()
{
    static std::set<HENHMETAFILE> live;
    return live;
}

} // namespace

HDC CreateEnhMetaFileW(HDC reference, LPCWSTR fileName, const RECT* frame, LPCWSTR)
{
    HDC__* base = reference != nullptr ? WinGdi::DCOf(reference) : nullptr;
    if ((reference != nullptr && base == nullptr) || fileName == nullptr || *fileName == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HDC dc = WinGdi::NewDC(WinGdi::TTarget::Metafile);
    dc->technology = DT_METAFILE;
    if (base != nullptr) {
        dc->dpiX = base->dpiX;
        dc->dpiY = base->dpiY;
    }
    // A picture has no edge of its own: anything up to the largest GDI
    // coordinate may be drawn on it.
    dc->deviceSize = QSize(32767, 32767);
    dc->metafile = std::make_unique<WinGdi::CEmfRecorder>(QString::fromUtf16(fileName), frame);
    dc->metafile->extent = QRect(QPoint(0, 0), dc->deviceSize);
    return dc;
}

HENHMETAFILE CloseEnhMetaFile(HDC dc)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || d->target != WinGdi::TTarget::Metafile || !d->metafile) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    d->metafile->FlushText(*d);
    const std::vector<std::uint8_t> bytes = d->metafile->Finish(d->dpiX, d->dpiY);
    const QString path = d->metafile->path;
    DeleteDC(dc);
    // Written in place, as Windows writes it: the file named is the one that
    // holds the picture (a caller that replaces a user's file writes it as
    // the temporary of a KV::CReplacingFile, which must stay the file made).
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()) ||
        !file.flush()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* handle = new HENHMETAFILE__{path};
    liveMetafiles().insert(handle);
    return handle;
}

BOOL DeleteEnhMetaFile(HENHMETAFILE metafile)
{
    if (liveMetafiles().erase(metafile) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete metafile;
    return TRUE;
}
