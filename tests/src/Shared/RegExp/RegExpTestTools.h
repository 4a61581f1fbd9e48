#pragma once
// Parsing patterns and running machines over texts, for the pattern engine's
// tests and benchmark. The engine itself runs no machine: a run is its
// caller's loop.

#include "Shared/RegExp/CompileTimeRegExpMachine.h"
#include "Shared/RegExp/QuorixRegExpParser.h"

#include <memory>
#include <string>
#include <vector>

namespace RegExpTest {

// One position of a text: its alternative readings and its script position.
struct CPosition {
    std::u16string characters;
    int scriptPosition = RSP_Normal;
};

// Collects successor states, merging each into an earlier one where it can.
class CMergingCollector : public Morphology::IStateCollector {
public:
    void AddState(const KV::CPtr<IMachineState>& state) override
    {
        for (KV::CPtr<IMachineState>& held : states) {
            if (held->TryMerge(state.Ptr())) {
                return;
            }
        }
        states.push_back(state);
    }

    std::vector<KV::CPtr<IMachineState>> states;
};

// Whether some state of a run is final.
inline bool AnyFinal(const std::vector<KV::CPtr<IMachineState>>& states)
{
    for (const KV::CPtr<IMachineState>& state : states) {
        if (state->IsFinal()) {
            return true;
        }
    }
    return false;
}

// Whether the machine accepts the whole text, read position by position.
inline bool Accepts(IMachine& machine, const std::vector<CPosition>& text)
{
    std::vector<KV::CPtr<IMachineState>> current{machine.CreateState(nullptr)};
    for (const CPosition& position : text) {
        CMergingCollector next;
        for (const KV::CPtr<IMachineState>& state : current) {
            state->Step(position.characters.c_str(), position.scriptPosition, next);
        }
        current.swap(next.states);
        if (current.empty()) {
            return false;
        }
    }
    return AnyFinal(current);
}

// The same for a plain text: one character a position, all at one script
// position. The two collections are reused from position to position.
inline bool Accepts(IMachine& machine, std::u16string_view text, int scriptPosition = RSP_Normal)
{
    CMergingCollector current;
    CMergingCollector next;
    current.states.push_back(machine.CreateState(nullptr));
    char16_t position[2] = {0, 0};
    for (char16_t ch : text) {
        position[0] = ch;
        next.states.clear();
        for (const KV::CPtr<IMachineState>& state : current.states) {
            state->Step(position, scriptPosition, next);
        }
        current.states.swap(next.states);
        if (current.states.empty()) {
            return false;
        }
    }
    return AnyFinal(current.states);
}

// Parses a Quorix pattern; throws what the parser throws.
inline std::unique_ptr<CRegExpTerm> ParseQuorix(const KV::CUnicodeString& pattern,
    IRegExpCompilerCallback* callback = nullptr)
{
    return CQuorixRegExpParser(pattern, callback).Parse();
}

// The characters every term of the tree names, per script position.
inline std::unique_ptr<TRegExpAlphabets> CollectedAlphabets(const CRegExpTerm& root)
{
    auto alphabets = std::make_unique<TRegExpAlphabets>();
    root.CollectAlphabet(RSP_Normal, *alphabets);
    return alphabets;
}

// Every code at every script position.
inline std::unique_ptr<TRegExpAlphabets> FullAlphabets()
{
    auto alphabets = std::make_unique<TRegExpAlphabets>();
    for (KV::CUnicodeSet& set : *alphabets) {
        set.Complement();
    }
    return alphabets;
}

// Compiles a tree over the alphabets (collected from the tree when null) and
// compacts the result.
inline KV::CPtr<IMachine> Compile(CRegExpTerm& root, const TRegExpAlphabets* alphabets = nullptr,
    bool admitUnknown = false)
{
    std::unique_ptr<TRegExpAlphabets> collected;
    if (alphabets == nullptr) {
        collected = CollectedAlphabets(root);
        alphabets = collected.get();
    }
    KV::CPtr<CCompileTimeRegExpMachine> machine(
        new CCompileTimeRegExpMachine(&root, RSP_Normal, *alphabets, admitUnknown));
    return CompactRegExpMachine(machine.Ptr());
}

} // namespace RegExpTest
