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
#include "kv/Geometry.h"
#include "kv/Rational.h"
#include "kv/String.h"
#include "win/Windows.h"

// Line style codes of blocks.
constexpr int LS_Solid = 0;
constexpr int LS_Dash = 1;
constexpr int LS_Dot = 2;
constexpr int LS_None = 3;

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
