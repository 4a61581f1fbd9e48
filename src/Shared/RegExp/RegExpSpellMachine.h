#pragma once
// The machine of a dictionary reference: a word machine of the morphology
// component, run as a nested machine of a pattern.
//
// The spell machine holds the morphology engine of its thread for its
// lifetime (MorphologyHolder.h) and must be destroyed in the thread that
// made it. Errors of the morphology component (a dictionary that cannot be
// opened) pass through unchanged.
#include "Shared/RegExp/MorphologyHolder.h"
#include "morph/Morphology.h"

// The word list of the installed Hunspell dictionary that a pattern's
// dictionary reference names ("en_US" is /usr/share/hunspell/en_US.dic). A
// name that is no plain file name (empty, with a slash or a backslash, or
// starting with a dot) or that no installed dictionary has raises
// ERR_REGEXP_UNKNOWN_DICTIONARY with the name, so that a pattern cannot reach
// a file elsewhere.
KV::CUnicodeString FindRegExpDictionary(const KV::CUnicodeString& name);

// The language the pattern engine hands to a word machine: the dictionary as
// it stands, with no characters of its own.
class CRegExpContextLanguage : public Morphology::IContextLanguage {
public:
    // dictionary must not be null.
    explicit CRegExpContextLanguage(Morphology::IDictionary* dictionary);

    Morphology::IDictionary* GetDictionary() const override { return dictionary.Ptr(); }
    const KV::CUnicodeSet& GetCharacters() const override { return characters; }
    bool CheckWord(const KV::CUnicodeString& text) const override { return dictionary->CheckWord(text); }
    int GetOptions() const override { return 0; }

private:
    KV::CPtr<Morphology::IDictionary> dictionary;
    KV::CUnicodeSet characters; // stays empty
};

class CRegExpSpellMachine : public Morphology::IMachine {
public:
    // Opens the dictionary at path through the thread's engine and asks the
    // engine's factory for a word machine at the script position; with
    // admitUnknown, the unknown symbol may stand for a letter of a word. An
    // empty path, or one where no file is, raises
    // ERR_REGEXP_UNKNOWN_DICTIONARY with the path.
    CRegExpSpellMachine(const KV::CUnicodeString& path, int scriptPosition, bool admitUnknown);

    KV::CPtr<Morphology::IMachineState> CreateState(Morphology::IMachineState* parent) override;
    bool IsPlain() const override;
    void GetAlphabet(Morphology::TAlphabets& sets) const override;

private:
    Morphology::IMachine& wordMachineRef() const;

    // Destroyed from the last up: the word machine, the language, then the lock.
    CMorphologyHolder holder;
    KV::CPtr<CRegExpContextLanguage> context;
    KV::CPtr<Morphology::IMachine> wordMachine;
};
