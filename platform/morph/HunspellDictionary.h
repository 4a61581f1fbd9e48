#pragma once
// A Hunspell dictionary as the morphology component's dictionary object.
// Not for use outside platform/morph.
#include "Morphology.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct UConverter;

namespace Morphology {

class CSpeller;

// Converts between UTF-16 and a dictionary's 8-bit encoding.
class CDictionaryCodec {
public:
    // encoding is the name of the affix file's SET line ("UTF-8", "ISO8859-1", ...).
    explicit CDictionaryCodec(const std::string& encoding);
    ~CDictionaryCodec();
    CDictionaryCodec(const CDictionaryCodec&) = delete;
    CDictionaryCodec& operator=(const CDictionaryCodec&) = delete;

    KV::CUnicodeString Decode(std::string_view bytes) const;
    // The text in the encoding, or nothing when a character has no encoding.
    std::optional<std::string> Encode(const KV::CUnicodeString& text) const;

private:
    UConverter* converter = nullptr; // null for UTF-8
};

class CHunspellDictionary : public IDictionary {
public:
    // Opens the word list at dicPath with the affix file beside it; a missing
    // file raises CFileException (FE_NotFound) naming it.
    explicit CHunspellDictionary(const KV::CUnicodeString& dicPath);
    ~CHunspellDictionary() override;

    const KV::CUnicodeSet& GetAlphabet() const override { return alphabet; }
    bool CheckWord(const KV::CUnicodeString& text) const override;

private:
    void collectAlphabet(const std::string& dicPath, const std::string& affPath);
    void addCharacters(std::string_view bytes);

    std::unique_ptr<CSpeller> speller;
    std::unique_ptr<CDictionaryCodec> codec;
    KV::CUnicodeSet alphabet;
};

} // namespace Morphology
