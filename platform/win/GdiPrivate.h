#pragma once
// Inside the GDI subset: the objects behind the handles, the device context
// record, the drawing scope through which every primitive reaches Qt, and the
// pixel rasteriser that gives GDI's pixel rules. Not for use outside platform/win.
#include "WinGdi.h"
#include "WinUserDraw.h"

#include <QColor>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QRawFont>
#include <QRegion>
#include <QString>

#include <memory>
#include <string>
#include <vector>

struct hb_font_t;

// FreeType's library handle (FT_Library), without its headers here.
struct FT_LibraryRec_;

namespace WinGdi {

// The one FreeType library of the font code, made on first use and kept for
// the life of the process (fonts may be used by static objects' destructors);
// null when FreeType cannot start.
FT_LibraryRec_* FreeTypeLibrary();

// UTF-8 text of FreeType or fontconfig as UTF-16; null is empty.
inline std::u16string Utf8ToU16(const char* text)
{
    return QString::fromUtf8(text == nullptr ? "" : text).toStdU16String();
}

// ----- Objects --------------------------------------------------------------

// Every live object is in the registry, with its type, whether it is a stock
// object (never deleted) and how many device contexts have it selected.
struct CObjectRecord {
    DWORD type = 0;
    bool stock = false;
    int selections = 0;
};
void RegisterObject(HGDIOBJ object, DWORD type, bool stock = false);
CObjectRecord* FindObject(HGDIOBJ object);
// The object as T when it is live and of the type, else null.
template <class T>
T* ObjectAs(HGDIOBJ object, DWORD type)
{
    CObjectRecord* record = FindObject(object);
    return record != nullptr && record->type == type ? static_cast<T*>(object) : nullptr;
}

struct CPenObject final : HPEN__ {
    LOGPEN log{};
    int Style() const { return static_cast<int>(log.lopnStyle) & PS_STYLE_MASK; }
    int Width() const { return log.lopnWidth.x; }
    // A pen of one pixel or less draws hard one-pixel lines with a style pattern.
    bool IsCosmetic() const { return log.lopnWidth.x <= 1; }
};

struct CBrushObject final : HBRUSH__ {
    LOGBRUSH log{};
    bool IsNull() const { return log.lbStyle == BS_NULL; }
};

struct CRegionObject final : HRGN__ {
    QRegion region;
};

// The region object of a live region handle, else null.
inline CRegionObject* RegionOf(HRGN region)
{
    return ObjectAs<CRegionObject>(region, OBJ_REGION);
}

// What the region calls return for a region: NULLREGION, SIMPLEREGION or COMPLEXREGION.
inline int RegionComplexity(const QRegion& region)
{
    if (region.isEmpty()) {
        return NULLREGION;
    }
    return region.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

class CRealizedFont;
struct CFontObject final : HFONT__ {
    LOGFONTW log{};
    std::shared_ptr<CRealizedFont> realized; // made on first use
    const CRealizedFont& Realized();
};

// A bitmap keeps its pixels in the device-independent layout: rows of
// ((width × depth + 31) / 32) × 4 bytes, bottom row first for a bottom-up DIB
// section, top row first otherwise. Device-dependent bitmaps are 32-bit or
// monochrome, top-down.
struct CBitmapObject final : HBITMAP__ {
    ~CBitmapObject() override;

    bool dibSection = false;
    int width = 0;
    int height = 0;
    int bitsPixel = 32;
    bool bottomUp = false;
    int stride = 0;
    unsigned char* bits = nullptr;
    std::vector<RGBQUAD> colours; // depths 1, 4, 8
    DWORD masks[3] = {0, 0, 0};   // depth 16 (and 32 with bit fields)
    BITMAPINFOHEADER header{};    // of a DIB section, as created
    HDC selectedInto = nullptr;

    static int StrideOf(int width, int bitsPixel) { return ((width * bitsPixel + 31) / 32) * 4; }
    unsigned char* Row(int topRow) const { return bits + static_cast<std::ptrdiff_t>(bottomUp ? height - 1 - topRow : topRow) * stride; }
    // The Qt format that can paint straight on the bits, or Format_Invalid when
    // painting goes through a 32-bit copy (depths 1, 4, 8).
    QImage::Format DirectFormat() const;
    COLORREF PixelColour(int x, int y) const;
    // The picture as 32-bit pixels, top-down (alpha from the fourth byte when asked).
    QImage ToImage(bool keepAlpha = false) const;
    // Writes a top-down picture of the bitmap's size into the bits, matching
    // colours to the colour table where there is one.
    void FromImage(const QImage& image);
    // The colour-table index nearest to a colour.
    int NearestIndex(COLORREF colour) const;
    COLORREF NearestColour(COLORREF colour) const;

    // Painting: the image painted on, and the write-back when it was a copy.
    QImage* BeginPaint();
    void EndPaint();

private:
    std::unique_ptr<QImage> view; // over the bits, for direct formats
    QImage work;                  // the 32-bit copy for the other depths
};
// A new bitmap with zeroed bits (null and ERROR_NOT_ENOUGH_MEMORY on failure).
CBitmapObject* NewBitmap(int width, int height, int bitsPixel, bool dibSection, bool bottomUp);

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF FromQRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

// The default objects of a new device context and the stock 1 × 1 bitmap.
HBITMAP DefaultBitmap();

// ----- Device contexts --------------------------------------------------------

enum class TTarget {
    None,    // measurement only (the screen)
    Bitmap,  // the bitmap selected into a memory context
    Painter, // a painter someone else owns
    Device,  // a painter of our own on a paint device
    Overlay, // a window outside its paint handler
    Metafile, // a recording of an enhanced metafile (GdiEmf.cpp)
};

struct CDCState {
    HPEN pen = nullptr;
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    HBITMAP bitmap = nullptr;
    bool hasClip = false;
    QRegion clip; // device units
    POINT viewportOrg{0, 0};
    POINT windowOrg{0, 0};
    POINT position{0, 0};
    COLORREF textColour = RGB(0, 0, 0);
    COLORREF bkColour = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    UINT textAlign = TA_LEFT | TA_TOP;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    // How far the style pattern of a one-pixel pen has run since MoveToEx.
    int styleRun = 0;
};

} // namespace WinGdi

namespace WinGdi {
class CEmfRecorder;
}

struct HDC__ {
    HDC__();
    ~HDC__();
    WinGdi::TTarget target = WinGdi::TTarget::None;
    bool memory = false;
    int dpiX = 96;
    int dpiY = 96;
    int technology = DT_RASDISPLAY;
    QPainter* painter = nullptr;             // Painter and Device targets
    std::unique_ptr<QPainter> ownedPainter;  // Device target
    QTransform baseTransform;                // the painter's coordinates at creation
    QSize deviceSize;                        // Painter, Device and Overlay targets
    HWND window = nullptr;
    // The update region of a paint's context, in device pixels (empty: the
    // whole surface). Like the system region of a paint, it bounds what the
    // clip box reports; the painter is clipped to it by Qt already.
    QRegion systemRegion;
    // A context whose painter only it draws with (its own painter, or the
    // painter of a window's paint) saves the painter's state once, on its
    // first primitive, and gives it back when it is deleted; in between each
    // primitive sets only what differs (a save and restore for each
    // primitive cost a large part of a repaint).
    bool keepsPainter = false;
    bool painterSaved = false;
    bool ownerClipped = false; // the painter's clip when the context saved it
    QRegion ownerClip;
    bool clipApplied = false;  // what the painter's clip is now
    QRegion appliedClip;
    bool clipTouched = false;  // a primitive clipped the painter further
    WinGdi::CDCState state;
    std::vector<WinGdi::CDCState> saved;
    // The records of a Metafile target.
    std::unique_ptr<WinGdi::CEmfRecorder> metafile;
    // A printer's sheet and the corner of its printable part, in device
    // pixels (PHYSICALWIDTH, PHYSICALOFFSETX...); empty for other contexts.
    QSize physicalSize;
    QPoint physicalOffset;
};

namespace WinGdi {

HDC__* DCOf(HDC dc);
HDC NewDC(WinGdi::TTarget target);
QPoint ToDevice(const HDC__& dc, int x, int y);
QPointF ToDeviceF(const HDC__& dc, double x, double y);
// The device size of the drawing surface (the selected bitmap's for a memory context).
QSize DeviceSize(const HDC__& dc);
// Depth of the surface: the selected bitmap's, else 32.
int DeviceBitsPixel(const HDC__& dc);
// What BitBlt(dc, x, y, width, height, memory, sourceX, sourceY, SRCCOPY)
// draws when memory is a new context over a colour bitmap made of the RGB32
// image (RGB32, or RGB888 or Grayscale8 as it converts to RGB32), without
// making the bitmap and reading it back; false (nothing drawn) where the road
// differs: a monochrome target, another format.
bool CopyImageToDevice(HDC dc, int x, int y, int width, int height, const QImage& image, int sourceX, int sourceY);
// The source rectangle of a picture with translucent pixels (premultiplied or
// not) drawn over what the device holds, scaled to the destination (logical
// units) as StretchBlt in COLORONCOLOR scales, as GDI+ draws such a picture;
// false (nothing drawn) for a monochrome target.
bool BlendImageToDevice(HDC dc, int x, int y, int width, int height, const QImage& image, const QRect& source);

// One primitive's access to the surface: the painter in device coordinates,
// not antialiased, clipped to the context's clip region. Null painter: there is
// nothing to draw on (a measurement context), and the primitive still succeeds.
class CDrawScope {
public:
    // inverting: the primitive inverts what is below it (an overlay toggle).
    // batching: the primitive draws only through the vector batch's shapes
    // (FillDeviceRect, StrokeDevicePolyline) or flushes it before it draws
    // otherwise (FillPixels, FillVectorPolygon, DrawVectorEllipse), so that
    // the shapes of the primitives before it may still wait in the batch.
    CDrawScope(HDC__& dc, bool inverting, bool batching = false);
    ~CDrawScope();
    CDrawScope(const CDrawScope&) = delete;
    CDrawScope& operator=(const CDrawScope&) = delete;
    QPainter* Painter() const { return painter; }
    // The device pixels the primitive may touch, said by the primitive from
    // its own geometry (and pen): on a window's overlay only they paint
    // again. A primitive that says nothing may have touched any pixel.
    void Touches(const QRect& deviceArea);

private:
    HDC__& dc;
    QPainter* painter = nullptr;
    bool inverting;
    bool saved = false;
    bool touchesSaid = false;
    QRect touched;
    std::unique_ptr<QPicture> picture;
    std::unique_ptr<QPainter> picturePainter;
};

// The composition of a binary raster operation and whether it inverts.
QPainter::CompositionMode Rop2Mode(int rop2);
bool IsInvertingRop2(int rop2);
// The colour a raster operation draws with (R2_BLACK, R2_WHITE fix it).
COLORREF Rop2Colour(int rop2, COLORREF colour);

// Reads device pixels of a context (a memory context's bitmap, or a painter on
// an image); false when the surface cannot be read.
bool ReadDevicePixels(HDC__& dc, const QRect& deviceRect, QImage& result);

// ----- Rasteriser -------------------------------------------------------------

// Pixels as spans [x0, x1) of rows, device units.
struct CSpan {
    int y;
    int x0;
    int x1;
};

class CPixelSet {
public:
    CPixelSet() = default;
    // Keeps only the pixels inside the bounds (a null rectangle: all). A
    // primitive gives the part of the surface it can reach, so a long line or
    // a page-sized fill painted into a small update strip costs that strip.
    explicit CPixelSet(const QRect& bounds) : bounded(!bounds.isNull()), bounds(bounds) {}
    void AddPixel(int x, int y)
    {
        if (!bounded || bounds.contains(x, y)) {
            spans.push_back({y, x, x + 1});
        }
    }
    void AddSpan(int y, int x0, int x1)
    {
        if (bounded) {
            if (y < bounds.top() || y > bounds.bottom()) {
                return;
            }
            x0 = std::max(x0, bounds.left());
            x1 = std::min(x1, bounds.right() + 1);
        }
        if (x1 > x0) {
            spans.push_back({y, x0, x1});
        }
    }
    void AddRect(const QRect& r);
    // Sorts and merges, so that no pixel is in two spans.
    void Normalize();
    bool IsEmpty() const { return spans.empty(); }
    // Merged into rectangles (rows with equal spans stacked), after Normalize.
    std::vector<QRect> Rects() const;
    const std::vector<CSpan>& Spans() const { return spans; }
    void Clear() { spans.clear(); }

private:
    bool bounded = false;
    QRect bounds;
    std::vector<CSpan> spans;
};

// The part of the painter's surface a primitive can still change, in the
// painter's coordinates: its clip and the update region of a paint. Null when
// nothing bounds it.
QRect ReachableRect(const QPainter& painter);

// A one-pixel line from a to b without b (nothing when a = b), calling
// visit(x, y) for each pixel in drawing order.
template <class Visit>
void WalkCosmeticLine(QPoint a, QPoint b, Visit visit);

// Pixels nearer than half the width to a polyline (round ends and joins). The
// points are device coordinates; an even width leans to the top and left.
void AddWidePolyline(CPixelSet& pixels, const std::vector<QPointF>& points, int width);
// The pixels of wide lines from one device point to another (the dots of a
// dotted frame, hundreds a cell row): each shape is worked out once for its
// width and the offset of its end, and set again moved by whole pixels where
// that gives exactly AddWidePolyline's pixels; AddWidePolyline otherwise.
class CWideSegmentPixels {
public:
    void Add(CPixelSet& pixels, QPoint from, QPoint to, int width);

private:
    struct CShape {
        QPoint delta;
        int width;
        bool reusable;
        std::vector<CSpan> spans; // from the origin
    };
    static constexpr std::size_t MaxShapes = 8;
    const CShape& shapeFor(QPoint delta, int width);
    std::vector<CShape> shapes;
};
// Pixels whose sample point (the integer coordinate) lies inside the polygon,
// left and top edges included, right and bottom edges excluded.
void AddPolygon(CPixelSet& pixels, const std::vector<QPointF>& points, bool winding);

// Fills pixels in a colour with the composition mode (the painter's state is
// restored afterwards).
void FillPixels(QPainter& painter, const CPixelSet& pixels, COLORREF colour, QPainter::CompositionMode mode);
// The same for pixels not yet put in order (Normalize): written straight
// where the mode copies, their order does not matter and none is spent on it.
void FillPixelsInAnyOrder(QPainter& painter, CPixelSet& pixels, COLORREF colour, QPainter::CompositionMode mode);

// A device rectangle and the opaque colour it is filled with.
struct CColourRect {
    QRect rect;
    QRgb colour;
};
// Writes the fills, in their order, straight into the 32-bit image the painter
// draws on, a band of rows at a time, where that gives exactly the pixels of
// the painter's own fills one after the other in copy mode; false, with
// nothing drawn, leaves them to the painter. The rectangles are cut to what
// the painter reaches (in the image's coordinates) on the way.
bool WriteFillsStraight(QPainter& painter, std::vector<CColourRect>& fills);

// Draws a polyline of device points with the context's pen (style pattern,
// background of the gaps, raster operation); closed adds the closing segment.
// On a vector surface it goes out as one stroked line.
void StrokeDevicePolyline(HDC__& dc, QPainter& painter, const std::vector<QPointF>& points, bool closed);

// Whether the painter writes shapes rather than pixels (a printer, Qt's PDF
// writer). There lines and fills go out as QPainter's own primitives with a
// pen and a brush over the area the pixels would cover: a printed page stays
// small, and a reader's resolution draws it, not the page's pixel grid.
bool IsVectorSurface(const QPainter& painter);
// Draws a part of an image with its top left at a device point. On a
// bottom-up surface (a flipping transform) it is drawn as rows of one pixel,
// so that the flip maps every row exactly.
void DrawImagePart(QPainter& painter, const QPoint& at, const QImage& image, const QRect& part);
// Fills a device rectangle in a colour, as QPainter::fillRect does. On a
// vector surface the painter keeps the brush (and no pen) afterwards, so that
// fills of one colour in a row say the colour once.
void FillDeviceRect(QPainter& painter, const QRect& rect, const QColor& colour);
// The batch of a vector surface's shapes (GdiVectorBatch.cpp): strokes of one
// pen and rectangle fills of one colour in a row, drawn as one path when the
// state changes, before any other drawing (every drawing scope but a batching
// one flushes it) and before the context lets go of its painter.
void OpenVectorBatch(QPainter& painter);
void CloseVectorBatch();
void FlushVectorBatch();
// Flushes the batch if it waits to be drawn on the painter.
void FlushVectorBatchOf(const QPainter& painter);
// Adds the shape to the batch; false (the batch flushed) when it cannot wait
// there: no batching scope open on the painter, or another composition.
bool BatchVectorFill(QPainter& painter, const QRect& rect, const QColor& colour);
bool BatchVectorStroke(QPainter& painter, const QPen& pen, const std::vector<QPointF>& path);
// A glyph run (positions from the origin, device units) in the pen's colour.
// Runs of one face and colour in a row become one; the fills drawn between
// them go out before them where they touch none of their glyphs.
bool BatchVectorGlyphs(QPainter& painter, const QPointF& origin, const QGlyphRun& run, const QColor& colour);
// Fills a polygon of device points on a vector surface: the area whose
// pixels AddPolygon gives (pixel x spans x to x + 1 in the painter's units).
void FillVectorPolygon(QPainter& painter, const std::vector<QPointF>& points, bool winding, COLORREF colour);
// An ellipse (centre and radii in device points, as the raster's outline
// runs) filled with the context's brush and outlined with its pen, as two
// QPainter ellipses; false when the surface or the pen needs the raster's
// outline (not a vector surface, another raster operation, a styled pen).
bool DrawVectorEllipse(HDC__& dc, QPainter& painter, QPointF centre, double rx, double ry);
// The pixels the context's pen covers along the polyline; the style gaps of a
// one-pixel pen go to gaps (when not null).
void PenPixels(HDC__& dc, const std::vector<QPointF>& points, bool closed, CPixelSet& on, CPixelSet* gaps);

// ----- Fonts --------------------------------------------------------------------

// A font made real: the face file matched by fontconfig, the pixel sizes, and
// the text metrics from the face's own tables.
class CRealizedFont {
public:
    explicit CRealizedFont(const LOGFONTW& log);
    ~CRealizedFont();
    CRealizedFont(const CRealizedFont&) = delete;
    CRealizedFont& operator=(const CRealizedFont&) = delete;

    bool IsValid() const { return face != nullptr; }
    const LOGFONTW& Log() const { return log; }
    // A '@' before the face name asks for the face's vertical form.
    bool IsVertical() const { return vertical; }
    // The character set GDI reports: the requested one when the face has it,
    // else the face's own first (see GetOutlineTextMetricsW).
    BYTE CharSet() const;
    // The character a byte stands for in the code page of CharSet().
    char16_t ByteToUnicode(BYTE byte) const;
    // The glyph that shows a character: in a vertical font an upright
    // character's vertical form, else GlyphIndex.
    unsigned CharGlyph(char32_t character) const;
    // A character's ABC widths and glyph metrics; in a vertical font an
    // upright character is measured in its vertical form down the column.
    void CharABC(char32_t character, ABC& abc) const;
    void CharMetrics(char32_t character, GLYPHMETRICS& metrics) const;
    void GetTextMetrics(TEXTMETRICW& tm, int dpiX, int dpiY) const;
    UINT GetOutlineTextMetrics(UINT bufferSize, OUTLINETEXTMETRICW* metrics, int dpiX, int dpiY) const;
    std::u16string FaceName() const;
    // Glyph of a character (0: the font has none).
    unsigned GlyphIndex(char32_t character) const;
    int GlyphAdvance(unsigned glyph) const;
    void GlyphABC(unsigned glyph, ABC& abc) const;
    void GlyphMetrics(unsigned glyph, GLYPHMETRICS& metrics) const;
    // The glyph's outline in pixels, origin on the baseline, y downwards.
    QPainterPath GlyphPath(unsigned glyph) const;
    // The face as a Qt raw font ppemY pixels high, with the glyph ids of
    // GlyphPath, for devices that keep text as text; invalid where only the
    // outlines draw the glyphs as measured (no sfnt face, a vertical face, a
    // synthetic bold). TextFontTransform maps its glyphs (y down, origin on
    // the baseline) onto this font's: the width's scale and a synthetic slant.
    QRawFont TextFont() const;
    QTransform TextFontTransform() const;
    // The HarfBuzz font of the same face file, in font units (scale = units
    // per em); ScaleX and ScaleY turn its positions into pixels. Owned by the
    // face and valid while this font lives; null for a font without a face.
    hb_font_t* ShapingFont() const;
    // Pixels per font unit, across and up.
    double ScaleX() const;
    double ScaleY() const;
    // The em height in pixels.
    int PixelsPerEm() const { return ppemY; }
    int Ascent() const { return ascent; }
    int Descent() const { return descent; }
    // Underline and strike-out bars: top below the baseline (negative: above) and thickness.
    int UnderlineTop() const { return underlineTop; }
    int UnderlineSize() const { return underlineSize; }
    int StrikeoutTop() const { return strikeoutTop; }
    int StrikeoutSize() const { return strikeoutSize; }
    DWORD FontData(DWORD table, DWORD offset, void* buffer, DWORD size) const;
    // The face's font file and its index there; false without a face.
    bool FileOf(std::string& path, int& faceIndex) const;

    // The character a glyph shows (0: none maps to it), from the face's
    // character map; what a metafile records in place of glyph numbers.
    char32_t GlyphCharacter(unsigned glyph) const;
    // UTF-16 text as glyphs: a surrogate pair is one glyph; firstUnit tells
    // where in the text each glyph begins.
    struct CGlyphRun {
        std::vector<unsigned> glyphs;
        std::vector<int> firstUnit; // the text unit each glyph starts at
    };
    CGlyphRun MapText(const char16_t* text, int count) const;

private:
    struct CFace;
    // The vertical form of an upright character in a vertical font, else 0.
    unsigned VerticalGlyph(char32_t character) const;
    LOGFONTW log;
    std::shared_ptr<CFace> face;
    bool vertical = false;
    int ppemX = 0;
    int ppemY = 0;
    bool syntheticBold = false;
    bool syntheticItalic = false;
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int underlineTop = 0;
    int underlineSize = 1;
    int strikeoutTop = 0;
    int strikeoutSize = 1;
};

// GDI's character sets with the code-page bit of a font signature (fsCsb[0])
// and the Windows code page of each.
struct CCharSetInfo {
    BYTE charSet;
    int bit;
    UINT codePage;
};
const std::vector<CCharSetInfo>& CharSetTable();

// The realized font selected into a context (the stock font when none).
// The realized font of the request: one realized before for an equal
// request, or a new one.
std::shared_ptr<CRealizedFont> RealizeFont(const LOGFONTW& log);
const CRealizedFont& DCFont(HDC__& dc);
// The same, shared, for a holder that may outlive the font object (a shaping cache).
std::shared_ptr<const CRealizedFont> DCFontShared(HDC__& dc);

// Placed glyphs for DrawGlyphs: glyph indices of the selected font, each
// glyph's advance in pixels and, when offsets is not empty, its displacement
// (x to the right, y upwards) from its pen position.
struct CPlacedGlyphs {
    std::vector<unsigned> glyphs;
    std::vector<int> advances;
    std::vector<QPoint> offsets;
};
// Draws placed glyphs as ExtTextOutW draws text: from (x, y) with the
// context's alignment, colour and background mode, along the font's
// escapement, with ETO_OPAQUE and ETO_CLIPPED on rect.
BOOL DrawGlyphs(HDC__& dc, int x, int y, UINT options, const RECT* rect, const CPlacedGlyphs& placed);

// ----- Metafiles (GdiEmf.cpp) -----------------------------------------------------

// What a metafile context records of the calls that have records of their own;
// each answers false when the context is no metafile (or the call cannot be
// recorded), and the caller then draws as usual. Whatever else is drawn on a
// metafile context reaches RecordMetafilePicture through the drawing scope.
bool RecordMetafileFill(HDC__& dc, const QRect& deviceRect, COLORREF colour);
// Text along the baseline from origin (device) at the angle (degrees), with
// ETO_OPAQUE and ETO_CLIPPED on box.
bool RecordMetafileText(HDC__& dc, const CRealizedFont& font, QPointF origin, UINT options, const QRect& box,
    const CPlacedGlyphs& placed);
// The shapes a metafile keeps as vectors: lines, outlines and fills with the
// context's pen and brush, as a player draws them with the same GDI calls.
enum class TMetafileShape { Polyline, Polygon, Rectangle, Ellipse };
// points: the device points of a polyline or polygon; box: the device
// rectangle of a rectangle or ellipse (exclusive right and bottom). Only the
// plain raster operation (R2_COPYPEN) is recorded so.
bool RecordMetafileShape(HDC__& dc, TMetafileShape shape, const std::vector<QPoint>& points, const QRect& box);
// A primitive without a record of its own, as the pixels it drew.
void RecordMetafilePicture(HDC__& dc, const QPicture& picture);

// ----- Overlays -------------------------------------------------------------------

// area: the client pixels the picture may touch (empty: anywhere).
void AddOverlayItem(HWND window, std::unique_ptr<QPicture> picture, bool toggle, const QRect& area);
// One colour's pixels of an inverting primitive (device units).
struct COverlayFill {
    CPixelSet pixels;
    COLORREF colour;
};
// An inverting primitive on a window's overlay given as its pixels, filled in
// order with the mode, instead of a recording: a drag's outline per block
// costs its spans, not a painter begun and ended. It toggles as a recording
// does; area: the client pixels the fills lie in.
void AddOverlayPixels(HWND window, std::vector<COverlayFill> fills, QPainter::CompositionMode mode, const QRect& area);
bool GetWindowClientSize(HWND window, SIZE& size);
// Tells the window layer that a window's overlay changed within the area
// (client coordinates; empty: anywhere).
void NotifyOverlayChanged(HWND window, const QRect& area);

// ----- Template bodies ------------------------------------------------------------

template <class Visit>
void WalkCosmeticLine(QPoint a, QPoint b, Visit visit)
{
    const int dx = b.x() - a.x();
    const int dy = b.y() - a.y();
    const int adx = dx < 0 ? -dx : dx;
    const int ady = dy < 0 ? -dy : dy;
    const int sx = dx < 0 ? -1 : 1;
    const int sy = dy < 0 ? -1 : 1;
    if (adx >= ady) {
        // x-major: one pixel per column, the row nearest to the ideal line
        // (halves rounded down the line's direction).
        for (int i = 0; i < adx; ++i) {
            const long long num = 2LL * i * ady + adx;
            const int off = static_cast<int>(num / (2LL * adx));
            visit(a.x() + sx * i, a.y() + sy * off);
        }
    } else {
        for (int i = 0; i < ady; ++i) {
            const long long num = 2LL * i * adx + ady;
            const int off = static_cast<int>(num / (2LL * ady));
            visit(a.x() + sx * off, a.y() + sy * i);
        }
    }
}

} // namespace WinGdi
