// The form document's blocks and fields: data-model fields for new blocks,
// the index from field UIDs to blocks, what the form does when its pages'
// blocks or its data model change, the rules of removed definitions, and the
// checks of a file before it is saved.
#include "FormFile/FormFile.h"
#include "FormFile/PageBlocks.h"

#include "DocumentModel/NodeNames.h"
#include "Form/FieldBlock.h"
#include "Form/ShellLayout.h"
#include "Rules/RuleDef.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/UserMessages.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"

#include <unordered_set>

namespace {

const KV::CError ErrReadOnlyFile("ERR_KF_READ_ONLY_FILE");

} // namespace

// Fields for blocks ------------------------------------------------------------------------

CDocModelNode* CreateBlockFieldNamed(int kind, CDocumentModel* model, CDocModelNode* group,
    const KV::CUnicodeString& proposedName)
{
    KV_ASSERT(model != nullptr && group != nullptr);
    KV::CPtr<CDocModelNode> field = CreateDocFieldForBlockType(kind, proposedName, KV::CUnicodeString(), group);
    if (field == nullptr) {
        return nullptr;
    }
    field->SetId(model->GenerateFieldId());
    const int fieldType = field->GetType();
    const bool nested = fieldType == DFT_Table || fieldType == DFT_Group;
    field->MoveTo(group->GetType() == DFT_Table && nested ? static_cast<CDocModelNode*>(model) : group);
    return field.Ptr();
}

CDocModelNode* CreateBlockField(int kind, CDocumentModel* model, CDocModelNode* group)
{
    return CreateBlockFieldNamed(kind, model, group, KV::CUnicodeString());
}

void CreateFieldsForAllBlocks(const CFormPages& pages, CFormFile* form)
{
    KV_ASSERT(form != nullptr && form->GetDocumentModel() != nullptr);
    CDocumentModel* model = form->GetDocumentModel();
    for (const KV::CPtr<CFormLayout>& page : pages) {
        const CShellBlocks* blocks = PageBlockList(page.Ptr());
        for (int i = blocks->GetCount() - 1; i >= 0; --i) {
            CShellBlock* block = PageBlockAt(blocks, i);
            if (CDocModelNode* field = CreateBlockField(block->GetBlockType(), model, model)) {
                block->BindToModelField(form, field->GetUID());
            }
        }
    }
}

void SetBlocksDocument(CFormLayout* page, CFormFile* form)
{
    const CShellBlocks* blocks = PageBlockList(page);
    for (int i = 0; i < blocks->GetCount(); ++i) {
        PageBlockAt(blocks, i)->SetFormFile(form);
    }
}

// The field index ---------------------------------------------------------------------------

void AddBlockToFieldIndex(CFieldIndex& index, IBlock* block, const KV::CUnicodeString& uid)
{
    KV_ASSERT(!uid.IsEmpty() && block != nullptr);
    index.Add(uid, block);
}

void CFormFile::BuildFieldIndex()
{
    fieldIndex.DeleteAll();
    for (const KV::CPtr<CFormLayout>& page : pages) {
        indexPageFields(page.Ptr());
    }
}

void CFormFile::indexPageFields(CFormLayout* page)
{
    const CShellBlocks* blocks = PageBlockList(page);
    for (int i = 0; i < blocks->GetCount(); ++i) {
        CShellBlock* block = PageBlockAt(blocks, i);
        const KV::CUnicodeString uid = block->GetFieldUid();
        if (!uid.IsEmpty()) {
            AddBlockToFieldIndex(fieldIndex, block, uid);
        }
    }
}

void CFormFile::CollectBlocksByFieldUID(KV::CArray<IBlock*>& blocks, const KV::CUnicodeString& uid) const
{
    blocks.DeleteAll();
    for (const KV::CPtr<CFormLayout>& page : pages) {
        const CShellBlocks* list = PageBlockList(page.Ptr());
        for (int i = 0; i < list->GetCount(); ++i) {
            CShellBlock* block = PageBlockAt(list, i);
            if (block->GetFieldUid() == uid) {
                blocks.Add(block);
            }
        }
    }
}

void CFormFile::GetFieldBlocks(const KV::CUnicodeString& uid, KV::CArray<KV::IObject*>& blocks) const
{
    KV::CArray<IBlock*> found;
    fieldIndex.GetAll(uid, found);
    blocks.DeleteAll();
    for (IBlock* block : found) {
        blocks.Add(block);
    }
}

void CFormFile::OnBlockBound(IBlock* block, const KV::CUnicodeString& uid)
{
    AddBlockToFieldIndex(fieldIndex, block, uid);
    if (CDocModelNode* node = model->FindById(uid)) {
        model->OnNodeChanged(node);
    }
}

void CFormFile::OnBlockUnbound(IBlock* block, const KV::CUnicodeString& uid)
{
    fieldIndex.Remove(uid, block);
    if (CDocModelNode* node = model->FindById(uid)) {
        model->OnNodeChanged(node);
    }
}

// Notifications of the pages' blocks ---------------------------------------------------------

void CFormFile::OnBlockInserted(IBlocks* list, int index)
{
    auto* block = KV::CheckCast<CShellBlock>(list->GetAt(index));
    selectPageOfLayout(block->GetLayout());
    // Never twice: a block put back keeps no second entry.
    block->Unadvise(static_cast<IBlockNotification*>(this));
    block->Advise(static_cast<IBlockNotification*>(this), 0);
}

void CFormFile::OnBlockRemoved(IBlocks*, int, IBlock* block)
{
    KV::CheckCast<CShellBlock>(block)->Unadvise(static_cast<IBlockNotification*>(this));
    selectPageOfLayout(block->GetLayout());
}

void CFormFile::OnBeforeMarkChange(IBlock* block)
{
    selectPageOfLayout(block->GetLayout());
}

void CFormFile::OnBeforeChange(IBlock* block)
{
    selectPageOfLayout(block->GetLayout());
}

// A change made by undo or redo on another page shows that page.
void CFormFile::selectPageOfLayout(ILayout* page)
{
    IFormFileOwner& documentOwner = requireOwner();
    const int index = GetPageIndex(page);
    if (index == documentOwner.GetCurrentPageIndex()) {
        return;
    }
    KV_ASSERT(index >= 0);
    documentOwner.SelectPage(index, false);
}

// Notifications of the data model --------------------------------------------------------------

void CFormFile::OnNodeAdded(CDocModelNode*)
{
    tellOwner();
}

void CFormFile::OnNodeRemoved(CDocModelNode*)
{
    tellOwner();
}

// The blocks of a published form no longer follow their fields. Every change
// reaches the bound blocks, a rename with the name flag too: the blocks take
// the name into their captions exactly when that flag is set, so holding such
// renames back here left a caption saying the old name after a rename in the
// tree.
void CFormFile::OnNodeChanged(CDocModelNode* node)
{
    if (formId.IsEmpty() && node != nullptr) {
        KV::CArray<IBlock*> blocks;
        fieldIndex.GetAll(node->GetUID(), blocks);
        for (IBlock* block : blocks) {
            KV::CheckCast<CShellBlock>(block)->OnFieldChanged(node);
        }
    }
    tellOwner();
}

// Rules of removed definitions -------------------------------------------------------------------

// The rules go in the command that removes the definition, inside its undo
// step: undoing the removal then brings them back, and neither undo nor redo
// ever deletes rules on its own.
void CFormFile::RemoveRuleDef(IRuleDef* definition)
{
    KV_ASSERT(definition != nullptr);
    CUndoGroupGuard group(undoStack.Ptr());
    GetRuleDefs()->Remove(definition);
    PurgeOrphanRules();
}

void CFormFile::PurgeOrphanRules()
{
    KV_ASSERT(undoStack == nullptr || !undoStack->IsInUndoRedo());
    CRuleDefs* definitions = GetRuleDefs();
    std::unordered_set<const IRuleDef*> known;
    for (int i = 0; i < definitions->GetCount(); ++i) {
        known.insert(definitions->GetAt(i));
    }
    CUndoGroupGuard group(undoStack.Ptr());
    for (const KV::CPtr<CFormLayout>& page : pages) {
        IBlocks* blocks = page->GetBlocks();
        for (int i = 0; i < blocks->GetCount(); ++i) {
            auto* field = dynamic_cast<CFieldBaseBlock*>(blocks->GetAt(i));
            CRules* rules = field != nullptr ? field->GetRules() : nullptr;
            for (int k = rules != nullptr ? rules->GetCount() - 1 : -1; k >= 0; --k) {
                if (known.count(rules->GetAt(k)->GetRuleDef()) == 0) {
                    rules->DeleteAt(k);
                }
            }
        }
    }
}

// Checks before saving ------------------------------------------------------------------------------

void CheckFileNotReadOnly(const KV::CUnicodeString& filePath)
{
    const int attributes = KV::FileSystem::GetAttributes(filePath);
    if (attributes != -1 && (attributes & KV::FA_ReadOnly) != 0) {
        KV::GenerateCheck(ErrReadOnlyFile, filePath);
    }
}

// Asked without creating or changing anything: a file that is only probed
// must not appear, nor an existing one lose its content.
bool CanWriteFile(const KV::CUnicodeString& filePath)
{
    CheckFileNotReadOnly(filePath);
    try {
        if (KV::FileSystem::AccessFile(filePath)) {
            KV::CFile file(filePath, KV::CFile::OM_ReadWrite);
            file.Close();
        } else {
            KV::FileSystem::CheckCanCreateFile(filePath);
        }
        return true;
    } catch (const KV::CFileException& error) {
        ShowWarning(error);
        return false;
    }
}

void CheckCanWriteFile(const KV::CUnicodeString& filePath)
{
    if (!CanWriteFile(filePath)) {
        KV::ThrowUserException();
    }
}
