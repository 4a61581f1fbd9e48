// List and pattern rules: the check that compiles every pattern and warns of
// the first that fails, the problems a compiler callback collects, and the
// list's text-entry flag in its archive.
#include "RulesTestTools.h"

namespace rulestest {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct TextRules : RulesFixture {
    // Adds the definition to the form's list and fills it with the patterns in the given order,
    // duplicates and faulty ones included; nothing is compiled until Validate is called.
    CPatternRuleDef* Patterns(std::initializer_list<const char16_t*> patterns)
    {
        auto* definition = Add<CPatternRuleDef>(u"RegExpRule", u"");
        definition->Items().InsertRange(0, Texts(patterns));
        return definition;
    }
};

TEST_F(TextRules, APatternDefinitionIsValidWhenEveryPatternCompiles)
{
    // A definition without patterns counts as valid, and neither of the two may leave a warning.
    for (CPatternRuleDef* definition : {Patterns({}), Patterns({u"N{3}", u"(\"a\"|\"b\")"})}) {
        EXPECT_TRUE(definition->GetRuleClass()->Validate(definition));
    }
    EXPECT_TRUE(warnings.texts.empty());
}

TEST_F(TextRules, TheFirstPatternThatDoesNotCompileIsShownOnceAndMakesTheDefinitionInvalid)
{
    // The first pattern compiles, the second lacks its closing round bracket and the third is
    // faulty too. The single warning carries the second pattern's message, so the check stops at
    // the first failure.
    CPatternRuleDef* definition = Patterns({u"N", u"(N", u"[N"});
    EXPECT_FALSE(definition->GetRuleClass()->Validate(definition));
    ASSERT_EQ(warnings.texts.size(), 1U);
    EXPECT_EQ(warnings.texts[0], KV::CMessage("ERR_REGEXP_LEFT_ROUND_BRACKET_WITHOUT_RIGHT").UnicodeStr().ToUtf8());
}

TEST_F(TextRules, ADefinitionOfAnotherClassIsAnInternalErrorShownAsAWarning)
{
    auto* list = Add<CListRuleDef>(u"ListRule", u"L");
    // A pattern rule class created apart from any definition, so that it can be handed a list
    // definition and then null. Both calls answer false and add one warning each; no exception
    // reaches the caller.
    CPtr<IRuleClass> patterns = GetRulesSupport()->CreateRuleClass(Class(u"RegExpRule"));
    EXPECT_FALSE(patterns->Validate(list));
    EXPECT_FALSE(patterns->Validate(nullptr));
    EXPECT_EQ(warnings.texts.size(), 2U);
}

TEST_F(TextRules, TheCompilerCallbackJoinsItsProblemsLineByLine)
{
    CPatternRuleRegExpCompilerCallback callback;
    EXPECT_TRUE(callback.GetProblemText().IsEmpty());
    // The number fills the message's first parameter and the text its second. Problems keep the
    // order of their reports, with a line break between them and none after the last.
    callback.ReportCompilationError(3, u"first");
    callback.ReportCompilationError(12, u"second");
    const KV::CUnicodeString line = KV::CMessage("MSG_VM_RUL_PATTERN_COMPILATION_ERROR").UnicodeStr();
    EXPECT_EQ(callback.GetProblemText(),
        KV::SubstParam(line, u"3", u"first") + u"\n" + KV::SubstParam(line, u"12", u"second"));
}

// A dictionary reference names an installed Hunspell dictionary; any other
// name is refused with an error that names it, and so is a name that would
// lead out of the dictionary folder.
TEST_F(TextRules, ADictionaryReferenceFindsTheInstalledDictionaryOrIsRefusedByName)
{
    CPatternRuleRegExpCompilerCallback callback;
    // Needs the en_US Hunspell dictionary installed in this folder on the machine that runs the
    // test. The path is made of the folder, the name and the extension.
    EXPECT_EQ(callback.ResolveDictionary(u"en_US", 0, 5), KV::CUnicodeString(u"/usr/share/hunspell/en_US.dic"));
    CPatternRuleDef* known = Patterns({u"@\"en_US\" \" \" N{2}"});
    EXPECT_TRUE(known->GetRuleClass()->Validate(known));
    EXPECT_TRUE(warnings.texts.empty());

    // The name with ".." and the absolute path would both reach the installed en_US file once the
    // extension is added, so their refusal has to come from the form of the name, not from a
    // missing file.
    for (const char16_t* name : {u"words", u"", u"../hunspell/en_US", u"/usr/share/hunspell/en_US", u".en_US"}) {
        SCOPED_TRACE(KV::CUnicodeString(name).ToUtf8());
        // The recorder keeps warnings for the whole test, and each name is expected to give
        // exactly one.
        warnings.texts.clear();
        // The joined pattern is a temporary that lives until the end of this statement, long
        // enough for Patterns to build its items from the pointer.
        CPatternRuleDef* unknown = Patterns({u"N", (u"@\"" + KV::CUnicodeString(name) + u"\"").Ptr()});
        EXPECT_FALSE(unknown->GetRuleClass()->Validate(unknown));
        ASSERT_EQ(warnings.texts.size(), 1U);
        EXPECT_EQ(warnings.texts[0],
            KV::SubstParam(KV::CMessage("ERR_REGEXP_UNKNOWN_DICTIONARY").UnicodeStr(), name).ToUtf8());
    }
}

TEST_F(TextRules, EveryListValidatesAndTheTextEntryFlagIsStoredAfterTheItems)
{
    auto* choices = Add<CListRuleDef>(u"ListRule", u"C");
    EXPECT_TRUE(choices->GetRuleClass()->Validate(choices));
    choices->Items().InsertRange(0, Texts({u"a", u"b"}));
    choices->SetTextEntry(true);
    const Bytes bytes = StoreBytes(*choices);
    // Expected start: version 0, the count 2, the two strings, then one byte of 1 for the flag.
    // The definition's remaining data comes after it and is not compared.
    Bytes head = Int32(0);
    Append(head, Int32(2));
    Append(head, AsciiString("a"));
    Append(head, AsciiString("b"));
    head.push_back(1);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));

    auto* copy = Add<CListRuleDef>(u"ListRule", u"");
    LoadBytes(*copy, bytes);
    EXPECT_TRUE(copy->IsTextEntry());
    EXPECT_EQ(copy->Items().GetCount(), 2);
}

TEST_F(TextRules, ThePatternsAreStoredAsGivenEvenWhenTheyDoNotCompile)
{
    // Neither storing nor loading compiles, drops duplicates or skips the empty pattern, so a
    // user's unfinished patterns survive a save.
    CPatternRuleDef* definition = Patterns({u"(", u"(", u""});
    auto* copy = Add<CPatternRuleDef>(u"RegExpRule", u"");
    LoadBytes(*copy, StoreBytes(*definition));
    EXPECT_EQ(Utf8(copy->Items()), (std::vector<std::string>{"(", "(", ""}));
}

} // namespace
} // namespace rulestest
