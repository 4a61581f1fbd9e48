// GDI objects: the registry of live handles, pens, brushes, fonts, regions and
// the stock objects; the last-error value.
#include "GdiPrivate.h"

#include <QPolygon>

#include <cstring>
#include <unordered_map>

namespace {

// Creates and describes pens, brushes, fonts and regions, and hands out the stock objects. A
// handle is the object's address; the registry maps it to a record with its type, its stock flag
// and its count of selections, and callers check that record before casting or deleting. Creation
// functions fill an object and register it before returning it, and DeleteObject undoes both
// steps. Region functions turn shapes into QRegion values, where GDI's exclusive right and bottom
// edges meet Qt's inclusive ones. The last error is kept per thread, while the registry is shared
// by the process.
thread_local DWORD lastError = ERROR_SUCCESS;

// Never destroyed: handles may be released by static destructors of other
// libraries after this file's statics would be gone.
std::unordered_map<HGDIOBJ, WinGdi::CObjectRecord>& registry()
{
    static auto* objects = new std::unordered_map<HGDIOBJ, WinGdi::CObjectRecord>();
    return *objects;
}

HPEN newPen(const LOGPEN& log, bool stock)
{
    auto* pen = new WinGdi::CPenObject();
    pen->log = log;
    // Only x carries a pen's width, so y is cleared to give GetObjectW a fixed value to report,
    // and a negative width becomes 0.
    pen->log.lopnWidth.y = 0;
    if (pen->log.lopnWidth.x < 0) {
        pen->log.lopnWidth.x = 0;
    }
    WinGdi::RegisterObject(pen, OBJ_PEN, stock);
    return pen;
}

// Stores style and colour as given; the callers have already limited the style and cut the colour
// to 24 bits.
HBRUSH newBrush(UINT style, COLORREF colour, bool stock)
{
    auto* brush = new WinGdi::CBrushObject();
    brush->log.lbStyle = style;
    brush->log.lbColor = colour;
    WinGdi::RegisterObject(brush, OBJ_BRUSH, stock);
    return brush;
}

HFONT newFont(const LOGFONTW& log, bool stock)
{
    auto* font = new WinGdi::CFontObject();
    font->log = log;
    // The caller's array may be full with no terminator. Ending it here lets later code read the
    // name as a string, at the price of its last character.
    font->log.lfFaceName[LF_FACESIZE - 1] = 0;
    WinGdi::RegisterObject(font, OBJ_FONT, stock);
    return font;
}

LOGFONTW stockFontLog(int object)
{
    LOGFONTW log{};
    const char16_t* face = u"Arial";
    switch (object) {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
        // A positive height is that of the character cell, a negative one that of the characters
        // without internal leading.
        log.lfHeight = 16;
        log.lfWeight = FW_BOLD;
        break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT:
        log.lfHeight = -13;
        log.lfWeight = FW_NORMAL;
        log.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        face = u"Courier New";
        break;
    default: // ANSI_VAR_FONT, DEFAULT_GUI_FONT: the dialog font, 8 points at 96 dpi
        // 8 points at 96 dpi are 8 * 96 / 72 = 10.67 pixels, rounded to 11.
        log.lfHeight = -11;
        log.lfWeight = FW_NORMAL;
        break;
    }
    log.lfCharSet = DEFAULT_CHARSET;
    // Stops one short of the array's end; the zeroed structure supplies the terminator.
    for (int i = 0; face[i] != 0 && i < LF_FACESIZE - 1; ++i) {
        log.lfFaceName[i] = face[i];
    }
    return log;
}

} // namespace

DWORD GetLastError()
{
    return lastError;
}

void SetLastError(DWORD error)
{
    lastError = error;
}

namespace WinGdi {

void RegisterObject(HGDIOBJ object, DWORD type, bool stock)
{
    CObjectRecord record;
    record.type = type;
    record.stock = stock;
    // Assignment replaces any record under the same address, so an object placed in reused memory
    // doesn't inherit old state.
    registry()[object] = record;
}

// The returned pointer survives later insertions, since unordered_map doesn't move its elements,
// but it dies when this object's entry is erased. No last error is set here; callers that want one
// set it themselves.
CObjectRecord* FindObject(HGDIOBJ object)
{
    if (object == nullptr) {
        return nullptr;
    }
    auto it = registry().find(object);
    return it == registry().end() ? nullptr : &it->second;
}

const CRealizedFont& CFontObject::Realized()
{
    // The font is realized at first use and kept, so creating a font costs no lookup, and the
    // stored result is returned without reading log again.
    if (!realized) {
        realized = RealizeFont(log);
    }
    return *realized;
}

void CPixelSet::AddRect(const QRect& r)
{
    // Rows outside the bounds are cut off here, so a very tall rectangle costs only its visible
    // rows; columns are handed to AddSpan uncut.
    const int top = bounded ? std::max(r.top(), bounds.top()) : r.top();
    const int bottom = bounded ? std::min(r.bottom(), bounds.bottom()) : r.bottom();
    // A line down a column is a span a row: room for them at once, still
    // growing geometrically when many rectangles come one after another.
    if (bottom >= top) {
        const std::size_t wanted = spans.size() + static_cast<std::size_t>(bottom - top + 1);
        if (wanted > spans.capacity()) {
            spans.reserve(std::max(wanted, 2 * spans.capacity()));
        }
    }
    for (int y = top; y <= bottom; ++y) {
        // QRect's right() is inclusive and a span's end is exclusive: a rectangle at x 2 with
        // width 3 has right() 4 and gives the span 2 to 5.
        AddSpan(y, r.left(), r.right() + 1);
    }
}

} // namespace WinGdi

HPEN CreatePen(int style, int width, COLORREF colour)
{
    LOGPEN log{};
    // Only the bits under the mask are checked, but the whole style is stored below.
    const int kind = style & PS_STYLE_MASK;
    if (kind < PS_SOLID || kind > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    log.lopnStyle = static_cast<UINT>(style);
    log.lopnWidth.x = width;
    log.lopnColor = colour;
    return newPen(log, false);
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    if (pen == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Goes through CreatePen to share its style check; the y part of the width is not passed on.
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF colour)
{
    // Drops the top byte, so 0x02112233 is stored and later reported as 0x00112233.
    return newBrush(BS_SOLID, colour & 0x00FFFFFF, false);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush)
{
    // Hatched and pattern brushes are refused; solid and null are the only styles made.
    if (brush == nullptr || (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_NULL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return newBrush(brush->lbStyle, brush->lbColor & 0x00FFFFFF, false);
}

HFONT CreateFontIndirectW(const LOGFONTW* font)
{
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return newFont(*font, false);
}

HFONT CreateFontIndirectA(const LOGFONTA* font)
{
    if (font == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    LOGFONTW wide{};
    // Both structures have the same layout up to the face name, so one copy takes all the numeric
    // fields and only the name needs converting.
    std::memcpy(&wide, font, offsetof(LOGFONTA, lfFaceName));
    // The extra byte keeps the name terminated even when the caller fills all LF_FACESIZE bytes.
    char name[LF_FACESIZE + 1] = {};
    std::memcpy(name, font->lfFaceName, LF_FACESIZE);
    const QString face = QString::fromLocal8Bit(name);
    for (int i = 0; i < face.size() && i < LF_FACESIZE - 1; ++i) {
        wide.lfFaceName[i] = face[i].unicode();
    }
    return newFont(wide, false);
}

// Makes each stock object at its first request and returns the same handle from then on.
HGDIOBJ GetStockObject(int object)
{
    static HGDIOBJ stock[18] = {};
    // Indexes 9 and 15 are refused along with those out of range; otherwise they would reach the
    // default branch and become fonts.
    if (object < 0 || object >= 18 || object == 9 || object == 15) {
        return nullptr;
    }
    if (stock[object] == nullptr) {
        switch (object) {
        case WHITE_BRUSH:
            stock[object] = newBrush(BS_SOLID, RGB(255, 255, 255), true);
            break;
        case LTGRAY_BRUSH:
            stock[object] = newBrush(BS_SOLID, RGB(192, 192, 192), true);
            break;
        case GRAY_BRUSH:
            stock[object] = newBrush(BS_SOLID, RGB(128, 128, 128), true);
            break;
        case DKGRAY_BRUSH:
            stock[object] = newBrush(BS_SOLID, RGB(64, 64, 64), true);
            break;
        case BLACK_BRUSH:
            stock[object] = newBrush(BS_SOLID, RGB(0, 0, 0), true);
            break;
        case NULL_BRUSH:
            stock[object] = newBrush(BS_NULL, 0, true);
            break;
        case WHITE_PEN:
            stock[object] = newPen(LOGPEN{PS_SOLID, {1, 0}, RGB(255, 255, 255)}, true);
            break;
        case BLACK_PEN:
            stock[object] = newPen(LOGPEN{PS_SOLID, {1, 0}, RGB(0, 0, 0)}, true);
            break;
        case NULL_PEN:
            stock[object] = newPen(LOGPEN{PS_NULL, {1, 0}, RGB(0, 0, 0)}, true);
            break;
        default:
            stock[object] = newFont(stockFontLog(object), true);
            break;
        }
    }
    return stock[object];
}

BOOL DeleteObject(HGDIOBJ object)
{
    WinGdi::CObjectRecord* record = WinGdi::FindObject(object);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // GetStockObject keeps these handles in its static array, so the object must survive; the call
    // still reports success.
    if (record->stock) {
        return TRUE;
    }
    // An object in use is kept, record and all, and can be deleted once its selections are back to
    // zero.
    if (record->selections > 0) {
        return FALSE;
    }
    // This destroys the record, so it must not be read from here on.
    registry().erase(object);
    delete object;
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ object)
{
    WinGdi::CObjectRecord* record = WinGdi::FindObject(object);
    return record == nullptr ? 0 : record->type;
}

int GetObjectW(HGDIOBJ object, int bufferSize, LPVOID buffer)
{
    WinGdi::CObjectRecord* record = WinGdi::FindObject(object);
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A null buffer asks for the size needed. Otherwise at most bufferSize bytes are copied and
    // their number returned: a 16-byte structure into a 10-byte buffer copies 10, and a size of
    // zero or less copies none.
    auto copy = [&](const void* data, int size) {
        if (buffer == nullptr) {
            return size;
        }
        const int n = bufferSize < size ? bufferSize : size;
        if (n <= 0) {
            return 0;
        }
        std::memcpy(buffer, data, static_cast<std::size_t>(n));
        return n;
    };
    switch (record->type) {
    case OBJ_PEN:
        return copy(&static_cast<WinGdi::CPenObject*>(object)->log, sizeof(LOGPEN));
    case OBJ_BRUSH:
        return copy(&static_cast<WinGdi::CBrushObject*>(object)->log, sizeof(LOGBRUSH));
    case OBJ_FONT:
        return copy(&static_cast<WinGdi::CFontObject*>(object)->log, sizeof(LOGFONTW));
    case OBJ_BITMAP: {
        auto* b = static_cast<WinGdi::CBitmapObject*>(object);
        DIBSECTION ds{};
        ds.dsBm.bmType = 0;
        ds.dsBm.bmWidth = b->width;
        ds.dsBm.bmHeight = b->height;
        ds.dsBm.bmPlanes = 1;
        ds.dsBm.bmBitsPixel = static_cast<WORD>(b->bitsPixel);
        // The line length is the stored stride for a DIB section and is computed otherwise: 5
        // pixels of 24 bits are 120 bits, (120 + 15) / 16 = 8 words, so 16 bytes.
        if (b->dibSection) {
            ds.dsBm.bmWidthBytes = b->stride;
            ds.dsBm.bmBits = b->bits;
            ds.dsBmih = b->header;
            ds.dsBitfields[0] = b->masks[0];
            ds.dsBitfields[1] = b->masks[1];
            ds.dsBitfields[2] = b->masks[2];
            // The full structure goes only to callers who ask for the size or have room for all of
            // it; a smaller buffer gets the plain BITMAP below.
            if (buffer == nullptr || bufferSize >= static_cast<int>(sizeof(DIBSECTION))) {
                return copy(&ds, sizeof(DIBSECTION));
            }
        } else {
            // Device-dependent bitmaps report lines padded to 16 bits.
            ds.dsBm.bmWidthBytes = ((b->width * b->bitsPixel + 15) / 16) * 2;
        }
        return copy(&ds.dsBm, sizeof(BITMAP));
    }
    default:
        return 0;
    }
}

// ----- Regions ------------------------------------------------------------------

namespace {

// An empty region is registered like any other, so an empty shape yields a valid handle and not
// null.
HRGN newRegion(const QRegion& region)
{
    auto* object = new WinGdi::CRegionObject();
    object->region = region;
    WinGdi::RegisterObject(object, OBJ_REGION);
    return object;
}

QRect normalizedRect(int left, int top, int right, int bottom)
{
    if (left > right) {
        std::swap(left, right);
    }
    if (top > bottom) {
        std::swap(top, bottom);
    }
    // Turns exclusive edges into Qt's inclusive corners. Edges 10, 5, 2, 9 are first swapped to 2,
    // 5, 10, 9 and give pixels 2 to 9 across and 5 to 8 down, 8 by 4; equal edges give an empty
    // rectangle.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// The region of the pixels a polygon fills, as GDI samples them.
QRegion polygonRegion(const std::vector<QPointF>& points, bool winding)
{
    WinGdi::CPixelSet pixels;
    WinGdi::AddPolygon(pixels, points, winding);
    pixels.Normalize();
    QRegion region;
    const std::vector<QRect> rects = pixels.Rects();
    // setRects does not sort or merge: it needs rectangles ordered by top and then left, without
    // overlap, and with equal top and height within a band. That is why the set is normalized
    // before its rectangles are taken.
    region.setRects(rects.data(), static_cast<int>(rects.size()));
    return region;
}

} // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom)
{
    return newRegion(QRegion(normalizedRect(left, top, right, bottom)));
}

HRGN CreateRectRgnIndirect(const RECT* rect)
{
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom)
{
    const QRect r = normalizedRect(left, top, right, bottom);
    if (r.isEmpty()) {
        return newRegion(QRegion());
    }
    // width() is again right minus left, so the outline reaches the exclusive edges: 0, 0, 10, 6
    // gives radii 5 and 3 around the centre (5, 3).
    const double rx = r.width() / 2.0;
    const double ry = r.height() / 2.0;
    const double cx = r.left() + rx;
    const double cy = r.top() + ry;
    std::vector<QPointF> points;
    const int steps = 64;
    for (int i = 0; i < steps; ++i) {
        const double a = 2.0 * M_PI * i / steps;
        // The sine is subtracted because y grows downwards; step 16 of 64 is a quarter turn and
        // lands on the top edge.
        points.emplace_back(cx + rx * std::cos(a), cy - ry * std::sin(a));
    }
    return newRegion(polygonRegion(points, false));
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    const QRect r = normalizedRect(left, top, right, bottom);
    if (r.isEmpty()) {
        return newRegion(QRegion());
    }
    // The rounded corners are quarter ellipses of the given size inside the rectangle.
    const double rx = std::min(ellipseWidth, r.width()) / 2.0;
    // Capping the ellipse at the rectangle's size keeps opposite corners from crossing: a height
    // of 30 in a rectangle 20 high gives a radius of 10, and the arcs just meet.
    const double ry = std::min(ellipseHeight, r.height()) / 2.0;
    std::vector<QPointF> points;
    const double l = r.left();
    const double t = r.top();
    const double rr = r.left() + r.width();
    const double b = r.top() + r.height();
    const int steps = 16;
    auto corner = [&](double cx, double cy, double from) {
        // Both ends of the quarter are included, 17 points in all, so that the polygon's line from
        // one arc to the next is the straight side.
        for (int i = 0; i <= steps; ++i) {
            const double a = (from + 90.0 * i / steps) * M_PI / 180.0;
            points.emplace_back(cx + rx * std::cos(a), cy - ry * std::sin(a));
        }
    };
    // The corners run top right, top left, bottom left, bottom right, each starting at the angle
    // where the last one ended; another order would make the outline cross itself.
    corner(rr - rx, t + ry, 0);
    corner(l + rx, t + ry, 90);
    corner(l + rx, b - ry, 180);
    corner(rr - rx, b - ry, 270);
    return newRegion(polygonRegion(points, false));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode)
{
    if (points == nullptr || count < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<QPointF> polygon;
    for (int i = 0; i < count; ++i) {
        polygon.emplace_back(points[i].x, points[i].y);
    }
    // Any fill mode other than WINDING is taken as alternate.
    return newRegion(polygonRegion(polygon, fillMode == WINDING));
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom)
{
    WinGdi::CRegionObject* object = WinGdi::RegionOf(region);
    if (object == nullptr) {
        return FALSE;
    }
    // The region is replaced inside the existing object, so the handle stays valid for its
    // holders.
    object->region = QRegion(normalizedRect(left, top, right, bottom));
    return TRUE;
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode)
{
    WinGdi::CRegionObject* target = WinGdi::RegionOf(destination);
    WinGdi::CRegionObject* a = WinGdi::RegionOf(source1);
    // RGN_COPY ignores the second source, so the first one stands in for it and a null source2
    // passes the check below.
    WinGdi::CRegionObject* b = mode == RGN_COPY ? a : WinGdi::RegionOf(source2);
    if (target == nullptr || a == nullptr || b == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return RGN_ERROR;
    }
    switch (mode) {
    case RGN_AND:
        // The result is computed before it is assigned, so the destination may also be one of the
        // sources.
        target->region = a->region.intersected(b->region);
        break;
    case RGN_OR:
        target->region = a->region.united(b->region);
        break;
    case RGN_XOR:
        target->region = a->region.xored(b->region);
        break;
    case RGN_DIFF:
        target->region = a->region.subtracted(b->region);
        break;
    case RGN_COPY:
        target->region = a->region;
        break;
    // An unknown mode leaves the destination as it was.
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return RGN_ERROR;
    }
    return WinGdi::RegionComplexity(target->region);
}

int OffsetRgn(HRGN region, int dx, int dy)
{
    WinGdi::CRegionObject* object = WinGdi::RegionOf(region);
    if (object == nullptr) {
        return RGN_ERROR;
    }
    object->region.translate(dx, dy);
    return WinGdi::RegionComplexity(object->region);
}

int GetRgnBox(HRGN region, LPRECT rect)
{
    WinGdi::CRegionObject* object = WinGdi::RegionOf(region);
    if (object == nullptr || rect == nullptr) {
        return RGN_ERROR;
    }
    const QRect box = object->region.boundingRect();
    // An empty region gives a zero rectangle. Otherwise left plus width restores the exclusive
    // edge: pixels 2 to 9 are reported as 2 and 10.
    if (box.isEmpty()) {
        *rect = RECT{0, 0, 0, 0};
    } else {
        *rect = RECT{box.left(), box.top(), box.left() + box.width(), box.top() + box.height()};
    }
    return WinGdi::RegionComplexity(object->region);
}

BOOL PtInRegion(HRGN region, int x, int y)
{
    WinGdi::CRegionObject* object = WinGdi::RegionOf(region);
    // The right and bottom edges lie outside: a region made from 2 to 10 contains x 9 but not x
    // 10.
    return object != nullptr && object->region.contains(QPoint(x, y)) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect)
{
    WinGdi::CRegionObject* object = WinGdi::RegionOf(region);
    if (object == nullptr || rect == nullptr) {
        return FALSE;
    }
    return object->region.intersects(normalizedRect(rect->left, rect->top, rect->right, rect->bottom)) ? TRUE : FALSE;
}

BOOL EqualRgn(HRGN region1, HRGN region2)
{
    WinGdi::CRegionObject* a = WinGdi::RegionOf(region1);
    WinGdi::CRegionObject* b = WinGdi::RegionOf(region2);
    // Compares the areas and not the handles; an invalid handle equals nothing, not even itself.
    return a != nullptr && b != nullptr && a->region == b->region ? TRUE : FALSE;
}
