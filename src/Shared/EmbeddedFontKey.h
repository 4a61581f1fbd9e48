#pragma once
// The key that the program's private font is stored scrambled with: every
// whole 32-bit little-endian word of the font is XOR-ed with it; a trailing
// part of fewer than 4 bytes is stored as it is. The build's font scrambler
// and CEmbeddedFont share it.
#include <cstdint>

constexpr std::uint32_t EmbeddedFontKey = 0x6B3D91C5u;
