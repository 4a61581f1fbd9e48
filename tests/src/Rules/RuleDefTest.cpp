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

TEST_F(RuleDefs, ANumberedNameIsNotCheckedAgain)
{
    const KV::CUnicodeString fifty(u'x', 50);
    Add<CSpanRuleDef>(u"SpanRule", fifty.Ptr());
    EXPECT_EQ(form->definitions->Add(Class(u"SpanRule"), fifty)->GetName(), fifty + u"1");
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
