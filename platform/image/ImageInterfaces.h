#pragma once
// The image library's interfaces (namespace Image): images in memory, image
// files and their formats, writers, colour transformations, crop and scale,
// regions, and the simple codecs of CCITT and Flate coding.
//
// The program reaches the library only through these interfaces and objects
// created by name with the foundation factory (RegisterImageLibrary in
// ImageLibrary.h lists the names). Everything is reference counted (KV::CPtr).
//
// Pixels: an image is black-and-white (1 bit a pixel, 1 = black), grey (8 bits,
// 0 = black) or colour (24-bit RGB); a grey or colour picture read from a file
// with transparency also has an opacity for each pixel (IImage::GetAlphaLine). Sizes are in pixels, resolutions in dots
// per inch. No image side may exceed MaxImageSide.
//
// Failures are the foundation library's exceptions: a file that is not an image
// the library reads, or damaged, gives ERR_IMAGE_INVALID_IMAGE_FILE; a page the
// library cannot hold (too large, an unknown pixel form) gives
// ERR_IMAGE_UNSUPPORTED_IMAGE_FILE_FORMAT; both carry the file name.
#include "kv/Array.h"
#include "kv/Geometry.h"
#include "kv/Object.h"
#include "kv/Rational.h"
#include "kv/String.h"
#include "win/Windows.h"

#include <cstdint>

namespace Image {

// The longest side of an image in pixels.
constexpr int MaxImageSide = 32512;

enum TColorType { CT_BlackWhite = 0, CT_Gray = 1, CT_Color = 2 };

// The library's numbers of file formats (IImageFileFormat::GetType).
enum TFileFormatId {
    FF_None = 0,
    FF_Bmp = 1,
    FF_Dcx = 2,
    FF_DjVu = 3,
    FF_Gif = 4,
    FF_Jpeg = 5,
    FF_Jpeg2k = 6,
    FF_Pcx = 7,
    FF_Pdf = 8,
    FF_Png = 9,
    FF_Tiff = 10,
    FF_Jbig2 = 11,
    FF_Xps = 13,
};

// The end of a run-length line (IRLEImageReader).
constexpr std::int32_t RleEndOfLine = -32769;

// ----- Codecs -----------------------------------------------------------------

// Memory handed to and filled by codecs; it never grows.
class ICodecBuffer : public virtual KV::IObject {
public:
    // Capacity in bytes.
    virtual int GetBufferSize() const = 0;
    // Bytes in use, from the first.
    virtual int GetDataSize() const = 0;
    // 0 <= size <= capacity, else an internal error.
    virtual void SetDataSize(int size) = 0;
    virtual std::uint8_t* GetBuffer() = 0;
};

// A codec that takes input buffers and fills output buffers.
class ISimpleCodec : public virtual KV::IObject {
public:
    enum TState { S_MoreOutput = 0, S_NeedInput = 1, S_Finished = 2 };
    // Queues the buffer's data (its data size) as input; the codec keeps the
    // buffer until it has consumed it.
    virtual void SetInput(ICodecBuffer* input) = 0;
    // No input follows.
    virtual void EndOfInput() = 0;
    // Appends output behind the buffer's data, up to its capacity. Answers
    // S_MoreOutput when the buffer is full and output is waiting, S_NeedInput
    // when all queued input is consumed and more may come, S_Finished when the
    // input has ended and all output is delivered.
    virtual int Process(ICodecBuffer* output) = 0;
};

class ISimpleCodecCreator : public virtual KV::IObject {
public:
    virtual void CreateCodec(KV::CPtr<ISimpleCodec>& codec) = 0;
};

// Notifications of a codec; the texts are for logs, not for the user.
class IProcessingCallback : public virtual KV::IObject {
public:
    virtual void OnWarning(const KV::CUnicodeString& text) = 0;
    virtual void OnMessage(const KV::CUnicodeString& text) = 0;
};

// Parameters of CCITT coding ("Image.CcittParams").
class ICcittParams : public virtual KV::IObject {
public:
    // 0 Group 3 one-dimensional (modified Huffman), 1 Group 3 two-dimensional,
    // 2 Group 4.
    enum TCodingScheme { CS_Group3_1D = 0, CS_Group3_2D = 1, CS_Group4 = 2 };
    virtual void SetCodingScheme(int scheme) = 0;
    virtual int GetCodingScheme() const = 0;
    // endOfBlock: the data ends with the end-of-block code (Group 4) or the
    // return-to-control sequence (Group 3); Group 4 output always ends with it.
    // byteAlign: every Group 3 line starts on a byte boundary.
    virtual void SetOptions(int endOfBlock, int byteAlign) = 0;
    virtual int GetEndOfBlock() const = 0;
    virtual int GetByteAlign() const = 0;
    // The image's width and height in pixels (1 .. MaxImageSide).
    virtual void SetSize(int width, int height) = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
};

// CCITT coders ("Image.CcittServices"). The encoder takes run-length lines
// (IRLEImageReader's form, end marks included) and gives the coded data; the
// decoder takes coded data and gives run-length lines. Data of more lines than
// the parameters' height is an error of the codec.
class ICcittServices : public virtual KV::IObject {
public:
    virtual void CreateEncoder(KV::CPtr<ISimpleCodec>& codec, ICcittParams* params, IProcessingCallback* callback) = 0;
    virtual void CreateDecoder(KV::CPtr<ISimpleCodec>& codec, ICcittParams* params, IProcessingCallback* callback) = 0;
};

// Flate coders ("Image.ZipServices"): zlib streams (RFC 1950 around RFC 1951).
class IZipServices : public virtual KV::IObject {
public:
    // level 0 is the library's default, 1 .. 9 the encoder's levels from
    // fastest to smallest. The encoder codes all its input at once, when the
    // input has ended.
    virtual void CreateEncoder(KV::CPtr<ISimpleCodec>& codec, int level) = 0;
    virtual void CreateDecoder(KV::CPtr<ISimpleCodec>& codec) = 0;
};

// A byte stream the library writes to.
class IWriteStream : public virtual KV::IObject {
public:
    virtual void Write(const void* data, int length) = 0;
    virtual bool CanSeek() = 0;
    // origin 0 from the start, 1 from the current position, 2 from the end.
    virtual void Seek(int offset, int origin) = 0;
    // Remembers the current position and returns it.
    virtual int RememberPosition() = 0;
    virtual void ReturnToRememberedPosition() = 0;
};

// ----- Images -----------------------------------------------------------------

// The lines of a black-and-white image as runs: the lengths of alternating
// white and black runs, starting with white (a first run of 0 when the line
// starts black), summing to the width, then RleEndOfLine.
class IRLEImageReader : public virtual KV::IObject {
public:
    // The runs of line y (0 is the top); valid until ReleaseLine(y).
    virtual const std::int32_t* GetLine(int y) = 0;
    virtual void ReleaseLine(int y) = 0;
};

// What is known of a picture before its pixels: size, resolution (0 when
// unknown) and colour type (TColorType).
class IImageInfo : public virtual KV::IObject {
public:
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetXResolution() const = 0;
    virtual int GetYResolution() const = 0;
    virtual int GetColorType() const = 0;
};

class IImage : public virtual IImageInfo {
public:
    // False for black-and-white images.
    virtual bool IsColor() const = 0;
    // The black-and-white form: the image itself, or a copy split at the grey
    // level 128.
    virtual KV::CPtr<IImage> GetBlackWhiteImage() = 0;
    // The colour form: the image itself when it is grey or colour, else a grey copy.
    virtual KV::CPtr<IImage> GetColorImage() = 0;
    // An IRLEImageReader for black-and-white images; null for others.
    virtual KV::CPtr<KV::IObject> GetRLEReader() = 0;
    // Bytes of one line: (width + 7) / 8, width or 3 × width by the colour type.
    virtual int GetBytesPerLine() const = 0;
    // The pixels of line y in the form above, top line 0.
    virtual const std::uint8_t* GetLineBits(int y) const = 0;
    // The opacity of line y of a grey or colour picture that has transparency
    // (an alpha channel or a transparent colour in its file): width bytes,
    // 0 transparent, 255 opaque. Null when every pixel is opaque. The lines of
    // GetLineBits then hold the picture drawn over white, so that a reader
    // that knows no transparency sees it on white paper, and the colour over
    // another ground is line + ground × (255 − alpha) / 255 − (255 − alpha).
    virtual const std::uint8_t* GetAlphaLine(int /*y*/) const { return nullptr; }
    bool HasAlpha() const { return GetHeight() > 0 && GetAlphaLine(0) != nullptr; }
};

class IImageTransformationServices : public virtual KV::IObject {
public:
    // Grey levels below the threshold become black.
    virtual KV::CPtr<IImage> ConvertToBlackWhite(IImage* image, int threshold) = 0;
    virtual KV::CPtr<IImage> ConvertToGray(IImage* image) = 0;
    virtual KV::CPtr<IImage> ConvertToColor(IImage* image) = 0;
};

// Crop and scale applied to an image ("Image.ImageModification").
class IImageModification : public virtual KV::IObject {
public:
    // The result keeps the bounding box of the rectangles (clipped to the
    // image); pixels outside every rectangle become white. No rectangles: the
    // whole image.
    virtual void SetCrop(const KV::CArray<KV::CRect>& rectangles) = 0;
    virtual void GetCrop(KV::CArray<KV::CRect>& rectangles) const = 0;
    // A positive scale; the result measures round(size × scale), at least 1
    // pixel, and its resolution is scaled alike.
    virtual void SetScale(const KV::rational& scale) = 0;
    virtual KV::rational GetScale() const = 0;
    virtual KV::CPtr<IImage> Apply(IImage* image) = 0;
};

// A set of pixels as rectangles ("Image.Region").
class IRegion : public virtual KV::IObject {
public:
    virtual void SetRectangles(const KV::CArray<KV::CRect>& rectangles) = 0;
    virtual void Intersect(IRegion* other) = 0;
    // Non-overlapping rectangles, top to bottom, left to right.
    virtual void GetRectangles(KV::CArray<KV::CRect>& rectangles) const = 0;
};

// ----- Image files ------------------------------------------------------------

// One page of an image file; its size and form are read without decoding.
class IImagePage : public virtual IImageInfo {
public:
    // Decodes the page.
    virtual KV::CPtr<IImage> GetImage() = 0;
};

class IImageFile : public virtual KV::IObject {
public:
    // The library format id of the file.
    virtual int GetFormat() const = 0;
    virtual int GetPageCount() const = 0;
    // 0 <= index < page count, else an internal error.
    virtual KV::CPtr<IImagePage> GetPage(int index) = 0;
    virtual KV::CUnicodeString GetFileName() const = 0;
};

// How a format writes: its library save mode (colour kind and compression) and,
// for JPEG, the quality (1 .. 100).
class ISaveOptions : public virtual KV::IObject {
public:
    virtual void SetSaveMode(int mode) = 0;
    virtual int GetSaveMode() const = 0;
    virtual void SetQuality(int quality) = 0;
    virtual int GetQuality() const = 0;
};

// Writes images as the pages of one file; Close ends the file (also done when
// the writer goes). A format that holds one page refuses a second.
class IImageWriter : public virtual KV::IObject {
public:
    // Options null: the format's default save mode.
    virtual void WritePage(IImage* image, ISaveOptions* options) = 0;
    virtual void Close() = 0;
};

class IImageFileFormat : public virtual KV::IObject {
public:
    virtual int GetType() const = 0;
    // Extensions without dots, the usual one first.
    virtual void GetExtensions(KV::CArray<KV::CUnicodeString>& extensions) const = 0;
    virtual KV::CUnicodeString GetText() const = 0;
    // what 0: whether files of the format can be read.
    virtual bool CanOpen(int what) const = 0;
    // what 0: whether files can be written; what 1: whether one file can hold
    // several pages.
    virtual bool CanSave(int what) const = 0;
    // A writer on a new file at path; internal error when CanSave(0) is false.
    virtual KV::CPtr<IImageWriter> CreateWriter(const KV::CUnicodeString& path) = 0;
};

// A format whose writing is chosen by a library save mode.
class IModalImageFileFormat : public virtual IImageFileFormat {
public:
    virtual bool IsSaveModeSupported(int mode) const = 0;
    // New options with the format's default mode.
    virtual KV::CPtr<ISaveOptions> GetSaveOptions() = 0;
};

class IBmpImageFileFormat : public virtual IModalImageFileFormat {};
class IDcxImageFileFormat : public virtual IModalImageFileFormat {};
class IDjVuImageFileFormat : public virtual IModalImageFileFormat {};
class IGifImageFileFormat : public virtual IModalImageFileFormat {};
class IJpegImageFileFormat : public virtual IModalImageFileFormat {};
class IJpeg2kImageFileFormat : public virtual IModalImageFileFormat {};
class IPcxImageFileFormat : public virtual IModalImageFileFormat {};
class IPngImageFileFormat : public virtual IModalImageFileFormat {};
class ITiffImageFileFormat : public virtual IModalImageFileFormat {};
class IPdfImageFileFormat : public virtual IImageFileFormat {
public:
    virtual KV::CPtr<ISaveOptions> GetSaveOptions() = 0;
};

class IImageFileFormats : public virtual KV::IObject {
public:
    virtual int GetCount() const = 0;
    virtual KV::CPtr<IImageFileFormat> GetAt(int index) = 0;
    // The format of a library format id, or null when the library lacks it.
    virtual KV::CPtr<IImageFileFormat> GetFormat(int type) = 0;
};

// ----- Image documents ----------------------------------------------------------

// How an image document is made from a page ("Image.CreateDocumentMode").
class ICreateDocumentMode : public virtual KV::IObject {
public:
    // The one mode: the page is decoded when the document is made, so that a
    // page that cannot be decoded fails there and not later, when it is drawn.
    enum { CDM_Decoded = 0 };
    // A page whose horizontal and vertical resolutions differ is resampled to
    // the mode's resolution; without the flag such a page is refused.
    enum { CDMF_Resample = 0x20000 };

    // CDM_Decoded (the value of a new mode); any other is an internal error.
    virtual void SetMode(int mode) = 0;
    virtual int GetMode() const = 0;
    // Clears the bits of clear, then sets the bits of set. A new mode has none.
    virtual void SetFlags(int clear, int set) = 0;
    virtual int GetFlags() const = 0;
    // The resolution of a resampled page in dots per inch (300 by 300 in a new
    // mode); a value below 1 is an internal error.
    virtual void SetResolution(int xResolution, int yResolution) = 0;
    virtual int GetXResolution() const = 0;
    virtual int GetYResolution() const = 0;
};

// One page of an image file, decoded and ready to be shown, with horizontal
// and vertical resolutions that are equal (or both 0, unknown).
class IImageDocument : public virtual KV::IObject {
public:
    // The page's colour type (TColorType), which says which accessor answers.
    virtual int GetImageType() const = 0;
    // The page image of a black-and-white document; null for the others.
    virtual KV::CPtr<IImage> GetBlackWhiteImage() = 0;
    // The page image of a grey or colour document; null for a black-and-white one.
    virtual KV::CPtr<IImage> GetColorImage() = 0;
    // The folder the document was given to work in; its maker removes it.
    virtual KV::CUnicodeString GetWorkingFolder() const = 0;
};

class IImageServices : public virtual KV::IObject {
public:
    // What the library makes of a file: FC_Image for a file in a format it
    // reads, FC_Unreadable otherwise (no image file, damaged headers, missing).
    enum { FC_Image = 0, FC_Unreadable = 4 };
    virtual int ClassifyFile(const KV::CUnicodeString& path) = 0;
    virtual KV::CPtr<IImageFileFormats> GetFileFormats() = 0;
    // Opens an image file (its headers only); null when the file is in no
    // format the library reads; ERR_IMAGE_INVALID_IMAGE_FILE when it is damaged.
    virtual KV::CPtr<IImageFile> OpenImageFile(const KV::CUnicodeString& path) = 0;
    // An image of the bitmap's pixels at a resolution, read a line at a time:
    // black-and-white for a 1-bit bitmap (its bits kept), colour otherwise.
    virtual KV::CPtr<IImage> CreateImageFromBitmap(HBITMAP bitmap, int xResolution, int yResolution) = 0;
    // A new top-down DIB section of the image's pixels, 1-bit (white, black),
    // 8-bit grey or 24-bit; the caller owns it.
    virtual HBITMAP CreateBitmapFromImage(IImage* image) = 0;
    // An empty (white) image.
    virtual KV::CPtr<IImage> CreateImage(int width, int height, int colorType, int xResolution, int yResolution) = 0;
    // The document of one page of an image file, made as the mode says, with
    // a folder it may work in (this library keeps its documents in memory and
    // only remembers the folder). A page that cannot be decoded
    // raises the image errors; a page with unequal resolutions raises
    // ERR_IMAGE_UNSUPPORTED_IMAGE_FILE_FORMAT unless the mode resamples it. A
    // null page or mode is an internal error.
    virtual KV::CPtr<IImageDocument> CreateImageDocument(IImagePage* page, ICreateDocumentMode* mode,
        const KV::CUnicodeString& folder) = 0;
};

} // namespace Image
