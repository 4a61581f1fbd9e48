#pragma once
// Colours of the page as 24-bit RGB: a colour space plus up to four
// components becomes 0x00BBGGRR, or -1 when it cannot be converted.
//
// Device RGB and grey convert by formula; device CMYK by the library's
// formula transform (cached under the key -1); CalGray, CalRGB, Lab and
// ICCBased through colour transforms to the document's output profile,
// cached in the current document context under the object number of the
// parameter dictionary or profile stream; Separation through its tint
// transform into its alternate space. DeviceN, Indexed, Pattern and unknown
// spaces give -1.
#include "Import/PdfObjects.h"
#include "Import/PdfLibClient.h"

namespace Import {

// The library's colour (space handle and four 16.16 components) as a colour
// value with its RGB colour.
CPDEColorValue ColorValueFromColorSpec(const CColorSpec& colorSpec);

// The colour of value in the space (the space's Cos object: a name or an
// array), or -1. Checked errors inside end in -1; a family above 11 is
// ERR_IMAGE_PDF_INVALID_PDF_FILE, raised before.
std::int32_t ConvertColorToRgb(IPDFObject* colorSpace, const CPDEColorValue& value);

// Reads the numbers of dictionary[key] into target: -1 when the key is
// missing or not an array; ERR_IMAGE_PDF_INVALID_PDF_FILE when target already
// has a length that differs, or an item is not a number.
int ReadNumberArray(const IPDFDictObject* dictionary, const char* key, KV::CArray<KV::rational>& target);

// A component in 0..1 as a byte: x × 255 rounded half up, clamped to 0..255.
int ColorByte(const KV::rational& x);
// Lab components as the bytes of the library's Lab transform: L × 255 / 100,
// a + 128, b + 128, each rounded half up and clamped.
void LabBytes(const KV::rational& l, const KV::rational& a, const KV::rational& b, std::uint8_t bytes[3]);

// The colour management of documents (their output profile, closing it, and
// releasing their transforms), registered with the document class.
void RegisterColorManagement();

} // namespace Import
