#pragma once
// Code pages of the language layer, over ICU's converters.
//
// Code pages are numbered as Windows numbers them (1252 Western European, 1251
// Cyrillic, 932 Japanese, ...). Above the real code pages lies a range of
// identifiers that no code page uses: GetLastUserCodePage is its bottom, and the
// PDF writer's font code places its seven CJK character collections right after
// it (see ExportTools). Such an identifier is never a valid code page.
//
// Identifier 0 is no code page: the functions that describe a code page answer
// for it as for an unknown identifier, while the translations of one byte or
// one character treat it as the program's "ANSI" text, which is read as UTF-8
// when valid, else as Windows-1252; a single byte at 0x80 or above is never
// valid UTF-8, so for them code page 0 is Windows-1252.
//
// The tables of a code page are made once, on first use, and kept for the life
// of the process (user-interface thread only).
#include "kv/String.h"

#include <vector>

namespace CodePages {

// The code page the name "Latin" stands for.
constexpr int LatinCodePage = 1252;
// The highest identifier a code page of this layer may take; the identifiers
// above it are free for the program's own use.
constexpr int LastUserCodePage = 0x10000;

// The kinds of code page CheckCodePageType tells apart.
enum TCodePageType {
    CPT_SingleByte = 0, // a Windows code page of one byte a character (1250 to 1258, 874)
    CPT_MultiByte = 1,  // a Windows code page of one or two bytes a character (932, 936, 949, 950)
};

// The identifier of a code page by name: "Latin", or the number in decimal
// ("1251"); 0 for a name this layer does not know.
int GetId(const KV::CUnicodeString& name);
// LastUserCodePage.
int GetLastUserCodePage();

// Whether the identifier names a code page this layer can translate.
bool IsValidId(int codePage);
// Every valid identifier, in the layer's order (ascending).
std::vector<int> GetValidIds();
// Whether a valid code page takes more than one byte for some characters;
// false for an identifier that is not valid.
bool IsMultiByte(int codePage);
// Whether a valid code page is of the type; false for an identifier that is not valid.
bool CheckCodePageType(int codePage, int type);
// The GDI character set of a code page (1252 gives 0, ANSI_CHARSET; 1251 gives
// 204; 1250 gives 238 ...); 1 (DEFAULT_CHARSET) for one that is not valid.
int GetDefaultCharSetCode(int codePage);
// The character that stands for one the code page cannot encode ('?').
char GetDefaultChar(int codePage);
// The characters that the bytes 1 to 255 decode to, one byte alone; empty for
// an identifier that is not valid. Lead bytes of a multi-byte code page
// decode to nothing alone.
const KV::CUnicodeSet& GetSymbols(int codePage);
// The name to show for a code page ("Cyrillic (Windows)"); the number in
// decimal for one without a name.
KV::CUnicodeString GetDisplayName(int codePage);

} // namespace CodePages

namespace Unicode {

// The byte that encodes the character alone in the code page, by the code
// page's own table and without best-fit replacements; 0 when the character
// takes no byte or more than one there, or the code page is not valid.
unsigned char TranslateUnicodeToChar(char16_t ch, int codePage);
// The character one byte stands for in the code page; 0 for byte 0, for a byte
// that stands for nothing alone (a lead byte, an undefined byte) and for a code
// page that is not valid.
char16_t TranslateCharToUnicode(unsigned char byte, int codePage);

} // namespace Unicode
