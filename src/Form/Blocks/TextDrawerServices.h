#pragma once
// The text drawer as the block kinds measure their text with it.
//
// A block with text (the static text block, and later the checkmark and group
// captions and the entry fields) asks where its laid-out text lies: the text
// is laid out in the block's region at the page's resolution and the drawer
// answers the region its rows occupy. The laying out belongs to the text
// engine's drawer (CTextDrawer); the engine registers its implementation here
// at start-up (RegisterBlockKinds does it once the drawer exists). Until one is
// registered, measuring is an internal error. Drawing is the presentations'
// business, not the blocks'.
#include "Form/BaseRegion.h"

class CFormatedText;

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
};

// Registers the drawer (null removes it). Not owned.
void RegisterBlockTextDrawer(IBlockTextDrawer* drawer);
// The registered drawer; an internal error when there is none.
IBlockTextDrawer& GetBlockTextDrawer();
