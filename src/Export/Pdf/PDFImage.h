#pragma once
// Image XObjects: the pictures of a page, the page image of an image export
// and the page thumbnails.
//
// While its page is added, an image writes the tail of its dictionary and its
// encoded data into the exporter's file of stream bodies (StoreBody); in the
// writing pass it writes its head and copies the rest from there. Black-and-
// white pictures are coded CCITT Group 4 (no end-of-line codes, no byte
// alignment, an end-of-block code at the end; /BlackIs1 stays false, so 0 bits
// are black), grey and colour pictures as baseline JPEG (DCTDecode) at the
// picture's quality, coded in memory. A picture whose file or data already is
// JPEG of the right colour kind is embedded as it is, never encoded a second
// time.
//
// An image that has a stencil mask finds it as its previous sibling in the
// tree: a CPDFImage whose record is a mask. Its one child is its CPDFLength,
// which the exporter adds.
#include "Export/Pdf/PDFAdjusted.h"
#include "Export/Pdf/PDFDocument.h"
#include "image/ImageInterfaces.h"

// The processing callback of the CCITT encoder: its notes are dropped.
class CCcittProcessingCallback : public Image::IProcessingCallback {
public:
    explicit CCcittProcessingCallback(const KV::CUnicodeString& text) : text(text) {}
    void OnWarning(const KV::CUnicodeString&) override {}
    void OnMessage(const KV::CUnicodeString&) override {}

private:
    KV::CUnicodeString text;
};

class CPDFImage : public CPDFData, public IPDFImageObject {
public:
    // picture: the record (not owned; it outlives the image object).
    CPDFImage(KV::CArchive* archive, const CPDFAdjustedPicture* picture);

    // Writes the dictionary tail and the encoded data of image into bodies at
    // offset, which advances past them; once only. A null image writes an
    // empty stream. An image whose size differs from the record's is an
    // internal error; the image services raise their own errors for what they
    // cannot convert or encode.
    void StoreBody(KV::CArchive& bodies, Image::IImage* image, int& offset);
    // The same from the picture's JPEG data, or from its file when it is a
    // JPEG file of the picture's size and colour kind, which goes in as it
    // is: the pixels are never decoded. False (nothing stored) for any other
    // picture.
    bool StoreFileBody(KV::CArchive& bodies, int& offset);

    // The length child first, then the image.
    void Number(int& counter) override;
    // The length object, then the image object. A mask after a mask is an
    // internal error.
    void Write(KV::CFile* source, int& offset) override;
    void WriteType() override { WriteNameEntry("Type", "XObject"); }
    int GetKind() const override { return PNK_Image; }

    bool IsColorImage() const override { return colorType == 2; }
    KV::CString GetResourceName() const override { return name; }
    bool IsMask() const { return isMask; }
    bool IsThumbnail() const { return isThumbnail; }

private:
    CPDFLength* lengthChild() const;
    // The encoded data through the node's primitives; returns its byte count.
    int writeCcitt(Image::IImage* image);
    int writeJpeg(Image::IImage* image);
    // Whether the picture's file is a JPEG file to embed as it is.
    bool isEmbeddableJpeg() const;
    // The dictionary tail, the data that writeData writes (returning its byte
    // count) and the stream's end, into bodies at offset.
    template <class F>
    void storeBody(KV::CArchive& bodies, int& offset, F&& writeData);

    const CPDFAdjustedPicture* picture;
    bool isMask;
    bool isThumbnail;
    KV::CString name;
    int bodyLength = 0;
    int bodyOffset = 0;
    int colorType;
    bool stored = false;
};
