#pragma once
// What a form read from a file of an earlier version holds that this version
// cannot use as it is, and its mending. Reading takes every page as stored
// (a published page above all: it stays as it was published); the mending is
// offered afterwards, on the pages that are not published, as one step the
// user can undo.
//   - An entry field stored below its least size (earlier versions left it
//     so when its cells were enlarged) has no cell for some of its
//     characters: it grows to its least size, as the property pages grow it.
//   - A text naming the program's own face of another start names a face
//     that no longer exists: it takes the page's default font, as a new text
//     would (see FaceToDraw for how such a text is drawn meanwhile).
#include "kv/Array.h"
#include "kv/String.h"

class CFormFile;
class CFormLayout;
class IBlock;

// A block that needs the mending, or was mended; no block: the page's
// default font, which named the own face.
struct CRepairedBlock {
    int pageIndex = 0;
    IBlock* block = nullptr;
};

// The blocks of the page that the mending would change; nothing for a
// locked (published) page. A table's cells size their blocks themselves.
KV::CArray<CRepairedBlock> FindBlocksToRepair(CFormLayout* page, int pageIndex);

// Mends the unlocked pages of the form from first to last (inclusive) as
// one undo step on the form's stack, and answers the blocks changed (none:
// nothing was recorded). The form must be open.
KV::CArray<CRepairedBlock> RepairReadPages(CFormFile& form, int first, int last);

// How the user is told of a mending: one line per block, "page: block"
// (the block's data-model field name, else its identifier; the page alone
// for its default font), the first
// maxShown of them, then a line counting the rest.
KV::CUnicodeString DescribeRepairedBlocks(CFormFile& form, const KV::CArray<CRepairedBlock>& blocks, int maxShown);

// The faces the form's blocks name that this machine has not installed, each
// with the face it is drawn in (fontconfig's stand-in), in the order met; a
// name the program's own face took at another start (mended above) and a
// Windows face with its metric-compatible stand-in are not listed. The form
// is not changed.
struct CFaceStandIn {
    KV::CUnicodeString face;
    KV::CUnicodeString standIn;
};
KV::CArray<CFaceStandIn> FindFacesNotInstalled(CFormFile& form);

// One line per face: "name: drawn in stand-in".
KV::CUnicodeString DescribeFaceStandIns(const KV::CArray<CFaceStandIn>& faces);
