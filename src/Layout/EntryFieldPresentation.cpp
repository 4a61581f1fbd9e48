// The entry-field kinds: text entry fields (kind 3), date fields (kind 10) and
// decimal fields (kind 11). The presentation draws the cells' marking (comb or
// boxes), their white backgrounds and their sample characters, gives the hint
// and tooltip with the field's dimensions, limits which sides may be resized,
// and gives a field made on the page a caption to its left.
#include "Layout/KindPresentations.h"

#include "Form/Background.h"
#include "Form/BlocksLinks.h"
#include "Form/GdiObjectsStorage.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentations.h"
#include "Shared/GDITools.h"
#include "kv/Errors.h"
#include "wex/Gdi.h"
#include "win/GdiQt.h"

#include <algorithm>
#include <vector>

using KV::CPoint;
using KV::CRect;
using KV::CSize;

namespace {

const KV::CMessage MsgDecimalFieldHint("MSG_VM_DECIMAL_FIELD_STATUSBAR_MESSAGE");
const KV::CMessage MsgEntryFieldHint("MSG_VM_ENTRY_FIELD_STATUSBAR_MESSAGE");

// Rows used: the row count when multi-row and above 1, else 1.
int rowsUsed(const CEntryFieldBaseBlock* field)
{
    return field->IsMultiRow() && field->GetRowCount() > 1 ? field->GetRowCount() : 1;
}

// The page view's converter as the text-in-rectangle drawing asks for it.
class CViewConverter : public IDeviceCoordConverter {
public:
    explicit CViewConverter(const CPageViewBase* view) : view(view) {}
    void LayoutToDeviceRect(CRect& rect) const override { view->LayoutToDeviceRect(rect); }

private:
    const CPageViewBase* view;
};

} // namespace

bool CEntryFieldPresentation::CanResizeHorizontally() const
{
    const CEntryFieldBaseBlock* field = GetKindBlock();
    const int kind = field->GetBlockType();
    if (kind == BT_DateField) {
        return false;
    }
    if (field->GetOrientation() == 0) {
        return CKindPresentation::CanResizeHorizontally();
    }
    return kind == BT_EntryField && CKindPresentation::CanResizeVertically() && field->IsMultiRow();
}

bool CEntryFieldPresentation::CanResizeVertically() const
{
    const CEntryFieldBaseBlock* field = GetKindBlock();
    const int kind = field->GetBlockType();
    if (kind == BT_DateField) {
        return false;
    }
    if (field->GetOrientation() != 0) {
        return CKindPresentation::CanResizeVertically();
    }
    return kind == BT_EntryField && CKindPresentation::CanResizeVertically() && field->IsMultiRow();
}

KV::CUnicodeString CEntryFieldPresentation::GetHintText() const
{
    const CEntryFieldBaseBlock* field = GetKindBlock();
    if (const auto* decimal = dynamic_cast<const CDecimalEntryField*>(field)) {
        return KV::SubstParam(MsgDecimalFieldHint.UnicodeStr(), KV::UnicodeStr(decimal->GetIntegerCellsCount()),
            KV::UnicodeStr(decimal->GetDecimalPlaces()));
    }
    return KV::SubstParam(MsgEntryFieldHint.UnicodeStr(), KV::UnicodeStr(rowsUsed(field)),
        KV::UnicodeStr(field->GetCellsPerRow()));
}

KV::CUnicodeString CEntryFieldPresentation::GetToolTipText() const
{
    const CEntryFieldBaseBlock* field = GetKindBlock();
    switch (field->GetBlockType()) {
    case BT_EntryField:
        return KV::UnicodeStr(field->GetRowCount()) + KV::CUnicodeString(u" x ") +
            KV::UnicodeStr(field->GetCellsPerRow());
    case BT_DateField:
        return KV::CUnicodeString();
    case BT_DecimalField: {
        const auto* decimal = dynamic_cast<const CDecimalEntryField*>(field);
        KV_ASSERT(decimal != nullptr);
        return KV::UnicodeStr(decimal->GetIntegerCellsCount()) + decimal->GetSeparator() +
            KV::UnicodeStr(decimal->GetDecimalPlaces());
    }
    default:
        KV_INTERNAL_ERROR();
    }
}

void CEntryFieldPresentation::FitToContent(bool, int)
{
    CEntryFieldBaseBlock* field = GetKindBlock();
    const CRect bounds = field->GetBoundingRect();
    field->SetRegionRect(CRect(bounds.TopLeft(), field->GetOptimalSize()));
}

void PlaceEntryFieldCaption(IBlock* field, IBlock* caption)
{
    KV_ASSERT(field != nullptr && caption != nullptr);
    ILayout* page = field->GetLayout();
    CRect margins = page->GetMargins();
    if (margins.IsRectEmpty()) {
        const CSize size = page->GetSize();
        margins = CRect(0, 0, size.cx, size.cy);
    }
    const int gap = page->MetricToDots(200);
    CRect fieldRect = KV::CheckCast<CShellBlock>(field)->GetBoundingRect();
    const CRect captionRect = KV::CheckCast<CShellBlock>(caption)->GetBoundingRect();
    // Printers cut what lies outside the margins: the caption goes left of
    // the field, vertically centred, and where that would cross the left
    // margin the field moves right to make room, as long as it still ends
    // inside the right margin; otherwise the caption goes above the field,
    // which moves down when the caption would cross the top margin.
    const int shortfall = margins.left - (fieldRect.left - gap - captionRect.Width());
    CPoint target;
    if (shortfall <= 0 || fieldRect.right + shortfall <= margins.right) {
        const int shift = std::max(0, shortfall);
        if (shift > 0) {
            field->MoveRegion(CPoint(shift, 0));
            fieldRect.OffsetRect(shift, 0);
        }
        target = CPoint(fieldRect.left - gap - captionRect.Width(),
            fieldRect.top + (fieldRect.Height() - captionRect.Height()) / 2);
    } else {
        const int lowered = std::max(0, margins.top - (fieldRect.top - captionRect.Height()));
        if (lowered > 0) {
            field->MoveRegion(CPoint(0, lowered));
            fieldRect.OffsetRect(0, lowered);
        }
        target = CPoint(std::max(fieldRect.left, margins.left), fieldRect.top - captionRect.Height());
    }
    caption->MoveRegion(target - captionRect.TopLeft());
}

void CEntryFieldPresentation::Refit(int value)
{
    FitToContent(true, 0);
    CEntryFieldBaseBlock* field = GetKindBlock();
    if (field->HasParent()) {
        return;
    }
    ILayout* page = field->GetLayout();
    const CRect fieldRect = field->GetBoundingRect();
    const CPoint at = fieldRect.TopLeft();
    KV::CPtr<IBlock> made = page->CreateBlockAt(BT_StaticText, &at, nullptr);
    auto* caption = dynamic_cast<CStaticTextBlock*>(made.Ptr());
    KV_ASSERT(caption != nullptr);
    caption->SetText(caption->GetText() + KV::CUnicodeString(u":"));
    caption->SetHorizontalAlignment(2);
    CBoxPresentation* presentation = GetCollection()->FindPresentation(caption);
    KV_ASSERT(presentation != nullptr);
    presentation->FitToContent(false, value);
    PlaceEntryFieldCaption(field, caption);
    if (auto* shell = dynamic_cast<CShellLayout*>(page)) {
        // The field owns its caption (owner first): the caption then moves
        // with its field, joins and leaves groups with it (GetFieldLabel) and
        // is copied with it.
        shell->GetLinks().AddLink(field, caption);
    }
}

void CEntryFieldPresentation::Draw(HDC dc, bool printing)
{
    CEntryFieldBaseBlock* field = GetKindBlock();
    if (field->GetCellsPerRow() <= 0) {
        return;
    }
    const int type = field->GetMarkingType();
    int width = field->GetLineWidth();
    if (type != MT_LettersInSeparateDottedFrames && field->GetBoldLines()) {
        width *= 2;
    }
    penWidth = std::max(1, layoutToDevice(width));
    dotStep = std::max(2, layoutToDevice(field->GetDotInterval() * field->GetLineWidth()));
    const CColorInfo* marking = field->GetMarkingColorInfo();
    if (marking == nullptr || !marking->IsVisible()) {
        return;
    }
    ink = marking->GetDrawColor(dc);
    penValid = true;
    WEX::CPen pen(PS_SOLID, penWidth, ink);
    WEX::CGdiObjectSwitcher penSwitch(dc, pen);
    WEX::CGdiObjectSwitcher brushSwitch(dc, GetGdiObjectsStorage().GetWhiteBrush());
    const int rows = field->IsMultiRow() ? field->GetRowCount() : std::min(1, field->GetRowCount());
    // A row's cells and their texts (the hint characters laid out) are made
    // once for the background, the boxes and the texts of the row.
    KV::CArray<CRect> rects;
    CEntryCellTexts cells;
    for (int row = 0; row < rows; ++row) {
        field->GetRowCellRects(rects, row);
        field->GetRowCellTexts(cells, row);
        DrawRowBackground(dc, rects, cells);
        switch (type) {
        case MT_LettersInComb: drawComb(dc, row, false, false); break;
        case MT_LettersInFrameWithComb: drawComb(dc, row, false, true); break;
        case MT_LettersInFrame: drawComb(dc, row, true, true); break;
        case MT_LettersInSeparateFrames: DrawRowBoxes(dc, rects, cells, false); break;
        case MT_LettersInSeparateDottedFrames: DrawRowBoxes(dc, rects, cells, true); break;
        default: KV_INTERNAL_ERROR();
        }
        DrawRowTexts(dc, rects, cells, printing);
    }
    penValid = false;
    SetContentOverflow(!field->CanHoldCellCount());
}

bool CEntryFieldPresentation::GetDrawnDeviceExtent(CRect& extent) const
{
    // What Draw reaches: the cells' white backgrounds, boxes and combs (which
    // leave the block when it is too small for its cells), their sample
    // characters, and the pen around all of them.
    const CEntryFieldBaseBlock* field = GetKindBlock();
    extent = getDeviceBounds();
    if (field->GetCellsPerRow() <= 0) {
        return true;
    }
    // A cell's character is drawn when it lies within a tenth of an em of
    // its cell, and its glyph's ink stays far closer to the cell than the
    // four ems allowed here. The glyph follows the zoom when drawn for the
    // screen and the device's resolution when printed: never larger than at
    // the page's resolution times the larger of the zoom and 1.
    const int resolution = field->GetLayout()->GetResolution();
    const int em = static_cast<int>(static_cast<long long>(resolution) * field->GetFontSize() / 72) + 1;
    const int margin = em / 10 + 1;
    const int glyphReach = (KV::Max(GetView()->GetZoom(), KV::rational(1)) * (4 * em)).Round() + 1;
    int width = field->GetLineWidth();
    if (field->GetBoldLines()) {
        width *= 2;
    }
    const int pen = std::max(1, layoutToDevice(width)) + 2;
    const int type = field->GetMarkingType();
    const bool comb = type == MT_LettersInComb || type == MT_LettersInFrameWithComb || type == MT_LettersInFrame;
    // Even an empty rectangle counts: a comb line is drawn along it.
    const auto join = [&extent](CRect rect, int grown) {
        rect.NormalizeRect();
        rect.InflateRect(grown, grown);
        extent.SetRect(std::min(extent.left, rect.left), std::min(extent.top, rect.top),
            std::max(extent.right, rect.right), std::max(extent.bottom, rect.bottom));
    };
    const int rows = field->IsMultiRow() ? field->GetRowCount() : std::min(1, field->GetRowCount());
    // A row that does not fit has no cells, and Draw stops at its comb.
    const int fitting = field->GetFittingRowCount();
    KV::CArray<CRect> rects;
    KV::CArray<int> lines;
    CEntryCellTexts texts;
    for (int row = 0; row < rows; ++row) {
        if (comb && row < fitting) {
            CRect reach;
            field->GetRowCellBounds(row, reach, lines);
            if (lines.Size() != 0) {
                GetView()->LayoutToDeviceRect(reach);
                join(reach, pen);
            }
        }
        field->GetRowCellRects(rects, row);
        field->GetRowCellTexts(texts, row);
        for (int i = 0; i < rects.Size(); ++i) {
            // Only a cell with a character to draw reaches past its pen.
            const bool text = i < texts.Size() && !texts[i].Text.IsEmpty();
            CRect cell = rects[i];
            cell.NormalizeRect();
            if (text) {
                cell.InflateRect(margin, margin);
            }
            GetView()->LayoutToDeviceRect(cell);
            join(cell, text ? pen + glyphReach : pen);
        }
    }
    return true;
}

void CEntryFieldPresentation::drawComb(HDC dc, int row, bool full, bool framed)
{
    CEntryFieldBaseBlock* field = GetKindBlock();
    CRect bounds;
    KV::CArray<int> lines;
    field->GetRowCellBounds(row, bounds, lines);
    if (lines.Size() == 0) {
        return;
    }
    GetView()->LayoutToDeviceRect(bounds);
    for (int i = 0; i < lines.Size(); ++i) {
        GetView()->LayoutToDeviceValue(lines[i]);
    }
    const int d = field->GetOrientation();
    int t = 0;
    switch (d) {
    case 0: t = full ? bounds.top : bounds.top + (bounds.bottom - bounds.top) * 4 / 5; break;
    case 1: t = full ? bounds.left : bounds.left + (bounds.right - bounds.left) * 4 / 5; break;
    case 2: t = full ? bounds.right : bounds.right + (bounds.left - bounds.right) * 4 / 5; break;
    default: KV_INTERNAL_ERROR();
    }
    const int e = d == 1 ? bounds.right : bounds.left;
    // The teeth go out as one call: each line alone cost more than its few
    // pixels in a thumbnail.
    std::vector<POINT> teeth;
    teeth.reserve(static_cast<std::size_t>(lines.Size()) * 2);
    for (int v : lines) {
        if (d == 0) {
            teeth.push_back({v, t});
            teeth.push_back({v, bounds.bottom});
        } else {
            teeth.push_back({t, v});
            teeth.push_back({e, v});
        }
    }
    const std::vector<DWORD> counts(static_cast<std::size_t>(lines.Size()), 2);
    PolyPolyline(dc, teeth.data(), counts.data(), static_cast<DWORD>(counts.size()));
    if (framed) {
        MoveToEx(dc, bounds.right, bounds.bottom, nullptr);
        LineTo(dc, bounds.right, bounds.top);
        LineTo(dc, bounds.left, bounds.top);
        LineTo(dc, bounds.left, bounds.bottom);
        LineTo(dc, bounds.right, bounds.bottom);
    } else if (d == 0) {
        MoveToEx(dc, bounds.left, bounds.bottom, nullptr);
        LineTo(dc, bounds.right, bounds.bottom);
    } else {
        MoveToEx(dc, e, bounds.top, nullptr);
        LineTo(dc, e, bounds.bottom);
    }
}

void CEntryFieldPresentation::DrawRowBoxes(HDC dc, const KV::CArray<CRect>& rects, const CEntryCellTexts& cells, bool dotted)
{
    CEntryFieldBaseBlock* field = GetKindBlock();
    const bool skipFixed = field->GetMarkingType() == MT_LettersInSeparateDottedFrames;
    // A row's dotted frames go out as one drawing.
    std::vector<RECT> frames;
    for (int i = 0; i < rects.Size() && i < cells.Size(); ++i) {
        if (skipFixed && cells[i].IsSeparator) {
            continue;
        }
        CRect cell = rects[i];
        GetView()->LayoutToDeviceRect(cell);
        if (dotted) {
            frames.push_back(cell);
        } else {
            Rectangle(dc, cell.left, cell.top, cell.right + 1, cell.bottom + 1);
        }
    }
    if (!frames.empty()) {
        DrawDottedFrames(frames, dc, dotStep);
    }
}

bool CEntryFieldPresentation::whiteFixedCells(HDC dc) const
{
    CEntryFieldBaseBlock* field = GetKindBlock();
    const int type = field->GetMarkingType();
    if (type != MT_LettersInFrame && type != MT_LettersInSeparateDottedFrames) {
        return true;
    }
    const CColorInfo* marking = field->GetMarkingColorInfo();
    const COLORREF drawn = marking != nullptr ? marking->GetDrawColor(dc) : ink;
    CColorInfo* filling = getEffectiveBackground();
    const bool sameAsBackground = filling != nullptr && filling->GetDrawColor(dc) == drawn;
    return !(sameAsBackground || drawn == 0xFFFFFF);
}

void CEntryFieldPresentation::DrawRowBackground(HDC dc, const KV::CArray<CRect>& rects, const CEntryCellTexts& cells)
{
    const bool whiteFixed = whiteFixedCells(dc);
    // The row's cells go as one list: a cell's own fill cost more than its
    // pixels at a thumbnail's scale.
    std::vector<WinQt::CColourFill> fills;
    fills.reserve(static_cast<std::size_t>(rects.Size()));
    for (int i = 0; i < rects.Size(); ++i) {
        const bool fixed = i < cells.Size() && cells[i].IsSeparator;
        if (!fixed || whiteFixed) {
            CRect cell = rects[i];
            GetView()->LayoutToDeviceRect(cell);
            fills.push_back({cell, COLORREF(0xFFFFFF)});
        }
    }
    WinQt::FillRectsAmongDrawing(dc, fills);
}

void CEntryFieldPresentation::DrawRowTexts(HDC dc, const KV::CArray<CRect>& rects, const CEntryCellTexts& cells, bool printing)
{
    CEntryFieldBaseBlock* field = GetKindBlock();
    const bool whiteFixed = whiteFixedCells(dc);
    CColorInfo* filling = getEffectiveBackground();
    const COLORREF backgroundColour = filling != nullptr ? filling->GetDrawColor(dc) : COLORREF(0xFFFFFF);
    const CColorInfo* hintColour = field->GetHintColorInfo();
    const CColorInfo* fixedColour = hintColour;
    if (const auto* formatted = dynamic_cast<const CFormatedEntryFieldBlock*>(field)) {
        fixedColour = formatted->GetSeparatorColorInfo();
    }
    const int resolution = field->GetLayout()->GetResolution();
    const KV::rational scale = GetTextScale(GetView(), resolution, printing);
    const CViewConverter converter(GetView());
    const int rotation = field->GetOrientation();
    const COLORREF savedBack = GetBkColor(dc);
    const COLORREF savedText = GetTextColor(dc);
    const UINT savedAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
    for (int i = 0; i < rects.Size() && i < cells.Size(); ++i) {
        const CEntryCellText& cell = cells[i];
        if (cell.Text.IsEmpty() || rects[i].IsRectEmpty()) {
            continue;
        }
        SetBkColor(dc, cell.IsSeparator && !whiteFixed ? backgroundColour : COLORREF(0xFFFFFF));
        const CColorInfo* colour = cell.IsSeparator ? fixedColour : hintColour;
        if (colour != nullptr && !colour->IsVisible()) {
            continue;
        }
        SetTextColor(dc, colour != nullptr ? colour->GetDrawColor(dc) : COLORREF(0));
        CSize size;
        DrawTextInRect(resolution, *field, dc, converter, static_cast<int>(scale.Numerator()),
            static_cast<int>(scale.Denominator()), rects[i], cell.Text, size, true, rotation);
    }
    SetTextAlign(dc, savedAlign);
    SetTextColor(dc, savedText);
    SetBkColor(dc, savedBack);
}
