// The library's numbers and codes: see FixedPoint.h.
#include "Import/FixedPoint.h"

#include "Import/PdfLibClient.h"
#include "kv/Errors.h"

#include <cstring>

namespace Import {

namespace FixedToRationalConversion {

// Translates between the library's values and the program's. Rectangles and matrices are converted
// member by member through the scalar FixedToRational and RationalToFixed, which leave the
// arithmetic to CPdfLibClient::Get(), so that client must be usable before the first conversion.
// The Convert overloads scan constant tables from the front instead; the code and name versions
// share Fallback for a miss, while the bit version gathers its matches and has no default.
rational64 FixedToRational(PdfLib::TFixed value)
{
    const auto [numerator, denominator] = CPdfLibClient::Get().FixedToRatio(value);
    KV_ASSERT(denominator != 0);
    return rational64(numerator, denominator);
}

CRationalRect FixedToRational(const PdfLib::CFixedRect& r)
{
    return CRationalRect{FixedToRational(r.x0), FixedToRational(r.y0), FixedToRational(r.x1), FixedToRational(r.y1)};
}

CRationalMatrix FixedToRational(const PdfLib::CFixedMatrix& m)
{
    return CRationalMatrix{FixedToRational(m.a), FixedToRational(m.b), FixedToRational(m.c), FixedToRational(m.d),
        FixedToRational(m.e), FixedToRational(m.f)};
}

PdfLib::TFixed RationalToFixed(const rational64& value)
{
    return CPdfLibClient::Get().RatioToFixed(value.Numerator(), value.Denominator());
}

PdfLib::CFixedRect RationalToFixed(const CRationalRect& r)
{
    return PdfLib::CFixedRect{RationalToFixed(r.x0), RationalToFixed(r.y0), RationalToFixed(r.x1), RationalToFixed(r.y1)};
}

PdfLib::CFixedMatrix RationalToFixed(const CRationalMatrix& m)
{
    return PdfLib::CFixedMatrix{RationalToFixed(m.a), RationalToFixed(m.b), RationalToFixed(m.c), RationalToFixed(m.d),
        RationalToFixed(m.e), RationalToFixed(m.f)};
}

PdfLib::CFixedRect IntRectToFixed(const KV::CRect& r)
{
    // The edges become whole rationals and keep their order: top goes to y0 and bottom to y1, with
    // no flip of the axis.
    return RationalToFixed(CRationalRect{r.left, r.top, r.right, r.bottom});
}

double ToDouble(const rational64& value)
{
    // Widening the numerator first makes this a floating-point division: 1/2 gives 0.5, where
    // integers would give 0.
    return static_cast<double>(static_cast<long double>(value.Numerator()) / value.Denominator());
}

std::array<float, 4> ToFloats(const CRationalRect& r)
{
    return {static_cast<float>(ToDouble(r.x0)), static_cast<float>(ToDouble(r.y0)), static_cast<float>(ToDouble(r.x1)),
        static_cast<float>(ToDouble(r.y1))};
}

std::array<float, 6> ToFloats(const CRationalMatrix& m)
{
    return {static_cast<float>(ToDouble(m.a)), static_cast<float>(ToDouble(m.b)), static_cast<float>(ToDouble(m.c)),
        static_cast<float>(ToDouble(m.d)), static_cast<float>(ToDouble(m.e)), static_cast<float>(ToDouble(m.f))};
}

std::array<float, 4> ToFloats(const KV::CRect& r)
{
    return {static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
        static_cast<float>(r.bottom)};
}

} // namespace FixedToRationalConversion

namespace FlagsConverter {

namespace {

int Fallback(int defaultValue)
{
    // NoDefault is the smallest int, so a table cannot use that number as an ordinary default.
    if (defaultValue == NoDefault) {
        KV_INTERNAL_ERROR();
    }
    return defaultValue;
}

} // namespace

int Convert(const CIntTable& table, int code)
{
    for (int i = 0; i < table.count; ++i) {
        if (table.pairs[i].code == code) {
            return table.pairs[i].value;
        }
    }
    return Fallback(table.defaultValue);
}

int Convert(const CNameTable& table, const char* name)
{
    for (int i = 0; i < table.count; ++i) {
        // A null name matches no pair and ends at the default; the test must come first because
        // strcmp may not be given null.
        if (name != nullptr && std::strcmp(table.pairs[i].name, name) == 0) {
            return table.pairs[i].value;
        }
    }
    return Fallback(table.defaultValue);
}

unsigned Convert(const CBitTable& table, unsigned word)
{
    unsigned result = 0;
    for (int i = 0; i < table.count; ++i) {
        // One shared bit is enough: a library mask of 6 meets the word 2 and adds its whole
        // program mask. Bits of the word that no pair covers are dropped.
        if ((table.pairs[i].libraryMask & word) != 0) {
            result |= table.pairs[i].programMask;
        }
    }
    return result;
}

} // namespace FlagsConverter

} // namespace Import
