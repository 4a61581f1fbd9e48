#pragma once
// Block identifiers of a page.
//
// A page makes a new identifier from the clock: seconds since 2003 × 4096
// plus its own counter modulo 4096 (CShellLayout::NextBlockId, BlockIds.cpp).
// The identifiers its blocks hold are kept in a counted set by the page's
// block list, as blocks join and leave the list and as a block in it takes
// another identifier, so that a new identifier is checked against the page in
// constant time however many blocks it holds.
#include "kv/Map.h"

class CBlockIdSet {
public:
    CBlockIdSet() = default;
    CBlockIdSet(const CBlockIdSet&) = delete;
    CBlockIdSet& operator=(const CBlockIdSet&) = delete;

    // A block with the identifier joined the list.
    void Enter(int id);
    // A block with the identifier left the list (it must have been counted).
    void Leave(int id);
    // Whether a block of the list holds the identifier.
    bool Has(int id) const { return uses.Has(id); }

private:
    // Identifier to the number of the list's blocks that hold it. Two blocks
    // share one only for a moment (a copy holds its source's identifier until
    // it gets its own) or in a damaged page that loading then refuses.
    KV::CMap<int, int> uses;
};
