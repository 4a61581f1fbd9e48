#pragma once
// Measuring and drawing on a device context, shared by the page view, the
// block presentations, the property dialogs, the font code and the exporters:
// font sizes in points against logical font heights, text extents with the
// slant of italic fonts, filled rectangles and outlines, dotted frames, and
// straight horizontal or vertical segments in the four line styles of a block.
//
// Line styles: 0 solid, 1 dash, 2 dot, 3 none; any other code is a programming
// error. A dash is 4 widths long and is followed by a gap of 1.5 widths; a dot is
// one width across, followed by 1.5 widths.
//
// Angles are in degrees, counter-clockwise. The point of a circle of centre
// (x, y) and radius r at angle a is (ceil(x + r·cos a), ceil(y − r·sin a)), the
// angle turned into radians with π taken as 3.1415926535: figures drawn piece
// by piece meet on the same pixels.
#include "Shared/LineStyles.h"

#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Rational.h"
#include "kv/String.h"
#include "win/Windows.h"

#include <vector>

// Pattern proportions, applied to the line width.
extern const KV::rational DashLengthFactor; // 4/1
extern const KV::rational DashGapFactor;    // 3/2
extern const KV::rational DotSizeFactor;    // 1/1
extern const KV::rational DotGapFactor;     // 3/2

// Degrees to radians as the drawing code turns them (π as 3.1415926535).
constexpr double DegreesToRadians = 0.017453292519444445;
// The point of the circle at an angle (see above).
KV::CPoint CirclePoint(int x, int y, int r, double angle);

// One straight segment for DrawLineSegment; the width is passed beside it.
struct CLineSegment {
    HDC Dc = nullptr;
    bool Horizontal = true; // along x; false: along y
    int LineStyle = LS_Solid;
    COLORREF Colour = 0;
    KV::CPoint Start;
    KV::CPoint End;
};

// The device's vertical resolution (LOGPIXELSY); the screen's for a null context.
int GetDeviceVerticalDpi(HDC dc);
// The logical font height of a size in points at the scale num/den:
// −(dpi × num/den × points / 72), negative as a LOGFONTW height that asks for the
// character height. num must be above 0.
double FontHeightFromPoints(HDC dc, double points, int num, int den);
// The same rounded half away from zero.
int FontHeightFromPointsRounded(HDC dc, int points, int num, int den);
// The size in points of a logical font height: the exact fraction
// 72·height·den / (dpi·num) rounded to the nearest integer (halves upward), negated.
int PointsFromFontHeight(int height, HDC dc, int num, int den);

// The text's extent in the current font, the height grown by the font's
// external leading and the width by GetItalicOverhang.
KV::CSize GetTextExtentWithLeading(HDC dc, const KV::CUnicodeString& text);
// The extra width that the current font's slant needs: from the italic angle of
// the outline metrics (0 for a font without them) and the character height.
int GetItalicOverhang(HDC dc);
// The computation of GetItalicOverhang from the metrics: overhang, italic angle
// in tenths of a degree (negative: leaning right), ascent and internal leading.
int ItalicOverhangFromMetrics(int overhang, int italicAngle, int ascent, int internalLeading);

// Fills the rectangle (without its right and bottom edges) with a colour.
void FillRectWithColour(HDC dc, const RECT& rect, COLORREF colour);
// Paints exactly the rectangle's cells with a colour, through Rectangle with an
// inside-frame pen and a solid brush of the colour.
void FillLineRect(HDC dc, const RECT& rect, COLORREF colour);
// An outline with the current pen inside the right and bottom edges:
// (left, top) to (right − 1, top) to (right − 1, bottom − 1) to (left, bottom − 1)
// and back.
void DrawRectOutline(HDC dc, const RECT& rect);
// A dotted outline with the current pen, a dot every step units: top from left
// to right, right side downwards, bottom from right to left, left side upwards,
// each run from its first corner up to (not including) its last, so that every
// corner gets one dot. step must be above 0.
void DrawDottedFrame(const RECT& rect, HDC dc, int step);
// The dotted outlines of the rectangles, as DrawDottedFrame draws each in turn,
// their dots drawn together.
void DrawDottedFrames(const std::vector<RECT>& rects, HDC dc, int step);

// The rectangle a segment of the width covers: horizontal {start.x, start.y,
// end.x, start.y + width}, vertical {start.x, start.y, start.x + width, end.y}.
// A negative width is a programming error.
KV::CRect GetLineSegmentRect(int width, const KV::CPoint& start, const KV::CPoint& end, bool horizontal);
// Draws the segment's rectangle in its line style. A width of 0 or equal end
// points draw nothing; a segment that is neither horizontal nor vertical, a
// null device context, a negative width or a bad style is a programming error.
void DrawLineSegment(int width, const CLineSegment& segment);
// The arc of the circle (centre x, y; radius r) from startAngle through
// sweepAngle with the current pen, without a line from the current position:
// the current position is first moved to the arc's start; it ends at the arc's end.
void DrawAngleArc(int r, int x, int y, double startAngle, double sweepAngle, HDC dc);

// ----- Text in a rectangle ---------------------------------------------------------

class IFormatInfo;

// Fills log from a block text format for a device context at the scale num/den:
// cleared first; the face name cut to 31 characters; the height
// FontHeightFromPointsRounded; weight 700 for bold, else 400; italic, underline
// and strike-out from the style bits; DEFAULT_CHARSET; escapement and
// orientation the format's escapement.
void MakeLogFontFromFontInfo(const IFormatInfo& format, LOGFONTW& log, HDC dc, int num, int den);
// The same with a height of the caller's own (no device is asked).
void MakeLogFontWithHeight(const IFormatInfo& format, LOGFONTW& log, int height);

// What DrawTextInRect asks of the page view: a rectangle in layout units turned
// in place into device pixels of the zoomed page. The page view's device
// coordinate converter implements it.
class IDeviceCoordConverter {
public:
    virtual ~IDeviceCoordConverter() = default;
    virtual void LayoutToDeviceRect(KV::CRect& rect) const = 0;
};

// Text orientations: upright, turned 90 degrees counter-clockwise (reading from
// bottom to top) and turned 90 degrees clockwise (from top to bottom). Any other
// code is an internal error where a rotation is interpreted.
constexpr int TR_LeftToRight = 0;
constexpr int TR_BottomToTop = 1;
constexpr int TR_TopToBottom = 2;

// Lays a plain text out in the block text format inside rect (layout units at
// resolution units per inch) and answers whether it fits: its laid-out width is
// at most the rectangle's width and its height at most its height. size
// receives that width and height, in the rectangle's orientation. A turned text
// is laid out upright in a box of the turned size.
//
// When draw is set, the text is drawn on dc glyph by glyph, each at its own
// device position (pageView converts layout to device rectangles), with the
// format's font at the scale scaleNum/scaleDen: it keeps the layout's line
// breaks and spacing at any zoom. A glyph that would stick out of the rectangle
// by more than a tenth of the font's nominal height is left out whole. The
// device context's font and background mode are restored; its text alignment
// is the caller's (top-left for upright text). Without draw nothing touches dc.
//
// A rectangle 0 × 0 and a rotation outside 0..2 are internal errors.
bool DrawTextInRect(int resolution, const IFormatInfo& format, HDC dc, const IDeviceCoordConverter& pageView,
    int scaleNum, int scaleDen, const KV::CRect& rect, const KV::CUnicodeString& text, KV::CSize& size, bool draw,
    int rotation);

// Draws one run: the characters of text, character i in the device rectangle
// rects[i], along the rotation, with the device context's current font turned
// to the rotation. Text and rectangles must agree in number (an internal error
// otherwise); an empty run draws nothing. A character left out between two
// drawn ones is bridged by the advance.
void DrawTextRun(int rotation, HDC dc, const KV::CUnicodeString& text, const KV::CArray<KV::CRect>& rects);

// The advance from one character's rectangle to the next along the rotation.
int RunAdvance(int rotation, const KV::CRect& current, const KV::CRect& next);
// The advance of a run's last character: its extent along the rotation.
int RunLastExtent(int rotation, const KV::CRect& last);
// Where ExtTextOutW starts a run: the first rectangle's top-left (upright),
// bottom-left (bottom to top) or top-right (top to bottom) corner.
KV::CPoint RunOrigin(int rotation, const KV::CRect& first);
// The font escapement of a rotation in tenths of a degree: 0, 900, −900.
int EscapementOfRotation(int rotation);
// Maps a rectangle of the upright layout box into the target rectangle turned
// by the rotation.
KV::CRect RotateCellIntoRect(int rotation, const KV::CRect& target, const KV::CRect& cell);
