// The list of installed font families (EnumFontFamiliesExW): fontconfig gives
// the faces, FreeType reads what Windows would report of each face from its
// own tables (the family name of the Windows platform, the OS/2 ranges, a
// symbol character map). What a face file says is read once and kept while
// the file stays the same.
#include "GdiPrivate.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <fontconfig/fontconfig.h>

#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// What the enumeration reports of one face.
struct CFaceInfo {
    std::u16string family;
    std::u16string fullName;
    std::u16string style;
    FONTSIGNATURE signature{};
    bool symbol = false;
    bool scalable = false;
    bool fixedPitch = false;
    int weight = FW_NORMAL;
    bool italic = false;
    unsigned emSize = 0;
};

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

// Reads a scalable face; false when FreeType cannot open it.
bool readFace(const char* file, int index, CFaceInfo& info)
{
    FT_Face face = nullptr;
    if (WinGdi::FreeTypeLibrary() == nullptr || FT_New_Face(WinGdi::FreeTypeLibrary(), file, index, &face) != 0) {
        return false;
    }
    info.scalable = FT_IS_SCALABLE(face);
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
        if (!readFace(path, index, cached.info)) {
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

// The installed families, each with its face closest to regular, ordered by name.
std::vector<CFamily> installedFamilies()
{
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
        | (face.scalable ? TMPF_VECTOR | TMPF_TRUETYPE : 0));
    tm.ntmFlags = (face.italic ? NTM_ITALIC : 0) | (face.weight >= FW_BOLD ? NTM_BOLD : 0)
        | (!face.italic && face.weight < FW_BOLD ? NTM_REGULAR : 0);
    tm.ntmSizeEM = face.emSize;
    metrics.ntmFontSig = face.signature;
}

} // namespace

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
