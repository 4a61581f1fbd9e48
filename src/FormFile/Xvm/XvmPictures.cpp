// Page pictures of the XML form description (see XvmPictures.h).
#include "FormFile/Xvm/XvmPictures.h"

#include "Shared/UnSup/Image9SupportImpl.h"
#include "image/ImageData.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Setup.h"

#include <QImage>

#include <cstdint>
#include <vector>

using KV::CUnicodeString;

namespace {

IXvmPictureSource* registeredSource = nullptr;

constexpr const char16_t* KeyExport = u"Shell\\Options\\Export";

// The names the shell's settings catalogue stores for the two choices and for
// the save formats the writer uses.
const KV::CEnumItem xvmImageFormatNames[] = {{0, u"Tiff"}, {1, u"Enhanced Metafile,(EMF)"}, {0, nullptr}};
const KV::CEnumItem bwSaveFormatNames[] = {{18, u"TiffBwCcittGroup4"}, {21, u"TiffGrayPackbits"},
    {30, u"TiffColorZip"}, {50, u"Emf"}, {0, nullptr}};

// The black-and-white save format read and written as stored text.
class CBwSaveFormatSetup : public KV::CSetupBase {
public:
    CBwSaveFormatSetup() : CSetupBase(KeyExport, u"BwSaveImageFormat") {}
    CUnicodeString GetDefaultString() const override { return u"TiffBwCcittGroup4"; }
};

// Little-endian writing of the metafile's records.
class CLittleEndian {
public:
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void U16(std::uint16_t v)
    {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
    {
        I32(l);
        I32(t);
        I32(r);
        I32(b);
    }
    std::vector<std::uint8_t> bytes;
};

// Header, one EMR_STRETCHDIBITS of the whole page as a 24-bit bottom-up
// bitmap, EMR_EOF.
void saveEmf(const QImage& source, int resolution, const CUnicodeString& path)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t bitsSize = static_cast<std::uint32_t>(stride) * static_cast<std::uint32_t>(height);
    constexpr std::uint32_t headerSize = 108;
    constexpr std::uint32_t stretchHeader = 80;
    constexpr std::uint32_t bitmapInfoSize = 40;
    const std::uint32_t stretchSize = stretchHeader + bitmapInfoSize + bitsSize;
    constexpr std::uint32_t eofSize = 20;
    const std::uint32_t total = headerSize + stretchSize + eofSize;
    // Hundredths of a millimetre and millimetres of the page.
    const auto hundredths = [resolution](int dots) { return static_cast<int>(dots * 2540LL / resolution); };

    CLittleEndian out;
    out.bytes.reserve(total);
    out.U32(1); // EMR_HEADER
    out.U32(headerSize);
    out.Rect(0, 0, width - 1, height - 1);
    out.Rect(0, 0, hundredths(width) - 1, hundredths(height) - 1);
    out.U32(0x464D4520); // " EMF"
    out.U32(0x10000);
    out.U32(total);
    out.U32(3); // records
    out.U16(1); // handles: the reserved one
    out.U16(0);
    out.U32(0); // description length
    out.U32(0); // description offset
    out.U32(0); // palette entries
    out.I32(width); // reference device in pixels
    out.I32(height);
    out.I32(hundredths(width) / 100); // and in millimetres
    out.I32(hundredths(height) / 100);
    out.U32(0); // pixel format size
    out.U32(0); // pixel format offset
    out.U32(0); // no OpenGL
    out.I32(hundredths(width) * 10); // micrometres
    out.I32(hundredths(height) * 10);

    out.U32(81); // EMR_STRETCHDIBITS
    out.U32(stretchSize);
    out.Rect(0, 0, width - 1, height - 1);
    out.I32(0); // destination x, y
    out.I32(0);
    out.I32(0); // source x, y, width, height
    out.I32(0);
    out.I32(width);
    out.I32(height);
    out.U32(stretchHeader); // bitmap info offset and size
    out.U32(bitmapInfoSize);
    out.U32(stretchHeader + bitmapInfoSize); // bits offset and size
    out.U32(bitsSize);
    out.U32(0); // DIB_RGB_COLORS
    out.U32(0x00CC0020); // SRCCOPY
    out.I32(width); // destination width, height
    out.I32(height);
    // BITMAPINFOHEADER
    out.U32(bitmapInfoSize);
    out.I32(width);
    out.I32(height);
    out.U16(1);
    out.U16(24);
    out.U32(0); // BI_RGB
    out.U32(bitsSize);
    const auto perMetre = static_cast<std::int32_t>(resolution * 10000LL / 254);
    out.I32(perMetre);
    out.I32(perMetre);
    out.U32(0);
    out.U32(0);
    for (int y = height - 1; y >= 0; --y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            out.bytes.push_back(line[3 * x + 2]); // blue, green, red
            out.bytes.push_back(line[3 * x + 1]);
            out.bytes.push_back(line[3 * x]);
        }
        for (int pad = width * 3; pad < stride; ++pad) {
            out.bytes.push_back(0);
        }
    }
    out.U32(14); // EMR_EOF
    out.U32(eofSize);
    out.U32(0);
    out.U32(16);
    out.U32(eofSize);
    KV_ASSERT(out.bytes.size() == total);

    KV::CFile file(path, KV::CFile::OM_Write | KV::CFile::OM_Create);
    file.Write(out.bytes.data(), static_cast<int>(out.bytes.size()));
    file.Close();
}

void saveTiff(const QImage& image, int resolution, int format, const CUnicodeString& path)
{
    KV::CPtr<Image::IImageFileFormat> fileFormat = CreateImageFileFormat(format);
    KV_ASSERT(fileFormat != nullptr);
    const KV::CPtr<Image::CImage> drawn = Image::FromQImage(image, Image::CT_Color, resolution, resolution);
    const KV::CPtr<Image::IImage> converted = ConvertImageForSaveFormat(drawn.Ptr(), format);
    const KV::CPtr<Image::ISaveOptions> options = CreateSaveOptions(format);
    const KV::CPtr<Image::IImageWriter> writer = fileFormat->CreateWriter(path);
    writer->WritePage(converted.Ptr(), options.Ptr());
    writer->Close();
}

} // namespace

void RegisterXvmPictureSource(IXvmPictureSource* source)
{
    registeredSource = source;
}

IXvmPictureSource* GetXvmPictureSource()
{
    return registeredSource;
}

int GetXvmImageFormat()
{
    // The default is the shell's settings catalogue's.
    const KV::CSetupEnum setup(KeyExport, u"XVMImageFormat", xvmImageFormatNames, 1);
    return setup.Get();
}

bool GetCreateEmfFileAlongWithXvmFile()
{
    const KV::CSetup<bool> setup(KeyExport, u"CreateEMFFileAlongWithXVMFile", false);
    return setup.Get();
}

namespace {

// The lent format; 0 when none is lent (no format has that number).
int borrowedBwSaveFormat = 0;

} // namespace

CBorrowedBwSaveFormat::CBorrowedBwSaveFormat(int format)
{
    KV_ASSERT(borrowedBwSaveFormat == 0 && format != 0);
    borrowedBwSaveFormat = format;
}

CBorrowedBwSaveFormat::~CBorrowedBwSaveFormat()
{
    borrowedBwSaveFormat = 0;
}

int GetBwSaveImageFormat()
{
    if (borrowedBwSaveFormat != 0) {
        return borrowedBwSaveFormat;
    }
    const KV::CSetupEnum setup(KeyExport, u"BwSaveImageFormat", bwSaveFormatNames, 18);
    return setup.Get();
}

CUnicodeString GetBwSaveImageFormatText()
{
    return CBwSaveFormatSetup().GetString();
}

void SaveXvmPagePicture(const QImage& image, int resolution, int format, const CUnicodeString& path)
{
    KV_ASSERT(!image.isNull() && resolution > 0);
    switch (format) {
    case XPF_Emf:
        saveEmf(image, resolution, path);
        return;
    case XPF_TiffGray:
    case XPF_TiffBlackWhite:
    case XPF_TiffColor:
        saveTiff(image, resolution, format, path);
        return;
    default:
        KV_INTERNAL_ERROR();
    }
}
