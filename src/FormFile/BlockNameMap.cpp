// Copies of blocks on fields of their own.
#include "FormFile/BlockNameMap.h"

#include "Form/Block.h"
#include "FormFile/FormFile.h"
#include "kv/Errors.h"

namespace {

// Adds the block's field identifier unless it is empty or already listed. Blocks that share a
// field, or a group member that is also in the caller's list, thus ask for one copy of that field.
void addFieldUid(IBlock* block, KV::CArray<KV::CUnicodeString>& uids)
{
    const KV::CUnicodeString uid = KV::CheckCast<CShellBlock>(block)->GetFieldUid();
    if (!uid.IsEmpty() && uids.Find(uid) < 0) {
        uids.Add(uid);
    }
}

} // namespace

void BuildCopyNameMap(CFormFile* file, const KV::CArray<IBlock*>& blocks, CUidMap& map)
{
    KV_ASSERT(file != nullptr);
    KV::CArray<KV::CUnicodeString> uids;
    for (IBlock* block : blocks) {
        KV_ASSERT(block != nullptr);
        addFieldUid(block, uids);
        if (block->GetBlockType() == BT_BlocksGroup) {
            KV::CArray<IBlock*> members;
            KV::CheckCast<IBlocksGroup>(block)->GetAllMembers(members);
            for (IBlock* member : members) {
                addFieldUid(member, uids);
            }
        }
    }
    // Leaving before the model is fetched keeps the map as it was and does not require the file to
    // have a model.
    if (uids.IsEmpty()) {
        return;
    }
    CDocumentModel* model = file->GetDocumentModel();
    KV_ASSERT(model != nullptr);
    KV::CPtr<CDocumentModel> extract = CDocumentModel::ExtractSubModel(uids, model);
    // Every identifier of the extract is taken in the model, so each copy is
    // renamed and listed in the map.
    MergeDocumentModel(map, extract.Ptr(), model);
}

void RenameBlocksByNameMap(IBlock* block, const CUidMap& map)
{
    KV_ASSERT(block != nullptr);
    auto* shellBlock = KV::CheckCast<CShellBlock>(block);
    const KV::CUnicodeString oldUid = shellBlock->GetFieldUid();
    KV::CArray<KV::CUnicodeString> found;
    if (!oldUid.IsEmpty()) {
        map.GetAll(oldUid, found);
    }
    // The list is empty both for an unbound block and for an identifier that is not a key. Of
    // several matches the first is taken.
    if (!found.IsEmpty()) {
        KV::CArray<KV::CUnicodeString> again;
        map.GetAll(found[0], again);
        // With a chain such as A to B and B to C, a second pass over the same block would move it
        // again; without chains a repeated pass changes nothing.
        KV_ASSERT(again.IsEmpty());
        shellBlock->BindToModelField(shellBlock->GetFormFile(), found[0]);
    }
    const int kind = block->GetBlockType();
    if (kind == BT_Table || kind == BT_BlocksGroup) {
        auto* group = KV::CheckCast<IBlocksGroup>(block);
        for (int i = 0; i < group->GetMemberCount(); ++i) {
            RenameBlocksByNameMap(group->GetMember(i), map);
        }
    }
}
