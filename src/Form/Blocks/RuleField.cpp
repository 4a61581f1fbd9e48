// The rule-field adaptor base.
#include "Form/Blocks/RuleField.h"

#include "kv/Errors.h"

CRuleField::CRuleField(IBlock* block) : block(block)
{
    KV_ASSERT(block != nullptr);
}
