#pragma once
// The family blocks of a page: one block of each kind, never shown, whose
// attributes are the defaults of that kind on this page.
#include "kv/Object.h"
#include "kv/String.h"

class CShellBlock;
class IBlock;
class CShellLayout;
class IUndoStack;

class CBlocksFamilies : public virtual KV::IObject {
public:
    explicit CBlocksFamilies(CShellLayout* layout);

    void SetInitialized() { initialized = true; }
    bool IsInitialized() const { return initialized; }
    // Attaches the stack to every family block.
    void SetUndoStack(IUndoStack* stack);
    IBlock* GetFamilyBlock(int kind) const;
    void Serialize(KV::CArchive& archive) override;

private:
    CShellLayout* layout;
    bool initialized = false;
};
