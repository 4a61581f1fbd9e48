// Word machines and their states.
#include "WordMachine.h"

#include "lang/UnicodeSymbols.h"

namespace Morphology {

namespace {

// An unknown symbol may stand for this many letters of a word at most: each
// one multiplies the dictionary look-ups by the size of the alphabet.
constexpr int MaxUnknownsInWord = 2;

class CWordState : public IMachineState {
public:
    CWordState(CWordMachine* machine, IMachineState* parent, const KV::CUnicodeString& word)
        : machine(machine), parent(parent), word(word)
    {
    }

    void Step(const char16_t* characters, int scriptPosition, IStateCollector& collector) override
    {
        if (scriptPosition == machine->GetScriptPosition() && word.Length() < MaxWordLength) {
            for (const char16_t* ch = characters; *ch != 0; ++ch) {
                if (machine->Admits(*ch)) {
                    collector.AddState(KV::CPtr<IMachineState>(new CWordState(machine.Ptr(), parent.Ptr(), word + *ch)));
                }
            }
        }
        // The word may end before this position: the enclosing machine reads it.
        if (!parent.IsNull() && isWord()) {
            parent->Step(characters, scriptPosition, collector);
        }
    }

    bool IsFinal() const override { return isWord() && (parent.IsNull() || parent->IsFinal()); }
    IMachine* GetMachine() const override { return machine.Ptr(); }

    bool TryMerge(IMachineState* other) override { return Compare(other) == 0; }

    // States of other machines are ordered by their machines; a word machine's
    // states by parent, then by the text read.
    int Compare(const IMachineState* other) const override
    {
        const auto* state = dynamic_cast<const CWordState*>(other);
        if (state == nullptr || state->machine != machine) {
            return GetMachine() < other->GetMachine() ? -1 : 1;
        }
        if (parent != state->parent) {
            return parent.Ptr() < state->parent.Ptr() ? -1 : 1;
        }
        const int order = word.Cmp(state->word);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }

    void GetWord(KV::CUnicodeString& text) const override { text = word; }

private:
    bool isWord() const
    {
        if (known < 0) {
            known = machine->IsWord(word) ? 1 : 0;
        }
        return known == 1;
    }

    KV::CPtr<CWordMachine> machine;
    KV::CPtr<IMachineState> parent;
    KV::CUnicodeString word;
    mutable int known = -1; // whether word is a word, once asked
};

} // namespace

CWordMachine::CWordMachine(IContextLanguage* language, int scriptPosition, int mode)
    : language(language), scriptPosition(scriptPosition), mode(mode), unknownSymbol(Unicode::GetSymbol("UNKNOWN"))
{
    KV_ASSERT(language != nullptr && language->GetDictionary() != nullptr);
    KV_ASSERT(scriptPosition >= 0 && scriptPosition <= 2);
    letters = language->GetDictionary()->GetAlphabet() | language->GetCharacters();
    alphabet = letters;
    if ((mode & WMM_UnknownSymbol) != 0) {
        alphabet.Include(unknownSymbol);
    }
}

KV::CPtr<IMachineState> CWordMachine::CreateState(IMachineState* parent)
{
    return KV::CPtr<IMachineState>(new CWordState(this, parent, KV::CUnicodeString()));
}

void CWordMachine::GetAlphabet(TAlphabets& sets) const
{
    for (KV::CUnicodeSet& set : sets) {
        set.Empty();
    }
    sets[static_cast<std::size_t>(scriptPosition)] = alphabet;
}

bool CWordMachine::IsWord(const KV::CUnicodeString& text) const
{
    if (text.IsEmpty()) {
        return false;
    }
    if ((mode & WMM_UnknownSymbol) == 0 || text.Find(unknownSymbol) < 0) {
        return language->CheckWord(text);
    }
    KV::CUnicodeString candidate = text;
    return isWordWithUnknowns(candidate, 0, 0);
}

// Tries every letter for each unknown symbol from position from on.
bool CWordMachine::isWordWithUnknowns(KV::CUnicodeString& text, int from, int unknowns) const
{
    const int at = text.Find(unknownSymbol, from);
    if (at < 0) {
        return language->CheckWord(text);
    }
    if (unknowns == MaxUnknownsInWord) {
        return false;
    }
    for (int ch = letters.FindNext(-1); ch >= 0; ch = letters.FindNext(ch)) {
        text.SetAt(at, static_cast<char16_t>(ch));
        if (isWordWithUnknowns(text, at + 1, unknowns + 1)) {
            text.SetAt(at, unknownSymbol);
            return true;
        }
    }
    text.SetAt(at, unknownSymbol);
    return false;
}

KV::CPtr<IMachine> CWordMachineFactory::CreateWordMachine(IContextLanguage* language, int scriptPosition, int mode)
{
    return KV::CPtr<IMachine>(new CWordMachine(language, scriptPosition, mode));
}

} // namespace Morphology
