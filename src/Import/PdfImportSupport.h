#pragma once
// What the PDF importer decides without touching a form: which installed font
// family a PDF font name stands for, how a run's characters, size and style
// become formatted text, and which dropout palette a drawing colour belongs
// to. Everything here is a plain function of its arguments, so the rules can
// be checked one by one; the importer (PdfImporter.h) applies them to pages.
#include "Form/GreyScalePalette.h"
#include "Import/Rational64.h"
#include "kv/Array.h"
#include "kv/Rational.h"
#include "kv/String.h"

namespace Import {

// The family every font name falls back to.
extern const char16_t* const FallbackFontFamily;

// The face names of the font families installed for the screen, sorted with
// CUnicodeString::Cmp, each once. A Windows family that fontconfig stands in
// for by a metric-compatible face ("Arial" by "Liberation Sans") counts as
// installed when its stand-in is: text in that family is drawn and measured
// with the stand-in's metrics, so a PDF written in Arial keeps its widths.
void GetInstalledFontFamilies(KV::CArray<KV::CUnicodeString>& families);

// The installed family a PDF font name (a PostScript name, optionally with a
// six-capital subset prefix and "+") stands for, or FallbackFontFamily.
// families must be sorted as GetInstalledFontFamilies leaves them.
KV::CUnicodeString MatchFontFamily(const KV::CString& pdfFontName, const KV::CArray<KV::CUnicodeString>& families);
// The same for a font of a character collection (IDocumentFont::GetCollection):
// when the name finds no installed family, a CJK collection (Japan1, GB1,
// CNS1, Korea1) takes the installed face fontconfig gives for its language,
// a serif one for the Mincho, Song, Ming and Batang styles of the name and a
// sans-serif one for Gothic, Hei, Gulim and Dotum; a Latin family would
// have none of its glyphs.
KV::CUnicodeString MatchFontFamily(
    const KV::CString& pdfFontName, const KV::CString& collection, const KV::CArray<KV::CUnicodeString>& families);
// Whether the lower-cased font name holds a bold word ("medium", "bold",
// "black", "broad", "super", "heavy") or an italic one ("italic", "oblique").
bool IsBoldFontName(const KV::CString& pdfFontName);
bool IsItalicFontName(const KV::CString& pdfFontName);

// A character of a run as the form gets it: control characters, the no-break
// space and U+FFFD (no translation) become spaces, the soft hyphen a hyphen.
char16_t ImportedCharacter(char16_t ch);

// A font size in dots at the resolution (dots per inch) in whole points, from
// MinFontSize to MaxFontSize (the sizes a text takes): the size rounded to
// whole dots R, then R × 72 / resolution rounded, then clamped.
int FontSizeToPoints(const rational64& sizeInDots, int resolution);

// The first entry (palette 0..3, entry 0..4, in that order) whose screen
// colour is exactly the colour; false when none is (also for -1, a colour the
// PDF layer could not convert).
bool FindPaletteEntry(std::int32_t color, int& palette, int& entry);
// The colour-system mode of a palette (0 Orange, 1 Red, 2 Green, 3 Grey) and
// back (-1 for BlackWhite). Values outside are internal errors.
TColorMode ModeOfPalette(int palette);
int PaletteOfMode(TColorMode mode);
// The palette with the most ink among counts[0..3]; on a tie for the most the
// preferred palette (-1 for none) wins, else the lowest number; -1 when all
// counts are 0.
int WinningInkPalette(const int counts[4], int preferred);

} // namespace Import
