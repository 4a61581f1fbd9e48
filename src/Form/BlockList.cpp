#include "Form/BlockList.h"

#include "Form/BlockFactory.h"
#include "Form/BlocksGroup.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Archive.h"
#include "kv/ArchiveRecord.h"
#include "kv/Errors.h"

#include <algorithm>
#include <utility>

namespace {

const KV::CError ErrBadBlocksFormat("ERR_BAD_BLOCKS_FORMAT");

bool isGroup(const IBlock* block)
{
    return block->GetBlockType() == BT_BlocksGroup;
}

// Whether the block is a member of a blocks group (not a table cell).
bool isGroupMember(const IBlock* block)
{
    const IBlock* parent = block->GetParentBlock();
    return parent != nullptr && isGroup(parent);
}

void composeMove(CPermutation& p, int from, int to)
{
    ComposePermutations(p, MakeMovePermutation(from, to, p.Size()));
}

KV::CArray<int> sortedIndexes(const KV::CArray<int>& indexes, int count)
{
    KV::CArray<int> sorted(indexes);
    KV::QuickSort(sorted.GetPtr(), sorted.Size());
    for (int i = 0; i < sorted.Size(); ++i) {
        KV_ASSERT(sorted[i] >= 0 && sorted[i] < count);
        KV_ASSERT(i == 0 || sorted[i - 1] < sorted[i]);
    }
    return sorted;
}

} // namespace

// The members of a group copied last to first, listed so that they pair with
// the source group's GetAllMembers: the copy holds its members (and those of
// its member groups) in reverse order.
void AppendMirroredMembers(IBlock* copy, KV::CArray<IBlock*>& out)
{
    auto* group = KV::CheckCast<IBlocksGroup>(copy);
    for (int i = group->GetMemberCount() - 1; i >= 0; --i) {
        IBlock* member = group->GetMember(i);
        out.Add(member);
        if (isGroup(member)) {
            AppendMirroredMembers(member, out);
        }
    }
}

CShellBlocks::CShellBlocks(CShellLayout* layout) : layout(layout)
{
    KV_ASSERT(layout != nullptr);
}

CShellBlocks::~CShellBlocks()
{
    // Blocks held elsewhere outlive the list, and its identifier set.
    for (const KV::CPtr<CShellBlock>& block : blocks) {
        block->SetIdSet(nullptr);
    }
}

IBlock* CShellBlocks::GetAt(int index) const
{
    return blocks[index].Ptr();
}

void CShellBlocks::SetUndoStack(IUndoStack* stack)
{
    CUndoableImpl::SetUndoStack(stack);
    for (const KV::CPtr<CShellBlock>& block : blocks) {
        block->SetUndoStack(stack);
    }
}

// Positions ------------------------------------------------------------------------

int CShellBlocks::IndexOf(const IBlock* block) const
{
    // Only shell blocks join the list.
    auto* shell = dynamic_cast<const CShellBlock*>(block);
    if (shell == nullptr) {
        return -1;
    }
    const auto recorded = [&] {
        const int hint = shell->GetListPosition();
        return hint >= 0 && hint < blocks.Size() && blocks[hint].Ptr() == shell ? hint : -1;
    };
    int index = recorded();
    // The refresh stops at the block asked for: deleting blocks one after
    // another from the front of a long list then refreshes only the few
    // positions up to the next one, not the whole rest of the list each time.
    for (int i = positionsValidUpTo; index < 0 && i < blocks.Size(); ++i) {
        blocks[i]->SetListPosition(i);
        positionsValidUpTo = i + 1;
        if (blocks[i].Ptr() == shell) {
            index = i;
        }
    }
    return index;
}

void CShellBlocks::refreshPositions() const
{
    for (int i = positionsValidUpTo; i < blocks.Size(); ++i) {
        blocks[i]->SetListPosition(i);
    }
    positionsValidUpTo = blocks.Size();
}

int CShellBlocks::FindById(int id) const
{
    if (!ids.Has(id)) {
        return -1;
    }
    if (CShellBlock* holder = ids.Holder(id)) {
        return IndexOf(holder);
    }
    // A shared identifier: the first block that holds it.
    for (int i = 0; i < blocks.Size(); ++i) {
        if (blocks[i]->GetId() == id) {
            return i;
        }
    }
    return -1;
}

CShellBlock* CShellBlocks::FindBlockById(int id) const
{
    if (!ids.Has(id)) {
        return nullptr;
    }
    if (CShellBlock* holder = ids.Holder(id)) {
        return holder;
    }
    const int index = FindById(id);
    return index >= 0 ? blocks[index].Ptr() : nullptr;
}

KV::CArray<int> CShellBlocks::GetBlockIndices(const KV::CArray<IBlock*>& list) const
{
    KV::CArray<int> indexes;
    for (IBlock* block : list) {
        const int index = IndexOf(block);
        KV_ASSERT(index >= 0);
        indexes.Add(index);
    }
    return indexes;
}

int CShellBlocks::nextTopLevel(int index) const
{
    for (int i = index + 1; i < blocks.Size(); ++i) {
        if (!blocks[i]->HasParent()) {
            return i;
        }
    }
    return blocks.Size();
}

// The members of groups standing behind the group. Cell blocks do not count:
// they belong to their table, wherever it stands.
int CShellBlocks::rangeEndByRun(int index) const
{
    int end = index;
    while (end + 1 < blocks.Size() && isGroupMember(blocks[end + 1].Ptr())) {
        ++end;
    }
    return end;
}

int CShellBlocks::rangeEndByMembers(int index) const
{
    IBlock* last = GetAt(index);
    while (isGroup(last)) {
        auto* group = KV::CheckCast<IBlocksGroup>(last);
        if (!group->HasMembers()) {
            break;
        }
        last = group->GetMember(group->GetMemberCount() - 1);
    }
    const int end = IndexOf(last);
    KV_ASSERT(end >= index);
    return end;
}

int CShellBlocks::checkedRangeEnd(int index) const
{
    const int end = rangeEndByRun(index);
    KV_ASSERT(end == rangeEndByMembers(index));
    return end;
}

// Order check ------------------------------------------------------------------------

bool CShellBlocks::checkRange(int& position, CShellBlock* groupBlock)
{
    auto* group = KV::CheckCast<IBlocksGroup>(groupBlock);
    ++position;
    for (int i = 0; i < group->GetMemberCount(); ++i) {
        CShellBlock* member = group->GetMemberBlock(i);
        const int at = member->GetListPosition();
        if (at != position || at >= blocks.Size() || blocks[at].Ptr() != member || member->GetParent() != group) {
            return false;
        }
        if (isGroup(member)) {
            if (!checkRange(position, member)) {
                return false;
            }
        } else {
            ++position;
        }
    }
    return true;
}

bool CShellBlocks::IsBlockOrderValid()
{
    positionsValidUpTo = 0;
    refreshPositions();
    int position = 0;
    while (position < blocks.Size()) {
        CShellBlock* block = blocks[position].Ptr();
        if (block->HasParent()) {
            // Members of groups are reached through their group; what else has
            // a parent must be a cell of a table.
            const IBlock* parent = block->GetParentBlock();
            if (parent->GetBlockType() != BT_Table) {
                return false;
            }
            ++position;
        } else if (isGroup(block)) {
            if (!checkRange(position, block)) {
                return false;
            }
        } else {
            ++position;
        }
    }
    return true;
}

void CShellBlocks::checkOrder()
{
    KV_ASSERT(IsBlockOrderValid());
}

// Plain insertion and removal --------------------------------------------------------

void CShellBlocks::insertPlain(int index, CShellBlock* block, bool countId)
{
    KV_ASSERT(block != nullptr && index >= 0 && index <= blocks.Size());
    // A block of another page never joins this list.
    KV_ASSERT(block->GetLayout() == static_cast<ILayout*>(layout));
    if (countId) {
        block->SetIdSet(&ids);
    }
    const bool group = block->GetBlockType() == BT_Group;
    try {
        if (group) {
            groupBlocks.insert(block);
        }
        blocks.InsertAt(index, KV::CPtr<CShellBlock>(block));
    } catch (...) {
        groupBlocks.erase(block);
        block->SetIdSet(nullptr);
        throw;
    }
    // Appending (loading, copies) keeps every recorded position right.
    block->SetListPosition(index);
    const bool appendedToRecorded = index == blocks.Size() - 1 && positionsValidUpTo == index;
    positionsValidUpTo = appendedToRecorded ? blocks.Size() : std::min(positionsValidUpTo, index);
    if (GetUndoStack() != nullptr) {
        RecordUndoEvent(GetUndoStack(), new CShellBlockInsertUndoEvent(this, index));
    }
}

void CShellBlocks::forgetAt(int index, CShellBlock* block)
{
    block->SetIdSet(nullptr);
    groupBlocks.erase(block);
    positionsValidUpTo = std::min(positionsValidUpTo, index);
}

void CShellBlocks::fireRemoved(int index, IBlock* block)
{
    Notify([&](IBlocksNotification* listener) { listener->OnBlockRemoved(this, index, block); });
}

void CShellBlocks::InsertBlockAt(int index, IBlock* block)
{
    CUndoGroupGuard guard(GetUndoStack());
    insertPlain(index, KV::CheckCast<CShellBlock>(block));
    Notify([&](IBlocksNotification* listener) { listener->OnBlockInserted(this, index); });
}

void CShellBlocks::RemoveBlockAt(int index)
{
    KV_ASSERT(index >= 0 && index < blocks.Size());
    CUndoGroupGuard guard(GetUndoStack());
    const KV::CPtr<CShellBlock> block = blocks[index];
    block->BindToModelField(block->GetFormFile(), KV::CUnicodeString());
    blocks.DeleteAt(index);
    forgetAt(index, block.Ptr());
    if (GetUndoStack() != nullptr) {
        RecordUndoEvent(GetUndoStack(), new CShellBlockDeleteUndoEvent(this, block.Ptr(), index));
    }
    fireRemoved(index, block.Ptr());
}

// Adding copies ------------------------------------------------------------------------

KV::CPtr<IBlock> CShellBlocks::AddBlockCopy(IBlock* prototype, bool inOrder)
{
    KV_ASSERT(prototype != nullptr);
    CUndoGroupGuard guard(GetUndoStack());
    if (isGroup(prototype)) {
        auto* group = KV::CheckCast<IBlocksGroup>(prototype);
        const int memberCount = group->GetMemberCount();
        KV::CArray<IBlock*> copies;
        for (int i = 0; i < memberCount; ++i) {
            IBlock* member = group->GetMember(inOrder ? i : memberCount - 1 - i);
            copies.Add(AddBlockCopy(member, inOrder).Ptr());
        }
        const int index = GroupBlocks(GetBlockIndices(copies));
        return KV::CPtr<IBlock>(GetAt(index));
    }
    auto* source = KV::CheckCast<CShellBlock>(prototype);
    KV::CPtr<CShellBlock> copy = CreateBlock(prototype->GetBlockType(), layout);
    insertPlain(blocks.Size(), copy.Ptr());
    // The copy is filled before it has a stack, so that none of this records.
    copy->SetFormFile(source->GetFormFile());
    KV::CopyObject<KV::IObject>(*source, *copy);
    appendFilled(copy.Ptr());
    if (prototype->GetBlockType() == BT_Table) {
        KV::CheckCast<ITableBlockCells>(copy.Ptr())->CopyTableFrom(prototype);
    }
    return KV::CPtr<IBlock>(copy.Ptr());
}

KV::CPtr<IBlock> CShellBlocks::AddNewBlock(CShellBlock* block)
{
    KV_ASSERT(block != nullptr && block->GetLayout() == static_cast<ILayout*>(layout));
    KV_ASSERT(!isGroup(block) && block->GetBlockType() != BT_Table);
    KV_ASSERT(!Holds(*block) && block->GetUndoStack() == nullptr);
    CUndoGroupGuard guard(GetUndoStack());
    insertPlain(blocks.Size(), block);
    appendFilled(block);
    return KV::CPtr<IBlock>(block);
}

int CShellBlocks::appendFilled(CShellBlock* block)
{
    // The block stands last, where insertPlain put it.
    const int index = blocks.Size() - 1;
    KV_ASSERT(index >= 0 && blocks[index].Ptr() == block);
    block->SetId(layout->NextBlockId());
    block->SetUndoStack(GetUndoStack());
    Notify([&](IBlocksNotification* listener) { listener->OnBlockInserted(this, index); });
    return index;
}

// Deleting --------------------------------------------------------------------------

void CShellBlocks::DeleteAt(int index)
{
    CUndoGroupGuard guard(GetUndoStack());
    struct CDepth {
        explicit CDepth(int& depth) : depth(depth) { ++depth; }
        ~CDepth() { --depth; }
        int& depth;
    } depth(deleteDepth);
    KV_ASSERT(index >= 0 && index < blocks.Size());
    // Taking a block that belongs to no group or table, and holds none, out of
    // a valid order leaves it valid; checking the whole list after each such
    // deletion would make deleting many blocks cost the square of their number.
    const CShellBlock* block = blocks[index].Ptr();
    const int type = block->GetBlockType();
    const bool structural = block->HasParent() || type == BT_BlocksGroup || type == BT_Table;
    deleteAt(index);
    // A nested deletion (the members of a group, the cells of a table) may
    // pass through orders that only the whole deletion puts right.
    if (deleteDepth == 1 && structural) {
        checkOrder();
    }
}

void CShellBlocks::deleteAt(int index)
{
    KV_ASSERT(index >= 0 && index < blocks.Size());
    KV::CPtr<CShellBlock> block = blocks[index];
    KV_ASSERT(block != nullptr);
    // A member leaves its parent; the only member of a group takes the group
    // with it, and so on up through groups nested in groups.
    while (block->HasParent()) {
        IBlocksGroup* parent = block->GetParent();
        IBlock* parentBlock = block->GetParentBlock();
        if (!isGroup(parentBlock) || parent->GetMemberCount() > 1) {
            parent->DetachMember(block.Ptr());
            break;
        }
        index = IndexOf(parentBlock);
        KV_ASSERT(index >= 0);
        block = blocks[index];
    }

    switch (block->GetBlockType()) {
    case BT_BlocksGroup: {
        KV_ASSERT(KV::CheckCast<IBlocksGroup>(block.Ptr())->HasMembers());
        KV::CArray<int> positions;
        ungroup(index, positions, false);
        for (int i = 1; i < positions.Size(); ++i) {
            KV_ASSERT(positions[i - 1] < positions[i]);
        }
        for (int i = positions.Size() - 1; i >= 0; --i) {
            DeleteAt(positions[i]);
        }
        break;
    }
    case BT_Table: {
        KV_ASSERT(KV::CheckCast<IBlocksGroup>(block.Ptr())->HasMembers());
        KV::CheckCast<ITableBlockCells>(block.Ptr())->ClearTable();
        // Cells standing before the table have gone with the grid.
        index = IndexOf(block.Ptr());
        KV_ASSERT(index >= 0);
        RemoveBlockAt(index);
        break;
    }
    default:
        RemoveBlockAt(index);
        break;
    }
}

void CShellBlocks::DeleteAll()
{
    CUndoGroupGuard guard(GetUndoStack());
    for (;;) {
        int first = -1;
        for (int i = 0; i < blocks.Size() && first < 0; ++i) {
            if (!blocks[i]->HasParent()) {
                first = i;
            }
        }
        if (first < 0) {
            break;
        }
        DeleteAt(first);
    }
    KV_ASSERT(blocks.IsEmpty());
}

// Copying to another list --------------------------------------------------------------

void CShellBlocks::CopyAllTo(IBlocks* target)
{
    KV::CArray<int> indexes;
    for (int i = 0; i < blocks.Size(); ++i) {
        if (!blocks[i]->HasParent()) {
            indexes.Add(i);
        }
    }
    KV::CArray<IBlock*> sources;
    KV::CArray<IBlock*> copies;
    CopyBlocksTo(target, indexes, sources, copies);
}

void CShellBlocks::CopyBlocksTo(IBlocks* target, const KV::CArray<int>& indexes, KV::CArray<IBlock*>& sources,
    KV::CArray<IBlock*>& copies)
{
    KV_ASSERT(target != nullptr && target != static_cast<IBlocks*>(this));
    target->DeleteAll();
    sources.DeleteAll();
    copies.DeleteAll();
    const KV::CArray<int> sorted = sortedIndexes(indexes, blocks.Size());
    KV::CArray<IBlock*> chosen;
    for (int index : sorted) {
        chosen.Add(GetAt(index));
    }
    for (int i = chosen.Size() - 1; i >= 0; --i) {
        IBlock* block = chosen[i];
        KV::CPtr<IBlock> copy = target->AddBlockCopy(block, false);
        copies.Add(copy.Ptr());
        sources.Add(block);
        if (isGroup(block)) {
            KV::CheckCast<IBlocksGroup>(block)->GetAllMembers(sources);
            AppendMirroredMembers(copy.Ptr(), copies);
        }
    }
}

// Grouping ------------------------------------------------------------------------------

int CShellBlocks::GroupBlocks(const KV::CArray<int>& indexes)
{
    KV_ASSERT(!indexes.IsEmpty());
    const KV::CArray<int> s = sortedIndexes(indexes, blocks.Size());
    CUndoGroupGuard guard(GetUndoStack());
    KV::CArray<IBlock*> members;
    for (int index : s) {
        IBlock* block = GetAt(index);
        KV_ASSERT(!block->HasParent());
        members.Add(block);
    }

    // The blocks lying between the members move, in their order, behind the
    // last member's range, so that the members with their ranges stand
    // together from the first one on.
    const int count = blocks.Size();
    CPermutation p = MakeIdentityPermutation(count);
    const int e = nextTopLevel(s.Last()) - 1;
    int moved = 0;
    for (int i = 0; i + 1 < s.Size(); ++i) {
        const int k = nextTopLevel(s[i]);
        if (k < count && k < s[i + 1]) {
            KV_ASSERT(k >= moved);
            for (int n = 0; n < s[i + 1] - k; ++n) {
                composeMove(p, k - moved, e);
            }
            moved += s[i + 1] - k;
        }
    }
    ApplyPermutation(p);

    KV::CPtr<CBlocksGroupBlock> group(new CBlocksGroupBlock(layout));
    group->SetUndoStack(GetUndoStack());
    group->SetId(layout->NextBlockId());
    insertPlain(s[0], group.Ptr());
    group->SetMembers(members);
    Notify([&](IBlocksNotification* listener) { listener->OnBlockInserted(this, s[0]); });
    checkOrder();
    return s[0];
}

void CShellBlocks::Ungroup(int index, KV::CArray<int>& members)
{
    ungroup(index, members, true);
}

void CShellBlocks::ungroup(int index, KV::CArray<int>& members, bool checkAfter)
{
    KV_ASSERT(index >= 0 && index < blocks.Size());
    const KV::CPtr<CShellBlock> block = blocks[index];
    KV_ASSERT(isGroup(block.Ptr()) && !block->HasParent());
    auto* group = KV::CheckCast<IBlocksGroup>(block.Ptr());
    CUndoGroupGuard guard(GetUndoStack());
    KV::CArray<IBlock*> formerMembers;
    group->RemoveAllMembers(formerMembers);
    block->BindToModelField(block->GetFormFile(), KV::CUnicodeString());
    blocks.DeleteAt(index);
    forgetAt(index, block.Ptr());
    members = GetBlockIndices(formerMembers);
    if (checkAfter) {
        checkOrder();
    }
    if (GetUndoStack() != nullptr) {
        RecordUndoEvent(GetUndoStack(), new CShellBlockDeleteUndoEvent(this, block.Ptr(), index));
    }
    fireRemoved(index, block.Ptr());
}

int CShellBlocks::AddToGroup(int index, const KV::CArray<int>& indexes)
{
    CUndoGroupGuard guard(GetUndoStack());
    KV::CArray<int> positions;
    Ungroup(index, positions);
    for (int x : indexes) {
        positions.Add(x > index ? x - 1 : x);
    }
    return GroupBlocks(positions);
}

// Reordering --------------------------------------------------------------------------

void CShellBlocks::MoveBlocksToEnd(const KV::CArray<int>& indexes)
{
    const int count = blocks.Size();
    const KV::CArray<int> s = sortedIndexes(indexes, count);
    CUndoGroupGuard guard(GetUndoStack());
    CPermutation p = MakeIdentityPermutation(count);
    for (int index : s) {
        IBlock* block = GetAt(index);
        if (block->HasParent()) {
            // A member goes to the end of its group's range, which the order
            // rules allow only where that changes nothing. Cells stay.
            if (isGroupMember(block)) {
                const int end = rangeEndByMembers(IndexOf(block->GetParentBlock()));
                composeMove(p, p[index], p[end]);
            }
        } else if (isGroup(block)) {
            const int end = checkedRangeEnd(index);
            const int from = p[index];
            for (int n = index; n <= end; ++n) {
                composeMove(p, from, count - 1);
            }
        } else {
            composeMove(p, p[index], count - 1);
        }
    }
    ApplyPermutation(p);
}

void CShellBlocks::MoveBlocksToStart(const KV::CArray<int>& indexes)
{
    const int count = blocks.Size();
    const KV::CArray<int> s = sortedIndexes(indexes, count);
    CUndoGroupGuard guard(GetUndoStack());
    CPermutation p = MakeIdentityPermutation(count);
    // Last to first, so that the moved blocks keep their order at the start.
    for (int i = s.Size() - 1; i >= 0; --i) {
        const int index = s[i];
        IBlock* block = GetAt(index);
        if (block->HasParent()) {
            // A member goes to the start of its group's range, directly behind
            // the group, which the order rules allow only where that changes
            // nothing. Cells stay.
            if (isGroupMember(block)) {
                const int group = IndexOf(block->GetParentBlock());
                composeMove(p, p[index], p[group] + 1);
            }
        } else if (isGroup(block)) {
            const int end = checkedRangeEnd(index);
            const int from = p[end];
            for (int n = index; n <= end; ++n) {
                composeMove(p, from, 0);
            }
        } else {
            composeMove(p, p[index], 0);
        }
    }
    ApplyPermutation(p);
}

// Carries every block to its new place, cycle by cycle, resetting each visited
// entry of p to its own index.
void CShellBlocks::moveCycles(CPermutation& p)
{
    for (int i = 0; i < p.Size(); ++i) {
        if (p[i] == i) {
            continue;
        }
        positionsValidUpTo = std::min(positionsValidUpTo, i);
        KV::CPtr<CShellBlock> carried = std::move(blocks[i]);
        int position = i;
        do {
            const int target = p[position];
            p[position] = position;
            std::swap(carried, blocks[target]);
            position = target;
        } while (position != i);
    }
}

void CShellBlocks::ApplyPermutation(const CPermutation& p)
{
    KV_ASSERT(p.Size() == blocks.Size());
    if (blocks.IsEmpty()) {
        return;
    }
    CPermutation work = CopyPermutation(p);
    if (IsIdentityPermutation(work)) {
        return;
    }
    CUndoGroupGuard guard(GetUndoStack());
    moveCycles(work);
    KV_ASSERT(IsIdentityPermutation(work));
    if (!IsBlockOrderValid()) {
        // The previous order is put back: a refused reorder changes nothing.
        InvertPermutation(work, p);
        moveCycles(work);
        IsBlockOrderValid();
        KV_INTERNAL_ERROR();
    }
    if (GetUndoStack() != nullptr) {
        RecordUndoEvent(GetUndoStack(), new CShellBlocksRenumberingUndoEvent(this, p));
    }
    Notify([&](IBlocksNotification* listener) { listener->OnBlocksRenumbered(this, p); });
}

void CShellBlocks::MoveBlock(int from, int to)
{
    KV_ASSERT(from >= 0 && from < blocks.Size());
    KV_ASSERT(to >= 0 && to < blocks.Size());
    if (from == to) {
        return;
    }
    ApplyPermutation(MakeMovePermutation(from, to, blocks.Size()));
}

void CShellBlocks::MoveBehind(IBlock* container, IBlock* block)
{
    const int a = IndexOf(container);
    const int b = IndexOf(block);
    KV_ASSERT(a >= 0 && b >= 0);
    CUndoGroupGuard guard(GetUndoStack());
    if (b < a) {
        if (isGroup(block)) {
            const int end = checkedRangeEnd(b);
            // The container cannot stand inside the group's own range.
            KV_ASSERT(end < a);
            CPermutation p = MakeIdentityPermutation(blocks.Size());
            for (int n = b; n <= end; ++n) {
                composeMove(p, b, a);
            }
            ApplyPermutation(p);
        } else {
            MoveBlock(b, a);
            if (block->GetBlockType() == BT_Table) {
                OrderTableCells(block);
            }
        }
    }
    checkOrder();
}

void CShellBlocks::OrderTableCells(IBlock* table)
{
    auto* cells = KV::CheckCast<IBlocksGroup>(table);
    CUndoGroupGuard guard(GetUndoStack());
    for (int i = 0; i < cells->GetMemberCount(); ++i) {
        if (IBlock* cell = cells->GetMember(i)) {
            MoveBehind(table, cell);
        }
    }
}

// Marks ----------------------------------------------------------------------------

void CShellBlocks::ResetBlocksActive()
{
    for (const KV::CPtr<CShellBlock>& block : blocks) {
        block->SetMarked(false);
    }
}

void CShellBlocks::SetBlocksActive(const KV::CArray<IBlock*>& list)
{
    for (IBlock* block : list) {
        KV_ASSERT(block != nullptr);
        block->SetMarked(true);
    }
}

// Archive ---------------------------------------------------------------------------

void CShellBlocks::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        KV::Check(ErrBadBlocksFormat, !ids.HasSharedIds());
        archive.SerializeVersion(0);
        archive.WriteSmallValue(blocks.Size());
        // The kinds go out as records of a few dozen each. This is the first
        // look at each block in a save, and most blocks are not in the
        // processor's caches: the line holding the kind of the block some
        // places on is asked for from memory here, so that many arrive
        // together while this short loop goes on rather than one after the
        // other. Only that line, and the kind is read without a call through
        // the block's table of virtual functions (another line): more lines
        // a block would fill the processor's queue of outstanding misses and
        // stall the loop. The other bytes of a block are asked for while the
        // block before it is stored, which hides the wait.
        constexpr int KindsPerRecord = 64;
        constexpr int KindAhead = 24;
        constexpr int PrefetchedBytes = 512;
        const int count = blocks.Size();
        for (int first = 0; first < count; first += KindsPerRecord) {
            const int end = std::min(first + KindsPerRecord, count);
            KV::CArchiveRecord<5 * KindsPerRecord> record(archive);
            for (int i = first; i < end; ++i) {
                if (i + KindAhead < count) {
                    __builtin_prefetch(blocks[i + KindAhead]->KindPlace());
                }
                record.Small(blocks[i]->CShellBlock::GetBlockType());
            }
            record.Done();
        }
        for (int i = 0; i < count; ++i) {
            if (i + 1 < count) {
                const auto* bytes = reinterpret_cast<const char*>(blocks[i + 1].Ptr());
                for (int offset = 0; offset < PrefetchedBytes; offset += 64) {
                    __builtin_prefetch(bytes + offset);
                }
            }
            blocks[i]->Serialize(archive);
        }
        return;
    }

    KV_ASSERT(GetUndoStack() == nullptr && blocks.IsEmpty());
    try {
        load(archive);
    } catch (...) {
        // All or nothing: the list is left empty, as it was.
        ReleaseAllBlocks();
        throw;
    }
}

void CShellBlocks::ReleaseAllBlocks()
{
    KV_ASSERT(GetUndoStack() == nullptr);
    // The blocks leave the identifier set as well: a failed load leaves the
    // set as empty as the list, and a block still held elsewhere may join
    // another list.
    for (const KV::CPtr<CShellBlock>& block : blocks) {
        block->SetIdSet(nullptr);
    }
    blocks.DeleteAll();
    groupBlocks.clear();
    positionsValidUpTo = 0;
}

void CShellBlocks::load(KV::CArchive& archive)
{
    archive.SerializeVersion(0);
    const int count = archive.ReadSmallValue();
    archive.CheckCount(count, 1);
    {
        // The blocks are made to be read: they may leave out the defaults
        // their archives replace.
        struct CMaking {
            explicit CMaking(CShellLayout* page) : page(page) { page->SetMakingBlocksToRead(true); }
            ~CMaking() { page->SetMakingBlocksToRead(false); }
            CMaking(const CMaking&) = delete;
            CMaking& operator=(const CMaking&) = delete;
            CShellLayout* page;
        } making(layout);
        for (int i = 0; i < count; ++i) {
            const int kind = archive.ReadSmallValue();
            if (kind < 0 || kind >= BlockTypeCount) {
                archive.ThrowBadArchive();
            }
            KV::CPtr<CShellBlock> block;
            if (kind == BT_BlocksGroup) {
                block = new CBlocksGroupBlock(layout);
            } else {
                block = CreateBlock(kind, layout);
            }
            // Counted once read: counting the identifier a new block has
            // and then moving it to the stored one would cost three updates.
            insertPlain(i, block.Ptr(), false);
        }
    }
    CFormFile* owner = layout->GetOwner();
    for (const KV::CPtr<CShellBlock>& block : blocks) {
        if (owner != nullptr) {
            block->SetFormFile(owner);
        }
        block->Serialize(archive);
        block->SetIdSet(&ids);
    }
    for (const KV::CPtr<CShellBlock>& block : blocks) {
        if (block->GetBlockType() == BT_Table) {
            if (!KV::CheckCast<ITableBlockCells>(block.Ptr())->LinkCellsToBlocks()) {
                archive.ThrowBadArchive();
            }
        }
    }
    // Last to first: a member group stands behind its group and must be whole
    // before its group measures it. Every member stands behind its group,
    // once, in a group of its own, which also rules out cycles.
    for (int i = blocks.Size() - 1; i >= 0; --i) {
        if (!isGroup(blocks[i].Ptr())) {
            continue;
        }
        auto* group = KV::CheckCast<CBlocksGroupBlock>(blocks[i].Ptr());
        const KV::CArray<int>& positions = group->GetPendingPositions();
        for (int k = 0; k < positions.Size(); ++k) {
            const int position = positions[k];
            if (position <= i || position >= blocks.Size() || blocks[position]->HasParent()
                || positions.Find(position) != k) {
                archive.ThrowBadArchive();
            }
        }
        group->ReattachMembers();
    }
    KV::Check(ErrBadBlocksFormat, !ids.HasSharedIds());
    if (!IsBlockOrderValid()) {
        archive.ThrowBadArchive();
    }
}

// Undo events ---------------------------------------------------------------------------

CShellBlockInsertUndoEvent::CShellBlockInsertUndoEvent(CShellBlocks* list, int index) : list(list), index(index)
{
    KV_ASSERT(list != nullptr);
}

void CShellBlockInsertUndoEvent::Apply()
{
    list->RemoveBlockAt(index);
}

CShellBlockDeleteUndoEvent::CShellBlockDeleteUndoEvent(CShellBlocks* list, IBlock* block, int index)
    : list(list), block(block), index(index)
{
    KV_ASSERT(list != nullptr && block != nullptr);
}

void CShellBlockDeleteUndoEvent::Apply()
{
    list->InsertBlockAt(index, block.Ptr());
}

CShellBlocksRenumberingUndoEvent::CShellBlocksRenumberingUndoEvent(CShellBlocks* list, const CPermutation& p)
    : list(list), permutation(CopyPermutation(p))
{
    KV_ASSERT(list != nullptr);
}

void CShellBlocksRenumberingUndoEvent::Apply()
{
    CPermutation inverse;
    InvertPermutation(inverse, permutation);
    list->ApplyPermutation(inverse);
}

bool CShellBlocksRenumberingUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    // Only inside a group, as every block event: two separate reorders are two
    // undo steps.
    auto* other = dynamic_cast<CShellBlocksRenumberingUndoEvent*>(newer);
    if (!insideGroup || other == nullptr || other->list != list || other->permutation.Size() != permutation.Size()) {
        return false;
    }
    ComposePermutations(permutation, other->permutation);
    result = this;
    return true;
}
