#pragma once
// What the editing view's arrangement commands ask of the dialogs library:
// the select-by-type dialog, registered at start-up (tests register a
// double). Without one, the select-by-type command does nothing.
#include <cstdint>

class CVelmoraView;

class ISelectByTypeDialog {
public:
    virtual ~ISelectByTypeDialog() = default;
    // Runs the dialog modally over the view; on OK answers true with the
    // chosen block kinds as block-kind bits (GetBlockKindMask).
    virtual bool Run(CVelmoraView& view, std::uint32_t& kinds) = 0;
};
// Registers the dialog (not owned; null withdraws it).
void RegisterSelectByTypeDialog(ISelectByTypeDialog* dialog);
ISelectByTypeDialog* GetSelectByTypeDialog();
