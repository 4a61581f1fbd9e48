#pragma once
// The dialog of a date span definition (template "IDD_VM_RULEDEF_DATESPANS"):
// ranges of dates picked with two date pickers, each of which may be left
// without a date (an open end).
#include "Dialogs/RuleDefinitionDialog.h"
#include "Rules/SpanRules.h"

class CDateSpanRuleDialog : public CRuleMessageDialog<CDateSpanRuleDef> {
public:
    // definition: a CDateSpanRuleDef of a definition list.
    CDateSpanRuleDialog(CRuleDef* definition, HWND parent);

    // Own steps first (name edit, pickers with the show-none box and the
    // format "dd'/'MM'/'yyyy", item list, message), then the controls load.
    bool OnInitDialog() override;

    // Adds the range of the two pickers, ordered; refuses a range with both
    // ends open and one the definition holds already. The pickers keep their
    // dates.
    void OnAdd();

    WEX_DECLARE_MESSAGE_MAP()

private:
    // The picker's date; the unset date when it holds none.
    CRuleDate ReadDate(int id) const;
};
