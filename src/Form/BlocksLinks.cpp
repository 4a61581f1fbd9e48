/*
 * Keeps links between pairs of blocks in a fixed order and finds them by block or by pair without
 * scanning the array. Additions, deletions and restorations go through insertEntry and
 * removeEntry, which keep the array, the stamps that give positions and the two hash indexes in
 * step. Undoable changes then record an event holding the position, and applying it calls back
 * into the same list. Loading takes two steps: Serialize leaves links that hold only identifiers,
 * and ResolveAll must turn them into blocks before the queries can find them or the list can be
 * stored again.
 */
#include "Form/BlocksLinks.h"

#include "Shared/UndoStack/UndoStack.h"
#include "Shared/XMLTools.h"
#include "kv/Archive.h"
#include "kv/Errors.h"

#include <algorithm>
#include <cstdint>

// CBlocksLink ------------------------------------------------------------------------

CBlocksLink::CBlocksLink(CBaseBlock* first, CBaseBlock* second)
    : firstBlock(first), secondBlock(second), isResolved(true)
{
    KV_ASSERT(first != nullptr && second != nullptr);
}

CBlocksLink::CBlocksLink(int firstId, int secondId) : firstId(firstId), secondId(secondId) {}

CBaseBlock* CBlocksLink::GetFirstBlock() const
{
    KV_ASSERT(isResolved);
    return firstBlock.Ptr();
}

CBaseBlock* CBlocksLink::GetSecondBlock() const
{
    KV_ASSERT(isResolved);
    return secondBlock.Ptr();
}

bool CBlocksLink::Involves(const IBlock* block) const
{
    return static_cast<const IBlock*>(GetFirstBlock()) == block || static_cast<const IBlock*>(GetSecondBlock()) == block;
}

bool CBlocksLink::Joins(const IBlock* a, const IBlock* b) const
{
    const IBlock* first = GetFirstBlock();
    const IBlock* second = GetSecondBlock();
    return (first == a && second == b) || (first == b && second == a);
}

// Both identifiers are looked up before either pointer is set, so a missing block leaves the link
// untouched rather than half filled. A negative position means the identifier was not found.
void CBlocksLink::Resolve(CShellBlocks* blocks)
{
    KV_ASSERT(!isResolved && blocks != nullptr);
    const int first = blocks->FindById(firstId);
    const int second = blocks->FindById(secondId);
    if (first < 0 || second < 0) {
        return;
    }
    firstBlock = KV::CheckCast<CBaseBlock>(blocks->GetAt(first));
    secondBlock = KV::CheckCast<CBaseBlock>(blocks->GetAt(second));
    isResolved = true;
}

void CBlocksLink::SetFirstBlock(CBaseBlock* block)
{
    KV_ASSERT(block != nullptr && firstBlock == nullptr && !isResolved);
    firstBlock = block;
    // The two setters may run in either order; the link counts as resolved once the second place
    // is filled. A place already filled cannot be replaced.
    isResolved = secondBlock != nullptr;
}

void CBlocksLink::SetSecondBlock(CBaseBlock* block)
{
    KV_ASSERT(block != nullptr && secondBlock == nullptr && !isResolved);
    secondBlock = block;
    isResolved = firstBlock != nullptr;
}

KV::CUnicodeString CBlocksLink::GetXmlText() const
{
    KV_ASSERT(firstBlock != nullptr && secondBlock != nullptr);
    KV::CUnicodeString text = XmlOpenTag(u"BlocksLink");
    text += XmlTextElement(u"FirstBlock", firstBlock->GetIdText());
    text += XmlTextElement(u"SecondBlock", secondBlock->GetIdText());
    text += XmlCloseTag(u"BlocksLink", true);
    return text;
}

void CBlocksLink::Serialize(KV::CArchive& archive)
{
    // Storing needs a resolved link, because the identifiers are taken from the blocks. Loading
    // fills in the identifiers alone and leaves the blocks to Resolve.
    if (archive.IsStoring()) {
        firstId = GetFirstBlock()->GetId();
        secondId = GetSecondBlock()->GetId();
    }
    KV::SerializeInt(firstId, archive);
    KV::SerializeInt(secondId, archive);
}

// CBlocksLinks --------------------------------------------------------------------------

CBlocksLinks::CBlocksLinks() = default;
CBlocksLinks::~CBlocksLinks() = default;

// The two halves are mixed unequally, which is fine because pairOf has already put them in one
// order. A plain XOR would give 0 for every link of a block to itself.
std::size_t CBlocksLinks::CPairHash::operator()(const CPair& pair) const
{
    const std::size_t first = std::hash<const void*>()(pair.first);
    const std::size_t second = std::hash<const void*>()(pair.second);
    return first ^ (second + 0x9E3779B97F4A7C15ull + (first << 6) + (first >> 2));
}

// std::less orders pointers to unrelated objects consistently, which the built-in comparison does
// not promise. Lookups and insertions must both build their keys here, or a link stored as (a, b)
// would be missed when asked for as (b, a).
CBlocksLinks::CPair CBlocksLinks::pairOf(const IBlock* a, const IBlock* b)
{
    return std::less<const IBlock*>()(b, a) ? CPair(b, a) : CPair(a, b);
}

// The index ------------------------------------------------------------------------------

void CBlocksLinks::insertOrdered(std::vector<CEntry*>& list, CEntry* entry)
{
    // Links are mostly appended: the entry then goes last at once.
    auto at = list.end();
    // A link put back in the middle needs the search. With stamps 2, 5, 9 in the list and 7 to
    // insert, upper_bound stops at 9 and the entry goes in front of it. The entry must already
    // have its final stamp.
    if (!list.empty() && list.back()->stamp > entry->stamp) {
        at = std::upper_bound(list.begin(), list.end(), entry->stamp,
            [](std::int64_t stamp, const CEntry* other) { return stamp < other->stamp; });
    }
    list.insert(at, entry);
}

// The search relies on stamps rising along the list without duplicates, as they do along the
// array. The assertion catches a stamp that has drifted from the index.
void CBlocksLinks::eraseOrdered(std::vector<CEntry*>& list, CEntry* entry)
{
    auto at = std::lower_bound(list.begin(), list.end(), entry->stamp,
        [](const CEntry* other, std::int64_t stamp) { return other->stamp < stamp; });
    KV_ASSERT(at != list.end() && *at == entry);
    list.erase(at);
}

// The pair goes in first, so a second link of the same two blocks is noticed before the lists of
// the blocks are touched.
void CBlocksLinks::indexEntry(CEntry* entry)
{
    const IBlock* first = entry->link.GetFirstBlock();
    const IBlock* second = entry->link.GetSecondBlock();
    const bool added = byPair.emplace(pairOf(first, second), entry).second;
    KV_ASSERT(added);
    insertOrdered(byBlock[first], entry);
    if (second != first) {
        insertOrdered(byBlock[second], entry);
    }
}

void CBlocksLinks::unindexEntry(CEntry* entry)
{
    const IBlock* first = entry->link.GetFirstBlock();
    const IBlock* second = entry->link.GetSecondBlock();
    byPair.erase(pairOf(first, second));
    const auto leave = [&](const IBlock* block) {
        auto found = byBlock.find(block);
        KV_ASSERT(found != byBlock.end());
        eraseOrdered(found->second, entry);
        // An emptied list is removed, so entriesOf answers null for a block without links. The
        // loop in DeleteLinksOfBlock ends on that null.
        if (found->second.empty()) {
            byBlock.erase(found);
        }
    };
    leave(first);
    if (second != first) {
        leave(second);
    }
}

const std::vector<CBlocksLinks::CEntry*>* CBlocksLinks::entriesOf(const IBlock* block) const
{
    const auto found = byBlock.find(block);
    return found != byBlock.end() ? &found->second : nullptr;
}

// Call it after the array has changed, as the count is read here. Example: five links have stamps
// 0 to 4 and base 0, and one is inserted at 1. The base becomes -1, the first entry's stamp
// becomes -1 (position 0), the new one gets 0 (position 1), and the old second entry keeps stamp
// 1, now position 2. Relative order never changes, so the lists in byBlock stay sorted.
void CBlocksLinks::restamp(int index, int delta)
{
    const int count = GetCount();
    if (index < count - index) {
        // Every position moves by delta, then the front keeps its own.
        base -= delta;
        for (int k = 0; k < index; ++k) {
            entries[static_cast<std::size_t>(k)]->stamp -= delta;
        }
        // Only an insertion has an unstamped entry at the index. After a deletion the entry there
        // is the follower, which the moved base has already put right.
        if (delta > 0) {
            entries[static_cast<std::size_t>(index)]->stamp = index + base;
        }
    } else {
        for (int k = index; k < count; ++k) {
            entries[static_cast<std::size_t>(k)]->stamp = k + base;
        }
    }
}

void CBlocksLinks::insertEntry(int index, std::unique_ptr<CEntry> entry)
{
    KV_ASSERT(index >= 0 && index <= GetCount());
    CEntry* inserted = entry.get();
    entries.insert(entries.begin() + index, std::move(entry));
    // Stamping comes before indexing, because indexEntry sorts by stamp.
    restamp(index, 1);
    if (inserted->link.IsResolved()) {
        try {
            indexEntry(inserted);
        } catch (...) {
            entries.erase(entries.begin() + index);
            restamp(index, -1);
            throw;
        }
    }
}

// The entry leaves the index while its stamp and blocks are still there to find it by. The link is
// copied before the erase destroys the entry, and the copy's references keep both blocks alive for
// the caller.
CBlocksLink CBlocksLinks::removeEntry(int index)
{
    KV_ASSERT(index >= 0 && index < GetCount());
    CEntry* entry = entries[static_cast<std::size_t>(index)].get();
    if (entry->link.IsResolved()) {
        unindexEntry(entry);
    }
    CBlocksLink link = entry->link;
    entries.erase(entries.begin() + index);
    restamp(index, -1);
    return link;
}

// Changes -------------------------------------------------------------------------------

void CBlocksLinks::OnBlockRemoved(IBlocks*, int, IBlock* block)
{
    DeleteLinksOfBlock(KV::CheckCast<CShellBlock>(block));
}

CBlocksLink CBlocksLinks::GetLink(int index) const
{
    KV_ASSERT(index >= 0 && index < GetCount());
    return entries[static_cast<std::size_t>(index)]->link;
}

int CBlocksLinks::AddLinkRaw(CBaseBlock* first, CBaseBlock* second)
{
    KV_ASSERT(FindLink(first, second) < 0);
    const int index = GetCount();
    // The stamp given here is provisional; restamp replaces it with one relative to the base.
    insertEntry(index, std::make_unique<CEntry>(CEntry{CBlocksLink(first, second), index}));
    return index;
}

int CBlocksLinks::AddLink(CBaseBlock* first, CBaseBlock* second)
{
    const int index = AddLinkRaw(first, second);
    if (GetUndoStack() != nullptr) {
        RecordUndoEvent(GetUndoStack(), new CAddBlocksLinkUndoEvent(this, index));
    }
    return index;
}

// The link enters the array but no index, so FindLink and the block queries do not see it.
// ResolveAll expects every link to be unresolved, so do not mix these with links added by block.
int CBlocksLinks::AddUnresolvedLink(int firstId, int secondId)
{
    const int index = GetCount();
    insertEntry(index, std::make_unique<CEntry>(CEntry{CBlocksLink(firstId, secondId), index}));
    return index;
}

void CBlocksLinks::DeleteLink(int index)
{
    DeleteLinkAt(index, true);
}

void CBlocksLinks::DeleteLinkAt(int index, bool recordOnRestore)
{
    KV_ASSERT(index >= 0 && index < GetCount());
    const CBlocksLink link = removeEntry(index);
    if (GetUndoStack() != nullptr) {
        // The event keeps its own copy of the link, and so the blocks, until it is discarded.
        RecordUndoEvent(GetUndoStack(), new CDeleteBlocksLinkUndoEvent(this, link, index, recordOnRestore));
    }
}

void CBlocksLinks::DeleteLinksOfBlock(const IBlock* block)
{
    // Each deletion leaves the positions in front of it as they were, so the
    // block's own links are taken from the last.
    while (const std::vector<CEntry*>* own = entriesOf(block)) {
        // The list is fetched anew each round, since deleting the last link destroys it. For links
        // at 2, 5 and 9 the events hold 9, 5 and 2; undone in reverse, each index is right again
        // when its turn comes.
        DeleteLinkAt(positionOf(own->back()), false);
    }
}

void CBlocksLinks::RestoreLink(int index, const CBlocksLink& link, bool recordOnRestore)
{
    KV_ASSERT(index >= 0 && index <= GetCount());
    KV_ASSERT(FindLink(link.GetFirstBlock(), link.GetSecondBlock()) < 0);
    insertEntry(index, std::make_unique<CEntry>(CEntry{link, index}));
    // With recordOnRestore, undo and redo alternate between the two event kinds. Without it
    // nothing is recorded, and a repeated removal of the block deletes the links again through
    // OnBlockRemoved.
    if (recordOnRestore && GetUndoStack() != nullptr) {
        RecordUndoEvent(GetUndoStack(), new CAddBlocksLinkUndoEvent(this, index));
    }
}

// The base must travel with the entries, whose stamps mean nothing without it. The index pointers
// stay valid because the entries themselves do not move in memory.
void CBlocksLinks::Swap(CBlocksLinks& other)
{
    entries.swap(other.entries);
    std::swap(base, other.base);
    byBlock.swap(other.byBlock);
    byPair.swap(other.byPair);
}

// Queries -------------------------------------------------------------------------------

int CBlocksLinks::FindLink(const IBlock* a, const IBlock* b) const
{
    const auto found = byPair.find(pairOf(a, b));
    return found != byPair.end() ? positionOf(found->second) : -1;
}

bool CBlocksLinks::FindLinkedBlocks(const IBlock* block, bool asFirst, bool anyKind, int kind,
    KV::CArray<CBaseBlock*>& blocks) const
{
    blocks.DeleteAll();
    const std::vector<CEntry*>* own = entriesOf(block);
    if (own == nullptr) {
        return false;
    }
    for (const CEntry* entry : *own) {
        const CBlocksLink& link = entry->link;
        CBaseBlock* self = asFirst ? link.GetFirstBlock() : link.GetSecondBlock();
        // The block's list holds links that join it in either place, so those where it stands on
        // the other side are skipped. A link of the block to itself passes for both values of
        // asFirst.
        if (static_cast<const IBlock*>(self) != block) {
            continue;
        }
        CBaseBlock* candidate = asFirst ? link.GetSecondBlock() : link.GetFirstBlock();
        if (anyKind || candidate->GetBlockType() == kind) {
            blocks.Add(candidate);
        }
    }
    return !blocks.IsEmpty();
}

bool CBlocksLinks::GetLinkedBlocks(const IBlock* block, bool asFirst, bool anyKind, int kind,
    KV::CArray<IBlock*>& blocks) const
{
    KV::CArray<CBaseBlock*> found;
    FindLinkedBlocks(block, asFirst, anyKind, kind, found);
    blocks.DeleteAll();
    for (CBaseBlock* linked : found) {
        blocks.Add(linked);
    }
    return !blocks.IsEmpty();
}

KV::CArray<CBlocksLink> CBlocksLinks::GetLinksOf(const IBlock* block) const
{
    KV::CArray<CBlocksLink> own;
    if (const std::vector<CEntry*>* list = entriesOf(block)) {
        for (const CEntry* entry : *list) {
            own.Add(entry->link);
        }
    }
    return own;
}

// Loading -------------------------------------------------------------------------------

void CBlocksLinks::ResolveAll(CShellBlocks* blocks)
{
    KV_ASSERT(blocks != nullptr);
    // All links are checked before the first is changed. Unresolved links are in no index, so both
    // indexes start empty here.
    for (const std::unique_ptr<CEntry>& entry : entries) {
        KV_ASSERT(!entry->link.IsResolved());
    }
    for (const std::unique_ptr<CEntry>& entry : entries) {
        entry->link.Resolve(blocks);
    }
    // A link repeating an earlier one (a hand-edited description may hold one)
    // goes too: two links of one pair could not both be restored by undo.
    // The index of pairs, filled in link order, tells which came first.
    std::deque<std::unique_ptr<CEntry>> kept;
    base = 0;
    for (std::unique_ptr<CEntry>& entry : entries) {
        const CBlocksLink& link = entry->link;
        // For links A-B, one with a missing block, B-A and C-D, the second fails to resolve and
        // the third finds its pair taken. A-B and C-D remain, with stamps 0 and 1.
        if (!link.IsResolved() || byPair.count(pairOf(link.GetFirstBlock(), link.GetSecondBlock())) != 0) {
            continue;
        }
        entry->stamp = static_cast<std::int64_t>(kept.size());
        indexEntry(entry.get());
        kept.push_back(std::move(entry));
    }
    entries = std::move(kept);
}

void CBlocksLinks::Serialize(KV::CArchive& archive)
{
    if (archive.IsStoring()) {
        archive << static_cast<std::int32_t>(GetCount());
        for (const std::unique_ptr<CEntry>& entry : entries) {
            entry->link.Serialize(archive);
        }
        return;
    }
    // Read whole before anything changes, so that damaged bytes leave the
    // links as they were.
    const int count = archive.ReadCount(8);
    std::deque<std::unique_ptr<CEntry>> loaded;
    for (int i = 0; i < count; ++i) {
        auto entry = std::make_unique<CEntry>(CEntry{CBlocksLink(), i});
        entry->link.Serialize(archive);
        loaded.push_back(std::move(entry));
    }
    // The indexes point at the old entries, which the assignment below destroys. The loaded links
    // are unresolved and enter the indexes only in ResolveAll.
    byBlock.clear();
    byPair.clear();
    entries = std::move(loaded);
    base = 0;
}

// Undo events ----------------------------------------------------------------------------

CAddBlocksLinkUndoEvent::CAddBlocksLinkUndoEvent(CBlocksLinks* links, int index) : links(links), index(index)
{
    KV_ASSERT(links != nullptr);
}

void CAddBlocksLinkUndoEvent::Apply()
{
    // Passing true makes the deletion's own event record an addition when it is applied, so the
    // link can be undone and redone repeatedly.
    links->DeleteLinkAt(index, true);
}

CDeleteBlocksLinkUndoEvent::CDeleteBlocksLinkUndoEvent(CBlocksLinks* links, const CBlocksLink& link, int index,
    bool recordOnRestore)
    : links(links), link(link), index(index), recordOnRestore(recordOnRestore)
{
    KV_ASSERT(links != nullptr);
}

void CDeleteBlocksLinkUndoEvent::Apply()
{
    links->RestoreLink(index, link, recordOnRestore);
}
