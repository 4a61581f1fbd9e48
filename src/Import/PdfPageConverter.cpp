// The conversion of one PDF page into blocks (PdfPageConverter.h).
#include "Import/PdfPageConverter.h"

#include "Import/PdfDocument.h"
#include "Import/PdfImportSupport.h"
#include "Import/PdfImporter.h"

#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/Blocks/CheckmarkBlock.h"
#include "Form/Blocks/EntryFieldBlock.h"
#include "Form/Blocks/FrameBlock.h"
#include "Form/Blocks/GroupBlock.h"
#include "Form/Blocks/SeparatorBlock.h"
#include "Form/Blocks/StaticTextBlock.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Layout/BoxPageView.h"
#include "Layout/BoxPresentation.h"
#include "Shared/ProgressIndicator.h"
#include "TextLayout/FormatedText.h"
#include "TextLayout/TextFormatInfoImpl.h"
#include "kv/Errors.h"
#include "lang/Bidi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

using Import::CPDFDocumentHolder;
using Import::CPDFPageImpl;
using Import::IDocumentAnnotation;
using Import::IDocumentFont;
using Import::IDocumentGrState;
using Import::IDocumentTextRun;
using Import::IDocumentTextRuns;
using Import::IDocumentVectorImage;
using Import::IPDFCoordsConverter;
using Import::IPDFPage;
using Import::TDocumentPathSegment;
using Import::DSK_MoveTo;
using Import::DSK_LineTo;
using Import::DSK_CurveTo;
using Import::DSK_CurveToFrom;
using Import::DSK_CurveToEnd;
using Import::DSK_Rectangle;
using Import::DSK_ClosePath;
using Import::DVI_Stroke;
using Import::DVI_FillNonZero;
using Import::DVI_FillEvenOdd;
using Import::FindPaletteEntry;
using Import::ImportedCharacter;
using Import::IsBoldFontName;
using Import::IsItalicFontName;
using Import::ModeOfPalette;
using Import::PaletteOfMode;
using Import::WinningInkPalette;
using Import::FontSizeToPoints;

namespace {

constexpr int KindStaticText = 1;
constexpr int KindCheckmark = 2;
constexpr int KindEntryField = 3;
constexpr int KindSeparator = 5;
constexpr int KindFrame = 7;
constexpr int KindGroup = 14;

// Line widths of blocks, in hundredths of a millimetre.
constexpr int MinBlockLineWidth = 10;
constexpr int MaxBlockLineWidth = 250;
// One inch and 8 mm, the frames a page frame is measured against.
constexpr int InchMetric = 2540;
constexpr int InnerFrameMetric = 800;
// A caption run starts less than this many dots right of the caption's left edge.
constexpr int CaptionTolerance = 5;

TPageModelBuilder& pageModelBuilder()
{
    static TPageModelBuilder builder;
    return builder;
}

KV::CPtr<Import::CPdfDocumentAuxDataImpl> buildLibraryPageModel(
    CPDFDocumentHolder* holder, int pageIndex, int resolution, const KV::CRect& clip)
{
    return KV::CPtr<Import::CPdfDocumentAuxDataImpl>(
        new Import::CPdfDocumentAuxDataImpl(holder, pageIndex, Import::rational64(resolution), clip));
}

bool isFilled(std::uint32_t attributes)
{
    return (attributes & (DVI_FillNonZero | DVI_FillEvenOdd)) != 0;
}

bool isStroked(std::uint32_t attributes)
{
    return (attributes & DVI_Stroke) != 0;
}

// a contains b: their union is a.
bool contains(const KV::CRect& a, const KV::CRect& b)
{
    KV::CRect both;
    both.UnionRect(a, b);
    return both == a;
}

KV::CRect normalized(KV::CRect rect)
{
    rect.NormalizeRect();
    return rect;
}

KV::CRect unionOf(const KV::CRect& a, const KV::CRect& b)
{
    KV::CRect both;
    both.UnionRect(a, b);
    return both;
}

// The part on the page of the rectangle between two corners (in any order),
// computed wide; empty when nothing of it lies on the page. The page model's
// points are not bounded by the page (a shape under a large scale lies a
// billion dots away): int arithmetic on them overflowed, and a block made
// from them was stored where the page reader refuses it, so the saved form
// never opened again.
KV::CRect clippedToPage(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, const KV::CSize& page)
{
    const auto x = [&](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, page.cx)); };
    const auto y = [&](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, 0, page.cy)); };
    const KV::CRect rect(x(std::min(x1, x2)), y(std::min(y1, y2)), x(std::max(x1, x2)), y(std::max(y1, y2)));
    return rect.IsRectEmpty() ? KV::CRect() : rect;
}

// The part of a rectangle on the page: empty for an empty one.
KV::CRect clippedToPage(const KV::CRect& rect, const KV::CSize& page)
{
    return rect.IsRectEmpty() ? KV::CRect() : clippedToPage(rect.left, rect.top, rect.right, rect.bottom, page);
}

KV::CRect shrunk(const KV::CRect& rect, int by)
{
    KV::CRect result = rect;
    result.DeflateRect(by, by);
    return result;
}

// The point a segment ends at; false after a close, which ends no line.
bool segmentEnd(const TDocumentPathSegment& segment, KV::CPoint& end)
{
    switch (segment.kind) {
    case DSK_MoveTo:
    case DSK_LineTo:
        end = KV::CPoint(segment.x1, segment.y1);
        return true;
    case DSK_CurveTo:
        end = KV::CPoint(segment.x3, segment.y3);
        return true;
    case DSK_CurveToFrom:
    case DSK_CurveToEnd:
    case DSK_Rectangle:
        end = KV::CPoint(segment.x2, segment.y2);
        return true;
    default:
        return false;
    }
}

// Whether the path is drawn like a group box: a move and five lines from
// the top edge round the box and back, leaving the caption's gap. On a page
// turned a quarter (/Rotate 90 or 270) the content's top edge is a side of
// the page: the gap may lie on a side edge too.
bool hasGroupShape(const KV::CArray<TDocumentPathSegment>& segments, bool quarterTurned)
{
    if (segments.Size() <= 5 || segments[0].kind != DSK_MoveTo) {
        return false;
    }
    for (int i = 1; i <= 5; ++i) {
        if (segments[i].kind != DSK_LineTo) {
            return false;
        }
    }
    const auto x = [&](int i) { return segments[i].x1; };
    const auto y = [&](int i) { return segments[i].y1; };
    if (x(1) == x(2) && x(3) == x(4) && y(0) == y(1) && y(1) == y(4) && y(4) == y(5)) {
        return true;
    }
    return quarterTurned && y(1) == y(2) && y(3) == y(4) && x(0) == x(1) && x(1) == x(4) && x(4) == x(5);
}

} // namespace

void SetPageModelBuilder(TPageModelBuilder builder)
{
    pageModelBuilder() = std::move(builder);
}

CShellBlock* CreateImportedBlock(CShellLayout* layout, CFormFile* document, int kind)
{
    KV_ASSERT(layout != nullptr && document != nullptr && document->GetDocumentModel() != nullptr);
    KV::CPtr<IBlock> block = layout->CreateBlockAt(kind, nullptr, nullptr);
    auto* shellBlock = dynamic_cast<CShellBlock*>(block.Ptr());
    KV_ASSERT(shellBlock != nullptr);
    CDocumentModel* model = document->GetDocumentModel();
    if (CDocModelNode* field = CreateBlockField(kind, model, model)) {
        shellBlock->BindToModelField(document, field->GetUID());
    }
    // The page's block list holds the block.
    return shellBlock;
}

void FitPageToPdfPage(CShellLayout* layout, IPDFPage* page)
{
    KV_ASSERT(layout != nullptr && page != nullptr);
    const int resolution = layout->GetResolution();
    KV::CPtr<IPDFCoordsConverter> converter =
        page->CreateCoordsConverter(true, CPDFPageImpl::ResolutionScale(resolution, 1));
    const KV::CRect box = converter->TransformRect(page->GetBox2(), false);
    const KV::CSize size(std::max(1, box.Width()), std::max(1, box.Height()));
    const KV::CSize oldSize = layout->GetSize();
    if (size == oldSize) {
        return;
    }
    const KV::CRect oldMargins = layout->GetMargins();
    layout->SetSize(size);
    KV::CRect margins(oldMargins.left, oldMargins.top, size.cx - (oldSize.cx - oldMargins.right),
        size.cy - (oldSize.cy - oldMargins.bottom));
    if (margins.IsRectEmpty()) {
        margins = KV::CRect(0, 0, size.cx, size.cy);
    }
    layout->SetMargins(margins);
    layout->SetWorkMargins(margins);
}

// ----- Construction -------------------------------------------------------------------

CPdfPageConverter::CPdfPageConverter(
    CPdfImporter* importer, CPDFDocumentHolder* holder, int pageIndex, CFormFile* form, IProgressIndicator* progress)
    : importer(importer), holder(holder), pageIndex(pageIndex), progress(progress), form(form)
{
    KV_ASSERT(importer != nullptr && holder != nullptr && form != nullptr);
    KV_ASSERT(pageIndex >= 0 && pageIndex < form->GetPageCount() && form->GetDocumentModel() != nullptr);
    layout = form->GetPage(pageIndex);
    const KV::CSize size = layout->GetSize();
    const KV::CRect clip(0, 0, size.cx, size.cy);
    pageModel = pageModelBuilder() ? pageModelBuilder()(holder, pageIndex, layout->GetResolution(), clip)
                                   : buildLibraryPageModel(holder, pageIndex, layout->GetResolution(), clip);
    KV_ASSERT(pageModel != nullptr);
    vectorImages = pageModel->GetVectorImages();
    textBlocks = pageModel->GetTextBlocks();
    textFields = pageModel->GetTextFields();
    checkBoxes = pageModel->GetCheckBoxes();
    KV::CPtr<IPDFPage> page = holder->GetDocument()->GetPage(pageIndex);
    pageConverter = page->CreateCoordsConverter(true, CPDFPageImpl::ResolutionScale(layout->GetResolution(), 1));
    consumedImages.reserve(31);
    consumedRuns.reserve(31);
    consumedCheckBoxes.reserve(31);
}

CPdfPageConverter::~CPdfPageConverter() = default;

int CPdfPageConverter::GetElementCount() const
{
    return vectorImages->GetCount() + textBlocks->GetCount() + textFields->GetCount() + checkBoxes->GetCount();
}

void CPdfPageConverter::Convert()
{
    consumedImages.clear();
    consumedRuns.clear();
    consumedCheckBoxes.clear();
    ConvertPageFrame();
    ConvertColorMode();
    ConvertGroups();
    ConvertCheckmarks();
    ConvertRemainingPaths();
    ConvertStaticTexts();
    ConvertEntryFields();
}

void CPdfPageConverter::markConsumed(TConsumed& set, const void* element)
{
    set.insert(element);
    if (progress != nullptr) {
        progress->SetPosition(progress->GetPosition() + 1);
    }
}

// ----- Page frame and colour mode -----------------------------------------------------

void CPdfPageConverter::ConvertPageFrame()
{
    KV_ASSERT(layout != nullptr);
    const KV::CSize size = layout->GetSize();
    const KV::CRect pageRect(0, 0, size.cx, size.cy);
    const KV::CRect inchFrame = shrunk(pageRect, layout->MetricToDots(InchMetric));
    const KV::CRect innerFrame = shrunk(pageRect, layout->MetricToDots(InnerFrameMetric));
    KV::CArray<TDocumentPathSegment> segments;
    for (int i = 0; i < vectorImages->GetCount(); ++i) {
        IDocumentVectorImage* image = vectorImages->GetAt(i);
        IDocumentGrState* state = image->GetGrState();
        const std::uint32_t attributes = image->GetAttributes();
        if (isConsumed(consumedImages, image) || state == nullptr || !isFilled(attributes)) {
            continue;
        }
        if (isStroked(attributes) && state->GetStrokeColor() != state->GetFillColor()) {
            continue;
        }
        image->GetSegments(segments);
        if (segments.Size() != 1 || segments[0].kind != DSK_Rectangle) {
            continue;
        }
        const KV::CRect frame =
            normalized(KV::CRect(segments[0].x1, segments[0].y1, segments[0].x2, segments[0].y2));
        if (!contains(frame, inchFrame)) {
            continue;
        }
        KV::CRect margins = pageRect;
        if (contains(inchFrame, frame)) {
            margins = inchFrame;
        } else if (!contains(frame, innerFrame)) {
            // The frame may reach past the page on its other sides.
            margins = clippedToPage(frame, size);
        }
        // The background: a light dropout colour names the page's palette.
        const std::int32_t fill = state->GetFillColor();
        CColorInfo* background = layout->GetBackgroundColorInfo();
        bool lightEntry = false;
        bool whiteEntry = false;
        for (int p = CP_Orange; p <= CP_Grey && !lightEntry; ++p) {
            if (fill >= 0 && ColorToDeviceColor(DC_LightDropout, CColorPalette(p), nullptr) == static_cast<COLORREF>(fill)) {
                layout->SetColorSystemMode(ModeOfPalette(p), false);
                lightEntry = true;
            }
            whiteEntry = whiteEntry ||
                (fill >= 0 && ColorToDeviceColor(DC_White, CColorPalette(p), nullptr) == static_cast<COLORREF>(fill));
        }
        if (lightEntry) {
            background->SetDropoutColor(DC_LightDropout);
        } else if (whiteEntry) {
            background->SetDropoutColor(DC_White);
        }
        if (margins != pageRect) {
            layout->SetMargins(margins);
            layout->SetBackgroundInsideMargins(1);
        }
        markConsumed(consumedImages, image);
        return;
    }
    layout->GetBackgroundColorInfo()->SetDropoutColor(DC_White);
}

void CPdfPageConverter::ConvertColorMode()
{
    KV_ASSERT(layout != nullptr);
    int counts[4] = {0, 0, 0, 0};
    const auto count = [&](std::int32_t color) {
        int palette = 0;
        int entry = 0;
        if (FindPaletteEntry(color, palette, entry) && entry >= DC_LightDropout && entry <= DC_DeepDropout) {
            ++counts[palette];
        }
    };
    for (int i = 0; i < vectorImages->GetCount(); ++i) {
        IDocumentVectorImage* image = vectorImages->GetAt(i);
        if (IDocumentGrState* state = image->GetGrState()) {
            if (isFilled(image->GetAttributes())) {
                count(state->GetFillColor());
            }
            if (isStroked(image->GetAttributes())) {
                count(state->GetStrokeColor());
            }
        }
    }
    for (int b = 0; b < textBlocks->GetCount(); ++b) {
        IDocumentTextRuns* runs = textBlocks->GetAt(b)->GetTextRuns();
        for (int r = 0; r < runs->GetCount(); ++r) {
            if (IDocumentGrState* state = runs->GetAt(r)->GetGrState()) {
                count(state->GetFillColor());
                count(state->GetStrokeColor());
            }
        }
    }
    const int winner = WinningInkPalette(counts, PaletteOfMode(layout->GetColorSystemMode()));
    if (winner < 0) {
        return;
    }
    CColorInfo* background = layout->GetBackgroundColorInfo();
    const CColorValue backgroundValue = background->GetStoredValue();
    const int insideMargins = layout->GetBackgroundInsideMargins();
    layout->SetColorSystemMode(ModeOfPalette(winner), false);
    background->SetColorValue(backgroundValue);
    layout->SetBackgroundInsideMargins(insideMargins);
}

// ----- Paths -------------------------------------------------------------------------------

int CPdfPageConverter::lineWidthInDots(IDocumentVectorImage* image) const
{
    IDocumentGrState* state = image->GetGrState();
    return state != nullptr ? state->GetLineWidth().Round() : 1;
}

int CPdfPageConverter::blockLineWidth(int widthInDots) const
{
    return std::clamp(layout->DotsToMetric(widthInDots), MinBlockLineWidth, MaxBlockLineWidth);
}

void CPdfPageConverter::ConvertGroups()
{
    const Import::CRationalMatrix turn = pageConverter->GetMatrix();
    const bool quarterTurned = turn.a.Numerator() == 0 && turn.d.Numerator() == 0;
    KV::CArray<TDocumentPathSegment> segments;
    for (int i = 0; i < vectorImages->GetCount(); ++i) {
        IDocumentVectorImage* image = vectorImages->GetAt(i);
        if (isConsumed(consumedImages, image)) {
            continue;
        }
        image->GetSegments(segments);
        if (!hasGroupShape(segments, quarterTurned) || layout->DotsToMetric(lineWidthInDots(image)) > MaxBlockLineWidth) {
            continue;
        }
        const KV::CRect groupRect =
            clippedToPage(segments[1].x1, segments[1].y1, segments[3].x1, segments[3].y1, layout->GetSize());
        // A path folded flat onto one line has the group shape too (QPdfWriter
        // writes a thin line so), and consumed here it would vanish: it stays
        // for the separators. So does a group wholly off the page.
        if (groupRect.IsRectEmpty()) {
            continue;
        }
        makeGroup(image, groupRect);
        markConsumed(consumedImages, image);
    }
}

void CPdfPageConverter::makeGroup(IDocumentVectorImage* image, const KV::CRect& groupRect)
{
    auto* group = KV::CheckCast<CGroupBlock>(CreateImportedBlock(layout, form, KindGroup));
    group->SetLineWidth(blockLineWidth(lineWidthInDots(image)));
    group->GetFormatedText()->SetText(KV::CUnicodeString(u" "));
    if (IDocumentGrState* state = image->GetGrState()) {
        setImportedColor(group->GetLineColor(), state->GetStrokeColor());
        if (isFilled(image->GetAttributes())) {
            setImportedColor(group->GetColorInfo(), state->GetFillColor());
            group->SetSameAsFormBackground(false);
        }
    }
    setRegionWithMinSize(group, groupRect);
    CBoxPresentation* presentation = presentationOf(group);
    presentation->FitToContent(true, 0);
    if (IDocumentTextRun* run = findCaptionRun(group->GetCaptionRect())) {
        ConvertRun(run, group->GetFormatedText());
        presentation->FitToContent(true, 0);
        markConsumed(consumedRuns, run);
    }
}

IDocumentTextRun* CPdfPageConverter::findCaptionRun(const KV::CRect& caption)
{
    if (!runsByLeftMade) {
        int order = 0;
        for (int b = 0; b < textBlocks->GetCount(); ++b) {
            IDocumentTextRuns* runs = textBlocks->GetAt(b)->GetTextRuns();
            for (int r = 0; r < runs->GetCount(); ++r) {
                IDocumentTextRun* run = runs->GetAt(r);
                runsByLeft.push_back({run->GetRect().left, order++, run});
            }
        }
        std::sort(runsByLeft.begin(), runsByLeft.end(), [](const CRunByLeft& a, const CRunByLeft& b) {
            return a.left != b.left ? a.left < b.left : a.order < b.order;
        });
        runsByLeftMade = true;
    }
    // Only the runs whose left edge lies in the tolerance are looked at; of
    // those the first in page order wins, as a walk of the page would find it.
    auto it = std::lower_bound(runsByLeft.begin(), runsByLeft.end(), caption.left,
        [](const CRunByLeft& entry, int left) { return entry.left < left; });
    const CRunByLeft* found = nullptr;
    for (; it != runsByLeft.end() && it->left < caption.left + CaptionTolerance; ++it) {
        if (isConsumed(consumedRuns, it->run) || (found && found->order < it->order)) {
            continue;
        }
        const KV::CRect rect = it->run->GetRect();
        if (rect.top >= caption.top && rect.top < caption.bottom) {
            found = &*it;
        }
    }
    return found ? found->run : nullptr;
}

void CPdfPageConverter::ConvertRemainingPaths()
{
    KV::CArray<TDocumentPathSegment> segments;
    // The colour the page is printed in: a fill in it shows nothing.
    const std::int32_t pageColor = static_cast<std::int32_t>(layout->GetBackgroundColorInfo()->GetPrintColor());
    for (int i = 0; i < vectorImages->GetCount(); ++i) {
        IDocumentVectorImage* image = vectorImages->GetAt(i);
        if (isConsumed(consumedImages, image)) {
            continue;
        }
        image->GetSegments(segments);
        const int thickness = lineWidthInDots(image);
        std::uint32_t attributes = image->GetAttributes();
        IDocumentGrState* state = image->GetGrState();
        // A stroke in the fill's colour adds nothing to the fill, and one in
        // the page's colour shows nothing (the program's own export strokes
        // each block's white ground in white).
        if (isStroked(attributes) && state != nullptr
            && ((isFilled(attributes) && state->GetStrokeColor() == state->GetFillColor())
                || state->GetStrokeColor() == pageColor)) {
            attributes &= ~DVI_Stroke;
            if (!isFilled(attributes)) {
                markConsumed(consumedImages, image);
                continue;
            }
        }
        if (isFilled(attributes) && !isStroked(attributes)) {
            // A fill alone paints an area. Writers draw rules as thin filled
            // rectangles, and those are separators; any other area (table
            // shading, a coloured band, a white ground) is left out as
            // shadings and pictures are: a separator as thick as the area
            // would cover the text on it in black.
            if (state == nullptr || state->GetFillColor() != pageColor) {
                convertFill(segments, thickness);
            }
            markConsumed(consumedImages, image);
            continue;
        }
        const std::int32_t color = state == nullptr ? 0
            : isStroked(attributes)                 ? state->GetStrokeColor()
                                                    : state->GetFillColor();
        KV::CPoint subpathStart;
        for (int s = 0; s < segments.Size(); ++s) {
            const TDocumentPathSegment& segment = segments[s];
            if (segment.kind == DSK_Rectangle) {
                // The open line ends here: the rectangle comes after it.
                endOpenLine();
                const KV::CRect rect(segment.x1, segment.y1, segment.x2, segment.y2);
                // Stroked and filled, a thin one is a rule; otherwise the
                // stroke draws a frame and the fill inside it is left out.
                if (isFilled(attributes) && isThin(rect)) {
                    queueSeparator(rect);
                } else {
                    queueFrame(rect, blockLineWidth(thickness));
                }
                continue;
            }
            if (segment.kind == DSK_MoveTo) {
                subpathStart = KV::CPoint(segment.x1, segment.y1);
            }
            // A close draws the line back to the subpath's start: groff's
            // pic closes a box's fourth side so.
            const bool closes = segment.kind == DSK_ClosePath;
            KV::CPoint start;
            if ((segment.kind != DSK_LineTo && !closes) || s == 0 || !segmentEnd(segments[s - 1], start)) {
                continue;
            }
            const KV::CPoint end = closes ? subpathStart : KV::CPoint(segment.x1, segment.y1);
            if (start.x == end.x && start.y != end.y) {
                addLine(CStraightLine{false, start.x, std::min(start.y, end.y), std::max(start.y, end.y),
                    thickness, color});
            } else if (start.y == end.y && start.x != end.x) {
                addLine(CStraightLine{true, start.y, std::min(start.x, end.x), std::max(start.x, end.x),
                    thickness, color});
            }
        }
        markConsumed(consumedImages, image);
    }
    flushLines();
}

// Writers draw one line in many pieces (groff's underlines come as some
// thirty overlapping strokes) and boxes as four lines; taken piece by piece
// they gave a separator for every piece and four separators for a box.
void CPdfPageConverter::addLine(const CStraightLine& line)
{
    // Rounding to dots may leave pieces of one line a dot apart.
    constexpr int touching = 1;
    if (lineOpen && openLine.horizontal == line.horizontal && openLine.at == line.at &&
        openLine.thickness == line.thickness && openLine.color == line.color &&
        line.from <= std::int64_t{openLine.to} + touching && line.to >= std::int64_t{openLine.from} - touching) {
        openLine.from = std::min(openLine.from, line.from);
        openLine.to = std::max(openLine.to, line.to);
        return;
    }
    if (lineOpen) {
        finishLine(openLine);
    }
    openLine = line;
    lineOpen = true;
}

namespace {

// The cells of the map of line ends: a corner's slack stays below a cell, so
// the cells around a point hold every end near it.
constexpr int LineEndCell = 32;

std::int64_t lineEndCell(std::int64_t v)
{
    return v >= 0 ? v / LineEndCell : -((-v + LineEndCell - 1) / LineEndCell);
}

std::uint64_t lineEndKey(std::int64_t cellX, std::int64_t cellY)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(cellX)) << 32)
        | static_cast<std::uint32_t>(cellY);
}

} // namespace

template <class TFunction>
void CPdfPageConverter::forLinesEndingNear(std::int64_t x, std::int64_t y, int slack, TFunction&& function)
{
    for (std::int64_t cx = lineEndCell(x - slack); cx <= lineEndCell(x + slack); ++cx) {
        for (std::int64_t cy = lineEndCell(y - slack); cy <= lineEndCell(y + slack); ++cy) {
            const auto range = lineEnds.equal_range(lineEndKey(cx, cy));
            for (auto it = range.first; it != range.second; ++it) {
                const CPendingBlock& pending = pendingBlocks[static_cast<std::size_t>(it->second)];
                if (!pending.used) {
                    function(it->second);
                }
            }
        }
    }
}

void CPdfPageConverter::finishLine(const CStraightLine& line)
{
    // How far the corners of a box drawn as lines may miss each other: the
    // line's width, at least 2 dots, at most a cell of the map.
    const int slack = std::clamp(line.thickness, 2, LineEndCell - 1);
    // In 64 bits: lines far off the page come with coordinates near the int's ends.
    const auto near = [slack](std::int64_t a, std::int64_t b) { return std::abs(a - b) <= slack; };
    const auto lineAt = [this](int index) -> const CStraightLine& {
        return pendingBlocks[static_cast<std::size_t>(index)].line;
    };
    const auto same = [&](const CStraightLine& other) {
        return other.thickness == line.thickness && other.color == line.color;
    };
    // A point on the line's axis `along` and across it at `across`, as (x, y).
    const auto point = [&](std::int64_t along, std::int64_t across) {
        return line.horizontal ? std::pair<std::int64_t, std::int64_t>(along, across)
                               : std::pair<std::int64_t, std::int64_t>(across, along);
    };
    // The waiting line that fits, lowest index first (page order decides
    // among equals), or -1.
    const auto find = [&](std::int64_t along, std::int64_t across, auto&& fits) {
        int found = -1;
        const auto [x, y] = point(along, across);
        forLinesEndingNear(x, y, slack, [&](int index) {
            if ((found < 0 || index < found) && same(lineAt(index)) && fits(lineAt(index))) {
                found = index;
            }
        });
        return found;
    };
    // This line is a side of a rectangle whose other three sides wait: a
    // line across at its start, the parallel one at that line's other end,
    // and a line across at its end.
    std::vector<int> starts;
    {
        const auto [x, y] = point(line.from, line.at);
        forLinesEndingNear(x, y, slack, [&](int index) { starts.push_back(index); });
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (const int a : starts) {
        const CStraightLine& first = lineAt(a);
        if (first.horizontal == line.horizontal || !same(first) || !near(first.at, line.from)) {
            continue;
        }
        std::int64_t other = 0;
        if (near(first.from, line.at)) {
            other = first.to;
        } else if (near(first.to, line.at)) {
            other = first.from;
        } else {
            continue;
        }
        if (near(other, line.at)) {
            continue;
        }
        const std::int64_t low = std::min<std::int64_t>(line.at, other);
        const std::int64_t high = std::max<std::int64_t>(line.at, other);
        const int parallel = find(line.from, other, [&](const CStraightLine& p) {
            return p.horizontal == line.horizontal && near(p.at, other) && near(p.from, line.from) && near(p.to, line.to);
        });
        const int last = find(line.to, line.at, [&](const CStraightLine& b) {
            return b.horizontal != line.horizontal && near(b.at, line.to) && near(b.from, low) && near(b.to, high);
        });
        if (parallel < 0 || last < 0 || last == a) {
            continue;
        }
        for (const int used : {a, parallel, last}) {
            pendingBlocks[static_cast<std::size_t>(used)].used = true;
        }
        const int lowAt = static_cast<int>(line.at == low ? line.at : lineAt(parallel).at);
        const int highAt = static_cast<int>(line.at == high ? line.at : lineAt(parallel).at);
        const KV::CRect box = line.horizontal ? KV::CRect(line.from, lowAt, line.to, highAt)
                                              : KV::CRect(lowAt, line.from, highAt, line.to);
        queueFrame(box, blockLineWidth(line.thickness));
        return;
    }
    const int index = static_cast<int>(pendingBlocks.size());
    pendingBlocks.push_back(CPendingBlock{CPendingBlock::Line, line, KV::CRect(), 0, false});
    for (const int end : {line.from, line.to}) {
        const auto [x, y] = point(end, line.at);
        lineEnds.emplace(lineEndKey(lineEndCell(x), lineEndCell(y)), index);
    }
}

void CPdfPageConverter::queueFrame(const KV::CRect& rect, int lineWidth)
{
    pendingBlocks.push_back(CPendingBlock{CPendingBlock::Frame, CStraightLine{}, rect, lineWidth, false});
}

void CPdfPageConverter::queueSeparator(const KV::CRect& rect)
{
    pendingBlocks.push_back(CPendingBlock{CPendingBlock::Separator, CStraightLine{}, rect, 0, false});
}

void CPdfPageConverter::endOpenLine()
{
    if (lineOpen) {
        lineOpen = false;
        finishLine(openLine);
    }
}

void CPdfPageConverter::flushLines()
{
    endOpenLine();
    for (const CPendingBlock& pending : pendingBlocks) {
        switch (pending.kind) {
        case CPendingBlock::Line:
            if (!pending.used) {
                makeLineSeparator(pending.line);
            }
            break;
        case CPendingBlock::Frame:
            makeFrame(pending.rect, pending.lineWidth);
            break;
        case CPendingBlock::Separator:
            makeSeparator(pending.rect);
            break;
        }
    }
    pendingBlocks.clear();
    lineEnds.clear();
}

void CPdfPageConverter::makeLineSeparator(const CStraightLine& line)
{
    // The separator's line runs through the middle of its region, so the
    // region straddles the PDF's line, which is drawn centred on the path.
    // In 64 bits and clipped to the page: a line may lie far off it.
    const std::int64_t before = line.thickness / 2;
    const KV::CSize page = layout->GetSize();
    if (line.horizontal) {
        makeSeparator(clippedToPage(line.from, line.at - before, line.to, line.at - before + line.thickness, page));
    } else {
        makeSeparator(clippedToPage(line.at - before, line.from, line.at - before + line.thickness, line.to, page));
    }
}

bool CPdfPageConverter::isThin(const KV::CRect& rect) const
{
    const KV::CRect shape = normalized(rect);
    return std::min<std::int64_t>(std::int64_t{shape.right} - shape.left, std::int64_t{shape.bottom} - shape.top)
        <= layout->MetricToDots(MaxBlockLineWidth);
}

void CPdfPageConverter::convertFill(const KV::CArray<TDocumentPathSegment>& segments, int thickness)
{
    if (convertFilledOutline(segments, thickness)) {
        return;
    }
    // Rectangles one by one; any other shape by the box round its points.
    KV::CRect bounds;
    bool shape = false;
    const auto extend = [&](std::int32_t x, std::int32_t y) {
        bounds = shape ? KV::CRect(std::min(bounds.left, x), std::min(bounds.top, y), std::max(bounds.right, x),
                             std::max(bounds.bottom, y))
                       : KV::CRect(x, y, x, y);
        shape = true;
    };
    for (int s = 0; s < segments.Size(); ++s) {
        const TDocumentPathSegment& segment = segments[s];
        switch (segment.kind) {
        case DSK_Rectangle: {
            const KV::CRect rect(segment.x1, segment.y1, segment.x2, segment.y2);
            if (isThin(rect)) {
                endOpenLine();
                queueSeparator(rect);
            }
            break;
        }
        case DSK_CurveTo:
            extend(segment.x3, segment.y3);
            [[fallthrough]];
        case DSK_CurveToFrom:
        case DSK_CurveToEnd:
            extend(segment.x2, segment.y2);
            [[fallthrough]];
        case DSK_MoveTo:
        case DSK_LineTo:
            extend(segment.x1, segment.y1);
            break;
        default:
            break;
        }
    }
    if (shape && isThin(bounds) && (bounds.right > bounds.left || bounds.bottom > bounds.top)) {
        endOpenLine();
        queueSeparator(bounds);
    }
}

bool CPdfPageConverter::convertFilledOutline(const KV::CArray<TDocumentPathSegment>& segments, int thickness)
{
    // Writers such as QPdfWriter fill the outline of a stroke instead of
    // stroking: a box becomes two nested closed loops of lines and a line a
    // thin closed loop. Taken edge by edge they would give a separator for
    // every edge of the outline; taken whole they are the frame or the line
    // that was drawn.
    KV::CArray<KV::CRect> loops;
    KV::CRect bounds;
    bool open = false;
    KV::CPoint last;
    for (int s = 0; s < segments.Size(); ++s) {
        const TDocumentPathSegment& segment = segments[s];
        if (segment.kind == DSK_MoveTo) {
            loops.Add(KV::CRect(segment.x1, segment.y1, segment.x1, segment.y1));
            last = KV::CPoint(segment.x1, segment.y1);
            open = true;
        } else if (segment.kind == DSK_LineTo && open) {
            // Corners of an outline may be cut by short slanted joins.
            const int corner = std::max(2, thickness);
            // Wide: the points may lie far off the page.
            if (segment.x1 != last.x && segment.y1 != last.y &&
                (std::abs(std::int64_t{segment.x1} - last.x) > corner
                    || std::abs(std::int64_t{segment.y1} - last.y) > corner)) {
                return false;
            }
            KV::CRect& loop = loops.Last();
            loop.SetRect(std::min<int>(loop.left, segment.x1), std::min<int>(loop.top, segment.y1),
                std::max<int>(loop.right, segment.x1), std::max<int>(loop.bottom, segment.y1));
            last = KV::CPoint(segment.x1, segment.y1);
        } else if (segment.kind == DSK_ClosePath && open) {
            open = false;
        } else {
            return false;
        }
    }
    // Loops that are single points (a move left at the end) draw nothing.
    KV::CArray<KV::CRect> drawn;
    for (const KV::CRect& loop : loops) {
        if (loop.right > loop.left || loop.bottom > loop.top) {
            drawn.Add(loop);
            bounds = drawn.Size() == 1 ? loop : KV::CRect(std::min(bounds.left, loop.left), std::min(bounds.top, loop.top),
                                                     std::max(bounds.right, loop.right), std::max(bounds.bottom, loop.bottom));
        }
    }
    // Two loops, the inner one a little inside the outer one: the outline
    // of a stroked box, a frame.
    if (drawn.Size() == 2 && !bounds.IsRectEmpty()) {
        const KV::CRect& inner = drawn[0] == bounds ? drawn[1] : drawn[0];
        // Wide: the loops may reach far off the page.
        const std::int64_t inset = std::max<std::int64_t>({std::int64_t{inner.left} - bounds.left,
            std::int64_t{inner.top} - bounds.top, std::int64_t{bounds.right} - inner.right,
            std::int64_t{bounds.bottom} - inner.bottom, 1});
        if (contains(bounds, inner) && !inner.IsRectEmpty()
            && inset * 4 <= std::min(std::int64_t{bounds.right} - bounds.left, std::int64_t{bounds.bottom} - bounds.top)) {
            endOpenLine();
            // Below 2^30 now (a quarter of a width); the line width stops far below.
            queueFrame(bounds, blockLineWidth(static_cast<int>(inset)));
            return true;
        }
    }
    // Otherwise each loop on its own: a thin one (a line's outline, a line
    // folded flat) is a separator, a wider one an area that makes nothing.
    const std::int64_t before = thickness / 2;
    const KV::CSize page = layout->GetSize();
    for (const KV::CRect& loop : drawn) {
        if (loop.right > loop.left && loop.bottom > loop.top) {
            if (isThin(loop)) {
                endOpenLine();
                queueSeparator(loop);
            }
        } else if (loop.bottom == loop.top) {
            endOpenLine();
            queueSeparator(clippedToPage(loop.left, loop.top - before, loop.right, loop.top - before + thickness, page));
        } else {
            endOpenLine();
            queueSeparator(clippedToPage(loop.left - before, loop.top, loop.left - before + thickness, loop.bottom, page));
        }
    }
    return true;
}

void CPdfPageConverter::makeFrame(const KV::CRect& rect, int lineWidth)
{
    const KV::CRect region = clippedToPage(normalized(rect), layout->GetSize());
    if (region.IsRectEmpty()) {
        return;
    }
    verticalRules.push_back(Import::CVerticalRule{region.left, region.top, region.bottom});
    verticalRules.push_back(Import::CVerticalRule{region.right, region.top, region.bottom});
    auto* frame = KV::CheckCast<CFrameBlock>(CreateImportedBlock(layout, form, KindFrame));
    frame->SetLineWidth(lineWidth);
    setImportedColor(frame->GetLineColor(), 0);
    setRegionWithMinSize(frame, region);
    CBoxPresentation* presentation = presentationOf(frame);
    if (presentation->IsAutoFit()) {
        presentation->FitToContent(true, 0);
    }
}

void CPdfPageConverter::makeSeparator(const KV::CRect& rect)
{
    const KV::CRect region = clippedToPage(normalized(rect), layout->GetSize());
    if (region.IsRectEmpty()) {
        return;
    }
    auto* separator = KV::CheckCast<CSeparatorBlock>(CreateImportedBlock(layout, form, KindSeparator));
    const bool horizontal = region.Height() < region.Width();
    separator->SetDirection(horizontal ? SD_Horizontal : SD_Vertical);
    if (!horizontal) {
        verticalRules.push_back(Import::CVerticalRule{region.CenterPoint().x, region.top, region.bottom});
    }
    // The region is in dots and the line width in hundredths of a
    // millimetre: taking the one for the other made a 1 pt line at 300 dots
    // per inch a line 0.04 mm wide.
    const int thickness = horizontal ? region.Height() : region.Width();
    separator->SetLineWidth(std::max(1, layout->DotsToMetric(thickness)));
    setRegionWithMinSize(separator, region);
    CBoxPresentation* presentation = presentationOf(separator);
    if (presentation->IsAutoFit()) {
        presentation->FitToContent(true, 0);
    }
}

// ----- Text and widgets ------------------------------------------------------------------

void CPdfPageConverter::ConvertCheckmarks()
{
    for (int i = 0; i < checkBoxes->GetCount(); ++i) {
        IDocumentAnnotation* box = checkBoxes->GetAt(i);
        if (isConsumed(consumedCheckBoxes, box)) {
            continue;
        }
        // An empty box is kept as it was; one wholly off the page is dropped.
        const KV::CRect rect = box->GetRect();
        const KV::CRect onPage = clippedToPage(rect, layout->GetSize());
        if (rect.IsRectEmpty() || !onPage.IsRectEmpty()) {
            auto* checkmark = KV::CheckCast<CCheckmarkBlock>(CreateImportedBlock(layout, form, KindCheckmark));
            checkmark->SetRegionRect(rect.IsRectEmpty() ? rect : onPage);
            checkmark->SetText(KV::CUnicodeString());
            presentationOf(checkmark)->FitToContent(true, 0);
        }
        markConsumed(consumedCheckBoxes, box);
    }
}

void CPdfPageConverter::ConvertStaticTexts()
{
    KV_ASSERT(layout != nullptr && pageConverter != nullptr);
    const KV::CSize page = layout->GetSize();
    const Import::CVerticalRules rules(std::move(verticalRules));
    // The runs still free, in page order, as pieces of the page's lines; a
    // run a vertical rule crosses is cut there into pieces of its own.
    std::vector<IDocumentTextRun*> runs;
    std::vector<CRunPiece> runPieces;
    std::vector<Import::CTextPiece> pieces;
    std::map<CTextStyle, int> styles;
    std::map<CTextStyle, int> looseStyles;
    std::u16string characters;
    const auto holdsRightToLeft = [&](IDocumentTextRun* run, int from, int to) {
        characters.clear();
        appendRunCharacters(run, from, to, characters);
        return Unicode::HoldsRightToLeft(characters);
    };
    // The characters a stretch of a run shows: spaces not counted, a glyph
    // of several characters once.
    const auto shown = [](IDocumentTextRun* run, int from, int to) {
        int count = 0;
        for (int i = from; i < to; ++i) {
            if (run->GetChar(i) != u' ' && (i == from || !run->ContinuesGlyph(i))) {
                ++count;
            }
        }
        return count;
    };
    for (int b = 0; b < textBlocks->GetCount(); ++b) {
        IDocumentTextRuns* blockRuns = textBlocks->GetAt(b)->GetTextRuns();
        for (int r = 0; r < blockRuns->GetCount(); ++r) {
            IDocumentTextRun* run = blockRuns->GetAt(r);
            if (isConsumed(consumedRuns, run)) {
                continue;
            }
            runs.push_back(run);
            const KV::CRect rect = clippedToPage(run->GetRect(), page);
            if (rect.IsRectEmpty()) {
                continue;
            }
            Import::CTextPiece piece;
            piece.size = run->GetTextState().FontSize.ToDouble();
            CTextStyle style = textStyleOf(run);
            piece.style = styles.emplace(style, static_cast<int>(styles.size())).first->second;
            style.family.clear();
            style.size = 0;
            piece.looseStyle = looseStyles.emplace(style, static_cast<int>(looseStyles.size())).first->second;
            piece.colour = style.fill;
            const std::vector<int> crossing = rules.Between(rect.left, rect.right, rect.CenterPoint().y);
            if (crossing.empty()) {
                piece.rect = rect;
                piece.advance = clippedToPage(run->GetAdvanceRect(), page);
                piece.rightToLeft = holdsRightToLeft(run, 0, run->GetCharCount());
                piece.characters = shown(run, 0, run->GetCharCount());
                runPieces.push_back(CRunPiece{run, 0, run->GetCharCount()});
                pieces.push_back(piece);
                continue;
            }
            // The characters left to right, each on its side of the rules;
            // the spaces at a cut belong to neither side.
            const int count = run->GetCharCount();
            std::vector<KV::CRect> charRects;
            std::vector<std::ptrdiff_t> sides;
            for (int i = 0; i < count; ++i) {
                charRects.push_back(clippedToPage(run->GetCharRect(i), page));
                sides.push_back(std::upper_bound(crossing.begin(), crossing.end(), charRects.back().CenterPoint().x)
                    - crossing.begin());
            }
            for (int from = 0; from < count;) {
                int to = from + 1;
                while (to < count && sides[static_cast<std::size_t>(to)] == sides[static_cast<std::size_t>(from)]) {
                    ++to;
                }
                int first = from;
                int last = to;
                while (first < last && run->GetChar(first) == u' ') {
                    ++first;
                }
                while (last > first && run->GetChar(last - 1) == u' ') {
                    --last;
                }
                if (first < last) {
                    piece.rect = KV::CRect();
                    piece.advance = KV::CRect();
                    for (int i = first; i < last; ++i) {
                        piece.rect = unionOf(piece.rect, charRects[static_cast<std::size_t>(i)]);
                    }
                    if (!piece.rect.IsRectEmpty()) {
                        piece.rightToLeft = holdsRightToLeft(run, first, last);
                        piece.characters = shown(run, first, last);
                        runPieces.push_back(CRunPiece{run, first, last});
                        pieces.push_back(piece);
                    }
                }
                from = to;
            }
        }
    }
    // Pieces of one line and style whose ends meet are one text, whatever
    // order they were drawn in: right-to-left text drawn glyph by glyph, a
    // glyph in a font of its own, a label and its digits drawn apart; the
    // pieces of a right-to-left line also across fonts and close sizes.
    const std::vector<int> textOf = Import::JoinTextPieces(pieces, rules);
    std::vector<std::vector<int>> members;
    for (std::size_t i = 0; i < textOf.size(); ++i) {
        if (textOf[i] >= static_cast<int>(members.size())) {
            members.resize(static_cast<std::size_t>(textOf[i]) + 1);
        }
        members[static_cast<std::size_t>(textOf[i])].push_back(static_cast<int>(i));
    }
    const auto pieceRect = [&](int piece) -> const KV::CRect& { return pieces[static_cast<std::size_t>(piece)].rect; };
    for (std::vector<int>& text : members) {
        // The text takes the family, style, size and colour of its first
        // piece in page order: all its pieces share them, but for the family
        // and a size an eighth apart in a right-to-left line.
        IDocumentTextRun* first = runPieces[static_cast<std::size_t>(text.front())].run;
        // The pieces as they stand on the line, left to right.
        std::stable_sort(text.begin(), text.end(), [&](int a, int b) { return pieceRect(a).left < pieceRect(b).left; });
        CDrawnText drawn;
        KV::CRect rect = pieceRect(text.front());
        for (const int piece : text) {
            const CRunPiece& part = runPieces[static_cast<std::size_t>(piece)];
            appendRunCharacters(part.run, part.from, part.to, drawn);
            rect = unionOf(rect, pieceRect(piece));
        }
        // Nothing to read (spaces alone, glyphs an actual text elsewhere
        // names) makes no text.
        if (drawn.characters.find_first_not_of(u' ') == std::u16string::npos) {
            continue;
        }
        auto* block = KV::CheckCast<CStaticTextBlock>(CreateImportedBlock(layout, form, KindStaticText));
        setRunText(first, block->GetFormatedText(), drawn);
        block->SetRegionRect(rect);
        CBoxPresentation* presentation = presentationOf(block);
        if (presentation->IsAutoFit()) {
            presentation->FitToContent(true, 0);
        }
    }
    // Every run is done with, also one that made no text (an empty one).
    for (IDocumentTextRun* run : runs) {
        markConsumed(consumedRuns, run);
    }
}

CPdfPageConverter::CTextStyle CPdfPageConverter::textStyleOf(IDocumentTextRun* run)
{
    IDocumentFont* font = run->GetFont();
    KV_ASSERT(font != nullptr);
    const KV::CString name = font->GetName();
    const KV::CUnicodeString family = importer->MatchFamily(name, font->GetCollection());
    IDocumentGrState* state = run->GetGrState();
    return CTextStyle{std::u16string(family.Ptr(), static_cast<std::size_t>(family.Length())), IsBoldFontName(name),
        IsItalicFontName(name), run->GetTextState().FontSize.Round(), state != nullptr ? state->GetFillColor() : 0};
}

void CPdfPageConverter::ConvertEntryFields()
{
    for (int i = 0; i < textFields->GetCount(); ++i) {
        const KV::CRect rect = clippedToPage(textFields->GetAt(i)->GetRect(), layout->GetSize());
        if (rect.IsRectEmpty()) {
            continue;
        }
        auto* field = KV::CheckCast<CEntryFieldBlock>(CreateImportedBlock(layout, form, KindEntryField));
        field->SetRegionRect(rect);
        CBoxPresentation* presentation = presentationOf(field);
        if (presentation->IsAutoFit()) {
            presentation->FitToContent(true, 0);
        }
    }
}

void CPdfPageConverter::appendRunCharacters(IDocumentTextRun* run, int from, int to, std::u16string& drawn)
{
    for (int i = from; i < to; ++i) {
        drawn += ImportedCharacter(run->GetChar(i));
    }
}

void CPdfPageConverter::appendRunCharacters(IDocumentTextRun* run, int from, int to, CDrawnText& drawn)
{
    for (int i = from; i < to; ++i) {
        const char16_t unit = ImportedCharacter(run->GetChar(i));
        // A surrogate pair is one character, whatever the run says.
        const bool trail = !drawn.characters.empty() && (unit & 0xFC00) == 0xDC00
            && (drawn.characters.back() & 0xFC00) == 0xD800;
        drawn.continuesGlyph.push_back(i > from && (trail || run->ContinuesGlyph(i)) ? 1 : 0);
        drawn.characters += unit;
    }
}

void CPdfPageConverter::ConvertRun(IDocumentTextRun* run, CFormatedText* target)
{
    KV_ASSERT(run != nullptr && target != nullptr);
    CDrawnText drawn;
    appendRunCharacters(run, 0, run->GetCharCount(), drawn);
    setRunText(run, target, drawn);
}

void CPdfPageConverter::setRunText(IDocumentTextRun* run, CFormatedText* target, const CDrawnText& drawn)
{
    KV_ASSERT(run != nullptr && target != nullptr);
    IDocumentFont* font = run->GetFont();
    KV_ASSERT(font != nullptr);
    const KV::CString name = font->GetName();
    // The characters stand as they were drawn, left to right: right-to-left
    // text is read back into the order it was typed in, and the shaped
    // Arabic glyphs some writers name become their letters. Glyphs are
    // reordered whole: the letters of lam-alef, or a letter and its marks
    // drawn as one glyph, are named in the order they are read.
    std::vector<std::u16string> glyphs;
    for (std::size_t i = 0; i < drawn.characters.size(); ++i) {
        if (glyphs.empty() || drawn.continuesGlyph[i] == 0) {
            glyphs.emplace_back();
        }
        glyphs.back() += drawn.characters[i];
    }
    const std::u16string typed = Unicode::ArabicPresentationFormsToLetters(Unicode::LogicalOrderOfVisualGlyphs(glyphs));
    KV::CPtr<CCharFormatInfoImpl> format(new CCharFormatInfoImpl());
    format->SetFontName(importer->MatchFamily(name, font->GetCollection()));
    format->SetFontSize(FontSizeToPoints(run->GetTextState().FontSize, layout->GetResolution()));
    format->SetBold(IsBoldFontName(name));
    format->SetItalic(IsItalicFontName(name));
    CColorInfo* color = format->GetColor();
    color->AttachColorSystem(target->GetColorSystem());
    IDocumentGrState* state = run->GetGrState();
    setImportedColor(color, state != nullptr ? state->GetFillColor() : 0);
    target->SetText(KV::CUnicodeString(typed.c_str()));
    target->SetCharFormat(format.Ptr());
}

// ----- Helpers -------------------------------------------------------------------------------

CBoxPresentation* CPdfPageConverter::presentationOf(CShellBlock* block) const
{
    CBoxPresentation* presentation = importer->GetView()->FindPresentation(block);
    KV_ASSERT(presentation != nullptr);
    return presentation;
}

void CPdfPageConverter::setRegionWithMinSize(CShellBlock* block, const KV::CRect& rect)
{
    const KV::CSize minimum = block->GetMinSize();
    block->SetRegionRect(KV::CRect(rect.left, rect.top, rect.left + std::max(rect.Width(), minimum.cx),
        rect.top + std::max(rect.Height(), minimum.cy)));
}

void CPdfPageConverter::setImportedColor(CColorInfo* info, std::int32_t color)
{
    // A colour the PDF layer could not convert is drawn black.
    const COLORREF rgb = color < 0 ? 0 : static_cast<COLORREF>(color);
    const TDropoutColor dropout = info->GetColorSystem() != nullptr ? info->DropoutColorOfRgb(rgb) : DC_Black;
    info->SetColorValue(CColorValue(dropout, rgb));
}
