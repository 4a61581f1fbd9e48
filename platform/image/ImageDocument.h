#pragma once
// Inside the image library: the creation mode of image documents and the
// documents made from one page of an image file. Not for use outside
// platform/image.
#include "ImageInterfaces.h"

namespace Image {

class CCreateDocumentMode : public ICreateDocumentMode {
public:
    void SetMode(int value) override;
    int GetMode() const override { return mode; }
    void SetFlags(int clear, int set) override { flags = (flags & ~clear) | set; }
    int GetFlags() const override { return flags; }
    void SetResolution(int x, int y) override;
    int GetXResolution() const override { return xResolution; }
    int GetYResolution() const override { return yResolution; }

private:
    int mode = CDM_Decoded;
    int flags = 0;
    int xResolution = 300;
    int yResolution = 300;
};

// See IImageServices::CreateImageDocument. fileName names the page's file in
// the errors raised.
KV::CPtr<IImageDocument> CreateImageDocument(IImagePage* page, ICreateDocumentMode* mode,
    const KV::CUnicodeString& folder, const KV::CUnicodeString& fileName);

} // namespace Image
