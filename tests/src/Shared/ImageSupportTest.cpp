// Image services access: the save and open lists built from what the image
// library offers (a library double with every format, and the real one), the
// descriptions, colour kinds, save options and conversions of save variants.
#include "ImageTestTools.h"
#include "Shared/UnSup/Image9SupportImpl.h"
#include "image/ImageLibrary.h"
#include "kv/KV.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the library double offers.
struct CFakeLibraryState {
    // Read by CFakeFormat::CanSave at each call, so it must be set before the support asks the
    // formats and builds its lists.
    bool pdfSaves = true;
};
// Global because the library makes its services through a plain function pointer, which cannot
// carry a state of its own.
CFakeLibraryState fakeLibrary;

// Differs from every mode the save variants set, so finding it again proves that the PDF options
// were handed out untouched.
constexpr int UnchangedPdfMode = 777;

class CFakeOptions : public Image::ISaveOptions {
public:
    explicit CFakeOptions(int mode) : mode(mode) {}
    void SetSaveMode(int value) override { mode = value; }
    int GetSaveMode() const override { return mode; }
    void SetQuality(int) override {}
    int GetQuality() const override { return 75; }

private:
    int mode;
};

// The interface is a parameter so that one body serves each format while the object can still be
// cast to the interface of its own format, for example IJpegImageFileFormat.
template <class TInterface>
class CFakeFormat : public TInterface {
public:
    explicit CFakeFormat(int type) : type(type) {}
    int GetType() const override { return type; }
    void GetExtensions(KV::CArray<KV::CUnicodeString>& extensions) const override { extensions.Add(u"x"); }
    KV::CUnicodeString GetText() const override { return u"fake"; }
    bool CanOpen(int) const override { return true; }
    // Only the PDF format can refuse saving, and only while the shared state says so; the other
    // types accept each colour type.
    bool CanSave(int) const override { return type != Image::FF_Pdf || fakeLibrary.pdfSaves; }
    KV::CPtr<Image::IImageWriter> CreateWriter(const KV::CUnicodeString&) override { return nullptr; }

private:
    int type;
};

// Adds what formats with save modes need. The options are new at each call and start with mode 0,
// so a mode other than 0 seen in a test was set by the code under test.
template <class TInterface>
class CFakeModalFormat : public CFakeFormat<TInterface> {
public:
    using CFakeFormat<TInterface>::CFakeFormat;
    bool IsSaveModeSupported(int) const override { return true; }
    KV::CPtr<Image::ISaveOptions> GetSaveOptions() override { return KV::CPtr<Image::ISaveOptions>(new CFakeOptions(0)); }
};

// Has no question about supported modes, unlike the modal formats, and its options start with the
// marker mode instead of 0.
class CFakePdfFormat : public CFakeFormat<Image::IPdfImageFileFormat> {
public:
    CFakePdfFormat() : CFakeFormat(Image::FF_Pdf) {}
    KV::CPtr<Image::ISaveOptions> GetSaveOptions() override
    {
        return KV::CPtr<Image::ISaveOptions>(new CFakeOptions(UnchangedPdfMode));
    }
};

class CFakeFormats : public Image::IImageFileFormats {
public:
    // Enumerating finds nothing here, so the full lists expected in the tests can come only from
    // asking GetFormat for one type after another.
    int GetCount() const override { return 0; }
    KV::CPtr<Image::IImageFileFormat> GetAt(int) override { return nullptr; }
    // Makes a new format object per call, so nothing set on one survives to the next. Twelve types
    // are known, as many as the open list has entries with this double; for others the null result
    // means that the library lacks the format.
    KV::CPtr<Image::IImageFileFormat> GetFormat(int type) override
    {
        using namespace Image;
        switch (type) {
        case FF_Bmp: return KV::CPtr<IImageFileFormat>(new CFakeModalFormat<IBmpImageFileFormat>(type));
        case FF_Dcx: return KV::CPtr<IImageFileFormat>(new CFakeModalFormat<IDcxImageFileFormat>(type));
        case FF_DjVu: return KV::CPtr<IImageFileFormat>(new CFakeModalFormat<IDjVuImageFileFormat>(type));
        case FF_Gif: return KV::CPtr<IImageFileFormat>(new CFakeModalFormat<IGifImageFileFormat>(type));
        case FF_Jpeg: return KV::CPtr<IImageFileFormat>(new CFakeModalFormat<IJpegImageFileFormat>(type));
        case FF_Jpeg2k: return KV::CPtr<IImageFileFormat>(new CFakeModalFormat<IJpeg2kImageFileFormat>(type));
        case FF_Pcx: return KV::CPtr<IImageFileFormat>(new CFakeModalFormat<IPcxImageFileFormat>(type));
        case FF_Png: return KV::CPtr<IImageFileFormat>(new CFakeModalFormat<IPngImageFileFormat>(type));
        case FF_Tiff: return KV::CPtr<IImageFileFormat>(new CFakeModalFormat<ITiffImageFileFormat>(type));
        case FF_Pdf: return KV::CPtr<IImageFileFormat>(new CFakePdfFormat());
        // These two have only the common interface and therefore no save options to ask for.
        case FF_Jbig2:
        case FF_Xps: return KV::CPtr<IImageFileFormat>(new CFakeFormat<IImageFileFormat>(type));
        default: return nullptr;
        }
    }
};

class CFakeServices : public Image::IImageServices {
public:
    int ClassifyFile(const KV::CUnicodeString&) override { return FC_Unreadable; }
    KV::CPtr<Image::IImageFileFormats> GetFileFormats() override { return KV::CPtr<Image::IImageFileFormats>(new CFakeFormats()); }
    KV::CPtr<Image::IImageFile> OpenImageFile(const KV::CUnicodeString&) override { return nullptr; }
    KV::CPtr<Image::IImage> CreateImageFromBitmap(HBITMAP, int, int) override { return nullptr; }
    HBITMAP CreateBitmapFromImage(Image::IImage*) override { return nullptr; }
    KV::CPtr<Image::IImage> CreateImage(int, int, int, int, int) override { return nullptr; }
    KV::CPtr<Image::IImageDocument> CreateImageDocument(Image::IImagePage*, Image::ICreateDocumentMode*,
        const KV::CUnicodeString&) override
    {
        return nullptr;
    }
};

KV::CPtr<KV::IObject> createFakeServices() { return KV::CPtr<KV::IObject>(new CFakeServices()); }

// Walks the save list by index and returns the ids in list order. On the way it checks that the
// description stored in the list equals the one looked up by id; a mismatch fails the test but
// does not stop the walk.
std::vector<int> SaveList()
{
    std::vector<int> ids;
    const CImageSupport& support = GetImageSupport();
    for (int i = 0; i < support.GetFormatCount(); ++i) {
        int id = 0;
        KV::CUnicodeString description;
        KV::CUnicodeString text;
        KV::CArray<KV::CUnicodeString> extensions;
        support.GetSaveFormatInfo(i, id, description, text, extensions);
        EXPECT_EQ(description, GetSaveFormatDescription(id));
        ids.push_back(id);
    }
    return ids;
}

// The same walk for the open list, where the id is the return value. Each listed id must also be
// confirmed by IsOpenFormat.
std::vector<int> OpenList()
{
    std::vector<int> ids;
    const CImageSupport& support = GetImageSupport();
    for (int i = 0; i < support.GetOpenFormatCount(); ++i) {
        KV::CUnicodeString description;
        KV::CUnicodeString text;
        KV::CArray<KV::CUnicodeString> extensions;
        const int id = support.GetOpenFormatInfo(i, description, extensions, text);
        EXPECT_EQ(description, GetOpenFormatDescription(id));
        EXPECT_TRUE(support.IsOpenFormat(id));
        ids.push_back(id);
    }
    return ids;
}

// Each test starts with the real library and a support not yet built.
class ImageSupport : public ::testing::Test {
protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    // Puts the double in place of the real library. The reset comes last: a support built earlier
    // would keep the formats of the library it was built from.
    static void UseFakeLibrary(bool pdfSaves)
    {
        fakeLibrary.pdfSaves = pdfSaves;
        // The name is the one under which image services are created elsewhere, so the double is
        // found without the code under test knowing of it.
        KV::RegisterCreateObjectFunction(&createFakeServices, typeid(CFakeServices), u"Image.ImageServices");
        ResetImageSupport();
    }

private:
    // Runs before a test, to undo what other suites left behind, and after it, so that the double
    // does not reach later tests in the same process.
    static void restore()
    {
        Image::RegisterImageLibrary();
        ResetImageSupport();
    }
};

using ImageTest::RaisesInternalError;

TEST_F(ImageSupport, WithEveryFormatTheSaveListFollowsTheTable)
{
    UseFakeLibrary(true);
    // The order is that of the table, not of the numbers: 37 to 43 stand between 6 and 32, and 31
    // between 11 and 12. All ids from 1 to 43 except 17 appear once, which makes 42 entries.
    const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 40, 41, 42, 37, 38, 39, 43, 32, 33, 7, 8, 9, 10, 11, 31, 12,
        13, 14, 15, 19, 28, 34, 16, 18, 20, 21, 22, 29, 35, 23, 24, 25, 26, 30, 36, 27};
    EXPECT_EQ(SaveList(), expected);
    EXPECT_EQ(OpenList(), (std::vector<int>{1, 2, 3, 4, 11, 6, 5, 7, 8, 9, 10, 13}));
}

// Id 31 is offered even when its format refuses to save, but then it is appended after the others
// instead of standing in its table place.
TEST_F(ImageSupport, APdfFormatThatCannotSaveStillEndsTheList)
{
    UseFakeLibrary(false);
    const std::vector<int> ids = SaveList();
    // Stops the test here if the list is empty, since back() on an empty vector is undefined.
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.back(), 31);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 31), 1);
    // With a saving PDF format index 20 holds 31, after the twenty entries 1 to 11 of the table
    // order; without it 12 moves up by one.
    EXPECT_EQ(ids[20], 12) << "31 left its place in the table";
}

TEST_F(ImageSupport, SaveOptionsCarryTheVariantsLibraryMode)
{
    UseFakeLibrary(true);
    struct Case {
        int id;
        // Id 43 is in the table but its format has no options, 17 is a gap in the numbering and 99
        // lies beyond it; all three give a null pointer, not an error. The modes of the first five
        // differ from the initial 0, so they must have been set.
        int mode; // -1: no options
    } cases[] = {{18, 4}, {7, 1}, {8, 2}, {27, 22}, {39, 8}, {31, UnchangedPdfMode}, {43, -1}, {17, -1}, {99, -1}};
    for (const Case& c : cases) {
        KV::CPtr<Image::ISaveOptions> options = CreateSaveOptions(c.id);
        EXPECT_EQ(options ? options->GetSaveMode() : -1, c.mode) << "id " << c.id;
    }
    EXPECT_TRUE(CreateImageFileFormat(17).IsNull());
    EXPECT_EQ(CreateImageFileFormat(8)->GetType(), Image::FF_Jpeg);
}

TEST_F(ImageSupport, DescriptionsAndColourKindsOfSaveFormats)
{
    // Description lookups answer an unknown id with this text, while the colour kind lookup below
    // raises an internal error for it.
    const KV::CUnicodeString unknown = KV::CMessage("MSG_IMG_UNKNOWN_IMAGE_FORMAT").UnicodeStr();
    EXPECT_EQ(GetSaveFormatDescription(17), unknown);
    EXPECT_EQ(GetSaveFormatDescription(99), unknown);
    EXPECT_EQ(GetSaveFormatDescription(18), KV::CMessage("MSG_IMG_TIFF_BW_CCITT4_SAVE_DESCRIPTION").UnicodeStr());
    EXPECT_EQ(GetOpenFormatDescription(Image::FF_Tiff), KV::CMessage("MSG_IMG_TIFF_OPEN_DESCRIPTION").UnicodeStr());
    EXPECT_EQ(GetOpenFormatDescription(12), unknown);

    // Samples of the three kinds. Id 44 has a colour kind although the loop below shows that it is
    // not in the table.
    const std::pair<int, int> kinds[] = {{1, SCK_BlackWhite}, {2, SCK_Gray}, {3, SCK_Color}, {22, SCK_Gray},
        {31, SCK_Color}, {43, SCK_BlackWhite}, {44, SCK_Color}};
    for (auto [id, kind] : kinds) {
        EXPECT_EQ(GetSaveFormatColorKind(id), kind) << "id " << id;
    }
    // One id below the range, the gap inside it and one above it.
    for (int id : {0, 17, 45}) {
        EXPECT_TRUE(RaisesInternalError([id] { GetSaveFormatColorKind(id); })) << "id " << id;
    }
    for (int id = 1; id <= 44; ++id) {
        // The TIFF ids are not one block: 15 to 30 without 17 gives fifteen, and 34, 35 and 36
        // were numbered apart from them, eighteen in all.
        const bool tiff = (id >= 15 && id <= 30 && id != 17) || id == 34 || id == 35 || id == 36;
        EXPECT_EQ(IsTiffSaveFormat(id), tiff) << "id " << id;
        EXPECT_EQ(IsImageFormatInTable(id), id != 17 && id != 44) << "id " << id;
    }
}

TEST_F(ImageSupport, TheRealLibraryOffersWhatItCanWrite)
{
    // 27 of the 42 table entries remain, in the same relative order except for 31, which stands at
    // the end as it does with a PDF format that cannot save.
    EXPECT_EQ(SaveList(), (std::vector<int>{1, 2, 3, 32, 33, 7, 8, 12, 13, 14, 15, 19, 28, 34, 16, 18, 20, 21, 22, 29, 35,
                              24, 25, 26, 30, 36, 31}));
    EXPECT_EQ(OpenList(), (std::vector<int>{1, 4, 6, 5, 9, 10}));
    EXPECT_TRUE(IsImageFormatUsable(18));
    // Being listed is not enough to be usable: 12 is in the save list above and still gives false.
    // An id whose format the library lacks, such as 4, raises an error instead of giving false.
    EXPECT_FALSE(IsImageFormatUsable(12));
    EXPECT_TRUE(IsImageFormatUsable(31));
    EXPECT_TRUE(RaisesInternalError([] { IsImageFormatUsable(4); })) << "DCX is absent";
    KV::CPtr<Image::ISaveOptions> jpeg = CreateSaveOptions(8);
    EXPECT_EQ(jpeg->GetSaveMode(), 2);
    // The result is dropped because the cast itself is the check: the format made for id 7 must
    // have the JPEG interface.
    KV::CheckCast<Image::IJpegImageFileFormat>(CreateImageFileFormat(7));
}

TEST_F(ImageSupport, ImagesAreConvertedToTheVariantsColourKind)
{
    auto services = KV::CreateObject<Image::IImageServices>(u"Image.ImageServices");
    KV::CPtr<Image::IImage> colour = services->CreateImage(8, 8, Image::CT_Color, 300, 300);
    // The target kind follows from the save id alone: 18 is black and white, 22 gray and 26
    // colour, so a conversion can go down or up in depth.
    EXPECT_EQ(ConvertImageForSaveFormat(colour.Ptr(), 18)->GetColorType(), Image::CT_BlackWhite);
    EXPECT_EQ(ConvertImageForSaveFormat(colour.Ptr(), 22)->GetColorType(), Image::CT_Gray);
    KV::CPtr<Image::IImage> bw = services->CreateImage(8, 8, Image::CT_BlackWhite, 300, 300);
    EXPECT_EQ(ConvertImageForSaveFormat(bw.Ptr(), 26)->GetColorType(), Image::CT_Color);
    // Pointers are compared, not pixels: an image already of the right kind comes back as the same
    // object, so a caller must not take the result for a separate copy.
    EXPECT_EQ(ConvertImageForSaveFormat(bw.Ptr(), 15).Ptr(), bw.Ptr()) << "already black and white";
    EXPECT_TRUE(RaisesInternalError([&bw] { ConvertImageForSaveFormat(bw.Ptr(), 17); }));
}

} // namespace
