#pragma once
// The dialog of a list definition (template "IDD_VM_RULEDEF_LIST"): the texts
// a field may take, typed one at a time, and the text-entry flag.
#include "Dialogs/RuleDefinitionDialog.h"
#include "Rules/TextRules.h"

class CListRuleDialog : public CRuleDefinitionDialog<CListRuleDef> {
public:
    // definition: a CListRuleDef of a definition list.
    CListRuleDialog(CRuleDef* definition, HWND parent);

    // Own steps first (name edit, the item edit as a one-line plain edit of
    // at most 100 characters, item list), then the controls load.
    bool OnInitDialog() override;
    // Besides the name: the check box with the working copy's text-entry flag.
    void DoDataExchange(WEX::CDataExchange& exchange) override;
    // Add is enabled while the item edit holds text.
    void DoUpdateUI() override;

    // Adds the item edit's text as typed (blanks kept); refuses an empty
    // text and one the list holds already, ignoring letter case. Empties the
    // edit.
    void OnAdd();

    WEX_DECLARE_MESSAGE_MAP()
};
