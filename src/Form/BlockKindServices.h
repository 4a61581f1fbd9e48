#pragma once
// What the page's block operations need of the block kinds and of the form
// documents, which live in later libraries and register their implementation
// at start-up. Without a registration the operations that need it are
// internal errors, except the default text, which is then left alone.
#include "kv/Geometry.h"
#include "kv/String.h"

class IBlock;
class IBlocks;

class IBlockKindServices {
public:
    virtual ~IBlockKindServices() = default;
    // The frame rectangle of a group box: its bounding rectangle with the top
    // moved down to the middle of the caption, where the frame line is drawn.
    virtual KV::CRect GetGroupFrameRect(IBlock* group) = 0;
    // A table just added to a page gets its first row and then its first column.
    virtual void PrepareNewTable(IBlock* table) = 0;
    // The group box links the page's blocks that lie inside it to itself.
    virtual void LinkBlocksInside(IBlock* group, IBlocks* blocks, int value) = 0;
    // The plain text of a static text block.
    virtual KV::CUnicodeString GetStaticText(IBlock* block) = 0;
};

void RegisterBlockKindServices(IBlockKindServices* services);
IBlockKindServices* GetBlockKindServices();

// The default texts of new blocks belong to the form document, which
// registers its SetDefaultBlockText at start-up (null removes it).
using TDefaultBlockTextFunction = void (*)(IBlock* block);
void RegisterDefaultBlockText(TDefaultBlockTextFunction function);
// A new static text or checkmark with empty text gets its default text
// through the registered function; without one, or for null, nothing happens.
void ApplyDefaultBlockText(IBlock* block);
