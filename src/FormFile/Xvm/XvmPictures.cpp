// Page pictures of the XML form description (see XvmPictures.h).
#include "FormFile/Xvm/XvmPictures.h"

#include "Shared/UnSup/Image9SupportImpl.h"
#include "image/ImageData.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Setup.h"
#include "win/GdiQt.h"
#include "win/WinGdi.h"

#include <QImage>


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

// One picture of the whole page: the metafile context records the copied
// bitmap as a single EMR_STRETCHDIBITS between its header and end record.
void saveEmf(const QImage& source, int resolution, const CUnicodeString& path)
{
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    // Hundredths of a millimetre of the page, the frame's inclusive corners.
    const auto hundredths = [resolution](int dots) { return static_cast<LONG>(dots * 2540LL / resolution); };
    const RECT frame{0, 0, hundredths(image.width()) - 1, hundredths(image.height()) - 1};
    HDC dc = ::CreateEnhMetaFileW(nullptr, path.Ptr(), &frame, nullptr);
    if (dc == nullptr) {
        KV::GenerateCheckLastError();
    }
    WinQt::SetDCResolution(dc, resolution, resolution);
    HBITMAP bitmap = WinQt::ImageToBitmap(image, false);
    HDC memory = ::CreateCompatibleDC(dc);
    HGDIOBJ old = ::SelectObject(memory, bitmap);
    ::BitBlt(dc, 0, 0, image.width(), image.height(), memory, 0, 0, SRCCOPY);
    ::SelectObject(memory, old);
    ::DeleteDC(memory);
    ::DeleteObject(bitmap);
    HENHMETAFILE metafile = ::CloseEnhMetaFile(dc);
    if (metafile == nullptr) {
        KV::GenerateCheckLastError();
    }
    ::DeleteEnhMetaFile(metafile);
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
