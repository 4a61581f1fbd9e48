// Compact pattern machines and their run states.
#include "RegExpMachine.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>

// Runs a compiled pattern over a text by following all its possible states at once. A machine is
// narrowed from the compile-time one, CreateState gives the start state, and Step turns a state
// and one text position into new states for the collector, without changing the state itself. A
// dictionary inside the pattern runs as a nested machine whose parent state remembers where the
// enclosing pattern goes on. TryMerge and Compare let a caller unite and order the states
// collected.
void CRegExpMachineBase::getNestedAlphabets(TRegExpAlphabets& sets) const
{
    // Emptied before the early return, so that a machine without dictionaries does not leave old
    // members behind.
    for (KV::CUnicodeSet& set : sets) {
        set.Empty();
    }
    if (nestedMachines.IsEmpty()) {
        return;
    }
    // 24 KB: kept off the stack.
    auto nested = std::make_unique<TRegExpAlphabets>();
    // CRegExpMachine::GetAlphabet empties the sets it is given, so each alphabet is read into a
    // scratch copy first; passing sets itself would lose those already gathered.
    for (const CNestedMachine& entry : nestedMachines) {
        entry.machine->GetAlphabet(*nested);
        for (std::size_t position = 0; position < sets.size(); ++position) {
            sets[position] = sets[position] | (*nested)[position];
        }
    }
}

namespace {

// Copies the members of a set into a set of another width.
template <int To, int From>
KV::CBitSet<To> convertSet(const KV::CBitSet<From>& source)
{
    // State numbers are kept, only the width changes. State 70 has no place in a set of 64, hence
    // the assertion.
    KV::CBitSet<To> result;
    for (int state = source.FindFirst(); state >= 0; state = source.FindNext(state)) {
        KV_ASSERT(state < To);
        result.Include(state);
    }
    return result;
}

// The byte of a set at index, counting from the lowest member.
template <int N>
unsigned setByte(const KV::CBitSet<N>& set, int index)
{
    // Index 5 is the second byte of word 1, which holds states 40 to 47.
    return (set.GetWord(index / 4) >> (8 * (index % 4))) & 0xFFU;
}

} // namespace

// Follow rows, mask indexes and state numbers keep their values, so the nested machines' entries
// can be taken over as they are.
template <int N, class T>
CRegExpMachine<N, T>::CRegExpMachine(const CRegExpMachine<RegExpMaxStates, int>* source)
{
    KV_ASSERT(source != nullptr);
    nestedMachines = source->nestedMachines;
    follow.SetSize(source->follow.Size());
    for (int row = 0; row < source->follow.Size(); ++row) {
        follow[row] = convertSet<N>(source->follow[row]);
    }
    masks.SetSize(source->masks.Size());
    for (int mask = 0; mask < source->masks.Size(); ++mask) {
        masks[mask] = convertSet<N>(source->masks[mask]);
    }
    for (int position = 0; position < 3; ++position) {
        const KV::CArray<int>& from = source->tables[position];
        KV::CArray<T>& to = tables[position];
        to.SetSize(from.Size());
        for (int code = 0; code < from.Size(); ++code) {
            // A mask index must survive the cast: unsigned char holds up to 255, so index 256
            // needs a wider T.
            KV_ASSERT(from[code] >= 0 && static_cast<long long>(from[code]) <= std::numeric_limits<T>::max());
            to[code] = static_cast<T>(from[code]);
        }
    }
    finalSet = convertSet<N>(source->finalSet);
}

template <int N, class T>
KV::CPtr<IMachineState> CRegExpMachine<N, T>::CreateState(IMachineState* parent)
{
    TSet start;
    start.Include(0);
    return KV::CPtr<IMachineState>(new CRegExpMachineState<N, T>(this, start, parent));
}

template <int N, class T>
void CRegExpMachine<N, T>::GetAlphabet(TRegExpAlphabets& sets) const
{
    // Has to run first, because it empties sets before filling them; the machine's own characters
    // are added afterwards.
    getNestedAlphabets(sets);
    for (int position = 0; position < 3; ++position) {
        const KV::CArray<T>& table = tables[position];
        for (int code = 0; code < table.Size(); ++code) {
            // A code whose mask is empty enters no state, so it is no part of the alphabet even
            // though the table covers it.
            if (!masks[static_cast<int>(table[code])].IsEmpty()) {
                sets[static_cast<std::size_t>(position)].Include(static_cast<char16_t>(code));
            }
        }
    }
}

// The characters are alternatives for one text position, so a state is entered if one of them
// enters it. An empty list gives the empty set.
template <int N, class T>
typename CRegExpMachine<N, T>::TSet CRegExpMachine<N, T>::GetMask(const char16_t* characters, int scriptPosition) const
{
    KV_ASSERT(scriptPosition >= 0 && scriptPosition < 3);
    const KV::CArray<T>& table = tables[scriptPosition];
    TSet mask;
    for (const char16_t* code = characters; *code != 0; ++code) {
        if (*code < table.Size()) {
            mask |= masks[static_cast<int>(table[*code])];
        }
    }
    return mask;
}

template <int N, class T>
CRegExpMachineState<N, T>::CRegExpMachineState(const CRegExpMachine<N, T>* machine, const TSet& states,
    IMachineState* parent)
    : states(states), machine(machine), parent(parent)
{
    KV_ASSERT(machine != nullptr);
}

// Take states {1}, where only state 2 follows and stands for a dictionary. The candidates are {2},
// and the nested machine starts on this same position with a parent at {2}. Once it has read a
// word, it passes the next position to that parent, which continues with the followers of 2.
template <int N, class T>
void CRegExpMachineState<N, T>::Step(const char16_t* characters, int scriptPosition,
    Morphology::IStateCollector& collector)
{
    // The followers of every current state, found word by word: the hot loop of a run.
    TSet candidates;
    for (int word = 0; word < TSet::WordCount; ++word) {
        // Clearing the lowest set bit on each turn visits members only: bits 2 and 4 of word 1
        // give states 34 and 36.
        for (std::uint32_t bits = states.GetWord(word); bits != 0; bits &= bits - 1) {
            candidates |= machine->GetFollowers(word * 32 + std::countr_zero(bits));
        }
    }
    for (const CRegExpMachineBase::CNestedMachine& entry : machine->GetNestedMachines()) {
        // The width is tested first, since a state number at or beyond N lies outside the set.
        if (entry.state < N && candidates.Has(entry.state)) {
            // The nested machine reads its word from this position; behind the
            // word, this machine goes on from the nested machine's state.
            TSet at;
            at.Include(entry.state);
            KV::CPtr<IMachineState> continuation(new CRegExpMachineState(machine, at, parent.Ptr()));
            KV::CPtr<IMachineState> nested = entry.machine->CreateState(continuation.Ptr());
            nested->Step(characters, scriptPosition, collector);
        }
    }
    TSet next = candidates;
    next &= machine->GetMask(characters, scriptPosition);
    // An empty set has no followers and could never match again, so it is dropped.
    if (!next.IsEmpty()) {
        collector.AddState(KV::CPtr<IMachineState>(new CRegExpMachineState(machine, next, parent.Ptr())));
    }
    // The word ended before this position, so the parent reads the same characters. The nested run
    // may also go on above with a longer word; both paths are kept.
    if (!parent.IsNull() && hasReadWord()) {
        parent->Step(characters, scriptPosition, collector);
    }
}

// Whether a nested run may end its word here. The start state 0 does not
// count: a machine that accepts the empty text is already optional in the
// enclosing machine, and handing the start on to the parent would let a loop
// of such machines start itself again without end.
template <int N, class T>
bool CRegExpMachineState<N, T>::hasReadWord() const
{
    // With final states {0, 3}, a run at {0, 3} has read a word, but one at {0} has not.
    TSet ended = states;
    ended &= machine->GetFinalSet();
    ended.Exclude(0);
    return !ended.IsEmpty();
}

template <int N, class T>
bool CRegExpMachineState<N, T>::IsFinal() const
{
    // A nested run is final only if the enclosing pattern may end right behind the dictionary too,
    // and so on outwards. State 0 does count here, so a pattern that accepts the empty text is
    // final at its start.
    return states.Intersects(machine->GetFinalSet()) && (parent.IsNull() || parent->IsFinal());
}

template <int N, class T>
IMachine* CRegExpMachineState<N, T>::GetMachine() const
{
    return const_cast<CRegExpMachine<N, T>*>(machine);
}

template <int N, class T>
const CRegExpMachineState<N, T>* CRegExpMachineState<N, T>::sameMachineState(const IMachineState* other) const
{
    // Instances of another N or T are different types, so the cast gives null for them; the
    // pointer test then tells apart machines of the same type.
    const auto* state = dynamic_cast<const CRegExpMachineState*>(other);
    return state != nullptr && state->machine == machine ? state : nullptr;
}

template <int N, class T>
bool CRegExpMachineState<N, T>::TryMerge(IMachineState* other)
{
    const CRegExpMachineState* state = sameMachineState(other);
    // One state has one parent, so uniting sets with different parents would let a nested word
    // continue in the wrong place. With the same parent, {1, 3} and {3, 7} become {1, 3, 7}. A
    // refusal changes nothing.
    if (state == nullptr || state->parent != parent) {
        return false;
    }
    states |= state->states;
    return true;
}

// Machines and parents are ordered by address, so the order holds within one process but means
// nothing beyond it. other must not be null.
template <int N, class T>
int CRegExpMachineState<N, T>::Compare(const IMachineState* other) const
{
    const CRegExpMachineState* state = sameMachineState(other);
    if (state == nullptr) {
        return GetMachine() < other->GetMachine() ? -1 : 1;
    }
    if (parent != state->parent) {
        return parent.Ptr() < state->parent.Ptr() ? -1 : 1;
    }
    // The lowest byte that differs decides: {8} comes before {1}, because its byte 0 is 0 against
    // 2.
    for (int index = 0; index < TSet::WordCount * 4; ++index) {
        const unsigned mine = setByte(states, index);
        const unsigned theirs = setByte(state->states, index);
        if (mine != theirs) {
            return mine < theirs ? -1 : 1;
        }
    }
    return 0;
}

// The member definitions are in this source file only, so a new width or index type needs its pair
// here and in the extern list of the header, or its users will not link.
template class CRegExpMachine<64, unsigned char>;
template class CRegExpMachineState<64, unsigned char>;
template class CRegExpMachine<64, unsigned short>;
template class CRegExpMachineState<64, unsigned short>;
template class CRegExpMachine<64, int>;
template class CRegExpMachineState<64, int>;
template class CRegExpMachine<256, unsigned char>;
template class CRegExpMachineState<256, unsigned char>;
template class CRegExpMachine<256, unsigned short>;
template class CRegExpMachineState<256, unsigned short>;
template class CRegExpMachine<256, int>;
template class CRegExpMachineState<256, int>;
template class CRegExpMachine<1024, unsigned char>;
template class CRegExpMachineState<1024, unsigned char>;
template class CRegExpMachine<1024, unsigned short>;
template class CRegExpMachineState<1024, unsigned short>;
template class CRegExpMachine<1024, int>;
template class CRegExpMachineState<1024, int>;
