// Compiled pattern machines: their states and transitions, the compaction's
// choice of widths, runs over texts, nested machines, and the morphology
// holder and spell machine over a stand-in morphology engine.
#include "RegExpTestTools.h"

#include "Shared/RegExp/BrevantRegExpParser.h"
#include "Shared/RegExp/JSRegExpPatternConstructor.h"
#include "Shared/RegExp/RegExpSpellMachine.h"
#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <thread>

namespace {

using KV::CUnicodeString;
using RegExpTest::Accepts;
using RegExpTest::Compile;
using RegExpTest::ParseQuorix;

KV::CPtr<CCompileTimeRegExpMachine> compileTime(CRegExpTerm& root, const TRegExpAlphabets* alphabets = nullptr)
{
    std::unique_ptr<TRegExpAlphabets> collected;
    if (alphabets == nullptr) {
        collected = RegExpTest::CollectedAlphabets(root);
        alphabets = collected.get();
    }
    return KV::CPtr<CCompileTimeRegExpMachine>(new CCompileTimeRegExpMachine(&root, RSP_Normal, *alphabets, false));
}

TRegExpStateSet states(std::initializer_list<int> members)
{
    TRegExpStateSet set;
    for (int member : members) {
        set.Include(member);
    }
    return set;
}

std::u16string repeated(char16_t ch, int count)
{
    return std::u16string(static_cast<std::size_t>(count), ch);
}

// ---------------------------------------------------------------------------
// Compilation

// The alphabet a pattern collects holds every character it can read, the
// characters an excluding set or "*" reads too: a machine compiled over it
// accepts exactly what one compiled over every character accepts.
TEST(RegExpMachine, TheCollectedAlphabetAcceptsWhatTheFullOneAccepts)
{
    const struct {
        const char16_t* pattern;
        const char16_t* texts[5];
        bool accepted[5];
    } cases[] = {
        {u"*", {u"x", u"#", u"7", u"", u"xy"}, {true, true, true, false, false}},
        {u"[^0-9]", {u"x", u"#", u"7", u"", u"\u00E9"}, {true, true, false, false, true}},
        {u"\"a\" * \"b\"", {u"a-b", u"aab", u"ab", u"a b", u"a\u4E2Db"}, {true, true, false, true, true}},
        {u"[^a] \"a\"", {u"ba", u"aa", u"#a", u"a", u"b"}, {true, false, true, false, false}},
        {u"N{1-} *{0-1}", {u"12", u"12x", u"1x2", u"x", u"9%"}, {true, true, false, false, true}},
        {u"[^\\s]{2}", {u"ab", u"a ", u"  ", u"a", u"#!"}, {true, false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CUnicodeString(c.pattern).ToUtf8());
        const auto root = ParseQuorix(c.pattern);
        // Both machines come from the same tree. The one over the full alphabet confirms the
        // expected column, and the one over the collected alphabet must agree with it, also for
        // characters the pattern never names, such as U+4E2D read by "*".
        const auto full = RegExpTest::FullAlphabets();
        const KV::CPtr<IMachine> overFull = Compile(*root, full.get());
        const KV::CPtr<IMachine> overCollected = Compile(*root);
        for (int i = 0; i < 5; ++i) {
            SCOPED_TRACE(CUnicodeString(c.texts[i]).ToUtf8());
            EXPECT_EQ(Accepts(*overFull, c.texts[i]), c.accepted[i]);
            EXPECT_EQ(Accepts(*overCollected, c.texts[i]), c.accepted[i]);
        }
    }
}

TEST(RegExpMachine, TheEmptyPatternIsTheFinalStartStateAlone)
{
    const auto root = ParseQuorix(u"");
    const auto machine = compileTime(*root);
    EXPECT_EQ(machine->GetStateCount(), 1);
    EXPECT_EQ(machine->GetFinalSet(), states({0}));
    EXPECT_TRUE(Accepts(*machine, u""));
    EXPECT_FALSE(Accepts(*machine, u"a"));
}

TEST(RegExpMachine, OneClassIsOneStateThatEndsThePattern)
{
    const auto root = ParseQuorix(u"N");
    const auto machine = compileTime(*root);
    EXPECT_EQ(machine->GetStateCount(), 2);
    EXPECT_EQ(machine->GetFinalSet(), states({1}));
    // State 0 is the start and the class owns state 1. Reading a digit leads from 0 to 1, which is
    // final and has nothing behind it, so "77" fails on its second digit.
    EXPECT_EQ(machine->GetFollowers(0), states({1}));
    EXPECT_TRUE(Accepts(*machine, u"7"));
    EXPECT_FALSE(Accepts(*machine, u"77"));
    EXPECT_FALSE(Accepts(*machine, u"a"));
}

TEST(RegExpMachine, LoopsAndEmptyEntriesAddNoStatesWhereTheyCannotBeEntered)
{
    // A loop of no repetition returns its entry set.
    const auto never = ParseQuorix(u"N{0}");
    EXPECT_EQ(compileTime(*never)->GetStateCount(), 1);
    EXPECT_TRUE(Accepts(*compileTime(*never), u""));

    // An unbounded loop entered from no state stays empty.
    CConcatenationRegExpTerm root;
    // An alternation without children can't be passed, so no state leads on to the loop behind it.
    // Although the loop allows zero repetitions, it has no entry to hand through, and the final
    // set stays empty. N{0} above differs in that it is entered from the start state and so leaves
    // that state final.
    root.AddChild(new CAlternationRegExpTerm());
    root.AddChild(new CLoopRegExpTerm(0, -1, new CCharacterSetRegExpTerm(u'a')));
    const auto machine = compileTime(root);
    EXPECT_EQ(machine->GetStateCount(), 1);
    EXPECT_TRUE(machine->GetFinalSet().IsEmpty());

    // A loop of a child without characters ends at once, whatever its bounds.
    const auto empty = ParseQuorix(u"(\"\"{2000000000-}){0-2000000000}");
    // Unrolling these bounds would take billions of steps. The child reads no characters, so
    // repeating it changes nothing, and just the start state remains.
    EXPECT_EQ(compileTime(*empty)->GetStateCount(), 1);
}

TEST(RegExpMachine, AClassOutsideTheAlphabetGetsAStateNoCharacterEnters)
{
    const auto root = ParseQuorix(u"\"a\"");
    const TRegExpAlphabets nothing;
    const auto machine = compileTime(*root, &nothing);
    EXPECT_EQ(machine->GetStateCount(), 2);
    // The one mask is the empty one: no character of the alphabet enters state 1, although the
    // state itself exists.
    EXPECT_EQ(machine->GetMaskCount(), 1);
    EXPECT_FALSE(Accepts(*machine, u"a"));
}

// The identifier of the check error the call raises, or "" when it raises none.
template <class F>
std::string checkErrorOf(F call)
{
    try {
        call();
    } catch (const KV::CCheckException& error) {
        // Exceptions of other types are not caught here and fail the calling test.
        return error.Error().Identifier();
    }
    return {};
}

TEST(RegExpMachine, MoreThan1024StatesMakeThePatternTooComplex)
{
    // The start state counts towards the limit, so 1023 characters make exactly 1024 states and
    // one character more goes over.
    const auto fits = ParseQuorix(CUnicodeString((u"\"" + repeated(u'a', 1023) + u"\"").c_str()));
    EXPECT_EQ(compileTime(*fits)->GetStateCount(), 1024);
    const auto beyond = ParseQuorix(CUnicodeString((u"\"" + repeated(u'a', 1024) + u"\"").c_str()));
    EXPECT_EQ(checkErrorOf([&] { compileTime(*beyond); }), "ERR_REGEXP_EXPRESSION_TOO_COMPLEX");
    // Unrolled bounds spend states the same way.
    const auto unrolled = ParseQuorix(u"N{1000-1030}");
    // The upper bound decides: 1030 copies and the start state make 1031 states, although the 1000
    // required copies alone would fit.
    EXPECT_EQ(checkErrorOf([&] { compileTime(*unrolled); }), "ERR_REGEXP_EXPRESSION_TOO_COMPLEX");
}

TEST(RegExpMachine, TheDeepestPatternTheParserAcceptsIsDumpedConvertedAndCompiled)
{
    std::u16string pattern;
    for (int i = 0; i < 1023; ++i) {
        // Each level adds a bracket and an empty alternative, but no character. The finished tree
        // is 1023 levels deep and still holds a single class, hence the two states expected below.
        // The empty text passes through the outermost empty alternative, while "4" has to go down
        // to the innermost term.
        pattern += u"(\"\"|";
    }
    pattern += u"N";
    for (int i = 0; i < 1023; ++i) {
        pattern += u")";
    }
    const auto root = ParseQuorix(CUnicodeString(pattern.c_str()));
    EXPECT_GT(root->Dump().Length(), 0);
    EXPECT_GT(CJSRegExpPatternConstructor(root.get()).GetPattern().Length(), 0);
    const auto machine = compileTime(*root);
    EXPECT_EQ(machine->GetStateCount(), 2);
    EXPECT_TRUE(Accepts(*machine, u""));
    EXPECT_TRUE(Accepts(*machine, u"4"));
}

// ---------------------------------------------------------------------------
// Runs

TEST(RegExpMachine, RunsMatchWholeTextsByExactCode)
{
    struct Case {
        const char16_t* pattern;
        const char16_t* text;
        bool matches;
    } cases[] = {
        {u"\"ab\"", u"ab", true},
        {u"\"ab\"", u"aB", false},
        {u"\"ab\"", u"abab", false},
        {u"\"ab\"{1-}", u"abab", true},
        {u"\"ab\"{2-3}", u"ab", false},
        {u"\"ab\"{2-3}", u"ababab", true},
        {u"\"ab\"{2-3}", u"abababab", false},
        {u"N{2-}\"x\"", u"1x", false},
        {u"N{2-}\"x\"", u"12345x", true},
        {u"(\"a\"|\"b\"{0-}\"c\"){-}", u"", true},
        {u"(\"a\"|\"b\"{0-}\"c\"){-}", u"abbcca", true},
        {u"(\"a\"|\"b\"{0-}\"c\"){-}", u"abb", false},
        {u"A a{1-}", u"\u00C9t\u00E9", true},
        {u"A a{1-}", u"\u00E9t\u00E9", false},
        {u"[^a]N", u"b1", true},
        {u"[^a]N", u"a1", false},
    };
    // The full alphabets do not depend on the pattern, so one set serves the whole table. They
    // also let a text hold characters its pattern does not mention, such as the "B" in "aB", and
    // have them refused by the transitions rather than by the alphabet.
    const auto everything = RegExpTest::FullAlphabets();
    for (const auto& c : cases) {
        SCOPED_TRACE(CUnicodeString(c.pattern).ToUtf8() + " on " + CUnicodeString(c.text).ToUtf8());
        const auto root = ParseQuorix(c.pattern);
        EXPECT_EQ(Accepts(*Compile(*root, everything.get()), c.text), c.matches);
    }
}

TEST(RegExpMachine, SubscriptsAndSuperscriptsAreReadAtTheirScriptPositions)
{
    const auto root = ParseQuorix(u"\"H\" @_\"2\" \"O\" @^\"+\"{0-1}");
    const auto machine = Compile(*root);
    using RegExpTest::CPosition;
    // The same character counts as a different one at another script position. The "2" must be a
    // subscript, so "H2O" with normal characters fails, and so does a superscript "2". The plus
    // sign is optional and read only as a superscript.
    EXPECT_TRUE(Accepts(*machine, {CPosition{u"H"}, CPosition{u"2", RSP_Sub}, CPosition{u"O"}}));
    EXPECT_TRUE(Accepts(*machine,
        {CPosition{u"H"}, CPosition{u"2", RSP_Sub}, CPosition{u"O"}, CPosition{u"+", RSP_Super}}));
    EXPECT_FALSE(Accepts(*machine, u"H2O"));
    EXPECT_FALSE(Accepts(*machine, {CPosition{u"H"}, CPosition{u"2", RSP_Super}, CPosition{u"O"}}));
}

TEST(RegExpMachine, APositionIsAcceptedWhenAnyOfItsReadingsIs)
{
    const auto root = ParseQuorix(u"\"ab\"");
    const auto machine = Compile(*root);
    using RegExpTest::CPosition;
    // A position holding several characters offers them as alternative readings, not as a
    // sequence: "xa" stands for one character that is either x or a. With "xy" none of the
    // readings can begin "ab".
    EXPECT_TRUE(Accepts(*machine, {CPosition{u"xa"}, CPosition{u"b"}}));
    EXPECT_FALSE(Accepts(*machine, {CPosition{u"xy"}, CPosition{u"b"}}));
}

TEST(RegExpMachine, ACharacterNoClassAdmitsEndsEveryState)
{
    const auto root = ParseQuorix(u"\"a\"N");
    const auto machine = Compile(*root); // "z" is outside the alphabet
    RegExpTest::CMergingCollector collector;
    // One step is taken straight from the start state, so the empty collector shows that the state
    // ends at this character instead of staying alive until the end of the text.
    machine->CreateState(nullptr)->Step(u"z", RSP_Normal, collector);
    EXPECT_TRUE(collector.states.empty());
    EXPECT_FALSE(Accepts(*machine, u"az"));
}

TEST(RegExpMachine, StatesMergeAndCompareOnlyUnderOneParent)
{
    const auto root = ParseQuorix(u"N");
    const auto machine = Compile(*root);
    using TState = CRegExpMachineState<64, unsigned char>;
    // The cast names the smallest instance, which a pattern of two states gets. The states below
    // are built with this same type, so a change in the widths chosen by compaction stops the test
    // at the assertion.
    const auto* compact = dynamic_cast<const CRegExpMachine<64, unsigned char>*>(machine.Ptr());
    ASSERT_NE(compact, nullptr);
    auto set = [](std::initializer_list<int> members) {
        KV::CBitSet<64> result;
        for (int member : members) {
            result.Include(member);
        }
        return result;
    };
    KV::CPtr<IMachineState> parentA = machine->CreateState(nullptr);
    KV::CPtr<IMachineState> parentB = machine->CreateState(nullptr);
    KV::CPtr<TState> one(new TState(compact, set({1}), parentA.Ptr()));
    // State 8 does not exist in this machine of two states. That does not matter here because the
    // sets are merged and compared but never stepped.
    KV::CPtr<TState> eight(new TState(compact, set({8}), parentA.Ptr()));
    KV::CPtr<TState> other(new TState(compact, set({1}), parentB.Ptr()));

    EXPECT_FALSE(one->TryMerge(other.Ptr()));
    // A refused merge must leave the set as it was, since the caller goes on using both states.
    EXPECT_EQ(one->GetStates(), set({1}));
    // States of different parents are ordered by the parents' addresses. These vary from run to
    // run, so the expected sign is worked out here, and the reversed comparison must give its
    // opposite.
    const int byParent = parentA.Ptr() < parentB.Ptr() ? -1 : 1;
    EXPECT_EQ(one->Compare(other.Ptr()), byParent);
    EXPECT_EQ(other->Compare(one.Ptr()), -byParent);
    // Sets compare as bytes from the lowest: {1} is byte 0x02 first, {8} 0x00.
    EXPECT_EQ(one->Compare(eight.Ptr()), 1);
    EXPECT_EQ(eight->Compare(one.Ptr()), -1);
    EXPECT_TRUE(one->TryMerge(eight.Ptr()));
    // Merging puts the union into the first state, so one state now stands for both and the other
    // adds nothing.
    EXPECT_EQ(one->GetStates(), set({1, 8}));
    EXPECT_EQ(one->Compare(one.Ptr()), 0);
}

// ---------------------------------------------------------------------------
// Compaction

// A tree of an alternation of sets; set j holds the codes from base whose
// offset has bit j, so that the codes fall into every combination of sets.
CRegExpTerm* bitSets(int bits, char16_t base)
{
    auto* alternation = new CAlternationRegExpTerm();
    for (int bit = 0; bit < bits; ++bit) {
        KV::CUnicodeSet set;
        // Offset 0 is left out because it has no bit set; the base character lies in none of the
        // sets. With two bits, set 0 holds offsets 1 and 3 and set 1 holds 2 and 3, so the masks
        // are {0}, {1}, {0, 1} and the empty one: 4, or 2 to the power of bits.
        for (int offset = 1; offset < (1 << bits); ++offset) {
            if ((offset >> bit) & 1) {
                set.Include(static_cast<char16_t>(base + offset));
            }
        }
        alternation->AddChild(new CCharacterSetRegExpTerm(set, false));
    }
    return alternation;
}

// Which instance a machine is: set bits and index type, as "64 char".
std::string instanceOf(const KV::CPtr<IMachine>& machine)
{
    if (dynamic_cast<const CCompileTimeRegExpMachine*>(machine.Ptr()) != nullptr) {
        return "compile-time";
    }
    const char* found = "none";
    // The first argument is a null pointer that carries nothing but its type. The cast tests the
    // machine against that type, and since the types are distinct instances, at most one probe
    // sets the name.
    auto probe = [&](auto* instance, const char* name) {
        if (dynamic_cast<decltype(instance)>(machine.Ptr()) != nullptr) {
            found = name;
        }
    };
    probe(static_cast<const CRegExpMachine<64, unsigned char>*>(nullptr), "64 char");
    probe(static_cast<const CRegExpMachine<64, unsigned short>*>(nullptr), "64 short");
    probe(static_cast<const CRegExpMachine<64, int>*>(nullptr), "64 int");
    probe(static_cast<const CRegExpMachine<256, unsigned char>*>(nullptr), "256 char");
    probe(static_cast<const CRegExpMachine<256, unsigned short>*>(nullptr), "256 short");
    probe(static_cast<const CRegExpMachine<256, int>*>(nullptr), "256 int");
    probe(static_cast<const CRegExpMachine<1024, unsigned char>*>(nullptr), "1024 char");
    probe(static_cast<const CRegExpMachine<1024, unsigned short>*>(nullptr), "1024 short");
    return found;
}

TEST(RegExpMachine, CompactionChoosesTheSetWidthByTheStateCount)
{
    // Over an empty alphabet no character enters a state: one mask only.
    struct Case {
        // A string of n characters needs n + 1 states with the start state. So 63 characters still
        // fit 64 bits and 64 do not; likewise 255 characters fit 256 bits, and 256 need the next
        // width.
        int characters;
        const char* instance;
    } cases[] = {{63, "64 char"}, {64, "256 char"}, {255, "256 char"}, {256, "1024 char"}};
    const TRegExpAlphabets nothing;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.characters);
        const auto root = ParseQuorix(CUnicodeString((u"\"" + repeated(u'a', c.characters) + u"\"").c_str()));
        const auto machine = compileTime(*root, &nothing);
        EXPECT_EQ(machine->GetStateCount(), c.characters + 1);
        EXPECT_EQ(instanceOf(CompactRegExpMachine(machine.Ptr())), c.instance);
    }
    // Each "a" enters its own state, and the mask of "a" grows with each.
    const auto root = ParseQuorix(CUnicodeString((u"\"" + repeated(u'a', 100) + u"\"").c_str()));
    const KV::CPtr<IMachine> wide = Compile(*root);
    EXPECT_EQ(instanceOf(wide), "256 char");
    EXPECT_TRUE(Accepts(*wide, repeated(u'a', 100)));
    EXPECT_FALSE(Accepts(*wide, repeated(u'a', 99)));
}

TEST(RegExpMachine, CompactionChoosesTheIndexWidthByTheMaskCount)
{
    const auto everything = RegExpTest::FullAlphabets();
    // Eight sets give 256 masks with the empty one.
    CAlternationRegExpTerm eight;
    // The sets cover U+0101 to U+01FF. The 255 combinations and the empty mask have indexes 0 to
    // 255, just within an unsigned char.
    eight.AddChild(bitSets(8, u'\u0100'));
    EXPECT_EQ(compileTime(eight, everything.get())->GetMaskCount(), 256);
    EXPECT_EQ(instanceOf(Compile(eight, everything.get())), "64 char");

    // One more set of its own character: 257 masks.
    CAlternationRegExpTerm nine;
    nine.AddChild(bitSets(8, u'\u0100'));
    // The "x" lies outside the range of the eight sets and so brings a mask of its own. Its index
    // no longer fits one byte, while the states, ten with the start, still fit 64 bits.
    nine.AddChild(new CCharacterSetRegExpTerm(u'x'));
    EXPECT_EQ(compileTime(nine, everything.get())->GetMaskCount(), 257);
    const KV::CPtr<IMachine> shortIndexes = Compile(nine, everything.get());
    EXPECT_EQ(instanceOf(shortIndexes), "64 short");
    // U+0105 has offset 5, bits 0 and 2, so it enters two states at once. U+0100 below is the base
    // itself, which belongs to no set and is refused.
    EXPECT_TRUE(Accepts(*shortIndexes, u"\u0105"));
    EXPECT_TRUE(Accepts(*shortIndexes, u"x"));
    EXPECT_FALSE(Accepts(*shortIndexes, u"\u0100"));
}

TEST(RegExpMachine, BeyondAUnsignedShortOfMasksIndexesAreInts)
{
    const auto everything = RegExpTest::FullAlphabets();
    // Sixteen sets over every code but 0 give 65536 masks; one more, 65537.
    CConcatenationRegExpTerm few;
    CAlternationRegExpTerm* choice = new CAlternationRegExpTerm();
    choice->AddChild(bitSets(16, u'\0'));
    choice->AddChild(new CCharacterSetRegExpTerm(u'x'));
    few.AddChild(choice);
    const auto machine = compileTime(few, everything.get());
    // With 65537 masks the highest index is 65536, one more than an unsigned short can hold. The
    // state count is still small, so the width of the sets stays at 64 bits.
    EXPECT_EQ(machine->GetMaskCount(), 65537);
    const KV::CPtr<IMachine> ints = CompactRegExpMachine(machine.Ptr());
    EXPECT_EQ(instanceOf(ints), "64 int");
    EXPECT_TRUE(Accepts(*ints, u"\uFFFF"));
    EXPECT_FALSE(Accepts(*ints, u"\0"));

    // With more than 256 states as well, the compiled machine itself is used.
    few.AddChild(new CLoopRegExpTerm(240, 240, new CCharacterSetRegExpTerm(u'y')));
    const auto large = compileTime(few, everything.get());
    // The sum is the start state, the 16 bit sets with the extra "x", and 240 copies of "y". At
    // 258 states a set needs more than 256 bits, and together with int indexes no compact instance
    // is chosen, so compaction returns the very object it was given.
    EXPECT_EQ(large->GetStateCount(), 1 + 17 + 240);
    const KV::CPtr<IMachine> itself = CompactRegExpMachine(large.Ptr());
    EXPECT_EQ(itself.Ptr(), static_cast<IMachine*>(large.Ptr()));
    EXPECT_EQ(instanceOf(itself), "compile-time");
}

TEST(RegExpMachine, CompactMachinesKnowTheAlphabetOfTheirTables)
{
    const auto root = ParseQuorix(u"\"ab\" @_[0-2]");
    const auto machine = Compile(*root);
    auto alphabets = std::make_unique<TRegExpAlphabets>();
    (*alphabets)[RSP_Super].Include(u'q'); // emptied first
    machine->GetAlphabet(*alphabets);
    EXPECT_EQ((*alphabets)[RSP_Normal], KV::CUnicodeSet(u"ab"));
    EXPECT_EQ((*alphabets)[RSP_Sub], KV::CUnicodeSet(u"012"));
    EXPECT_TRUE((*alphabets)[RSP_Super].IsEmpty());
    // A machine is plain when it has no nested machine in it; the nested tests below expect the
    // opposite.
    EXPECT_TRUE(machine->IsPlain());
}

// ---------------------------------------------------------------------------
// Nested machines

// A nested occurrence of a given machine.
class CGivenMachineTerm : public CNestedMachineRegExpTerm {
public:
    explicit CGivenMachineTerm(KV::CPtr<IMachine> machine) : machine(std::move(machine)) {}
    // Ignores the context it is asked with and hands out the one stored machine, so repeated
    // requests share it. The pattern inside must therefore already be compiled for the script
    // position where the term stands.
    KV::CPtr<IMachine> CreateMachine(const CRegExpBuildContext&) override { return machine; }

protected:
    void DumpTo(KV::CUnicodeString& text, int) const override { text += u"(given)"; }

private:
    KV::CPtr<IMachine> machine;
};

// "x", the nested machine of the pattern words (looped when asked), "y".
std::unique_ptr<CRegExpTerm> aroundNested(const char16_t* words, bool looped, std::unique_ptr<CRegExpTerm>& wordTree)
{
    // The tree of the nested words goes out through the parameter, so it stays alive in the caller
    // next to the machine compiled from it.
    wordTree = ParseQuorix(words);
    CRegExpTerm* nested = new CGivenMachineTerm(Compile(*wordTree));
    if (looped) {
        // The bounds 0 and -1 mean any number of repetitions, also none.
        nested = new CLoopRegExpTerm(0, -1, nested);
    }
    auto root = std::make_unique<CConcatenationRegExpTerm>();
    root->AddChild(new CCharacterSetRegExpTerm(u'x'));
    root->AddChild(nested);
    root->AddChild(new CCharacterSetRegExpTerm(u'y'));
    return root;
}

TEST(RegExpMachine, ANestedMachineReadsAWordAndTheEnclosingMachineGoesOnBehindIt)
{
    std::unique_ptr<CRegExpTerm> words;
    const auto root = aroundNested(u"\"ab\"|\"abc\"", false, words);
    const auto everything = RegExpTest::FullAlphabets();
    const KV::CPtr<IMachine> machine = Compile(*root, everything.get());
    EXPECT_FALSE(machine->IsPlain());
    EXPECT_TRUE(Accepts(*machine, u"xaby"));
    // After "xab" the nested word may be complete or still go on to "abc", and the run has to keep
    // both possibilities until the next character decides between them. "xy" fails because the
    // nested machine does not accept the empty text, and "xab" because the "y" is still due.
    EXPECT_TRUE(Accepts(*machine, u"xabcy"));
    EXPECT_FALSE(Accepts(*machine, u"xy"));
    EXPECT_FALSE(Accepts(*machine, u"xay"));
    EXPECT_FALSE(Accepts(*machine, u"xab"));

    // The nested machine's alphabet belongs to the enclosing machine's.
    auto alphabets = std::make_unique<TRegExpAlphabets>();
    machine->GetAlphabet(*alphabets);
    EXPECT_EQ((*alphabets)[RSP_Normal], KV::CUnicodeSet(u"abcxy"));
}

TEST(RegExpMachine, ANestedMachineThatAcceptsTheEmptyTextIsOptionalAlsoInALoop)
{
    const auto everything = RegExpTest::FullAlphabets();
    std::unique_ptr<CRegExpTerm> words;
    const auto once = aroundNested(u"\"ab\"|\"\"", false, words);
    const KV::CPtr<IMachine> machine = Compile(*once, everything.get());
    EXPECT_TRUE(Accepts(*machine, u"xy"));
    EXPECT_TRUE(Accepts(*machine, u"xaby"));
    // Optional means at most one word here: the machine may be skipped but not entered twice. The
    // looped version below accepts the same text.
    EXPECT_FALSE(Accepts(*machine, u"xababy"));

    std::unique_ptr<CRegExpTerm> loopedWords;
    const auto looped = aroundNested(u"\"ab\"|\"\"", true, loopedWords);
    const KV::CPtr<IMachine> loop = Compile(*looped, everything.get());
    EXPECT_TRUE(Accepts(*loop, u"xy"));
    EXPECT_TRUE(Accepts(*loop, u"xababy"));
    // The loop has read one whole word, but the second stops after its "a", and an unfinished word
    // cannot be left for the "y".
    EXPECT_FALSE(Accepts(*loop, u"xabay"));
}

// ---------------------------------------------------------------------------
// The morphology holder and the spell machine, over a stand-in engine whose
// dictionary files hold a Quorix pattern of their words.

int liveEngines = 0;
// Counts the engines ever made and never goes down, so a release followed by a new engine shows
// here even when the number of live engines looks the same.
int enginesMade = 0;
// The mode of the latest request for a word machine, through which the tests see the flags the
// compiler passed on.
int lastMode = 0;

// Plays a dictionary by parsing its text as a pattern of the allowed words. The alphabet is
// collected once in the constructor, at the normal script position, and GetAlphabet returns a
// reference into this object, which is valid as long as the dictionary lives.
class CPatternDictionary : public Morphology::IDictionary {
public:
    explicit CPatternDictionary(const CUnicodeString& pattern) : words(ParseQuorix(pattern))
    {
        words->CollectAlphabet(RSP_Normal, alphabets);
    }
    const KV::CUnicodeSet& GetAlphabet() const override { return alphabets[RSP_Normal]; }
    bool CheckWord(const CUnicodeString& text) const override
    {
        return Accepts(*Compile(*words), std::u16string_view(text.Ptr(), static_cast<std::size_t>(text.Length())));
    }
    CRegExpTerm& GetWords() const { return *words; }

private:
    std::unique_ptr<CRegExpTerm> words;
    TRegExpAlphabets alphabets;
};

class CPatternFactory : public Morphology::IWordMachineFactory {
public:
    KV::CPtr<IMachine> CreateWordMachine(Morphology::IContextLanguage* language, int scriptPosition, int mode) override
    {
        lastMode = mode;
        auto& dictionary = dynamic_cast<CPatternDictionary&>(*language->GetDictionary());
        // The dictionary's characters are collected at the normal position, but the machine is
        // compiled for the position asked for. The next line therefore copies the set there;
        // without it a dictionary used as a subscript would find no characters in its alphabet.
        auto alphabets = RegExpTest::CollectedAlphabets(dictionary.GetWords());
        (*alphabets)[static_cast<std::size_t>(scriptPosition)] = (*alphabets)[RSP_Normal];
        KV::CPtr<CCompileTimeRegExpMachine> machine(
            new CCompileTimeRegExpMachine(&dictionary.GetWords(), scriptPosition, *alphabets, false));
        return CompactRegExpMachine(machine.Ptr());
    }
};

class CPatternEngine : public Morphology::IEngine {
public:
    CPatternEngine()
    {
        ++liveEngines;
        ++enginesMade;
    }
    ~CPatternEngine() override { --liveEngines; }

    KV::CPtr<Morphology::IDictionary> OpenDictionary(const char16_t* path) override
    {
        QFile file(QString::fromUtf16(path));
        if (!file.open(QIODevice::ReadOnly)) {
            // Whatever keeps the file from opening is reported as not found. The test of the
            // missing dictionary relies on this exception being raised when the file is opened.
            KV::ThrowFileException(KV::FE_NotFound, path);
        }
        return KV::CPtr<Morphology::IDictionary>(
            new CPatternDictionary(CUnicodeString::FromQString(QString::fromUtf8(file.readAll()))));
    }
    KV::CPtr<Morphology::IWordMachineFactory> GetFactory() override
    {
        return KV::CPtr<Morphology::IWordMachineFactory>(new CPatternFactory());
    }
};

// Resolves a dictionary name to the file of that name in a folder.
class CFolderCallback : public IRegExpCompilerCallback {
public:
    explicit CFolderCallback(const QString& folder) : folder(folder) {}
    void ReportCompilationError(int, const CUnicodeString&) override {}
    // Builds the path without looking whether the file exists, so a wrong name passes the parser
    // and shows up when the dictionary is opened.
    CUnicodeString ResolveDictionary(const CUnicodeString& name, int, int) override
    {
        return CUnicodeString::FromQString(folder + QLatin1Char('/') + name.ToQString());
    }

private:
    QString folder;
};

class RegExpDictionaries : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        writeDictionary("animals", "\"cat\"|\"dog\"{1-2}");
        writeDictionary("maybe", "\"ab\"|\"\"");
    }

    void writeDictionary(const char* name, const char* words)
    {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(words);
    }

    std::unique_ptr<CRegExpTerm> parse(const char16_t* pattern)
    {
        // The callback lives just until Parse returns, so names must be resolved to paths during
        // parsing and not when the machine is built.
        CFolderCallback callback(folder.path());
        return CQuorixRegExpParser(pattern, &callback).Parse();
    }

    QTemporaryDir folder;
    KV::CObjectRegistration<CPatternEngine> registration{u"Morphology.Engine"};
};

TEST_F(RegExpDictionaries, ADictionaryReferenceReadsOneWordOfTheDictionary)
{
    const auto root = parse(u"\"a \" @\"animals\" \".\"");
    const KV::CPtr<IMachine> machine = Compile(*root);
    // The machine was compiled with its last argument false, so the mode is the plain word mode.
    // The second half of the test passes true and expects the flag for unknown symbols on top.
    EXPECT_EQ(lastMode, Morphology::WMM_Words);
    EXPECT_TRUE(Accepts(*machine, u"a cat."));
    EXPECT_TRUE(Accepts(*machine, u"a dogdog."));
    EXPECT_FALSE(Accepts(*machine, u"a do."));
    EXPECT_FALSE(Accepts(*machine, u"a ."));
    // The alphabet came from the dictionary file.
    EXPECT_EQ(RegExpTest::CollectedAlphabets(*root)->at(RSP_Normal), KV::CUnicodeSet(u"a .cdgot"));

    const auto unknown = parse(u"@\"animals\"");
    const auto alphabets = RegExpTest::CollectedAlphabets(*unknown);
    KV::CPtr<CCompileTimeRegExpMachine> admitting(new CCompileTimeRegExpMachine(unknown.get(), RSP_Normal, *alphabets, true));
    EXPECT_EQ(lastMode, Morphology::WMM_Words | Morphology::WMM_UnknownSymbol);
}

TEST_F(RegExpDictionaries, ADictionaryWhoseWordsMayBeEmptyMakesTheReferenceOptional)
{
    const auto root = parse(u"\"x\" @\"maybe\" \"y\"");
    const KV::CPtr<IMachine> machine = Compile(*root);
    EXPECT_TRUE(Accepts(*machine, u"xy"));
    EXPECT_TRUE(Accepts(*machine, u"xaby"));
}

TEST_F(RegExpDictionaries, AMissingDictionaryLeavesTheAlphabetAndIsACheckedErrorOfTheMachine)
{
    const auto root = parse(u"\"x\" @\"missing\"");
    const auto alphabets = RegExpTest::CollectedAlphabets(*root);
    // Collecting alphabets does not fail on a dictionary that cannot be opened; it adds nothing
    // for it, and the "x" of the string remains. The failure comes out later, when the machine is
    // built, as a check error with an identifier and not as the file exception the engine raised.
    EXPECT_EQ((*alphabets)[RSP_Normal], KV::CUnicodeSet(u"x"));
    try {
        KV::CPtr<CCompileTimeRegExpMachine> machine(
            new CCompileTimeRegExpMachine(root.get(), RSP_Normal, *alphabets, false));
        ADD_FAILURE() << "compiled";
    } catch (const KV::CCheckException& error) {
        EXPECT_STREQ(error.Error().Identifier(), "ERR_REGEXP_UNKNOWN_DICTIONARY");
    }
}

TEST_F(RegExpDictionaries, TheEngineLivesWhileADictionaryTermOrSpellMachineOfItsThreadDoes)
{
    // Other tests in the same process make engines too, so the count is compared with its value at
    // the start.
    const int madeBefore = enginesMade;
    auto root = parse(u"@\"animals\"");
    EXPECT_EQ(liveEngines, 0); // made on first demand only
    KV::CPtr<IMachine> machine = Compile(*root);
    EXPECT_EQ(liveEngines, 1);
    // The term gives up its hold on the engine here, which leaves the compiled machine as the last
    // holder. Releasing that one below brings the live count to 0.
    root.reset();
    EXPECT_EQ(liveEngines, 1); // the spell machine still holds it
    EXPECT_TRUE(Accepts(*machine, u"cat"));
    machine = nullptr;
    EXPECT_EQ(liveEngines, 0);
    // With the last holder gone, asking for the engine is an error and does not silently make a
    // new one.
    EXPECT_THROW(MorphologyHolder::Engine(), KV::CInternalException);

    // A later pattern makes the engine anew.
    const auto again = parse(u"@\"animals\"");
    Compile(*again);
    // One engine was made for the first pattern and one for the later pattern. A count of one more
    // would mean that the first had been kept alive somewhere.
    EXPECT_EQ(enginesMade, madeBefore + 2);
}

TEST_F(RegExpDictionaries, AnEndedThreadReleasesItsEngine)
{
    std::thread([] {
        // The lock is taken and deliberately left in place, so that the end of the thread has to
        // release the engine. The holder's state belongs to its thread: the main thread has no
        // lock of its own here.
        MorphologyHolder::Lock();
        MorphologyHolder::Engine();
        EXPECT_EQ(liveEngines, 1);
    }).join();
    // The count is read after the join, when the thread has ended and its cleanup is complete.
    EXPECT_EQ(liveEngines, 0);
}

TEST(MorphologyHolder, UseWithoutALockIsAnInternalError)
{
    EXPECT_THROW(MorphologyHolder::Unlock(), KV::CInternalException);
    EXPECT_THROW(MorphologyHolder::Factory(), KV::CInternalException);
    {
        // The holder takes the lock for this block, so the error inside comes from the missing
        // registration and not from a missing lock. After the block the lock is gone, and the last
        // call fails for want of it, as the first two did.
        CMorphologyHolder holder;
        // No engine registered under the name in this test.
        EXPECT_THROW(MorphologyHolder::Engine(), KV::CInternalException);
    }
    EXPECT_THROW(MorphologyHolder::Engine(), KV::CInternalException);
}

} // namespace
