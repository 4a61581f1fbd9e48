#pragma once
// The layout key of a formatted text: every value that laying the text out
// reads, written one after the other into a string of code units. Two texts
// with equal keys give equal layouts, so a drawer formed for one key may be
// drawn again as long as the key stays equal, whatever road changed the text
// in between: paragraphs, characters and the colours of shared formats are
// changed in place along many roads, and no one counter hears them all.
// Building and comparing the key reads each character once, far less than
// itemizing, shaping and breaking it.
//
// Why the key is complete (what forming reads, FormedText.cpp,
// ParagraphFormer.cpp, FormatedTextFontsHolder.cpp, TextDrawer.cpp):
// - the whole-text format: its attribute word (the multiline bit decides
//   whether the paragraphs after the first are laid out), the orientation
//   (the region is turned, fonts get an escapement) and the vertical
//   alignment (the rows are moved);
// - every paragraph in order: its format's alignment, left and right
//   indentations, spacings before and after and line spacing, its length and
//   its characters' codes (itemizing, bidi levels, shaping, breaking);
// - every run of characters that hold one format, with the format's values
//   as its getters answer them: the attribute word (bold and italic choose
//   the font; underline and strike-out, read when drawing, live there too),
//   the face, size, width scale, spacing and raising, the colour's kind and
//   stored value (the item split joins neighbouring characters of equal
//   format, colour included, into one shaped item);
// - the region: its rectangles relative to their bounding box (the drawer
//   moves the region there), and the page resolution that turns page dots
//   into the screen's layout units.
// The screen's resolution is the same for the whole run of the program, and
// the installed faces too: the only face added while it runs is the
// program's own, installed when its fresh name is first asked for or the
// fonts are first listed, so before any text can name it. The zoom, the device drawn on and the colours as a colour
// mode shows them are not layout inputs: drawing reads them afresh each time.
#include "Form/BaseRegion.h"

#include <string>

class CFormatedText;
class ICharFormatInfo;

// Appends the key of the text laid out in the region at the resolution
// (dots per inch) to key, which is not emptied first.
void AppendTextLayoutKey(const CFormatedText& text, int resolution, const CRegion& region, std::u16string& key);

// Appends the values of a character format that laying text out in it reads
// (the attribute word, face, size, width scale, spacing, raising and the
// colour's kind and stored value) to key.
void AppendCharFormatLayoutKey(const ICharFormatInfo& format, std::u16string& key);
