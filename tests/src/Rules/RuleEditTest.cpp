// Editing a definition through its class's dialog: OK applies the working
// copy in one undo group, cancel leaves everything as it was, a failing
// rename still closes the group, and only the class's own definitions can be
// edited.
#include "RulesTestTools.h"

namespace rulestest {
namespace {

struct RuleEdit : RulesFixture {
    // The editor comes from the rule class that the definition itself reaches, so a definition is
    // always edited by the editor of its own class. The result is true when the dialog's answer
    // counts as OK and false when it was cancelled.
    bool Edit(CRuleDef* definition)
    {
        return definition->GetRuleClass()->GetDefinitionEditor()->Edit(definition, parent, 0);
    }

    CFakeDialogFactory dialogs;
    // The fake dialogs only record this handle and no window is opened for it, so the address of a
    // member serves as a recognisable value that is not null.
    HWND parent = reinterpret_cast<HWND>(&dialogs);
};

TEST_F(RuleEdit, OkAppliesNameItemsAndMessageOfTheCopyAsOneUndoStep)
{
    auto* choices = Add<CListRuleDef>(u"ListRule", u"Choices");
    choices->Items().InsertRange(0, Texts({u"a", u"b"}));
    choices->SetEnabled(false);
    // Adding and filling the definition left steps of their own. With the stack emptied here, one
    // undo followed by an empty stack proves that the whole edit was a single step.
    form->stack->Clear();
    dialogs.edit = [](CRuleDef& copy) {
        // The cast holds because the fake dialog creates its copy with the registered class of the
        // definition's dynamic type.
        auto& list = static_cast<CListRuleDef&>(copy);
        EXPECT_EQ(Utf8(list.Items()), (std::vector<std::string>{"a", "b"}));
        list.SetName(u"Answers");
        list.Items().InsertAt(2, u"c");
        list.SetTextEntry(true);
        list.SetErrorMessage(u"Pick one");
        list.SetEnabled(true);
    };
    EXPECT_TRUE(Edit(choices));
    EXPECT_EQ(dialogs.classNames, std::vector<std::string>{"ListRule"});
    EXPECT_EQ(dialogs.parents, std::vector<HWND>{parent});
    EXPECT_EQ(choices->GetName(), KV::CUnicodeString(u"Answers"));
    EXPECT_EQ(Utf8(choices->Items()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(choices->IsTextEntry());
    EXPECT_EQ(choices->GetErrorMessage(), KV::CUnicodeString(u"Pick one"));
    // The enabled state is the one property that stays behind: the copy was switched on, yet the
    // definition is still off as it was before the edit.
    EXPECT_FALSE(choices->IsEnabled());

    form->stack->Undo();
    EXPECT_FALSE(form->stack->CanUndo());
    EXPECT_EQ(choices->GetName(), KV::CUnicodeString(u"Choices"));
    EXPECT_EQ(Utf8(choices->Items()), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(choices->IsTextEntry());
    EXPECT_TRUE(choices->GetErrorMessage().IsEmpty());
    form->stack->Redo();
    EXPECT_EQ(Utf8(choices->Items()), (std::vector<std::string>{"a", "b", "c"}));
}

// No edit function is set, so the dialog hands back an untouched copy. Applying it still records a
// step, and undoing that must bring back both spans in their places, with 5 to 9 at index 1.
TEST_F(RuleEdit, OkWithoutChangesStillRecordsOneStepThatUndoesToTheSameItems)
{
    auto* amounts = Add<CSpanRuleDef>(u"SpanRule", u"Amounts");
    amounts->Items().InsertAt(0, CSpan(1, 2));
    amounts->Items().InsertAt(1, CSpan(5, 9));
    form->stack->Clear();
    EXPECT_TRUE(Edit(amounts));
    EXPECT_TRUE(form->stack->CanUndo());
    form->stack->Undo();
    EXPECT_FALSE(form->stack->CanUndo());
    ASSERT_EQ(amounts->Items().GetCount(), 2);
    EXPECT_EQ(amounts->Items()[1], CSpan(5, 9));
}

TEST_F(RuleEdit, CancelLeavesTheDefinitionAndTheUndoStackAlone)
{
    for (const char16_t* className : {u"DateSpanRule", u"ListRule", u"RegExpRule", u"SpanRule"}) {
        CRuleDef* definition = form->definitions->Add(Class(className), u"");
        SCOPED_TRACE(definition->GetName().ToUtf8());
        // Comparing the stored bytes covers whatever the class writes, so the same check serves
        // all four classes without naming their properties.
        const auto before = StoreBytes(*definition);
        form->stack->Clear();
        dialogs.answer = 2;
        // The copy is changed even though the dialog is then cancelled, which shows that the
        // changes stay in the copy.
        dialogs.edit = [](CRuleDef& copy) {
            copy.SetName(u"Changed");
            copy.SetErrorMessage(u"Changed");
        };
        EXPECT_FALSE(Edit(definition));
        EXPECT_EQ(StoreBytes(*definition), before);
        EXPECT_FALSE(form->stack->CanUndo());
    }
}

// The copy belongs to no list and so takes "a:b" unchecked. The name is refused only when the
// editor sets it on the listed definition, by which time the undo group is already open.
TEST_F(RuleEdit, ARenameThatFailsLeavesTheGroupClosed)
{
    auto* patterns = Add<CPatternRuleDef>(u"RegExpRule", u"P");
    form->stack->Clear();
    dialogs.edit = [](CRuleDef& copy) { copy.SetName(u"a:b"); };
    EXPECT_EQ(ErrorOf([&] { Edit(patterns); }), "ERR_VM_INVALID_RULE_NAME");
    EXPECT_EQ(patterns->GetName(), KV::CUnicodeString(u"P"));
    // A later change is a step of its own.
    patterns->SetErrorMessage(u"m");
    form->stack->Undo();
    EXPECT_TRUE(patterns->GetErrorMessage().IsEmpty());
}

// The copy can hold "Taken" because nothing outside a list checks for duplicates. The number is
// added when the name reaches the definition in the list.
TEST_F(RuleEdit, ANameTakenByAnotherDefinitionIsMadeUnique)
{
    Add<CDateSpanRuleDef>(u"DateSpanRule", u"Taken");
    auto* dates = Add<CDateSpanRuleDef>(u"DateSpanRule", u"Mine");
    dialogs.edit = [](CRuleDef& copy) { copy.SetName(u"Taken"); };
    EXPECT_TRUE(Edit(dates));
    EXPECT_EQ(dates->GetName(), KV::CUnicodeString(u"Taken1"));
}

TEST_F(RuleEdit, OnlyTheClassesOwnDefinitionsCanBeEdited)
{
    auto* list = Add<CListRuleDef>(u"ListRule", u"L");
    CPtr<IRuleClass> spans = GetRulesSupport()->CreateRuleClass(Class(u"SpanRule"));
    IRuleDefinitionEditor* spanEditor = spans->GetDefinitionEditor();
    // A definition of another class is an ordinary false here, while null is an internal error.
    // Edit treats both a foreign class and a wrong object type as internal errors.
    EXPECT_FALSE(spanEditor->IsOwnDefinition(list));
    EXPECT_EQ(ErrorOf([&] { spanEditor->Edit(list, parent, 0); }), "internal");
    EXPECT_EQ(ErrorOf([&] { spanEditor->IsOwnDefinition(nullptr); }), "internal");
    // The class name alone does not make a definition of the class.
    CPtr<CRuleDef> plain(new CRuleDef(u"SpanRule", u"S"));
    EXPECT_EQ(ErrorOf([&] { spanEditor->Edit(plain.Ptr(), parent, 0); }), "internal");
    // The refusals come before a dialog is requested, so the factory has recorded nothing.
    EXPECT_TRUE(dialogs.classNames.empty());
}

} // namespace
} // namespace rulestest
