// What the font enumeration reports of one face, and the two ways of reading
// it: the face's own tables read directly (a few small reads, no face opened)
// and FreeType, which reads what the direct way leaves to it. Private to the
// library and its tests.
#pragma once

#include "win/WinGdi.h"

#include <string>
#include <utility>
#include <vector>

namespace WinGdi {

struct CFaceInfo {
    std::u16string family;
    std::u16string fullName;
    std::u16string style;
    FONTSIGNATURE signature{};
    bool symbol = false;
    bool scalable = false;
    bool trueTypeOutlines = false; // 'glyf' outlines (not CFF, not Type 1)
    bool fixedPitch = false;
    int weight = FW_NORMAL;
    bool italic = false;
    unsigned emSize = 0;
};

// Opens the face with FreeType; false when FreeType cannot open it.
bool ReadFaceWithFreeType(const char* file, int index, CFaceInfo& info);

enum class TFaceTables {
    Read,    // info holds what FreeType would report
    Unknown, // a file this reader leaves to FreeType (not a plain TrueType or OpenType face)
};
// Reads the face's tables (name, OS/2, head, post, cmap) directly.
TFaceTables ReadFaceTables(const char* file, int index, CFaceInfo& info);

// The scalable faces fontconfig knows: file and index.
std::vector<std::pair<std::string, int>> ScalableFaceFiles();

} // namespace WinGdi
