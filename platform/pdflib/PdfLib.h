#pragma once
// The PDF library the import reads through: documents, pages and their boxes
// and matrices, Cos objects, streams and name trees, over qpdf.
//
// Every value that crosses this interface is plain: handles are 32-bit numbers,
// Cos objects and name trees are pairs of 32-bit words (document, index),
// numbers are signed 16.16 fixed point, rectangles four and matrices six of
// them. Every operation answers an error code (TErrorCode) instead of throwing;
// nothing thrown inside qpdf leaves it. Results are written only when the
// answer is PDFLIB_OK.
//
// Two-call operations (GetDocumentInfo, TextStringToUnicode, GetDocumentId,
// TranslateGlyphIdsToUnicode, TranslateCodesToUnicode)
// take the size of the caller's buffer with the buffer: a first call without a
// buffer learns the size, and a buffer that is too short gets the size it needs
// and is not written at all.
//
// qpdf's headers are included only by the library's sources, so that this
// header stays cheap for its users. Not thread-safe: one thread calls the
// library.
#include <cstdint>
#include <memory>
#include <string>

namespace PdfLib {

using THandle = std::uint32_t;
// A PDF number, signed 16.16; reals beyond ±32767.99998 are clamped to it.
using TFixed = std::int32_t;

// A Cos object of an open document: the document's handle and the object's
// index in that document's table. One object has one index, so two Cos
// objects are the same object exactly when both words are equal. Index 0 of
// every document is the null object.
struct CCosObj {
    std::uint32_t Document = 0;
    std::uint32_t Index = 0;
};

// A name tree: the Cos object of its root dictionary (a null root is an empty
// tree).
struct CNameTree {
    std::uint32_t Document = 0;
    std::uint32_t Index = 0;
};

// What the library tells of a marked-content kid of a structure element:
// the Cos object of the page (First) or of the form XObject (Second, when
// HasSecond) whose content holds the marked content.
struct CMarkedContentRecord {
    bool HasSecond = false;
    CCosObj First;
    CCosObj Second;
};

// Kinds of the kids of a structure element.
enum TStructKidKind {
    STRUCT_KID_ELEMENT = 0,   // a structure element
    STRUCT_KID_CONTENT = 1,   // marked content on a page
    STRUCT_KID_OBJECT = 2,    // an object reference (an annotation, an XObject)
};

struct CFixedRect {
    TFixed x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// a, b, c, d, e, f: (x, y) maps to (a*x + c*y + e, b*x + d*y + f).
struct CFixedMatrix {
    TFixed a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

enum TErrorCode {
    PDFLIB_OK = 0,
    PDFLIB_CANNOT_INIT = 1,
    PDFLIB_UNKNOWN = 2,
    PDFLIB_FILE = 3,          // the file cannot be read
    PDFLIB_NOT_PDF = 4,       // no PDF structure found
    PDFLIB_DAMAGED = 5,       // damaged beyond repair
    PDFLIB_ENCRYPTED = 6,     // no password that opens it
    PDFLIB_NO_MEMORY = 7,
    PDFLIB_NOT_PERMITTED = 8, // an encryption or feature this library cannot handle
    PDFLIB_BAD_OBJECT = 10,   // an object of the wrong type
    PDFLIB_CALLBACK_FAILED = 11,
    PDFLIB_BAD_HANDLE = -1,   // a handle this library never gave or already took back
};

enum TCosType {
    COS_NULL = 0,
    COS_INTEGER = 1,
    COS_FIXED = 2,
    COS_BOOLEAN = 3,
    COS_NAME = 4,
    COS_STRING = 5,
    COS_DICTIONARY = 6,
    COS_ARRAY = 7,
    COS_STREAM = 8,
};

// Stream open modes of OpenCosStream.
enum TStreamMode {
    STREAM_RAW = 0,        // the bytes as stored, decrypted, filters not applied
    STREAM_UNFILTERED = 1, // the same as STREAM_RAW: qpdf keeps no encrypted form
    STREAM_FILTERED = 2,   // decoded through the stream's filters (not images' DCT)
};

// What the library tells of a font (GetFontAttributes), from its dictionary,
// its descriptor and, for a Type0 font, its descendant. Absent entries give
// empty names and zero numbers.
struct CFontAttributes {
    std::string Name;     // /BaseFont
    std::string Type;     // /Subtype ("Type1", "TrueType", "Type0", ...)
    std::string CharSet;  // "Roman" for a simple font whose flags say nonsymbolic, else ""
    std::string Encoding; // the /Encoding name, or the /BaseEncoding of its dictionary
    std::uint32_t Flags = 0;
    CFixedRect BBox;      // /FontBBox
    // MissingWidth, StemV, StemH, CapHeight, XHeight, Ascent, Descent,
    // Leading, MaxWidth, AvgWidth, ItalicAngle, rounded.
    std::int32_t Metrics[11] = {};
    std::string DescendantType; // a Type0 font's descendant subtype; else Type again
    std::int32_t Embedded = 0;  // 1 when a font program is embedded
    std::string FontFamily;     // the descriptor's /FontFamily
    std::string FontStretch;    // the descriptor's /FontStretch
    std::int32_t FontWeight = 0;
};

// The text state of a text run: spacing, scaling, size and rise as 16.16
// numbers (horizontal scaling in percent, 100 = 100 %), the rendering mode 0-7.
struct CTextState {
    TFixed CharSpacing = 0;
    TFixed WordSpacing = 0;
    std::int32_t RenderMode = 0;
    TFixed FontSize = 0;
    TFixed HorizontalScaling = 100 << 16;
    TFixed Rise = 0;
};

// Selectors of the text-run operations: what the index counts.
enum TTextSelector {
    TEXT_BY_CHAR = 0, // a character index of the text element
    TEXT_BY_RUN = 1,  // a run index
};

// Page content ----------------------------------------------------------------
//
// A content (of a page, of a form XObject, of a marked-content sequence) is a
// list of elements in drawing order. Element types (GetElementType):
enum TElementType {
    ELEMENT_TEXT = 1,      // a text object (BT ... ET), made by the text area
    ELEMENT_PATH = 2,      // a painted path
    ELEMENT_IMAGE = 3,     // an image XObject or an inline image
    ELEMENT_FORM = 4,      // a form XObject drawn by Do
    ELEMENT_PLACE = 10,    // a marked-content point (MP, DP)
    ELEMENT_CONTAINER = 11, // a marked-content sequence (BMC/BDC ... EMC)
    ELEMENT_SHADING = 15,  // a shading drawn by sh
};

// Path data (GetPathData): a sequence of 32-bit values, each operator code
// followed by its points as (x, y) pairs of 16.16 fixed numbers in the
// element's user space (the element matrix maps them onto the page).
enum TPathOpcode {
    PATH_MOVE_TO = 0,   // one point
    PATH_LINE_TO = 1,   // one point
    PATH_CURVE_TO = 2,  // three points (c)
    PATH_CURVE_V = 3,   // two points (v: the first control point is the current point)
    PATH_CURVE_Y = 4,   // two points (y: the last control point is the end point)
    PATH_RECT = 5,      // x, y, then width, height (re)
    PATH_CLOSE = 6,     // no points (h)
};

// Paint flags of a path (GetPathPaintOp); 0 paints nothing.
enum TPaintOp {
    PAINT_STROKE = 1,
    PAINT_FILL = 2,     // non-zero winding rule
    PAINT_EOFILL = 4,   // even-odd rule
};

// Image flags (CImageAttributes::Flags).
enum TImageFlag {
    IMAGE_MASK = 1,         // a stencil mask (/ImageMask true)
    IMAGE_INLINE = 2,       // an inline image (BI ... EI)
    IMAGE_INTERPOLATE = 4,  // /Interpolate true
    IMAGE_HAS_DECODE = 8,   // a /Decode array was given
    IMAGE_HAS_SMASK = 16,   // a soft mask (/SMask) or an explicit mask (/Mask stream)
};

// Colour-space families (GetColorSpaceFamily).
enum TColorFamily {
    FAMILY_DEVICE_CMYK = 0,
    FAMILY_DEVICE_GRAY = 1,
    FAMILY_DEVICE_N = 2,
    FAMILY_DEVICE_RGB = 3,
    FAMILY_CAL_GRAY = 4,
    FAMILY_CAL_RGB = 5,
    FAMILY_LAB = 6,
    FAMILY_ICC_BASED = 7,
    FAMILY_INDEXED = 8,
    FAMILY_PATTERN = 9,
    FAMILY_SEPARATION = 10,
    FAMILY_UNKNOWN = 11,
};

// A colour: its space (a colour-space handle) and up to four components.
struct CColorSpec {
    THandle Space = 0;
    TFixed Components[4] = {0, 0, 0, 0};
    std::int32_t Reserved[3] = {0, 0, 0};
};

// The graphics state of a path or a text run, as the page content left it
// when the element was drawn. Attribute1 is the line cap (J), Attribute2 the
// line join (j). At most 11 dash values are kept.
struct CGraphicsState {
    CColorSpec Fill;
    CColorSpec Stroke;
    TFixed LineWidth = 0x10000;
    TFixed DashPhase = 0;
    std::int32_t DashCount = 0;
    TFixed Dash[11] = {};
    std::int32_t Attribute1 = 0;
    std::int32_t Attribute2 = 0;
};

struct CImageAttributes {
    std::uint32_t Flags = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t BitsPerComponent = 0;
    // The /Decode array's first eight values (0 beyond its length).
    TFixed Decode[8] = {};
};

// Of a form's content: the form's /BBox and /Matrix (identity for the
// content of a page or a marked-content sequence, whose box is the union of
// its elements' boxes).
struct CContentAttributes {
    CFixedRect BBox;
    CFixedMatrix Matrix;
};

// The marked-content dictionary of a place or container: its Cos object
// (found false when the sequence has none) and whether it was written in the
// content stream itself rather than named in the /Properties resources.
struct CMarkedDictionary {
    CCosObj Object;
    bool Inline = false;
    bool Found = false;
};

// Colour management -------------------------------------------------------------

// Calibration records of the calibrated spaces, numbers as PDF gives them.
struct CCalGrayRecord {
    double Gamma = 1;
    double WhitePoint[3] = {};
    double BlackPoint[3] = {};
};
struct CCalRgbRecord {
    double Gamma[3] = {1, 1, 1};
    double Matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double WhitePoint[3] = {};
    double BlackPoint[3] = {};
};
struct CLabRecord {
    double WhitePoint[3] = {};
    double BlackPoint[3] = {};
    std::int32_t Range[4] = {-100, 100, -100, 100};
};

// Profile colour spaces (GetProfileColorSpace).
enum TProfileSpace {
    PROFILE_LAB = 0,
    PROFILE_RGB = 1,
    PROFILE_GRAY = 2,
    PROFILE_CMYK = 3,
    PROFILE_OTHER = 4,
};

// The byte vectors of TransformColor.
enum TTransformMode {
    TRANSFORM_GRAY = 0,  // one grey byte
    TRANSFORM_RGB = 1,   // R, G, B
    TRANSFORM_CMYK = 2,  // C, M, Y, K
    TRANSFORM_LAB = 3,   // L (0..255 for 0..100), a + 128, b + 128
    TRANSFORM_NONE = 4,  // no bytes
};

// The allocator the library's own buffers come from (the document's bytes,
// decoded stream data); qpdf's inner allocations do not go through it.
class IMemoryCallback {
public:
    virtual ~IMemoryCallback() = default;
    // A block of the size or null.
    virtual void* Alloc(std::size_t size) = 0;
    // The block moved to the new size, or null with the old block untouched.
    virtual void* Realloc(void* block, std::size_t size) = 0;
    virtual void Free(void* block) = 0;
    virtual std::uint32_t AvailableMemory() = 0;
};

// Asked by OpenDocument for the password of an encrypted file. The answer is
// two texts to try, UTF-8 first, then the ANSI form; the pointers must stay
// valid until OpenDocument returns. Leaving both null declines: the open ends
// with PDFLIB_ENCRYPTED. Must not throw.
class IPasswordCallback {
public:
    virtual ~IPasswordCallback() = default;
    virtual void GetPassword(int request, bool retry, const char* passwords[2]) = 0;
};

// What RenderPage draws (68 bytes). The output rectangle is in output pixels
// with its first y the larger (x0, y0 bottom left; x1, y1 top right), the
// page rectangle the same area in page space; the matrix maps page space to
// output pixels.
struct CRenderParams {
    float pageRect[4];
    float outputRect[4];
    float matrix[6];
    std::int32_t version; // 10
    // Bit 1 smooth lines and fills, 2 smooth text, 4 hinted text.
    std::int32_t options;
    // 0: 1 bit a pixel, the first in the high bit, 1 white; 1: 8-bit grey;
    // 2: 8-bit R, G, B; 3: 8-bit B, G, R and 0xFF. Rows top down, each padded
    // to a multiple of 4 bytes.
    std::int32_t colorModel;
};
static_assert(sizeof(CRenderParams) == 68, "the parameter block is 68 bytes");

// Called once per dictionary entry with the key (a name) and its value; an
// answer other than 0 stops the enumeration and becomes its answer.
using TEnumDictCallback = int (*)(CCosObj key, CCosObj value, void* record);

// The library. The client makes one per initialisation: Initialize, the
// operations, Terminate, then deletes it. Handles of a terminated library are
// never valid again (handles are unique for the life of the process).
//
// The library and qpdf, lcms2 and the libraries they pull in live in a module
// (velmora_pdflib.so, PdfLibModule.h) that LoadPdfLibrary loads on the first
// import, so the program starts without them: every operation is virtual, and
// the program calls them through the object the module made (CQpdfLibrary,
// PdfLibQpdf.h, inside the module).
class CPdfLibWrapper {
public:
    CPdfLibWrapper() = default;
    virtual ~CPdfLibWrapper() = default;
    CPdfLibWrapper(const CPdfLibWrapper&) = delete;
    CPdfLibWrapper& operator=(const CPdfLibWrapper&) = delete;

    // resourceFolders: null-terminated list (the CMap folder, the font folder;
    // either may be an empty text). memory: the allocator of the library's own
    // buffers, null for the C heap. Kept until Terminate.
    virtual int Initialize(const char* const* resourceFolders, IMemoryCallback* memory) = 0;
    // Closes every open document and frees everything.
    virtual void Terminate() = 0;
    // Whether the library asks to be unloaded when idle; this one never does.
    virtual bool ShouldTerminate() = 0;
    // The resource folder of the given place in the list given to Initialize
    // ("" when absent).
    virtual const char* GetResourceFolder(int index) const = 0;

    // Numbers and matrices.
    virtual int FixedToRatio(TFixed value, std::int64_t& numerator, std::int64_t& denominator) = 0;
    // The nearest fixed value, clamped; a zero denominator gives the clamp of
    // the numerator's sign (0 for 0/0).
    virtual TFixed RatioToFixed(std::int64_t numerator, std::int64_t denominator) = 0;
    // PDFLIB_BAD_OBJECT for a matrix that has no inverse.
    virtual int InvertMatrix(const CFixedMatrix& matrix, CFixedMatrix& inverse) = 0;
    // The bounding rectangle of the four mapped corners.
    virtual int TransformRect(const CFixedRect& rect, const CFixedMatrix& matrix, CFixedRect& result) = 0;

    // Documents and pages. OpenDocument reads the whole file; the scratch file
    // name is not needed by qpdf and is ignored.
    virtual int OpenDocument(
        const char* path, IPasswordCallback* callback, const char* scratchName, THandle& document) = 0;
    virtual int CloseDocument(THandle document) = 0;
    virtual int GetCosDocument(THandle document, THandle& cosDocument) = 0;
    virtual int GetPageCount(THandle document, int& count) = 0;
    // The bytes of the Info entry's text string (none for an absent entry or
    // one that is not a string). size in: the capacity of buffer (ignored
    // without a buffer); out: the bytes the entry has. No terminator written.
    virtual int GetDocumentInfo(THandle document, const char* key, char* buffer, int& size) = 0;
    // A PDF text string (UTF-16BE with its byte-order mark, else PDFDocEncoding)
    // as UTF-16 units; count in: the capacity; out: the units it has.
    virtual int TextStringToUnicode(const char* text, int length, char16_t* buffer, int& count) = 0;
    // One handle per page while it is acquired: a second AcquirePage of the
    // same page gives the same handle and one more acquisition to release.
    virtual int AcquirePage(THandle document, int index, THandle& page) = 0;
    virtual int ReleasePage(THandle page) = 0;
    virtual int GetPageCosObject(THandle page, CCosObj& object) = 0;
    // The media box; the crop box (the media box when absent or malformed);
    // the crop box as the area a rendering covers. Each normalised (x0 <= x1,
    // y0 <= y1).
    virtual int GetPageBox1(THandle page, CFixedRect& box) = 0;
    virtual int GetPageBox2(THandle page, CFixedRect& box) = 0;
    virtual int GetPageBox3(THandle page, CFixedRect& box) = 0;
    // Page space to the page as shown (after /Rotate, the crop box's corner at
    // the origin): y upwards; the alternate matrix has y downwards with the
    // origin at the top left.
    virtual int GetPageMatrix(THandle page, CFixedMatrix& matrix) = 0;
    virtual int GetPageMatrixAlt(THandle page, CFixedMatrix& matrix) = 0;
    // The page's content: one handle per page while it is held, held once by
    // each AcquirePageContent (ended by ReleasePageContent of the page) and by
    // each AcquireElement (ended by ReleaseElement).
    virtual int AcquirePageContent(THandle page, THandle& content) = 0;
    virtual int ReleasePageContent(THandle page) = 0;
    // One more hold on a content handle, and the end of one. Font handles
    // are taken too; they stay valid until their document closes.
    virtual int AcquireElement(THandle handle) = 0;
    virtual int ReleaseElement(THandle handle) = 0;
    // Page content. A content handle (AcquirePageContent, AcquireFormContent,
    // AcquireContainerContent) and every element handle are held: by the
    // acquiring call and by each AcquireElement, each hold ended by one
    // ReleaseElement. The content of a page or form is interpreted when it is
    // first acquired; a stream qpdf cannot decode gives PDFLIB_BAD_OBJECT and
    // no handle. When the last hold on anything interpreted from one stream
    // ends, all of its handles go.
    virtual int GetElementType(THandle element, int& type) = 0;
    // The element's box on the page (for a content's element, in the space of
    // the page the content is drawn on).
    virtual int GetElementBBox(THandle element, CFixedRect& box) = 0;
    // The current transformation matrix the element was drawn with; a form's
    // is its /Matrix concatenated with it.
    virtual int GetElementMatrix(THandle element, CFixedMatrix& matrix) = 0;
    virtual int GetElementGraphicsState(THandle path, CGraphicsState& state) = 0;
    virtual int GetContentElementCount(THandle content, int& count) = 0;
    virtual int GetContentElement(THandle content, int index, THandle& element) = 0;
    virtual int GetContentAttributes(THandle content, CContentAttributes& attributes) = 0;
    // Paths: the paint flags, and the data in 32-bit values (two-call: a null
    // buffer or one too short gets the count it needs and is not written).
    virtual int GetPathPaintOp(THandle path, int& paintOp) = 0;
    virtual int GetPathData(THandle path, std::int32_t* buffer, int& count) = 0;
    // Images.
    virtual int GetImageAttributes(THandle image, CImageAttributes& attributes) = 0;
    virtual int GetImageColorSpace(THandle image, THandle& colorSpace) = 0;
    // The image's mask (/SMask, else a /Mask stream) as an image element with
    // the image's matrix, held once by this call; PDFLIB_BAD_OBJECT without one.
    virtual int GetLinkedImage(THandle image, THandle& linked) = 0;
    // False for an inline image, which has no Cos object.
    virtual int IsImageCosObject(THandle image, bool& isObject) = 0;
    virtual int GetImageCosObject(THandle image, CCosObj& object) = 0;
    // Forms: the XObject, and its content (held once by this call). A form
    // that is already being drawn on its own path (it draws itself, directly
    // or through others) or lies 32 forms deep gives PDFLIB_BAD_OBJECT.
    virtual int GetFormCosObject(THandle form, CCosObj& object) = 0;
    virtual int AcquireFormContent(THandle form, THandle& content) = 0;
    // Marked content: the tag (without "/", valid while the element lives),
    // the dictionary, the content of a sequence (held once by this call).
    virtual int GetPlaceTag(THandle place, const char*& tag) = 0;
    virtual int GetPlaceDictionary(THandle place, CMarkedDictionary& dictionary) = 0;
    virtual int GetContainerTag(THandle container, const char*& tag) = 0;
    virtual int GetContainerDictionary(THandle container, CMarkedDictionary& dictionary) = 0;
    virtual int AcquireContainerContent(THandle container, THandle& content) = 0;
    // The structure element whose marked content the container is: the
    // container's /MCID looked up in the /ParentTree under the owner's (page
    // or form XObject) /StructParents. PDFLIB_BAD_OBJECT when it has none.
    virtual int GetContainerStructElement(THandle container, CCosObj owner, CCosObj& element) = 0;
    // Colour spaces of the page content: one handle per space object of a
    // document, valid while the document is open.
    virtual int GetColorSpaceFamily(THandle colorSpace, int& family) = 0;
    virtual int GetColorSpaceComponentCount(THandle colorSpace, int& count) = 0;
    // A name for the device spaces, else the space's array.
    virtual int GetColorSpaceCosObject(THandle colorSpace, CCosObj& object) = 0;
    // Holds on handles of this library's page-content objects, summed: 0 once
    // every acquisition has been released.
    virtual int GetHeldElementCount() const = 0;

    // Colour management over lcms2. Profiles and transforms are handles valid
    // until closed or released (or the library terminates). Transforms give
    // colours as 0x00BBGGRR.
    virtual int OpenColorProfile(const void* data, int size, THandle& profile) = 0;
    virtual int CreateCalGrayProfile(const CCalGrayRecord& record, THandle& profile) = 0;
    virtual int CreateCalRgbProfile(const CCalRgbRecord& record, THandle& profile) = 0;
    virtual int CreateLabProfile(const CLabRecord& record, THandle& profile) = 0;
    // sRGB, the destination of every transform.
    virtual int CreateOutputProfile(THandle& profile) = 0;
    virtual int GetProfileColorSpace(THandle profile, int& space) = 0;
    virtual int CloseProfile(THandle profile) = 0;
    // From a profile of Lab, RGB, grey or CMYK to an RGB profile, 8 bits each.
    virtual int CreateColorTransform(THandle source, THandle destination, THandle& transform) = 0;
    // The device CMYK conversion: R = 255(1 - C)(1 - K), G and B likewise from
    // M and Y, rounded; exact and the same on every machine.
    virtual int CreateDeviceCmykTransform(THandle& transform) = 0;
    virtual int TransformColor(THandle transform, const std::uint8_t* bytes, int mode, std::int32_t& color) = 0;
    virtual int ReleaseColorTransform(THandle transform) = 0;

    // The root's /Names entry of that name; an empty tree when absent.
    virtual int GetDocumentNameTree(THandle document, const char* treeName, CNameTree& tree) = 0;
    // The trailer's /ID element 0 or 1; size in: the capacity; out: its length.
    virtual int GetDocumentId(THandle document, int element, char* buffer, int& size) = 0;

    // Draws the page into the buffer. size in: the buffer's bytes; out: the
    // bytes the picture needs. Without a buffer, or with one too short, nothing
    // is written and only the size is answered. Pixels the page does not cover
    // are left as they are.
    virtual int RenderPage(THandle page, const CRenderParams& params, std::uint8_t* buffer, int& size) = 0;

    // Name trees.
    virtual int GetNameTreeOfDict(CCosObj dictionary, CNameTree& tree) = 0;
    virtual int LookupNameTree(CNameTree tree, const char* key, int keyLength, CCosObj& object, bool& found) = 0;

    // The structure tree. GetStructParentElement: the structure element of an
    // object with a /StructParent entry, through the /ParentTree of the
    // catalogue's /StructTreeRoot (PDFLIB_BAD_OBJECT when it leads nowhere).
    // Kids of an element are its /K entry: one kid, or an array of them.
    // A marked-content kid's page element is the container of its /MCID in
    // the content of its page (or of the form XObject of /Stm), not held: the
    // caller acquires it (0 when that content has no such sequence). The
    // content is interpreted for it, and stays until a hold on it ends or the
    // document closes.
    // The kids of the structure tree's root (the catalogue's /StructTreeRoot,
    // its /K as for an element): a null root, a file without a structure
    // tree, has none; each kid is a structure element (PDFLIB_BAD_OBJECT for
    // any other object).
    virtual int GetStructRootKidCount(CCosObj root, int& count) = 0;
    virtual int GetStructRootKid(CCosObj root, int index, CCosObj& kid) = 0;
    virtual int GetStructParentElement(CCosObj object, CCosObj& element) = 0;
    virtual int GetStructElementKidCount(CCosObj element, int& count) = 0;
    virtual int GetStructElementKid(CCosObj element, int index, CCosObj& kid, CMarkedContentRecord& record,
        THandle& pageElement, int& kind) = 0;
    virtual int GetStructElementDict(CCosObj element, CCosObj& dictionary) = 0;

    // Cos documents and objects.
    virtual int GetCosDocumentRoot(THandle cosDocument, CCosObj& object) = 0;
    virtual int GetCosDocumentInfo(THandle cosDocument, CCosObj& object) = 0;
    virtual int GetCosObjectType(CCosObj object, int& type) = 0;
    // 0 for a direct object.
    virtual int GetCosObjectNumber(CCosObj object, int& number) = 0;
    virtual int GetCosObjectGeneration(CCosObj object, int& generation) = 0;
    virtual int IsCosObjectIndirect(CCosObj object, bool& indirect) = 0;
    virtual int HashCosObject(CCosObj object, std::uint32_t& hash) = 0;
    virtual int CosObjectsEqual(CCosObj a, CCosObj b, bool& equal) = 0;
    virtual int EnumerateDictionary(CCosObj dictionary, TEnumDictCallback callback, void* record) = 0;
    virtual int GetBoolValue(CCosObj object, bool& value) = 0;
    // Integers beyond 32 bits are clamped.
    virtual int GetIntValue(CCosObj object, int& value) = 0;
    // An integer or real number.
    virtual int GetFixedValue(CCosObj object, TFixed& value) = 0;
    // Whether qpdf writes the string in hexadecimal form (it keeps no record of
    // the form the file used).
    virtual int IsHexString(CCosObj object, bool& hex) = 0;
    // The bytes stay valid while the document is open.
    virtual int GetStringBytes(CCosObj object, const char*& bytes, int& length) = 0;
    // The name without its "/"; valid while the document is open.
    virtual int GetNameText(CCosObj object, const char*& text) = 0;
    // Of a dictionary or a stream's dictionary; an absent key gives the null object.
    virtual int GetDictValue(CCosObj object, const char* key, CCosObj& value) = 0;
    virtual int GetArrayCount(CCosObj object, int& count) = 0;
    virtual int GetArrayItem(CCosObj object, int index, CCosObj& item) = 0;
    virtual int GetStreamDict(CCosObj object, CCosObj& dictionary) = 0;
    // The stream's /Length entry.
    virtual int GetStreamLength(CCosObj object, int& length) = 0;
    virtual int OpenCosStream(CCosObj object, int mode, THandle& stream) = 0;
    virtual int CloseStream(THandle stream) = 0;
    // read < count marks the end of the data.
    virtual int ReadStream(THandle stream, char* buffer, int count, int& read) = 0;

    // Fonts. A font handle stands for one font dictionary of an open
    // document: the same dictionary gives the same handle until the document
    // closes. PDFLIB_BAD_OBJECT for an object that is not a dictionary.
    virtual int GetFontFromCosObject(CCosObj dictionary, THandle& font) = 0;
    virtual int GetFontCosObject(THandle font, CCosObj& dictionary) = 0;
    // The /Subtype name; valid while the document is open.
    virtual int GetFontType(THandle font, const char*& type) = 0;
    // A Type0 font: its codes are one to four bytes through its CMap.
    virtual int IsFontMultiByte(THandle font, bool& multiByte) = 0;
    // A /FontFile, /FontFile2 or /FontFile3 in its descriptor (a Type0 font's:
    // in its descendant's).
    virtual int IsFontEmbedded(THandle font, bool& embedded) = 0;
    virtual int GetFontAttributes(THandle font, CFontAttributes& attributes) = 0;
    // The codes through the font's /ToUnicode CMap, as big-endian UTF-16:
    // codes are split by the CMap's code space ranges (without ranges: one
    // byte, two for a Type0 font); a code the CMap does not map gives nothing.
    // size in: the capacity of buffer in bytes; out: the bytes the text has
    // (0 without a ToUnicode map); a short buffer is not written.
    // PDFLIB_BAD_OBJECT for a damaged map or a /UseCMap chain that leads back
    // into itself or runs deeper than 16.
    virtual int TranslateGlyphIdsToUnicode(THandle font, const std::uint8_t* codes, int length, std::uint8_t* buffer,
        int& size) = 0;
    // A Type0 font's codes through its encoding CMap (Identity-H/V, or a
    // predefined CMap of the CMap folder) to CIDs, and the CIDs through the
    // collection's UCS2 CMap of that folder (Adobe-Japan1-UCS2 ...) to
    // big-endian UTF-16; the two-call rule of TranslateGlyphIdsToUnicode.
    // Nothing (size 0) for a simple font or a collection without a table.
    virtual int TranslateCodesToUnicode(THandle font, const std::uint8_t* codes, int length, std::uint8_t* buffer,
        int& size) = 0;

    // Text elements: the text of one BT ... ET, split into runs. A run is the
    // longest sequence of glyphs that share font, size, rendering mode,
    // scaling, rise and colours (character and word spacing may change
    // within a run), on one baseline, with no gap wider than one space
    // advance. Geometry is in the space of the content the text stands in
    // (the current transformation applied): a character's matrix is its
    // text rendering matrix (its origin in e, f), its box the glyph's advance
    // by the font's descent to ascent, mapped and bounded. Text handles stay
    // valid until their document closes; AcquireElement and ReleaseElement
    // take them without counting.
    virtual int GetTextRunCount(THandle text, int& count) = 0;
    virtual int GetTextRunBBox(THandle text, int selector, int index, CFixedRect& box) = 0;
    virtual int GetTextRunMatrix(THandle text, int selector, int index, CFixedMatrix& matrix) = 0;
    virtual int GetTextRunFont(THandle text, int run, THandle& font) = 0;
    virtual int GetTextRunTextState(THandle text, int run, CTextState& state) = 0;
    // The graphics state in force when the run was shown (its colours, not
    // those the text object ends with); black in DeviceGray for the text of
    // GetPageText, which is read without the rest of the content.
    virtual int GetTextRunGraphicsState(THandle text, int run, CGraphicsState& state) = 0;
    virtual int GetTextRunFirstChar(THandle text, int run, int& first) = 0;
    virtual int GetTextRunCharCount(THandle text, int run, int& count) = 0;
    // The code bytes of a character; size in: the capacity; out: the bytes
    // it has (a short buffer is not written).
    virtual int GetTextRunText(THandle text, int charIndex, std::uint8_t* buffer, int& size) = 0;
    // Whether the character stands a space's width or more after the glyph
    // before it in its run with no space character between: writers that
    // place words by spacing (ghostscript's Tc) leave the space out.
    virtual int HasSpaceBefore(THandle text, int charIndex, bool& space) = 0;
    // The text a marked-content sequence gives for the glyphs it holds
    // (/ActualText: cairo names a Devanagari cluster so): the sequence's
    // first glyph has the whole text as big-endian UTF-16, its other glyphs
    // an empty one; has is false for a glyph outside such a sequence. size as
    // for GetTextRunText.
    virtual int GetActualText(THandle text, int charIndex, std::uint8_t* buffer, int& size, bool& has) = 0;
    // The text elements of a page's own content stream, read on the first
    // call (a page without text has none).
    virtual int GetPageTextCount(THandle page, int& count) = 0;
    virtual int GetPageText(THandle page, int index, THandle& text) = 0;
    // The advance of a code of a font in 1/1000 of the text size (from
    // /Widths, /W and /DW, or the AFM file of a standard font).
    virtual int GetGlyphWidth(THandle font, const std::uint8_t* code, int length, std::int32_t& width) = 0;
};

// A library made by the module, loaded on the first call beside the program,
// else where the build made it, and kept for the rest of the process; null when
// the module cannot be loaded (standard error names the files tried and why).
std::unique_ptr<CPdfLibWrapper> LoadPdfLibrary();

} // namespace PdfLib
