// Block identifiers: the counted set of a block list, how a block keeps its
// list's set current, and how a page makes new identifiers (members of
// CShellBlock and CShellLayout that live here with the rest of the rule).
#include "Form/BlockIds.h"

#include "Form/Block.h"
#include "Form/BlockList.h"
#include "Form/ShellLayout.h"
#include "Shared/SystemInfo.h"
#include "kv/Errors.h"

#include <cstdint>

// The set ------------------------------------------------------------------------------

void CBlockIdSet::Enter(int id, CShellBlock* block)
{
    const int position = uses.FindPosition(id);
    if (position >= 0) {
        CUse& use = uses.GetValueAt(position);
        if (++use.count == 2) {
            ++sharedIds;
        }
        use.holder = nullptr;
    } else {
        uses.Add(id, CUse{1, block});
    }
}

void CBlockIdSet::Leave(int id, CShellBlock* block)
{
    const int position = uses.FindPosition(id);
    KV_ASSERT(position >= 0);
    CUse& use = uses.GetValueAt(position);
    if (use.count == 2) {
        --sharedIds;
    }
    if (--use.count == 0) {
        uses.Delete(id);
    } else if (use.holder == block) {
        // Of several holders one left; which one stays is not known.
        use.holder = nullptr;
    }
}

CShellBlock* CBlockIdSet::Holder(int id) const
{
    const int position = uses.FindPosition(id);
    return position >= 0 ? uses.GetValueAt(position).holder : nullptr;
}

// The block's part ----------------------------------------------------------------------

void CShellBlock::SetId(int newId)
{
    changeId(newId);
}

void CShellBlock::changeId(int newId)
{
    if (idSet != nullptr && newId != id) {
        idSet->Enter(newId, this);
        idSet->Leave(id, this);
    }
    id = newId;
}

void CShellBlock::SetIdSet(CBlockIdSet* set)
{
    // A block stands in one list at a time.
    KV_ASSERT(set == nullptr || idSet == nullptr);
    if (set != nullptr) {
        set->Enter(id, this);
    } else if (idSet != nullptr) {
        idSet->Leave(id, this);
    }
    idSet = set;
}

// New identifiers ------------------------------------------------------------------------

int CShellLayout::NextBlockId()
{
    KV_ASSERT(blockIdCounter >= 0);
    const auto seconds = static_cast<std::uint32_t>(SecondsSince2003());
    // Unsigned arithmetic wraps without undefined behaviour: the product of
    // the seconds and 4096 is taken modulo 2^32, as the identifier is.
    for (;;) {
        const bool issuedBefore = blockIdCounter > 0;
        // The counter never goes negative: past the largest value it starts again.
        blockIdCounter = blockIdCounter == INT32_MAX ? 1 : blockIdCounter + 1;
        std::uint32_t id = seconds * 4096U + static_cast<std::uint32_t>(blockIdCounter % 4096);
        // Mend: more than 4096 blocks made within one second (a large table
        // from the wizard, a big paste) would make the counter's low part
        // repeat the identifiers of that second. The page then takes the
        // next second's identifiers, going on from the last one it made, so
        // identifiers stay unique and increasing (as they do when the clock
        // is set back). The difference is taken modulo 2^32, as identifiers
        // wrap around.
        if (issuedBefore && static_cast<std::int32_t>(id - lastBlockId) <= 0) {
            id = lastBlockId + 1;
        }
        lastBlockId = id;
        // An identifier that a block of the page already holds (one loaded
        // from a file, or set by hand) is skipped: a page with two blocks of
        // one identifier could not be saved.
        if (blocks == nullptr || !blocks->HasBlockId(static_cast<int>(id))) {
            return static_cast<int>(id);
        }
    }
}
