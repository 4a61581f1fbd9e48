#pragma once
// The start-up registration of the block kinds this library defines.
//
// Pages construct their blocks, family blocks included, through the block
// factory (Form/BlockFactory.h), which knows a kind only once its constructor
// is registered. The program calls RegisterBlockKinds once at start-up, before
// it makes any page; tests call it before they make pages with real blocks.
// Each kind built here adds its line to it.

// Registers the constructors of the static text (1), checkmark (2), entry
// field (3), anchor (4), separator (5), barcode (6), frame (7), picture (8),
// identifier (9), date field (10), decimal field (11), table (12) and group
// (14) kinds with the block factory, replacing what was
// registered for them, the table model's archive classes, and the barcode
// generator's check digit for page identifiers (Form/PageDefId.h), and the
// services the page's block operations ask of the kinds (group frames, group
// membership, new tables, static texts: Form/BlockKindServices.h). Calling it
// again does no harm.
// The entry fields register too: text (3), date (10) and decimal (11).
void RegisterBlockKinds();
