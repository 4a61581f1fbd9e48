#pragma once
// Page coordinates (exact rationals) to the integer dots of a form page.
//
// A converter is an exact matrix; only its results are rounded: to the nearest
// integer with halves upwards, or outwards where a rectangle must enclose what
// it maps. A converter never changes; Concat makes a new one. The page model
// nests converters for forms and text and keeps each with a clip rectangle as
// a converter value.
#include "Import/FixedPoint.h"
#include "kv/Geometry.h"
#include "kv/Object.h"

namespace Import {

class IPDFPage;
class IPDEForm;

class IPDFCoordsConverter : public virtual KV::IObject {
public:
    // The bounding box (left, top, right, bottom) of the four mapped corners;
    // rounded to the nearest, or with outward floor on the smaller and
    // ceiling on the larger side of each axis.
    virtual KV::CRect TransformRect(const CRationalRect& rect, bool outward) const = 0;
    // |mapped (w, h) - mapped (0, 0)|, each rounded to the nearest.
    virtual KV::CSize TransformSize(const rational64& width, const rational64& height) const = 0;
    virtual KV::CPoint TransformPoint(const rational64& x, const rational64& y) const = 0;
    // A converter that maps by matrix first, then by this one.
    virtual KV::CPtr<IPDFCoordsConverter> Concat(const CRationalMatrix& matrix) const = 0;
    virtual CRationalMatrix GetMatrix() const = 0;
    // The rectangle mapped back by the inverse matrix, through the library's
    // fixed-point matrix inversion and rectangle mapping.
    virtual CRationalRect InverseTransformRect(const KV::CRect& rect) const = 0;
};

class CPDFCoordsConverterImpl : public IPDFCoordsConverter {
public:
    explicit CPDFCoordsConverterImpl(const CRationalMatrix& matrix) : matrix(matrix) {}
    KV::CRect TransformRect(const CRationalRect& rect, bool outward) const override;
    KV::CSize TransformSize(const rational64& width, const rational64& height) const override;
    KV::CPoint TransformPoint(const rational64& x, const rational64& y) const override;
    KV::CPtr<IPDFCoordsConverter> Concat(const CRationalMatrix& first) const override;
    CRationalMatrix GetMatrix() const override { return matrix; }
    CRationalRect InverseTransformRect(const KV::CRect& rect) const override;

private:
    void Map(const rational64& x, const rational64& y, rational64& outX, rational64& outY) const;
    CRationalMatrix matrix;
};

// The matrix that maps first by n, then by m; exact.
CRationalMatrix MultiplyMatrices(const CRationalMatrix& n, const CRationalMatrix& m);

// A converter with the clip rectangle of what it maps into (integer dots).
struct CConverterValue {
    KV::CPtr<IPDFCoordsConverter> Converter;
    KV::CRect Clip;
};

// The page's converter with its flipped page matrix, scaled by scale (dots
// per point), paired with clip.
CConverterValue MakeConverterValue(IPDFPage* page, const KV::CRect& clip, const rational64& scale);
CConverterValue ConcatValue(const CConverterValue& value, const CRationalMatrix& matrix);
// The value of a form's content: a point is mapped by the form's own content
// matrix, then by the form element's matrix, then by value.
CConverterValue ValueForForm(const CConverterValue& value, const IPDEForm* form);
KV::CPoint ValueTransformPoint(const CConverterValue& value, const rational64& x, const rational64& y);
// TransformRect, widened to one dot where a rectangle with width (height)
// mapped to none, then clipped (an empty intersection is the empty rectangle).
KV::CRect ValueTransformRect(const CConverterValue& value, const CRationalRect& rect, bool outward);

} // namespace Import
