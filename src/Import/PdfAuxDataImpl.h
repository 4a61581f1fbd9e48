#pragma once
// The library-backed page model: the graphics states and vector images made
// from paths, the text blocks, runs and fonts made from text elements, and
// the page's widgets (see PdfAuxData.h for the interfaces).
//
// A text run computes only its rectangle when it is made; its font, font
// size, graphics state and characters are computed on the first request and
// kept. Runs of one page-content font share one model font through a
// process-wide cache that does not keep fonts alive.
#include "Import/CoordsConverter.h"
#include "Import/PdfAuxData.h"
#include "Import/PdfObjects.h"

namespace Import {

class IPDFPage;

// The graphics state of a path or run: the converted colours of g, and its
// line width mapped by the value's matrix (the longer of the two axes, in
// thousandths of a dot; a zero width is one dot).
KV::CPtr<CDocumentGrStateImpl> MakeDocumentGrState(const IPDEGraphicsState* g, const CConverterValue& value);

// A path's vector image: paint bits, the graphics state, and its segments,
// all mapped by the path's matrix and value (a rectangle under rotation or
// skew becomes move, four lines and close). The line width is scaled by the
// same matrix, as PDF strokes it.
KV::CPtr<CPdfDocumentVectorImageImpl> MakeDocumentVectorImage(const IPDEPath* path, const CConverterValue& value);

// One converter value shared by the runs of a text element.
class CPdfDocumentCoordsConverterShared : public virtual KV::IObject {
public:
    explicit CPdfDocumentCoordsConverterShared(const CConverterValue& value) : value(value) {}
    const CConverterValue& Value() const { return value; }

private:
    CConverterValue value;
};

class CPdfDocumentFontImpl : public IDocumentFont {
public:
    // Enters itself in the font cache under font.
    explicit CPdfDocumentFontImpl(IPDFFont* font);
    ~CPdfDocumentFontImpl() override;
    CPdfDocumentFontImpl(const CPdfDocumentFontImpl&) = delete;
    CPdfDocumentFontImpl& operator=(const CPdfDocumentFontImpl&) = delete;

    KV::CString GetName() override;
    KV::CString GetCollection() override;

    // The model font of a page-content font: the cached one, or a new one.
    static KV::CPtr<CPdfDocumentFontImpl> ForFont(IPDFFont* font);
    // Model fonts alive in the cache.
    static int CachedCount();

private:
    KV::CPtr<IPDFFont> font;
    bool computed = false;
    KV::CString name;
    bool collectionComputed = false;
    KV::CString collection;
};

class CPdfDocumentTextRunImpl : public IDocumentTextRun {
public:
    // Computes the rectangle: the run's box mapped by the content converter,
    // corners rounded to the nearest dot, clipped.
    CPdfDocumentTextRunImpl(CPdfDocumentCoordsConverterShared* contentConverter, IPDETextRun* run,
        CPdfDocumentCoordsConverterShared* textConverter);

    KV::CRect GetRect() const override { return rect; }
    IDocumentFont* GetFont() override;
    TDocumentTextState GetTextState() override;
    IDocumentGrState* GetGrState() override;
    int GetCharCount() override;
    TDocumentChar GetChar(int index) override;
    bool ContinuesGlyph(int index) override;
    KV::CRect GetCharRect(int index) override;
    KV::CRect GetAdvanceRect() override;

private:
    void BuildChars();

    KV::CPtr<IPDETextRun> run;
    KV::CPtr<CPdfDocumentCoordsConverterShared> contentConverter;
    KV::CPtr<CPdfDocumentCoordsConverterShared> textConverter;
    KV::CRect rect;
    KV::CPtr<CPdfDocumentFontImpl> font;
    bool textStateComputed = false;
    rational64 fontSize;
    bool grStateComputed = false;
    KV::CPtr<CDocumentGrStateImpl> grState;
    bool charsComputed = false;
    KV::CArray<TDocumentChar> chars;
    // Whether each character continues the glyph of the one before it.
    KV::CArray<char> continuesGlyph;
    // The characters' boxes on the PDF page, in the same order.
    KV::CArray<CRationalRect> charBoxes;
};

class CPdfDocumentTextRunsImpl : public CPdfObjectsArrayImpl<CPdfDocumentTextRunImpl, IDocumentTextRuns> {
public:
    // One run per run of text, in order; runs drawn at size 0 or with
    // horizontal scaling 0 (invisible) are left out.
    CPdfDocumentTextRunsImpl(const IPDEText* text, CPdfDocumentCoordsConverterShared* contentConverter,
        CPdfDocumentCoordsConverterShared* textConverter);
};

class CPdfDocumentTextBlockImpl : public IDocumentTextBlock {
public:
    // The runs of text under value (the content's) and value concatenated
    // with the element's matrix (the text's).
    CPdfDocumentTextBlockImpl(const IPDEText* text, const CConverterValue& value);
    IDocumentTextRuns* GetTextRuns() const override { return runs.Ptr(); }

private:
    KV::CPtr<CPdfDocumentTextRunsImpl> runs;
};

// Reads the text-field and check-box widgets of page into the two
// collections, in the order of its /Annots.
void ReadDocumentWidgets(IPDFPage* page, const CConverterValue& value, CPdfDocumentAuxDataImpl::CAnnotations& textFields,
    CPdfDocumentAuxDataImpl::CAnnotations& checkBoxes);

// Deepest nesting of forms, and of fields up their /Parent chain, that a page
// model follows; deeper is a bad object.
constexpr int MaxPageModelNesting = 32;

} // namespace Import
