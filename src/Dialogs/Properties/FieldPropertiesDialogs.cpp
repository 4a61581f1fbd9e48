// The field link, table and value rules pages.
#include "Dialogs/Properties/FieldPropertiesDialogs.h"

#include "Dialogs/Properties/MaskedExchange.h"
#include "Dialogs/Properties/PropertyPageIds.h"
#include "Dialogs/SelectRuleDefDialog.h"
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Rules/RuleDef.h"
#include "Shared/UnSup/MeasurementSpinControl.h"
#include "kv/Errors.h"

namespace {

// Backs three property pages that bind the selected blocks to a data-model field, edit a table's
// title row and cell spacing, and maintain the rule names carried by the fields. Each page works
// on the format context of its base class: ReloadFromContext prepares the controls and loads them,
// and ExchangeWithContext moves values between controls and context in both directions. User
// commands end in Apply. The context's masks tell which values the whole selection shares, so they
// decide what is shown and what counts as set. The rules page also keeps two name lists, shown and
// loaded, which must stay in step with its list box.
const KV::CError ErrNoRuleSelected("ERR_VM_NO_RULE_SELECTED");

// The data-model field type of a selection of one block kind; -1 for none.
int fieldTypeOfKinds(std::uint32_t kinds)
{
    // The whole mask is compared, not single bits, so a mixed selection has no type: entry plus
    // date fields give 0x10 | 0x400 = 0x410, which ends at -1.
    switch (kinds) {
    case 0x10: return DFT_Text;     // entry field
    case 0x400: return DFT_Date;    // date field
    case 0x800: return DFT_Decimal; // decimal field
    case 0x2: return DFT_Boolean;   // checkmark
    case 0x4000: return DFT_Group;  // group
    case 0x1000: return DFT_Table;  // table
    default: return -1;
    }
}

} // namespace

CFormFile* GetContextForm(const CFormatContext& context)
{
    if (context.Blocks.Size() == 0) {
        return nullptr;
    }
    // Only the first block is asked, and its form stands for the whole selection. A block that is
    // no CShellBlock gives null, so callers must check the result.
    auto* shell = dynamic_cast<CShellBlock*>(context.Blocks[0].Ptr());
    if (shell == nullptr) {
        return nullptr;
    }
    if (CFormFile* form = shell->GetFormFile()) {
        return form;
    }
    CShellLayout* page = shell->GetShellLayout();
    return page != nullptr ? page->GetOwner() : nullptr;
}

bool IsFieldOfferable(CDocModelNode* node, const CFormatContext& context)
{
    KV_ASSERT(node != nullptr);
    if (node->GetType() != DFT_Boolean) {
        return true;
    }
    // Without a form the index cannot be asked, so the list of bound blocks stays empty and the
    // boolean field counts as free.
    CFormFile* form = GetContextForm(context);
    KV::CArray<KV::IObject*> bound;
    if (form != nullptr) {
        form->GetFieldBlocks(node->GetUID(), bound);
    }
    if (bound.IsEmpty()) {
        return true;
    }
    if (context.CommonGroup == nullptr) {
        return false;
    }
    // A bound boolean field inside a group node stays unoffered: a checkmark
    // field is answered by one block.
    return node->GetParent() != nullptr && node->GetParent()->GetType() == DFT_Table;
}

// Works out the offer in steps: pick the field type, find the node to search below, drop the
// fields that may not be offered, then locate the linked field. Both outputs are reset first, so
// each early return leaves an empty offer with selection -1.
void CollectOfferedFields(const CFormatContext& context, KV::CArray<CDocModelNode*>& candidates, int& selection)
{
    candidates.DeleteAll();
    selection = -1;
    const int type = fieldTypeOfKinds(context.BlockKinds);
    CFormFile* form = GetContextForm(context);
    if (!context.CommonGroupUniform || type < 0 || form == nullptr || form->GetDocumentModel() == nullptr) {
        return;
    }
    CDocumentModel* model = form->GetDocumentModel();
    CDocModelNode* root = model;
    // With a shared group the search starts at the field that group is linked to, otherwise at the
    // model itself. A group without a field gives no root, so nothing is offered until the group
    // itself is linked.
    if (context.CommonGroup != nullptr) {
        auto* group = dynamic_cast<CShellBlock*>(context.CommonGroup);
        root = group != nullptr && !group->GetFieldUid().IsEmpty() ? model->FindById(group->GetFieldUid()) : nullptr;
    }
    if (root == nullptr || !root->IsGroup()) {
        return;
    }
    // The name counts as a link only when the whole selection shares it and it is not empty.
    const bool linked = context.UniformMask.Has(FB_Name) && !context.Name.IsEmpty();
    KV::CArray<CDocModelNode*> list;
    root->GetChildrenOfType(list, type);
    // Runs backwards because DeleteAt shifts the later items down; going forwards would skip the
    // item after each deleted one. The field already linked is kept even if it may not be offered,
    // since the selection's own binding would otherwise hide it.
    for (int i = list.Size() - 1; i >= 0; --i) {
        if (!(linked && list[i]->GetName() == context.Name) && !IsFieldOfferable(list[i], context)) {
            list.DeleteAt(i);
        }
    }
    for (int i = 0; linked && i < list.Size() && selection < 0; ++i) {
        if (list[i]->GetName() == context.Name) {
            selection = i;
        }
    }
    if (selection < 0 && linked) {
        // A field bound outside the offered group stays visible.
        if (CDocModelNode* bound = model->FindByName(context.Name)) {
            // The added field goes to the end, so the indexes of the others hold: with three
            // offered fields it becomes number 3.
            list.Add(bound);
            selection = list.Size() - 1;
        }
    }
    candidates = list;
}

// ----- Field link page ------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CFieldPropertiesDialog, CPropertiesDialog)
    WEX::OnControl<&CPropertiesDialog::Apply>(CBN_SELCHANGE, IDC_VM_PROP_LINKED_FIELD),
WEX_END_MESSAGE_MAP()

CFieldPropertiesDialog::CFieldPropertiesDialog(bool readOnly) : CPropertiesDialog(u"IDD_VM_PROP_FIELD_LINK", readOnly)
{
}

// Destroys the page while this class's members still exist; they are already gone when the base
// destructor runs.
CFieldPropertiesDialog::~CFieldPropertiesDialog()
{
    DestroyPage();
}

bool CFieldPropertiesDialog::OnInitDialog()
{
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_LINKED_FIELD}, false);
    }
    return CPropertiesDialog::OnInitDialog();
}

void CFieldPropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    // Candidates and Selection are replaced together, because the selection is an index into that
    // array.
    CollectOfferedFields(context, Candidates, Selection);
    HWND combo = GetDlgItem(IDC_VM_PROP_LINKED_FIELD);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    // The item data is the index into Candidates, so the choice is resolved through the data and
    // not through the item's position in the combo.
    for (int i = 0; i < Candidates.Size(); ++i) {
        AddComboItem(combo, Candidates[i]->GetQualifiedName(), i);
    }
    if (Selection != -1) {
        SelectComboItemByData(Selection, combo);
    }
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_LINKED_FIELD}, false);
    }
    LoadFromContext();
}

void CFieldPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    // The exchange gets copies of the mask and the selection, so the context changes only in the
    // saving branch below, and only for a valid choice. With no item chosen, the name and its mask
    // bit stay as they were.
    CFormatMask bits = context.UniformMask;
    int selection = Selection;
    ExchangeMaskedComboData(exchange, IDC_VM_PROP_LINKED_FIELD, selection, bits, FB_Name);
    if (exchange.IsSaving()) {
        Selection = selection;
        if (Selection >= 0 && Selection < Candidates.Size()) {
            // The combo shows the qualified name, but the link is stored under the plain name, the
            // one CollectOfferedFields compares with.
            context.Name = Candidates[Selection]->GetName();
            context.UniformMask.Include(FB_Name);
        }
    }
}

// ----- Table page -----------------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CTablePropertiesPropertiesDialog, CPropertiesDialog)
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_TITLE_ROW),
    WEX::OnControl<&CPropertiesDialog::Apply>(EN_KILLFOCUS, IDC_VM_PROP_CELL_SPACING),
WEX_END_MESSAGE_MAP()

CTablePropertiesPropertiesDialog::CTablePropertiesPropertiesDialog(bool readOnly)
    : CPropertiesDialog(u"IDD_VM_PROP_TABLE_PAGE", readOnly)
{
    KV_ASSERT(SpacingEdit == nullptr);
    SpacingEdit = std::make_unique<CMetricEdit>(0, 1000, 1, 0);
}

CTablePropertiesPropertiesDialog::~CTablePropertiesPropertiesDialog()
{
    DestroyPage();
}

bool CTablePropertiesPropertiesDialog::OnInitDialog()
{
    KV_ASSERT(SpacingEdit->AttachToDlgItem(GetSafeHwnd(), IDC_VM_PROP_CELL_SPACING));
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_CELL_SPACING, IDC_VM_PROP_TITLE_ROW}, false);
        SpacingEdit->UpdateSpinButtons();
    }
    return CPropertiesDialog::OnInitDialog();
}

void CTablePropertiesPropertiesDialog::ReloadFromContext()
{
    const CFormatContext& context = RequireContext();
    // Remembers the spacing as it was at the reload; the exchange gets it beside the current
    // value.
    InitialSpacing = context.CellSpacing;
    SpacingEdit->SetRange(0, 1000, 1, 0);
    SetCheckStyleFromMasks(context, GetDlgItem(IDC_VM_PROP_TITLE_ROW), FB_HasTitle);
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_CELL_SPACING, IDC_VM_PROP_TITLE_ROW}, false);
    }
    SpacingEdit->UpdateSpinButtons();
    LoadFromContext();
}

void CTablePropertiesPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    ExchangeMaskedCheck(exchange, IDC_VM_PROP_TITLE_ROW, context.HasTitle, context.UniformMask, FB_HasTitle);
    ExchangeMaskedMeasurement(exchange, IDC_VM_PROP_CELL_SPACING, context.CellSpacing, InitialSpacing, 0, 1000,
        context.UniformMask, FB_CellSpacing, 0);
}

// ----- Value rules page -----------------------------------------------------------------------

WEX_BEGIN_MESSAGE_MAP(CConstraintsPropertiesDialog, CPropertiesDialog)
    WEX::OnCommand<&CPropertiesDialog::Apply>(IDC_VM_PROP_VALUE_REQUIRED),
    WEX::OnCommand<&CConstraintsPropertiesDialog::OnAdd>(IDC_VM_PROP_RULE_ADD),
    WEX::OnCommand<&CConstraintsPropertiesDialog::OnEdit>(IDC_VM_PROP_RULE_EDIT),
    WEX::OnCommand<&CConstraintsPropertiesDialog::OnRemove>(IDC_VM_PROP_RULE_REMOVE),
WEX_END_MESSAGE_MAP()

CConstraintsPropertiesDialog::CConstraintsPropertiesDialog(bool readOnly)
    : CPropertiesDialog(u"IDD_VM_PROP_FIELD_VALUE", readOnly)
{
}

// The window goes first, while RulesList, which subclasses one of its controls, is still alive.
CConstraintsPropertiesDialog::~CConstraintsPropertiesDialog()
{
    DestroyPage();
}

void CConstraintsPropertiesDialog::DisableWhenReadOnly()
{
    if (IsReadOnly()) {
        EnableControls({IDC_VM_PROP_VALUE_REQUIRED, IDC_VM_PROP_RULES, IDC_VM_PROP_RULE_ADD, IDC_VM_PROP_RULE_EDIT,
                           IDC_VM_PROP_RULE_REMOVE},
            false);
    }
}

bool CConstraintsPropertiesDialog::OnInitDialog()
{
    KV_ASSERT(RulesList.SubclassDlgItem(IDC_VM_PROP_RULES, GetSafeHwnd()));
    DisableWhenReadOnly();
    return CPropertiesDialog::OnInitDialog();
}

void CConstraintsPropertiesDialog::ReloadFromContext()
{
    // Must be set before DoUpdateUI, which reads it for the add button. The other two rule buttons
    // depend on the list's selection, so the update comes after the load.
    AddAllowed = !HasNoApplicableRuleClass(RequireContext());
    LoadFromContext();
    DisableWhenReadOnly();
    DoUpdateUI();
}

void CConstraintsPropertiesDialog::DoUpdateUI()
{
    CPropertiesDialog::DoUpdateUI();
    EnableControls({IDC_VM_PROP_RULE_ADD}, !IsReadOnly() && GetContext() != nullptr && AddAllowed);
    // An update may come before OnInitDialog has subclassed the list, hence the handle check ahead
    // of GetCurSel, which is negative without a selection.
    const bool selected = RulesList.GetSafeHwnd() != nullptr && RulesList.GetCurSel() >= 0;
    EnableControls({IDC_VM_PROP_RULE_EDIT, IDC_VM_PROP_RULE_REMOVE}, !IsReadOnly() && selected);
}

// List box and ShownRules must keep the same order, because OnRemove and OnEdit use the selected
// line directly as an array index.
void CConstraintsPropertiesDialog::FillList()
{
    RulesList.ResetContent();
    for (const KV::CUnicodeString& name : ShownRules) {
        RulesList.AddString(name);
    }
}

void CConstraintsPropertiesDialog::ExchangeWithContext(WEX::CDataExchange& exchange)
{
    CFormatContext& context = RequireContext();
    ExchangeMaskedCheck(exchange, IDC_VM_PROP_VALUE_REQUIRED, context.FieldFlag, context.UniformMask, FB_FieldFlag);
    // Loading starts both lists from the rules the selection shares, or empty if these are not
    // uniform. Saving hands back both, so the difference tells what changed: with A and B loaded,
    // removing A and adding C gives CommonRules A, B and NewRules B, C.
    if (exchange.IsLoading()) {
        ShownRules.DeleteAll();
        LoadedRules.DeleteAll();
        if (context.UniformMask.Has(FB_CommonRules)) {
            KV_ASSERT(context.PresentMask.Has(FB_CommonRules));
            ShownRules = context.CommonRules;
            LoadedRules = ShownRules;
        }
        FillList();
    } else if (exchange.IsSaving()) {
        context.PresentMask.Include(FB_RulesChanged);
        context.UniformMask.Include(FB_RulesChanged);
        context.NewRules = ShownRules;
        context.CommonRules = LoadedRules;
        if (!LoadedRules.IsEmpty()) {
            context.UniformMask.Include(FB_CommonRules);
        }
    }
}

void CConstraintsPropertiesDialog::OnAdd()
{
    CFormatContext& context = RequireContext();
    // Asked afresh, since AddAllowed only holds the answer of the last reload.
    if (HasNoApplicableRuleClass(context)) {
        return;
    }
    CSelectRuleDefDialog chooser(&context, GetSafeHwnd());
    if (chooser.DoModal() == IDOK && chooser.GetChosenDefinition() != nullptr) {
        // The name goes into ShownRules only; its absence from LoadedRules is what marks it as new
        // when Apply saves.
        ShownRules.Add(chooser.GetChosenDefinition()->GetName());
        Apply();
    }
}

void CConstraintsPropertiesDialog::OnRemove()
{
    const int selected = RulesList.GetCurSel();
    // Removing without a selection is reported as an error, while OnEdit just returns.
    if (selected < 0) {
        KV::GenerateCheck(ErrNoRuleSelected);
    }
    ShownRules.DeleteAt(selected);
    Apply();
    // Moves the focus off the remove button, which DoUpdateUI disables when no rule is selected.
    RulesList.SetFocus();
}

// Edits the form's rule definition itself, found by the selected name, through the editor of its
// rule class. The name must also be among the loaded ones, because a rename has to reach both
// lists.
void CConstraintsPropertiesDialog::OnEdit()
{
    const int selected = RulesList.GetCurSel();
    if (selected < 0) {
        return;
    }
    CFormatContext& context = RequireContext();
    const KV::CUnicodeString name = ShownRules[selected];
    int loaded = -1;
    for (int i = 0; i < LoadedRules.Size() && loaded < 0; ++i) {
        if (LoadedRules[i] == name) {
            loaded = i;
        }
    }
    KV_ASSERT(loaded >= 0);
    CFormFile* form = GetContextForm(context);
    KV_ASSERT(form != nullptr);
    IRuleDef* definition = FindRuleDefByName(form->GetRuleDefs(), name);
    KV_ASSERT(definition != nullptr);
    KV::CPtr<IRulesSupport> support = GetRulesSupport();
    KV_ASSERT(support != nullptr);
    KV::CPtr<IRuleClass> ruleClass = support->CreateRuleClass(definition->IsClassAvailable());
    IRuleDefinitionEditor* editor = ruleClass->GetDefinitionEditor();
    KV_ASSERT(editor != nullptr && editor->IsOwnDefinition(definition));
    if (editor->Edit(definition, GetSafeHwnd(), 1)) {
        // The definition may have a new name: the list and the loaded names
        // follow it, so the apply neither detaches nor attaches it.
        const KV::CUnicodeString newName = definition->GetName();
        // With A and B in both lists, renaming A to C makes both C and B, so saving shows no
        // difference. Changing one list alone would look like a removal and an addition.
        ShownRules[selected] = newName;
        LoadedRules[loaded] = newName;
        // Deleting and inserting at the same index keeps the line's place, so the list still
        // matches ShownRules.
        RulesList.DeleteString(selected);
        RulesList.InsertString(selected, newName);
        Apply();
    }
}
