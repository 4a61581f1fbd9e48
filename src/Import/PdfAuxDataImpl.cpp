// The library-backed page model: see PdfAuxDataImpl.h.
#include "Import/PdfAuxDataImpl.h"

#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "Import/PdfLibErrors.h"
#include "kv/Errors.h"
#include "kv/Map.h"
#include "kv/Memory.h"
#include "pdflib/PdfLib.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Import {

namespace {

[[noreturn]] void PageModelBadObject()
{
    CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    KV_INTERNAL_ERROR();
}

long double PageModelLongDouble(const rational64& value)
{
    return static_cast<long double>(value.Numerator()) / static_cast<long double>(value.Denominator());
}

// A length in dots kept in thousandths, halves away from zero.
rational64 PageModelThousandths(long double length)
{
    const long double scaled = length * 1000.0L;
    // Far beyond any page; a file that gets here describes nothing drawable.
    if (!std::isfinite(scaled) || scaled > 1.0e15L) {
        PageModelBadObject();
    }
    return rational64(static_cast<std::int64_t>(std::llroundl(scaled)), 1000);
}

rational64 PageModelAbs(const rational64& value)
{
    return value < 0 ? -value : value;
}

// The object as a dictionary (or array), null for any other type. The caller
// keeps the counted object alive while it uses the result.
const IPDFDictObject* PageModelDict(const KV::CPtr<IPDFObject>& object)
{
    return object && object->GetType() == CosDictionary ? KV::CheckCast<IPDFDictObject>(object) : nullptr;
}

const IPDFArrayObject* PageModelArray(const KV::CPtr<IPDFObject>& object)
{
    return object && object->GetType() == CosArray ? KV::CheckCast<IPDFArrayObject>(object) : nullptr;
}

bool PageModelIsName(const KV::CPtr<IPDFObject>& object, const char* name)
{
    return object && object->GetType() == CosName
        && KV::CheckCast<IPDFNameObject>(object)->GetName() == KV::CString(name);
}

bool PageModelIsStream(const KV::CPtr<IPDFObject>& object)
{
    return object && object->GetType() == CosStream;
}

// The font cache: page-content font to its model font. Entries are not
// counted: a model font enters when made and leaves when destroyed.
using TPageModelFontCache = std::unordered_map<const IPDFFont*, CPdfDocumentFontImpl*>;
constexpr std::size_t PageModelFontCacheBuckets = 31;

TPageModelFontCache& PageModelFontCache()
{
    static TPageModelFontCache cache(PageModelFontCacheBuckets);
    return cache;
}

} // namespace

// Graphics states and vector images ---------------------------------------------------------

KV::CPtr<CDocumentGrStateImpl> MakeDocumentGrState(const IPDEGraphicsState* g, const CConverterValue& value)
{
    if (g == nullptr || !value.Converter) {
        KV_INTERNAL_ERROR();
    }
    const std::int32_t stroke = g->GetStrokeColor().Color;
    const std::int32_t fill = g->GetFillColor().Color;
    const KV::rational w = g->GetLineWidth();
    rational64 width(1);
    if (w.Numerator() != 0) {
        const CRationalMatrix m = value.Converter->GetMatrix();
        const long double lw = static_cast<long double>(w.Numerator()) / static_cast<long double>(w.Denominator());
        const rational64 lx = PageModelThousandths(
            std::hypot(lw * PageModelLongDouble(m.a), lw * PageModelLongDouble(m.b)));
        const rational64 ly = PageModelThousandths(
            std::hypot(lw * PageModelLongDouble(m.c), lw * PageModelLongDouble(m.d)));
        width = lx > ly ? lx : ly;
    }
    return KV::CPtr<CDocumentGrStateImpl>(new CDocumentGrStateImpl(width, stroke, fill));
}

KV::CPtr<CPdfDocumentVectorImageImpl> MakeDocumentVectorImage(const IPDEPath* path, const CConverterValue& value)
{
    if (path == nullptr) {
        KV_INTERNAL_ERROR();
    }
    const std::uint32_t paintBits = static_cast<std::uint32_t>(path->GetPaintOp()) & (DVI_Stroke | DVI_FillNonZero | DVI_FillEvenOdd);
    const CConverterValue mapped = ConcatValue(value, path->GetMatrix());
    // PDF strokes a path with the line width scaled by the transformation in
    // force: measured without the path's matrix, ghostscript's lines (drawn
    // under 0.1 0 0 0.1 0 0 cm with 10 w) came out ten times too wide.
    const KV::CPtr<IPDEGraphicsState> g = path->GetGraphicsState();
    const KV::CPtr<CDocumentGrStateImpl> grState = MakeDocumentGrState(g.Ptr(), mapped);

    KV::CArray<CPDEPathSegment> raw;
    path->GetSegments(raw, false);
    const CRationalMatrix m = mapped.Converter->GetMatrix();
    const bool turned = m.b.Numerator() != 0 || m.c.Numerator() != 0;
    // A quarter turn (a page's /Rotate 90 or 270) keeps a rectangle
    // axis-parallel: it stays a rectangle, so a page frame or a frame reads
    // on a turned page as on an upright one.
    const bool quarterTurned = turned && m.a.Numerator() == 0 && m.d.Numerator() == 0;
    // Points used by each kind: move, line one; curve three; the two short
    // curves and the rectangle two; close none.
    static constexpr int PointsOfKind[7] = {1, 1, 3, 2, 2, 2, 0};

    KV::CArray<TDocumentPathSegment> segments;
    for (int i = 0; i < raw.Size(); ++i) {
        const CPDEPathSegment& s = raw[i];
        if (s.Kind == DSK_Rectangle && quarterTurned) {
            const KV::CPoint p1 = ValueTransformPoint(mapped, s.Point1.x, s.Point1.y);
            const KV::CPoint p3 = ValueTransformPoint(mapped, s.Point2.x, s.Point2.y);
            segments.Add(TDocumentPathSegment{DSK_Rectangle, p1.x, p1.y, p3.x, p3.y});
            continue;
        }
        if (s.Kind == DSK_Rectangle && turned) {
            // A turned rectangle is no longer axis-parallel: its four corners.
            const KV::CPoint p1 = ValueTransformPoint(mapped, s.Point1.x, s.Point1.y);
            const KV::CPoint p2 = ValueTransformPoint(mapped, s.Point2.x, s.Point1.y);
            const KV::CPoint p3 = ValueTransformPoint(mapped, s.Point2.x, s.Point2.y);
            const KV::CPoint p4 = ValueTransformPoint(mapped, s.Point1.x, s.Point2.y);
            segments.Add(TDocumentPathSegment{DSK_MoveTo, p1.x, p1.y});
            segments.Add(TDocumentPathSegment{DSK_LineTo, p2.x, p2.y});
            segments.Add(TDocumentPathSegment{DSK_LineTo, p3.x, p3.y});
            segments.Add(TDocumentPathSegment{DSK_LineTo, p4.x, p4.y});
            segments.Add(TDocumentPathSegment{DSK_LineTo, p1.x, p1.y});
            segments.Add(TDocumentPathSegment{DSK_ClosePath});
            continue;
        }
        if (s.Kind < 0 || s.Kind > DSK_ClosePath) {
            KV_INTERNAL_ERROR();
        }
        TDocumentPathSegment segment;
        segment.kind = s.Kind;
        const CRationalPoint* points[3] = {&s.Point1, &s.Point2, &s.Point3};
        std::int32_t* coordinates[3][2] = {
            {&segment.x1, &segment.y1}, {&segment.x2, &segment.y2}, {&segment.x3, &segment.y3}};
        for (int p = 0; p < PointsOfKind[s.Kind]; ++p) {
            const KV::CPoint point = ValueTransformPoint(mapped, points[p]->x, points[p]->y);
            *coordinates[p][0] = point.x;
            *coordinates[p][1] = point.y;
        }
        segments.Add(segment);
    }
    return KV::CPtr<CPdfDocumentVectorImageImpl>(
        new CPdfDocumentVectorImageImpl(paintBits, grState.Ptr(), std::move(segments)));
}

// Fonts -----------------------------------------------------------------------------------------

CPdfDocumentFontImpl::CPdfDocumentFontImpl(IPDFFont* font) : font(font)
{
    if (font == nullptr) {
        KV_INTERNAL_ERROR();
    }
    PageModelFontCache()[font] = this;
}

CPdfDocumentFontImpl::~CPdfDocumentFontImpl()
{
    TPageModelFontCache& cache = PageModelFontCache();
    const auto found = cache.find(font.Ptr());
    if (found != cache.end() && found->second == this) {
        cache.erase(found);
    }
}

KV::CPtr<CPdfDocumentFontImpl> CPdfDocumentFontImpl::ForFont(IPDFFont* font)
{
    TPageModelFontCache& cache = PageModelFontCache();
    const auto found = cache.find(font);
    if (found != cache.end()) {
        return KV::CPtr<CPdfDocumentFontImpl>(found->second);
    }
    if (cache.empty()) {
        // Nothing alive: give the storage back and start from the first size.
        TPageModelFontCache fresh(PageModelFontCacheBuckets);
        cache.swap(fresh);
    }
    return KV::CPtr<CPdfDocumentFontImpl>(new CPdfDocumentFontImpl(font));
}

int CPdfDocumentFontImpl::CachedCount()
{
    return static_cast<int>(PageModelFontCache().size());
}

KV::CString CPdfDocumentFontImpl::GetName()
{
    if (!computed) {
        KV::CMemoryManagerSwitcher switcher(nullptr);
        name = font->GetAttributes().Name;
        computed = true;
    }
    return name;
}

KV::CString CPdfDocumentFontImpl::GetCollection()
{
    if (!collectionComputed) {
        KV::CMemoryManagerSwitcher switcher(nullptr);
        // A Type0 font names its collection in its one descendant font's
        // /CIDSystemInfo; anything missing or of another type gives none.
        const KV::CPtr<IPDFObject> fontObject = font->GetCosObject();
        const IPDFDictObject* dictionary = PageModelDict(fontObject);
        KV::CPtr<IPDFObject> descendants;
        if (dictionary != nullptr) {
            descendants = dictionary->Get("DescendantFonts");
        }
        const IPDFArrayObject* array = PageModelArray(descendants);
        KV::CPtr<IPDFObject> descendant;
        if (array != nullptr && array->GetCount() > 0) {
            descendant = array->GetAt(0);
        }
        const IPDFDictObject* cidFont = PageModelDict(descendant);
        KV::CPtr<IPDFObject> info;
        if (cidFont != nullptr) {
            info = cidFont->Get("CIDSystemInfo");
        }
        const IPDFDictObject* system = PageModelDict(info);
        KV::CPtr<IPDFObject> ordering;
        if (system != nullptr) {
            ordering = system->Get("Ordering");
        }
        if (ordering && ordering->GetType() == CosString) {
            collection = KV::CString(KV::CheckCast<IPDFStringObject>(ordering)->GetText().ToUtf8().c_str());
        }
        collectionComputed = true;
    }
    return collection;
}

// Text runs -------------------------------------------------------------------------------------

CPdfDocumentTextRunImpl::CPdfDocumentTextRunImpl(CPdfDocumentCoordsConverterShared* contentConverter,
    IPDETextRun* run, CPdfDocumentCoordsConverterShared* textConverter)
    : run(run), contentConverter(contentConverter), textConverter(textConverter)
{
    if (run == nullptr || contentConverter == nullptr || textConverter == nullptr) {
        KV_INTERNAL_ERROR();
    }
    rect = ValueTransformRect(contentConverter->Value(), run->GetBBox(), false);
}

IDocumentFont* CPdfDocumentTextRunImpl::GetFont()
{
    if (!font) {
        KV::CMemoryManagerSwitcher switcher(nullptr);
        const KV::CPtr<IPDFFont> pageFont = run->GetFont();
        if (!pageFont) {
            KV_INTERNAL_ERROR();
        }
        font = CPdfDocumentFontImpl::ForFont(pageFont.Ptr());
    }
    return font.Ptr();
}

TDocumentTextState CPdfDocumentTextRunImpl::GetTextState()
{
    if (!textStateComputed) {
        KV::CMemoryManagerSwitcher switcher(nullptr);
        const CPDETextState state = run->GetTextState();
        // Mirrored text (a negative size or scaling) is legal PDF and drawn at
        // the absolute size; refusing it failed whole pages. Size 0 is left
        // out when the runs are made, so it cannot get here from a file.
        const rational64 size = PageModelAbs(state.FontSize);
        if (size == 0 || state.HorizontalScaling == 0) {
            PageModelBadObject();
        }
        // The run's matrix maps its text space onto the page (text matrix and
        // current transformation, without the text state's size, scaling and
        // rise), so the inverse text-state matrix has nothing to undo: the
        // size is the text space's vertical vector of length Tfs mapped by
        // the run's matrix, then by the text converter.
        const CRationalMatrix n = MultiplyMatrices(run->GetMatrix(), textConverter->Value().Converter->GetMatrix());
        const long double tfs = PageModelLongDouble(size);
        const rational64 computed = PageModelThousandths(
            std::hypot(tfs * PageModelLongDouble(n.c), tfs * PageModelLongDouble(n.d)));
        // A Type 3 font draws its glyphs through its FontMatrix; without six
        // numbers there the font is unusable.
        const KV::CPtr<IPDFFont> pageFont = run->GetFont();
        if (pageFont && pageFont->GetKind() == FK_Type3) {
            const KV::CPtr<IPDFObject> fontObject = pageFont->GetCosObject();
            const IPDFDictObject* dictionary = PageModelDict(fontObject);
            KV::CPtr<IPDFObject> matrixObject;
            if (dictionary != nullptr) {
                matrixObject = dictionary->Get("FontMatrix");
            }
            const IPDFArrayObject* matrix = PageModelArray(matrixObject);
            CRationalMatrix fontMatrix;
            if (matrix == nullptr || !matrix->GetMatrix(fontMatrix)) {
                PageModelBadObject();
            }
        }
        fontSize = computed;
        textStateComputed = true;
    }
    return TDocumentTextState{fontSize};
}

IDocumentGrState* CPdfDocumentTextRunImpl::GetGrState()
{
    if (!grStateComputed) {
        KV::CMemoryManagerSwitcher switcher(nullptr);
        const KV::CPtr<IPDEGraphicsState> g = run->GetGraphicsState();
        grState = MakeDocumentGrState(g.Ptr(), contentConverter->Value());
        grStateComputed = true;
    }
    return grState.Ptr();
}

void CPdfDocumentTextRunImpl::BuildChars()
{
    if (charsComputed) {
        return;
    }
    KV::CMemoryManagerSwitcher switcher(nullptr);
    KV::CArray<TDocumentChar> built;
    KV::CArray<char> continues;
    KV::CArray<CRationalRect> boxes;
    const int count = run->GetCharCount();
    CPDECharInfo first;
    CPDECharInfo last;
    for (int i = 0; i < count; ++i) {
        CPDECharInfo info;
        run->GetChar(i, info);
        built.Add(static_cast<TDocumentChar>(info.Unicode));
        continues.Add(i > 0 && (info.Flags & CharContinuesGlyph) != 0 ? 1 : 0);
        boxes.Add(info.Box);
        (i == 0 ? first : last) = info;
    }
    // Right-to-left text drawn in the order it is read (cairo, Qt) places
    // each glyph before the one drawn before it, against the way the glyphs
    // advance: its characters are turned round to stand as they do on the
    // line, the last drawn first. (Mirrored text, of a negative size or
    // scaling, advances the other way and is read as drawn.)
    if (count > 1) {
        const CRationalMatrix matrix = run->GetMatrix();
        const CPDETextState state = run->GetTextState();
        // Only signs count: in floating point, which cannot overflow.
        const double along = (last.OriginX - first.OriginX).ToDouble() * matrix.a.ToDouble()
            + (last.OriginY - first.OriginY).ToDouble() * matrix.b.ToDouble();
        const double advance = state.FontSize.ToDouble() * state.HorizontalScaling.ToDouble();
        if (along * advance < 0) {
            // Glyph by glyph: the characters of one glyph keep their order.
            KV::CArray<TDocumentChar> turned;
            KV::CArray<char> turnedContinues;
            KV::CArray<CRationalRect> turnedBoxes;
            for (int end = count; end > 0;) {
                int start = end - 1;
                while (start > 0 && continues[start] != 0) {
                    --start;
                }
                for (int i = start; i < end; ++i) {
                    turned.Add(built[i]);
                    turnedContinues.Add(i > start ? 1 : 0);
                    turnedBoxes.Add(boxes[i]);
                }
                end = start;
            }
            built = std::move(turned);
            continues = std::move(turnedContinues);
            boxes = std::move(turnedBoxes);
        }
    }
    chars = std::move(built);
    continuesGlyph = std::move(continues);
    charBoxes = std::move(boxes);
    charsComputed = true;
}

int CPdfDocumentTextRunImpl::GetCharCount()
{
    BuildChars();
    return chars.Size();
}

TDocumentChar CPdfDocumentTextRunImpl::GetChar(int index)
{
    BuildChars();
    return chars[index];
}

bool CPdfDocumentTextRunImpl::ContinuesGlyph(int index)
{
    BuildChars();
    return continuesGlyph[index] != 0;
}

KV::CRect CPdfDocumentTextRunImpl::GetCharRect(int index)
{
    BuildChars();
    KV::CMemoryManagerSwitcher switcher(nullptr);
    return ValueTransformRect(contentConverter->Value(), charBoxes[index], false);
}

KV::CRect CPdfDocumentTextRunImpl::GetAdvanceRect()
{
    KV::CMemoryManagerSwitcher switcher(nullptr);
    const int count = run->GetCharCount();
    const CRationalMatrix matrix = run->GetMatrix();
    // Only glyphs upright on the PDF page and sheared along it lean; in
    // floating point, which cannot overflow.
    if (count == 0 || matrix.b != 0 || matrix.d == 0 || matrix.c == 0) {
        return rect;
    }
    const double lean = matrix.c.ToDouble() / matrix.d.ToDouble();
    CPDECharInfo first;
    run->GetChar(0, first);
    const CRationalRect box = run->GetBBox();
    const double baseline = first.OriginY.ToDouble();
    // A point of a glyph h above the baseline stands lean * h right of where
    // it stands upright.
    const double below = lean * (box.y0.ToDouble() - baseline);
    const double above = lean * (box.y1.ToDouble() - baseline);
    const auto exact = [](double value) {
        return rational64(static_cast<std::int64_t>(std::llround(value * 65536)), 65536);
    };
    CRationalRect upright = box;
    upright.x0 = exact(box.x0.ToDouble() - std::min(below, above));
    upright.x1 = exact(box.x1.ToDouble() - std::max(below, above));
    if (!(upright.x0 < upright.x1)) {
        return rect;
    }
    return ValueTransformRect(contentConverter->Value(), upright, false);
}

CPdfDocumentTextRunsImpl::CPdfDocumentTextRunsImpl(const IPDEText* text,
    CPdfDocumentCoordsConverterShared* contentConverter, CPdfDocumentCoordsConverterShared* textConverter)
{
    for (int i = 0; i < text->GetCount(); ++i) {
        IPDETextRun* run = text->GetAt(i);
        // Text drawn at size 0, or squeezed to no width, is invisible: it
        // gives no run instead of failing the page when asked for its size.
        const CPDETextState state = run->GetTextState();
        if (state.FontSize == 0 || state.HorizontalScaling == 0) {
            continue;
        }
        Add(new CPdfDocumentTextRunImpl(contentConverter, run, textConverter));
    }
}

CPdfDocumentTextBlockImpl::CPdfDocumentTextBlockImpl(const IPDEText* text, const CConverterValue& value)
{
    if (text == nullptr) {
        KV_INTERNAL_ERROR();
    }
    const KV::CPtr<CPdfDocumentCoordsConverterShared> content(new CPdfDocumentCoordsConverterShared(value));
    const KV::CPtr<CPdfDocumentCoordsConverterShared> textValue(
        new CPdfDocumentCoordsConverterShared(ConcatValue(value, text->GetMatrix())));
    runs = new CPdfDocumentTextRunsImpl(text, content.Ptr(), textValue.Ptr());
}

// Widgets ---------------------------------------------------------------------------------------

namespace {

// The value of an inheritable field entry (/FT, /Ff): the widget of a field
// with several widgets names it only on the field, its /Parent, so the chain
// is followed; a chain longer than the nesting bound is a loop. Null when no
// field of the chain has the entry.
KV::CPtr<IPDFObject> PageModelInherited(const IPDFDictObject* widget, const char* key)
{
    const IPDFDictObject* field = widget;
    KV::CPtr<IPDFObject> held;
    for (int step = 0;; ++step) {
        KV::CPtr<IPDFObject> value = field->Get(key);
        if (value && value->GetType() != CosNull) {
            return value;
        }
        KV::CPtr<IPDFObject> parent = field->Get("Parent");
        const IPDFDictObject* parentField = PageModelDict(parent);
        if (parentField == nullptr) {
            return KV::CPtr<IPDFObject>();
        }
        if (step == MaxPageModelNesting) {
            PageModelBadObject();
        }
        held = std::move(parent);
        field = parentField;
    }
}

// The field type of a widget; false when it has none or it is not a name.
bool PageModelFieldType(const IPDFDictObject* widget, KV::CString& type)
{
    const KV::CPtr<IPDFObject> value = PageModelInherited(widget, "FT");
    if (!value || value->GetType() != CosName) {
        return false;
    }
    type = KV::CheckCast<IPDFNameObject>(value)->GetName();
    return true;
}

// The field flags of a widget (/Ff, inheritable), 0 when none are given.
std::uint32_t PageModelFieldFlags(const IPDFDictObject* widget)
{
    const KV::CPtr<IPDFObject> value = PageModelInherited(widget, "Ff");
    if (!value || value->GetType() != CosInteger) {
        return 0;
    }
    return static_cast<std::uint32_t>(KV::CheckCast<IPDFIntObject>(value)->GetValue());
}

// A check box has an "Off" appearance and an on-appearance of any other name
// ("On" and "Yes" are common, but a form may call it "Checked" or "1").
bool PageModelIsCheckBox(const IPDFDictObject* widget)
{
    const KV::CPtr<IPDFObject> appearances = widget->Get("AP");
    const IPDFDictObject* ap = PageModelDict(appearances);
    if (ap == nullptr) {
        return false;
    }
    const KV::CPtr<IPDFObject> normal = ap->Get("N");
    const IPDFDictObject* n = PageModelDict(normal);
    if (n == nullptr || !PageModelIsStream(n->Get("Off"))) {
        return false;
    }
    KV::CMap<KV::CString, KV::CPtr<IPDFObject>> entries;
    n->GetEntries(entries);
    const KV::CString off("Off");
    for (int p = entries.GetFirstPosition(); p >= 0; p = entries.GetNextPosition(p)) {
        if (entries.GetKeyAt(p) != off && PageModelIsStream(entries.GetValueAt(p))) {
            return true;
        }
    }
    return false;
}

// A button field without appearances: a viewer draws it from its /MK and
// its flags say what it is (ghostscript's pdfmark check boxes come so). One
// that is neither a push button nor a radio button is a check box.
bool PageModelIsUndrawnCheckBox(const IPDFDictObject* widget)
{
    const KV::CPtr<IPDFObject> appearances = widget->Get("AP");
    if (appearances && appearances->GetType() != CosNull) {
        return false;
    }
    constexpr std::uint32_t radio = 1u << 15;
    constexpr std::uint32_t pushButton = 1u << 16;
    return (PageModelFieldFlags(widget) & (radio | pushButton)) == 0;
}

} // namespace

void ReadDocumentWidgets(IPDFPage* page, const CConverterValue& value, CPdfDocumentAuxDataImpl::CAnnotations& textFields,
    CPdfDocumentAuxDataImpl::CAnnotations& checkBoxes)
{
    const KV::CPtr<IPDFObject> pageObject = page->GetPageObject();
    if (!pageObject || pageObject->GetType() != CosDictionary) {
        PageModelBadObject();
    }
    const IPDFDictObject* dictionary = KV::CheckCast<IPDFDictObject>(pageObject);
    const KV::CPtr<IPDFObject> annotsObject = dictionary->Get("Annots");
    const IPDFArrayObject* annots = PageModelArray(annotsObject);
    if (annots == nullptr) {
        return;
    }
    for (int i = 0; i < annots->GetCount(); ++i) {
        const KV::CPtr<IPDFObject> item = annots->GetAt(i);
        const IPDFDictObject* widget = PageModelDict(item);
        if (widget == nullptr) {
            continue;
        }
        const KV::CPtr<IPDFObject> rectObject = widget->Get("Rect");
        const IPDFArrayObject* rectArray = PageModelArray(rectObject);
        CRationalRect rect;
        if (rectArray == nullptr || !rectArray->GetRect(rect)) {
            continue;
        }
        if (!PageModelIsName(widget->Get("Subtype"), "Widget")) {
            continue;
        }
        KV::CString type;
        if (!PageModelFieldType(widget, type)) {
            continue;
        }
        const KV::CRect dots = ValueTransformRect(value, rect, false);
        if (type == KV::CString("Tx")) {
            textFields.Add(new CPdfDocumentAnnotationImpl(dots));
        } else if (type == KV::CString("Btn") && (PageModelIsCheckBox(widget) || PageModelIsUndrawnCheckBox(widget))) {
            checkBoxes.Add(new CPdfDocumentAnnotationImpl(dots));
        }
    }
}

// The page model --------------------------------------------------------------------------------

namespace {

struct CPageModelWalk {
    CPdfDocumentAuxDataImpl::CVectorImages& vectorImages;
    CPdfDocumentAuxDataImpl::CTextBlocks& textBlocks;
    // The page's value: the library's element matrices are on the page.
    CConverterValue page;
    // The forms being walked, outermost first, by object and generation.
    std::vector<std::pair<int, int>> forms;

    void Walk(const IPDEContent* content)
    {
        if (content == nullptr) {
            KV_INTERNAL_ERROR();
        }
        for (int i = 0; i < content->GetCount(); ++i) {
            IPDEElement* element = content->GetAt(i);
            switch (element->GetKind()) {
            case PDETextKind:
                textBlocks.Add(new CPdfDocumentTextBlockImpl(KV::CheckCast<IPDEText>(element), page));
                break;
            case PDEPathKind:
                vectorImages.Add(MakeDocumentVectorImage(KV::CheckCast<IPDEPath>(element), page).Ptr());
                break;
            case PDEFormKind:
                WalkForm(KV::CheckCast<IPDEForm>(element));
                break;
            case PDEContainerKind:
                Walk(KV::CheckCast<IPDEContainer>(element)->GetContent().Ptr());
                break;
            default:
                // Images, shadings and marked-content points never become blocks.
                break;
            }
        }
    }

    void WalkForm(const IPDEForm* form)
    {
        // A form that draws itself, directly or through others, would be
        // walked without end: the forms on the current path are kept and the
        // nesting is bounded.
        const KV::CPtr<IPDFObject> object = form->GetCosObject();
        const std::pair<int, int> key(object ? object->GetObjNum() : 0, object ? object->GetGeneration() : 0);
        if (static_cast<int>(forms.size()) >= MaxPageModelNesting) {
            PageModelBadObject();
        }
        for (const std::pair<int, int>& open : forms) {
            if (key.first != 0 && open == key) {
                PageModelBadObject();
            }
        }
        const KV::CPtr<IPDEContent> content = form->GetContent();
        forms.push_back(key);
        // The library hands out a form's elements with matrices on the page
        // already (the form's /Matrix and where it is drawn concatenated), so
        // their geometry takes the page's value; concatenating the form's
        // matrices again (ValueForForm) would transform them twice.
        Walk(content.Ptr());
        forms.pop_back();
    }
};

} // namespace

CPdfDocumentAuxDataImpl::CPdfDocumentAuxDataImpl(CPDFDocumentHolder* holder, int pageIndex,
    const rational64& resolution, const KV::CRect& clip)
    : CPdfDocumentAuxDataImpl()
{
    KV::CMemoryManagerSwitcher switcher(nullptr);
    if (holder == nullptr) {
        KV_INTERNAL_ERROR();
    }
    this->holder = holder;
    this->pageIndex = pageIndex;
    IPDFDocument* document = holder->GetDocument();
    if (document == nullptr) {
        KV_INTERNAL_ERROR();
    }
    const KV::CPtr<IPDFPage> page = document->GetPage(pageIndex);
    if (!page) {
        KV_INTERNAL_ERROR();
    }
    const CConverterValue value = MakeConverterValue(page.Ptr(), clip, resolution / rational64(72));
    if (!value.Converter) {
        KV_INTERNAL_ERROR();
    }
    const KV::CPtr<IPDEContent> content = page->GetContent();
    CPageModelWalk walk{*vectorImages, *textBlocks, value, {}};
    walk.Walk(content.Ptr());
    ReadDocumentWidgets(page.Ptr(), value, *textFields, *checkBoxes);
}

} // namespace Import
