#pragma once
// The block base classes.
//
// A block is anything placed on a page: a field, a checkmark, a picture, a
// frame and so on. Every block kind derives from the classes of this header,
// which give it its identity (kind code, numeric id, page), its shape (a
// region), its place in a group, its binding to a field of the form's data
// model, its notifications, undoable changes with their undo events, the head
// of its XML description and its archive.
//
//   IBlock               the interface the rest of the program uses for a block
//   CShellBlock          identity, page, parent group, binding, notifications,
//                        activity state
//   CBaseBlock           adds the region and the model-node part through which
//                        its undoable members report changes
//   CInternalBaseBlock   category 2: the blocks group and the align ruler
//   CStaticBaseBlock     category 0: static text, anchor, separator, barcode,
//                        frame, picture, identifier, table, group
//   CFieldBaseBlock      category 1: checkmark and entry fields (FieldBlock.h)
//
// Back pointers (the page, the parent group, the form file) are plain, not
// counted. Every undoable change follows one order: check, record the undo
// event into the attached stack, change, notify.
#include "DocumentModel/DocumentModelServices.h"
#include "Form/BaseRegion.h"
#include "Form/BlockActivity.h"
#include "ModelTools/ModelNode.h"
#include "ModelTools/NotifySource.h"
#include "Shared/UndoStack/Undoable.h"
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/String.h"

class IBlock;
class IBlocksGroup;
class ILayout;
class CShellBlock;
class CShellLayout;
class CFormFile;
class CDocModelNode;
class CBlockIdSet;

// Block kind codes.
enum TBlockType {
    BT_BlocksGroup = 0,
    BT_StaticText = 1,
    BT_Checkmark = 2,
    BT_EntryField = 3,
    BT_Anchor = 4,
    BT_Separator = 5,
    BT_Barcode = 6,
    BT_Frame = 7,
    BT_Picture = 8,
    BT_Identifier = 9,
    BT_DateField = 10,
    BT_DecimalField = 11,
    BT_Table = 12,
    BT_AlignRuler = 13,
    BT_Group = 14,
};
constexpr int BlockTypeCount = 15;

// Whether the kind is one of the entry fields (text, date, decimal), which
// share one base block.
constexpr bool IsEntryFieldKind(int kind)
{
    return kind == BT_EntryField || kind == BT_DateField || kind == BT_DecimalField;
}

// Block categories (CBaseBlock::GetCategory).
enum TBlockCategory {
    BC_Static = 0,
    BC_Field = 1,
    BC_Internal = 2,
};

// The listeners of a block, advised with a priority on the block.
class IBlockNotification {
public:
    virtual ~IBlockNotification() = default;
    // Never fired by a block.
    virtual int OnBlockNotification(IBlock* block) { return 0; }
    // After the region changed; oldRegion is the region before.
    virtual void OnRegionChanged(IBlock* block, const CRegion& oldRegion) {}
    virtual void OnBeforeMarkChange(IBlock* block) {}
    virtual void OnAfterMarkChange(IBlock* block) {}
    // Around a change of an attribute of the block's kind.
    virtual void OnBeforeChange(IBlock* block) {}
    // After an attribute or any undoable member of the block changed.
    virtual void OnAfterChange(IBlock* block) {}
};

class IBlock : public virtual KV::IObject {
public:
    // The page (never null).
    virtual ILayout* GetLayout() const = 0;
    virtual int GetBlockType() const = 0;
    // Whether the page is locked against editing.
    virtual bool IsLocked() const = 0;
    virtual int GetId() const = 0;
    // Stores the id; no undo, no notification.
    virtual void SetId(int id) = 0;
    // The id as "0x" and eight upper-case hexadecimal digits.
    virtual KV::CUnicodeString GetIdText() const = 0;
    // Copies the region into out.
    virtual void GetRegion(CRegion& out) const = 0;
    // The smallest size the block may be resized to.
    virtual KV::CSize GetMinSize() const = 0;
    // The size a block gets when created by a single click.
    virtual KV::CSize GetDefaultSize() const = 0;
    // Records an undo event that restores oldRegion, then changes the region
    // without an event of its own.
    virtual void SetRegionWithOldRegion(const CRegion& newRegion, const CRegion& oldRegion) = 0;
    // The region of that one rectangle (empty for an empty rectangle).
    virtual void SetRegionRect(const KV::CRect& rect) = 0;
    // Undoable change of the region; an equal region changes nothing.
    virtual void SetRegion(const CRegion& region) = 0;
    // Change of the region without an undo event of its own.
    virtual void SetRegionRaw(const CRegion& region) = 0;
    virtual void MoveRegion(const KV::CPoint& delta) = 0;
    virtual bool HasParent() const = 0;
    // The group that contains the block, or null.
    virtual IBlocksGroup* GetParent() const = 0;
    // The parent as a block, or null.
    virtual IBlock* GetParentBlock() const = 0;
    // The group keeps its members itself; this only stores the back pointer.
    virtual void SetParent(IBlocksGroup* parent) = 0;
    virtual void ClearParent() = 0;
    // A transient mark shown by the page view; not undoable.
    virtual bool IsMarked() const = 0;
    virtual void SetMarked(bool marked) = 0;
};

// The member interface of a blocks group, and of a table for its cell blocks.
class IBlocksGroup : public virtual KV::IObject {
public:
    // Attaches the blocks as members, in the given order; the group must have none.
    virtual void SetMembers(const KV::CArray<IBlock*>& blocks) = 0;
    // Detaches every member and hands them back in member order.
    virtual void RemoveAllMembers(KV::CArray<IBlock*>& blocks) = 0;
    virtual void DetachMember(IBlock* block) = 0;
    virtual bool HasMembers() const = 0;
    virtual int GetMemberCount() const = 0;
    virtual IBlock* GetMember(int index) const = 0;
    virtual CShellBlock* GetMemberBlock(int index) const = 0;
    // Every member in member order, each member group followed by all of its
    // own members.
    virtual void GetAllMembers(KV::CArray<IBlock*>& blocks) const = 0;
};

class CShellBlock : public IBlock,
                    public CNotifySourceImpl<INotifySource<IBlockNotification>>,
                    public virtual CUndoableImpl,
                    public IFieldOccurrenceBlock {
public:
    // The page must be a CShellLayout (an internal error otherwise).
    CShellBlock(ILayout* layout, int blockType);
    ~CShellBlock() override;
    CShellBlock(const CShellBlock&) = delete;
    CShellBlock& operator=(const CShellBlock&) = delete;

    // IBlock
    ILayout* GetLayout() const override;
    // The kind the block was made as. Block classes do not override it: a
    // save reads it from every block through this class, without the table
    // of virtual functions, which lies on another line of the block.
    int GetBlockType() const override { return blockType; }
    // Where the kind lies, for a save to ask for it from memory ahead.
    const void* KindPlace() const { return &blockType; }
    bool IsLocked() const override;
    int GetId() const override { return id; }
    void SetId(int newId) override;
    KV::CUnicodeString GetIdText() const override;
    KV::CSize GetMinSize() const override { return KV::CSize(12, 12); }
    KV::CSize GetDefaultSize() const override { return GetMinSize(); }
    bool HasParent() const override { return GetParent() != nullptr; }
    IBlocksGroup* GetParent() const override { return parent; }
    IBlock* GetParentBlock() const override;
    void SetParent(IBlocksGroup* group) override { parent = group; }
    void ClearParent() override;
    bool IsMarked() const override { return isMarked; }
    void SetMarked(bool marked) override;

    virtual CShellLayout* GetShellLayout() const;
    // Undoable rebinding to a field of the data model (see the .cpp).
    virtual void BindToModelField(CFormFile* file, const KV::CUnicodeString& uid);
    // The same, as undo performs it.
    virtual void BindToModelFieldRaw(CFormFile* file, const KV::CUnicodeString& uid);
    virtual void MoveRegionRaw(const KV::CPoint& delta);
    // The outermost group that contains the block, or null.
    virtual IBlocksGroup* GetTopGroup() const;
    // Copies the kind's formatting from the page's default block of the same
    // kind; nothing by default.
    virtual void CopyAttributesFrom(IBlock* family) {}
    // The bound data-model field changed; kinds refresh what they show.
    virtual void OnFieldChanged(CDocModelNode* field) {}
    // A kind renames the data-model field of the block it labels after its
    // caption; nothing by default.
    virtual void PropagateCaption(int value) {}
    // The name the user knows the block by: its kind's, unless a kind tells
    // its blocks apart (a table made as a checkmark group).
    virtual KV::CUnicodeString GetDisplayName() const;
    // The opening tag of the block in the XML form description.
    virtual KV::CUnicodeString GetXmlDescription() const;
    // The block's item in the XML form description up to its closing tag: the
    // opening tag, then the elements of its kind, with rectangles at the given
    // resolution. Kinds without elements of their own answer the opening tag.
    virtual KV::CUnicodeString GetXmlDescription(int resolution) const { return GetXmlDescription(); }
    // The closing tag.
    virtual KV::CUnicodeString GetXmlDescriptionEnd() const;

    // The block's own archive part: version 1, an empty string (read and
    // dropped), the activity state, the id as 4 bytes, the field uid.
    void Serialize(KV::CArchive& archive) override;

    // Fire OnBeforeChange / OnAfterChange unless the notification lock is set.
    // A change on a locked page is an internal error.
    void NotifyBeforeChange();
    void NotifyAfterChange();
    // Fire the mark notifications; the notification lock does not hold them back.
    void NotifyBeforeMarkChange();
    void NotifyAfterMarkChange();
    // Undoable; fires nothing.
    void SetNotificationLock(bool locked);
    bool GetNotificationLock() const { return notificationLock; }

    KV::CUnicodeString GetFieldUid() const { return fieldUid; }
    CFormFile* GetFormFile() const { return formFile; }
    // Stores the form file without undo or notification.
    void SetFormFile(CFormFile* file) { formFile = file; }
    bool IsRenamingField() const { return renamingField; }
    void SetRenamingField(bool renaming) { renamingField = renaming; }

    KV::CRect GetBoundingRect() const;
    // The "Rect" element of the bounding rectangle at the resolution.
    KV::CUnicodeString GetRectXmlDescription(int resolution) const;
    // The page's integer identifier and occurrences, by which the data model
    // counts the occurrences of the block's field.
    int GetPageTag() const override;
    int GetPageMinOccurs() const override;
    int GetPageMaxOccurs() const override;

    CShellBlockActivityState& GetActivityState() { return activityState; }
    const CShellBlockActivityState& GetActivityState() const { return activityState; }
    // The block's index in its page's list as the list's order check last
    // recorded it.
    int GetListPosition() const { return listPosition; }
    void SetListPosition(int position) { listPosition = position; }
    // The identifier set of the block list the block stands in, null while it
    // stands in none; set by the list. While set, the block's identifier
    // counts in it, also when it changes (BlockIds.cpp).
    void SetIdSet(CBlockIdSet* set);
    // Whether the block stands in the list whose identifier set this is.
    bool IsCountedIn(const CBlockIdSet& set) const { return idSet == &set; }

protected:
    // Fires OnRegionChanged to every listener, whatever the notification lock.
    void notifyRegionChanged(const CRegion& oldRegion);
    // Storing: the version of the base part, this part and the region, as
    // CBaseBlock::Serialize writes them, in one record when the field uid is
    // short and the region holds a rectangle or two; false, having written
    // nothing, otherwise.
    bool storeWithRegion(KV::CArchive& archive, const CRegion& region) const;
    void checkNotLocked() const;

private:
    int listPosition = 0;
    CShellBlockActivityState activityState;
    // Sets the identifier and keeps the list's identifier set current.
    void changeId(int newId);

    int blockType;
    int id = 0;
    CBlockIdSet* idSet = nullptr;
    CShellLayout* layout;
    IBlocksGroup* parent = nullptr;
    bool isMarked = false;
    bool notificationLock = false;
    KV::CUnicodeString fieldUid;
    CFormFile* formFile = nullptr;
    bool renamingField = false;
};

// The model node is a virtual base, so that a part a kind derives from beside
// this class (the frame's corner part) shares the block's one node.
class CBaseBlock : public CShellBlock, public virtual CModelNode {
public:
    CBaseBlock(ILayout* layout, int blockType) : CShellBlock(layout, blockType) {}

    // The parent group, not the model node's parent.
    using CShellBlock::GetParent;
    using CShellBlock::SetParent;
    using CModelNode::SetParent;

    // IBlock: the region.
    void GetRegion(CRegion& out) const override;
    void SetRegionWithOldRegion(const CRegion& newRegion, const CRegion& oldRegion) override;
    void SetRegionRect(const KV::CRect& rect) override;
    void SetRegion(const CRegion& newRegion) override;
    void SetRegionRaw(const CRegion& newRegion) override;
    void MoveRegion(const KV::CPoint& delta) override;

    // 0 static, 1 field, 2 internal.
    virtual int GetCategory() const = 0;
    // Records the current region as an undo event inside a group.
    virtual void PushRegionUndo();
    // Nothing here; tables clear their cells.
    virtual void ResetContent() {}

    // The model-node part: member changes fire OnAfterChange and are recorded
    // in the block's own stack.
    void OnChanged() override { NotifyAfterChange(); }
    IUndoStack* GetUndoSink() const override { return GetUndoStack(); }

    // Version 0: the shell part, then the region.
    void Serialize(KV::CArchive& archive) override;

    const CRegion& Region() const { return region; }

protected:
    CRegion region;
};

class CInternalBaseBlock : public CBaseBlock {
public:
    CInternalBaseBlock(ILayout* layout, int blockType) : CBaseBlock(layout, blockType) {}
    int GetCategory() const override { return BC_Internal; }
    // Version 1: the CBaseBlock part.
    void Serialize(KV::CArchive& archive) override;
};

class CStaticBaseBlock : public CBaseBlock {
public:
    CStaticBaseBlock(ILayout* layout, int blockType) : CBaseBlock(layout, blockType) {}
    int GetCategory() const override { return BC_Static; }
    // Version 1: the CBaseBlock part.
    void Serialize(KV::CArchive& archive) override;
};

// The display name of a block kind (empty for the align ruler); any other code
// is an internal error.
KV::CUnicodeString GetBlockTypeDisplayName(int blockType);
// The block's own display name (CShellBlock::GetDisplayName), else its kind's.
KV::CUnicodeString GetBlockDisplayName(IBlock* block);
// The type name of a kind in the XML form description; the align ruler and
// codes outside 0..14 are internal errors.
KV::CUnicodeString GetBlockTypeXmlName(int blockType);
// The kind code of a block type's XML name (compared exactly); 15 for a name
// that no kind has. The three entry-field kinds share "EntryField", which
// gives 3. The align ruler, which has no XML name, never matches.
int ParseBlockTypeXmlName(const KV::CUnicodeString& name);

// Restores a region of a block: the block's region before a change, or a given
// old region. Inside a group it absorbs newer region events of the same block,
// so that the group undoes to the region before the first change.
class CSetBlockRegionUndoEvent : public IBlockUndoEvent {
public:
    CSetBlockRegionUndoEvent(IBlock* block, const CRegion& region);
    // An empty held region restores nothing.
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block); }

private:
    IBlock* block;
    CRegion region;
};

// Restores a block's field binding without moving sub-fields.
class CSetFieldUIDUndoEvent : public IBlockUndoEvent {
public:
    CSetFieldUIDUndoEvent(CShellBlock* block, const KV::CUnicodeString& oldUid, CFormFile* oldFormFile);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;
    KV::CPtr<IBlock> GetBlock() override { return KV::CPtr<IBlock>(block); }

private:
    CShellBlock* block;
    KV::CUnicodeString uid;
    CFormFile* formFile;
};

// Restores a block's notification lock.
class CSetNotificationLockUndoEvent : public IUndoEvent {
public:
    CSetNotificationLockUndoEvent(CShellBlock* block, bool oldValue);
    void Apply() override;
    bool TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result) override;

private:
    KV::CPtr<CShellBlock> block;
    bool value;
};
