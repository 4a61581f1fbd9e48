#pragma once
// The start-up registration of the block kinds this library defines.
//
// Pages construct their blocks, family blocks included, through the block
// factory (Form/BlockFactory.h), which knows a kind only once its constructor
// is registered. The program calls RegisterBlockKinds once at start-up, before
// it makes any page; tests call it before they make pages with real blocks.
// Each kind built here adds its line to it.

// Registers the constructors of the anchor (4), separator (5) and frame (7)
// kinds with the block factory, replacing what was registered for them.
// Calling it again does no harm.
void RegisterBlockKinds();
