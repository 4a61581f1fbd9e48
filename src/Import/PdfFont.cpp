// The font wrapper: see PdfFont.h.
#include "Import/PdfFont.h"

#include "Import/FixedPoint.h"
#include "kv/Errors.h"

#include <cmath>

namespace Import {

namespace {

// Answers questions about one font by asking the library client through the handle in the base
// class, each time under a switcher to the font's own context. Type names from the library become
// kinds through the table below, for the font itself and for its descendant. Translation goes
// through one translator kept by the wrapper, and the width reader uses it as well to find the
// characters behind each code.
const FlagsConverter::CNamePair FontKindPairs[] = {
    {"CIDFontType0", FK_CIDFontType0},
    {"CIDFontType2", FK_CIDFontType2},
    {"Type0", FK_Type0},
    {"Type1", FK_Type1},
    {"Type3", FK_Type3},
    {"MMType1", FK_MMType1},
    {"TrueType", FK_TrueType},
};
// The count must match the rows of FontKindPairs, so a new kind needs both changed.
const FlagsConverter::CNameTable FontKinds = {FontKindPairs, 7, FK_Other};

const FlagsConverter::CIntPair BinaryPairs[] = {{0, 0}, {1, 1}};
const FlagsConverter::CIntTable BinaryValues = {BinaryPairs, 2, FlagsConverter::NoDefault};

CPdfLibClient& FontClient()
{
    return CPdfLibClient::Get();
}

KV::CPtr<IPDFFont> CreateFont(IDocContext* context, THandle font)
{
    return KV::CPtr<IPDFFont>(new CPDFFontImpl(context, font));
}

} // namespace

int FontKindFromTypeName(const char* name)
{
    // Null is replaced before the lookup, so Convert gets a string in every case.
    return FlagsConverter::Convert(FontKinds, name == nullptr ? "" : name);
}

CPDFFontImpl::CPDFFontImpl(IDocContext* context, THandle font) : CPDEObjectHolder(context, font)
{
}

CPDFFontImpl::~CPDFFontImpl()
{
    // The translator goes before the holder gives the handle back.
    translator.reset();
}

int CPDFFontImpl::GetKind() const
{
    CDocContextSwitcher switcher(GetContext());
    return FontKindFromTypeName(FontClient().GetFontType(GetHandle()).Ptr());
}

bool CPDFFontImpl::IsMultiByte() const
{
    CDocContextSwitcher switcher(GetContext());
    return FontClient().IsFontMultiByte(GetHandle());
}

bool CPDFFontImpl::IsEmbedded() const
{
    CDocContextSwitcher switcher(GetContext());
    return FontClient().IsFontEmbedded(GetHandle());
}

bool CPDFFontImpl::HasToUnicode() const
{
    CDocContextSwitcher switcher(GetContext());
    const CCosObj dictionary = FontClient().GetFontCosObject(GetHandle());
    // A font object that is not a dictionary ends in a bad-object error instead of the answer
    // false.
    if (FontClient().GetCosObjectType(dictionary) != PdfLib::COS_DICTIONARY) {
        CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    }
    // Any value but null counts as a map, whatever its type; its content is not looked at.
    return FontClient().GetCosObjectType(FontClient().GetDictValue(dictionary, "ToUnicode")) != PdfLib::COS_NULL;
}

CPDFFontAttributes CPDFFontImpl::GetAttributes() const
{
    CDocContextSwitcher switcher(GetContext());
    const PdfLib::CFontAttributes record = FontClient().GetFontAttributes(GetHandle());
    CPDFFontAttributes attributes;
    attributes.Name = KV::CString(record.Name.c_str());
    attributes.Kind = FontKindFromTypeName(record.Type.c_str());
    attributes.RomanCharSet = record.CharSet == "Roman";
    attributes.Encoding = record.Encoding == "MacRomanEncoding" ? 0 : record.Encoding == "WinAnsiEncoding" ? 1 : 2;
    // Only the low nine bits are kept: 0x40020 comes out as 0x20.
    attributes.Flags = record.Flags & 0x1FFu;
    attributes.BBox = FixedToRationalConversion::FixedToRational(record.BBox);
    for (int i = 0; i < 11; ++i) {
        attributes.Metrics[i] = record.Metrics[i];
    }
    attributes.SecondKind = FontKindFromTypeName(record.DescendantType.c_str());
    attributes.BinaryValue = FlagsConverter::Convert(BinaryValues, record.Embedded);
    attributes.FirstString = KV::CString(record.FontFamily.c_str());
    attributes.SecondString = KV::CString(record.FontStretch.c_str());
    attributes.LastValue = record.FontWeight;
    return attributes;
}

void CPDFFontImpl::TranslateText(const CByteArray& codes, KV::CArray<CPDECharInfo>& chars)
{
    CDocContextSwitcher switcher(GetContext());
    if (translator == nullptr) {
        // The translator gets a plain pointer to this wrapper, so it must not outlive it; owning
        // it here ensures that.
        translator = std::make_unique<CPdfTextTranslator>(this);
    }
    translator->Translate(codes, chars);
}

// Widths are gathered in a local array and appended at the end, so an early return or an error
// leaves the caller's array as it was. Entries already in it stay.
void CPDFFontImpl::GetWidths(KV::CArray<CPDFCharWidth>& widths)
{
    CDocContextSwitcher switcher(GetContext());
    const CCosObj dictionary = FontClient().GetFontCosObject(GetHandle());
    if (FontClient().GetCosObjectType(dictionary) != PdfLib::COS_DICTIONARY) {
        CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
    }
    const CCosObj array = FontClient().GetDictValue(dictionary, "Widths");
    const CCosObj firstChar = FontClient().GetDictValue(dictionary, "FirstChar");
    // A font lacking either entry is no error: nothing is added.
    if (FontClient().GetCosObjectType(array) != PdfLib::COS_ARRAY
        || FontClient().GetCosObjectType(firstChar) != PdfLib::COS_INTEGER) {
        return;
    }
    const int first = FontClient().GetIntValue(firstChar);
    const int count = FontClient().GetArrayCount(array);
    KV::CArray<CPDFCharWidth> result;
    for (int i = 0; i < count; ++i) {
            const CCosObj item = FontClient().GetArrayItem(array, i);
            const int type = FontClient().GetCosObjectType(item);
            if (type != PdfLib::COS_INTEGER && type != PdfLib::COS_FIXED) {
                CheckLibraryError(PdfLib::PDFLIB_BAD_OBJECT);
            }
            CPDFCharWidth width;
            // The array starts at FirstChar: with 32 there, item 3 belongs to code 35.
            width.Code = first + i;
            // Rounds to the nearest whole number with halves going up: 277.5 gives 278.
            width.Width = static_cast<std::int32_t>(
                std::floor(FixedToRationalConversion::ToDouble(
                               FixedToRationalConversion::FixedToRational(FontClient().GetFixedValue(item)))
                    + 0.5));
            // Only a code that fits one byte is translated, since the cast would turn 300 into 44.
            // Other codes still get their width, without characters.
            if (width.Code >= 0 && width.Code <= 255) {
                CByteArray code;
                code.Add(static_cast<std::uint8_t>(width.Code));
                KV::CArray<CPDECharInfo> chars;
                try {
                    TranslateText(code, chars);
                } catch (const KV::CException&) {
                    // A font whose codes cannot be translated has no widths
                    // to offer.
                    return;
                }
                // One code may stand for several characters, as a ligature does; those after the
                // fourth are dropped.
                for (int u = 0; u < chars.Size() && u < 4; ++u) {
                    width.Unicode[u] = chars[u].Unicode;
                }
            }
            result.Add(width);
    }
    for (const CPDFCharWidth& width : result) {
        widths.Add(width);
    }
}

KV::CPtr<IPDFObject> CPDFFontImpl::GetCosObject() const
{
    CDocContextSwitcher switcher(GetContext());
    // The wrapper comes from the object cache under this font's context, not from a new object
    // made here.
    return CObjectCache::Get().GetObject(GetContext(), FontClient().GetFontCosObject(GetHandle()));
}

void RegisterPdfFontCreator()
{
    CObjectCache::SetFontCreator(&CreateFont);
}

} // namespace Import
