#pragma once
// What building a form in a hidden document needs of the libraries below the
// dialogs (the block kinds, their text drawing, undo, the form document's
// services), registered once for the test program.
#include "Form/Blocks/BlockKinds.h"
#include "Form/Blocks/BlockTextDrawer.h"
#include "FormFile/FormDocumentServices.h"
#include "Shared/UndoStack/UndoStack.h"

inline void EnsureFormServices()
{
    static const bool registered = [] {
        RegisterUndoStackClass();
        RegisterBlockKinds();
        RegisterTextEngineDrawer();
        RegisterFormDocumentServices();
        return true;
    }();
    (void)registered;
}
