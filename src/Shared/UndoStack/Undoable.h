#pragma once
// The mix-in by which pages, blocks and other undoable objects hold the undo
// stack of their form.
#include "Shared/UndoStack/UndoInterfaces.h"

class CUndoableImpl : public virtual IUndoable, public virtual KV::IObject {
public:
    CUndoableImpl() = default;
    // A copy belongs to no form until it is attached.
    CUndoableImpl(const CUndoableImpl&) : KV::IObject() {}
    CUndoableImpl& operator=(const CUndoableImpl&) { return *this; }

    // Attaches a stack, or detaches with null. Attaching over another stack is
    // an internal error. The stack attached so far is emptied first, so
    // detaching discards the form's whole history.
    void SetUndoStack(IUndoStack* stack) override;
    IUndoStack* GetUndoStack() const override { return undoStack.Ptr(); }

private:
    KV::CPtr<IUndoStack> undoStack;
};
