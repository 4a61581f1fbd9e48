#pragma once
// Compact pattern machines: a compiled pattern run as a set-of-states
// automaton.
//
// A machine holds, for N states (N = 64, 256 or 1024 bits of a state set):
// - the follow table: row a holds the states that may come after state a;
// - the masks: distinct sets of states that characters may enter (mask 0 is
//   the empty set), and per script position a table from character code to
//   mask index of type T (unsigned char, unsigned short or int); codes at or
//   beyond a table's length enter no state;
// - the final set: the states in which the whole pattern may end;
// - the nested machines: {machine, state} for every dictionary occurrence.
//
// A run state holds a set of current states (the start state is {0}). A step
// reads one text position: the candidates are the followers of the current
// states; the position's characters keep those their masks enter; nested
// machines start at the candidates that are their states; and a state with
// a parent that has read a word its machine may end with hands the position
// on to the parent. Characters are compared by exact code. The compile-time machine (1024 bits, int) is
// compacted into the smallest instance that holds it
// (CompileTimeRegExpMachine.h).
//
// Machines are immutable once made and shared by reference count. A state
// holds its machine by a plain pointer: the machine must outlive its states.
#include "Shared/RegExp/RegExpTerm.h"

class CRegExpMachineBase : public IMachine {
public:
    struct CNestedMachine {
        KV::CPtr<IMachine> machine;
        int state;
    };

    bool IsPlain() const override { return nestedMachines.IsEmpty(); }
    const KV::CArray<CNestedMachine>& GetNestedMachines() const { return nestedMachines; }

protected:
    // Fills sets with the alphabets of the nested machines (after emptying them).
    void getNestedAlphabets(TRegExpAlphabets& sets) const;

    KV::CArray<CNestedMachine> nestedMachines;
};

template <int N, class T>
class CRegExpMachine : public CRegExpMachineBase {
public:
    using TSet = KV::CBitSet<N>;
    using TIndex = T;

    // Copies the compile-time machine into this width; a null source, a state
    // beyond N or a mask index beyond T is an internal error.
    explicit CRegExpMachine(const CRegExpMachine<RegExpMaxStates, int>* source);

    KV::CPtr<IMachineState> CreateState(IMachineState* parent) override;
    void GetAlphabet(TRegExpAlphabets& sets) const override;

    const TSet& GetFollowers(int state) const { return follow[state]; }
    const TSet& GetFinalSet() const { return finalSet; }
    int GetMaskCount() const { return masks.Size(); }
    // The union of the masks of the listed characters (0-terminated) at the
    // script position.
    TSet GetMask(const char16_t* characters, int scriptPosition) const;

protected:
    CRegExpMachine() = default;

    template <int, class>
    friend class CRegExpMachine;

    KV::CArray<TSet> follow;
    KV::CArray<TSet> masks;
    KV::CArray<T> tables[3];
    TSet finalSet;
};

// One state set of a run of a CRegExpMachine<N, T>.
template <int N, class T>
class CRegExpMachineState : public IMachineState {
public:
    using TSet = typename CRegExpMachine<N, T>::TSet;

    CRegExpMachineState(const CRegExpMachine<N, T>* machine, const TSet& states, IMachineState* parent);

    const TSet& GetStates() const { return states; }
    IMachineState* GetParent() const { return parent.Ptr(); }

    void Step(const char16_t* characters, int scriptPosition, Morphology::IStateCollector& collector) override;
    bool IsFinal() const override;
    IMachine* GetMachine() const override;
    // Unites the sets when other is a state of the same machine with the same parent.
    bool TryMerge(IMachineState* other) override;
    // By parent (object identity), then the sets byte by byte from the lowest;
    // states of other machines are ordered by their machines.
    int Compare(const IMachineState* other) const override;
    // A pattern state has no word of its own.
    void GetWord(KV::CUnicodeString&) const override {}

private:
    const CRegExpMachineState* sameMachineState(const IMachineState* other) const;
    bool hasReadWord() const;

    TSet states;
    const CRegExpMachine<N, T>* machine;
    KV::CPtr<IMachineState> parent;
};

// The instances a compaction chooses from; their code is in RegExpMachine.cpp.
extern template class CRegExpMachine<64, unsigned char>;
extern template class CRegExpMachineState<64, unsigned char>;
extern template class CRegExpMachine<64, unsigned short>;
extern template class CRegExpMachineState<64, unsigned short>;
extern template class CRegExpMachine<64, int>;
extern template class CRegExpMachineState<64, int>;
extern template class CRegExpMachine<256, unsigned char>;
extern template class CRegExpMachineState<256, unsigned char>;
extern template class CRegExpMachine<256, unsigned short>;
extern template class CRegExpMachineState<256, unsigned short>;
extern template class CRegExpMachine<256, int>;
extern template class CRegExpMachineState<256, int>;
extern template class CRegExpMachine<1024, unsigned char>;
extern template class CRegExpMachineState<1024, unsigned char>;
extern template class CRegExpMachine<1024, unsigned short>;
extern template class CRegExpMachineState<1024, unsigned short>;
extern template class CRegExpMachine<1024, int>;
extern template class CRegExpMachineState<1024, int>;
