#pragma once
// What the page properties sheet and the options sheet share: the paper
// combo and orientation radios that follow the typed page size, the colour
// style and background area combos, the font combos of a page, and a font
// size in whole points. Lengths are hundredths of a millimetre.
#include "wex/Dialog.h"

class CColorChoice;
class CFontNameComboBox;
class CFontSizeComboBox;

// The number at the start of the text (optional sign, decimal digits, blanks
// before it ignored), kept within ±10^12; 0 when there is none.
long long ParseDecimalPrefix(const KV::CUnicodeString& text);

// Fills the combo with the papers letter, legal, A3, A4, A5, then custom,
// each with its paper id as item data.
void FillPaperCombo(WEX::CWindow& dialog, int comboId);
// The colour styles, codes 0 to 5, are listed in the order of their codes in
// every list of them (the wizard's, Page Properties', the options'), so that
// a style is found at the same place everywhere.
constexpr int ColorStyleCount = 6;
// The name of a style (0 to 5; others are internal errors).
KV::CUnicodeString ColorStyleName(int style);
// Fills the colour style combo (styles 0 to 5) and the background area combo
// (0 whole page, 1 inside the margins), each item's data its value.
void FillColorStyleCombos(WEX::CWindow& dialog, int styleId, int areaId);
// Binds the font name combo (TrueType faces, no symbol fonts, no frame to
// tell) and the font size combo to the dialog's items and enables the size.
void AttachFontCombos(WEX::CWindow& dialog, CFontNameComboBox& names, int nameId, CFontSizeComboBox& sizes,
    int sizeId);
// Shows the choice the style needs: the colour button in style 5; otherwise
// the grey combo with white alone in style 1 and white and light grey in the others.
void ApplyColorStyleToChoice(CColorChoice& choice, int style);

// Selects the combo's item whose data is the value (none when no item has it).
void SelectItemData(const WEX::CWindow& dialog, int comboId, int value);
// The selected item's data; -1 without a selection.
int SelectedItemData(const WEX::CWindow& dialog, int comboId);
// 0 when the first radio is checked, 1 for the second; neither is an internal error.
int CheckedOrientation(const WEX::CWindow& dialog, int portraitId, int landscapeId);
// Checks the first radio for 0, the second for 1.
void ShowOrientation(WEX::CWindow& dialog, int portraitId, int landscapeId, int landscape);
// Exchanges the texts of two controls.
void SwapTexts(WEX::CWindow& dialog, int firstId, int secondId);
// Writes the paper's sides into the width and height edits for the
// orientation (1 landscape: the longer side is the width).
void ShowPaperSize(WEX::CWindow& dialog, int widthId, int heightId, int paperId, int landscape);
// The paper the typed width and height make, both read as measurements and
// within minimum..maximum; orientation becomes that paper's orientation (a
// custom size counts by its longer side). 0, orientation unchanged, when a
// text does not read or lies outside the range.
int PaperOfTypedSize(WEX::CWindow& dialog, int widthId, int heightId, int minimum, int maximum, int& orientation);

// A font size combo holding whole points: loading writes the number;
// validating fails with "MSG_WEX_INVALID_VALUE" on a text that is no size;
// saving keeps the size rounded to whole points.
void ExchangeFontPoints(WEX::CDataExchange& exchange, int id, int& points);
