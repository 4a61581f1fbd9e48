#pragma once
// A blocks group (block kind 0): blocks of a page tied together so that they
// are selected, moved, resized, copied and deleted as one.
//
// The group has no content and no shape of its own: its region is the bounding
// rectangle of its members, and resizing it moves and scales every member into
// the new rectangle. The members stay ordinary blocks of the page's block list,
// directly behind the group; the group holds plain pointers to them. A member
// may itself be a group.
//
// Each member is measured against the group's rectangle when it is attached;
// a resize lays the members out from these measurements. Scaling rounds down
// and cannot be inverted, so a resize records the regions the members had, and
// undoing it gives every member exactly that region back.
#include "Form/Block.h"

// One member of a group, measured when it was attached.
struct CGroupMemberEntry {
    // The group's bounding rectangle at attachment.
    int groupWidth = 0;
    int groupHeight = 0;
    // The member's bounding rectangle, relative to the group's.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // Not counted: the page's block list owns the blocks.
    IBlock* member = nullptr;
};

class CBlocksGroupBlock : public CInternalBaseBlock, public IBlocksGroup {
public:
    explicit CBlocksGroupBlock(ILayout* layout);
    ~CBlocksGroupBlock() override;

    // IBlocksGroup. Every operation but HasMembers requires a complete group
    // (one that is not waiting for ReattachMembers).
    void SetMembers(const KV::CArray<IBlock*>& blocks) override;
    void RemoveAllMembers(KV::CArray<IBlock*>& blocks) override;
    void DetachMember(IBlock* block) override;
    bool HasMembers() const override { return !members.IsEmpty(); }
    int GetMemberCount() const override;
    IBlock* GetMember(int index) const override;
    CShellBlock* GetMemberBlock(int index) const override;
    void GetAllMembers(KV::CArray<IBlock*>& blocks) const override;

    // The region: the one rectangle bounding all members (empty without members).
    void GetRegion(CRegion& out) const override;
    void SetRegionWithOldRegion(const CRegion& newRegion, const CRegion& oldRegion) override;
    void SetRegionRect(const KV::CRect& rect) override;
    void SetRegion(const CRegion& newRegion) override;
    // Lays the members out in the bounding rectangle of the region; refused as
    // a whole, silently, when a member would become smaller than its minimum size.
    void SetRegionRaw(const CRegion& newRegion) override;
    void MoveRegion(const KV::CPoint& delta) override;
    // Records the members' regions, as a resize does.
    void PushRegionUndo() override;
    // A group has no attributes to copy: an internal error.
    void CopyAttributesFrom(IBlock* family) override;

    // After its page was loaded: attaches the blocks of the page's list at the
    // positions the group read from its archive.
    virtual void ReattachMembers();

    // Puts a block back among the members at an index in 0 .. member count
    // (undo of a detachment).
    void InsertMember(int index, IBlock* block);
    // The regions of the blocks among the members that are no groups, nested
    // members included, in the order of GetAllMembers.
    void GetMemberRegions(KV::CArray<CRegion>& regions) const;
    // Gives those blocks the regions back (undo and redo of a resize), having
    // recorded the regions they have now; every group whose region changes
    // tells its listeners.
    void RestoreMemberRegions(const KV::CArray<CRegion>& regions);
    // Whether the group is not waiting for ReattachMembers.
    bool IsComplete() const { return pendingPositions.IsEmpty(); }
    // The positions read from the archive, until ReattachMembers.
    const KV::CArray<int>& GetPendingPositions() const { return pendingPositions; }

    // Version 0, the shell block part (no region), then the members' positions
    // in the page's block list: an int32 count and count int32 values.
    void Serialize(KV::CArchive& archive) override;

private:
    void checkComplete() const;
    void recordMemberRegions();
    void restoreRegions(const KV::CArray<CRegion>& regions, int& next);
    bool layoutMembers(const KV::CRect& target, KV::CArray<CRegion>& regions) const;
    CRegion currentRegion() const;
    int findMember(const IBlock* block) const;
    // The union of the members' bounding rectangles.
    KV::CRect membersRect() const;
    static KV::CRect boundingRectOf(const IBlock* block);
    static CGroupMemberEntry measure(IBlock* block, const KV::CRect& groupRect);

    KV::CArray<CGroupMemberEntry> members;
    KV::CArray<int> pendingPositions;
};

// Restores a group's region exactly: the region of every block among its
// members as it was when the event was recorded. Inside an undo group it
// merges like any region event, the older one standing for both.
class CSetBlocksGroupRegionUndoEvent : public CSetBlockRegionUndoEvent {
public:
    explicit CSetBlocksGroupRegionUndoEvent(CBlocksGroupBlock* group);
    void Apply() override;

private:
    // Plain: undo and redo run only while the page's list holds the group.
    CBlocksGroupBlock* group;
    KV::CArray<CRegion> memberRegions;
};

// Undoes an attachment: detaches the member again.
class CAttachMemberBlockUndoEvent : public IBlockUndoEvent {
public:
    CAttachMemberBlockUndoEvent(CBlocksGroupBlock* group, IBlock* member);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(member); }

private:
    CBlocksGroupBlock* group;
    IBlock* member;
};

// Undoes a detachment: puts the member back at its index.
class CDetachMemberBlockUndoEvent : public IBlockUndoEvent {
public:
    CDetachMemberBlockUndoEvent(CBlocksGroupBlock* group, IBlock* member, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(member); }

private:
    CBlocksGroupBlock* group;
    IBlock* member;
    int index;
};
