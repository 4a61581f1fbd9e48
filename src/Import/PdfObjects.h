#pragma once
// The object model through which the import reads a PDF file: Cos objects
// (dictionaries, arrays, names, numbers, strings, streams), streams and name
// trees, structure elements, and the page-content objects (elements,
// contents, fonts, text runs) that the page-content layer implements.
//
// Every object is reference counted and obtained from the object cache
// (ObjectCache.h), so that one library object has at most one live wrapper.
// Each keeps the document context it came from and makes it current around
// its library calls, so that errors name that document.
#include "Import/FixedPoint.h"
#include "Shared/BlockFormatInfo.h"
#include "kv/Array.h"
#include "kv/Map.h"
#include "kv/Object.h"
#include "kv/Rational.h"
#include "kv/String.h"

#include <cstdint>

namespace Import {

using CByteArray = KV::CArray<std::uint8_t>;

// A read-only list of interfaces. GetAt lends the item (no reference added)
// and checks no index: callers keep 0 <= index < GetCount().
template <class T>
class IArray : public virtual KV::IObject {
public:
    virtual int GetCount() const = 0;
    virtual T* GetAt(int index) const = 0;
};

// The list of its owner, who appends to it; each item holds one reference.
template <class T>
class CArrayImpl : public IArray<T> {
public:
    int GetCount() const override { return items.Size(); }
    T* GetAt(int index) const override { return items[index].Ptr(); }
    void Add(T* item) { items.Add(KV::CPtr<T>(item)); }

private:
    KV::CArray<KV::CPtr<T>> items;
};

// Cos object type codes.
enum TCosObjectType {
    CosNull = 0,
    CosInteger = 1,
    CosFixed = 2,
    CosBoolean = 3,
    CosName = 4,
    CosString = 5,
    CosDictionary = 6,
    CosArray = 7,
    CosStream = 8,
};

class IPDFObject : public virtual KV::IObject {
public:
    virtual int GetType() const = 0;
    // 0 for a direct object.
    virtual int GetObjNum() const = 0;
    virtual int GetGeneration() const = 0;
    virtual bool IsIndirect() const = 0;
};

class IPDFNullObject : public IPDFObject {
};

class IPDFIntObject : public IPDFObject {
public:
    virtual int GetValue() const = 0;
};

class IPDFFixedObject : public IPDFObject {
public:
    virtual void GetValue(rational64& value) const = 0;
};

class IPDFBoolObject : public IPDFObject {
public:
    virtual bool GetValue() const = 0;
};

class IPDFNameObject : public IPDFObject {
public:
    // Without the "/".
    virtual KV::CString GetName() const = 0;
};

class IPDFStringObject : public IPDFObject {
public:
    virtual bool IsHex() const = 0;
    // The string as PDF text: UTF-16BE after its byte-order mark, else
    // PDFDocEncoding.
    virtual KV::CUnicodeString GetText() const = 0;
    // The raw bytes; an empty string leaves bytes as they were.
    virtual void GetBytes(CByteArray& bytes) const = 0;
};

class IPDFSElement;
class IPDFNameTree;
class IPDFStream;
class IPDFDictObject;

class IPDFDictObject : public IPDFObject {
public:
    // The value of the key (without "/"); an absent key gives a null object.
    virtual KV::CPtr<IPDFObject> Get(const char* key) const = 0;
    // The structure element of the dictionary's /StructParent, null without one.
    virtual KV::CPtr<IPDFSElement> GetStructElement() const = 0;
    virtual void GetNameTree(KV::CPtr<IPDFNameTree>& tree) const = 0;
    // Adds every entry, replacing an entry of the same key already there; the
    // map is not emptied first, and is left as it was when reading fails.
    virtual void GetEntries(KV::CMap<KV::CString, KV::CPtr<IPDFObject>>& entries) const = 0;
};

class IPDFArrayObject : public IPDFObject {
public:
    virtual int GetCount() const = 0;
    virtual KV::CPtr<IPDFObject> GetAt(int index) const = 0;
    // Four numbers as (min x, min y, max x, max y); false (rect untouched)
    // for another count or an item that is not a number.
    virtual bool GetRect(CRationalRect& rect) const = 0;
    // Six numbers in order; false for another count or at the first item that
    // is not a number (the items before it are written).
    virtual bool GetMatrix(CRationalMatrix& matrix) const = 0;
};

// Open flags of OpenStream: 0 and 1 the stored bytes, 2 decoded.
class IPDFStreamObject : public IPDFObject {
public:
    virtual KV::CPtr<IPDFDictObject> GetDict() const = 0;
    virtual int GetLength() const = 0;
    virtual KV::CPtr<IPDFStream> OpenStream(int flags) const = 0;
};

// The bytes of a stream, read from the start.
class IPDFStream : public virtual KV::IObject {
public:
    // Bytes read; fewer than size at the end.
    virtual int Read(void* buffer, int size) = 0;
    // Appends everything that is left to bytes; returns the count appended.
    virtual int ReadAll(CByteArray& bytes) = 0;
};

class IPDFNameTree : public virtual KV::IObject {
public:
    // The value of the key, null when the tree lacks it.
    virtual KV::CPtr<IPDFObject> Lookup(const KV::CString& key) const = 0;
};

// Page-content objects. The page-content layer implements them and registers
// their creation with the object cache; this layer only hands them out.

// A point of page or user space.
struct CRationalPoint {
    rational64 x, y;
    bool operator==(const CRationalPoint&) const = default;
};

// Element kinds (IPDEElement::GetKind).
enum TPDEElementKind {
    PDEImageKind = 0,
    PDEShadingKind = 1,
    PDETextKind = 2,
    PDEPathKind = 3,
    PDEFormKind = 4,
    PDEPlaceKind = 5,
    PDEContainerKind = 6,
};

// Colour-space families, as the library reports them.
enum ColorFamily {
    ColorFamilyDeviceCMYK = 0,
    ColorFamilyDeviceGray = 1,
    ColorFamilyDeviceN = 2,
    ColorFamilyDeviceRGB = 3,
    ColorFamilyCalGray = 4,
    ColorFamilyCalRGB = 5,
    ColorFamilyLab = 6,
    ColorFamilyICCBased = 7,
    ColorFamilyIndexed = 8,
    ColorFamilyPattern = 9,
    ColorFamilySeparation = 10,
    ColorFamilyUnknown = 11,
};

// A colour of the page: its family, up to four components (the first
// ComponentCount meaningful) and the colour as 0x00BBGGRR, or -1 when it
// could not be converted.
struct CPDEColorValue {
    int Family = ColorFamilyUnknown;
    int ComponentCount = 1;
    KV::rational Components[4];
    std::int32_t Color = 0;
    bool operator==(const CPDEColorValue&) const = default;
};

// A dash pattern: the first Count (0 to MaxValues) values are meaningful.
struct CPDEDash {
    static constexpr int MaxValues = 11;
    KV::rational Phase;
    int Count = 0;
    KV::rational Values[MaxValues];
    bool operator==(const CPDEDash&) const = default;
};

// The part of a graphics state the import uses (GraphicsStateImpl.h).
class IPDEGraphicsState : public virtual KV::IObject {
public:
    virtual CPDEColorValue GetStrokeColor() const = 0;
    virtual void SetStrokeColor(const CPDEColorValue& color) = 0;
    virtual CPDEColorValue GetFillColor() const = 0;
    virtual void SetFillColor(const CPDEColorValue& color) = 0;
    virtual KV::rational GetLineWidth() const = 0;
    virtual void SetLineWidth(const KV::rational& width) = 0;
    virtual CPDEDash GetDash() const = 0;
    virtual void SetDash(const CPDEDash& dash) = 0;
    // The library's two integer attributes (line cap and line join).
    virtual int GetIntAttribute1() const = 0;
    virtual void SetIntAttribute1(int value) = 0;
    virtual int GetIntAttribute2() const = 0;
    virtual void SetIntAttribute2(int value) = 0;
};

// Every page element. Boxes and matrices are in the space of the page the
// content is drawn on.
class IPDEElement : public virtual KV::IObject {
public:
    virtual int GetKind() const = 0;
    virtual CRationalRect GetBBox() const = 0;
    virtual CRationalMatrix GetMatrix() const = 0;
};

// Image attributes: Flags keeps bits 0 to 6 of the library's image flags
// (1 stencil mask, 2 inline, 4 interpolate, 8 decode given, 16 with a mask).
struct CPDEImageAttributes {
    unsigned Flags = 0;
    int Width = 0;
    int Height = 0;
    int BitsPerComponent = 0;
    rational64 Decode[8];
};

class IPDEImage : public IPDEElement {
public:
    virtual CPDEImageAttributes GetAttributes() const = 0;
    virtual int GetColorSpaceFamily() const = 0;
    virtual int GetComponentCount() const = 0;
    // The image's mask image; ERR_EN_BAD_PDF_OBJECT when it has none.
    virtual KV::CPtr<IPDEImage> GetLinkedImage() const = 0;
    // The image XObject; null for an inline image.
    virtual KV::CPtr<IPDFObject> GetCosObject() const = 0;
    // Pixels per inch as drawn on the page (the larger axis).
    virtual rational64 GetResolution() const = 0;
};

class IPDEShading : public IPDEElement {
};

// Path segment kinds: 0 move-to, 1 line-to, 2 curve-to (three points),
// 3 curve-to from the current point (two), 4 curve-to ending at its last
// control point (two), 5 rectangle (two corners), 6 close-path (none).
// Unused points are (0, 0).
struct CPDEPathSegment {
    int Kind = 0;
    CRationalPoint Point1, Point2, Point3;
    bool operator==(const CPDEPathSegment&) const = default;
};

// Paint flags of a path: 1 stroke, 2 non-zero fill, 4 even-odd fill.
class IPDEPath : public IPDEElement {
public:
    virtual int GetPaintOp() const = 0;
    virtual KV::CPtr<IPDEGraphicsState> GetGraphicsState() const = 0;
    // Appends the segments to segments; with transform, every point is mapped
    // by the element's matrix. ERR_IMAGE_PDF_UNKNOWN_ERROR for damaged data.
    virtual void GetSegments(KV::CArray<CPDEPathSegment>& segments, bool transform) const = 0;
};

class IPDEContent;

// A form XObject drawn on the page. Its element box and matrix are where it
// is drawn; GetFormBBox and GetFormMatrix are the XObject's own /BBox and
// /Matrix.
class IPDEForm : public IPDEElement {
public:
    virtual CRationalRect GetFormBBox() const = 0;
    virtual CRationalMatrix GetFormMatrix() const = 0;
    virtual KV::CPtr<IPDFObject> GetCosObject() const = 0;
    // Its elements, with the form's matrix concatenated. A form drawn inside
    // itself (or 32 forms deep) is ERR_EN_BAD_PDF_OBJECT.
    virtual KV::CPtr<IPDEContent> GetContent() const = 0;
};

// A marked-content point (MP, DP).
class IPDEPlace : public IPDEElement {
public:
    // Null without a dictionary.
    virtual KV::CPtr<IPDFDictObject> GetDictionary() const = 0;
    virtual KV::CString GetTag() const = 0;
};

class IPDFSElement;

// A marked-content sequence (BMC/BDC ... EMC) and what it holds.
class IPDEContainer : public IPDEElement {
public:
    virtual KV::CPtr<IPDFDictObject> GetDictionary() const = 0;
    virtual KV::CString GetTag() const = 0;
    // The structure element whose content this is (by its /MCID);
    // ERR_EN_BAD_PDF_OBJECT when there is none.
    virtual KV::CPtr<IPDFSElement> GetStructElement() const = 0;
    virtual KV::CPtr<IPDEContent> GetContent() const = 0;
};

// Resolution (pixels per inch) and flags (1: only images; 2: text) of a
// content, forms and sequences included.
struct CPDEContentSummary {
    rational64 Resolution;
    int Flags = 0;
};

class IPDEContent : public IArray<IPDEElement> {
public:
    virtual CPDEContentSummary GetSummary() = 0;
};

// One character of a text run: its code bytes (byte 0 lowest, -1 for none or
// more than four), one UTF-16 unit of its text, its origin and box on the
// page. Flags: bit 0 the code gave two or more records, bit 1 no Unicode
// value was known (U+FFFD), bit 2 the box had zero width and was widened,
// bit 3 the record continues the glyph of the record before (a glyph whose
// font names it by more than one unit: lam-alef by its two letters, a
// letter with its marks, a ligature's later letters; not an actual text).
struct CPDECharInfo {
    std::int32_t Code = -1;
    std::uint16_t Unicode = 0;
    std::uint16_t Reserved = 0; // 0xFFFF in the record of an untranslatable character
    std::uint32_t Flags = 0;
    rational64 OriginX, OriginY;
    CRationalRect Box;
};
// The flag (bit 3) of a record that continues the glyph of the one before.
constexpr std::uint32_t CharContinuesGlyph = 8;

// Font kinds of IPDFFont::GetKind: 0 CIDFontType0, 1 CIDFontType2, 2 Type0,
// 3 Type1, 4 Type3, 5 MMType1, 6 TrueType, 7 any other.
enum TPDFFontKind {
    FK_CIDFontType0 = 0,
    FK_CIDFontType2 = 1,
    FK_Type0 = 2,
    FK_Type1 = 3,
    FK_Type3 = 4,
    FK_MMType1 = 5,
    FK_TrueType = 6,
    FK_Other = 7,
};

// What the library tells of a font, in the program's terms.
struct CPDFFontAttributes {
    KV::CString Name;
    std::int32_t Kind = FK_Other;
    bool RomanCharSet = false;
    std::int32_t Encoding = 2; // 0 MacRomanEncoding, 1 WinAnsiEncoding, 2 any other
    std::uint32_t Flags = 0;   // the descriptor's flags 1 to 0x100
    CRationalRect BBox;
    std::int32_t Metrics[11] = {};
    std::int32_t SecondKind = FK_Other;
    std::int32_t BinaryValue = 0;
    KV::CString FirstString, SecondString;
    std::int32_t LastValue = 0;
};

// One glyph width of a simple font: its code, the code's text (0 where
// unused) and its width in glyph space units.
struct CPDFCharWidth {
    std::int32_t Code = 0;
    char16_t Unicode[4] = {0, 0, 0, 0};
    std::int32_t Width = 0;
};

class IPDFFont : public virtual KV::IObject {
public:
    virtual int GetKind() const = 0;
    // The library translates its codes (Type0).
    virtual bool IsMultiByte() const = 0;
    virtual bool IsEmbedded() const = 0;
    // A /ToUnicode entry that is present and not null.
    virtual bool HasToUnicode() const = 0;
    virtual CPDFFontAttributes GetAttributes() const = 0;
    // Appends one record per UTF-16 unit of the codes' text (code -1, zero
    // geometry).
    virtual void TranslateText(const CByteArray& codes, KV::CArray<CPDECharInfo>& chars) = 0;
    // From /FirstChar and /Widths; empty when either is missing or a
    // translation fails.
    virtual void GetWidths(KV::CArray<CPDFCharWidth>& widths) = 0;
    virtual KV::CPtr<IPDFObject> GetCosObject() const = 0;
};

// The text state of a run.
struct CPDETextState {
    std::int32_t RenderMode = 0; // 0 to 7
    rational64 CharSpacing, WordSpacing, FontSize, HorizontalScaling, Rise;
};

// A stretch of text shown with one font, one text state and one graphics
// state. Attribute bit 0: the run's box had zero width and was widened.
class IPDETextRun : public KVExt::IBinaryAttributes {
public:
    virtual CRationalRect GetBBox() const = 0;
    virtual KV::CPtr<IPDFFont> GetFont() = 0;
    virtual CPDETextState GetTextState() const = 0;
    virtual CRationalMatrix GetMatrix() const = 0;
    // The graphics state the text object was shown with.
    virtual KV::CPtr<IPDEGraphicsState> GetGraphicsState() const = 0;
    virtual int GetCharCount() = 0;
    // Copies record index; the caller keeps index below GetCharCount.
    virtual void GetChar(int index, CPDECharInfo& info) = 0;
};

// A text object: its runs.
class IPDEText : public IPDEElement, public IArray<IPDETextRun> {
};

// A structure element with its whole subtree, read when it is first asked for.
class IPDFSElement : public virtual KV::IObject {
public:
    virtual IArray<IPDFSElement>* GetChildren() const = 0;
    virtual IArray<IPDFObject>* GetObjects() const = 0;
    // An entry is null where the page element is not imported.
    virtual IArray<IPDEElement>* GetContentElements() const = 0;
    virtual KV::CPtr<IPDFDictObject> GetDict() const = 0;
};

// The two conveniences of callers: the value of a key or an item.
inline KV::CPtr<IPDFObject> GetValue(const IPDFDictObject* dictionary, const char* key)
{
    return dictionary->Get(key);
}
inline KV::CPtr<IPDFObject> GetValue(const IPDFArrayObject* array, int index)
{
    return array->GetAt(index);
}

} // namespace Import
