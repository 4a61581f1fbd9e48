#pragma once
// The morphology component: dictionaries of words and machines that read them.
//
// The engine is created by the object name "Morphology.Engine" through the
// foundation library's factory; RegisterEngineClass makes that name known
// (the program's start-up and every test that creates the engine call it).
// An engine, its dictionaries and its machines belong to the thread that
// created the engine and are never shared with another thread.
//
// A dictionary is a Hunspell dictionary: its path names the word list
// (".dic"), and the affix file lies beside it under the same name with the
// extension ".aff".
#include "Machine.h"

namespace Morphology {

// What a word machine admits (the mode given to the factory).
enum TWordMachineMode {
    WMM_Words = 1,          // the words of the dictionary
    WMM_UnknownSymbol = 2,  // besides, the unknown symbol stands for any one letter
};

// The most code units a word can have (Hunspell's own limit).
constexpr int MaxWordLength = 100;

class IDictionary : public virtual KV::IObject {
public:
    // The characters that the dictionary's words are made of, in both cases.
    virtual const KV::CUnicodeSet& GetAlphabet() const = 0;
    // Whether the text is a word of the dictionary.
    virtual bool CheckWord(const KV::CUnicodeString& text) const = 0;
};

// The language a word machine reads in: the dictionary and what the caller
// adds to it. The caller implements it.
class IContextLanguage : public virtual KV::IObject {
public:
    virtual IDictionary* GetDictionary() const = 0;
    // Characters that words may hold beyond the dictionary's alphabet.
    virtual const KV::CUnicodeSet& GetCharacters() const = 0;
    // Whether the text is a word of the language.
    virtual bool CheckWord(const KV::CUnicodeString& text) const = 0;
    // Options of the language; none is defined yet (0).
    virtual int GetOptions() const = 0;
};

class IWordMachineFactory : public virtual KV::IObject {
public:
    // A machine that reads one word of the language at the script position.
    // mode holds TWordMachineMode bits.
    virtual KV::CPtr<IMachine> CreateWordMachine(IContextLanguage* language, int scriptPosition, int mode) = 0;
};

class IEngine : public virtual KV::IObject {
public:
    // Opens the dictionary whose word list the zero-terminated path names; a
    // dictionary opened before is returned again. A missing file raises
    // CFileException.
    virtual KV::CPtr<IDictionary> OpenDictionary(const char16_t* path) = 0;
    virtual KV::CPtr<IWordMachineFactory> GetFactory() = 0;
};

// Registers the Hunspell engine under the object name "Morphology.Engine".
void RegisterEngineClass();

} // namespace Morphology
