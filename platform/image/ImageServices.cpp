// The image library's services, transformations, modification and regions,
// and the registration of every object it makes by name.
#include "Codecs.h"
#include "ImageData.h"
#include "ImageFiles.h"
#include "ImageLibrary.h"
#include "win/GdiQt.h"

#include <QRegion>

namespace Image {

namespace {

class CImageServices : public IImageServices {
public:
    int ClassifyFile(const KV::CUnicodeString& path) override
    {
        try {
            KV::CPtr<IImageFile> file = Image::OpenImageFile(path);
            return file ? file->GetFormat() : FC_Unreadable;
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
        BITMAP header{};
        KV_ASSERT(bitmap != nullptr && GetObjectW(bitmap, sizeof header, &header) != 0);
        const int colorType = header.bmBitsPixel == 1 ? CT_BlackWhite : CT_Color;
        return FromQImage(WinQt::BitmapToImage(bitmap), colorType, xResolution, yResolution);
    }

    HBITMAP CreateBitmapFromImage(IImage* image) override
    {
        return WinQt::ImageToBitmap(ToQImage(image).convertToFormat(QImage::Format_RGB32), true);
    }

    KV::CPtr<IImage> CreateImage(int width, int height, int colorType, int xResolution, int yResolution) override
    {
        return CImage::Create(width, height, colorType, xResolution, yResolution);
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
        KV_ASSERT(value > KV::rational(0));
        scale = value;
    }
    KV::rational GetScale() const override { return scale; }
    KV::CPtr<IImage> Apply(IImage* image) override
    {
        KV::CPtr<CImage> cropped = CropImage(image, crop);
        if (scale == KV::rational(1)) {
            return cropped;
        }
        return ScaleImage(cropped.Ptr(), scale);
    }

private:
    KV::CArray<KV::CRect> crop;
    KV::rational scale = 1;
};

class CRegion : public IRegion {
public:
    void SetRectangles(const KV::CArray<KV::CRect>& rectangles) override
    {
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
        region &= KV::CheckCast<CRegion>(other)->region;
    }
    void GetRectangles(KV::CArray<KV::CRect>& rectangles) const override
    {
        rectangles.SetSize(0);
        for (const QRect& r : region) {
            rectangles.Add(KV::CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()));
        }
    }

private:
    QRegion region;
};

template <class T>
KV::CPtr<KV::IObject> create()
{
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
    registerClass<CImageServices>(u"Image.ImageServices");
    registerClass<CImageTransformationServices>(u"Image.ImageTransformationServices");
    registerClass<CImageModification>(u"Image.ImageModification");
    registerClass<CRegion>(u"Image.Region");
    registerClass<CCcittParams>(u"Image.CcittParams");
    registerClass<CCcittServices>(u"Image.CcittServices");
    registerClass<CZipServices>(u"Image.ZipServices");
}

} // namespace Image
