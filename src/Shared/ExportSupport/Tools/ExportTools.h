#pragma once
// Small services the exporters share: the export name of a block (the field
// name in the PDF form, the XFA form and the InfoPath template), the number text
// with three decimals of PDF and XFA numbers, the "Latin" code page, the code
// pages reserved for the CJK character collections of the PDF font code, and the
// CJK Unicode blocks that font code treats as one script range.
//
// The CJK values are computed once, on first use, and kept for the life of the
// process; everything runs on the user-interface thread.
#include "kv/String.h"

#include <array>

class IBlock;

namespace ExportTools {

// "VM_field_" and the block's field UID for a block bound to a data-model
// field, every character of the UID that may not stand in an XML NCName (":",
// a space, "&", characters outside the Basic Multilingual Plane...) written
// as "_" and its code point in upper-case hexadecimal ("a b" gives
// "VM_field_a_20b"), so the name is a valid NCName; "VM_staticField_" and the
// block's id text ("0x0000002A") for a block bound to none. A member of a
// blocks group or a cell of a table gets "_" and, in decimal, the number of
// members before it in its parent's member list with exactly the same field
// UID ("_0" for the first).
KV::CUnicodeString MakeExportFieldName(IBlock* block);

// x with exactly three decimals, rounded half up on |x| and signed by x:
// 0.0625 gives "0.063", -0.0004 gives "-0.000". An internal error when
// |x| * 1000 is not below 2147483647 (or x is not a number).
KV::CString FormatFixed3(double x);
// The same text written at out, which has room for 32 characters (no
// terminating zero); returns its length.
int FormatFixed3(double x, char* out);

// The code-page identifier of "Latin".
int GetLatinCodePage();

// Seven consecutive identifiers after the language layer's last user code page,
// one per CJK character collection of the PDF font code, in the font code's
// order; an identifier c is a collection when RangeStart <= c < RangeEnd.
struct CCjkCollectionCodePages {
    int last;
    std::array<int, 7> ids;
    int rangeStart;
    int rangeEnd;
};
const CCjkCollectionCodePages& GetCjkCollectionCodePages();
bool IsCjkCollectionCodePage(int codePage);

// One of the ten CJK Unicode blocks: its name and its first and last code point.
struct CCjkUnicodeBlock {
    const char* name;
    char32_t first;
    char32_t last;
};
// The ten blocks in the font code's order, from "CJKRadicalsSupplement" to
// "CJKCompatibilityForms", with their ranges from ICU.
const std::array<CCjkUnicodeBlock, 10>& GetCjkUnicodeBlocks();
// Whether the character lies in one of the ten blocks.
bool IsInCjkUnicodeBlock(char32_t ch);

} // namespace ExportTools
