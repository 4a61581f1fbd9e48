// The form checker: the ten checks of a page, the rectangle distance, the
// anchor placement rule and the room kept around checkmarks.
#include "FormFile/FormChecker.h"

#include "DocumentModel/DocumentModel.h"
#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/GreyScalePalette.h"
#include "Form/ShellLayout.h"
#include "Form/Blocks/AnchorBlock.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FormattedEntryField.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/PictureBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/Blocks/TableBlock.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const KV::CMessage MsgCheckPageName("MSG_VM_CHECKFORM_PAGE_NAME_HAS_WRONG_SYMBOLS");
const KV::CMessage MsgCheckAnchorPlacement("MSG_VM_CHECKFORM_ANCHORS_PLACEMENT_RULE_BROKEN");
const KV::CMessage MsgCheckAnchorDistance("MSG_VM_CHECKFORM_MIN_DISTANCE_BETWEEN_ANCHORS");
const KV::CMessage MsgCheckAnchorToEdge("MSG_VM_CHECKFORM_MIN_DISTANCE_FROM_ANCHOR_TO_PAGE_EDGE");
const KV::CMessage MsgCheckOutsideMargins("MSG_VM_CHECKFORM_ELEMENT_IS_OUTSIDE_MARGINS");
const KV::CMessage MsgCheckOverlapped("MSG_VM_CHECKFORM_OVERLAPPED_ELEMENTS");
const KV::CMessage MsgCheckIdentifierMissed("MSG_VM_CHECKFORM_FORMIDENTIFIER_MISSED");
const KV::CMessage MsgCheckTextNotFitted("MSG_VM_CHECKFORM_ELEMENT_TEXT_NOT_FITTED");
const KV::CMessage MsgCheckTooCloseToMark("MSG_VM_ELEMENT_TOO_CLOSE_TO_MARK");
const KV::CMessage MsgCheckTooCloseToEntryRow("MSG_VM_ELEMENT_TOO_CLOSE_TO_ENTRYROW");
const KV::CMessage MsgCheckGrayFormMarking("MSG_VM_GRAYFORM_WITH_NON_DROPOUT_MARKING_COLOR");
const KV::CMessage MsgCheckSeparatorMarking("MSG_VM_USING_SEPARATOR_WITH_NON_DROPOUT_MARKING_COLOR");

// Tolerance of the anchor and margin checks, hundredths of a millimetre.
constexpr int CheckerTolerance = 10;
// Least distance between anchors and from an anchor to the page edge.
constexpr int CheckerLeastAnchorDistance = 2500;
// In hundredths of a millimetre, so 8 mm. The finding of checkAnchorDistanceToPageEdge spells the
// 8 out as text, so the two must be changed together.
constexpr int CheckerLeastAnchorToEdge = 800;
// Least room around a checkmark box and around entry rows.
constexpr int CheckerLeastMarkRoom = 250;
constexpr int CheckerLeastEntryRowRoom = 200;

// Callers cast a block to CEntryFieldBaseBlock on the strength of this test, so a kind added here
// must be of a class derived from that one.
bool isCheckerEntryKind(int kind)
{
    return kind == BT_EntryField || kind == BT_DateField || kind == BT_DecimalField;
}

KV::CRect checkerBounds(IBlock* block)
{
    return KV::CheckCast<CShellBlock>(block)->GetBoundingRect();
}

// A missing colour info counts as a colour that stays, so a line without one is still measured as
// visible.
bool isCheckerDropout(const CColorInfo* color)
{
    return color != nullptr && color->IsDropoutColor();
}

// The rectangles of a page put in the buckets of a coarse grid, so that a
// search for the rectangles near one looks at its neighbourhood only. A
// rectangle beyond the page goes to the edge buckets; two rectangles that
// meet always share a bucket.
class CCheckerRectGrid {
public:
    // A cell side is more than a 64th of the page side, which keeps the grid within 64 cells each
    // way, and the floor of 96 dots keeps small pages from being cut too finely. A width of 10000
    // gives a side of 157 and 64 columns; a width of 2480 gives a side of 96 and 26 columns. The
    // added column or row holds the coordinate that equals the page size.
    explicit CCheckerRectGrid(const KV::CSize& pageSize)
    {
        constexpr int MostCells = 64;
        constexpr int LeastCellSide = 96;
        cellWidth = std::max(LeastCellSide, pageSize.cx / MostCells + 1);
        cellHeight = std::max(LeastCellSide, pageSize.cy / MostCells + 1);
        columns = std::max(1, pageSize.cx / cellWidth + 1);
        rows = std::max(1, pageSize.cy / cellHeight + 1);
        buckets.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
    }

    // Puts the id into every bucket the rectangle's range covers, so a large rectangle is stored
    // many times and Query has to drop the repeats. Ids index the stamps directly, so they must
    // not be negative and are best handed out densely from 0.
    void Add(int id, const KV::CRect& rect)
    {
        int c0, c1, r0, r1;
        cellRange(rect, c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                buckets[static_cast<std::size_t>(r * columns + c)].push_back(id);
            }
        }
        // Query reads the stamp of each id it meets without a bounds check, so the array has to
        // grow here. The 0 for a new id means not found yet, because the first query already works
        // with stamp 1.
        if (id >= static_cast<int>(stamps.size())) {
            stamps.resize(static_cast<std::size_t>(id) + 1, 0);
        }
    }

    // The ids whose buckets meet the rectangle's, each once, ascending.
    void Query(const KV::CRect& rect, std::vector<int>& ids)
    {
        ids.clear();
        // A new stamp value makes the marks of earlier queries stale at once, without clearing the
        // array. An id is taken when its mark differs from the current value and is then marked,
        // so its copies in other buckets are passed over.
        ++stamp;
        int c0, c1, r0, r1;
        cellRange(rect, c0, c1, r0, r1);
        for (int r = r0; r <= r1; ++r) {
            for (int c = c0; c <= c1; ++c) {
                for (const int id : buckets[static_cast<std::size_t>(r * columns + c)]) {
                    if (stamps[static_cast<std::size_t>(id)] != stamp) {
                        stamps[static_cast<std::size_t>(id)] = stamp;
                        ids.push_back(id);
                    }
                }
            }
        }
        // Buckets are visited row by row, so ids come out mixed. Sorting gives callers an order
        // that follows the order of adding and does not depend on the grid. The ids are
        // candidates: sharing a bucket does not mean that the rectangles meet, so callers test the
        // geometry themselves.
        std::sort(ids.begin(), ids.end());
    }

private:
    static int cellOf(int value, int side, int count)
    {
        // Coordinates outside the page are clamped to the first or last cell, which keeps the
        // bucket index in range. With a side of 96 and 26 cells, -200 goes to cell 0, 100 to cell
        // 1 and 5000 to cell 25.
        const int cell = value < 0 ? 0 : value / side;
        return std::min(cell, count - 1);
    }
    void cellRange(const KV::CRect& rect, int& c0, int& c1, int& r0, int& r1) const
    {
        // Taking the smaller and larger edge keeps the ranges ascending for a rectangle with
        // swapped sides; otherwise the loops over the cells would not run. The far edge is
        // included, so a rectangle ending exactly on a cell border is also in the next cell.
        c0 = cellOf(std::min(rect.left, rect.right), cellWidth, columns);
        c1 = cellOf(std::max(rect.left, rect.right), cellWidth, columns);
        r0 = cellOf(std::min(rect.top, rect.bottom), cellHeight, rows);
        r1 = cellOf(std::max(rect.top, rect.bottom), cellHeight, rows);
    }

    int cellWidth = 1;
    int cellHeight = 1;
    int columns = 1;
    int rows = 1;
    std::vector<std::vector<int>> buckets;
    std::vector<int> stamps;
    int stamp = 0;
};

// A visible part of a block for the distance and dropout checks: its
// rectangles in dots, and whether it counts as visible (a line in a dropout
// colour does not).
struct CCheckerVisiblePart {
    IBlock* block = nullptr;
    KV::CArray<KV::CRect> rects;
    // A part that does not count stays in the list but is left out of the grid, so the distance
    // checks do not see it.
    bool counts = true;
};

// The overlap check's part of a block: its rectangles in dots.
struct CCheckerOverlapPart {
    IBlock* block = nullptr;
    int kind = 0;
    KV::CArray<KV::CRect> rects;
};

// The ten checks of one page.
class CFormPageCheck {
public:
    CFormPageCheck(CFormLayout* page, int pageIndex, KV::CArray<CFormCheckResult>& results)
        : page(page), pageIndex(pageIndex), results(results)
    {
        IBlocks* list = page->GetBlocks();
        for (int i = 0; i < list->GetCount(); ++i) {
            blocks.Add(list->GetAt(i));
        }
    }

    // The order matters: collectVisibleParts fills the part list, the rectangle list and the grid
    // that the distance and dropout checks after it read. The checks before it work straight from
    // the blocks. The order is also that of the page's findings in the results.
    void Run()
    {
        checkPageName();
        checkAnchors();
        checkOutsideMargins();
        checkOverlaps();
        checkFormIdentifier();
        checkTextFit();
        collectVisibleParts();
        checkDistanceToMarks();
        checkDistanceToEntryRows();
        checkDropoutColors();
    }

private:
    // Thresholds and tolerances are in hundredths of a millimetre while blocks give dots, so
    // values pass through here before they are compared with them.
    int metric(int dots) const { return page->DotsToMetric(dots); }
    KV::CRect metricRect(const KV::CRect& rect) const
    {
        return KV::CRect(metric(rect.left), metric(rect.top), metric(rect.right), metric(rect.bottom));
    }

    // Appends one finding for this page. The two texts fill the message's parameters, and an empty
    // list of blocks stands for a finding about the page as a whole.
    void add(const KV::CMessage& message, const KV::CArray<IBlock*>& concerned,
        const KV::CUnicodeString& p1 = KV::CUnicodeString(), const KV::CUnicodeString& p2 = KV::CUnicodeString())
    {
        CFormCheckResult result;
        result.Message = KV::SubstParam(message.UnicodeStr(), p1, p2);
        for (IBlock* block : concerned) {
            result.Blocks.Add(KV::CPtr<IBlock>(block));
        }
        result.PageIndex = pageIndex;
        results.Add(result);
    }
    void add(const KV::CMessage& message) { add(message, KV::CArray<IBlock*>()); }
    void add(const KV::CMessage& message, IBlock* a, IBlock* b = nullptr,
        const KV::CUnicodeString& p1 = KV::CUnicodeString(), const KV::CUnicodeString& p2 = KV::CUnicodeString())
    {
        KV::CArray<IBlock*> concerned;
        concerned.Add(a);
        if (b != nullptr) {
            concerned.Add(b);
        }
        add(message, concerned, p1, p2);
    }

    void checkPageName();
    void checkAnchors();
    void checkDistanceBetweenAnchors(const KV::CArray<IBlock*>& anchors);
    void checkAnchorDistanceToPageEdge(const KV::CArray<IBlock*>& anchors);
    void checkOutsideMargins();
    void checkOverlaps();
    void checkFormIdentifier();
    void checkTextFit();
    void collectVisibleParts();
    void checkDistanceToMarks();
    void checkDistanceToEntryRows();
    void checkDropoutColors();
    // Findings for every counting part of another block that lies closer than
    // the threshold to the rectangle (metric; dots is the same in dots).
    void checkTooClose(IBlock* checked, const KV::CRect& metricArea, const KV::CRect& dotsArea, int threshold,
        const KV::CMessage& message);

    CFormLayout* page;
    int pageIndex;
    KV::CArray<CFormCheckResult>& results;
    KV::CArray<IBlock*> blocks;
    std::vector<CCheckerVisiblePart> visibleParts;
    // Every rectangle of the visible parts: (part, rectangle) by id.
    std::vector<std::pair<int, int>> visibleRects;
    std::unique_ptr<CCheckerRectGrid> visibleGrid;
};

void CFormPageCheck::checkPageName()
{
    static const char16_t Wrong[] = u"\\|/?\"[]:;*<>";
    const KV::CUnicodeString name = page->GetName();
    for (int i = 0; i < name.Length(); ++i) {
        // The 12 is the number of characters in the list without its closing zero, so it has to
        // follow the list when a character is added or taken out.
        if (std::char_traits<char16_t>::find(Wrong, 12, name[i]) != nullptr) {
            add(MsgCheckPageName);
            // One finding is enough for a name, however many wrong characters it holds. An empty
            // name passes.
            return;
        }
    }
}

void CFormPageCheck::checkAnchors()
{
    KV::CArray<IBlock*> anchors;
    for (IBlock* block : blocks) {
        if (block->GetBlockType() == BT_Anchor) {
            anchors.Add(block);
        }
    }
    bool placed = false;
    // The placement rule asserts at least four points, so it is asked only when there are enough
    // anchors. With fewer, placed stays false and the finding lists the anchors there are, perhaps
    // none.
    if (anchors.Size() >= 4) {
        KV::CArray<KV::CPoint> points;
        for (IBlock* anchor : anchors) {
            const KV::CPoint centre = checkerBounds(anchor).CenterPoint();
            // The centres are converted first because the placement rule applies its tolerance in
            // metric units.
            points.Add(KV::CPoint(metric(centre.x), metric(centre.y)));
        }
        placed = IsAnchorPlacementValid(points);
    }
    if (!placed) {
        add(MsgCheckAnchorPlacement, anchors);
    }
    checkDistanceBetweenAnchors(anchors);
    checkAnchorDistanceToPageEdge(anchors);
}

void CFormPageCheck::checkDistanceBetweenAnchors(const KV::CArray<IBlock*>& anchors)
{
    // Pairs of anchors: a page carries a handful, not thousands.
    for (int i = 0; i < anchors.Size(); ++i) {
        auto* first = KV::CheckCast<IAnchorBlock>(anchors[i]);
        // A mark larger than 25 mm raises the required distance to its own size.
        const int required = std::max(metric(first->GetMarkSize()), CheckerLeastAnchorDistance);
        const KV::CRect a = metricRect(first->GetMarkRect());
        for (int j = i + 1; j < anchors.Size(); ++j) {
            const KV::CRect b = metricRect(KV::CheckCast<IAnchorBlock>(anchors[j])->GetMarkRect());
            const int actual = RectDistance(a, b);
            // A shortfall within the tolerance is forgiven. With 2500 required, a distance of 2490
            // is short by 10 and passes, while 2489 is short by 11 and is reported with the text
            // 25, the requirement in whole millimetres.
            if (actual < required && required - actual > CheckerTolerance) {
                add(MsgCheckAnchorDistance, anchors[i], anchors[j],
                    KV::CUnicodeString::FromUtf8(std::to_string(required / 100)));
            }
        }
    }
}

void CFormPageCheck::checkAnchorDistanceToPageEdge(const KV::CArray<IBlock*>& anchors)
{
    const KV::CSize size = page->GetSize();
    const int width = metric(size.cx);
    const int height = metric(size.cy);
    for (IBlock* anchor : anchors) {
        const KV::CRect mark = metricRect(KV::CheckCast<IAnchorBlock>(anchor)->GetMarkRect());
        const int cx = (mark.left + mark.right) / 2;
        const int cy = (mark.top + mark.bottom) / 2;
        const int hx = (mark.right - mark.left) / 2;
        const int hy = (mark.bottom - mark.top) / 2;
        // The gap from the mark to each page side, worked out from its centre and half extents,
        // with 0 for a mark that reaches or crosses the side. On a page 21000 wide, a mark from
        // 500 to 1000 has centre 750 and half width 250, so 500 remain on the left and 20000 on
        // the right.
        const int top = std::max(0, cy - hy);
        const int bottom = std::max(0, height - hy - cy);
        const int left = std::max(0, cx - hx);
        const int right = std::max(0, width - hx - cx);
        const int least = std::min(std::min(top, bottom), std::min(left, right));
        // The nearest side decides. A gap of 790 is within the tolerance and passes; 789 is
        // reported.
        if (least < CheckerLeastAnchorToEdge && CheckerLeastAnchorToEdge - least > CheckerTolerance) {
            add(MsgCheckAnchorToEdge, anchor, nullptr, u"8");
        }
    }
}

void CFormPageCheck::checkOutsideMargins()
{
    KV::CRect margins = metricRect(page->GetMargins());
    // The margins are used as the rectangle that blocks must lie in, not as four widths, so
    // growing it by the tolerance lets a block stick out by 0.1 mm on a side.
    margins.InflateRect(CheckerTolerance, CheckerTolerance);
    for (IBlock* block : blocks) {
        const int kind = block->GetBlockType();
        if (kind == BT_AlignRuler) {
            continue;
        }
        const KV::CRect rect = metricRect(
            kind == BT_Anchor ? KV::CheckCast<IAnchorBlock>(block)->GetMarkRect() : checkerBounds(block));
        // A rectangle with no width or height in metric units takes up no room and is passed over.
        // This also skips one that is less than a metric unit wide after conversion.
        if (rect.left >= rect.right || rect.top >= rect.bottom) {
            continue;
        }
        if (rect.left < margins.left || rect.top < margins.top || rect.right > margins.right ||
            rect.bottom > margins.bottom) {
            add(MsgCheckOutsideMargins, block);
        }
    }
}

// Reports pairs of blocks whose rectangles meet. The blocks become parts, the rectangles of the
// parts that can overlap go into a grid, and each part is then tested against the later parts
// found near it, which spares comparing all pairs on a crowded page.
void CFormPageCheck::checkOverlaps()
{
    std::vector<CCheckerOverlapPart> parts;
    for (IBlock* block : blocks) {
        const int kind = block->GetBlockType();
        if (kind == BT_BlocksGroup || kind == BT_AlignRuler) {
            continue;
        }
        CCheckerOverlapPart part;
        part.block = block;
        part.kind = kind;
        if (kind == BT_Frame) {
            KV::CheckCast<CFrameBlock>(block)->GetLineRects(part.rects);
        } else if (kind == BT_Group) {
            // A group box takes part through its lines and not its area, so a block inside the box
            // does not overlap it but one that crosses a line does.
            KV::CheckCast<CGroupBlock>(block)->GetLineRects(part.rects);
        } else {
            part.rects.Add(checkerBounds(block));
        }
        parts.push_back(part);
    }
    // Frames and separators are neither put in the grid nor searched for, so a block lying across
    // one gives no finding.
    const auto takesPart = [](int kind) { return kind != BT_Frame && kind != BT_Separator; };
    // Every rectangle of a part that can overlap, found by the grid.
    CCheckerRectGrid grid(page->GetSize());
    std::vector<int> partOfRect;
    std::vector<int> indexInPart;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (!takesPart(parts[p].kind)) {
            continue;
        }
        for (int r = 0; r < parts[p].rects.Size(); ++r) {
            // The id is the rectangle's position in partOfRect, so the grid entry and the push
            // that follows must stay in step.
            grid.Add(static_cast<int>(partOfRect.size()), parts[p].rects[r]);
            partOfRect.push_back(static_cast<int>(p));
            indexInPart.push_back(r);
        }
    }
    // A table and its own cells are meant to share their area. The parent link tells them apart
    // from other blocks, and the callers ask both ways round because either of the two may come
    // first in the page's list.
    const auto tableHolds = [](const CCheckerOverlapPart& table, const CCheckerOverlapPart& other) {
        return table.kind == BT_Table && other.block->GetParentBlock() == table.block;
    };
    std::vector<int> near;
    std::vector<int> laterParts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!takesPart(parts[i].kind)) {
            continue;
        }
        for (const KV::CRect& rect : parts[i].rects) {
            grid.Query(rect, near);
            laterParts.clear();
            for (const int id : near) {
                const int k = partOfRect[static_cast<std::size_t>(id)];
                // Looking at later parts only tests each pair from one side and keeps a part from
                // meeting itself.
                if (k > static_cast<int>(i)) {
                    laterParts.push_back(k);
                }
            }
            // A part with several rectangles nearby turns up once for each of them. For part 2,
            // found parts 0, 2, 5 and 5 leave 5 and 5 after the filter and a single 5 here.
            std::sort(laterParts.begin(), laterParts.end());
            laterParts.erase(std::unique(laterParts.begin(), laterParts.end()), laterParts.end());
            for (const int k : laterParts) {
                const CCheckerOverlapPart& other = parts[static_cast<std::size_t>(k)];
                if (tableHolds(parts[i], other) || tableHolds(other, parts[i])) {
                    continue;
                }
                for (const KV::CRect& otherRect : other.rects) {
                    KV::CRect common;
                    if (common.IntersectRect(rect, otherRect)) {
                        add(MsgCheckOverlapped, parts[i].block, other.block);
                        // The first common rectangle settles the matter, so one rectangle of this
                        // part gives at most one finding for each other part.
                        break;
                    }
                }
            }
        }
    }
}

void CFormPageCheck::checkFormIdentifier()
{
    // One identifier block anywhere on the page is enough. The finding names no block, as there is
    // none to point at.
    for (IBlock* block : blocks) {
        if (block->GetBlockType() == BT_Identifier) {
            return;
        }
    }
    add(MsgCheckIdentifierMissed);
}

void CFormPageCheck::checkTextFit()
{
    for (IBlock* block : blocks) {
        const int kind = block->GetBlockType();
        // Kinds without a text to measure keep this value and are never reported.
        bool fits = true;
        if (kind == BT_Checkmark) {
            auto* checkmark = KV::CheckCast<CCheckmarkBlock>(block);
            KV::CRect box;
            KV::CRect caption;
            checkmark->GetBoxAndCaptionRects(box, caption);
            const KV::CSize extent = checkmark->GetCaptionExtent();
            // Both sides are in dots and the extent may fill the caption exactly; a single dot too
            // many in either direction is reported.
            fits = caption.Width() >= extent.cx && caption.Height() >= extent.cy;
        } else if (kind == BT_StaticText) {
            auto* text = KV::CheckCast<CStaticTextBlock>(block);
            const KV::CRect bounds = text->GetBoundingRect();
            const KV::CSize extent = text->GetStaticTextExtent();
            fits = bounds.Width() >= extent.cx && bounds.Height() >= extent.cy;
        }
        if (!fits) {
            add(MsgCheckTextNotFitted, block);
        }
    }
}

// Breaks the blocks into the parts that the later checks measure, then indexes the counting ones.
// How a block is split matters: an entry field gives one part for each row, on which the dropout
// check relies, while the sides of a frame or group box are separate parts so that the space they
// enclose is not taken as filled.
void CFormPageCheck::collectVisibleParts()
{
    visibleParts.clear();
    const auto addPart = [this](IBlock* block, const KV::CArray<KV::CRect>& rects, bool counts) {
        CCheckerVisiblePart part;
        part.block = block;
        part.rects = rects;
        part.counts = counts;
        visibleParts.push_back(part);
    };
    const auto one = [](const KV::CRect& rect) {
        KV::CArray<KV::CRect> rects;
        rects.Add(rect);
        return rects;
    };
    for (IBlock* block : blocks) {
        switch (block->GetBlockType()) {
        case BT_StaticText: {
            auto* text = KV::CheckCast<CStaticTextBlock>(block);
            addPart(block,
                one(isCheckerDropout(text->GetColorInfo()) ? text->GetVisibleTextRect() : text->GetBoundingRect()),
                true);
            break;
        }
        case BT_Checkmark:
            addPart(block, one(KV::CheckCast<CCheckmarkBlock>(block)->GetBoxRect()), true);
            break;
        case BT_EntryField:
        case BT_DateField:
        case BT_DecimalField: {
            auto* field = KV::CheckCast<CEntryFieldBaseBlock>(block);
            for (int row = 0; row < field->GetRowCount(); ++row) {
                KV::CRect frame;
                field->GetRowFrameRect(frame, row);
                addPart(block, one(frame), true);
            }
            break;
        }
        case BT_Anchor:
            addPart(block, one(KV::CheckCast<IAnchorBlock>(block)->GetMarkRect()), true);
            break;
        case BT_Separator: {
            auto* separator = KV::CheckCast<CSeparatorBlock>(block);
            // A separator in a dropout colour is still recorded as a part but is marked as not
            // counting, so blocks may lie close to it.
            addPart(block, one(separator->GetBoundingRect()), !isCheckerDropout(separator->GetLineColor()));
            break;
        }
        case BT_Barcode:
        case BT_Identifier:
            addPart(block, one(checkerBounds(block)), true);
            break;
        case BT_Frame: {
            auto* frame = KV::CheckCast<CFrameBlock>(block);
            KV::CArray<KV::CRect> sides;
            frame->GetLineRects(sides);
            const bool counts = !isCheckerDropout(frame->GetLineColor());
            for (const KV::CRect& side : sides) {
                addPart(block, one(side), counts);
            }
            break;
        }
        case BT_Picture: {
            auto* picture = KV::CheckCast<CPictureBlock>(block);
            KV::CRect rect = picture->GetBoundingRect();
            // In a dropout colour the target rectangle that CalcPictureRect works out replaces the
            // bounds, much as a static text is narrowed to its visible text.
            if (isCheckerDropout(picture->GetColorInfo())) {
                KV::CRect target;
                KV::CRect source;
                picture->CalcPictureRect(picture->GetBoundingRect(), target, source);
                rect = target;
            }
            addPart(block, one(rect), true);
            break;
        }
        case BT_Table: {
            auto* table = KV::CheckCast<CTableBlock>(block);
            KV::CArray<KV::CRect> border;
            table->GetLineRects(border);
            addPart(block, border, !isCheckerDropout(table->GetLineColor()));
            break;
        }
        case BT_Group: {
            auto* group = KV::CheckCast<CGroupBlock>(block);
            const bool counts = !isCheckerDropout(group->GetLineColor());
            KV::CArray<KV::CRect> sides;
            group->GetLineRects(sides);
            for (const KV::CRect& side : sides) {
                addPart(block, one(side), counts);
            }
            // Besides its lines a group box takes up the strip between the top of its bounds and
            // the top of its frame. It counts or not together with the lines.
            KV::CRect band = group->GetBoundingRect();
            band.bottom = group->GetFrameRect().top;
            addPart(block, one(band), counts);
            break;
        }
        default:
            // Blocks groups and align rulers show nothing of their own.
            break;
        }
    }
    visibleRects.clear();
    // The grid cannot take entries out, so a fresh one is made to go with the emptied list; an old
    // grid would return ids that no longer match visibleRects.
    visibleGrid = std::make_unique<CCheckerRectGrid>(page->GetSize());
    for (std::size_t p = 0; p < visibleParts.size(); ++p) {
        if (!visibleParts[p].counts) {
            continue;
        }
        for (int r = 0; r < visibleParts[p].rects.Size(); ++r) {
            visibleGrid->Add(static_cast<int>(visibleRects.size()), visibleParts[p].rects[r]);
            // The entry's position must equal the id given to the grid just before, because
            // checkTooClose uses the id to find the part and the rectangle.
            visibleRects.emplace_back(static_cast<int>(p), r);
        }
    }
}

// Works in two steps: the grid gives candidates around the area in dots, then the exact distance
// is taken in metric units. Both rectangles must therefore describe the same area. It needs the
// grid built by collectVisibleParts.
void CFormPageCheck::checkTooClose(IBlock* checked, const KV::CRect& metricArea, const KV::CRect& dotsArea,
    int threshold, const KV::CMessage& message)
{
    // Look a little further in dots than the threshold: the distance is taken
    // on rounded metric rectangles.
    KV::CRect search = dotsArea;
    const int reach = page->MetricToDots(threshold) + 4;
    search.InflateRect(reach, reach);
    std::vector<int> near;
    visibleGrid->Query(search, near);
    // Ids follow the parts' order and each part's rectangles, as the findings do.
    for (const int id : near) {
        const auto [p, r] = visibleRects[static_cast<std::size_t>(id)];
        const CCheckerVisiblePart& part = visibleParts[static_cast<std::size_t>(p)];
        // The checked block's own parts lie on or in its area and would be reported at distance 0.
        if (part.block == checked) {
            continue;
        }
        const int distance = RectDistance(metricArea, metricRect(part.rects[r]));
        if (distance < threshold) {
            // The message gets the threshold and the missing room. At a threshold of 250 and a
            // distance of 180 these read 2.50 and 0.70; a part that overlaps the area has distance
            // 0 and misses the full 2.50. Each near rectangle gives its own finding, so a block
            // may be named more than once.
            add(message, checked, part.block, FormatMetricMillimetres(threshold),
                FormatMetricMillimetres(threshold - distance));
        }
    }
}

void CFormPageCheck::checkDistanceToMarks()
{
    for (IBlock* block : blocks) {
        if (block->GetBlockType() != BT_Checkmark) {
            continue;
        }
        IBlock* parent = block->GetParentBlock();
        // A checkmark in a table is not checked itself, as its neighbours in the table are close
        // by design of the grid of cells. Its box is still a visible part and can be too close to
        // a checkmark outside.
        if (parent != nullptr && parent->GetBlockType() == BT_Table) {
            continue;
        }
        const KV::CRect box = KV::CheckCast<CCheckmarkBlock>(block)->GetBoxRect();
        const KV::CRect area = metricRect(box);
        // Half the box's width, but at least 2.5 mm: a box 400 wide asks for 250, one 600 wide for
        // 300. GetCheckmarkCheckDistance applies the same rule in dots, so a change belongs in
        // both places.
        const int threshold = std::max(area.Width() / 2, CheckerLeastMarkRoom);
        checkTooClose(block, area, box, threshold, MsgCheckTooCloseToMark);
    }
}

void CFormPageCheck::checkDistanceToEntryRows()
{
    for (IBlock* block : blocks) {
        if (!isCheckerEntryKind(block->GetBlockType())) {
            continue;
        }
        auto* field = KV::CheckCast<CEntryFieldBaseBlock>(block);
        KV::CRect area;
        KV::CRect dots;
        for (int row = 0; row < field->GetRowCount(); ++row) {
            KV::CRect frame;
            field->GetRowFrameRect(frame, row);
            // All rows are joined into one area, so the space between two rows belongs to the
            // field and a block lying there is at distance 0. The metric and the dot rectangles
            // grow together because checkTooClose needs the same area in both units.
            area.UnionRect(area, metricRect(frame));
            dots.UnionRect(dots, frame);
        }
        checkTooClose(block, area, dots, CheckerLeastEntryRowRoom, MsgCheckTooCloseToEntryRow);
    }
}

void CFormPageCheck::checkDropoutColors()
{
    // A grey form is read with the marking colour dropped out: the first list
    // names the entry fields whose marking colour does not drop out (what the
    // message says), the second the date and decimal fields whose marking and
    // separator colours both stay. Each once per entry row.
    KV::CArray<IBlock*> markingStays;
    KV::CArray<IBlock*> bothStay;
    // The walk goes over all parts, counting or not. Entry fields add one part for each row, so a
    // field with three rows appears three times in a list and a field without rows does not
    // appear.
    for (const CCheckerVisiblePart& part : visibleParts) {
        const int kind = part.block->GetBlockType();
        if (!isCheckerEntryKind(kind)) {
            continue;
        }
        auto* field = KV::CheckCast<CEntryFieldBaseBlock>(part.block);
        const bool markingDrops = isCheckerDropout(field->GetMarkingColorInfo());
        if (!markingDrops) {
            markingStays.Add(part.block);
        }
        if (kind == BT_DateField || kind == BT_DecimalField) {
            auto* formatted = KV::CheckCast<CFormatedEntryFieldBlock>(part.block);
            if (!markingDrops && !isCheckerDropout(formatted->GetSeparatorColorInfo())) {
                bothStay.Add(part.block);
            }
        }
    }
    // Both findings depend on the second list, so plain entry fields alone do not bring up the
    // first one. A block enters the second list only after it has entered the first, so the first
    // is not empty here.
    if (!bothStay.IsEmpty()) {
        add(MsgCheckGrayFormMarking, markingStays);
        add(MsgCheckSeparatorMarking, bothStay);
    }
}

} // namespace

CFormChecker::CFormChecker(const KV::CArray<CFormLayout*>& pageList) : pages(pageList)
{
}

// Appends to the results without clearing them, so findings of an earlier call stay in front. The
// return value is true whatever was found; the results tell whether the form has problems.
bool CFormChecker::CheckForm(KV::CArray<CFormCheckResult>& results)
{
    for (int i = 0; i < pages.Size(); ++i) {
        CFormPageCheck check(GetPage(i), i, results);
        check.Run();
    }
    return true;
}

CFormLayout* CFormChecker::GetPage(int index) const
{
    KV_ASSERT(index >= 0 && index < pages.Size() && pages[index] != nullptr);
    return pages[index];
}

// The larger of the gaps along the two axes, not the straight line between corners: gaps of 30 and
// 40 give 40. It is 0 when the rectangles touch or overlap on both axes. Sides must be in
// ascending order, as the half extents are subtracted.
int RectDistance(const KV::CRect& a, const KV::CRect& b)
{
    const auto gap = [](int a0, int a1, int b0, int b1) {
        // The distance between the centres less both half extents. Spans 0 to 100 and 150 to 250
        // have centres 50 and 200, so 150 - 50 - 50 leaves 50. Halves are cut to integers: with 0
        // to 101 the result is still 50, although the edges are 49 apart.
        const int value = std::abs((a0 + a1) / 2 - (b0 + b1) / 2) - (a1 - a0) / 2 - (b1 - b0) / 2;
        return std::max(0, value);
    };
    return std::max(gap(a.top, a.bottom, b.top, b.bottom), gap(a.left, a.right, b.left, b.right));
}

bool IsAnchorPlacementValid(const KV::CArray<KV::CPoint>& points)
{
    KV_ASSERT(points.Size() >= 4);
    int minX = points[0].x;
    int maxX = points[0].x;
    int minY = points[0].y;
    int maxY = points[0].y;
    for (const KV::CPoint& point : points) {
        minX = std::min(minX, point.x);
        maxX = std::max(maxX, point.x);
        minY = std::min(minY, point.y);
        maxY = std::max(maxY, point.y);
    }
    const auto near = [](int value, int line) { return std::abs(value - line) <= CheckerTolerance; };
    bool corners[4] = {false, false, false, false};
    for (const KV::CPoint& point : points) {
        const bool left = near(point.x, minX);
        const bool right = near(point.x, maxX);
        const bool top = near(point.y, minY);
        const bool bottom = near(point.y, maxY);
        if (!left && !right && !top && !bottom) {
            return false;
        }
        // A corner stays taken once some point has been near both of its sides, so the order of
        // the points does not matter and further points on the sides do no harm.
        corners[0] = corners[0] || (left && top);
        corners[1] = corners[1] || (left && bottom);
        corners[2] = corners[2] || (right && top);
        corners[3] = corners[3] || (right && bottom);
    }
    return corners[0] && corners[1] && corners[2] && corners[3];
}

int GetCheckmarkCheckDistance(IBlock* checkmark)
{
    KV_ASSERT(checkmark != nullptr);
    auto* block = KV::CheckCast<CCheckmarkBlock>(checkmark);
    ILayout* page = block->GetLayout();
    KV_ASSERT(page != nullptr);
    // The box width is already in dots, so here the least room is converted to dots, whereas the
    // page check converts the box to metric units.
    return std::max(block->GetBoxRect().Width() / 2, page->MetricToDots(CheckerLeastMarkRoom));
}

// Writes hundredths as a number with exactly two decimals and a point: 1234 becomes 12.34, 205
// becomes 2.05 and -5 becomes -0.05.
KV::CUnicodeString FormatMetricMillimetres(int hundredths)
{
    const bool negative = hundredths < 0;
    // Widening before the sign is turned keeps the smallest int from overflowing. The sign is
    // written apart because -5 / 100 is 0 and would lose it.
    const long long value = negative ? -static_cast<long long>(hundredths) : hundredths;
    std::string text = negative ? "-" : "";
    text += std::to_string(value / 100);
    text += '.';
    const long long rest = value % 100;
    // The two digits are added one by one so that a rest below 10 keeps its leading zero.
    text += static_cast<char>('0' + rest / 10);
    text += static_cast<char>('0' + rest % 10);
    return KV::CUnicodeString::FromUtf8(text);
}

// Gives the kind of block together with a name, or the kind alone when neither a field name nor a
// text is at hand.
KV::CUnicodeString GetElementName(IBlock* block, const KV::CUnicodeString& fieldName)
{
    const KV::CUnicodeString kind = GetBlockDisplayName(block);
    KV::CUnicodeString name = fieldName;
    // A block bound to no field (a static text, a group box) is told apart
    // by the start of its text.
    if (name.IsEmpty()) {
        if (const auto* text = dynamic_cast<const CStaticText*>(block)) {
            constexpr int MostShownCharacters = 30;
            const KV::CUnicodeString whole = text->GetText();
            int end = 0;
            // Stops at the first line break or after 30 characters, so the name stays on one line.
            // A text of Name, a line break and Address gives Name followed by an ellipsis; exactly
            // 30 characters without a break are shown whole.
            while (end < whole.Length() && end < MostShownCharacters && whole[end] != u'\r' && whole[end] != u'\n') {
                ++end;
            }
            name = whole.Left(end);
            if (end < whole.Length()) {
                name += u"\u2026";
            }
        }
    }
    return name.IsEmpty() ? kind : KV::SubstParam(KV::MessageText("MSG_VM_NAMED_ELEMENT"), kind, name);
}

KV::CUnicodeString GetElementName(IBlock* block, CDocumentModel* model)
{
    const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(block)->GetFieldUid();
    // A null model, an unbound block and an identifier the model does not know all lead to an
    // empty field name, and the other overload then falls back on the block's text.
    CDocModelNode* field = model != nullptr && !uid.IsEmpty() ? model->FindById(uid) : nullptr;
    return GetElementName(block, field != nullptr ? field->GetName() : KV::CUnicodeString());
}
