/*
 * Attaches or detaches an object's undo stack, emptying the old one before letting it go.
 */
#include "Shared/UndoStack/Undoable.h"

void CUndoableImpl::SetUndoStack(IUndoStack* stack)
{
    if (stack != nullptr && undoStack != nullptr) {
        KV_INTERNAL_ERROR();
    }
    if (undoStack != nullptr) {
        undoStack->Clear();
    }
    undoStack = stack;
}
