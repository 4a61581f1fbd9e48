#pragma once
// Renaming the data-model field of a block after a text.
//
// Blocks that carry a caption and are bound to a field (static text through
// the entry field it labels, checkmark, group) keep the field's name in step
// with their text. This is the one rule for the direction text to field; the
// other direction is each kind's OnFieldChanged, which copies the field's name
// into the caption only when the field's name flag is set, and does nothing
// while the block's rename flag (CShellBlock::IsRenamingField) is set, so the
// name is not copied straight back while this rule runs.
#include "kv/String.h"

class CShellBlock;

// Renames the field bound to the block after the text:
// - nothing when the block is bound to no field;
// - the field is found in the application's data model (an internal error
//   when it is not there, ApplicationServices.h);
// - the name is MakeValidNodeName of the text for the field's type and parent;
// - the field takes it, storing nameFlag as its name flag, unless the name is
//   empty, the field's name flag is set, or a sibling already has it;
// - while the field takes it, the block's rename flag is set.
// A text whose valid form is the field's own name, or a sibling's, renames
// nothing (the valid form is the name before it is made unique).
void RenameBoundFieldFromText(CShellBlock* block, const KV::CUnicodeString& text, bool nameFlag);
