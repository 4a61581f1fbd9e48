#pragma once
// Rules on fields as the rules library makes and checks them. The rule, the
// rule list of a field block and the checkers that combine its rules are the
// form model's (Form/RuleList.h); the rule's check reaches the definition's
// rule class through ValidateRuleDef, registered at start-up.
#include "Form/RuleList.h"

// A new rule of the definition for the field, or null when the definition's
// class does not apply to the field. Null arguments, a definition that is not
// a CRuleDef, or a class that is not registered are internal errors.
KV::CPtr<CRule> CreateRule(IRuleField* field, IRuleDef* definition);

// The rule class's Validate of the definition, for CRule::Check: the class
// that cannot be had raises an error of the foundation library
// (ERR_VM_RULE_UNAVAILABLE when it yields no object without raising).
bool ValidateRuleDef(IRuleDef* definition);
