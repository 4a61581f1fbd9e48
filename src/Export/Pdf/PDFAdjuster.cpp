// The page adjuster: coordinates, the walk over the blocks, backgrounds and
// the line-drawn kinds (see PDFAdjuster.h). Pictures are in
// PDFAdjusterPictures.cpp, entry fields and identifiers in
// PDFAdjusterMarkings.cpp.
#include "Export/Pdf/PDFAdjuster.h"

#include "Export/Pdf/PDFExporter.h"
#include "Form/Background.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/BarcodeBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/IdentifierBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "Form/GreyScalePalette.h"
#include "Form/Layout.h"
#include "Shared/LineStyles.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint32_t AdjusterWhite = 0xFFFFFF;
constexpr std::uint32_t AdjusterBlack = 0;

// The fallback is the colour of a part that has no colour set: the callers give white for grounds
// and black for lines.
std::uint32_t printColorOf(const CColorInfo* info, std::uint32_t fallback)
{
    return info != nullptr ? info->GetPrintColor() : fallback;
}

// A block whose class is known here (frame, group, entry field) asks its
// background part instead: the same rule, without this cross-cast from IBlock,
// which costs thousands of instructions a block.
std::uint32_t backgroundColorOf(IBlock* block)
{
    return printColorOf(CBackground::GetEffectiveColorInfo(block), AdjusterWhite);
}

// Whether the kind fills its bounding rectangle with its background first.
bool hasBlockBackground(int kind)
{
    // Kinds left out have no ground drawn by adjustBlock: frames and groups pass their background
    // as the fill of their corner frame, and separators and barcodes draw only their lines and
    // bars.
    switch (kind) {
    case BT_StaticText:
    case BT_Checkmark:
    case BT_EntryField:
    case BT_Anchor:
    case BT_Picture:
    case BT_Identifier:
    case BT_DateField:
    case BT_DecimalField:
    case BT_Table: return true;
    default: return false;
    }
}

// A line style the presentations can draw: an unknown one draws solid.
int drawableLineStyle(int style)
{
    // LS_None passes through unchanged, so that the callers can test for it and leave the lines
    // out.
    return style >= LS_Solid && style <= LS_None ? style : LS_Solid;
}

int drawableCornerStyle(int style)
{
    // The constructor of CPDFAdjustedCornerFrame raises an internal error for any other style;
    // here a style such as 7 becomes CS_Normal, a plain rectangle.
    return style >= CPDFAdjustedCornerFrame::CS_Normal && style <= CPDFAdjustedCornerFrame::CS_InternalRadius
        ? style
        : CPDFAdjustedCornerFrame::CS_Normal;
}

} // namespace

void RaisePictureNotExported(const KV::CUnicodeString& blockIdText)
{
    // The page picture and the thumbnail have no block id, so their message takes no argument.
    if (blockIdText.IsEmpty()) {
        KV::GenerateCheck(KV::CError("ERR_EXP_PDF_PAGE_PICTURE_NOT_EXPORTED"));
    }
    KV::GenerateCheck(KV::CError("ERR_EXP_PDF_PICTURE_NOT_EXPORTED"), blockIdText);
}

CPDFAdjuster::CPDFAdjuster(const CPdfExportSettings& settings, Image::IImage* pageImage, int& nextImageNumber)
    : settings(settings),
      ownPictures(std::make_unique<CPDFPageImagePictures>(pageImage)),
      pictures(ownPictures.get()),
      nextImageNumber(nextImageNumber)
{
}

// Here ownPictures stays empty and the caller's source is only referred to, so it must live as
// long as the adjuster uses it.
CPDFAdjuster::CPDFAdjuster(const CPdfExportSettings& settings, IPDFPagePictures& pictures, int& nextImageNumber)
    : settings(settings), pictures(&pictures), nextImageNumber(nextImageNumber)
{
}

CPDFAdjuster::~CPDFAdjuster()
{
    // The pictures delete their files; the records only name them.
    records.clear();
    DeleteAll();
}

// ----- Units ---------------------------------------------------------------------------

double CPDFAdjuster::ToPoints(int dots) const
{
    // The resolution is -1 until Adjust sets it, so no coordinate can be converted before then.
    KV_ASSERT(resolution > 0);
    // Every coordinate of the page comes here. 72 × dots over the resolution
    // in one division gives the double of the reduced fraction (both are the
    // same exact quotient, rounded once), without its greatest common
    // divisor. A product beyond int goes the fraction's way, as before.
    const long long scaled = 72LL * dots;
    // At 300 dots per inch, 150 dots give 10800 / 300 = 36 points. The product leaves the range of
    // int above 29826161 dots.
    if (scaled >= std::numeric_limits<int>::min() && scaled <= std::numeric_limits<int>::max()) {
        return static_cast<double>(scaled) / resolution;
    }
    KV::rational value(dots, resolution);
    value *= 72;
    return value.ToDouble();
}

double CPDFAdjuster::metricToPoints(int metric) const
{
    // Metric sizes need the layout's own conversion to dots; without a layout they come out as 0.
    return layout != nullptr ? ToPoints(layout->MetricToDots(metric)) : 0.0;
}

CPDFRect CPDFAdjuster::ToPdfRect(const KV::CRect& rect) const
{
    CPDFRect result;
    result.left = ToPoints(rect.left);
    // Form rectangles count down from the top of the page, PDF ones up from the bottom. At 300
    // dots per inch on a page 3300 dots high, a rectangle with top 300 and bottom 600 gets bottom
    // = 2700 dots = 648 points.
    result.bottom = ToPoints(pageHeight - rect.bottom);
    result.right = result.left + ToPoints(rect.right - rect.left);
    // The height is converted by itself and added to the bottom, as the width is to the left side:
    // 300 dots more give 72 points, so top = 720 in the example above.
    result.top = result.bottom + ToPoints(rect.bottom - rect.top);
    return result;
}

CPDFRect CPDFAdjuster::Inflate(const CPDFRect& rect, double d)
{
    CPDFRect result{rect.left - d, rect.bottom - d, rect.right + d, rect.top + d};
    // A negative d shrinks the rectangle. Too large a one would turn it inside out: left 0, right
    // 10 and d = -6 give 6 and 4, and the right side is then moved to 6, leaving width 0.
    result.right = std::max(result.right, result.left);
    result.top = std::max(result.top, result.bottom);
    return result;
}

CPDFDash CPDFAdjuster::DashOf(int lineStyle)
{
    switch (lineStyle) {
    case LS_Dash: return {KV::rational(4), KV::rational(3, 2)};
    case LS_Dot: return {KV::rational(1), KV::rational(3, 2)};
    default: return {KV::rational(0), KV::rational(0)};
    }
}

// ----- The page ----------------------------------------------------------------------------

void CPDFAdjuster::Adjust(ILayout* pageLayout, CPDFExporter* owner)
{
    // The resolution still at -1 shows that the page was not adjusted yet: one adjuster serves one
    // page.
    KV_ASSERT(pictures != nullptr && resolution == -1);
    layout = pageLayout;
    if (layout != nullptr) {
        resolution = layout->GetResolution();
        pageHeight = layout->GetSize().cy;
    } else {
        // Without a layout the dots are those of the page picture, so its resolution and height
        // take over the conversion.
        resolution = pictures->GetResolution();
        pageHeight = pictures->GetPageSize().cy;
    }
    KV_ASSERT(resolution > 0);
    exporter = owner;

    if (settings.exportMode == CPdfExportSettings::EM_Text && layout != nullptr) {
        IBlocks* blocks = layout->GetBlocks();
        KV_ASSERT(blocks != nullptr);
        const int count = blocks->GetCount();
        IPDFExporterCallback* callback = exporter != nullptr ? exporter->GetCallback() : nullptr;
        // The blocks share a third of the callback's range, in whole steps rounded down. A range
        // of 300 and 7 blocks give 300 / 21, so 14 a block and 98 at the end; a range below three
        // times the count gives steps of 0. Testing count keeps the division from a zero divisor.
        const int step = callback != nullptr && count > 0
            ? static_cast<int>(std::floor(static_cast<double>(callback->GetProgressRange()) / (3.0 * count)))
            : 0;
        for (int i = 0; i < count; ++i) {
            adjustBlock(blocks->GetAt(i));
            if (callback != nullptr) {
                callback->SetProgress((i + 1) * step);
            }
        }
        // The fonts are chosen in one go after the walk, when the texts of all the blocks are in
        // the list.
        if (exporter != nullptr) {
            ChooseFonts();
        }
        // May come after the blocks although it is drawn under them, because it goes to the head
        // of the list.
        addPageBackground();
    }
    // Runs in every export mode; without a layout it is the only step that can add primitives.
    AddPagePictures();
}

void CPDFAdjuster::addPageBackground()
{
    const std::uint32_t color = printColorOf(layout->GetBackgroundColorInfo(), AdjusterWhite);
    // A white ground needs no rectangle, and a page without a background colour counts as white.
    if (color == AdjusterWhite) {
        return;
    }
    // An unknown area covers the whole page, as the view fills it.
    KV::CRect area(0, 0, layout->GetSize().cx, layout->GetSize().cy);
    if (layout->GetBackgroundInsideMargins() == 1) {
        area = layout->GetMargins();
    }
    // The list is in drawing order, so the head is painted first and the blocks stay visible on
    // it.
    AddHead(new CPDFAdjustedRect(ToPdfRect(area), color));
}

void CPDFAdjuster::addBlockBackground(CBaseBlock* block, std::uint32_t color)
{
    append(new CPDFAdjustedRect(ToPdfRect(block->GetBoundingRect()), color));
}

void CPDFAdjuster::adjustBlock(IBlock* block)
{
    KV_ASSERT(block != nullptr);
    const int kind = block->GetBlockType();
    auto* base = dynamic_cast<CBaseBlock*>(block);
    // A block of another class has no bounding rectangle to work with; it is passed over without a
    // background and without an error.
    if (base == nullptr) {
        return;
    }
    // An entry field's class is needed below anyway; its background is then
    // reached through it.
    CEntryFieldBaseBlock* field = nullptr;
    if (kind == BT_EntryField || kind == BT_DateField || kind == BT_DecimalField) {
        field = dynamic_cast<CEntryFieldBaseBlock*>(block);
    }
    // The ground comes before the kind's own primitives, since whatever is drawn later covers it.
    if (hasBlockBackground(kind)) {
        // When the cast to an entry field failed, the colour comes through the general way and the
        // block still gets its ground, though no field is drawn on it below.
        addBlockBackground(base, field != nullptr ? field->GetPrintColor(field->GetLayout()) : backgroundColorOf(block));
    }
    switch (kind) {
    case BT_StaticText:
        // Text needs fonts, and these belong to the exporter's object tree; without an exporter
        // the block leaves only its background.
        if (exporter != nullptr) {
            AdjustTextBlock(block, base->GetBoundingRect());
        }
        break;
    case BT_Checkmark: adjustCheckmark(base); break;
    case BT_EntryField:
    case BT_DateField:
    case BT_DecimalField:
        if (field != nullptr) {
            AdjustEntryField(field);
        }
        break;
    case BT_Anchor: adjustAnchor(base); break;
    case BT_Separator: adjustSeparator(base); break;
    case BT_Barcode: adjustBarcode(base); break;
    case BT_Frame: adjustFrame(base); break;
    case BT_Picture: AdjustPicture(base); break;
    case BT_Identifier:
        if (auto* identifier = dynamic_cast<CIdentifierBlock*>(block)) {
            AdjustIdentifier(identifier);
        }
        break;
    case BT_Table: adjustTable(base); break;
    case BT_Group: adjustGroup(base); break;
    default: break; // blocks groups, static texts (text only), align rulers
    }
}

// ----- Line-drawn kinds -------------------------------------------------------------

void CPDFAdjuster::adjustCheckmark(CBaseBlock* block)
{
    // The block type and the class are told apart by separate means, so the cast is tested here,
    // as in the other methods for one kind, and a mismatch draws nothing more.
    auto* checkmark = dynamic_cast<CCheckmarkBlock*>(block);
    if (checkmark == nullptr) {
        return;
    }
    KV::CRect box;
    KV::CRect caption;
    checkmark->GetBoxAndCaptionRects(box, caption);
    if (exporter != nullptr) {
        AdjustTextBlock(block, caption);
    }
    const CPDFRect rect = ToPdfRect(box);
    const std::uint32_t color = printColorOf(checkmark->GetBoxColor(), AdjusterBlack);
    // This width is in dots and goes straight through ToPoints, unlike the metric widths of
    // separators, frames and tables. At least one point is kept: 2 dots at 300 per inch would be
    // 0.48 and become 1.
    const double width = std::max(1.0, ToPoints(checkmark->GetLineWidth()));
    const CPDFDash solid = DashOf(LS_Solid);
    if (checkmark->GetMarkShape() == CMS_Circle) {
        append(new CPDFAdjustedEllipse(rect, color, width, solid));
    } else {
        // Square, underscore, and a shape no setter lets in: a box.
        append(new CPDFAdjustedFrame(rect, color, width, solid));
    }
}

void CPDFAdjuster::adjustSeparator(CBaseBlock* block)
{
    auto* separator = dynamic_cast<CSeparatorBlock*>(block);
    if (separator == nullptr) {
        return;
    }
    const int style = drawableLineStyle(separator->GetLineStyle());
    // Tested before the path is made, so there is nothing to release on this way out.
    if (style == LS_None) {
        return;
    }
    // Stroked only: the fill colour 0 goes unused while filled is false.
    auto* path = new CPDFAdjustedPath(metricToPoints(separator->GetLineWidth()), DashOf(style),
        printColorOf(separator->GetLineColor(), AdjusterBlack), false, 0);
    const CPDFRect r = ToPdfRect(separator->GetBoundingRect());
    KV::CPtr<CPDFAdjustedLineSubPath> line(new CPDFAdjustedLineSubPath());
    line->Reserve(2);
    // The line runs along the middle of the block, so its width spreads evenly to both sides: a
    // vertical separator from 10 to 14 is drawn at 12.
    if (separator->GetDirection() == SD_Vertical) {
        const double xm = (r.left + r.right) / 2;
        line->AddPoint(xm, r.bottom);
        line->AddPoint(xm, r.top);
    } else {
        const double ym = (r.bottom + r.top) / 2;
        line->AddPoint(r.left, ym);
        line->AddPoint(r.right, ym);
    }
    // The path takes a count of its own, and line gives up its count at the end of the method.
    path->AddSubPath(line.Ptr());
    append(path);
}

void CPDFAdjuster::adjustTable(CBaseBlock* block)
{
    auto* table = dynamic_cast<CTableBlock*>(block);
    if (table == nullptr) {
        return;
    }
    const int style = drawableLineStyle(table->GetLineStyle());
    // Without lines neither the outline nor the separators are drawn; the table's ground was
    // already added by adjustBlock.
    if (style == LS_None) {
        return;
    }
    const double d = metricToPoints(table->GetLineWidth());
    // Widened by one line width on every side, because the writer deflates a rectangle sub-path by
    // the line width. The separators below have to take this d out again.
    const CPDFRect r = Inflate(ToPdfRect(table->GetBoundingRect()), d);
    auto* path = new CPDFAdjustedPath(d, DashOf(style), printColorOf(table->GetLineColor(), AdjusterBlack), false, 0);
    path->AddRectSubPath(r);
    for (int h : table->GetSeparators(SD_Horizontal)) {
        // Separators are measured in dots from the table's top. With the top at 700 and d = 2,
        // r.top is 702; a separator 300 dots down at 300 per inch lies at 702 - 2 - 72 = 628.
        const double y = r.top - d - ToPoints(h);
        KV::CPtr<CPDFAdjustedLineSubPath> line(new CPDFAdjustedLineSubPath());
        line->Reserve(2);
        // The ends stop half a line width inside the widened rectangle, so that the separators
        // meet the outline without reaching past it.
        line->AddPoint(r.left + d / 2, y);
        line->AddPoint(r.right - d / 2, y);
        path->AddSubPath(line.Ptr());
    }
    for (int v : table->GetSeparators(SD_Vertical)) {
        // Measured from the left side in the same way: adding d undoes the widening before the
        // distance is added.
        const double x = r.left + d + ToPoints(v);
        KV::CPtr<CPDFAdjustedLineSubPath> line(new CPDFAdjustedLineSubPath());
        line->Reserve(2);
        line->AddPoint(x, r.bottom + d / 2);
        line->AddPoint(x, r.top - d / 2);
        path->AddSubPath(line.Ptr());
    }
    append(path);
}

void CPDFAdjuster::adjustFrame(CBaseBlock* block)
{
    auto* frame = dynamic_cast<CFrameBlock*>(block);
    if (frame == nullptr) {
        return;
    }
    const int style = drawableLineStyle(frame->GetLineStyle());
    // The fill is part of the frame's path, and a frame gets no ground from adjustBlock, so a
    // frame without a line adds nothing at all, not even its background.
    if (style == LS_None) {
        return;
    }
    const double d = metricToPoints(frame->GetLineWidth());
    // One path carries both line and fill. The style is limited to known corners first, and the
    // rectangle is widened by the line width as for a table.
    append(new CPDFAdjustedCornerFrame(drawableCornerStyle(static_cast<int>(frame->GetCornerStyle())),
        Inflate(ToPdfRect(frame->GetBoundingRect()), d), printColorOf(frame->GetLineColor(), AdjusterBlack),
        frame->GetPrintColor(frame->GetLayout()), d, DashOf(style), metricToPoints(frame->GetCornerRadius())));
}

void CPDFAdjuster::adjustAnchor(CBaseBlock* block)
{
    auto* anchor = dynamic_cast<IAnchorBlock*>(block);
    if (anchor == nullptr) {
        return;
    }
    // Covers the ground that adjustBlock has just painted in the block's own colour, so the black
    // mark stands on white whatever that colour is.
    append(new CPDFAdjustedRect(ToPdfRect(block->GetBoundingRect()), AdjusterWhite));
    const KV::CRect markDots = anchor->GetMarkRect();
    const CPDFRect m = ToPdfRect(markDots);
    if (anchor->GetAnchorStyle() != AS_CornerMark) {
        append(new CPDFAdjustedRect(m, AdjusterBlack));
        return;
    }
    // The strips stay thinner than the mark, as the presentation draws them:
    // a thickness that reaches the mark's side left no corner to draw.
    const int thickness = std::max(0, std::min(anchor->GetThickness(), std::min(markDots.Width(), markDots.Height()) - 1));
    const double b = ToPoints(thickness);
    CPDFRect first;
    CPDFRect second;
    // The two strips run along the sides that meet in the fixed corner. One takes its whole side
    // and the other stops b short of the corner, so they touch without overlapping. Each rectangle
    // is given as left, bottom, right, top.
    switch (anchor->GetFixedCorner()) {
    case AC_TopRight:
        first = {m.left, m.top - b, m.right - b, m.top};
        second = {m.right - b, m.bottom, m.right, m.top};
        break;
    case AC_BottomRight:
        first = {m.left, m.bottom, m.right - b, m.bottom + b};
        second = {m.right - b, m.bottom, m.right, m.top};
        break;
    case AC_BottomLeft:
        first = {m.left, m.bottom, m.left + b, m.top};
        second = {m.left + b, m.bottom, m.right, m.bottom + b};
        break;
    default: // the upper left, and a corner outside the page's four
        // For a mark from (0, 0) to (30, 30) and b = 5, the left strip is {0, 0, 5, 30} and the
        // top one {5, 25, 30, 30}.
        first = {m.left, m.bottom, m.left + b, m.top};
        second = {m.left + b, m.top - b, m.right, m.top};
        break;
    }
    append(new CPDFAdjustedRect(first, AdjusterBlack));
    append(new CPDFAdjustedRect(second, AdjusterBlack));
}

void CPDFAdjuster::adjustGroup(CBaseBlock* block)
{
    auto* group = dynamic_cast<CGroupBlock*>(block);
    if (group == nullptr) {
        return;
    }
    // Used twice, as the fill of the frame and for the caption's gap, so that the gap blends into
    // the frame's inside.
    const std::uint32_t background = group->GetPrintColor(group->GetLayout());
    const int style = drawableLineStyle(group->GetLineStyle());
    // No early return here, unlike for a frame: a group without a line loses its frame and fill
    // but keeps its caption.
    if (style != LS_None) {
        const double d = metricToPoints(group->GetLineWidth());
        append(new CPDFAdjustedCornerFrame(drawableCornerStyle(static_cast<int>(group->GetCornerStyle())),
            Inflate(ToPdfRect(group->GetFrameRect()), d), printColorOf(group->GetLineColor(), AdjusterBlack),
            background, d, DashOf(style), metricToPoints(group->GetCornerRadius())));
    }
    // The caption's gap in the frame line; the caption text goes on it.
    append(new CPDFAdjustedRect(ToPdfRect(group->GetCaptionRect()), background));
    if (exporter != nullptr) {
        AdjustTextBlock(block, group->GetCaptionRect());
    }
}

void CPDFAdjuster::adjustBarcode(CBaseBlock* block)
{
    // A barcode block leaves its bars in a text-mode file too; they come from
    // its generator, as the page view draws them.
    auto* barcode = dynamic_cast<CBarcodeBlock*>(block);
    if (barcode == nullptr) {
        return;
    }
    KV::CArray<int> widths;
    // The widths cover bars and spaces alike, in dots from left to right; IsBar tells which an
    // index is.
    barcode->GetElementWidths(widths);
    const KV::CRect bounds = barcode->GetBoundingRect();
    const KV::CSize quiet = barcode->GetQuietZone();
    const int top = bounds.top + quiet.cy;
    const int bottom = top + barcode->GetBarHeight();
    // The bars start inside the quiet zone, which stays free of them at the left and at the top.
    int x = bounds.left + quiet.cx;
    for (int i = 0; i < widths.Size(); ++i) {
        // Positions are added up in whole dots and converted bar by bar, so no rounding builds up
        // along the code. From x = 110, widths 2, 1, 3 with bars at 0 and 2 give bars from 110 to
        // 112 and from 113 to 116.
        const int next = x + widths[i];
        if (barcode->IsBar(i)) {
            append(new CPDFAdjustedRect(ToPdfRect(KV::CRect(x, top, next, bottom)), AdjusterBlack));
        }
        // Spaces move the position as well; only their rectangle is left out.
        x = next;
    }
}
