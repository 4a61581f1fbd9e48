// The EAN barcode generator.
#include "Form/Blocks/BarcodeGenerator.h"

#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/Memory.h"

#include <cstdint>

namespace {

constexpr int GeneratorVersion = 0;

// The element widths of each digit in the symbology's set A (space, bar,
// space, bar). Set C, the right half's, has the same widths starting with a
// bar; set B has them in reverse order.
constexpr int DigitWidths[10][4] = {
    {3, 2, 1, 1}, {2, 2, 2, 1}, {2, 1, 2, 2}, {1, 4, 1, 1}, {1, 1, 3, 2},
    {1, 2, 3, 1}, {1, 1, 1, 4}, {1, 3, 1, 2}, {1, 2, 1, 3}, {3, 1, 1, 2},
};

// The sets of the six left digits of an EAN-13 symbol by its leading digit:
// bit j (from the highest of six) set means set B for digit j.
constexpr int LeftParities[10] = {
    0b000000, 0b001011, 0b001101, 0b001110, 0b010011, 0b011001, 0b011100, 0b010101, 0b010110, 0b011010,
};

// The digits of a 12- or 7-character text (an internal error for any other).
KV::CArray<int> digitsOf(const KV::CUnicodeString& text)
{
    KV_ASSERT(text.Length() == 12 || text.Length() == 7);
    KV::CArray<int> digits;
    for (int i = 0; i < text.Length(); ++i) {
        const int digit = static_cast<int>(text[i]) - '0';
        KV_ASSERT(digit >= 0 && digit < 10);
        digits.Add(digit);
    }
    return digits;
}

// The all-zero text of a new generator, of 12 or 7 digits. Every generator
// shares it instead of making its own, which a generator read from an archive
// would drop at once. Made on the C heap: it lives as long as the program.
const KV::CString& zeroDigits(int count)
{
    KV_ASSERT(count == 12 || count == 7);
    static const KV::CString twelve = [] {
        const KV::CMemoryManagerSwitcher heap(nullptr);
        return KV::CString('0', 12);
    }();
    static const KV::CString seven = [] {
        const KV::CMemoryManagerSwitcher heap(nullptr);
        return KV::CString('0', 7);
    }();
    return count == 12 ? twelve : seven;
}

void appendModules(KV::CArray<int>& modules, std::initializer_list<int> widths)
{
    for (int width : widths) {
        modules.Add(width);
    }
}

void appendDigit(KV::CArray<int>& modules, int digit, bool reversed)
{
    const int* widths = DigitWidths[digit];
    for (int i = 0; i < 4; ++i) {
        modules.Add(widths[reversed ? 3 - i : i]);
    }
}

} // namespace

void CBarcodeGenerator::Reset()
{
    ModuleWidth = 5;
    WidthReduction = 1;
    Height = 150;
    Text.Empty();
}

bool CBarcodeGenerator::IsValid() const
{
    return ModuleWidth > 0 && -ModuleWidth < WidthReduction && WidthReduction < ModuleWidth && Height > 0
        && IsTextValid();
}

void CBarcodeGenerator::GetElementWidths(KV::CArray<int>& widths) const
{
    KV_ASSERT(IsValid());
    GetModules(widths);
    for (int i = 0; i < widths.Size(); ++i) {
        widths[i] = widths[i] * ModuleWidth + (IsBar(i) ? -WidthReduction : WidthReduction);
    }
}

bool CBarcodeGenerator::IsBar(int index) const
{
    return StartsWithBar() ? index % 2 == 0 : index % 2 == 1;
}

int CBarcodeGenerator::GetTotalWidth() const
{
    KV::CArray<int> widths;
    GetElementWidths(widths);
    int total = 0;
    for (int width : widths) {
        total += width;
    }
    return total;
}

int CBarcodeGenerator::CheckDigitOf(const KV::CUnicodeString& digits)
{
    const KV::CArray<int> values = digitsOf(digits);
    int sum = 0;
    for (int i = 0; i < values.Size(); ++i) {
        sum += (i % 2 == 0 ? 3 : 1) * values[i];
    }
    return (10 - sum % 10) % 10;
}

void CBarcodeGenerator::Serialize(KV::CArchive& archive)
{
    archive.SerializeVersion(GeneratorVersion);
    if (archive.IsStoring()) {
        archive << static_cast<std::int32_t>(ModuleWidth) << static_cast<std::int32_t>(WidthReduction)
                << static_cast<std::int32_t>(Height) << Text;
        return;
    }
    std::int32_t moduleWidth = 0;
    std::int32_t reduction = 0;
    std::int32_t height = 0;
    KV::CString text;
    archive >> moduleWidth >> reduction >> height >> text;
    ModuleWidth = moduleWidth;
    WidthReduction = reduction;
    Height = height;
    Text = text;
}

CEAN13BarcodeGenerator::CEAN13BarcodeGenerator(int kind) : CBarcodeGenerator(kind)
{
    KV_ASSERT(kind == BK_EAN13 || kind == BK_EAN8);
}

void CEAN13BarcodeGenerator::Reset()
{
    CBarcodeGenerator::Reset();
    Text = zeroDigits(GetDigitCount());
    KV_ASSERT(IsValid());
}

bool CEAN13BarcodeGenerator::IsValidText(const KV::CUnicodeString& text) const
{
    if (text.Length() != GetDigitCount()) {
        return false;
    }
    for (int i = 0; i < text.Length(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return false;
        }
    }
    return true;
}

bool CEAN13BarcodeGenerator::IsTextValid() const
{
    // The ANSI text's digits are its characters' digits (every code page keeps
    // ASCII), and any other byte makes a non-digit: checked in place, without
    // converting the text (every new block checks its default text).
    if (Text.Length() != GetDigitCount()) {
        return false;
    }
    for (int i = 0; i < Text.Length(); ++i) {
        if (Text[i] < '0' || Text[i] > '9') {
            return false;
        }
    }
    return true;
}

int CEAN13BarcodeGenerator::GetDigitCount() const
{
    switch (kind) {
    case BK_EAN13:
        return 12;
    case BK_EAN8:
        return 7;
    default:
        KV_INTERNAL_ERROR();
    }
}

int CEAN13BarcodeGenerator::GetSymbolWidth() const
{
    KV_ASSERT(IsValid());
    return (kind == BK_EAN13 ? 95 : 67) * ModuleWidth;
}

KV::CSize CEAN13BarcodeGenerator::GetQuietZone() const
{
    KV_ASSERT(IsValid());
    return KV::CSize(11 * ModuleWidth, 3 * ModuleWidth);
}

void CEAN13BarcodeGenerator::GetModules(KV::CArray<int>& modules) const
{
    KV_ASSERT(IsValid());
    modules.DeleteAll();
    KV::CArray<int> digits = digitsOf(KV::AnsiToUnicode(Text.GetView()));
    const int check = CheckDigitOf(KV::AnsiToUnicode(Text.GetView()));
    // EAN-8 carries its check digit last; EAN-13 encodes it as the leading
    // digit through the parities of the left half.
    const int parities = kind == BK_EAN13 ? LeftParities[check] : 0;
    if (kind == BK_EAN8) {
        digits.Add(check);
    }
    const int half = digits.Size() / 2;

    appendModules(modules, {1, 1, 1});
    for (int j = 0; j < half; ++j) {
        const bool setB = ((parities >> (half - 1 - j)) & 1) != 0;
        appendDigit(modules, digits[j], setB);
    }
    appendModules(modules, {1, 1, 1, 1, 1});
    for (int j = half; j < digits.Size(); ++j) {
        appendDigit(modules, digits[j], false);
    }
    appendModules(modules, {1, 1, 1});
}

KV::CPtr<CBarcodeGenerator> CreateBarcodeGenerator(int kind)
{
    KV_ASSERT(kind == BK_EAN13 || kind == BK_EAN8);
    KV::CPtr<CBarcodeGenerator> generator(new CEAN13BarcodeGenerator(kind));
    generator->Reset();
    return generator;
}
