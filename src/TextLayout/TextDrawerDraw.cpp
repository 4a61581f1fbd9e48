// Drawing the laid-out text of a text drawer onto a device context: direct or
// composed off screen, clipped, coloured cluster by cluster through the
// callback, with cell backgrounds, underline and strike-out, turned for
// vertical text. Positions and advances are converted from the screen layout;
// the text is never laid out again for drawing.
#include "TextLayout/GdiCustomiser.h"
#include "TextLayout/TextDrawer.h"
#include "TextLayout/TextDrawerGeometry.h"

#include "Shared/GDITools.h"

#include "kv/Errors.h"

#include "win/GdiQt.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using KV::CPoint;
using KV::CPtr;
using KV::CRect;
using KV::CSize;
using namespace TextDrawerGeometry;

namespace {

// Page to device: round(v × numerator / denominator).
int scalePage(int value, int numerator, int denominator)
{
    return KV::RoundedDiv(static_cast<long long>(value) * numerator, denominator);
}

// Limits dc's clip region, through the customizer, to the union of the
// rectangles (logical units of dc, moved by its viewport origin into device
// units).
void clipToRegion(HDC dc, const CRegion& rects, CDCCustomizer& customizer)
{
    POINT viewport{0, 0};
    if (!GetViewportOrgEx(dc, &viewport)) {
        viewport = POINT{0, 0};
    }
    WEX::CRgn united;
    if (!united.CreateRectRgn(0, 0, 0, 0)) {
        throw KV::CMemoryException();
    }
    for (const CRect& rect : rects) {
        WEX::CRgn part;
        if (!part.CreateRectRgn(rect.left + viewport.x, rect.top + viewport.y, rect.right + viewport.x,
                rect.bottom + viewport.y)) {
            throw KV::CMemoryException();
        }
        united.CombineRgn(united, part, RGN_OR);
    }
    customizer.IntersectClipRegion(united);
}

void fillSolid(HDC dc, const CRect& rect, COLORREF colour)
{
    WEX::CBrush brush(colour);
    FillRect(dc, &rect, brush);
}

// The error of a failed glyph output.
void checkTextOut(HRESULT result)
{
    if (SUCCEEDED(result)) {
        return;
    }
    if (result == E_OUTOFMEMORY) {
        throw KV::CMemoryException();
    }
    KV::GenerateCheckHRESULT(result);
}

} // namespace

// One call of Draw onto one device context: the conversion from layout to
// device units, the reference rectangle of the orientation, the callback.
class CTextDrawer::CDrawPass {
public:
    CDrawPass(CTextDrawer& drawer, ITextDrawCallback& callback, int fontNumerator, int fontDenominator,
        int scaleNumerator, int scaleDenominator);

    // Fills the rectangles' bounding box with the callback's background
    // colour, if it answers one.
    void FillBackground(HDC dc, const CRegion& rects);
    // Draws the paragraphs with the layout's origin at origin (device units of dc).
    void DrawLaidOutText(HDC dc, const CPoint& origin, const CRegion& rects, bool direct);

private:
    // Layout to device units.
    int K(int value) const { return KV::RoundedDiv(static_cast<long long>(value) * k.Numerator(), k.Denominator()); }
    CRect K(const CRect& rect) const
    {
        const int left = K(rect.left);
        const int top = K(rect.top);
        return CRect(left, top, left + K(rect.Width()), top + K(rect.Height()));
    }
    CRect Map(const CRect& rect) const { return MapTextRect(orientation, deviceReference, rect); }

    // Whether drawing the row can touch the box (device units of dc; origin
    // is where the layout's origin lies): off the device every cluster is
    // clipped to its row, cell backgrounds reach the next row's top and
    // lines lie near the baseline, so a band of the row widened by its
    // height on every side holds all of it. A repaint of a part of a long
    // text then costs the rows it shows.
    bool RowReaches(const CFormatRow& row, const CPoint& origin, const CRect& box) const;
    void DrawRow(HDC dc, int paragraph, const CFormatRow& row, bool direct);
    // The glyphs of neighbouring clusters of one run gathered for one output.
    struct CGlyphRun {
        const CFormatRun* run = nullptr;
        COLORREF colour = 0;
        CPoint at;
        int end = 0; // where the last glyph's advance ends (device x)
        bool offsetsGiven = false;
        std::vector<WORD> glyphs;
        std::vector<int> advances;
        std::vector<GOFFSET> offsets;
    };
    // Where the cluster's glyphs start (device units of dc, top-left of the text).
    CPoint ClusterOrigin(HDC dc, CFormatedTextFontsHolder& fonts, const CFormatRow& row, const CFormatRun& run,
        const CFormatCluster& cluster) const;
    void DrawCluster(HDC dc, CFormatedTextFontsHolder& fonts, const CFormatRow& row, const CFormatRun& run,
        const CFormatCluster& cluster, COLORREF colour, bool direct);
    // Direct output: whether a cluster of the run drawn in the colour with
    // the raster operation may go out with its neighbours in one glyph run.
    bool Joinable(CFormatedTextFontsHolder& fonts, const CFormatRun& run, int rasterOperation) const;
    // Adds the cluster to the gathered glyphs, after putting out what was
    // gathered if the cluster does not continue it.
    void Gather(HDC dc, CFormatedTextFontsHolder& fonts, CGlyphRun& gathered, const CFormatRow& row,
        const CFormatRun& run, const CFormatCluster& cluster, COLORREF colour);
    void PutOut(HDC dc, CFormatedTextFontsHolder& fonts, CGlyphRun& gathered);
    void DrawLines(HDC dc, CFormatedTextFontsHolder& fonts, const CFormatRow& row, const CFormatRun& run,
        const CFormatCluster& cluster, COLORREF colour);

    // The ascent of the font last measured in ClusterOrigin: the clusters of
    // a run share their font, and the fonts live for one row (DrawRow
    // forgets it).
    mutable const WEX::CFont* measuredFont = nullptr;
    mutable int measuredAscent = 0;
    // A cluster's advances and offsets in device units, kept for the next
    // cluster rather than allocated for each.
    std::vector<int> advances;
    std::vector<GOFFSET> offsets;

    CTextDrawer& drawer;
    ITextDrawCallback& callback;
    int fontNumerator;
    int fontDenominator;
    int orientation;
    KV::rational k;
    CRect deviceReference;
};

CTextDrawer::CDrawPass::CDrawPass(CTextDrawer& drawer, ITextDrawCallback& callback, int fontNumerator,
    int fontDenominator, int scaleNumerator, int scaleDenominator)
    : drawer(drawer), callback(callback), fontNumerator(fontNumerator), fontDenominator(fontDenominator),
      orientation(drawer.GetOrientation())
{
    KV_ASSERT(fontNumerator != 0 && scaleNumerator != 0);
    // k = (scale numerator × R) / (scale denominator × D), R / D being the inverse of the drawer's scale.
    k = KV::rational::make(static_cast<long long>(scaleNumerator) * drawer.scale.Denominator(),
        static_cast<long long>(scaleDenominator) * drawer.scale.Numerator());
    deviceReference = K(drawer.LayoutReference(orientation));
}

void CTextDrawer::CDrawPass::FillBackground(HDC dc, const CRegion& rects)
{
    COLORREF colour = 0;
    if (!callback.GetBackgroundColor(dc, colour)) {
        return;
    }
    CDCCustomizer customizer(dc);
    clipToRegion(dc, rects, customizer);
    fillSolid(dc, GetRegionBoundingRect(rects), colour);
}

void CTextDrawer::CDrawPass::DrawLaidOutText(HDC dc, const CPoint& origin, const CRegion& rects, bool direct)
{
    CDCCustomizer customizer(dc);
    clipToRegion(dc, rects, customizer);
    customizer.OffsetViewportOrg(origin.x, origin.y);
    customizer.SetBkMode(TRANSPARENT);
    customizer.SetTextAlign(TA_LEFT);
    customizer.SetTextColor(GetTextColor(dc));
    customizer.SetBkColor(GetBkColor(dc));
    const CFormedPargraphs& paragraphs = drawer.layout->GetParagraphs();
    const CRect box = GetRegionBoundingRect(rects);
    for (int i = 0; i < paragraphs.Size(); ++i) {
        KV_ASSERT(paragraphs[i] != nullptr);
        for (const CFormatRow* row = paragraphs[i]->GetRows().GetFirst(); row != nullptr; row = row->GetNext()) {
            if (direct || RowReaches(*row, origin, box)) {
                DrawRow(dc, i, *row, direct);
            }
        }
    }
}

bool CTextDrawer::CDrawPass::RowReaches(const CFormatRow& row, const CPoint& origin, const CRect& box) const
{
    const long long margin = std::max(row.GetHeight(), 1);
    long long bottom = static_cast<long long>(row.GetY()) + row.GetHeight();
    if (const CFormatRow* next = row.GetNext()) {
        bottom = std::max<long long>(bottom, next->GetY());
    }
    const long long left = static_cast<long long>(row.GetX()) - margin;
    const long long top = static_cast<long long>(row.GetY()) - margin;
    const long long right = static_cast<long long>(row.GetX()) + row.GetWidth() + margin;
    bottom += margin;
    // Far out, the conversion to device units could overflow: such a row is
    // drawn as before.
    constexpr long long far = 1LL << 20;
    if (left < -far || top < -far || right > far || bottom > far) {
        return true;
    }
    CRect device = Map(K(CRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right),
        static_cast<int>(bottom))));
    device.NormalizeRect();
    device.OffsetRect(origin.x, origin.y);
    CRect common;
    return common.IntersectRect(device, box);
}

void CTextDrawer::CDrawPass::DrawRow(HDC dc, int paragraph, const CFormatRow& row, bool direct)
{
    // Fonts live for one row of one drawing.
    CFormatedTextFontsHolder fonts(dc, fontNumerator, fontDenominator, orientation);
    measuredFont = nullptr;
    const CFormatRow* nextRow = row.GetNext();
    // On a printer each output of glyphs costs the page a saved state, a
    // font and a position: the clusters of a run that follow one another
    // left to right in one colour go out together, each glyph where it
    // would stand alone.
    CGlyphRun gathered;
    for (const CFormatRun* run = row.GetRuns().GetFirst(); run != nullptr; run = run->GetNext()) {
        for (const CFormatCluster* c = run->GetClusters().GetFirst(); c != nullptr; c = c->GetNext()) {
            COLORREF textColour = 0;
            COLORREF backgroundColour = 0xFFFFFF;
            int rasterOperation = R2_COPYPEN;
            bool fillBackground = false;
            bool drawText = false;
            callback.GetCharDrawAttributes(dc, paragraph, c->GetPosition(), textColour, fillBackground, drawText,
                backgroundColour, rasterOperation);
            if (direct && drawText && !fillBackground && Joinable(fonts, *run, rasterOperation)) {
                Gather(dc, fonts, gathered, row, *run, *c, textColour);
                continue;
            }
            PutOut(dc, fonts, gathered);
            if (fillBackground) {
                // Up to the next cluster and the next row, so that neighbouring cells leave no gap.
                CRect cell = K(Cell(row, *c));
                if (const CFormatCluster* next = c->GetNext()) {
                    cell.right = K(Left(row, *next));
                }
                if (nextRow != nullptr) {
                    cell.bottom = K(nextRow->GetY());
                }
                fillSolid(dc, Map(cell), backgroundColour);
            }
            if (drawText) {
                const int previous = SetROP2(dc, rasterOperation);
                DrawCluster(dc, fonts, row, *run, *c, textColour, direct);
                DrawLines(dc, fonts, row, *run, *c, textColour);
                SetROP2(dc, previous);
            }
        }
    }
    PutOut(dc, fonts, gathered);
}

bool CTextDrawer::CDrawPass::Joinable(CFormatedTextFontsHolder& fonts, const CFormatRun& run, int rasterOperation) const
{
    // Turned text, underlined or struck-out text (its lines are drawn
    // between the clusters) and other raster operations go cluster by
    // cluster; so do stretched faces, whose glyphs are filled as outlines.
    if (orientation != 0 || rasterOperation != R2_COPYPEN) {
        return false;
    }
    const CFormatedChar* first = run.GetFirstChar();
    const CCharFormatInfoImpl* format = first->GetCharFormat();
    return !IsFontUnderline(format) && !IsFontStrikeOut(format) && fonts.GetLogFont(first).lfWidth == 0;
}

void CTextDrawer::CDrawPass::Gather(HDC dc, CFormatedTextFontsHolder& fonts, CGlyphRun& gathered,
    const CFormatRow& row, const CFormatRun& run, const CFormatCluster& cluster, COLORREF colour)
{
    const int count = cluster.GetGlyphs().Size();
    if (count == 0) {
        return;
    }
    const CPoint at = ClusterOrigin(dc, fonts, row, run, cluster);
    if (!gathered.glyphs.empty() &&
        (gathered.run != &run || gathered.colour != colour || gathered.at.y != at.y || at.x < gathered.at.x)) {
        PutOut(dc, fonts, gathered);
    }
    if (gathered.glyphs.empty()) {
        gathered.run = &run;
        gathered.colour = colour;
        gathered.at = at;
        gathered.end = at.x;
    } else {
        // The last glyph's advance reaches this cluster's own origin.
        gathered.advances.back() += at.x - gathered.end;
        gathered.end = at.x;
    }
    const bool offsetsGiven = cluster.GetOffsets().Size() > 0;
    if (offsetsGiven && !gathered.offsetsGiven) {
        gathered.offsets.assign(gathered.glyphs.size(), GOFFSET{0, 0});
        gathered.offsetsGiven = true;
    }
    for (int i = 0; i < count; ++i) {
        const int advance = K(cluster.GetAdvances()[i]);
        gathered.glyphs.push_back(cluster.GetGlyphs()[i]);
        gathered.advances.push_back(advance);
        gathered.end += advance;
        if (gathered.offsetsGiven) {
            gathered.offsets.push_back(cluster.GetOffsets().Size() > i
                    ? GOFFSET{K(cluster.GetOffsets()[i].du), K(cluster.GetOffsets()[i].dv)}
                    : GOFFSET{0, 0});
        }
    }
}

void CTextDrawer::CDrawPass::PutOut(HDC dc, CFormatedTextFontsHolder& fonts, CGlyphRun& gathered)
{
    if (gathered.glyphs.empty()) {
        return;
    }
    const CFormatRun& run = *gathered.run;
    CCachedFont* cached = run.GetFont();
    KV_ASSERT(cached != nullptr);
    WEX::CGdiObjectSwitcher font(dc, *fonts.GetFont(run.GetFirstChar(), cached->GetFallbackFace()));
    const COLORREF previousColour = SetTextColor(dc, gathered.colour);
    const int previousOperation = SetROP2(dc, R2_COPYPEN);
    const HRESULT result = ScriptTextOut(dc, cached->GetScriptCache(), gathered.at.x, gathered.at.y, 0, nullptr,
        &run.GetAnalysis(), nullptr, 0, gathered.glyphs.data(), static_cast<int>(gathered.glyphs.size()),
        gathered.advances.data(), nullptr, gathered.offsetsGiven ? gathered.offsets.data() : nullptr);
    SetROP2(dc, previousOperation);
    SetTextColor(dc, previousColour);
    gathered.glyphs.clear();
    gathered.advances.clear();
    gathered.offsets.clear();
    gathered.offsetsGiven = false;
    checkTextOut(result);
}

CPoint CTextDrawer::CDrawPass::ClusterOrigin(HDC dc, CFormatedTextFontsHolder& fonts, const CFormatRow& row,
    const CFormatRun& run, const CFormatCluster& cluster) const
{
    CCachedFont* cached = run.GetFont();
    KV_ASSERT(cached != nullptr);
    WEX::CFont* font = fonts.GetFont(run.GetFirstChar(), cached->GetFallbackFace());
    if (font != measuredFont) {
        WEX::CGdiObjectSwitcher selected(dc, *font);
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        measuredFont = font;
        measuredAscent = metrics.tmAscent;
    }
    // The text is drawn from its top-left corner.
    return MapTextPoint(orientation, deviceReference,
        CPoint(K(Left(row, cluster)), K(Baseline(row, cluster)) - measuredAscent));
}

void CTextDrawer::CDrawPass::DrawCluster(HDC dc, CFormatedTextFontsHolder& fonts, const CFormatRow& row,
    const CFormatRun& run, const CFormatCluster& cluster, COLORREF colour, bool direct)
{
    const int count = cluster.GetGlyphs().Size();
    if (count == 0) {
        return;
    }
    CCachedFont* cached = run.GetFont();
    KV_ASSERT(cached != nullptr);
    // The glyphs are the face's the run was shaped with: a fallback face for
    // a script the format's face lacks.
    WEX::CGdiObjectSwitcher font(dc, *fonts.GetFont(run.GetFirstChar(), cached->GetFallbackFace()));
    const COLORREF previousColour = SetTextColor(dc, colour);
    const int left = Left(row, cluster);
    const CPoint at = ClusterOrigin(dc, fonts, row, run, cluster);
    const CRect clip = Map(K(CRect(left, row.GetY(), row.GetX() + row.GetWidth(), row.GetY() + row.GetHeight())));
    advances.assign(static_cast<std::size_t>(count), 0);
    offsets.assign(static_cast<std::size_t>(count), GOFFSET{0, 0});
    for (int i = 0; i < count; ++i) {
        advances[static_cast<std::size_t>(i)] = K(cluster.GetAdvances()[i]);
        if (cluster.GetOffsets().Size() > i) {
            offsets[static_cast<std::size_t>(i)] = GOFFSET{K(cluster.GetOffsets()[i].du), K(cluster.GetOffsets()[i].dv)};
        }
    }
    // Direct output (printers) is not clipped to the row: the device clips.
    const HRESULT result = ScriptTextOut(dc, cached->GetScriptCache(), at.x, at.y, direct ? 0 : ETO_CLIPPED,
        direct ? nullptr : &clip, &run.GetAnalysis(), nullptr, 0, cluster.GetGlyphs().GetPtr(), count, advances.data(),
        nullptr, cluster.GetOffsets().Size() > 0 ? offsets.data() : nullptr);
    SetTextColor(dc, previousColour);
    checkTextOut(result);
}

void CTextDrawer::CDrawPass::DrawLines(HDC dc, CFormatedTextFontsHolder& fonts, const CFormatRow& row,
    const CFormatRun& run, const CFormatCluster& cluster, COLORREF colour)
{
    const CFormatedChar* first = run.GetFirstChar();
    const CCharFormatInfoImpl* format = first->GetCharFormat();
    const bool underline = IsFontUnderline(format);
    const bool strikeOut = IsFontStrikeOut(format);
    if (!underline && !strikeOut) {
        return;
    }
    const int height = std::abs(static_cast<int>(fonts.GetLogFont(first).lfHeight));
    const int size = std::abs(PointsFromFontHeight(height, dc, 1, 1)) * GetDeviceCaps(dc, LOGPIXELSY) / 72;
    const int thickness = std::max(1, KV::Round(0.05 * size));
    const int left = K(Left(row, cluster));
    const CFormatCluster* next = cluster.GetNext();
    const int right = next != nullptr ? K(Left(row, *next)) : left + K(cluster.GetWidth());
    const int baseline = Baseline(row, cluster);
    if (underline) {
        const int top = K(baseline) + thickness;
        fillSolid(dc, Map(CRect(left, top, right, top + thickness)), colour);
    }
    if (strikeOut) {
        const int top = K(baseline - static_cast<int>(0.3 * run.GetAscent()));
        fillSolid(dc, Map(CRect(left, top, right, top + thickness)), colour);
    }
}

void CTextDrawer::Draw(const CPoint& origin, HDC dc, const CRegion& clip, bool direct, ITextDrawCallback* callback,
    int fontScaleNumerator, int fontScaleDenominator, int scaleNumerator, int scaleDenominator)
{
    KV_ASSERT(scaleDenominator > 0 && fontScaleDenominator > 0);
    const CPoint deviceOrigin(scalePage(origin.x, scaleNumerator, scaleDenominator),
        scalePage(origin.y, scaleNumerator, scaleDenominator));
    CRegion deviceClip;
    for (const CRect& rect : clip) {
        deviceClip.Add(CRect(scalePage(rect.left, scaleNumerator, scaleDenominator),
            scalePage(rect.top, scaleNumerator, scaleDenominator), scalePage(rect.right, scaleNumerator, scaleDenominator),
            scalePage(rect.bottom, scaleNumerator, scaleDenominator)));
    }
    CDrawPass pass(*this, callback != nullptr ? *callback : *this, fontScaleNumerator, fontScaleDenominator,
        scaleNumerator, scaleDenominator);
    if (direct) {
        pass.FillBackground(dc, deviceClip);
        pass.DrawLaidOutText(dc, deviceOrigin, deviceClip, true);
        return;
    }
    // Only what the device can show is composed: a text far taller than the
    // view (a static text of thousands of rows) would otherwise take a bitmap
    // of its whole extent on every paint.
    CRect box = GetRegionBoundingRect(deviceClip);
    RECT visible{};
    if (GetClipBox(dc, &visible) != RGN_ERROR) {
        box.IntersectRect(box, CRect(visible));
    }
    if (box.IsRectEmpty()) {
        return;
    }
    if (WinQt::DrawsLikeMemoryBitmap(dc)) {
        // A copy of an image drawn on and copied back holds the same pixels as
        // the image drawn on itself: the text goes straight onto it, clipped
        // to the part of the clip that was to be composed. Composing cost each
        // text a bitmap, two copies of its box and a painter for every cluster.
        CRegion within;
        for (const CRect& rect : deviceClip) {
            CRect part;
            if (part.IntersectRect(rect, box)) {
                within.Add(part);
            }
        }
        pass.FillBackground(dc, within);
        pass.DrawLaidOutText(dc, deviceOrigin, within, false);
        return;
    }
    // Composed over a copy of what dc shows, so untouched pixels stay as they were.
    WEX::CBitmap bitmap;
    WEX::CMemoryDC memory(dc);
    if (!bitmap.CreateCompatibleBitmap(dc, box.Width(), box.Height()) || memory.GetSafeHdc() == nullptr) {
        throw KV::CMemoryException();
    }
    WEX::CGdiObjectSwitcher selected(memory, bitmap);
    BitBlt(memory, 0, 0, box.Width(), box.Height(), dc, box.left, box.top, SRCCOPY);
    const CRegion whole = RegionFromRect(CRect(0, 0, box.Width(), box.Height()));
    pass.FillBackground(memory, whole);
    pass.DrawLaidOutText(memory, deviceOrigin - CPoint(box.left, box.top), whole, false);
    CDCCustomizer customizer(dc);
    clipToRegion(dc, deviceClip, customizer);
    BitBlt(dc, box.left, box.top, box.Width(), box.Height(), memory, 0, 0, SRCCOPY);
}
