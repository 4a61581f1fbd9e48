#pragma once
// The dialog of a pattern definition (template "IDD_VM_RULEDEF_PATTERNS"):
// patterns typed one at a time, each checked by compiling the definition
// with it.
#include "Dialogs/RuleDefinitionDialog.h"
#include "Rules/TextRules.h"

class CPatternRuleDialog : public CRuleMessageDialog<CPatternRuleDef> {
public:
    // definition: a CPatternRuleDef of a definition list.
    CPatternRuleDialog(CRuleDef* definition, HWND parent);

    // The controls load first, then the own steps (name edit, the pattern
    // edit as a one-line plain edit of at most 1000 characters, item list,
    // message).
    bool OnInitDialog() override;
    // Add is enabled while the pattern edit holds text.
    void DoUpdateUI() override;

    // Adds the pattern edit's text as typed; refuses an empty text, a
    // definition that does not compile with the pattern appended (the
    // pattern rule class shows the compile problem first), and a pattern the
    // list holds already, ignoring letter case. Empties the edit.
    void OnAdd();

    WEX_DECLARE_MESSAGE_MAP()

private:
    // Whether the working copy's patterns and the new one all compile,
    // checked on a temporary copy.
    bool IsValidWith(const KV::CUnicodeString& pattern);
};
