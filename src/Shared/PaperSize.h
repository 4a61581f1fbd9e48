#pragma once
// The named paper sizes a page can have, their lookup by identifier, name and
// size, and the exact conversions between twips (1/1440 inch) and hundredths of
// a millimetre that page sizes go through.
//
// Paper identifiers: 1 US Letter, 2 US Legal, 3 A3, 4 A4, 5 A5, 0 a custom size.
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Rational.h"
#include "kv/String.h"


// 56.693 twips per millimetre, exactly.
const KV::rational& TwipsPerMillimetre();

// Each dimension t becomes whole millimetres, in hundredths.
void TwipsToHundredthsMm(KV::CSize& size);
void TwipsValueToHundredthsMm(int& value);
void HundredthsMmToTwips(KV::CSize& size);
int HundredthsMmValueToTwips(int value);
// An A4 page at 300 dots per inch (2480 × 3507).
KV::CSize GetA4PaperSize300Dpi();

// Portrait size of a paper identifier (an unknown identifier is an internal error).
KV::CSize GetPaperSizeTwips(int id);
KV::CSize GetPaperSizeMetric(int id);
KV::CUnicodeString GetPaperSizeName(int id);
// The identifier of a paper name (trimmed, compared exactly), -1 when none.
int FindPaperSizeByName(const KV::CUnicodeString& name);
// Empties the array and appends the names in table order, the custom size last.
void ListPaperSizeNames(KV::CArray<KV::CUnicodeString>& names);
// The first paper whose sides are within the tolerance of the size, either way
// round; id 0 and false when none.
bool FindPaperSizeByTwips(int& id, bool& landscape, int tolerance, int width, int height);
// As FindPaperSizeByTwips for a size in hundredths of a millimetre, within half a millimetre.
bool FindPaperSizeId(const KV::CSize& sizeHundredthsMm, int& id, bool& landscape);
