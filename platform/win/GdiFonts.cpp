// Fonts and text: a logical font is matched to a face file through fontconfig
// ("Arial", "Times New Roman" and "Courier New" find their metric-compatible
// faces), its metrics come from the face's own tables through FreeType, scaled
// to whole pixels as GDI scales TrueType fonts, and text is drawn from the
// glyph outlines so that what is drawn matches what is measured on every
// surface.
#include "GdiPrivate.h"
#include "ScriptPrivate.h"
#include "WinFontFallback.h"

#include "lang/CodePages.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_FONT_FORMATS_H

#include <fontconfig/fontconfig.h>

#include <hb-ft.h>
#include <hb.h>

#include <QFile>
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QPaintEngine>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <tuple>
#include <vector>

FT_Library WinGdi::FreeTypeLibrary()
{
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) {
            l = nullptr;
        }
        return l;
    }();
    return lib;
}

namespace {

int roundHalfAway(double v)
{
    return static_cast<int>(std::lround(v));
}


std::u16string faceNameOf(const LOGFONTW& log)
{
    std::u16string name;
    for (int i = 0; i < LF_FACESIZE && log.lfFaceName[i] != 0; ++i) {
        name.push_back(log.lfFaceName[i]);
    }
    return name;
}

// The installed families, every name each answers to, as fontconfig lists
// them; read once.
const std::vector<QString>& installedFamilies()
{
    static const std::vector<QString> families = [] {
        std::vector<QString> names;
        if (FcInit() != FcTrue) {
            return names;
        }
        FcPattern* pattern = FcPatternCreate();
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
        FcFontSet* set = FcFontList(nullptr, pattern, objects);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        if (set == nullptr) {
            return names;
        }
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* name = nullptr;
            for (int n = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, n, &name) == FcResultMatch; ++n) {
                names.push_back(QString::fromUtf8(reinterpret_cast<const char*>(name)));
            }
        }
        FcFontSetDestroy(set);
        std::sort(names.begin(), names.end());
        names.erase(std::unique(names.begin(), names.end()), names.end());
        return names;
    }();
    return families;
}

// A family found by its whole name, however long. A LOGFONT holds 31
// characters of a face name (a LOGFONTA 31 bytes of UTF-8, cut on a character
// boundary), and Linux desktops install families of longer names ("Noto Sans
// Inscriptional Parthian"): a name that fills the buffer and is no family of
// its own is the installed family it begins, when it begins exactly one.
std::u16string wholeFamilyName(const std::u16string& name)
{
    const QString wanted = QString::fromStdU16String(name);
    if (name.size() > static_cast<std::size_t>(LF_FACESIZE - 1) || wanted.toUtf8().size() < LF_FACESIZE - 4) {
        return name;
    }
    static std::map<std::u16string, std::u16string> resolved;
    const auto known = resolved.find(name);
    if (known != resolved.end()) {
        return known->second;
    }
    std::u16string whole = name;
    const QString* only = nullptr;
    bool several = false;
    for (const QString& family : installedFamilies()) {
        if (family.compare(wanted, Qt::CaseInsensitive) == 0) {
            only = nullptr;
            several = true; // the name is a family of its own
            break;
        }
        if (family.startsWith(wanted, Qt::CaseInsensitive)) {
            several = several || only != nullptr;
            only = &family;
        }
    }
    if (only != nullptr && !several) {
        whole = only->toStdU16String();
    }
    resolved.emplace(name, whole);
    return whole;
}

// The weight a font asks for: 1 to 1000, normal where it does not care.
int requestedWeight(const LOGFONTW& log)
{
    return log.lfWeight == FW_DONTCARE ? FW_NORMAL : std::clamp<int>(log.lfWeight, 1, 1000);
}

struct CMatch {
    std::string file;
    std::u16string family;
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
};

// The request for a scalable face of a family, weight and slant, with
// fontconfig's substitutions applied; the caller destroys it.
FcPattern* facePattern(const std::u16string& family, int weight, bool italic)
{
    FcPattern* pattern = FcPatternCreate();
    const QByteArray utf8 = QString::fromUtf16(family.data(), static_cast<qsizetype>(family.size())).toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// The face file fontconfig gives for a family, weight and slant; again
// matches anew (the file matched before could not be opened).
CMatch matchFace(const std::u16string& family, int weight, bool italic, bool again = false)
{
    static std::map<std::tuple<std::u16string, int, bool>, CMatch> cache;
    const auto key = std::make_tuple(family, weight, italic);
    auto found = cache.find(key);
    // The file is not looked at here, on every font made: opening its face
    // does that, once while the face lives (see CRealizedFont).
    if (found != cache.end() && !again) {
        return found->second;
    }
    CMatch result;
    static const bool initialised = FcInit() == FcTrue;
    if (initialised) {
        FcPattern* pattern = facePattern(family, weight, italic);
        FcResult status = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &status);
        if (match != nullptr) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
                result.file = reinterpret_cast<const char*>(file);
            }
            FcChar8* family = nullptr;
            if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch && family != nullptr) {
                result.family = QString::fromUtf8(reinterpret_cast<const char*>(family)).toStdU16String();
            }
            FcPatternGetInteger(match, FC_INDEX, 0, &result.index);
            FcPatternGetInteger(match, FC_WEIGHT, 0, &result.weight);
            FcPatternGetInteger(match, FC_SLANT, 0, &result.slant);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    cache[key] = result;
    return result;
}

// The faces fontconfig ranks for a family, weight and slant, best first,
// with the characters each has. Sorted once per request and kept for the
// life of the process.
struct CRankedFace {
    std::u16string family;
    FcCharSet* characters = nullptr; // owned by the sorted set
    std::string file = std::string();
    int index = 0;
};

struct CRanking {
    struct CDestroyer {
        void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
    };
    std::unique_ptr<FcFontSet, CDestroyer> sorted;
    std::vector<CRankedFace> faces;
};

const std::vector<CRankedFace>& rankedFaces(const std::u16string& family, int weight, bool italic)
{
    static std::map<std::tuple<std::u16string, int, bool>, CRanking> cache;
    const auto key = std::make_tuple(family, weight, italic);
    auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second.faces;
    }
    CRanking& ranking = cache[key];
    std::vector<CRankedFace>& ranked = ranking.faces;
    if (FcInit() != FcTrue) {
        return ranked;
    }
    FcPattern* pattern = facePattern(family, weight, italic);
    FcResult status = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &status);
    FcPatternDestroy(pattern);
    if (sorted == nullptr) {
        return ranked;
    }
    ranking.sorted.reset(sorted);
    for (int i = 0; i < sorted->nfont; ++i) {
        FcChar8* name = nullptr;
        FcCharSet* characters = nullptr;
        FcBool scalable = FcFalse;
        if (FcPatternGetString(sorted->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch || name == nullptr ||
            FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch ||
            (FcPatternGetBool(sorted->fonts[i], FC_SCALABLE, 0, &scalable) == FcResultMatch && scalable == FcFalse)) {
            continue;
        }
        CRankedFace face{WinGdi::Utf8ToU16(reinterpret_cast<const char*>(name)), characters};
        FcChar8* file = nullptr;
        if (FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
            face.file = reinterpret_cast<const char*>(file);
        }
        FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &face.index);
        ranked.push_back(std::move(face));
    }
    return ranked;
}

// Outline decomposition into a path in font units (y up).
struct CPathBuilder {
    QPainterPath path;
    static int moveTo(const FT_Vector* to, void* user)
    {
        auto* self = static_cast<CPathBuilder*>(user);
        self->path.closeSubpath();
        self->path.moveTo(to->x, to->y);
        return 0;
    }
    static int lineTo(const FT_Vector* to, void* user)
    {
        static_cast<CPathBuilder*>(user)->path.lineTo(to->x, to->y);
        return 0;
    }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user)
    {
        static_cast<CPathBuilder*>(user)->path.quadTo(control->x, control->y, to->x, to->y);
        return 0;
    }
    static int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        static_cast<CPathBuilder*>(user)->path.cubicTo(c1->x, c1->y, c2->x, c2->y, to->x, to->y);
        return 0;
    }
};

} // namespace

namespace WinGdi {

// One face file, opened once, with the values of its tables in font units.
struct CRealizedFont::CFace {
    FT_Face face = nullptr;
    // Glyph to character, built from the character map on first ask.
    std::unordered_map<unsigned, char32_t> characters;
    bool charactersBuilt = false;
    int upem = 2048;
    int winAscent = 0;
    int winDescent = 0;
    int hheaAscender = 0;
    int hheaDescender = 0;
    int hheaLineGap = 0;
    int typoAscender = 0;
    int typoDescender = 0;
    int typoLineGap = 0;
    int xAvgCharWidth = 0;
    int weightClass = 400;
    int capHeight = 0;
    int xHeight = 0;
    int strikeoutSize = 0;
    int strikeoutPosition = 0;
    int subscriptX = 0, subscriptY = 0, subscriptXOffset = 0, subscriptYOffset = 0;
    int superscriptX = 0, superscriptY = 0, superscriptXOffset = 0, superscriptYOffset = 0;
    int firstChar = 0x20;
    int lastChar = 0xFFFF;
    int caretSlopeRise = 1;
    int caretSlopeRun = 0;
    int lowestRecPPEM = 0;
    double italicAngle = 0; // degrees, negative for a forward slant
    int underlinePosition = 0;
    int underlineThickness = 0;
    bool fixedPitch = false;
    bool trueTypeOutlines = false; // 'glyf' outlines, not CFF or Type 1
    UINT fsSelection = 0;
    UINT fsType = 0;
    PANOSE panose{};
    std::u16string family;
    std::u16string style;
    bool italic = false;       // an italic or oblique face
    DWORD codePageRange1 = 0;  // OS/2 ulCodePageRange1 (0 without it)
    std::map<BYTE, bool> charSets; // whether the face has a character set, asked once each
    std::vector<unsigned char> standAlone; // the face alone, when it lies in a collection
    std::string file;                      // the face's font file
    std::vector<unsigned char> fileBytes;  // a face that is no sfnt font: its file, read on first ask
    std::unordered_map<char32_t, unsigned> verticalGlyphs;
    std::unordered_map<unsigned, QPainterPath> paths;
    hb_font_t* shaping = nullptr; // made on first use, over this FT_Face
    // The face for Qt's text drawing (vector devices keep text as text); made
    // from the same bytes on first use, so its glyph ids are FreeType's.
    // Invalid for a face that is no sfnt font.
    QRawFont raw;
    bool rawMade = false;
    // The raw font at the pixel sizes drawn: a size made anew for every text
    // would start Qt's glyph cache afresh each time.
    std::map<int, QRawFont> sized;

    ~CFace()
    {
        if (shaping != nullptr) {
            hb_font_destroy(shaping);
        }
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }

    static std::shared_ptr<CFace> Open(const std::string& file, int index)
    {
        static std::map<std::pair<std::string, int>, std::weak_ptr<CFace>> opened;
        const auto key = std::make_pair(file, index);
        if (auto existing = opened[key].lock()) {
            keepRecent(existing);
            return existing;
        }
        if (WinGdi::FreeTypeLibrary() == nullptr || file.empty()) {
            return nullptr;
        }
        auto f = std::make_shared<CFace>();
        if (FT_New_Face(WinGdi::FreeTypeLibrary(), file.c_str(), index, &f->face) != 0) {
            f->face = nullptr;
            return nullptr;
        }
        FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
        f->file = file;
        f->Read();
        opened[key] = f;
        keepRecent(f);
        return f;
    }

    // Blocks make and drop their fonts one after another: keeping the faces
    // used last alive spares opening and reading the font file again for each.
    static void keepRecent(const std::shared_ptr<CFace>& f)
    {
        constexpr std::size_t Kept = 8;
        static std::vector<std::shared_ptr<CFace>> recent;
        const auto it = std::find(recent.begin(), recent.end(), f);
        if (it != recent.end()) {
            std::rotate(recent.begin(), it, it + 1);
            return;
        }
        recent.insert(recent.begin(), f);
        if (recent.size() > Kept) {
            recent.pop_back();
        }
    }

    void Read()
    {
        upem = face->units_per_EM > 0 ? face->units_per_EM : 1000;
        family = WinGdi::Utf8ToU16(face->family_name);
        style = WinGdi::Utf8ToU16(face->style_name);
        hheaAscender = face->ascender;
        hheaDescender = face->descender;
        hheaLineGap = face->height - (face->ascender - face->descender);
        winAscent = face->ascender;
        winDescent = -face->descender;
        typoAscender = face->ascender;
        typoDescender = face->descender;
        underlinePosition = face->underline_position;
        underlineThickness = face->underline_thickness;
        fixedPitch = FT_IS_FIXED_WIDTH(face);
        const char* format = FT_Get_Font_Format(face);
        trueTypeOutlines = format != nullptr && std::strcmp(format, "TrueType") == 0;
        italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
            hheaAscender = hhea->Ascender;
            hheaDescender = hhea->Descender;
            hheaLineGap = hhea->Line_Gap;
            caretSlopeRise = hhea->caret_Slope_Rise;
            caretSlopeRun = hhea->caret_Slope_Run;
        }
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 != nullptr && os2->version != 0xFFFF) {
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                winAscent = os2->usWinAscent;
                winDescent = os2->usWinDescent;
            }
            typoAscender = os2->sTypoAscender;
            typoDescender = os2->sTypoDescender;
            typoLineGap = os2->sTypoLineGap;
            xAvgCharWidth = os2->xAvgCharWidth;
            weightClass = os2->usWeightClass;
            strikeoutSize = os2->yStrikeoutSize;
            strikeoutPosition = os2->yStrikeoutPosition;
            subscriptX = os2->ySubscriptXSize;
            subscriptY = os2->ySubscriptYSize;
            subscriptXOffset = os2->ySubscriptXOffset;
            subscriptYOffset = os2->ySubscriptYOffset;
            superscriptX = os2->ySuperscriptXSize;
            superscriptY = os2->ySuperscriptYSize;
            superscriptXOffset = os2->ySuperscriptXOffset;
            superscriptYOffset = os2->ySuperscriptYOffset;
            firstChar = os2->usFirstCharIndex;
            lastChar = os2->usLastCharIndex;
            fsSelection = os2->fsSelection;
            // Bit 0 italic, bit 9 oblique.
            italic = italic || (fsSelection & 0x201) != 0;
            if (os2->version >= 1) {
                codePageRange1 = static_cast<DWORD>(os2->ulCodePageRange1);
            }
            fsType = os2->fsType;
            std::memcpy(&panose, os2->panose, sizeof(panose));
            if (os2->version >= 2) {
                capHeight = os2->sCapHeight;
                xHeight = os2->sxHeight;
            }
        }
        if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
            italicAngle = static_cast<double>(static_cast<FT_Long>(post->italicAngle)) / 65536.0;
            underlinePosition = post->underlinePosition;
            underlineThickness = post->underlineThickness;
            fixedPitch = post->isFixedPitch != 0;
        }
        if (const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD))) {
            lowestRecPPEM = head->Lowest_Rec_PPEM;
        }
        if (strikeoutSize == 0) {
            strikeoutSize = underlineThickness;
            strikeoutPosition = upem / 4;
        }
        if (xAvgCharWidth == 0) {
            xAvgCharWidth = upem / 2;
        }
    }

    // A face has a character set when its OS/2 table sets the set's
    // code-page bit, or when it has a glyph for every letter of the code page.
    bool HasCharSet(BYTE charSet)
    {
        const auto known = charSets.find(charSet);
        if (known != charSets.end()) {
            return known->second;
        }
        bool has = false;
        for (const CCharSetInfo& info : CharSetTable()) {
            if (info.charSet != charSet) {
                continue;
            }
            has = ((codePageRange1 >> info.bit) & 1U) != 0;
            if (!has && !CodePages::IsMultiByte(static_cast<int>(info.codePage))) {
                const KV::CUnicodeSet& symbols = CodePages::GetSymbols(static_cast<int>(info.codePage));
                int letters = 0;
                has = true;
                for (int c = symbols.FindNext(-1); c >= 0 && has; c = symbols.FindNext(c)) {
                    if (u_isalpha(c)) {
                        ++letters;
                        has = FT_Get_Char_Index(face, static_cast<FT_ULong>(c)) != 0;
                    }
                }
                has = has && letters > 0;
            }
        }
        charSets[charSet] = has;
        return has;
    }

    // The face's own character set: ANSI when it has it, else the first it
    // has, ANSI again when it has none that GDI names.
    BYTE OwnCharSet()
    {
        if (HasCharSet(ANSI_CHARSET)) {
            return ANSI_CHARSET;
        }
        for (const CCharSetInfo& info : CharSetTable()) {
            if (HasCharSet(info.charSet)) {
                return info.charSet;
            }
        }
        return ANSI_CHARSET;
    }

    // Whether the font file is this face's alone, not a collection (.ttc):
    // its bytes are then the face's file as they are.
    bool SingleFaceFile()
    {
        FT_ULong length = 0;
        unsigned char kind[4] = {};
        FT_ULong kindLength = sizeof kind;
        return FT_Load_Sfnt_Table(face, 0, 0, nullptr, &length) == 0 && length >= 12
            && FT_Load_Sfnt_Table(face, 0, 0, kind, &kindLength) == 0 && std::memcmp(kind, "ttcf", 4) != 0;
    }

    // The whole font file; a face of a collection (.ttc) as a file of its own:
    // its tables under a new table directory, the head table's checksum
    // adjustment made for the new file.
    bool WholeFile(std::vector<unsigned char>& bytes)
    {
        if (!FT_IS_SFNT(face)) {
            // A Type 1 face (PFB, PFA, .t1) has no tables to read: its data
            // is its file, which the export's Type 1 reader takes.
            if (fileBytes.empty()) {
                QFile in(QFile::decodeName(file.c_str()));
                if (!in.open(QIODevice::ReadOnly)) {
                    return false;
                }
                const QByteArray all = in.readAll();
                fileBytes.assign(all.begin(), all.end());
            }
            bytes = fileBytes;
            return !bytes.empty();
        }
        FT_ULong length = 0;
        if (FT_Load_Sfnt_Table(face, 0, 0, nullptr, &length) != 0 || length < 12) {
            return false;
        }
        bytes.resize(length);
        if (FT_Load_Sfnt_Table(face, 0, 0, bytes.data(), &length) != 0) {
            return false;
        }
        if (std::memcmp(bytes.data(), "ttcf", 4) != 0) {
            return true;
        }
        if (standAlone.empty() && !ExtractFace(bytes, static_cast<unsigned>(face->face_index & 0xFFFF), standAlone)) {
            return false;
        }
        bytes = standAlone;
        return true;
    }

    static std::uint32_t Read32(const std::vector<unsigned char>& b, std::size_t at)
    {
        return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) | (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
    }
    static void Write32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
    {
        b[at] = static_cast<unsigned char>(v >> 24);
        b[at + 1] = static_cast<unsigned char>(v >> 16);
        b[at + 2] = static_cast<unsigned char>(v >> 8);
        b[at + 3] = static_cast<unsigned char>(v);
    }

    static bool ExtractFace(const std::vector<unsigned char>& ttc, unsigned index, std::vector<unsigned char>& out)
    {
        const std::size_t size = ttc.size();
        if (size < 12 || index >= Read32(ttc, 8) || 12 + 4 * (std::size_t{index} + 1) > size) {
            return false;
        }
        const std::size_t directory = Read32(ttc, 12 + 4 * std::size_t{index});
        if (directory > size || size - directory < 12) {
            return false;
        }
        const unsigned tables = (ttc[directory + 4] << 8) | ttc[directory + 5];
        const std::size_t header = 12 + 16 * std::size_t{tables};
        if (size - directory < header) {
            return false;
        }
        out.assign(ttc.begin() + static_cast<std::ptrdiff_t>(directory),
            ttc.begin() + static_cast<std::ptrdiff_t>(directory + header));
        std::size_t headAt = 0;
        for (unsigned t = 0; t < tables; ++t) {
            const std::size_t record = 12 + 16 * std::size_t{t};
            const std::size_t offset = Read32(out, record + 8);
            const std::size_t length = Read32(out, record + 12);
            if (offset > size || size - offset < length) {
                out.clear();
                return false;
            }
            Write32(out, record + 8, static_cast<std::uint32_t>(out.size()));
            if (Read32(out, record) == 0x68656164U) { // 'head'
                headAt = out.size();
            }
            out.insert(out.end(), ttc.begin() + static_cast<std::ptrdiff_t>(offset),
                ttc.begin() + static_cast<std::ptrdiff_t>(offset + length));
            out.resize((out.size() + 3) & ~std::size_t{3}, 0);
        }
        if (headAt != 0 && headAt + 12 <= out.size()) {
            Write32(out, headAt + 8, 0);
            std::uint32_t sum = 0;
            for (std::size_t i = 0; i + 4 <= out.size(); i += 4) {
                sum += Read32(out, i);
            }
            Write32(out, headAt + 8, 0xB1B0AFBAU - sum);
        }
        return true;
    }

    // Qt's font of this face: the family and style as fontconfig names them,
    // taken only when it is this very face (its head table, which holds the
    // font's checksum and dates, is ours), so that glyph ids agree. Qt's own
    // font is needed, not one loaded from bytes: a PDF printer embeds only
    // fonts it knows by file, and draws the others as outlines.
    const QRawFont& RawFont()
    {
        // Qt's fonts exist only under a GUI application; a process drawing
        // without one (a headless tool) keeps to the outlines.
        if (!rawMade && qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
            rawMade = true;
            FT_ULong length = 0;
            const FT_ULong head = FT_MAKE_TAG('h', 'e', 'a', 'd');
            if (FT_Load_Sfnt_Table(face, head, 0, nullptr, &length) == 0 && length > 0) {
                QByteArray ours(static_cast<qsizetype>(length), '\0');
                FT_Load_Sfnt_Table(face, head, 0, reinterpret_cast<FT_Byte*>(ours.data()), &length);
                QFont font(QString::fromUtf8(face->family_name));
                if (face->style_name != nullptr) {
                    font.setStyleName(QString::fromUtf8(face->style_name));
                }
                font.setPixelSize(std::max(1, upem));
                font.setHintingPreference(QFont::PreferNoHinting);
                font.setStyleStrategy(QFont::NoFontMerging);
                QRawFont candidate = QRawFont::fromFont(font);
                if (candidate.isValid() && candidate.fontTable("head") == ours) {
                    raw = candidate;
                }
            }
        }
        return raw;
    }

    QRawFont SizedRawFont(int pixels)
    {
        const auto found = sized.find(pixels);
        if (found != sized.end()) {
            return found->second;
        }
        QRawFont font = RawFont();
        if (font.isValid()) {
            font.setPixelSize(pixels);
        }
        return sized.emplace(pixels, font).first->second;
    }

    hb_font_t* ShapingFont()
    {
        if (shaping == nullptr) {
            // HarfBuzz reads the tables of this very FT_Face, so its glyph ids
            // and advances are the ones measured and drawn here.
            hb_face_t* shapingFace = hb_ft_face_create_referenced(face);
            shaping = hb_font_create(shapingFace);
            hb_face_destroy(shapingFace);
            hb_font_set_scale(shaping, upem, upem);
        }
        return shaping;
    }

    const QPainterPath& Outline(unsigned glyph, bool embolden)
    {
        const unsigned key = glyph | (embolden ? 0x80000000u : 0u);
        auto found = paths.find(key);
        if (found != paths.end()) {
            return found->second;
        }
        CPathBuilder builder;
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
            face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            FT_Outline* outline = &face->glyph->outline;
            if (embolden) {
                FT_Outline_EmboldenXY(outline, upem / 24, 0);
            }
            FT_Outline_Funcs funcs{};
            funcs.move_to = &CPathBuilder::moveTo;
            funcs.line_to = &CPathBuilder::lineTo;
            funcs.conic_to = &CPathBuilder::conicTo;
            funcs.cubic_to = &CPathBuilder::cubicTo;
            FT_Outline_Decompose(outline, &funcs, &builder);
            builder.path.closeSubpath();
            builder.path.setFillRule(Qt::WindingFill);
        }
        return paths.emplace(key, builder.path).first->second;
    }
};

CRealizedFont::CRealizedFont(const LOGFONTW& log) : log(log)
{
    std::u16string family = faceNameOf(log);
    if (!family.empty() && family.front() == u'@') {
        vertical = true;
        family.erase(0, 1);
    }
    if (family.empty()) {
        // No name: the family kind chooses, as GDI's font mapper does.
        const int kind = log.lfPitchAndFamily & 0xF0;
        if (kind == FF_ROMAN) {
            family = u"Times New Roman";
        } else if (kind == FF_MODERN || (log.lfPitchAndFamily & 0x03) == FIXED_PITCH) {
            family = u"Courier New";
        } else {
            family = u"Arial";
        }
    }
    family = wholeFamilyName(family);
    const int weight = requestedWeight(log);
    CMatch match = matchFace(family, weight, log.lfItalic != 0);
    face = CFace::Open(match.file, match.index);
    if (!face && !match.file.empty()) {
        // A private font removed since it was matched is matched again.
        match = matchFace(family, weight, log.lfItalic != 0, true);
        face = CFace::Open(match.file, match.index);
    }
    if (!face) {
        return;
    }
    syntheticItalic = log.lfItalic != 0 && match.slant == FC_SLANT_ROMAN;
    syntheticBold = weight >= FW_SEMIBOLD && match.weight < FC_WEIGHT_DEMIBOLD;

    const int cell = face->winAscent + face->winDescent;
    if (log.lfHeight < 0) {
        ppemY = -log.lfHeight;
    } else if (log.lfHeight > 0) {
        // A positive height is the cell height: ascent plus descent.
        ppemY = std::max(1, roundHalfAway(static_cast<double>(log.lfHeight) * face->upem / std::max(1, cell)));
    } else {
        ppemY = 16;
    }
    ppemY = std::clamp(ppemY, 1, 16384);
    if (log.lfWidth != 0) {
        ppemX = std::max(1, roundHalfAway(std::abs(static_cast<double>(log.lfWidth)) * face->upem / face->xAvgCharWidth));
        ppemX = std::clamp(ppemX, 1, 16384);
    } else {
        ppemX = ppemY;
    }
    const double sy = ScaleY();
    ascent = roundHalfAway(face->winAscent * sy);
    descent = roundHalfAway(face->winDescent * sy);
    internalLeading = ascent + descent - ppemY;
    const int gap = face->hheaLineGap - ((face->winAscent + face->winDescent) - (face->hheaAscender - face->hheaDescender));
    externalLeading = std::max(0, roundHalfAway(gap * sy));
    underlineSize = std::max(1, roundHalfAway(face->underlineThickness * sy));
    underlineTop = -roundHalfAway(face->underlinePosition * sy);
    strikeoutSize = std::max(1, roundHalfAway(face->strikeoutSize * sy));
    strikeoutTop = -roundHalfAway(face->strikeoutPosition * sy);
}

CRealizedFont::~CRealizedFont() = default;

double CRealizedFont::ScaleX() const
{
    return static_cast<double>(ppemX) / face->upem;
}

double CRealizedFont::ScaleY() const
{
    return static_cast<double>(ppemY) / face->upem;
}

void CRealizedFont::GetTextMetrics(TEXTMETRICW& tm, int dpiX, int dpiY) const
{
    tm = TEXTMETRICW{};
    if (!face) {
        return;
    }
    const double sx = ScaleX();
    FT_Face f = face->face;
    tm.tmHeight = ascent + descent;
    tm.tmAscent = ascent;
    tm.tmDescent = descent;
    tm.tmInternalLeading = internalLeading;
    tm.tmExternalLeading = externalLeading;
    tm.tmAveCharWidth = roundHalfAway(face->xAvgCharWidth * sx);
    tm.tmMaxCharWidth = roundHalfAway((f->bbox.xMax - f->bbox.xMin) * sx);
    tm.tmWeight = syntheticBold ? FW_BOLD : face->weightClass;
    // TrueType faces need no overhang: their italics and bolds are designed.
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = dpiX;
    tm.tmDigitizedAspectY = dpiY;
    tm.tmFirstChar = static_cast<WCHAR>(std::min(face->firstChar, 0xFFFF));
    tm.tmLastChar = static_cast<WCHAR>(std::min(face->lastChar, 0xFFFF));
    tm.tmDefaultChar = static_cast<WCHAR>(face->firstChar > 0x1F ? face->firstChar : 0x1F);
    tm.tmBreakChar = 0x20;
    // A face without an italic is slanted when drawn, but GDI's font mapper
    // reports the face it found: callers tell the two apart by this flag.
    tm.tmItalic = face->italic ? 255 : 0;
    tm.tmUnderlined = log.lfUnderline != 0 ? 255 : 0;
    tm.tmStruckOut = log.lfStrikeOut != 0 ? 255 : 0;
    BYTE family = FF_SWISS;
    if (face->fixedPitch) {
        family = FF_MODERN;
    } else if (face->panose.bFamilyType == 2 && face->panose.bSerifStyle >= 2 && face->panose.bSerifStyle <= 10) {
        family = FF_ROMAN;
    }
    // The flag's name is historical: it is set for a variable-pitch font.
    // As in GDI, only a face with TrueType outlines is marked TrueType: the
    // PDF export embeds a face with CFF outlines as CFF.
    tm.tmPitchAndFamily = static_cast<BYTE>(family | TMPF_VECTOR | (face->trueTypeOutlines ? TMPF_TRUETYPE : 0)
        | (face->fixedPitch ? 0 : TMPF_FIXED_PITCH));
    tm.tmCharSet = CharSet();
}

BYTE CRealizedFont::CharSet() const
{
    if (!face) {
        return ANSI_CHARSET;
    }
    if (log.lfCharSet != DEFAULT_CHARSET && face->HasCharSet(log.lfCharSet)) {
        return log.lfCharSet;
    }
    return face->OwnCharSet();
}

char16_t CRealizedFont::ByteToUnicode(BYTE byte) const
{
    const BYTE charSet = CharSet();
    for (const CCharSetInfo& info : CharSetTable()) {
        if (info.charSet == charSet) {
            return Unicode::TranslateCharToUnicode(byte, static_cast<int>(info.codePage));
        }
    }
    return Unicode::TranslateCharToUnicode(byte, 0);
}

const std::vector<CCharSetInfo>& CharSetTable()
{
    static const std::vector<CCharSetInfo> table = {{ANSI_CHARSET, 0, 1252}, {EASTEUROPE_CHARSET, 1, 1250},
        {RUSSIAN_CHARSET, 2, 1251}, {GREEK_CHARSET, 3, 1253}, {TURKISH_CHARSET, 4, 1254}, {HEBREW_CHARSET, 5, 1255},
        {ARABIC_CHARSET, 6, 1256}, {BALTIC_CHARSET, 7, 1257}, {VIETNAMESE_CHARSET, 8, 1258}, {THAI_CHARSET, 16, 874},
        {SHIFTJIS_CHARSET, 17, 932}, {GB2312_CHARSET, 18, 936}, {HANGUL_CHARSET, 19, 949},
        {CHINESEBIG5_CHARSET, 20, 950}, {JOHAB_CHARSET, 21, 1361}};
    return table;
}

std::u16string CRealizedFont::FaceName() const
{
    const std::u16string name = faceNameOf(log);
    if (!name.empty() || !face) {
        return name;
    }
    return face->family;
}

UINT CRealizedFont::GetOutlineTextMetrics(UINT bufferSize, OUTLINETEXTMETRICW* metrics, int dpiX, int dpiY) const
{
    if (!face) {
        return 0;
    }
    // The names of the face found, not of the request: a caller sees a
    // substituted face by them. A vertical font's names begin with '@'.
    const std::u16string prefix = vertical ? u"@" : u"";
    const std::u16string familyName = prefix + face->family;
    const bool regular = face->style.empty() || face->style == u"Regular" || face->style == u"Book"
        || face->style == u"Normal" || face->style == u"Roman";
    const std::u16string faceName = prefix + face->family + (regular ? u"" : u" " + face->style);
    const std::u16string styleName = face->style;
    const std::u16string fullName = face->family + u" " + face->style;
    const std::size_t strings = (familyName.size() + faceName.size() + styleName.size() + fullName.size() + 4) * 2;
    const UINT total = static_cast<UINT>(sizeof(OUTLINETEXTMETRICW) + strings);
    if (metrics == nullptr) {
        return total;
    }
    std::vector<unsigned char> buffer(total, 0);
    OUTLINETEXTMETRICW otm{};
    const double sx = ScaleX();
    const double sy = ScaleY();
    FT_Face f = face->face;
    otm.otmSize = total;
    GetTextMetrics(otm.otmTextMetrics, dpiX, dpiY);
    otm.otmPanoseNumber = face->panose;
    otm.otmfsSelection = face->fsSelection;
    otm.otmfsType = face->fsType;
    otm.otmsCharSlopeRise = face->caretSlopeRise;
    otm.otmsCharSlopeRun = face->caretSlopeRun;
    otm.otmItalicAngle = roundHalfAway(face->italicAngle * 10.0);
    if (syntheticItalic && otm.otmItalicAngle == 0) {
        otm.otmItalicAngle = -113; // the slant given to a face that has no italic
    }
    otm.otmEMSquare = static_cast<UINT>(face->upem);
    otm.otmAscent = roundHalfAway(face->typoAscender * sy);
    otm.otmDescent = roundHalfAway(face->typoDescender * sy);
    otm.otmLineGap = static_cast<UINT>(std::max(0, roundHalfAway(face->typoLineGap * sy)));
    otm.otmsCapEmHeight = static_cast<UINT>(std::max(0, roundHalfAway(face->capHeight * sy)));
    otm.otmsXHeight = static_cast<UINT>(std::max(0, roundHalfAway(face->xHeight * sy)));
    otm.otmrcFontBox = RECT{roundHalfAway(f->bbox.xMin * sx), roundHalfAway(f->bbox.yMax * sy),
        roundHalfAway(f->bbox.xMax * sx), roundHalfAway(f->bbox.yMin * sy)};
    otm.otmMacAscent = roundHalfAway(face->hheaAscender * sy);
    otm.otmMacDescent = roundHalfAway(face->hheaDescender * sy);
    otm.otmMacLineGap = static_cast<UINT>(std::max(0, roundHalfAway(face->hheaLineGap * sy)));
    otm.otmusMinimumPPEM = static_cast<UINT>(face->lowestRecPPEM);
    otm.otmptSubscriptSize = POINT{roundHalfAway(face->subscriptX * sx), roundHalfAway(face->subscriptY * sy)};
    otm.otmptSubscriptOffset = POINT{roundHalfAway(face->subscriptXOffset * sx), roundHalfAway(face->subscriptYOffset * sy)};
    otm.otmptSuperscriptSize = POINT{roundHalfAway(face->superscriptX * sx), roundHalfAway(face->superscriptY * sy)};
    otm.otmptSuperscriptOffset = POINT{roundHalfAway(face->superscriptXOffset * sx), roundHalfAway(face->superscriptYOffset * sy)};
    otm.otmsStrikeoutSize = static_cast<UINT>(strikeoutSize);
    otm.otmsStrikeoutPosition = roundHalfAway(face->strikeoutPosition * sy);
    otm.otmsUnderscoreSize = underlineSize;
    otm.otmsUnderscorePosition = roundHalfAway(face->underlinePosition * sy);
    std::size_t offset = sizeof(OUTLINETEXTMETRICW);
    auto place = [&](const std::u16string& text, PSTR& member) {
        member = reinterpret_cast<PSTR>(offset);
        std::memcpy(buffer.data() + offset, text.data(), text.size() * 2);
        offset += (text.size() + 1) * 2;
    };
    place(familyName, otm.otmpFamilyName);
    place(faceName, otm.otmpFaceName);
    place(styleName, otm.otmpStyleName);
    place(fullName, otm.otmpFullName);
    std::memcpy(buffer.data(), &otm, sizeof(otm));
    std::memcpy(metrics, buffer.data(), std::min<std::size_t>(bufferSize, total));
    return total;
}

hb_font_t* CRealizedFont::ShapingFont() const
{
    return face ? face->ShapingFont() : nullptr;
}

unsigned CRealizedFont::GlyphIndex(char32_t character) const
{
    return face ? FT_Get_Char_Index(face->face, character) : 0;
}

char32_t CRealizedFont::GlyphCharacter(unsigned glyph) const
{
    if (!face || glyph == 0) {
        return 0;
    }
    if (!face->charactersBuilt) {
        face->charactersBuilt = true;
        FT_UInt index = 0;
        for (FT_ULong c = FT_Get_First_Char(face->face, &index); index != 0;
             c = FT_Get_Next_Char(face->face, c, &index)) {
            // The first character wins: the lowest code of a shared glyph.
            face->characters.emplace(index, static_cast<char32_t>(c));
        }
    }
    const auto found = face->characters.find(glyph);
    return found == face->characters.end() ? 0 : found->second;
}

int CRealizedFont::GlyphAdvance(unsigned glyph) const
{
    if (!face) {
        return 0;
    }
    FT_Fixed advance = 0;
    if (FT_Get_Advance(face->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
        return 0;
    }
    return roundHalfAway(static_cast<double>(advance) * ScaleX());
}

void CRealizedFont::GlyphABC(unsigned glyph, ABC& abc) const
{
    abc = ABC{0, 0, 0};
    if (!face || FT_Load_Glyph(face->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return;
    }
    const FT_Glyph_Metrics& m = face->face->glyph->metrics;
    const double sx = ScaleX();
    const int advance = GlyphAdvance(glyph);
    abc.abcA = roundHalfAway(m.horiBearingX * sx);
    abc.abcB = static_cast<UINT>(std::max(0, roundHalfAway(m.width * sx)));
    abc.abcC = advance - abc.abcA - static_cast<int>(abc.abcB);
}

void CRealizedFont::GlyphMetrics(unsigned glyph, GLYPHMETRICS& metrics) const
{
    metrics = GLYPHMETRICS{};
    if (!face || FT_Load_Glyph(face->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
        return;
    }
    const FT_Glyph_Metrics& m = face->face->glyph->metrics;
    const double sx = ScaleX();
    const double sy = ScaleY();
    const int left = static_cast<int>(std::floor(m.horiBearingX * sx));
    const int right = static_cast<int>(std::ceil((m.horiBearingX + m.width) * sx));
    const int top = static_cast<int>(std::ceil(m.horiBearingY * sy));
    const int bottom = static_cast<int>(std::floor((m.horiBearingY - m.height) * sy));
    metrics.gmBlackBoxX = static_cast<UINT>(std::max(1, right - left));
    metrics.gmBlackBoxY = static_cast<UINT>(std::max(1, top - bottom));
    metrics.gmptGlyphOrigin = POINT{left, top};
    metrics.gmCellIncX = static_cast<short>(GlyphAdvance(glyph));
    metrics.gmCellIncY = 0;
}

unsigned CRealizedFont::VerticalGlyph(char32_t character) const
{
    if (!face || !vertical) {
        return 0;
    }
    const int orientation = u_getIntPropertyValue(static_cast<UChar32>(character), UCHAR_VERTICAL_ORIENTATION);
    if (orientation == U_VO_ROTATED) {
        return 0; // lies on its side: the horizontal glyph
    }
    const auto known = face->verticalGlyphs.find(character);
    if (known != face->verticalGlyphs.end()) {
        return known->second;
    }
    // Shaping down the column applies the face's vertical forms (vert, vrt2).
    hb_buffer_t* buffer = hb_buffer_create();
    const auto codepoint = static_cast<hb_codepoint_t>(character);
    hb_buffer_add_codepoints(buffer, &codepoint, 1, 0, 1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face->ShapingFont(), buffer, nullptr, 0);
    unsigned length = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &length);
    const unsigned glyph = length == 1 ? info[0].codepoint : GlyphIndex(character);
    hb_buffer_destroy(buffer);
    face->verticalGlyphs.emplace(character, glyph);
    return glyph;
}

namespace {

// The vertical metrics of a glyph in font units: FreeType reads the vmtx
// table, or makes them up from the face's height when there is none.
bool verticalMetrics(FT_Face face, unsigned glyph, FT_Glyph_Metrics& metrics)
{
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_VERTICAL_LAYOUT) != 0) {
        return false;
    }
    metrics = face->glyph->metrics;
    return true;
}

} // namespace

unsigned CRealizedFont::CharGlyph(char32_t character) const
{
    const unsigned upright = VerticalGlyph(character);
    return upright != 0 ? upright : GlyphIndex(character);
}

void CRealizedFont::CharABC(char32_t character, ABC& abc) const
{
    const unsigned upright = VerticalGlyph(character);
    FT_Glyph_Metrics m{};
    if (upright == 0 || !verticalMetrics(face->face, upright, m)) {
        GlyphABC(GlyphIndex(character), abc);
        return;
    }
    // Down the column: the top bearing, the glyph's height, the rest of the vertical advance.
    const double sy = ScaleY();
    const int advance = roundHalfAway(m.vertAdvance * sy);
    abc.abcA = roundHalfAway(m.vertBearingY * sy);
    abc.abcB = static_cast<UINT>(std::max(0, roundHalfAway(m.height * sy)));
    abc.abcC = advance - abc.abcA - static_cast<int>(abc.abcB);
}

void CRealizedFont::CharMetrics(char32_t character, GLYPHMETRICS& metrics) const
{
    const unsigned upright = VerticalGlyph(character);
    FT_Glyph_Metrics m{};
    if (upright == 0 || !verticalMetrics(face->face, upright, m)) {
        GlyphMetrics(GlyphIndex(character), metrics);
        return;
    }
    // The column's baseline runs down through the vertical origin; across it,
    // up is to the right of the upright glyph.
    const double sx = ScaleX();
    const double sy = ScaleY();
    const int left = static_cast<int>(std::floor(m.vertBearingY * sy));
    const int right = static_cast<int>(std::ceil((m.vertBearingY + m.height) * sy));
    const int top = static_cast<int>(std::ceil((m.vertBearingX + m.width) * sx));
    const int bottom = static_cast<int>(std::floor(m.vertBearingX * sx));
    metrics = GLYPHMETRICS{};
    metrics.gmBlackBoxX = static_cast<UINT>(std::max(1, right - left));
    metrics.gmBlackBoxY = static_cast<UINT>(std::max(1, top - bottom));
    metrics.gmptGlyphOrigin = POINT{left, top};
    metrics.gmCellIncX = static_cast<short>(roundHalfAway(m.vertAdvance * sy));
    metrics.gmCellIncY = 0;
}

QRawFont CRealizedFont::TextFont() const
{
    // A vertical face turns its glyphs and a synthetic bold thickens their
    // outlines: only the outlines draw those.
    if (!face || vertical || syntheticBold) {
        return QRawFont();
    }
    return face->SizedRawFont(ppemY);
}

QTransform CRealizedFont::TextFontTransform() const
{
    // The raw font is ppemY pixels high; the face's width may differ, and a
    // face without an italic is slanted as its outlines are.
    return QTransform(static_cast<double>(ppemX) / ppemY, 0, syntheticItalic ? -0.2 : 0.0, 1, 0, 0);
}

QPainterPath CRealizedFont::GlyphPath(unsigned glyph) const
{
    if (!face) {
        return QPainterPath();
    }
    const QPainterPath& outline = face->Outline(glyph, syntheticBold);
    // Font units (y up) to pixels (y down); a face without an italic is slanted.
    QTransform t(ScaleX(), 0, syntheticItalic ? -0.2 * ScaleY() : 0.0, -ScaleY(), 0, 0);
    QPainterPath path = t.map(outline);
    path.setFillRule(Qt::WindingFill);
    return path;
}

namespace {

// GetFontData's answer for a table of the face (tag 0: its font file): up to
// size bytes from offset read into the buffer, or without a buffer or size
// what lies from offset on. FreeType reads the part straight into the buffer:
// the whole table, cleared, loaded and copied from, cost a font's parse as
// much as the parse itself.
DWORD readSfntPart(FT_Face face, FT_ULong tag, DWORD offset, void* buffer, DWORD size)
{
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || offset > length) {
        return GDI_ERROR;
    }
    const FT_ULong available = length - offset;
    if (buffer == nullptr || size == 0) {
        return static_cast<DWORD>(available);
    }
    FT_ULong count = std::min<FT_ULong>(available, size);
    if (count == 0) {
        return 0;
    }
    if (FT_Load_Sfnt_Table(face, tag, static_cast<FT_Long>(offset), static_cast<FT_Byte*>(buffer), &count) != 0) {
        return GDI_ERROR;
    }
    return static_cast<DWORD>(count);
}

} // namespace

DWORD CRealizedFont::FontData(DWORD table, DWORD offset, void* buffer, DWORD size) const
{
    if (!face) {
        return GDI_ERROR;
    }
    if (table == 0) {
        // A font file of one face is read where asked, straight into the
        // buffer: the export's parse of a font reads its header and table
        // directory this way, and each read copied the whole file.
        if (FT_IS_SFNT(face->face) && face->SingleFaceFile()) {
            return readSfntPart(face->face, 0, offset, buffer, size);
        }
        std::vector<unsigned char> all;
        if (!face->WholeFile(all) || offset > all.size()) {
            return GDI_ERROR;
        }
        const std::size_t available = all.size() - offset;
        if (buffer == nullptr || size == 0) {
            return static_cast<DWORD>(available);
        }
        const std::size_t count = std::min<std::size_t>(available, size);
        std::memcpy(buffer, all.data() + offset, count);
        return static_cast<DWORD>(count);
    }
    // The table tag's bytes stand in memory order; FreeType wants them big-endian.
    const FT_ULong tag = ((table & 0xFF) << 24) | ((table & 0xFF00) << 8) | ((table >> 8) & 0xFF00) | (table >> 24);
    return readSfntPart(face->face, tag, offset, buffer, size);
}

bool CRealizedFont::FileOf(std::string& path, int& faceIndex) const
{
    if (!face) {
        return false;
    }
    path = face->file;
    faceIndex = static_cast<int>(face->face->face_index & 0xFFFF);
    return !path.empty();
}

CRealizedFont::CGlyphRun CRealizedFont::MapText(const char16_t* text, int count) const
{
    CGlyphRun run;
    for (int i = 0; i < count; ++i) {
        char32_t c = text[i];
        const int first = i;
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        run.glyphs.push_back(GlyphIndex(c));
        run.firstUnit.push_back(first);
    }
    return run;
}

namespace {

// Two requests that realize alike: every field, the face name up to its end.
bool sameFontRequest(const LOGFONTW& a, const LOGFONTW& b)
{
    if (a.lfHeight != b.lfHeight || a.lfWidth != b.lfWidth || a.lfEscapement != b.lfEscapement ||
        a.lfOrientation != b.lfOrientation || a.lfWeight != b.lfWeight || a.lfItalic != b.lfItalic ||
        a.lfUnderline != b.lfUnderline || a.lfStrikeOut != b.lfStrikeOut || a.lfCharSet != b.lfCharSet ||
        a.lfOutPrecision != b.lfOutPrecision || a.lfClipPrecision != b.lfClipPrecision ||
        a.lfQuality != b.lfQuality || a.lfPitchAndFamily != b.lfPitchAndFamily) {
        return false;
    }
    for (int i = 0; i < LF_FACESIZE; ++i) {
        if (a.lfFaceName[i] != b.lfFaceName[i]) {
            return false;
        }
        if (a.lfFaceName[i] == 0) {
            return true;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<CRealizedFont> RealizeFont(const LOGFONTW& log)
{
    // Drawing makes a font object for each thing it draws (an identifier's
    // digit, a row of text, a cell's hint) and drops it afterwards; realizing
    // each anew cost a face match, a face lookup and its metrics on every
    // paint. The fonts realized last are kept and shared by requests equal in
    // every field. Realizing reads nothing else that changes while the
    // program runs: the face matched for a family and the opened face file
    // are kept for the process already (matchFace, CFace::Open), and a
    // realized font never changes after it is made.
    constexpr std::size_t Kept = 16;
    static std::vector<std::shared_ptr<CRealizedFont>> recent;
    for (std::size_t i = 0; i < recent.size(); ++i) {
        if (sameFontRequest(recent[i]->Log(), log)) {
            std::shared_ptr<CRealizedFont> found = recent[i];
            // The most recent first, so that the fonts of one paint stay.
            std::rotate(recent.begin(), recent.begin() + static_cast<std::ptrdiff_t>(i),
                recent.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return found;
        }
    }
    auto made = std::make_shared<CRealizedFont>(log);
    if (recent.size() == Kept) {
        recent.pop_back();
    }
    recent.insert(recent.begin(), made);
    return made;
}

const CRealizedFont& DCFont(HDC__& dc)
{
    auto* font = ObjectAs<CFontObject>(dc.state.font, OBJ_FONT);
    if (font == nullptr) {
        font = ObjectAs<CFontObject>(GetStockObject(SYSTEM_FONT), OBJ_FONT);
    }
    return font->Realized();
}

std::shared_ptr<const CRealizedFont> DCFontShared(HDC__& dc)
{
    auto* font = ObjectAs<CFontObject>(dc.state.font, OBJ_FONT);
    if (font == nullptr) {
        font = ObjectAs<CFontObject>(GetStockObject(SYSTEM_FONT), OBJ_FONT);
    }
    font->Realized();
    return font->realized;
}

} // namespace WinGdi

// ----- Measuring ----------------------------------------------------------------------

namespace {

// Glyphs and their advances for text (or glyph indices), with the caller's
// spacing when given (one value per text unit).
struct CShapedText {
    std::vector<unsigned> glyphs;
    std::vector<int> advances;
    std::vector<int> firstUnit;
    int width = 0;
};

CShapedText shape(const WinGdi::CRealizedFont& font, const char16_t* text, int count, const INT* dx, bool glyphIndices)
{
    CShapedText shaped;
    if (glyphIndices) {
        for (int i = 0; i < count; ++i) {
            shaped.glyphs.push_back(text[i]);
            shaped.firstUnit.push_back(i);
        }
    } else {
        WinGdi::CRealizedFont::CGlyphRun run = font.MapText(text, count);
        shaped.glyphs = std::move(run.glyphs);
        shaped.firstUnit = std::move(run.firstUnit);
    }
    for (std::size_t i = 0; i < shaped.glyphs.size(); ++i) {
        int advance = 0;
        if (dx != nullptr) {
            const int end = i + 1 < shaped.glyphs.size() ? shaped.firstUnit[i + 1] : count;
            for (int u = shaped.firstUnit[i]; u < end; ++u) {
                advance += dx[u];
            }
        } else {
            advance = font.GlyphAdvance(shaped.glyphs[i]);
        }
        shaped.advances.push_back(advance);
        shaped.width += advance;
    }
    return shaped;
}

} // namespace

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0)) {
        return FALSE;
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    if (!font.IsValid()) {
        return FALSE;
    }
    const CShapedText shaped = shape(font, text, count, nullptr, false);
    *size = SIZE{shaped.width, font.Ascent() + font.Descent()};
    return TRUE;
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, LPINT fit, LPINT extents, LPSIZE size)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0)) {
        return FALSE;
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    if (!font.IsValid()) {
        return FALSE;
    }
    const CShapedText shaped = shape(font, text, count, nullptr, false);
    int sum = 0;
    int fitting = 0;
    for (std::size_t i = 0; i < shaped.glyphs.size(); ++i) {
        sum += shaped.advances[i];
        const int end = i + 1 < shaped.glyphs.size() ? shaped.firstUnit[i + 1] : count;
        for (int u = shaped.firstUnit[i]; u < end; ++u) {
            if (extents != nullptr) {
                extents[u] = sum;
            }
            if (sum <= maxExtent) {
                fitting = u + 1;
            }
        }
    }
    if (fit != nullptr) {
        *fit = fitting;
    }
    *size = SIZE{shaped.width, font.Ascent() + font.Descent()};
    return TRUE;
}

BOOL GetCharWidthW(HDC dc, UINT first, UINT last, LPINT widths)
{
    return GetCharWidth32W(dc, first, last, widths);
}

BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, LPINT widths)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || widths == nullptr || last < first) {
        return FALSE;
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    if (!font.IsValid()) {
        return FALSE;
    }
    for (UINT c = first; c <= last; ++c) {
        widths[c - first] = font.GlyphAdvance(font.GlyphIndex(c));
    }
    return TRUE;
}

BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, ABC* widths)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || widths == nullptr || last < first) {
        return FALSE;
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    if (!font.IsValid()) {
        return FALSE;
    }
    for (UINT c = first; c <= last; ++c) {
        font.CharABC(c, widths[c - first]);
    }
    return TRUE;
}

BOOL GetCharABCWidthsA(HDC dc, UINT first, UINT last, ABC* widths)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || widths == nullptr || last < first || last > 0xFF) {
        return FALSE;
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    if (!font.IsValid()) {
        return FALSE;
    }
    for (UINT c = first; c <= last; ++c) {
        font.CharABC(font.ByteToUnicode(static_cast<BYTE>(c)), widths[c - first]);
    }
    return TRUE;
}

BOOL GetCharABCWidthsI(HDC dc, UINT first, UINT count, const WORD* glyphs, ABC* widths)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || widths == nullptr) {
        return FALSE;
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    if (!font.IsValid()) {
        return FALSE;
    }
    for (UINT i = 0; i < count; ++i) {
        font.GlyphABC(glyphs != nullptr ? glyphs[i] : first + i, widths[i]);
    }
    return TRUE;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || metrics == nullptr) {
        return FALSE;
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    if (!font.IsValid()) {
        return FALSE;
    }
    font.GetTextMetrics(*metrics, d->dpiX, d->dpiY);
    return TRUE;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics)
{
    TEXTMETRICW wide{};
    if (metrics == nullptr || !GetTextMetricsW(dc, &wide)) {
        return FALSE;
    }
    std::memcpy(metrics, &wide, offsetof(TEXTMETRICW, tmFirstChar));
    auto narrow = [](WCHAR c) { return static_cast<BYTE>(c > 0xFF ? 0xFF : c); };
    // The bytes of the character set's code page: the first is the lowest
    // from 0x20 up that the face has a glyph for, the last is 255.
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*WinGdi::DCOf(dc));
    metrics->tmFirstChar = 0xFF;
    for (int b = 0x20; b <= 0xFF; ++b) {
        const char16_t ch = font.ByteToUnicode(static_cast<BYTE>(b));
        if (ch != 0 && font.GlyphIndex(ch) != 0) {
            metrics->tmFirstChar = static_cast<BYTE>(b);
            break;
        }
    }
    metrics->tmLastChar = 0xFF;
    metrics->tmDefaultChar = narrow(wide.tmDefaultChar);
    metrics->tmBreakChar = narrow(wide.tmBreakChar);
    metrics->tmItalic = wide.tmItalic;
    metrics->tmUnderlined = wide.tmUnderlined;
    metrics->tmStruckOut = wide.tmStruckOut;
    metrics->tmPitchAndFamily = wide.tmPitchAndFamily;
    metrics->tmCharSet = wide.tmCharSet;
    return TRUE;
}

UINT GetOutlineTextMetricsW(HDC dc, UINT bufferSize, OUTLINETEXTMETRICW* metrics)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return 0;
    }
    return WinGdi::DCFont(*d).GetOutlineTextMetrics(bufferSize, metrics, d->dpiX, d->dpiY);
}

UINT GetOutlineTextMetricsA(HDC dc, UINT bufferSize, OUTLINETEXTMETRICA* metrics)
{
    const UINT wideSize = GetOutlineTextMetricsW(dc, 0, nullptr);
    if (wideSize == 0) {
        return 0;
    }
    std::vector<unsigned char> wideBuffer(wideSize);
    auto* wide = reinterpret_cast<OUTLINETEXTMETRICW*>(wideBuffer.data());
    GetOutlineTextMetricsW(dc, wideSize, wide);
    auto nameAt = [&](PSTR member) {
        const auto* text = reinterpret_cast<const char16_t*>(wideBuffer.data() + reinterpret_cast<std::uintptr_t>(member));
        return QString::fromUtf16(text).toUtf8();
    };
    const QByteArray names[4] = {nameAt(wide->otmpFamilyName), nameAt(wide->otmpFaceName), nameAt(wide->otmpStyleName),
        nameAt(wide->otmpFullName)};
    std::size_t total = sizeof(OUTLINETEXTMETRICA);
    for (const QByteArray& name : names) {
        total += static_cast<std::size_t>(name.size()) + 1;
    }
    if (metrics == nullptr) {
        return static_cast<UINT>(total);
    }
    std::vector<unsigned char> buffer(total, 0);
    OUTLINETEXTMETRICA narrow{};
    narrow.otmSize = static_cast<UINT>(total);
    if (!GetTextMetricsA(dc, &narrow.otmTextMetrics)) {
        return 0;
    }
    // Everything after the text metrics has the same form in both structures.
    narrow.otmFiller = wide->otmFiller;
    narrow.otmPanoseNumber = wide->otmPanoseNumber;
    narrow.otmfsSelection = wide->otmfsSelection;
    narrow.otmfsType = wide->otmfsType;
    narrow.otmsCharSlopeRise = wide->otmsCharSlopeRise;
    narrow.otmsCharSlopeRun = wide->otmsCharSlopeRun;
    narrow.otmItalicAngle = wide->otmItalicAngle;
    narrow.otmEMSquare = wide->otmEMSquare;
    narrow.otmAscent = wide->otmAscent;
    narrow.otmDescent = wide->otmDescent;
    narrow.otmLineGap = wide->otmLineGap;
    narrow.otmsCapEmHeight = wide->otmsCapEmHeight;
    narrow.otmsXHeight = wide->otmsXHeight;
    narrow.otmrcFontBox = wide->otmrcFontBox;
    narrow.otmMacAscent = wide->otmMacAscent;
    narrow.otmMacDescent = wide->otmMacDescent;
    narrow.otmMacLineGap = wide->otmMacLineGap;
    narrow.otmusMinimumPPEM = wide->otmusMinimumPPEM;
    narrow.otmptSubscriptSize = wide->otmptSubscriptSize;
    narrow.otmptSubscriptOffset = wide->otmptSubscriptOffset;
    narrow.otmptSuperscriptSize = wide->otmptSuperscriptSize;
    narrow.otmptSuperscriptOffset = wide->otmptSuperscriptOffset;
    narrow.otmsStrikeoutSize = wide->otmsStrikeoutSize;
    narrow.otmsStrikeoutPosition = wide->otmsStrikeoutPosition;
    narrow.otmsUnderscoreSize = wide->otmsUnderscoreSize;
    narrow.otmsUnderscorePosition = wide->otmsUnderscorePosition;
    std::size_t offset = sizeof(OUTLINETEXTMETRICA);
    PSTR* members[4] = {&narrow.otmpFamilyName, &narrow.otmpFaceName, &narrow.otmpStyleName, &narrow.otmpFullName};
    for (int i = 0; i < 4; ++i) {
        *members[i] = reinterpret_cast<PSTR>(offset);
        std::memcpy(buffer.data() + offset, names[i].constData(), static_cast<std::size_t>(names[i].size()));
        offset += static_cast<std::size_t>(names[i].size()) + 1;
    }
    std::memcpy(buffer.data(), &narrow, sizeof(narrow));
    std::memcpy(metrics, buffer.data(), std::min<std::size_t>(bufferSize, total));
    return static_cast<UINT>(total);
}

namespace {

// The Windows families and the metric-compatible faces fontconfig stands in
// with for them.
const std::pair<const char*, const char*> metricAliases[] = {
    {"Arial", "Liberation Sans"}, {"Times New Roman", "Liberation Serif"}, {"Courier New", "Liberation Mono"}};

} // namespace

bool IsMetricCompatibleFace(LPCWSTR requested, LPCWSTR family)
{
    if (requested == nullptr || family == nullptr) {
        return false;
    }
    QString wanted = QString::fromUtf16(requested);
    QString found = QString::fromUtf16(family);
    if (wanted.startsWith(u'@') != found.startsWith(u'@')) {
        return false;
    }
    if (wanted.startsWith(u'@')) {
        wanted.remove(0, 1);
        found.remove(0, 1);
    }
    for (const auto& [windows, standIn] : metricAliases) {
        if (wanted.compare(QLatin1String(windows), Qt::CaseInsensitive) == 0
            && found.compare(QLatin1String(standIn), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

std::u16string MetricCompatibleStandIn(const LOGFONTW& log)
{
    const std::u16string family = faceNameOf(log);
    const QString wanted = QString::fromStdU16String(family);
    // Only a family that has a stand-in is matched: for any other the
    // match would be a search of the installed faces for nothing.
    const bool windows = std::any_of(std::begin(metricAliases), std::end(metricAliases),
        [&](const auto& alias) { return wanted.compare(QLatin1String(alias.first), Qt::CaseInsensitive) == 0; });
    if (!windows) {
        return std::u16string();
    }
    // The match the font's text is drawn with (CRealizedFont), kept for the process.
    const CMatch match = matchFace(family, requestedWeight(log), log.lfItalic != 0);
    if (match.family.empty() || !IsMetricCompatibleFace(family.c_str(), match.family.c_str())) {
        return std::u16string();
    }
    return match.family;
}

std::u16string GetStandInFaceW(const LOGFONTW& log)
{
    std::u16string family = faceNameOf(log);
    const bool vertical = !family.empty() && family[0] == u'@';
    if (vertical) {
        family.erase(0, 1);
    }
    if (family.empty() || FcInit() != FcTrue) {
        return std::u16string();
    }
    // A name the font holds cut short stands for the family it begins.
    family = wholeFamilyName(family);
    // Whether any face with outlines bears the name (fonts are drawn with
    // outlines only, so a family of bitmaps is drawn in a stand-in too): a
    // face installed later (a private one) is found then, so only the names
    // found are kept.
    static std::set<std::u16string> installed;
    if (installed.count(family) == 0) {
        FcPattern* pattern = FcPatternCreate();
        const QByteArray name = QString::fromStdU16String(family).toUtf8();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
        FcFontSet* listed = FcFontList(nullptr, pattern, objects);
        if (listed != nullptr && listed->nfont > 0) {
            installed.insert(family);
        }
        if (listed != nullptr) {
            FcFontSetDestroy(listed);
        }
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
    }
    if (installed.count(family) != 0) {
        return std::u16string();
    }
    const CMatch match = matchFace(family, requestedWeight(log), log.lfItalic != 0);
    if (match.family.empty() || IsMetricCompatibleFace(family.c_str(), match.family.c_str())) {
        return std::u16string();
    }
    return vertical ? u"@" + match.family : match.family;
}

int GetTextFaceW(HDC dc, int count, LPWSTR faceName)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return 0;
    }
    const std::u16string name = WinGdi::DCFont(*d).FaceName();
    if (faceName == nullptr) {
        return static_cast<int>(name.size()) + 1;
    }
    if (count <= 0) {
        return 0;
    }
    const int n = std::min(count - 1, static_cast<int>(name.size()));
    std::memcpy(faceName, name.data(), static_cast<std::size_t>(n) * 2);
    faceName[n] = 0;
    return n + 1;
}

std::u16string GetLanguageFaceW(const char* language, bool serif)
{
    static std::map<std::pair<std::string, bool>, std::u16string> cache;
    if (language == nullptr || *language == 0) {
        return std::u16string();
    }
    const auto key = std::make_pair(std::string(language), serif);
    const auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second;
    }
    std::u16string family;
    static const bool initialised = FcInit() == FcTrue;
    if (initialised) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(serif ? "serif" : "sans-serif"));
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult status = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &status);
        if (match != nullptr) {
            // fontconfig always answers with some face: only one whose
            // languages hold this one will do.
            FcLangSet* languages = nullptr;
            FcChar8* name = nullptr;
            if (FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch && languages != nullptr
                && FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) != FcLangDifferentLang
                && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name != nullptr) {
                family = QString::fromUtf8(reinterpret_cast<const char*>(name)).toStdU16String();
            }
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    cache[key] = family;
    return family;
}

namespace {

// Whether a character needs a glyph: not a space, control or joiner.
bool needsGlyph(UChar32 c)
{
    return !u_isUWhiteSpace(c) && !WinScript::IsInvisible(c);
}

// The faces ranked for the selected font's family, weight and slant, and
// that weight and slant.
struct CFallbackRequest {
    const std::vector<CRankedFace>* ranked;
    int weight;
    bool italic;
};

CFallbackRequest fallbackRequestOf(const WinGdi::CRealizedFont& font)
{
    const LOGFONTW& log = font.Log();
    std::u16string family = font.FaceName();
    if (family.empty()) {
        family = u"Arial";
    }
    const int weight = requestedWeight(log);
    return CFallbackRequest{&rankedFaces(family, weight, log.lfItalic != 0), weight, log.lfItalic != 0};
}

bool faceHas(const CRankedFace& face, FcChar32 c)
{
    return FcCharSetHasChar(face.characters, c) == FcTrue;
}

// Whether a ranked face is the one its family name gives at the weight and
// slant: a family is named, not a face, so a character only the bold face of
// a family has is not drawn by naming the family for regular text.
bool isFaceOfItsFamily(const CRankedFace& face, int weight, bool italic)
{
    const CMatch match = matchFace(face.family, weight, italic);
    return match.file == face.file && match.index == face.index;
}

// The first ranked face with every wanted character (most faces fail at the
// first character, so this pass is quick), else, when allowed, the one with
// most; null when none has any. Only families shorter than nameLimit count,
// each by the face its name gives.
const CRankedFace* bestFace(const CFallbackRequest& request, std::vector<FcChar32> wanted, std::size_t nameLimit, bool mostWill)
{
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    if (wanted.empty()) {
        return nullptr;
    }
    const auto usable = [&](const CRankedFace& face) {
        return face.family.size() < nameLimit && isFaceOfItsFamily(face, request.weight, request.italic);
    };
    for (const CRankedFace& face : *request.ranked) {
        if (std::all_of(wanted.begin(), wanted.end(), [&](FcChar32 c) { return faceHas(face, c); }) && usable(face)) {
            return &face;
        }
    }
    const CRankedFace* best = nullptr;
    if (mostWill) {
        std::size_t bestCount = 0;
        for (const CRankedFace& face : *request.ranked) {
            const auto count =
                static_cast<std::size_t>(std::count_if(wanted.begin(), wanted.end(), [&](FcChar32 c) { return faceHas(face, c); }));
            if (count > bestCount && usable(face)) {
                best = &face;
                bestCount = count;
            }
        }
    }
    return best;
}

} // namespace

int GetFallbackFaceW(HDC dc, LPCWSTR text, int count, LPWSTR faceName, int faceSize)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || text == nullptr || count <= 0 || faceName == nullptr || faceSize <= 1) {
        return 0;
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    std::vector<FcChar32> wanted;
    int i = 0;
    while (i < count) {
        UChar32 c = 0;
        U16_NEXT(text, i, count, c);
        if (needsGlyph(c)) {
            wanted.push_back(static_cast<FcChar32>(c));
        }
    }
    const CRankedFace* best =
        bestFace(fallbackRequestOf(font), std::move(wanted), static_cast<std::size_t>(std::min(faceSize, LF_FACESIZE)), true);
    if (best == nullptr) {
        return 0;
    }
    const int n = static_cast<int>(best->family.size());
    std::memcpy(faceName, best->family.data(), static_cast<std::size_t>(n) * 2);
    faceName[n] = 0;
    return n;
}

std::vector<CFaceRun> GetFaceRunsW(HDC dc, LPCWSTR text, int count)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || text == nullptr || count <= 0) {
        return {};
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    // The clusters: a character with the marks, joiners, selectors and
    // skin tones after it, and what a zero width joiner joins.
    struct CCluster {
        int start;
        int end;
        bool neutral;   // spaces and invisible characters only
        bool own;       // the selected font has every character that needs a glyph
        const CRankedFace* face = nullptr;
    };
    std::vector<CCluster> clusters;
    UChar32 previous = 0;
    for (int i = 0; i < count;) {
        const int at = i;
        UChar32 c = 0;
        U16_NEXT(text, i, count, c);
        const bool joined = !clusters.empty() && (WinScript::IsMark(c) || WinScript::IsInvisible(c) || previous == 0x200D
                                                     || (c >= 0x1F3FB && c <= 0x1F3FF));
        if (!joined) {
            clusters.push_back(CCluster{at, i, true, true});
        }
        CCluster& cluster = clusters.back();
        cluster.end = i;
        if (needsGlyph(c)) {
            cluster.neutral = false;
            cluster.own = cluster.own && font.IsValid() && font.GlyphIndex(static_cast<char32_t>(c)) != 0;
        }
        previous = c;
    }
    const auto wantedOf = [&](std::size_t first, std::size_t last, std::vector<FcChar32>& wanted) {
        for (std::size_t k = first; k < last; ++k) {
            for (int i = clusters[k].start; i < clusters[k].end;) {
                UChar32 c = 0;
                U16_NEXT(text, i, count, c);
                if (needsGlyph(c)) {
                    wanted.push_back(static_cast<FcChar32>(c));
                }
            }
        }
    };
    std::optional<CFallbackRequest> request;
    const std::size_t limit = LF_FACESIZE;
    std::vector<FcChar32> wanted;
    for (std::size_t k = 0; k < clusters.size();) {
        if (clusters[k].neutral || clusters[k].own) {
            ++k;
            continue;
        }
        // The stretch of clusters the font lacks, with the spaces between them.
        std::size_t end = k + 1;
        for (std::size_t n = end; n < clusters.size() && !clusters[n].own; ++n) {
            if (!clusters[n].neutral) {
                end = n + 1;
            }
        }
        if (!request) {
            request = fallbackRequestOf(font);
        }
        wanted.clear();
        wantedOf(k, end, wanted);
        if (const CRankedFace* whole = bestFace(*request, wanted, limit, false); whole != nullptr) {
            for (std::size_t n = k; n < end; ++n) {
                clusters[n].face = whole;
            }
        } else {
            for (std::size_t n = k; n < end; ++n) {
                if (!clusters[n].neutral) {
                    wanted.clear();
                    wantedOf(n, n + 1, wanted);
                    clusters[n].face = bestFace(*request, wanted, limit, false);
                }
            }
        }
        k = end;
    }
    // Spaces take the face on both of their sides, else the selected font's.
    for (std::size_t k = 0; k < clusters.size();) {
        if (!clusters[k].neutral) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end < clusters.size() && clusters[end].neutral) {
            ++end;
        }
        const CRankedFace* before = k > 0 ? clusters[k - 1].face : nullptr;
        const CRankedFace* after = end < clusters.size() ? clusters[end].face : nullptr;
        if (before != nullptr && before == after) {
            wanted.clear();
            wantedOf(k, end, wanted);
            const bool has = std::all_of(wanted.begin(), wanted.end(), [&](FcChar32 c) { return faceHas(*before, c); });
            for (std::size_t n = k; n < end; ++n) {
                clusters[n].face = has ? before : nullptr;
            }
        }
        k = end;
    }
    std::vector<CFaceRun> runs;
    for (const CCluster& cluster : clusters) {
        const std::u16string family = cluster.face != nullptr ? cluster.face->family : std::u16string();
        if (runs.empty() || runs.back().family != family) {
            runs.push_back(CFaceRun{cluster.start, 0, family});
        }
        runs.back().length = cluster.end - runs.back().start;
    }
    return runs;
}

DWORD GetGlyphIndicesW(HDC dc, LPCWSTR text, int count, WORD* glyphs, DWORD flags)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || glyphs == nullptr || count < 0 || (text == nullptr && count > 0)) {
        return GDI_ERROR;
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    if (!font.IsValid()) {
        return GDI_ERROR;
    }
    for (int i = 0; i < count; ++i) {
        const unsigned glyph = font.CharGlyph(text[i]);
        glyphs[i] = glyph == 0 && (flags & GGI_MARK_NONEXISTING_GLYPHS) != 0 ? 0xFFFF : static_cast<WORD>(glyph);
    }
    return static_cast<DWORD>(count);
}

DWORD GetFontData(HDC dc, DWORD table, DWORD offset, LPVOID buffer, DWORD size)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return GDI_ERROR;
    }
    return WinGdi::DCFont(*d).FontData(table, offset, buffer, size);
}

int GetFontFileOfDC(HDC dc, char* path, int size, int* faceIndex)
{
    HDC__* d = WinGdi::DCOf(dc);
    std::string file;
    int index = 0;
    if (d == nullptr || path == nullptr || size <= 0 || !WinGdi::DCFont(*d).FileOf(file, index)
        || file.size() >= static_cast<std::size_t>(size)) {
        return 0;
    }
    std::copy(file.begin(), file.end(), path);
    path[file.size()] = '\0';
    if (faceIndex != nullptr) {
        *faceIndex = index;
    }
    return static_cast<int>(file.size());
}

DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD, LPVOID, const MAT2*)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || metrics == nullptr || (format & ~GGO_GLYPH_INDEX) != GGO_METRICS) {
        return GDI_ERROR;
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    if (!font.IsValid()) {
        return GDI_ERROR;
    }
    if ((format & GGO_GLYPH_INDEX) != 0) {
        font.GlyphMetrics(character, *metrics);
    } else {
        font.CharMetrics(character, *metrics);
    }
    return 1;
}

DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize, LPVOID buffer,
    const MAT2* matrix)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr) {
        return GDI_ERROR;
    }
    if ((format & GGO_GLYPH_INDEX) == 0) {
        if (character > 0xFF) {
            return GDI_ERROR;
        }
        character = WinGdi::DCFont(*d).ByteToUnicode(static_cast<BYTE>(character));
    }
    return GetGlyphOutlineW(dc, character, format, metrics, bufferSize, buffer, matrix);
}

// ----- Drawing text -------------------------------------------------------------------

namespace WinGdi {

namespace {

// The baseline direction of the escapement (turning counter-clockwise) and the
// direction down from it, in device coordinates.
struct CTextFrame {
    double angle = 0; // degrees
    QPointF along;
    QPointF down;
    QPointF origin; // the pen position of the first glyph on the baseline
};

// Where text of a width starts for the context's alignment, moving the
// current position when the alignment asks for it.
CTextFrame placeText(HDC__& dc, const CRealizedFont& font, int x, int y, int width)
{
    CTextFrame frame;
    frame.angle = font.Log().lfEscapement / 10.0;
    const double radians = frame.angle * M_PI / 180.0;
    frame.along = QPointF(std::cos(radians), -std::sin(radians));
    frame.down = QPointF(std::sin(radians), std::cos(radians));
    const UINT align = dc.state.textAlign;
    const bool updateCp = (align & TA_UPDATECP) != 0;
    const QPointF reference = updateCp ? ToDeviceF(dc, dc.state.position.x, dc.state.position.y) : ToDeviceF(dc, x, y);
    double shift = 0;
    if ((align & TA_CENTER) == TA_CENTER) {
        shift = -width / 2.0;
    } else if ((align & TA_RIGHT) != 0) {
        shift = -width;
    }
    double drop = font.Ascent();
    if ((align & TA_BASELINE) == TA_BASELINE) {
        drop = 0;
    } else if ((align & TA_BOTTOM) != 0) {
        drop = -font.Descent();
    }
    frame.origin = reference + frame.along * shift + frame.down * drop;
    if (updateCp) {
        double move = width;
        if ((align & TA_CENTER) == TA_CENTER) {
            move = 0;
        } else if ((align & TA_RIGHT) != 0) {
            move = -width;
        }
        dc.state.position.x += static_cast<LONG>(std::lround(frame.along.x() * move));
        dc.state.position.y += static_cast<LONG>(std::lround(frame.along.y() * move));
    }
    return frame;
}

// The face of a font as Qt's font database knows it, which PDF output embeds
// with a map back to the characters; kept per face, size and style.
QRawFont textLayerFont(const CRealizedFont& font)
{
    static std::map<std::tuple<std::u16string, int, int, bool>, QRawFont> fonts;
    const LOGFONTW& log = font.Log();
    const auto key = std::make_tuple(font.FaceName(), font.PixelsPerEm(), static_cast<int>(log.lfWeight),
        log.lfItalic != 0);
    const auto found = fonts.find(key);
    if (found != fonts.end()) {
        return found->second;
    }
    QFont qtFont(QString::fromStdU16String(font.FaceName()));
    qtFont.setPixelSize(std::max(1, font.PixelsPerEm()));
    qtFont.setWeight(log.lfWeight >= FW_SEMIBOLD ? QFont::Bold : QFont::Normal);
    qtFont.setItalic(log.lfItalic != 0);
    return fonts.emplace(key, QRawFont::fromFont(qtFont)).first->second;
}

// Text drawn into a PDF file is drawn from the glyph outlines like any other
// text, so PDF readers found no text in it (a printed series could not be
// searched or read back). Beneath the outlines the same characters go in as
// invisible text at the glyphs' places, which readers extract and search.
void drawTextLayer(QPainter& painter, const CRealizedFont& font, const QTransform& frame, const CPlacedGlyphs& placed)
{
    const QRawFont raw = textLayerFont(font);
    if (!raw.isValid()) {
        return;
    }
    QList<quint32> indexes;
    QList<QPointF> positions;
    double pen = 0;
    for (std::size_t i = 0; i < placed.glyphs.size(); ++i) {
        const char32_t character = font.GlyphCharacter(placed.glyphs[i]);
        const QPoint offset = i < placed.offsets.size() ? placed.offsets[i] : QPoint();
        if (character != 0) {
            const char32_t text[] = {character, 0};
            const QList<quint32> found = raw.glyphIndexesForString(QString::fromUcs4(text, 1));
            if (found.size() == 1 && found[0] != 0) {
                indexes.append(found[0]);
                positions.append(QPointF(pen + offset.x(), -offset.y()));
            }
        }
        pen += placed.advances[i];
    }
    if (indexes.isEmpty()) {
        return;
    }
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter.save();
    painter.setTransform(frame, true);
    painter.setPen(QColor(0, 0, 0, 0));
    painter.drawGlyphRun(QPointF(0, 0), run);
    painter.restore();
}

// The device pixels upright text drawn from its outlines may touch: the
// cell's ascent and descent, and half an em beside the advances.
QRect outlineRunArea(const CRealizedFont& font, QPointF origin, int width)
{
    const int reach = font.PixelsPerEm() / 2;
    return QRect(static_cast<int>(std::floor(origin.x())) - reach,
        static_cast<int>(std::floor(origin.y())) - font.Ascent(), width + 2 * reach + 2,
        font.Ascent() + font.Descent() + 2);
}

// The device pixels an upright run drawn from Qt's glyph cache may touch:
// each glyph's box in the raw font where it is drawn (its pen position and
// offset), a pixel around them where a position falls between pixels, and the opaque
// cell and the lines of an underlined or struck-out font.
QRect cachedRunArea(const HDC__& dc, const CRealizedFont& font, const QRawFont& raw, QPointF origin, int width,
    const CPlacedGlyphs& placed)
{
    QRectF area;
    double pen = 0;
    for (std::size_t i = 0; i < placed.glyphs.size(); ++i) {
        const QRectF glyph = raw.boundingRect(placed.glyphs[i]);
        if (!glyph.isEmpty()) {
            const QPoint offset = i < placed.offsets.size() ? placed.offsets[i] : QPoint();
            area |= glyph.translated(origin.x() + pen + offset.x(), origin.y() - offset.y());
        }
        pen += placed.advances[i];
    }
    const bool bars = font.Log().lfUnderline != 0 || font.Log().lfStrikeOut != 0;
    if (dc.state.bkMode == OPAQUE || bars) {
        area |= QRectF(origin.x(), origin.y() - font.Ascent(), width, font.Ascent() + font.Descent());
    }
    if (font.Log().lfUnderline != 0) {
        area |= QRectF(origin.x(), origin.y() + font.UnderlineTop(), width, font.UnderlineSize());
    }
    if (font.Log().lfStrikeOut != 0) {
        area |= QRectF(origin.x(), origin.y() + font.StrikeoutTop(), width, font.StrikeoutSize());
    }
    if (area.isEmpty()) {
        return QRect();
    }
    // Qt puts a glyph's image at its pen position's whole pixel; a position
    // between pixels may move it a pixel either way.
    const bool whole = origin.x() == std::floor(origin.x()) && origin.y() == std::floor(origin.y());
    const int margin = whole ? 0 : 1;
    return area.toAlignedRect().adjusted(-margin, -margin, margin, margin);
}

} // namespace

BOOL DrawGlyphs(HDC__& dc, int x, int y, UINT options, const RECT* rect, const CPlacedGlyphs& placed)
{
    HDC__* d = &dc;
    const CRealizedFont& font = DCFont(dc);
    int width = 0;
    for (const int advance : placed.advances) {
        width += advance;
    }
    const CTextFrame place = placeText(dc, font, x, y, width);
    const double angle = place.angle;
    const QPointF origin = place.origin;
    if (d->target == TTarget::Metafile) {
        QRect clipBox;
        if (rect != nullptr) {
            const QPoint a = ToDevice(*d, rect->left, rect->top);
            clipBox = QRect(a.x(), a.y(), rect->right - rect->left, rect->bottom - rect->top);
        }
        if (RecordMetafileText(*d, font, origin, options, clipBox, placed)) {
            return TRUE;
        }
    }

    // Batching: the cell's fill and the upright glyph run of a plain face
    // may wait in a printer's batch; everything else here flushes it first.
    CDrawScope scope(*d, false, true);
    QPainter* painter = scope.Painter();
    if (painter == nullptr) {
        return TRUE;
    }
    QRect box;
    if (rect != nullptr) {
        const QPoint a = ToDevice(*d, rect->left, rect->top);
        box = QRect(a.x(), a.y(), rect->right - rect->left, rect->bottom - rect->top);
    }
    if ((options & ETO_OPAQUE) != 0 && rect != nullptr && box.width() > 0 && box.height() > 0) {
        FillDeviceRect(*painter, box, ToQColor(d->state.bkColour));
    }
    const bool upright = angle == 0;
    const bool antialias = font.Log().lfQuality != NONANTIALIASED_QUALITY && DeviceBitsPixel(*d) > 1;
    // A printer or PDF writer keeps text as text (searchable, small), in the
    // face the layout measured, at the same glyph positions. On other
    // surfaces upright smoothed text goes the same way, through Qt's glyph
    // cache: filling each glyph's outline anew costs a sixth of a repaint. The
    // outlines serve the rest (unsmoothed, turned, slanted or stretched
    // text) and the faces Qt cannot draw as they are.
    const bool plainRun = antialias && upright && font.TextFontTransform().isIdentity();
    const QRawFont raw = IsVectorSurface(*painter) || plainRun ? font.TextFont() : QRawFont();
    // A clip that cannot cut the text is left out: each clip costs a
    // printed page a clip path and a saved state, and a repaint a clip of
    // the painter that Qt's raster engine sets up over every row of the
    // surface for each glyph run. Glyphs from Qt's glyph cache cover their
    // boxes in the raw font; other upright glyphs stay within the cell's
    // ascent and descent and within half an em beside their advances.
    const auto cuts = [&] {
        if (!upright) {
            return true;
        }
        if (plainRun && raw.isValid()) {
            // Null: nothing is drawn (blanks on a transparent background).
            const QRect area = cachedRunArea(*d, font, raw, origin, width, placed);
            return !area.isNull() && !box.contains(area);
        }
        return !placed.offsets.empty() || !box.contains(outlineRunArea(font, origin, width));
    };
    if ((options & ETO_CLIPPED) != 0 && rect != nullptr && cuts()) {
        FlushVectorBatch();
        painter->setClipRect(box, Qt::IntersectClip);
        d->clipTouched = true;
    }
    if (placed.glyphs.empty()) {
        return TRUE;
    }
    // The text's own frame: x along the baseline from the origin, y down.
    QTransform frame;
    frame.translate(origin.x(), origin.y());
    frame.rotate(-angle);
    if (d->state.bkMode == OPAQUE) {
        const QRectF cell(0, -font.Ascent(), width, font.Ascent() + font.Descent());
        if (upright) {
            FillDeviceRect(*painter, frame.mapRect(cell).toRect(), ToQColor(d->state.bkColour));
        } else {
            FlushVectorBatch();
            QPainterPath path;
            path.addRect(cell);
            painter->fillPath(frame.map(path), ToQColor(d->state.bkColour));
        }
    }
    const QColor colour = ToQColor(d->state.textColour);
    // Made only on the outline road: a path's fill rule costs it an
    // allocation on every text drawn.
    QPainterPath glyphs;
    if (raw.isValid()) {
        const QTransform scale = font.TextFontTransform();
        const QTransform unscale = scale.inverted();
        QList<quint32> indexes;
        QList<QPointF> positions;
        indexes.reserve(static_cast<qsizetype>(placed.glyphs.size()));
        positions.reserve(static_cast<qsizetype>(placed.glyphs.size()));
        double pen = 0;
        for (std::size_t i = 0; i < placed.glyphs.size(); ++i) {
            const QPoint offset = i < placed.offsets.size() ? placed.offsets[i] : QPoint();
            indexes.append(placed.glyphs[i]);
            positions.append(unscale.map(QPointF(pen + offset.x(), -offset.y())));
            pen += placed.advances[i];
        }
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        if (scale.isIdentity() && upright) {
            // Only moved: no state to keep aside. On a printer the runs of
            // one face and colour in a row, each character of a barcode's
            // digits on its own filled cell, go out as one.
            if (!BatchVectorGlyphs(*painter, origin, run, colour)) {
                painter->setPen(colour);
                painter->drawGlyphRun(origin, run);
            }
        } else {
            FlushVectorBatch();
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing, true);
            painter->setPen(colour);
            painter->setWorldTransform(scale * frame, true);
            painter->drawGlyphRun(QPointF(0, 0), run);
            painter->restore();
        }
    } else {
        glyphs.setFillRule(Qt::WindingFill);
        double pen = 0;
        for (std::size_t i = 0; i < placed.glyphs.size(); ++i) {
            // An offset moves one glyph off its pen position (y upwards).
            const QPoint offset = i < placed.offsets.size() ? placed.offsets[i] : QPoint();
            glyphs.addPath(font.GlyphPath(placed.glyphs[i]).translated(pen + offset.x(), -offset.y()));
            pen += placed.advances[i];
        }
    }
    QPainterPath bars;
    if (font.Log().lfUnderline != 0) {
        bars.addRect(QRectF(0, font.UnderlineTop(), width, font.UnderlineSize()));
    }
    if (font.Log().lfStrikeOut != 0) {
        bars.addRect(QRectF(0, font.StrikeoutTop(), width, font.StrikeoutSize()));
    }
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The painter tells its engine of every hint set, changed or not. The
    // hint only rules the outlines and turned bars filled below (each drawing
    // starts without it): set for a run drawn from the glyph cache alone, it
    // was set and taken back again for every digit of an identifier.
    const bool filled = !glyphs.isEmpty() || (!bars.isEmpty() && !upright);
    if (filled && painter->testRenderHint(QPainter::Antialiasing) != antialias) {
        painter->setRenderHint(QPainter::Antialiasing, antialias);
    }
    if (!glyphs.isEmpty()) {
        FlushVectorBatch();
        painter->fillPath(frame.map(glyphs), colour);
        // Outlines in a PDF (a face Qt cannot draw as measured) still carry
        // the characters, as invisible text beneath them.
        if (IsVectorSurface(*painter)) {
            drawTextLayer(*painter, font, frame, placed);
        }
    }
    if (!bars.isEmpty()) {
        if (upright) {
            if (painter->testRenderHint(QPainter::Antialiasing)) {
                painter->setRenderHint(QPainter::Antialiasing, false);
            }
            for (const QPolygonF& bar : bars.toFillPolygons()) {
                FillDeviceRect(*painter, frame.mapRect(bar.boundingRect()).toRect(), colour);
            }
        } else {
            FlushVectorBatch();
            painter->fillPath(frame.map(bars), colour);
        }
    }
    return TRUE;
}

} // namespace WinGdi

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx)
{
    HDC__* d = WinGdi::DCOf(dc);
    if (d == nullptr || (text == nullptr && count > 0)) {
        return FALSE;
    }
    const WinGdi::CRealizedFont& font = WinGdi::DCFont(*d);
    WinGdi::CPlacedGlyphs placed;
    if (font.IsValid()) {
        CShapedText shaped = shape(font, text, static_cast<int>(count), dx, (options & ETO_GLYPH_INDEX) != 0);
        placed.glyphs = std::move(shaped.glyphs);
        placed.advances = std::move(shaped.advances);
    }
    return WinGdi::DrawGlyphs(*d, x, y, options, rect, placed);
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count)
{
    if (count < 0) {
        return FALSE;
    }
    return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

