#pragma once
// The program's access to the image library for saving: the fixed table of
// image file formats and save variants it offers, with the identifiers of their
// descriptions; the process-wide list of the variants the library supports,
// built once; and lookups that turn a save variant into the library's
// file-format object, its save options and the right colour form of an image.
//
// Two numberings must not be mixed: the library format id (Image::TFileFormatId,
// 1 BMP ... 13 XPS) and the program's save format id (1 to 43, 17 unused) that
// settings and dialogs store.
#include "image/ImageInterfaces.h"
#include "kv/Array.h"
#include "kv/String.h"

// Colour kinds of save variants (GetSaveFormatColorKind).
enum TSaveColorKind { SCK_BlackWhite = 0, SCK_Gray = 1, SCK_Color = 2 };

// What the image library supports, asked once (GetImageSupport); its lists
// never change after construction.
class CImageSupport {
public:
    CImageSupport();

    // Supported save format ids, in table order (rows, then variants).
    int GetFormatCount() const { return saveFormats.Size(); }
    // The index-th supported save format: its id, its description, the
    // library's text for its file format and that format's extensions. A format
    // whose file-format object cannot be created is an internal error.
    void GetSaveFormatInfo(int index, int& id, KV::CUnicodeString& description, KV::CUnicodeString& libraryText,
        KV::CArray<KV::CUnicodeString>& extensions) const;

    // Openable library format ids, in table row order.
    int GetOpenFormatCount() const { return openFormats.Size(); }
    bool IsOpenFormat(int libraryFormatId) const;
    // The index-th openable format: its open description, extensions and
    // library text; returns its library format id. A listed format that no
    // longer answers its open query is an internal error.
    int GetOpenFormatInfo(int index, KV::CUnicodeString& description, KV::CArray<KV::CUnicodeString>& extensions,
        KV::CUnicodeString& libraryText) const;

private:
    KV::CArray<int> saveFormats;
    KV::CArray<int> openFormats;
};

// The process-wide image support, built on first use and deleted at exit.
CImageSupport& GetImageSupport();
// Drops the built support, so that the next GetImageSupport asks the library
// again (after another library was registered, as tests do).
void ResetImageSupport();

// The save description of a save format id; "MSG_IMG_UNKNOWN_IMAGE_FORMAT" for
// an id in no row.
KV::CUnicodeString GetSaveFormatDescription(int saveFormatId);
// The open description of a library format id; the unknown text for one in no row.
KV::CUnicodeString GetOpenFormatDescription(int libraryFormatId);
// The library's file-format object of the variant's row, or null when the id is
// in no row or the library lacks the format.
KV::CPtr<Image::IImageFileFormat> CreateImageFileFormat(int saveFormatId);
// Whether the format can hold several pages (its save query with 1), or the id
// is 31 (PDF); a missing file-format object is an internal error.
bool IsImageFormatUsable(int saveFormatId);
// The format's save options with the variant's library save mode set (PDF:
// unchanged; JBIG2 and XPS: null); null for an id in no row. A missing
// file-format object is an internal error.
KV::CPtr<Image::ISaveOptions> CreateSaveOptions(int saveFormatId);
// The image in the variant's colour kind: its black-and-white form, or the grey
// or colour conversion of its colour form.
KV::CPtr<Image::IImage> ConvertImageForSaveFormat(Image::IImage* image, int saveFormatId);
// Whether the id is one of the TIFF row's variants.
bool IsTiffSaveFormat(int saveFormatId);
// Whether the id is in the table.
bool IsImageFormatInTable(int saveFormatId);
// TSaveColorKind of an id 1 .. 44 (44, outside the table, is colour); 17 and
// ids outside that range are an internal error.
int GetSaveFormatColorKind(int saveFormatId);

// A description built at start-up that belongs to no table row.
extern const KV::CMessage MsgTiffBwCcitt3FaxSaveDescription;
