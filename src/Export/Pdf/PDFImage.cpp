// Image XObjects: the dictionary tail and the coded data kept while the page
// is added, and the object written from them.
#include "PDFImage.h"

#include "Shared/ExportSupport/Tools/CommonServices.h"
#include "Shared/ExportSupport/Tools/CommonStreams.h"
#include "image/JpegFile.h"
#include "kv/Errors.h"
#include "kv/File.h"

#include <algorithm>
#include <vector>

namespace {

// Turns one picture record into a PDF image object in two passes. StoreBody or StoreFileBody first
// picks CCITT or JPEG coding and has storeBody write the dictionary tail and stream into a shared
// file of bodies, remembering where they lie. Number then gives out object numbers, and Write
// emits the dictionary head and copies the stored bytes behind it. The passes must run in that
// order, since Write needs both the stored body and the numbers. The node's writtenBytes counter
// ties the steps together and has to be zero when a body or an object starts.
constexpr int CopyChunkSize = 65536;

// Sends what the CCITT encoder gives into the image node, which counts it.
class CImageBodyWriteStream : public ExportImage::CWriteImageStream {
public:
    // The node is borrowed, so it must outlive the stream.
    explicit CImageBodyWriteStream(CPDFData* node) : node(node) {}
    void Write(const void* data, int length) override
    {
        KV_ASSERT(data != nullptr && length >= 0);
        node->WriteBytes(data, length);
    }
    // Open and Close write nothing because storeBody itself puts BeginStream and EndStream around
    // the data.
    void Open() override {}
    void Close() override {}

private:
    CPDFData* node;
};

// Points a node at another archive until the scope ends, then forgets what it
// counted there.
class CArchiveSwap {
public:
    // The old archive is saved in the initialiser list, before the body replaces it; the other
    // order would lose it.
    CArchiveSwap(CPDFData* node, KV::CArchive* other) : node(node), saved(node->GetArchive())
    {
        node->SetArchive(other);
    }
    // Restores the archive alone. writtenBytes still holds the body's count here, and storeBody
    // reads it for bodyLength before resetting it.
    ~CArchiveSwap() { node->SetArchive(saved); }
    CArchiveSwap(const CArchiveSwap&) = delete;
    CArchiveSwap& operator=(const CArchiveSwap&) = delete;

private:
    CPDFData* node;
    KV::CArchive* saved;
};

KV::CPtr<Image::IImageTransformationServices> transformationServices()
{
    auto services = KV::CreateObject<Image::IImageTransformationServices>(u"Image.ImageTransformationServices");
    KV_ASSERT(services != nullptr);
    return services;
}

// Copies a whole file through the node in chunks; returns the bytes copied.
int copyFile(CPDFData* node, const KV::CUnicodeString& path)
{
    KV::CFile file(path, KV::CFile::OM_Read);
    std::vector<char> chunk(CopyChunkSize);
    int total = 0;
    for (;;) {
        // The last chunk may be short: a file of 150000 bytes goes through as 65536, 65536 and
        // 18928. An empty file leaves the loop at once and gives 0.
        const int count = file.Read(chunk.data(), CopyChunkSize);
        if (count <= 0) {
            break;
        }
        node->WriteBytes(chunk.data(), count);
        total += count;
    }
    file.Close();
    return total;
}

} // namespace

CPDFImage::CPDFImage(KV::CArchive* archive, const CPDFAdjustedPicture* picture)
    : CPDFData(archive), picture(picture)
{
    KV_ASSERT(picture != nullptr);
    isMask = picture->isMask;
    isThumbnail = picture->isThumbnail;
    name = picture->name;
    colorType = picture->colorType;
    // 0 is coded as CCITT, 1 as grey JPEG and 2 as RGB JPEG; the branches below rely on there
    // being no other value.
    KV_ASSERT(colorType >= 0 && colorType <= 2);
}

CPDFLength* CPDFImage::lengthChild() const
{
    CPDFData* child = GetFirstChild();
    // The cast below is valid only for a single child of the length kind, so the exporter must
    // have added it before storing, numbering or writing.
    KV_ASSERT(child != nullptr && child->GetNextSibling() == nullptr && child->GetKind() == PNK_Length);
    return static_cast<CPDFLength*>(child);
}

template <class F>
void CPDFImage::storeBody(KV::CArchive& bodies, int& offset, F&& writeData)
{
    KV_ASSERT(!stored && writtenBytes == 0);
    CPDFLength* length = lengthChild();
    const int width = picture->width;
    const int height = picture->height;
    int dataBytes = 0;
    {
        // While the swap lasts, the node's writing calls go to the bodies file; the inner scope
        // puts the node's own archive back, also when writeData throws.
        CArchiveSwap swap(this, &bodies);
        try {
            WriteText("/Width ");
            WriteInt(width);
            WriteText("\r/Height ");
            WriteInt(height);
            WriteByte('\r');
            WriteIntEntry("BitsPerComponent", picture->bitsPerComponent);
            // A stencil mask has no colours of its own, and PDF allows no ColorSpace entry beside
            // ImageMask.
            if (isMask) {
                WriteText("/ImageMask true \r");
            } else {
                WriteText(colorType == 2 ? "/ColorSpace /DeviceRGB\r" : "/ColorSpace /DeviceGray\r");
            }
            if (colorType == 0) {
                WriteNameEntry("Filter", "CCITTFaxDecode");
                // Columns has to be given: a PDF reader otherwise assumes 1728 pixels a line and
                // would decode other widths wrongly.
                WriteText("/DecodeParms <</K -1 \r/EndOfLine false \r/EncodedByteAlign false \r/Columns ");
                WriteInt(width);
                WriteText("\r/EndOfBlock true \r>>\r");
            } else {
                WriteNameEntry("Filter", "DCTDecode");
            }
            // Closes the dictionary that Write opens later, in front of the copied bytes.
            WriteText(">>\r");
            BeginStream();
            dataBytes = writeData();
            EndStream();
        } catch (...) {
            // After a failure the counter returns to zero, stored stays false and offset is not
            // moved.
            ResetWrittenBytes();
            throw;
        }
    }
    // Two different lengths are kept. With 1000 bytes of coded data and 170 bytes of tail and
    // stream keywords, the length object gets 1000, while bodyLength is 1170 and offset moves
    // from, say, 5000 to 6170.
    length->SetLength(dataBytes);
    stored = true;
    bodyOffset = offset;
    bodyLength = writtenBytes;
    offset += bodyLength;
    ResetWrittenBytes();
}

void CPDFImage::StoreBody(KV::CArchive& bodies, Image::IImage* image, int& offset)
{
    // A stream of another size than the dictionary declares is a broken file.
    KV_ASSERT(image == nullptr || (image->GetWidth() == picture->width && image->GetHeight() == picture->height));
    storeBody(bodies, offset, [&] {
        if (image == nullptr) {
            return 0;
        }
        return colorType == 0 ? writeCcitt(image) : writeJpeg(image);
    });
}

bool CPDFImage::StoreFileBody(KV::CArchive& bodies, int& offset)
{
    // Black-and-white pictures are stored as CCITT, so no JPEG data can serve them; the caller
    // then has to supply pixels through StoreBody.
    if (colorType == 0) {
        return false;
    }
    if (!picture->jpeg.empty()) {
        // Coded from the picture at its size in the export's colour kind.
        storeBody(bodies, offset, [&] {
            WriteBytes(picture->jpeg.data(), static_cast<int>(picture->jpeg.size()));
            return static_cast<int>(picture->jpeg.size());
        });
        return true;
    }
    if (!isEmbeddableJpeg()) {
        return false;
    }
    storeBody(bodies, offset, [&] { return copyFile(this, picture->fileName); });
    return true;
}

bool CPDFImage::isEmbeddableJpeg() const
{
    Image::CJpegFrameInfo frame;
    // The dictionary declares the record's size and colour space, so the file must match both: a
    // one-component JPEG does not pass for a colour picture, nor does a four-component one.
    return !picture->fileName.IsEmpty() && Image::ReadJpegFrameInfo(picture->fileName, frame) && frame.precision == 8
        && frame.components == (colorType == 2 ? 3 : 1) && frame.width == picture->width
        && frame.height == picture->height;
}

int CPDFImage::writeCcitt(Image::IImage* image)
{
    KV::CPtr<Image::IImage> bilevel(image);
    if (image->GetColorType() != Image::CT_BlackWhite) {
        bilevel = transformationServices()->ConvertToBlackWhite(image, 127);
    }
    auto params = KV::CreateObject<Image::ICcittParams>(u"Image.CcittParams");
    if (params == nullptr) {
        KV::GenerateCheck(KV::CError("ERR_IMAGE_CCITT_CODEC_NOT_AVAILABLE"));
    }
    // Group 4, as "/K -1" declares; ended by the end-of-block code, lines not
    // aligned on bytes.
    params->SetCodingScheme(Image::ICcittParams::CS_Group4);
    params->SetOptions(1, 0);
    params->SetSize(bilevel->GetWidth(), bilevel->GetHeight());
    KV::CPtr<Image::IProcessingCallback> callback(new CCcittProcessingCallback(KV::CUnicodeString()));
    KV::CPtr<Image::ISimpleCodecCreator> creator(new ExportImage::CCcittEncoderCreator(callback.Ptr(), params.Ptr()));
    KV::CPtr<ExportImage::CWriteImageStream> target(new CImageBodyWriteStream(this));
    KV::CPtr<ExportImage::CWriteImageStream> coded(
        new ExportImage::CWriteStreamWithSimpleCodec(creator.Ptr(), target.Ptr()));
    // writtenBytes already includes the dictionary tail, so the coded size is its growth: from 180
    // to 1430 means 1250 bytes. The lines pass through the encoder into the target stream, which
    // writes to this node.
    const int before = writtenBytes;
    ExportImage::WriteRleImageLines(coded.Ptr(), false, bilevel.Ptr());
    return writtenBytes - before;
}

int CPDFImage::writeJpeg(Image::IImage* image)
{
    const bool colour = colorType == 2;
    const int wanted = colour ? Image::CT_Color : Image::CT_Gray;

    // A picture file that already is a JPEG file of this kind goes in as it
    // is: decoding and encoding it again only lost quality.
    if (image->GetColorType() == wanted && isEmbeddableJpeg()) {
        return copyFile(this, picture->fileName);
    }

    KV::CPtr<Image::IImage> source(image);
    if (image->GetColorType() != wanted) {
        source = colour ? transformationServices()->ConvertToColor(image)
                        : transformationServices()->ConvertToGray(image);
    }
    // The quality of the export settings: the image library's own default
    // ignored what the user chose. Coded in memory, as the JPEG file writer
    // would code it.
    const std::string bytes = Image::EncodeJpeg(source.Ptr(), std::clamp(picture->quality, 1, 100));
    WriteBytes(bytes.data(), static_cast<int>(bytes.size()));
    return static_cast<int>(bytes.size());
}

void CPDFImage::Number(int& counter)
{
    lengthChild()->Number(counter);
    TakeNumber(counter);
}

void CPDFImage::Write(KV::CFile* source, int& offset)
{
    KV_ASSERT(stored);
    CPDFLength* length = lengthChild();
    // The length is an object of its own, so it must be finished before this object begins.
    length->Write(source, offset);

    KV_ASSERT(writtenBytes == 0);
    BeginObject();
    BeginDictionary();
    WriteByte('\r');
    if (!isThumbnail) {
        WriteType();
        WriteNameEntry("Subtype", "Image");
        WriteNameEntry("Name", std::string_view(name.Ptr(), static_cast<std::size_t>(name.Length())));
    }
    // Just the immediately preceding sibling is looked at, so a mask has to stand directly before
    // its picture and be numbered before this reference is written.
    if (auto* mask = dynamic_cast<CPDFImage*>(GetPrevSibling()); mask != nullptr && mask->IsMask()) {
        KV_ASSERT(!isMask);
        WriteText("/Mask ");
        WriteReference(mask->GetObjectNumber());
        WriteByte('\r');
    }
    WriteText("/Length ");
    WriteReference(length->GetObjectNumber());
    WriteByte('\r');
    // The copied bytes bring the rest of the dictionary, its closing brackets and the whole
    // stream, so only the object's end is left to write.
    CopySourceBytes(bodyLength, this, source, bodyOffset);
    EndObject(offset);
}
