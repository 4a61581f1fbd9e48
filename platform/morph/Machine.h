#pragma once
// Machines that read a text position by position: the common interface of
// the pattern engine's machines and the morphology component's word machines,
// so that one kind can run inside the other.
//
// A run keeps a collection of current states. Each input position is given
// to every current state by Step, which hands its successors to a collector;
// the collected states are the current states of the next position. After
// the last position the text is accepted when some current state is final.
//
// A state may have a parent: the state of an enclosing machine that goes on
// once this state's machine has read a whole word (a machine nested in
// another). A state keeps its parent alive; the machine of a state must
// outlive the state.
#include "kv/Object.h"
#include "kv/String.h"

#include <array>

namespace Morphology {

class IMachine;
class IMachineState;

// One alphabet per script position: 0 normal, 1 subscript, 2 superscript.
using TAlphabets = std::array<KV::CUnicodeSet, 3>;

// Receives the successor states of a step.
class IStateCollector {
public:
    virtual ~IStateCollector() = default;
    virtual void AddState(const KV::CPtr<IMachineState>& state) = 0;
};

class IMachine : public virtual KV::IObject {
public:
    // A new state at the machine's start, below parent (null for a run of
    // this machine alone).
    virtual KV::CPtr<IMachineState> CreateState(IMachineState* parent) = 0;
    // Whether the machine runs no machine inside itself.
    virtual bool IsPlain() const = 0;
    // Empties the three sets, then fills each with the characters that some
    // state of the machine may read at that script position.
    virtual void GetAlphabet(TAlphabets& sets) const = 0;
};

class IMachineState : public virtual KV::IObject {
public:
    // Reads one position. characters lists the position's alternative readings
    // and ends with 0 (0 itself is never a character); scriptPosition is 0, 1
    // or 2. Every successor goes to the collector.
    virtual void Step(const char16_t* characters, int scriptPosition, IStateCollector& collector) = 0;
    // Whether the text read so far is accepted: by this state and by every
    // state above it.
    virtual bool IsFinal() const = 0;
    virtual IMachine* GetMachine() const = 0;
    // Takes over the runs of other when both can be one state; false leaves
    // both as they were.
    virtual bool TryMerge(IMachineState* other) = 0;
    // A total order among states (-1, 0 or 1), so that a run can sort and
    // drop duplicates; equal states read the same texts from here on.
    virtual int Compare(const IMachineState* other) const = 0;
    // The word a word machine's state has read so far; other states leave
    // word as it is.
    virtual void GetWord(KV::CUnicodeString& word) const = 0;
};

} // namespace Morphology
