// The kinds that carry formatted text: the static text (kind 1), the
// checkmark with its box and caption (kind 2) and the group with its frame and
// caption (kind 14), and the text drawing they share.
#include "Layout/KindPresentations.h"
#include "Shared/EmbeddedFont.h"

#include "Form/Background.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/FormatInfo.h"
#include "Layout/BoxPageView.h"
#include "Shared/GDITools.h"
#include "TextLayout/TextDrawer.h"
#include "TextLayout/TextLayoutKey.h"
#include "kv/Errors.h"
#include "wex/Gdi.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>

using KV::CPoint;
using KV::CRect;
using KV::CSize;

// ----- Shared text drawing -----------------------------------------------------------

KV::rational GetTextScale(const CPageViewBase* view, int resolution, bool printing)
{
    // Printing and an unset resolution use the layout's dots unscaled. On screen the dots are
    // scaled from the layout's resolution to ScreenDpi as well as by the zoom: a resolution of
    // twice ScreenDpi at zoom 1/2 gives 1/2 * 2 = 1. The result stays a fraction, so no rounding
    // happens before the drawer gets it.
    if (printing || resolution <= 0) {
        return KV::rational(1);
    }
    return view->GetZoom() * KV::rational::make(resolution, CBoxPageView::ScreenDpi);
}

CKeptTextLayout::CKeptTextLayout() = default;

// Defined here, where TextDrawer.h is included, so that letting go of the held drawer sees the
// complete type.
CKeptTextLayout::~CKeptTextLayout() = default;

// Returns the kept drawer while the text object, its layout key, the resolution and the target are
// unchanged, and lays the text out again otherwise. Callers that keep the result beyond the next
// call must hold a counted pointer to it, as that call may replace the drawer.
CTextDrawer& CKeptTextLayout::For(CFormatedText* text, int resolution, const CRect& target)
{
    KV_ASSERT(text != nullptr);
    next.clear();
    // The drawer draws the colours of its own text object: another object
    // of equal content is laid out anew.
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    // The address goes into the key as four 16-bit units, lowest first: 0x12345678 gives 0x5678,
    // 0x1234, 0, 0. Widening to 64 bits first keeps the shifts by 32 and 48 defined where a
    // pointer has 32 bits.
    for (unsigned shift = 0; shift < 64; shift += 16) {
        next += static_cast<char16_t>((static_cast<std::uint64_t>(address) >> shift) & 0xFFFFU);
    }
    const CRegion region = RegionFromRect(target);
    AppendTextLayoutKey(*text, resolution, region, next);
    if (drawer == nullptr || next != key) {
        // The new drawer is complete before it replaces the old one, so if laying out throws, the
        // kept drawer and its key still belong together.
        KV::CPtr<CTextDrawer> made(new CTextDrawer(resolution, text));
        made->SetRegion(region);
        drawer = made;
        // Swapping instead of copying hands the old key's buffer to next, which the following call
        // clears and fills again.
        key.swap(next);
    }
    return *drawer;
}

namespace {

// The text laid out in target (the kept layout when given, else a new one)
// and the bounds of its laid-out rows, relative to the target's top-left.
KV::CPtr<CTextDrawer> layOutFormattedText(
    CFormatedText* text, int resolution, const CRect& target, CKeptTextLayout* kept, CRect& bounds)
{
    KV_ASSERT(text != nullptr);
    KV::CPtr<CTextDrawer> drawer;
    if (kept != nullptr) {
        // The counted pointer keeps this drawer alive for the caller even if the kept layout is
        // replaced meanwhile.
        drawer = &kept->For(text, resolution, target);
    } else {
        drawer = new CTextDrawer(resolution, text);
        drawer->SetRegion(RegionFromRect(target));
    }
    CRegion occupied;
    drawer->GetOccupiedRegion(occupied);
    bounds = GetRegionBoundingRect(occupied);
    return drawer;
}

} // namespace

// Lays out, optionally draws, and measures in one pass. The result tells whether the rows' extent
// fits the target's width and height; size receives that extent in layout dots. With draw false
// neither the view nor the device context is touched, so a measuring caller may pass a null dc.
bool DrawFormattedText(CPageViewBase* view, CFormatedText* text, int resolution, const CRect& target, bool draw,
    HDC dc, bool printing, CSize* size, CKeptTextLayout* kept)
{
    CRect bounds;
    const KV::CPtr<CTextDrawer> drawer = layOutFormattedText(text, resolution, target, kept, bounds);
    // An empty target or a text without rows skips the drawing, but the size and the fit are still
    // reported.
    if (draw && !target.IsRectEmpty() && !bounds.IsRectEmpty()) {
        const KV::rational zoom = view->GetZoom();
        const KV::rational textScale = GetTextScale(view, resolution, printing);
        // The text is never clipped to the target: the clip covers the target
        // and wherever the laid-out rows reach.
        CRect clip = bounds;
        // The rows' bounds are relative to the target's corner, so they are moved there before the
        // union. Target (100,50)-(300,90) with rows (0,0)-(220,30) gives rows at (100,50)-(320,80)
        // and a clip of (100,50)-(320,90); the function then returns false, since 220 exceeds 200.
        clip.OffsetRect(target.left, target.top);
        clip.UnionRect(clip, target);
        drawer->Draw(target.TopLeft(), dc, RegionFromRect(clip), printing, nullptr,
            static_cast<int>(textScale.Numerator()), static_cast<int>(textScale.Denominator()),
            static_cast<int>(zoom.Numerator()), static_cast<int>(zoom.Denominator()));
    }
    if (size != nullptr) {
        *size = CSize(bounds.Width(), bounds.Height());
    }
    return bounds.Width() <= target.Width() && bounds.Height() <= target.Height();
}

// Tells which device rectangle DrawFormattedText may paint, without drawing. It must follow the
// clip computed there: a change to one needs the same change in the other. Passing the same kept
// layout as the drawing does saves a second layout.
KV::CRect GetFormattedTextDeviceExtent(const CPageViewBase* view, CFormatedText* text, int resolution,
    const CRect& target, CKeptTextLayout* kept)
{
    // DrawFormattedText's clip: the target and wherever the rows reach.
    CRect clip;
    layOutFormattedText(text, resolution, target, kept, clip);
    clip.OffsetRect(target.left, target.top);
    // The joining is plain minimum and maximum, so it serves for layout dots here just as for
    // device pixels, and must come before the conversion because both rectangles are still in
    // dots.
    JoinDeviceExtent(clip, target);
    view->LayoutToDeviceRect(clip);
    // The drawer scales the clip to the device by its own rounding.
    clip.InflateRect(2, 2);
    return clip;
}

// Widens extent to cover rect grown on every side. An empty rect still counts with its position,
// since the edges are compared one by one. Extent (0,0)-(10,10) joined with (20,5)-(15,8) grown by
// 1 becomes (0,0)-(21,10).
void JoinDeviceExtent(CRect& extent, CRect rect, int grown)
{
    // Reversed edges are put in order first; growing a reversed rectangle would bring its edges
    // closer together instead.
    rect.NormalizeRect();
    rect.InflateRect(grown, grown);
    extent.SetRect(std::min(extent.left, rect.left), std::min(extent.top, rect.top),
        std::max(extent.right, rect.right), std::max(extent.bottom, rect.bottom));
}

namespace {

// The half-open test of a point in a rectangle deflated by the amounts.
bool inDeflated(CRect rect, int left, int top, int right, int bottom, const CPoint& point)
{
    rect.left += left;
    rect.top += top;
    rect.right -= right;
    rect.bottom -= bottom;
    // Deflating can push the edges past each other: a width of 10 less 6 on both sides puts left
    // at 6 and right at 4. Such a rectangle holds no point.
    if (rect.IsRectEmpty()) {
        return false;
    }
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

// The laid-out text's rectangles in the region, moved so that their bounds
// start at (0, 0).
void occupiedRegion(CFormatedText* text, int resolution, const CRegion& region, CRegion& occupied)
{
    // A layout of its own is made because the region may have several rectangles, whereas the kept
    // layouts are made for a single target rectangle.
    KV::CPtr<CTextDrawer> drawer(new CTextDrawer(resolution, text));
    drawer->SetRegion(region);
    drawer->GetOccupiedRegion(occupied);
}

} // namespace

// ----- Static text ---------------------------------------------------------------------

void CStaticTextPresentation::Draw(HDC dc, bool printing)
{
    CStaticTextBlock* text = GetKindBlock();
    KV_ASSERT(text->GetBlockType() == BT_StaticText);
    // The target and the resolution are the same as in GetDrawnDeviceExtent, so whichever of the
    // two runs first lays the text out and the other reuses it.
    const bool fits = DrawFormattedText(GetView(), text->GetFormatedText(), text->GetLayout()->GetResolution(),
        GetOutline().GetBoundingRect(), true, dc, printing, nullptr, &keptLayout);
    // The overflow state is refreshed by each draw from the layout just used, so it follows
    // changes of the text and of the block's size.
    SetContentOverflow(!fits);
}

bool CStaticTextPresentation::GetDrawnDeviceExtent(CRect& extent) const
{
    // The background fills the region, the text reaches where its rows do.
    CStaticTextBlock* text = GetKindBlock();
    extent = getDeviceBounds();
    JoinDeviceExtent(extent, GetFormattedTextDeviceExtent(GetView(), text->GetFormatedText(),
                                 text->GetLayout()->GetResolution(), GetOutline().GetBoundingRect(), &keptLayout));
    return true;
}

bool CStaticTextPresentation::IsPointInTextArea(const CPoint& point) const
{
    // The edges are left out by half a handle, so a click on that strip does not count as a click
    // into the text.
    const CSize half = GetHandleHalfSize();
    return inDeflated(GetOutline().GetBoundingRect(), half.cx, half.cy, half.cx, half.cy, point);
}

void CStaticTextPresentation::FitToContent(bool, int)
{
    FitStaticTextToContent(GetKindBlock());
}

// Gives the block the shape of its laid-out rows, which can make it smaller or larger, while
// keeping its top-left corner where the page allows. The rows are laid out in the present region,
// moved to the block's place, and kept inside the page.
void FitStaticTextToContent(CStaticTextBlock* text)
{
    ILayout* page = text->GetLayout();
    CRegion region;
    text->GetRegion(region);
    CRegion laid;
    occupiedRegion(text->GetFormatedText(), page->GetResolution(), region, laid);
    // Without rows there is no shape to take, so the block keeps its region.
    if (laid.Size() == 0) {
        return;
    }
    // Moves all rectangles by the distance the page moves their bounds, so their sizes and
    // relative places stay: bounds at (0,0) clamped to (10,10) shift each rectangle by (10,10).
    auto clampInto = [&](CRegion& rects) {
        const CRect bounds = GetRegionBoundingRect(rects);
        CRect clamped = bounds;
        page->ClampRect(&clamped, CSize(0, 0));
        OffsetRegion(CPoint(clamped.left - bounds.left, clamped.top - bounds.top), rects);
    };
    clampInto(laid);
    const CRect bounds = GetRegionBoundingRect(laid);
    const CRect where = GetRegionBoundingRect(region);
    // The first clamp may have moved the rows away from (0,0), so the shift is a difference: from
    // (10,10) to a block at (200,300) it is (190,290).
    OffsetRegion(CPoint(where.left - bounds.left, where.top - bounds.top), laid);
    // At the block's own place the new shape may reach over the page's edge, which the clamp
    // before the move could not tell.
    clampInto(laid);
    if (laid.Size() != 0 && !GetRegionBoundingRect(laid).IsRectEmpty()) {
        text->SetRegion(laid);
    }
}

// Enlarges the block until it covers its rows as well as its present region, unlike FitToContent,
// which drops room the rows do not use. The page clamp is the step that can still reduce the
// result.
void CStaticTextPresentation::FitContentToBlock(bool, int)
{
    CStaticTextBlock* text = GetKindBlock();
    ILayout* page = text->GetLayout();
    CRegion region;
    text->GetRegion(region);
    CRegion laid;
    occupiedRegion(text->GetFormatedText(), page->GetResolution(), region, laid);
    const CRect where = GetRegionBoundingRect(region);
    // The rows start at (0,0), so the block's corner itself is the shift.
    OffsetRegion(where.TopLeft(), laid);
    CRegion united;
    // A block of one rectangle stays one rectangle. A block at (100,100)-(200,140) with rows 80
    // wide and 60 high becomes (100,100)-(200,160). A block of several rectangles gets the rows'
    // rectangles united with its own, which keeps its outline.
    if (region.Size() <= 1) {
        CRect rect = where;
        if (laid.Size() != 0) {
            rect.UnionRect(rect, GetRegionBoundingRect(laid));
        }
        united = RegionFromRect(rect);
    } else {
        UniteRegions(united, region, laid);
    }
    const CRect bounds = GetRegionBoundingRect(united);
    CRect clamped = bounds;
    page->ClampRect(&clamped, CSize(0, 0));
    // An equal size means the clamp merely moved the bounds, so the shape can move along.
    // Otherwise the bounds were resized, which no shift can express, and the clamped rectangle
    // replaces the shape.
    if (clamped.Size() == bounds.Size()) {
        OffsetRegion(CPoint(clamped.left - bounds.left, clamped.top - bounds.top), united);
    } else {
        united = RegionFromRect(clamped);
    }
    text->SetRegion(united);
}

// ----- Checkmark -------------------------------------------------------------------------

void CCheckmarkPresentation::Draw(HDC dc, bool printing)
{
    CCheckmarkBlock* checkmark = GetKindBlock();
    const CRect bounds = getDeviceBounds();
    if (bounds.IsRectEmpty()) {
        return;
    }
    CRect box;
    CRect caption;
    checkmark->GetBoxAndCaptionRects(box, caption);
    // The square takes the shorter side of the box and keeps its top-left corner: 30 by 20 pixels
    // becomes 20 by 20. This is done after the conversion to pixels, as rounding there could make
    // the sides differ again.
    CRect square = box;
    GetView()->LayoutToDeviceRect(square);
    if (square.Height() < square.Width()) {
        square.right = square.left + square.Height();
    } else {
        square.bottom = square.top + square.Width();
    }
    CColorInfo* colour = checkmark->GetBoxColor();
    if (colour == nullptr || !colour->IsVisible()) {
        return;
    }
    const COLORREF ink = colour->GetDrawColor(dc);
    CRect inside;
    // The box counts as inside when the intersection with the block is the whole square. A square
    // cut by the block's edge gets neither its outline nor its cross, and is reported as overflow
    // at the end.
    const bool boxInside = inside.IntersectRect(bounds, square) && inside == square;
    const int lineWidth = layoutToDevice(checkmark->GetLineWidth());
    if (boxInside) {
        WEX::CPen pen(PS_INSIDEFRAME, lineWidth, ink);
        WEX::CBrush white(0xFFFFFF);
        // The switchers are declared after the pen and the brush and so are destroyed before them;
        // a GDI object must not be deleted while it is selected into a device context.
        WEX::CGdiObjectSwitcher penSwitch(dc, pen);
        WEX::CGdiObjectSwitcher brushSwitch(dc, white);
        switch (checkmark->GetMarkShape()) {
        case CMS_Circle:
            Ellipse(dc, square.left, square.top, square.right, square.bottom);
            break;
        case CMS_Underscore: {
            // The bar lies along the bottom, one line width high. The maximum keeps it inside the
            // square when the line is thicker than the square: top 10, bottom 20 and width 14
            // start the bar at 10, not 6.
            const RECT bar{square.left, std::max(square.top, square.bottom - lineWidth), square.right, square.bottom};
            WEX::CBrush inkBrush(ink);
            FillRect(dc, &bar, inkBrush);
            break;
        }
        default:
            // Square, and the square for a shape the block should never
            // hold (the block refuses it; drawing must not throw at every
            // repaint for one that still arrives).
            Rectangle(dc, square.left, square.top, square.right, square.bottom);
            break;
        }
    }
    // The box character.
    CCharFormatInfoImpl* format = checkmark->GetHintFormat();
    const KV::CUnicodeString hint = checkmark->GetHintText();
    CColorInfo* hintColour = format != nullptr ? format->GetColor() : nullptr;
    // The character depends neither on the checked state nor on the box being inside; it needs a
    // text and a visible colour of its own.
    if (!hint.IsEmpty() && hintColour != nullptr && hintColour->IsVisible()) {
        const KV::rational scale = GetTextScale(GetView(), checkmark->GetLayout()->GetResolution(), printing);
        LOGFONTW log{};
        const KV::CUnicodeString& face = FaceToDraw(format->GetFontName());
        // The face name array holds 32 units. Stopping at 31 leaves the last one at the zero set
        // by the initializer, so a long name is cut but still terminated.
        for (int i = 0; i < face.Length() && i < 31; ++i) {
            log.lfFaceName[i] = static_cast<WCHAR>(face[i]);
        }
        log.lfHeight = FontHeightFromPointsRounded(dc, format->GetFontSize(), static_cast<int>(scale.Numerator()),
            static_cast<int>(scale.Denominator()));
        log.lfWeight = IsFontBold(format) ? FW_BOLD : FW_NORMAL;
        log.lfItalic = IsFontItalic(format) ? 1 : 0;
        log.lfUnderline = IsFontUnderline(format) ? 1 : 0;
        log.lfStrikeOut = IsFontStrikeOut(format) ? 1 : 0;
        log.lfCharSet = DEFAULT_CHARSET;
        WEX::CFont font;
        font.CreateFontIndirectW(&log);
        WEX::CGdiObjectSwitcher fontSwitch(dc, font);
        const COLORREF oldText = SetTextColor(dc, hintColour->GetDrawColor(dc));
        const UINT oldAlign = SetTextAlign(dc, TA_CENTER | TA_TOP);
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        // The character is clipped to the square less the line width, so a large font does not
        // paint over the box's outline.
        CRect inner = square;
        inner.DeflateRect(lineWidth, lineWidth);
        const KV::CUnicodeString first = hint.Left(1);
        ExtTextOutW(dc, (inner.left + inner.right) / 2, inner.top, ETO_CLIPPED, &inner,
            reinterpret_cast<LPCWSTR>(first.Ptr()), static_cast<UINT>(first.Length()), nullptr);
        // Colour, alignment and background mode are put back because the device context is shared
        // with the drawing that follows.
        SetBkMode(dc, oldMode);
        SetTextAlign(dc, oldAlign);
        SetTextColor(dc, oldText);
    }
    // The cross comes after the box's filling and the character, so it lies on top of both. Its
    // pen width must stay the same as the one GetDrawnDeviceExtent computes, or the extent would
    // no longer cover the line ends.
    if (boxInside && checkmark->IsChecked()) {
        const int crossWidth = layoutToDevice(checkmark->GetLayout()->MetricToDots(80));
        WEX::CPen pen(PS_INSIDEFRAME, crossWidth, ink);
        WEX::CGdiObjectSwitcher penSwitch(dc, pen);
        MoveToEx(dc, square.left, square.top, nullptr);
        LineTo(dc, square.right, square.bottom);
        MoveToEx(dc, square.right, square.top, nullptr);
        LineTo(dc, square.left, square.bottom);
    }
    const bool fits = DrawFormattedText(GetView(), checkmark->GetFormatedText(),
        checkmark->GetLayout()->GetResolution(), caption, true, dc, printing, nullptr, &keptLayout);
    // Either a caption larger than its area or a box that does not fit the block marks the content
    // as overflowing.
    SetContentOverflow(!fits || !boxInside);
}

bool CCheckmarkPresentation::GetDrawnDeviceExtent(CRect& extent) const
{
    // The box, its character and its cross stay within the square grown by
    // the cross's pen (a wide line's ends reach past its corners); the
    // caption reaches where its rows do.
    CCheckmarkBlock* checkmark = GetKindBlock();
    extent = getDeviceBounds();
    // Draw paints nothing for empty bounds, so the box and the caption must not widen the extent
    // here.
    if (extent.IsRectEmpty()) {
        return true;
    }
    CRect box;
    CRect caption;
    checkmark->GetBoxAndCaptionRects(box, caption);
    GetView()->LayoutToDeviceRect(box);
    const int cross = layoutToDevice(checkmark->GetLayout()->MetricToDots(80));
    const int line = layoutToDevice(checkmark->GetLineWidth());
    // The whole box is joined, which contains the square Draw cuts from it. The wider of the two
    // pens decides the margin: a cross of 5 and a line of 3 pixels grow it by 7.
    JoinDeviceExtent(extent, box, std::max(cross, line) + 2);
    JoinDeviceExtent(extent, GetFormattedTextDeviceExtent(GetView(), checkmark->GetFormatedText(),
                                 checkmark->GetLayout()->GetResolution(), caption, &keptLayout));
    return true;
}

bool CCheckmarkPresentation::IsPointInTextArea(const CPoint& point) const
{
    const CSize half = GetHandleHalfSize();
    // The caption's left edge is not narrowed, unlike the static text's, so a click at the very
    // start of the caption counts; the other three sides lose half a handle.
    return inDeflated(GetKindBlock()->GetCaptionRect(), 0, half.cy, half.cx, half.cy, point);
}

CSize CCheckmarkPresentation::MeasureCaption() const
{
    CCheckmarkBlock* checkmark = GetKindBlock();
    const CRect area = checkmark->GetCaptionRect();
    // A new checkmark is only its box: its caption area has no room, and a
    // caption laid out in no room measures nothing, so the block never grew
    // to show its caption. Such a caption takes its own extent.
    if (area.IsRectEmpty()) {
        return checkmark->GetText().IsEmpty() ? CSize(0, 0) : checkmark->GetCaptionExtent();
    }
    CSize size;
    // Measures without drawing and without the kept layout, so the layout kept for painting is not
    // replaced. The size is in layout dots, as the block's fitting expects.
    DrawFormattedText(GetView(), checkmark->GetFormatedText(), checkmark->GetLayout()->GetResolution(), area, false,
        nullptr, false, &size);
    return size;
}

void CCheckmarkPresentation::FitToContent(bool flag, int)
{
    fitState = true;
    // The measured size is passed on as it is, so the caption's room can shrink as well as grow;
    // FitContentToBlock lets it grow only.
    GetKindBlock()->FitToCaptionSize(MeasureCaption(), flag);
}

void CCheckmarkPresentation::FitContentToBlock(bool flag, int)
{
    const CRect caption = GetKindBlock()->GetCaptionRect();
    const CSize measured = MeasureCaption();
    // Width and height are raised separately: a caption area of 100 by 20 with a text of 80 by 35
    // asks for 100 by 35.
    CSize size(caption.Width(), caption.Height());
    bool changed = false;
    if (size.cx < measured.cx) {
        size.cx = measured.cx;
        changed = true;
    }
    if (size.cy < measured.cy) {
        size.cy = measured.cy;
        changed = true;
    }
    // A caption that already fits leaves the block untouched, so no change is made to it.
    if (changed) {
        GetKindBlock()->FitToCaptionSize(size, flag);
    }
}

// ----- Group -------------------------------------------------------------------------------

int CGroupPresentation::getLineWidth() const
{
    // A thin line can round to 0 pixels at a small zoom; at least one pixel keeps it drawable.
    // Draw, GetDrawnDeviceExtent and InvalidateBody share this width so that they agree on the
    // line's reach.
    return std::max(1, metricToDevice(GetKindBlock()->GetLineWidth()));
}

void CGroupPresentation::Draw(HDC dc, bool printing)
{
    CGroupBlock* group = GetKindBlock();
    CRect frame = group->GetFrameRect();
    GetView()->LayoutToDeviceRect(frame);
    CColorInfo* lineColour = group->GetLineColor();
    if (lineColour != nullptr && lineColour->IsVisible()) {
        int corner = group->GetCornerStyle();
        // A corner style outside the known range is drawn as the normal one. DrawBackground makes
        // the same choice, which keeps the filling and the outline in one shape.
        if (corner < CS_Normal || corner > CS_InternalRadius) {
            corner = CS_Normal;
        }
        DrawFrameFigure(dc, corner, metricToDevice(group->GetCornerRadius()), getLineWidth(), group->GetLineStyle(),
            lineColour->GetDrawColor(dc), frame);
    }
    if (group->GetText().IsEmpty()) {
        return;
    }
    const CRect caption = group->GetCaptionRect();
    CRect deviceCaption = caption;
    GetView()->LayoutToDeviceRect(deviceCaption);
    CColorInfo* filling = getEffectiveBackground();
    const COLORREF fill =
        filling != nullptr && filling->IsVisible() ? filling->GetDrawColor(dc) : COLORREF(0xFFFFFF);
    // The caption's area is filled after the frame is drawn and before the text, which interrupts
    // the frame's line behind the caption. Without a visible background white is used, since the
    // line must be covered in that case too.
    FillRectWithColour(dc, deviceCaption, fill);
    DrawFormattedText(GetView(), group->GetFormatedText(), group->GetLayout()->GetResolution(), caption, true, dc,
        printing, nullptr, &keptLayout);
}

bool CGroupPresentation::GetDrawnDeviceExtent(CRect& extent) const
{
    // The frame's figure and background around the frame rectangle (the
    // bounds less the caption's upper half), as a frame's, then the caption's
    // fill and text.
    CGroupBlock* group = GetKindBlock();
    extent = getDeviceBounds();
    // One pixel more than the line is allowed on each side: a line of 3 pixels grows the bounds by
    // 4.
    extent.InflateRect(getLineWidth() + 1, getLineWidth() + 1);
    // The caption is joined under the same condition as in Draw, where an empty text gets neither
    // filling nor rows.
    if (!group->GetText().IsEmpty()) {
        const CRect caption = group->GetCaptionRect();
        CRect deviceCaption = caption;
        GetView()->LayoutToDeviceRect(deviceCaption);
        JoinDeviceExtent(extent, deviceCaption, 1);
        JoinDeviceExtent(extent, GetFormattedTextDeviceExtent(GetView(), group->GetFormatedText(),
                                     group->GetLayout()->GetResolution(), caption, &keptLayout));
    }
    return true;
}

void CGroupPresentation::DrawBackground(HDC dc)
{
    CGroupBlock* group = GetKindBlock();
    CColorInfo* filling = getEffectiveBackground();
    if (filling == nullptr || !filling->IsVisible()) {
        return;
    }
    // The filling follows the frame rectangle instead of the block's bounds, so the strip above
    // the frame beside the caption stays unfilled.
    CRect frame = group->GetFrameRect();
    GetView()->LayoutToDeviceRect(frame);
    int corner = group->GetCornerStyle();
    if (corner < CS_Normal || corner > CS_InternalRadius) {
        corner = CS_Normal;
    }
    HRGN region = GetFrameFigureRegion(corner, metricToDevice(group->GetCornerRadius()), frame);
    WEX::CBrush brush(filling->GetDrawColor(dc));
    FillRgn(dc, region, brush);
    // FillRgn does not take over the region, so it is deleted here, once per call.
    DeleteObject(region);
}

bool CGroupPresentation::IsPointInTextArea(const CPoint& point) const
{
    const CSize half = GetHandleHalfSize();
    return inDeflated(GetKindBlock()->GetCaptionRect(), 0, half.cy, half.cx, half.cy, point);
}

void CGroupPresentation::FitContentToBlock(bool, int)
{
    CGroupBlock* group = GetKindBlock();
    CRect rect = group->GetBoundingRect();
    const CSize minimum = group->GetMinSize();
    // The block grows to the right and downwards from its fixed top-left corner, and does not
    // shrink: 50 by 40 with a minimum of 80 by 30 becomes 80 by 40.
    rect.right = rect.left + std::max(rect.Width(), minimum.cx);
    rect.bottom = rect.top + std::max(rect.Height(), minimum.cy);
    group->SetRegionRect(rect);
}

void CGroupPresentation::InvalidateBody()
{
    // The frame's line may reach past the block's bounds, so the area to repaint is grown by its
    // width; otherwise remains of the line could stay on screen after a change.
    invalidateGrown(getLineWidth(), false);
}
