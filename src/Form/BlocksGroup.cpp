/*
 * Implements a block that has no region of its own: its region is the rectangle around its
 * members, and giving it a new one lays the members out inside that rectangle. Each member's frame
 * within the group is measured when it is attached, and every layout starts from that entry.
 * Layouts are computed and accepted as a whole before a member changes. Attaching and detaching
 * record events that call each other's opposite method, while a resize records the members' exact
 * regions. An archive holds only list positions, so a loaded group needs ReattachMembers before it
 * can be used.
 */
#include "Form/BlocksGroup.h"

#include "Form/BlockList.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Lays one side of a member out along one axis. m is the member's frame at
// attachment inside the group's frame g; t is the target span. A member that
// touches a side of the group stays on that side, one that touches both
// spans the target, and one that touches neither keeps its size and has its
// margin scaled by the share of the free room. In 64 bits, so that no sum
// overflows; the result is cut to the target span, which ints hold.
void layoutSpan(std::int64_t mFrom, std::int64_t mTo, std::int64_t gFrom, std::int64_t gTo, int tFrom, int tTo,
    int& from, int& to)
{
    // With the group at 0..100 and the target at 10..210, a member at 0..30 goes to 10..40, one at
    // 70..100 goes to 180..210, and one at 0..100 takes the whole target.
    const std::int64_t size = mTo - mFrom;
    const bool atStart = mFrom <= gFrom;
    const bool atEnd = mTo >= gTo;
    std::int64_t first = tFrom;
    std::int64_t last = tTo;
    if (atStart && !atEnd) {
        last = first + size;
    } else if (atEnd && !atStart) {
        first = last - size;
    } else if (!atStart && !atEnd) {
        // A member at 20..40 in a group 0..100 has 80 of free room. For the target 0..180 the
        // ratio is (180 - 20) / 80 = 2, so its margin of 20 becomes 40 and it lands at 40..60. A
        // target smaller than the member makes the ratio negative, and the cut below then brings
        // the span back inside.
        const std::int64_t freeRoom = (gTo - gFrom) - size;
        const double ratio = freeRoom == 0 ? 0.0
                                           : static_cast<double>((static_cast<std::int64_t>(tTo) - tFrom) - size) /
                                                 static_cast<double>(freeRoom);
        const double margin = std::floor(ratio * static_cast<double>(mFrom - gFrom));
        // The clamp keeps the conversion from double to 64 bits within range.
        first = tFrom + static_cast<std::int64_t>(std::clamp(margin, -4.0e9, 4.0e9));
        last = first + size;
    }
    // A member larger than the target shrinks here: size 30 at the start of the target 0..20 ends
    // as 0..20. The minimum size check in layoutMembers then decides whether that is acceptable.
    from = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(first, tFrom), tTo));
    to = static_cast<int>(std::min<std::int64_t>(std::max<std::int64_t>(last, tFrom), tTo));
}

} // namespace

// The new regions of the members for the target rectangle, in member order;
// false when a member, or a member of a member group, would become smaller
// than its minimum size.
bool CBlocksGroupBlock::layoutMembers(const KV::CRect& t, KV::CArray<CRegion>& regions) const
{
    // After a refusal the array holds only the members handled so far, so callers must drop it.
    regions.DeleteAll();
    for (const CGroupMemberEntry& e : members) {
        CRegion region;
        e.member->GetRegion(region);
        const KV::CRect c = GetRegionBoundingRect(region);
        // The frame comes from the entry, not from the member's present region, so rounding does
        // not add up over repeated resizes.
        const KV::CRect m(e.left, e.top, e.left + e.width, e.top + e.height);
        const KV::CRect g(0, 0, e.groupWidth, e.groupHeight);
        KV::CRect n;
        // A target at the origin with the size at attachment gives the measured frame unchanged.
        if (g == t) {
            n = m;
        } else {
            layoutSpan(m.left, m.right, g.left, g.right, t.left, t.right, n.left, n.right);
            layoutSpan(m.top, m.bottom, g.top, g.bottom, t.top, t.bottom, n.top, n.bottom);
        }
        n.left = n.left > t.left ? n.left : t.left;
        n.top = n.top > t.top ? n.top : t.top;
        n.right = n.right < t.right ? n.right : t.right;
        n.bottom = n.bottom < t.bottom ? n.bottom : t.bottom;
        const KV::CSize minSize = e.member->GetMinSize();
        if (n.Width() < minSize.cx || n.Height() < minSize.cy) {
            return false;
        }
        // A member without a region cannot be laid out.
        KV_ASSERT(!region.IsEmpty() && !c.IsRectEmpty());
        // Scaling keeps the shape of a region made of several rectangles. The result is measured
        // again before it is moved, so that its top left corner lands on that of n wherever
        // scaling left it.
        ScaleRegionByRatio(region, n.Width(), c.Width(), n.Height(), c.Height());
        const KV::CRect scaled = GetRegionBoundingRect(region);
        OffsetRegion(KV::CPoint(n.left - scaled.left, n.top - scaled.top), region);
        KV_ASSERT(!region.IsEmpty());
        // A member group lays its own members out in turn: it must accept too,
        // or the members would be left half resized.
        if (e.member->GetBlockType() == BT_BlocksGroup) {
            const auto* group = KV::CheckCast<CBlocksGroupBlock>(e.member);
            KV::CArray<CRegion> inner;
            // Only the answer counts here. The inner regions are computed again when SetRegionRaw
            // reaches the member group.
            if (!group->layoutMembers(GetRegionBoundingRect(region), inner)) {
                return false;
            }
        }
        regions.Add(region);
    }
    return true;
}

CBlocksGroupBlock::CBlocksGroupBlock(ILayout* layout) : CInternalBaseBlock(layout, BT_BlocksGroup) {}

CBlocksGroupBlock::~CBlocksGroupBlock() = default;

void CBlocksGroupBlock::checkComplete() const
{
    KV_ASSERT(IsComplete());
}

KV::CRect CBlocksGroupBlock::boundingRectOf(const IBlock* block)
{
    CRegion region;
    block->GetRegion(region);
    return GetRegionBoundingRect(region);
}

KV::CRect CBlocksGroupBlock::membersRect() const
{
    KV::CRect rect;
    for (const CGroupMemberEntry& e : members) {
        rect.UnionRect(rect, boundingRectOf(e.member));
    }
    return rect;
}

CRegion CBlocksGroupBlock::currentRegion() const
{
    CRegion region;
    GetRegion(region);
    return region;
}

int CBlocksGroupBlock::findMember(const IBlock* block) const
{
    for (int i = 0; i < members.Size(); ++i) {
        if (members[i].member == block) {
            return i;
        }
    }
    return -1;
}

// Coordinates are relative to g, so an entry stays valid when the group moves. For g from (100,
// 200) to (300, 400) and a block from (120, 200) to (160, 230), the entry has left 20, top 0,
// width 40, height 30 and a group size of 200 by 200; top 0 means the member touches the upper
// side.
CGroupMemberEntry CBlocksGroupBlock::measure(IBlock* block, const KV::CRect& g)
{
    const KV::CRect b = boundingRectOf(block);
    CGroupMemberEntry entry;
    entry.groupWidth = g.right - g.left;
    entry.groupHeight = g.bottom - g.top;
    entry.left = b.left - g.left;
    entry.top = b.top - g.top;
    entry.width = b.Width();
    entry.height = b.Height();
    entry.member = block;
    return entry;
}

// Members ------------------------------------------------------------------------

void CBlocksGroupBlock::SetMembers(const KV::CArray<IBlock*>& blocks)
{
    checkComplete();
    KV_ASSERT(members.IsEmpty());
    CUndoGroupGuard guard(GetUndoStack());
    const CRegion oldRegion = currentRegion();
    for (int i = 0; i < blocks.Size(); ++i) {
        IBlock* block = blocks[i];
        // A block can be a member of one group, and only once.
        KV_ASSERT(block != nullptr && block != static_cast<IBlock*>(this) && !block->HasParent());
        // Find gives the first position, so the second A in A, B, A is caught. The loop checks the
        // whole list before any block gets a parent.
        KV_ASSERT(blocks.Find(block) == i);
    }
    for (IBlock* block : blocks) {
        RecordUndoEvent(GetUndoStack(), new CAttachMemberBlockUndoEvent(this, block));
    }
    for (IBlock* block : blocks) {
        block->SetParent(static_cast<IBlocksGroup*>(this));
    }
    // The group's rectangle must be complete before the first member is measured, since each entry
    // stores the member's place in it.
    KV::CRect g;
    for (IBlock* block : blocks) {
        g.UnionRect(g, boundingRectOf(block));
    }
    for (IBlock* block : blocks) {
        members.Add(measure(block, g));
    }
    // Sent once the entries exist, so that a listener asking for the region gets the new one.
    notifyRegionChanged(oldRegion);
}

void CBlocksGroupBlock::RemoveAllMembers(KV::CArray<IBlock*>& blocks)
{
    checkComplete();
    KV_ASSERT(HasMembers());
    blocks.DeleteAll();
    for (const CGroupMemberEntry& e : members) {
        blocks.Add(e.member);
    }
    CUndoGroupGuard guard(GetUndoStack());
    const CRegion oldRegion = currentRegion();
    // Recorded from last to first because undo runs backwards: three members record 2, 1, 0 and
    // return at 0, 1, 2. In the other order the first return would be at index 2 of an empty
    // group, which InsertMember does not accept.
    for (int i = members.Size() - 1; i >= 0; --i) {
        IBlock* member = members[i].member;
        KV_ASSERT(member->GetParent() == static_cast<IBlocksGroup*>(this));
        RecordUndoEvent(GetUndoStack(), new CDetachMemberBlockUndoEvent(this, member, i));
        member->ClearParent();
    }
    members.DeleteAll();
    notifyRegionChanged(oldRegion);
}

void CBlocksGroupBlock::DetachMember(IBlock* block)
{
    checkComplete();
    KV_ASSERT(block != nullptr && block->GetParent() == static_cast<IBlocksGroup*>(this));
    // The index is looked up before the removal, because the event needs it to put the block back
    // in its place.
    const int index = findMember(block);
    KV_ASSERT(index >= 0);
    CUndoGroupGuard guard(GetUndoStack());
    const CRegion oldRegion = currentRegion();
    block->ClearParent();
    members.DeleteAt(index);
    RecordUndoEvent(GetUndoStack(), new CDetachMemberBlockUndoEvent(this, block, index));
    notifyRegionChanged(oldRegion);
}

void CBlocksGroupBlock::InsertMember(int index, IBlock* block)
{
    checkComplete();
    // An index equal to the count appends.
    KV_ASSERT(index >= 0 && index <= members.Size());
    KV_ASSERT(block != nullptr && block != static_cast<IBlock*>(this) && !block->HasParent());
    CUndoGroupGuard guard(GetUndoStack());
    const CRegion oldRegion = currentRegion();
    RecordUndoEvent(GetUndoStack(), new CAttachMemberBlockUndoEvent(this, block));
    block->SetParent(static_cast<IBlocksGroup*>(this));
    KV::CRect g = membersRect();
    g.UnionRect(g, boundingRectOf(block));
    // Only the returning member is measured: the others keep their entries.
    members.InsertAt(index, measure(block, g));
    notifyRegionChanged(oldRegion);
}

int CBlocksGroupBlock::GetMemberCount() const
{
    checkComplete();
    return members.Size();
}

IBlock* CBlocksGroupBlock::GetMember(int index) const
{
    checkComplete();
    KV_ASSERT(index >= 0 && index < members.Size() && members[index].member != nullptr);
    return members[index].member;
}

CShellBlock* CBlocksGroupBlock::GetMemberBlock(int index) const
{
    return KV::CheckCast<CShellBlock>(GetMember(index));
}

// Appends without clearing, which the recursion relies on. A nested group comes before its own
// members: A and a group H of B and C give A, H, B, C.
void CBlocksGroupBlock::GetAllMembers(KV::CArray<IBlock*>& blocks) const
{
    checkComplete();
    for (const CGroupMemberEntry& e : members) {
        blocks.Add(e.member);
        if (e.member->GetBlockType() == BT_BlocksGroup) {
            KV::CheckCast<IBlocksGroup>(e.member)->GetAllMembers(blocks);
        }
    }
}

// The page's block list must be filled first, since the pending positions are indices into it. It
// then goes through SetMembers, so the same checks, undo events and notification apply as for a
// new group.
void CBlocksGroupBlock::ReattachMembers()
{
    KV_ASSERT(!pendingPositions.IsEmpty());
    auto* list = KV::CheckCast<CShellBlocks>(GetShellLayout()->GetBlocks());
    KV::CArray<IBlock*> blocks;
    for (int position : pendingPositions) {
        KV_ASSERT(position >= 0 && position < list->GetCount());
        blocks.Add(list->GetAt(position));
    }
    KV_ASSERT(blocks.Size() == pendingPositions.Size());
    // Cleared first because SetMembers requires the group to be complete.
    pendingPositions.DeleteAll();
    SetMembers(blocks);
}

// Region -------------------------------------------------------------------------

void CBlocksGroupBlock::GetRegion(CRegion& out) const
{
    checkComplete();
    out.DeleteAll();
    // An empty group is allowed and has an empty region, as before SetMembers and after
    // RemoveAllMembers. Members that together cover nothing are an internal error.
    if (members.IsEmpty()) {
        return;
    }
    const KV::CRect rect = membersRect();
    KV_ASSERT(!rect.IsRectEmpty());
    // One rectangle, including the gaps between members.
    SetRegionToRect(out, rect);
}

void CBlocksGroupBlock::SetRegionWithOldRegion(const CRegion& newRegion, const CRegion& oldRegion)
{
    checkComplete();
    // Refused before anything is recorded (the members refuse it too).
    CheckRegionWithinPageLimits(newRegion);
    CUndoGroupGuard guard(GetUndoStack());
    // The event gets the region the caller passes, not the one the group has at this moment.
    RecordUndoEvent(GetUndoStack(), new CSetBlockRegionUndoEvent(this, oldRegion));
    SetRegionRaw(newRegion);
}

void CBlocksGroupBlock::SetRegionRect(const KV::CRect& rect)
{
    SetRegion(RegionFromRect(rect));
}

void CBlocksGroupBlock::SetRegion(const CRegion& newRegion)
{
    checkComplete();
    CheckRegionWithinPageLimits(newRegion);
    const CRegion oldRegion = currentRegion();
    // The lock is checked only after this return and the refusal below, so a request that changes
    // nothing passes on a locked group too.
    if (AreRegionsEqual(newRegion, oldRegion)) {
        return;
    }
    // A resize that the members refuse records nothing.
    KV::CArray<CRegion> regions;
    if (!layoutMembers(GetRegionBoundingRect(newRegion), regions)) {
        return;
    }
    checkNotLocked();
    CUndoGroupGuard guard(GetUndoStack());
    // The members' regions are recorded, not just the group's rectangle, because laying out back
    // to the old rectangle need not reproduce them: margins are rounded down and spans are cut.
    recordMemberRegions();
    SetRegionRaw(newRegion);
}

void CBlocksGroupBlock::PushRegionUndo()
{
    checkComplete();
    CUndoGroupGuard guard(GetUndoStack());
    recordMemberRegions();
}

void CBlocksGroupBlock::recordMemberRegions()
{
    // The event collects every region when it is constructed, so without a stack that work is
    // skipped.
    if (IUndoStack* stack = GetUndoStack()) {
        RecordUndoEvent(stack, new CSetBlocksGroupRegionUndoEvent(this));
    }
}

// Appends one region per member that is not a group, depth first: A, a group of B and C, then D
// give four regions. restoreRegions must walk the members in the same order.
void CBlocksGroupBlock::GetMemberRegions(KV::CArray<CRegion>& regions) const
{
    checkComplete();
    for (const CGroupMemberEntry& e : members) {
        if (e.member->GetBlockType() == BT_BlocksGroup) {
            KV::CheckCast<CBlocksGroupBlock>(e.member)->GetMemberRegions(regions);
        } else {
            CRegion region;
            e.member->GetRegion(region);
            regions.Add(region);
        }
    }
}

void CBlocksGroupBlock::RestoreMemberRegions(const KV::CArray<CRegion>& regions)
{
    checkComplete();
    checkNotLocked();
    CUndoGroupGuard guard(GetUndoStack());
    // Taken before the change, so that the restoring can itself be undone.
    recordMemberRegions();
    int next = 0;
    restoreRegions(regions, next);
    // The members are those the regions were taken of: undo runs in order.
    KV_ASSERT(next == regions.Size());
}

// Member groups restore their own members first, so that each group compares
// its region before and after.
void CBlocksGroupBlock::restoreRegions(const KV::CArray<CRegion>& regions, int& next)
{
    // The position is shared through the recursion. For A, a group of B and C, then D, the inner
    // group takes regions 1 and 2 and leaves 3 for D.
    const CRegion oldRegion = currentRegion();
    for (const CGroupMemberEntry& e : members) {
        if (e.member->GetBlockType() == BT_BlocksGroup) {
            KV::CheckCast<CBlocksGroupBlock>(e.member)->restoreRegions(regions, next);
        } else {
            KV_ASSERT(next < regions.Size());
            // Writes the saved region directly, without layoutMembers, so the member gets it back
            // exactly.
            e.member->SetRegionRaw(regions[next++]);
        }
    }
    if (AreRegionsDifferent(oldRegion, currentRegion())) {
        notifyRegionChanged(oldRegion);
    }
}

// Records no event for the group itself; callers do that first. When the layout is refused, it
// returns silently with the members untouched.
void CBlocksGroupBlock::SetRegionRaw(const CRegion& newRegion)
{
    checkComplete();
    CheckRegionWithinPageLimits(newRegion);
    CUndoGroupGuard guard(GetUndoStack());
    const CRegion oldRegion = currentRegion();
    KV::CArray<CRegion> regions;
    if (!layoutMembers(GetRegionBoundingRect(newRegion), regions)) {
        return;
    }
    checkNotLocked();
    for (int i = 0; i < members.Size(); ++i) {
        // A member group gets here its turn to lay out its own members by the same method.
        members[i].member->SetRegionRaw(regions[i]);
    }
    if (AreRegionsDifferent(oldRegion, currentRegion())) {
        notifyRegionChanged(oldRegion);
    }
}

// The base class moves its own region, which a group does not have.
void CBlocksGroupBlock::MoveRegion(const KV::CPoint& delta)
{
    // Going through SetRegion brings the limits, the lock and undo along. At the size of the
    // attachment the ratio in layoutSpan is 1, so margins stay as measured.
    CRegion moved = currentRegion();
    OffsetRegion(delta, moved);
    SetRegion(moved);
}

// Copying attributes into a group is not supported, and calling this is an internal error.
void CBlocksGroupBlock::CopyAttributesFrom(IBlock*)
{
    KV_INTERNAL_ERROR();
}

// Archive --------------------------------------------------------------------------

void CBlocksGroupBlock::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        checkComplete();
        // An empty group cannot be stored, which matches the refusal of a zero count when loading.
        KV_ASSERT(HasMembers());
        auto* list = KV::CheckCast<CShellBlocks>(GetShellLayout()->GetBlocks());
        KV::CArray<IBlock*> blocks;
        for (const CGroupMemberEntry& e : members) {
            blocks.Add(e.member);
        }
        const KV::CArray<int> positions = list->GetBlockIndices(blocks);
        archive.SerializeVersion(0);
        CShellBlock::Serialize(archive);
        archive.WriteCount(positions.Size());
        for (int position : positions) {
            archive << static_cast<std::int32_t>(position);
        }
        return;
    }
    // Loading needs a fresh group, neither filled nor waiting for its members.
    KV_ASSERT(pendingPositions.IsEmpty() && members.IsEmpty());
    archive.SerializeVersion(0);
    CShellBlock::Serialize(archive);
    const int count = archive.ReadCount(4);
    // A stored group always has members, each at a position of the list.
    if (count == 0) {
        archive.ThrowBadArchive();
    }
    KV::CArray<int> positions;
    for (int i = 0; i < count; ++i) {
        std::int32_t position = 0;
        archive >> position;
        // Only negative positions can be refused here; ReattachMembers compares them with the
        // list's count.
        if (position < 0) {
            archive.ThrowBadArchive();
        }
        positions.Add(position);
    }
    // Assigned after the last read, so a bad archive leaves no partial list of positions.
    pendingPositions = std::move(positions);
}

// Undo events ------------------------------------------------------------------------

CSetBlocksGroupRegionUndoEvent::CSetBlocksGroupRegionUndoEvent(CBlocksGroupBlock* group)
    : CSetBlockRegionUndoEvent(group, RegionFromRect(group->GetBoundingRect())), group(group)
{
    // Captured at construction, so the event must be created before the members change.
    group->GetMemberRegions(memberRegions);
}

void CSetBlocksGroupRegionUndoEvent::Apply()
{
    // The rectangle given to the base class is not used here; the members' own regions decide.
    group->RestoreMemberRegions(memberRegions);
}

CAttachMemberBlockUndoEvent::CAttachMemberBlockUndoEvent(CBlocksGroupBlock* group, IBlock* member)
    : group(group), member(member)
{
    KV_ASSERT(group != nullptr && member != nullptr);
}

void CAttachMemberBlockUndoEvent::Apply()
{
    // Needs no index, as DetachMember finds the member itself and records the event that inserts
    // it again.
    group->DetachMember(member);
}

CDetachMemberBlockUndoEvent::CDetachMemberBlockUndoEvent(CBlocksGroupBlock* group, IBlock* member, int index)
    : group(group), member(member), index(index)
{
    KV_ASSERT(group != nullptr && member != nullptr);
}

void CDetachMemberBlockUndoEvent::Apply()
{
    // Events must be applied in reverse order, so that the index fits the member list as it was
    // right after the removal.
    group->InsertMember(index, member);
}
