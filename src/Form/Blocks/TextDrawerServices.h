#pragma once
// The text drawer as the block kinds measure their text with it.
//
// A block with text (the static text block, and later the checkmark and group
// captions and the entry fields) asks where its laid-out text lies: the text
// is laid out in the block's region at the page's resolution and the drawer
// answers the region its rows occupy. The laying out belongs to the text
// engine's drawer (CTextDrawer); the program registers its implementation
// (BlockTextDrawer.h) here at start-up. Until one is registered, measuring is
// an internal error. Drawing is the presentations'
// business, not the blocks'. Entry fields spread their hint over their cells
// one cluster a cell: the drawer hands them the laid-out clusters as pieces.
#include "Form/BaseRegion.h"
#include "TextLayout/TextDrawer.h"

class CFormatedText;

using CTextPieces = KV::CArray<CTextPiece>;

class IBlockTextDrawer {
public:
    virtual ~IBlockTextDrawer() = default;
    // The text laid out in the region (page units at the resolution, dots per
    // inch): empties occupied, then fills it with the rectangles the laid-out
    // rows cover, in page units, moved so that their bounding rectangle starts
    // at (0, 0); with the text's orientation 1 or 2 width and height are
    // exchanged. An empty region, or a text whose rows occupy nothing, gives
    // an empty region. The text must not be null and the resolution must be
    // positive.
    virtual void GetOccupiedRegion(CFormatedText* text, int resolution, const CRegion& region, CRegion& occupied) = 0;
    // The text laid out in the region (as above) as positioned pieces
    // (CTextDrawer::GetClusterRects): empties pieces, then appends one piece
    // per cluster when perCluster is set, else one per run.
    virtual void GetClusterRects(CFormatedText* text, int resolution, const CRegion& region, CTextPieces& pieces,
        bool perCluster) = 0;
};

// Registers the drawer (null removes it). Not owned.
void RegisterBlockTextDrawer(IBlockTextDrawer* drawer);
// The registered drawer; an internal error when there is none.
IBlockTextDrawer& GetBlockTextDrawer();
// A number that every registration changes: what a drawer answered stays
// its answer while the number stays the same.
unsigned long long GetBlockTextDrawerRegistration();
