#pragma once
// Code-page identifiers of the language layer.
//
// Code pages are numbered as Windows numbers them (1252 Western European, 1251
// Cyrillic, ...). Above the real code pages lies a range of identifiers that no
// code page uses: GetLastUserCodePage is its bottom, and the PDF writer's font
// code places its seven CJK character collections right after it (see
// ExportTools). Such an identifier is never a valid code page.
#include "kv/String.h"

namespace CodePages {

// The code page the name "Latin" stands for.
constexpr int LatinCodePage = 1252;
// The highest identifier a code page of this layer may take; the identifiers
// above it are free for the program's own use.
constexpr int LastUserCodePage = 0x10000;

// The identifier of a code page by name: "Latin", or the number in decimal
// ("1251"); 0 for a name this layer does not know.
int GetId(const KV::CUnicodeString& name);
// LastUserCodePage.
int GetLastUserCodePage();

} // namespace CodePages
