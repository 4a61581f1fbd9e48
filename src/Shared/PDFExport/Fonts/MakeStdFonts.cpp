// velmora-stdfonts: builds the standard fonts archive "StdFonts.psa" and its
// metrics archive "StdFonts.mtr" from the URW base 35 Type 1 faces (.t1 and
// .afm), at build time, so that no font bytes are kept in the sources.
//
//     velmora-stdfonts <folder of the URW faces> <output folder>
//
// The serif (Nimbus Roman), sans-serif (Nimbus Sans) and fixed-pitch (Nimbus
// Mono PS) families in four styles each, stand-ins of Times, Helvetica and
// Courier with their metrics. One font per face and code page: 1252, 1250
// and 1251, and every other single-byte code page all twelve faces cover
// fully. Each font gets its own /Encoding array for its code page (the PDF
// writer subsets standard fonts by code), and the metrics archive measures
// its codes from the .afm file.
#include "FontRender.h"
#include "PFBFileParser.h"
#include "PFBFileParserTables.h"
#include "StdFontsArchive.h"

#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "lang/CodePages.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CFaceSpec {
    int Family;
    const char* FaceName; // the name the metrics archive gives the font
    const char* File;     // without extension
    bool Bold;
    bool Italic;
};

constexpr CFaceSpec makeFaces[] = {
    {0, "Times", "NimbusRoman-Regular", false, false},
    {0, "Times", "NimbusRoman-Bold", true, false},
    {0, "Times", "NimbusRoman-Italic", false, true},
    {0, "Times", "NimbusRoman-BoldItalic", true, true},
    {1, "Helvetica", "NimbusSans-Regular", false, false},
    {1, "Helvetica", "NimbusSans-Bold", true, false},
    {1, "Helvetica", "NimbusSans-Italic", false, true},
    {1, "Helvetica", "NimbusSans-BoldItalic", true, true},
    {2, "Courier", "NimbusMonoPS-Regular", false, false},
    {2, "Courier", "NimbusMonoPS-Bold", true, false},
    {2, "Courier", "NimbusMonoPS-Italic", false, true},
    {2, "Courier", "NimbusMonoPS-BoldItalic", true, true},
};

// The code pages always in the archive, then the others that are tried.
constexpr int makeRequiredPages[] = {1252, 1250, 1251};
constexpr int makeOtherPages[] = {1253, 1254, 1255, 1256, 1257, 1258, 874};

struct CAfmGlyph {
    int Width = 0;
    int Llx = 0, Lly = 0, Urx = 0, Ury = 0;
};

struct CAfm {
    std::map<std::string, CAfmGlyph> Glyphs;
    int BoxLeft = 0, BoxBottom = 0, BoxRight = 0, BoxTop = 0;
    double ItalicAngle = 0;
    int UnderlinePosition = 0;
    int UnderlineThickness = 0;
    int CapHeight = 0;
    bool FixedPitch = false;
    std::map<int, std::string> ByValue; // Unicode value to the face's glyph name
};

[[noreturn]] void makeFail(const std::string& text)
{
    std::fprintf(stderr, "velmora-stdfonts: %s\n", text.c_str());
    std::exit(1);
}

std::vector<unsigned char> makeReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        makeFail("cannot read " + path);
    }
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

CAfm makeReadAfm(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        makeFail("cannot read " + path);
    }
    CAfm afm;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "FontBBox") {
            words >> afm.BoxLeft >> afm.BoxBottom >> afm.BoxRight >> afm.BoxTop;
        } else if (key == "ItalicAngle") {
            words >> afm.ItalicAngle;
        } else if (key == "UnderlinePosition") {
            words >> afm.UnderlinePosition;
        } else if (key == "UnderlineThickness") {
            words >> afm.UnderlineThickness;
        } else if (key == "CapHeight") {
            words >> afm.CapHeight;
        } else if (key == "IsFixedPitch") {
            std::string value;
            words >> value;
            afm.FixedPitch = value == "true";
        } else if (key == "C") {
            // C code ; WX width ; N name ; B llx lly urx ury ;
            CAfmGlyph glyph;
            std::string name;
            std::string part;
            std::istringstream parts(line);
            while (std::getline(parts, part, ';')) {
                std::istringstream item(part);
                std::string tag;
                item >> tag;
                if (tag == "WX") {
                    item >> glyph.Width;
                } else if (tag == "N") {
                    item >> name;
                } else if (tag == "B") {
                    item >> glyph.Llx >> glyph.Lly >> glyph.Urx >> glyph.Ury;
                }
            }
            if (!name.empty()) {
                afm.Glyphs[name] = glyph;
            }
        }
    }
    if (afm.Glyphs.empty()) {
        makeFail("no glyphs in " + path);
    }
    // Each value names back to the face's glyph: the glyph list's preferred
    // name when the face has it, else the first name in order.
    const CAdobeGlyphList& list = GetAdobeGlyphList();
    for (const auto& [name, glyph] : afm.Glyphs) {
        int value = GlyphNameToUnicode(KV::CString(name.c_str()), list);
        if (value == 0 && name.size() == 7 && name.compare(0, 3, "uni") == 0) {
            value = static_cast<int>(std::strtol(name.c_str() + 3, nullptr, 16));
        }
        if (value == 0) {
            continue;
        }
        KV::CString preferred;
        UnicodeToGlyphName(static_cast<std::uint16_t>(value), list, preferred);
        if (afm.ByValue.count(value) == 0 || name == preferred.Ptr()) {
            afm.ByValue[value] = name;
        }
    }
    return afm;
}

// Whether a character of a code page is drawn: the converters give the
// undefined bytes of a code page as C0 and C1 controls, which have no glyph.
bool makeIsGraphic(char16_t ch)
{
    return ch >= 0x20 && (ch < 0x7F || ch > 0x9F);
}

// The glyph of each code 32 to 255 of a code page in a face ("" for none).
std::vector<std::string> makeCodeNames(const CAfm& afm, int codePage)
{
    std::vector<std::string> names(256);
    for (int code = 32; code < 256; ++code) {
        const char16_t ch = Unicode::TranslateCharToUnicode(static_cast<unsigned char>(code), codePage);
        if (!makeIsGraphic(ch)) {
            continue;
        }
        const auto found = afm.ByValue.find(ch);
        names[static_cast<std::size_t>(code)] = found == afm.ByValue.end() ? std::string() : found->second;
    }
    return names;
}

bool makeCoversFully(const CAfm& afm, int codePage)
{
    const std::vector<std::string> names = makeCodeNames(afm, codePage);
    for (int code = 32; code < 256; ++code) {
        const char16_t ch = Unicode::TranslateCharToUnicode(static_cast<unsigned char>(code), codePage);
        if (makeIsGraphic(ch) && names[static_cast<std::size_t>(code)].empty()) {
            return false;
        }
    }
    return true;
}

// The face's program with its own encoding for a code page, as PFB segments.
std::vector<unsigned char> makeFontProgram(const std::vector<unsigned char>& t1, const std::vector<std::string>& names,
    const std::string& file)
{
    std::string text(t1.begin(), t1.end());
    const std::string standard = "/Encoding StandardEncoding def";
    const std::size_t at = text.find(standard);
    if (at == std::string::npos) {
        makeFail(file + " has no StandardEncoding to replace");
    }
    std::string encoding = "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n";
    for (int code = 0; code < 256; ++code) {
        if (!names[static_cast<std::size_t>(code)].empty()) {
            encoding += "dup " + std::to_string(code) + " /" + names[static_cast<std::size_t>(code)] + " put\n";
        }
    }
    encoding += "readonly def";
    text.replace(at, standard.size(), encoding);
    std::vector<unsigned char> program(text.begin(), text.end());
    if (!ConvertType1ToPfb(program)) {
        makeFail(file + " is not a Type 1 font");
    }
    // The archive's reader must take it as it is.
    CPFBFileParser check(program, KV::CUnicodeString::FromUtf8(file));
    check.ParseSegments(0, CPFBFileParser::WholeFile);
    KV::CUnicodeSet values;
    KV::CString codes[256];
    if (!check.GetEncoding(values, codes) || codes[32] != KV::CString("space")) {
        makeFail(file + ": the encoding written is not read back");
    }
    return program;
}

CPdfRenderFont* makeMetrics(const CFaceSpec& face, const CAfm& afm, int codePage, const std::vector<std::string>& names)
{
    auto* font = new CPdfRenderFont;
    CPdfFontDescription description;
    description.FaceName = face.FaceName;
    description.CodePage = static_cast<std::uint32_t>(codePage);
    description.Bold = face.Bold;
    description.Italic = face.Italic;
    description.FamilyKind = face.Family;
    font->SetDescription(description);
    CPdfFontMetrics m;
    m.BoxLeft = afm.BoxLeft;
    m.BoxBottom = afm.BoxBottom;
    m.BoxRight = afm.BoxRight;
    m.BoxTop = afm.BoxTop;
    m.ItalicAngle = static_cast<int>(afm.ItalicAngle * 10 + (afm.ItalicAngle < 0 ? -0.5 : 0.5));
    m.FirstCode = 32;
    m.LastCode = 255;
    m.FirstChar = 32;
    // The faces' .afm files give no ascender and descender: the font box
    // bounds every glyph, as GDI's text metrics of a Type 1 face do.
    m.TextAscent = afm.BoxTop;
    m.TextDescent = -afm.BoxBottom;
    m.OutlineAscent = m.TextAscent;
    m.OutlineDescent = m.TextDescent;
    m.UnderscoreSize = afm.UnderlineThickness;
    m.UnderscorePosition = afm.UnderlinePosition;
    // Conventional proportions of the em: the faces carry no such values.
    m.SuperscriptOffset = 450;
    m.SubscriptOffset = 140;
    m.SuperscriptSize = 650;
    m.SubscriptSize = 650;
    // Pitch and family as GDI reports a vector (not TrueType) face: bit 0
    // variable pitch, bit 1 vector, bit 4 the low bit of the family (roman 1,
    // swiss 2, modern 3).
    const int familyBits = face.Family == 0 ? 0x10 : face.Family == 1 ? 0x00 : 0x10;
    m.PitchAndFamily = familyBits | 0x02 | (afm.FixedPitch ? 0 : 0x01);
    // Stem widths as the GDI side guesses them for each kind of face.
    m.StemWidth = face.Family == 0 ? (face.Bold ? 131 : 73) : face.Family == 1 ? (face.Bold ? 153 : 80) : (face.Bold ? 191 : 109);
    m.CapHeight = afm.CapHeight;
    font->SetMetrics(m);
    for (int code = 32; code < 256; ++code) {
        const std::string& name = names[static_cast<std::size_t>(code)];
        if (name.empty()) {
            continue;
        }
        const CAfmGlyph& glyph = afm.Glyphs.at(name);
        ABC abc{};
        CGlyphBox box;
        if (glyph.Llx == glyph.Urx || glyph.Lly == glyph.Ury) {
            abc.abcB = static_cast<UINT>(glyph.Width); // no outline: all advance
        } else {
            abc.abcA = glyph.Llx;
            abc.abcB = static_cast<UINT>(glyph.Urx - glyph.Llx);
            abc.abcC = glyph.Width - glyph.Urx;
            box = CGlyphBox{glyph.Llx, -glyph.Ury, glyph.Urx, -glyph.Lly};
        }
        font->SetCodeMetrics(code, abc, box);
    }
    return font;
}

// The font list of the metrics archive.
class CMakeFontList : public CFontRender {
public:
    void Append(CPdfRenderFont* font) { fonts.Add(font); }
};

void makePut(std::vector<unsigned char>& out, std::int32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<unsigned char>(static_cast<std::uint32_t>(value) >> shift));
    }
}

void makeWriteFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        makeFail("cannot write " + path);
    }
}

void makeArchives(const std::string& input, const std::string& output)
{
    std::vector<CAfm> afms;
    for (const CFaceSpec& face : makeFaces) {
        afms.push_back(makeReadAfm(input + "/" + face.File + ".afm"));
    }
    std::vector<int> pages(std::begin(makeRequiredPages), std::end(makeRequiredPages));
    for (const int page : makeOtherPages) {
        bool covered = CodePages::IsValidId(page) && CodePages::CheckCodePageType(page, CodePages::CPT_SingleByte);
        for (std::size_t f = 0; covered && f < afms.size(); ++f) {
            covered = makeCoversFully(afms[f], page);
        }
        if (covered) {
            pages.push_back(page);
        }
    }
    std::vector<CStdFontsArchiveEntry> entries;
    std::vector<unsigned char> data;
    CMakeFontList list;
    for (std::size_t f = 0; f < std::size(makeFaces); ++f) {
        const CFaceSpec& face = makeFaces[f];
        const std::vector<unsigned char> t1 = makeReadFile(input + "/" + face.File + ".t1");
        for (const int page : pages) {
            const std::vector<std::string> names = makeCodeNames(afms[f], page);
            const std::vector<unsigned char> program = makeFontProgram(t1, names, face.File);
            CStdFontsArchiveEntry entry;
            entry.Family = face.Family;
            entry.CodePage = page;
            entry.Bold = face.Bold ? 1 : 0;
            entry.Italic = face.Italic ? 1 : 0;
            entry.Start = static_cast<std::int32_t>(data.size());
            entry.End = static_cast<std::int32_t>(data.size() + program.size());
            entries.push_back(entry);
            data.insert(data.end(), program.begin(), program.end());
            list.Append(makeMetrics(face, afms[f], page, names));
        }
    }
    std::vector<unsigned char> archive;
    makePut(archive, static_cast<std::int32_t>(CStdFontsArchive::Magic));
    makePut(archive, CStdFontsArchive::Version);
    makePut(archive, static_cast<std::int32_t>(entries.size()));
    const std::int32_t base = static_cast<std::int32_t>(12 + 24 * entries.size());
    for (const CStdFontsArchiveEntry& entry : entries) {
        for (const std::int32_t value : {entry.Family, entry.CodePage, entry.Bold, entry.Italic, base + entry.Start, base + entry.End}) {
            makePut(archive, value);
        }
    }
    archive.insert(archive.end(), data.begin(), data.end());
    makeWriteFile(output + "/StdFonts.psa", archive);

    KV::CFile file(KV::CUnicodeString::FromUtf8(output + "/StdFonts.mtr"), KV::CFile::OM_Write | KV::CFile::OM_Create);
    KV::CArchive store(file, KV::CArchive::D_Store);
    list.SerializeFontList(store);
    store.Close();
    file.Close();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        makeFail("usage: velmora-stdfonts <folder of the URW base 35 faces> <output folder>");
    }
    try {
        makeArchives(argv[1], argv[2]);
    } catch (const KV::CException& e) {
        makeFail(e.what());
    }
    return 0;
}
