#pragma once
// The block factory: makes a block of a kind code for a page.
//
// The libraries that define block kinds register a constructor for each of
// their kind codes at start-up (RegisterBlockKind); the align ruler, which
// this library defines, is registered from the start.
#include "Form/Block.h"

// Makes a block of one kind for the page, with its class's own defaults.
using TCreateBlockFunction = KV::CPtr<CShellBlock> (*)(ILayout* page);

// Registers the constructor of a kind 0..14 (null removes it); answers the
// constructor registered before.
TCreateBlockFunction RegisterBlockKind(int kind, TCreateBlockFunction function);

// Constructs the block of the kind for the page with the registered
// constructor, not yet in any block list. A code outside 0..14, a kind
// without a constructor, and a constructor that makes another kind are
// internal errors. The page's families make their family blocks with it.
KV::CPtr<CShellBlock> ConstructBlock(int kind, ILayout* page);

// ConstructBlock, then, once the page is initialised, the attributes of the
// page's family block of the kind are copied into the block
// (CopyAttributesFrom). The page must be a CShellLayout.
KV::CPtr<CShellBlock> CreateBlock(int kind, ILayout* page);
// The same, under the name the block kinds and the form document use.
KV::CPtr<CShellBlock> CreateBlockPtr(int kind, ILayout* page);
