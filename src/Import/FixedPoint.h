#pragma once
// The library's numbers and codes in the program's terms.
//
// FixedToRationalConversion turns the library's 16.16 fixed values,
// rectangles and matrices into exact rational64 values (and back, and into
// floating point for drawing). FlagsConverter maps library codes, names and
// flag bits to the program's values through constant tables.
#include "Import/Rational64.h"
#include "kv/Geometry.h"
#include "pdflib/PdfLib.h"

#include <array>

namespace Import {

// x0, y0, x1, y1 in the order the library gives them.
struct CRationalRect {
    rational64 x0, y0, x1, y1;
    bool operator==(const CRationalRect&) const = default;
};

// a, b, c, d, e, f: (x, y) maps to (a*x + c*y + e, b*x + d*y + f).
struct CRationalMatrix {
    rational64 a, b, c, d, e, f;
    bool operator==(const CRationalMatrix&) const = default;
    static CRationalMatrix Identity() { return CRationalMatrix{1, 0, 0, 1, 0, 0}; }
};

namespace FixedToRationalConversion {

// Through the library's FixedToRatio, reduced; a zero denominator is an
// internal error.
rational64 FixedToRational(PdfLib::TFixed value);
CRationalRect FixedToRational(const PdfLib::CFixedRect& rect);
CRationalMatrix FixedToRational(const PdfLib::CFixedMatrix& matrix);
// The nearest fixed value (the library's RatioToFixed), clamped to ±32767.99998.
PdfLib::TFixed RationalToFixed(const rational64& value);
PdfLib::CFixedRect RationalToFixed(const CRationalRect& rect);
PdfLib::CFixedMatrix RationalToFixed(const CRationalMatrix& matrix);
// Integers as fixed values (the library's RatioToFixed of n/1).
PdfLib::CFixedRect IntRectToFixed(const KV::CRect& rect);

double ToDouble(const rational64& value);
std::array<float, 4> ToFloats(const CRationalRect& rect);
std::array<float, 6> ToFloats(const CRationalMatrix& matrix);
std::array<float, 4> ToFloats(const KV::CRect& rect);

} // namespace FixedToRationalConversion

namespace FlagsConverter {

// The default of a table that has none.
constexpr int NoDefault = static_cast<int>(0x80000000u);

struct CIntPair {
    int code;
    int value;
};
struct CIntTable {
    const CIntPair* pairs;
    int count;
    int defaultValue; // NoDefault: an unlisted code is an internal error
};

struct CNamePair {
    const char* name;
    int value;
};
struct CNameTable {
    const CNamePair* pairs;
    int count;
    int defaultValue;
};

struct CBitPair {
    unsigned libraryMask;
    unsigned programMask;
};
struct CBitTable {
    const CBitPair* pairs;
    int count;
};

// The value of the first pair with this code, else the default.
int Convert(const CIntTable& table, int code);
// The value of the first pair whose name equals this one byte by byte, else the default.
int Convert(const CNameTable& table, const char* name);
// The OR of the program masks of all pairs whose library mask meets the word.
unsigned Convert(const CBitTable& table, unsigned word);

} // namespace FlagsConverter

} // namespace Import
