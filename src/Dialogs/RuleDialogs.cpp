// The factory of the rule definition dialogs.
#include "Dialogs/RuleDialogs.h"

#include "Dialogs/DateSpanRuleDialog.h"
#include "Dialogs/ListRuleDialog.h"
#include "Dialogs/PatternRuleDialog.h"
#include "Dialogs/SpanRuleDialog.h"

namespace {

// One modal run of a definition dialog, as the editors see it.
template <class TDialog>
class CRuleDialogRun : public IRuleDefinitionDialog {
public:
    // The dialog is a member, so the working copy it makes on construction stays held for as long
    // as this run object exists. GetWorkingCopy hands out a plain pointer, so read the copy before
    // dropping the run.
    CRuleDialogRun(CRuleDef* definition, HWND parent) : dialog(definition, parent) {}
    int DoModal() override { return static_cast<int>(dialog.DoModal()); }
    CRuleDef* GetWorkingCopy() const override { return dialog.GetWorkingCopy(); }

private:
    TDialog dialog;
};

} // namespace

std::unique_ptr<IRuleDefinitionDialog> CRuleDefinitionDialogs::CreateDialog(const KV::CUnicodeString& className,
    CRuleDef* definition, HWND parent)
{
    // The name alone picks the dialog; that the definition is of the same class is checked later,
    // by the constructor of the dialog chosen.
    if (className == u"DateSpanRule") {
        return std::make_unique<CRuleDialogRun<CDateSpanRuleDialog>>(definition, parent);
    }
    if (className == u"SpanRule") {
        return std::make_unique<CRuleDialogRun<CSpanRuleDialog>>(definition, parent);
    }
    if (className == u"ListRule") {
        return std::make_unique<CRuleDialogRun<CListRuleDialog>>(definition, parent);
    }
    if (className == u"RegExpRule") {
        return std::make_unique<CRuleDialogRun<CPatternRuleDialog>>(definition, parent);
    }
    return nullptr;
}

void RegisterRuleDefinitionDialogs()
{
    // The factory is registered by address, so it must outlive this call; a static local does, and
    // a second call would register the same object again.
    static CRuleDefinitionDialogs dialogs;
    RegisterRuleDefinitionDialogFactory(&dialogs);
}
