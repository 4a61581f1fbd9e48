// Rule definitions and the form's list of them: default and unique names,
// invalid names, renaming, undoable properties and removals, and the rule
// class a definition reaches.
#include "RulesTestTools.h"

#include "Shared/ObjectName.h"

namespace rulestest {
namespace {

using RuleDefs = RulesFixture;

const KV::CUnicodeString Prefix()
{
    return KV::CMessage("MSG_VM_RULE_DEFINITION_NAME_PREFIX").UnicodeStr();
}

TEST_F(RuleDefs, NamesAreTrimmedAndNumberedWhenTaken)
{
    const std::string span = Class(u"SpanRule")->GetDisplayName().ToUtf8();
    const std::string prefix = Prefix().ToUtf8();
    struct Row {
        const char16_t* asked;
        std::string stored;
    };
    const Row rows[] = {
        {u"", span},
        {u"", span + "1"},
        {u"  Rate ", "Rate"},
        {u"Rate", "Rate1"},
        {u"Rate", "Rate2"},
        {u"rate", "rate"},
        {u" \t ", prefix + "1"},
        {u"", span + "2"},
        {u"   ", prefix + "2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(form->definitions->Add(Class(u"SpanRule"), row.asked)->GetName().ToUtf8(), row.stored);
    }
}

// A numbered name gives way at its end to the number, so that it stays a
// name the program itself accepts: reading it back through Add, or renaming
// to it, takes it as it is.
TEST_F(RuleDefs, ANumberedNameStaysWithinTheLongestName)
{
    const KV::CUnicodeString fifty(u'x', 50);
    const KV::CUnicodeString fortyNine(u'y', 49);
    // A surrogate pair at the cut goes whole.
    const KV::CUnicodeString paired = KV::CUnicodeString(u'z', 48) + u"\U0001F600";
    const struct {
        KV::CUnicodeString asked;
        int times;
        KV::CUnicodeString last;
    } rows[] = {
        {fifty, 2, fifty.Left(49) + u"1"},
        {fifty, 11, fifty.Left(48) + u"10"},
        {fortyNine, 2, fortyNine + u"1"},
        {fortyNine, 11, fortyNine.Left(48) + u"10"},
        {paired, 2, KV::CUnicodeString(u'z', 48) + u"1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.last.ToUtf8());
        form->definitions->RemoveAll();
        CRuleDef* last = nullptr;
        for (int i = 0; i < row.times; ++i) {
            last = form->definitions->Add(Class(u"SpanRule"), row.asked);
        }
        EXPECT_EQ(last->GetName(), row.last);
        EXPECT_TRUE(CheckObjectName(last->GetName()));
        // The program's own name is accepted where a user's name is.
        CRuleDef* again = form->definitions->Add(Class(u"ListRule"), last->GetName());
        EXPECT_TRUE(CheckObjectName(again->GetName()));
        EXPECT_EQ(ErrorOf([&] { again->SetName(last->GetName()); }), "");
        EXPECT_TRUE(CheckObjectName(again->GetName()));
    }
}

// A rule class whose definitions count how often their names are asked, so
// that a test can tell how the list's naming grows with the list.
int namesAsked = 0;

class CCountedDef : public CListRuleDef {
public:
    using CListRuleDef::CListRuleDef;
    KV::CUnicodeString GetName() const override
    {
        ++namesAsked;
        return CListRuleDef::GetName();
    }
};

class CCountedRule : public CListRule {
public:
    KV::CPtr<IRuleDef> CreateDefinition(const KV::CUnicodeString& name) override
    {
        return KV::CPtr<IRuleDef>(new CCountedDef(u"CountedRule", name));
    }
};

// Adding definitions one by one, and reading a file of many, asks each name
// a bounded number of times: the list keeps its taken names and the last
// number, instead of gathering every name and counting from 1 for each entry.
TEST_F(RuleDefs, AddingManyDefinitionsAsksEachNameABoundedNumberOfTimes)
{
    static const KV::CObjectRegistration<CCountedRule> registration(u"Test.CountedRule");
    GetRulesSupport()->Register(u"CountedRule", u"Counted", u"Test.CountedRule");
    constexpr int Count = 3000;
    namesAsked = 0;
    for (int i = 0; i < Count; ++i) {
        form->definitions->Add(Class(u"CountedRule"), i % 2 == 0 ? u"Rate" : u"");
    }
    EXPECT_EQ(form->definitions->GetDefAt(Count - 1)->GetName(), u"Counted" + KV::UnicodeStr(Count / 2 - 1));
    EXPECT_EQ(form->definitions->GetDefAt(Count - 2)->GetName(), u"Rate" + KV::UnicodeStr(Count / 2 - 1));
    EXPECT_LE(namesAsked, 4 * Count) << "adding";

    // Undo drops the index; the next name is right and gathers the names once.
    form->stack->Undo();
    namesAsked = 0;
    EXPECT_EQ(form->definitions->Add(Class(u"CountedRule"), u"")->GetName(),
        u"Counted" + KV::UnicodeStr(Count / 2 - 1));
    EXPECT_LE(namesAsked, 2 * Count) << "after undo";

    // Reading them back from a form file.
    const auto bytes = testbytes::StoreBytes(
        [&](KV::CArchive& archive) { SerializeFormFileRuleDefs(archive, form->definitions.Ptr()); });
    CPtr<CTestForm> read(new CTestForm());
    namesAsked = 0;
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { SerializeFormFileRuleDefs(archive, read->definitions.Ptr()); });
    ASSERT_EQ(read->definitions->GetCount(), Count);
    EXPECT_EQ(read->definitions->GetDefAt(Count - 1)->GetName(), u"Counted" + KV::UnicodeStr(Count / 2 - 1));
    EXPECT_LE(namesAsked, 4 * Count) << "reading";
    GetRulesSupport()->Unregister(u"CountedRule");
}

TEST_F(RuleDefs, InvalidNamesAreRefusedAndNothingIsAdded)
{
    CRuleDef* rate = Add<CSpanRuleDef>(u"SpanRule", u"Rate");
    for (const char16_t* name : {u"a/b", u" [x] ", u"x\x01", u"123456789012345678901234567890123456789012345678901"}) {
        SCOPED_TRACE(KV::CUnicodeString(name).ToUtf8());
        try {
            form->definitions->Add(Class(u"ListRule"), name);
            ADD_FAILURE() << "accepted";
        } catch (const KV::CCheckException& error) {
            EXPECT_EQ(std::string(error.Error().Identifier()), "ERR_VM_INVALID_RULE_NAME");
            KV::CUnicodeString reason;
            KV::CUnicodeString trimmed(name);
            trimmed.Trim();
            EXPECT_FALSE(CheckObjectName(trimmed, &reason));
            EXPECT_EQ(error.Param(0), reason);
            EXPECT_EQ(error.Param(1), trimmed);
        }
        EXPECT_EQ(ErrorOf([&] { rate->SetName(name); }), "ERR_VM_INVALID_RULE_NAME");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"Rate"});
}

TEST_F(RuleDefs, RenamingToTheOwnNameWithBlanksKeepsTheName)
{
    CRuleDef* rate = Add<CSpanRuleDef>(u"SpanRule", u"Rate");
    CRuleDef* other = Add<CListRuleDef>(u"ListRule", u"Other");
    form->stack->Clear();
    rate->SetName(u" Rate ");
    rate->SetName(u"Rate");
    EXPECT_EQ(rate->GetName(), KV::CUnicodeString(u"Rate"));
    EXPECT_FALSE(form->stack->CanUndo());

    // The name of another definition is made unique; the own name is free.
    other->SetName(u" Rate");
    EXPECT_EQ(other->GetName(), KV::CUnicodeString(u"Rate1"));
    rate->SetName(u"  Other ");
    EXPECT_EQ(rate->GetName(), KV::CUnicodeString(u"Other"));
    rate->SetName(u"");
    EXPECT_EQ(rate->GetName(), Prefix() + u"1");
}

TEST_F(RuleDefs, ADefinitionOutsideAListTakesItsNameUnchecked)
{
    CPtr<IRuleDef> loose = GetRulesSupport()->CreateRuleClass(Class(u"SpanRule"))->CreateDefinition(u"A");
    loose->SetName(u" a/b ");
    EXPECT_EQ(loose->GetName(), KV::CUnicodeString(u" a/b "));
}

TEST_F(RuleDefs, PropertyChangesAreUndoableAndReachTheForm)
{
    CRuleDef* rate = Add<CSpanRuleDef>(u"SpanRule", u"Rate");
    form->stack->Clear();
    rate->SetName(u"Price");
    rate->SetEnabled(false);
    rate->SetErrorMessage(u"Too high");
    EXPECT_TRUE(form->IsModified());
    EXPECT_FALSE(rate->IsEnabled());
    form->stack->Undo();
    form->stack->Undo();
    form->stack->Undo();
    EXPECT_EQ(rate->GetName(), KV::CUnicodeString(u"Rate"));
    EXPECT_TRUE(rate->IsEnabled());
    EXPECT_TRUE(rate->GetErrorMessage().IsEmpty());
    EXPECT_FALSE(form->stack->CanUndo());
}

TEST_F(RuleDefs, RemoveTakesEveryEntryOfTheDefinitionAndUndoPutsThemBack)
{
    CRuleDef* a = Add<CSpanRuleDef>(u"SpanRule", u"A");
    Add<CSpanRuleDef>(u"SpanRule", u"B");
    // The same definition twice, as only an array insertion can make it.
    form->definitions->InsertAt(2, CPtr<CRuleDef>(a));
    form->stack->Clear();
    form->definitions->Remove(a);
    EXPECT_EQ(Names(), std::vector<std::string>{"B"});
    EXPECT_EQ(a->FindDefinitionList(), form->definitions.Ptr());
    form->stack->Undo();
    form->stack->Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(form->definitions->GetDefAt(2), a);
}

TEST_F(RuleDefs, RemoveAllIsOneUndoStep)
{
    Add<CSpanRuleDef>(u"SpanRule", u"A");
    Add<CListRuleDef>(u"ListRule", u"B");
    form->stack->Clear();
    form->definitions->RemoveAll();
    form->definitions->RemoveAll();
    EXPECT_EQ(form->definitions->GetCount(), 0);
    form->stack->Undo();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(form->stack->CanUndo());
}

TEST_F(RuleDefs, AddNeedsADescriptionAndIndexesMustBeInRange)
{
    EXPECT_EQ(ErrorOf([&] { form->definitions->Add(nullptr, u"A"); }), "internal");
    EXPECT_EQ(ErrorOf([&] { form->definitions->GetAt(0); }), "internal");
}

TEST_F(RuleDefs, ADefinitionReachesItsRuleClassOnceAndKeepsIt)
{
    CRuleDef* list = Add<CListRuleDef>(u"ListRule", u"L");
    EXPECT_EQ(list->IsClassAvailable(), Class(u"ListRule"));
    IRuleClass* ruleClass = list->GetRuleClass();
    EXPECT_EQ(ruleClass->GetClassInfo()->GetName(), KV::CUnicodeString(u"ListRule"));
    EXPECT_EQ(list->GetRuleClass(), ruleClass);
}

TEST_F(RuleDefs, AnUnregisteredClassIsUnavailableAndItsRuleClassAnInternalError)
{
    CPtr<CRuleDef> orphan(new CRuleDef(u"NoSuchRule", u"X"));
    EXPECT_EQ(orphan->IsClassAvailable(), nullptr);
    EXPECT_EQ(ErrorOf([&] { orphan->GetRuleClass(); }), "internal");
    EXPECT_TRUE(warnings.texts.empty());
}

TEST_F(RuleDefs, ARuleClassThatCannotBeMadeIsShownAsAWarning)
{
    CPtr<IRulesSupport> registry = GetRulesSupport();
    registry->Register(u"BrokenRule", u"Broken", u"No.Such.Object");
    CPtr<CRuleDef> broken(new CRuleDef(u"BrokenRule", u"X"));
    EXPECT_EQ(ErrorOf([&] { broken->GetRuleClass(); }), "internal");
    registry->Unregister(u"BrokenRule");
    EXPECT_EQ(warnings.texts.size(), 1U);
}

TEST_F(RuleDefs, ADestroyedListLeavesItsDefinitionsWithoutParent)
{
    CPtr<CRuleDef> kept = Add<CSpanRuleDef>(u"SpanRule", u"A");
    form->definitions->SetParent(nullptr);
    form->definitions = nullptr;
    EXPECT_EQ(kept->GetParent(), nullptr);
    kept->SetName(u"B");
    EXPECT_EQ(kept->GetName(), KV::CUnicodeString(u"B"));
}

} // namespace
} // namespace rulestest
