// Rules on fields: the rule, the rule list of a field block and the checkers
// that combine the results of its rules.
#include "Form/RuleList.h"

#include "kv/Errors.h"

#include <algorithm>

namespace {

const KV::CError ErrRuleUnavailable("ERR_VM_RULE_UNAVAILABLE");

// Both pointers stay null until the rules library registers its functions. The two cases differ:
// CreateRule then falls back to a plain CRule, while CRule::Check fails with ErrRuleUnavailable.
TCreateRuleFunction createRuleFunction = nullptr;
TValidateRuleDefFunction validateRuleDefFunction = nullptr;

} // namespace

CRule::CRule() = default;

CRule::CRule(IRuleDef* ruleDefinition, IRuleField* ruleField) : field(ruleField), definition(ruleDefinition)
{
    KV_ASSERT(ruleDefinition != nullptr && ruleField != nullptr);
    // The form file is read once, here; if the block's form file changes later, the rule keeps the
    // old one.
    formFile = KV::CheckCast<CShellBlock>(ruleField->GetBlock())->GetFormFile();
}

bool CRule::Check(KV::CUnicodeString& message)
{
    // Clearing comes before the early return, so a passing rule also wipes the text of a rule
    // checked before it. In an OR list where the first rule fails and the second passes, message
    // ends empty.
    message.Empty();
    if (definition == nullptr) {
        return true;
    }
    try {
        if (validateRuleDefFunction == nullptr) {
            // Raised inside the try, so a missing validator takes the same path as an error from
            // the validator itself. A validator that merely answers false leaves message empty.
            KV::GenerateCheck(ErrRuleUnavailable);
        }
        return validateRuleDefFunction(definition.Ptr());
    } catch (const KV::CException& error) {
        message = error.MessageText();
        return false;
    }
}

void RegisterValidateRuleDefFunction(TValidateRuleDefFunction function)
{
    validateRuleDefFunction = function;
}

void RegisterCreateRuleFunction(TCreateRuleFunction function)
{
    createRuleFunction = function;
}

KV::CPtr<CRule> CreateRule(IRuleDef* definition, IRuleField* field)
{
    KV::CPtr<CRule> rule = createRuleFunction != nullptr ? createRuleFunction(definition, field)
                                                         : KV::CPtr<CRule>(new CRule(definition, field));
    KV_ASSERT(rule != nullptr);
    return rule;
}

IRuleDef* FindRuleDefByName(const IArray<IRuleDef>* definitions, const KV::CUnicodeString& name)
{
    KV_ASSERT(definitions != nullptr);
    for (int i = 0; i < definitions->GetCount(); ++i) {
        IRuleDef* definition = definitions->GetAt(i);
        if (definition != nullptr && definition->GetName() == name) {
            return definition;
        }
    }
    return nullptr;
}

bool CAndRulesValidChecker::Check(const KV::CArray<CRule*>& rules, KV::CUnicodeString& message)
{
    for (CRule* rule : rules) {
        if (!rule->Check(message)) {
            return false;
        }
    }
    return true;
}

bool COrRulesValidChecker::Check(const KV::CArray<CRule*>& rules, KV::CUnicodeString& message)
{
    for (CRule* rule : rules) {
        if (rule->Check(message)) {
            return true;
        }
    }
    // Reached when no rule passed: message is then the last rule's, or the caller's unchanged text
    // if the list is empty.
    return false;
}

KV::CPtr<IRulesValidChecker> CreateRulesValidChecker(int mode)
{
    switch (mode) {
    case 0:
        return KV::CPtr<IRulesValidChecker>(new CAndRulesValidChecker());
    case 1:
        return KV::CPtr<IRulesValidChecker>(new COrRulesValidChecker());
    default:
        // SetCombinationMode stores any number unchecked, so a wrong mode first shows up here,
        // when the list is checked.
        KV_INTERNAL_ERROR();
    }
}

CRules::CRules()
{
    Attach(this);
}

bool CRules::CheckAll(KV::CUnicodeString& message)
{
    KV::CPtr<IRulesValidChecker> checker = CreateRulesValidChecker(combinationMode);
    // Plain pointers: the list keeps the rules alive while they are checked.
    KV::CArray<CRule*> rules;
    for (const KV::CPtr<CRule>& rule : *this) {
        rules.Add(rule.Ptr());
    }
    return checker->Check(rules, message);
}

bool CRules::hasDefinitionName(int index, const KV::CUnicodeString& name) const
{
    const IRuleDef* definition = GetAt(index)->GetRuleDef();
    // A rule made without a definition matches no name, not even an empty one.
    return definition != nullptr && definition->GetName() == name;
}

int CRules::FindByDefinitionName(int start, const KV::CUnicodeString& name) const
{
    // A start past the end is pulled back to the last rule: with 3 rules, start 10 begins at index
    // 2. For an empty list the minimum is at most -1, so the loop never runs.
    for (int i = std::min(start, GetCount() - 1); i >= 0; --i) {
        if (hasDefinitionName(i, name)) {
            return i;
        }
    }
    return -1;
}

int CRules::FindByDefinitionNameForward(int start, const KV::CUnicodeString& name) const
{
    // A negative start begins at 0. To walk through all matches, pass the last index found plus
    // one.
    for (int i = std::max(start, 0); i < GetCount(); ++i) {
        if (hasDefinitionName(i, name)) {
            return i;
        }
    }
    return -1;
}
