#pragma once
// A Type 1 font in the segmented PFB form: the clear-text part (segment 1),
// the private part (segment 2, kept eexec-decrypted in memory from parsing
// until it is written) and the trailer (segment 3). The parser reads the few
// dictionary values the PDF writer needs (font name, full name, encoding),
// cuts the glyphs a document does not use out of the /Encoding array and the
// /CharStrings dictionary, and writes the font once, for a PDF font file
// stream or to a file.
//
// It works on the text of the font: whole entries are cut out; charstrings are
// only decrypted to find the two glyphs an accented glyph is built from
// (seac), which stay with it.
//
// Glyph names are compared as they stand in the font, with their leading "/",
// and handed out without it.
//
// Damaged font data raises ERR_EXP_UNSUPPORTED_FONT with the file's name (a
// parser over a named file) or the font name; calls in the wrong state and
// empty sets are internal errors. Fonts that spell RD and ND otherwise are
// refused.
#include "kv/Archive.h"
#include "kv/BitSet.h"
#include "kv/File.h"
#include "kv/String.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPFBFileParser {
public:
    // Takes the bytes over as a memory file; nothing is read yet.
    CPFBFileParser(std::vector<unsigned char> bytes, const KV::CUnicodeString& fontName);
    // Opens a file by name for reading (the standard fonts archive); a failure
    // is the file error.
    explicit CPFBFileParser(const KV::CUnicodeString& fileName);
    CPFBFileParser(const CPFBFileParser&) = delete;
    CPFBFileParser& operator=(const CPFBFileParser&) = delete;

    // The end offset that stands for the end of the file.
    static constexpr std::int64_t WholeFile = 0x7FFFFFFF;

    // Reads the PFB segments of one font from start: segments 1 to 3 and the
    // end marker, which must end at or beyond end. Then decrypts segment 2.
    // Must come first.
    void ParseSegments(std::int64_t start, std::int64_t end);

    // The values of "/FontName" and "/FullName" (without parentheses and "/").
    KV::CString GetFontName() const;
    KV::CString GetFullName() const;
    // Replaces the value of "/FontName" in segment 1.
    void SetFontName(const KV::CString& name);

    // The names of the 256 codes (without "/") and the Unicode values of the
    // font's glyph names. False for a named encoding other than
    // StandardEncoding and ISOLatin1Encoding (the names are then
    // StandardEncoding's).
    bool GetEncoding(KV::CUnicodeSet& values, KV::CString names[256]) const;
    // "code /name " for every entry of the font's own /Encoding array; empty
    // for a named encoding.
    KV::CString GetEncodingDifferences() const;

    // Keep the glyphs of the codes in the set (and of code 32, ".notdef" and
    // "space"); a font with a named encoding is left as it is.
    void SubsetByCodes(const KV::CBitSet<256>& codes);
    // Keep the glyphs whose names stand for a value in the set (and code 32,
    // ".notdef" and "space"); a font with a named encoding is left as it is.
    void SubsetByUnicode(const KV::CUnicodeSet& values);

    // h = b XOR (h rotated left by 5) over the decrypted segment 2.
    std::uint32_t ComputeDataHash() const;

    // Encrypts segment 2 and writes segments 1 and 2; lengths become
    // (length 1, length 2, 0). Once per parser.
    void WriteForPdf(int lengths[3], KV::CArchive& archive);
    // With headers: the PFB form (segment 2 encrypted) and the end marker;
    // without: the three segments as they are in memory (segment 2 plain).
    // Once per parser.
    void WriteFontFile(KV::CFile& file, bool withHeaders);
    // Writes the font into a folder as "<font name>.pfb" (with headers) or
    // ".pfa", and returns the path. The name comes from the font: separators,
    // "." and ".." parts are dropped so that the file stays in the folder
    // ("../x/y" gives "x_y.pfb").
    KV::CUnicodeString WriteFontFile(const KV::CUnicodeString& folder, bool withHeaders);

    // The file name WriteFontFile gives a font name, without its extension.
    static KV::CString MakeFontFileStem(const KV::CString& fontName);

    // Segment access for tests and the archive builder: the bytes of segment
    // 1, 2 or 3 (segment 2 decrypted until written).
    const std::vector<unsigned char>& GetSegment(int number) const;

    // The first place at or after from where text stands in bytes, -1 when none.
    static int FindText(const std::vector<unsigned char>& bytes, const char* text, int from);

private:
    struct CSegment {
        unsigned char Header[6] = {};
        std::vector<unsigned char> Bytes;
        bool Present = false;
    };
    // A token of a segment: [Start, End).
    struct CToken {
        int Start = 0;
        int End = 0;
    };
    // An entry of the /Encoding array or the /CharStrings dictionary: the
    // bytes it takes from the end of the one before, and its name.
    struct CEntry {
        int From = 0; // end of the previous entry
        int End = 0;  // end of the entry's last token
        int Code = -1;
        KV::CString Name; // with "/"
        int DataStart = 0; // charstrings: the encrypted charstring
        int DataLength = 0;
    };
    struct CKeyValue {
        KV::CString Value;
        int Position = 0;
        int Length = 0;
    };

    CToken NextToken(const std::vector<unsigned char>& segment, int& at) const;
    bool TokenIs(const std::vector<unsigned char>& segment, const CToken& token, const char* text) const;
    KV::CString TokenText(const std::vector<unsigned char>& segment, const CToken& token) const;
    int ParseDecimal(const std::vector<unsigned char>& segment, const CToken& token) const;
    CKeyValue GetKeyValue(const char* key) const;
    // The font's own encoding entries; false for a named encoding (its name in named).
    bool ReadEncodingEntries(std::vector<CEntry>& entries, KV::CString* named) const;
    void ReadCharStrings(std::vector<CEntry>& entries) const;
    // Removes the entries not kept from a segment, in one pass.
    static void RemoveEntries(std::vector<unsigned char>& segment, const std::vector<CEntry>& entries,
        const std::vector<bool>& keep);
    // Keeps the CharStrings whose names are kept, with the glyphs of their seac.
    void SubsetCharStrings(const std::vector<KV::CString>& keptNames, const KV::CUnicodeSet* values);
    // The glyphs an accented glyph is built from (seac), as StandardEncoding codes.
    bool FindSeac(const CEntry& entry, int lenIV, int& base, int& accent) const;
    int ReadLenIV() const;
    void SetHeaderLength(int number);
    void EncryptPrivatePart();
    [[noreturn]] void Fail() const;

    std::unique_ptr<KV::CFile> source;
    bool namedFile = false;
    CSegment segments[3];
    KV::CUnicodeString fontName;
    bool written = false;
    bool parsed = false;
};

// The font layer's form of a Type 1 font: a PFB file as it is, with the data
// segments of one type that follow one another joined into one; a PFA file or
// a raw .t1 file (clear text, binary eexec part, trailer) cut into the three
// PFB segments and the end marker. False, and the bytes unchanged, when the
// bytes are neither.
bool ConvertType1ToPfb(std::vector<unsigned char>& bytes);

// The eexec scheme of the Type 1 format (r = 55665 for the private part, 4330
// for charstrings), in place.
void Type1Decrypt(unsigned char* bytes, std::size_t count, std::uint16_t key);
void Type1Encrypt(unsigned char* bytes, std::size_t count, std::uint16_t key);
