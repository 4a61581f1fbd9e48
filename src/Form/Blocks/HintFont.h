#pragma once
// The font size of a hint text fitted to a box.
//
// A checkmark can print a hint text inside its box in a size that fits the
// box (and entry fields do the same in their cells). A font is made whose
// character cell is as high as the box and whose average character is as wide
// as the box, both in points used as logical units; its text metrics tell how
// wide a character of the box's height is, and the point size follows from
// the box's proportions. The font is measured on a memory device context
// compatible with the screen (96 dots per inch here on every machine).
#include "win/Windows.h"

class ICharFormatInfo;
class ITextFormatInfo;

// Fills log from a character format and the whole-text format of its text for
// a device context (null: the screen) at the scale num / den: cleared first;
// the face name cut to 31 characters; the height FontHeightFromPointsRounded
// of the size; weight 700 for bold, else 400; italic, underline and strike-out
// from the style bits; DEFAULT_CHARSET; escapement and orientation from the
// text's orientation (0, 900 or -900 tenths of a degree). A scale numerator of
// 0 or less is an internal error.
void MakeLogFontFromTextFormat(const ICharFormatInfo& charFormat, const ITextFormatInfo& textFormat, LOGFONTW& log,
    HDC dc, int num, int den);

// A length in page units at the resolution (dots per inch) in points: rounded
// up when positive, truncated toward zero otherwise. The resolution must be
// positive.
int PageUnitsToPoints(int value, int resolution);

// The point size of the font for a box of width by height points: the font
// (log with its height set to the box's height and its width to the box's
// width) is created on a memory device context and measured; the size is
// height x average character width / width, rounded half away from zero, at
// most the character height less the internal leading, and within the sizes a
// character format takes (1 to 1638 points). A box of no width or height
// keeps keptSize, as does a font the device context cannot make.
int FitFontSizeToBox(LOGFONTW log, int width, int height, int keptSize);
