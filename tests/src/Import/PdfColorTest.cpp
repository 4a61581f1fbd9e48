// Colours, functions and graphics states of the import: the colour table
// (device, calibrated, Lab, ICC, separation and unconvertible spaces), the
// direct calibrated spaces that must not share a transform, sampled functions
// and their interpolation, and the graphics state's archive form. The spaces
// and functions are objects of a fixture that the qpdf tool makes.
#include "Import/ColorSpaceHelper.h"
#include "Import/CosObjects.h"
#include "Import/GraphicsStateImpl.h"
#include "Import/ObjectCache.h"
#include "Import/PageElements.h"
#include "Import/PdfDocument.h"
#include "Import/PdfDocumentHolder.h"
#include "Import/PdfFunctions.h"
#include "PdfTestFixtures.h"
#include "kv/Archive.h"
#include "kv/File.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using namespace Import;
using namespace ImportTestFixtures;
using KV::CPtr;
using KV::rational;

// The sRGB profile as lcms2 writes it, in hexadecimal.
QByteArray SrgbProfileHex()
{
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // Called without a buffer, lcms2 only reports how many bytes the profile takes; the second
    // call fills an array of just that size.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<int>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    // The closing > is the end-of-data mark of ASCIIHexDecode, the filter that object 30 names for
    // these bytes.
    return bytes.toHex() + '>';
}

// Builds the PDF source as plain text with no cross-reference table, so objects can be added or
// resized without counting offsets. The qpdf run in ColorFixture turns it into a complete file.
QByteArray ColorSource()
{
    // The white point of sRGB, so that CalSrgb can be compared with the device colours.
    const QByteArray white = "/WhitePoint [0.9505 1 1.089]";
    // Three numbers for each primary: X, Y and Z of red, then of green, then of blue. The three X
    // values add up to the white point's X: 0.4124 + 0.3576 + 0.1805 = 0.9505.
    const QByteArray srgbMatrix = "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505]";
    // The resource names are the keys that Convert looks up. CalA and CalB differ only in the
    // first three matrix numbers, red's, which are halved in CalB. DN, Sep and SepSelf all use
    // object 31 as their tint function, while SepExp has an exponential one written in place.
    const QByteArray spaces = "<< /DevRGB /DeviceRGB /DevGray /DeviceGray /DevCMYK /DeviceCMYK /Pat /Pattern"
                              " /Idx [/Indexed /DeviceRGB 1 <000000FFFFFF>] /DN [/DeviceN [/A /B] /DeviceRGB 31 0 R]"
                              " /CalSrgb [/CalRGB << "
        + white + " /Gamma [2.2 2.2 2.2] " + srgbMatrix
        + " >>]"
          " /CalA [/CalRGB << "
        + white
        + " /Matrix [0.4 0.2 0.02 0.36 0.72 0.12 0.18 0.07 0.95] >>]"
          " /CalB [/CalRGB << "
        + white
        + " /Matrix [0.2 0.1 0.01 0.36 0.72 0.12 0.18 0.07 0.95] >>]"
          " /CalGrayNoWhite [/CalGray << /Gamma 2 >>] /CalGrayFourWhite [/CalGray << /WhitePoint [1 1 1 1] >>]"
          " /CalGrayInt [/CalGray << "
        + white + " /Gamma 2 >>] /Lab [/Lab << " + white
        + " >>] /Icc [/ICCBased 30 0 R] /BadIcc [/ICCBased 32 0 R]"
          " /Sep [/Separation /Spot /DeviceRGB 31 0 R]"
          " /SepExp [/Separation /Spot /DeviceRGB << /FunctionType 2 /Domain [0 1] /C0 [1 1 1] /C1 [1 0 0] /N 1 >>]"
          " /SepSelf [/Separation /Spot [/Separation /Spot /DeviceRGB 31 0 R] 31 0 R] >>";
    auto obj = [](int number, const QByteArray& body) {
        return QByteArray::number(number) + " 0 obj " + body + " endobj\n";
    };
    // The length is that of the data as written, so for a hexadecimal stream it counts the digits
    // and the closing >, not the decoded bytes.
    auto stream = [](int number, const QByteArray& dictionary, const QByteArray& data) {
        return QByteArray::number(number) + " 0 obj << " + dictionary + " /Length "
            + QByteArray::number(data.size()) + " >> stream\n" + data + "\nendstream endobj\n";
    };
    const QByteArray hex = SrgbProfileHex();
    // The items of /TestFunctions are objects 40 to 49 in order, and Function(i) picks by
    // position: index 8 is object 48. A new function goes at the end, or the indexes in the tests
    // shift.
    return "%PDF-1.5\n"
        + obj(1, "<< /Type /Catalog /Pages 2 0 R /TestFunctions [40 0 R 41 0 R 42 0 R 43 0 R 44 0 R 45 0 R 46 0 R"
                 " 47 0 R 48 0 R 49 0 R] >>")
        + obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
        + obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /ColorSpace " + spaces
                + " >> >>")
        + stream(30, "/N 3 /Filter /ASCIIHexDecode", hex)
        // Tint 0 is white, tint 1 red.
        + stream(31, "/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1] /Size [2] /BitsPerSample 8 /Filter /ASCIIHexDecode",
            "FFFFFFFF0000>")
        + stream(32, "/N 3", "not a profile")
        + stream(40, "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 /Filter /ASCIIHexDecode",
            "00FF>")
        + stream(41, "/FunctionType 0 /Domain [0 7] /Range [0 1] /Size [8] /BitsPerSample 1 /Filter /ASCIIHexDecode",
            "80>")
        + stream(42, "/FunctionType 0 /Domain [0 1] /Range [0 65535] /Size [1] /BitsPerSample 16 /Filter /ASCIIHexDecode",
            "0100>")
        + obj(43, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>")
        + stream(44, "/FunctionType 4 /Domain [0 1]", "{ }")
        + obj(45, "<< /FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>")
        + obj(46, "<< /FunctionType /Two /Domain [0 1] >>")
        + stream(47, "/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8", "ab")
        // Two inputs: the corners 0, 255 / 255, 255 of a 2 × 2 grid.
        + stream(48, "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1] /Size [2 2] /BitsPerSample 8"
                     " /Filter /ASCIIHexDecode",
            "00FFFFFF>")
        // Sizes whose product with the output count passes the int64 range.
        + stream(49, "/FunctionType 0 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1] /Size [2147483647 2147483647]"
                     " /BitsPerSample 8",
            "00")
        + "trailer << /Root 1 0 R >>\n%%EOF\n";
}

// Makes the PDF file once for the whole test program. The file is shared by the tests, so none of
// them may change it.
class ColorFixture {
public:
    static ColorFixture& Get()
    {
        // Built on first use, so qpdf runs only when a test asks for the file.
        static ColorFixture fixture;
        return fixture;
    }
    QString File;

private:
    ColorFixture()
    {
        const QString source = dir.filePath(QStringLiteral("colors.src"));
        File = dir.filePath(QStringLiteral("colors.pdf"));
        WriteAll(source, ColorSource());
        RunQpdf({QStringLiteral("--static-id"), source, File});
    }
    // Removes the folder with both files when the static fixture is destroyed at the program's
    // end, so the path in File stays good for every test.
    QTemporaryDir dir;
};

// Opens the shared file anew for each test and takes the page's /ColorSpace dictionary from it.
// Convert and Function then fetch their objects from that document by name or by position.
class PdfColorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPageContentLayer();
        // The holder goes out of scope at the end of SetUp; from then on the document is kept by
        // the fixture's own reference.
        CPtr<CPDFDocumentHolder> holder(
            new CPDFDocumentHolder(Wide(ColorFixture::Get().File), KV::CUnicodeString()));
        document = CPtr<CPDFDocumentImpl>(KV::CheckCast<CPDFDocumentImpl>(holder->GetDocument()));
        switcher = std::make_unique<CDocContextSwitcher>(document.Ptr());
        CPtr<IPDFPage> page = document->GetPage(0);
        CPtr<IPDFDictObject> pageDictionary(dynamic_cast<IPDFDictObject*>(page->GetPageObject().Ptr()));
        CPtr<IPDFDictObject> resources(dynamic_cast<IPDFDictObject*>(pageDictionary->Get("Resources").Ptr()));
        spaces = CPtr<IPDFDictObject>(dynamic_cast<IPDFDictObject*>(resources->Get("ColorSpace").Ptr()));
        ASSERT_TRUE(spaces);
    }
    void TearDown() override
    {
        // The order matters: first the objects of the document, then the switcher that was made
        // with a bare pointer to it, then the document itself.
        spaces = nullptr;
        switcher.reset();
        document = nullptr;
        // Checked only after the fixture's references are gone, so an object that a test or the
        // import still keeps shows up here, before the library is terminated.
        EXPECT_EQ(CPdfLibClient::Get().GetRefCount(), 0);
        CPdfLibClient::Get().Terminate();
    }
    // Converts a colour in the named space and returns 0x00BBGGRR, or -1 for no colour. The family
    // is passed separately and not read from the space, so a test can also give one that doesn't
    // fit.
    std::int32_t Convert(const char* space, int family, std::initializer_list<double> components)
    {
        CPDEColorValue value;
        value.Family = family;
        // Taken from the list as given, so a wrong count reaches the conversion: DevRGB with two
        // components must give -1.
        value.ComponentCount = static_cast<int>(components.size());
        int i = 0;
        for (double component : components) {
            // Components are cut to thousandths and kept as exact fractions: 0.4 becomes 400/1000.
            // A fourth decimal in a test's value would be lost.
            value.Components[i++] = rational::make(static_cast<std::int64_t>(component * 1000), 1000);
        }
        return ConvertColorToRgb(spaces->Get(space).Ptr(), value);
    }
    CPtr<IPDFObject> Function(int index)
    {
        CPtr<IPDFObject> list = document->GetCatalog()->Get("TestFunctions");
        return dynamic_cast<IPDFArrayObject*>(list.Ptr())->GetAt(index);
    }

    CPtr<CPDFDocumentImpl> document;
    std::unique_ptr<CDocContextSwitcher> switcher;
    CPtr<IPDFDictObject> spaces;
};

// Index 0 is red, the lowest byte, then green and blue. For 0x000080FF the channels are 255, 128
// and 0.
int Channel(std::int32_t color, int index)
{
    return (color >> (8 * index)) & 0xFF;
}

void ExpectWithinOne(std::int32_t actual, std::int32_t expected)
{
    // Must come first: -1 has all bits set, so channel by channel it would pass for white.
    ASSERT_NE(actual, -1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(std::abs(Channel(actual, i) - Channel(expected, i)), 1)
            << std::hex << "0x" << actual << " against 0x" << expected << ", channel " << i;
    }
}

TEST_F(PdfColorTest, TheColourTable)
{
    struct CCase {
        const char* space;
        int family;
        std::initializer_list<double> components;
        std::int32_t color;
    };
    // Colours are written 0x00BBGGRR: full red with half green is FF in the lowest byte and 127.5
    // rounded up to 80 above it. For the separation at 0.4, green and blue are 255 × 0.6 = 153,
    // hexadecimal 99, while red stays FF.
    const CCase cases[] = {
        {"DevRGB", ColorFamilyDeviceRGB, {1, 0.5, 0}, 0x000080FF},
        {"DevGray", ColorFamilyDeviceGray, {1}, 0x00FFFFFF},
        {"DevGray", ColorFamilyDeviceGray, {0}, 0},
        {"DevCMYK", ColorFamilyDeviceCMYK, {0, 0, 0, 1}, 0},
        {"DevCMYK", ColorFamilyDeviceCMYK, {1, 0, 0, 0}, 0x00FFFF00},
        // By the bytes: 255 × 127 / 255 and 127 × 127 / 255, rounded.
        {"DevCMYK", ColorFamilyDeviceCMYK, {0, 0.5, 0, 0.5}, 0x007F3F7F},
        {"Idx", ColorFamilyIndexed, {0}, -1},
        {"Pat", ColorFamilyPattern, {}, -1},
        {"DN", ColorFamilyDeviceN, {0.5, 0.5}, -1},
        // A wrong count, a missing or wrong white point: no colour.
        {"DevRGB", ColorFamilyDeviceRGB, {1, 0.5}, -1},
        {"CalGrayNoWhite", ColorFamilyCalGray, {0.5}, -1},
        {"CalGrayFourWhite", ColorFamilyCalGray, {0.5}, -1},
        // A separation at 40 % through a sampled function: 40 % of the way
        // from white to red. Over an exponential function: not evaluated.
        {"Sep", ColorFamilySeparation, {0.4}, 0x009999FF},
        {"Sep", ColorFamilySeparation, {1}, 0x000000FF},
        {"SepExp", ColorFamilySeparation, {0.4}, -1},
        // A separation whose alternate is a separation again.
        {"SepSelf", ColorFamilySeparation, {0.4}, -1},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE(test.space);
        EXPECT_EQ(Convert(test.space, test.family, test.components), test.color);
    }
    // The same space converts in the table under its own family, so it is the number 12 that makes
    // this an error instead of a plain -1.
    EXPECT_EQ(Outcome([&] { Convert("DevRGB", 12, {1, 1, 1}); }), "ERR_IMAGE_PDF_INVALID_PDF_FILE");
}

TEST_F(PdfColorTest, CalibratedAndIccSpacesMatchTheirDeviceColours)
{
    const double colours[][3] = {{1, 0.5, 0}, {0, 0, 0}, {1, 1, 1}, {0.5, 0.5, 0.5}, {0.2, 0.6, 0.9}};
    for (const auto& c : colours) {
        SCOPED_TRACE(std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]));
        const std::int32_t device = Convert("DevRGB", ColorFamilyDeviceRGB, {c[0], c[1], c[2]});
        // One step of tolerance per channel, since the path through the profile rounds differently
        // from the direct device conversion.
        ExpectWithinOne(Convert("Icc", ColorFamilyICCBased, {c[0], c[1], c[2]}), device);
        // sRGB's white point and primaries with a gamma of 2.2: the sRGB curve
        // parts from that gamma by more than a step only in the dark
        // quarter, which these colours keep out of.
        if (c[0] != 0.2) {
            // Reached by four of the five colours; the last, with red at 0.2, is left out.
            ExpectWithinOne(Convert("CalSrgb", ColorFamilyCalRGB, {c[0], c[1], c[2]}), device);
        }
    }
    // Lab: mid lightness is a neutral grey; the bytes the transform reads.
    const std::int32_t grey = Convert("Lab", ColorFamilyLab, {50, 0, 0});
    // Without this check a failed conversion would pass the next two lines, as all three channels
    // of -1 are 255.
    ASSERT_NE(grey, -1);
    EXPECT_EQ(Channel(grey, 0), Channel(grey, 1));
    EXPECT_EQ(Channel(grey, 1), Channel(grey, 2));
    std::uint8_t bytes[3];
    // Lightness 50 of 100 is 127.5, rounded to 128. The a and b values are shifted by 128: -128
    // becomes 0, and 200 would be 328, so it is held at 255.
    LabBytes(rational(50), rational(-128), rational(200), bytes);
    EXPECT_EQ(bytes[0], 128);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[2], 255);
    // Here /Gamma is the integer 2 and not a real number, and it must be accepted as well.
    EXPECT_NE(Convert("CalGrayInt", ColorFamilyCalGray, {0.5}), -1);
}

TEST_F(PdfColorTest, DirectCalibratedSpacesDoNotShareATransform)
{
    // Both parameter dictionaries are direct (object number 0).
    const std::int32_t a = Convert("CalA", ColorFamilyCalRGB, {0.5, 0.5, 0.5});
    // The spaces differ only in red's part of the matrix; a transform kept from CalA and used
    // again here would make both results equal.
    const std::int32_t b = Convert("CalB", ColorFamilyCalRGB, {0.5, 0.5, 0.5});
    ASSERT_NE(a, -1);
    ASSERT_NE(b, -1);
    EXPECT_NE(a, b);
    // CalA once more after CalB, to see that the second space has not replaced the first one's
    // transform.
    EXPECT_EQ(Convert("CalA", ColorFamilyCalRGB, {0.5, 0.5, 0.5}), a);
    std::uint32_t transform = 0;
    // Every direct object has number 0, so an entry under that key would be found for any other
    // direct space too.
    EXPECT_FALSE(document->FindColorTransform(0, transform));
}

TEST_F(PdfColorTest, ARejectedProfileIsRememberedAsNoColour)
{
    EXPECT_EQ(Convert("BadIcc", ColorFamilyICCBased, {0.5, 0.5, 0.5}), -1);
    CPtr<IPDFObject> space = spaces->Get("BadIcc");
    // The key is the object number of the profile stream, the second item of the array. It is read
    // from the file because qpdf may renumber objects, so 32 can't be relied on.
    const auto key = static_cast<std::uint32_t>(dynamic_cast<IPDFArrayObject*>(space.Ptr())->GetAt(1)->GetObjNum());
    int family = 0;
    // Starts at a value other than the expected 0, so the check below proves that the lookup wrote
    // it.
    std::uint32_t transform = 1;
    ASSERT_TRUE(document->FindProfileColorSpace(key, family));
    EXPECT_EQ(family, 4);
    ASSERT_TRUE(document->FindColorTransform(key, transform));
    EXPECT_EQ(transform, 0u);
    // This time the tables already hold the entry; its transform of 0 must be read as no colour
    // and not be used as a transform.
    EXPECT_EQ(Convert("BadIcc", ColorFamilyICCBased, {0.5, 0.5, 0.5}), -1);
}

TEST_F(PdfColorTest, SampledFunctionsInterpolateBetweenSamples)
{
    struct CCase {
        int function;
        std::initializer_list<rational> inputs;
        rational output;
    };
    // Function 1 has the single byte 80, the bits 1 0 0 0 0 0 0 0, over the domain 0 to 7, so the
    // input is the sample's index. Function 2 has one 16-bit sample, 0100 or 256, with a range up
    // to 65535, so it comes out unscaled. An input of -1 is clipped to the domain's 0. The middle
    // of the grid is (0 + 3 × 255) / 4 / 255 = 3/4.
    const CCase cases[] = {
        {0, {rational(0)}, rational(0)},
        {0, {rational(1)}, rational(1)},
        {0, {rational(2, 5)}, rational(2, 5)},
        {0, {rational(-1)}, rational(0)},
        {1, {rational(0)}, rational(1)},
        {1, {rational(1)}, rational(0)},
        {1, {rational(7)}, rational(0)},
        {2, {rational(1, 2)}, rational(256)},
        // Two inputs: bilinear over 0, 255, 255, 255.
        {8, {rational(1, 2), rational(1, 2)}, rational(3, 4)},
        {8, {rational(0), rational(0)}, rational(0)},
    };
    for (const CCase& test : cases) {
        SCOPED_TRACE("function " + std::to_string(test.function));
        CPDFFunctionCalculator calculator;
        ASSERT_TRUE(calculator.Init(Function(test.function).Ptr()));
        ASSERT_EQ(calculator.GetInputCount(), static_cast<int>(test.inputs.size()));
        rational output[4];
        EXPECT_TRUE(calculator.Evaluate(test.inputs.begin(), output));
        // Compared without tolerance: the interpolation is done in fractions, so 2/5 has to come
        // out as exactly 2/5.
        EXPECT_EQ(output[0], test.output);
    }
}

TEST_F(PdfColorTest, FunctionsOtherThanSampledOnesAreReadButNotEvaluated)
{
    CPDFFunctionCalculator exponential;
    ASSERT_TRUE(exponential.Init(Function(3).Ptr()));
    EXPECT_EQ(exponential.GetType(), 2);
    // The dictionary has no /Range; its /C0 and /C1 have one item each.
    EXPECT_EQ(exponential.GetOutputCount(), 1);
    const rational input[1] = {rational(1, 2)};
    rational output[1];
    EXPECT_FALSE(exponential.Evaluate(input, output));

    // One calculator goes through all the refused functions below, so each Init also runs on an
    // object that an earlier one left invalid.
    CPDFFunctionCalculator other;
    EXPECT_FALSE(other.Init(Function(4).Ptr())) << "PostScript without Range";
    EXPECT_FALSE(other.IsValid());
    EXPECT_EQ(other.GetInputCount(), -1);
    EXPECT_FALSE(other.Init(Function(5).Ptr())) << "sampled, but not a stream";
    // Here /FunctionType is a name and not a number. That is an error, while the two functions
    // before are only refused with false.
    EXPECT_EQ(Outcome([&] { other.Init(Function(6).Ptr()); }), "ERR_EN_BAD_PDF_OBJECT");
    // Two sizes for one input.
    EXPECT_EQ(Outcome([&] { other.Init(Function(7).Ptr()); }), "ERR_IMAGE_PDF_INVALID_PDF_FILE");
    // After a failed Init there is nothing to evaluate, and the call is an internal error. For the
    // valid exponential function it just returned false.
    EXPECT_EQ(Outcome([&] { other.Evaluate(input, output); }), "internal");
    // Sizes too large for any sample stream: refused, their product not
    // overflowing on the way.
    EXPECT_FALSE(other.Init(Function(9).Ptr()));
    // Two sizes of 2147483647 multiply to about 4.6e18, which still fits; the four outputs take it
    // to about 1.8e19, beyond the int64 limit of about 9.2e18.
    EXPECT_FALSE(other.IsValid());
}

TEST_F(PdfColorTest, ReadNumberArrayChecksLengthsAndItems)
{
    CPtr<IPDFObject> object = Function(7);
    CPtr<IPDFDictObject> dictionary = dynamic_cast<IPDFStreamObject*>(object.Ptr())->GetDict();
    KV::CArray<rational> numbers;
    // An empty array takes any length and is resized to the items read; this dictionary has /Size
    // [2 2].
    EXPECT_EQ(ReadNumberArray(dictionary.Ptr(), "Size", numbers), 2);
    EXPECT_EQ(numbers[1], rational(2));
    EXPECT_EQ(ReadNumberArray(dictionary.Ptr(), "Missing", numbers), -1);
    // The key is there but holds a plain number, which counts the same as a missing array.
    EXPECT_EQ(ReadNumberArray(dictionary.Ptr(), "FunctionType", numbers), -1);
    KV::CArray<rational> three;
    // An array that already has a size demands that many items, so the two of /Size are an error
    // here and not a -1.
    three.SetSize(3);
    EXPECT_EQ(Outcome([&] { ReadNumberArray(dictionary.Ptr(), "Size", three); }), "ERR_IMAGE_PDF_INVALID_PDF_FILE");
}

// Graphics states ------------------------------------------------------------------------

class GraphicsStateTest : public ::testing::Test {
protected:
    // The tests create states by class name, which needs the class registered first.
    void SetUp() override { RegisterGraphicsStateClass(); }
    QTemporaryDir dir;
    KV::CUnicodeString Path() const { return Wide(dir.filePath(QStringLiteral("state.bin"))); }
};

TEST_F(GraphicsStateTest, AnArchiveRoundTripKeepsEveryField)
{
    CPtr<IPDEGraphicsState> state = KV::CreateObject<IPDEGraphicsState>(u"Import.PDEGraphicsState");
    EXPECT_EQ(state->GetFillColor(), CPDEColorValue{});
    EXPECT_EQ(state->GetFillColor().Family, ColorFamilyUnknown);
    EXPECT_EQ(state->GetDash().Count, 0);
    // The last field is the converted colour: 0x80FF is what 1, 1/2, 0 gives in device RGB, and -1
    // in the fill below stands for none. The archive must keep it along with the components.
    CPDEColorValue stroke{ColorFamilyDeviceRGB, 3, {rational(1), rational(1, 2), rational(0), rational(0)}, 0x80FF};
    // One third has no exact binary or decimal form, so it survives only if the archive stores the
    // fraction itself.
    CPDEColorValue fill{ColorFamilyCalGray, 1, {rational(1, 3)}, -1};
    CPDEDash dash;
    dash.Phase = rational(1, 4);
    dash.Count = 3;
    dash.Values[0] = 1;
    dash.Values[1] = rational(5, 2);
    dash.Values[2] = 3;
    dash.Values[10] = 9; // beyond the count, still stored
    state->SetStrokeColor(stroke);
    state->SetFillColor(fill);
    state->SetLineWidth(rational(3, 2));
    state->SetDash(dash);
    state->SetIntAttribute1(2);
    state->SetIntAttribute2(-70);
    {
        KV::CFile file(Path(), KV::CFile::OM_Create | KV::CFile::OM_Write);
        KV::CArchive archive(file, KV::CArchive::D_Store);
        state->Serialize(archive);
        // Closed while the file is still open; the end of the block then closes the file before it
        // is opened again for reading.
        archive.Close();
    }
    // A fresh object, so the values compared below can only have come from the file.
    CPtr<IPDEGraphicsState> loaded = KV::CreateObject<IPDEGraphicsState>(u"Import.PDEGraphicsState");
    {
        KV::CFile file(Path(), KV::CFile::OM_Read);
        KV::CArchive archive(file, KV::CArchive::D_Load);
        loaded->Serialize(archive);
    }
    EXPECT_EQ(loaded->GetStrokeColor(), stroke);
    EXPECT_EQ(loaded->GetFillColor(), fill);
    EXPECT_EQ(loaded->GetLineWidth(), rational(3, 2));
    EXPECT_EQ(loaded->GetDash(), dash);
    EXPECT_EQ(loaded->GetIntAttribute1(), 2);
    EXPECT_EQ(loaded->GetIntAttribute2(), -70);

    // A dash count beyond eleven in the file is damage; the state stays.
    const QByteArray bytes = ReadAll(dir.filePath(QStringLiteral("state.bin")));
    QByteArray damaged = bytes;
    // Version (4), two colours of 2 + 4 × 8 + 4 bytes, width and phase (8 each).
    const int countAt = 4 + 2 * (2 + 32 + 4) + 16;
    // The offset is 4 + 2 × 38 + 16 = 96, where the count of 3 begins. It has to be changed
    // together with the archive's layout, or the test damages some other field.
    damaged[countAt] = 12;
    WriteAll(dir.filePath(QStringLiteral("state.bin")), damaged);
    CPtr<IPDEGraphicsState> untouched = KV::CreateObject<IPDEGraphicsState>(u"Import.PDEGraphicsState");
    EXPECT_EQ(Outcome([&] {
        KV::CFile file(Path(), KV::CFile::OM_Read);
        KV::CArchive archive(file, KV::CArchive::D_Load);
        untouched->Serialize(archive);
    }),
        "ERR_BAD_ARCHIVE");
    EXPECT_EQ(untouched->GetDash().Count, 0);
    // The line width of 3/2 stands before the count in the file and has been read by the time the
    // damage is found. It stays 0 only if loading sets the fields after all the checks.
    EXPECT_EQ(untouched->GetLineWidth(), rational(0));
}

} // namespace
