#pragma once
// The enumerated values of the XML form description (XVM) as the fixed English
// names the format writes. Each table has a name function (code to name, for
// the writer) and, where the format is read, a parse function (name to code).
//
// Name functions: a code outside the table is an internal error (the model
// never holds one). Parse functions compare whole names exactly, case and all,
// except the page colour type, which is compared without regard to case. A
// name outside a table is bad input, never an internal error: most tables
// answer ERR_XML_UNKNOWN_VALUE with the name; the few with a documented
// fallback answer it instead:
//   mark shape 0 ("Square"), line style 0 ("Solid"), corner style 0
//   ("Normal"), page colour type 1 ("BlackWhite"); year size and date order
//   ERR_XML_UNKNOWN_DATE_FORMAT.
//
// The block type table (GetBlockTypeXmlName, Form/Block.h) and the text
// orientation table (GetTextOrientationXmlName, Shared/XMLTools.h) are shared
// with other descriptions and live beside them.
#include "kv/String.h"

const KV::CUnicodeString& GetCornerKindXmlName(int code);
int ParseCornerKindXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetCornerPositionXmlName(int code);
int ParseCornerPositionXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetBarcodeTypeXmlName(int code);
int ParseBarcodeTypeXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetMarkingTypeXmlName(int code);
int ParseMarkingTypeXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetDateOrderXmlName(int code);
int ParseDateOrderXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetMarkShapeXmlName(int code);
int ParseMarkShapeXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetLineStyleXmlName(int code);
int ParseLineStyleXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetCornerStyleXmlName(int code);
int ParseCornerStyleXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetIdentifierTypeXmlName(int code);
int ParseIdentifierTypeXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetIdentifierValueXmlName(int code);
int ParseIdentifierValueXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetIdentifierOrientationXmlName(int code);
int ParseIdentifierOrientationXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetPictureSizeModeXmlName(int code);
int ParsePictureSizeModeXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetPictureAlignmentXmlName(int code);
int ParsePictureAlignmentXmlName(const KV::CUnicodeString& name);
const KV::CUnicodeString& GetPageColorTypeXmlName(int code);
int ParsePageColorTypeXmlName(const KV::CUnicodeString& name);
// Written only: the reader takes the orientation from the page size.
const KV::CUnicodeString& GetPageOrientationXmlName(int code);
// 0 "Top", 8 "Bottom", 24 "BaseLine".
const KV::CUnicodeString& GetVerticalAlignmentXmlName(int code);
int ParseVerticalAlignmentXmlName(const KV::CUnicodeString& name);
// 0 "LeftJustified", 2 "RightJustified", 4 "Justified", 6 "Centered".
const KV::CUnicodeString& GetHorizontalAlignmentXmlName(int code);
int ParseHorizontalAlignmentXmlName(const KV::CUnicodeString& name);
// false (two-digit year) "2", true "4".
const KV::CUnicodeString& GetYearSizeXmlName(bool fourDigits);
bool ParseYearSizeXmlName(const KV::CUnicodeString& name);
// false "WholePage", true "InsideMargins".
const KV::CUnicodeString& GetBackgroundSizeXmlName(bool insideMargins);
bool ParseBackgroundSizeXmlName(const KV::CUnicodeString& name);
