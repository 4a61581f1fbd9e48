// The text drawer: regions into the layout's frame and back, the occupied
// region, pieces and draw rows. Drawing is in TextDrawerDraw.cpp.
#include "TextLayout/TextDrawer.h"
#include "TextLayout/TextDrawerGeometry.h"

#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/Helpers.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>

using KV::CPoint;
using KV::CPtr;
using KV::CRect;
using KV::CSize;
using KV::CUnicodeString;

namespace TextDrawerGeometry {

// The list's first cluster gives both the left edge and the baseline, so the run must have at
// least one cluster; GetClusterRects and GetDrawRows skip runs without any before calling. The box
// ends at the baseline and leaves out what hangs below it, which is why an equal Rect.bottom later
// serves as the test for a shared baseline.
CRect RunBox(const CFormatRow& row, const CFormatRun& run)
{
    const CFormatCluster* first = run.GetClusters().GetFirst();
    KV_ASSERT(first != nullptr);
    const int left = Left(row, *first);
    const int baseline = Baseline(row, *first);
    return CRect(left, baseline - run.GetAscent(), left + run.GetWidth(), baseline);
}

// A cluster knows just the index of its first character; its end is the start of the next cluster
// in reading order, or the end of the text. In a right-to-left run that neighbour is the previous
// list entry. With five characters and starts 0, 2, 3 the clusters get characters 0-1, 2 and 3-4;
// a right-to-left run lists the same starts as 3, 2, 0 and yields the same split.
CUnicodeString ClusterChars(const CFormatRun& run, const CFormatCluster& cluster)
{
    const CFormatCluster* following = run.IsRightToLeft() ? cluster.GetPrev() : cluster.GetNext();
    const CUnicodeString& text = run.GetText();
    const int end = following != nullptr ? following->GetIndex() : text.Length();
    // Clusters that share a start index would give an empty or negative length. With starts 1, 1,
    // 3 the first of the pair gets no characters and the second gets characters 1 and 2, so no
    // character is handed out twice.
    if (end <= cluster.GetIndex()) {
        return CUnicodeString();
    }
    return text.Mid(cluster.GetIndex(), end - cluster.GetIndex());
}

} // namespace TextDrawerGeometry

using namespace TextDrawerGeometry;

namespace {

// The region's rectangles moved by (dx, dy).
void offsetRegion(CRegion& region, int dx, int dy)
{
    if (dx != 0 || dy != 0) {
        KV::OffsetRects(CPoint(dx, dy), region);
    }
}

// Moves the region so that its bounding box starts at (0, 0).
void moveToOrigin(CRegion& region)
{
    const CRect box = GetRegionBoundingRect(region);
    offsetRegion(region, -box.left, -box.top);
}

// A copy of the format, its colour attached to the source colour's system.
CPtr<CCharFormatInfoImpl> copyFormat(const CCharFormatInfoImpl& source)
{
    CPtr<CCharFormatInfoImpl> copy(new CCharFormatInfoImpl);
    KV::CopyObject<CCharFormatInfoImpl>(source, *copy);
    copy->GetColor()->AttachColorSystem(source.GetColor()->GetColorSystem());
    return copy;
}

// The format of the run's first character.
const CCharFormatInfoImpl& runFormat(const CFormatRun& run)
{
    return *run.GetFirstChar()->GetCharFormat();
}

// A copy of the run's format naming the face its glyphs are drawn with: the
// fallback face of a script the format's face lacks, so that what exports
// and embeds is what the screen shows.
CPtr<CCharFormatInfoImpl> copyRunFormat(const CFormatRun& run)
{
    CPtr<CCharFormatInfoImpl> copy = copyFormat(runFormat(run));
    const CCachedFont* font = run.GetFont();
    // The name is changed in the copy, so the format held by the text itself stays as it was. As
    // sameFormat compares font names, runs drawn with different fallback faces also count as
    // different formats.
    if (font != nullptr && !font->GetFallbackFace().IsEmpty()) {
        copy->SetFontName(font->GetFallbackFace());
    }
    return copy;
}

// Compares values, not pointers: each run brings its own copy of the format, so two pointers would
// differ even for identical formatting.
bool sameFormat(const CCharFormatInfoImpl& a, const CCharFormatInfoImpl& b)
{
    // The style bits are part of the attribute word.
    return a.GetAttributes() == b.GetAttributes() && a.GetColor()->GetColor() == b.GetColor()->GetColor() &&
           a.GetFontName() == b.GetFontName() && a.GetFontSize() == b.GetFontSize() && a.GetScale() == b.GetScale() &&
           a.GetSpacing() == b.GetSpacing() && a.GetRaising() == b.GetRaising();
}

// Whether the later piece continues the last one: equal formats and
// direction, one bottom, touching in reading order.
bool continuesPiece(const CTextPiece& last, const CTextPiece& next)
{
    if (last.RightToLeft != next.RightToLeft || last.Rect.bottom != next.Rect.bottom ||
        !sameFormat(*last.Format, *next.Format)) {
        return false;
    }
    // A right-to-left continuation lies to the left: a last piece at 50..80 is continued by one at
    // 20..50. Left to right, 50..80 is continued by one starting at 80. The edges must match
    // exactly, so both rectangles have to be in layout units still.
    return next.RightToLeft ? last.Rect.left == next.Rect.right : last.Rect.right == next.Rect.left;
}

// The added spacing of a run (sum of its clusters' spacing) and its width,
// layout units; kept beside the draw runs while their rows are built.
struct CRunSpacing {
    long long spacing = 0;
    long long width = 0;
};

// Added spacing relative to the width without it: a width of 110 that includes 10 of spacing gives
// 10 / 100 = 0.1. A run that consists of nothing but spacing, or has no width, gives 0 instead of
// a division by zero.
double spacingRatio(const CRunSpacing& sums)
{
    const long long rest = sums.width - sums.spacing;
    return rest == 0 ? 0.0 : static_cast<double>(sums.spacing) / static_cast<double>(rest);
}

} // namespace

// The result lies inside the reference only if the reference already has the exchanged size, as
// LayoutReference builds it. SetRegion and GetOccupiedRegion pass the box from before the turn, so
// their results can fall outside it and have to be moved back to the origin.
CPoint MapTextPoint(int orientation, const CRect& reference, const CPoint& point)
{
    const int dx = point.x - reference.left;
    const int dy = point.y - reference.top;
    switch (orientation) {
    case TO_LeftToRight:
        return point;
    case TO_BottomToTop:
        return CPoint(reference.left + dy, reference.bottom - dx);
    case TO_TopToBottom:
        return CPoint(reference.right - dy, reference.top + dx);
    default:
        KV_INTERNAL_ERROR();
    }
}

CRect MapTextRect(int orientation, const CRect& reference, const CRect& rect)
{
    const CPoint a = MapTextPoint(orientation, reference, CPoint(rect.left, rect.top));
    const CPoint b = MapTextPoint(orientation, reference, CPoint(rect.right, rect.bottom));
    CRect mapped(a.x, a.y, b.x, b.y);
    // A quarter turn reverses one axis, so the mapped corners are no longer top-left and
    // bottom-right. With reference (0, 0, 40, 100) and orientation 1, the rectangle (0, 0, 30, 10)
    // maps to the corners (0, 100) and (10, 70), which become (0, 70, 10, 100).
    mapped.NormalizeRect();
    return mapped;
}

CSize MapTextSize(int orientation, const CSize& size)
{
    switch (orientation) {
    case TO_LeftToRight:
        return size;
    case TO_BottomToTop:
    case TO_TopToBottom:
        return CSize(size.cy, size.cx);
    default:
        KV_INTERNAL_ERROR();
    }
}

// A null run fails the cast and so the assertion too. The result is a plain pointer to the format
// the run holds, so the run must outlive its use unless the caller takes a reference of its own.
CCharFormatInfoImpl* GetDrawRunFormat(const CDrawRun* run)
{
    const auto* own = dynamic_cast<const CTextDrawRun*>(run);
    KV_ASSERT(own != nullptr);
    return own->Format.Ptr();
}

CTextDrawer::CTextDrawer(int resolution, CFormatedText* formatedText) : text(formatedText)
{
    KV_ASSERT(formatedText != nullptr && resolution > 0);
    KV_ASSERT(screen.GetSafeHdc() != nullptr);
    // Layout units per page unit, for example 96 / 300 for a 300 dpi page. The vertical resolution
    // serves both axes, so text keeps its proportions. The screen context has to exist before this
    // line and before the layout is created on it.
    scale = KV::rational::make(GetDeviceCaps(screen, LOGPIXELSY), resolution);
    layout = new CFormedText(screen, formatedText);
}

CTextDrawer::~CTextDrawer()
{
    region.FreeBuffer();
    // The layout listens to the text and measures on the screen context: it
    // goes first.
    layout = nullptr;
    text = nullptr;
}

int CTextDrawer::GetOrientation() const
{
    KV_ASSERT(text != nullptr);
    return text->GetTextFormatValues().GetOrientation();
}

// At 96 / 300 the page value 101 gives 9696 / 300 = 32.32, rounded to 32. The product is formed in
// 64 bits, so large coordinates do not overflow before the division.
int CTextDrawer::PageToLayout(int value) const
{
    return KV::RoundedDiv(static_cast<long long>(value) * scale.Numerator(), scale.Denominator());
}

CRect CTextDrawer::LayoutToPage(const CRect& rect) const
{
    if (scale.Numerator() == 0) {
        return CRect();
    }
    auto convert = [this](int value) {
        return KV::RoundedDiv(static_cast<long long>(value) * scale.Denominator(), scale.Numerator());
    };
    const int left = convert(rect.left);
    const int top = convert(rect.top);
    // The right and bottom edges come from the converted size, not from converting the edges. At
    // 96 / 300 the span 3..4 becomes 9..12, while the next span 4..5 starts at 13: rectangles that
    // touch in layout units may no longer touch on the page. Any test for touching must therefore
    // run before this conversion.
    return CRect(left, top, left + convert(rect.Width()), top + convert(rect.Height()));
}

void CTextDrawer::SetRegion(const CRegion& newRegion)
{
    CRegion turned;
    const int orientation = GetOrientation();
    // One reference for all rectangles keeps their places relative to each other through the turn.
    // For orientation 1 a region of 40 by 100 at the origin turns into (0, 60, 100, 100), and
    // moveToOrigin makes that (0, 0, 100, 40).
    const CRect reference = GetRegionBoundingRect(newRegion);
    for (const CRect& rect : newRegion) {
        turned.Add(MapTextRect(orientation, reference, rect));
    }
    moveToOrigin(turned);
    region = turned;
    GiveRegionToLayout();
}

// The drawer and the layout must hold the same text: orientation and character colours are read
// from the drawer's pointer, rows and runs from the layout.
void CTextDrawer::SetText(CFormatedText* newText)
{
    KV_ASSERT(newText != nullptr);
    text = newText;
    layout->SetText(newText);
    GiveRegionToLayout();
}

// Each edge is converted by itself, unlike in LayoutToPage, so rectangles that share an edge on
// the page share it in the layout as well and no gap or overlap appears between them. The
// page-unit region is kept, so repeated calls do not add up rounding errors.
void CTextDrawer::GiveRegionToLayout()
{
    CRegion converted;
    for (const CRect& rect : region) {
        converted.Add(CRect(PageToLayout(rect.left), PageToLayout(rect.top), PageToLayout(rect.right),
            PageToLayout(rect.bottom)));
    }
    layout->SetRegion(converted);
}

void CTextDrawer::GetOccupiedRegion(CRegion& occupied)
{
    occupied.DeleteAll();
    // The layout still places an empty row when it has no room at all; a
    // text without a region occupies nothing.
    if (region.IsEmpty()) {
        return;
    }
    CRegion rows;
    layout->GetOccupiedRegion(rows);
    for (const CRect& rect : rows) {
        occupied.Add(LayoutToPage(rect));
    }
    // Only the extent counts here: rows of 50 by 10 and 30 by 10, one below the other, give (0, 0,
    // 50, 20). With several rectangles the rows stay separate, so the shape of the region remains
    // visible in the answer.
    if (region.Size() <= 1) {
        const CRect box = GetRegionBoundingRect(occupied);
        occupied = RegionFromRect(CRect(0, 0, box.Width(), box.Height()));
    }
    const int orientation = GetOrientation();
    const CRect reference = GetRegionBoundingRect(occupied);
    for (CRect& rect : occupied) {
        rect = MapTextRect(orientation, reference, rect);
    }
    moveToOrigin(occupied);
}

// The size is exchanged beforehand so that turned rectangles land inside the reference: a layout
// box of 100 by 40 gives (0, 0, 40, 100) for orientations 1 and 2.
CRect CTextDrawer::LayoutReference(int orientation) const
{
    const CRect box = GetRegionBoundingRect(layout->GetRegion());
    const CSize size = MapTextSize(orientation, CSize(box.Width(), box.Height()));
    return CRect(0, 0, size.cx, size.cy);
}

// Moving and turning are done in layout units and the conversion comes last, so each value is
// rounded once.
CRect CTextDrawer::LayoutRectToPage(const CRect& rect, const CPoint& corner, int orientation, const CRect& reference) const
{
    CRect moved = rect;
    moved.OffsetRect(corner);
    return LayoutToPage(MapTextRect(orientation, reference, moved));
}

void CTextDrawer::GetClusterRects(KV::CArray<CTextPiece>& pieces, bool perCluster)
{
    pieces.DeleteAll();
    for (const CPtr<CFormedPargraph>& paragraph : layout->GetParagraphs()) {
        KV_ASSERT(paragraph != nullptr);
        for (const CFormatRow* row = paragraph->GetRows().GetFirst(); row != nullptr; row = row->GetNext()) {
            // Marks where the row's pieces begin, so that the first run of a row is not joined to
            // the last piece of the row above.
            const int rowStart = pieces.Size();
            for (const CFormatRun* run = row->GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
                CTextPiece piece;
                // Made once per run; in the per-cluster case every piece of the run starts from
                // this one.
                piece.Format = copyRunFormat(*run);
                piece.RightToLeft = run->IsRightToLeft();
                if (perCluster) {
                    for (const CFormatCluster* c = run->GetClusters().GetFirst(); c != nullptr; c = c->GetNext()) {
                        CTextPiece own = piece;
                        own.Text = ClusterChars(*run, *c);
                        own.Rect = InkBox(*row, *run, *c);
                        pieces.Add(own);
                    }
                    continue;
                }
                if (run->GetClusters().IsEmpty()) {
                    continue;
                }
                piece.Text = run->GetText();
                piece.Rect = RunBox(*row, *run);
                if (pieces.Size() > rowStart && continuesPiece(pieces[pieces.Size() - 1], piece)) {
                    CTextPiece& last = pieces[pieces.Size() - 1];
                    last.Text += piece.Text;
                    // The bottoms are equal here, so the union widens the piece and raises its top
                    // to the greater ascent.
                    last.Rect.UnionRect(last.Rect, piece.Rect);
                } else {
                    pieces.Add(piece);
                }
            }
        }
    }
    const int orientation = GetOrientation();
    const CRect reference = LayoutReference(orientation);
    const CRect box = GetRegionBoundingRect(layout->GetRegion());
    // Converted only after all joining is done, since rounding to the page can part edges that
    // touch in the layout.
    for (CTextPiece& piece : pieces) {
        piece.Rect = LayoutRectToPage(piece.Rect, CPoint(box.left, box.top), orientation, reference);
    }
}

// Works in two passes per row. The first builds the runs in layout units and joins neighbours; the
// second, once the runs are final, computes their spacing ratios and converts them to the page.
void CTextDrawer::GetDrawRows(KV::CList<CDrawRow>& rows)
{
    rows.DeleteAll();
    const int orientation = GetOrientation();
    const CRect reference = LayoutReference(orientation);
    const CRect box = GetRegionBoundingRect(layout->GetRegion());
    for (const CPtr<CFormedPargraph>& paragraph : layout->GetParagraphs()) {
        KV_ASSERT(paragraph != nullptr);
        for (const CFormatRow* row = paragraph->GetRows().GetFirst(); row != nullptr; row = row->GetNext()) {
            auto* drawRow = new CDrawRow;
            // The row enters the list before it is filled, so a row without any clusters still
            // appears, with no runs.
            rows.AddTail(drawRow);
            std::unordered_map<CDrawRun*, CRunSpacing> spacing;
            for (const CFormatRun* run = row->GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
                if (run->GetClusters().IsEmpty()) {
                    continue;
                }
                auto* drawRun = new CTextDrawRun;
                drawRun->Text = run->GetText();
                drawRun->Rect = RunBox(*row, *run);
                drawRun->Format = copyRunFormat(*run);
                drawRun->RightToLeft = run->IsRightToLeft();
                drawRun->LaidRightToLeft = run->IsRightToLeft();
                drawRun->LogicalStart = run->GetStart();
                CRunSpacing sums;
                sums.width = run->GetWidth();
                // Turned text is exported without glyphs, because their positions are described
                // along an upright row. The glyph font and em size then keep their initial values,
                // which the comparison below sees as equal.
                const bool glyphs = orientation == TO_LeftToRight && describeGlyphFont(*run, *drawRun);
                for (const CFormatCluster* c = run->GetClusters().GetFirst(); c != nullptr; c = c->GetNext()) {
                    auto* cluster = new CDrawCluster;
                    cluster->Text = ClusterChars(*run, *c);
                    cluster->Typed = cluster->Text;
                    if (glyphs) {
                        describeGlyphs(*row, *c, *cluster);
                    }
                    drawRun->Clusters.AddTail(cluster);
                    sums.spacing += c->GetSpacing();
                }
                // Has to come before the join below, which may delete drawRun.
                drawRow->Text += drawRun->Text;
                auto* last = static_cast<CTextDrawRun*>(drawRow->Runs.GetLast());
                // Runs whose glyphs are of different faces (a script the
                // format's face lacks) stay apart.
                if (last != nullptr && !last->RightToLeft && !drawRun->RightToLeft &&
                    last->Rect.bottom == drawRun->Rect.bottom && last->Rect.right == drawRun->Rect.left &&
                    sameFormat(*last->Format, *drawRun->Format) &&
                    std::equal(std::begin(last->GlyphFont.lfFaceName), std::end(last->GlyphFont.lfFaceName),
                        std::begin(drawRun->GlyphFont.lfFaceName)) &&
                    last->EmSize == drawRun->EmSize) {
                    last->Text += drawRun->Text;
                    last->Rect.UnionRect(last->Rect, drawRun->Rect);
                    // Each cluster is detached before it joins the other list, so deleting the
                    // emptied run afterwards does not touch it.
                    while (CDrawCluster* moved = drawRun->Clusters.GetFirst()) {
                        drawRun->Clusters.Detach(moved);
                        last->Clusters.AddTail(moved);
                    }
                    // Sums are kept instead of ratios because ratios cannot be added. A run of
                    // width 110 with 10 of spacing joined to one of width 100 without any gives 10
                    // / 200 = 0.05.
                    spacing[last].spacing += sums.spacing;
                    spacing[last].width += sums.width;
                    delete drawRun;
                } else {
                    drawRow->Runs.AddTail(drawRun);
                    spacing[drawRun] = sums;
                }
            }
            for (CDrawRun* run = drawRow->Runs.GetFirst(); run != nullptr; run = run->GetNext()) {
                run->AddedSpacingRatio = spacingRatio(spacing[run]);
                // The glyphs from the run's left edge and its bottom (its
                // first cluster's baseline), in page units.
                for (CDrawCluster* c = run->Clusters.GetFirst(); c != nullptr; c = c->GetNext()) {
                    if (c->Glyphs.empty()) {
                        continue;
                    }
                    for (CDrawGlyph& glyph : c->Glyphs) {
                        // Measured from the left edge of the joined run, not of the run the glyph
                        // came from. At 96 / 300, a glyph at 46 in a run starting at 40 gets 6 ×
                        // 3.125 = 18.75.
                        glyph.X = LayoutToPageReal(glyph.X - run->Rect.left);
                        glyph.Rise = LayoutToPageReal(glyph.Rise);
                    }
                    // Becomes the height of the cluster's baseline above the run's bottom: 0 for
                    // the first cluster, positive for one placed higher.
                    c->Baseline = LayoutToPageReal(run->Rect.bottom - c->Baseline);
                }
                run->EmSize = LayoutToPageReal(run->EmSize);
                // Must follow the glyph loop, which still needs the rectangle in layout units.
                run->Rect = LayoutRectToPage(run->Rect, CPoint(box.left, box.top), orientation, reference);
            }
        }
    }
}

// Each failing test returns before described is written, so a refused run keeps its initial glyph
// font and em size.
bool CTextDrawer::describeGlyphFont(const CFormatRun& run, CDrawRun& described)
{
    const CCachedFont* cached = run.GetFont();
    CFormatedTextFontsHolder* fonts = layout->GetFontsHolder();
    if (cached == nullptr || fonts == nullptr) {
        return false;
    }
    LOGFONTW log = fonts->GetLogFont(run.GetFirstChar());
    // A height that is not the em's (a cell height) says nothing of the
    // glyphs' size: such a run is given without its glyphs.
    if (log.lfHeight >= 0) {
        return false;
    }
    const KV::CUnicodeString& face = cached->GetFallbackFace();
    if (!face.IsEmpty()) {
        // Clearing first ends the name with a zero, as at most LF_FACESIZE - 1 characters are
        // copied. It also matters to GetDrawRows, which compares the whole array, including what
        // follows the name.
        std::fill(std::begin(log.lfFaceName), std::end(log.lfFaceName), WCHAR{0});
        const int length = std::min(face.Length(), LF_FACESIZE - 1);
        std::copy(face.Ptr(), face.Ptr() + length, log.lfFaceName);
    }
    described.GlyphFont = log;
    described.EmSize = -log.lfHeight; // layout units until the row is finished
    return true;
}

void CTextDrawer::describeGlyphs(const CFormatRow& row, const CFormatCluster& cluster, CDrawCluster& described)
{
    // In layout units until the row is finished: x across the row, rises
    // from the cluster's baseline, which is kept as the row's y.
    int pen = Left(row, cluster);
    const int count = cluster.GetGlyphs().Size();
    described.Glyphs.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // A cluster may come with fewer offsets than glyphs; the rest count as zero. Advances have
        // no such fallback: one is needed for every glyph.
        const GOFFSET offset = cluster.GetOffsets().Size() > i ? cluster.GetOffsets()[i] : GOFFSET{0, 0};
        CDrawGlyph glyph;
        glyph.Index = cluster.GetGlyphs()[i];
        glyph.X = pen + offset.du;
        glyph.Rise = offset.dv;
        described.Glyphs.push_back(glyph);
        // The offset shifts just its own glyph and does not move the pen. From 20, with advances 8
        // and 5, the glyphs start at 20 and 28 plus their own offsets.
        pen += cluster.GetAdvances()[i];
    }
    described.Baseline = Baseline(row, cluster);
}

// Keeps fractions so that glyph positions do not collect rounding errors: at 96 / 300, 16 gives
// exactly 50 and 6 gives 18.75. A zero scale gives 0, like the empty rectangle of LayoutToPage.
double CTextDrawer::LayoutToPageReal(double value) const
{
    return scale.Numerator() == 0 ? 0.0 : value * scale.Denominator() / scale.Numerator();
}

// The position counts within the paragraph, and both indexes must be in range. The colour is set
// even when drawText is false. The background colour is left as the caller preset it, which has no
// effect as no fill is requested.
void CTextDrawer::GetCharDrawAttributes(HDC dc, int paragraph, int position, COLORREF& textColour, bool& fillBackground,
    bool& drawText, COLORREF& backgroundColour, int& rasterOperation)
{
    const CFormatedParagraphs& paragraphs = text->GetParagraphs();
    KV_ASSERT(paragraph >= 0 && paragraph < paragraphs.Size());
    const CFormatedChars& chars = paragraphs[paragraph]->GetChars();
    KV_ASSERT(position >= 0 && position < chars.Size());
    const CColorInfo* colour = chars[position]->GetCharFormat()->GetColor();
    fillBackground = false;
    rasterOperation = R2_COPYPEN;
    drawText = colour->IsVisible();
    textColour = colour->GetDrawColor(dc);
    (void)backgroundColour;
}

// With false the colour stays unset, so a caller must not read it.
bool CTextDrawer::GetBackgroundColor(HDC, COLORREF&)
{
    return false;
}
