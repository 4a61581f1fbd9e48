#pragma once
// Block identifiers of a page.
//
// A page makes a new identifier from the clock: seconds since 2003 × 4096
// plus its own counter modulo 4096 (CShellLayout::NextBlockId, BlockIds.cpp).
// The identifiers its blocks hold are kept in a counted set by the page's
// block list, as blocks join and leave the list and as a block in it takes
// another identifier, so that a new identifier is checked against the page in
// constant time however many blocks it holds. The set also remembers which
// block holds an identifier, so that the list finds a block by identifier in
// constant time too (tables link their cells by identifier).
#include "kv/Map.h"

class CShellBlock;

class CBlockIdSet {
public:
    CBlockIdSet() = default;
    CBlockIdSet(const CBlockIdSet&) = delete;
    CBlockIdSet& operator=(const CBlockIdSet&) = delete;

    // A block with the identifier joined the list (the block may be null
    // when the caller does not know it).
    void Enter(int id, CShellBlock* block = nullptr);
    // A block with the identifier left the list (it must have been counted).
    void Leave(int id, CShellBlock* block = nullptr);
    // Whether a block of the list holds the identifier.
    bool Has(int id) const { return uses.Has(id); }
    // The block that holds the identifier; null when none does, or when the
    // identifier is shared and the set cannot tell which block holds it
    // (the caller then searches the list).
    CShellBlock* Holder(int id) const;
    // Whether two blocks of the list hold one identifier (kept as blocks come
    // and go, so that a save need not sort every page's identifiers).
    bool HasSharedIds() const { return sharedIds > 0; }

private:
    struct CUse {
        // The number of the list's blocks that hold the identifier.
        int count = 0;
        // The one holder when count is 1 and the holder is known, else null.
        CShellBlock* holder = nullptr;
    };
    // Two blocks share an identifier only for a moment (a copy holds its
    // source's identifier until it gets its own) or in a damaged page that
    // loading then refuses.
    KV::CMap<int, CUse> uses;
    // The number of identifiers held by more than one block.
    int sharedIds = 0;
};
