#pragma once
// Inside the image library: libtiff opened on disk files or on memory, with
// its messages caught instead of printed and its allocations bounded. Not for
// use outside platform/image.
//
// libtiff is not linked into the program: it is loaded with the first TIFF
// file or CCITT coding (with the codecs it pulls in, Lerc, JBIG and WebP among
// them), which nothing at start needs. Its calls go through Tiff().
#include "kv/String.h"

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Image {

// The libtiff functions the library calls.
#define VELMORA_TIFF_FUNCTIONS(X)                                                                                      \
    X(TIFFOpenExt)                                                                                                     \
    X(TIFFClientOpenExt)                                                                                               \
    X(TIFFClose)                                                                                                       \
    X(TIFFOpenOptionsAlloc)                                                                                            \
    X(TIFFOpenOptionsFree)                                                                                             \
    X(TIFFOpenOptionsSetMaxSingleMemAlloc)                                                                             \
    X(TIFFOpenOptionsSetErrorHandlerExtR)                                                                              \
    X(TIFFOpenOptionsSetWarningHandlerExtR)                                                                            \
    X(TIFFVSetField)                                                                                                   \
    X(TIFFVGetField)                                                                                                   \
    X(TIFFVGetFieldDefaulted)                                                                                          \
    X(TIFFDefaultStripSize)                                                                                            \
    X(TIFFFlush)                                                                                                       \
    X(TIFFFlushData)                                                                                                   \
    X(TIFFIsTiled)                                                                                                     \
    X(TIFFReadDirectory)                                                                                               \
    X(TIFFSetDirectory)                                                                                                \
    X(TIFFWriteDirectory)                                                                                              \
    X(TIFFReadRGBAImageOriented)                                                                                       \
    X(TIFFReadScanline)                                                                                                \
    X(TIFFWriteScanline)                                                                                               \
    X(TIFFScanlineSize)                                                                                                \
    X(TIFFWriteRawStrip)

struct CTiffFunctions {
#define VELMORA_TIFF_POINTER(name) decltype(&::name) name = nullptr;
    VELMORA_TIFF_FUNCTIONS(VELMORA_TIFF_POINTER)
#undef VELMORA_TIFF_POINTER
};

// libtiff's functions, loaded on the first call; null when it cannot be
// loaded (standard error then names the library and why, once).
const CTiffFunctions* LoadTiff();
// libtiff's functions once a handle is open (and libtiff thus loaded).
const CTiffFunctions& Tiff();

// libtiff's field calls, which take their values as variable arguments.
int TiffSetField(TIFF* tif, std::uint32_t tag, ...);
int TiffGetField(TIFF* tif, std::uint32_t tag, ...);
int TiffGetFieldDefaulted(TIFF* tif, std::uint32_t tag, ...);

// The TIFF handles' messages; the last error is kept for the caller's report.
struct CTiffMessages {
    std::string lastError;
    std::vector<std::string> warnings;
};

// A TIFF handle that closes itself.
class CTiffHandle {
public:
    CTiffHandle() = default;
    ~CTiffHandle() { Close(); }
    CTiffHandle(const CTiffHandle&) = delete;
    CTiffHandle& operator=(const CTiffHandle&) = delete;

    // Opens a disk file ("r" or "w"); false when libtiff refuses it.
    bool OpenFile(const KV::CUnicodeString& path, const char* mode);
    // Opens a TIFF held in bytes ("r"), or writes one into them ("w"); the
    // bytes must outlive the handle.
    bool OpenMemory(std::vector<std::uint8_t>& bytes, const char* mode);
    void Close();

    TIFF* Get() const { return tif; }
    CTiffMessages& Messages() { return messages; }

private:
    struct CMemoryFile {
        std::vector<std::uint8_t>* bytes = nullptr;
        std::uint64_t position = 0;
    };
    static tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t size);
    static tmsize_t writeMemory(thandle_t handle, void* buffer, tmsize_t size);
    static toff_t seekMemory(thandle_t handle, toff_t offset, int whence);
    static int closeMemory(thandle_t handle);
    static toff_t sizeMemory(thandle_t handle);
    TIFFOpenOptions* makeOptions();

    TIFF* tif = nullptr;
    CMemoryFile memory;
    CTiffMessages messages;
};

// The largest single block libtiff may allocate while reading (a bound for
// hostile files).
constexpr tmsize_t MaxTiffAllocation = tmsize_t{256} << 20;

} // namespace Image
