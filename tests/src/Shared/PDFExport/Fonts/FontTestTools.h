#pragma once
// Installed faces that the font tests need, found through fontconfig (never by
// path), and what FreeType reads of them independently of the GDI layer.
#include <fontconfig/fontconfig.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <map>
#include <string>
#include <vector>

namespace FontTestTools {

// The file and index of the face fontconfig matches for a family and slant.
struct CFaceFile {
    std::string file;
    int index = 0;
    std::string family; // the matched face's first family name
};

inline CFaceFile MatchFace(const std::string& family, int slant)
{
    CFaceFile result;
    FcInit();
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_SLANT, slant);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult status = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &status)) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch) {
            result.file = reinterpret_cast<const char*>(value);
        }
        if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch) {
            result.family = reinterpret_cast<const char*>(value);
        }
        FcPatternGetInteger(match, FC_INDEX, 0, &result.index);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return result;
}

// The post table's italic angle of a face, in degrees, read with FreeType.
inline double PostItalicAngle(const CFaceFile& face)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face ft = nullptr;
    double angle = 0;
    if (FT_New_Face(library, face.file.c_str(), face.index, &ft) == 0) {
        if (const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(ft, FT_SFNT_POST))) {
            angle = static_cast<double>(static_cast<FT_Long>(post->italicAngle)) / 65536.0;
        }
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(library);
    return angle;
}

// Scalable families whose faces are all upright and that have "m", by name.
inline std::vector<std::string> FamiliesWithoutItalic()
{
    FcInit();
    FcPattern* all = FcPatternCreate();
    FcPatternAddBool(all, FC_SCALABLE, FcTrue);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_SLANT, FC_CHARSET, static_cast<char*>(nullptr));
    FcFontSet* set = FcFontList(nullptr, all, objects);
    std::map<std::string, bool> upright; // family to "every face upright and with m"
    for (int i = 0; set != nullptr && i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        int slant = FC_SLANT_ROMAN;
        FcCharSet* characters = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) {
            continue;
        }
        FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
        const bool hasM = FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &characters) == FcResultMatch
            && FcCharSetHasChar(characters, 'm');
        const std::string name = reinterpret_cast<const char*>(family);
        const bool good = slant == FC_SLANT_ROMAN && hasM;
        const auto found = upright.find(name);
        upright[name] = found == upright.end() ? good : found->second && good;
    }
    if (set != nullptr) {
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(all);
    std::vector<std::string> families;
    for (const auto& [name, good] : upright) {
        if (good) {
            families.push_back(name);
        }
    }
    return families;
}

} // namespace FontTestTools
