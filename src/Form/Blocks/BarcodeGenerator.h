#pragma once
// The EAN barcode generator: turns a string of digits into the bar and space
// widths of an EAN-13 or EAN-8 symbol, in page units, ready for drawing. The
// barcode block and the identifier block each own one.
//
// The symbol tables are those of the EAN/UPC symbology. What this system fixes
// on top of them: an EAN-13 generator holds twelve digits and the check value
// of those twelve becomes the symbol's implicit leading digit (encoded by the
// parities of the left half), so the last of the twelve stands where the
// check digit stands; an EAN-8 generator holds seven digits and appends their
// check value. Every bar is drawn one width reduction narrower and every space
// one wider than its modules.
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/String.h"

namespace KV {
class CArchive;
}

// Kinds of generators (the names of the XML form description, BarcodeTypeName).
constexpr int BK_EAN13 = 0;
constexpr int BK_EAN8 = 1;
constexpr int BK_CODE128 = 2;

// The drawing parameters, in page units.
struct CBarcodeInfo {
    // The width of one module.
    int ModuleWidth = 5;
    // Taken from every bar and added to every space.
    int WidthReduction = 1;
    // The bar height (the barcode block's; the identifier block computes its own).
    int Height = 150;
    // The digits to encode.
    KV::CString Text;
};

class CBarcodeGenerator : public virtual KV::IObject, public CBarcodeInfo {
public:
    explicit CBarcodeGenerator(int kind) : kind(kind) {}

    int GetKind() const { return kind; }

    // Module width 5, reduction 1, height 150, no text.
    virtual void Reset();
    virtual bool StartsWithBar() const = 0;
    // A positive module width, a reduction strictly between minus and plus the
    // module width, a positive height and a valid text.
    virtual bool IsValid() const;
    // Whether the text is one the generator encodes.
    virtual bool IsValidText(const KV::CUnicodeString& text) const = 0;
    virtual bool IsTextValid() const = 0;
    virtual int GetDigitCount() const = 0;
    // The symbol's width without quiet zones. Requires IsValid.
    virtual int GetSymbolWidth() const = 0;
    // The horizontal and vertical margin around the bars. Requires IsValid.
    virtual KV::CSize GetQuietZone() const = 0;
    // The module counts of the symbol's elements, bars and spaces alternating.
    // Requires IsValid.
    virtual void GetModules(KV::CArray<int>& modules) const = 0;

    // The widths of the elements in page units: the modules times the module
    // width, each bar reduced and each space widened by the reduction.
    // Requires IsValid (an internal error otherwise).
    void GetElementWidths(KV::CArray<int>& widths) const;
    // Whether element index is a bar.
    bool IsBar(int index) const;
    // The sum of GetElementWidths. Requires IsValid.
    int GetTotalWidth() const;
    // The check value of a text of 12 or 7 digits (an internal error for any
    // other text): with S the sum of the digits from the left weighted 3, 1,
    // 3, 1..., the value (10 - S mod 10) mod 10.
    static int CheckDigitOf(const KV::CUnicodeString& digits);

    // Version 0: module width, width reduction and height as 4 bytes each, then
    // the text. The kind is not stored: the owner makes a generator of the
    // right kind before loading. What the generator holds is stored as it is, a
    // text it cannot encode too: such a text, from an older file, must not stop
    // a form from being saved; drawing asks IsValid first.
    void Serialize(KV::CArchive& archive) override;

protected:
    int kind;
};

// EAN-13 (BK_EAN13) and EAN-8 (BK_EAN8).
class CEAN13BarcodeGenerator : public CBarcodeGenerator {
public:
    // Another kind is an internal error.
    explicit CEAN13BarcodeGenerator(int kind);

    // The base reset with the text "0" repeated GetDigitCount times.
    void Reset() override;
    bool StartsWithBar() const override { return true; }
    // GetDigitCount characters, each '0' to '9'.
    bool IsValidText(const KV::CUnicodeString& text) const override;
    bool IsTextValid() const override;
    // 12 for EAN-13, 7 for EAN-8.
    int GetDigitCount() const override;
    // 95 or 67 modules.
    int GetSymbolWidth() const override;
    // (11, 3) module widths.
    KV::CSize GetQuietZone() const override;
    // Start guard, left half, centre guard, right half, end guard: 59 elements
    // over 95 modules for EAN-13, 43 over 67 for EAN-8.
    void GetModules(KV::CArray<int>& modules) const override;
};

// A reset generator of the kind: EAN-13 or EAN-8. CODE128 and any other kind
// are internal errors.
KV::CPtr<CBarcodeGenerator> CreateBarcodeGenerator(int kind);
