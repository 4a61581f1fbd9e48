// Codec creators, the library's write stream over a file and the checked seek.
#include "CommonServices.h"

namespace ExportImage {

namespace {

const KV::CError ErrInvalidImageFile("ERR_IMAGE_INVALID_IMAGE_FILE");
const KV::CError ErrCodecNotAvailable("ERR_IMAGE_CCITT_CODEC_NOT_AVAILABLE");

// The object of a name, checked for registration before it is created.
template <class T>
KV::CPtr<T> createService(const char16_t* name)
{
    if (!KV::IsRegisteredClassName(name)) {
        KV::GenerateCheck(ErrCodecNotAvailable);
    }
    return KV::CreateObject<T>(name);
}

} // namespace

void SeekWithCheck(KV::CFile* file, int origin, std::int64_t offset)
{
    KV_ASSERT(file != nullptr);
    std::int64_t target = offset;
    switch (origin) {
    case KV::CFile::SO_Begin:
        break;
    case KV::CFile::SO_Current:
        target += file->GetPosition();
        break;
    case KV::CFile::SO_End:
        target += file->GetLength();
        break;
    default:
        KV_INTERNAL_ERROR();
    }
    // The end itself is a valid place to stand: a stream that skips its last
    // bytes arrives there, and the next read simply finds nothing.
    if (target < 0 || target > file->GetLength()) {
        KV::GenerateCheck(ErrInvalidImageFile, file->GetFileName());
    }
    file->Seek(offset, static_cast<KV::CFile::TSeekOrigin>(origin));
}

CCcittEncoderCreator::CCcittEncoderCreator(Image::IProcessingCallback* callback, Image::ICcittParams* params)
    : callback(callback), params(params)
{
    KV_ASSERT(callback != nullptr && params != nullptr);
}

KV::CPtr<Image::ICcittServices> CCcittEncoderCreator::createServices()
{
    return createService<Image::ICcittServices>(u"Image.CcittServices");
}

void CCcittEncoderCreator::CreateCodec(KV::CPtr<Image::ISimpleCodec>& codec)
{
    createServices()->CreateEncoder(codec, params.Ptr(), callback.Ptr());
}

void CCcittDecoderCreator::CreateCodec(KV::CPtr<Image::ISimpleCodec>& codec)
{
    createServices()->CreateDecoder(codec, params.Ptr(), callback.Ptr());
}

void CFlateEncoderCreator::CreateCodec(KV::CPtr<Image::ISimpleCodec>& codec)
{
    createService<Image::IZipServices>(u"Image.ZipServices")->CreateEncoder(codec, 0);
}

CWriteStreamImpl::CWriteStreamImpl(KV::CFile* file) : file(file)
{
    KV_ASSERT(file != nullptr);
}

void CWriteStreamImpl::Write(const void* data, int length) { file->Write(data, length); }

void CWriteStreamImpl::Seek(int offset, int origin)
{
    KV_ASSERT(origin >= KV::CFile::SO_Begin && origin <= KV::CFile::SO_End);
    file->Seek(offset, static_cast<KV::CFile::TSeekOrigin>(origin));
}

int CWriteStreamImpl::RememberPosition()
{
    savedPosition = static_cast<int>(file->GetPosition());
    return savedPosition;
}

void CWriteStreamImpl::ReturnToRememberedPosition()
{
    KV_ASSERT(savedPosition >= 0);
    file->Seek(savedPosition, KV::CFile::SO_Begin);
}

} // namespace ExportImage
