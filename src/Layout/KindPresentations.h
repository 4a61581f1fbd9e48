#pragma once
// The presentations of the form's block kinds, made by CreatePresentation
// (FormPresentations.h). Each keeps a typed pointer to its block; its
// constructor checks the block's kind and class (an internal error otherwise,
// and the presentation is not made).
//
// Each kind draws its block's body in device pixels of the zoomed page; the
// outline, handles and labels are the base's. Every drawing call goes through
// the GDI layer, so that screen, images, recordings and printers get the same
// pixels. Values a block should never hold (an unknown checkmark shape, a
// corner anchor line as wide as its mark, an unknown identifier type or
// orientation) are refused where they enter the block; drawing clamps what
// still arrives and never throws for them.
//
// The per-kind code lives in TextPresentations.cpp (static text, checkmark,
// group), EntryFieldPresentation.cpp, PicturePresentation.cpp,
// LinePresentations.cpp (frame, separator, frame figure) and
// MarkPresentations.cpp (barcode, identifier, anchor, table, align ruler).
#include "Layout/FormPresentations.h"
#include "Layout/PageViewBase.h"

#include "Form/Background.h"
#include "Form/Layout.h"

#include "kv/Rational.h"
#include "win/WinGdiPlus.h"
#include "win/Windows.h"

#include <QImage>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

class CAlignRulerBlock;
class CBarcodeBlock;
class CCheckmarkBlock;
class CEntryFieldBaseBlock;
struct CEntryCellText;
using CEntryCellTexts = KV::CArray<CEntryCellText>;
class CFormatedText;
class CFrameBlock;
class CGroupBlock;
class CIdentifierBlock;
class CPictureBlock;
class CSeparatorBlock;
class CStaticTextBlock;
class CTableBlock;
class CTextDrawer;
class IAnchorBlock;

// ----- Drawing shared by the kinds --------------------------------------------------

// The scale text is drawn at: the zoom against the page's own size on the
// screen (zoom × page resolution / screen resolution), 1 when printing.
KV::rational GetTextScale(const CPageViewBase* view, int resolution, bool printing);

// A text's laid-out drawer kept from one paint to the next. Laying a text
// out (itemizing, shaping, breaking) costs far more than drawing it, and a
// repaint of a page lays out every text it shows; the kept drawer is used
// again while the text object and its layout key (TextLayout/TextLayoutKey.h:
// every value the layout reads) stay the same, and made anew otherwise.
class CKeptTextLayout {
public:
    CKeptTextLayout();
    ~CKeptTextLayout();
    CKeptTextLayout(const CKeptTextLayout&) = delete;
    CKeptTextLayout& operator=(const CKeptTextLayout&) = delete;

    // The drawer of the text laid out in target (layout dots) at the
    // resolution: the kept one when nothing it read has changed.
    CTextDrawer& For(CFormatedText* text, int resolution, const KV::CRect& target);

private:
    KV::CPtr<CTextDrawer> drawer;
    std::u16string key;
    std::u16string next;
};

// Lays the formatted text out in target (layout dots) at the page resolution;
// with draw set draws it with its top-left at the target's, at the text
// scale. Answers whether the laid-out text fits: its width and height are not
// above the target's. size, when given, receives them. The text is never
// clipped to the target. kept, when given, keeps the layout between calls.
bool DrawFormattedText(CPageViewBase* view, CFormatedText* text, int resolution, const KV::CRect& target, bool draw,
    HDC dc, bool printing, KV::CSize* size = nullptr, CKeptTextLayout* kept = nullptr);
// The device rectangle that DrawFormattedText's drawing of the text in target
// never leaves (it clips to the target joined with the laid-out rows): the
// text is laid out, not drawn (into kept when given, which the drawing then
// uses again).
KV::CRect GetFormattedTextDeviceExtent(const CPageViewBase* view, CFormatedText* text, int resolution,
    const KV::CRect& target, CKeptTextLayout* kept = nullptr);
// Grows extent to cover rect (normalized, then grown by the amount on every
// side), an empty rect too: a line may be drawn along it.
void JoinDeviceExtent(KV::CRect& extent, KV::CRect rect, int grown = 0);

// The outline of a frame with its corner type (0 plain, 1 notched, 2 rounded,
// 3 concave) and corner size r, drawn with a line drawer of the style, width
// and colour on the rectangle (device pixels). r is limited to half the short
// side; r of 0 or an empty rectangle gives the plain outline. An unknown type
// is an internal error and draws nothing.
void DrawFrameFigure(HDC dc, int cornerType, int r, int w, int lineStyle, COLORREF colour, const KV::CRect& rect);
// The plain outline of corner type 0.
void DrawFrameRectangle(HDC dc, int w, int lineStyle, COLORREF colour, const KV::CRect& rect);
// The filled shape of the frame figure, a new GDI region the caller deletes.
// r <= 0 or type 0: the rectangle. An unknown type is an internal error.
HRGN GetFrameFigureRegion(int cornerType, int r, const KV::CRect& rect);

// The shell and background parts of a block whose class (or interface) is
// TBlock: a class with the part reaches it by a plain conversion; one
// without it may still have it in a class derived from it.
template <class TBlock>
CShellBlock* ShellPartOf(TBlock* typed, IBlock* block)
{
    if constexpr (std::is_base_of_v<CShellBlock, TBlock>) {
        return typed;
    } else {
        return KV::CheckCast<CShellBlock>(block);
    }
}

template <class TBlock>
CBackground* BackgroundPartOf(TBlock* typed, IBlock* block)
{
    if constexpr (std::is_base_of_v<CBackground, TBlock>) {
        return typed;
    } else {
        return dynamic_cast<CBackground*>(block);
    }
}

// A presentation of a kind whose block is of class TBlock.
template <class TBlock>
class CKindPresentation : public CFormPresentation {
public:
    // typed: the block as its class (checked by the caller). Its shell and
    // background parts are reached from it.
    CKindPresentation(CBoxPresentations* collection, IBlock* block, TBlock* typed)
        : CFormPresentation(collection, block, ShellPartOf(typed, block), BackgroundPartOf(typed, block)),
          typedBlock(typed)
    {
    }
    TBlock* GetKindBlock() const { return typedBlock; }
    void Draw(HDC, bool) override {}
    // A change of the whole view redraws the body.
    void Update() override { Invalidate(); }

protected:
    // The block's bounding rectangle in device pixels.
    KV::CRect getDeviceBounds() const;
    // A length in hundredths of a millimetre in device pixels (through the page).
    int metricToDevice(int metric) const;
    // A length in layout dots in device pixels.
    int layoutToDevice(int value) const;
    // The body's view rectangles grown by the width on every side.
    void invalidateGrown(int width, bool erase) const;

private:
    TBlock* typedBlock;
};

class CStaticTextPresentation : public CKindPresentation<CStaticTextBlock> {
public:
    CStaticTextPresentation(CBoxPresentations* collection, IBlock* block);
    void Draw(HDC dc, bool printing) override;
    bool GetDrawnDeviceExtent(KV::CRect& extent) const override;
    bool IsPointInTextArea(const KV::CPoint& point) const override;
    void FitToContent(bool flag, int value) override;
    void FitContentToBlock(bool flag, int value) override;
    void Refit(int value) override { FitContentToBlock(false, value); }

private:
    // Filled by the drawn bound too, a const question asked before drawing.
    mutable CKeptTextLayout keptLayout;
};

// Fits a static text's region to its laid-out text, kept inside the page: the
// presentation's fitting, also used where a block is made without a view (the
// title of a new form).
void FitStaticTextToContent(CStaticTextBlock* text);

class CCheckmarkPresentation : public CKindPresentation<CCheckmarkBlock> {
public:
    CCheckmarkPresentation(CBoxPresentations* collection, IBlock* block);
    void Draw(HDC dc, bool printing) override;
    bool GetDrawnDeviceExtent(KV::CRect& extent) const override;
    bool IsPointInTextArea(const KV::CPoint& point) const override;
    // The caption laid out in the caption rectangle: its width and height.
    KV::CSize MeasureCaption() const;
    void FitToContent(bool flag, int value) override;
    void FitContentToBlock(bool flag, int value) override;
    bool IsAutoFit() const override { return fitState; }
    void OnRegionEdited() override { fitState = false; }
    void Refit(int value) override { FitContentToBlock(false, value); }

private:
    bool fitState = true;
    // Filled by the drawn bound too, a const question asked before drawing.
    mutable CKeptTextLayout keptLayout;
};

// Entry, date and decimal fields (kinds 3, 10, 11).
// Places the caption of a field on the page left of the field, vertically
// centred, or above it, always inside the page's margins (the field moves
// right or down to make room).
void PlaceEntryFieldCaption(IBlock* field, IBlock* caption);

class CEntryFieldPresentation : public CKindPresentation<CEntryFieldBaseBlock> {
public:
    CEntryFieldPresentation(CBoxPresentations* collection, IBlock* block);
    bool CanResizeHorizontally() const override;
    bool CanResizeVertically() const override;
    KV::CUnicodeString GetHintText() const override;
    KV::CUnicodeString GetToolTipText() const override;
    void Draw(HDC dc, bool printing) override;
    bool GetDrawnDeviceExtent(KV::CRect& extent) const override;
    void FitToContent(bool flag, int value) override;
    bool IsAutoFit() const override { return true; }
    // Fits the field and, for a field on the page itself, adds the caption ":"
    // 2 mm to its left, vertically centred and linked to the field.
    void Refit(int value) override;

    // The sample characters, the boxes of marking types 3 and 4, and the white
    // cell backgrounds of one row, given its cells (page units) and their texts.
    virtual void DrawRowTexts(HDC dc, const KV::CArray<KV::CRect>& rects, const CEntryCellTexts& cells, bool printing);
    virtual void DrawRowBoxes(HDC dc, const KV::CArray<KV::CRect>& rects, const CEntryCellTexts& cells, bool dotted);
    virtual void DrawRowBackground(HDC dc, const KV::CArray<KV::CRect>& rects, const CEntryCellTexts& cells);

private:
    void drawComb(HDC dc, int row, bool full, bool framed);
    bool whiteFixedCells(HDC dc) const;

    // Valid during one Draw.
    bool penValid = false;
    int penWidth = 1;
    int dotStep = 2;
    COLORREF ink = 0;
};

class CAnchorPresentation : public CKindPresentation<IAnchorBlock> {
public:
    CAnchorPresentation(CBoxPresentations* collection, IBlock* block);
    bool CanResizeHorizontally() const override { return false; }
    bool CanResizeVertically() const override { return false; }
    void DrawBackground(HDC dc) override;
    void Draw(HDC dc, bool printing) override;
    void FitToContent(bool flag, int value) override;
    void InvalidateBody() override;
};

class CSeparatorPresentation : public CKindPresentation<CSeparatorBlock> {
public:
    CSeparatorPresentation(CBoxPresentations* collection, IBlock* block);
    bool CanResizeHorizontally() const override;
    bool CanResizeVertically() const override;
    void Draw(HDC dc, bool printing) override;
    bool GetDrawnDeviceExtent(KV::CRect& extent) const override;
    void FitToContent(bool flag, int value) override;
    bool IsAutoFit() const override { return true; }
    // The direction of the drawn rectangle (Shift held flips it and turns the
    // rectangle about its top-left), then the minimum thickness.
    void Refit(int value) override;
    void InvalidateBody() override;

private:
    void getLine(KV::CPoint& start, KV::CPoint& end, bool& horizontal) const;
    int getLineWidth() const;
};

class CBarcodePresentation : public CKindPresentation<CBarcodeBlock> {
public:
    CBarcodePresentation(CBoxPresentations* collection, IBlock* block);
    void Draw(HDC dc, bool printing) override;
    bool GetDrawnDeviceExtent(KV::CRect& extent) const override;
    void FitToContent(bool flag, int value) override;
};

class CFramePresentation : public CKindPresentation<CFrameBlock> {
public:
    CFramePresentation(CBoxPresentations* collection, IBlock* block);
    void DrawBackground(HDC dc) override;
    void Draw(HDC dc, bool printing) override;
    void InvalidateBody() override;
    bool GetDrawnDeviceExtent(KV::CRect& extent) const override;

private:
    int getLineWidth() const;
};

class CPicturePresentation : public CKindPresentation<CPictureBlock> {
public:
    CPicturePresentation(CBoxPresentations* collection, IBlock* block);
    ~CPicturePresentation() override;
    void Draw(HDC dc, bool printing) override;
    bool GetDrawnDeviceExtent(KV::CRect& extent) const override;
    void FitToContent(bool flag, int value) override;
    void Refit(int) override {}
    void OnOperationBegan() override;
    void OnOperationFinished() override;
    void OnOperationCancelled() override;

    // The remap table: 256 greys, black to the colour system's colour value 3.
    static constexpr int RemapEntries = 256;
    const std::vector<Gdiplus::ColorMap>& GetRemapTable() const { return remapTable; }
    void RebuildRemapTable();
    // One rendered band of a print: its rectangle in the scaled image's pixels
    // and its bitmap. Outside a print an internal error.
    void OnPictureBand(const KV::CRect& band, HBITMAP bitmap);
    // The picture rectangle (device pixels) and source (image pixels) of the
    // visible part: clipped to the client area unless in preview.
    void GetVisiblePlacement(KV::CRect& destination, KV::CRect& source) const;

private:
    void rebuildCache(const KV::CRect& destination, const KV::CRect& source);
    void drawBitmap(HDC dc, HBITMAP bitmap, const KV::CRect& destination);
    void drawImage(HDC dc, const Gdiplus::Bitmap& image, const KV::CRect& destination);
    // A band of the print (see OnPictureBand) drawn from its pixels.
    void drawPrintBand(const KV::CRect& band, const Gdiplus::Bitmap& image);
    void freeCache();
    // The colour system's palette and variant: whether recolouring applies,
    // whether the picture is hidden and the variant.
    void readColourMode(bool& recolour, bool& hidden, int& variant) const;
    void invalidateOperationRect();

    // All 0xFF000000 until built before a recoloured drawing.
    std::vector<Gdiplus::ColorMap> remapTable = std::vector<Gdiplus::ColorMap>(RemapEntries);
    KV::CRect operationRect;
    HBITMAP cachedBitmap = nullptr;
    bool cachedOwned = false;
    // The cache of a picture with transparency, drawn over the page: a GDI
    // bitmap keeps no alpha.
    QImage cachedTranslucent;
    KV::CRect cachedDestination;
    KV::CRect cachedSource;
    const void* cachedImage = nullptr;
    HDC printDC = nullptr;
    KV::CRect printDestination;
    KV::CRect printSource;
};

class CIdentifierPresentation : public CKindPresentation<CIdentifierBlock> {
public:
    CIdentifierPresentation(CBoxPresentations* collection, IBlock* block);
    void DrawBackground(HDC dc) override;
    void Draw(HDC dc, bool printing) override;
    bool GetDrawnDeviceExtent(KV::CRect& extent) const override;
    void FitToContent(bool flag, int value) override;
    bool IsAutoFit() const override { return true; }

private:
    // Marks and digits of the identifier with its region at (left, top) in
    // layout dots; clearZone fills the quiet zone white.
    void drawContent(HDC dc, bool clearZone);
    void drawDigits(HDC dc, int type, int orientation);
};

class CTablePresentation : public CKindPresentation<CTableBlock> {
public:
    CTablePresentation(CBoxPresentations* collection, IBlock* block);
    void Draw(HDC dc, bool printing) override;
    // The grid's extent joined with every cell's; none when a cell has none.
    bool GetDrawnDeviceExtent(KV::CRect& extent) const override;
    bool HitTest(const KV::CPoint& point, bool tolerant) const override;
    void InvalidateBody() override;
    // The index of the column (columns) or row separator whose grab
    // rectangle holds the point (layout dots), or -1.
    int FindSeparatorAt(const KV::CPoint& point, bool columns) const;
    // Where a column or row separator (index, or -1 for none) may be moved to,
    // in layout dots.
    KV::CRect GetSeparatorMoveRange(int column, int row) const;
    // The rectangle of the cells, inside the border, in layout dots
    // (EditorTools.cpp).
    KV::CRect GetCellArea() const;

private:
    int getLineWidth() const;
};

class CAlignRulerPresentation : public CKindPresentation<CAlignRulerBlock> {
public:
    CAlignRulerPresentation(CBoxPresentations* collection, IBlock* block);
    bool IsSelectable() const override { return true; }
    // The ruler's selection is its block's flag, like every block's: the
    // selection services count it, keep at most one and delete it through that
    // flag. It shows as a thicker line; the base draws no handles for it.
    void DrawBackground(HDC) override {}
    // Hit within the handle half size of the ruler's line, both ends included.
    bool HitTest(const KV::CPoint& point, bool tolerant) const override;
    void Draw(HDC dc, bool printing) override;
    void Update() override {}
    void InvalidateBody() override;
    // When movable, the interactive move of the ruler with its blocks
    // (AlignRulerOperations.cpp).
    void CreateDragOperation(const KV::CPoint& point, int keyFlags, std::unique_ptr<CDragOperation>& out) override;

private:
    KV::CRect getLineRect() const;
};

// The group box (kind 14).
class CGroupPresentation : public CKindPresentation<CGroupBlock> {
public:
    CGroupPresentation(CBoxPresentations* collection, IBlock* block);
    void DrawBackground(HDC dc) override;
    void Draw(HDC dc, bool printing) override;
    bool GetDrawnDeviceExtent(KV::CRect& extent) const override;
    bool IsPointInTextArea(const KV::CPoint& point) const override;
    void FitToContent(bool flag, int value) override { FitContentToBlock(flag, value); }
    void FitContentToBlock(bool flag, int value) override;
    bool IsAutoFit() const override { return true; }
    void InvalidateBody() override;

private:
    int getLineWidth() const;

    // Filled by the drawn bound too, a const question asked before drawing.
    mutable CKeptTextLayout keptLayout;
};

// ----- The kinds' shared helpers ----------------------------------------------------

template <class TBlock>
KV::CRect CKindPresentation<TBlock>::getDeviceBounds() const
{
    KV::CRect rect = GetOutline().GetBoundingRect();
    GetView()->LayoutToDeviceRect(rect);
    return rect;
}

template <class TBlock>
int CKindPresentation<TBlock>::metricToDevice(int metric) const
{
    int value = metric;
    GetView()->MetricToLayoutValue(value);
    GetView()->LayoutToDeviceValue(value);
    return value;
}

template <class TBlock>
int CKindPresentation<TBlock>::layoutToDevice(int value) const
{
    GetView()->LayoutToDeviceValue(value);
    return value;
}

template <class TBlock>
void CKindPresentation<TBlock>::invalidateGrown(int width, bool erase) const
{
    const HWND window = GetView()->GetViewWindow();
    if (window == nullptr) {
        return;
    }
    CRegion rects;
    GetOutline().GetRects(rects);
    GetView()->LayoutToDeviceRects(rects);
    for (int i = 0; i < rects.Size(); ++i) {
        rects[i].InflateRect(width, width);
    }
    GetView()->DeviceToViewRects(rects);
    for (int i = 0; i < rects.Size(); ++i) {
        InvalidateRect(window, &rects[i], erase ? TRUE : FALSE);
    }
}
