/*
 * Keeps a fixed table of papers in twips and answers lookups by scanning it from the top, so the
 * earlier row wins where two could match. Sizes are turned upright before they are compared, as
 * the rows are portrait. Metric sizes are derived from the twips through one exact ratio, and a
 * metric size to be looked up is converted back to twips first.
 */
#include "PaperSize.h"

#include "kv/Errors.h"

#include <cstdint>

namespace {

struct CPaperRow {
    int id;
    int width;
    int height;
    const char* nameId;
};

// Portrait sizes in twips, in the order the paper lists show them.
const CPaperRow paperTable[] = {
    {1, 12240, 15840, "MSG_PAPER_US_LETTER"},
    {2, 12240, 20160, "MSG_PAPER_US_LEGAL"},
    {3, 16838, 23811, "MSG_PAPER_A3"},
    {4, 11906, 16838, "MSG_PAPER_A4"},
    {5, 8391, 11906, "MSG_PAPER_A5"},
    {0, 0, 0, "MSG_PAPER_CUSTOM_SIZE"},
};

const CPaperRow& rowOf(int id)
{
    for (const CPaperRow& row : paperTable) {
        if (row.id == id) {
            return row;
        }
    }
    KV_INTERNAL_ERROR();
}

// The rounding loses detail on purpose of the format: 12240 twips are 215.9 mm and become 21600.
// The 64-bit product keeps large sizes from overflowing before the division.
int twipsToHundredthsMm(int twips)
{
    const KV::rational& perMm = TwipsPerMillimetre();
    // twips / 56.693 millimetres, rounded to whole millimetres.
    return KV::RoundedDiv(static_cast<std::int64_t>(twips) * perMm.Denominator(), perMm.Numerator()) * 100;
}

int hundredthsMmToTwips(int value)
{
    const KV::rational& perMm = TwipsPerMillimetre();
    // The extra 100 turns hundredths into millimetres within the single division: 21000 * 56693 /
    // 100000 = 11905.53, rounded to 11906.
    return KV::RoundedDiv(static_cast<std::int64_t>(value) * perMm.Numerator(), perMm.Denominator() * 100);
}

} // namespace

const KV::rational& TwipsPerMillimetre()
{
    static const KV::rational value(56693, 1000);
    return value;
}

void TwipsToHundredthsMm(KV::CSize& size)
{
    size.cx = twipsToHundredthsMm(size.cx);
    size.cy = twipsToHundredthsMm(size.cy);
}

void TwipsValueToHundredthsMm(int& value)
{
    value = twipsToHundredthsMm(value);
}

void HundredthsMmToTwips(KV::CSize& size)
{
    size.cx = hundredthsMmToTwips(size.cx);
    size.cy = hundredthsMmToTwips(size.cy);
}

int HundredthsMmValueToTwips(int value)
{
    return hundredthsMmToTwips(value);
}

KV::CSize GetA4PaperSize300Dpi()
{
    KV::CSize size = GetPaperSizeTwips(4);
    // Multiplies first, since 300 / 1440 alone would be 0, and cuts the fraction off: 3507.9 gives
    // 3507.
    return KV::CSize(size.cx * 300 / 1440, size.cy * 300 / 1440);
}

KV::CSize GetPaperSizeTwips(int id)
{
    const CPaperRow& row = rowOf(id);
    return KV::CSize(row.width, row.height);
}

KV::CSize GetPaperSizeMetric(int id)
{
    KV::CSize size = GetPaperSizeTwips(id);
    TwipsToHundredthsMm(size);
    return size;
}

KV::CUnicodeString GetPaperSizeName(int id)
{
    return KV::MessageText(rowOf(id).nameId);
}

int FindPaperSizeByName(const KV::CUnicodeString& name)
{
    KV::CUnicodeString trimmed(name);
    trimmed.Trim();
    for (const CPaperRow& row : paperTable) {
        if (KV::MessageText(row.nameId) == trimmed) {
            return row.id;
        }
    }
    return -1;
}

void ListPaperSizeNames(KV::CArray<KV::CUnicodeString>& names)
{
    names.DeleteAll();
    for (const CPaperRow& row : paperTable) {
        // The place in the list is not the identifier: US Letter is at 0 with identifier 1, the
        // custom size at 5 with identifier 0.
        names.Add(KV::MessageText(row.nameId));
    }
}

bool FindPaperSizeByTwips(int& id, bool& landscape, int tolerance, int width, int height)
{
    // Set even when no paper matches; a square counts as portrait.
    landscape = width > height;
    if (landscape) {
        int t = width;
        width = height;
        height = t;
    }
    for (const CPaperRow& row : paperTable) {
        int dw = width - row.width;
        int dh = height - row.height;
        if (dw >= -tolerance && dw <= tolerance && dh >= -tolerance && dh <= tolerance) {
            id = row.id;
            return true;
        }
    }
    id = 0;
    return false;
}

bool FindPaperSizeId(const KV::CSize& sizeHundredthsMm, int& id, bool& landscape)
{
    KV::CSize twips = sizeHundredthsMm;
    HundredthsMmToTwips(twips);
    // Half a millimetre is 28 twips, enough for sizes rounded to whole millimetres: a US Letter
    // height of 15840 comes back as 15817, 23 off.
    return FindPaperSizeByTwips(id, landscape, HundredthsMmValueToTwips(50), twips.cx, twips.cy);
}
