// The kinds that draw marks: barcodes (kind 6), identifiers (kind 9),
// anchors (kind 4), tables (kind 12) with their grid and separators, and
// align rulers (kind 13), the guide lines of the page view.
#include "Layout/KindPresentations.h"

#include "Form/AlignRuler.h"
#include "Form/GdiObjectsStorage.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Layout/BoxPresentations.h"
#include "Layout/PageViewSettings.h"
#include "Shared/EmbeddedFont.h"
#include "Shared/GDITools.h"
#include "Shared/LineDrawers.h"
#include "kv/Errors.h"
#include "wex/Gdi.h"
#include "win/GdiQt.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using KV::CPoint;
using KV::CRect;
using KV::CSize;

namespace {

// Works out shapes from the blocks' geometry in layout units, converts them to device pixels
// through the view, and fills or strokes them with GDI. A kind's drawn-extent method has to cover
// what its Draw paints, so a change to one needs a matching change to the other. An identifier is
// painted in layers, Draw calling drawContent and that calling drawDigits, with later white fills
// covering parts of earlier marks. A table paints its own lines and then asks the collection for
// its cells' presentations and draws those too. The FitToContent methods keep a block's top-left
// corner and derive its new size from the content, while the ruler's drawing and invalidation
// share one line rectangle.
void fillRect(HDC dc, const CRect& rect, const WEX::CBrush& brush)
{
    FillRect(dc, &rect, brush);
}

} // namespace

// ----- Barcode ---------------------------------------------------------------------------

void CBarcodePresentation::Draw(HDC dc, bool)
{
    // The widths alternate through bars and gaps, and IsBar tells which is which by index. The
    // running position stays in layout units and each bar is converted from there, so rounding to
    // pixels does not add up along the code.
    CBarcodeBlock* barcode = GetKindBlock();
    KV::CArray<int> widths;
    barcode->GetElementWidths(widths);
    KV_ASSERT(widths.Size() > 0);
    const CRect region = GetOutline().GetBoundingRect();
    const CSize margins = barcode->GetQuietZone();
    const int top = region.top + margins.cy;
    const int bottom = top + barcode->GetBarHeight();
    const WEX::CBrush& black = GetGdiObjectsStorage().GetBlackBrush();
    int x = region.left + margins.cx;
    for (int i = 0; i < widths.Size(); ++i) {
        const int next = x + widths[i];
        if (barcode->IsBar(i)) {
            CRect bar(x, top, next, bottom);
            GetView()->LayoutToDeviceRect(bar);
            fillRect(dc, bar, black);
        }
        // Gaps are not painted but still move the position on, otherwise the next bar would start
        // too early.
        x = next;
    }
}

// Repeats the walk of Draw over the widths without painting, then joins the result with the
// block's device bounds. With a region starting at 100, a quiet zone of 10 and widths 2, 3 and 1,
// the bars span 110 to 116. The extent has to follow any change in how Draw places the bars.
bool CBarcodePresentation::GetDrawnDeviceExtent(CRect& extent) const
{
    // The bars run from the quiet zone for the pattern's whole width, past
    // the block when it is narrower than its code.
    const CBarcodeBlock* barcode = GetKindBlock();
    KV::CArray<int> widths;
    barcode->GetElementWidths(widths);
    const CRect region = GetOutline().GetBoundingRect();
    const CSize margins = barcode->GetQuietZone();
    int left = region.left + margins.cx;
    int right = left;
    int x = left;
    for (int width : widths) {
        x += width;
        // Taking the minimum and maximum at each step keeps the span ordered even if a width is
        // negative; the top and bottom below are ordered the same way for a negative bar height.
        left = std::min(left, x);
        right = std::max(right, x);
    }
    const int top = region.top + margins.cy;
    CRect bars(left, std::min(top, top + barcode->GetBarHeight()), right,
        std::max(top, top + barcode->GetBarHeight()));
    GetView()->LayoutToDeviceRect(bars);
    extent = getDeviceBounds();
    extent.SetRect(std::min(extent.left, bars.left), std::min(extent.top, bars.top),
        std::max(extent.right, bars.right), std::max(extent.bottom, bars.bottom));
    // One spare pixel on each side of the joined rectangle.
    extent.InflateRect(1, 1);
    return true;
}

// Both arguments are ignored: the block gets its minimum size at its present top-left corner, and
// the layout may adjust that rectangle before it is stored.
void CBarcodePresentation::FitToContent(bool, int)
{
    CBarcodeBlock* barcode = GetKindBlock();
    const CRect bounds = barcode->GetBoundingRect();
    const CSize minimum = barcode->GetMinSize();
    CRect rect(bounds.TopLeft(), minimum);
    barcode->GetLayout()->ClampRect(&rect, minimum);
    barcode->SetRegionRect(rect);
}

// ----- Identifier ------------------------------------------------------------------------

void CIdentifierPresentation::DrawBackground(HDC dc)
{
    fillRect(dc, getDeviceBounds(), GetGdiObjectsStorage().GetWhiteBrush());
}

namespace {

// An unturned rectangle of the identifier (layout dots) turned for a
// down-to-up identifier: (dx, dy) from the top-left goes to (dy, H - dx).
CRect turnIdentifierRect(const CRect& rect, const CRect& bounds, bool downToUp)
{
    // Without a turn the rectangle comes back as it was, so callers can pass every mark through
    // here.
    if (!downToUp) {
        return rect;
    }
    const int h = bounds.Height();
    const int dx1 = rect.left - bounds.left;
    const int dx2 = rect.right - bounds.left;
    const int dy1 = rect.top - bounds.top;
    const int dy2 = rect.bottom - bounds.top;
    // The right edge gives the new top and the left edge the new bottom, so the result stays
    // ordered. In bounds from (0, 0) to (20, 100), a bar with x 10 to 12 and y 5 to 15 becomes x 5
    // to 15 and y 88 to 90: what was at the left end now lies near the bottom.
    return CRect(bounds.left + dy1, bounds.top + h - dx2, bounds.left + dy2, bounds.top + h - dx1);
}

} // namespace

// Paints the bars, then optionally whitens the zone of the draft title, then the digits. The order
// matters, since the white boxes under the zone and the digits are meant to cover bars already
// drawn. The caller provides the clipping and the white background.
void CIdentifierPresentation::drawContent(HDC dc, bool clearZone)
{
    CIdentifierBlock* identifier = GetKindBlock();
    int type = identifier->GetIdentifierType();
    // The range test relies on IT_Barcode being the lowest and IT_TextOnly the highest of the type
    // values.
    if (type < IT_Barcode || type > IT_TextOnly) {
        // Refused where it enters the block; one that still arrives draws as
        // a barcode with its digits rather than failing at every repaint.
        type = IT_BarcodeWithText;
    }
    int orientation = identifier->GetOrientation();
    // Any other orientation is drawn left to right, and the corrected value is also what
    // drawDigits receives.
    if (orientation != IO_LeftToRight && orientation != IO_DownToUp) {
        orientation = IO_LeftToRight;
    }
    const bool downToUp = orientation == IO_DownToUp;
    const CRect bounds = identifier->GetBoundingRect();
    if (type != IT_TextOnly) {
        KV::CArray<int> widths;
        identifier->GetBarWidths(widths);
        const CSize origin = identifier->GetIdentifierQuietZone();
        // The two lengths of the bars, asked once: each asks for the block's
        // size, and an identifier has some sixty bars.
        const int plainLength = identifier->GetBarsHeight(false);
        // For a plain barcode the argument is false, so both lengths are the same; only types with
        // text ask for the longer guard bars.
        const int guardLength = identifier->GetBarsHeight(type != IT_Barcode);
        // The bars go out as one list of black fills: one fill's set-up
        // each cost more than a thin bar's pixels.
        std::vector<WinQt::CColourFill> bars;
        bars.reserve(static_cast<std::size_t>(widths.Size()));
        // The distance from the first bar in width units. It places the bars and also tells
        // IsGuardModule where a bar starts, while IsBarElement goes by the index i, so the two
        // must not be swapped.
        int s = 0;
        for (int i = 0; i < widths.Size(); ++i) {
            if (identifier->IsBarElement(i)) {
                const int length = type != IT_Barcode && identifier->IsGuardModule(s) ? guardLength : plainLength;
                const CRect unturned(bounds.left + origin.cx + s, bounds.top + origin.cy,
                    bounds.left + origin.cx + s + widths[i], bounds.top + origin.cy + length);
                // The bar is built as if unturned and turned while still in layout units;
                // conversion to pixels comes last.
                CRect mark = turnIdentifierRect(unturned, bounds, downToUp);
                GetView()->LayoutToDeviceRect(mark);
                bars.push_back({mark, COLORREF(0)});
            }
            // Added for gaps as well as bars. Widths 1, 1 and 3 put the elements at 0, 1 and 2.
            s += widths[i];
        }
        WinQt::FillRectsAmongDrawing(dc, bars);
    }
    // Runs after the bars because it has to wipe those that cross the title, and before the digits
    // because it would wipe them too.
    if (clearZone && identifier->ShowsDraftTitle()) {
        CRect zone = turnIdentifierRect(identifier->GetDraftTitleRect(), bounds, downToUp);
        GetView()->LayoutToDeviceRect(zone);
        // Grown by a pixel on each side, so that no edge of a bar is left along the border of the
        // zone.
        zone.InflateRect(1, 1);
        fillRect(dc, zone, GetGdiObjectsStorage().GetWhiteBrush());
    }
    drawDigits(dc, type, orientation);
}

// Draws the value's cells for the types that show text, and the draft title's cells whenever there
// is no value to show, even for a plain barcode. Expects a type and an orientation already
// corrected by drawContent.
void CIdentifierPresentation::drawDigits(HDC dc, int type, int orientation)
{
    CIdentifierBlock* identifier = GetKindBlock();
    const bool downToUp = orientation == IO_DownToUp;
    const CRect bounds = identifier->GetBoundingRect();
    // Decides two things below: whether the title is drawn and whether the value's cells may use
    // the embedded font.
    const bool valueEmpty = identifier->ShowsDraftTitle() || identifier->GetValue().IsEmpty();
    auto drawCells = [&](const KV::CArray<CIdentifierCharCell>& cells, const KV::CUnicodeString& face, bool value) {
        // The cells of one identifier are as high as each other: one font
        // serves them all, and each digit is measured once in it.
        std::unique_ptr<WEX::CFont> font;
        int fontHeight = 0;
        std::vector<std::pair<KV::CUnicodeString, SIZE>> extents;
        for (int i = 0; i < cells.Size(); ++i) {
            CRect box = turnIdentifierRect(cells[i].Rect, bounds, downToUp);
            GetView()->LayoutToDeviceRect(box);
            // Turning swaps the sides of a cell, so the height of the characters is the width of a
            // turned box.
            const int height = downToUp ? box.Width() : box.Height();
            // A cell that rounds to nothing in pixels is skipped; a font height of 0 would make
            // GDI pick a default size.
            if (height <= 0) {
                continue;
            }
            // A new font is made for the first cell and again only if the height changes. The old
            // one can be destroyed here because the switcher of the previous round has already put
            // the earlier font back into the context.
            if (font == nullptr || height != fontHeight) {
                LOGFONTW log{};
                // The face name field holds 32 characters. Stopping at 31 leaves the last one zero
                // from the initialisation, which ends the string; a longer name is cut.
                for (int c = 0; c < face.Length() && c < 31; ++c) {
                    log.lfFaceName[c] = static_cast<WCHAR>(face[c]);
                }
                // Value digits: characters as high as the box; the draft
                // title: cells as high as the box.
                log.lfHeight = value ? -height : height;
                log.lfWeight = FW_NORMAL;
                log.lfCharSet = DEFAULT_CHARSET;
                // Tenths of a degree, counter-clockwise: 900 makes the text run upwards. The
                // orientation is set to the same value, as GDI's compatible graphics mode expects.
                log.lfEscapement = downToUp ? 900 : 0;
                log.lfOrientation = log.lfEscapement;
                font = std::make_unique<WEX::CFont>();
                font->CreateFontIndirectW(&log);
                fontHeight = height;
                // The sizes were measured in the font just replaced and do not hold for the new
                // one.
                extents.clear();
            }
            // Selects the font for this cell only and has to end before the font can be replaced
            // or destroyed.
            WEX::CGdiObjectSwitcher fontSwitch(dc, *font);
            // Clears the bars behind this one cell; the text itself is then drawn with a
            // transparent background.
            fillRect(dc, box, GetGdiObjectsStorage().GetWhiteBrush());
            const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
            const int oldMode = SetBkMode(dc, TRANSPARENT);
            const COLORREF oldColour = SetTextColor(dc, 0);
            const KV::CUnicodeString& text = cells[i].Char;
            auto measured = std::find_if(
                extents.begin(), extents.end(), [&text](const auto& known) { return known.first == text; });
            if (measured == extents.end()) {
                SIZE size{};
                // The measured width runs along the text and takes no account of the escapement,
                // so cx is the length of the text for turned cells too.
                GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.Ptr()), text.Length(), &size);
                // The insertion may move the vector's storage, so the iterator is taken anew from
                // its result.
                measured = extents.insert(extents.end(), {text, size});
            }
            const SIZE extent = measured->second;
            // Unturned text is centred across the box: from 100 to 120 with a text 8 wide, it
            // starts at 110 - 4 = 106. Turned text starts at the left edge, which is where the
            // tops of its characters lie.
            const int x = downToUp ? box.left : (box.left + box.right) / 2 - extent.cx / 2;
            // Turned text runs upwards from its starting point, so centring counts from the
            // bottom. In a box from 180 to 200 with a text 8 long, it starts at 200 - 6 = 194 and
            // ends at 186.
            const int y = downToUp ? box.bottom - (box.Height() - extent.cx) / 2 : box.top;
            ExtTextOutW(dc, x, y, 0, nullptr, reinterpret_cast<LPCWSTR>(text.Ptr()),
                static_cast<UINT>(text.Length()), nullptr);
            SetTextColor(dc, oldColour);
            SetBkMode(dc, oldMode);
            SetTextAlign(dc, oldAlign);
        }
    };
    const KV::CUnicodeString arial(u"Arial");
    if (type == IT_BarcodeWithText || type == IT_TextOnly) {
        KV::CArray<CIdentifierCharCell> cells;
        identifier->GetTextCells(cells);
        KV::CUnicodeString face = arial;
        // The embedded font is used only for a real value and only when it has a face name;
        // otherwise the cells fall back to Arial.
        if (!valueEmpty && GetEmbeddedFont() != nullptr && !GetEmbeddedFont()->FaceName().IsEmpty()) {
            face = GetEmbeddedFont()->FaceName();
        }
        drawCells(cells, face, true);
    }
    // Comes after the value's cells, so the title covers them where the two overlap.
    if (valueEmpty) {
        KV::CArray<CIdentifierCharCell> title;
        identifier->GetDraftTitleCells(title);
        drawCells(title, arial, false);
    }
}

// Chooses between two ways of painting the same content: through a bitmap for an enhanced
// metafile, or straight onto the context with a clip to the block's bounds. Empty bounds draw
// nothing, which also keeps a bitmap of zero size from being requested.
void CIdentifierPresentation::Draw(HDC dc, bool)
{
    CRect device = getDeviceBounds();
    if (device.IsRectEmpty()) {
        return;
    }
    if (GetObjectType(dc) == OBJ_ENHMETADC) {
        // A recording gets the identifier as one black-and-white picture, so
        // that its marks replay on exactly the pixels drawn here.
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[2];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = device.Width();
        // A negative height makes the bitmap top-down, so its first row is the top row of the
        // identifier.
        info.header.biHeight = -device.Height();
        info.header.biPlanes = 1;
        info.header.biBitCount = 1;
        info.header.biCompression = BI_RGB;
        // Index 1 of the colour table is white. Index 0 stays black from the initialisation of the
        // structure.
        info.colours[1].rgbRed = 255;
        info.colours[1].rgbGreen = 255;
        info.colours[1].rgbBlue = 255;
        WEX::CWindowDC screen(nullptr);
        WEX::CMemoryDC memory(screen);
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(memory, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        // Without a bitmap or a memory context the recording cannot be made. Whatever was created
        // is released before the exception leaves.
        if (bitmap == nullptr || memory.GetSafeHdc() == nullptr) {
            if (bitmap != nullptr) {
                DeleteObject(bitmap);
            }
            throw KV::CMemoryException();
        }
        {
            HGDIOBJ old = SelectObject(memory, bitmap);
            // Shifts the origin so that drawContent can keep using page device coordinates. With
            // the block at left 300, a mark at 310 lands in column 10 of the bitmap.
            SetViewportOrgEx(memory, -device.left, -device.top, nullptr);
            fillRect(memory, device, GetGdiObjectsStorage().GetWhiteBrush());
            fillRect(dc, device, GetGdiObjectsStorage().GetWhiteBrush());
            drawContent(memory, false);
            // The copy below reads from (0, 0) of the bitmap, so the shift has to be undone first.
            SetViewportOrgEx(memory, 0, 0, nullptr);
            BitBlt(dc, device.left, device.top, device.Width(), device.Height(), memory, 0, 0, SRCCOPY);
            // GDI does not delete a bitmap that is still selected into a context, so the old one
            // goes back before DeleteObject.
            SelectObject(memory, old);
        }
        DeleteObject(bitmap);
        return;
    }
    const int saved = SaveDC(dc);
    // Bars or digits that reach past the block are cut off here; GetDrawnDeviceExtent relies on
    // this clip when it reports little more than the bounds.
    IntersectClipRect(dc, device.left, device.top, device.right, device.bottom);
    try {
        drawContent(dc, true);
    } catch (...) {
        // The clip must not outlive a failure, as the context belongs to the caller; the exception
        // then goes on.
        RestoreDC(dc, saved);
        throw;
    }
    RestoreDC(dc, saved);
}

bool CIdentifierPresentation::GetDrawnDeviceExtent(CRect& extent) const
{
    // Background, marks and digits are drawn clipped to the bounds (a
    // recording gets them as a picture of exactly the bounds).
    extent = getDeviceBounds();
    extent.InflateRect(1, 1);
    return true;
}

// Like the barcode, but the wanted size and the minimum passed to the layout are two separate
// values here.
void CIdentifierPresentation::FitToContent(bool, int)
{
    CIdentifierBlock* identifier = GetKindBlock();
    const CRect bounds = identifier->GetBoundingRect();
    const CSize size = identifier->GetContentSize();
    CRect rect(bounds.TopLeft(), size);
    identifier->GetLayout()->ClampRect(&rect, identifier->GetMinSize());
    identifier->SetRegionRect(rect);
}

// ----- Anchor ---------------------------------------------------------------------------

void CAnchorPresentation::DrawBackground(HDC dc)
{
    FillRectWithColour(dc, getDeviceBounds(), 0);
}

// Whitens the whole block and paints the mark inside it. A corner mark is made by filling the full
// square and then covering all but two of its sides with white.
void CAnchorPresentation::Draw(HDC dc, bool)
{
    IAnchorBlock* anchor = GetKindBlock();
    KV_ASSERT(GetBlock()->GetBlockType() == BT_Anchor);
    const CRect bounds = getDeviceBounds();
    fillRect(dc, bounds, GetGdiObjectsStorage().GetWhiteBrush());
    CRect mark = GetOutline().GetBoundingRect();
    // Takes half a mark size off each side. In the block FitToContent makes, twice the mark size
    // wide, this leaves the mark centred: for a mark of 40 the block is 80 and the mark runs from
    // 20 to 60.
    mark.DeflateRect(anchor->GetMarkSize() / 2, anchor->GetMarkSize() / 2);
    GetView()->LayoutToDeviceRect(mark);
    if (anchor->GetAnchorStyle() != AS_CornerMark) {
        // Filled, and filled too for a style the block should never hold.
        fillRect(dc, mark, GetGdiObjectsStorage().GetBlackBrush());
        return;
    }
    int t = layoutToDevice(anchor->GetThickness());
    // The block refuses a line that is not below its mark; one that still
    // arrives (or that rounding made too wide) is drawn one pixel below it.
    t = std::max(0, std::min(t, std::min(mark.Width(), mark.Height()) - 1));
    FillRectWithColour(dc, mark, RGB(4, 0, 0));
    CRect cut = mark;
    // The white rectangle is pulled in from the two sides that meet in the fixed corner, so those
    // two stay visible as strokes of thickness t.
    switch (anchor->GetFixedCorner()) {
    case AC_TopLeft:
        cut.left += t;
        cut.top += t;
        break;
    case AC_TopRight:
        cut.right -= t;
        cut.top += t;
        break;
    case AC_BottomRight:
        cut.right -= t;
        cut.bottom -= t;
        break;
    // Serves the bottom-left corner and any value not named above.
    default:
        cut.left += t;
        cut.bottom -= t;
        break;
    }
    fillRect(dc, cut, GetGdiObjectsStorage().GetWhiteBrush());
}

void CAnchorPresentation::FitToContent(bool, int)
{
    IAnchorBlock* anchor = GetKindBlock();
    IBlock* block = GetBlock();
    CRegion region;
    block->GetRegion(region);
    const CRect bounds = GetRegionBoundingRect(region);
    // Twice the mark size, which is the proportion that Draw's inset of half a mark on each side
    // counts on.
    const int side = 2 * anchor->GetMarkSize();
    CRect rect(bounds.left, bounds.top, bounds.left + side, bounds.top + side);
    block->GetLayout()->ClampRect(&rect, CSize(side, side));
    block->SetRegionRect(rect);
}

void CAnchorPresentation::InvalidateBody()
{
    const HWND window = GetView()->GetViewWindow();
    if (window == nullptr) {
        return;
    }
    // The bounds are in device coordinates, whereas InvalidateRect wants those of the window,
    // hence the conversion.
    CRect rect = getDeviceBounds();
    GetView()->DeviceToViewRect(rect);
    InvalidateRect(window, &rect, FALSE);
}

// ----- Table -------------------------------------------------------------------------------

int CTablePresentation::getLineWidth() const
{
    // A thin line can round to 0 pixels at a small scale; the minimum of 1 keeps it visible.
    return std::max(1, metricToDevice(GetKindBlock()->GetLineWidth()));
}

// Paints the border and separators first and the cells after them, so a cell's content lies over
// the lines. The cells are drawn even when the table has no visible line colour.
void CTablePresentation::Draw(HDC dc, bool printing)
{
    CTableBlock* table = GetKindBlock();
    CColorInfo* colour = table->GetLineColor();
    if (colour != nullptr && colour->IsVisible()) {
        const int w = getLineWidth();
        const CRect bounds = getDeviceBounds();
        const COLORREF ink = colour->GetDrawColor(dc);
        const int style = table->GetLineStyle();
        DrawFrameRectangle(dc, w, style, ink, bounds);
        const CRect region = GetOutline().GetBoundingRect();
        CLineDrawerHolder holder(dc, style, w, ink);
        for (int offset : table->GetSeparators(SD_Vertical)) {
            // Separator offsets count from the table's left or top edge in layout units, so the
            // edge is added before the conversion to pixels.
            int x = region.left + offset;
            GetView()->LayoutToDeviceValue(x);
            holder.Drawer->MoveTo(x, bounds.top);
            holder.Drawer->LineTo(x, bounds.bottom);
        }
        for (int offset : table->GetSeparators(SD_Horizontal)) {
            int y = region.top + offset;
            GetView()->LayoutToDeviceValue(y);
            holder.Drawer->MoveTo(bounds.left, y);
            holder.Drawer->LineTo(bounds.right, y);
        }
    }
    for (int row = 0; row < table->GetRowCount(); ++row) {
        for (int column = 0; column < table->GetRowCellsCount(row); ++column) {
            IBlock* cell = table->GetCellBlock(row, column);
            // An empty cell, or one whose block has no presentation in the collection, is passed
            // over.
            CBoxPresentation* presentation = cell != nullptr ? GetCollection()->FindPresentation(cell) : nullptr;
            if (presentation != nullptr) {
                presentation->Draw(dc, printing);
            }
        }
    }
}

// Joins the grid with the extents of the cells' presentations. The lines are counted even when
// their colour is not visible, so the result may be larger than what Draw paints.
bool CTablePresentation::GetDrawnDeviceExtent(CRect& extent) const
{
    // The border and separators are lines of the table's width along and
    // across its bounds (a separator kept beyond them counts too); the cells
    // are drawn by the table and reach as far as their own kinds do.
    const CTableBlock* table = GetKindBlock();
    const CRect region = GetOutline().GetBoundingRect();
    CRect grid = region;
    for (int offset : table->GetSeparators(SD_Vertical)) {
        grid.left = std::min(grid.left, region.left + offset);
        grid.right = std::max(grid.right, region.left + offset);
    }
    for (int offset : table->GetSeparators(SD_Horizontal)) {
        grid.top = std::min(grid.top, region.top + offset);
        grid.bottom = std::max(grid.bottom, region.top + offset);
    }
    GetView()->LayoutToDeviceRect(grid);
    // A line's full width plus one pixel, which covers a line lying on either side of the edge.
    const int grown = getLineWidth() + 1;
    grid.InflateRect(grown, grown);
    extent = grid;
    for (int row = 0; row < table->GetRowCount(); ++row) {
        for (int column = 0; column < table->GetRowCellsCount(row); ++column) {
            IBlock* cell = table->GetCellBlock(row, column);
            CBoxPresentation* presentation = cell != nullptr ? GetCollection()->FindPresentation(cell) : nullptr;
            if (presentation == nullptr) {
                continue;
            }
            CRect reach;
            if (!presentation->GetDrawnDeviceExtent(reach)) {
                // One cell that cannot tell its reach makes the whole answer unknown. The extent
                // already holds a partial value by then, so callers must not use it after false.
                return false;
            }
            extent.SetRect(std::min(extent.left, reach.left), std::min(extent.top, reach.top),
                std::max(extent.right, reach.right), std::max(extent.bottom, reach.bottom));
        }
    }
    return true;
}

bool CTablePresentation::HitTest(const CPoint& point, bool tolerant) const
{
    CRect rect = GetOutline().GetBoundingRect();
    if (tolerant) {
        const CSize half = GetHandleHalfSize();
        rect.InflateRect(half.cx, half.cy);
    }
    // The left and top edges belong to the table and the right and bottom ones do not. With x from
    // 100 to 200 and a tolerance of 3, the hits run from 97 to 202.
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

// Builds a strip around each separator and returns the index of the first one that holds the
// point, or -1. The index counts within the separators of the direction asked for, and the point
// is in layout units.
int CTablePresentation::FindSeparatorAt(const CPoint& point, bool columns) const
{
    CTableBlock* table = GetKindBlock();
    const int w = getLineWidth();
    const CRect bounds = getDeviceBounds();
    const CRect region = GetOutline().GetBoundingRect();
    const CSize half = GetHandleHalfSize();
    const KV::CArray<int>& offsets = table->GetSeparators(columns ? SD_Vertical : SD_Horizontal);
    for (int i = 0; i < offsets.Size(); ++i) {
        CRect grab;
        if (columns) {
            int x = region.left + offsets[i];
            GetView()->LayoutToDeviceValue(x);
            // The strip is first laid out in pixels to match the drawn line: for w = 3 and x = 50
            // it runs from 49 to 51. Its ends stop short of the border by one line width.
            grab = CRect(x - w / 2, bounds.top + w, x - w / 2 + w - 1, bounds.bottom - w);
        } else {
            int y = region.top + offsets[i];
            GetView()->LayoutToDeviceValue(y);
            grab = CRect(bounds.left + w, y - w / 2, bounds.right - w, y + w / 2);
        }
        GetView()->DeviceToLayoutRect(grab);
        if (columns) {
            // Widened across the line so that a thin one can be caught, and shortened along it so
            // that points close to the border do not count.
            grab.InflateRect(half.cx, 0);
            grab.DeflateRect(0, half.cy);
        } else {
            grab.InflateRect(0, half.cy);
            grab.DeflateRect(half.cx, 0);
        }
        if (grab.left <= point.x && point.x < grab.right && grab.top <= point.y && point.y < grab.bottom) {
            return i;
        }
    }
    return -1;
}

// Returns absolute layout coordinates, not offsets. A negative index leaves its direction limited
// by the border alone; otherwise the neighbouring separators narrow the range.
CRect CTablePresentation::GetSeparatorMoveRange(int column, int row) const
{
    CTableBlock* table = GetKindBlock();
    int u = table->GetLineWidth();
    GetView()->MetricToLayoutValue(u);
    const CRect region = GetOutline().GetBoundingRect();
    CRect range = region;
    range.DeflateRect(u, u);
    // Together with the line above, this takes 2.5 line widths off each side: with u = 4 it is 4 +
    // 6 = 10.
    range.DeflateRect(u + u / 2, u + u / 2);
    if (column >= 0) {
        const KV::CArray<int>& offsets = table->GetSeparators(SD_Vertical);
        KV_ASSERT(column < offsets.Size());
        if (column > 0) {
            // Two line widths past the previous separator. With the region at 100, that separator
            // at offset 30 and u = 4, the range starts at 138. The first separator has no such
            // neighbour and keeps the limit of the border.
            range.left = region.left + offsets[column - 1] + 2 * u;
        }
        if (column < offsets.Size() - 1) {
            range.right = region.left + offsets[column + 1] - 2 * u;
        }
    }
    if (row >= 0) {
        const KV::CArray<int>& offsets = table->GetSeparators(SD_Horizontal);
        KV_ASSERT(row < offsets.Size());
        if (row > 0) {
            range.top = region.top + offsets[row - 1] + 2 * u;
        }
        if (row < offsets.Size() - 1) {
            range.bottom = region.top + offsets[row + 1] - 2 * u;
        }
    }
    return range;
}

void CTablePresentation::InvalidateBody()
{
    invalidateGrown(getLineWidth(), false);
}

// ----- Align ruler --------------------------------------------------------------------------

bool CAlignRulerPresentation::HitTest(const CPoint& point, bool) const
{
    CAlignRulerBlock* ruler = GetKindBlock();
    const CSize half = GetHandleHalfSize();
    const int p = ruler->GetPosition();
    if (ruler->GetOrientation() == CAlignRulerBlock::O_Vertical) {
        return p - half.cx <= point.x && point.x <= p + half.cx;
    }
    return p - half.cy <= point.y && point.y <= p + half.cy;
}

// Returns the line as a rectangle without thickness, whose corners are its start and end points.
// It lies one pixel before the block's bounds. Without a window the client area stays empty, and
// the end is derived from that.
CRect CAlignRulerPresentation::getLineRect() const
{
    const CRect bounds = getDeviceBounds();
    RECT client{};
    if (GetView()->GetViewWindow() != nullptr) {
        GetClientRect(GetView()->GetViewWindow(), &client);
    }
    CRect area(client);
    GetView()->ViewToDeviceRect(area);
    // The line ends at the page's edge, or at the client area's when that
    // comes first: beyond the page there is nothing to align to.
    CRect page(CPoint(0, 0), GetKindBlock()->GetLayout()->GetSize());
    GetView()->LayoutToDeviceRect(page);
    // The nearer edge wins: a client area ending at 800 and a page ending at 600 give 600.
    area.right = std::min(area.right, page.right);
    area.bottom = std::min(area.bottom, page.bottom);
    if (GetKindBlock()->GetOrientation() == CAlignRulerBlock::O_Vertical) {
        return CRect(bounds.left - 1, bounds.top, bounds.left - 1, area.bottom);
    }
    return CRect(bounds.left, bounds.top - 1, area.right, bounds.top - 1);
}

// Rulers are aids for the screen only, so printing leaves them out. A selected ruler is two pixels
// thick, any other one.
void CAlignRulerPresentation::Draw(HDC dc, bool printing)
{
    if (printing) {
        return;
    }
    const CRect line = getLineRect();
    CLineSegment segment;
    segment.Dc = dc;
    segment.Horizontal = GetKindBlock()->GetOrientation() != CAlignRulerBlock::O_Vertical;
    segment.LineStyle = LS_Dash;
    segment.Colour = GetPageViewSettings().alignRulerColor;
    segment.Start = line.TopLeft();
    segment.End = line.BottomRight();
    // A ruler beyond the client area's far edge shows nothing.
    if (segment.Horizontal ? segment.End.x <= segment.Start.x : segment.End.y <= segment.Start.y) {
        return;
    }
    DrawLineSegment(CBoxPresentation::IsSelected() ? 2 : 1, segment);
}

void CAlignRulerPresentation::InvalidateBody()
{
    const HWND window = GetView()->GetViewWindow();
    if (window == nullptr) {
        return;
    }
    CRect line = getLineRect();
    // The line's rectangle has no thickness, and invalidating an empty one would repaint nothing.
    // Two pixels make room for the thicker line of a selected ruler.
    line.right += 2;
    line.bottom += 2;
    GetView()->DeviceToViewRect(line);
    InvalidateRect(window, &line, FALSE);
}
