// The entry point of the word-check module (velmora_speller.so): Hunspell is
// loaded when the first dictionary opens, not at start, where nothing needs
// it. The module sits beside the program; in the build tree it is also found
// where it was built. Not for use outside platform/morph.
#pragma once

#include <string>
#include <vector>

namespace Morphology {

// One dictionary's word checks in its own 8-bit encoding.
class CSpeller {
public:
    virtual ~CSpeller() = default;
    // The name of the affix file's SET line ("UTF-8", "ISO8859-1", ...).
    virtual std::string GetEncoding() const = 0;
    virtual bool Spell(const std::string& word) const = 0;
    // The word characters the affix file declares (WORDCHARS).
    virtual std::vector<char16_t> GetWordCharacters() const = 0;
};

} // namespace Morphology

extern "C" {
// A new speller over the affix file and word list, which the caller deletes
// (through its virtual destructor, whose code is the module's).
Morphology::CSpeller* VelmoraSpellerCreate(const char* affPath, const char* dicPath);
}

// The module's file name, and the name of its entry point.
#define VELMORA_SPELLER_MODULE "velmora_speller.so"
#define VELMORA_SPELLER_CREATE "VelmoraSpellerCreate"
