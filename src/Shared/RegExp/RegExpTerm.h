#pragma once
// The term tree of a parsed pattern.
//
// A parser builds the tree once (RegExpParser.h); afterwards it is only read:
// turned into JavaScript text (JSRegExpPatternConstructor.h), described by
// Dump, or compiled into a machine (CompileTimeRegExpMachine.h). Every node
// owns its children; whoever parsed the pattern owns the root and deletes it
// through its virtual destructor, which deletes the whole tree.
//
// Kinds: a character set (one position of the text), a subexpression (its
// child written as subscript or superscript), a dictionary reference (one
// word of a dictionary, read by a nested machine), a concatenation, an
// alternation and a loop {min, max}. Broken invariants (a missing child, bad
// bounds, a bad script position) are internal errors.
#include "Shared/RegExp/MorphologyHolder.h"
#include "kv/Array.h"
#include "kv/BitSet.h"
#include "kv/Tree.h"
#include "morph/Machine.h"

using IMachine = Morphology::IMachine;
using IMachineState = Morphology::IMachineState;
// One character set per script position.
using TRegExpAlphabets = Morphology::TAlphabets;

// Script positions of a pattern's characters; each has its own character
// table in a machine and its own alphabet.
enum TRegExpScriptPosition {
    RSP_Normal = 0,
    RSP_Sub = 1,
    RSP_Super = 2,
};

// A machine has at most this many states, one bit each in a state set.
constexpr int RegExpMaxStates = 1024;
using TRegExpStateSet = KV::CBitSet<RegExpMaxStates>;

class CCompileTimeRegExpMachine;

// What a term's Build needs besides its entry set. A subexpression passes a
// copy with its own script position; the alphabets stay the caller's.
struct CRegExpBuildContext {
    CCompileTimeRegExpMachine* machine = nullptr;
    int scriptPosition = RSP_Normal;
    const TRegExpAlphabets* alphabets = nullptr;
    // Every character set also admits the language library's unknown symbol.
    bool admitUnknown = false;
};

class CRegExpTerm : public KV::CTree<CRegExpTerm> {
public:
    ~CRegExpTerm() override = default;

    // A diagnostic text of the subtree: "(kind fields" then, for each child, a
    // line break, one tab per level of this term (the root is level 1) and the
    // child's text, then ")".
    KV::CUnicodeString Dump() const;
    // Adds the characters the subtree can read to sets[scriptPosition] (a
    // subexpression uses its own position): an including set its members, an
    // excluding set every character outside it.
    virtual void CollectAlphabet(int scriptPosition, TRegExpAlphabets& sets) const;
    // Adds the subtree's states and transitions to the machine of the context,
    // entered from the states of in, and returns the states in which the
    // subtree may end.
    virtual TRegExpStateSet Build(const TRegExpStateSet& in, CRegExpBuildContext& context) = 0;

protected:
    // Appends the text of the subtree to text; level is this term's level.
    // The whole dump is written into one text, so that a deep tree costs
    // as much as its text.
    virtual void DumpTo(KV::CUnicodeString& text, int level) const = 0;
    // Appends "(" + head + the children's lines + ")".
    void DumpWithChildren(KV::CUnicodeString& text, int level, const char16_t* head) const;
};

// One position of the text whose character is (or, excluding, is not) in a
// set. The members are kept as runs of consecutive codes, so that a literal
// of many characters stays small.
class CCharacterSetRegExpTerm : public CRegExpTerm {
public:
    struct CRun {
        char16_t first;
        char16_t last;
    };

    CCharacterSetRegExpTerm(const KV::CUnicodeSet& set, bool excluding);
    // runs in increasing order, neither overlapping nor touching.
    CCharacterSetRegExpTerm(const KV::CArray<CRun>& runs, bool excluding) : runs(runs), excluding(excluding) {}
    // The set of one character, including.
    explicit CCharacterSetRegExpTerm(char16_t character);

    KV::CUnicodeSet GetSet() const;
    bool IsExcluding() const { return excluding; }
    // The members, lowest first, each run as long as the codes are consecutive.
    const KV::CArray<CRun>& GetRuns() const { return runs; }

    void CollectAlphabet(int scriptPosition, TRegExpAlphabets& sets) const override;
    TRegExpStateSet Build(const TRegExpStateSet& in, CRegExpBuildContext& context) override;

protected:
    void DumpTo(KV::CUnicodeString& text, int level) const override;

private:
    KV::CArray<CRun> runs;
    bool excluding;
};

// Its one child written at another script position.
class CSubexpressionRegExpTerm : public CRegExpTerm {
public:
    // Takes over child (not null); scriptPosition is a TRegExpScriptPosition.
    CSubexpressionRegExpTerm(CRegExpTerm* child, int scriptPosition);

    int GetScriptPosition() const { return scriptPosition; }

    void CollectAlphabet(int scriptPosition, TRegExpAlphabets& sets) const override;
    TRegExpStateSet Build(const TRegExpStateSet& in, CRegExpBuildContext& context) override;

protected:
    void DumpTo(KV::CUnicodeString& text, int level) const override;

private:
    int scriptPosition;
};

// A term read by a machine of its own, run inside the pattern's machine: the
// machine's state enters the nested machine and goes on behind each word the
// nested machine accepts.
class CNestedMachineRegExpTerm : public CRegExpTerm {
public:
    virtual KV::CPtr<IMachine> CreateMachine(const CRegExpBuildContext& context) = 0;

    TRegExpStateSet Build(const TRegExpStateSet& in, CRegExpBuildContext& context) override;
};

// One word of a dictionary. The term holds the morphology engine of its
// thread (MorphologyHolder.h) from construction to destruction.
class CDictionaryRegExpTerm : public CNestedMachineRegExpTerm {
public:
    explicit CDictionaryRegExpTerm(const KV::CUnicodeString& path) : path(path) {}

    const KV::CUnicodeString& GetPath() const { return path; }

    // A spell machine (RegExpSpellMachine.h) for the dictionary at the
    // context's script position.
    KV::CPtr<IMachine> CreateMachine(const CRegExpBuildContext& context) override;
    // Adds the dictionary's alphabet when its file exists.
    void CollectAlphabet(int scriptPosition, TRegExpAlphabets& sets) const override;

protected:
    void DumpTo(KV::CUnicodeString& text, int level) const override;

private:
    CMorphologyHolder holder;
    KV::CUnicodeString path;
};

// Its children one after the other; without children, the empty text.
class CConcatenationRegExpTerm : public CRegExpTerm {
public:
    TRegExpStateSet Build(const TRegExpStateSet& in, CRegExpBuildContext& context) override;

protected:
    void DumpTo(KV::CUnicodeString& text, int level) const override;
};

// Any one of its children.
class CAlternationRegExpTerm : public CRegExpTerm {
public:
    TRegExpStateSet Build(const TRegExpStateSet& in, CRegExpBuildContext& context) override;

protected:
    void DumpTo(KV::CUnicodeString& text, int level) const override;
};

// Its one child repeated from min to max times; max -1 is unbounded.
class CLoopRegExpTerm : public CRegExpTerm {
public:
    // Takes over child (not null); 0 <= min, and max is -1 or at least min.
    CLoopRegExpTerm(int min, int max, CRegExpTerm* child);

    int GetMin() const { return min; }
    int GetMax() const { return max; }
    bool IsUnbounded() const { return max < 0; }

    TRegExpStateSet Build(const TRegExpStateSet& in, CRegExpBuildContext& context) override;

protected:
    void DumpTo(KV::CUnicodeString& text, int level) const override;

private:
    TRegExpStateSet buildBounded(const TRegExpStateSet& in, CRegExpBuildContext& context);
    TRegExpStateSet buildUnbounded(const TRegExpStateSet& in, CRegExpBuildContext& context);
    TRegExpStateSet buildCopies(int count, const TRegExpStateSet& in, CRegExpBuildContext& context,
        TRegExpStateSet* exits);

    int min;
    int max;
};
