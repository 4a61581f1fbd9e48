// Field blocks: the required flag, the rule list with undo, and the archive
// that stores rules by the names of their definitions.
#include "BlockTestTools.h"

#include "Form/BlockServices.h"
#include "Form/FieldBlock.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

namespace {

using namespace blocktest;
using KV::CPtr;

// A definition that only has a name.
class CTestRuleDef : public IRuleDef {
public:
    // In the initializer the name in brackets is the parameter, which hides the member of the same
    // name.
    explicit CTestRuleDef(const char16_t* name) : name(name) {}
    KV::CUnicodeString GetName() const override { return name; }
    void SetName(const KV::CUnicodeString& newName) override { name = newName; }
    KV::CUnicodeString GetClassName() const override { return {}; }
    // With no class behind it, a definition can be found by name and shown in a rule, but it
    // cannot tell what the rule would check. The blocks in these tests need no more than that.
    IRuleClassInfo* IsClassAvailable() const override { return nullptr; }
    bool IsEnabled() const override { return true; }
    void SetEnabled(bool) override {}
    KV::CUnicodeString GetErrorMessage() const override { return {}; }
    void SetErrorMessage(const KV::CUnicodeString&) override {}

private:
    KV::CUnicodeString name;
};

class CTestRuleDefs : public IArray<IRuleDef> {
public:
    int GetCount() const override { return items.Size(); }
    // Lends a plain pointer. The array keeps the definition alive, so tests can compare this
    // address with the one a loaded rule holds.
    IRuleDef* GetAt(int index) const override { return items[index].Ptr(); }
    void Add(const char16_t* name) { items.Add(CPtr<IRuleDef>(new CTestRuleDef(name))); }

    KV::CArray<CPtr<IRuleDef>> items;
};

// A form file whose rule definitions the test sets (none when null).
class CFormDouble : public IFormFileBlockServices {
public:
    void RegisterFieldBlock(IBlock*, const KV::CUnicodeString&, CFormFile*) override {}
    void UnregisterFieldBlock(IBlock*, const KV::CUnicodeString&, CFormFile*) override {}
    // Gives the same answer for any form file, so the pointer passed in is never looked into.
    IArray<IRuleDef>* GetRuleDefs(CFormFile*) override { return definitions; }

    IArray<IRuleDef>* definitions = nullptr;
};

struct FieldFixture : ::testing::Test {
    // The services are registered globally and point at a member of this fixture. The destructor
    // has to clear them, or the next test would find the address of a dead object.
    FieldFixture() { RegisterFormFileBlockServices(&form); }
    ~FieldFixture() override { RegisterFormFileBlockServices(nullptr); }

    // A field whose rules use the definitions of the given names.
    CPtr<CTestFieldBlock> fieldWithRules(std::initializer_list<const char16_t*> names)
    {
        CPtr<CTestFieldBlock> field(new CTestFieldBlock(page.Ptr()));
        for (const char16_t* name : names) {
            CPtr<IRuleDef> definition(new CTestRuleDef(name));
            // Inserting at the current count appends, so the rules keep the order of the names.
            field->GetRules()->InsertAt(field->GetRules()->GetCount(), CreateRule(definition.Ptr(), field.Ptr()));
        }
        return field;
    }

    // A field of the form loaded from the bytes.
    CPtr<CTestFieldBlock> loadInForm(const std::vector<std::uint8_t>& bytes)
    {
        CPtr<CTestFieldBlock> field(new CTestFieldBlock(page.Ptr()));
        // Must come before loading: rule names are looked up while the block is read, and the
        // block needs its form file for that.
        field->SetFormFile(formFile);
        LoadBytes(*field, bytes);
        return field;
    }

    std::vector<std::string> ruleNames(const CTestFieldBlock& field)
    {
        std::vector<std::string> names;
        for (const CPtr<CRule>& rule : *field.GetRules()) {
            names.push_back(rule->GetRuleDef()->GetName().ToUtf8());
        }
        return names;
    }

    CPtr<CTestPage> page{new CTestPage()};
    CFormDouble form;
    CTestRuleDefs definitions;
    int fileTag = 0;
    // The address of a plain integer stands in for a form file. It may be passed on and compared,
    // but must not be dereferenced.
    CFormFile* formFile = reinterpret_cast<CFormFile*>(&fileTag);
};

TEST_F(FieldFixture, ConstructionGivesAnEmptyRuleListOwnedByTheBlock)
{
    CPtr<CTestFieldBlock> field(new CTestFieldBlock(page.Ptr(), BT_Checkmark));
    EXPECT_EQ(field->GetCategory(), BC_Field);
    ASSERT_NE(field->GetRules(), nullptr);
    EXPECT_EQ(field->GetRules()->GetCount(), 0);
    EXPECT_EQ(field->GetRules()->GetCombinationMode(), 0);
    // The cast brings both sides to the same base type, as the addresses of different bases of one
    // object can differ.
    EXPECT_EQ(field->GetRules()->GetParent(), static_cast<CModelNode*>(field.Ptr()));
    EXPECT_FALSE(field->IsRequired());
}

TEST_F(FieldFixture, RequiredFlagIsUndoableAndNotifies)
{
    CPtr<CTestFieldBlock> field(new CTestFieldBlock(page.Ptr()));
    CPtr<CUndoStack> stack(new CUndoStack());
    field->SetUndoStack(stack.Ptr());
    CRecordingListener listener;
    field->Advise(&listener, 0);

    field->SetRequired(true);
    // Setting the value it already has is no change: there is one notification, and after a single
    // Undo the stack is empty.
    field->SetRequired(true);
    EXPECT_TRUE(field->IsRequired());
    EXPECT_EQ(listener.calls, std::vector<std::string>{"after"});
    stack->Undo();
    EXPECT_FALSE(field->IsRequired());
    EXPECT_FALSE(stack->CanUndo());
    // Undo changes the flag through the same path, so the listener hears of it as well.
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"after", "after"}));

    // The notification lock holds back member changes too.
    field->SetNotificationLock(true);
    field->SetRequired(true);
    // The count stays at two although the flag did change.
    EXPECT_EQ(listener.calls.size(), 2U);
    field->SetUndoStack(nullptr);
}

TEST_F(FieldFixture, RequiredFlagOfADeletedBlockCannotChange)
{
    CPtr<CTestFieldBlock> field(new CTestFieldBlock(page.Ptr()));
    field->MarkDeleted(true);
    try {
        field->SetRequired(true);
        // Ends the test at once, while the catch branch is reached only if the setter threw as
        // expected.
        FAIL() << "no error";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(error.Error() == KV::CError("ERR_EN_OBJECT_DELETED"));
        // The first parameter of the error names the operation that was refused, so the check sits
        // in the general property setter and not in the field block.
        EXPECT_EQ(error.Param(0), KV::CUnicodeString(u"CModelProperty<bool>::Set"));
    }
    EXPECT_FALSE(field->IsRequired());
}

TEST_F(FieldFixture, RuleListChangesAreUndoneInTheBlocksStack)
{
    CPtr<CTestFieldBlock> field = fieldWithRules({u"A", u"B", u"C"});
    CPtr<CUndoStack> stack(new CUndoStack());
    // Attached after the rules were added, so that building the field leaves neither undo steps
    // nor notifications behind.
    field->SetUndoStack(stack.Ptr());
    CRecordingListener listener;
    field->Advise(&listener, 0);

    // Holds on to the removed rule, so that the check after Undo can show that the very same
    // object comes back and not a copy.
    CPtr<CRule> removed = field->GetRules()->GetAt(1);
    field->GetRules()->DeleteAt(1);
    EXPECT_EQ(ruleNames(*field), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(listener.calls, std::vector<std::string>{"after"});
    stack->Undo();
    EXPECT_EQ(field->GetRules()->GetAt(1), removed);
    stack->Redo();
    EXPECT_EQ(ruleNames(*field), (std::vector<std::string>{"A", "C"}));
    field->SetUndoStack(nullptr);
}

TEST_F(FieldFixture, StoredFieldPartIsFlagCountAndNames)
{
    CPtr<CTestFieldBlock> empty(new CTestFieldBlock(page.Ptr()));
    std::vector<std::uint8_t> bytes = StoreBytes(*empty);
    // The end of a block without rules: one byte for the flag and four for the count.
    std::vector<std::uint8_t> tail{0};
    Append(tail, Int32(0));
    // The next line steps back from the end by the length of the tail, which is valid only if
    // there are that many bytes.
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);
    // Version 1 of the field class part comes first.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 4), Int32(1));

    CPtr<CTestFieldBlock> field = fieldWithRules({u"A", u"B"});
    field->SetRequired(true);
    bytes = StoreBytes(*field);
    // Flag 1, count 2, then the two names in list order. Only names are stored, nothing else about
    // the definitions.
    tail = {1};
    Append(tail, Int32(2));
    Append(tail, AsciiString("A"));
    Append(tail, AsciiString("B"));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);
}

TEST_F(FieldFixture, LoadingResolvesNamesAgainstTheFormsDefinitions)
{
    definitions.Add(u"a"); // names compare case-sensitively
    definitions.Add(u"B");
    form.definitions = &definitions;
    CPtr<CTestFieldBlock> stored = fieldWithRules({u"A", u"B"});
    stored->SetRequired(true);
    const std::vector<std::uint8_t> bytes = StoreBytes(*stored);

    CPtr<CTestFieldBlock> loaded(new CTestFieldBlock(page.Ptr()));
    loaded->SetFormFile(formFile);
    LoadBytes(*loaded, bytes);
    EXPECT_TRUE(loaded->IsRequired());
    // Two names were stored, but "a" does not match "A", so only B becomes a rule. The missing one
    // is no error.
    ASSERT_EQ(loaded->GetRules()->GetCount(), 1);
    const CPtr<CRule>& rule = loaded->GetRules()->GetAt(0);
    // The rule points at the form's own definition, not at a copy or at the one used when storing.
    EXPECT_EQ(rule->GetRuleDef(), definitions.GetAt(1));
    EXPECT_EQ(rule->GetRuleField(), static_cast<IRuleField*>(loaded.Ptr()));
}

// Rule names whose definitions cannot be found are kept and stored again, so
// that saving a block read that way loses none of its rules.
TEST_F(FieldFixture, UnresolvedRuleNamesSurviveTheNextSave)
{
    CPtr<CTestFieldBlock> stored = fieldWithRules({u"A", u"B"});
    const std::vector<std::uint8_t> bytes = StoreBytes(*stored);

    // Before the block knows its form file, no rule can be resolved.
    CPtr<CTestFieldBlock> early(new CTestFieldBlock(page.Ptr()));
    LoadBytes(*early, bytes);
    EXPECT_EQ(early->GetRules()->GetCount(), 0);
    EXPECT_EQ(early->GetUnresolvedRuleNames().Size(), 2);
    // Equal to the last byte: the two names that found no definition are written as if they were
    // rules.
    EXPECT_EQ(StoreBytes(*early), bytes);

    // A form that knows only B: A stays unresolved and keeps its place before B.
    definitions.Add(u"B");
    form.definitions = &definitions;
    CPtr<CTestFieldBlock> partial = loadInForm(bytes);
    EXPECT_EQ(ruleNames(*partial), std::vector<std::string>{"B"});

    // Added after B, yet the result is A, B. The order comes from the stored bytes, not from the
    // list of definitions.
    definitions.Add(u"A");
    CPtr<CTestFieldBlock> again = loadInForm(StoreBytes(*partial));
    EXPECT_EQ(ruleNames(*again), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(again->GetUnresolvedRuleNames().Size(), 0);
}

TEST_F(FieldFixture, UnresolvedRuleNamesKeepTheirPlaceAmongTheRules)
{
    // Of the five names only B and D will be found. A then waits before B, C before D, and E after
    // the last rule.
    const std::vector<std::uint8_t> bytes = StoreBytes(*fieldWithRules({u"A", u"B", u"C", u"D", u"E"}));
    definitions.Add(u"B");
    definitions.Add(u"D");
    form.definitions = &definitions;
    CPtr<CTestFieldBlock> partial = loadInForm(bytes);
    ASSERT_EQ(ruleNames(*partial), (std::vector<std::string>{"B", "D"}));

    // Putting each name back in its gap gives the original order A, B, C, D, E.
    EXPECT_EQ(StoreBytes(*partial), bytes);

    // The names before a rule the user removed move on to the next rule.
    partial->GetRules()->DeleteAt(0);
    // With all definitions known, the next load shows as rules exactly the names that were stored.
    definitions.Add(u"A");
    definitions.Add(u"C");
    definitions.Add(u"E");
    // B is gone because it was removed as a rule. A, which stood before it, now goes before D
    // together with C, so it is not lost along with B.
    EXPECT_EQ(ruleNames(*loadInForm(StoreBytes(*partial))), (std::vector<std::string>{"A", "C", "D", "E"}));
}

TEST_F(FieldFixture, RemovingAllRulesDropsTheUnresolvedNamesUndoably)
{
    const std::vector<std::uint8_t> bytes = StoreBytes(*fieldWithRules({u"A", u"B"}));
    definitions.Add(u"B");
    form.definitions = &definitions;
    CPtr<CTestFieldBlock> field = loadInForm(bytes);
    // Makes the class known under its name, which the creation by name on the next line depends
    // on.
    RegisterUndoStackClass();
    CPtr<IUndoStack> stack = KV::CreateObject<IUndoStack>(u"UndoStack");
    field->SetUndoStack(stack.Ptr());

    {
        // Removing the rules and dropping the waiting names have to come back together, so both
        // are recorded in one group and one Undo restores them.
        CUndoGroupGuard command(stack.Ptr());
        field->GetRules()->RemoveAll();
    }
    EXPECT_EQ(field->GetUnresolvedRuleNames().Size(), 0);
    // A is now known, so an empty list after loading proves that its name is no longer in the
    // bytes. Without this it could just be waiting unseen.
    definitions.Add(u"A");
    EXPECT_TRUE(ruleNames(*loadInForm(StoreBytes(*field))).empty());

    stack->Undo();
    // Both kinds return: B as a rule of the field, A as a waiting name that finds its definition
    // in the fresh load.
    EXPECT_EQ(ruleNames(*loadInForm(StoreBytes(*field))), (std::vector<std::string>{"A", "B"}));
    stack->Redo();
    EXPECT_TRUE(ruleNames(*loadInForm(StoreBytes(*field))).empty());
    field->SetUndoStack(nullptr);
}

TEST_F(FieldFixture, DamagedFieldPartsAreRefused)
{
    CPtr<CTestFieldBlock> stored(new CTestFieldBlock(page.Ptr()));
    const std::vector<std::uint8_t> good = StoreBytes(*stored);
    // With no rules the data ends with the flag byte and a four-byte count, so the flag is the
    // fifth byte from the end.
    const std::size_t flag = good.size() - 5;

    std::vector<std::uint8_t> badFlag = good;
    badFlag[flag] = 2;
    // Copies up to and including the flag, so that a different count can be put behind it.
    std::vector<std::uint8_t> negativeCount(good.begin(), good.begin() + static_cast<long>(flag) + 1);
    Append(negativeCount, Int32(-1));
    std::vector<std::uint8_t> countTooLarge(good.begin(), good.begin() + static_cast<long>(flag) + 1);
    // Announces a thousand names with no bytes behind them. The count has to be refused as damage.
    Append(countTooLarge, Int32(1000));

    for (const auto& bytes : {badFlag, negativeCount, countTooLarge}) {
        CPtr<CTestFieldBlock> field(new CTestFieldBlock(page.Ptr()));
        try {
            LoadBytes(*field, bytes);
            ADD_FAILURE() << "no error";
        } catch (const KV::CCheckException& error) {
            EXPECT_TRUE(error.Error() == KV::CError("ERR_BAD_ARCHIVE"));
        }
    }
}

TEST_F(FieldFixture, AFormFileWithoutRuleDefinitionsIsAnInternalError)
{
    CPtr<CTestFieldBlock> stored(new CTestFieldBlock(page.Ptr()));
    CPtr<CTestFieldBlock> field(new CTestFieldBlock(page.Ptr()));
    field->SetFormFile(formFile);
    // Even a block without any rules is refused here. A block with no form file at all still
    // loads, with its names left waiting; one with a form file must get a list of definitions.
    EXPECT_THROW(LoadBytes(*field, StoreBytes(*stored)), KV::CInternalException);
}

// Adds nothing to its base except a type of its own, by which a test can recognise who made a
// rule.
class CCheckingRule : public CRule {
public:
    using CRule::CRule;
};

TEST_F(FieldFixture, TheRegisteredRuleFactoryMakesTheRules)
{
    // The function is registered globally and is used both by loading and by direct calls of
    // CreateRule.
    RegisterCreateRuleFunction([](IRuleDef* definition, IRuleField* field) {
        return CPtr<CRule>(new CCheckingRule(definition, field));
    });
    definitions.Add(u"A");
    form.definitions = &definitions;
    CPtr<CTestFieldBlock> stored = fieldWithRules({u"A"});
    CPtr<CTestFieldBlock> field(new CTestFieldBlock(page.Ptr()));
    field->SetFormFile(formFile);
    LoadBytes(*field, StoreBytes(*stored));
    // Taken back before the first check that can end the test, since a function left behind would
    // also make the rules of later tests.
    RegisterCreateRuleFunction(nullptr);
    ASSERT_EQ(field->GetRules()->GetCount(), 1);
    EXPECT_NE(dynamic_cast<CCheckingRule*>(field->GetRules()->GetAt(0).Ptr()), nullptr);
    // After the reset, creation falls back to a rule that is not of the special type, while the
    // rule loaded earlier keeps the type it was made with.
    EXPECT_EQ(dynamic_cast<CCheckingRule*>(CreateRule(definitions.GetAt(0), field.Ptr()).Ptr()), nullptr);
}

} // namespace
