#pragma once
// The block factory: makes a block of a kind code for a page.
//
// The libraries that define block kinds register a constructor for each of
// their kind codes at start-up (RegisterBlockKind); the align ruler, which
// this library defines, is registered from the start. CreateBlock constructs
// the block, not yet in any block list, and gives it the default attributes of
// its kind on the page: those of the page's family block of the kind, through
// the lookup that the page's families register.
#include "Form/Block.h"

// Makes a block of one kind for the page.
using TCreateBlockFunction = KV::CPtr<CShellBlock> (*)(ILayout* page);

// Registers the constructor of a kind 0..14 (null removes it); answers the
// constructor registered before.
TCreateBlockFunction RegisterBlockKind(int kind, TCreateBlockFunction function);

// The family block of a kind on a page, or null while the page has no
// initialised families (then a new block keeps its class's own defaults).
using TFamilyBlockLookup = IBlock* (*)(CShellLayout* page, int kind);
// Registers the lookup (null removes it); answers the lookup registered before.
TFamilyBlockLookup RegisterFamilyBlockLookup(TFamilyBlockLookup lookup);

// Constructs the block of the kind for the page, then copies the attributes of
// the page's family block of that kind into it (CopyAttributesFrom). A code
// outside 0..14 or without a registered constructor is an internal error.
KV::CPtr<CShellBlock> CreateBlock(int kind, ILayout* page);
