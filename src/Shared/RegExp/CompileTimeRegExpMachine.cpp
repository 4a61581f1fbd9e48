// The compile-time machine and its compaction.
#include "CompileTimeRegExpMachine.h"

#include "kv/Errors.h"

#include <functional>

namespace {

// The multiplication makes the position of a word count, not just its value. Different sets may
// still share a hash, so findOrAddMask compares the sets themselves.
std::size_t hashStates(const TRegExpStateSet& states)
{
    std::size_t hash = 0;
    for (int word = 0; word < TRegExpStateSet::WordCount; ++word) {
        hash = hash * 1000003U ^ std::hash<std::uint32_t>()(states.GetWord(word));
    }
    return hash;
}

template <int N, class T>
KV::CPtr<IMachine> compactInto(CCompileTimeRegExpMachine* machine)
{
    return KV::CPtr<IMachine>(new CRegExpMachine<N, T>(machine));
}

// Indexes run from 0 to masks - 1, which is why 256 masks still fit an unsigned char and 65536 an
// unsigned short.
template <int N>
KV::CPtr<IMachine> compactWithWidth(CCompileTimeRegExpMachine* machine)
{
    const int masks = machine->GetMaskCount();
    if (masks <= 256) {
        return compactInto<N, unsigned char>(machine);
    }
    if (masks <= 65536) {
        return compactInto<N, unsigned short>(machine);
    }
    if constexpr (N == RegExpMaxStates) {
        // The result is the passed object itself here, not a smaller copy as in the other
        // branches.
        return KV::CPtr<IMachine>(machine);
    } else {
        return compactInto<N, int>(machine);
    }
}

} // namespace

CCompileTimeRegExpMachine::CCompileTimeRegExpMachine(CRegExpTerm* root, int scriptPosition,
    const TRegExpAlphabets& alphabets, bool admitUnknown)
{
    KV_ASSERT(root != nullptr);
    KV_ASSERT(scriptPosition >= 0 && scriptPosition < 3);
    // Must precede Build, because the terms write into these rows through AddFollower and
    // AddFollowers.
    follow.SetSize(RegExpMaxStates);
    // The empty set goes in before any term is built, so that codes entering no state have a mask
    // to refer to.
    findOrAddMask(TRegExpStateSet());
    CRegExpBuildContext context;
    context.machine = this;
    context.scriptPosition = scriptPosition;
    context.alphabets = &alphabets;
    context.admitUnknown = admitUnknown;
    TRegExpStateSet start;
    start.Include(NewState());
    KV_ASSERT(start.Has(0));
    // The terms call back into this machine through the context, adding states, followers and
    // entries; the set that the root returns becomes the final states.
    finalSet = root->Build(start, context);
}

int CCompileTimeRegExpMachine::NewState()
{
    // Checked before counting up, so no state number reaches RegExpMaxStates, the length of
    // follow.
    KV::Check(KV::CError("ERR_REGEXP_EXPRESSION_TOO_COMPLEX"), stateCount < RegExpMaxStates);
    return stateCount++;
}

void CCompileTimeRegExpMachine::AddFollower(const TRegExpStateSet& from, int state)
{
    // With from = {0, 2} and state 3, rows 0 and 2 gain 3 and keep what they had. The walk ends
    // when the set answers a negative number.
    for (int a = from.FindFirst(); a >= 0; a = from.FindNext(a)) {
        follow[a].Include(state);
    }
}

void CCompileTimeRegExpMachine::AddFollowers(const TRegExpStateSet& from, const TRegExpStateSet& followers)
{
    for (int a = from.FindFirst(); a >= 0; a = from.FindNext(a)) {
        follow[a] |= followers;
    }
}

// Each code's mask gains the state. Codes of one mask share the result, so
// the lookup runs once per distinct mask, and the last one is tried first.
void CCompileTimeRegExpMachine::AddEntries(int scriptPosition, const KV::CUnicodeSet& codes, int state)
{
    KV::CArray<int>& table = tables[scriptPosition];
    std::unordered_map<int, int> withState; // mask index -> index of the mask plus state
    int lastFrom = -1;
    int lastTo = -1;
    for (int code = codes.FindNext(-1); code >= 0; code = codes.FindNext(code)) {
        if (table.Size() <= code) {
            // Codes come in ascending order, so the table ends up just long enough for the highest
            // one entered.
            table.SetSize(code + 1);
        }
        const int from = table[code];
        // Entering the same state twice for a code changes nothing.
        if (masks[from].Has(state)) {
            continue;
        }
        if (from != lastFrom) {
            auto found = withState.find(from);
            if (found == withState.end()) {
                // Works on a copy, since other codes may share the old mask. If a and b enter
                // state 1, both refer to {1}; when b and c then enter state 2, b moves to {1, 2}
                // and c to {2}, while a keeps {1}.
                TRegExpStateSet wanted = masks[from];
                wanted.Include(state);
                found = withState.emplace(from, findOrAddMask(wanted)).first;
            }
            lastFrom = from;
            lastTo = found->second;
        }
        table[code] = lastTo;
    }
}

void CCompileTimeRegExpMachine::AddNestedMachine(const KV::CPtr<IMachine>& machine, int state)
{
    // The state must already have come from NewState.
    KV_ASSERT(!machine.IsNull() && state >= 0 && state < stateCount);
    nestedMachines.Add(CNestedMachine{machine, state});
}

int CCompileTimeRegExpMachine::findOrAddMask(const TRegExpStateSet& states)
{
    const std::size_t hash = hashStates(states);
    auto [first, last] = maskIndex.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        if (masks[it->second] == states) {
            return it->second;
        }
    }
    // Masks are appended and never moved, so the indexes already stored in the tables stay valid.
    masks.Add(states);
    maskIndex.emplace(hash, masks.Size() - 1);
    return masks.Size() - 1;
}

// Picks the set width first and the index type second: 65 states with 300 masks give 256 bits and
// unsigned short.
KV::CPtr<IMachine> CompactRegExpMachine(CCompileTimeRegExpMachine* machine)
{
    KV_ASSERT(machine != nullptr);
    const int states = machine->GetStateCount();
    if (states <= 64) {
        return compactWithWidth<64>(machine);
    }
    if (states <= 256) {
        return compactWithWidth<256>(machine);
    }
    return compactWithWidth<RegExpMaxStates>(machine);
}
