// The image library's services, transformations, modification and regions,
// and the registration of every object it makes by name.
#include "Codecs.h"
#include "ImageData.h"
#include "ImageDocument.h"
#include "ImageFiles.h"
#include "ImageLibrary.h"
#include "win/Windows.h"

#include <QRegion>

#include <cstring>
#include <vector>

namespace Image {

namespace {

// A device-independent bitmap header with the program's colour table for 1-bit
// (white, black) and 8-bit (grey ramp from black) pixels; height < 0: top-down.
class CDibInfo {
public:
    // The buffer has room for 256 colours at every depth, 40 + 256 × 4 = 1064 bytes, so GetDIBits
    // can also write a table into it. The vector starts zeroed, which leaves the header fields not
    // set below at 0.
    CDibInfo(int width, int height, int depth) : bytes(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD))
    {
        BITMAPINFOHEADER& h = Get()->bmiHeader;
        h.biSize = sizeof(BITMAPINFOHEADER);
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = static_cast<WORD>(depth);
        h.biCompression = BI_RGB;
        auto* table = reinterpret_cast<RGBQUAD*>(bytes.data() + sizeof(BITMAPINFOHEADER));
        // The depth test comes first, so a 24-bit header gets no table. At depth 1 the entries are
        // 255 and 0, which agrees with the image's rule that a set bit is black.
        for (int i = 0; depth <= 8 && i < (1 << depth); ++i) {
            const auto level = static_cast<BYTE>(depth == 1 ? 255 * (1 - i) : i);
            table[i] = RGBQUAD{level, level, level, 0};
        }
    }
    BITMAPINFO* Get() { return reinterpret_cast<BITMAPINFO*>(bytes.data()); }
    // Bitmap rows are padded to whole 4-byte units, unlike image lines. A 24-bit row 5 pixels wide
    // has 120 bits: (120 + 31) / 32 = 4 units, so 16 bytes for 15 bytes of pixels.
    int Stride() { return ((Get()->bmiHeader.biWidth * Get()->bmiHeader.biBitCount + 31) / 32) * 4; }
    RGBQUAD Colour(int index) { return reinterpret_cast<RGBQUAD*>(bytes.data() + sizeof(BITMAPINFOHEADER))[index]; }

private:
    std::vector<std::uint8_t> bytes;
};

// A line of a 1-bit bitmap into an image line, inverted when colour 0 is the dark one.
void copyBilevelLine(const std::uint8_t* in, RGBQUAD first, CImage& image, int y)
{
    // The three channels sum to 765 for white and 0 for black; below 384 colour 0 counts as dark.
    // Its 0 bits then mean black, the reverse of the image's form, so every byte is flipped.
    const bool invert = first.rgbRed + first.rgbGreen + first.rgbBlue < 3 * 128;
    std::uint8_t* out = image.MutableLine(y);
    const int bytes = image.GetBytesPerLine();
    for (int i = 0; i < bytes; ++i) {
        out[i] = invert ? static_cast<std::uint8_t>(~in[i]) : in[i];
    }
    // Clears the padding bits behind the last pixel, which the inversion may have set. For a width
    // of 10, 10 & 7 is 2 and 0xFF00 >> 2 ends in 0xC0, which keeps the top two bits.
    if ((image.GetWidth() & 7) != 0) {
        out[bytes - 1] &= static_cast<std::uint8_t>(0xFF00 >> (image.GetWidth() & 7));
    }
}

class CImageServices : public IImageServices {
public:
    int ClassifyFile(const KV::CUnicodeString& path) override
    {
        try {
            // Not the format id: GIF's id is the value of FC_Unreadable.
            KV::CPtr<IImageFile> file = Image::OpenImageFile(path);
            // Null means that no reader knows the format, while damage arrives as an exception;
            // both give FC_Unreadable. Exceptions of other kinds than the two caught here pass to
            // the caller.
            return file && file->GetFormat() != FF_None ? FC_Image : FC_Unreadable;
        } catch (const KV::CCheckException&) {
            return FC_Unreadable;
        } catch (const KV::CFileException&) {
            return FC_Unreadable;
        }
    }
    KV::CPtr<IImageFileFormats> GetFileFormats() override { return CreateFileFormats(); }
    KV::CPtr<IImageFile> OpenImageFile(const KV::CUnicodeString& path) override { return Image::OpenImageFile(path); }

    KV::CPtr<IImage> CreateImageFromBitmap(HBITMAP bitmap, int xResolution, int yResolution) override
    {
        // GetObjectW fills in the size and depth that the rest of the method relies on, so a null
        // or invalid handle must stop here.
        BITMAP header{};
        KV_ASSERT(bitmap != nullptr && GetObjectW(bitmap, sizeof header, &header) != 0);
        const bool bilevel = header.bmBitsPixel == 1;
        KV::CPtr<CImage> image = CImage::Create(header.bmWidth, header.bmHeight, bilevel ? CT_BlackWhite : CT_Color,
            xResolution, yResolution);
        // One line at a time, so that no copy of the whole picture is made.
        CDibInfo info(header.bmWidth, -header.bmHeight, bilevel ? 1 : 24);
        std::vector<std::uint8_t> line(static_cast<std::size_t>(info.Stride()));
        for (int y = 0; y < header.bmHeight; ++y) {
            KV_ASSERT(GetDIBits(nullptr, bitmap, static_cast<UINT>(y), 1, line.data(), info.Get(), DIB_RGB_COLORS) == 1);
            if (bilevel) {
                // Colour 0 is read after GetDIBits, because that call replaces the table in info
                // with the bitmap's own colours. Read earlier, it would be the white set by the
                // constructor and no line would be inverted.
                copyBilevelLine(line.data(), info.Colour(0), *image, y);
            } else {
                std::uint8_t* out = image->MutableLine(y);
                for (int x = 0; x < header.bmWidth; ++x) {
                    // The bitmap stores blue, green, red and the image red, green, blue, so the
                    // outer bytes change places: pure red is 0, 0, 255 in line and 255, 0, 0 in
                    // out.
                    out[3 * x] = line[3 * x + 2];
                    out[3 * x + 1] = line[3 * x + 1];
                    out[3 * x + 2] = line[3 * x];
                }
            }
        }
        return image;
    }

    HBITMAP CreateBitmapFromImage(IImage* image) override
    {
        KV_ASSERT(image != nullptr);
        const int colorType = image->GetColorType();
        CDibInfo info(image->GetWidth(), -image->GetHeight(), colorType == CT_BlackWhite ? 1 : (colorType == CT_Gray ? 8 : 24));
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap == nullptr) {
            KV::ThrowMemoryException();
        }
        for (int y = 0; y < image->GetHeight(); ++y) {
            const std::uint8_t* in = image->GetLineBits(y);
            // Rows are placed by the padded stride, so the picture cannot be copied in one block.
            // The offset is widened before multiplying: 97536 bytes a row times 32512 rows is
            // 3171090432, more than an int holds.
            auto* out = static_cast<std::uint8_t*>(bits) + static_cast<std::ptrdiff_t>(y) * info.Stride();
            if (colorType != CT_Color) {
                // Black-and-white and grey bytes go over unchanged because the table built by
                // CDibInfo gives them the image's own meaning. Only colour lines need their
                // channels swapped.
                std::memcpy(out, in, static_cast<std::size_t>(image->GetBytesPerLine()));
                continue;
            }
            for (int x = 0; x < image->GetWidth(); ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
        return bitmap;
    }

    KV::CPtr<IImage> CreateImage(int width, int height, int colorType, int xResolution, int yResolution) override
    {
        return CImage::Create(width, height, colorType, xResolution, yResolution);
    }

    KV::CPtr<IImageDocument> CreateImageDocument(IImagePage* page, ICreateDocumentMode* mode,
        const KV::CUnicodeString& folder) override
    {
        // The file path is looked up here and passed along, since IImagePage has no method that
        // gives it.
        return Image::CreateImageDocument(page, mode, folder, GetPageFileName(page));
    }
};

class CImageTransformationServices : public IImageTransformationServices {
public:
    KV::CPtr<IImage> ConvertToBlackWhite(IImage* image, int threshold) override { return ToBlackWhite(image, threshold); }
    KV::CPtr<IImage> ConvertToGray(IImage* image) override { return ToGray(image); }
    KV::CPtr<IImage> ConvertToColor(IImage* image) override { return ToColor(image); }
};

class CImageModification : public IImageModification {
public:
    void SetCrop(const KV::CArray<KV::CRect>& rectangles) override { crop = rectangles; }
    void GetCrop(KV::CArray<KV::CRect>& rectangles) const override { rectangles = crop; }
    void SetScale(const KV::rational& value) override
    {
        // Zero and negative scales are refused here, so Apply can rely on a positive one.
        KV_ASSERT(value > KV::rational(0));
        scale = value;
    }
    KV::rational GetScale() const override { return scale; }
    // Crops first and scales second, so the rectangles are in pixels of the source image whatever
    // the scale. A crop 200 pixels wide at scale 1/2 gives a result 100 wide.
    KV::CPtr<IImage> Apply(IImage* image) override
    {
        // A crop of the whole image would be a copy of it: the scale reads
        // the image itself.
        if (coversWhole(image) && scale != KV::rational(1)) {
            return ScaleImage(image, scale);
        }
        KV::CPtr<CImage> cropped = CropImage(image, crop);
        if (scale == KV::rational(1)) {
            return cropped;
        }
        return ScaleImage(cropped.Ptr(), scale);
    }

private:
    // No crop, or one rectangle that holds the whole image.
    bool coversWhole(IImage* image) const
    {
        KV_ASSERT(image != nullptr);
        if (crop.IsEmpty()) {
            return true;
        }
        const KV::CRect& r = crop[0];
        // The rectangle may reach beyond the image. Several rectangles that cover it only together
        // are not recognised; they take the crop path, which costs a copy.
        return crop.Size() == 1 && r.left <= 0 && r.top <= 0 && r.right >= image->GetWidth()
            && r.bottom >= image->GetHeight();
    }

    KV::CArray<KV::CRect> crop;
    KV::rational scale = 1;
};

class CRegion : public IRegion {
public:
    void SetRectangles(const KV::CArray<KV::CRect>& rectangles) override
    {
        // Starts from an empty region, so a call replaces the earlier set. Rectangles without area
        // are left out, and overlapping ones merge in the union.
        region = QRegion();
        for (const KV::CRect& r : rectangles) {
            if (r.Width() > 0 && r.Height() > 0) {
                region += QRect(r.left, r.top, r.Width(), r.Height());
            }
        }
    }
    void Intersect(IRegion* other) override
    {
        KV_ASSERT(other != nullptr);
        // Reads the other object's QRegion directly, so both regions must be of this class.
        region &= KV::CheckCast<CRegion>(other)->region;
    }
    void GetRectangles(KV::CArray<KV::CRect>& rectangles) const override
    {
        rectangles.SetSize(0);
        for (const QRect& r : region) {
            // The right edge is left + width because QRect::right() is the last pixel inside: left
            // 10 and width 5 give 14 there, while CRect needs 15.
            rectangles.Add(KV::CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
        }
    }

private:
    QRegion region;
};

template <class T>
KV::CPtr<KV::IObject> create()
{
    // The factory holds plain functions without arguments, so each registered class needs a
    // default constructor and gets its own instance of this template.
    return KV::CPtr<KV::IObject>(static_cast<KV::IObject*>(new T()));
}

template <class T>
void registerClass(const char16_t* name)
{
    KV::RegisterCreateObjectFunction(&create<T>, typeid(T), name);
}

} // namespace

void RegisterImageLibrary()
{
    // These names must match the list in ImageLibrary.h, since callers find the objects by text
    // alone.
    registerClass<CImageServices>(u"Image.ImageServices");
    registerClass<CImageTransformationServices>(u"Image.ImageTransformationServices");
    registerClass<CImageModification>(u"Image.ImageModification");
    registerClass<CRegion>(u"Image.Region");
    registerClass<CCcittParams>(u"Image.CcittParams");
    registerClass<CCcittServices>(u"Image.CcittServices");
    registerClass<CZipServices>(u"Image.ZipServices");
    registerClass<CCreateDocumentMode>(u"Image.CreateDocumentMode");
}

} // namespace Image
