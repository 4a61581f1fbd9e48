#pragma once
// The structures every reader of a CFF font program reads alike (Adobe
// Technical Note 5176): INDEXes, DICTs and charsets. The writer's reader of a
// program's facts, its subsetter and the import's encoding reader all read
// them here, so that a damaged program is refused by one rule wherever it
// comes in:
// - an INDEX: an offset size of 1 to 4, every offset present, the first
//   1, offsets in order and the last inside the data;
// - a DICT: no reserved byte (22 to 27, 31, 255), every number and escaped
//   operator whole inside the DICT, a valid real, and no operands left
//   without their operator;
// - a charset: format 0, 1 or 2, naming exactly the glyphs the program has.
// Any fault raises the error the reader was made with (with the font name as
// its parameter when there is one); nothing is read outside the data.
//
// The reader is a view: the bytes are not owned and must outlive it.
#include "kv/Errors.h"
#include "kv/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CCffStructure {
public:
    // One element of an INDEX: [start, end) in the data.
    struct CItem {
        int start = 0;
        int end = 0;
    };
    // One operator of a DICT with its operands.
    struct CDictEntry {
        int op = 0; // 12 x is 1200 + x
        std::vector<double> operands;
        std::vector<bool> reals;                // whether each operand is a real
        std::vector<std::uint8_t> operandBytes; // as written
        // Whether the entry has exactly count operands, none of them real.
        bool HasIntegers(std::size_t count) const;
    };

    // Data of more than 2 GB is refused.
    CCffStructure(const std::uint8_t* data, std::size_t size, const KV::CError& error,
        const KV::CUnicodeString& fontName = KV::CUnicodeString());

    int Size() const { return size; }
    // Raises the reader's error.
    [[noreturn]] void Fail() const;
    int U8(int at) const;
    int U16(int at) const;

    // The INDEX at position; position moves past it.
    std::vector<CItem> ReadIndex(int& position) const;
    // The DICT of [start, end).
    std::vector<CDictEntry> ReadDict(int start, int end) const;
    // The first entry of the operator, null when the DICT has none.
    static const CDictEntry* Find(const std::vector<CDictEntry>& dict, int op);
    // The SID (CID in a CID-keyed program) of each of glyphCount glyphs by the
    // charset at offset (past the predefined charsets 0 to 2): glyph 0 is
    // .notdef, 0.
    std::vector<int> ReadCharset(int offset, int glyphCount) const;

    // A DICT real number: the nibbles from at (just after the byte 30) up to
    // the nibble 0xF, high nibble first; at moves past them. False for a
    // number that is malformed or does not end before end.
    static bool DecodeReal(const unsigned char* data, int& at, int end, double& value);

private:
    std::uint32_t Offset(int at, int width) const;

    const std::uint8_t* data;
    int size;
    KV::CError error;
    KV::CUnicodeString fontName;
};
