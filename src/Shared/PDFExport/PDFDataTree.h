#pragma once
// The PDF object tree and its writing primitives.
//
// A PDF file is written from a tree of CPDFData nodes. Each node that is an
// indirect object takes an object number in the numbering pass and writes its
// object, byte for byte, in the writing pass; grouping nodes (the root, the
// storages) only pass both passes on to their children. Every primitive counts
// the bytes it writes in the node, so that a node's start offset and length are
// known without writing anything twice.
//
// All text is 8-bit; lines end with a carriage return alone, and the only line
// feed is the one after the keyword "stream". Numbers that are not integral are
// written with exactly three decimals.
//
// Positions and lengths are int32: a PDF of this writer stays below 2 GiB (the
// cross-reference sections allow ten digits, but the offsets are counted in
// int32 throughout). Structural faults raise internal errors; file errors are
// the foundation's file exceptions. Nothing is caught here.
//
// Ownership: a node owns its children (KV::CTree); the output archive is the
// writer's and outlives the tree.
#include "Shared/ExportSupport/Tools/CommonStreams.h"
#include "kv/Archive.h"
#include "kv/Array.h"
#include "kv/File.h"
#include "kv/Rational.h"
#include "kv/String.h"
#include "kv/Tree.h"

#include <cstdint>
#include <string_view>

// The bytes of a stream body: inline up to 32 bytes, on the heap beyond.
using CPDFByteBuffer = KV::CFastArray<std::uint8_t, 32>;

// A rectangle in points, origin at the lower left.
struct CPDFRect {
    double left = 0;
    double bottom = 0;
    double right = 0;
    double top = 0;
};

// What a node is, so that the layout code of this library recognises the node
// classes of the exporter (which stand above it) without including them.
enum TPDFNodeKind {
    PNK_Other = 0,
    PNK_FileBegin,
    PNK_Storage,
    PNK_Catalog,
    PNK_Pages,
    PNK_Page,
    PNK_Resources,
    PNK_Contents,
    PNK_Annots,
    PNK_IntForm,
    PNK_Length,
    PNK_Image,
    PNK_Font,
    PNK_FileInfo,
    PNK_HintTable,
    PNK_LinearParams,
};

// Keys of the storage nodes under the root.
enum TPDFStorageKey { PSK_Pages = 0, PSK_Thumbnails = 1, PSK_Fonts = 2 };

class CPDFData : public KV::CTree<CPDFData> {
public:
    // A node that writes through archive (not owned; may be null for a node
    // that never writes, as the root of a test tree).
    explicit CPDFData(KV::CArchive* archive);
    ~CPDFData() override;

    // Writes this node's object, if it is one, and then its children in the
    // order its class gives. source is the file that holds stream bodies kept
    // while pages were added; offset is the running offset of the output,
    // advanced by EndObject.
    virtual void Write(KV::CFile* source, int& offset);
    // Takes the counter's value as the object number and increments it, then
    // numbers the children; grouping nodes number only their children.
    virtual void Number(int& counter);
    // Writes the type entry of the classes that have one; an internal error for
    // the others.
    virtual void WriteType();
    virtual int GetKind() const { return PNK_Other; }
    // The key of a storage node; -1 for every other node.
    virtual int GetStorageKey() const { return -1; }

    int GetObjectNumber() const { return objectNumber; }
    int GetWrittenBytes() const { return writtenBytes; }
    int GetStartOffset() const { return startOffset; }
    KV::CArchive* GetArchive() const { return archive; }
    void SetArchive(KV::CArchive* newArchive) { archive = newArchive; }
    // The root of the tree this node stands in.
    CPDFData* GetRoot();
    // Marks an object that the catalog's document-level entries (the
    // interactive form's appearances) reach as well as the pages: readers of
    // linearized files count it, with what it refers to, among the document's
    // objects, not among the first page's, and the hint tables must agree.
    // Marked before the tree is numbered: a storage numbers such children
    // after its others.
    void SetDocumentLevel() { documentLevel = true; }
    bool IsDocumentLevel() const { return documentLevel; }

    // Writing primitives; each adds what it writes to the written bytes.
    // The object number, then " 0 obj\r".
    void BeginObject();
    // "endobj\r"; start offset := offset, then offset += written bytes.
    void EndObject(int& offset);
    void BeginDictionary() { WriteText("<<"); }
    void EndDictionary() { WriteText(">>\r"); }
    void BeginStream() { WriteText("stream\r\n"); }
    void EndStream() { WriteText("\rendstream\r"); }
    // n, then " 0 R " (with the trailing blank).
    void WriteReference(int n);
    // "/key /value \r".
    void WriteNameEntry(std::string_view key, std::string_view value);
    // "/key n \r".
    void WriteIntEntry(std::string_view key, int n);
    // "[ a b c d ] \r".
    void WriteIntArray4(int a, int b, int c, int d);
    // "[ left bottom right top ] \r", each by PdfRealText.
    void WriteRealArray4(const CPDFRect& rect);
    // A PDF literal string: "(", the bytes with "(", ")" and "\" escaped, ")".
    void WriteLiteralString(std::string_view bytes);
    void WriteText(std::string_view text) { WriteBytes(text.data(), static_cast<int>(text.size())); }
    void WriteInt(long long n);
    void WriteByte(char c) { WriteBytes(&c, 1); }
    void WriteBytes(const void* data, int count);

protected:
    // Takes one number.
    void TakeNumber(int& counter);
    void NumberChildren(int& counter);
    void WriteChildren(KV::CFile* source, int& offset);
    // Forgets what was counted (a node that wrote its body into another archive
    // while pages were added).
    void ResetWrittenBytes() { writtenBytes = 0; }
    // Adds bytes that reached the output by another way than the primitives.
    void AddWrittenBytes(int count) { writtenBytes += count; }

    int objectNumber = 0;
    int writtenBytes = 0;
    bool documentLevel = false;
    int startOffset = 0;
    KV::CArchive* archive;

    friend void CopySourceBytes(int count, CPDFData* node, KV::CFile* source, int offset);
};

// The indirect "/Length" object of a stream: its parent numbers it and sets its
// value when it writes the body. "12 0 obj\r345 \rendobj\r".
class CPDFLength : public CPDFData {
public:
    using CPDFData::CPDFData;
    void Write(KV::CFile* source, int& offset) override;
    void Number(int& counter) override;
    void WriteType() override;
    int GetKind() const override { return PNK_Length; }
    int GetLength() const { return length; }
    void SetLength(int value) { length = value; }

private:
    int length = 0;
};

// Number texts.
// An integral x as that integer, any other by ExportTools::FormatFixed3.
KV::CString PdfRealText(double x);
// The same text written at out, which has room for PdfNumberRoom characters
// (no terminating zero); returns its length.
constexpr int PdfNumberRoom = 32;
int PdfRealText(double x, char* out);
// n/d as an integer when d divides n, else n/d by the three-decimal text.
KV::CString PdfRationalText(const KV::rational& value);
// The byte v as v/255: 0 gives "0", 255 "1", 128 "0.502".
KV::CString PdfColorComponentText(std::uint8_t v);
// The same text, kept for the whole run of the program.
std::string_view PdfColorComponentView(std::uint8_t v);
// A Windows colour value (red in the low byte): red, green and blue components,
// one blank between them.
KV::CString PdfColorText(std::uint32_t color);

// Moves left right by dx and bottom up by dy; right becomes the larger of the
// new left and right - dx, top the larger of the new bottom and top - dy, so the
// rectangle never turns inside out.
void DeflateRect(CPDFRect& rect, double dx, double dy);

// The first child of the root that is a storage with that key, or null.
CPDFData* FindStorage(CPDFData* node, int key);
// The object numbered 1 among the root's children, or the first child of a
// storage child; an internal error when there is none.
CPDFData* FindObjectNumberedOne(CPDFData* node);

// Copies count bytes of source from offset through node's archive, counting
// them in node. Count 0 is an internal error.
void CopySourceBytes(int count, CPDFData* node, KV::CFile* source, int offset);
// Reads count bytes of source from offset into buffer (resized to count).
void ReadSourceBytes(int offset, CPDFByteBuffer& buffer, KV::CFile* source, int count);

// Mode 0 leaves the buffer and answers false; mode 2 compresses it with Flate
// and answers true, or false for an empty buffer; another mode is an internal
// error. level: the Flate level, 1 .. 9, or 0 for the coder's default.
bool CompressStreamBuffer(CPDFByteBuffer& buffer, int mode, int level = 0);
// Flate-compresses inputLength bytes of input into output, which must hold
// ceil(inputLength * 1.01) + 16 bytes, through the image library's
// "Image.ZipServices" at level (0 the coder's default); outputLength receives
// the compressed length.
void FlateEncode(
    int inputLength, std::uint8_t* output, int& outputLength, const std::uint8_t* input, int level = 0);
// The room FlateEncode needs for inputLength bytes.
int FlateOutputSize(int inputLength);

// An image write stream over an archive that stores, through which the image
// library writes encoded image data into the archive of stream bodies.
class CArchiveWriteStream : public ExportImage::CWriteImageStream {
public:
    // An archive that does not store is an internal error.
    explicit CArchiveWriteStream(KV::CArchive& archive);
    // A null data pointer or a negative count is an internal error.
    void Write(const void* data, int length) override;
    void Open() override {}
    void Close() override {}

private:
    KV::CArchive& archive;
};
