#pragma once
// The program's side of the image library's coding services: creators of CCITT
// and Flate codecs made by object name, the library's write stream over a
// foundation file, and the checked seek of the read streams.
#include "image/ImageInterfaces.h"
#include "kv/File.h"

#include <cstdint>

namespace ExportImage {

// Seeks the file to offset from origin (0 start, 1 current position, 2 end;
// another origin is an internal error). A target outside 0 <= target <= file
// length raises ERR_IMAGE_INVALID_IMAGE_FILE with the file's name.
void SeekWithCheck(KV::CFile* file, int origin, std::int64_t offset);

// Makes CCITT encoders through "Image.CcittServices". The parameters (an
// "Image.CcittParams" object) and the callback are required and kept counted.
// Making a codec when the name is not registered raises
// ERR_IMAGE_CCITT_CODEC_NOT_AVAILABLE.
class CCcittEncoderCreator : public Image::ISimpleCodecCreator {
public:
    CCcittEncoderCreator(Image::IProcessingCallback* callback, Image::ICcittParams* params);
    void CreateCodec(KV::CPtr<Image::ISimpleCodec>& codec) override;

protected:
    KV::CPtr<Image::ICcittServices> createServices();

    KV::CPtr<Image::IProcessingCallback> callback;
    KV::CPtr<Image::ICcittParams> params;
};

// The same for CCITT decoders.
class CCcittDecoderCreator : public CCcittEncoderCreator {
public:
    using CCcittEncoderCreator::CCcittEncoderCreator;
    void CreateCodec(KV::CPtr<Image::ISimpleCodec>& codec) override;
};

// Makes Flate encoders through "Image.ZipServices" (argument 0: the default
// level); an unregistered name raises ERR_IMAGE_CCITT_CODEC_NOT_AVAILABLE.
class CFlateEncoderCreator : public Image::ISimpleCodecCreator {
public:
    void CreateCodec(KV::CPtr<Image::ISimpleCodec>& codec) override;
};

// The library's write stream over a foundation file that the caller keeps
// open and alive.
class CWriteStreamImpl : public Image::IWriteStream {
public:
    // A null file is an internal error.
    explicit CWriteStreamImpl(KV::CFile* file);

    void Write(const void* data, int length) override;
    bool CanSeek() override { return true; }
    // origin 0 start, 1 current, 2 end; another origin is an internal error.
    void Seek(int offset, int origin) override;
    int RememberPosition() override;
    // Returning before anything was remembered is an internal error.
    void ReturnToRememberedPosition() override;

private:
    KV::CFile* file;
    int savedPosition = -1;
};

} // namespace ExportImage
