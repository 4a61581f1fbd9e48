// The rule-class base, the editing algorithm the four classes share and the
// registered factory of their dialogs.
#include "Rules/RuleClass.h"

#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"

namespace {

// Edit reads this pointer at each call, so a replaced factory serves the next edit.
IRuleDefinitionDialogFactory* dialogFactory = nullptr;

} // namespace

void RegisterRuleDefinitionDialogFactory(IRuleDefinitionDialogFactory* factory)
{
    dialogFactory = factory;
}

IRuleDefinitionDialogFactory* GetRuleDefinitionDialogFactory()
{
    return dialogFactory;
}

CRuleClass::CRuleClass(const CRegistrarRuleClassInfo& registrar, CRuleDefinitionEditor* ruleEditor)
    : classInfo(registrar.CreateClassInfo()), editor(ruleEditor)
{
}

IRuleDefinitionEditor* CRuleClass::GetDefinitionEditor() const
{
    return editor.Ptr();
}

void CRuleClass::checkField(IRuleField* field)
{
    KV_ASSERT(field != nullptr);
}

bool CRuleDefinitionEditor::IsOwnDefinition(IRuleDef* definition)
{
    KV_ASSERT(definition != nullptr);
    return definition->GetClassName() == ruleClass->GetClassInfo()->GetName();
}

bool CRuleDefinitionEditor::Edit(IRuleDef* definition, HWND parent, int)
{
    KV_ASSERT(IsOwnDefinition(definition));
    auto* target = dynamic_cast<CRuleDef*>(definition);
    // A matching class name does not prove the C++ type, and applyItems may cast both definitions
    // without a check, so the type is tested here and again for the copy.
    KV_ASSERT(target != nullptr && isOwnType(target));
    KV_ASSERT(dialogFactory != nullptr);
    std::unique_ptr<IRuleDefinitionDialog> dialog =
        dialogFactory->CreateDialog(ruleClass->GetClassInfo()->GetName(), target, parent);
    KV_ASSERT(dialog != nullptr);
    // Leaving before the undo group opens means a cancelled dialog records nothing.
    if (dialog->DoModal() != 1) {
        return false;
    }
    CRuleDef* copy = dialog->GetWorkingCopy();
    KV_ASSERT(copy != nullptr && isOwnType(copy));
    // The name goes first inside the group: if SetName raises, the items and the error message are
    // still the old ones.
    const CUndoGroupGuard group(target->GetUndoSink());
    // This comparison is exact, while SetName ignores surrounding blanks: "Total " against "Total"
    // passes here, but SetName then changes nothing.
    if (copy->GetName() != target->GetName()) {
        target->SetName(copy->GetName());
    }
    applyItems(target, copy);
    target->SetErrorMessage(copy->GetErrorMessage());
    return true;
}
