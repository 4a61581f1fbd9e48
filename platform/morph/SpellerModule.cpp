// The word-check module (SpellerModule.h): a Hunspell object per dictionary.
#include "SpellerModule.h"

#include <hunspell/hunspell.hxx>

namespace {

class CHunspellSpeller : public Morphology::CSpeller {
public:
    CHunspellSpeller(const char* affPath, const char* dicPath) : speller(affPath, dicPath) {}

    std::string GetEncoding() const override { return speller.get_dic_encoding(); }
    bool Spell(const std::string& word) const override { return speller.spell(word); }
    std::vector<char16_t> GetWordCharacters() const override
    {
        std::vector<char16_t> characters;
        for (const w_char& ch : speller.get_wordchars_utf16()) {
            characters.push_back(static_cast<char16_t>((ch.h << 8) | ch.l));
        }
        return characters;
    }

private:
    // Hunspell's checks are not const, though they change nothing a caller sees.
    mutable Hunspell speller;
};

} // namespace

extern "C" __attribute__((visibility("default"))) Morphology::CSpeller* VelmoraSpellerCreate(
    const char* affPath, const char* dicPath)
{
    return new CHunspellSpeller(affPath, dicPath);
}
