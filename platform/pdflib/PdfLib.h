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
// qpdf's headers are included only by PdfLib.cpp, so that this header stays
// cheap for its users. Not thread-safe: one thread calls the library.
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

// Called once per dictionary entry with the key (a name) and its value; an
// answer other than 0 stops the enumeration and becomes its answer.
using TEnumDictCallback = int (*)(CCosObj key, CCosObj value, void* record);

// The library. The client makes one per initialisation: Initialize, the
// operations, Terminate, then deletes it. Handles of a terminated library are
// never valid again (handles are unique for the life of the process).
class CPdfLibWrapper {
public:
    CPdfLibWrapper();
    virtual ~CPdfLibWrapper();
    CPdfLibWrapper(const CPdfLibWrapper&) = delete;
    CPdfLibWrapper& operator=(const CPdfLibWrapper&) = delete;

    // resourceFolders: null-terminated list (the CMap folder, the font folder;
    // either may be an empty text). memory: the allocator of the library's own
    // buffers, null for the C heap. Kept until Terminate.
    virtual int Initialize(const char* const* resourceFolders, IMemoryCallback* memory);
    // Closes every open document and frees everything.
    virtual void Terminate();
    // Whether the library asks to be unloaded when idle; this one never does.
    virtual bool ShouldTerminate();
    // The resource folder of the given place in the list given to Initialize
    // ("" when absent).
    const char* GetResourceFolder(int index) const;

    // Numbers and matrices.
    int FixedToRatio(TFixed value, std::int64_t& numerator, std::int64_t& denominator);
    // The nearest fixed value, clamped; a zero denominator gives the clamp of
    // the numerator's sign (0 for 0/0).
    TFixed RatioToFixed(std::int64_t numerator, std::int64_t denominator);
    // PDFLIB_BAD_OBJECT for a matrix that has no inverse.
    int InvertMatrix(const CFixedMatrix& matrix, CFixedMatrix& inverse);
    // The bounding rectangle of the four mapped corners.
    int TransformRect(const CFixedRect& rect, const CFixedMatrix& matrix, CFixedRect& result);

    // Documents and pages. OpenDocument reads the whole file; the scratch file
    // name is not needed by qpdf and is ignored.
    int OpenDocument(const char* path, IPasswordCallback* callback, const char* scratchName, THandle& document);
    int CloseDocument(THandle document);
    int GetCosDocument(THandle document, THandle& cosDocument);
    int GetPageCount(THandle document, int& count);
    // The bytes of the Info entry's text string (none for an absent entry or
    // one that is not a string). size in: the capacity of buffer (ignored
    // without a buffer); out: the bytes the entry has. No terminator written.
    int GetDocumentInfo(THandle document, const char* key, char* buffer, int& size);
    // A PDF text string (UTF-16BE with its byte-order mark, else PDFDocEncoding)
    // as UTF-16 units; count in: the capacity; out: the units it has.
    int TextStringToUnicode(const char* text, int length, char16_t* buffer, int& count);
    // One handle per page while it is acquired: a second AcquirePage of the
    // same page gives the same handle and one more acquisition to release.
    int AcquirePage(THandle document, int index, THandle& page);
    int ReleasePage(THandle page);
    int GetPageCosObject(THandle page, CCosObj& object);
    // The media box; the crop box (the media box when absent or malformed);
    // the crop box as the area a rendering covers. Each normalised (x0 <= x1,
    // y0 <= y1).
    int GetPageBox1(THandle page, CFixedRect& box);
    int GetPageBox2(THandle page, CFixedRect& box);
    int GetPageBox3(THandle page, CFixedRect& box);
    // Page space to the page as shown (after /Rotate, the crop box's corner at
    // the origin): y upwards; the alternate matrix has y downwards with the
    // origin at the top left.
    int GetPageMatrix(THandle page, CFixedMatrix& matrix);
    int GetPageMatrixAlt(THandle page, CFixedMatrix& matrix);
    // The page's content: one handle per page while it is held, held once by
    // each AcquirePageContent (ended by ReleasePageContent of the page) and by
    // each AcquireElement (ended by ReleaseElement).
    int AcquirePageContent(THandle page, THandle& content);
    int ReleasePageContent(THandle page);
    // One more hold on a content handle, and the end of one. Font handles
    // are taken too; they stay valid until their document closes.
    int AcquireElement(THandle handle);
    int ReleaseElement(THandle handle);
    // The root's /Names entry of that name; an empty tree when absent.
    int GetDocumentNameTree(THandle document, const char* treeName, CNameTree& tree);
    // The trailer's /ID element 0 or 1; size in: the capacity; out: its length.
    int GetDocumentId(THandle document, int element, char* buffer, int& size);

    // Name trees.
    int GetNameTreeOfDict(CCosObj dictionary, CNameTree& tree);
    int LookupNameTree(CNameTree tree, const char* key, int keyLength, CCosObj& object, bool& found);

    // The structure tree. GetStructParentElement: the structure element of an
    // object with a /StructParent entry, through the /ParentTree of the
    // catalogue's /StructTreeRoot (PDFLIB_BAD_OBJECT when it leads nowhere).
    // Kids of an element are its /K entry: one kid, or an array of them.
    // A marked-content kid has no page-element handle (0): page content is not
    // split into elements by this library.
    int GetStructParentElement(CCosObj object, CCosObj& element);
    int GetStructElementKidCount(CCosObj element, int& count);
    int GetStructElementKid(CCosObj element, int index, CCosObj& kid, CMarkedContentRecord& record,
        THandle& pageElement, int& kind);
    int GetStructElementDict(CCosObj element, CCosObj& dictionary);

    // Cos documents and objects.
    int GetCosDocumentRoot(THandle cosDocument, CCosObj& object);
    int GetCosDocumentInfo(THandle cosDocument, CCosObj& object);
    int GetCosObjectType(CCosObj object, int& type);
    // 0 for a direct object.
    int GetCosObjectNumber(CCosObj object, int& number);
    int GetCosObjectGeneration(CCosObj object, int& generation);
    int IsCosObjectIndirect(CCosObj object, bool& indirect);
    int HashCosObject(CCosObj object, std::uint32_t& hash);
    int CosObjectsEqual(CCosObj a, CCosObj b, bool& equal);
    int EnumerateDictionary(CCosObj dictionary, TEnumDictCallback callback, void* record);
    int GetBoolValue(CCosObj object, bool& value);
    // Integers beyond 32 bits are clamped.
    int GetIntValue(CCosObj object, int& value);
    // An integer or real number.
    int GetFixedValue(CCosObj object, TFixed& value);
    // Whether qpdf writes the string in hexadecimal form (it keeps no record of
    // the form the file used).
    int IsHexString(CCosObj object, bool& hex);
    // The bytes stay valid while the document is open.
    int GetStringBytes(CCosObj object, const char*& bytes, int& length);
    // The name without its "/"; valid while the document is open.
    int GetNameText(CCosObj object, const char*& text);
    // Of a dictionary or a stream's dictionary; an absent key gives the null object.
    int GetDictValue(CCosObj object, const char* key, CCosObj& value);
    int GetArrayCount(CCosObj object, int& count);
    int GetArrayItem(CCosObj object, int index, CCosObj& item);
    int GetStreamDict(CCosObj object, CCosObj& dictionary);
    // The stream's /Length entry.
    int GetStreamLength(CCosObj object, int& length);
    int OpenCosStream(CCosObj object, int mode, THandle& stream);
    int CloseStream(THandle stream);
    // read < count marks the end of the data.
    int ReadStream(THandle stream, char* buffer, int count, int& read);

    // Fonts. A font handle stands for one font dictionary of an open
    // document: the same dictionary gives the same handle until the document
    // closes. PDFLIB_BAD_OBJECT for an object that is not a dictionary.
    int GetFontFromCosObject(CCosObj dictionary, THandle& font);
    int GetFontCosObject(THandle font, CCosObj& dictionary);
    // The /Subtype name; valid while the document is open.
    int GetFontType(THandle font, const char*& type);
    // A Type0 font: its codes are one to four bytes through its CMap.
    int IsFontMultiByte(THandle font, bool& multiByte);
    // A /FontFile, /FontFile2 or /FontFile3 in its descriptor (a Type0 font's:
    // in its descendant's).
    int IsFontEmbedded(THandle font, bool& embedded);
    int GetFontAttributes(THandle font, CFontAttributes& attributes);
    // The codes through the font's /ToUnicode CMap, as big-endian UTF-16:
    // codes are split by the CMap's code space ranges (without ranges: one
    // byte, two for a Type0 font); a code the CMap does not map gives nothing.
    // size in: the capacity of buffer in bytes; out: the bytes the text has
    // (0 without a ToUnicode map); a short buffer is not written.
    // PDFLIB_BAD_OBJECT for a damaged map or a /UseCMap chain that leads back
    // into itself or runs deeper than 16.
    int TranslateGlyphIdsToUnicode(THandle font, const std::uint8_t* codes, int length, std::uint8_t* buffer,
        int& size);
    // A Type0 font's codes through its encoding CMap (Identity-H/V, or a
    // predefined CMap of the CMap folder) to CIDs, and the CIDs through the
    // collection's UCS2 CMap of that folder (Adobe-Japan1-UCS2 ...) to
    // big-endian UTF-16; the two-call rule of TranslateGlyphIdsToUnicode.
    // Nothing (size 0) for a simple font or a collection without a table.
    int TranslateCodesToUnicode(THandle font, const std::uint8_t* codes, int length, std::uint8_t* buffer,
        int& size);

    // Text elements: the text of one BT ... ET, split into runs. A run is the
    // longest sequence of glyphs that share font, size, text state and
    // graphics state, on one baseline, with no gap wider than one space
    // advance. Geometry is in the space of the content the text stands in
    // (the current transformation applied): a character's matrix is its
    // text rendering matrix (its origin in e, f), its box the glyph's advance
    // by the font's descent to ascent, mapped and bounded. Text handles stay
    // valid until their document closes; AcquireElement and ReleaseElement
    // take them without counting.
    int GetTextRunCount(THandle text, int& count);
    int GetTextRunBBox(THandle text, int selector, int index, CFixedRect& box);
    int GetTextRunMatrix(THandle text, int selector, int index, CFixedMatrix& matrix);
    int GetTextRunFont(THandle text, int run, THandle& font);
    int GetTextRunTextState(THandle text, int run, CTextState& state);
    int GetTextRunFirstChar(THandle text, int run, int& first);
    int GetTextRunCharCount(THandle text, int run, int& count);
    // The code bytes of a character; size in: the capacity; out: the bytes
    // it has (a short buffer is not written).
    int GetTextRunText(THandle text, int charIndex, std::uint8_t* buffer, int& size);
    // The text elements of a page's own content stream, read on the first
    // call (a page without text has none).
    int GetPageTextCount(THandle page, int& count);
    int GetPageText(THandle page, int index, THandle& text);
    // The advance of a code of a font in 1/1000 of the text size (from
    // /Widths, /W and /DW, or the AFM file of a standard font).
    int GetGlyphWidth(THandle font, const std::uint8_t* code, int length, std::int32_t& width);

    class CImpl;
    class CFontArea;

private:
    friend class CTextBuilder;
    CFontArea& Fonts();
    bool IsFontHandle(THandle handle) const;
    // Forgets the fonts of a document (0: of every document).
    void DropFonts(std::uint32_t document);

    std::unique_ptr<CImpl> impl;
    CFontArea* fonts = nullptr;
};

} // namespace PdfLib
