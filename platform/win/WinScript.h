#pragma once
// The complex-script shaping interface the text layout is written against:
// itemizing a paragraph by script and direction, break attributes, shaping an
// item into glyphs with clusters, placing the glyphs, ordering runs for
// display and drawing placed glyphs.
//
// Built over ICU (bidi levels, scripts, character, word and line breaks) and
// HarfBuzz on the face file the GDI layer matched for the font through
// fontconfig, so that shaping, measuring and drawing agree on glyph ids. All
// lengths are device pixels of the font as it was selected; offsets are
// positive to the right and upwards.
//
// Glyph arrays are in visual order (left to right), for right-to-left items
// too. A cluster is a run of glyphs that stands for a run of characters; the
// logical cluster array gives, for every character, the index of the first
// glyph of its cluster in logical order (the leftmost for a left-to-right
// item, the rightmost for a right-to-left one), and that glyph carries the
// cluster-start visual attribute.
//
// Script numbers index the table of ScriptGetProperties. Script 0 is the
// undefined script: its items are not shaped but mapped character by
// character through the font's character map, as plain GDI output is.
//
// Not supported, because nothing asks for them: digit substitution when
// shaping (ScriptApplyDigitSubstitution only records the setting), glyph
// justification, and the string-level calls of the original interface.
#include "WinGdi.h"
#include "WinTypes.h"

// Result codes of the shaping calls (besides S_OK and S_FALSE).
constexpr HRESULT USP_E_SCRIPT_NOT_IN_FONT = static_cast<HRESULT>(0x80040200);

// Languages.
constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD LANG_SYSTEM_DEFAULT = 0x0800;

// The state of a piece of text as the bidirectional algorithm leaves it.
struct SCRIPT_STATE {
    WORD uBidiLevel : 5;         // embedding level, odd for right to left
    WORD fOverrideDirection : 1; // the level was set by an override
    WORD fInhibitSymSwap : 1;
    WORD fCharShape : 1;
    WORD fDigitSubstitute : 1; // digits are to be substituted (recorded only)
    WORD fInhibitLigate : 1;
    WORD fDisplayZWG : 1;
    WORD fArabicNumContext : 1;
    WORD fGcpClusters : 1;
    WORD fReserved : 1;
    WORD fEngineReserved : 2;
};

// What an item is: its script and direction, and whether its ends join the
// text beside it (a word cut between two rows keeps its joining forms).
struct SCRIPT_ANALYSIS {
    WORD eScript : 10;    // index into the ScriptGetProperties table
    WORD fRTL : 1;        // the item reads right to left
    WORD fLayoutRTL : 1;  // the item is laid out right to left
    WORD fLinkBefore : 1; // the first character joins what stands before it
    WORD fLinkAfter : 1;  // the last character joins what follows it
    WORD fLogicalOrder : 1;
    WORD fNoGlyphIndex : 1;
    SCRIPT_STATE s;
};

// One item of ScriptItemize: its first character and its analysis.
struct SCRIPT_ITEM {
    int iCharPos;
    SCRIPT_ANALYSIS a;
};

// Settings of itemizing: only the digit fields, which ScriptApplyDigitSubstitution fills.
struct SCRIPT_CONTROL {
    DWORD uDefaultLanguage : 16;
    DWORD fContextDigits : 1;
    DWORD fReserved : 15;
};

// Digit substitution kinds.
constexpr DWORD SCRIPT_DIGITSUBSTITUTE_CONTEXT = 0;
constexpr DWORD SCRIPT_DIGITSUBSTITUTE_NONE = 1;
constexpr DWORD SCRIPT_DIGITSUBSTITUTE_NATIONAL = 2;
constexpr DWORD SCRIPT_DIGITSUBSTITUTE_TRADITIONAL = 3;

struct SCRIPT_DIGITSUBSTITUTE {
    DWORD NationalDigitLanguage : 16;
    DWORD TraditionalDigitLanguage : 16;
    DWORD DigitSubstitute : 8;
    DWORD dwReserved;
};

// Break attributes of one character.
struct SCRIPT_LOGATTR {
    BYTE fSoftBreak : 1; // a row may end before this character
    BYTE fWhiteSpace : 1;
    BYTE fCharStop : 1;  // the caret may stand before this character
    BYTE fWordStop : 1;  // a word begins here (word-wise caret movement stops)
    BYTE fInvalid : 1;   // the character cannot stand here (a mark without its base)
    BYTE fReserved : 3;
};

// Visual attributes of one glyph.
struct SCRIPT_VISATTR {
    WORD uJustification : 4; // always 0: no justification classes
    WORD fClusterStart : 1;  // the first glyph of its cluster in logical order
    WORD fDiacritic : 1;     // a mark placed on its base
    WORD fZeroWidth : 1;     // a glyph that takes no room (control characters, joiners)
    WORD fReserved : 1;
    WORD fShapeReserved : 8;
};

// A glyph's displacement from its pen position: du to the right, dv upwards.
struct GOFFSET {
    LONG du;
    LONG dv;
};

// The shaping state of one font, made by the first ScriptShape or ScriptPlace
// that is given a device context; owned by the caller, who
// releases it with ScriptFreeCache. It keeps the font's face alive.
using SCRIPT_CACHE = void*;

// What a script is (only what the layout reads).
struct SCRIPT_PROPERTIES {
    DWORD langid : 16;          // LANG_NEUTRAL: scripts here are not tied to a language
    DWORD fComplex : 1;         // the script needs shaping beyond the character map
    DWORD fInvalidLogClust : 1; // ScriptBreak may mark characters of it invalid
    DWORD fReserved : 14;
};

// ScriptIsComplex flags.
constexpr DWORD SIC_COMPLEX = 1;
constexpr DWORD SIC_ASCIIDIGIT = 2;
constexpr DWORD SIC_NEUTRAL = 4;

// Fills the control's default language and context-digits flag and the state's
// digit-substitution flag from a substitution setting; a null setting is the
// user's, which on this desktop is always "none" with English digits.
// E_INVALIDARG without control or state.
HRESULT ScriptApplyDigitSubstitution(const SCRIPT_DIGITSUBSTITUTE* substitution, SCRIPT_CONTROL* control, SCRIPT_STATE* state);

// Splits count characters into items of one script and one bidirectional
// level (the paragraph level is state's uBidiLevel, 0 without a state). Writes
// the items and a terminator item whose iCharPos is count, so maxItems must
// exceed the number of items: E_OUTOFMEMORY otherwise (the caller retries with
// a larger array). itemCount receives the number without the terminator.
// E_INVALIDARG for no text, count <= 0 or maxItems < 2.
HRESULT ScriptItemize(const WCHAR* text, int count, int maxItems, const SCRIPT_CONTROL* control, const SCRIPT_STATE* state,
    SCRIPT_ITEM* items, int* itemCount);

// The table of script properties, indexed by script number; it lives as long
// as the process.
HRESULT ScriptGetProperties(const SCRIPT_PROPERTIES*** properties, int* count);

// S_OK when the text needs complex processing (right-to-left characters, marks,
// joiners, bidirectional controls, or letters of a complex script), S_FALSE
// otherwise. Only SIC_COMPLEX is meaningful; the other flags are accepted.
HRESULT ScriptIsComplex(const WCHAR* text, int count, DWORD flags);

// The break attributes of one item's characters (attributes has count entries).
// The first character never gets a soft break: what stands before the item is
// unknown here. E_INVALIDARG for no text, count <= 0 or no analysis.
HRESULT ScriptBreak(const WCHAR* text, int count, const SCRIPT_ANALYSIS* analysis, SCRIPT_LOGATTR* attributes);

// Shapes one item with the cache's font (made from dc's selected font when the
// cache is empty: E_PENDING when there is neither). Writes glyphCount glyphs
// in visual order, their visual attributes and the logical clusters (count
// entries). E_OUTOFMEMORY when more than maxGlyphs glyphs are needed (the
// caller retries with a larger array); USP_E_SCRIPT_NOT_IN_FONT when the face
// has no glyph for any letter of the item's script (script 0 never fails so).
HRESULT ScriptShape(HDC dc, SCRIPT_CACHE* cache, const WCHAR* text, int count, int maxGlyphs, SCRIPT_ANALYSIS* analysis,
    WORD* glyphs, WORD* logicalClusters, SCRIPT_VISATTR* visualAttributes, int* glyphCount);

// The advance and offset of every glyph in pixels, and the ABC width of the
// whole run (abc may be null). The glyphs of the last ScriptShape with this
// cache are placed as that shaping positioned them (kerning, mark placement);
// other glyphs get their nominal advances. E_PENDING as ScriptShape.
HRESULT ScriptPlace(HDC dc, SCRIPT_CACHE* cache, const WORD* glyphs, int count, const SCRIPT_VISATTR* visualAttributes,
    SCRIPT_ANALYSIS* analysis, int* advances, GOFFSET* offsets, ABC* abc);

// Not a Win32 call (Uniscribe leaves it unsaid): for each glyph of the last
// ScriptShape with this cache, whether cutting the text before the cluster
// the glyph belongs to, and shaping the two sides apart, could give other
// glyphs or positions than the shaping of the whole (kerning, joining or a
// ligature across the cut). unsafe receives count values, 1 for such a glyph,
// 0 where the glyphs of the whole may be split. Glyphs mapped through the
// character map (script 0) are always safe. E_INVALIDARG without a cache,
// output or glyphs, or when the glyphs are not those of the last shaping.
HRESULT ScriptGetUnsafeToBreak(SCRIPT_CACHE* cache, const WORD* glyphs, int count, BYTE* unsafe);

// The visual position of each of count runs from their embedding levels, by
// the reordering rule of the bidirectional algorithm. Either output may be null.
// E_INVALIDARG for count <= 0 or no levels.
HRESULT ScriptLayout(int count, const BYTE* levels, int* visualToLogical, int* logicalToVisual);

// Draws placed glyphs with dc's selected font, colour, alignment and
// background mode from (x, y), left to right, along the font's escapement,
// each glyph moved by its offset; options ETO_CLIPPED and ETO_OPAQUE with
// rect as ExtTextOutW. justify (when given) replaces the advances. reserved
// must be null and reservedCount 0. E_INVALIDARG without a device context.
HRESULT ScriptTextOut(HDC dc, SCRIPT_CACHE* cache, int x, int y, UINT options, const RECT* rect,
    const SCRIPT_ANALYSIS* analysis, const WCHAR* reserved, int reservedCount, const WORD* glyphs, int count,
    const int* advances, const int* justify, const GOFFSET* offsets);

// Releases a cache and empties it (an empty cache stays empty); E_INVALIDARG
// for no cache pointer.
HRESULT ScriptFreeCache(SCRIPT_CACHE* cache);
