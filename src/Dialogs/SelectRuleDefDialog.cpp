// The rule definition chooser.
#include "Dialogs/SelectRuleDefDialog.h"

#include "Dialogs/Properties/FieldPropertiesDialogs.h"
#include "Dialogs/RenameRuleDialog.h"
#include "DocumentModel/DocModelNode.h"
#include "DocumentModel/DocumentModel.h"
#include "Form/FieldBlock.h"
#include "Form/GdiObjectsStorage.h"
#include "Form/Layout.h"
#include "Form/ShellLayout.h"
#include "FormFile/FormFile.h"
#include "Rules/RuleDef.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Errors.h"
#include "wex/Menu.h"

#include <unordered_set>

namespace {

// Shows the rule definitions of the context's form as a two-level tree, where the user can choose,
// make, edit, rename or delete one. FillTree adds a root for each rule class that applies to the
// whole context, then the form's definitions of that class and a last row for a new one. Item data
// tells the rows apart: a class description on a root, a definition on its row, 0 on the new row.
// Double click, menu and keys lead to the same item commands, which open an undo group on the
// form, and OnOK stores the selected definition in Chosen.
const KV::CMessage MsgNewTreeItem("MSG_VM_IDD_VM_RULEDEF_SELECT_NEW_TREE_ITEM_TEXT");
const KV::CMessage MsgDeleteUnused("MSG_VM_DELETE_RULE_FROM_COLLECTION_QUESTION");
const KV::CMessage MsgDeleteUsedOnce("MSG_VM_DELETE_RULE_FROM_COLLECTION_AND_BLOCK_QUESTION");
const KV::CMessage MsgDeleteUsedMany("MSG_VM_DELETE_RULE_FROM_COLLECTION_AND_BLOCKS_QUESTION");
const KV::CMessage MsgUnnamedField("MSG_VM_RULE_FIELD_WITHOUT_NAME");

constexpr int DefinitionImage = 7;

// Gives the class's position in the image list that OnInitDialog sets on the tree; a class not
// named here gets -1.
int classImage(const KV::CUnicodeString& name)
{
    if (name == u"ListRule") {
        return 0;
    }
    if (name == u"RegExpRule") {
        return 1;
    }
    if (name == u"DateSpanRule") {
        return 2;
    }
    return name == u"SpanRule" ? 3 : -1;
}

// A class applies only if every block of the context accepts it: one block that is no field, or
// has no rule field, rules it out. With two fields of which one already has a ListRule, ListRule
// is refused for both. A context without blocks passes.
bool classApplies(IRulesSupport& support, IRuleClassInfo* description, const CFormatContext& context)
{
    KV::CPtr<IRuleClass> ruleClass = support.CreateRuleClass(description);
    const KV::CUnicodeString name = description->GetName();
    for (const KV::CPtr<IBlock>& block : context.Blocks) {
        auto* field = dynamic_cast<CFieldBaseBlock*>(block.Ptr());
        IRuleField* ruleField = field != nullptr ? field->GetRuleField() : nullptr;
        if (ruleField == nullptr || !ruleClass->IsApplicable(ruleField)) {
            return false;
        }
        // A field is never offered a second rule of a class it has.
        const CRules* rules = field->GetRules();
        for (int i = 0; rules != nullptr && i < rules->GetCount(); ++i) {
            const IRuleDef* definition = rules->GetAt(i)->GetRuleDef();
            if (definition != nullptr && definition->GetClassName() == name) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

// Uses the same test as FillTree, so true means that the tree would have no rows. It is also true
// when no rule class is registered.
bool HasNoApplicableRuleClass(const CFormatContext& context)
{
    KV::CPtr<IRulesSupport> support = GetRulesSupport();
    KV_ASSERT(support != nullptr);
    for (int i = 0; i < support->GetCount(); ++i) {
        if (classApplies(*support, support->GetAt(i), context)) {
            return false;
        }
    }
    return true;
}

// The menu commands arrive as one id range, so a new command needs an id from ID_RULEDEF_RENAME to
// ID_RULEDEF_NEW, besides a case in OnMenuCommand.
WEX_BEGIN_MESSAGE_MAP(CSelectRuleDefDialog, WEX::CDialog)
    WEX::OnMessage<&CSelectRuleDefDialog::OnDestroyMessage>(WM_DESTROY),
    WEX::OnNotify<&CSelectRuleDefDialog::OnDoubleClick>(NM_DBLCLK, IDC_VM_RULEDEF_TREE),
    WEX::OnNotify<&CSelectRuleDefDialog::OnRightClick>(NM_RCLICK, IDC_VM_RULEDEF_TREE),
    WEX::OnNotify<&CSelectRuleDefDialog::OnKeyDown>(TVN_KEYDOWN, IDC_VM_RULEDEF_TREE),
    WEX::OnCommandRange<&CSelectRuleDefDialog::OnMenuCommand>(ID_RULEDEF_RENAME, ID_RULEDEF_NEW),
WEX_END_MESSAGE_MAP()

CSelectRuleDefDialog::CSelectRuleDefDialog(CFormatContext* context, HWND parent)
    : WEX::CDialog(u"IDD_VM_RULEDEF_SELECT"), Parent(parent), Context(context), RulesSupport(GetRulesSupport())
{
    KV_ASSERT(Context != nullptr);
    KV_ASSERT(RulesSupport != nullptr);
}

CSelectRuleDefDialog::~CSelectRuleDefDialog()
{
    RulesSupport = nullptr;
    Chosen = nullptr;
    Context = nullptr;
}

// The form can be null. FillTree then shows classes without definitions, and the item commands end
// without doing anything.
CFormFile* CSelectRuleDefDialog::Form() const
{
    return GetContextForm(*Context);
}

bool CSelectRuleDefDialog::OnInitDialog()
{
    // Tree is set only while the window exists: OnDestroyMessage clears it again.
    KV_ASSERT(Tree == nullptr);
    // The tree takes the place of the template's control.
    HWND placeholder = GetDlgItem(IDC_VM_RULEDEF_TREE);
    KV_ASSERT(placeholder != nullptr);
    // The place must be read before the placeholder is destroyed. GetWindowRect gives screen
    // coordinates, while a child window is created in its parent's client coordinates, hence the
    // mapping of both corners.
    RECT place{};
    ::GetWindowRect(placeholder, &place);
    ::MapWindowPoints(nullptr, GetSafeHwnd(), reinterpret_cast<POINT*>(&place), 2);
    ::DestroyWindow(placeholder);
    Tree = std::make_unique<WEX::CTreeCtrl>();
    // The new tree takes over the placeholder's id, by which the message map recognises its
    // notifications. TVS_SHOWSELALWAYS keeps the selection visible when the focus moves to a
    // button.
    KV_ASSERT(Tree->Create(WS_VISIBLE | WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_HASLINES
                               | TVS_SHOWSELALWAYS,
        place, GetSafeHwnd(), IDC_VM_RULEDEF_TREE));
    Tree->SetImageList(GetGdiObjectsStorage().GetRuleTypeImages());
    FillTree();
    return WEX::CDialog::OnInitDialog();
}

void CSelectRuleDefDialog::FillTree()
{
    // Classes holds references to the descriptions, since the root rows store only plain pointers
    // to them. Change the two together.
    Classes.DeleteAll();
    for (int i = 0; i < RulesSupport->GetCount(); ++i) {
        IRuleClassInfo* description = RulesSupport->GetAt(i);
        if (classApplies(*RulesSupport, description, *Context)) {
            Classes.Add(KV::CPtr<IRuleClassInfo>(description));
        }
    }
    Tree->DeleteAllItems();
    CFormFile* form = Form();
    for (const KV::CPtr<IRuleClassInfo>& description : Classes) {
        const int image = classImage(description->GetName());
        HTREEITEM classItem = Tree->InsertItem(description->GetDisplayName(), image, image, TVI_ROOT, TVI_LAST);
        Tree->SetItemData(classItem, reinterpret_cast<DWORD_PTR>(description.Ptr()));
        CRuleDefs* definitions = form != nullptr ? form->GetRuleDefs() : nullptr;
        for (int k = 0; definitions != nullptr && k < definitions->GetCount(); ++k) {
            IRuleDef* definition = definitions->GetAt(k);
            // Definitions are matched to their class by name and keep the order of the form's
            // list.
            if (definition->GetClassName() == description->GetName()) {
                HTREEITEM item = Tree->InsertItem(definition->GetName(), DefinitionImage, DefinitionImage, classItem);
                Tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(definition));
            }
        }
        HTREEITEM newItem =
            Tree->InsertItem(MsgNewTreeItem.UnicodeStr(), DefinitionImage, DefinitionImage, classItem, TVI_LAST);
        // Zero marks the new-definition row; IsDefinitionItem and InsertDefinition rely on it.
        Tree->SetItemData(newItem, 0);
        // Expanding comes last because a tree item without children has nothing to expand.
        Tree->Expand(classItem);
    }
}

bool CSelectRuleDefDialog::IsClassItem(HTREEITEM item) const
{
    return item != nullptr && Tree->GetParentItem(item) == nullptr;
}

bool CSelectRuleDefDialog::IsDefinitionItem(HTREEITEM item) const
{
    // The parent test is essential: a root's item data is also nonzero but points to a class
    // description, which DefinitionOf would otherwise cast to a definition.
    return item != nullptr && Tree->GetParentItem(item) != nullptr && Tree->GetItemData(item) != 0;
}

IRuleDef* CSelectRuleDefDialog::DefinitionOf(HTREEITEM item) const
{
    return IsDefinitionItem(item) ? reinterpret_cast<IRuleDef*>(Tree->GetItemData(item)) : nullptr;
}

IRuleClassInfo* CSelectRuleDefDialog::ClassOf(HTREEITEM item) const
{
    // The tree has two levels, so a row is either a root or a direct child of one. The item must
    // not be null; NewDefinition checks that before calling.
    HTREEITEM classItem = IsClassItem(item) ? item : Tree->GetParentItem(item);
    KV_ASSERT(classItem != nullptr && IsClassItem(classItem));
    return reinterpret_cast<IRuleClassInfo*>(Tree->GetItemData(classItem));
}

HTREEITEM CSelectRuleDefDialog::InsertDefinition(HTREEITEM classItem, IRuleDef* definition)
{
    // Before the new-definition item, which stays last.
    HTREEITEM last = nullptr;
    // Finds the last child that is a definition. With rows A, B and the new row, last ends as B
    // and the definition goes after it; with the new row alone, last stays null and TVI_FIRST puts
    // the definition ahead of it.
    for (HTREEITEM child = Tree->GetChildItem(classItem); child != nullptr; child = Tree->GetNextSiblingItem(child)) {
        if (Tree->GetItemData(child) != 0) {
            last = child;
        }
    }
    HTREEITEM item = Tree->InsertItem(definition->GetName(), DefinitionImage, DefinitionImage, classItem,
        last != nullptr ? last : TVI_FIRST);
    Tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(definition));
    return item;
}

void CSelectRuleDefDialog::OnOK()
{
    // Taken before the base class ends the dialog, because the tree is destroyed with the window.
    // A row that is no definition gives null.
    Chosen = DefinitionOf(Tree->GetSelectedItem());
    WEX::CDialog::OnOK();
}

void CSelectRuleDefDialog::DoUpdateUI()
{
    // OK is enabled only on a definition row. Tree is null before initialisation and after
    // destruction, and OK counts as disabled then.
    WEX::CDialog::DoUpdateUI();
    ::EnableWindow(GetDlgItem(IDOK), Tree != nullptr && IsDefinitionItem(Tree->GetSelectedItem()) ? TRUE : FALSE);
}

bool CSelectRuleDefDialog::RunEditor(IRuleDef* definition)
{
    // The local reference keeps the rule class alive while the plain editor pointer obtained from
    // it is in use.
    KV::CPtr<IRuleClass> ruleClass = RulesSupport->CreateRuleClass(definition->IsClassAvailable());
    IRuleDefinitionEditor* editor = ruleClass->GetDefinitionEditor();
    // The editor must recognise the definition as one of its own class before it may edit it.
    KV_ASSERT(editor != nullptr && editor->IsOwnDefinition(definition));
    return editor->Edit(definition, GetSafeHwnd(), 1);
}

bool CSelectRuleDefDialog::RenameItem(HTREEITEM item)
{
    IRuleDef* definition = DefinitionOf(item);
    CFormFile* form = Form();
    if (definition == nullptr || form == nullptr) {
        return false;
    }
    // The group is opened before the dialog, so everything done to the form until return falls
    // within it.
    CUndoGroupGuard group(form->GetUndoStack());
    CRenameRuleDialog rename(GetSafeHwnd(), form->GetRuleDefs(), definition);
    // Confirming the old name is treated like Cancel, so SetName is not called for a name that has
    // not changed.
    if (rename.DoModal() != IDOK || rename.GetNewName() == definition->GetName()) {
        return false;
    }
    definition->SetName(rename.GetNewName());
    Tree->SetItemText(item, definition->GetName());
    Tree->SelectItem(item);
    return true;
}

bool CSelectRuleDefDialog::EditItem(HTREEITEM item)
{
    IRuleDef* definition = DefinitionOf(item);
    CFormFile* form = Form();
    if (definition == nullptr || form == nullptr) {
        return false;
    }
    CUndoGroupGuard group(form->GetUndoStack());
    if (!RunEditor(definition)) {
        return false;
    }
    // The definition dialogs have a rename command of their own, so the row's text is read again
    // after an edit.
    Tree->SetItemText(item, definition->GetName());
    Tree->SetItemData(item, reinterpret_cast<DWORD_PTR>(definition));
    Tree->SelectItem(item);
    return true;
}

// Returns one entry for each field that uses the definition, in page order. DeleteItem relies on
// both the number of entries and their texts.
KV::CArray<KV::CUnicodeString> CSelectRuleDefDialog::FieldsUsing(IRuleDef* definition) const
{
    KV::CArray<KV::CUnicodeString> names;
    CFormFile* form = Form();
    if (form == nullptr) {
        return names;
    }
    CDocumentModel* model = form->GetDocumentModel();
    for (int p = 0; p < form->GetPageCount(); ++p) {
        IBlocks* blocks = form->GetPage(p)->GetBlocks();
        for (int i = 0; i < blocks->GetCount(); ++i) {
            auto* field = dynamic_cast<CFieldBaseBlock*>(blocks->GetAt(i));
            const CRules* rules = field != nullptr ? field->GetRules() : nullptr;
            bool uses = false;
            for (int k = 0; rules != nullptr && k < rules->GetCount() && !uses; ++k) {
                // Compares pointers, not names, and the loop ends at the first match, so a field
                // is listed once however many of its rules use the definition.
                uses = rules->GetAt(k)->GetRuleDef() == definition;
            }
            if (!uses) {
                continue;
            }
            auto* shell = dynamic_cast<CShellBlock*>(field);
            // The node stays null without a document model, for a field that is no shell block,
            // for an empty field id, or when the id is not found. The entry then names the page
            // instead, counted from 1: page index 0 is shown as 1.
            CDocModelNode* node = model != nullptr && shell != nullptr && !shell->GetFieldUid().IsEmpty()
                ? model->FindById(shell->GetFieldUid())
                : nullptr;
            // A field without a data-model name loses the rule too: the
            // question counts it.
            names.Add(node != nullptr ? node->GetQualifiedName()
                                      : KV::SubstParam(MsgUnnamedField.UnicodeStr(), KV::UnicodeStr(p + 1)));
        }
    }
    return names;
}

bool CSelectRuleDefDialog::DeleteItem(HTREEITEM item)
{
    IRuleDef* definition = DefinitionOf(item);
    CFormFile* form = Form();
    if (definition == nullptr || form == nullptr) {
        return false;
    }
    CUndoGroupGuard group(form->GetUndoStack());
    // The fields are collected before anything is removed, because the question has to name them.
    const KV::CArray<KV::CUnicodeString> fields = FieldsUsing(definition);
    KV::CUnicodeString question;
    if (fields.IsEmpty()) {
        question = KV::SubstParam(MsgDeleteUnused.UnicodeStr(), definition->GetName());
    } else if (fields.Size() == 1) {
        question = KV::SubstParam(MsgDeleteUsedOnce.UnicodeStr(), definition->GetName(), fields[0]);
    } else {
        KV::CUnicodeString joined;
        for (const KV::CUnicodeString& name : fields) {
            // The separator goes in only between names: two fields A and B give "A", a line break
            // and "B", with no break at either end.
            if (!joined.IsEmpty()) {
                joined += u"\n";
            }
            joined += name;
        }
        question = KV::SubstParam(MsgDeleteUsedMany.UnicodeStr(), definition->GetName(), joined);
    }
    if (::MessageBoxW(GetSafeHwnd(), question.Ptr(), WEX::WexGetAppTitle().Ptr(), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return false;
    }
    // The fields' rules of the definition go with it, in the same undo step:
    // a field must not name a definition the form no longer has.
    form->RemoveRuleDef(definition);
    // The row's item data is a plain pointer to the definition, so the row must not outlast the
    // removal.
    Tree->DeleteItem(item);
    return true;
}

HTREEITEM CSelectRuleDefDialog::NewDefinition(HTREEITEM item)
{
    CFormFile* form = Form();
    if (item == nullptr || form == nullptr) {
        return nullptr;
    }
    IRuleClassInfo* description = ClassOf(item);
    HTREEITEM classItem = IsClassItem(item) ? item : Tree->GetParentItem(item);
    CUndoGroupGuard group(form->GetUndoStack());
    // The definition joins the form's list before it is edited, because the definition dialogs
    // refuse one that is outside a list. It starts with the class's display name as its name.
    KV::CPtr<IRuleDef> definition(form->GetRuleDefs()->Add(description, description->GetDisplayName()));
    if (!RunEditor(definition.Ptr())) {
        // Cancelling takes the definition out again. The tree needs no repair, as its row is
        // inserted only after a successful edit, when the final name is known.
        form->GetRuleDefs()->Remove(definition.Ptr());
        return nullptr;
    }
    HTREEITEM added = InsertDefinition(classItem, definition.Ptr());
    Tree->SelectItem(added);
    return added;
}

LRESULT CSelectRuleDefDialog::OnDestroyMessage(WPARAM, LPARAM)
{
    if (Tree != nullptr) {
        // The tree window is destroyed before its wrapper is released, and the null pointer then
        // tells DoUpdateUI that there is no tree.
        Tree->DestroyWindow();
        Tree.reset();
    }
    return Default();
}

void CSelectRuleDefDialog::OnDoubleClick(NMHDR*, LRESULT*)
{
    HTREEITEM selected = Tree->GetSelectedItem();
    if (selected == nullptr) {
        return;
    }
    POINT cursor{};
    ::GetCursorPos(&cursor);
    ::ScreenToClient(Tree->GetSafeHwnd(), &cursor);
    RECT rect{};
    // A double click on empty space leaves the selection as it was, so the cursor must lie within
    // the selected row. The right and bottom edges are outside: in a row from 10 to 50, x = 49
    // counts and x = 50 does not.
    if (!Tree->GetItemRect(selected, rect) || cursor.x < rect.left || cursor.x >= rect.right || cursor.y < rect.top
        || cursor.y >= rect.bottom) {
        return;
    }
    if (IsDefinitionItem(selected)) {
        // A double click on a definition renames it and does not choose it; on a class row nothing
        // is done here.
        RenameItem(selected);
    } else if (!IsClassItem(selected)) {
        NewDefinition(selected);
    }
}

void CSelectRuleDefDialog::OnRightClick(NMHDR*, LRESULT*)
{
    POINT cursor{};
    ::GetCursorPos(&cursor);
    // Two positions are needed: client coordinates for the hit test and screen coordinates for the
    // menu.
    POINT client = cursor;
    ::ScreenToClient(Tree->GetSafeHwnd(), &client);
    // The row under the cursor is remembered because a right click need not change the selection,
    // so the menu command may concern another row than the selected one.
    MenuTarget = Tree->HitTest(client);
    if (MenuTarget == nullptr) {
        return;
    }
    // Class rows and the new row share a menu, since NewDefinition accepts either.
    const bool definition = IsDefinitionItem(MenuTarget);
    std::unique_ptr<WEX::CMenuWindow> menu =
        WEX::LoadPopupMenuResource(definition ? IDM_VM_RULEDEF_DEFINITION : IDM_VM_RULEDEF_CLASS);
    KV_ASSERT(menu != nullptr);
    menu->SetDefaultItem(definition ? ID_RULEDEF_RENAME : ID_RULEDEF_NEW);
    WEX::TrackPopupMenu(*menu, cursor.x, cursor.y, GetSafeHwnd());
}

void CSelectRuleDefDialog::OnMenuCommand(UINT command)
{
    HTREEITEM target = MenuTarget;
    // Cleared before the command runs, so that the handle is not used again after, say, DeleteItem
    // has removed its row.
    MenuTarget = nullptr;
    if (target == nullptr) {
        return;
    }
    switch (command) {
    case ID_RULEDEF_RENAME: RenameItem(target); break;
    case ID_RULEDEF_EDIT: EditItem(target); break;
    case ID_RULEDEF_DELETE: DeleteItem(target); break;
    case ID_RULEDEF_NEW: NewDefinition(target); break;
    default: break;
    }
}

void CSelectRuleDefDialog::OnKeyDown(NMHDR* header, LRESULT*)
{
    // The cast holds because this handler is mapped to TVN_KEYDOWN alone, whose structure begins
    // with the NMHDR.
    const auto* key = reinterpret_cast<const NMTVKEYDOWN*>(header);
    HTREEITEM selected = Tree->GetSelectedItem();
    // Keys act on the selected row, not on MenuTarget, and do nothing on class rows and the new
    // row.
    if (!IsDefinitionItem(selected)) {
        return;
    }
    if (key->wVKey == VK_DELETE) {
        DeleteItem(selected);
    } else if (key->wVKey == VK_F2) {
        RenameItem(selected);
    }
}
