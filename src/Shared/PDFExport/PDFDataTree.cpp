// The PDF object tree: the node base, its writing primitives, number texts,
// tree queries, stream bodies kept in the temporary file and Flate compression.
#include "PDFDataTree.h"

#include "Shared/ExportSupport/Tools/CodecBufferInMemory.h"
#include "Shared/ExportSupport/Tools/ExportTools.h"
#include "image/ImageInterfaces.h"
#include "kv/Errors.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

CPDFData::CPDFData(KV::CArchive* archive) : archive(archive) {}

CPDFData::~CPDFData() = default;

// The base version writes nothing of its own, so a class that is an indirect object overrides this
// and brackets its output with BeginObject and EndObject.
void CPDFData::Write(KV::CFile* source, int& offset)
{
    WriteChildren(source, offset);
}

// Numbers go out parent first: with the counter at 5, a node with two childless children takes 5,
// they take 6 and 7, and the counter ends at 8.
void CPDFData::Number(int& counter)
{
    TakeNumber(counter);
    NumberChildren(counter);
}

void CPDFData::WriteType()
{
    KV_INTERNAL_ERROR();
}

CPDFData* CPDFData::GetRoot()
{
    CPDFData* node = this;
    while (node->GetParent() != nullptr) {
        node = node->GetParent();
    }
    return node;
}

void CPDFData::TakeNumber(int& counter)
{
    objectNumber = counter++;
}

void CPDFData::NumberChildren(int& counter)
{
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->Number(counter);
    }
}

// The same running offset passes through each child in turn, so every sibling starts where the one
// before it ended.
void CPDFData::WriteChildren(KV::CFile* source, int& offset)
{
    for (CPDFData* child = GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        child->Write(source, offset);
    }
}

// The write primitives all end here, which keeps writtenBytes equal to what they sent to the
// archive. The count moves only after the archive has accepted the data, so a write that throws is
// not counted. A count of zero skips the archive, since an empty text may carry a null pointer.
void CPDFData::WriteBytes(const void* data, int count)
{
    KV_ASSERT(archive != nullptr && count >= 0);
    if (count > 0) {
        archive->Write(data, count);
        writtenBytes += count;
    }
}

void CPDFData::WriteInt(long long n)
{
    // The longest value, a minus sign and 19 digits, fits. to_chars adds no terminating zero, so
    // the length comes from the end pointer it returns.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, n);
    WriteBytes(text, static_cast<int>(result.ptr - text));
}

void CPDFData::BeginObject()
{
    WriteInt(objectNumber);
    WriteText(" 0 obj\r");
}

// Works only if writtenBytes holds this one object. The count is not reset here, so a second
// object from the same node would add the first one's bytes again. Object 12 with the length 345
// writes 9 + 5 + 7 = 21 bytes: from offset 1000 it starts at 1000 and leaves 1021.
void CPDFData::EndObject(int& offset)
{
    WriteText("endobj\r");
    startOffset = offset;
    offset += writtenBytes;
}

void CPDFData::WriteReference(int n)
{
    WriteInt(n);
    WriteText(" 0 R ");
}

// Neither key nor value is escaped, so both must already be valid PDF names, without their leading
// slash.
void CPDFData::WriteNameEntry(std::string_view key, std::string_view value)
{
    WriteByte('/');
    WriteText(key);
    WriteText(" /");
    WriteText(value);
    WriteText(" \r");
}

void CPDFData::WriteIntEntry(std::string_view key, int n)
{
    WriteByte('/');
    WriteText(key);
    WriteByte(' ');
    WriteInt(n);
    WriteText(" \r");
}

void CPDFData::WriteIntArray4(int a, int b, int c, int d)
{
    WriteText("[ ");
    for (int value : {a, b, c, d}) {
        WriteInt(value);
        WriteByte(' ');
    }
    WriteText("] \r");
}

void CPDFData::WriteRealArray4(const CPDFRect& rect)
{
    WriteText("[ ");
    for (double value : {rect.left, rect.bottom, rect.right, rect.top}) {
        const KV::CString text = PdfRealText(value);
        WriteBytes(text.Ptr(), text.Length());
        WriteByte(' ');
    }
    WriteText("] \r");
}

// Parentheses are escaped even when balanced, so the input needs no check for pairs: a(b becomes
// (a\(b). Other bytes, line feeds and those above 127 included, go out unchanged.
void CPDFData::WriteLiteralString(std::string_view bytes)
{
    WriteByte('(');
    for (char c : bytes) {
        switch (c) {
        case '(':
        case ')':
        case '\\':
            WriteByte('\\');
            WriteByte(c);
            break;
        case '\r':
            // A bare carriage return inside a string reads back as a line feed.
            WriteText("\\r");
            break;
        default:
            WriteByte(c);
        }
    }
    WriteByte(')');
}

// ----- CPDFLength -------------------------------------------------------------

void CPDFLength::Write(KV::CFile*, int& offset)
{
    // A child would be neither numbered nor written, as this class bypasses both child loops. The
    // value must be set before this runs, so the stream body has to be written first.
    KV_ASSERT(!HasChildren());
    BeginObject();
    WriteInt(length);
    WriteText(" \r");
    EndObject(offset);
}

void CPDFLength::Number(int& counter)
{
    KV_ASSERT(!HasChildren());
    TakeNumber(counter);
}

void CPDFLength::WriteType()
{
    WriteNameEntry("Type", "Length");
}

// ----- Number texts -----------------------------------------------------------

KV::CString PdfRealText(double x)
{
    char text[PdfNumberRoom];
    return KV::CString(text, PdfRealText(x, text));
}

int PdfRealText(double x, char* out)
{
    // Within the range first, so that the cast is defined; an x that equals
    // its cut-off fraction is integral (not a number fails the range).
    if (std::fabs(x) < 2147483648.0) {
        // The cast cuts toward zero: 12.5 gives 12, differs from x and falls through to the
        // three-decimal text. Negative zero compares equal to 0 and comes out as 0 without a sign.
        const auto whole = static_cast<long long>(x);
        if (static_cast<double>(whole) == x) {
            const auto result = std::to_chars(out, out + PdfNumberRoom, whole);
            return static_cast<int>(result.ptr - out);
        }
    }
    return ExportTools::FormatFixed3(x, out);
}

KV::CString PdfRationalText(const KV::rational& value)
{
    const int n = value.Numerator();
    const int d = value.Denominator();
    // Divisibility is decided on integers, so rounding plays no part in it; the zero test comes
    // first because the remainder would otherwise divide by zero.
    if (d != 0 && n % d == 0) {
        return PdfRealText(static_cast<double>(n / d));
    }
    return ExportTools::FormatFixed3(static_cast<double>(n) / d);
}

KV::CString PdfColorComponentText(std::uint8_t v)
{
    return PdfRationalText(KV::rational(v, 255));
}

std::string_view PdfColorComponentView(std::uint8_t v)
{
    // Every path and text of a page says its colours: the 256 texts are made
    // once rather than a fraction reduced and formatted at each.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> made;
        for (int i = 0; i < 256; ++i) {
            const KV::CString text = PdfColorComponentText(static_cast<std::uint8_t>(i));
            made.emplace_back(text.Ptr(), static_cast<std::size_t>(text.Length()));
        }
        return made;
    }();
    // The returned view points into a string that is never changed after the table is built, and
    // an 8-bit index cannot leave the 256 entries.
    return texts[v];
}

// The colour 0x8000FF gives 1 0 0.502. The top byte is ignored.
KV::CString PdfColorText(std::uint32_t color)
{
    std::string text(PdfColorComponentView(static_cast<std::uint8_t>(color & 0xFF)));
    text += ' ';
    text += PdfColorComponentView(static_cast<std::uint8_t>((color >> 8) & 0xFF));
    text += ' ';
    text += PdfColorComponentView(static_cast<std::uint8_t>((color >> 16) & 0xFF));
    return KV::CString(text.data(), static_cast<int>(text.size()));
}

void DeflateRect(CPDFRect& rect, double dx, double dy)
{
    rect.left += dx;
    rect.bottom += dy;
    // Uses the left edge already moved above. With left 10, right 14 and dx 3, left becomes 13 and
    // right max(13, 11) = 13, a rectangle of zero width.
    rect.right = std::max(rect.left, rect.right - dx);
    rect.top = std::max(rect.bottom, rect.top - dy);
}

// ----- Tree queries -----------------------------------------------------------

CPDFData* FindStorage(CPDFData* node, int key)
{
    KV_ASSERT(node != nullptr);
    // The search starts at the root, so a node anywhere in the tree will do as the argument, but
    // only the root's direct children are looked at.
    for (CPDFData* child = node->GetRoot()->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetKind() == PNK_Storage && child->GetStorageKey() == key) {
            return child;
        }
    }
    return nullptr;
}

CPDFData* FindObjectNumberedOne(CPDFData* node)
{
    KV_ASSERT(node != nullptr);
    for (CPDFData* child = node->GetRoot()->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        if (child->GetKind() == PNK_Storage) {
            // A storage takes no number itself, so its first child is tested instead, and an empty
            // storage is passed over. The tree must be numbered already: before that all object
            // numbers are 0 and the search ends in the internal error.
            CPDFData* first = child->GetFirstChild();
            if (first != nullptr && first->GetObjectNumber() == 1) {
                return first;
            }
        } else if (child->GetObjectNumber() == 1) {
            return child;
        }
    }
    KV_INTERNAL_ERROR();
}

// ----- Stream bodies in the temporary file ------------------------------------

void CopySourceBytes(int count, CPDFData* node, KV::CFile* source, int offset)
{
    KV_ASSERT(count > 0 && node != nullptr && source != nullptr && node->archive != nullptr);
    source->Seek(offset, KV::CFile::SO_Begin);
    constexpr int ChunkSize = 65536;
    // The block never exceeds 64 KiB, whatever the count: 150000 bytes go as 65536, 65536 and
    // 18928.
    std::vector<char> chunk(static_cast<std::size_t>(std::min(count, ChunkSize)));
    for (int left = count; left > 0;) {
        const int part = std::min(left, ChunkSize);
        // A short read throws, but the chunks before it are already written and counted in the
        // node.
        if (source->Read(chunk.data(), part) != part) {
            KV::ThrowFileException(KV::FE_EndOfFile, source->GetFileName());
        }
        node->WriteBytes(chunk.data(), part);
        left -= part;
    }
}

void ReadSourceBytes(int offset, CPDFByteBuffer& buffer, KV::CFile* source, int count)
{
    KV_ASSERT(source != nullptr && count >= 0);
    source->Seek(offset, KV::CFile::SO_Begin);
    // Resized before reading, so after a short read the buffer has its full size without its full
    // contents.
    buffer.SetSize(count);
    if (count > 0 && source->Read(buffer.GetPtr(), count) != count) {
        KV::ThrowFileException(KV::FE_EndOfFile, source->GetFileName());
    }
}

// ----- Compression ------------------------------------------------------------

int FlateOutputSize(int inputLength)
{
    // For 150 bytes this is 152 + 16 = 168. The fixed 16 carries the short inputs: one byte needs
    // at worst 1 + 5 + 6 = 12, and gets 18.
    return static_cast<int>(std::ceil(inputLength * 1.01)) + 16;
}

void FlateEncode(int inputLength, std::uint8_t* output, int& outputLength, const std::uint8_t* input, int level)
{
    KV_ASSERT(inputLength > 0 && output != nullptr && input != nullptr && level >= 0 && level <= 9);
    const int room = FlateOutputSize(inputLength);
    auto services = KV::CreateObject<Image::IZipServices>(u"Image.ZipServices");
    KV_ASSERT(services);
    KV::CPtr<Image::ISimpleCodec> encoder;
    services->CreateEncoder(encoder, level);
    KV_ASSERT(encoder);

    KV::CPtr<ExportImage::CCodecBufferInMemory> in(
        new ExportImage::CCodecBufferInMemory(const_cast<std::uint8_t*>(input), inputLength));
    in->SetDataSize(inputLength);
    // The encoder writes straight into output, or for the shortest inputs,
    // where its worst-case bound lies above room, through a block of its own.
    // Its output for every length (inputs that do not shrink at worst: n
    // bytes, 5 for each block begun, 6 of the zlib wrapper) stays below room,
    // so the whole input goes in one pass.
    KV::CPtr<ExportImage::CCodecBufferInMemory> out(new ExportImage::CCodecBufferInMemory(output, room));
    encoder->SetInput(in.Ptr());
    // Declared before Process, so that the single call can finish the stream instead of waiting
    // for more input.
    encoder->EndOfInput();
    const int state = encoder->Process(out.Ptr());
    KV_ASSERT(state == Image::ISimpleCodec::S_Finished && out->GetDataSize() < room);
    outputLength = out->GetDataSize();
}

bool CompressStreamBuffer(CPDFByteBuffer& buffer, int mode, int level)
{
    switch (mode) {
    case 0:
        return false;
    case 2: {
        // Must be caught here, because FlateEncode asserts a length above zero.
        if (buffer.IsEmpty()) {
            return false;
        }
        // Left uncleared: what is read of it, the encoder has written.
        const auto room = static_cast<std::size_t>(FlateOutputSize(buffer.Size()));
        const std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[room]);
        int length = 0;
        FlateEncode(buffer.Size(), output.get(), length, buffer.GetPtr(), level);
        // The result can be longer than the input when the data does not shrink, so this may grow
        // the buffer. Encoding into a separate block keeps the input intact until it has been
        // read.
        buffer.SetSize(length);
        std::memcpy(buffer.GetPtr(), output.get(), static_cast<std::size_t>(length));
        return true;
    }
    default:
        KV_INTERNAL_ERROR();
    }
}

// ----- CArchiveWriteStream ----------------------------------------------------

CArchiveWriteStream::CArchiveWriteStream(KV::CArchive& archive) : archive(archive)
{
    KV_ASSERT(archive.IsStoring());
}

// These bytes go straight to the archive and no node counts them; a node that owns them must add
// them itself through AddWrittenBytes.
void CArchiveWriteStream::Write(const void* data, int length)
{
    KV_ASSERT(data != nullptr && length >= 0);
    archive.Write(data, length);
}
