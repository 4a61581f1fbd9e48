// Measuring and drawing on a device context.
#include "Shared/GDITools.h"
#include "Shared/EmbeddedFont.h"

#include "Shared/BlockFormatInfo.h"
#include "Shared/WrappedText.h"
#include "kv/Errors.h"
#include "wex/Gdi.h"
#include "win/GdiQt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

using KV::CPoint;
using KV::CRect;
using KV::CSize;
using KV::rational;

// Turns point sizes into logical font heights and back, measures text, and paints fills, dotted
// frames, line segments, arcs and text runs on a device context. Text passes through a chain:
// DrawTextInRect lays it out upright, drawCells turns each cell into the rectangle, drops those
// outside the clip and converts the rest to device pixels, and DrawTextRun turns the gaps between
// those pixels into advances for one ExtTextOutW call. Lengths of the line patterns stay exact
// fractions until they are rounded up to whole units. Nothing is kept between calls; the shared
// state is the device context with its selected objects and current position.
const rational DashLengthFactor(4, 1);
const rational DashGapFactor(3, 2);
const rational DotSizeFactor(1, 1);
const rational DotGapFactor(3, 2);

namespace {

// Tenths of a degree to radians.
constexpr double TenthsToRadians = 0.0017453292519444444;

// Rounding up keeps a pattern length from shrinking to nothing: at width 1 the dot period of 5/2
// becomes 3, and at width 3 the dash period of 33/2 becomes 17.
int ceilOf(const rational& value)
{
    return KV::CeilDiv(value.Numerator(), value.Denominator());
}

} // namespace

// The sine is subtracted because y grows downwards. Both coordinates round up, so the shortened π
// shows in the result: centre (100, 100), radius 10 and 90 degrees give a cosine just above zero
// and the point (101, 90). A more exact constant could move points by a pixel.
CPoint CirclePoint(int x, int y, int r, double angle)
{
    const double a = angle * DegreesToRadians;
    return CPoint(static_cast<int>(std::ceil(x + r * std::cos(a))), static_cast<int>(std::ceil(y - r * std::sin(a))));
}

int GetDeviceVerticalDpi(HDC dc)
{
    if (dc != nullptr) {
        return GetDeviceCaps(dc, LOGPIXELSY);
    }
    // The screen's context is borrowed from the system and has to be released once the value is
    // read.
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

double FontHeightFromPoints(HDC dc, double points, int num, int den)
{
    KV_ASSERT(num > 0);
    KV_ASSERT(den != 0);
    const int dpi = GetDeviceVerticalDpi(dc);
    // The cast comes before the division so that a scale such as 3/2 keeps its fraction. 12 points
    // at 96 dpi give -16 at scale 1/1 and -24 at 3/2.
    return -(dpi * (static_cast<double>(num) / den) * points / 72.0);
}

int FontHeightFromPointsRounded(HDC dc, int points, int num, int den)
{
    const double height = FontHeightFromPoints(dc, points, num, den);
    // The cast cuts towards zero, so the half is added on the side of the sign. 10 points at 96
    // dpi are -13.33, then -13.83, then -13; 11 points are -14.67, then -15.17, then -15.
    return static_cast<int>(height > 0 ? height + 0.5 : height - 0.5);
}

int PointsFromFontHeight(int height, HDC dc, int num, int den)
{
    KV_ASSERT(num > 0);
    KV_ASSERT(den != 0);
    const int dpi = GetDeviceVerticalDpi(dc);
    // Both products are formed in 64 bits, so large heights and scales do not overflow an int. At
    // 96 dpi and scale 1/1 a height of -13 gives -9.75, rounded to -10 and returned as 10 points,
    // which undoes the rounding of FontHeightFromPointsRounded for that size.
    const rational points = rational::safeMake(72LL * height * den, static_cast<std::int64_t>(dpi) * num);
    return -KV::RoundedDiv(points.Numerator(), points.Denominator());
}

int ItalicOverhangFromMetrics(int overhang, int italicAngle, int ascent, int internalLeading)
{
    // The slant of the character height in tenths of a unit, rounded half away
    // from zero to whole units. A forward slant has a negative angle.
    const int slant = static_cast<int>(10.0 * std::tan(italicAngle * TenthsToRadians) * (ascent - internalLeading));
    // With overhang 0, angle -120, ascent 15 and internal leading 3, the slant is -25 tenths,
    // rounded to -3, and the result is 0 + 3 + 2 = 5. An upright font has slant 0, for which (0 -
    // 5) / 10 is 0, so it still gets the 2 extra units.
    const int rounded = slant > 0 ? (slant + 5) / 10 : (slant - 5) / 10;
    return overhang - rounded + 2;
}

int GetItalicOverhang(HDC dc)
{
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    OUTLINETEXTMETRICW otm{};
    // A return of 0 means the font has no outline metrics, as with bitmap fonts; the angle then
    // counts as upright.
    const int angle = GetOutlineTextMetricsW(dc, sizeof(otm), &otm) != 0 ? otm.otmItalicAngle : 0;
    return ItalicOverhangFromMetrics(tm.tmOverhang, angle, tm.tmAscent, tm.tmInternalLeading);
}

CSize GetTextExtentWithLeading(HDC dc, const KV::CUnicodeString& text)
{
    KV_ASSERT(dc != nullptr);
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text.Ptr(), text.Length(), &size);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The measured extent adds up character advances, which do not cover the part of a slanted
    // last glyph that leans past its advance.
    return CSize(size.cx + GetItalicOverhang(dc), size.cy + tm.tmExternalLeading);
}

void FillRectWithColour(HDC dc, const RECT& rect, COLORREF colour)
{
    WEX::CBrush brush(colour);
    FillRect(dc, &rect, brush);
}

void FillLineRect(HDC dc, const RECT& rect, COLORREF colour)
{
    WEX::CPen pen(PS_INSIDEFRAME, 1, colour);
    WEX::CBrush brush(colour);
    // The switchers are declared after the pen and brush and are therefore destroyed before them.
    // Keep this order: GDI does not delete an object properly while it is still selected.
    WEX::CGdiObjectSwitcher penSwitch(dc, pen);
    WEX::CGdiObjectSwitcher brushSwitch(dc, brush);
    Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

void DrawRectOutline(HDC dc, const RECT& rect)
{
    // LineTo leaves out its end point, so each corner is painted by the side that starts there,
    // and the closing line ends on a pixel the first side has already drawn.
    MoveToEx(dc, rect.left, rect.top, nullptr);
    LineTo(dc, rect.right - 1, rect.top);
    LineTo(dc, rect.right - 1, rect.bottom - 1);
    LineTo(dc, rect.left, rect.bottom - 1);
    LineTo(dc, rect.left, rect.top);
}

void DrawDottedFrame(const RECT& rect, HDC dc, int step)
{
    DrawDottedFrames({rect}, dc, step);
}

void DrawDottedFrames(const std::vector<RECT>& rects, HDC dc, int step)
{
    KV_ASSERT(step > 0);
    LOGPEN pen{};
    GetObjectW(GetCurrentObject(dc, OBJ_PEN), sizeof(pen), &pen);
    const int width = pen.lopnWidth.x;
    // LPtoDP also applies the origins, so the pen's width in pixels is the difference between two
    // mapped points, not one mapped value. A pen of at most one pixel is drawn with single pixels,
    // any wider one with short lines.
    POINT mapped[2] = {{0, 0}, {width, width}};
    LPtoDP(dc, mapped, 2);
    const bool pixels = std::abs(mapped[1].x - mapped[0].x) <= 1;
    // A wide dot is a short diagonal line of the pen. The dots of all the
    // frames go out together: on screen a cell row's hundreds of dots are
    // then one fill of shapes worked out once, where a line or a pixel each
    // cost a drawing of its own.
    std::vector<POINT> ends;
    std::vector<POINT> dots;
    auto dot = [&](int x, int y) {
        if (pixels) {
            dots.push_back(POINT{x, y});
        } else {
            ends.push_back(POINT{x, y});
            ends.push_back(POINT{x + 1, y + 1});
        }
    };
    // count dots spread evenly from `from` (included) towards `to` (left out).
    auto run = [&](int from, int to, auto place) {
        // A side shorter than step gives count 0, and the loop that divides by count is not
        // entered.
        const int count = std::abs((to - from) / step);
        for (int k = 0; k < count; ++k) {
            // Dividing the whole sum once puts the inner dots of opposite sides at the same
            // coordinates. From 0 to 10 with step 3 there are 3 dots at 0, 3 and 6; the way back
            // from 10 to 0 places them at 10, 6 and 3.
            place((from * count + k * (to - from)) / count);
        }
    };
    for (const RECT& rect : rects) {
        CRect r(rect);
        // Ordered edges keep the four runs in the same direction around the frame for a rectangle
        // given with swapped corners.
        r.NormalizeRect();
        run(r.left, r.right, [&](int x) { dot(x, r.top); });
        run(r.top, r.bottom, [&](int y) { dot(r.right, y); });
        run(r.right, r.left, [&](int x) { dot(x, r.bottom); });
        run(r.bottom, r.top, [&](int y) { dot(r.left, y); });
    }
    WinQt::SetPixels(dc, dots, pen.lopnColor);
    if (!ends.empty()) {
        // Each dot is its own polyline of two points, so there is one count of 2 for every pair in
        // ends.
        const std::vector<DWORD> counts(ends.size() / 2, 2);
        PolyPolyline(dc, ends.data(), counts.data(), static_cast<DWORD>(counts.size()));
        // Where drawing each dot with its own line left the pen.
        MoveToEx(dc, ends.back().x, ends.back().y, nullptr);
    }
}

CRect GetLineSegmentRect(int width, const CPoint& start, const CPoint& end, bool horizontal)
{
    KV_ASSERT(width >= 0);
    if (horizontal) {
        // The width is laid off from the start towards larger coordinates, not centred on the
        // line, and the end's other coordinate is not used. The result is unordered when the end
        // lies before the start, so callers normalize it.
        return CRect(start.x, start.y, end.x, start.y + width);
    }
    return CRect(start.x, start.y, start.x + width, end.y);
}

void DrawLineSegment(int width, const CLineSegment& segment)
{
    KV_ASSERT(width >= 0);
    // This comes before the checks on context, direction and style, so a segment with nothing to
    // draw may leave those unset.
    if (width == 0 || segment.Start == segment.End) {
        return;
    }
    KV_ASSERT(segment.Dc != nullptr);
    if (segment.Horizontal) {
        KV_ASSERT(segment.Start.y == segment.End.y && segment.Start.x != segment.End.x);
    } else {
        KV_ASSERT(segment.Start.x == segment.End.x && segment.Start.y != segment.End.y);
    }
    KV_ASSERT(segment.LineStyle >= LS_Solid && segment.LineStyle <= LS_None);
    CRect r = GetLineSegmentRect(width, segment.Start, segment.End, segment.Horizontal);
    // After this the pattern begins at the left or top edge, whichever way the segment was given,
    // and the lengths below are not negative.
    r.NormalizeRect();
    const int start = segment.Horizontal ? r.left : r.top;
    const int farEdge = segment.Horizontal ? r.right : r.bottom;
    const int extent = farEdge - start;
    // A part [from, to) along the segment, over its whole width across.
    auto piece = [&](int from, int to) {
        return segment.Horizontal ? CRect(from, r.top, to, r.bottom) : CRect(r.left, from, r.right, to);
    };
    switch (segment.LineStyle) {
    case LS_Solid:
        FillLineRect(segment.Dc, r, segment.Colour);
        break;
    case LS_Dash: {
        const int period = ceilOf((DashLengthFactor + DashGapFactor) * width);
        const int dash = ceilOf(DashLengthFactor * width);
        // The added 1 covers the last, partly filled period, and the intersection trims it. Width
        // 1 has period 6 and dash 4: over an extent of 20, dashes start at 0, 6, 12 and 18, the
        // last cut to 2 units. Over 18 the fourth would start on the far edge, so its intersection
        // is empty and it is skipped.
        const int count = extent / period + 1;
        for (int i = 0; i < count; ++i) {
            CRect part;
            if (part.IntersectRect(piece(start + i * period, start + i * period + dash), r)) {
                WEX::FillSolidRect(segment.Dc, part, segment.Colour);
            }
        }
        break;
    }
    case LS_Dot: {
        const int size = ceilOf(DotSizeFactor * width);
        const int step = ceilOf((DotSizeFactor + DotGapFactor) * width);
        WEX::CPen pen(PS_INSIDEFRAME, size, segment.Colour);
        WEX::CGdiObjectSwitcher penSwitch(segment.Dc, pen);
        const int m = extent / step;
        // A segment shorter than one dot and gap draws nothing; leaving here also keeps m from
        // being a zero denominator below.
        if (m <= 0) {
            break;
        }
        // The gaps are stretched so that the first and last dots touch the segment's ends. Width 3
        // gives size 3 and step 8; over an extent of 40, m is 5 and the spacing 37/5, so the six
        // centres lie at 1, 9, 16, 24, 31 and 38 from the start.
        const rational spacing(extent - size, m);
        const int half = size / 2;
        const int across = (segment.Horizontal ? r.top : r.left) + half;
        for (int t = 0; t <= m; ++t) {
            const int centre = start + half + ceilOf(spacing * t);
            if (centre + half > farEdge) {
                continue;
            }
            const int x = segment.Horizontal ? centre : across;
            const int y = segment.Horizontal ? across : centre;
            if (size < 2) {
                SetPixel(segment.Dc, x, y, segment.Colour);
            } else {
                // A line of no length leaves one dot as wide as the pen.
                MoveToEx(segment.Dc, x, y, nullptr);
                LineTo(segment.Dc, x, y);
            }
        }
        break;
    }
    default: // LS_None
        break;
    }
}

void DrawAngleArc(int r, int x, int y, double startAngle, double sweepAngle, HDC dc)
{
    const CPoint from = CirclePoint(x, y, r, startAngle);
    // AngleArc joins the current position to the arc with a line, so the position has to be at the
    // arc's start already.
    MoveToEx(dc, from.x, from.y, nullptr);
    AngleArc(dc, x, y, static_cast<DWORD>(r), static_cast<FLOAT>(startAngle), static_cast<FLOAT>(sweepAngle));
}

// ----- Text in a rectangle ---------------------------------------------------------

namespace {

// The error of a failed font selection: memory exhaustion as the foundation's
// memory exception, anything else as a system error with its code.
[[noreturn]] void raiseLastError()
{
    // The code is read before anything else, since another system call could overwrite it.
    const DWORD code = GetLastError();
    if (code == ERROR_NOT_ENOUGH_MEMORY) {
        throw KV::CMemoryException();
    }
    KV::GenerateCheckHRESULT(static_cast<long>(code));
}

// A font selected into a device context for a scope. Restore puts the previous
// font back and raises the platform's error when that fails; a scope left by
// an exception puts it back without a word.
class CFontSelection {
public:
    CFontSelection(HDC dc, const LOGFONTW& log) : dc(dc)
    {
        font.CreateFontIndirectW(&log);
        previous = SelectObject(dc, font);
        if (previous == nullptr) {
            // Throwing here skips the destructor, which is right because no font was replaced; the
            // font member is still released.
            raiseLastError();
        }
    }
    ~CFontSelection()
    {
        // The body runs before the font member is destroyed, so the font is out of the device
        // context by the time it is deleted. After Restore, previous is null and nothing happens.
        if (previous != nullptr) {
            SelectObject(dc, previous);
        }
    }
    CFontSelection(const CFontSelection&) = delete;
    CFontSelection& operator=(const CFontSelection&) = delete;

    void Restore()
    {
        HGDIOBJ old = previous;
        // Cleared before the attempt, so that a failure raised below does not make the destructor
        // try again. Call Restore only once: a second call would select a null object and raise.
        previous = nullptr;
        if (SelectObject(dc, old) == nullptr) {
            raiseLastError();
        }
    }

private:
    HDC dc;
    WEX::CFont font;
    HGDIOBJ previous = nullptr;
};

// The device font of a block text format.
LOGFONTW formatFont(const IFormatInfo& format, HDC dc, int num, int den)
{
    LOGFONTW log;
    MakeLogFontFromFontInfo(format, log, dc, num, den);
    return log;
}

// The device context's current font turned to the rotation.
LOGFONTW rotatedFont(HDC dc, int rotation)
{
    LOGFONTW log{};
    GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof(log), &log);
    log.lfEscapement = EscapementOfRotation(rotation);
    // In GDI's compatible graphics mode the characters and the base line must be turned by the
    // same angle.
    log.lfOrientation = log.lfEscapement;
    return log;
}

void checkRotation(int rotation)
{
    KV_ASSERT(rotation == TR_LeftToRight || rotation == TR_BottomToTop || rotation == TR_TopToBottom);
}

// The glyphs of cells [first, end) that lie wholly inside clip once mapped into
// the rectangle, as one run in device rectangles.
void drawCells(const CWrappedText& layout, int first, int end, const CRect& rect, const CRect& clip, int rotation,
    HDC dc, const IDeviceCoordConverter& pageView)
{
    KV::CUnicodeString runText;
    KV::CArray<CRect> runRects;
    for (int i = first; i < end; ++i) {
        if (!layout.HasFlags(i, CELL_GLYPH)) {
            continue;
        }
        CRect mapped = RotateCellIntoRect(rotation, rect, layout.GetCellRect(i));
        CRect inside;
        // A cell counts as wholly inside when cutting it to the clip leaves it unchanged. The test
        // is made in layout units, those of rect and clip, so it has to precede the conversion to
        // device pixels.
        if (!inside.IntersectRect(mapped, clip) || inside != mapped) {
            continue;
        }
        pageView.LayoutToDeviceRect(mapped);
        // Text and rectangles grow together, one entry each per drawn cell, because DrawTextRun
        // asserts that their numbers agree. If no cell passes, it receives an empty run and
        // returns.
        runText += layout.GetCell(i).Character;
        runRects.Add(mapped);
    }
    DrawTextRun(rotation, dc, runText, runRects);
}

} // namespace

void MakeLogFontFromFontInfo(const IFormatInfo& format, LOGFONTW& log, HDC dc, int num, int den)
{
    MakeLogFontWithHeight(format, log, FontHeightFromPointsRounded(dc, format.GetFontSize(), num, den));
}

void MakeLogFontWithHeight(const IFormatInfo& format, LOGFONTW& log, int height)
{
    log = LOGFONTW{};
    const KV::CUnicodeString& name = FaceToDraw(format.GetFontName());
    // One place is held back for the terminating zero, which the clearing above has already put
    // there.
    const int nameLength = std::min(name.Length(), LF_FACESIZE - 1);
    std::copy(name.Ptr(), name.Ptr() + nameLength, log.lfFaceName);
    log.lfHeight = height;
    const std::uint32_t attributes = format.GetAttributes();
    log.lfWeight = (attributes & FS_Bold) != 0 ? FW_BOLD : FW_NORMAL;
    log.lfItalic = (attributes & FS_Italic) != 0 ? 1 : 0;
    log.lfUnderline = (attributes & FS_Underline) != 0 ? 1 : 0;
    log.lfStrikeOut = (attributes & FS_StrikeOut) != 0 ? 1 : 0;
    log.lfCharSet = DEFAULT_CHARSET;
    log.lfEscapement = format.GetEscapement();
    log.lfOrientation = log.lfEscapement;
}

CRect RotateCellIntoRect(int rotation, const CRect& target, const CRect& cell)
{
    // For the turned cases the upright box is as wide as the target is high. With a target of 20
    // by 100 at the origin, the cell (10, 0, 18, 20) becomes (0, 82, 20, 90) from bottom to top
    // and (0, 10, 20, 18) from top to bottom. The target's offset is added last.
    const int width = target.Width();
    const int height = target.Height();
    CRect mapped;
    switch (rotation) {
    case TR_LeftToRight: mapped = cell; break;
    // The upright box's x axis runs up the rectangle from its bottom.
    case TR_BottomToTop: mapped = CRect(cell.top, height - cell.right, cell.bottom, height - cell.left); break;
    // The upright box's x axis runs down the rectangle from its right edge.
    case TR_TopToBottom: mapped = CRect(width - cell.bottom, cell.left, width - cell.top, cell.right); break;
    default: KV_INTERNAL_ERROR();
    }
    mapped.OffsetRect(target.left, target.top);
    return mapped;
}

int RunAdvance(int rotation, const CRect& current, const CRect& next)
{
    switch (rotation) {
    case TR_LeftToRight: return next.left - current.left;
    // Reading upwards means falling y values, so the order is swapped to keep the advance
    // positive: bottoms of 90 and then 82 give 8.
    case TR_BottomToTop: return current.bottom - next.bottom;
    case TR_TopToBottom: return next.top - current.top;
    default: KV_INTERNAL_ERROR();
    }
}

int RunLastExtent(int rotation, const CRect& last)
{
    checkRotation(rotation);
    return rotation == TR_LeftToRight ? last.Width() : last.Height();
}

CPoint RunOrigin(int rotation, const CRect& first)
{
    // The corner is where the first character's own top-left falls once it is turned, which
    // matches a text alignment of top-left.
    switch (rotation) {
    case TR_LeftToRight: return CPoint(first.left, first.top);
    case TR_BottomToTop: return CPoint(first.left, first.bottom);
    case TR_TopToBottom: return CPoint(first.right, first.top);
    default: KV_INTERNAL_ERROR();
    }
}

int EscapementOfRotation(int rotation)
{
    switch (rotation) {
    case TR_LeftToRight: return 0;
    case TR_BottomToTop: return 900;
    case TR_TopToBottom: return -900;
    default: KV_INTERNAL_ERROR();
    }
}

void DrawTextRun(int rotation, HDC dc, const KV::CUnicodeString& text, const KV::CArray<CRect>& rects)
{
    KV_ASSERT(text.Length() == rects.Size());
    checkRotation(rotation);
    const int count = rects.Size();
    if (count == 0) {
        return;
    }
    KV::CArray<INT> advances;
    advances.SetSize(count);
    for (int i = 0; i + 1 < count; ++i) {
        // Differences between edges already rounded to pixels add up exactly, so rounding does not
        // build up along the run: left edges at 0, 7 and 15 give advances of 7 and 8.
        advances[i] = RunAdvance(rotation, rects[i], rects[i + 1]);
    }
    advances[count - 1] = RunLastExtent(rotation, rects[count - 1]);
    const CPoint origin = RunOrigin(rotation, rects[0]);
    // The argument is evaluated first, so the turned font is derived from the font that was
    // current on entry.
    CFontSelection turned(dc, rotatedFont(dc, rotation));
    ExtTextOutW(dc, origin.x, origin.y, 0, nullptr, text.Ptr(), static_cast<UINT>(count), advances.GetPtr());
    turned.Restore();
}

bool DrawTextInRect(int resolution, const IFormatInfo& format, HDC dc, const IDeviceCoordConverter& pageView,
    int scaleNum, int scaleDen, const CRect& rect, const KV::CUnicodeString& text, CSize& size, bool draw, int rotation)
{
    checkRotation(rotation);
    const bool turned = rotation != TR_LeftToRight;
    // A rectangle 20 wide and 100 high gives turned text a box 100 wide and 20 high; the extent is
    // swapped back below so that size can be compared with the rectangle.
    const CSize box = turned ? CSize(rect.Height(), rect.Width()) : rect.Size();
    CWrappedText layout(resolution);
    layout.SetContent(text, box, &format);
    layout.Layout();
    KV_ASSERT(layout.IsValid()); // a rectangle of 0 × 0 leaves nothing laid out
    const CSize extent = layout.GetTextSize();
    size = turned ? CSize(extent.cy, extent.cx) : extent;

    if (draw) {
        CFontSelection font(dc, formatFont(format, dc, scaleNum, scaleDen));
        const int previousMode = SetBkMode(dc, TRANSPARENT);
        CRect clip = rect;
        // Dividing by 72 gives the font's height in layout units and by 10 more the tenth: 10
        // points at 1440 units per inch give a margin of 20. The product is formed in 64 bits to
        // avoid overflow.
        const int margin = static_cast<int>(static_cast<long long>(resolution) * format.GetFontSize() / 720);
        clip.InflateRect(margin, margin);
        const CRect range = layout.HitRange(CRect(0, 0, box.cx, box.cy));
        // The range is read in two ways: top and bottom are line numbers for multiline text, left
        // and right are cell numbers for a single line. Each line is a run of its own because
        // advances move only along the rotation.
        if (format.IsMultiline()) {
            for (int line = range.top; line < range.bottom; ++line) {
                const CWrappedTextLine& l = layout.GetLine(line);
                // LastCell belongs to the line, while drawCells leaves its end out, hence the 1.
                drawCells(layout, l.FirstCell, l.LastCell + 1, rect, clip, rotation, dc, pageView);
            }
        } else {
            drawCells(layout, range.left, range.right, rect, clip, rotation, dc, pageView);
        }
        SetBkMode(dc, previousMode);
        // Called explicitly so that a failure to put the font back is raised; the destructor would
        // pass over it.
        font.Restore();
    }
    return size.cx <= rect.Width() && size.cy <= rect.Height();
}
