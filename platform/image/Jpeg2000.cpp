// JPEG 2000 files over OpenJPEG.
#include "Jpeg2000.h"
#include "ImageFiles.h"

#include "kv/LibraryOnFirstUse.h"

#include <openjpeg.h>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Image {

namespace {

// The OpenJPEG functions the library calls.
#define VELMORA_OPENJPEG_FUNCTIONS(X)                                                                                  \
    X(opj_create_compress)                                                                                             \
    X(opj_create_decompress)                                                                                           \
    X(opj_decode)                                                                                                      \
    X(opj_destroy_codec)                                                                                               \
    X(opj_encode)                                                                                                      \
    X(opj_end_compress)                                                                                                \
    X(opj_end_decompress)                                                                                              \
    X(opj_image_create)                                                                                                \
    X(opj_image_destroy)                                                                                               \
    X(opj_read_header)                                                                                                 \
    X(opj_set_default_decoder_parameters)                                                                              \
    X(opj_set_default_encoder_parameters)                                                                              \
    X(opj_set_error_handler)                                                                                           \
    X(opj_set_info_handler)                                                                                            \
    X(opj_set_warning_handler)                                                                                         \
    X(opj_setup_decoder)                                                                                               \
    X(opj_setup_encoder)                                                                                               \
    X(opj_start_compress)                                                                                              \
    X(opj_stream_create_default_file_stream)                                                                           \
    X(opj_stream_destroy)

// One pointer for each name in the list, typed from its declaration in openjpeg.h. A function
// called through this table must be in the list, or the call does not compile.
struct COpenJpegFunctions {
#define VELMORA_OPENJPEG_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_OPENJPEG_FUNCTIONS(VELMORA_OPENJPEG_POINTER)
#undef VELMORA_OPENJPEG_POINTER
};

// OpenJPEG is not linked into the program: JPEG 2000 pictures are rare, and
// nothing at start needs it. It is loaded by its shared-object name with the
// first one; null, with standard error saying why, when it cannot be.
const COpenJpegFunctions* openOpenJpeg()
{
    void* handle = KV::OpenLibraryOnFirstUse(VELMORA_OPENJPEG_LIBRARY, "JPEG 2000 pictures");
    if (handle == nullptr) {
        return nullptr;
    }
    // Static, because the returned pointer is used for the rest of the process.
    static COpenJpegFunctions functions;
#define VELMORA_OPENJPEG_LOOKUP(name)                                                                                 \
    if (!KV::FindLibrarySymbol(handle, VELMORA_OPENJPEG_LIBRARY, #name, functions.name)) {                            \
        return nullptr;                                                                                                \
    }
    // Looks up each function by its own name and gives up at the first one missing, so callers get
    // either a complete table or null.
    VELMORA_OPENJPEG_FUNCTIONS(VELMORA_OPENJPEG_LOOKUP)
#undef VELMORA_OPENJPEG_LOOKUP
    return &functions;
}

const COpenJpegFunctions* loadOpenJpeg()
{
    // Tried once: a missing library stays missing for the process.
    static const COpenJpegFunctions* const functions = openOpenJpeg();
    return functions;
}

// OpenJPEG's functions once an entry point below has loaded it.
const COpenJpegFunctions& OpenJpeg()
{
    // Null here is an internal error. Each entry point therefore calls loadOpenJpeg() first and
    // turns a missing library into its own kind of failure before it touches anything that calls
    // this.
    const COpenJpegFunctions* functions = loadOpenJpeg();
    KV_ASSERT(functions != nullptr);
    return *functions;
}

// Drops the codec's messages. Failures reach the callers through the return values of the OpenJPEG
// calls.
void quiet(const char*, void*) {}

// The deleters call through the loaded table. unique_ptr skips them for null, so an empty holder
// can be destroyed even when the library could not be loaded.
struct CCodecDeleter {
    void operator()(opj_codec_t* codec) const { OpenJpeg().opj_destroy_codec(codec); }
};
struct CStreamDeleter {
    void operator()(opj_stream_t* stream) const { OpenJpeg().opj_stream_destroy(stream); }
};
struct CImageDeleter {
    void operator()(opj_image_t* image) const { OpenJpeg().opj_image_destroy(image); }
};
using CCodec = std::unique_ptr<opj_codec_t, CCodecDeleter>;
using CStream = std::unique_ptr<opj_stream_t, CStreamDeleter>;
using COpjImage = std::unique_ptr<opj_image_t, CImageDeleter>;

// Gives null when OpenJPEG cannot make the codec; the callers test for that together with their
// other steps.
CCodec makeCodec(OPJ_CODEC_FORMAT format, bool decode)
{
    CCodec codec(decode ? OpenJpeg().opj_create_decompress(format) : OpenJpeg().opj_create_compress(format));
    if (codec) {
        OpenJpeg().opj_set_error_handler(codec.get(), &quiet, nullptr);
        OpenJpeg().opj_set_warning_handler(codec.get(), &quiet, nullptr);
        OpenJpeg().opj_set_info_handler(codec.get(), &quiet, nullptr);
    }
    return codec;
}

bool isCodestream(const KV::CUnicodeString& path)
{
    // Tells a bare codestream, which begins with the bytes FF 4F, from a JP2 container, because
    // OpenJPEG needs a different codec for each. A file that cannot be opened counts as JP2 and
    // then fails when its stream is made.
    QFile file(path.ToQString());
    return file.open(QIODevice::ReadOnly) && file.read(2) == QByteArray("\xFF\x4F", 2);
}

// An opened decoder with the file's header read, and its image header.
struct CReader {
    CStream stream;
    CCodec codec;
    // A raw pointer because opj_read_header allocates the image and stores it through its address.
    // The destructor frees it, also when Open failed after that point.
    opj_image_t* header = nullptr;
    ~CReader()
    {
        if (header != nullptr) {
            OpenJpeg().opj_image_destroy(header);
        }
    }
    // To be called once for each reader, as a second call would overwrite header. On false the
    // reader may be partly filled, and its destructor cleans up.
    bool Open(const KV::CUnicodeString& path)
    {
        stream.reset(OpenJpeg().opj_stream_create_default_file_stream(path.ToUtf8().c_str(), OPJ_TRUE));
        codec = makeCodec(isCodestream(path) ? OPJ_CODEC_J2K : OPJ_CODEC_JP2, true);
        opj_dparameters_t parameters;
        OpenJpeg().opj_set_default_decoder_parameters(&parameters);
        // The decoder must be set up before the header is read, and && keeps that order and stops
        // at the first failure. The corners are compared because they are unsigned: x0 = 10 and x1
        // = 5 would otherwise give a width of 4294967291.
        return stream && codec && OpenJpeg().opj_setup_decoder(codec.get(), &parameters)
            && OpenJpeg().opj_read_header(stream.get(), codec.get(), &header)
            && header != nullptr && header->numcomps >= 1 && header->x1 > header->x0 && header->y1 > header->y0;
    }
};

// A sample scaled to 8 bits.
std::uint8_t sample(const opj_image_comp_t& component, std::size_t index)
{
    // Expects a precision of 1 to 31 bits, which DecodeJpeg2000 checks beforehand; outside that
    // range the shifts below would be invalid.
    int value = component.data[index];
    if (component.sgnd != 0) {
        // Moves signed samples up to start at 0: with 8 bits, −128 becomes 0 and 127 becomes 255.
        value += 1 << (component.prec - 1);
    }
    if (component.prec > 8) {
        // Drops the low bits of deeper samples: a 12-bit 4095 shifted right by 4 is 255.
        value >>= component.prec - 8;
    } else if (component.prec < 8) {
        value <<= 8 - component.prec;
    }
    // Without the limit, a value beyond the stated precision would wrap in the cast: an 8-bit
    // sample of 260 would turn into 4 instead of 255.
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

} // namespace

bool IsJpeg2000Signature(const QByteArray& head)
{
    // The lengths are given because the first signature starts with zero bytes, where a plain C
    // string would end. The two forms are the JP2 container and the bare codestream.
    return head.startsWith(QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12)) || head.startsWith(QByteArray("\xFF\x4F\xFF\x51", 4));
}

bool ReadJpeg2000Info(const KV::CUnicodeString& path, CJpeg2000Info& info)
{
    CReader reader;
    // The library test must stand before Open, which uses the function table. On false, info is
    // left as it was.
    if (loadOpenJpeg() == nullptr || !reader.Open(path)) {
        return false;
    }
    // The sides are unsigned 32-bit numbers; without the limit, one above 2147483647 would turn
    // negative as an int. The limited value is still far above MaxImageSide.
    info.width = static_cast<int>(std::min<OPJ_UINT32>(reader.header->x1 - reader.header->x0, INT32_MAX));
    info.height = static_cast<int>(std::min<OPJ_UINT32>(reader.header->y1 - reader.header->y0, INT32_MAX));
    info.components = static_cast<int>(reader.header->numcomps);
    return true;
}

KV::CPtr<CImage> DecodeJpeg2000(const KV::CUnicodeString& path, int colorType, int xResolution, int yResolution)
{
    CReader reader;
    if (loadOpenJpeg() == nullptr || !reader.Open(path)) {
        KV::GenerateCheck(ErrInvalidImageFile, path);
    }
    // Open has made sure that both differences are positive. For the memory bound below, a picture
    // of 1000 × 1000 pixels with 3 components counts as 12000000 bytes.
    const std::int64_t width = reader.header->x1 - reader.header->x0;
    const std::int64_t height = reader.header->y1 - reader.header->y0;
    // The decoder keeps 4 bytes a sample: bound that before it allocates.
    if (width * height * reader.header->numcomps * 4 > CImage::MaxImageBytes) {
        KV::GenerateCheck(ErrUnsupportedImageFile, path);
    }
    // Decoding puts the samples into the header's own image. This is a second name for it, and the
    // reader still frees it.
    opj_image_t* decoded = reader.header;
    if (!OpenJpeg().opj_decode(reader.codec.get(), reader.stream.get(), decoded)
        || !OpenJpeg().opj_end_decompress(reader.codec.get(), reader.stream.get())) {
        KV::GenerateCheck(ErrInvalidImageFile, path);
    }
    // The number of components alone picks the form: three or more give colour from the first
    // three, one or two give grey from the first. Further components are not read.
    const int components = decoded->numcomps >= 3 ? 3 : 1;
    for (int c = 0; c < components; ++c) {
        const opj_image_comp_t& component = decoded->comps[c];
        // Each component must have the full picture size, because the loop below uses one index
        // for all of them. A component stored at half width, 50 samples for 100 pixels, is refused
        // here.
        if (component.data == nullptr || component.w != width || component.h != height || component.prec < 1 || component.prec > 31) {
            KV::GenerateCheck(ErrUnsupportedImageFile, path);
        }
    }
    KV::CPtr<CImage> image = CImage::Create(static_cast<int>(width), static_cast<int>(height), components == 3 ? CT_Color : CT_Gray,
        xResolution, yResolution);
    for (int y = 0; y < image->GetHeight(); ++y) {
        std::uint8_t* line = image->MutableLine(y);
        for (int x = 0; x < image->GetWidth(); ++x) {
            const std::size_t index = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            for (int c = 0; c < components; ++c) {
                line[x * components + c] = sample(decoded->comps[c], index);
            }
        }
    }
    // The caller gets the colour type it asked for even when the component count led to another
    // one.
    return image->GetColorType() == colorType ? image : KV::CPtr<CImage>(KV::CheckCast<CImage>(ToColorType(image.Ptr(), colorType).Ptr()));
}

void WriteJpeg2000(const KV::CUnicodeString& path, IImage* image)
{
    // Black-and-white lines pack eight pixels into a byte, but the copy below reads one byte for
    // each sample, so such an image must be converted before the call.
    KV_ASSERT(image != nullptr && image->GetColorType() != CT_BlackWhite);
    if (loadOpenJpeg() == nullptr) {
        // A missing library is reported like a failed write, with the path of the file that was to
        // be made.
        KV::ThrowFileException(KV::FE_Generic, path);
    }
    const int components = image->GetColorType() == CT_Color ? 3 : 1;
    opj_image_cmptparm_t parameters[3];
    // Zeroing sets the offsets to 0 and the samples to unsigned. All three entries are filled,
    // though a grey picture uses only the first.
    std::memset(parameters, 0, sizeof parameters);
    for (opj_image_cmptparm_t& p : parameters) {
        p.dx = 1;
        p.dy = 1;
        p.w = static_cast<OPJ_UINT32>(image->GetWidth());
        p.h = static_cast<OPJ_UINT32>(image->GetHeight());
        p.prec = 8;
    }
    COpjImage picture(OpenJpeg().opj_image_create(static_cast<OPJ_UINT32>(components), parameters, components == 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY));
    if (!picture) {
        KV::ThrowMemoryException();
    }
    // opj_image_create sizes only the components, so the picture's own area has to be set as well.
    // Its x0 and y0 stay 0, which makes the far corner equal to the size.
    picture->x1 = static_cast<OPJ_UINT32>(image->GetWidth());
    picture->y1 = static_cast<OPJ_UINT32>(image->GetHeight());
    for (int y = 0; y < image->GetHeight(); ++y) {
        // Only the pixel lines are stored. A picture with opacity is therefore written as it looks
        // over white.
        const std::uint8_t* line = image->GetLineBits(y);
        for (int x = 0; x < image->GetWidth(); ++x) {
            for (int c = 0; c < components; ++c) {
                picture->comps[c].data[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->GetWidth()) + static_cast<std::size_t>(x)]
                    = line[x * components + c];
            }
        }
    }
    opj_cparameters_t coding;
    // Must come before the settings below, since it overwrites the whole structure. With a single
    // layer, only the first rate counts.
    OpenJpeg().opj_set_default_encoder_parameters(&coding);
    coding.tcp_numlayers = 1;
    coding.tcp_rates[0] = 0; // lossless
    coding.cp_disto_alloc = 1;
    // Each resolution level halves the picture; the smallest must keep a pixel.
    int levels = 1;
    // A shorter side of 20 pixels gives 5 levels, with sizes 20, 10, 5, 2 and 1; a further halving
    // would leave 0. From 32 pixels on, the limit of 6 applies.
    while (levels < 6 && (std::min(image->GetWidth(), image->GetHeight()) >> levels) > 0) {
        ++levels;
    }
    coding.numresolution = levels;
    CCodec codec = makeCodec(OPJ_CODEC_JP2, false);
    CStream stream(OpenJpeg().opj_stream_create_default_file_stream(path.ToUtf8().c_str(), OPJ_FALSE));
    // OpenJPEG needs these steps in this order, and && ends the chain at the first failure. The
    // codec and stream are tested first, as either may be null, for example when the file cannot
    // be created.
    const bool written = codec && stream && OpenJpeg().opj_setup_encoder(codec.get(), &coding, picture.get())
        && OpenJpeg().opj_start_compress(codec.get(), picture.get(), stream.get()) && OpenJpeg().opj_encode(codec.get(), stream.get())
        && OpenJpeg().opj_end_compress(codec.get(), stream.get());
    if (!written) {
        KV::ThrowFileException(KV::FE_Generic, path);
    }
}

} // namespace Image
