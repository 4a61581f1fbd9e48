#pragma once
// The built-in encoding of a compact font program ("Type1C", FontFile3)
// embedded in a PDF, as Unicode values of the text translation's table.
//
// Reads only what the encoding needs: the header, the Name, Top DICT and
// String INDEXes, the CharStrings count, the encoding and the charset, the
// INDEXes, DICT and charset by the rules every CFF reader shares
// (src/Shared/Fonts/CffStructure.h). Unlike the
// writer's reader of the same format (src/Shared/PDFExport/Fonts), it ignores
// the font name and ROS (CID-keyed programs read like name-keyed ones),
// resolves glyph names to Unicode at once and leaves codes without a glyph as
// they were. Every malformed structure raises
// ERR_IMAGE_PDF_INVALID_COMPACT_FONT_FILE.
#include "Import/ImportEncodings.h"
#include "Shared/Fonts/CffStructure.h"
#include "kv/Array.h"
#include "kv/String.h"

#include <cstdint>

namespace Import {

class C1CFileParser {
public:
    // data must outlive the reader; nothing is read yet.
    C1CFileParser(const std::uint8_t* data, int size, bool zapfDingbats);

    // Reads the header, the Name, Top DICT and String INDEXes.
    void Parse();
    // Sets the entries of the encoded codes (after Parse).
    void FillEncodingTable(CTranslationEntry table[256]);

private:
    [[noreturn]] static void Fail();
    int Byte(int at) const;
    int ReadInt(int bytes);
    // The INDEXes, Top DICT and charset are read as every CFF reader reads them.
    CCffStructure Reader() const;
    KV::CString StringBySid(int sid) const;
    void SetEntry(CTranslationEntry table[256], int code, int sid) const;

    const std::uint8_t* data;
    int size;
    bool zapfDingbats;
    int position = -1;
    KV::CArray<KV::CString> strings;
    int encodingOffset = 0;
    int charsetOffset = 0;
    int charStringsOffset = 0;
};

} // namespace Import
