// Text translation per font: see PdfTextTranslator.h.
#include "Import/PdfTextTranslator.h"

#include "Import/1CFileParser.h"
#include "Import/PdfFont.h"
#include "kv/Errors.h"

#include <cstring>

namespace Import {

namespace {

// The size of one read and also the test for the stream's end: a read that returns fewer bytes
// than this ends the loop in ReadStreamBytes.
constexpr int ReadPiece = 2048;

CPdfLibClient& TranslatorClient()
{
    return CPdfLibClient::Get();
}

int TypeOf(CCosObj object)
{
    return TranslatorClient().GetCosObjectType(object);
}

// A value of the wrong type is reported under the library's own bad-object code, so callers need
// no error path of their own for a malformed font dictionary.
void RequireType(CCosObj object, int type)
{
    if (TypeOf(object) != type) {
        CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    }
}

// The code is unknown here, so -1 stands in for it; CPDETextRunImpl::BuildChars writes the glyph's
// code over the Code of every record it gets from the font.
CPDECharInfo Record(char16_t unit, std::uint32_t flags)
{
    CPDECharInfo info;
    info.Code = -1;
    info.Unicode = unit;
    info.Flags = flags;
    return info;
}

// The bytes of a stream, in pieces, until at least limit bytes (or all when
// limit < 0) are read or a piece comes back short.
void ReadStreamBytes(CCosObj stream, int limit, KV::CArray<std::uint8_t>& bytes)
{
    const THandle handle = TranslatorClient().OpenCosStream(stream, PdfLib::STREAM_FILTERED);
    try {
        char piece[ReadPiece];
        for (;;) {
            const int read = TranslatorClient().ReadStream(handle, piece, ReadPiece);
            KV_ASSERT(read <= ReadPiece);
            for (int i = 0; i < read; ++i) {
                bytes.Add(static_cast<std::uint8_t>(piece[i]));
            }
            // The limit is looked at only between pieces, so more bytes than asked for can come
            // back: a limit of 3000 gives up to 4096. Callers must go by bytes.Size(), not by the
            // limit they passed.
            if (read < ReadPiece || (limit >= 0 && bytes.Size() >= limit)) {
                break;
            }
        }
    } catch (...) {
        // The handle is closed on this path too, before the exception goes on; otherwise a failed
        // read would leave the stream open.
        TranslatorClient().CloseStream(handle);
        throw;
    }
    TranslatorClient().CloseStream(handle);
}

// The Type 1 encoding reader's tokens.
bool IsDelimiter(std::uint8_t ch)
{
    // strchr also finds the 0 that ends its string, so without the second test a zero byte would
    // count as a delimiter. It is white space here, see IsWhite.
    return std::strchr("%()/<>[]{}", ch) != nullptr && ch != 0;
}

bool IsWhite(std::uint8_t ch)
{
    return ch == 0 || ch == '\t' || ch == '\n' || ch == '\f' || ch == '\r' || ch == ' ';
}

// A cursor over bytes it does not own or copy: the data must outlive it. Search jumps ahead to a
// known word and Read takes whatever comes next; both leave the position on the first byte that is
// not white space, so calls can follow each other directly.
class CType1Tokens {
public:
    CType1Tokens(const std::uint8_t* data, int size) : data(data), size(size) {}

    // Finds the token from the current position; the position goes past it
    // and the white space after it.
    bool Search(const char* token)
    {
        // A match counts only as a whole token: "dup" is not found inside "dupe", while
        // "/Encoding" may follow another token directly because it opens with a delimiter itself.
        // When nothing is found the position stays where it was.
        const int length = static_cast<int>(std::strlen(token));
        for (int at = position; at + length <= size; ++at) {
            if (std::memcmp(data + at, token, static_cast<std::size_t>(length)) != 0) {
                continue;
            }
            // The test for at == 0 must come before the two that look at the byte in front, which
            // does not exist at the start of the data.
            const bool startOk = IsDelimiter(data[at]) || at == 0 || IsDelimiter(data[at - 1]) || IsWhite(data[at - 1]);
            const int after = at + length;
            const bool endOk = after == size || IsDelimiter(data[after]) || IsWhite(data[after]);
            if (startOk && endOk) {
                position = after;
                SkipWhite();
                return true;
            }
        }
        return false;
    }

    // The first byte and the bytes up to the next delimiter or white space.
    KV::CString Read()
    {
        // The first byte is taken whatever it is, so a name keeps its slash and a lone bracket is
        // a token of its own. "65/A put" reads as "65", "/A" and "put". At the end of the data the
        // token is empty, which the callers' comparisons then refuse.
        if (position >= size) {
            return KV::CString();
        }
        const int start = position++;
        while (position < size && !IsDelimiter(data[position]) && !IsWhite(data[position])) {
            ++position;
        }
        KV::CString token(reinterpret_cast<const char*>(data) + start, position - start);
        SkipWhite();
        return token;
    }

    int Position() const { return position; }
    void SetPosition(int value) { position = value; }

private:
    void SkipWhite()
    {
        while (position < size && IsWhite(data[position])) {
            ++position;
        }
    }

    const std::uint8_t* data;
    int size;
    int position = 0;
};

// Accepts one to three decimal digits with a value up to 255, so the result can index a table of
// 256 without a further check. "65" gives 65; "256", "8#101" and an empty token are refused. On
// failure code may already have been changed.
bool ParseCode(const KV::CString& token, int& code)
{
    if (token.IsEmpty() || token.Length() > 3) {
        return false;
    }
    code = 0;
    for (int i = 0; i < token.Length(); ++i) {
        if (token[i] < '0' || token[i] > '9') {
            return false;
        }
        code = code * 10 + (token[i] - '0');
    }
    return code <= 255;
}

} // namespace

bool IsFontNamed(const KV::CString& fontName, const char* base)
{
    if (fontName.Cmp(base) == 0) {
        return true;
    }
    const int length = static_cast<int>(std::strlen(base));
    // A subset font's name carries six characters and a plus sign in front, as in "ABCDEF+Symbol":
    // the plus is at index 6 and the name proper starts at 7. Behind such a prefix only the first
    // characters, as many as base has, are compared; without one the whole name must be equal.
    return fontName.Length() > 7 && fontName[6] == '+' && fontName.Mid(7, length).Cmp(base) == 0;
}

// Clears all 256 entries first, then fills them from the program's /Encoding. False does not mean
// an empty table: entries read before the token that stopped the reading stay in it, and
// ApplyEmbeddedEncoding relies on that to tell a partly read encoding from a missing one.
bool ReadType1Encoding(const std::uint8_t* data, int size, bool zapfDingbats, CTranslationEntry table[256])
{
    for (int code = 0; code < 256; ++code) {
        table[code] = CTranslationEntry();
    }
    CType1Tokens tokens(data, size);
    if (!tokens.Search("/Encoding")) {
        return false;
    }
    const int afterEncoding = tokens.Position();
    if (!tokens.Search("def")) {
        return false;
    }
    // The search for "def" only made sure that a definition follows; the reading itself starts
    // again right behind /Encoding.
    tokens.SetPosition(afterEncoding);
    const KV::CString kind = tokens.Read();
    if (kind.Cmp("StandardEncoding") == 0) {
        FillEncodingTable(ET_Standard, table);
        return true;
    }
    if (kind.Cmp("ISOLatin1Encoding") == 0) {
        FillEncodingTable(ET_IsoLatin1, table);
        return true;
    }
    // Back once more, since Read has used up the first token of an encoding given as an array. The
    // search for "dup" then passes over the array's set-up.
    tokens.SetPosition(afterEncoding);
    const CImportGlyphNameTable& names = GetImportGlyphNameTable();
    // Each entry has the form "dup 65 /A put": the code 65, the name with its slash, then "put",
    // which sets table[65] from the name A. The search runs on to the end of the data, so a later
    // "dup" of another form also ends the reading with false, after the entries proper have been
    // stored.
    while (tokens.Search("dup")) {
        int code = 0;
        if (!ParseCode(tokens.Read(), code)) {
            return false;
        }
        const KV::CString name = tokens.Read();
        if (name.Length() < 1 || name[0] != '/') {
            return false;
        }
        if (tokens.Read().Cmp("put") != 0) {
            return false;
        }
        CTranslationEntry& entry = table[code];
        entry.Valid = ImportGlyphNameToUnicode(name.Mid(1), names, zapfDingbats, entry);
    }
    return true;
}

CPdfTextTranslator::CPdfTextTranslator(CPDFFontImpl* font) : font(font), hasToUnicode(font->HasToUnicode())
{
}

// Tries the sources from the most to the least direct: the font's ToUnicode map, the library for
// multi-byte fonts, and last a table with one entry per byte, built when it is first needed.
// Records are appended to chars, and none may be added for a code without text.
void CPdfTextTranslator::Translate(const CByteArray& codes, KV::CArray<CPDECharInfo>& chars)
{
    // Falling through is possible only because a refused map has added nothing to chars yet;
    // otherwise the text would come out twice.
    if (hasToUnicode && TranslateByToUnicode(codes, chars)) {
        return;
    }
    if (font->IsMultiByte()) {
        TranslateByLibrary(codes, chars);
        return;
    }
    if (!tableBuilt) {
        BuildTable();
    }
    if (noTable) {
        return;
    }
    for (int i = 0; i < codes.Size(); ++i) {
        const CTranslationEntry& entry = table[codes[i]];
        // An entry holds up to four units, ended early by 0. One whose first unit is 0 adds no
        // record at all, unlike one holding U+FFFD, which adds a record with flag 2.
        for (int u = 0; u < 4 && entry.Units[u] != 0; ++u) {
            chars.Add(Record(entry.Units[u], entry.Valid ? 0 : 2));
        }
    }
}

bool CPdfTextTranslator::TranslateByToUnicode(const CByteArray& codes, KV::CArray<CPDECharInfo>& chars)
{
    const THandle handle = font->GetHandle();
    KV::CArray<std::uint8_t> buffer;
    // Room for four UTF-16 units per byte of codes, which spares most strings a second call; if
    // the library needs more, it says how much and is asked again.
    buffer.SetSize(codes.Size() * 8);
    for (int i = 0; i < buffer.Size(); ++i) {
        buffer[i] = 0;
    }
    int needed = TranslatorClient().TranslateGlyphIdsToUnicode(handle, codes.GetPtr(), codes.Size(), buffer.GetPtr(),
        buffer.Size());
    if (needed < 2) {
        return false;
    }
    if (needed > buffer.Size()) {
        buffer.SetSize(needed);
        const int second = TranslatorClient().TranslateGlyphIdsToUnicode(handle, codes.GetPtr(), codes.Size(),
            buffer.GetPtr(), buffer.Size());
        if (second != needed) {
            return false;
        }
    }
    const int units = needed / 2;
    for (int i = 0; i < units; ++i) {
        // The library writes the high byte first: 0x04 0x10 is U+0410.
        const char16_t unit = static_cast<char16_t>((buffer[2 * i] << 8) | buffer[2 * i + 1]);
        // Control characters mark a map that is no text, but tab, line feed
        // and carriage return are white space: Qt's PDF writer maps the space
        // glyph to U+0009, and refusing it turned every space of such a file
        // into U+FFFD.
        const bool whiteSpace = unit == 0x0009 || unit == 0x000A || unit == 0x000D;
        // One unit of the private use area or one control character refuses the whole string, not
        // just that unit, so the checks must finish before the second loop adds its first record.
        if ((unit >= 0xE000 && unit <= 0xF8FF) || (unit < 0x001A && !whiteSpace)) {
            return false;
        }
    }
    for (int i = 0; i < units; ++i) {
        chars.Add(Record(static_cast<char16_t>((buffer[2 * i] << 8) | buffer[2 * i + 1]), 0));
    }
    return true;
}

void CPdfTextTranslator::TranslateByLibrary(const CByteArray& codes, KV::CArray<CPDECharInfo>& chars)
{
    const THandle handle = TranslatorClient().GetFontFromCosObject(TranslatorClient().GetFontCosObject(font->GetHandle()));
    // The first call has no buffer and only asks for the size in bytes; the second must write
    // exactly that much.
    const int size = TranslatorClient().TranslateCodesToUnicode(handle, codes.GetPtr(), codes.Size(), nullptr, 0);
    if (size == 0) {
        return;
    }
    KV::CArray<std::uint8_t> buffer;
    buffer.SetSize(size);
    const int written = TranslatorClient().TranslateCodesToUnicode(handle, codes.GetPtr(), codes.Size(), buffer.GetPtr(), size);
    KV_ASSERT(written == size);
    for (int i = 0; i + 1 < size; i += 2) {
        chars.Add(Record(static_cast<char16_t>((buffer[i] << 8) | buffer[i + 1]), 0));
    }
}

void CPdfTextTranslator::BuildTable()
{
    // Set before the work, not after it: if a step below throws, the table is not built again, and
    // later calls use it as far as it was filled.
    tableBuilt = true;
    for (CTranslationEntry& entry : table) {
        // Codes that no encoding below reaches keep this entry and come out as U+FFFD with flag 2,
        // so their place in the text is not lost.
        entry.Units[0] = 0xFFFD;
        entry.Units[1] = 0;
        entry.Valid = false;
    }
    const int kind = font->GetKind();
    // The range test depends on the order of the font kinds in their enumeration. For kinds
    // outside it Translate adds no records.
    if (kind < FK_Type1 || kind > FK_TrueType) {
        noTable = true;
        return;
    }
    const CCosObj dictionary = TranslatorClient().GetFontCosObject(font->GetHandle());
    RequireType(dictionary, PdfLib::COS_DICTIONARY);
    KV::CString baseFont;
    const CCosObj baseFontObject = TranslatorClient().GetDictValue(dictionary, "BaseFont");
    if (kind == FK_Type1 || kind == FK_TrueType) {
        // A Type 1 font must have a BaseFont name, a TrueType font may lack it, and its name is
        // then empty and matches none of the special fonts. For Type 3 the name is not looked at.
        if (kind == FK_Type1 || TypeOf(baseFontObject) != PdfLib::COS_NULL) {
            RequireType(baseFontObject, PdfLib::COS_NAME);
            baseFont = TranslatorClient().GetNameText(baseFontObject);
        }
    }
    zapfDingbats = kind == FK_Type1 && IsFontNamed(baseFont, "ZapfDingbats");
    symbol = kind == FK_Type1 && IsFontNamed(baseFont, "Symbol");
    const CCosObj encoding = TranslatorClient().GetDictValue(dictionary, "Encoding");
    if (kind == FK_Type3) {
        // A Type 3 font without Encoding has nothing to go by: its codes stay
        // U+FFFD rather than ending the import.
        if (TypeOf(encoding) == PdfLib::COS_NULL) {
            return;
        }
        // The result is of no use here: a Type 3 font has no implicit encoding to fall back on, so
        // codes that neither step names stay U+FFFD.
        ApplyBaseEncoding(encoding);
        ApplyDifferences(encoding, true);
        return;
    }
    // The base has to be in place before the Differences, which replace single entries of it; the
    // other way round the base would overwrite them.
    if (!ApplyBaseEncoding(encoding)) {
        ApplyImplicitEncoding(kind, dictionary, kind == FK_TrueType && IsFontNamed(baseFont, "Wingdings"));
    }
    ApplyDifferences(encoding, false);
}

// Returns true only when it has filled the table; false leaves the table untouched and sends the
// caller to the implicit encoding. A dictionary without BaseEncoding gives false too, yet its
// Differences still apply afterwards.
bool CPdfTextTranslator::ApplyBaseEncoding(CCosObj encoding)
{
    CCosObj name = encoding;
    const int type = TypeOf(encoding);
    if (type == PdfLib::COS_NULL) {
        return false;
    }
    if (type == PdfLib::COS_DICTIONARY) {
        name = TranslatorClient().GetDictValue(encoding, "BaseEncoding");
        if (TypeOf(name) == PdfLib::COS_NULL) {
            return false;
        }
        RequireType(name, PdfLib::COS_NAME);
    } else if (type != PdfLib::COS_NAME) {
        // Neither a name nor a dictionary: the implicit encoding, not the end
        // of the import.
        return false;
    }
    const KV::CString text = TranslatorClient().GetNameText(name);
    if (text.Cmp("MacRomanEncoding") == 0) {
        FillEncodingTable(ET_MacRoman, table);
    } else if (text.Cmp("MacExpertEncoding") == 0) {
        FillEncodingTable(ET_MacExpert, table);
    } else if (text.Cmp("WinAnsiEncoding") == 0) {
        FillEncodingTable(ET_WinAnsi, table);
    } else {
        // An unknown name (/StandardEncoding is seen in the wild): the
        // implicit encoding.
        return false;
    }
    return true;
}

void CPdfTextTranslator::ApplyImplicitEncoding(int kind, CCosObj dictionary, bool trueTypeWingdings)
{
    if (kind == FK_TrueType) {
        FillEncodingTable(trueTypeWingdings ? ET_Wingdings : ET_WinAnsi, table);
        return;
    }
    if (kind == FK_Type3) {
        return;
    }
    // An embedded program is asked before the font's name is considered, since it can bring an
    // encoding of its own.
    if (font->IsEmbedded()) {
        ApplyEmbeddedEncoding(dictionary);
        return;
    }
    if (zapfDingbats) {
        FillEncodingTable(ET_ZapfDingbats, table);
    } else if (symbol) {
        // The standard Symbol font's own encoding: its Greek letters on the
        // Latin letters' codes (groff's eqn writes pi as "p" in Symbol).
        FillEncodingTable(ET_Symbol, table);
    } else {
        FillEncodingTable((font->GetAttributes().Flags & 0x10u) != 0 ? ET_Standard : ET_WinAnsi, table);
    }
}

// Takes the encoding from the font program itself. Where there is no descriptor, or no program of
// a form read here, the table keeps its U+FFFD entries and only the Differences can still fill
// them.
void CPdfTextTranslator::ApplyEmbeddedEncoding(CCosObj dictionary)
{
    const CCosObj descriptor = TranslatorClient().GetDictValue(dictionary, "FontDescriptor");
    if (TypeOf(descriptor) == PdfLib::COS_NULL) {
        return;
    }
    RequireType(descriptor, PdfLib::COS_DICTIONARY);
    const CCosObj fontFile = TranslatorClient().GetDictValue(descriptor, "FontFile");
    const CCosObj fontFile2 = TranslatorClient().GetDictValue(descriptor, "FontFile2");
    const CCosObj fontFile3 = TranslatorClient().GetDictValue(descriptor, "FontFile3");
    const bool has1 = TypeOf(fontFile) != PdfLib::COS_NULL;
    const bool has2 = TypeOf(fontFile2) != PdfLib::COS_NULL;
    const bool has3 = TypeOf(fontFile3) != PdfLib::COS_NULL;
    if ((has1 && (has2 || has3)) || (has3 && has2)) {
        // Conflicting programs: trust neither and take the encoding a font
        // without a program would have.
        FillEncodingTable(zapfDingbats ? ET_ZapfDingbats : ET_Standard, table);
        return;
    }
    if (has1) {
        RequireType(fontFile, PdfLib::COS_STREAM);
        const CCosObj length1 = TranslatorClient().GetDictValue(fontFile, "Length1");
        RequireType(length1, PdfLib::COS_INTEGER);
        KV::CArray<std::uint8_t> bytes;
        // Length1 is the length of a Type 1 program's clear-text part, which holds /Encoding; the
        // encrypted part behind it is of no use to the token reader.
        ReadStreamBytes(fontFile, TranslatorClient().GetIntValue(length1), bytes);
        CTranslationEntry programTable[256];
        if (!ReadType1Encoding(bytes.GetPtr(), bytes.Size(), zapfDingbats, programTable)) {
            // No /Encoding at all: a Type 1 program then uses
            // StandardEncoding; an empty table would drop all its text.
            bool any = false;
            // Looks at whether anything was read, not only at the result: an encoding broken off
            // half way still gives better text for this font than a standard one.
            for (const CTranslationEntry& entry : programTable) {
                any = any || entry.Units[0] != 0;
            }
            if (!any) {
                FillEncodingTable(zapfDingbats ? ET_ZapfDingbats : ET_Standard, table);
                return;
            }
        }
        // Replaces all 256 entries, so codes the program does not name lose their U+FFFD and take
        // over the cleared entry.
        for (int code = 0; code < 256; ++code) {
            table[code] = programTable[code];
        }
        return;
    }
    if (has3) {
        RequireType(fontFile3, PdfLib::COS_STREAM);
        const CCosObj subtype = TranslatorClient().GetDictValue(fontFile3, "Subtype");
        if (TypeOf(subtype) == PdfLib::COS_NAME && TranslatorClient().GetNameText(subtype).Cmp("Type1C") == 0) {
            KV::CArray<std::uint8_t> bytes;
            ReadStreamBytes(fontFile3, -1, bytes);
            // The parser is given a pointer into bytes, which is declared before it and so
            // outlives it.
            C1CFileParser parser(bytes.GetPtr(), bytes.Size(), zapfDingbats);
            parser.Parse();
            parser.FillEncodingTable(table);
        }
    }
}

void CPdfTextTranslator::ApplyDifferences(CCosObj encoding, bool type3Rule)
{
    if (TypeOf(encoding) != PdfLib::COS_DICTIONARY) {
        return;
    }
    const CCosObj differences = TranslatorClient().GetDictValue(encoding, "Differences");
    if (TypeOf(differences) == PdfLib::COS_NULL) {
        return;
    }
    RequireType(differences, PdfLib::COS_ARRAY);
    const int count = TranslatorClient().GetArrayCount(differences);
    int code = 0;
    // The array alternates a start code with the names for it and the codes after it: [32 /space
    // /exclam 65 /A] sets 32, 33 and 65. The inner loop stops at the first item that is no name
    // without stepping past it, and the outer one then takes it as the next start code, which must
    // be an integer.
    for (int i = 0; i < count;) {
        const CCosObj start = TranslatorClient().GetArrayItem(differences, i++);
        RequireType(start, PdfLib::COS_INTEGER);
        code = TranslatorClient().GetIntValue(start);
        for (; i < count; ++i) {
            const CCosObj item = TranslatorClient().GetArrayItem(differences, i);
            if (TypeOf(item) != PdfLib::COS_NAME) {
                break;
            }
            // Names past code 255 (or before 0) have no code to go to: they
            // are passed over instead of ending the import.
            if (code >= 0 && code <= 255) {
                SetEntryFromName(code, TranslatorClient().GetNameText(item), type3Rule);
            }
            // Counts names that were passed over as well, so the ones after them keep their codes:
            // with a start of -1 the first name is dropped and the second goes to code 0.
            ++code;
        }
    }
}

void CPdfTextTranslator::SetEntryFromName(int code, const KV::CString& name, bool type3Rule)
{
    // Holds because BuildTable sets zapfDingbats for Type 1 fonts only and passes type3Rule as
    // true for Type 3 fonts only.
    KV_ASSERT(!(zapfDingbats && type3Rule));
    CTranslationEntry& entry = table[code];
    entry.Valid = ImportGlyphNameToUnicode(name, GetImportGlyphNameTable(), zapfDingbats, entry);
    // Type 3 fonts may name a glyph by the character itself. If the name table does not know such
    // a name, it is accepted when its single byte equals the code: "$" at code 36 gives U+0024,
    // but "$" at code 40 stays invalid.
    if (!entry.Valid && type3Rule && name.Length() == 1 && static_cast<unsigned char>(name[0]) == code && code >= 33
        && code <= 127) {
        entry.Units[0] = static_cast<char16_t>(code);
        entry.Units[1] = 0;
        entry.Valid = true;
    }
}

} // namespace Import
