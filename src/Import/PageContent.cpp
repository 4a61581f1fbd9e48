// A page's content and its elements: see PageContent.h.
#include "Import/PageContent.h"

#include "Import/GraphicsStateImpl.h"

#include <cmath>

namespace Import {

namespace {

// Turns library page content into lists of element wrappers and answers questions about them:
// resolution, path segments, nested content, marked-content dictionaries. Building a content
// fetches its elements through the object cache, while forms and containers fetch their inner
// content only when asked, which is how the summary descends. Public operations that call the
// library set the document context first, and handles acquired for a moment are given back on
// success and on failure. Coordinates arrive as 16.16 numbers and stay exact rationals until a
// slanted length needs a square root.
CPdfLibClient& ContentLibrary()
{
    return CPdfLibClient::Get();
}

// A marked-content dictionary wrapped, or null when there is none.
KV::CPtr<IPDFDictObject> MarkedDictionary(IDocContext* context, const CMarkedDictionary& dictionary)
{
    // Having no dictionary is a normal answer, unlike an object of another type, which is an error
    // below.
    if (!dictionary.Found) {
        return nullptr;
    }
    KV::CPtr<IPDFObject> object = CObjectCache::Get().GetObject(context, dictionary.Object);
    auto* result = dynamic_cast<IPDFDictObject*>(object.Ptr());
    if (result == nullptr) {
        CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    }
    return KV::CPtr<IPDFDictObject>(result);
}

// The wrapper of a content handle the caller holds once; the hold ends here,
// also when making the wrapper fails.
KV::CPtr<IPDEContent> ContentOfHeld(THandle content, IDocContext* context, CCosObj owner)
{
    KV::CPtr<IPDEContent> wrapper;
    try {
        // The wrapper takes its own hold on the handle, or already has one if it was cached. The
        // caller's hold may therefore end only after this call.
        wrapper = CObjectCache::Get().GetContent(content, context, owner);
    } catch (...) {
        try {
            ContentLibrary().ReleaseElement(content);
        } catch (...) {
            // The first failure is the one to report.
        }
        // Rethrows the failure of GetContent; the one from the release was consumed by the inner
        // handler.
        throw;
    }
    ContentLibrary().ReleaseElement(content);
    return wrapper;
}

// Exact conversion of a 16.16 number: 98304 becomes 98304/65536 = 3/2.
rational64 Fixed(TFixed value)
{
    return rational64(value, 65536);
}

// With a = 2, d = 3, e = 10, f = 20 and b = c = 0, the point (1, 1) goes to (12, 23).
CRationalPoint Map(const CRationalMatrix& m, const CRationalPoint& p)
{
    return CRationalPoint{m.a * p.x + m.c * p.y + m.e, m.b * p.x + m.d * p.y + m.f};
}

// The drawn length between two points in inches (page units of 1/72 inch
// were scaled by 1/72 already): exact along an axis, else in floating point
// truncated to hundredths.
rational64 DrawnLength(const CRationalPoint& from, const CRationalPoint& to)
{
    const rational64 dx = to.x - from.x;
    const rational64 dy = to.y - from.y;
    // Also covers two equal points, which give 0.
    if (dx == 0) {
        return dy < 0 ? -dy : dy;
    }
    if (dy == 0) {
        return dx < 0 ? -dx : dx;
    }
    const double length = std::sqrt(dx.ToDouble() * dx.ToDouble() + dy.ToDouble() * dy.ToDouble());
    // Offsets of 1 and 1 give 1.414..., floored to 141/100; offsets of 3 and 4 give 500/100.
    return rational64(static_cast<std::int64_t>(std::floor(length * 100)), 100);
}

// The lower bound also keeps a zero length out of the division. 600 pixels over 2 inches give 300.
rational64 AxisResolution(int pixels, const rational64& length)
{
    return length < 1 ? rational64(300) : rational64(pixels) / length;
}

// Adds to the caller's values, so nested contents share one running maximum and one set of flags.
// Bit 1 must be set on entry and is cleared by whatever is neither image nor place, bit 2 is set
// by text and stays. From 1, an image and a text end in 2, an image and a path in 0.
void WalkSummary(IPDEContent* content, rational64& resolution, int& flags)
{
    for (int i = 0; i < content->GetCount(); ++i) {
        IPDEElement* element = content->GetAt(i);
        switch (element->GetKind()) {
        case PDEImageKind:
            resolution = std::max(resolution, KV::CheckCast<IPDEImage>(element)->GetResolution());
            break;
        case PDETextKind:
            flags = (flags & ~1) | 2;
            break;
        case PDEFormKind:
            // The temporary pointer lives until the end of this statement and so keeps the inner
            // content alive through the recursion.
            WalkSummary(KV::CheckCast<IPDEForm>(element)->GetContent().Ptr(), resolution, flags);
            break;
        case PDEContainerKind:
            WalkSummary(KV::CheckCast<IPDEContainer>(element)->GetContent().Ptr(), resolution, flags);
            break;
        case PDEPlaceKind:
            break;
        default:
            flags &= ~1;
            break;
        }
    }
}

} // namespace

// CPDEContentImpl -------------------------------------------------------------------------

CPDEContentImpl::CPDEContentImpl(CCosObj owner, IDocContext* context, THandle content)
    : CPDEObjectHolder(context, content)
{
    CObjectCache& cache = CObjectCache::Get();
    // The base class already holds the content handle here. No context is switched, since the
    // cache relies on its caller having done so.
    const int count = ContentLibrary().GetContentElementCount(content);
    for (int i = 0; i < count; ++i) {
        KV::CPtr<IPDEElement> element = cache.GetElement(ContentLibrary().GetContentElement(content, i), context, owner);
        // Skipped elements leave no gap: if the library's element 1 of 0 to 2 is ignored, GetAt(1)
        // is the library's element 2.
        if (element) {
            elements.Add(element);
        }
    }
}

KV::CPtr<IPDEContent> CreatePDEContent(CCosObj owner, IDocContext* context, THandle content)
{
    return KV::CPtr<IPDEContent>(new CPDEContentImpl(owner, context, content));
}

// The order of the tests matters, as the first that fits decides. Without text the base is 200: a
// largest of 100 is below 133.3 and gives 300, 150 is raised to 200, 180 to 666.6 stay, and 800 is
// cut to 600. With text the base is 300, so 250 becomes 300. For images only, a nonzero largest is
// returned unchanged.
rational64 CPDEContentImpl::ChooseResolution(const rational64& largest, int flags)
{
    const rational64 base = (flags & 2) != 0 ? 300 : 200;
    if (largest == 0) {
        return 300;
    }
    if ((flags & 1) != 0) {
        return largest;
    }
    if (largest < base * rational64(2, 3)) {
        return 300;
    }
    if (base * rational64(9, 10) <= largest && largest <= rational64(6000, 9)) {
        return largest;
    }
    return std::max(base, std::min(largest, rational64(600)));
}

CPDEContentSummary CPDEContentImpl::GetSummary()
{
    if (!summaryComputed) {
        rational64 resolution = 0;
        // Starts as "only images", which the walk can disprove. An empty content keeps it and gets
        // resolution 300.
        int flags = 1;
        WalkSummary(this, resolution, flags);
        summary = CPDEContentSummary{ChooseResolution(resolution, flags), flags};
        // Set last, so that a walk that throws is tried again on the next call.
        summaryComputed = true;
    }
    return summary;
}

// CPDEImageImpl -------------------------------------------------------------------------

CPDEImageAttributes CPDEImageImpl::GetAttributes() const
{
    CDocContextSwitcher switcher(GetContext());
    const CImageAttributes record = ContentLibrary().GetImageAttributes(GetHandle());
    CPDEImageAttributes attributes;
    // Only the low seven flag bits are passed on.
    attributes.Flags = record.Flags & 0x7Fu;
    attributes.Width = record.Width;
    attributes.Height = record.Height;
    attributes.BitsPerComponent = record.BitsPerComponent;
    for (int i = 0; i < 8; ++i) {
        // Converts all eight 16.16 values, whatever the number of components; 65536 becomes 1.
        attributes.Decode[i] = Fixed(record.Decode[i]);
    }
    return attributes;
}

int CPDEImageImpl::GetColorSpaceFamily() const
{
    CDocContextSwitcher switcher(GetContext());
    return ContentLibrary().GetColorSpaceFamily(ContentLibrary().GetImageColorSpace(GetHandle()));
}

int CPDEImageImpl::GetComponentCount() const
{
    CDocContextSwitcher switcher(GetContext());
    return ContentLibrary().GetColorSpaceComponentCount(ContentLibrary().GetImageColorSpace(GetHandle()));
}

KV::CPtr<IPDEImage> CPDEImageImpl::GetLinkedImage() const
{
    CDocContextSwitcher switcher(GetContext());
    const THandle linked = ContentLibrary().GetLinkedImage(GetHandle());
    KV::CPtr<IPDEImage> image;
    try {
        // The linked handle comes with a hold that this method must end. The cached wrapper takes
        // its own, and a linked element that is not an image throws here, with the hold still
        // released below.
        image = CObjectCache::Get().GetImage(linked, GetContext(), GetOwner());
    } catch (...) {
        try {
            ContentLibrary().ReleaseElement(linked);
        } catch (...) {
        }
        throw;
    }
    ContentLibrary().ReleaseElement(linked);
    return image;
}

KV::CPtr<IPDFObject> CPDEImageImpl::GetCosObject() const
{
    CDocContextSwitcher switcher(GetContext());
    // Null is a regular result, which GetResolution treats as an image without a mask.
    if (!ContentLibrary().IsImageCosObject(GetHandle())) {
        return nullptr;
    }
    return CObjectCache::Get().GetObject(GetContext(), ContentLibrary().GetImageCosObject(GetHandle()));
}

namespace {

// The resolutions along the image's two axes as drawn with the matrix.
void AxisResolutions(int width, int height, const CRationalMatrix& matrix, rational64& x, rational64& y)
{
    // The matrix maps the unit square to page units, so a step of 1/72 along an axis comes out in
    // inches. Subtracting the mapped origin cancels the translation. With a = 144 and d = 72, an
    // image of 600 by 300 pixels is drawn 2 by 1 inches, giving 300 on both axes.
    const rational64 inch(1, 72);
    const CRationalPoint p0 = Map(matrix, CRationalPoint{0, 0});
    x = AxisResolution(width, DrawnLength(p0, Map(matrix, CRationalPoint{inch, 0})));
    y = AxisResolution(height, DrawnLength(p0, Map(matrix, CRationalPoint{0, inch})));
}

} // namespace

rational64 CPDEImageImpl::ResolutionOf(int width, int height, const CRationalMatrix& matrix)
{
    rational64 x, y;
    AxisResolutions(width, height, matrix, x, y);
    return std::max(x, y);
}

rational64 CPDEImageImpl::GetResolution() const
{
    const CPDEImageAttributes attributes = GetAttributes();
    rational64 x, y;
    AxisResolutions(attributes.Width, attributes.Height, GetMatrix(), x, y);
    // An explicit mask of its own size raises the resolution the image needs.
    KV::CPtr<IPDFObject> object = GetCosObject();
    auto* stream = dynamic_cast<IPDFStreamObject*>(object.Ptr());
    // Both sizes are divisors below, so they must be positive. A missing Cos object or one that is
    // no stream leaves the plain resolution.
    if (stream != nullptr && attributes.Width > 0 && attributes.Height > 0) {
        KV::CPtr<IPDFDictObject> dictionary = stream->GetDict();
        KV::CPtr<IPDFObject> mask = dictionary->Get("Mask");
        // A Mask entry that is not a stream has no pixel size of its own and is passed over.
        if (auto* maskStream = dynamic_cast<IPDFStreamObject*>(mask.Ptr())) {
            KV::CPtr<IPDFDictObject> maskDictionary = maskStream->GetDict();
            KV::CPtr<IPDFObject> width = maskDictionary->Get("Width");
            KV::CPtr<IPDFObject> height = maskDictionary->Get("Height");
            auto* w = dynamic_cast<IPDFIntObject*>(width.Ptr());
            auto* h = dynamic_cast<IPDFIntObject*>(height.Ptr());
            if (w != nullptr && h != nullptr) {
                // Scales by the ratio of mask pixels to image pixels: an image 100 wide at
                // resolution 100 with a mask 400 wide gives 400. Both mask sizes must be integer
                // objects, or neither axis is scaled.
                x = x * rational64(w->GetValue(), attributes.Width);
                y = y * rational64(h->GetValue(), attributes.Height);
            }
        }
    }
    return std::max(x, y);
}

// CPDEPathImpl -----------------------------------------------------------------------------

int CPDEPathImpl::GetPaintOp() const
{
    CDocContextSwitcher switcher(GetContext());
    // Only the low three bits are passed on.
    return ContentLibrary().GetPathPaintOp(GetHandle()) & 7;
}

KV::CPtr<IPDEGraphicsState> CPDEPathImpl::GetGraphicsState() const
{
    CDocContextSwitcher switcher(GetContext());
    return GraphicsStateFromLibraryState(ContentLibrary().GetElementGraphicsState(GetHandle()));
}

// The data is a run of codes, each followed by its points as x, y pairs: 0, 65536, 131072 is code
// 0 with the point (1, 2). A null matrix leaves the points untransformed.
void CPDEPathImpl::ParsePathData(
    const std::int32_t* data, int count, const CRationalMatrix* matrix, KV::CArray<CPDEPathSegment>& segments)
{
    // Points per operator code 0 to 6.
    static constexpr int Points[7] = {1, 1, 3, 2, 2, 2, 0};
    int position = 0;
    while (position < count) {
        const std::int32_t code = data[position++];
        // The range test comes first because the code indexes the table. Code 2 needs six values,
        // so five left is an error, while code 6 needs none and may end the data.
        if (code < 0 || code > 6 || count - position < 2 * Points[code]) {
            CheckLibraryError(PdfLib::PDFLIB_CALLBACK_FAILED);
        }
        CPDEPathSegment segment;
        segment.Kind = code;
        CRationalPoint* points[3] = {&segment.Point1, &segment.Point2, &segment.Point3};
        for (int i = 0; i < Points[code]; ++i) {
            *points[i] = CRationalPoint{Fixed(data[position]), Fixed(data[position + 1])};
            position += 2;
        }
        // Must come before the matrix step: a width and height are no point, and mapping them
        // would add the translation. Corner (10, 20) with size 30 by 5 gives the far corner (40,
        // 25).
        if (code == PdfLib::PATH_RECT) {
            // The data gives the width and height; the segment the far corner.
            segment.Point2 = CRationalPoint{segment.Point1.x + segment.Point2.x, segment.Point1.y + segment.Point2.y};
        }
        if (matrix != nullptr) {
            for (int i = 0; i < Points[code]; ++i) {
                *points[i] = Map(*matrix, *points[i]);
            }
        }
        // Appends without clearing, so the caller's earlier segments stay, as do those read before
        // an error.
        segments.Add(segment);
    }
}

void CPDEPathImpl::GetSegments(KV::CArray<CPDEPathSegment>& segments, bool transform) const
{
    CDocContextSwitcher switcher(GetContext());
    const KV::CArray<std::int32_t> data = ContentLibrary().GetPathData(GetHandle());
    const CRationalMatrix matrix = transform ? GetMatrix() : CRationalMatrix::Identity();
    // Passing null rather than the identity matrix spares the mapping of every point.
    ParsePathData(data.GetPtr(), data.Size(), transform ? &matrix : nullptr, segments);
}

// CPDEFormImpl ------------------------------------------------------------------------------

CContentAttributes CPDEFormImpl::ContentAttributes() const
{
    // Acquires the form's content for this one read and releases it on both paths. The box and the
    // matrix each come through here, and nothing is kept between calls.
    CDocContextSwitcher switcher(GetContext());
    const THandle content = ContentLibrary().AcquireFormContent(GetHandle());
    CContentAttributes attributes;
    try {
        attributes = ContentLibrary().GetContentAttributes(content);
    } catch (...) {
        try {
            ContentLibrary().ReleaseElement(content);
        } catch (...) {
        }
        throw;
    }
    ContentLibrary().ReleaseElement(content);
    return attributes;
}

CRationalRect CPDEFormImpl::GetFormBBox() const
{
    return FixedToRationalConversion::FixedToRational(ContentAttributes().BBox);
}

CRationalMatrix CPDEFormImpl::GetFormMatrix() const
{
    return FixedToRationalConversion::FixedToRational(ContentAttributes().Matrix);
}

KV::CPtr<IPDFObject> CPDEFormImpl::GetCosObject() const
{
    CDocContextSwitcher switcher(GetContext());
    return CObjectCache::Get().GetObject(GetContext(), ContentLibrary().GetFormCosObject(GetHandle()));
}

KV::CPtr<IPDEContent> CPDEFormImpl::GetContent() const
{
    CDocContextSwitcher switcher(GetContext());
    const THandle content = ContentLibrary().AcquireFormContent(GetHandle());
    CCosObj form;
    try {
        // The hold on the content is this method's until ContentOfHeld takes it over, so a failure
        // in between has to release it here.
        form = ContentLibrary().GetFormCosObject(GetHandle());
    } catch (...) {
        try {
            ContentLibrary().ReleaseElement(content);
        } catch (...) {
        }
        throw;
    }
    // The form's own Cos object becomes the owner of the inner elements, not the owner of this
    // element.
    return ContentOfHeld(content, GetContext(), form);
}

// Places and containers ------------------------------------------------------------------------

KV::CPtr<IPDFDictObject> CPDEPlaceImpl::GetDictionary() const
{
    CDocContextSwitcher switcher(GetContext());
    // Wrapping the dictionary goes through the cache, which does not switch contexts, so it must
    // happen while the switcher is alive.
    return MarkedDictionary(GetContext(), ContentLibrary().GetPlaceDictionary(GetHandle()));
}

KV::CString CPDEPlaceImpl::GetTag() const
{
    CDocContextSwitcher switcher(GetContext());
    return ContentLibrary().GetPlaceTag(GetHandle());
}

KV::CPtr<IPDFDictObject> CPDEContainerImpl::GetDictionary() const
{
    CDocContextSwitcher switcher(GetContext());
    return MarkedDictionary(GetContext(), ContentLibrary().GetContainerDictionary(GetHandle()));
}

KV::CString CPDEContainerImpl::GetTag() const
{
    CDocContextSwitcher switcher(GetContext());
    return ContentLibrary().GetContainerTag(GetHandle());
}

KV::CPtr<IPDFSElement> CPDEContainerImpl::GetStructElement() const
{
    CDocContextSwitcher switcher(GetContext());
    const CCosObj element = ContentLibrary().GetContainerStructElement(GetHandle(), GetOwner());
    // Cached by Cos object, so containers that lead to the same structure element share one
    // wrapper.
    return CObjectCache::Get().GetStructElement(GetContext(), element);
}

KV::CPtr<IPDEContent> CPDEContainerImpl::GetContent() const
{
    CDocContextSwitcher switcher(GetContext());
    const THandle content = ContentLibrary().AcquireContainerContent(GetHandle());
    // Unlike a form, a container passes its own owner on, so its inner elements keep the page or
    // form they are drawn in.
    return ContentOfHeld(content, GetContext(), GetOwner());
}

} // namespace Import
