// The page adjuster's entry-field markings (combs, framed rows, separate and
// dotted cell frames) and identifiers (bars and the white ground of the draft
// title). Their characters (the separators of date and decimal fields, the
// identifier's digits and the draft title) are texts, laid out by the text
// drawer as the page view draws them; they come with the export's fonts.
#include "Export/Pdf/PDFAdjuster.h"

#include "Export/Pdf/PDFExporter.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/GreyScalePalette.h"
#include "Form/Layout.h"
#include "Shared/DrawRows.h"
#include "TextLayout/FormatedText.h"
#include "TextLayout/TextFormatInfoImpl.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cmath>

namespace {

// An unturned identifier rectangle (dots) turned for a down-to-up identifier
// as the page view turns it: (dx, dy) from the top left goes to (dy, h - dx).
KV::CRect turnedIdentifierRect(const KV::CRect& rect, const KV::CRect& bounds, bool downToUp)
{
    if (!downToUp) {
        return rect;
    }
    const int h = bounds.Height();
    return KV::CRect(bounds.left + (rect.top - bounds.top), bounds.top + h - (rect.right - bounds.left),
        bounds.left + (rect.bottom - bounds.top), bounds.top + h - (rect.left - bounds.left));
}

// The separator flags of a row's cells, as many as the row's cell texts.
KV::CArray<bool> separatorFlags(const CEntryFieldBaseBlock* field, int row)
{
    KV::CArray<bool> flags;
    if (dynamic_cast<const CFormatedEntryFieldBlock*>(field) == nullptr) {
        // Only a field with a separator (date, decimal) has separator
        // cells. Any other's cell texts are its hint laid out a character a
        // cell, as many as its cells per row, none of them a separator: the
        // markings need only that count, and laying the hint out was most of
        // what such a field cost here.
        flags.InsertAt(0, false, field->GetCellsPerRow());
        return flags;
    }
    CEntryCellTexts cells;
    field->GetRowCellTexts(cells, row);
    flags.SetBufferSize(cells.Size());
    for (int i = 0; i < cells.Size(); ++i) {
        flags.Add(cells[i].IsSeparator);
    }
    return flags;
}

// Calls visit(cell rectangle, whether it holds a format separator) for every
// cell of the rows the field's markings draw (one row unless multi-row).
template <class Visit>
void forEachMarkedCell(const CEntryFieldBaseBlock* field, Visit visit)
{
    const int rows = field->IsMultiRow() ? field->GetRowCount() : std::min(1, field->GetRowCount());
    for (int row = 0; row < rows; ++row) {
        KV::CArray<KV::CRect> cells;
        field->GetRowCellRects(cells, row);
        const KV::CArray<bool> flags = separatorFlags(field, row);
        const int count = std::min(cells.Size(), flags.Size());
        for (int i = 0; i < count; ++i) {
            visit(cells[i], flags[i]);
        }
    }
}

} // namespace

void CPDFAdjuster::AdjustEntryField(CEntryFieldBaseBlock* field)
{
    int type = field->GetMarkingType();
    if (type < MT_LettersInComb || type > MT_LettersInSeparateDottedFrames) {
        // Refused where it enters the block; one that still arrives draws as
        // the default comb.
        type = MT_LettersInComb;
    }
    int thickness = field->GetLineWidth();
    if (field->GetBoldLines() && type != MT_LettersInSeparateDottedFrames) {
        thickness *= 2;
    }
    const double w = ToPoints(thickness);
    const CColorInfo* marking = field->GetMarkingColorInfo();
    const std::uint32_t color = marking != nullptr ? marking->GetPrintColor() : 0;
    const int rows = field->IsMultiRow() ? field->GetRowCount() : std::min(1, field->GetRowCount());
    for (int row = 0; row < rows; ++row) {
        KV::CArray<KV::CRect> cells;
        field->GetRowCellRects(cells, row);
        const KV::CArray<bool> flags = separatorFlags(field, row);
        const int count = std::min(cells.Size(), flags.Size());
        if (type <= MT_LettersInFrame) {
            for (int i = 0; i < count; ++i) {
                if (!flags[i]) {
                    append(new CPDFAdjustedRect(ToPdfRect(cells[i]), 0xFFFFFF));
                }
            }
            addComb(field, row, type == MT_LettersInFrame, type != MT_LettersInComb, w, color);
            continue;
        }
        CPDFDash dash = DashOf(0);
        if (type == MT_LettersInSeparateDottedFrames) {
            dash = {KV::rational(1), KV::rational(std::max(1, field->GetDotInterval()))};
        }
        for (int i = 0; i < count; ++i) {
            if (!flags[i]) {
                append(new CPDFAdjustedFrame(ToPdfRect(cells[i]), color, w, dash));
            }
        }
    }
    AdjustFormatSeparators(field);
}

void CPDFAdjuster::appendCellText(const KV::CUnicodeString& text, const CCharFormatInfoImpl& format, int orientation,
    int verticalAlignment, const KV::CRect& rect)
{
    std::vector<CPDFCellTextRun> runs;
    layOutCellText(text, format, orientation, verticalAlignment, rect.Size(), runs);
    AppendTextRuns(runs, rect.left, rect.top);
}

void CPDFAdjuster::layOutCellText(const KV::CUnicodeString& text, const CCharFormatInfoImpl& format, int orientation,
    int verticalAlignment, const KV::CSize& size, std::vector<CPDFCellTextRun>& runs)
{
    KV::CPtr<CFormatedText> formatted(new CFormatedText());
    formatted->SetColorSystem(layout->GetColorSystem(), false);
    formatted->GetTextFormat()->SetOrientation(orientation);
    formatted->GetTextFormat()->SetVerticalAlignment(verticalAlignment);
    formatted->SetCharFormat(&format);
    formatted->SetText(text);
    KV::CPtr<CParagraphFormatInfoImpl> centred(new CParagraphFormatInfoImpl());
    centred->SetAlignment(PA_Center);
    formatted->SetParagraphFormat(centred.Ptr());
    KV::CList<CDrawRow> rows;
    LayoutTextRows(formatted.Ptr(), resolution, KV::CRect(0, 0, size.cx, size.cy), rows);
    CollectTextRuns(rows, formatted.Ptr(), runs);
    rows.DeleteAll();
}

void CPDFAdjuster::AdjustFormatSeparators(CEntryFieldBaseBlock* field)
{
    const auto* formatted = dynamic_cast<const CFormatedEntryFieldBlock*>(field);
    if (formatted == nullptr || exporter == nullptr || formatted->GetSeparator().IsEmpty()) {
        return;
    }
    // The field's character format, in the field's text colour.
    KV::CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
    KV::CopyObject<CCharFormatInfoImpl>(*field->GetHintFormat(), *format);
    format->GetColor()->AttachColorSystem(layout->GetColorSystem());
    int orientation = field->GetOrientation();
    if (orientation < TO_LeftToRight || orientation > TO_TopToBottom) {
        orientation = TO_LeftToRight;
    }
    forEachMarkedCell(field, [&](const KV::CRect& cell, bool separator) {
        if (separator) {
            appendCellText(formatted->GetSeparator(), *format, orientation, TVA_Center, cell);
        }
    });
}

void CPDFAdjuster::addComb(CEntryFieldBaseBlock* field, int row, bool fullDividers, bool framed, double w,
    std::uint32_t color)
{
    KV::CRect bounds;
    KV::CArray<int> lines;
    field->GetRowCellBounds(row, bounds, lines);
    if (lines.Size() == 0) {
        return;
    }
    int orientation = field->GetOrientation();
    if (orientation < 0 || orientation > 2) {
        orientation = 0;
    }
    const CPDFRect r = ToPdfRect(bounds);
    auto* path = new CPDFAdjustedPath(w, DashOf(0), color, false, 0);
    for (int value : lines) {
        KV::CPtr<CPDFAdjustedLineSubPath> line(new CPDFAdjustedLineSubPath());
        line->Reserve(2);
        if (orientation == 0) {
            const double b = ToPoints(value);
            const double top = fullDividers ? r.top : r.bottom + (r.top - r.bottom) * 0.2;
            line->AddPoint(b, top);
            line->AddPoint(b, r.bottom);
        } else {
            const double b = ToPoints(pageHeight - value);
            if (orientation == 1) {
                line->AddPoint(fullDividers ? r.left : r.left + (r.right - r.left) * 0.8, b);
                line->AddPoint(r.right, b);
            } else {
                line->AddPoint(fullDividers ? r.right : r.right - (r.right - r.left) * 0.8, b);
                line->AddPoint(r.left, b);
            }
        }
        path->AddSubPath(line.Ptr());
    }
    if (framed) {
        path->AddRectSubPath(Inflate(r, w));
    } else {
        KV::CPtr<CPDFAdjustedLineSubPath> base(new CPDFAdjustedLineSubPath());
        base->Reserve(2);
        switch (orientation) {
        case 0:
            base->AddPoint(r.left, r.bottom);
            base->AddPoint(r.right, r.bottom);
            break;
        case 1:
            base->AddPoint(r.right, r.bottom);
            base->AddPoint(r.right, r.top);
            break;
        default:
            base->AddPoint(r.left, r.bottom);
            base->AddPoint(r.left, r.top);
            break;
        }
        path->AddSubPath(base.Ptr());
    }
    append(path);
}

void CPDFAdjuster::AdjustIdentifier(CIdentifierBlock* identifier)
{
    const KV::CRect bounds = identifier->GetBoundingRect();
    append(new CPDFAdjustedRect(ToPdfRect(bounds), 0xFFFFFF));
    int type = identifier->GetIdentifierType();
    if (type < IT_Barcode || type > IT_TextOnly) {
        type = IT_BarcodeWithText;
    }
    const bool downToUp = identifier->GetOrientation() == IO_DownToUp;
    if (type != IT_TextOnly) {
        KV::CArray<int> widths;
        identifier->GetBarWidths(widths);
        const KV::CSize quiet = identifier->GetIdentifierQuietZone();
        // The two heights of the bars, asked once: each asks for the block's
        // size, and an identifier has some sixty bars.
        const int plainHeight = identifier->GetBarsHeight(false);
        const int guardHeight = identifier->GetBarsHeight(type != IT_Barcode);
        int s = 0;
        for (int i = 0; i < widths.Size(); ++i) {
            if (identifier->IsBarElement(i)) {
                const int h = type != IT_Barcode && identifier->IsGuardModule(s) ? guardHeight : plainHeight;
                const KV::CRect bar(bounds.left + quiet.cx + s, bounds.top + quiet.cy,
                    bounds.left + quiet.cx + s + widths[i], bounds.top + quiet.cy + h);
                append(new CPDFAdjustedRect(ToPdfRect(turnedIdentifierRect(bar, bounds, downToUp)), 0));
            }
            s += widths[i];
        }
        if (identifier->ShowsDraftTitle()) {
            const KV::CRect title = turnedIdentifierRect(identifier->GetDraftTitleRect(), bounds, downToUp);
            append(new CPDFAdjustedRect(Inflate(ToPdfRect(title), 1.0), 0xFFFFFF));
        }
    }
    if (exporter == nullptr) {
        return;
    }
    if (type != IT_Barcode) {
        appendIdentifierCells(identifier, false);
    }
    if (identifier->ShowsDraftTitle() || identifier->GetValue().IsEmpty()) {
        appendIdentifierCells(identifier, true);
    }
}

void CPDFAdjuster::appendIdentifierCells(CIdentifierBlock* identifier, bool title)
{
    KV_ASSERT(exporter != nullptr);
    KV::CArray<CIdentifierCharCell> cells;
    if (title) {
        identifier->GetDraftTitleCells(cells);
    } else {
        identifier->GetTextCells(cells);
    }
    const KV::CRect bounds = identifier->GetBoundingRect();
    const bool downToUp = identifier->GetOrientation() == IO_DownToUp;
    const int orientation = downToUp ? TO_BottomToTop : TO_LeftToRight;
    const int alignment = title ? TVA_Center : TVA_Top;
    // One format serves every cell: only its size can change from cell to
    // cell, and it is set where a cell's text is laid out.
    KV::CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl);
    format->SetFontName(u"Arial");
    format->GetColor()->AttachColorSystem(layout->GetColorSystem());
    const std::uint32_t color = format->GetColor()->GetPrintColor();
    CPDFCellTextLayouts& layouts = exporter->GetCellTextLayouts();
    for (int i = 0; i < cells.Size(); ++i) {
        const int height = cells[i].Rect.Height();
        if (height <= 0 || cells[i].Char.IsEmpty()) {
            continue;
        }
        // As the page view draws them: digits a character as high as the
        // cell, from its top; the draft title in a font whose ascent and
        // descent fill the cell (Arial's come to 1.117 of its size).
        double points = ToPoints(height);
        if (title) {
            points /= 1.117;
        }
        const int size = std::clamp(static_cast<int>(std::lround(points)), MinFontSize, MaxFontSize);
        // A character wider than its cell stays centred on it, as the page
        // view draws it, rather than starting at the cell's edge.
        KV::CRect wide = cells[i].Rect;
        wide.InflateRect(height, 0);
        const KV::CRect place = turnedIdentifierRect(wide, bounds, downToUp);
        const CPDFCellTextKey key{cells[i].Char, size, orientation, alignment, place.Width(), place.Height(),
            resolution, color};
        auto found = layouts.find(key);
        if (found == layouts.end()) {
            format->SetFontSize(size);
            std::vector<CPDFCellTextRun> runs;
            layOutCellText(cells[i].Char, *format, orientation, alignment, place.Size(), runs);
            found = layouts.emplace(key, std::move(runs)).first;
        }
        AppendTextRuns(found->second, place.left, place.top);
    }
}
