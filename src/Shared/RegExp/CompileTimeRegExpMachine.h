#pragma once
// Compiling a term tree into a machine, and compacting the machine.
//
// The compile-time machine is a position automaton: one state per character
// set occurrence and per dictionary occurrence, plus the start state 0.
// Bounded loops are unrolled, so every copy of their child has states of its
// own. Characters outside the alphabet of their script position enter no
// state, so the caller's alphabets decide which characters a machine knows
// (the result of CollectAlphabet on the same tree is the natural choice: it
// holds every character an excluding set such as "any character" reads, so a
// machine compiled over it accepts what one over every character accepts).
#include "Shared/RegExp/RegExpMachine.h"

#include <unordered_map>

class CCompileTimeRegExpMachine : public CRegExpMachine<RegExpMaxStates, int> {
public:
    // Compiles the tree at root (not null) at the script position. More than
    // RegExpMaxStates states raise "ERR_REGEXP_EXPRESSION_TOO_COMPLEX". The
    // alphabets are only read during construction.
    CCompileTimeRegExpMachine(CRegExpTerm* root, int scriptPosition, const TRegExpAlphabets& alphabets,
        bool admitUnknown);

    int GetStateCount() const { return stateCount; }

    // The terms' Build calls these while the machine is being compiled.

    // The number of a new state.
    int NewState();
    // Adds state to the follow rows of every state in from.
    void AddFollower(const TRegExpStateSet& from, int state);
    // Adds the states of followers to the follow rows of every state in from.
    void AddFollowers(const TRegExpStateSet& from, const TRegExpStateSet& followers);
    // Lets every code of codes enter state at the script position.
    void AddEntries(int scriptPosition, const KV::CUnicodeSet& codes, int state);
    void AddNestedMachine(const KV::CPtr<IMachine>& machine, int state);

private:
    // The index of the mask with these states, appended when new.
    int findOrAddMask(const TRegExpStateSet& states);

    int stateCount = 0;
    // Mask indexes by a hash of their states, so that finding a mask does not
    // compare every mask.
    std::unordered_multimap<std::size_t, int> maskIndex;
};

// The smallest machine that holds the compiled one: 64, 256 or 1024 bits of
// state set by the state count, unsigned char, unsigned short or int mask
// indexes by the mask count. For 1024 bits and int indexes, the compiled
// machine itself. machine must not be null.
KV::CPtr<IMachine> CompactRegExpMachine(CCompileTimeRegExpMachine* machine);
