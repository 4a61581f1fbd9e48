// Making rules for fields and validating their definitions.
#include "Rules/FieldRules.h"

#include "Rules/RuleDef.h"
#include "kv/Errors.h"

namespace {

const KV::CError ErrRuleUnavailable("ERR_VM_RULE_UNAVAILABLE");

} // namespace

KV::CPtr<CRule> CreateRule(IRuleField* field, IRuleDef* definition)
{
    KV_ASSERT(field != nullptr);
    IRuleClass* ruleClass = KV::CheckCast<CRuleDef>(definition)->GetRuleClass();
    // Null here is an ordinary answer, so callers must test the result before using the rule.
    if (!ruleClass->IsApplicable(field)) {
        return nullptr;
    }
    return KV::CPtr<CRule>(new CRule(definition, field));
}

bool ValidateRuleDef(IRuleDef* definition)
{
    // GetRuleClass makes the class object on first use and the definition keeps it until it is
    // loaded again, so repeated checks share one object.
    IRuleClass* ruleClass = KV::CheckCast<CRuleDef>(definition)->GetRuleClass();
    if (ruleClass == nullptr) {
        KV::GenerateCheck(ErrRuleUnavailable);
    }
    return ruleClass->Validate(definition);
}
