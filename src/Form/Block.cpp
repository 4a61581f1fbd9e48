/*
 * Implements what form blocks share: identity, listener notifications, binding to a model field,
 * region changes, storing, and undo. A region change runs through SetRegion, which refuses locked
 * pages and out-of-limit coordinates, records the old region on the undo stack, and hands over to
 * SetRegionRaw, which stores the new region and tells the listeners. The undo events hold the
 * replaced value and apply it through these same setters, so undoing records the opposite change
 * while a stack is attached. Storing has a compact path and a general path that must produce the
 * same byte layout, since there is only one loading path.
 */
#include "Form/Block.h"

#include "Form/BlockList.h"
#include "Form/BlockServices.h"
#include "Form/ShellLayout.h"
#include "Shared/UndoStack/UndoStack.h"
#include "Shared/XMLTools.h"
#include "kv/Archive.h"
#include "kv/ArchiveRecord.h"
#include "kv/Errors.h"

#include <cstdint>

namespace {

// Display name message and XML type name of each kind code.
struct CBlockTypeNames {
    // A message identifier resolved through KV::CMessage, not the text itself; null gives an empty
    // display name.
    const char* displayName;
    // Null marks a kind that cannot be written to XML: GetBlockTypeXmlName asserts on it.
    const char16_t* xmlName;
};

// Indexed directly by kind code, so the order of the rows is fixed. XML names are not unique: rows
// 3, 10 and 11 all hold EntryField, so the exact kind cannot be recovered from the XML name alone.
const CBlockTypeNames blockTypeNames[BlockTypeCount] = {
    {"MSG_KF_BT_BLOCKSGROUP", u"BlocksGroup"},
    {"MSG_KF_BT_TEXT", u"StaticText"},
    {"MSG_KF_BT_CHECKMARK", u"Checkmark"},
    {"MSG_KF_BT_ENTRYFIELD", u"EntryField"},
    {"MSG_KF_BT_ANCHOR", u"Anchor"},
    {"MSG_KF_BT_LINE", u"LineSeparator"},
    {"MSG_KF_BT_BARCODE", u"Barcode"},
    {"MSG_KF_BT_FRAME", u"Frame"},
    {"MSG_KF_BT_PICTURE", u"Picture"},
    {"MSG_VM_BT_IDENTIFIER", u"FormIdentifier"},
    {"MSG_VM_BT_DATEFIELD", u"EntryField"},
    {"MSG_VM_BT_NUMERICFIELD", u"EntryField"},
    {"MSG_VM_BT_TABLEFIELD", u"Table"},
    {nullptr, nullptr},
    {"MSG_VM_BT_GROUPFIELD", u"Group"},
};

// Version 1 stores the field identifier after the head; a version 0 record ends before it.
constexpr int ShellBlockVersion = 1;

// The shell part's values before the field's identifier: its version, a name
// nothing reads (stored empty: a length of 0), the selection flag as 4 bytes
// and the identifier.
constexpr int ShellHeadSize = 4 + 1 + 4 + 4;

// Puts those values into a record of a save.
template <int Size>
void putShellHead(KV::CArchiveRecord<Size>& record, bool selected, int id)
{
    static_assert(Size >= ShellHeadSize);
    // The order must match the loading half of CShellBlock::Serialize: version, name, selection
    // state, identifier.
    record.Int(ShellBlockVersion) << static_cast<std::uint8_t>(0);
    record.Int(selected ? 1 : 0).Int(id);
}

} // namespace

// ---------------------------------------------------------------------------
// CShellBlock

CShellBlock::CShellBlock(ILayout* page, int type)
    : blockType(type), layout(CheckShellLayout(page))
{
    // The kind later indexes blockTypeNames without a further range check in release paths that
    // skip assertions, so it has to be valid from the start.
    KV_ASSERT(type >= 0 && type < BlockTypeCount);
}

CShellBlock::~CShellBlock() = default;

ILayout* CShellBlock::GetLayout() const
{
    KV_ASSERT(layout != nullptr);
    return layout;
}

CShellLayout* CShellBlock::GetShellLayout() const
{
    KV_ASSERT(layout != nullptr);
    return layout;
}

bool CShellBlock::IsLocked() const
{
    return GetLayout()->IsLocked();
}

KV::CUnicodeString CShellBlock::GetIdText() const
{
    // Eight hexadecimal digits are filled in from the lowest four bits backwards, at positions 9
    // down to 2 after the 0x prefix. For example, identifier 26 gives 0x0000001A. The unsigned
    // copy makes a negative identifier come out as its bit pattern, so -1 gives 0xFFFFFFFF.
    static const char16_t digits[] = u"0123456789ABCDEF";
    char16_t text[11] = u"0x";
    auto value = static_cast<std::uint32_t>(id);
    for (int i = 9; i >= 2; --i) {
        text[i] = digits[value & 0xF];
        value >>= 4;
    }
    return KV::CUnicodeString(text, 10);
}

IBlock* CShellBlock::GetParentBlock() const
{
    if (parent == nullptr) {
        return nullptr;
    }
    return KV::CheckCast<IBlock>(parent);
}

void CShellBlock::ClearParent()
{
    KV_ASSERT(parent != nullptr);
    parent = nullptr;
}

// Climbs the parent chain to its end. A block without a parent yields null rather than itself, so
// the loop runs at least once and the block reached is always some other block's parent, which the
// cast expects to be a group.
IBlocksGroup* CShellBlock::GetTopGroup() const
{
    if (!HasParent()) {
        return nullptr;
    }
    const IBlock* outermost = this;
    while (outermost->HasParent()) {
        outermost = outermost->GetParentBlock();
    }
    return KV::CheckCast<IBlocksGroup>(const_cast<IBlock*>(outermost));
}

void CShellBlock::checkNotLocked() const
{
    if (IsLocked()) {
        KV_INTERNAL_ERROR();
    }
}

void CShellBlock::SetMarked(bool marked)
{
    // Setting the current value again sends no notifications. Otherwise the lock check inside
    // NotifyBeforeMarkChange runs before the flag is touched, so a locked page leaves the mark as
    // it was. No undo event is recorded here.
    if (marked == isMarked) {
        return;
    }
    NotifyBeforeMarkChange();
    isMarked = marked;
    NotifyAfterMarkChange();
}

void CShellBlock::NotifyBeforeChange()
{
    // The page lock is checked before the notification lock, so silencing a block does not let a
    // change on a locked page pass. Mark and region notifications do not look at notificationLock
    // at all.
    checkNotLocked();
    if (notificationLock) {
        return;
    }
    Notify([this](IBlockNotification* listener) { listener->OnBeforeChange(this); });
}

void CShellBlock::NotifyAfterChange()
{
    checkNotLocked();
    if (notificationLock) {
        return;
    }
    Notify([this](IBlockNotification* listener) { listener->OnAfterChange(this); });
}

void CShellBlock::NotifyBeforeMarkChange()
{
    checkNotLocked();
    Notify([this](IBlockNotification* listener) { listener->OnBeforeMarkChange(this); });
}

void CShellBlock::NotifyAfterMarkChange()
{
    checkNotLocked();
    Notify([this](IBlockNotification* listener) { listener->OnAfterMarkChange(this); });
}

void CShellBlock::notifyRegionChanged(const CRegion& oldRegion)
{
    Notify([this, &oldRegion](IBlockNotification* listener) { listener->OnRegionChanged(this, oldRegion); });
}

void CShellBlock::SetNotificationLock(bool locked)
{
    // Only a real change is recorded, with the value being replaced; the flag itself is then
    // assigned in either case.
    if (IUndoStack* stack = GetUndoStack(); stack != nullptr && locked != notificationLock) {
        KV::CPtr<IUndoEvent> event(new CSetNotificationLockUndoEvent(this, notificationLock));
        stack->AddEvent(event.Ptr());
    }
    notificationLock = locked;
}

// Sub-fields of the old field stay where they are when a block is rebound:
// they belong to the data model, and moving them under another field would
// change the form's data behind the user's back. Undo never moves them either.
void CShellBlock::BindToModelField(CFormFile* file, const KV::CUnicodeString& uid)
{
    BindToModelFieldRaw(file, uid);
}

void CShellBlock::BindToModelFieldRaw(CFormFile* file, const KV::CUnicodeString& uid)
{
    // Rebinding to the same field must stop here, or the block would be unregistered and
    // registered again and an undo event without effect would be added.
    if (file == formFile && uid == fieldUid) {
        return;
    }
    // Must come before the members are overwritten, because the registration is found by the old
    // identifier and file. A block is registered only while it has both.
    if (!fieldUid.IsEmpty() && formFile != nullptr) {
        UnregisterFieldBlock(this, fieldUid, formFile);
    }
    if (IUndoStack* stack = GetUndoStack()) {
        // Although this is the raw form it records undo itself, since CSetFieldUIDUndoEvent::Apply
        // also comes through here and needs the opposite event.
        KV::CPtr<IUndoEvent> event(new CSetFieldUIDUndoEvent(this, fieldUid, formFile));
        stack->AddEvent(event.Ptr());
    }
    formFile = file;
    fieldUid = uid;
    if (!fieldUid.IsEmpty() && formFile != nullptr) {
        RegisterFieldBlock(this, fieldUid, formFile);
    }
}

void CShellBlock::MoveRegionRaw(const KV::CPoint& delta)
{
    // Works on a copy so that SetRegionRaw can still compare with the present region and pass the
    // old one to listeners. Unlike MoveRegion, this records no region undo event.
    CRegion moved;
    GetRegion(moved);
    OffsetRegion(delta, moved);
    SetRegionRaw(moved);
}

KV::CUnicodeString CShellBlock::GetXmlDescription() const
{
    const KV::CUnicodeString typeName = GetBlockTypeXmlName(blockType);
    // Only a block of the page's list is described; the list's identifier set
    // tells in constant time, as a form's description goes over every block.
    KV_ASSERT(KV::CheckCast<CShellBlocks>(GetShellLayout()->GetBlocks())->Holds(*this));
    const CStringPair type(u"Type", typeName);
    const CStringPair uid(u"UID", GetIdText());
    // An unbound block leaves the FieldUID attribute out instead of writing it empty.
    if (fieldUid.IsEmpty()) {
        return XmlOpenTagWith2Attributes(u"FormItem", type, uid);
    }
    return XmlOpenTagWith3Attributes(u"FormItem", type, uid, CStringPair(u"FieldUID", fieldUid));
}

KV::CUnicodeString CShellBlock::GetXmlDescriptionEnd() const
{
    return XmlCloseTag(u"FormItem", true);
}

void CShellBlock::Serialize(KV::CArchive& archive)
{
    if (archive.IsLoading()) {
        // Blocks are read while no stack is attached.
        KV_ASSERT(GetUndoStack() == nullptr);
    }
    if (archive.IsStoring()) {
        // Every block of a save comes this way: one record, and the
        // identifier is the block's own (nothing to change).
        KV::CArchiveRecord<ShellHeadSize> record(archive);
        putShellHead(record, activityState.IsSelected(), id);
        record.Done();
        archive.WriteUnicodeString(fieldUid);
        return;
    }
    const int version = archive.SerializeVersion(ShellBlockVersion);
    // The stored name is read and dropped, purely to move the archive on to the selection state.
    archive.ReadUnicodeString();
    activityState.Serialize(archive);
    int storedId = id;
    KV::SerializeInt(storedId, archive);
    changeId(storedId);
    if (version >= 1) {
        fieldUid = archive.ReadUnicodeString();
    } else {
        // Clears whatever the block held before, so that loading an old record does not keep an
        // earlier binding.
        fieldUid.Empty();
    }
}

bool CShellBlock::storeWithRegion(KV::CArchive& archive, const CRegion& region) const
{
    // The region as SerializeRegion stores it: its version (1), the count and
    // each rectangle's four coordinates as they lie in memory.
    static_assert(sizeof(KV::CRect) == 4 * sizeof(std::int32_t));
    constexpr int RegionRects = 2;
    const int rects = region.Size();
    // Must be decided before the record is created: on false nothing has been written, and the
    // caller can still store the block the general way.
    if (rects > RegionRects || !KV::IsShortText(fieldUid)) {
        return false;
    }
    // The capacity covers the largest case: 4 for the outer version, 13 for the head, the short
    // text, 4 + 4 for region version and count, and two rectangles of 16 bytes, which is 57 bytes
    // plus ShortTextSize. Raising RegionRects enlarges it automatically.
    KV::CArchiveRecord<4 + ShellHeadSize + KV::ShortTextSize + 4 + 4 + RegionRects * static_cast<int>(sizeof(KV::CRect))>
        record(archive);
    // Stands for the version 0 that CBaseBlock::Serialize writes ahead of the shell part; the two
    // must change together.
    record.Int(0);
    putShellHead(record, activityState.IsSelected(), id);
    record.ShortText(fieldUid);
    record.Int(1).Int(rects);
    for (const KV::CRect& rect : region) {
        record.Bytes(&rect, static_cast<int>(sizeof(KV::CRect)));
    }
    record.Done();
    return true;
}

KV::CRect CShellBlock::GetBoundingRect() const
{
    CRegion current;
    GetRegion(current);
    return GetRegionBoundingRect(current);
}

KV::CUnicodeString CShellBlock::GetRectXmlDescription(int resolution) const
{
    return XmlRectElement(GetBoundingRect(), resolution);
}

int CShellBlock::GetPageTag() const
{
    return GetShellLayout()->GetPageTag();
}

int CShellBlock::GetPageMinOccurs() const
{
    return GetShellLayout()->GetMinOccurs();
}

int CShellBlock::GetPageMaxOccurs() const
{
    return GetShellLayout()->GetMaxOccurs();
}

// ---------------------------------------------------------------------------
// CBaseBlock

void CBaseBlock::GetRegion(CRegion& out) const
{
    // A caller may pass the block's own region, which then needs no copying.
    if (&out != &region) {
        out.CopyFrom(region);
    }
}

void CBaseBlock::SetRegionWithOldRegion(const CRegion& newRegion, const CRegion& oldRegion)
{
    // A change on a locked page is refused before anything is recorded, as in SetRegion.
    if (AreRegionsDifferent(newRegion, region)) {
        checkNotLocked();
        CheckRegionWithinPageLimits(newRegion);
    }
    if (IUndoStack* stack = GetUndoStack()) {
        KV::CPtr<IUndoEvent> event(new CSetBlockRegionUndoEvent(this, oldRegion));
        stack->AddEvent(event.Ptr());
    }
    SetRegionRaw(newRegion);
}

void CBaseBlock::SetRegionRect(const KV::CRect& rect)
{
    SetRegion(RegionFromRect(rect));
}

void CBaseBlock::SetRegion(const CRegion& newRegion)
{
    // An equal region is no change: no undo event, no notification, and no refusal on a locked
    // page.
    if (AreRegionsEqual(newRegion, region)) {
        return;
    }
    // Refused before anything is recorded.
    checkNotLocked();
    CheckRegionWithinPageLimits(newRegion);
    if (IUndoStack* stack = GetUndoStack()) {
        KV::CPtr<IUndoEvent> event(new CSetBlockRegionUndoEvent(this, region));
        stack->AddEvent(event.Ptr());
    }
    SetRegionRaw(newRegion);
}

void CBaseBlock::SetRegionRaw(const CRegion& newRegion)
{
    // The guard lives until after the notification, so it also spans whatever the listeners do in
    // response.
    CUndoGroupGuard guard(GetUndoStack());
    if (!AreRegionsDifferent(newRegion, region)) {
        return;
    }
    // Refused before the region changes. A region the page reader would
    // refuse is refused here too: the form would save but never open again.
    checkNotLocked();
    CheckRegionWithinPageLimits(newRegion);
    // Has to be copied before the overwrite. Listeners are called when GetRegion already returns
    // the new region, and this copy is their only view of the old one.
    CRegion oldRegion(region);
    if (&newRegion != &region) {
        region.CopyFrom(newRegion);
    }
    notifyRegionChanged(oldRegion);
}

void CBaseBlock::MoveRegion(const KV::CPoint& delta)
{
    // Shifting the member directly would leave SetRegion nothing to compare or record. With a zero
    // delta the copy stays equal and SetRegion does nothing.
    CRegion moved(region);
    OffsetRegion(delta, moved);
    SetRegion(moved);
}

void CBaseBlock::PushRegionUndo()
{
    // Records the present region without changing it, so that a later SetRegionRaw or
    // MoveRegionRaw, which add no region event of their own, can be undone.
    CUndoGroupGuard guard(GetUndoStack());
    KV::CPtr<IUndoEvent> event(new CSetBlockRegionUndoEvent(this, region));
    AddUndoEvent(event.Ptr(), guard);
}

void CBaseBlock::Serialize(KV::CArchive& archive)
{
    // Every block of a save comes this way: the usual one as one record.
    if (archive.IsStoring() && storeWithRegion(archive, region)) {
        return;
    }
    // Reached when loading, and when storing a block with more than two rectangles or a field
    // identifier that is not short.
    archive.SerializeVersion(0);
    CShellBlock::Serialize(archive);
    SerializeRegion(archive, region);
}

void CInternalBaseBlock::Serialize(KV::CArchive& archive)
{
    // The returned version is not used, so the base part is read the same way whichever version
    // was stored.
    archive.SerializeVersion(1);
    CBaseBlock::Serialize(archive);
}

void CStaticBaseBlock::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(1);
    CBaseBlock::Serialize(archive);
}

// ---------------------------------------------------------------------------
// Names of the kinds

KV::CUnicodeString GetBlockTypeDisplayName(int blockType)
{
    KV_ASSERT(blockType >= 0 && blockType < BlockTypeCount);
    const char* message = blockTypeNames[blockType].displayName;
    return message == nullptr ? KV::CUnicodeString() : KV::CMessage(message).UnicodeStr();
}

KV::CUnicodeString CShellBlock::GetDisplayName() const
{
    return GetBlockTypeDisplayName(GetBlockType());
}

KV::CUnicodeString GetBlockDisplayName(IBlock* block)
{
    KV_ASSERT(block != nullptr);
    // A shell block is asked for its own name; other IBlock implementations get the name of their
    // kind.
    if (const auto* shell = dynamic_cast<const CShellBlock*>(block)) {
        return shell->GetDisplayName();
    }
    return GetBlockTypeDisplayName(block->GetBlockType());
}

KV::CUnicodeString GetBlockTypeXmlName(int blockType)
{
    KV_ASSERT(blockType >= 0 && blockType < BlockTypeCount);
    const char16_t* name = blockTypeNames[blockType].xmlName;
    KV_ASSERT(name != nullptr);
    return KV::CUnicodeString(name);
}

int ParseBlockTypeXmlName(const KV::CUnicodeString& name)
{
    // The first matching kind wins, so a name shared by several rows gives the lowest of their
    // codes. BT_AlignRuler is skipped before the lookup, which would assert on a kind without an
    // XML name.
    for (int kind = BT_BlocksGroup; kind <= BT_Group; ++kind) {
        if (kind != BT_AlignRuler && GetBlockTypeXmlName(kind) == name) {
            return kind;
        }
    }
    // Signals an unknown name: the filled rows of blockTypeNames end at index 14, so callers must
    // test for 15 before using the result as a kind.
    return 15;
}

// ---------------------------------------------------------------------------
// Undo events

CSetBlockRegionUndoEvent::CSetBlockRegionUndoEvent(IBlock* block, const CRegion& region)
    : block(block), region(region)
{
    KV_ASSERT(block != nullptr);
}

void CSetBlockRegionUndoEvent::Apply()
{
    KV_ASSERT(block != nullptr);
    // An event that holds an empty region leaves the block unchanged.
    if (!region.IsEmpty()) {
        block->SetRegion(region);
    }
}

bool CSetBlockRegionUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    // After changes from A to B to C within one merged step, undo has to return to A, so the older
    // snapshot is the one of interest.
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CSetBlockRegionUndoEvent::block);
}

CSetFieldUIDUndoEvent::CSetFieldUIDUndoEvent(CShellBlock* block, const KV::CUnicodeString& oldUid,
    CFormFile* oldFormFile)
    : block(block), uid(oldUid), formFile(oldFormFile)
{
    KV_ASSERT(block != nullptr);
}

void CSetFieldUIDUndoEvent::Apply()
{
    // Restores file and identifier together, because the registration depends on both; the call
    // also moves the registration back to the old field.
    block->BindToModelFieldRaw(formFile, uid);
}

bool CSetFieldUIDUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CSetFieldUIDUndoEvent::block);
}

CSetNotificationLockUndoEvent::CSetNotificationLockUndoEvent(CShellBlock* block, bool oldValue)
    : block(block), value(oldValue)
{
    KV_ASSERT(block != nullptr);
}

void CSetNotificationLockUndoEvent::Apply()
{
    // Goes through the recording setter, so the value being replaced is saved in turn while a
    // stack is attached.
    block->SetNotificationLock(value);
}

bool CSetNotificationLockUndoEvent::TryMerge(IUndoEvent* newer, bool insideGroup, KV::CPtr<IUndoEvent>& result)
{
    return MergeIntoOlderSnapshot(this, newer, insideGroup, result, &CSetNotificationLockUndoEvent::block);
}
