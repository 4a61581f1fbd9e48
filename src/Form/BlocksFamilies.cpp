/*
 * Holds one default block per kind for a page, together with the name counters. The blocks are
 * constructed as a set, either in the constructor or on the first call that needs one.
 * SetUndoStack, GetFamilyBlock and Serialize reach them through block(), which does the deferred
 * construction, while Swap exchanges them directly, built or not. The tables at the top fix the
 * construction order, the archive order and the message of each kind's name.
 */
#include "Form/BlocksFamilies.h"

#include "Form/Block.h"
#include "Form/BlockFactory.h"
#include "Form/ShellLayout.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

#include <iterator>
#include <utility>

namespace {

// The order in which the family blocks are constructed.
constexpr int ConstructionOrder[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_Anchor, BT_Barcode, BT_Frame,
    BT_Picture, BT_Separator, BT_Identifier, BT_DateField, BT_DecimalField, BT_Table, BT_AlignRuler, BT_Group};

// The family blocks the archive holds, in their stored order, each followed by
// the counter of its kind; the last two only from version 4.
constexpr int StoredOrder[] = {BT_StaticText, BT_Checkmark, BT_EntryField, BT_Anchor, BT_Barcode, BT_Frame,
    BT_Picture, BT_Separator, BT_Identifier, BT_DateField, BT_DecimalField};
// The first nine entries of StoredOrder, ending with BT_Identifier. New kinds can only be appended
// to that table, or older archives would be read into the wrong blocks.
constexpr int StoredBeforeVersion4 = 9;
constexpr int FamiliesVersion = 4;

// Indexed by kind, with the group at 0, so the order must follow the kind numbers.
const KV::CMessage NameTemplates[] = {
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_BLOCKSGROUP"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_STATICTEXT"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_CHECKMARK"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_ENTRYFIELD"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_ANCHOR"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_LINE"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_BARCODE"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_FRAME"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_PICTURE"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_IDENTIFIER"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_DATEFIELD"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_NUMERICFIELD"),
    KV::CMessage("MSG_VM_BLOCK_NAME_TEMPLATE_TABLEFIELD"),
};

} // namespace

CBlocksFamilies::CBlocksFamilies(CShellLayout* layout) : layout(layout)
{
    KV_ASSERT(layout != nullptr);
    buildBlocks();
}

CBlocksFamilies::CBlocksFamilies(CShellLayout* layout, CBuildOnFirstNeed) : layout(layout)
{
    KV_ASSERT(layout != nullptr);
}

void CBlocksFamilies::buildBlocks() const
{
    KV_ASSERT(!built);
    for (int kind : ConstructionOrder) {
        familyBlocks[kind - 1] = ConstructBlock(kind, layout);
    }
    // Set only after the loop: if a construction throws, the next need builds the whole set again.
    built = true;
}

CBlocksFamilies::~CBlocksFamilies() = default;

CShellBlock* CBlocksFamilies::block(int kind) const
{
    KV_ASSERT(kind >= 1 && kind <= FamilyCount);
    if (!built) {
        buildBlocks();
    }
    CShellBlock* family = familyBlocks[kind - 1].Ptr();
    KV_ASSERT(family != nullptr);
    return family;
}

void CBlocksFamilies::SetUndoStack(IUndoStack* stack)
{
    for (int kind : ConstructionOrder) {
        block(kind)->SetUndoStack(stack);
    }
}

IBlock* CBlocksFamilies::GetFamilyBlock(int kind) const
{
    KV_ASSERT(initialized);
    return block(kind);
}

int CBlocksFamilies::GetNameCounter(int kind) const
{
    KV_ASSERT(kind >= 0 && kind < CounterCount);
    return nameCounters[kind];
}

void CBlocksFamilies::Swap(CBlocksFamilies& other)
{
    // Each block was constructed for its layout, so blocks cannot move to the families of another
    // page.
    KV_ASSERT(other.layout == layout);
    for (int i = 0; i < FamilyCount; ++i) {
        std::swap(familyBlocks[i], other.familyBlocks[i]);
    }
    // The flag travels with the blocks, so empty slots are built on first need by the object that
    // receives them. The initialized flag is not exchanged.
    std::swap(built, other.built);
    for (int i = 0; i < CounterCount; ++i) {
        std::swap(nameCounters[i], other.nameCounters[i]);
    }
}

void CBlocksFamilies::Serialize(KV::CArchive& archive)
{
    const int version = archive.SerializeVersion(FamiliesVersion);
    KV::SerializeInt(nameCounters[BT_BlocksGroup], archive);
    const int storedCount = version >= 4 ? static_cast<int>(std::size(StoredOrder)) : StoredBeforeVersion4;
    // For a version 3 archive this runs nine times, and the counters of the date and decimal
    // fields keep the values they had.
    for (int i = 0; i < storedCount; ++i) {
        const int kind = StoredOrder[i];
        block(kind)->Serialize(archive);
        KV::SerializeInt(nameCounters[kind], archive);
    }
}

KV::CUnicodeString CBlocksFamilies::BlockNameTemplate(int kind)
{
    KV_ASSERT(kind >= 0 && kind < CounterCount);
    return NameTemplates[kind].UnicodeStr();
}
