// The editing view's tool table: command id -> tool and its argument, in the
// order the tools are registered.
#include "ContainerView.h"
#include "VelmoraView.h"

#include "Layout/EditorTools.h"

#include <iterator>

namespace {

// Turns command ids of the editing view into new tool objects. One constant table drives both
// entry points: GetViewToolCommands copies its ids into a plain array for the caller, and
// CreateViewTool looks an id up and builds the tool its kind names, passing the argument on where
// the constructor takes one. A new tool needs a table row, and a new kind also needs a case in the
// switch.
enum TToolKind { TK_Main, TK_AddBox, TK_TableSeparator, TK_TableDeleteSeparator, TK_AlignRuler, TK_CheckmarkGroup };

struct CViewToolEntry {
    int command;
    TToolKind kind;
    int argument; // block kind or orientation
};

// The ids have to be unique: findEntry returns the first match, so a second row with the same id
// would not be reached.
const CViewToolEntry ViewTools[] = {
    {ID_TOOL_MAIN, TK_Main, 0},
    {40030, TK_AddBox, 1},   // static text
    {40033, TK_AddBox, 2},   // checkmark
    {40162, TK_AddBox, 4},   // anchor
    {40130, TK_AddBox, 3},   // entry field
    {40172, TK_AddBox, 10},  // date field
    {40173, TK_AddBox, 11},  // decimal field
    {40131, TK_AddBox, 6},   // barcode
    {40169, TK_AddBox, 9},   // identifier
    {40133, TK_AddBox, 7},   // frame
    {40134, TK_AddBox, 8},   // picture
    {40132, TK_AddBox, 5},   // separator
    {40135, TK_AddBox, 12},  // table
    {40225, TK_AddBox, 14},  // group box
    {ID_TOOL_TABLE_SEPARATOR_1, TK_TableSeparator, 1},
    {ID_TOOL_TABLE_SEPARATOR_0, TK_TableSeparator, 0},
    {ID_TOOL_TABLE_DELETE_SEPARATOR, TK_TableDeleteSeparator, 0},
    {ID_TOOL_ALIGN_RULER_0, TK_AlignRuler, 0},
    {ID_TOOL_ALIGN_RULER_1, TK_AlignRuler, 1},
    {40456, TK_CheckmarkGroup, 0},
};

const int* toolCommands()
{
    // Static, so the pointer handed out stays valid after the return; a repeated call writes the
    // same ids again.
    static int commands[std::size(ViewTools)];
    for (std::size_t i = 0; i < std::size(ViewTools); ++i) {
        commands[i] = ViewTools[i].command;
    }
    return commands;
}

const CViewToolEntry* findEntry(int command)
{
    for (const CViewToolEntry& entry : ViewTools) {
        if (entry.command == command) {
            return &entry;
        }
    }
    return nullptr;
}

} // namespace

const int* GetViewToolCommands(int& count)
{
    count = static_cast<int>(std::size(ViewTools));
    return toolCommands();
}

CBoxEditorTool* CreateViewTool(CVelmoraView& view, int commandId)
{
    const CViewToolEntry* entry = findEntry(commandId);
    // An id outside the table gives null, which the caller has to expect.
    if (entry == nullptr) {
        return nullptr;
    }
    switch (entry->kind) {
    case TK_Main:
        return new CEditBoxMainTool(&view);
    case TK_AddBox:
        return new CAddBoxTool(&view, entry->argument);
    case TK_TableSeparator:
        return new CTableSeparatorTool(&view, entry->argument);
    case TK_TableDeleteSeparator:
        return new CTableDeleteSeparatorTool(&view);
    case TK_AlignRuler:
        return new CAlignRulerTool(&view, entry->argument);
    case TK_CheckmarkGroup:
        return new CCheckmarkGroupAddTool(&view);
    }
    return nullptr;
}
