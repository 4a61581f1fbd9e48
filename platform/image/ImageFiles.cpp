// File formats, image files and writers of the image library.
#include "ImageFiles.h"

#include "ImageData.h"
#include "Jpeg2000.h"
#include "JpegFile.h"
#include "TiffIo.h"
#include "kv/File.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Image {

namespace {

// ----- Formats ------------------------------------------------------------------

// What a library save mode writes: the colour kind and, for TIFF, the compression.
struct CSaveMode {
    // The number has meaning only within one format's table: mode 1 is black and white for TIFF
    // and BMP but grey for JPEG.
    int mode;
    int colorType;
    // A libtiff COMPRESSION_ constant that CTiffWriter puts into the compression tag. The other
    // formats' tables hold 0, which no writer reads.
    int compression;
};

// Modes the TIFF format can write. Modes 11 and 22 (the maker's own lossless
// coding) have no coder here.
const CSaveMode TiffModes[] = {
    {1, CT_BlackWhite, COMPRESSION_NONE},
    {7, CT_BlackWhite, COMPRESSION_PACKBITS},
    {6, CT_BlackWhite, COMPRESSION_ADOBE_DEFLATE},
    {5, CT_BlackWhite, COMPRESSION_LZW},
    {3, CT_BlackWhite, COMPRESSION_CCITTFAX3},
    {4, CT_BlackWhite, COMPRESSION_CCITTFAX4},
    {8, CT_Gray, COMPRESSION_NONE},
    {13, CT_Gray, COMPRESSION_PACKBITS},
    {10, CT_Gray, COMPRESSION_JPEG},
    {12, CT_Gray, COMPRESSION_ADOBE_DEFLATE},
    {9, CT_Gray, COMPRESSION_LZW},
    {14, CT_Color, COMPRESSION_NONE},
    {18, CT_Color, COMPRESSION_PACKBITS},
    {16, CT_Color, COMPRESSION_JPEG},
    {17, CT_Color, COMPRESSION_ADOBE_DEFLATE},
    {15, CT_Color, COMPRESSION_LZW},
};
const CSaveMode BmpModes[] = {{1, CT_BlackWhite, 0}, {3, CT_Gray, 0}, {6, CT_Color, 0}};
// There is no black-and-white row: such an image gets default mode 1 and is turned grey by
// ToColorType before it is written.
const CSaveMode JpegModes[] = {{1, CT_Gray, 0}, {2, CT_Color, 0}};
const CSaveMode Jpeg2kModes[] = {{1, CT_Gray, 0}, {2, CT_Color, 0}};
const CSaveMode PngModes[] = {{5, CT_BlackWhite, 0}, {8, CT_Gray, 0}, {12, CT_Color, 0}};

// One format's facts; writer: "tiff", "jp2", a Qt format name, or null when
// the library cannot write it.
struct CFormatInfo {
    int type;
    std::vector<const char16_t*> extensions;
    const char* textId;
    // CanSave answers from this pointer, so null also keeps CreateWriter from being used for the
    // format.
    const char* writer;
    std::vector<CSaveMode> modes;
    // Indexed directly by the image's CT_ value, so the order of the entries must follow those
    // values. For BMP, 1, 3 and 6 are the black-and-white, grey and colour rows of BmpModes. The
    // zeros of GIF and PDF name no mode.
    int defaultMode[3]; // by colour type
};

// Returns a reference into a table that lives until the program ends, which is why CFileFormat can
// keep it as a reference member. A type without a row is an internal error, not a null result.
const CFormatInfo& formatInfo(int type)
{
    static const CFormatInfo infos[] = {
        {FF_Bmp, {u"bmp", u"dib"}, "MSG_IMAGE_LIBRARY_BMP", "bmp", {std::begin(BmpModes), std::end(BmpModes)}, {1, 3, 6}},
        {FF_Gif, {u"gif"}, "MSG_IMAGE_LIBRARY_GIF", nullptr, {}, {0, 0, 0}},
        {FF_Jpeg, {u"jpg", u"jpeg", u"jpe", u"jfif"}, "MSG_IMAGE_LIBRARY_JPEG", "jpeg",
            {std::begin(JpegModes), std::end(JpegModes)}, {1, 1, 2}},
        {FF_Jpeg2k, {u"jp2", u"j2k"}, "MSG_IMAGE_LIBRARY_JPEG2K", "jp2", {std::begin(Jpeg2kModes), std::end(Jpeg2kModes)},
            {1, 1, 2}},
        {FF_Pdf, {u"pdf"}, "MSG_IMAGE_LIBRARY_PDF", nullptr, {}, {0, 0, 0}},
        {FF_Png, {u"png"}, "MSG_IMAGE_LIBRARY_PNG", "png", {std::begin(PngModes), std::end(PngModes)}, {5, 8, 12}},
        {FF_Tiff, {u"tif", u"tiff"}, "MSG_IMAGE_LIBRARY_TIFF", "tiff", {std::begin(TiffModes), std::end(TiffModes)},
            {4, 9, 15}},
    };
    for (const CFormatInfo& info : infos) {
        if (info.type == type) {
            return info;
        }
    }
    KV_INTERNAL_ERROR();
}

// The pointer leads into info.modes and must not outlive it. Null is an ordinary answer here:
// saveModeSupported turns it into false, while chooseMode asserts on it.
const CSaveMode* findMode(const CFormatInfo& info, int mode)
{
    for (const CSaveMode& m : info.modes) {
        if (m.mode == mode) {
            return &m;
        }
    }
    return nullptr;
}

// Knows no format, so a mode the format lacks is accepted here and noticed only when chooseMode
// looks it up as a page is written.
class CSaveOptions : public ISaveOptions {
public:
    explicit CSaveOptions(int mode) : mode(mode) {}
    void SetSaveMode(int value) override { mode = value; }
    int GetSaveMode() const override { return mode; }
    void SetQuality(int value) override
    {
        KV_ASSERT(value >= 1 && value <= 100);
        quality = value;
    }
    int GetQuality() const override { return quality; }

private:
    int mode;
    // The same value the writers use when they get no options, so untouched options and null
    // options give the same JPEG quality.
    int quality = 75;
};

// The save mode for an image: the options' mode, else the format's default for
// the image's colour kind; a mode the format lacks is an internal error.
const CSaveMode& chooseMode(const CFormatInfo& info, IImage* image, ISaveOptions* options)
{
    // Given options win over the image's own colour kind, and the caller then converts the image
    // to the mode's kind. Without options a grey image going to PNG takes defaultMode[CT_Gray],
    // which is 8, and stays grey.
    const int mode = options != nullptr ? options->GetSaveMode() : info.defaultMode[image->GetColorType()];
    const CSaveMode* found = findMode(info, mode);
    KV_ASSERT(found != nullptr);
    return *found;
}

// ----- Writers ------------------------------------------------------------------

class CTiffWriter : public IImageWriter {
public:
    // Opens the file at once, so a path that cannot be written fails here, before any page is
    // converted.
    explicit CTiffWriter(const KV::CUnicodeString& path) : path(path)
    {
        if (!tiff.OpenFile(path, "w")) {
            KV::ThrowFileException(KV::FE_Generic, path);
        }
    }
    // Ends the file without reporting anything; a caller that must know whether the last data
    // reached the file has to call Close.
    ~CTiffWriter() override { tiff.Close(); }

    // Each call appends one TIFF directory, so pages stand in the order of the calls. The tags
    // must be set before the first line is written, because libtiff fixes the layout of the strips
    // from them.
    void WritePage(IImage* image, ISaveOptions* options) override
    {
        KV_ASSERT(image != nullptr && tiff.Get() != nullptr);
        const CSaveMode& mode = chooseMode(formatInfo(FF_Tiff), image, options);
        // The lines are handed to libtiff as they are, so their pixel layout has to match the bits
        // and samples that setFields declares for the same mode.
        KV::CPtr<IImage> page = ToColorType(image, mode.colorType);
        setFields(page.Ptr(), mode, options);
        TIFF* tif = tiff.Get();
        for (int y = 0; y < page->GetHeight(); ++y) {
            // Lines go in ascending order, since a compressed strip cannot be written at random.
            // The cast is there because libtiff's parameter is not const; sample 0 goes with the
            // contiguous planar configuration.
            if (Tiff().TIFFWriteScanline(tif, const_cast<std::uint8_t*>(page->GetLineBits(y)), static_cast<std::uint32_t>(y), 0) < 0) {
                KV::ThrowFileException(KV::FE_Generic, path);
            }
        }
        // Finishes this page and starts an empty directory, so no tag carries over and setFields
        // has to run again for the next page.
        if (Tiff().TIFFWriteDirectory(tif) == 0) {
            KV::ThrowFileException(KV::FE_Generic, path);
        }
    }

    void Close() override
    {
        if (tiff.Get() != nullptr) {
            // The flush result is kept until the handle is closed, so the file is released even
            // when the failure is then thrown.
            const bool ok = Tiff().TIFFFlush(tiff.Get()) == 1;
            tiff.Close();
            if (!ok) {
                KV::ThrowFileException(KV::FE_Generic, path);
            }
        }
    }

private:
    // The order of the tags matters: the compression has to be chosen before the JPEG quality,
    // which only the JPEG codec knows, and the default strip size is worked out from the width,
    // bits and samples set earlier.
    void setFields(IImage* page, const CSaveMode& mode, ISaveOptions* options)
    {
        TIFF* tif = tiff.Get();
        // libtiff takes tag values through a variadic call, so the argument must have exactly the
        // type the tag expects; hence the casts.
        TiffSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page->GetWidth()));
        TiffSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page->GetHeight()));
        TiffSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TiffSetField(tif, TIFFTAG_COMPRESSION, mode.compression);
        const bool bilevel = mode.colorType == CT_BlackWhite;
        TiffSetField(tif, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : 8);
        TiffSetField(tif, TIFFTAG_SAMPLESPERPIXEL, mode.colorType == CT_Color ? 3 : 1);
        TiffSetField(tif, TIFFTAG_PHOTOMETRIC,
            bilevel ? PHOTOMETRIC_MINISWHITE : (mode.colorType == CT_Color ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK));
        if (mode.compression == COMPRESSION_JPEG) {
            TiffSetField(tif, TIFFTAG_JPEGQUALITY, options != nullptr ? options->GetQuality() : 75);
        }
        // 0 stands for an unknown resolution. The tags are then left out, and tiffResolution gives
        // 0 again when the file is read back.
        if (page->GetXResolution() > 0 && page->GetYResolution() > 0) {
            TiffSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(page->GetXResolution()));
            TiffSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(page->GetYResolution()));
            TiffSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        }
        // Fax data in one strip, as fax readers expect; others in strips of about 8 KiB.
        const bool fax = mode.compression == COMPRESSION_CCITTFAX3 || mode.compression == COMPRESSION_CCITTFAX4;
        // The argument 0 asks libtiff for its default. A colour line of 1000 pixels takes 3000
        // bytes, so about 8 KiB holds 2 lines, before any rounding by the codec.
        TiffSetField(tif, TIFFTAG_ROWSPERSTRIP,
            fax ? static_cast<std::uint32_t>(page->GetHeight()) : Tiff().TIFFDefaultStripSize(tif, 0));
    }

    KV::CUnicodeString path;
    CTiffHandle tiff;
};

// One page through Qt's image writers, or OpenJPEG's.
class CSinglePageWriter : public IImageWriter {
public:
    // Only remembers the path; unlike the TIFF writer it touches the file first in WritePage, so a
    // bad path shows up there.
    CSinglePageWriter(const KV::CUnicodeString& path, int type) : path(path), type(type) {}

    void WritePage(IImage* image, ISaveOptions* options) override
    {
        // One writer makes one file with one picture: a second page is a programming error.
        KV_ASSERT(image != nullptr && !written);
        const CFormatInfo& info = formatInfo(type);
        const CSaveMode& mode = chooseMode(info, image, options);
        KV::CPtr<IImage> page = ToColorType(image, mode.colorType);
        // Set before encoding starts, so a writer whose write failed cannot be used again either.
        written = true;
        if (type == FF_Jpeg2k) {
            // The JPEG 2000 writer is given no quality, so the options matter here only through
            // their mode.
            WriteJpeg2000(path, page.Ptr());
            return;
        }
        if (type == FF_Jpeg) {
            // libjpeg itself, with the options' quality and nothing else
            // tuned, so that a picture is encoded once and predictably.
            WriteJpegFile(path, page.Ptr(), options != nullptr ? options->GetQuality() : 75);
            return;
        }
        QImage picture = ToQImage(page.Ptr());
        if (mode.colorType == CT_Color) {
            // RGB32 has no alpha channel, so a colour picture is saved without transparency.
            picture = picture.convertToFormat(QImage::Format_RGB32);
        } else if (mode.colorType == CT_Gray && type == FF_Bmp) {
            // Qt writes 8-bit BMP files from palettes only.
            QList<QRgb> greys;
            // Entry i is the grey (i, i, i), so each pixel's index equals its grey value. A
            // palette of greys is also what readBmpHeader looks for when it reports a BMP as grey.
            for (int i = 0; i < 256; ++i) {
                greys.append(qRgb(i, i, i));
            }
            picture = picture.convertToFormat(QImage::Format_Indexed8, greys);
        }
        // The format is named explicitly, so the path's extension does not decide what is written.
        QImageWriter writer(path.ToQString(), info.writer);
        if (!writer.write(picture)) {
            KV::ThrowFileException(KV::FE_Generic, path);
        }
    }
    // Nothing is left to do: WritePage has finished the file and reported its errors.
    void Close() override {}

private:
    KV::CUnicodeString path;
    int type;
    bool written = false;
};

template <class TInterface>
class CFileFormat : public TInterface {
public:
    // TInterface is the format's own interface, so one class body serves them all, and the
    // format's facts come from its row in the table.
    explicit CFileFormat(int type) : info(formatInfo(type)) {}

    int GetType() const override { return info.type; }
    // Adds to the array without clearing it, so a caller can gather the extensions of several
    // formats. They carry no dot.
    void GetExtensions(KV::CArray<KV::CUnicodeString>& extensions) const override
    {
        for (const char16_t* extension : info.extensions) {
            extensions.Add(KV::CUnicodeString(extension));
        }
    }
    KV::CUnicodeString GetText() const override { return KV::CMessage(info.textId).UnicodeStr(); }
    // The argument is ignored: PDF is the one format here that is not opened, in line with
    // formatOfSignature, which has no case for it.
    bool CanOpen(int) const override { return info.type != FF_Pdf; }
    // Two conditions: the format has a writer, and for a non-zero argument it is also TIFF. GIF
    // and PDF are refused for every argument.
    bool CanSave(int what) const override { return info.writer != nullptr && (what == 0 || info.type == FF_Tiff); }
    // The TIFF writer opens its file here and can fail at once; the single-page writer waits for
    // its page.
    KV::CPtr<IImageWriter> CreateWriter(const KV::CUnicodeString& path) override
    {
        KV_ASSERT(CanSave(0));
        if (info.type == FF_Tiff) {
            return KV::CPtr<IImageWriter>(new CTiffWriter(path));
        }
        return KV::CPtr<IImageWriter>(new CSinglePageWriter(path, info.type));
    }

protected:
    // What the formats with save options answer; not every interface of a
    // format has them, so they are no overriders here.
    bool saveModeSupported(int mode) const { return findMode(info, mode) != nullptr; }
    KV::CPtr<ISaveOptions> newSaveOptions() const
    {
        // Starts from the colour default because no image is known yet. A grey image saved to TIFF
        // with untouched options is therefore written in mode 15, in colour, while null options
        // would choose mode 9 and keep it grey.
        return KV::CPtr<ISaveOptions>(new CSaveOptions(info.defaultMode[CT_Color]));
    }

private:
    const CFormatInfo& info;
};

// Adds the overriders for interfaces that declare both save mode methods. The base depends on a
// template parameter, so its helpers are found only through this->.
template <class TInterface>
class CModalFileFormat : public CFileFormat<TInterface> {
public:
    using CFileFormat<TInterface>::CFileFormat;
    bool IsSaveModeSupported(int mode) const override { return this->saveModeSupported(mode); }
    KV::CPtr<ISaveOptions> GetSaveOptions() override { return this->newSaveOptions(); }
};

// Offers save options but no mode query, so it stands outside CModalFileFormat. PDF's modes are
// empty, and its options start with mode 0.
class CPdfFileFormat : public CFileFormat<IPdfImageFileFormat> {
public:
    CPdfFileFormat() : CFileFormat(FF_Pdf) {}
    KV::CPtr<ISaveOptions> GetSaveOptions() override { return newSaveOptions(); }
};

// Holds one object per format, made once in the constructor and shared by all callers of the same
// list.
class CFileFormats : public IImageFileFormats {
public:
    CFileFormats()
    {
        // The order of these lines is the index order that GetAt shows to callers.
        formats.Add(KV::CPtr<IImageFileFormat>(new CModalFileFormat<IBmpImageFileFormat>(FF_Bmp)));
        formats.Add(KV::CPtr<IImageFileFormat>(new CModalFileFormat<IGifImageFileFormat>(FF_Gif)));
        formats.Add(KV::CPtr<IImageFileFormat>(new CModalFileFormat<IJpegImageFileFormat>(FF_Jpeg)));
        formats.Add(KV::CPtr<IImageFileFormat>(new CModalFileFormat<IJpeg2kImageFileFormat>(FF_Jpeg2k)));
        formats.Add(KV::CPtr<IImageFileFormat>(new CPdfFileFormat()));
        formats.Add(KV::CPtr<IImageFileFormat>(new CModalFileFormat<IPngImageFileFormat>(FF_Png)));
        formats.Add(KV::CPtr<IImageFileFormat>(new CModalFileFormat<ITiffImageFileFormat>(FF_Tiff)));
    }
    int GetCount() const override { return formats.Size(); }
    KV::CPtr<IImageFileFormat> GetAt(int index) override
    {
        KV_ASSERT(index >= 0 && index < formats.Size());
        return formats[index];
    }
    // A type that is not in the list gives null, unlike formatInfo, which treats it as an internal
    // error.
    KV::CPtr<IImageFileFormat> GetFormat(int type) override
    {
        for (const KV::CPtr<IImageFileFormat>& format : formats) {
            if (format->GetType() == type) {
                return format;
            }
        }
        return nullptr;
    }

private:
    KV::CArray<KV::CPtr<IImageFileFormat>> formats;
};

// ----- Pages and files ------------------------------------------------------------

struct CPageInfo {
    // Filled from headers when a file is opened and not yet checked: a width or height may be 0 or
    // far too large until checkDecodable has seen it.
    int width = 0;
    int height = 0;
    // Dots per inch; 0 means the file does not say.
    int xResolution = 0;
    int yResolution = 0;
    int colorType = CT_Color;
};

// The checks before a page is decoded: no side beyond the library's limit and
// a pixel block the library may hold.
void checkDecodable(const CPageInfo& info, const KV::CUnicodeString& path)
{
    const bool sidesOk = info.width >= 1 && info.width <= MaxImageSide && info.height >= 1 && info.height <= MaxImageSide;
    // The side test comes first, so BytesPerLine is only asked about a width within the limit. The
    // product is formed in 64 bits because lines times bytes can pass the range of int.
    if (!sidesOk || std::int64_t{BytesPerLine(info.colorType, info.width)} * info.height > CImage::MaxImageBytes) {
        KV::GenerateCheck(ErrUnsupportedImageFile, path);
    }
}

// A file's pages, each decoded on demand by the file object.
class CImageFileBase : public IImageFile {
public:
    // Leaves the page list empty; the derived constructors fill it from the headers or raise an
    // error, so an opened file has at least one page.
    CImageFileBase(const KV::CUnicodeString& path, int format) : path(path), format(format) {}
    int GetFormat() const override { return format; }
    int GetPageCount() const override { return pages.Size(); }
    KV::CUnicodeString GetFileName() const override { return path; }
    KV::CPtr<IImagePage> GetPage(int index) override;

    // Decodes page index; the page's size has passed checkDecodable.
    virtual KV::CPtr<CImage> DecodePage(int index) = 0;
    // Does no range check: the index comes from a CImagePage, and GetPage has checked it.
    const CPageInfo& Info(int index) const { return pages[index]; }

protected:
    KV::CUnicodeString path;
    int format;
    // In file order, so that for TIFF an index here is also the directory number.
    KV::CArray<CPageInfo> pages;
};

// A light view of one page: the getters answer from the stored header facts, and only GetImage
// reads pixels.
class CImagePage : public IImagePage {
public:
    CImagePage(CImageFileBase* file, int index) : file(file), index(index) {}
    int GetWidth() const override { return file->Info(index).width; }
    int GetHeight() const override { return file->Info(index).height; }
    int GetXResolution() const override { return file->Info(index).xResolution; }
    int GetYResolution() const override { return file->Info(index).yResolution; }
    int GetColorType() const override { return file->Info(index).colorType; }
    // Decodes again on each call and keeps nothing, so a caller that needs the pixels twice should
    // hold on to the image. The check runs first because DecodePage relies on it before
    // allocating.
    KV::CPtr<IImage> GetImage() override
    {
        checkDecodable(file->Info(index), file->GetFileName());
        return file->DecodePage(index);
    }
    // Not part of IImagePage; GetPageFileName reaches it by casting to this class.
    KV::CUnicodeString GetFileName() const { return file->GetFileName(); }

private:
    // Keeps the file object alive while a page is in use, even if the caller has let go of the
    // file. The file holds no pages in return, so there is no cycle.
    KV::CPtr<CImageFileBase> file;
    int index;
};

KV::CPtr<IImagePage> CImageFileBase::GetPage(int index)
{
    KV_ASSERT(index >= 0 && index < pages.Size());
    return KV::CPtr<IImagePage>(new CImagePage(this, index));
}

// ----- TIFF files -----------------------------------------------------------------

int tiffResolution(TIFF* tif, ttag_t tag)
{
    float value = 0;
    std::uint16_t unit = RESUNIT_INCH;
    // A missing, non-finite, non-positive or absurdly large value counts as unknown. This also
    // keeps lround within a range that fits an int.
    if (TiffGetField(tif, tag, &value) != 1 || !std::isfinite(value) || value <= 0 || value > 100000) {
        return 0;
    }
    // The defaulted read makes a file without a unit count as inches, as TIFF lays down.
    TiffGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER) {
        // For example 118.11 dots per centimetre times 2.54 gives 300 dots per inch.
        value *= 2.54F;
    } else if (unit != RESUNIT_INCH) {
        // Without an absolute unit the two values only give a ratio of the sides, so neither is a
        // resolution.
        return 0;
    }
    return static_cast<int>(std::lround(value));
}

CPageInfo tiffPageInfo(TIFF* tif)
{
    CPageInfo info;
    // A missing size tag leaves 0 here, and checkDecodable later refuses the page; other pages of
    // the file stay usable.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TiffGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TiffGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TiffGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TiffGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TiffGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // Tag values are unsigned 32-bit. Clamping keeps a huge one from turning negative in the cast,
    // so that it fails the side limit instead.
    info.width = static_cast<int>(std::min<std::uint32_t>(width, INT32_MAX));
    info.height = static_cast<int>(std::min<std::uint32_t>(height, INT32_MAX));
    info.xResolution = tiffResolution(tif, TIFFTAG_XRESOLUTION);
    info.yResolution = tiffResolution(tif, TIFFTAG_YRESOLUTION);
    // A palette picture also has one sample, but its values are indexes and not greys, so it
    // counts as colour even at 1 bit. One-sample grey at more than 1 bit is CT_Gray.
    const bool grey = samples == 1 && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK);
    info.colorType = grey ? (bits == 1 ? CT_BlackWhite : CT_Gray) : CT_Color;
    return info;
}

class CTiffImageFile : public CImageFileBase {
public:
    // Reads every page's header; a file without a readable page is damaged.
    explicit CTiffImageFile(const KV::CUnicodeString& path) : CImageFileBase(path, FF_Tiff)
    {
        CTiffHandle tiff;
        if (!tiff.OpenFile(path, "r")) {
            KV::GenerateCheck(ErrInvalidImageFile, path);
        }
        // A bound for files that chain directories without end.
        constexpr int maxPages = 10000;
        // Opening the file has already read the first directory, so it is recorded before the next
        // is asked for. A later directory that cannot be read just ends the list, and the pages
        // before it remain.
        do {
            pages.Add(tiffPageInfo(tiff.Get()));
        } while (pages.Size() < maxPages && Tiff().TIFFReadDirectory(tiff.Get()) == 1);
    }

    // Opens the file anew for each page, so decoding does not depend on which page was read
    // before. The bit depth and compression are read again because CPageInfo does not hold them.
    KV::CPtr<CImage> DecodePage(int index) override
    {
        CTiffHandle tiff;
        if (!tiff.OpenFile(path, "r") || Tiff().TIFFSetDirectory(tiff.Get(), static_cast<tdir_t>(index)) != 1) {
            KV::GenerateCheck(ErrInvalidImageFile, path);
        }
        const CPageInfo& info = pages[index];
        TIFF* tif = tiff.Get();
        std::uint16_t bits = 1;
        std::uint16_t compression = COMPRESSION_NONE;
        TiffGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
        TiffGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        checkUncompressedLength(tif, info, bits, compression);
        // TIFFReadScanline works on strips only, so tiled pages take the RGBA way, as do grey and
        // colour ones.
        if (info.colorType == CT_BlackWhite && bits == 1 && Tiff().TIFFIsTiled(tif) == 0) {
            return decodeBilevel(tif, info);
        }
        return decodeRgba(tif, info);
    }

private:
    // Uncompressed pixels cannot exceed the file: refuse before allocating.
    void checkUncompressedLength(TIFF* tif, const CPageInfo& info, int bits, int compression)
    {
        // The size of compressed data says nothing certain about the size of the pixels, so only
        // uncompressed pages can be judged.
        if (compression != COMPRESSION_NONE) {
            return;
        }
        std::uint16_t samples = 1;
        TiffGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
        // Each line is padded to whole bytes. A black-and-white page of 2480 by 3508 needs (2480 +
        // 7) / 8 = 310 bytes a line, 1087480 in all.
        const std::int64_t needed = (std::int64_t{info.width} * bits * samples + 7) / 8 * info.height;
        if (needed > static_cast<std::int64_t>(QFile(path.ToQString()).size())) {
            KV::GenerateCheck(ErrInvalidImageFile, path);
        }
    }

    KV::CPtr<CImage> decodeBilevel(TIFF* tif, const CPageInfo& info)
    {
        KV::CPtr<CImage> image = CImage::Create(info.width, info.height, CT_BlackWhite, info.xResolution, info.yResolution);
        std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
        TiffGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        // Has to satisfy both sides: libtiff writes a whole scanline into it, and the loop below
        // reads a whole line of the image from it. The larger of the two sizes covers either case.
        std::vector<std::uint8_t> line(static_cast<std::size_t>(std::max<tmsize_t>(Tiff().TIFFScanlineSize(tif), image->GetBytesPerLine())));
        for (int y = 0; y < info.height; ++y) {
            if (Tiff().TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
                KV::GenerateCheck(ErrInvalidImageFile, path);
            }
            std::uint8_t* out = image->MutableLine(y);
            for (int i = 0; i < image->GetBytesPerLine(); ++i) {
                // The library wants black as a set bit, so MINISBLACK data is inverted. That also
                // turns zero padding bits into ones, which the mask below clears.
                out[i] = photometric == PHOTOMETRIC_MINISBLACK ? static_cast<std::uint8_t>(~line[static_cast<std::size_t>(i)]) : line[static_cast<std::size_t>(i)];
            }
            // Bits past the width stay white.
            if ((info.width & 7) != 0) {
                // For a width of 10, 10 & 7 is 2 and the low byte of 0xFF00 >> 2 is 0xC0, which
                // keeps the two leftmost bits. A width divisible by 8 must skip this, as its mask
                // would be 0 and wipe the last byte.
                out[image->GetBytesPerLine() - 1] &= static_cast<std::uint8_t>(0xFF00 >> (info.width & 7));
            }
        }
        return image;
    }

    KV::CPtr<CImage> decodeRgba(TIFF* tif, const CPageInfo& info)
    {
        // The raster takes 4 bytes a pixel whatever the page's colour type, so a grey page can
        // pass checkDecodable and still be too large for this way.
        if (std::int64_t{info.width} * info.height * 4 > CImage::MaxImageBytes) {
            KV::GenerateCheck(ErrUnsupportedImageFile, path);
        }
        QImage raster(info.width, info.height, QImage::Format_RGBA8888);
        // Qt reports a failed allocation by a null image, whose bits must not be used.
        if (raster.isNull()) {
            KV::ThrowMemoryException();
        }
        // Lines of 32-bit pixels have no padding in a QImage, so libtiff can fill the whole raster
        // as one block.
        auto* pixels = reinterpret_cast<std::uint32_t*>(raster.bits());
        // TOPLEFT puts the top line first, as QImage expects; libtiff's plain RGBA call would
        // start at the bottom.
        if (Tiff().TIFFReadRGBAImageOriented(tif, static_cast<std::uint32_t>(info.width), static_cast<std::uint32_t>(info.height),
                pixels, ORIENTATION_TOPLEFT, 0) != 1) {
            KV::GenerateCheck(ErrInvalidImageFile, path);
        }
        // Converts to the colour type recorded for the page, so the image agrees with what the
        // page reported before decoding.
        return FromQImage(raster, info.colorType, info.xResolution, info.yResolution);
    }
};

// ----- Files through Qt -------------------------------------------------------------

std::uint32_t bigEndian32(const QByteArray& bytes, qsizetype at)
{
    // Each byte goes through uint8_t first, because a plain char may be signed and 0xFF would
    // otherwise fill the upper bits. The caller makes sure that four bytes are there.
    return (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) << 24)
        | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 16)
        | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 8)
        | static_cast<std::uint8_t>(bytes[at + 3]);
}

// An inch is 0.0254 metre: 11811 dots per metre come to 299.9994 and round to 300. Values outside
// the range, such as a negative BMP field, become 0, unknown.
int dotsPerInch(double perMetre) { return perMetre > 0 && perMetre < 4e6 ? static_cast<int>(std::lround(perMetre * 0.0254)) : 0; }

std::int32_t little32(const QByteArray& bytes, qsizetype at)
{
    // Only the top byte needs the unsigned cast, since shifting it by 24 could reach the sign bit
    // of an int. The result is signed, as these BMP fields are.
    return static_cast<std::int32_t>(static_cast<std::uint8_t>(bytes[at]) | (static_cast<std::uint8_t>(bytes[at + 1]) << 8)
        | (static_cast<std::uint8_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24));
}

// A BMP's pixels per metre, and grey for a palette of greys only (Qt reads
// such a file as an indexed colour picture).
void readBmpHeader(const QByteArray& head, CPageInfo& info)
{
    // The size of the info header follows the 14-byte file header. Headers under 40 bytes have no
    // resolution fields. The caller guarantees 50 bytes, just enough for the last fixed field read
    // here, at 46 to 49.
    const std::int32_t headerSize = little32(head, 14);
    if (headerSize < 40) {
        return;
    }
    info.xResolution = dotsPerInch(little32(head, 38));
    info.yResolution = dotsPerInch(little32(head, 42));
    const int bits = static_cast<std::uint8_t>(head[28]) | (static_cast<std::uint8_t>(head[29]) << 8);
    // Only a picture Qt calls colour can be corrected to grey, and only 4 and 8 bits are looked at
    // for a palette.
    if (info.colorType != CT_Color || (bits != 4 && bits != 8)) {
        return;
    }
    const std::int32_t used = little32(head, 46);
    // A count of 0, or one beyond what the bits can index, means the full palette: 16 entries for
    // 4 bits, 256 for 8.
    const qsizetype colours = used > 0 && used <= (1 << bits) ? used : (1 << bits);
    const qsizetype palette = 14 + headerSize;
    // With a 40-byte header and 256 colours the palette runs from 54 to 1078. If it goes beyond
    // the bytes read, the picture stays colour.
    if (palette + 4 * colours > head.size()) {
        return;
    }
    for (qsizetype i = 0; i < colours; ++i) {
        const qsizetype at = palette + 4 * i;
        // An entry is blue, green, red and a reserved byte; the last is ignored. One entry with
        // unequal parts makes the picture colour.
        if (head[at] != head[at + 1] || head[at + 1] != head[at + 2]) {
            return;
        }
    }
    info.colorType = CT_Gray;
}

// The resolution from a file's header without decoding it: PNG pHYs, JFIF
// density, BMP pixels per metre (and a grey palette); 0 when the file does not say.
void readHeader(int format, const QByteArray& head, CPageInfo& info)
{
    if (format == FF_Png) {
        // Walks the chunks that follow the 8-byte signature. Each has a 4-byte length, a 4-byte
        // type, its data and a 4-byte checksum, so the next lies 12 + length further: the 13-byte
        // header chunk at 8 leads to 33.
        for (qsizetype at = 8; at + 8 <= head.size();) {
            const std::uint32_t length = bigEndian32(head, at);
            // The data holds the two densities and then a unit byte, 1 for the metre. With any
            // other unit the walk goes on and the resolution stays 0.
            if (head.mid(at + 4, 4) == "pHYs" && length >= 9 && at + 17 <= head.size() && head[at + 16] == 1) {
                info.xResolution = dotsPerInch(bigEndian32(head, at + 8));
                info.yResolution = dotsPerInch(bigEndian32(head, at + 12));
                return;
            }
            // pHYs has to stand before the pixel data, so the search can end at IDAT. A length
            // beyond the bytes read ends it too, and keeps the step forward small.
            if (head.mid(at + 4, 4) == "IDAT" || length > static_cast<std::uint32_t>(head.size())) {
                return;
            }
            at += 12 + static_cast<qsizetype>(length);
        }
    } else if (format == FF_Jpeg) {
        // The length is given because the tag ends in a zero byte, which a plain string would
        // lose. Behind it come two version bytes, the unit at 7 and the two densities at 8 and 10.
        const qsizetype at = head.indexOf(QByteArray("JFIF\0", 5));
        if (at >= 0 && at + 12 <= head.size()) {
            const int unit = static_cast<std::uint8_t>(head[at + 7]);
            const int x = (static_cast<std::uint8_t>(head[at + 8]) << 8) | static_cast<std::uint8_t>(head[at + 9]);
            const int y = (static_cast<std::uint8_t>(head[at + 10]) << 8) | static_cast<std::uint8_t>(head[at + 11]);
            // Unit 1 is the inch and 2 the centimetre: 118 * 2.54 = 299.72 rounds to 300. Unit 0
            // gives only a ratio, so the factor 0 makes the resolution unknown.
            const double factor = unit == 1 ? 1.0 : (unit == 2 ? 2.54 : 0.0);
            info.xResolution = static_cast<int>(std::lround(x * factor));
            info.yResolution = static_cast<int>(std::lround(y * factor));
        }
    } else if (format == FF_Bmp && head.size() >= 50) {
        readBmpHeader(head, info);
    }
}

int colorTypeOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return CT_BlackWhite;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16:
        return CT_Gray;
    // Indexed pictures end up here as well; for BMP, readBmpHeader may still change the answer to
    // grey.
    default:
        return CT_Color;
    }
}

// Serves BMP, GIF, JPEG and PNG. The constructor takes the size and kind from the header, and
// pixels are decoded only in DecodePage.
class CQtImageFile : public CImageFileBase {
public:
    CQtImageFile(const KV::CUnicodeString& path, int format) : CImageFileBase(path, format)
    {
        QImageReader reader(path.ToQString());
        const QSize size = reader.size();
        if (!size.isValid()) {
            KV::GenerateCheck(ErrInvalidImageFile, path);
        }
        CPageInfo info;
        info.width = size.width();
        info.height = size.height();
        // Has to be set before readHeader, which looks at it to decide whether a BMP palette is
        // worth checking.
        info.colorType = colorTypeOf(reader.imageFormat());
        QFile file(path.ToQString());
        // Failing to open the file here is no error: the resolution just stays unknown.
        if (file.open(QIODevice::ReadOnly)) {
            readHeader(format, file.read(65536), info);
        }
        // Only a GIF's frames count as pages. Qt may give 0 when it does not know the number, so
        // at least one page is assumed, and the upper bound matches that of TIFF files. All frames
        // share the same facts.
        const int count = format == FF_Gif ? std::clamp(reader.imageCount(), 1, 10000) : 1;
        for (int i = 0; i < count; ++i) {
            pages.Add(info);
        }
    }

    KV::CPtr<CImage> DecodePage(int index) override
    {
        QImageReader reader(path.ToQString());
        // Qt takes the limit in mebibytes, hence the shift by 20. The factor 4 leaves room for
        // Qt's decoded form, which can be wider than the library's own.
        reader.setAllocationLimit(static_cast<int>(CImage::MaxImageBytes >> 20) * 4);
        // The first picture is read without a jump, as not every Qt reader supports jumping.
        if (index > 0 && !reader.jumpToImage(index)) {
            KV::GenerateCheck(ErrInvalidImageFile, path);
        }
        QImage picture;
        // checkDecodable judged the size from the header, so a picture that decodes to another
        // size is refused.
        if (!reader.read(&picture) || picture.width() != pages[index].width || picture.height() != pages[index].height) {
            KV::GenerateCheck(ErrInvalidImageFile, path);
        }
        const CPageInfo& info = pages[index];
        // A picture's transparency (a PNG's alpha or transparent colour, a
        // GIF's transparent colour) is kept for drawing it over the page.
        return FromQImage(picture, info.colorType, info.xResolution, info.yResolution, true);
    }
};

// ----- JPEG 2000 files --------------------------------------------------------------

class CJpeg2000ImageFile : public CImageFileBase {
public:
    explicit CJpeg2000ImageFile(const KV::CUnicodeString& path) : CImageFileBase(path, FF_Jpeg2k)
    {
        CJpeg2000Info header;
        if (!ReadJpeg2000Info(path, header)) {
            KV::GenerateCheck(ErrInvalidImageFile, path);
        }
        // The resolution is left at 0, so JPEG 2000 pages always report it as unknown.
        CPageInfo info;
        info.width = header.width;
        info.height = header.height;
        // One or two components count as grey, three or more as colour.
        info.colorType = header.components >= 3 ? CT_Color : CT_Gray;
        pages.Add(info);
    }

    KV::CPtr<CImage> DecodePage(int index) override
    {
        const CPageInfo& info = pages[index];
        return DecodeJpeg2000(path, info.colorType, info.xResolution, info.yResolution);
    }
};

int formatOfSignature(const QByteArray& head)
{
    // The content alone decides; the file's name is never looked at. Signatures with a zero byte
    // are given with their length, the others as plain strings.
    if (IsJpeg2000Signature(head)) {
        return FF_Jpeg2k;
    }
    // Classic TIFF and BigTIFF, in both byte orders.
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4))
        || head.startsWith(QByteArray("II+\0", 4)) || head.startsWith(QByteArray("MM\0+", 4))) {
        return FF_Tiff;
    }
    if (head.startsWith("\x89PNG\r\n\x1a\n")) {
        return FF_Png;
    }
    if (head.startsWith("\xFF\xD8\xFF")) {
        return FF_Jpeg;
    }
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) {
        return FF_Gif;
    }
    if (head.startsWith("BM")) {
        return FF_Bmp;
    }
    return FF_None;
}

} // namespace

KV::CPtr<IImageFileFormats> CreateFileFormats() { return KV::CPtr<IImageFileFormats>(new CFileFormats()); }

KV::CUnicodeString GetPageFileName(IImagePage* page)
{
    // Null, or a page of another class, gives an empty name instead of an error.
    auto* own = dynamic_cast<CImagePage*>(page);
    return own != nullptr ? own->GetFileName() : KV::CUnicodeString();
}

// Null means that the content is of no known format. A file of a known format that cannot be read
// raises an error from its class's constructor, so callers have to deal with both outcomes.
KV::CPtr<IImageFile> OpenImageFile(const KV::CUnicodeString& path)
{
    QByteArray head;
    {
        // The foundation's file raises the file errors (missing, no access).
        KV::CFile file(path, KV::CFile::OM_Read);
        char bytes[16] = {};
        const int count = file.Read(bytes, sizeof bytes);
        // Takes only the bytes really read, so a file shorter than a signature cannot match it
        // through the zeros of the buffer.
        head = QByteArray(bytes, count);
    }
    const int format = formatOfSignature(head);
    if (format == FF_None) {
        return nullptr;
    }
    if (format == FF_Tiff) {
        return KV::CPtr<IImageFile>(new CTiffImageFile(path));
    }
    if (format == FF_Jpeg2k) {
        return KV::CPtr<IImageFile>(new CJpeg2000ImageFile(path));
    }
    return KV::CPtr<IImageFile>(new CQtImageFile(path, format));
}

} // namespace Image
