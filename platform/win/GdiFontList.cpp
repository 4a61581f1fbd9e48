// The list of installed font families (EnumFontFamiliesExW): fontconfig gives
// the faces, and what Windows would report of each face comes from its own
// tables (the family name of the Windows platform, the OS/2 ranges, a symbol
// character map), which fontconfig's cache does not keep. Those tables are
// read directly, a few small reads a face: opening every face with FreeType
// (which maps the whole file and loads its metrics) made the font name box
// the largest part of the program's start-up. FreeType reads the faces that
// are no plain TrueType or OpenType file. What a face file says is read once
// and kept while the file stays the same.
#include "GdiFontList.h"
#include "GdiPrivate.h"
#include "WinFaceListing.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H

#include <fontconfig/fontconfig.h>

#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using WinGdi::CFaceInfo;

namespace {

struct CCachedFace {
    long long modified = 0;
    long long size = 0;
    CFaceInfo info;
};

// A name record of the face: the Windows platform's in US English, else its
// first in any language, else the Macintosh Roman one; empty when none.
std::u16string nameRecord(FT_Face face, unsigned nameId)
{
    std::u16string windows;
    std::u16string mac;
    bool english = false;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name{};
        if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != nameId) {
            continue;
        }
        if (name.platform_id == TT_PLATFORM_MICROSOFT && (windows.empty() || (!english && name.language_id == 0x409))) {
            std::u16string text;
            for (FT_UInt b = 0; b + 1 < name.string_len; b += 2) {
                text.push_back(static_cast<char16_t>((name.string[b] << 8) | name.string[b + 1]));
            }
            windows = text;
            english = name.language_id == 0x409;
        } else if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN && mac.empty()) {
            mac.assign(name.string, name.string + name.string_len);
        }
    }
    return windows.empty() ? mac : windows;
}

bool hasSymbolMap(FT_Face face)
{
    for (int i = 0; i < face->num_charmaps; ++i) {
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL) {
            return true;
        }
    }
    return false;
}

} // namespace

bool WinGdi::ReadFaceWithFreeType(const char* file, int index, CFaceInfo& info)
{
    FT_Face face = nullptr;
    if (WinGdi::FreeTypeLibrary() == nullptr || FT_New_Face(WinGdi::FreeTypeLibrary(), file, index, &face) != 0) {
        return false;
    }
    info.scalable = FT_IS_SCALABLE(face);
    const char* format = FT_Get_Font_Format(face);
    info.trueTypeOutlines = format != nullptr && std::strcmp(format, "TrueType") == 0;
    info.family = nameRecord(face, TT_NAME_ID_FONT_FAMILY);
    if (info.family.empty()) {
        info.family = WinGdi::Utf8ToU16(face->family_name);
    }
    info.fullName = nameRecord(face, TT_NAME_ID_FULL_NAME);
    info.style = nameRecord(face, TT_NAME_ID_FONT_SUBFAMILY);
    info.symbol = hasSymbolMap(face);
    info.fixedPitch = FT_IS_FIXED_WIDTH(face);
    info.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    info.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? FW_BOLD : FW_NORMAL;
    info.emSize = face->units_per_EM;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 != nullptr && os2->version != 0xFFFF) {
        info.signature.fsUsb[0] = static_cast<DWORD>(os2->ulUnicodeRange1);
        info.signature.fsUsb[1] = static_cast<DWORD>(os2->ulUnicodeRange2);
        info.signature.fsUsb[2] = static_cast<DWORD>(os2->ulUnicodeRange3);
        info.signature.fsUsb[3] = static_cast<DWORD>(os2->ulUnicodeRange4);
        if (os2->version >= 1) {
            info.signature.fsCsb[0] = static_cast<DWORD>(os2->ulCodePageRange1);
            info.signature.fsCsb[1] = static_cast<DWORD>(os2->ulCodePageRange2);
        }
        info.weight = os2->usWeightClass;
        info.italic = (os2->fsSelection & 1) != 0;
    }
    info.symbol = info.symbol || (info.signature.fsCsb[0] & 0x80000000U) != 0;
    FT_Done_Face(face);
    return true;
}

namespace {

// A face file read by offset, through small reads (no mapping of the file).
// Its size is taken once: a read that would reach beyond the end fails
// before anything is allocated, so a length in a damaged table directory
// costs nothing.
class CFontFile {
public:
    explicit CFontFile(const char* path) : descriptor(open(path, O_RDONLY | O_CLOEXEC))
    {
        struct stat status {};
        if (descriptor >= 0 && fstat(descriptor, &status) == 0 && status.st_size > 0) {
            size = static_cast<std::uint64_t>(status.st_size);
        }
    }
    ~CFontFile()
    {
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    CFontFile(const CFontFile&) = delete;
    CFontFile& operator=(const CFontFile&) = delete;

    bool IsOpen() const { return descriptor >= 0; }
    std::uint64_t Size() const { return size; }
    // Whether the file holds the bytes from offset on.
    bool Holds(std::uint64_t offset, std::uint64_t length) const { return offset <= size && length <= size - offset; }
    // The bytes at the offset; false when the file holds fewer.
    bool Read(std::uint64_t offset, std::size_t length, std::vector<std::uint8_t>& bytes) const
    {
        if (!Holds(offset, length)) {
            return false;
        }
        bytes.resize(length);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t got = pread(descriptor, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
            if (got <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int descriptor;
    std::uint64_t size = 0;
};

std::uint16_t u16At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}

std::uint32_t u32At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return (static_cast<std::uint32_t>(u16At(b, at)) << 16) | u16At(b, at + 2);
}

constexpr std::uint32_t tag(const char (&name)[5])
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(name[0])) << 24)
        | (static_cast<std::uint32_t>(static_cast<unsigned char>(name[1])) << 16)
        | (static_cast<std::uint32_t>(static_cast<unsigned char>(name[2])) << 8)
        | static_cast<unsigned char>(name[3]);
}

struct CTableSpan {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool present = false;
};

// A name record as FT_Get_Sfnt_Name gives it: the records with a string that
// lies inside the table's storage, in the table's order.
struct CNameRecord {
    std::uint16_t platform = 0;
    std::uint16_t encoding = 0;
    std::uint16_t language = 0;
    std::uint16_t id = 0;
    std::uint32_t offset = 0; // in the table
    std::uint16_t length = 0;
};

// The same choice as nameRecord makes over FreeType's names, made on the
// records; only the string chosen is read (the name table at tableOffset).
// False when it cannot be read.
bool tableNameRecord(const CFontFile& file, std::uint64_t tableOffset, const std::vector<CNameRecord>& records,
    unsigned nameId, std::u16string& result)
{
    const CNameRecord* windows = nullptr;
    const CNameRecord* mac = nullptr;
    bool english = false;
    for (const CNameRecord& name : records) {
        if (name.id != nameId) {
            continue;
        }
        // A string of one byte gives no text, as if none were chosen.
        if (name.platform == TT_PLATFORM_MICROSOFT
            && (windows == nullptr || windows->length < 2 || (!english && name.language == 0x409))) {
            windows = &name;
            english = name.language == 0x409;
        } else if (name.platform == TT_PLATFORM_MACINTOSH && name.encoding == TT_MAC_ID_ROMAN && mac == nullptr) {
            mac = &name;
        }
    }
    result.clear();
    std::vector<std::uint8_t> string;
    if (windows != nullptr && windows->length >= 2) {
        if (!file.Read(tableOffset + windows->offset, windows->length, string)) {
            return false;
        }
        for (std::size_t b = 0; b + 1 < string.size(); b += 2) {
            result.push_back(static_cast<char16_t>((string[b] << 8) | string[b + 1]));
        }
    } else if (mac != nullptr) {
        if (!file.Read(tableOffset + mac->offset, mac->length, string)) {
            return false;
        }
        result.assign(string.begin(), string.end());
    }
    return true;
}

// The clear-text part of a Type 1 font (what comes before its encrypted
// part), from a PFB file (segments) or a PFA one; empty when the file is
// neither.
std::string type1ClearText(const CFontFile& file)
{
    std::vector<std::uint8_t> bytes;
    if (!file.Read(0, 6, bytes)) {
        return {};
    }
    if (bytes[0] == 0x80 && bytes[1] == 0x01) {
        const std::uint32_t length = bytes[2] | (bytes[3] << 8) | (bytes[4] << 16) | (static_cast<std::uint32_t>(bytes[5]) << 24);
        if (length == 0 || length > (1U << 20) || !file.Read(6, length, bytes)) {
            return {};
        }
        return std::string(bytes.begin(), bytes.end());
    }
    if (bytes[0] != '%' || bytes[1] != '!') {
        return {};
    }
    std::string text;
    for (std::uint32_t offset = 0; offset < (1U << 20); offset += 4096) {
        if (!file.Read(offset, 4096, bytes)) {
            return {};
        }
        text.append(bytes.begin(), bytes.end());
        if (const std::size_t end = text.find("eexec"); end != std::string::npos) {
            text.resize(end);
            return text;
        }
    }
    return {};
}

// The next token of PostScript text from at: a name (with its slash), a
// string (with its parentheses), an array (with its brackets), or a word;
// comments are skipped. Empty at the end.
std::string nextToken(const std::string& text, std::size_t& at)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == 0; };
    for (;;) {
        while (at < text.size() && space(text[at])) {
            ++at;
        }
        if (at < text.size() && text[at] == '%') {
            while (at < text.size() && text[at] != '\r' && text[at] != '\n') {
                ++at;
            }
            continue;
        }
        break;
    }
    if (at >= text.size()) {
        return {};
    }
    const std::size_t start = at;
    const char first = text[at];
    if (first == '(') {
        int depth = 0;
        for (; at < text.size(); ++at) {
            if (text[at] == '\\') {
                ++at;
            } else if (text[at] == '(') {
                ++depth;
            } else if (text[at] == ')' && --depth == 0) {
                ++at;
                break;
            }
        }
    } else if (first == '[' || first == '{') {
        const char close = first == '[' ? ']' : '}';
        at = text.find(close, at);
        at = at == std::string::npos ? text.size() : at + 1;
    } else {
        ++at;
        while (at < text.size() && !space(text[at]) && std::strchr("()[]{}<>/%", text[at]) == nullptr) {
            ++at;
        }
    }
    return text.substr(start, at - start);
}

// A string's or a name's text as FreeType keeps it: the bytes inside the
// parentheses as they stand, a name without its slash; false for another token.
bool stringOrName(const std::string& token, std::string& text)
{
    if (token.size() >= 2 && token.front() == '(' && token.back() == ')') {
        text = token.substr(1, token.size() - 2);
        return true;
    }
    if (token.size() >= 2 && token.front() == '/') {
        text = token.substr(1);
        return true;
    }
    return false;
}

// What FreeType reports of a Type 1 face, from the keys of its clear text: no
// sfnt names (so the family is /FamilyName, else /FontName), no Unicode or
// code page ranges, italic for an /ItalicAngle whose whole part is not 0,
// bold for the /Weight "Bold" or "Black", /isFixedPitch, and the usual
// /FontMatrix of 1,000 units (another one is left to FreeType).
WinGdi::TFaceTables readType1(const CFontFile& file, int index, CFaceInfo& info)
{
    const std::string text = type1ClearText(file);
    if (text.empty() || index != 0) {
        return WinGdi::TFaceTables::Unknown;
    }
    std::string family;
    std::string fontName;
    std::string weight;
    long italicAngle = 0;
    bool fixedPitch = false;
    bool usualMatrix = false;
    std::size_t at = 0;
    for (std::string token = nextToken(text, at); !token.empty(); token = nextToken(text, at)) {
        if (token.front() != '/') {
            continue;
        }
        const std::size_t valueAt = at;
        const std::string value = nextToken(text, at);
        std::string string;
        if (token == "/FamilyName" && stringOrName(value, string)) {
            family = string;
        } else if (token == "/FontName" && stringOrName(value, string)) {
            fontName = string;
        } else if (token == "/Weight" && stringOrName(value, string)) {
            weight = string;
        } else if (token == "/ItalicAngle") {
            italicAngle = std::strtol(value.c_str(), nullptr, 10);
        } else if (token == "/isFixedPitch") {
            fixedPitch = value.rfind("true", 0) == 0;
        } else if (token == "/FontMatrix") {
            double m[6] = {};
            usualMatrix = value.size() > 2 && value.front() == '['
                && std::sscanf(value.c_str() + 1, "%lf %lf %lf %lf %lf %lf", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) == 6
                && std::abs(m[3]) == 0.001;
        } else {
            at = valueAt; // a key of no interest: its value may be the next key
        }
    }
    if (family.empty()) {
        family = fontName;
    }
    if (family.empty() || !usualMatrix) {
        return WinGdi::TFaceTables::Unknown;
    }
    CFaceInfo face;
    face.family = WinGdi::Utf8ToU16(family.c_str());
    face.scalable = true;
    face.fixedPitch = fixedPitch;
    face.italic = italicAngle != 0;
    face.weight = weight == "Bold" || weight == "Black" ? FW_BOLD : FW_NORMAL;
    face.emSize = 1000;
    info = face;
    return WinGdi::TFaceTables::Read;
}

} // namespace

// Reads what ReadFaceWithFreeType reports of a Type 1 face from its clear
// text (readType1), and of a TrueType or OpenType face (in a collection too)
// from its tables, as FreeType reads them: the OS/2 table
// only when as long as its version needs (FreeType drops a shorter one), the
// name records whose text lies inside the table, the style from the head
// table without OS/2, fixed pitch from the post table. Anything less plain
// (another format, a face FreeType might refuse, bitmap strikes, a missing
// family name) is left to FreeType.
WinGdi::TFaceTables WinGdi::ReadFaceTables(const char* path, int index, CFaceInfo& info)
{
    CFontFile file(path);
    std::vector<std::uint8_t> bytes;
    if (!file.IsOpen() || index < 0 || !file.Read(0, 12, bytes)) {
        return TFaceTables::Unknown;
    }
    const unsigned faceIndex = static_cast<unsigned>(index) & 0xFFFFU;
    const unsigned instance = static_cast<unsigned>(index) >> 16;
    std::uint32_t start = 0;
    if (u32At(bytes, 0) == tag("ttcf")) {
        const std::uint32_t faces = u32At(bytes, 8);
        if (faceIndex >= faces || !file.Read(12 + 4 * faceIndex, 4, bytes)) {
            return TFaceTables::Unknown;
        }
        start = u32At(bytes, 0);
        if (!file.Read(start, 12, bytes)) {
            return TFaceTables::Unknown;
        }
    } else if (faceIndex != 0) {
        return TFaceTables::Unknown;
    }
    const std::uint32_t version = u32At(bytes, 0);
    if (version != 0x00010000U && version != tag("OTTO") && version != tag("true")) {
        return start == 0 ? readType1(file, index, info) : TFaceTables::Unknown;
    }
    const unsigned tableCount = u16At(bytes, 4);
    if (tableCount == 0 || !file.Read(start + 12, 16 * std::size_t{tableCount}, bytes)) {
        return TFaceTables::Unknown;
    }
    // The directory as FreeType takes it: an entry that reaches beyond the
    // file is dropped (the metrics tables are cut to the file instead), and
    // of two entries with one tag the first that remains holds.
    std::map<std::uint32_t, CTableSpan> tables;
    for (unsigned i = 0; i < tableCount; ++i) {
        const std::uint32_t name = u32At(bytes, 16 * i);
        CTableSpan span{u32At(bytes, 16 * i + 8), u32At(bytes, 16 * i + 12), true};
        if (span.offset > file.Size()) {
            continue;
        }
        if (!file.Holds(span.offset, span.length)) {
            if (name != tag("hmtx") && name != tag("vmtx")) {
                continue;
            }
            span.length = static_cast<std::uint32_t>((file.Size() - span.offset) & ~std::uint64_t{3});
        }
        tables.emplace(name, span);
    }
    const auto has = [&tables](const char(&name)[5]) { return tables.count(tag(name)) != 0; };
    // What FreeType needs to open an outline face; faces with bitmap strikes
    // (where FreeType's idea of scalable turns on them) go to FreeType.
    if (!has("head") || !has("hhea") || !has("hmtx") || !has("maxp") || !has("name")
        || !(has("glyf") || has("CFF ") || has("CFF2")) || has("EBLC") || has("CBLC") || has("sbix")
        || has("bloc") || (instance != 0 && !has("fvar"))) {
        return TFaceTables::Unknown;
    }
    // Only the first bytes of a table that the face needs, never its whole
    // declared length: a directory may declare a table as long as a sparse
    // file of gigabytes (at most, of the name table, its records and the few
    // strings used are read: some hundred kilobytes).
    const auto read = [&](const char(&name)[5], std::vector<std::uint8_t>& table, std::size_t least, std::size_t most) {
        const CTableSpan& span = tables[tag(name)];
        return span.length >= least && file.Read(span.offset, std::min<std::size_t>(span.length, most), table);
    };
    std::vector<std::uint8_t> head;
    if (!read("head", head, 54, 54)) {
        return TFaceTables::Unknown;
    }
    if (instance != 0) {
        std::vector<std::uint8_t> fvar;
        if (!read("fvar", fvar, 16, 16) || instance > u16At(fvar, 12)) {
            return TFaceTables::Unknown;
        }
    }
    CFaceInfo face;
    face.scalable = true;
    face.trueTypeOutlines = has("glyf");
    face.emSize = u16At(head, 18);
    const std::uint16_t macStyle = u16At(head, 44);
    face.weight = (macStyle & 1) != 0 ? FW_BOLD : FW_NORMAL;
    face.italic = (macStyle & 2) != 0;

    std::vector<std::uint8_t> os2;
    bool hasOs2 = has("OS/2") && read("OS/2", os2, 78, 100);
    if (hasOs2) {
        const unsigned os2Version = u16At(os2, 0);
        const std::size_t needed = os2Version >= 5 ? 100 : os2Version >= 2 ? 96 : os2Version >= 1 ? 86 : 78;
        hasOs2 = os2.size() >= needed && os2Version != 0xFFFF;
        if (hasOs2) {
            for (int i = 0; i < 4; ++i) {
                face.signature.fsUsb[i] = u32At(os2, 42 + 4 * static_cast<std::size_t>(i));
            }
            if (os2Version >= 1) {
                face.signature.fsCsb[0] = u32At(os2, 78);
                face.signature.fsCsb[1] = u32At(os2, 82);
            }
            face.weight = u16At(os2, 4);
            face.italic = (u16At(os2, 62) & 1) != 0;
        }
    }
    if (has("post")) {
        std::vector<std::uint8_t> post;
        if (!read("post", post, 32, 32)) {
            return TFaceTables::Unknown;
        }
        face.fixedPitch = u32At(post, 12) != 0;
    }
    // The cmap's encoding records: a symbol map is one whose subtable starts
    // inside the table.
    if (std::vector<std::uint8_t> cmap; has("cmap") && read("cmap", cmap, 4, 4)) {
        const unsigned count = u16At(cmap, 2);
        const std::size_t cmapLength = tables[tag("cmap")].length;
        if (read("cmap", cmap, 4, 4 + 8 * std::size_t{count})) {
            for (unsigned i = 0; i < count && 4 + 8 * std::size_t{i} + 8 <= cmap.size(); ++i) {
                const std::size_t record = 4 + 8 * std::size_t{i};
                const std::uint32_t offset = u32At(cmap, record + 4);
                if (u16At(cmap, record) == 3 && u16At(cmap, record + 2) == 0 && offset != 0
                    && std::size_t{offset} + 2 <= cmapLength) {
                    face.symbol = true;
                }
            }
        }
    }
    face.symbol = face.symbol || (face.signature.fsCsb[0] & 0x80000000U) != 0;

    // The name table's records, and the strings of the three names used.
    std::vector<std::uint8_t> name;
    if (!read("name", name, 6, 6)) {
        return TFaceTables::Unknown;
    }
    // Format 1 (language tags) is left to FreeType.
    const unsigned nameCount = u16At(name, 2);
    const std::size_t storage = u16At(name, 4);
    const std::size_t storageStart = 6 + 12 * std::size_t{nameCount};
    const CTableSpan nameSpan = tables[tag("name")];
    if (u16At(name, 0) != 0 || storageStart > nameSpan.length || !read("name", name, 6, storageStart)) {
        return TFaceTables::Unknown;
    }
    std::vector<CNameRecord> records;
    for (unsigned i = 0; i < nameCount; ++i) {
        const std::size_t at = 6 + 12 * std::size_t{i};
        CNameRecord record{u16At(name, at), u16At(name, at + 2), u16At(name, at + 4), u16At(name, at + 6),
            static_cast<std::uint32_t>(storage + u16At(name, at + 10)), u16At(name, at + 8)};
        if (record.length == 0 || record.offset < storageStart
            || record.offset + std::size_t{record.length} > nameSpan.length) {
            continue;
        }
        records.push_back(record);
    }
    if (!tableNameRecord(file, nameSpan.offset, records, TT_NAME_ID_FONT_FAMILY, face.family) || face.family.empty()
        || !tableNameRecord(file, nameSpan.offset, records, TT_NAME_ID_FULL_NAME, face.fullName)
        || !tableNameRecord(file, nameSpan.offset, records, TT_NAME_ID_FONT_SUBFAMILY, face.style)) {
        return TFaceTables::Unknown;
    }
    info = face;
    return TFaceTables::Read;
}

namespace {

// What fontconfig says of a face that FreeType need not open (a bitmap font).
CFaceInfo patternFace(FcPattern* pattern)
{
    CFaceInfo info;
    FcChar8* family = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch) {
        info.family = WinGdi::Utf8ToU16(reinterpret_cast<const char*>(family));
    }
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    int spacing = FC_PROPORTIONAL;
    FcPatternGetInteger(pattern, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
    FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing);
    info.weight = FcWeightToOpenType(weight);
    info.italic = slant != FC_SLANT_ROMAN;
    info.fixedPitch = spacing == FC_MONO || spacing == FC_CHARCELL;
    return info;
}

// A face as the enumeration reports it, read once while its file is unchanged.
bool faceOf(FcPattern* pattern, CFaceInfo& info)
{
    static std::map<std::pair<std::string, int>, CCachedFace> cache;
    FcChar8* file = nullptr;
    int index = 0;
    FcBool scalable = FcFalse;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
        return false;
    }
    FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
    FcPatternGetBool(pattern, FC_SCALABLE, 0, &scalable);
    if (!scalable) {
        info = patternFace(pattern);
        return !info.family.empty();
    }
    const char* path = reinterpret_cast<const char*>(file);
    struct stat status {};
    if (stat(path, &status) != 0) {
        return false;
    }
    CCachedFace& cached = cache[{path, index}];
    if (cached.modified != status.st_mtime || cached.size != status.st_size || cached.info.family.empty()) {
        cached = CCachedFace{status.st_mtime, status.st_size, CFaceInfo{}};
        if (WinGdi::ReadFaceTables(path, index, cached.info) != WinGdi::TFaceTables::Read
            && !WinGdi::ReadFaceWithFreeType(path, index, cached.info)) {
            cached.info = CFaceInfo{};
            return false;
        }
    }
    info = cached.info;
    return !info.family.empty();
}

// How far a face is from the family's regular face: the one enumerated.
int distanceFromRegular(const CFaceInfo& face)
{
    return std::abs(face.weight - FW_NORMAL) + (face.italic ? 1000 : 0);
}

struct CFamily {
    std::u16string key; // the case-folded name
    CFaceInfo regular;
};

void (*beforeFacesListed)() = nullptr;

// The installed families, each with its face closest to regular, ordered by name.
std::vector<CFamily> installedFamilies()
{
    if (beforeFacesListed != nullptr) {
        beforeFacesListed();
    }
    std::vector<CFamily> families;
    if (FcInit() != FcTrue) {
        return families;
    }
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_SCALABLE, FC_WEIGHT, FC_SLANT,
        FC_SPACING, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(nullptr, all, objects);
    std::map<std::u16string, std::size_t> byKey;
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        CFaceInfo face;
        if (!faceOf(set->fonts[i], face)) {
            continue;
        }
        face.family.resize(std::min<std::size_t>(face.family.size(), LF_FACESIZE - 1));
        const std::u16string key = QString::fromStdU16String(face.family).toCaseFolded().toStdU16String();
        auto [found, added] = byKey.emplace(key, families.size());
        if (added) {
            families.push_back(CFamily{key, face});
        } else if (distanceFromRegular(face) < distanceFromRegular(families[found->second].regular)) {
            families[found->second].regular = face;
        }
    }
    if (set != nullptr) {
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    std::sort(families.begin(), families.end(),
        [](const CFamily& a, const CFamily& b) { return a.regular.family < b.regular.family; });
    return families;
}

// The character sets of a face: those of its code-page bits, the symbol set
// alone for a symbol face, ANSI when it names no code page.
std::vector<BYTE> characterSetsOf(const CFaceInfo& face)
{
    if (face.symbol) {
        return {SYMBOL_CHARSET};
    }
    std::vector<BYTE> sets;
    for (const WinGdi::CCharSetInfo& info : WinGdi::CharSetTable()) {
        if ((face.signature.fsCsb[0] >> info.bit) & 1U) {
            sets.push_back(info.charSet);
        }
    }
    if (sets.empty()) {
        sets.push_back(ANSI_CHARSET);
    }
    return sets;
}

void copyName(const std::u16string& name, WCHAR* target, std::size_t size)
{
    const std::size_t count = std::min(name.size(), size - 1);
    std::copy_n(name.data(), count, target);
    target[count] = 0;
}

void describe(const CFaceInfo& face, BYTE charset, ENUMLOGFONTEXW& log, NEWTEXTMETRICEXW& metrics)
{
    log = ENUMLOGFONTEXW{};
    metrics = NEWTEXTMETRICEXW{};
    LOGFONTW& font = log.elfLogFont;
    font.lfWeight = face.weight;
    font.lfItalic = face.italic ? 1 : 0;
    font.lfCharSet = charset;
    font.lfOutPrecision = face.scalable ? OUT_TT_PRECIS : OUT_DEFAULT_PRECIS;
    font.lfPitchAndFamily = face.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
    copyName(face.family, font.lfFaceName, LF_FACESIZE);
    copyName(face.fullName.empty() ? face.family : face.fullName, log.elfFullName, LF_FULLFACESIZE);
    copyName(face.style, log.elfStyle, LF_FACESIZE);
    NEWTEXTMETRICW& tm = metrics.ntmTm;
    tm.tmWeight = face.weight;
    tm.tmItalic = font.lfItalic;
    tm.tmCharSet = charset;
    // As in GDI, the "fixed pitch" bit is set for fonts of variable pitch.
    tm.tmPitchAndFamily = static_cast<BYTE>((face.fixedPitch ? 0 : TMPF_FIXED_PITCH)
        | (face.scalable ? TMPF_VECTOR : 0) | (face.trueTypeOutlines ? TMPF_TRUETYPE : 0));
    tm.ntmFlags = (face.italic ? NTM_ITALIC : 0) | (face.weight >= FW_BOLD ? NTM_BOLD : 0)
        | (!face.italic && face.weight < FW_BOLD ? NTM_REGULAR : 0);
    tm.ntmSizeEM = face.emSize;
    metrics.ntmFontSig = face.signature;
}

} // namespace

void WinGdi::SetBeforeFacesListed(void (*prepare)())
{
    beforeFacesListed = prepare;
}

std::vector<std::pair<std::string, int>> WinGdi::ScalableFaceFiles()
{
    if (beforeFacesListed != nullptr) {
        beforeFacesListed();
    }
    std::vector<std::pair<std::string, int>> faces;
    if (FcInit() != FcTrue) {
        return faces;
    }
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_SCALABLE, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(nullptr, all, objects);
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        FcBool scalable = FcFalse;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        FcPatternGetBool(set->fonts[i], FC_SCALABLE, 0, &scalable);
        if (scalable && FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            faces.emplace_back(reinterpret_cast<const char*>(file), index);
        }
    }
    if (set != nullptr) {
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    return faces;
}

int EnumFontFamiliesExW(HDC, LOGFONTW* font, FONTENUMPROCW procedure, LPARAM parameter, DWORD)
{
    if (font == nullptr || procedure == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string wantedFamily;
    for (int i = 0; i < LF_FACESIZE && font->lfFaceName[i] != 0; ++i) {
        wantedFamily.push_back(font->lfFaceName[i]);
    }
    const std::u16string wantedKey = QString::fromStdU16String(wantedFamily).toCaseFolded().toStdU16String();
    int answer = 1;
    for (const CFamily& family : installedFamilies()) {
        if (!wantedKey.empty() && family.key != wantedKey) {
            continue;
        }
        const DWORD type = family.regular.scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE;
        for (BYTE charset : characterSetsOf(family.regular)) {
            if (font->lfCharSet != DEFAULT_CHARSET && font->lfCharSet != charset) {
                continue;
            }
            ENUMLOGFONTEXW log;
            NEWTEXTMETRICEXW metrics;
            describe(family.regular, charset, log, metrics);
            answer = procedure(&log.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&metrics), type, parameter);
            if (answer == 0) {
                return 0;
            }
        }
    }
    return answer;
}
