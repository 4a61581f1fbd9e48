// Rules on fields: which classes apply to which field kinds, the check of a
// rule, the AND and OR checkers of a rule list, finding rules by definition
// name, and field blocks that rebuild their rules from the form's definitions.
#include "RulesTestTools.h"

#include "Form/BlockServices.h"

namespace rulestest {
namespace {

// Ties rule definitions to fields and checks what comes back: which classes a field accepts, what
// a rule or a list of rules answers, and which definitions a reloaded field finds again.
// Definitions mostly come from the form's list in the base fixture. Rules are made from them
// directly with CRule, or through CreateRule, which gives null when the class does not apply to
// the field. Broken preconditions are expected to surface as the error "internal", which ErrorOf
// turns into text.
struct FieldRules : RulesFixture {
    CPtr<CKindField> Field(char kind) { return CPtr<CKindField>(new CKindField(page.Ptr(), kind)); }
    // A rule of a new definition of the class; a pattern definition holds the
    // pattern when one is given.
    CPtr<CRule> Rule(const char16_t* className, const char16_t* pattern = nullptr)
    {
        CRuleDef* definition = form->definitions->Add(Class(className), u"");
        if (pattern != nullptr) {
            // The list hands out the base type, so the cast is needed to reach the patterns. A
            // pattern may therefore be given only together with a pattern class.
            KV::CheckCast<CPatternRuleDef>(definition)->Items().InsertAt(0, pattern);
        }
        // Built directly and not through CreateRule, so a rule comes back whether or not its class
        // applies to the text field.
        return CPtr<CRule>(new CRule(definition, text->GetRuleField()));
    }

    // The base fixture is fully constructed before this initialiser runs, so Field can already use
    // its page.
    CPtr<CKindField> text = Field('t');
};

TEST_F(FieldRules, EachClassAppliesToTheFieldsWithItsView)
{
    // The order here is the column order of Row::applies below; the two must be changed together.
    const char16_t* classes[] = {u"DateSpanRule", u"ListRule", u"RegExpRule", u"SpanRule"};
    struct Row {
        char kind;
        bool applies[4];
    };
    // Read by column: 'd' is true only in column 0, so it takes DateSpanRule alone, while 't'
    // takes ListRule and RegExpRule, and 'c' takes none.
    const Row rows[] = {{'t', {false, true, true, false}}, {'d', {true, false, false, false}},
        {'n', {false, false, false, true}}, {'c', {false, false, false, false}}};
    for (const Row& row : rows) {
        CPtr<CKindField> field = Field(row.kind);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(1, row.kind) + " " + KV::CUnicodeString(classes[i]).ToUtf8());
            CRuleDef* definition = form->definitions->Add(Class(classes[i]), u"");
            EXPECT_EQ(definition->GetRuleClass()->IsApplicable(field.Ptr()), row.applies[i]);
            // CreateRule has to agree with IsApplicable: a rule where the class applies, null and
            // no error where it does not.
            CPtr<CRule> rule = CreateRule(field.Ptr(), definition);
            EXPECT_EQ(rule != nullptr, row.applies[i]);
            if (rule != nullptr) {
                EXPECT_EQ(rule->GetRuleDef(), definition);
                EXPECT_EQ(rule->GetRuleField(), field.Ptr());
            }
        }
    }
}

TEST_F(FieldRules, MakingARuleNeedsAFieldOfABlockAndADefinitionOfARegisteredClass)
{
    // A valid definition, so that the errors below can come only from the other argument.
    CRuleDef* list = form->definitions->Add(Class(u"ListRule"), u"");
    EXPECT_EQ(ErrorOf([&] { list->GetRuleClass()->IsApplicable(nullptr); }), "internal");
    EXPECT_EQ(ErrorOf([&] { CreateRule(nullptr, list); }), "internal");
    EXPECT_EQ(ErrorOf([&] { CreateRule(text.Ptr(), nullptr); }), "internal");
    // Constructed by hand because Add takes a class object, and no class is registered under this
    // name.
    CPtr<CRuleDef> orphan(new CRuleDef(u"NoSuchRule", u"X"));
    EXPECT_EQ(ErrorOf([&] { CreateRule(text.Ptr(), orphan.Ptr()); }), "internal");
    // A rule field whose block is no block of a page.
    class CDetachedField : public IRuleField {
    public:
        // The null block is what the test is about; the other members only complete the interface.
        IBlock* GetBlock() const override { return nullptr; }
        IRuleTextField* GetTextField() const override { return nullptr; }
        IRuleDateTimeField* GetDateTimeField() const override { return nullptr; }
        IRuleNumericField* GetNumericField() const override { return nullptr; }
        int GetFieldKind() const override { return 0; }
    };
    CPtr<CDetachedField> detached(new CDetachedField());
    // The constructor itself must refuse the field, so the error is expected before any Check is
    // called.
    EXPECT_EQ(ErrorOf([&] { CRule rule(list, detached.Ptr()); }), "internal");
}

TEST_F(FieldRules, ARuleChecksWhetherItsDefinitionCanBeUsed)
{
    // Starts with text so that the next check is seen to clear it.
    KV::CUnicodeString message(u"old");
    // A rule without a definition passes.
    EXPECT_TRUE(CPtr<CRule>(new CRule())->Check(message));
    EXPECT_TRUE(message.IsEmpty());

    EXPECT_TRUE(Rule(u"RegExpRule", u"N{2}")->Check(message));
    // The pattern's own warning was shown; the rule's message stays empty.
    EXPECT_FALSE(Rule(u"RegExpRule", u"(")->Check(message));
    EXPECT_TRUE(message.IsEmpty());
    // Exactly one warning also shows that the valid pattern before it gave none.
    EXPECT_EQ(warnings.texts.size(), 1U);

    CPtr<CRuleDef> orphan(new CRuleDef(u"NoSuchRule", u"X"));
    CRule orphanRule(orphan.Ptr(), text.Ptr());
    // Unlike the bad pattern, an unregistered class shows in the rule's own message.
    EXPECT_FALSE(orphanRule.Check(message));
    EXPECT_FALSE(message.IsEmpty());
}

TEST_F(FieldRules, WithoutTheRulesLibraryARuleIsUnavailable)
{
    // The registration is shared beyond this test. The answer is kept in a variable so that the
    // function is registered again before anything is compared.
    RegisterValidateRuleDefFunction(nullptr);
    KV::CUnicodeString message;
    const bool passed = Rule(u"ListRule")->Check(message);
    RegisterValidateRuleDefFunction(&ValidateRuleDef);
    EXPECT_FALSE(passed);
    EXPECT_EQ(message, KV::CMessage("ERR_VM_RULE_UNAVAILABLE").UnicodeStr());
}

// A rule whose check answers as told and counts its calls.
class CScriptedRule : public CRule {
public:
    CScriptedRule(bool passes, const char16_t* message) : passes(passes), text(message) {}
    bool Check(KV::CUnicodeString& message) override
    {
        ++calls;
        // Written on a pass too, so the message left at the end names the last rule that was
        // called.
        message = text;
        return passes;
    }

    bool passes;
    KV::CUnicodeString text;
    int calls = 0;
};

TEST_F(FieldRules, TheCheckersStopAsSoonAsTheResultIsKnown)
{
    struct Row {
        const char* what;
        int mode;
        std::vector<bool> rules;
        bool result;
        std::string message;
        std::vector<int> calls;
    };
    // Each rule's message is its index. In the third row rule 0 passes and writes "0", rule 1
    // fails and writes "1", and rule 2 is not called, which gives the message "1" and the calls 1,
    // 1, 0.
    const Row rows[] = {
        {"AND of none", 0, {}, true, "", {}},
        {"OR of none", 1, {}, false, "", {}},
        {"AND stops at the first failure", 0, {true, false, true}, false, "1", {1, 1, 0}},
        {"AND of passes", 0, {true, true}, true, "1", {1, 1}},
        {"OR stops at the first pass", 1, {false, true, false}, true, "1", {1, 1, 0}},
        {"OR of failures reports the last", 1, {false, false}, false, "1", {1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CPtr<CRules> rules(new CRules());
        rules->SetCombinationMode(row.mode);
        std::vector<CScriptedRule*> scripted;
        for (std::size_t i = 0; i < row.rules.size(); ++i) {
            auto* rule = new CScriptedRule(row.rules[i], KV::UnicodeStr(static_cast<int>(i)).Ptr());
            // Plain pointers for reading the call counts; the list holds the rules, so it has to
            // outlive their use.
            scripted.push_back(rule);
            rules->InsertAt(rules->GetCount(), CPtr<CRule>(rule));
        }
        KV::CUnicodeString message(u"before");
        EXPECT_EQ(rules->CheckAll(message), row.result);
        // With no rules nothing writes the message, so the caller's text must still be there and
        // the row's own message is not used.
        EXPECT_EQ(message.ToUtf8(), row.rules.empty() ? "before" : row.message);
        for (std::size_t i = 0; i < scripted.size(); ++i) {
            EXPECT_EQ(scripted[i]->calls, row.calls[i]);
        }
    }
}

TEST_F(FieldRules, OnlyModesZeroAndOneHaveACheckers)
{
    EXPECT_NE(dynamic_cast<CAndRulesValidChecker*>(CreateRulesValidChecker(0).Ptr()), nullptr);
    EXPECT_NE(dynamic_cast<COrRulesValidChecker*>(CreateRulesValidChecker(1).Ptr()), nullptr);
    EXPECT_EQ(ErrorOf([] { CreateRulesValidChecker(2); }), "internal");
    CPtr<CRules> rules(new CRules());
    // The setter takes the bad mode without an error; it is refused only when CheckAll needs a
    // checker for it.
    rules->SetCombinationMode(-1);
    KV::CUnicodeString message;
    EXPECT_EQ(ErrorOf([&] { rules->CheckAll(message); }), "internal");
}

TEST_F(FieldRules, RulesAreFoundByTheNameOfTheirDefinitionInBothDirections)
{
    CRuleDef* a = form->definitions->Add(Class(u"ListRule"), u"A");
    CRuleDef* b = form->definitions->Add(Class(u"ListRule"), u"B");
    CRules& rules = *text->GetRules();
    for (CRuleDef* definition : {a, b, a}) {
        rules.InsertAt(rules.GetCount(), CPtr<CRule>(new CRule(definition, text.Ptr())));
    }
    // Index 3 holds a rule without a definition, which both searches must pass over.
    rules.InsertAt(rules.GetCount(), CPtr<CRule>(new CRule()));
    struct Row {
        int start;
        const char16_t* name;
        int backward;
        int forward;
    };
    // The start itself is searched: from 2, "A" is found at 2 both ways. A start past the end
    // still searches backward (9 gives 2), and -1 still searches forward (gives 0). Case counts,
    // so "a" is not found.
    const Row rows[] = {{3, u"A", 2, -1}, {2, u"A", 2, 2}, {1, u"A", 0, 2}, {-1, u"A", -1, 0}, {9, u"A", 2, -1},
        {3, u"B", 1, -1}, {0, u"B", -1, 1}, {3, u"a", -1, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.start);
        EXPECT_EQ(rules.FindByDefinitionName(row.start, row.name), row.backward);
        EXPECT_EQ(rules.FindByDefinitionNameForward(row.start, row.name), row.forward);
    }
}

TEST_F(FieldRules, ARuleKeepsItsDefinitionAfterItsRemovalCanNoLongerBeUndone)
{
    CRuleDef* definition = form->definitions->Add(Class(u"ListRule"), u"Gone");
    CPtr<CRule> rule(new CRule(definition, text.Ptr()));
    form->definitions->Remove(definition);
    // Drops the undo event of the removal, so the definition must now live on through the rule's
    // own reference.
    form->stack->Clear();
    EXPECT_EQ(rule->GetRuleDef()->GetName(), KV::CUnicodeString(u"Gone"));
}

// The form file as field blocks reach it: its definitions are the test's.
class CFormServices : public IFormFileBlockServices {
public:
    explicit CFormServices(CRuleDefs* definitions) : definitions(definitions)
    {
        // Field blocks reach the services through this registration, so an instance must exist
        // before a block is loaded.
        RegisterFormFileBlockServices(this);
    }
    // Taken back so that no pointer to a destroyed object stays registered.
    ~CFormServices() override { RegisterFormFileBlockServices(nullptr); }
    void RegisterFieldBlock(IBlock*, const KV::CUnicodeString&, CFormFile*) override {}
    void UnregisterFieldBlock(IBlock*, const KV::CUnicodeString&, CFormFile*) override {}
    // The same list is given for every form file, so the file pointer is not looked at here.
    IArray<IRuleDef>* GetRuleDefs(CFormFile*) override { return definitions; }

private:
    CRuleDefs* definitions;
};

TEST_F(FieldRules, AFieldBlockRebuildsItsRulesFromTheFormsDefinitionsByName)
{
    CRuleDef* digits = form->definitions->Add(Class(u"RegExpRule"), u"Digits");
    CRuleDef* choices = form->definitions->Add(Class(u"ListRule"), u"Choices");
    // The reverse of the order in the form's list, so that the loaded order can only come from the
    // stored rules.
    for (CRuleDef* definition : {choices, digits}) {
        text->GetRules()->InsertAt(text->GetRules()->GetCount(), CreateRule(text.Ptr(), definition));
    }
    const auto bytes = StoreBytes(*text);

    CFormServices services(form->definitions.Ptr());
    // Only the address matters: it serves as a recognisable form file pointer.
    int fileTag = 0;
    CPtr<CKindField> loaded = Field('t');
    loaded->SetFormFile(reinterpret_cast<CFormFile*>(&fileTag));
    LoadBytes(*loaded, bytes);
    CRules& rules = *loaded->GetRules();
    ASSERT_EQ(rules.GetCount(), 2);
    // Compares pointers: the loaded rules must refer to the form's own definitions, not to equal
    // copies.
    EXPECT_EQ(rules[0]->GetRuleDef(), choices);
    EXPECT_EQ(rules[1]->GetRuleDef(), digits);
    EXPECT_EQ(rules[1]->GetFormFile(), reinterpret_cast<CFormFile*>(&fileTag));
    KV::CUnicodeString message;
    EXPECT_TRUE(rules.CheckAll(message));
}

} // namespace
} // namespace rulestest
