// The glyph list object and the published encodings. The glyph list, the CFF
// standard strings and charsets and the StandardEncoding are generated
// (FontTablesData.cpp); the Expert and ISOLatin1 encodings are typed here from
// their published tables.
#include "PFBFileParserTables.h"

#include "Shared/Fonts/FontTablesData.h"

#include "kv/Errors.h"

#include <cstdio>

namespace {

// The Expert encoding of the Compact Font Format, as runs of codes whose SIDs
// follow one another: {first code, last code, SID of the first code}.
struct CTablesCodeRun {
    int First;
    int Last;
    int Sid;
};

constexpr CTablesCodeRun tablesExpertRuns[] = {
    {32, 32, 1}, {33, 34, 229}, {36, 43, 231}, {44, 46, 13}, {47, 47, 99}, {48, 57, 239}, {58, 59, 27},
    {60, 63, 249}, {65, 69, 253}, {73, 73, 258}, {76, 79, 259}, {82, 84, 263}, {86, 86, 266}, {87, 88, 109},
    {89, 91, 267}, {93, 126, 270}, {161, 163, 304}, {166, 170, 307}, {172, 172, 312}, {175, 175, 313},
    {178, 179, 314}, {182, 184, 316}, {188, 188, 158}, {189, 189, 155}, {190, 190, 163}, {191, 197, 319},
    {200, 200, 326}, {201, 201, 150}, {202, 202, 164}, {203, 203, 169}, {204, 255, 327},
};

// ISOLatin1Encoding of the PostScript Language Reference from code 144 on
// (null: no glyph); below it the codes 32 to 126 are ASCII's names, with
// quoteright at 39, minus at 45 and quoteleft at 96. The second places of
// acute (146), macron (149), dieresis (152), cedilla (155) and space (160)
// are left out, so that no name stands twice.
constexpr const char* tablesLatin1High[] = {
    // 144
    "dotlessi", "grave", nullptr, "circumflex", "tilde", nullptr, "breve", "dotaccent",
    nullptr, nullptr, "ring", nullptr, nullptr, "hungarumlaut", "ogonek", "caron",
    // 160
    nullptr, "exclamdown", "cent", "sterling", "currency", "yen", "brokenbar", "section",
    "dieresis", "copyright", "ordfeminine", "guillemotleft", "logicalnot", "hyphen", "registered", "macron",
    "degree", "plusminus", "twosuperior", "threesuperior", "acute", "mu", "paragraph", "periodcentered",
    "cedilla", "onesuperior", "ordmasculine", "guillemotright", "onequarter", "onehalf", "threequarters",
    "questiondown",
    // 192
    "Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
    "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex", "Idieresis",
    "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis", "multiply",
    "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn", "germandbls",
    "agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
    "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex", "idieresis",
    "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis", "divide",
    "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn", "ydieresis",
};
static_assert(sizeof(tablesLatin1High) / sizeof(tablesLatin1High[0]) == 112);

// The names of codes 32 to 126 in ISOLatin1Encoding (StandardEncoding's, but
// for the three codes named above).
const char* tablesLatin1Low(int code)
{
    switch (code) {
    case 39:
        return "quoteright";
    case 45:
        return "minus";
    case 96:
        return "quoteleft";
    default:
        break;
    }
    for (const FontTablesData::CEncodingEntry& entry : FontTablesData::StandardEncoding) {
        if (entry.Code == code) {
            return entry.Name;
        }
    }
    return nullptr;
}

} // namespace

CAdobeGlyphList::CAdobeGlyphList()
{
    for (const FontTablesData::CGlyphListEntry& entry : FontTablesData::GlyphList) {
        byName.Add(KV::CString(entry.Name), entry.Value);
        // A value named once keeps its only name; of several, the preferred
        // one wins whatever the order of the entries.
        const int position = byValue.FindPosition(entry.Value);
        if (position < 0) {
            byValue.Add(entry.Value, entry.Name);
        } else if (entry.Preferred) {
            byValue.GetValueAt(position) = entry.Name;
        }
    }
}

std::uint16_t CAdobeGlyphList::NameToValue(const KV::CString& name) const
{
    const int position = byName.FindPosition(name);
    return position < 0 ? 0 : byName.GetValueAt(position);
}

const char* CAdobeGlyphList::ValueToName(std::uint16_t value) const
{
    const int position = byValue.FindPosition(value);
    return position < 0 ? nullptr : byValue.GetValueAt(position);
}

const CAdobeGlyphList& GetAdobeGlyphList()
{
    static const CAdobeGlyphList list;
    return list;
}

std::uint16_t GlyphNameToUnicode(const KV::CString& name, const CAdobeGlyphList& list)
{
    return list.NameToValue(name);
}

void UnicodeToGlyphName(std::uint16_t value, const CAdobeGlyphList& list, KV::CString& name)
{
    if (const char* known = list.ValueToName(value)) {
        name = known;
        return;
    }
    char text[8];
    std::snprintf(text, sizeof text, "uni%.4X", static_cast<unsigned>(value));
    name = text;
}

void FillEncodingGlyphNames(int kind, KV::CString names[256])
{
    for (int code = 0; code < 256; ++code) {
        names[code].Empty();
    }
    switch (kind) {
    case PE_Standard:
        for (const FontTablesData::CEncodingEntry& entry : FontTablesData::StandardEncoding) {
            names[entry.Code] = entry.Name;
        }
        break;
    case PE_CffExpert:
        for (const CTablesCodeRun& run : tablesExpertRuns) {
            for (int code = run.First; code <= run.Last; ++code) {
                names[code] = CffTables::StandardString(run.Sid + code - run.First);
            }
        }
        break;
    case PE_IsoLatin1:
        for (int code = 32; code < 127; ++code) {
            names[code] = tablesLatin1Low(code);
        }
        for (int code = 144; code < 256; ++code) {
            if (const char* name = tablesLatin1High[code - 144]) {
                names[code] = name;
            }
        }
        break;
    default:
        KV_INTERNAL_ERROR();
    }
}

namespace CffTables {

const char* StandardString(int sid)
{
    return sid >= 0 && sid < FontTablesData::CffStandardStringCount ? FontTablesData::CffStandardStrings[sid] : nullptr;
}

int PredefinedCharsetSize(int charset)
{
    switch (charset) {
    case 0:
        return FontTablesData::CffIsoAdobeCharsetSize;
    case 1:
        return FontTablesData::CffExpertCharsetSize;
    case 2:
        return FontTablesData::CffExpertSubsetCharsetSize;
    default:
        KV_INTERNAL_ERROR();
    }
}

const char* PredefinedCharsetName(int charset, int glyph)
{
    KV_ASSERT(glyph >= 0 && glyph < PredefinedCharsetSize(charset));
    switch (charset) {
    case 0:
        return FontTablesData::CffIsoAdobeCharset[glyph];
    case 1:
        return FontTablesData::CffExpertCharset[glyph];
    default:
        return FontTablesData::CffExpertSubsetCharset[glyph];
    }
}

} // namespace CffTables
