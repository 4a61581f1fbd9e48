#pragma once
// The family blocks of a page: one block of each kind 1..14, never shown and
// never in the page's block list, whose attributes are the defaults of that
// kind on this page. The block factory copies them into every new block of the
// kind (CreateBlock). The families also keep a name counter per kind 0..12,
// which only travels with the page's archive, and name the kinds for default
// block names.
#include "kv/Object.h"
#include "kv/String.h"

class CShellBlock;
class IBlock;
class CShellLayout;
class IUndoStack;

class CBlocksFamilies : public virtual KV::IObject {
public:
    // Constructs the fourteen family blocks for the page, each with the
    // constructor registered for its kind (RegisterBlockKind), so every kind
    // 1..14 must be registered (an internal error otherwise).
    explicit CBlocksFamilies(CShellLayout* layout);
    // The families of a page made only to be read: the fourteen blocks are
    // constructed, all together and as above, the first time one is needed.
    // Reading a page swaps in families of its own, so the page's first ones
    // are most often never needed at all.
    struct CBuildOnFirstNeed {};
    CBlocksFamilies(CShellLayout* layout, CBuildOnFirstNeed);
    ~CBlocksFamilies() override;
    CBlocksFamilies(const CBlocksFamilies&) = delete;
    CBlocksFamilies& operator=(const CBlocksFamilies&) = delete;

    void SetInitialized() { initialized = true; }
    bool IsInitialized() const { return initialized; }
    // Attaches the stack to each of the fourteen family blocks, so that changes
    // of default attributes are undoable like other changes.
    void SetUndoStack(IUndoStack* stack);
    // The family block of a kind 1..14. Before SetInitialized, and for any other
    // kind (0 included), an internal error.
    IBlock* GetFamilyBlock(int kind) const;
    // Whether the family blocks exist yet (always, unless made to be built on
    // first need and never needed since).
    bool HasBlocks() const { return built; }
    // The name counter of a kind 0..12 (an internal error for other kinds).
    int GetNameCounter(int kind) const;
    // Exchanges the family blocks and name counters with other families of the
    // same page: a page takes the families it read.
    void Swap(CBlocksFamilies& other);

    // Version 4: the counter of kind 0, then the static text, checkmark, entry
    // field, anchor, barcode, frame, picture, separator, identifier, date field
    // and numeric field family blocks, each followed by the counter of its kind
    // (4 raw bytes each). Versions 0..3 end after the identifier. The table,
    // align ruler and group family blocks and the counter of kind 12 are not
    // stored. Loading reads into the blocks that exist.
    void Serialize(KV::CArchive& archive) override;

    // The text of the message that starts default names of blocks of a kind
    // 0..12; any other kind is an internal error.
    static KV::CUnicodeString BlockNameTemplate(int kind);

private:
    static constexpr int FamilyCount = 14;
    static constexpr int CounterCount = 13;

    CShellBlock* block(int kind) const;
    void buildBlocks() const;

    CShellLayout* layout;
    // Indexed by kind - 1; built together (see CBuildOnFirstNeed).
    mutable KV::CPtr<CShellBlock> familyBlocks[FamilyCount];
    mutable bool built = false;
    // Indexed by kind.
    int nameCounters[CounterCount] = {};
    bool initialized = false;
};
