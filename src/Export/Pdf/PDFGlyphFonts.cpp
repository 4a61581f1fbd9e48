// The composite font of a face's shaped glyphs (see PDFGlyphFonts.h): the
// face read through the GDI layer, codes per glyph and text, the objects of
// the font and the program with the glyphs used.
#include "Export/Pdf/PDFGlyphFonts.h"

#include "Export/Pdf/PDFFonts.h"
#include "Shared/BitmapTools.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "Shared/PDFExport/Fonts/AdobeUnicodeSets.h"
#include "Shared/PDFExport/Fonts/CFFSubset.h"
#include "Shared/PDFExport/Fonts/PdfCMap.h"
#include "Shared/PDFExport/Fonts/TTFParser.h"
#include "kv/Errors.h"
#include "win/WinGdi.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

namespace {

// The part of a glyph or typing font among its children (an internal error
// for a part it does not have).
CPDFData* partOf(const CPDFData& font, int part)
{
    // The cast is unchecked, so a font that uses this lookup must have no children other than
    // CPDFGlyphFontPart nodes.
    for (CPDFData* child = font.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (static_cast<CPDFGlyphFontPart*>(child)->GetPart() == part) {
            return child;
        }
    }
    KV_INTERNAL_ERROR();
}

// The opening of a descendant CID font's dictionary: its type, its kind of
// program (CFF or TrueType) and its name.
void writeDescendantHead(CPDFData& node, bool cff, const KV::CString& baseFont)
{
    // The dictionary is left open: the caller adds the system info, the descriptor and the widths,
    // then calls EndDictionary itself.
    node.BeginDictionary();
    node.WriteByte('\r');
    node.WriteNameEntry("Type", "Font");
    node.WriteNameEntry("Subtype", cff ? "CIDFontType0" : "CIDFontType2");
    node.WriteNameEntry("BaseFont", baseFont.GetView());
}

// The face's tables, or null for a file the parser refuses.
std::unique_ptr<CTTFParser> parseFace(const std::vector<std::uint8_t>& file, const KV::CUnicodeString& faceName)
{
    // The parser refuses a file by throwing. Turning that into null lets the Make functions answer
    // "no font" instead of ending the export.
    try {
        return std::make_unique<CTTFParser>(file.data(), file.size(), faceName);
    } catch (const KV::CCheckException&) {
        return nullptr;
    }
}

// The big-endian number at offset of a table, 0 past its end (a damaged
// table reads as zeros: the glyphs it fails to give are left out).
std::uint32_t readU16(const std::vector<std::uint8_t>& table, std::size_t offset)
{
    // Both bytes must lie inside the table: in one of 10 bytes, offset 8 reads bytes 8 and 9,
    // while offset 9 already gives 0. Callers that must tell a missing field from a real 0 test
    // the table's size themselves.
    return offset + 2 <= table.size() ? (std::uint32_t(table[offset]) << 8) | table[offset + 1] : 0;
}

std::int16_t readI16(const std::vector<std::uint8_t>& table, std::size_t offset)
{
    // The same two bytes taken as a signed number: 0xFF38 gives -200, as descents and side values
    // need.
    return static_cast<std::int16_t>(readU16(table, offset));
}

// Font units to thousandths of the em.
int scaledBy(int fontUnits, int unitsPerEm)
{
    // The cast cuts toward zero, so half is added away from zero first. With 2048 units per em,
    // 1024 gives 500, and -434 gives -211.9, which becomes -212.4 and is cut to -212.
    const double value = fontUnits * 1000.0 / unitsPerEm;
    return static_cast<int>(value < 0 ? value - 0.5 : value + 0.5);
}

int unitsPerEmOf(const CTTFParser& parser)
{
    // The head table must exist, as both MakeFromRead and MakeFromFile check before they get here.
    // A size under 16, including the 0 of a truncated table, is replaced by 1000, which also keeps
    // scaledBy from dividing by zero.
    const int units = static_cast<int>(readU16(*parser.FindTable(TTFTag("head")), 18));
    return units < 16 ? 1000 : units;
}

// A PostScript name as a PDF name's characters (those a name may hold).
std::string pdfNameOf(const KV::CString& postScript)
{
    std::string name;
    for (int i = 0; i < postScript.Length(); ++i) {
        // Bytes from 128 up fail one of the two range tests whether char is signed or not. The
        // result may be empty; callers then use "Font" and the resource number.
        const char c = postScript[i];
        if (c > ' ' && c < 127 && c != '/' && c != '(' && c != ')' && c != '[' && c != ']' && c != '<' && c != '>'
            && c != '{' && c != '}' && c != '%' && c != '#') {
            name += c;
        }
    }
    return name;
}

// The face's Unicode map of the Basic Multilingual Plane: the Windows
// Unicode subtable, else the Unicode platform's BMP one, both of format 4;
// null without one (or a damaged one).
KV::CPtr<ITTFUnicodeToIndexMap> bmpMapOf(const CTTFParser& parser)
{
    const std::vector<std::uint8_t>* cmap = parser.FindTable(TTFTag("cmap"));
    if (cmap == nullptr) {
        return {};
    }
    // foundRank 0 means nothing usable yet, 1 a Unicode platform subtable, 2 the Windows one. Only
    // a higher rank replaces the choice, so the order of the records does not matter between
    // ranks, and the first of equal rank stays.
    std::size_t found = 0;
    int foundRank = 0;
    const std::uint32_t count = readU16(*cmap, 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Records of 8 bytes follow a header of 4. The third one (i = 2) starts at byte 20, with
        // its platform at 20, its encoding at 22 and its 32-bit offset at 24, read as two halves.
        const std::size_t record = 4 + 8 * static_cast<std::size_t>(i);
        const std::uint32_t platform = readU16(*cmap, record);
        const std::uint32_t encoding = readU16(*cmap, record + 2);
        const std::size_t offset = (static_cast<std::size_t>(readU16(*cmap, record + 4)) << 16) | readU16(*cmap, record + 6);
        const int rank = platform == 3 && encoding == 1 ? 2 : (platform == 0 && encoding <= 3 ? 1 : 0);
        // The format is tested as part of the choice, so a preferred record whose subtable has
        // another format does not push out a usable one of lower rank.
        if (rank > foundRank && readU16(*cmap, offset) == 4) {
            found = offset;
            foundRank = rank;
        }
    }
    if (foundRank == 0) {
        return {};
    }
    try {
        return KV::CPtr<ITTFUnicodeToIndexMap>(new CTTFCMap4(*cmap, found, false, KV::CUnicodeString()));
    } catch (const KV::CCheckException&) {
        return {};
    }
}

// What a descriptor says of the face (its head, hhea, OS/2 and post tables).
CPDFDescriptorValues descriptorOf(const CTTFParser& parser, const KV::CString& name, int flags)
{
    // The head and hhea tables are dereferenced without a test, so the caller must have checked
    // them. OS/2 and post may be missing, and their values then fall back.
    const int unitsPerEm = unitsPerEmOf(parser);
    const auto scaled = [unitsPerEm](int units) { return scaledBy(units, unitsPerEm); };
    const std::vector<std::uint8_t>& head = *parser.FindTable(TTFTag("head"));
    const std::vector<std::uint8_t>& hhea = *parser.FindTable(TTFTag("hhea"));
    const std::vector<std::uint8_t>* os2 = parser.FindTable(TTFTag("OS/2"));
    const std::vector<std::uint8_t>* post = parser.FindTable(TTFTag("post"));
    const int ascent = scaled(readI16(hhea, 4));
    const int descent = scaled(readI16(hhea, 6));
    // The cap height exists from version 2 of OS/2 on, at byte 88, hence the 90 bytes asked for.
    // Without it the ascent stands in.
    const int capHeight = os2 != nullptr && readU16(*os2, 0) >= 2 && os2->size() >= 90 ? scaled(readI16(*os2, 88)) : ascent;
    // post's italic angle is 16.16 fixed point.
    const double italic = post != nullptr && post->size() >= 8
        ? static_cast<std::int32_t>((readU16(*post, 4) << 16) | readU16(*post, 6)) / 65536.0
        : 0.0;
    CPDFDescriptorValues values;
    values.fontName = name;
    values.ascent = ascent;
    values.capHeight = capHeight;
    values.descent = descent;
    // The caller chooses between symbolic (4) and nonsymbolic (32), and the italic flag (64) is
    // added for any slant. The raw angle 0xFFF40000 reads as -12.0 and so sets it.
    values.flags = flags | (italic != 0 ? 64 : 0);
    values.box[0] = scaled(readI16(head, 36));
    values.box[1] = scaled(readI16(head, 38));
    values.box[2] = scaled(readI16(head, 40));
    values.box[3] = scaled(readI16(head, 42));
    values.italicAngle = italic;
    // The stem width is not derived from the face's tables: each descriptor made here gets the
    // same value.
    values.stemV = 80;
    return values;
}

// The faces read, by file and face index.
struct CReadFaceEntry {
    // Size and change time are those the file had when it was read. The entry holds only while
    // both still match the file on disk.
    std::uintmax_t size = 0;
    std::filesystem::file_time_type changed;
    // Fonts hold their own reference, so replacing or erasing an entry does not take the bytes
    // from a font already made of it.
    std::shared_ptr<CPDFReadFace> read;
};
std::map<std::pair<std::string, int>, CReadFaceEntry>& readFaces()
{
    // The map is created at first use and outlives a single export, so a later export of the same
    // face need not read and parse the file again.
    static std::map<std::pair<std::string, int>, CReadFaceEntry> faces;
    return faces;
}

// The face read as the GDI layer matches the font (the page's match).
std::shared_ptr<CPDFReadFace> faceRead(const LOGFONTW& face)
{
    // A fixed em height, no width and no rotation make the match independent of the size and
    // direction a text is drawn in. Name, weight, slant and character set stay as requested, since
    // they decide which face is matched.
    LOGFONTW request = face;
    request.lfHeight = -1000;
    request.lfWidth = 0;
    request.lfEscapement = 0;
    request.lfOrientation = 0;
    HFONT font = CreateFontIndirectW(&request);
    if (font == nullptr) {
        return {};
    }
    CDCHandle dc(CreateCompatibleDC(nullptr));
    std::shared_ptr<CPDFReadFace> read;
    if (dc.Get() != nullptr) {
        HGDIOBJ old = SelectObject(dc, font);
        // Table 0 from offset 0 asks GDI for the whole font file, first for its size, then for its
        // bytes. It reads whatever font is selected into the device context, so it must run before
        // the old font is put back. A font that gives no such data yields an empty vector.
        const auto file = [&dc] {
            std::vector<std::uint8_t> bytes;
            const DWORD size = GetFontData(dc, 0, 0, nullptr, 0);
            if (size != GDI_ERROR && size > 12 && size < 0x7FFFFFFF) {
                bytes.resize(size);
                // A second call that delivers another count leaves the buffer partly filled.
                // Clearing it makes that case look like a file that could not be read.
                if (GetFontData(dc, 0, 0, bytes.data(), size) != size) {
                    bytes.clear();
                }
            }
            return bytes;
        };
        char path[4096];
        int index = 0;
        // Only a face with a known path can be cached, as the path and index are the key.
        // Otherwise the bytes are read at once and belong to this result alone.
        if (GetFontFileOfDC(dc, path, sizeof path, &index) > 0) {
            read = PdfReadFace(path, index, file);
        } else {
            read = std::make_shared<CPDFReadFace>();
            read->file = file();
        }
        // The font must be out of the device context before DeleteObject, because GDI does not
        // delete an object that is still selected.
        SelectObject(dc, old);
    }
    DeleteObject(font);
    return read;
}

} // namespace

std::shared_ptr<CPDFReadFace> PdfReadFace(
    const std::string& path, int faceIndex, const std::function<std::vector<std::uint8_t>()>& read)
{
    // The error code overloads keep the file system calls from throwing. If either the size or the
    // time cannot be had, there is nothing to check an entry against later, so the face is read
    // without being cached.
    std::error_code error;
    const std::filesystem::path file(path);
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    const std::filesystem::file_time_type changed = error ? std::filesystem::file_time_type() : std::filesystem::last_write_time(file, error);
    if (error) {
        auto uncached = std::make_shared<CPDFReadFace>();
        uncached->file = read();
        return uncached;
    }
    // The index is part of the key because one collection file holds several faces. A new key
    // creates an entry without a face, which the next test treats like an outdated one.
    CReadFaceEntry& entry = readFaces()[std::make_pair(path, faceIndex)];
    if (!entry.read || entry.size != size || entry.changed != changed) {
        // A new object is made rather than the old one refilled: fonts may still hold the old one,
        // and its CFF program and last made program belong to the old bytes.
        entry.read = std::make_shared<CPDFReadFace>();
        entry.read->file = read();
        entry.size = size;
        entry.changed = changed;
        // A failed read is not kept, or it would be served again for as long as the file is
        // unchanged. The result is moved out before the erase, which ends the life of entry. The
        // caller gets an object whose file is empty, not a null pointer.
        if (entry.read->file.empty()) {
            std::shared_ptr<CPDFReadFace> none = std::move(entry.read);
            readFaces().erase(std::make_pair(path, faceIndex));
            return none;
        }
    }
    return entry.read;
}

std::unique_ptr<CPDFGlyphFont> CPDFGlyphFont::Make(KV::CArchive* archive, int resourceNumber, const LOGFONTW& face,
    bool whole, bool pdfa, bool compress)
{
    // Null means that GDI gave no font or no device context. A face without readable data comes
    // back as an object with an empty file, which MakeFromRead turns down.
    std::shared_ptr<CPDFReadFace> read = faceRead(face);
    if (!read) {
        return nullptr;
    }
    return MakeFromRead(archive, resourceNumber, std::move(read), KV::CUnicodeString(face.lfFaceName), whole, pdfa, compress);
}

std::unique_ptr<CPDFGlyphFont> CPDFGlyphFont::MakeFromFile(KV::CArchive* archive, int resourceNumber,
    std::vector<std::uint8_t> file, const KV::CUnicodeString& faceName, bool whole, bool pdfa, bool compress)
{
    // Bytes handed in have no path, so they bypass the cache: the parsed CFF program and the made
    // program are kept for this font only.
    auto read = std::make_shared<CPDFReadFace>();
    read->file = std::move(file);
    return MakeFromRead(archive, resourceNumber, std::move(read), faceName, whole, pdfa, compress);
}

std::unique_ptr<CPDFGlyphFont> CPDFGlyphFont::MakeFromRead(KV::CArchive* archive, int resourceNumber,
    std::shared_ptr<CPDFReadFace> read, const KV::CUnicodeString& faceName, bool whole, bool pdfa, bool compress)
{
    const std::vector<std::uint8_t>& file = read->file;
    if (file.empty()) {
        return nullptr;
    }
    std::unique_ptr<CTTFParser> parser = parseFace(file, faceName);
    if (parser == nullptr) {
        return nullptr;
    }
    // All four tables are required here because the constructor and the descriptor dereference
    // head, hhea and hmtx without testing them again.
    const bool metrics = parser->FindTable(TTFTag("head")) != nullptr && parser->FindTable(TTFTag("hhea")) != nullptr
        && parser->FindTable(TTFTag("hmtx")) != nullptr && parser->FindTable(TTFTag("maxp")) != nullptr;
    // Offset 34 of hhea is the number of full metrics records. With 0 of them the constructor's
    // longMetrics - 1 would wrap around, so such a face is refused here, as is one that does not
    // allow embedding or has no glyphs.
    if (!metrics || !parser->IsEmbeddingAllowed() || parser->GetNumGlyphs() <= 0
        || readU16(*parser->FindTable(TTFTag("hhea")), 34) == 0) {
        return nullptr;
    }
    if (parser->IsCFFBased()) {
        // The CFF program is parsed once for each face read and kept beside its bytes, so the next
        // font made of a cached face skips this step.
        if (!read->cff) {
            std::vector<std::uint8_t> table;
            parser->GetCFFTableData(table);
            try {
                read->cff = std::make_shared<const CCffFontProgram>(table, faceName);
            } catch (const KV::CCheckException&) {
                return nullptr;
            }
        }
        // The outlines must reach every glyph the metrics give.
        if (read->cff->GetGlyphCount() < parser->GetNumGlyphs()) {
            return nullptr;
        }
    } else if (parser->FindTable(TTFTag("glyf")) == nullptr
        || parser->GetGlyphOffsets().size() != static_cast<std::size_t>(parser->GetNumGlyphs()) + 1) {
        // Glyph g spans the offsets g to g + 1, so a face of 100 glyphs needs 101 offsets. Any
        // other count, or no outlines at all, gives no font.
        return nullptr;
    }
    return std::unique_ptr<CPDFGlyphFont>(
        new CPDFGlyphFont(archive, resourceNumber, std::move(parser), std::move(read), whole, pdfa, compress));
}

CPDFGlyphFont::CPDFGlyphFont(KV::CArchive* archive, int resourceNumber, std::unique_ptr<CTTFParser> parsed,
    std::shared_ptr<CPDFReadFace> face, bool whole, bool pdfa, bool compress)
    : CPDFData(archive), resourceNumber(resourceNumber), parser(std::move(parsed)), read(std::move(face)),
      whole(whole), pdfa(pdfa), compress(compress)
{
    // Only a CFF face's compact outlines are embedded.
    if (parser->IsCFFBased()) {
        // From here on a null cff means TrueType outlines. That one test decides the descendant's
        // subtype, the font file key, the glyph map and how the program is made.
        cff = read->cff;
    }
    unitsPerEm = unitsPerEmOf(*parser);
    const std::vector<std::uint8_t>& hhea = *parser->FindTable(TTFTag("hhea"));
    const std::vector<std::uint8_t>& hmtx = *parser->FindTable(TTFTag("hmtx"));
    const std::size_t glyphs = static_cast<std::size_t>(parser->GetNumGlyphs());
    // The count is capped at the number of glyphs. It is at least 1, because MakeFromRead refuses
    // a face with 0, and the loop below relies on that.
    const std::size_t longMetrics = std::min<std::size_t>(readU16(hhea, 34), glyphs);
    advances.assign(glyphs, 0);
    for (std::size_t g = 0; g < glyphs; ++g) {
        // Each full record has 4 bytes, the advance first, and glyphs past the last record share
        // its advance. With 3 records, glyph 1 reads byte 4, while glyph 7 reads byte 8, the
        // advance of glyph 2.
        advances[g] = static_cast<std::uint16_t>(readU16(hmtx, 4 * (g < longMetrics ? g : longMetrics - 1)));
    }
    // Code 0 is reserved for glyph 0, the missing glyph, and has no text. CodeOf therefore hands
    // out codes from 1.
    codes.emplace_back(0, KV::CUnicodeString());
    for (int i = P_Descendant; i <= P_CidSet; ++i) {
        // A CIDFontType0's codes are its program's CIDs: it has no glyph map.
        if ((i != P_CidSet || pdfa) && (i != P_GlyphMap || !cff)) {
            // The descendant is added first, and Write depends on it when it refers to
            // GetFirstChild. The set of CIDs exists only in a PDF/A file, where the descriptor
            // refers to it.
            AddChild(new CPDFGlyphFontPart(archive, static_cast<TPart>(i)));
        }
    }
}

CPDFGlyphFont::~CPDFGlyphFont() = default;

bool CPDFGlyphFont::HasGlyph(unsigned glyph) const
{
    return glyph < advances.size();
}

int CPDFGlyphFont::CodeOf(unsigned glyph, const KV::CUnicodeString& text)
{
    // No code may be added once Write has made the program: program, widths, glyph map and base
    // name are all derived from the list of codes and must agree.
    KV_ASSERT(HasGlyph(glyph) && program.empty());
    // The key holds the text as well as the glyph. If one glyph draws both Latin "A" and Greek
    // "Α", it gets two codes, so each place in the document reads back as its own character.
    const std::pair<unsigned, std::u16string> key(glyph, std::u16string(text.Ptr(), static_cast<std::size_t>(text.Length())));
    const auto found = codeOf.find(key);
    if (found != codeOf.end()) {
        return found->second;
    }
    // Two-byte codes under Identity-H.
    KV_ASSERT(codes.size() <= 0xFFFF);
    // A code is the index of its entry in codes, so entries must not be removed or reordered. The
    // first call on a new font returns 1.
    const int code = static_cast<int>(codes.size());
    codes.emplace_back(glyph, text);
    codeOf.emplace(key, code);
    return code;
}

void CPDFGlyphFont::AddTypingCodes()
{
    if (typingCodes) {
        return;
    }
    // Set before the map is looked up, so a face without a usable map is not searched again on the
    // next call.
    typingCodes = true;
    KV::CPtr<ITTFUnicodeToIndexMap> map = bmpMapOf(*parser);
    if (map.Ptr() == nullptr) {
        return;
    }
    // The loop stops before the codes run out, so that CodeOf's limit is not reached. Characters
    // left over are not marked and CanType refuses them. The end at 0xFFFD leaves out the two
    // noncharacters after it.
    for (std::uint32_t c = 0x20; c <= 0xFFFD && codes.size() < 0xFFFF; ++c) {
        // Surrogates are no characters; private-use characters are nothing to type.
        if ((c >= 0xD800 && c <= 0xF8FF) || (c >= 0x7F && c < 0xA0)) {
            continue;
        }
        const std::int32_t glyph = map->GetGlyphIndex(static_cast<char16_t>(c), false);
        // Glyph 0 is the missing glyph, so a character that maps to it counts as not covered.
        if (glyph > 0 && HasGlyph(static_cast<unsigned>(glyph))) {
            const char16_t unit = static_cast<char16_t>(c);
            // A character that the pages already use with this glyph keeps its code, as CodeOf
            // finds the pair again.
            CodeOf(static_cast<unsigned>(glyph), KV::CUnicodeString(&unit, 1));
            // Only the first resize has an effect. A font that does not reach this line keeps
            // typable empty, which is why CanType tests its size.
            typable.resize(0x10000, false);
            typable[c] = true;
        }
    }
}

bool CPDFGlyphFont::CanType(const KV::CUnicodeString& text) const
{
    // Units up to the space pass without a lookup, so line breaks do not count against a text, and
    // an empty text can be typed. The test goes by UTF-16 unit: surrogates are not marked, so a
    // character beyond the Basic Multilingual Plane is refused.
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t c = text[i];
        if (c > 0x20 && (c >= typable.size() || !typable[c])) {
            return false;
        }
    }
    return true;
}

int CPDFGlyphFont::AdvanceOf(unsigned glyph) const
{
    KV_ASSERT(HasGlyph(glyph));
    return Scaled(advances[glyph]);
}

int CPDFGlyphFont::Scaled(int fontUnits) const
{
    return scaledBy(fontUnits, unitsPerEm);
}

void CPDFGlyphFont::Number(int& counter)
{
    // The font takes its number before its parts. Numbering must be complete before Write, because
    // the dictionaries refer to parts that are written after them.
    TakeNumber(counter);
    NumberChildren(counter);
}

KV::CString CPDFGlyphFont::BaseFontName()
{
    // The first call fixes the name, which then stays the same in the font, its descendant and its
    // descriptor. It must not come before the last code is added, as the tag depends on the codes.
    if (!baseFontName.IsEmpty()) {
        return baseFontName;
    }
    std::string name = pdfNameOf(parser->GetPostScriptName());
    if (name.empty()) {
        name = "Font" + std::to_string(resourceNumber);
    }
    if (!whole || cff) {
        // The tag follows the glyphs kept, as a subset's tag must.
        std::uint32_t hash = 0;
        // A rotation by 5 bits before each XOR makes the order of the glyphs count. Glyphs 0, 3, 5
        // give 0, then 3, then 96 ^ 5 = 101. The texts are not part of it.
        for (const auto& [glyph, text] : codes) {
            hash = ((hash << 5) | (hash >> 27)) ^ glyph;
        }
        const KV::CString tag = PdfSubsetTag(hash);
        name = std::string(tag.Ptr(), static_cast<std::size_t>(tag.Length())) + name;
    }
    baseFontName = KV::CString(name.data(), static_cast<int>(name.size()));
    return baseFontName;
}

std::vector<std::uint8_t> CPDFGlyphFont::Program()
{
    // A compact program's CID n draws the glyph of code n, the whole
    // embedding's codes included: it is made anew in the order of the codes.
    if (cff) {
        // A glyph with two codes stands in this list twice, since each code is a CID of its own
        // and needs an outline there.
        std::vector<int> glyphs;
        glyphs.reserve(codes.size());
        for (const auto& [glyph, text] : codes) {
            glyphs.push_back(static_cast<int>(glyph));
        }
        // The last program made of the face serves while it has these glyphs
        // (a typing font's, export after export).
        if (read->programGlyphs != glyphs) {
            // The made program is stored with the shared face and replaced when another font of it
            // needs other glyphs. The function returns a copy, so a font's own program is not
            // touched by that.
            read->program = cff->ByCode(glyphs);
            read->programGlyphs = std::move(glyphs);
        }
        return read->program;
    }
    // The unchanged file can serve because the glyph map stream leads from each code to the face's
    // own glyph number.
    if (whole) {
        return read->file;
    }
    std::vector<std::uint32_t> used;
    used.reserve(codes.size());
    for (const auto& [glyph, text] : codes) {
        used.push_back(glyph);
    }
    // The glyphs keep their numbers in the subset. Renumbering them would break the glyph map,
    // which holds the numbers of the full face.
    parser->BuildSubsetKeepingNumbers(used);
    return parser->GetFontFile();
}

void CPDFGlyphFont::Write(KV::CFile* source, int& offset)
{
    // The program must exist before the children are written: WritePart sends it out for
    // P_Program. Setting it also closes the font to new codes.
    program = Program();
    BeginObject();
    BeginDictionary();
    WriteByte('\r');
    WriteType();
    WriteNameEntry("Subtype", "Type0");
    const KV::CString name = BaseFontName();
    WriteNameEntry("BaseFont", name.GetView());
    WriteNameEntry("Encoding", "Identity-H");
    WriteText("/DescendantFonts [ ");
    WriteReference(GetFirstChild()->GetObjectNumber());
    WriteText("]\r");
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (static_cast<CPDFGlyphFontPart*>(child)->GetPart() == P_ToUnicode) {
            WriteText("/ToUnicode ");
            WriteReference(child->GetObjectNumber());
            WriteByte('\r');
        }
    }
    EndDictionary();
    EndObject(offset);
    // The parts follow as objects of their own. Each one calls back into WritePart of this font
    // for its content.
    WriteChildren(source, offset);
}

// Writes the body of one part's object into node; CPDFGlyphFontPart::Write opens and closes the
// object around it. The parts refer to each other by the object numbers that Number gave them.
void CPDFGlyphFont::WritePart(int part, CPDFData& node)
{
    auto reference = [this](int wanted) { return partOf(*this, wanted)->GetObjectNumber(); };
    switch (part) {
    case P_Descendant: {
        writeDescendantHead(node, cff != nullptr, BaseFontName());
        node.WriteText("/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>\r");
        node.WriteText("/FontDescriptor ");
        node.WriteReference(reference(P_Descriptor));
        node.WriteByte('\r');
        std::vector<CPDFCidWidth> widths;
        // Under Identity-H the code is the CID, so the index serves as both. Code 0 gets a width
        // too.
        for (std::size_t code = 0; code < codes.size(); ++code) {
            CPDFCidWidth entry;
            entry.cid = static_cast<int>(code);
            entry.w = Scaled(advances[codes[code].first]);
            widths.push_back(entry);
        }
        node.WriteText(PdfCidWidthsText(std::move(widths), false).GetView());
        if (!cff) {
            node.WriteText("/CIDToGIDMap ");
            node.WriteReference(reference(P_GlyphMap));
            node.WriteByte('\r');
        }
        node.EndDictionary();
        break;
    }
    case P_Descriptor: {
        node.BeginDictionary();
        // Symbolic: the glyphs are reached by code, through no encoding.
        PdfWriteDescriptorValues(node, descriptorOf(*parser, BaseFontName(), 4));
        node.WriteText(cff ? "/FontFile3 " : "/FontFile2 ");
        node.WriteReference(reference(P_Program));
        node.WriteByte('\r');
        if (pdfa) {
            node.WriteText("/CIDSet ");
            node.WriteReference(reference(P_CidSet));
            node.WriteByte('\r');
        }
        node.EndDictionary();
        break;
    }
    case P_Program:
        PdfWriteFontStream(node, program, compress, cff ? CPDFFontStreamKind::CidCffProgram : CPDFFontStreamKind::Program);
        break;
    case P_GlyphMap: {
        // Two bytes for each code, high byte first, placed by position: codes for the glyphs 0, 3
        // and 300 give 00 00 00 03 01 2C.
        std::vector<std::uint8_t> map;
        map.reserve(2 * codes.size());
        for (const auto& [glyph, text] : codes) {
            map.push_back(static_cast<std::uint8_t>(glyph >> 8));
            map.push_back(static_cast<std::uint8_t>(glyph));
        }
        // This stream is compressed whatever the font's compress setting is, unlike the program
        // and the Unicode map.
        PdfWriteFontStream(node, map, true, CPDFFontStreamKind::Plain);
        break;
    }
    case P_ToUnicode: {
        std::vector<CPDFCodeText> entries;
        entries.reserve(codes.size());
        // Code 0 is left out, since the missing glyph stands for no text.
        for (std::size_t code = 1; code < codes.size(); ++code) {
            const KV::CUnicodeString& reads = codes[code].second;
            // A glyph whose cluster's first glyph reads as the whole text
            // reads as the word joiner: a reader that does not take the
            // span's actual text (pdf.js) reads a code without a text as the
            // character of its number (a control character, a tab read as a
            // space), while it leaves invisible format marks out.
            entries.push_back({static_cast<int>(code), reads.IsEmpty() ? KV::CUnicodeString(u'\u2060', 1) : reads});
        }
        const KV::CString text = PdfCompositeUnicodeCMapText(std::move(entries), "Adobe", "UCS", 0, "Adobe-Identity-UCS");
        PdfWriteFontStream(node, std::vector<std::uint8_t>(text.Ptr(), text.Ptr() + text.Length()), compress,
            CPDFFontStreamKind::UnicodeMap);
        break;
    }
    case P_CidSet: {
        // The codes run without gaps from 0, so each CID from 0 to codes.size() - 1 is marked as
        // present.
        std::vector<std::uint8_t> bits;
        for (std::size_t code = 0; code < codes.size(); ++code) {
            CPDFCIDSetStream::AddCid(bits, static_cast<int>(code));
        }
        PdfWriteFontStream(node, bits, false, CPDFFontStreamKind::Plain);
        break;
    }
    default: KV_INTERNAL_ERROR();
    }
}

// ----- CPDFNamedTypingFont ---------------------------------------------------------------------

namespace {

// The characters of Windows-1252 at 0x80 to 0x9F (WinAnsiEncoding); 0 where none.
constexpr char16_t winAnsiHigh[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0, 0x017E, 0x0178};

// Gives 0 for a code without a character, which the caller turns into a width of 0. Code 0x80
// gives U+20AC, while 0x41 and 0xE9 stand for themselves.
char16_t winAnsiCharacter(int code)
{
    if (code >= 0x80 && code < 0xA0) {
        return winAnsiHigh[code - 0x80];
    }
    return code == 0x7F ? char16_t(0) : static_cast<char16_t>(code);
}

// The CJK collection of a face (ExportTools' identifier), 0 for a face of no
// CJK character set: the one set of its OS/2 code pages, or of several the
// one its name gives, else the first.
int cjkCollectionOf(const CTTFParser& parser)
{
    // The code page bits exist from version 1 of OS/2 on and end at byte 82. An older or shorter
    // table counts as a face of no CJK set.
    const std::vector<std::uint8_t>* os2 = parser.FindTable(TTFTag("OS/2"));
    if (os2 == nullptr || readU16(*os2, 0) < 1 || os2->size() < 82) {
        return 0;
    }
    const std::uint32_t codePages = (readU16(*os2, 78) << 16) | readU16(*os2, 80);
    // Code page bits (JIS 17, GB 18, Wansung 19, Big5 20, Johab 21) and the
    // collections in ExportTools' order: GB1-4 (1), CNS1-3 (3), Japan1-4 (5), Korea1-1 (6).
    struct CLanguage {
        std::uint32_t bits;
        std::size_t collection;
        std::initializer_list<const char*> names;
    };
    // The order matters: where a face claims several sets and its name decides nothing, the first
    // match in this list wins.
    static const CLanguage languages[] = {
        {1U << 18, 1, {"SC", "CN", "GB"}},
        {1U << 20, 3, {"TC", "HK", "TW"}},
        {1U << 17, 5, {"JP", "Japan"}},
        {(1U << 19) | (1U << 21), 6, {"KR", "Korea"}},
    };
    const auto& ids = ExportTools::GetCjkCollectionCodePages().ids;
    const std::string name = pdfNameOf(parser.GetPostScriptName());
    const CLanguage* first = nullptr;
    int had = 0;
    for (const CLanguage& language : languages) {
        if ((codePages & language.bits) == 0) {
            continue;
        }
        ++had;
        first = first != nullptr ? first : &language;
    }
    // A part of the name counts only if the face also claims that set. A face with the bits for GB
    // and JIS and "JP" in its name gets the Japanese collection, although GB comes first. The
    // comparison is case-sensitive.
    if (had > 1) {
        for (const CLanguage& language : languages) {
            for (const char* part : language.names) {
                if ((codePages & language.bits) != 0 && name.find(part) != std::string::npos) {
                    return ids[language.collection];
                }
            }
        }
    }
    return first != nullptr ? ids[first->collection] : 0;
}

// The face as the GDI layer matches it: its file (kept as the glyph fonts keep it).
std::vector<std::uint8_t> faceFileOf(const LOGFONTW& face)
{
    // A face that could not be read becomes an empty file, for which MakeFromFile returns null.
    std::shared_ptr<CPDFReadFace> read = faceRead(face);
    return read ? read->file : std::vector<std::uint8_t>();
}

} // namespace

std::unique_ptr<CPDFNamedTypingFont> CPDFNamedTypingFont::Make(
    KV::CArchive* archive, int resourceNumber, const LOGFONTW& face, bool compress)
{
    return MakeFromFile(archive, resourceNumber, faceFileOf(face), KV::CUnicodeString(face.lfFaceName), compress);
}

std::unique_ptr<CPDFNamedTypingFont> CPDFNamedTypingFont::MakeFromFile(KV::CArchive* archive, int resourceNumber,
    const std::vector<std::uint8_t>& file, const KV::CUnicodeString& faceName, bool compress)
{
    if (file.empty()) {
        return nullptr;
    }
    std::unique_ptr<CTTFParser> parser = parseFace(file, faceName);
    if (parser == nullptr) {
        return nullptr;
    }
    // The same checks of the metrics as for a glyph font, since the widths are read the same way.
    // The right to embed is not asked for, because the objects of this font hold no font program.
    if (parser->FindTable(TTFTag("head")) == nullptr || parser->FindTable(TTFTag("hhea")) == nullptr
        || parser->FindTable(TTFTag("hmtx")) == nullptr || parser->GetNumGlyphs() <= 0
        || readU16(*parser->FindTable(TTFTag("hhea")), 34) == 0) {
        return nullptr;
    }
    // Without a character map neither widths nor typable characters can be found, so there is no
    // font. CPDFGlyphFont::AddTypingCodes merely adds nothing in that case.
    KV::CPtr<ITTFUnicodeToIndexMap> map = bmpMapOf(*parser);
    if (map.Ptr() == nullptr) {
        return nullptr;
    }
    std::unique_ptr<CPDFNamedTypingFont> font(new CPDFNamedTypingFont(archive, resourceNumber, compress));
    font->cff = parser->IsCFFBased();
    font->collection = cjkCollectionOf(*parser);
    std::string name = pdfNameOf(parser->GetPostScriptName());
    if (name.empty()) {
        name = "Font" + std::to_string(resourceNumber);
    }
    font->baseFont = KV::CString(name.data(), static_cast<int>(name.size()));
    // A face with a collection is marked symbolic (4). The others, written with WinAnsiEncoding,
    // are nonsymbolic (32).
    font->descriptor = descriptorOf(*parser, font->baseFont, font->collection != 0 ? 4 : 32);

    const int unitsPerEm = unitsPerEmOf(*parser);
    const std::vector<std::uint8_t>& hmtx = *parser->FindTable(TTFTag("hmtx"));
    const std::size_t glyphs = static_cast<std::size_t>(parser->GetNumGlyphs());
    const std::size_t longMetrics = std::min<std::size_t>(readU16(*parser->FindTable(TTFTag("hhea")), 34), glyphs);
    // Glyphs past the last full metrics record take its advance, as in the constructor of
    // CPDFGlyphFont. The parser and the map are gone after this method, so all advances needed
    // later are stored in the font now.
    const auto advanceOf = [&](std::int32_t glyph) {
        const std::size_t g = static_cast<std::size_t>(glyph);
        return scaledBy(static_cast<int>(readU16(hmtx, 4 * (g < longMetrics ? g : longMetrics - 1))), unitsPerEm);
    };
    // A missing glyph and a number beyond the face's glyphs both come out as 0, so callers need a
    // single test.
    const auto glyphOf = [&](char16_t c) {
        const std::int32_t glyph = map->GetGlyphIndex(c, false);
        return glyph > 0 && static_cast<std::size_t>(glyph) < glyphs ? glyph : 0;
    };
    // One flag for each UTF-16 unit, so that CanType can index it without testing the size.
    font->typable.assign(0x10000, false);
    if (font->collection != 0) {
        // The collection's CID of each character the face has, with its width.
        CPdfCMap* cmap = GetCollectionCMap(font->collection, false);
        KV_ASSERT(cmap != nullptr);
        // Ordered by CID, so the entries of cidWidths come out in ascending order.
        std::map<int, int> widthOf;
        std::map<int, char16_t>& textOf = font->cidTexts;
        for (std::uint32_t c = 0x20; c <= 0xFFFD; ++c) {
            if ((c >= 0xD800 && c <= 0xF8FF) || (c >= 0x7F && c < 0xA0)) {
                continue;
            }
            const std::int32_t glyph = glyphOf(static_cast<char16_t>(c));
            // The CID comes from the collection's map, not from the face's glyph number. A
            // character needs both a glyph here and a CID there to be typable.
            const int cid = glyph > 0 ? cmap->GetCid(c) : 0;
            if (cid > 0) {
                font->typable[c] = true;
                // Where several characters share a CID, the width of the first one met is kept.
                widthOf.emplace(cid, advanceOf(glyph));
                // A CID of several characters (a Kangxi radical or a
                // compatibility ideograph beside its unified ideograph)
                // reads as the unified one, which is what is typed.
                const auto [at, added] = textOf.emplace(cid, static_cast<char16_t>(c));
                // If U+2F00 and U+4E00 share a CID, the first is met earlier and then replaced by
                // the second. A later compatibility ideograph such as U+F900 does not replace a
                // unified one, and of two unified ones the first stays.
                if (!added && c >= 0x4E00 && c <= 0x9FFF && !(at->second >= 0x4E00 && at->second <= 0x9FFF)) {
                    at->second = static_cast<char16_t>(c);
                }
            }
        }
        for (const auto& [cid, width] : widthOf) {
            CPDFCidWidth entry;
            entry.cid = cid;
            entry.w = width;
            font->cidWidths.push_back(entry);
        }
        font->AddChild(new CPDFGlyphFontPart(archive, P_Descendant));
    } else {
        // Gives 224 widths, the one for a code at index code - 32, to match the /FirstChar and
        // /LastChar that Write states. A code without a glyph gets 0, so that the codes after it
        // keep their places.
        for (int code = 32; code < 256; ++code) {
            const char16_t c = winAnsiCharacter(code);
            const std::int32_t glyph = c != 0 ? glyphOf(c) : 0;
            font->widths.push_back(glyph > 0 ? advanceOf(glyph) : 0);
            if (glyph > 0) {
                font->typable[c] = true;
            }
        }
    }
    // Both kinds of font have a descriptor. Only one with a collection also has a descendant and a
    // Unicode map, so Part may be asked for those two only when collection is not 0.
    font->AddChild(new CPDFGlyphFontPart(archive, P_Descriptor));
    if (font->collection != 0) {
        font->AddChild(new CPDFGlyphFontPart(archive, P_ToUnicode));
    }
    return font;
}

CPDFData* CPDFNamedTypingFont::Part(int part) const
{
    return partOf(*this, part);
}

CPDFNamedTypingFont::~CPDFNamedTypingFont() = default;

bool CPDFNamedTypingFont::CanType(const KV::CUnicodeString& text) const
{
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t c = text[i];
        if (c > 0x20 && !typable[c]) {
            return false;
        }
    }
    return true;
}

void CPDFNamedTypingFont::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPDFNamedTypingFont::Write(KV::CFile* source, int& offset)
{
    BeginObject();
    BeginDictionary();
    WriteByte('\r');
    WriteType();
    // With a collection this is a composite font, and the descendant refers to the descriptor.
    // Without one it is a simple font that holds the widths and the descriptor reference itself.
    if (collection != 0) {
        WriteNameEntry("Subtype", "Type0");
        WriteNameEntry("BaseFont", baseFont.GetView());
        WriteNameEntry("Encoding", "Identity-H");
        WriteText("/DescendantFonts [ ");
        WriteReference(Part(P_Descendant)->GetObjectNumber());
        WriteText("]\r");
        WriteText("/ToUnicode ");
        WriteReference(Part(P_ToUnicode)->GetObjectNumber());
        WriteByte('\r');
    } else {
        WriteNameEntry("Subtype", cff ? "Type1" : "TrueType");
        WriteNameEntry("BaseFont", baseFont.GetView());
        WriteNameEntry("Encoding", "WinAnsiEncoding");
        WriteIntEntry("FirstChar", 32);
        WriteIntEntry("LastChar", 255);
        WriteText("/Widths [");
        // A new line starts at every sixteenth width, so the 224 of them fill 14 lines.
        for (std::size_t i = 0; i < widths.size(); ++i) {
            WriteText(i % 16 == 0 ? "\r" : " ");
            WriteInt(widths[i]);
        }
        WriteText(" ]\r");
        WriteText("/FontDescriptor ");
        WriteReference(Part(P_Descriptor)->GetObjectNumber());
        WriteByte('\r');
    }
    EndDictionary();
    EndObject(offset);
    WriteChildren(source, offset);
}

void CPDFNamedTypingFont::WritePart(int part, CPDFData& node)
{
    switch (part) {
    case P_Descendant: {
        writeDescendantHead(node, cff, baseFont);
        KV::CString registry;
        KV::CString ordering;
        int supplement = 0;
        // Registry, ordering and supplement must name the collection whose map gave the CIDs, or
        // the viewer would draw other characters for them.
        GetCIDSystemInfo(collection, registry, ordering, supplement);
        node.WriteText("/CIDSystemInfo << /Registry (" + std::string(registry.Ptr()) + ") /Ordering ("
            + std::string(ordering.Ptr()) + ") /Supplement " + std::to_string(supplement) + " >>\r");
        node.WriteText("/FontDescriptor ");
        node.WriteReference(Part(P_Descriptor)->GetObjectNumber());
        node.WriteByte('\r');
        node.WriteText(PdfCidWidthsText(cidWidths, false).GetView());
        node.EndDictionary();
        break;
    }
    case P_Descriptor:
        node.BeginDictionary();
        PdfWriteDescriptorValues(node, descriptor);
        node.EndDictionary();
        break;
    case P_ToUnicode: {
        std::vector<CPDFCodeText> entries;
        // Under Identity-H the CID is also the code, so the stored pairs serve directly as entries
        // of the map. They hold no CID 0.
        for (const auto& [cid, c] : cidTexts) {
            entries.push_back({cid, KV::CUnicodeString(c, 1)});
        }
        const KV::CString text = PdfCompositeUnicodeCMapText(std::move(entries), "Adobe", "UCS", 0, "Adobe-Identity-UCS");
        PdfWriteFontStream(node, std::vector<std::uint8_t>(text.Ptr(), text.Ptr() + text.Length()), compress,
            CPDFFontStreamKind::UnicodeMap);
        break;
    }
    default: KV_INTERNAL_ERROR();
    }
}

// ----- CPDFGlyphFontPart -----------------------------------------------------------------------

void CPDFGlyphFontPart::Number(int& counter)
{
    // A part has no children, so it takes just its own number.
    TakeNumber(counter);
}

void CPDFGlyphFontPart::Write(KV::CFile*, int& offset)
{
    BeginObject();
    // The same node class serves both fonts, and the parent's type decides who writes the content.
    // A part under any other parent is an internal error.
    if (auto* named = dynamic_cast<CPDFNamedTypingFont*>(GetParent())) {
        named->WritePart(part, *this);
    } else {
        auto* font = dynamic_cast<CPDFGlyphFont*>(GetParent());
        KV_ASSERT(font != nullptr);
        font->WritePart(part, *this);
    }
    EndObject(offset);
}

void CPDFGlyphFontPart::WriteType()
{
    // The parts differ in type, and those that need a /Type entry write it within WritePart, so
    // nothing may call this.
    KV_INTERNAL_ERROR();
}
