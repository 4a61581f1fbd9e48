// The registry of rule classes: its one instance and its four classes in
// order, registering and unregistering, and the rule-class objects it makes.
#include "RulesTestTools.h"

namespace rulestest {
namespace {

using RulesSupport = RulesFixture;

TEST_F(RulesSupport, EveryRequestYieldsTheOneRegistryWithTheFourClassesInOrder)
{
    CPtr<IRulesSupport> registry = GetRulesSupport();
    // Creating the object by its registered name must give the same pointer as the accessor, not a
    // second registry with a list of its own.
    EXPECT_EQ(KV::CreateObject<IRulesSupport>(u"Velmora10.RulesSupport"), registry);
    struct Row {
        const char* name;
        const char* displayMessage;
    };
    // The rows stand in registry order, since the loop compares them by index. Each class name is
    // also the name under which its rule-class object is created.
    const Row rows[] = {{"DateSpanRule", "MSG_VM_RUL_DATESPAN_RULE_DISPLAY_NAME"},
        {"ListRule", "MSG_VM_RUL_LIST_RULE_DISPLAY_NAME"}, {"RegExpRule", "MSG_VM_RUL_PATTERN_RULE_DISPLAY_NAME"},
        {"SpanRule", "MSG_VM_RUL_SPAN_RULE_DISPLAY_NAME"}};
    ASSERT_EQ(registry->GetCount(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].name);
        IRuleClassInfo* description = registry->GetAt(i);
        EXPECT_EQ(description->GetName().ToUtf8(), rows[i].name);
        EXPECT_EQ(description->GetObjectName().ToUtf8(), rows[i].name);
        EXPECT_EQ(description->GetDisplayName(), KV::CMessage(rows[i].displayMessage).UnicodeStr());
        EXPECT_EQ(registry->Find(description->GetName()), description);
    }
    // With four classes the valid indexes are 0 to 3, so 4 is the first one outside.
    EXPECT_EQ(ErrorOf([&] { registry->GetAt(4); }), "internal");
}

// The lookup neither folds case nor trims blanks, and a name that is not found gives null instead
// of an error.
TEST_F(RulesSupport, FindComparesNamesExactly)
{
    CPtr<IRulesSupport> registry = GetRulesSupport();
    EXPECT_EQ(registry->Find(u"spanrule"), nullptr);
    EXPECT_EQ(registry->Find(u"SpanRule "), nullptr);
    EXPECT_EQ(registry->Find(u""), nullptr);
}

// A registry of its own keeps these entries out of the shared one. Of the four calls three add an
// entry: the second "SpanRule" is ignored and the first keeps its display name, while the two
// empty names are not treated as duplicates and both go in.
TEST(RulesSupportAlone, RegisteringAnExistingNameChangesNothingButEmptyNamesAreAppended)
{
    CRulesSupport registry;
    registry.Register(u"SpanRule", u"Span", u"SpanRule");
    registry.Register(u"SpanRule", u"Other", u"Other");
    registry.Register(u"", u"One", u"One");
    registry.Register(u"", u"Two", u"Two");
    ASSERT_EQ(registry.GetCount(), 3);
    EXPECT_EQ(registry.GetAt(0)->GetDisplayName(), KV::CUnicodeString(u"Span"));
    EXPECT_EQ(registry.GetAt(2)->GetDisplayName(), KV::CUnicodeString(u"Two"));

    // Unregistering removes only the first entry with the name: "One" goes and "Two" moves from
    // index 2 to 1. A name that is not there changes nothing, so two entries remain.
    registry.Unregister(u"");
    registry.Unregister(u"Missing");
    ASSERT_EQ(registry.GetCount(), 2);
    EXPECT_EQ(registry.GetAt(1)->GetDisplayName(), KV::CUnicodeString(u"Two"));
    registry.Unregister(u"SpanRule");
    EXPECT_EQ(registry.Find(u"SpanRule"), nullptr);
}

TEST_F(RulesSupport, EachRequestMakesANewRuleClassObjectWithItsOwnDescriptionAndEditor)
{
    CPtr<IRulesSupport> registry = GetRulesSupport();
    for (int i = 0; i < registry->GetCount(); ++i) {
        IRuleClassInfo* description = registry->GetAt(i);
        SCOPED_TRACE(description->GetName().ToUtf8());
        CPtr<IRuleClass> first = registry->CreateRuleClass(description);
        CPtr<IRuleClass> second = registry->CreateRuleClass(description);
        EXPECT_NE(first, second);
        // The rule class carries a description object of its own with the same contents as the
        // registered one. Code that wants to know whether two descriptions mean the same class
        // must therefore compare names, not pointers.
        EXPECT_NE(first->GetClassInfo(), description);
        EXPECT_EQ(first->GetClassInfo()->GetName(), description->GetName());
        EXPECT_EQ(first->GetClassInfo()->GetDisplayName(), description->GetDisplayName());
        ASSERT_NE(first->GetDefinitionEditor(), nullptr);
        EXPECT_NE(first->GetDefinitionEditor(), second->GetDefinitionEditor());
    }
}

// Three ways to fail end in the same error: no description at all, an object name that leads to
// something other than a rule class, and an object name that nothing is registered under.
TEST_F(RulesSupport, ANullDescriptionOrAnObjectThatIsNoRuleClassIsAnInternalError)
{
    CPtr<IRulesSupport> registry = GetRulesSupport();
    EXPECT_EQ(ErrorOf([&] { registry->CreateRuleClass(nullptr); }), "internal");
    CRuleClassInfo undoStack(u"Odd", u"Odd", u"UndoStack");
    EXPECT_EQ(ErrorOf([&] { registry->CreateRuleClass(&undoStack); }), "internal");
    CRuleClassInfo unknown(u"Odd", u"Odd", u"No.Such.Object");
    EXPECT_EQ(ErrorOf([&] { registry->CreateRuleClass(&unknown); }), "internal");
}

TEST_F(RulesSupport, NewDefinitionsOfEachClassAreEnabledEmptyAndNamedAsAsked)
{
    CPtr<IRulesSupport> registry = GetRulesSupport();
    for (int i = 0; i < registry->GetCount(); ++i) {
        CPtr<IRuleClass> ruleClass = registry->CreateRuleClass(registry->GetAt(i));
        SCOPED_TRACE(ruleClass->GetClassInfo()->GetName().ToUtf8());
        CPtr<IRuleDef> definition = ruleClass->CreateDefinition(u" Name ");
        // The blanks survive because the rule class passes the name on as given; trimming and
        // numbering are done by the list when a definition is added to it.
        EXPECT_EQ(definition->GetName(), KV::CUnicodeString(u" Name "));
        EXPECT_EQ(definition->GetClassName(), ruleClass->GetClassInfo()->GetName());
        EXPECT_TRUE(definition->IsEnabled());
        EXPECT_TRUE(definition->GetErrorMessage().IsEmpty());
        EXPECT_TRUE(ruleClass->GetDefinitionEditor()->IsOwnDefinition(definition.Ptr()));
        // A definition that has just been created, with nothing filled in yet, already counts as
        // valid for its class.
        EXPECT_TRUE(ruleClass->Validate(definition.Ptr()));
    }
}

// This works on the one shared registry, so the classes have to be registered again before the
// test ends. The pointer obtained at the start stays good throughout, as the same object is
// emptied and refilled.
TEST_F(RulesSupport, UnregisteringTheClassesEmptiesTheRegistryAndRegisteringFillsItAgain)
{
    CPtr<IRulesSupport> registry = GetRulesSupport();
    UnregisterRuleClasses();
    EXPECT_EQ(registry->GetCount(), 0);
    RegisterRuleClasses();
    ASSERT_EQ(registry->GetCount(), 4);
    // The last index holds "SpanRule" again, so registering anew restores the order too.
    EXPECT_EQ(registry->GetAt(3)->GetName(), KV::CUnicodeString(u"SpanRule"));
}

} // namespace
} // namespace rulestest
