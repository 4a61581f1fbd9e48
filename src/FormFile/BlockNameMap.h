#pragma once
// Copies of blocks on fields of their own: the fields of the source blocks are
// copied in the form's data model under new identifiers, and the copies are
// bound to those through the old-to-new map. Duplicating blocks, moving a
// copy and importing a page share these.
#include "DocumentModel/DocumentModel.h"
#include "kv/Array.h"

class CFormFile;
class IBlock;

// Copies the data-model fields bound to the blocks (and to every member of a
// blocks group among them) into the form's data model and fills the map from
// each old field identifier to the identifier of its copy. Blocks without a
// field add nothing; without any field the model is left alone. A null form
// file is an internal error.
void BuildCopyNameMap(CFormFile* file, const KV::CArray<IBlock*>& blocks, CUidMap& map);

// Rebinds the block, undoably, from its old field identifier to the one the
// map gives (a block whose identifier is not a key keeps it), then does the
// same for the cells of a table and the members of a blocks group. A new
// identifier that is itself a key of the map is an internal error.
void RenameBlocksByNameMap(IBlock* block, const CUidMap& map);
