#pragma once
// The links between blocks of a page that belong together without being
// grouped (an align ruler and the blocks aligned on it, and the like).
//
// A link joins two blocks of the page in an order that matters for the
// queries. It holds counted references to both, so a linked block lives as
// long as its link (undo events included). In the page's archive a link is
// the identifiers of its two blocks; after loading, the page turns them back
// into blocks (ResolveAll) and drops the links whose blocks are missing.
//
// Forms hold thousands of linked blocks, so the resolved links are indexed
// by block and by pair: the queries of one block cost in proportion to that
// block's own links, never to all links of the page, and adding or deleting
// a link at either end of the array costs the same however many there are.
// The array keeps the link order, which the archive and the undo events
// store as positions.
#include "Form/BlockList.h"
#include "Shared/UndoStack/Undoable.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class CBaseBlock;

class CBlocksLink {
public:
    CBlocksLink() = default;
    // Resolved at once; both identifiers 0 until the link is stored.
    CBlocksLink(CBaseBlock* first, CBaseBlock* second);
    // Unresolved until Resolve finds both blocks.
    CBlocksLink(int firstId, int secondId);

    // The blocks; an internal error on an unresolved link.
    CBaseBlock* GetFirstBlock() const;
    CBaseBlock* GetSecondBlock() const;
    bool IsResolved() const { return isResolved; }
    int GetFirstId() const { return firstId; }
    int GetSecondId() const { return secondId; }
    // Looks both identifiers up in the list; the link stays unresolved unless
    // both are found. Resolving a resolved link is an internal error.
    void Resolve(CShellBlocks* blocks);
    // Give an unresolved link the block it lacks.
    void SetFirstBlock(CBaseBlock* block);
    void SetSecondBlock(CBaseBlock* block);
    // The "BlocksLink" element with the identifier texts of both blocks.
    KV::CUnicodeString GetXmlText() const;
    // The two identifiers as 4-byte integers; storing refreshes them from the
    // blocks first.
    void Serialize(KV::CArchive& archive);

    // Whether the link joins the block in either place.
    bool Involves(const IBlock* block) const;
    // Whether the link joins the two blocks, in either order.
    bool Joins(const IBlock* a, const IBlock* b) const;

private:
    KV::CPtr<CBaseBlock> firstBlock;
    KV::CPtr<CBaseBlock> secondBlock;
    bool isResolved = false;
    int firstId = 0;
    int secondId = 0;
};

class CBlocksLinks : public IBlocksNotification, public virtual CUndoableImpl {
public:
    CBlocksLinks();
    ~CBlocksLinks() override;
    CBlocksLinks(const CBlocksLinks&) = delete;
    CBlocksLinks& operator=(const CBlocksLinks&) = delete;

    // IBlocksNotification: a block leaving the page takes its links along.
    void OnBlockRemoved(IBlocks* list, int index, IBlock* block) override;

    int GetCount() const { return static_cast<int>(entries.size()); }
    // A copy of the link at an index in 0 .. count - 1.
    CBlocksLink GetLink(int index) const;
    // Appends the link, undoably; the two must not be linked already in
    // either order. Answers the new index.
    int AddLink(CBaseBlock* first, CBaseBlock* second);
    // The same without an undo event (links copied to another page).
    int AddLinkRaw(CBaseBlock* first, CBaseBlock* second);
    // Appends a link of two identifiers to resolve later; no undo event.
    int AddUnresolvedLink(int firstId, int secondId);
    void DeleteLink(int index);
    // Removes the link, undoably; with recordOnRestore, restoring it records
    // an event of its own.
    void DeleteLinkAt(int index, bool recordOnRestore);
    // Deletes every link of the block, last to first; restoring them records
    // nothing, as they come back with the block.
    void DeleteLinksOfBlock(const IBlock* block);
    // The first link joining the two blocks in either order, or -1.
    int FindLink(const IBlock* a, const IBlock* b) const;
    // The blocks linked to the block: with asFirst, the second blocks of the
    // links whose first block it is; else the first blocks of the links whose
    // second block it is; of the kind unless anyKind. The array is emptied
    // first; answers whether it is not empty.
    bool FindLinkedBlocks(const IBlock* block, bool asFirst, bool anyKind, int kind,
        KV::CArray<CBaseBlock*>& blocks) const;
    bool GetLinkedBlocks(const IBlock* block, bool asFirst, bool anyKind, int kind, KV::CArray<IBlock*>& blocks) const;
    // The resolved links that join the block in either place, in link order.
    KV::CArray<CBlocksLink> GetLinksOf(const IBlock* block) const;
    // Turns the stored block identifiers of every link into blocks of the list
    // and drops the links whose blocks are missing.
    void ResolveAll(CShellBlocks* blocks);
    // No version: the number of links, then the two identifiers of each, all
    // as 4-byte integers. Loading gives unresolved links; damaged bytes leave
    // the links as they were.
    void Serialize(KV::CArchive& archive) override;
    // Exchanges the links, and nothing else, with another list: a page takes
    // the links it read.
    void Swap(CBlocksLinks& other);

    // Puts a link back at an index in 0 .. count (undo of a deletion).
    void RestoreLink(int index, const CBlocksLink& link, bool recordOnRestore);

private:
    // A link with its stamp, at an address that stays while the link is in
    // the array, so that the index can point at it. The link's position is
    // its stamp less the base (positionOf).
    struct CEntry {
        CBlocksLink link;
        std::int64_t stamp = 0;
    };
    // Both blocks of a link, the lower address first, so that a pair is one
    // key in either order.
    using CPair = std::pair<const IBlock*, const IBlock*>;
    struct CPairHash {
        std::size_t operator()(const CPair& pair) const;
    };

    static CPair pairOf(const IBlock* a, const IBlock* b);
    // Puts the entry at the index of the array and into the index of blocks.
    void insertEntry(int index, std::unique_ptr<CEntry> entry);
    // Takes the entry at the index out of the array and of the index.
    CBlocksLink removeEntry(int index);
    int positionOf(const CEntry* entry) const { return static_cast<int>(entry->stamp - base); }
    // After an entry came (delta 1) or went (delta -1) at the index: the
    // entries on the shorter side of it take new stamps, or the base moves
    // for the longer side. These are the entries the deque itself moved, so
    // an insertion or deletion costs what the array's own move costs, and
    // nothing at either end.
    void restamp(int index, int delta);
    // The index of blocks and pairs, for a resolved entry.
    void indexEntry(CEntry* entry);
    void unindexEntry(CEntry* entry);
    static void insertOrdered(std::vector<CEntry*>& list, CEntry* entry);
    static void eraseOrdered(std::vector<CEntry*>& list, CEntry* entry);
    const std::vector<CEntry*>* entriesOf(const IBlock* block) const;

    // The links in link order; each owns its entry.
    std::deque<std::unique_ptr<CEntry>> entries;
    std::int64_t base = 0;
    // The resolved links of each block, in link order (a link of a block to
    // itself once). Unresolved links are in no index.
    std::unordered_map<const IBlock*, std::vector<CEntry*>> byBlock;
    // The resolved link of each pair of blocks: a pair is linked at most once.
    std::unordered_map<CPair, CEntry*, CPairHash> byPair;
};

// Undoes an addition: deletes the link again.
class CAddBlocksLinkUndoEvent : public IUndoEvent {
public:
    CAddBlocksLinkUndoEvent(CBlocksLinks* links, int index);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    CBlocksLinks* links;
    int index;
};

// Undoes a deletion: puts the link back where it stood.
class CDeleteBlocksLinkUndoEvent : public IUndoEvent {
public:
    CDeleteBlocksLinkUndoEvent(CBlocksLinks* links, const CBlocksLink& link, int index, bool recordOnRestore);
    void Apply() override;
    bool TryMerge(IUndoEvent*, bool, KV::CPtr<IUndoEvent>&) override { return false; }

private:
    CBlocksLinks* links;
    CBlocksLink link;
    int index;
    bool recordOnRestore;
};
