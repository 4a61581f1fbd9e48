// The image file format table, the process-wide image support and the save
// variant lookups.
#include "Image9SupportImpl.h"

#include <memory>
#include <vector>

// Joins the program's save format ids to the image library. FormatTable gives each id its file
// format and save mode, and SaveFormats gives its description and colour kind, so a new id needs
// an entry in both. The CImageSupport constructor walks the table, asks the library which variants
// it can save and which formats it can open, and keeps the ids; GetImageSupport shares one such
// object until ResetImageSupport drops it. The free lookup functions work from the tables and
// fresh library objects, without using the kept lists.
const KV::CMessage MsgTiffBwCcitt3FaxSaveDescription("MSG_IMG_TIFF_BW_CCITT3FAX_SAVE_DESCRIPTION");

namespace {

// One save variant: the program's save format id and the library's save mode.
struct CSaveVariant {
    int id;
    // Ids are unique in the table but modes are not: GIF ids 38 and 39 both save with mode 8, and
    // their colour kinds, grey and colour, tell them apart.
    int mode;
};

// One row of the table: a file format with its variants, in listing order.
struct CFormatRow {
    int libraryId;
    const char* openDescription;
    std::vector<CSaveVariant> variants;
};

// The order of rows and variants becomes the order of the save list. The TIFF ids are grouped by
// colour kind and not by number: black-and-white, then grey, then colour. JBIG2's mode -1 never
// reaches the library, because modalFormat gives null for that type, and XPS, having no variants,
// can only be listed for opening.
const CFormatRow FormatTable[] = {
    {Image::FF_Bmp, "MSG_IMG_BMP_OPEN_DESCRIPTION", {{1, 1}, {2, 3}, {3, 6}}},
    {Image::FF_Dcx, "MSG_IMG_DCX_OPEN_DESCRIPTION", {{4, 1}, {5, 4}, {6, 5}}},
    {Image::FF_DjVu, "MSG_IMG_DJVU_OPEN_DESCRIPTION", {{40, 1}, {41, 2}, {42, 3}}},
    {Image::FF_Gif, "MSG_IMG_GIF_OPEN_DESCRIPTION", {{37, 1}, {38, 8}, {39, 8}}},
    {Image::FF_Jbig2, "MSG_IMG_JBIG2_OPEN_DESCRIPTION", {{43, -1}}},
    {Image::FF_Jpeg2k, "MSG_IMG_JPEG2K_OPEN_DESCRIPTION", {{32, 1}, {33, 2}}},
    {Image::FF_Jpeg, "MSG_IMG_JPEG_OPEN_DESCRIPTION", {{7, 1}, {8, 2}}},
    {Image::FF_Pcx, "MSG_IMG_PCX_OPEN_DESCRIPTION", {{9, 1}, {10, 4}, {11, 5}}},
    {Image::FF_Pdf, "MSG_IMG_PDF_OPEN_DESCRIPTION", {{31, 1}}},
    {Image::FF_Png, "MSG_IMG_PNG_OPEN_DESCRIPTION", {{12, 5}, {13, 8}, {14, 12}}},
    {Image::FF_Tiff, "MSG_IMG_TIFF_OPEN_DESCRIPTION",
        {{15, 1}, {19, 7}, {28, 6}, {34, 5}, {16, 3}, {18, 4}, {20, 8}, {21, 13}, {22, 10}, {29, 12}, {35, 9}, {23, 11},
            {24, 14}, {25, 18}, {26, 16}, {30, 17}, {36, 15}, {27, 22}}},
    {Image::FF_Xps, "MSG_IMG_XPS_OPEN_DESCRIPTION", {}},
};

// The save description and colour kind of ids 1 .. 43 (index = id - 1; 17 unused).
struct CSaveFormat {
    const char* description;
    int kind;
};

// The position is the id less 1, so removing or moving an entry would shift the ids after it; the
// empty entry holds the place of 17. Id 16, for example, is at index 15, the black-and-white
// CCITT3 TIFF.
const CSaveFormat SaveFormats[43] = {
    {"MSG_IMG_BMP_BW_UNCOMPRESSED_SAVE_DESCRIPTION", SCK_BlackWhite},
    {"MSG_IMG_BMP_GRAY_UNCOMPRESSED_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_BMP_COLOR_UNCOMPRESSED_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_DCX_BW_PACKBITS_SAVE_DESCRIPTION", SCK_BlackWhite},
    {"MSG_IMG_DCX_GRAY_PACKBITS_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_DCX_COLOR_PACKBITS_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_JPEG_GRAY_JFIF_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_JPEG_COLOR_JFIF_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_PCX_BW_PACKBITS_SAVE_DESCRIPTION", SCK_BlackWhite},
    {"MSG_IMG_PCX_GRAY_PACKBITS_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_PCX_COLOR_PACKBITS_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_PNG_BW_PNG_SAVE_DESCRIPTION", SCK_BlackWhite},
    {"MSG_IMG_PNG_GRAY_PNG_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_PNG_COLOR_PNG_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_TIFF_BW_UNPACKED_SAVE_DESCRIPTION", SCK_BlackWhite},
    {"MSG_IMG_TIFF_BW_CCITT3_SAVE_DESCRIPTION", SCK_BlackWhite},
    {nullptr, -1},
    {"MSG_IMG_TIFF_BW_CCITT4_SAVE_DESCRIPTION", SCK_BlackWhite},
    {"MSG_IMG_TIFF_BW_PACKBITS_SAVE_DESCRIPTION", SCK_BlackWhite},
    {"MSG_IMG_TIFF_GRAY_UNPACKED_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_TIFF_GRAY_PACKBITS_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_TIFF_GRAY_JPEG_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_TIFF_GRAY_ORVANELOSSLESS_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_TIFF_COLOR_UNPACKED_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_TIFF_COLOR_PACKBITS_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_TIFF_COLOR_JPEG_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_TIFF_COLOR_ORVANELOSSLESS_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_TIFF_BW_ZIP_SAVE_DESCRIPTION", SCK_BlackWhite},
    {"MSG_IMG_TIFF_GRAY_ZIP_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_TIFF_COLOR_ZIP_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_PDF_FORMAT", SCK_Color},
    {"MSG_IMG_JPEG2K_GRAY_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_JPEG2K_COLOR_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_TIFF_BW_LZW_SAVE_DESCRIPTION", SCK_BlackWhite},
    {"MSG_IMG_TIFF_GRAY_LZW_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_TIFF_COLOR_LZW_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_GIF_BW_LZW_SAVE_DESCRIPTION", SCK_BlackWhite},
    {"MSG_IMG_GIF_GRAY_LZW_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_GIF_COLOR_LZW_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_DJVU_BW_SAVE_DESCRIPTION", SCK_BlackWhite},
    {"MSG_IMG_DJVU_GRAY_SAVE_DESCRIPTION", SCK_Gray},
    {"MSG_IMG_DJVU_COLOR_SAVE_DESCRIPTION", SCK_Color},
    {"MSG_IMG_JBIG2_SAVE_DESCRIPTION", SCK_BlackWhite},
};

// Must match the id in the PDF row of FormatTable.
constexpr int PdfSaveFormat = 31;
const KV::CMessage MsgUnknownFormat("MSG_IMG_UNKNOWN_IMAGE_FORMAT");

// The row and variant of a save format id (first match), or null.
const CFormatRow* findRow(int id, int* mode = nullptr)
{
    // Id 25, for example, finds the TIFF row and mode 18. When no row matches, *mode is left as it
    // was.
    for (const CFormatRow& row : FormatTable) {
        for (const CSaveVariant& variant : row.variants) {
            if (variant.id == id) {
                if (mode != nullptr) {
                    *mode = variant.mode;
                }
                return &row;
            }
        }
    }
    return nullptr;
}

KV::CPtr<Image::IImageFileFormats> libraryFormats()
{
    return KV::CreateObject<Image::IImageServices>(u"Image.ImageServices")->GetFileFormats();
}

// The format's interface with save modes, by the format's type; null for the
// types without modes (JBIG2, XPS, PDF); internal error for another type.
Image::IModalImageFileFormat* modalFormat(Image::IImageFileFormat* format)
{
    KV_ASSERT(format != nullptr);
    // The result is a bare pointer, so callers hold the format object for as long as they use it.
    // A format type added to FormatTable needs a case here, or building the save list ends in the
    // internal error once the library can save that format.
    switch (format->GetType()) {
    case Image::FF_Bmp:
        return KV::CheckCast<Image::IBmpImageFileFormat>(format);
    case Image::FF_Dcx:
        return KV::CheckCast<Image::IDcxImageFileFormat>(format);
    case Image::FF_DjVu:
        return KV::CheckCast<Image::IDjVuImageFileFormat>(format);
    case Image::FF_Gif:
        return KV::CheckCast<Image::IGifImageFileFormat>(format);
    case Image::FF_Jpeg:
        return KV::CheckCast<Image::IJpegImageFileFormat>(format);
    case Image::FF_Jpeg2k:
        return KV::CheckCast<Image::IJpeg2kImageFileFormat>(format);
    case Image::FF_Pcx:
        return KV::CheckCast<Image::IPcxImageFileFormat>(format);
    case Image::FF_Png:
        return KV::CheckCast<Image::IPngImageFileFormat>(format);
    case Image::FF_Tiff:
        return KV::CheckCast<Image::ITiffImageFileFormat>(format);
    case Image::FF_Jbig2:
    case Image::FF_Xps:
    case Image::FF_Pdf:
        return nullptr;
    default:
        KV_INTERNAL_ERROR();
    }
}

// Formats without save modes accept every variant of their row. PDF is among
// them: were it an internal error, a library whose PDF format can save would
// break the building of the save list.
bool isSaveModeSupported(Image::IImageFileFormat* format, int mode)
{
    Image::IModalImageFileFormat* modal = modalFormat(format);
    return modal == nullptr || modal->IsSaveModeSupported(mode);
}

std::unique_ptr<CImageSupport>& supportHolder()
{
    // Being local to the function, the holder exists before its first use, and GetImageSupport and
    // ResetImageSupport work on the same one.
    static std::unique_ptr<CImageSupport> support;
    return support;
}

} // namespace

// Fills the save ids in a first pass over the table and the open ids in a second, so a format may
// be in one list and not in the other. A format the library lacks is in neither.
CImageSupport::CImageSupport()
{
    KV::CPtr<Image::IImageFileFormats> formats = libraryFormats();
    for (const CFormatRow& row : FormatTable) {
        KV::CPtr<Image::IImageFileFormat> format = formats->GetFormat(row.libraryId);
        if (!format || !format->CanSave(0)) {
            continue;
        }
        for (const CSaveVariant& variant : row.variants) {
            if (isSaveModeSupported(format.Ptr(), variant.mode)) {
                saveFormats.Add(variant.id);
            }
        }
    }
    for (const CFormatRow& row : FormatTable) {
        KV::CPtr<Image::IImageFileFormat> format = formats->GetFormat(row.libraryId);
        if (format && format->CanOpen(0)) {
            // Keeps the type the library object reports, which is the numbering IsOpenFormat and
            // GetOpenFormatInfo work with, not a save format id.
            openFormats.Add(format->GetType());
        }
    }
    // PDF is offered whenever the library has a PDF format object, even if CanSave(0) refused it
    // above. It is then appended last, after the TIFF ids, and not at its table place. The search
    // for 31 prevents a second entry.
    bool hasPdf = false;
    for (int id : saveFormats) {
        hasPdf = hasPdf || id == PdfSaveFormat;
    }
    if (!hasPdf && CreateImageFileFormat(PdfSaveFormat)) {
        saveFormats.Add(PdfSaveFormat);
    }
}

void CImageSupport::GetSaveFormatInfo(int index, int& id, KV::CUnicodeString& description,
    KV::CUnicodeString& libraryText, KV::CArray<KV::CUnicodeString>& extensions) const
{
    KV_ASSERT(index >= 0 && index < saveFormats.Size());
    id = saveFormats[index];
    description = GetSaveFormatDescription(id);
    KV::CPtr<Image::IImageFileFormat> format = CreateImageFileFormat(id);
    KV_ASSERT(format);
    libraryText = format->GetText();
    format->GetExtensions(extensions);
}

bool CImageSupport::IsOpenFormat(int libraryFormatId) const
{
    for (int id : openFormats) {
        if (id == libraryFormatId) {
            return true;
        }
    }
    return false;
}

int CImageSupport::GetOpenFormatInfo(int index, KV::CUnicodeString& description,
    KV::CArray<KV::CUnicodeString>& extensions, KV::CUnicodeString& libraryText) const
{
    KV_ASSERT(index >= 0 && index < openFormats.Size());
    // Asked for anew, since only the type number was kept when the list was built.
    KV::CPtr<Image::IImageFileFormat> format = libraryFormats()->GetFormat(openFormats[index]);
    KV_ASSERT(format && format->CanOpen(0));
    description = GetOpenFormatDescription(format->GetType());
    format->GetExtensions(extensions);
    libraryText = format->GetText();
    return format->GetType();
}

CImageSupport& GetImageSupport()
{
    std::unique_ptr<CImageSupport>& support = supportHolder();
    if (!support) {
        support = std::make_unique<CImageSupport>();
    }
    return *support;
}

// Destroys the object, so references returned earlier by GetImageSupport must no longer be used.
void ResetImageSupport() { supportHolder().reset(); }

KV::CUnicodeString GetSaveFormatDescription(int saveFormatId)
{
    // Also serves as the bounds check for the array below: 0, 17 and 44 are in no row and return
    // here before they could be used as an index.
    if (findRow(saveFormatId) == nullptr) {
        return MsgUnknownFormat.UnicodeStr();
    }
    return KV::CMessage(SaveFormats[saveFormatId - 1].description).UnicodeStr();
}

KV::CUnicodeString GetOpenFormatDescription(int libraryFormatId)
{
    for (const CFormatRow& row : FormatTable) {
        if (row.libraryId == libraryFormatId) {
            return KV::CMessage(row.openDescription).UnicodeStr();
        }
    }
    return MsgUnknownFormat.UnicodeStr();
}

KV::CPtr<Image::IImageFileFormat> CreateImageFileFormat(int saveFormatId)
{
    const CFormatRow* row = findRow(saveFormatId);
    if (row == nullptr) {
        return nullptr;
    }
    return libraryFormats()->GetFormat(row->libraryId);
}

bool IsImageFormatUsable(int saveFormatId)
{
    KV::CPtr<Image::IImageFileFormat> format = CreateImageFileFormat(saveFormatId);
    // Comes before the PDF test, so even id 31 needs a format object.
    KV_ASSERT(format);
    return format->CanSave(1) || saveFormatId == PdfSaveFormat;
}

KV::CPtr<Image::ISaveOptions> CreateSaveOptions(int saveFormatId)
{
    int mode = 0;
    const CFormatRow* row = findRow(saveFormatId, &mode);
    if (row == nullptr) {
        return nullptr;
    }
    KV::CPtr<Image::IImageFileFormat> format = libraryFormats()->GetFormat(row->libraryId);
    KV_ASSERT(format);
    // PDF must be taken before modalFormat, which gives null for it and would turn its options
    // into a null result. No save mode is set on them.
    if (format->GetType() == Image::FF_Pdf) {
        return KV::CheckCast<Image::IPdfImageFileFormat>(format)->GetSaveOptions();
    }
    Image::IModalImageFileFormat* modal = modalFormat(format.Ptr());
    if (modal == nullptr) {
        return nullptr;
    }
    KV::CPtr<Image::ISaveOptions> options = modal->GetSaveOptions();
    // Tells the library which variant of the format is meant: for PNG, ids 12, 13 and 14 set modes
    // 5, 8 and 12.
    options->SetSaveMode(mode);
    return options;
}

KV::CPtr<Image::IImage> ConvertImageForSaveFormat(Image::IImage* image, int saveFormatId)
{
    KV_ASSERT(image != nullptr);
    // Read first, so that an id without a colour kind stops here before the image is asked for
    // anything.
    const int kind = GetSaveFormatColorKind(saveFormatId);
    auto services = KV::CreateObject<Image::IImageTransformationServices>(u"Image.ImageTransformationServices");
    if (kind == SCK_BlackWhite) {
        return image->GetBlackWhiteImage();
    }
    // Grey is made from the colour form, not from the black-and-white one. Id 22, a grey TIFF,
    // runs GetColorImage and then ConvertToGray; id 24 ends in ConvertToColor.
    KV::CPtr<Image::IImage> colorForm = image->GetColorImage();
    return kind == SCK_Gray ? services->ConvertToGray(colorForm.Ptr()) : services->ConvertToColor(colorForm.Ptr());
}

bool IsTiffSaveFormat(int saveFormatId)
{
    // The row is compared because the TIFF ids are not one range: they are 15, 16, 18 to 30 and 34
    // to 36.
    const CFormatRow* row = findRow(saveFormatId);
    return row != nullptr && row->libraryId == Image::FF_Tiff;
}

bool IsImageFormatInTable(int saveFormatId) { return findRow(saveFormatId) != nullptr; }

int GetSaveFormatColorKind(int saveFormatId)
{
    // SaveFormats ends at index 42 and has no entry for 44, so this id is answered before the
    // range check would reject it.
    if (saveFormatId == 44) {
        return SCK_Color;
    }
    KV_ASSERT(saveFormatId >= 1 && saveFormatId <= 43 && saveFormatId != 17);
    return SaveFormats[saveFormatId - 1].kind;
}
