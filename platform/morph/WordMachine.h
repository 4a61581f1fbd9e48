#pragma once
// Word machines: read one word of a context language, character by
// character. Not for use outside platform/morph.
//
// A state holds the text read so far. It goes on with every character of the
// machine's alphabet until the text reaches the longest word length, and it
// ends its word wherever the text read is a word of the language; there the
// parent (the enclosing machine's state) reads the same position. The
// dictionary has no index of word beginnings, so a state does not know
// whether a longer word can still follow; the length limit ends it.
#include "Morphology.h"

namespace Morphology {

class CWordMachine : public IMachine {
public:
    // Takes a reference to language; mode holds TWordMachineMode bits.
    CWordMachine(IContextLanguage* language, int scriptPosition, int mode);

    KV::CPtr<IMachineState> CreateState(IMachineState* parent) override;
    bool IsPlain() const override { return true; }
    void GetAlphabet(TAlphabets& sets) const override;

    int GetScriptPosition() const { return scriptPosition; }
    bool Admits(char16_t ch) const { return alphabet.Has(ch); }
    // Whether the text is a word; with the unknown symbol admitted, each
    // unknown symbol (at most two) may stand for any letter of the alphabet.
    bool IsWord(const KV::CUnicodeString& text) const;

private:
    bool isWordWithUnknowns(KV::CUnicodeString& text, int from, int unknowns) const;

    KV::CPtr<IContextLanguage> language;
    int scriptPosition;
    int mode;
    char16_t unknownSymbol;
    KV::CUnicodeSet alphabet; // the dictionary's and the language's characters
    KV::CUnicodeSet letters;  // what an unknown symbol may stand for
};

class CWordMachineFactory : public IWordMachineFactory {
public:
    KV::CPtr<IMachine> CreateWordMachine(IContextLanguage* language, int scriptPosition, int mode) override;
};

} // namespace Morphology
