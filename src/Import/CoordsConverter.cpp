// Page coordinates to dots: see CoordsConverter.h.
#include "Import/CoordsConverter.h"

#include "Import/PdfDocument.h"
#include "Import/PdfLibClient.h"
#include "Import/PdfObjects.h"

#include <algorithm>

namespace Import {

namespace {

// Maps page coordinates to dots in exact rational arithmetic and rounds only the finished result,
// so nesting forms adds no rounding error. The forward transforms go through the private Map,
// while the inverse leaves exact arithmetic for the library's fixed-point numbers. The free
// functions carry a clip rectangle beside the converter: MakeConverterValue starts a chain,
// ConcatValue and ValueForForm extend it, and the ValueTransform functions apply it.
rational64 Abs(const rational64& value)
{
    return value < 0 ? -value : value;
}

} // namespace

void CPDFCoordsConverterImpl::Map(const rational64& x, const rational64& y, rational64& outX, rational64& outY) const
{
    // The point acts as a row vector, so c feeds x and b feeds y; MultiplyMatrices relies on the
    // same convention.
    outX = matrix.a * x + matrix.c * y + matrix.e;
    outY = matrix.b * x + matrix.d * y + matrix.f;
}

KV::CRect CPDFCoordsConverterImpl::TransformRect(const CRationalRect& rect, bool outward) const
{
    rational64 xs[4], ys[4];
    // Rotation or skew can put any corner at an extreme, so two opposite corners would not do.
    // With a plain scale of 2, x from 0.3 to 1.2 maps to 0.6 to 2.4, which gives 1 to 2 rounded
    // and 0 to 3 outwards.
    Map(rect.x0, rect.y0, xs[0], ys[0]);
    Map(rect.x1, rect.y0, xs[1], ys[1]);
    Map(rect.x0, rect.y1, xs[2], ys[2]);
    Map(rect.x1, rect.y1, xs[3], ys[3]);
    const rational64 left = *std::min_element(xs, xs + 4);
    const rational64 right = *std::max_element(xs, xs + 4);
    const rational64 top = *std::min_element(ys, ys + 4);
    const rational64 bottom = *std::max_element(ys, ys + 4);
    // Rounding is monotone, so the box of the rounded corners is the rounded
    // box; outwards, the smaller side goes down and the larger up.
    if (outward) {
        return KV::CRect(left.Floor(), top.Floor(), right.Ceil(), bottom.Ceil());
    }
    return KV::CRect(left.Round(), top.Round(), right.Round(), bottom.Round());
}

KV::CSize CPDFCoordsConverterImpl::TransformSize(const rational64& width, const rational64& height) const
{
    rational64 x0, y0, x1, y1;
    Map(0, 0, x0, y0);
    Map(width, height, x1, y1);
    // Subtracting the mapped origin cancels e and f before any rounding, so the size does not
    // depend on position.
    return KV::CSize(Abs(x1 - x0).Round(), Abs(y1 - y0).Round());
}

KV::CPoint CPDFCoordsConverterImpl::TransformPoint(const rational64& x, const rational64& y) const
{
    rational64 outX, outY;
    Map(x, y, outX, outY);
    return KV::CPoint(outX.Round(), outY.Round());
}

KV::CPtr<IPDFCoordsConverter> CPDFCoordsConverterImpl::Concat(const CRationalMatrix& first) const
{
    return KV::CPtr<IPDFCoordsConverter>(new CPDFCoordsConverterImpl(MultiplyMatrices(first, matrix)));
}

CRationalRect CPDFCoordsConverterImpl::InverseTransformRect(const KV::CRect& rect) const
{
    using namespace FixedToRationalConversion;
    CPdfLibClient& client = CPdfLibClient::Get();
    const PdfLib::CFixedMatrix inverse = client.InvertMatrix(RationalToFixed(matrix));
    return FixedToRational(client.TransformRect(IntRectToFixed(rect), inverse));
}

CRationalMatrix MultiplyMatrices(const CRationalMatrix& n, const CRationalMatrix& m)
{
    // Order matters: with n scaling by 2 and m shifting by 10, x = 3 goes to 16; with the two
    // swapped, e becomes 10 * 2 = 20 and x = 3 goes to 26.
    return CRationalMatrix{n.a * m.a + n.b * m.c, n.a * m.b + n.b * m.d, n.c * m.a + n.d * m.c, n.c * m.b + n.d * m.d,
        n.e * m.a + n.f * m.c + m.e, n.e * m.b + n.f * m.d + m.f};
}

CConverterValue ConcatValue(const CConverterValue& value, const CRationalMatrix& matrix)
{
    // The clip is in target dots, which the added matrix does not affect, so it passes on
    // unchanged.
    return CConverterValue{value.Converter->Concat(matrix), value.Clip};
}

CConverterValue MakeConverterValue(IPDFPage* page, const KV::CRect& clip, const rational64& scale)
{
    return CConverterValue{page->CreateCoordsConverter(true, CRationalMatrix{scale, 0, 0, scale, 0, 0}), clip};
}

CConverterValue ValueForForm(const CConverterValue& value, const IPDEForm* form)
{
    // Concat maps by its argument first: the element matrix goes on first so
    // that the content matrix, concatenated last, is applied first.
    return ConcatValue(ConcatValue(value, form->GetMatrix()), form->GetFormMatrix());
}

KV::CPoint ValueTransformPoint(const CConverterValue& value, const rational64& x, const rational64& y)
{
    return value.Converter->TransformPoint(x, y);
}

KV::CRect ValueTransformRect(const CConverterValue& value, const CRationalRect& rect, bool outward)
{
    KV::CRect result = value.Converter->TransformRect(rect, outward);
    // A hairline keeps one dot of width (or height) instead of vanishing.
    if (rect.x0 != rect.x1 && result.Width() == 0) {
        result.right += 1;
    }
    if (rect.y0 != rect.y1 && result.Height() == 0) {
        result.bottom += 1;
    }
    KV::CRect clipped;
    // Clipping comes after the widening, so an added dot cannot reach outside the clip.
    clipped.IntersectRect(result, value.Clip);
    return clipped;
}

} // namespace Import
