#pragma once
// The rule definition dialogs as the rule classes' editors open them.
#include "Rules/RuleClass.h"

// Makes the definition dialog of a rule class: "DateSpanRule" the date span
// dialog, "SpanRule" the span dialog, "ListRule" the list dialog,
// "RegExpRule" the pattern dialog; null for another class.
class CRuleDefinitionDialogs : public IRuleDefinitionDialogFactory {
public:
    std::unique_ptr<IRuleDefinitionDialog> CreateDialog(const KV::CUnicodeString& className, CRuleDef* definition,
        HWND parent) override;
};

// Registers one process-wide CRuleDefinitionDialogs with the rules library;
// called once at start-up.
void RegisterRuleDefinitionDialogs();
