#pragma once
// Inside the image library: the objects behind "Image.CcittParams",
// "Image.CcittServices" and "Image.ZipServices". CCITT coding goes through
// libtiff's fax codec on a single-strip TIFF held in memory, whose strip is the
// raw coded data; Flate encoding is libdeflate's, decoding zlib's. Not for use
// outside platform/image.
#include "ImageInterfaces.h"

namespace Image {

class CCcittParams : public ICcittParams {
public:
    void SetCodingScheme(int value) override;
    int GetCodingScheme() const override { return scheme; }
    void SetOptions(int endOfBlockValue, int byteAlignValue) override;
    int GetEndOfBlock() const override { return endOfBlock; }
    int GetByteAlign() const override { return byteAlign; }
    void SetSize(int widthValue, int heightValue) override;
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }

private:
    int scheme = CS_Group4;
    int endOfBlock = 1;
    int byteAlign = 0;
    int width = 0;
    int height = 0;
};

class CCcittServices : public ICcittServices {
public:
    void CreateEncoder(KV::CPtr<ISimpleCodec>& codec, ICcittParams* params, IProcessingCallback* callback) override;
    void CreateDecoder(KV::CPtr<ISimpleCodec>& codec, ICcittParams* params, IProcessingCallback* callback) override;
};

class CZipServices : public IZipServices {
public:
    void CreateEncoder(KV::CPtr<ISimpleCodec>& codec, int level) override;
    void CreateDecoder(KV::CPtr<ISimpleCodec>& codec) override;
};

} // namespace Image
