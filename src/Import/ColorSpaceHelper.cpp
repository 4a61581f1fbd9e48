// Colours of the page as RGB: see ColorSpaceHelper.h.
#include "Import/ColorSpaceHelper.h"

#include "Import/FixedPoint.h"
#include "Import/ObjectCache.h"
#include "Import/PdfDocument.h"
#include "Import/PdfFunctions.h"
#include "Import/PdfStreams.h"

#include <algorithm>
#include <cmath>

namespace Import {

namespace {

// The key the device CMYK transform is cached under.
constexpr std::uint32_t DeviceCmykKey = 0xFFFFFFFFu;

// The library's family codes are the program's, one to one.
const FlagsConverter::CIntPair FamilyPairs[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7},
    {8, 8}, {9, 9}, {10, 10}, {11, 11}};
const FlagsConverter::CIntTable FamilyTable = {FamilyPairs, 12, FlagsConverter::NoDefault};

// Names of the spaces. An unknown name in a file is a space that cannot be
// converted, not a fault of the program.
const FlagsConverter::CNamePair FamilyNames[] = {{"DeviceGray", ColorFamilyDeviceGray},
    {"DeviceRGB", ColorFamilyDeviceRGB}, {"DeviceCMYK", ColorFamilyDeviceCMYK}, {"DeviceN", ColorFamilyDeviceN},
    {"CalGray", ColorFamilyCalGray}, {"CalRGB", ColorFamilyCalRGB}, {"Lab", ColorFamilyLab},
    {"ICCBased", ColorFamilyICCBased}, {"Separation", ColorFamilySeparation}, {"Indexed", ColorFamilyIndexed},
    {"Pattern", ColorFamilyPattern}, {"Unknown", ColorFamilyUnknown}};
const FlagsConverter::CNameTable FamilyNameTable = {FamilyNames, 12, ColorFamilyUnknown};

// ERR_IMAGE_PDF_INVALID_PDF_FILE, the library layer's error 5.
[[noreturn]] void ThrowInvalid()
{
    // CheckLibraryError raises the error; the line after it keeps the [[noreturn]] promise should
    // the call ever return.
    CheckLibraryError(PdfLib::PDFLIB_DAMAGED);
    KV_INTERNAL_ERROR();
}

void CheckCount(const CPDEColorValue& value, int count)
{
    // Callers run this before they read the components, so a colour with the wrong count fails
    // instead of using values that were not meant.
    if (value.ComponentCount != count) {
        ThrowInvalid();
    }
}

// Round half up of n / d (d > 0).
std::int64_t RoundHalfUp(std::int64_t n, std::int64_t d)
{
    // Computes floor((2n + d) / 2d). For 5 / 2 that is 12 / 4 = 3 and for -5 / 2 it is -8 / 4 =
    // -2, so halves go up on both sides of zero.
    const std::int64_t numerator = 2 * n + d;
    const std::int64_t denominator = 2 * d;
    std::int64_t q = numerator / denominator;
    // Integer division truncates towards zero, so a negative quotient with a remainder is lowered
    // by one: -7 / 3 gives -11 / 6 = -1, corrected to -2.
    if (numerator % denominator != 0 && numerator < 0) {
        --q;
    }
    return q;
}

std::uint8_t ClampByte(std::int64_t value)
{
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

// Item index of a space array, or ERR_EN_BAD_PDF_OBJECT when the space is
// not an array that long.
KV::CPtr<IPDFObject> SpaceItem(IPDFObject* space, int index)
{
    auto* array = dynamic_cast<IPDFArrayObject*>(space);
    // The cast also gives null for a null space, so that case ends in the same error.
    if (array == nullptr || array->GetCount() <= index) {
        CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    }
    return array->GetAt(index);
}

KV::CPtr<IPDFDictObject> ParameterDictionary(IPDFObject* space)
{
    // Item 0 of the array is the family name; the parameters follow it.
    KV::CPtr<IPDFObject> item = SpaceItem(space, 1);
    auto* dictionary = dynamic_cast<IPDFDictObject*>(item.Ptr());
    if (dictionary == nullptr) {
        CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    }
    return KV::CPtr<IPDFDictObject>(dictionary);
}

// count numbers of key into values: defaults when missing; required ones
// missing are ERR_IMAGE_PDF_INVALID_PDF_FILE, as are wrong lengths.
void ReadDoubles(const IPDFDictObject* dictionary, const char* key, int count, double* values, bool required)
{
    KV::CArray<KV::rational> numbers;
    // The preset size makes ReadNumberArray reject an array of another length.
    numbers.SetSize(count);
    // A negative result means that the key holds no array. For an optional key the caller's values
    // then stay untouched and serve as the defaults.
    if (ReadNumberArray(dictionary, key, numbers) < 0) {
        if (required) {
            ThrowInvalid();
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        values[i] = numbers[i].ToDouble();
    }
}

double ReadNumber(const IPDFDictObject* dictionary, const char* key, double fallback)
{
    KV::CPtr<IPDFObject> value = dictionary->Get(key);
    if (auto* integer = dynamic_cast<IPDFIntObject*>(value.Ptr())) {
        return integer->GetValue();
    }
    if (auto* fixed = dynamic_cast<IPDFFixedObject*>(value.Ptr())) {
        rational64 number;
        fixed->GetValue(number);
        return number.ToDouble();
    }
    // A null object stands for a missing number and gives the fallback; an object of another type
    // is an error.
    if (value->GetType() != CosNull) {
        ThrowInvalid();
    }
    return fallback;
}

std::int32_t Transform(std::uint32_t transform, const std::uint8_t* bytes, int mode)
{
    // Transform 0 marks a space that cannot be converted, and -1 is the colour returned for it.
    return transform == 0 ? -1 : CPdfLibClient::Get().TransformColor(transform, bytes, mode);
}

// A transform from a new source profile to the document's output profile;
// the source is closed whatever happens.
std::uint32_t TransformFrom(IDocContext* context, THandle source)
{
    CPdfLibClient& library = CPdfLibClient::Get();
    THandle transform = 0;
    try {
        transform = library.CreateColorTransform(source, context->GetOutputProfile());
    } catch (...) {
        // A failure to close is swallowed here, so the caller sees the error that stopped the
        // transform.
        try {
            library.CloseProfile(source);
        } catch (...) {
        }
        throw;
    }
    library.CloseProfile(source);
    // A transform of 0 would be taken by Transform as no conversion.
    KV_ASSERT(transform != 0);
    return transform;
}

// Converts through the transform of a calibrated space's parameter
// dictionary: cached under the dictionary's object number when it has one.
// A direct dictionary has number 0 like every other direct one, so its
// transform is made for this colour and released after it; caching it would
// give every later direct space of the document this one's colours.
template <class Make>
std::int32_t CalibratedColor(IPDFObject* space, const std::uint8_t* bytes, int mode, Make&& makeProfile)
{
    IDocContext* context = GetCurrentDocContext();
    KV::CPtr<IPDFDictObject> parameters = ParameterDictionary(space);
    const int key = parameters->GetObjNum();
    std::uint32_t transform = 0;
    if (key != 0 && context->FindColorTransform(static_cast<std::uint32_t>(key), transform)) {
        return Transform(transform, bytes, mode);
    }
    // The new profile handle passes to TransformFrom, which closes it; it must not be closed again
    // here.
    transform = TransformFrom(context, makeProfile(parameters.Ptr()));
    if (key != 0) {
        // From here on the document context holds the transform, so this path does not release it.
        context->AddColorTransform(static_cast<std::uint32_t>(key), transform);
        return Transform(transform, bytes, mode);
    }
    std::int32_t color = -1;
    // Nothing else holds this transform, so it is released on both ways out.
    try {
        color = Transform(transform, bytes, mode);
    } catch (...) {
        CPdfLibClient::Get().ReleaseColorTransform(transform);
        throw;
    }
    CPdfLibClient::Get().ReleaseColorTransform(transform);
    return color;
}

// The white point is required. A missing black point leaves the record's initial value, and a
// missing gamma counts as 1.
THandle CalGrayProfile(const IPDFDictObject* parameters)
{
    PdfLib::CCalGrayRecord record;
    ReadDoubles(parameters, "WhitePoint", 3, record.WhitePoint, true);
    ReadDoubles(parameters, "BlackPoint", 3, record.BlackPoint, false);
    record.Gamma = ReadNumber(parameters, "Gamma", 1);
    return CPdfLibClient::Get().CreateCalGrayProfile(record);
}

// Works like CalGrayProfile, with three gammas and a matrix of nine numbers; where one of these is
// missing, the record keeps its initial values.
THandle CalRgbProfile(const IPDFDictObject* parameters)
{
    PdfLib::CCalRgbRecord record;
    ReadDoubles(parameters, "WhitePoint", 3, record.WhitePoint, true);
    ReadDoubles(parameters, "BlackPoint", 3, record.BlackPoint, false);
    ReadDoubles(parameters, "Gamma", 3, record.Gamma, false);
    ReadDoubles(parameters, "Matrix", 9, record.Matrix, false);
    return CPdfLibClient::Get().CreateCalRgbProfile(record);
}

THandle LabProfile(const IPDFDictObject* parameters)
{
    PdfLib::CLabRecord record;
    ReadDoubles(parameters, "WhitePoint", 3, record.WhitePoint, true);
    ReadDoubles(parameters, "BlackPoint", 3, record.BlackPoint, false);
    // These limits for a and b apply when Range is missing.
    double range[4] = {-100, 100, -100, 100};
    ReadDoubles(parameters, "Range", 4, range, false);
    for (int i = 0; i < 4; ++i) {
        // Limited before the cast, because converting a double outside the int32 range is
        // undefined. Adding 0.5 and taking the floor rounds halves up: 99.5 gives 100, -0.5 gives
        // 0.
        record.Range[i] = static_cast<std::int32_t>(std::floor(std::clamp(range[i], -1e9, 1e9) + 0.5));
    }
    return CPdfLibClient::Get().CreateLabProfile(record);
}

// Finds or builds the transform of the embedded profile, then packs the components by the colour
// space the profile itself reports, not by the family of the value. That colour space and the
// transform are cached as a pair under the object number of the profile stream.
std::int32_t IccColor(IPDFObject* space, const CPDEColorValue& value)
{
    IDocContext* context = GetCurrentDocContext();
    KV::CPtr<IPDFObject> item = SpaceItem(space, 1);
    const auto key = static_cast<std::uint32_t>(item->GetObjNum());
    int family = 0;
    std::uint32_t transform = 0;
    const bool knownFamily = context->FindProfileColorSpace(key, family);
    const bool knownTransform = context->FindColorTransform(key, transform);
    // The two entries are added together below, so finding one without the other means that the
    // cache is inconsistent.
    KV_ASSERT(knownFamily == knownTransform);
    if (!knownFamily) {
        auto* stream = dynamic_cast<IPDFStreamObject*>(item.Ptr());
        if (stream == nullptr) {
            CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
        }
        CByteArray bytes;
        stream->OpenStream(2)->ReadAll(bytes);
        CPdfLibClient& library = CPdfLibClient::Get();
        THandle profile = 0;
        try {
            profile = library.OpenColorProfile(bytes.GetPtr(), bytes.Size());
        } catch (const KV::CCheckException&) {
            // Remembered, so that the profile is not tried for every colour.
            context->AddProfileColorSpace(key, PdfLib::PROFILE_OTHER);
            // The 0 completes the pair, and later colours of this space get no conversion without
            // opening the profile again.
            context->AddColorTransform(key, 0);
            return -1;
        }
        try {
            family = library.GetProfileColorSpace(profile);
        } catch (...) {
            // TransformFrom has not taken over the profile yet, so it is closed here.
            library.CloseProfile(profile);
            throw;
        }
        if (family == PdfLib::PROFILE_OTHER) {
            // No transform to RGB exists for it.
            library.CloseProfile(profile);
            transform = 0;
        } else {
            // TransformFrom closes the profile on success and on failure, so this branch does not.
            transform = TransformFrom(context, profile);
        }
        // Added after the steps that can throw, so a failure leaves neither entry behind rather
        // than half a pair.
        context->AddProfileColorSpace(key, family);
        context->AddColorTransform(key, transform);
    }
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    // The mode passed to Transform has to match the way the bytes are filled, so the two must be
    // changed together.
    switch (family) {
    case PdfLib::PROFILE_LAB:
        CheckCount(value, 3);
        LabBytes(value.Components[0], value.Components[1], value.Components[2], bytes);
        return Transform(transform, bytes, PdfLib::TRANSFORM_LAB);
    case PdfLib::PROFILE_RGB:
        CheckCount(value, 3);
        for (int i = 0; i < 3; ++i) {
            bytes[i] = static_cast<std::uint8_t>(ColorByte(value.Components[i]));
        }
        return Transform(transform, bytes, PdfLib::TRANSFORM_RGB);
    case PdfLib::PROFILE_GRAY:
        CheckCount(value, 1);
        bytes[0] = static_cast<std::uint8_t>(ColorByte(value.Components[0]));
        return Transform(transform, bytes, PdfLib::TRANSFORM_GRAY);
    case PdfLib::PROFILE_CMYK:
        CheckCount(value, 4);
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<std::uint8_t>(ColorByte(value.Components[i]));
        }
        return Transform(transform, bytes, PdfLib::TRANSFORM_CMYK);
    case PdfLib::PROFILE_OTHER:
        // A value with components fails this check and one without them gives -1, so no colour
        // comes from such a profile either way.
        CheckCount(value, 0);
        return -1;
    default:
        KV_INTERNAL_ERROR();
        return -1;
    }
}

// Runs the components through the function in item 3, which yields a colour of the alternate space
// in item 2, and converts that with ConvertColorToRgb. The recursion is one level deep, because
// another separation is refused as the alternate.
std::int32_t SeparationColor(IPDFObject* space, const CPDEColorValue& value)
{
    KV::CPtr<IPDFObject> function = SpaceItem(space, 3);
    CPDFFunctionCalculator calculator;
    if (function->GetType() != CosDictionary && function->GetType() != CosStream) {
        ThrowInvalid();
    }
    // The function must take as many inputs as the colour has components, since Evaluate is given
    // them directly.
    if (!calculator.Init(function.Ptr()) || calculator.GetInputCount() != value.ComponentCount) {
        ThrowInvalid();
    }
    CPDEColorValue alternate;
    alternate.ComponentCount = calculator.GetOutputCount();
    // Evaluate writes its outputs into the components of the alternate value, so the count is
    // checked before it runs.
    if (alternate.ComponentCount > 4) {
        ThrowInvalid();
    }
    if (!calculator.Evaluate(value.Components, alternate.Components)) {
        return -1;
    }
    KV::CPtr<IPDFObject> alternateSpace = SpaceItem(space, 2);
    KV::CPtr<IPDFObject> name = alternateSpace;
    // The alternate is either a bare name such as DeviceRGB or an array that starts with the name.
    // An empty array leaves name as it was and fails the name check below.
    if (auto* array = dynamic_cast<IPDFArrayObject*>(alternateSpace.Ptr())) {
        name = array->GetCount() > 0 ? array->GetAt(0) : name;
    }
    auto* familyName = dynamic_cast<IPDFNameObject*>(name.Ptr());
    if (familyName == nullptr) {
        ThrowInvalid();
    }
    // A name that is not in the table becomes ColorFamilyUnknown, for which Dispatch returns -1.
    alternate.Family = FlagsConverter::Convert(FamilyNameTable, familyName->GetName().Ptr());
    // PDF allows no special space as an alternate; a file that names one
    // (perhaps the separation itself) would convert without end.
    if (alternate.Family == ColorFamilySeparation || alternate.Family == ColorFamilyDeviceN
        || alternate.Family == ColorFamilyIndexed || alternate.Family == ColorFamilyPattern) {
        ThrowInvalid();
    }
    return ConvertColorToRgb(alternateSpace.Ptr(), alternate);
}

// Picks the conversion by family. Device RGB and gray are computed directly, separations go
// through their function, and the other supported spaces through a library transform. A result of
// -1 means that there is no colour.
std::int32_t Dispatch(IPDFObject* space, const CPDEColorValue& value)
{
    std::uint8_t bytes[4] = {0, 0, 0, 0};
    switch (value.Family) {
    case ColorFamilyDeviceRGB:
        CheckCount(value, 3);
        // Red sits in the lowest byte: pure red gives 0x0000FF and pure blue 0xFF0000.
        return ColorByte(value.Components[0]) | ColorByte(value.Components[1]) << 8
            | ColorByte(value.Components[2]) << 16;
    case ColorFamilyDeviceGray: {
        CheckCount(value, 1);
        const int gray = ColorByte(value.Components[0]);
        // A gray of 1/2 becomes 128, so the result is 0x808080.
        return gray | gray << 8 | gray << 16;
    }
    case ColorFamilyDeviceCMYK: {
        CheckCount(value, 4);
        for (int i = 0; i < 4; ++i) {
            bytes[i] = static_cast<std::uint8_t>(ColorByte(value.Components[i]));
        }
        IDocContext* context = GetCurrentDocContext();
        std::uint32_t transform = 0;
        // Made for the first CMYK colour of the document and found again afterwards. The fixed key
        // replaces an object number, as the device space has no parameter object of its own.
        if (!context->FindColorTransform(DeviceCmykKey, transform)) {
            transform = CPdfLibClient::Get().CreateDeviceCmykTransform();
            context->AddColorTransform(DeviceCmykKey, transform);
        }
        return Transform(transform, bytes, PdfLib::TRANSFORM_CMYK);
    }
    case ColorFamilyCalGray:
        CheckCount(value, 1);
        bytes[0] = static_cast<std::uint8_t>(ColorByte(value.Components[0]));
        return CalibratedColor(space, bytes, PdfLib::TRANSFORM_GRAY, &CalGrayProfile);
    case ColorFamilyCalRGB:
        CheckCount(value, 3);
        for (int i = 0; i < 3; ++i) {
            bytes[i] = static_cast<std::uint8_t>(ColorByte(value.Components[i]));
        }
        return CalibratedColor(space, bytes, PdfLib::TRANSFORM_RGB, &CalRgbProfile);
    case ColorFamilyLab:
        CheckCount(value, 3);
        LabBytes(value.Components[0], value.Components[1], value.Components[2], bytes);
        return CalibratedColor(space, bytes, PdfLib::TRANSFORM_LAB, &LabProfile);
    case ColorFamilyICCBased:
        return IccColor(space, value);
    case ColorFamilySeparation:
        return SeparationColor(space, value);
    // DeviceN, Indexed, Pattern and unknown spaces end here without a colour.
    default:
        return -1;
    }
}

// The entries follow the member order of CColorManagement: make the output profile, close a
// profile, release a transform. RegisterColorManagement passes on the address of this table, so it
// needs its static lifetime.
const CPDFDocumentImpl::CColorManagement DocumentColorManagement = {
    []() { return CPdfLibClient::Get().CreateOutputProfile(); },
    [](std::uint32_t profile) { CPdfLibClient::Get().CloseProfile(profile); },
    [](std::uint32_t transform) { CPdfLibClient::Get().ReleaseColorTransform(transform); },
};

} // namespace

int ColorByte(const KV::rational& x)
{
    // Widened before the multiplication by 255, which could overflow a narrower numerator. For 1/2
    // the sum below is 255 + 1, and 256 / 2 gives 128.
    const std::int64_t n = static_cast<std::int64_t>(x.Numerator()) * 255;
    const std::int64_t d = x.Denominator();
    // floor((n + trunc(d / 2)) / d)
    const std::int64_t sum = n + d / 2;
    std::int64_t q = sum / d;
    if (sum % d != 0 && sum < 0) {
        --q;
    }
    // Components below 0 or above 1 end at 0 or 255.
    return ClampByte(q);
}

void LabBytes(const KV::rational& l, const KV::rational& a, const KV::rational& b, std::uint8_t bytes[3])
{
    // L runs from 0 to 100 and is stretched over a byte: 50 gives 127.5, rounded to 128.
    bytes[0] = ClampByte(RoundHalfUp(static_cast<std::int64_t>(l.Numerator()) * 255, std::int64_t(l.Denominator()) * 100));
    // a and b are shifted by 128, so -128 gives 0, 0 gives 128 and 127 gives 255; values beyond
    // that are clamped.
    bytes[1] = ClampByte(RoundHalfUp(a.Numerator() + std::int64_t(128) * a.Denominator(), a.Denominator()));
    bytes[2] = ClampByte(RoundHalfUp(b.Numerator() + std::int64_t(128) * b.Denominator(), b.Denominator()));
}

// Reads integers and fixed numbers and returns the array's length, or -1 when key holds no array.
// The size of target on entry is the length required; 0 accepts whatever length is found.
int ReadNumberArray(const IPDFDictObject* dictionary, const char* key, KV::CArray<KV::rational>& target)
{
    KV::CPtr<IPDFObject> value = dictionary->Get(key);
    auto* array = dynamic_cast<IPDFArrayObject*>(value.Ptr());
    if (array == nullptr) {
        return -1;
    }
    const int count = array->GetCount();
    if (target.Size() != 0 && target.Size() != count) {
        ThrowInvalid();
    }
    // Filled separately, so target stays unchanged when an item turns out not to be a number.
    KV::CArray<KV::rational> numbers;
    numbers.SetSize(count);
    for (int i = 0; i < count; ++i) {
        KV::CPtr<IPDFObject> item = array->GetAt(i);
        if (auto* integer = dynamic_cast<IPDFIntObject*>(item.Ptr())) {
            numbers[i] = KV::rational(integer->GetValue());
        } else if (auto* fixed = dynamic_cast<IPDFFixedObject*>(item.Ptr())) {
            rational64 number;
            fixed->GetValue(number);
            numbers[i] = KV::rational::make(number.Numerator(), number.Denominator());
        } else {
            ThrowInvalid();
        }
    }
    target = numbers;
    return count;
}

CPDEColorValue ColorValueFromColorSpec(const CColorSpec& colorSpec)
{
    CPdfLibClient& library = CPdfLibClient::Get();
    CPDEColorValue value;
    value.Family = FlagsConverter::Convert(FamilyTable, library.GetColorSpaceFamily(colorSpec.Space));
    value.ComponentCount = library.GetColorSpaceComponentCount(colorSpec.Space);
    for (int i = 0; i < 4; ++i) {
        // The components are 16.16 fixed point: 65536 is 1 and 32768 is 1/2. Four are copied
        // whatever the space needs, and ComponentCount tells how many matter.
        value.Components[i] = KV::rational::make(colorSpec.Components[i], 65536);
    }
    KV::CPtr<IPDFObject> space =
        CObjectCache::Get().GetObject(GetCurrentDocContext(), library.GetColorSpaceCosObject(colorSpec.Space));
    // The conversion reads the family, the count and the components, so it has to come after they
    // are set.
    value.Color = ConvertColorToRgb(space.Ptr(), value);
    return value;
}

std::int32_t ConvertColorToRgb(IPDFObject* colorSpace, const CPDEColorValue& value)
{
    // Stands outside the try, so a family out of range reaches the caller as an error, whereas a
    // check that fails during conversion becomes -1.
    if (value.Family < 0 || value.Family > ColorFamilyUnknown) {
        ThrowInvalid();
    }
    try {
        return Dispatch(colorSpace, value);
    } catch (const KV::CCheckException&) {
        return -1;
    }
}

void RegisterColorManagement()
{
    CPDFDocumentImpl::SetColorManagement(&DocumentColorManagement);
}

} // namespace Import
