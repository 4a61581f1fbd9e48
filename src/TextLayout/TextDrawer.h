#pragma once
// The text drawer: one formatted text placed into a region of a page. It
// answers which area the laid-out text occupies, draws it onto any device
// context (screen at any zoom, images, printers), and hands out the laid-out
// pieces with their character formats (for the PDF export and the geometry of
// entry fields).
//
// Three coordinate spaces meet here:
// - page coordinates: integer dots at the resolution R given to the
//   constructor; regions, occupied areas, pieces and draw rows are in them;
// - layout units: pixels of the screen (vertical resolution D, 96 dots per
//   inch here), in which the laid-out text (FormedText.h) is formed once;
// - device units: pixels of the device context drawn on.
// Conversions are exact rationals with 64-bit products, rounded once to the
// nearest integer, halves upward. A rectangle converted to the page keeps its
// width and height whatever its position.
//
// Orientation 1 (bottom to top) and 2 (top to bottom) turn the region into
// the layout's frame when it is set and turn every answer back.
//
// Drawing always shows the layout's own shaped glyphs, on screen, into images
// and on printers, so what is drawn is what was measured.
#include "TextLayout/FormedText.h"
#include "TextLayout/TextFormatInfoImpl.h"

#include "Form/BaseRegion.h"
#include "Shared/DrawRows.h"

#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/List.h"
#include "kv/Object.h"
#include "kv/Rational.h"
#include "kv/String.h"
#include "wex/Gdi.h"
#include "win/Windows.h"

// What the drawer asks its caller while it draws, cluster by cluster; an
// editing window answers its selection this way.
class ITextDrawCallback {
public:
    virtual ~ITextDrawCallback() = default;
    // Asked for every cluster drawn, with its paragraph index and the
    // paragraph position of its first character. The drawer presets black
    // text, a white background, R2_COPYPEN, no background fill and no text.
    virtual void GetCharDrawAttributes(HDC dc, int paragraph, int position, COLORREF& textColour, bool& fillBackground,
        bool& drawText, COLORREF& backgroundColour, int& rasterOperation) = 0;
    // True when the clip region is to be filled with colour before any text.
    virtual bool GetBackgroundColor(HDC dc, COLORREF& colour) = 0;
};

// A positioned piece of laid-out text, independent of the drawer: its own
// text and its own copy of the character format.
struct CTextPiece {
    KV::CUnicodeString Text;
    // Page coordinates.
    KV::CRect Rect;
    // A copy of the format of the first character of the piece's run, its
    // colour attached to the colour system of the source.
    KV::CPtr<CCharFormatInfoImpl> Format;
    bool RightToLeft = false;
};

// The runs the drawer puts into draw rows (Shared/DrawRows.h): a CDrawRun
// with its own copy of the run's character format, made as for CTextPiece.
class CTextDrawRun : public CDrawRun {
public:
    KV::CPtr<CCharFormatInfoImpl> Format;
};

// The format of a run of draw rows that the text drawer filled. A run of
// another origin is an internal error.
CCharFormatInfoImpl* GetDrawRunFormat(const CDrawRun* run);

class CTextDrawer : public virtual KV::IObject, public ITextDrawCallback {
public:
    // The text must not be null and the resolution (dots per inch) must be
    // positive (internal errors). The region is empty.
    CTextDrawer(int resolution, CFormatedText* text);
    ~CTextDrawer() override;
    CTextDrawer(const CTextDrawer&) = delete;
    CTextDrawer& operator=(const CTextDrawer&) = delete;

    // The region the text flows in, in page coordinates; used as if its
    // bounding box began at (0, 0) (Draw's origin places it).
    void SetRegion(const CRegion& region);
    // Another text (not null) in the same region.
    void SetText(CFormatedText* text);
    CFormatedText* GetText() const { return text.Ptr(); }
    // The text's orientation (0, 1 or 2).
    int GetOrientation() const;
    // The laid-out text as the drawer formed it.
    CFormedText* GetFormedText() const { return layout.Ptr(); }

    // The area the rows cover, in page units, moved so that its bounding box
    // starts at (0, 0); for a region of at most one rectangle the single
    // rectangle of the rows' extent. With orientation 1 or 2 width and height
    // are exchanged. The position of the text in the region is not kept.
    void GetOccupiedRegion(CRegion& occupied);

    // Draws the text with its region's top-left corner at origin (page), only
    // inside clip (page), onto dc. The font heights are multiplied by
    // fontScaleNumerator / fontScaleDenominator, page coordinates by
    // scaleNumerator / scaleDenominator to give device units (both numerators
    // non-zero: internal error otherwise). direct draws straight into dc
    // (printers); otherwise the text is composed in an off-screen copy of the
    // clip's bounding box and copied back in one transfer. callback null: the
    // drawer's own answers (the characters' colours in the colour mode).
    void Draw(const KV::CPoint& origin, HDC dc, const CRegion& clip, bool direct, ITextDrawCallback* callback,
        int fontScaleNumerator, int fontScaleDenominator, int scaleNumerator, int scaleDenominator);

    // The laid-out pieces in page coordinates: one per cluster (perCluster),
    // with its ink box, or one per run with its run box, where neighbouring
    // runs of one row with equal formats and direction that touch on one
    // baseline are joined. pieces is emptied first.
    void GetClusterRects(KV::CArray<CTextPiece>& pieces, bool perCluster);
    // The laid-out rows for export, runs from left to right (CTextDrawRun),
    // touching left-to-right runs of equal format on one baseline joined.
    // rows is emptied first.
    void GetDrawRows(KV::CList<CDrawRow>& rows);

    // The drawer's own answers: the character's colour as the colour mode
    // draws it, no text where the mode does not show the colour; no
    // background.
    void GetCharDrawAttributes(HDC dc, int paragraph, int position, COLORREF& textColour, bool& fillBackground,
        bool& drawText, COLORREF& backgroundColour, int& rasterOperation) override;
    bool GetBackgroundColor(HDC dc, COLORREF& colour) override;

    // Page to layout units, rounded: round(v × D / R).
    int PageToLayout(int value) const;
    // Layout to page units, unrounded: v × R / D.
    double LayoutToPageReal(double value) const;
    // A layout rectangle in page units: corner and size converted apart.
    KV::CRect LayoutToPage(const KV::CRect& rect) const;

private:
    class CDrawPass;

    void GiveRegionToLayout();
    // The draw run's glyph font and em from the run's font; false when the
    // run's glyphs cannot be given.
    bool describeGlyphFont(const CFormatRun& run, CDrawRun& described);
    // The cluster's glyphs at their places on the row (layout units).
    void describeGlyphs(const CFormatRow& row, const CFormatCluster& cluster, CDrawCluster& described);
    // The layout region's bounding box corner and the reference rectangle of
    // the layout turned back to the page's frame (layout units).
    KV::CRect LayoutReference(int orientation) const;
    // A layout rectangle moved by corner, turned back and converted to the page.
    KV::CRect LayoutRectToPage(const KV::CRect& rect, const KV::CPoint& corner, int orientation,
        const KV::CRect& reference) const;

    KV::CPtr<CFormedText> layout;
    KV::CPtr<CFormatedText> text;
    KV::rational scale;
    WEX::CWindowDC screen;
    CRegion region;
};

// The orientation mapping of the text drawer: a point relative to the
// reference rectangle F = (L, T, R', B'), with dx = x - L, dy = y - T:
// orientation 0 unchanged, 1 (L + dy, B' - dx), 2 (R' - dy, T + dx); another
// orientation is an internal error. A rectangle maps its two corners and is
// normalized; a size is exchanged for 1 and 2.
KV::CPoint MapTextPoint(int orientation, const KV::CRect& reference, const KV::CPoint& point);
KV::CRect MapTextRect(int orientation, const KV::CRect& reference, const KV::CRect& rect);
KV::CSize MapTextSize(int orientation, const KV::CSize& size);
