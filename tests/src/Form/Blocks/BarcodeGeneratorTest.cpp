// The EAN barcode generator: check values, the modules of both symbols with
// their guards and parities, element widths, validity, reset and archive.
#include "BlockKindsTestTools.h"

#include "Form/Blocks/BarcodeGenerator.h"

#include <numeric>
#include <vector>

using KV::CPtr;
using KV::CUnicodeString;

namespace {

// Copies the modules out of the KV array so that whole symbols can be compared with ==. The result
// holds values, so the generator may be a temporary that dies at the end of the calling statement.
std::vector<int> Modules(const CBarcodeGenerator& generator)
{
    KV::CArray<int> modules;
    generator.GetModules(modules);
    return std::vector<int>(modules.begin(), modules.end());
}

// The factory fills in a text of zeros, which is replaced here without a check. That lets the
// validity test build generators whose text is too short or holds no digits.
CPtr<CBarcodeGenerator> Generator(int kind, const char* text)
{
    CPtr<CBarcodeGenerator> generator = CreateBarcodeGenerator(kind);
    generator->Text = text;
    return generator;
}

// The digit patterns of the symbology, as module widths.
const std::vector<int> L0 = {3, 2, 1, 1};
// The widths of L0 read backwards. Both add up to 7 modules, so swapping one for the other changes
// the parity of a digit but not the length of the symbol.
const std::vector<int> G0 = {1, 1, 2, 3};

// Lays the groups end to end, so an expected symbol reads as start guard, left digits, middle
// guard, right digits and end guard. For EAN-13 that is 3 + 6 * 4 + 5 + 6 * 4 + 3 = 59 elements.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const std::vector<int>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The first digit weighs 3, the next 1 and so on, and the check value fills the sum up to a
// multiple of ten. For 9638507 the sum is 27 + 6 + 9 + 8 + 15 + 0 + 21 = 86, which gives 4. A
// check of -1 in the table marks a text that must be refused.
TEST(BarcodeGenerator, CheckValuesWeighTheDigitsThreeAndOneFromTheLeft)
{
    struct {
        const char16_t* digits;
        int check;
    } const cases[] = {
        {u"1234567", 0},      // S = 60
        {u"9638507", 4},      // EAN-8 96385074
        {u"000000000000", 0}, // all zeros
        {u"000000000001", 9}, // S = 1
        {u"006381333931", 4}, // EAN-13 4006381333931, whose leading 4 is the check value
        {u"12345", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CUnicodeString(c.digits).ToUtf8());
        if (c.check < 0) {
            EXPECT_THROW(CBarcodeGenerator::CheckDigitOf(c.digits), KV::CInternalException);
        } else {
            EXPECT_EQ(CBarcodeGenerator::CheckDigitOf(c.digits), c.check);
        }
    }
    // Twelve characters is an accepted length, so here it is the letter that causes the refusal.
    EXPECT_THROW(CBarcodeGenerator::CheckDigitOf(u"00000a000000"), KV::CInternalException);
}

TEST(BarcodeGenerator, EanThirteenEncodesItsCheckValueInTheParitiesOfTheLeftHalf)
{
    // Check value 0: the left half is all set A.
    const std::vector<int> zeros = Modules(*Generator(BK_EAN13, "000000000000"));
    // Elements alternate between bar and space, starting with a bar. The left digits begin at
    // index 3, a space, and the right ones at index 32, a bar. The same widths therefore serve
    // both halves with the colours exchanged.
    EXPECT_EQ(zeros, Join({{1, 1, 1}, L0, L0, L0, L0, L0, L0, {1, 1, 1, 1, 1}, L0, L0, L0, L0, L0, L0, {1, 1, 1}}));

    // Check value 9: the parity row L G G L G L; the last digit, 1, in the right half.
    const std::vector<int> nine = Modules(*Generator(BK_EAN13, "000000000001"));
    EXPECT_EQ(nine,
        Join({{1, 1, 1}, L0, G0, G0, L0, G0, L0, {1, 1, 1, 1, 1}, L0, L0, L0, L0, L0, {2, 2, 2, 1}, {1, 1, 1}}));
    EXPECT_EQ(nine.size(), 59u);
    // Two guards of 3 modules, a middle guard of 5 and twelve digits of 7 make 95.
    EXPECT_EQ(std::accumulate(nine.begin(), nine.end(), 0), 95);
}

TEST(BarcodeGenerator, EanEightAppendsItsCheckValueAndUsesSetAOnTheLeft)
{
    const std::vector<int> modules = Modules(*Generator(BK_EAN8, "1234567"));
    // The digits 1 to 4 stand left of the middle guard and 5 to 7 right of it. The sum of 1234567
    // is 60, so the appended check value is 0 and the last digit has the widths of L0.
    EXPECT_EQ(modules, Join({{1, 1, 1}, {2, 2, 2, 1}, {2, 1, 2, 2}, {1, 4, 1, 1}, {1, 1, 3, 2}, {1, 1, 1, 1, 1},
                           {1, 2, 3, 1}, {1, 1, 1, 4}, {1, 3, 1, 2}, {3, 2, 1, 1}, {1, 1, 1}}));
    EXPECT_EQ(modules.size(), 43u);
    EXPECT_EQ(std::accumulate(modules.begin(), modules.end(), 0), 67);
}

TEST(BarcodeGenerator, BarsLoseAndSpacesGainTheWidthReduction)
{
    CPtr<CBarcodeGenerator> ean13 = CreateBarcodeGenerator(BK_EAN13);
    KV::CArray<int> widths;
    ean13->GetElementWidths(widths);
    ASSERT_EQ(widths.Size(), 59);
    // With the defaults of 5 dots a module and a reduction of 1, a one-module bar is 5 - 1 = 4
    // dots wide and a one-module space 5 + 1 = 6.
    EXPECT_EQ(widths[0], 4);
    EXPECT_EQ(widths[1], 6);
    EXPECT_EQ(widths[2], 4);
    EXPECT_TRUE(ean13->IsBar(0));
    EXPECT_FALSE(ean13->IsBar(1));
    // The 59 elements are 30 bars and 29 spaces, so the reduction is taken off once more than it
    // is added: 95 * 5 - 30 + 29 = 474. The symbol width leaves the reduction out and stays 475.
    EXPECT_EQ(ean13->GetTotalWidth(), 474);
    EXPECT_EQ(ean13->GetSymbolWidth(), 475);
    EXPECT_EQ(ean13->GetQuietZone(), KV::CSize(55, 15));

    CPtr<CBarcodeGenerator> ean8 = CreateBarcodeGenerator(BK_EAN8);
    // Here 22 bars and 21 spaces give 67 * 5 - 22 + 21 = 334.
    EXPECT_EQ(ean8->GetTotalWidth(), 334);
    EXPECT_EQ(ean8->GetSymbolWidth(), 335);
}

// The reduction must stay strictly between minus and plus the module width. At 5 a one-module bar
// would shrink to 0 dots, at -5 a one-module space would; at -4 the bar is 9 dots and the space
// still 1.
TEST(BarcodeGenerator, ValidityAsksForModulesReductionHeightAndDigits)
{
    struct {
        const char* name;
        int moduleWidth;
        int reduction;
        int height;
        const char* text;
        bool valid;
    } const cases[] = {
        {"defaults", 5, 1, 150, "000000000000", true},
        {"negative reduction inside the module", 5, -4, 150, "000000000000", true},
        {"reduction equal to the module width", 5, 5, 150, "000000000000", false},
        {"reduction of minus the module width", 5, -5, 150, "000000000000", false},
        {"height 0", 5, 1, 0, "000000000000", false},
        {"module width 0", 0, 0, 150, "000000000000", false},
        {"eleven digits", 5, 1, 150, "00000000000", false},
        {"a letter", 5, 1, 150, "00000000000x", false},
        {"a byte outside ASCII", 5, 1, 150, "00000000000\xB9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPtr<CBarcodeGenerator> generator = Generator(BK_EAN13, c.text);
        generator->ModuleWidth = c.moduleWidth;
        generator->WidthReduction = c.reduction;
        generator->Height = c.height;
        EXPECT_EQ(generator->IsValid(), c.valid);
        if (!c.valid) {
            KV::CArray<int> widths;
            // An invalid generator refuses to measure whatever the cause, even a height of 0,
            // which plays no part in the widths. Callers have to ask IsValid first.
            EXPECT_THROW(generator->GetElementWidths(widths), KV::CInternalException);
            EXPECT_THROW(generator->GetSymbolWidth(), KV::CInternalException);
        }
    }
}

TEST(BarcodeGenerator, OnlyTheEanKindsCanBeCreatedAndResetFillsZeros)
{
    EXPECT_EQ(CreateBarcodeGenerator(BK_EAN13)->Text, KV::CString("000000000000"));
    CPtr<CBarcodeGenerator> ean8 = CreateBarcodeGenerator(BK_EAN8);
    EXPECT_EQ(ean8->GetKind(), BK_EAN8);
    ean8->ModuleWidth = 9;
    ean8->Text = "12";
    ean8->Reset();
    // Reset drops the unfit text and fills in as many zeros as the kind takes digits, seven for
    // EAN-8.
    EXPECT_EQ(ean8->Text, KV::CString("0000000"));
    EXPECT_EQ(ean8->ModuleWidth, 5);
    EXPECT_TRUE(ean8->IsValidText(u"7654321"));
    EXPECT_FALSE(ean8->IsValidText(u"765432"));
    EXPECT_THROW(CreateBarcodeGenerator(BK_CODE128), KV::CInternalException);
    EXPECT_THROW(CreateBarcodeGenerator(7), KV::CInternalException);
    // The constructor checks the kind itself, so going round the factory does not help.
    EXPECT_THROW(CPtr<CBarcodeGenerator>(new CEAN13BarcodeGenerator(BK_CODE128)), KV::CInternalException);
}

TEST(BarcodeGenerator, TheArchiveRestoresParametersAndTextButNotTheKind)
{
    CPtr<CBarcodeGenerator> source = Generator(BK_EAN13, "400638133393");
    source->ModuleWidth = 7;
    source->WidthReduction = -2;
    source->Height = 321;
    const kindtest::CBytes bytes = testbytes::StoreBytes([&](KV::CArchive& archive) { source->Serialize(archive); });
    // Numbers are stored with the low byte first: -2 becomes FE FF FF FF and 321, which is 0x141,
    // becomes 41 01 00 00. The text follows with one byte a character. A change of this layout
    // breaks the comparison even if storing and loading still agree.
    const kindtest::CBytes expected = {0, 0, 0, 0, 7, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0x41, 1, 0, 0, 24,
        '4', '0', '0', '6', '3', '8', '1', '3', '3', '3', '9', '3'};
    EXPECT_EQ(bytes, expected);

    // The target is deliberately of the other kind. Loading takes over the twelve digits without
    // refusing them, and the mismatch shows up in IsValid afterwards.
    CPtr<CBarcodeGenerator> target = CreateBarcodeGenerator(BK_EAN8);
    testbytes::LoadBytes(bytes, [&](KV::CArchive& archive) { target->Serialize(archive); });
    EXPECT_EQ(target->GetKind(), BK_EAN8);
    EXPECT_EQ(target->ModuleWidth, 7);
    EXPECT_EQ(target->WidthReduction, -2);
    EXPECT_EQ(target->Height, 321);
    EXPECT_EQ(target->Text, KV::CString("400638133393"));
    EXPECT_FALSE(target->IsValid()) << "twelve digits are no EAN-8 text";
}

} // namespace
