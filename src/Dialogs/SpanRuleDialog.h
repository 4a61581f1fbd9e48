#pragma once
// The dialog of a span definition (template "IDD_VM_RULEDEF_SPANS"): ranges
// of numbers typed into two edits. An empty edit leaves its end open; any
// number, -1 included, is a bound.
#include "Dialogs/RuleDefinitionDialog.h"
#include "Rules/SpanRules.h"

class CSpanRuleDialog : public CRuleMessageDialog<CSpanRuleDef> {
public:
    // definition: a CSpanRuleDef of a definition list.
    CSpanRuleDialog(CRuleDef* definition, HWND parent);

    bool OnInitDialog() override;
    // Add is enabled while either edit holds text.
    void DoUpdateUI() override;

    // Adds the range of the two edits, ordered; refuses a text that is no
    // number (before any other check), a range with both ends open and one
    // the definition holds already. Empties both edits.
    void OnAdd();

    WEX_DECLARE_MESSAGE_MAP()

private:
    // Sets or clears one end of the span from the edit's text.
    void ReadEnd(int id, CSpan& span, bool lower) const;
};
