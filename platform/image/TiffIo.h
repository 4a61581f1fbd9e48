#pragma once
// Inside the image library: libtiff opened on disk files or on memory, with
// its messages caught instead of printed and its allocations bounded. Not for
// use outside platform/image.
#include "kv/String.h"

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Image {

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
