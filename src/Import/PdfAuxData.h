#pragma once
// The page model: the read-only description of one PDF page that the importer
// turns into blocks. It holds, in the integer dots of the form layout, the
// page's paths (paint bits, segments, line width, colours), its text as blocks
// of runs (font name, font size, colours, characters) and the rectangles of its
// text-field and check-box widgets.
//
// Every object is counted (KV::CPtr). A collection holds one reference to each
// item; GetAt and every getter that returns an interface lend a pointer that
// stays valid while its owner lives. Collections keep the order the elements
// were found in: content order for paths and text (depth first through forms
// and marked-content sequences), annotation order for widgets. Nothing is added
// or removed once a model is built.
//
// The library-backed model (CPdfDocumentAuxDataImpl's building constructor) is
// PdfAuxDataImpl.cpp. The plain classes here (CDocumentGrStateImpl,
// CPdfDocumentVectorImageImpl, CPdfDocumentAnnotationImpl and the *Values
// classes) hold given values, so a page can also be filled by hand
// (CDocumentAuxDataValues).
#include "Import/FixedPoint.h"
#include "Import/PdfDocumentHolder.h"
#include "Import/PdfObjects.h"
#include "Import/Rational64.h"
#include "Shared/BlockFormatInfo.h"
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/String.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace Import {

// Kinds of TDocumentPathSegment, and the points each uses.
enum TDocumentSegmentKind {
    DSK_MoveTo = 0,      // point 1
    DSK_LineTo = 1,      // point 1
    DSK_CurveTo = 2,     // point 1, 2 (control points), 3 (end)
    DSK_CurveToFrom = 3, // the first control point is the current point: 1 (second control point), 2 (end)
    DSK_CurveToEnd = 4,  // the second control point is the end: 1 (first control point), 2 (end)
    DSK_Rectangle = 5,   // points 1 and 2: opposite corners as converted (not normalised)
    DSK_ClosePath = 6,   // none
};

// One segment of a vector image in layout dots; unused points are 0. Points
// are not clipped.
struct TDocumentPathSegment {
    std::int32_t kind = DSK_MoveTo;
    std::int32_t x1 = 0, y1 = 0;
    std::int32_t x2 = 0, y2 = 0;
    std::int32_t x3 = 0, y3 = 0;
    bool operator==(const TDocumentPathSegment&) const = default;
};

// Attribute bits of a vector image (the path's paint operation). A path with
// none is neither stroked nor filled (a clipping or invisible path).
constexpr std::uint32_t DVI_Stroke = 1;
constexpr std::uint32_t DVI_FillNonZero = 2;
constexpr std::uint32_t DVI_FillEvenOdd = 4;

// A run's text state: its font size in layout dots (a multiple of 1/1000).
struct TDocumentTextState {
    rational64 FontSize;
    bool operator==(const TDocumentTextState&) const = default;
};

// A character of a run: one UTF-16 unit, U+FFFD where the text translation
// found none.
using TDocumentChar = char16_t;

// Line width (layout dots, a multiple of 1/1000; a zero PDF width is 1) and
// colours (0x00BBGGRR, or -1 where the colour could not be converted).
class IDocumentGrState : public virtual KV::IObject {
public:
    virtual rational64 GetLineWidth() const = 0;
    virtual std::int32_t GetStrokeColor() const = 0;
    virtual std::int32_t GetFillColor() const = 0;
};

// A path: its attribute word (DVI_ bits), graphics state and segments.
class IDocumentVectorImage : public KVExt::IBinaryAttributes {
public:
    virtual IDocumentGrState* GetGrState() const = 0;
    // Replaces the content of segments with the path's segments.
    virtual void GetSegments(KV::CArray<TDocumentPathSegment>& segments) const = 0;
};

class IDocumentFont : public virtual KV::IObject {
public:
    // The font's name as the PDF gives it (a subset prefix "ABCDEF+" stays).
    virtual KV::CString GetName() = 0;
    // The character collection of a CID font: its descendant's /CIDSystemInfo
    // /Ordering ("Japan1", "GB1", "CNS1", "Korea1"...); empty for other fonts.
    virtual KV::CString GetCollection() = 0;
};

// A run of text. GetRect is stored; the others are computed on first call
// and kept, so they may raise errors then (ERR_EN_BAD_PDF_OBJECT, library
// errors).
class IDocumentTextRun : public virtual KV::IObject {
public:
    // Normalised and inside the model's clip rectangle (empty when outside).
    virtual KV::CRect GetRect() const = 0;
    virtual IDocumentFont* GetFont() = 0;
    virtual TDocumentTextState GetTextState() = 0;
    virtual IDocumentGrState* GetGrState() = 0;
    // The characters in the order they stand on the line, from the start of
    // the text's direction (left on an upright page): right-to-left text
    // comes as it is drawn, and the importer reads it back into logical
    // order. The index is not checked: 0 <= index < GetCharCount().
    virtual int GetCharCount() = 0;
    virtual TDocumentChar GetChar(int index) = 0;
    // Whether character index belongs to the glyph of the one before it: a
    // glyph whose text is more than one character (lam-alef named by its
    // letters, a letter drawn with its marks) is read as a whole, never
    // turned round inside.
    virtual bool ContinuesGlyph(int index) = 0;
    // Where character index stands, in dots as GetRect (computed on each
    // call); a run filled by hand gives its own rectangle for each.
    virtual KV::CRect GetCharRect(int index) = 0;
    // Where the glyphs' advances stand, in dots as GetRect: the rectangle
    // without the lean of a font sheared to slant, whose glyphs reach over
    // the next run's (the same as GetRect for upright glyphs).
    virtual KV::CRect GetAdvanceRect() = 0;
};

class IDocumentTextRuns : public IArray<IDocumentTextRun> {
};

class IDocumentTextBlock : public virtual KV::IObject {
public:
    virtual IDocumentTextRuns* GetTextRuns() const = 0;
};

// A widget's rectangle, normalised and inside the clip rectangle (empty when
// the widget lies outside it).
class IDocumentAnnotation : public virtual KV::IObject {
public:
    virtual KV::CRect GetRect() const = 0;
};

class IDocumentVectorImages : public IArray<IDocumentVectorImage> {
};
class IDocumentTextBlocks : public IArray<IDocumentTextBlock> {
};
class IDocumentAnnotations : public IArray<IDocumentAnnotation> {
};

class IDocumentAuxData : public virtual KV::IObject {
public:
    virtual IDocumentVectorImages* GetVectorImages() const = 0;
    virtual IDocumentTextBlocks* GetTextBlocks() const = 0;
};

// A collection interface I (an IArray) over a growable array of counted
// references to T. The owner fills it with Add, which takes a reference.
template <class T, class I>
class CPdfObjectsArrayImpl : public I {
public:
    using TItem = std::remove_pointer_t<decltype(std::declval<const I&>().GetAt(0))>;
    static_assert(std::is_convertible_v<T*, TItem*>, "the items must implement the collection's interface");

    int GetCount() const override { return items.Size(); }
    TItem* GetAt(int index) const override { return items[index].Ptr(); }
    void Add(T* item) { items.Add(KV::CPtr<T>(item)); }
    T* Item(int index) const { return items[index].Ptr(); }

private:
    KV::CArray<KV::CPtr<T>> items;
};

// A graphics state of the model. The library-backed one is made from a
// page-content graphics state and a converter value (PdfAuxDataImpl.cpp).
class CDocumentGrStateImpl : public IDocumentGrState {
public:
    CDocumentGrStateImpl(const rational64& lineWidth, std::int32_t strokeColor, std::int32_t fillColor)
        : lineWidth(lineWidth), strokeColor(strokeColor), fillColor(fillColor)
    {
    }
    rational64 GetLineWidth() const override { return lineWidth; }
    std::int32_t GetStrokeColor() const override { return strokeColor; }
    std::int32_t GetFillColor() const override { return fillColor; }

private:
    rational64 lineWidth;
    std::int32_t strokeColor;
    std::int32_t fillColor;
};

class CPdfDocumentVectorImageImpl : public IDocumentVectorImage {
public:
    // Attribute bits (DVI_), the graphics state (one reference taken), and the
    // segments in layout dots.
    CPdfDocumentVectorImageImpl(std::uint32_t paintBits, IDocumentGrState* grState,
        KV::CArray<TDocumentPathSegment> segments);
    IDocumentGrState* GetGrState() const override { return grState.Ptr(); }
    void GetSegments(KV::CArray<TDocumentPathSegment>& segments) const override;

private:
    KV::CPtr<IDocumentGrState> grState;
    KV::CArray<TDocumentPathSegment> segments;
};

class CPdfDocumentAnnotationImpl : public IDocumentAnnotation {
public:
    explicit CPdfDocumentAnnotationImpl(const KV::CRect& rect) : rect(rect) {}
    KV::CRect GetRect() const override { return rect; }

private:
    KV::CRect rect;
};

// A font with a given name.
class CDocumentFontValues : public IDocumentFont {
public:
    explicit CDocumentFontValues(const KV::CString& name, const KV::CString& collection = KV::CString())
        : name(name), collection(collection)
    {
    }
    KV::CString GetName() override { return name; }
    KV::CString GetCollection() override { return collection; }

private:
    KV::CString name;
    KV::CString collection;
};

// A text run of given values.
class CDocumentTextRunValues : public IDocumentTextRun {
public:
    // One reference is taken on font and grState; neither may be null.
    CDocumentTextRunValues(const KV::CRect& rect, IDocumentFont* font, const rational64& fontSize,
        IDocumentGrState* grState, const KV::CUnicodeString& text);
    KV::CRect GetRect() const override { return rect; }
    IDocumentFont* GetFont() override { return font.Ptr(); }
    TDocumentTextState GetTextState() override { return TDocumentTextState{fontSize}; }
    IDocumentGrState* GetGrState() override { return grState.Ptr(); }
    int GetCharCount() override { return chars.Size(); }
    TDocumentChar GetChar(int index) override { return chars[index]; }
    bool ContinuesGlyph(int) override { return false; }
    KV::CRect GetCharRect(int) override { return rect; }
    KV::CRect GetAdvanceRect() override { return rect; }

private:
    KV::CRect rect;
    KV::CPtr<IDocumentFont> font;
    rational64 fontSize;
    KV::CPtr<IDocumentGrState> grState;
    KV::CArray<TDocumentChar> chars;
};

// A text block of runs appended with AddRun.
class CDocumentTextBlockValues : public IDocumentTextBlock {
public:
    CDocumentTextBlockValues();
    IDocumentTextRuns* GetTextRuns() const override { return runs.Ptr(); }
    void AddRun(IDocumentTextRun* run) { runs->Add(run); }

private:
    KV::CPtr<CPdfObjectsArrayImpl<IDocumentTextRun, IDocumentTextRuns>> runs;
};

// The page model of one page. The importer holds it by this class: the widget
// collections are its own.
class CPdfDocumentAuxDataImpl : public IDocumentAuxData {
public:
    using CVectorImages = CPdfObjectsArrayImpl<CPdfDocumentVectorImageImpl, IDocumentVectorImages>;
    // Library-backed blocks and hand-filled ones (CDocumentTextBlockValues)
    // share the collection, so it holds them by their interface.
    using CTextBlocks = CPdfObjectsArrayImpl<IDocumentTextBlock, IDocumentTextBlocks>;
    using CAnnotations = CPdfObjectsArrayImpl<CPdfDocumentAnnotationImpl, IDocumentAnnotations>;

    // Builds the model of page pageIndex (zero-based) of the holder's document
    // at resolution dots per inch, clipped to clip (the layout page: 0, 0,
    // width, height). Errors of the document, its pages and content pass
    // through; nothing is left built.
    CPdfDocumentAuxDataImpl(CPDFDocumentHolder* holder, int pageIndex, const rational64& resolution,
        const KV::CRect& clip);

    IDocumentVectorImages* GetVectorImages() const override { return vectorImages.Ptr(); }
    IDocumentTextBlocks* GetTextBlocks() const override { return textBlocks.Ptr(); }
    virtual IDocumentAnnotations* GetTextFields() const { return textFields.Ptr(); }
    virtual IDocumentAnnotations* GetCheckBoxes() const { return checkBoxes.Ptr(); }

protected:
    // Empty collections and no document: for a model filled by hand.
    CPdfDocumentAuxDataImpl();

    KV::CPtr<CPDFDocumentHolder> holder;
    int pageIndex = 0;
    KV::CPtr<CVectorImages> vectorImages;
    KV::CPtr<CTextBlocks> textBlocks;
    KV::CPtr<CAnnotations> textFields;
    KV::CPtr<CAnnotations> checkBoxes;
};

// A page model filled by hand, in the order of the Add calls.
class CDocumentAuxDataValues : public CPdfDocumentAuxDataImpl {
public:
    CDocumentAuxDataValues() = default;
    void AddVectorImage(CPdfDocumentVectorImageImpl* image) { vectorImages->Add(image); }
    void AddTextBlock(IDocumentTextBlock* block) { textBlocks->Add(block); }
    void AddTextField(CPdfDocumentAnnotationImpl* field) { textFields->Add(field); }
    void AddCheckBox(CPdfDocumentAnnotationImpl* box) { checkBoxes->Add(box); }
};

} // namespace Import
