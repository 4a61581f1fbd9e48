#pragma once
// The visual order of a run of text that mixes left-to-right and right-to-left
// characters: the implicit rules of the Unicode bidirectional algorithm with one
// base direction for the whole run and no explicit embeddings.
//
// Simplifications against the full algorithm: the weak-type rules run once over
// the whole text, not per line or per level run; numbers after a left-to-right
// letter become left-to-right letters; a neutral takes the direction of its
// neighbours only when both agree; the levels to reverse are taken from the
// whole text. Isolate marks (LRI, RLI, FSI, PDI) count as left-to-right letters.
#include "kv/Array.h"
#include "kv/String.h"

#include <cstdint>

// Orders text for display. The text keeps its length and logical order; only
// the characters that come out at an odd (right-to-left) level are replaced by
// their mirrored pair ("(" by ")"). visualIndex is emptied and refilled with one
// element per character: element i is the visual position (0 = leftmost) of the
// character at logical position i. Lines end behind each LINE FEED and LINE
// SEPARATOR; each line is reordered on its own and its break stays at its end.
// rightToLeft (nonzero) makes the base direction right to left.
//
// Embedding and override marks (LRE, LRO, RLE, RLO, PDF) and boundary neutrals
// are not supported: the text comes from the program itself, and one of them is
// an internal error, raised before the text or visualIndex is changed.
void OrderBidiText(KV::CUnicodeString& text, std::uint8_t rightToLeft, KV::CArray<int>& visualIndex);
