#include "Form/RuleList.h"

#include "kv/Errors.h"

namespace {

TCreateRuleFunction createRuleFunction = nullptr;

} // namespace

CRule::CRule(IRuleDef* ruleDefinition, IRuleField* ruleField) : definition(ruleDefinition), field(ruleField)
{
    KV_ASSERT(ruleDefinition != nullptr && ruleField != nullptr);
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

CRules::CRules()
{
    Attach(this);
}
