// libtiff on disk files and on memory, with caught messages and bounded allocations.
#include "TiffIo.h"

#include "kv/Errors.h"
#include "kv/LibraryOnFirstUse.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Image {

namespace {

std::string format(const char* text, va_list args)
{
    char buffer[512];
    // Longer messages are cut to 511 characters and the terminating null, so a message's length
    // cannot overrun the buffer.
    std::vsnprintf(buffer, sizeof buffer, text, args);
    return buffer;
}

int onError(TIFF*, void* user, const char*, const char* text, va_list args)
{
    static_cast<CTiffMessages*>(user)->lastError = format(text, args);
    // A nonzero result tells libtiff the message is dealt with, so it does not go on to its global
    // handler, which would print it.
    return 1;
}

int onWarning(TIFF*, void* user, const char*, const char* text, va_list args)
{
    auto* messages = static_cast<CTiffMessages*>(user);
    // A hostile file can warn without end; a few are enough to report.
    if (messages->warnings.size() < 16) {
        messages->warnings.push_back(format(text, args));
    }
    return 1;
}

// libtiff, with every function the library calls, or null with standard
// error saying why.
const CTiffFunctions* openTiff()
{
    // Runs once, through the static in LoadTiff. Each name in the VELMORA_TIFF_FUNCTIONS list
    // becomes one symbol lookup that fills the table member of the same name. The first lookup
    // that fails gives null for the whole library, so callers never get a half-filled table.
    void* handle = KV::OpenLibraryOnFirstUse(VELMORA_TIFF_LIBRARY, "TIFF files and CCITT coding");
    if (handle == nullptr) {
        return nullptr;
    }
    static CTiffFunctions functions;
#define VELMORA_TIFF_LOOKUP(name)                                                                                     \
    if (!KV::FindLibrarySymbol(handle, VELMORA_TIFF_LIBRARY, #name, functions.name)) {                                \
        return nullptr;                                                                                                \
    }
    VELMORA_TIFF_FUNCTIONS(VELMORA_TIFF_LOOKUP)
#undef VELMORA_TIFF_LOOKUP
    return &functions;
}

} // namespace

const CTiffFunctions* LoadTiff()
{
    // Tried once: a missing library stays missing for the process.
    static const CTiffFunctions* const functions = openTiff();
    return functions;
}

// Relies on a successful load: OpenFile and OpenMemory test LoadTiff for null before they make any
// call through here.
const CTiffFunctions& Tiff()
{
    const CTiffFunctions* functions = LoadTiff();
    KV_ASSERT(functions != nullptr);
    return *functions;
}

// Variable arguments cannot be passed on to another variadic function, so this and the two getters
// below hand a va_list to libtiff's TIFFV forms.
int TiffSetField(TIFF* tif, std::uint32_t tag, ...)
{
    va_list args;
    va_start(args, tag);
    const int result = Tiff().TIFFVSetField(tif, tag, args);
    va_end(args);
    return result;
}

int TiffGetField(TIFF* tif, std::uint32_t tag, ...)
{
    va_list args;
    va_start(args, tag);
    const int result = Tiff().TIFFVGetField(tif, tag, args);
    va_end(args);
    return result;
}

int TiffGetFieldDefaulted(TIFF* tif, std::uint32_t tag, ...)
{
    va_list args;
    va_start(args, tag);
    const int result = Tiff().TIFFVGetFieldDefaulted(tif, tag, args);
    va_end(args);
    return result;
}

// The handlers get the address of this object's messages, which libtiff keeps using while the TIFF
// is open; the handle therefore must not move, and copying is deleted. The caller frees the
// options.
TIFFOpenOptions* CTiffHandle::makeOptions()
{
    TIFFOpenOptions* options = Tiff().TIFFOpenOptionsAlloc();
    Tiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options, MaxTiffAllocation);
    Tiff().TIFFOpenOptionsSetErrorHandlerExtR(options, &onError, &messages);
    Tiff().TIFFOpenOptionsSetWarningHandlerExtR(options, &onWarning, &messages);
    return options;
}

bool CTiffHandle::OpenFile(const KV::CUnicodeString& path, const char* mode)
{
    Close();
    if (LoadTiff() == nullptr) {
        messages.lastError = "libtiff could not be loaded";
        return false;
    }
    TIFFOpenOptions* options = makeOptions();
    tif = Tiff().TIFFOpenExt(path.ToUtf8().c_str(), mode, options);
    // libtiff copies the settings while opening, so the options can go at once, whether or not the
    // open succeeded.
    Tiff().TIFFOpenOptionsFree(options);
    return tif != nullptr;
}

bool CTiffHandle::OpenMemory(std::vector<std::uint8_t>& bytes, const char* mode)
{
    Close();
    if (LoadTiff() == nullptr) {
        messages.lastError = "libtiff could not be loaded";
        return false;
    }
    // Set before the open, because libtiff already reads or writes the header through these
    // procedures during it.
    memory.bytes = &bytes;
    memory.position = 0;
    TIFFOpenOptions* options = makeOptions();
    // "m": no memory mapping, every access goes through the procedures below.
    const std::string fullMode = std::string(mode) + "m";
    tif = Tiff().TIFFClientOpenExt("memory", fullMode.c_str(), &memory, &readMemory, &writeMemory, &seekMemory,
        &closeMemory, &sizeMemory, nullptr, nullptr, options);
    Tiff().TIFFOpenOptionsFree(options);
    return tif != nullptr;
}

void CTiffHandle::Close()
{
    if (tif != nullptr) {
        // Closing a TIFF opened for writing flushes what is pending, through writeMemory for a
        // memory file, so the caller's bytes are complete only after this.
        Tiff().TIFFClose(tif);
        tif = nullptr;
    }
}

tmsize_t CTiffHandle::readMemory(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<CMemoryFile*>(handle);
    const std::uint64_t length = file->bytes->size();
    if (size <= 0 || file->position >= length) {
        return 0;
    }
    // A read is cut at the end of the bytes: with 100 bytes, position 90 and size 50, it copies 10
    // and returns 10.
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size), length - file->position));
    std::memcpy(buffer, file->bytes->data() + file->position, count);
    file->position += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t CTiffHandle::writeMemory(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* file = static_cast<CMemoryFile*>(handle);
    if (size <= 0) {
        return 0;
    }
    const std::uint64_t end = file->position + static_cast<std::uint64_t>(size);
    if (end > file->bytes->size()) {
        // Growing may move the storage, so the data pointer is taken afterwards. Any gap left by a
        // seek past the end is filled with zeros.
        file->bytes->resize(static_cast<std::size_t>(end));
    }
    std::memcpy(file->bytes->data() + file->position, buffer, static_cast<std::size_t>(size));
    file->position = end;
    return size;
}

toff_t CTiffHandle::seekMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<CMemoryFile*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = file->position;
    } else if (whence == SEEK_END) {
        base = file->bytes->size();
    }
    // toff_t is unsigned, so a negative offset arrives wrapped and the addition wraps it back:
    // from the end of 100 bytes, -8 gives 92. A position past the end is kept; reads there return
    // 0 and writes grow the bytes.
    file->position = base + offset;
    return file->position;
}

// The bytes belong to the caller, so there is nothing to release; 0 reports success.
int CTiffHandle::closeMemory(thandle_t) { return 0; }

toff_t CTiffHandle::sizeMemory(thandle_t handle) { return static_cast<CMemoryFile*>(handle)->bytes->size(); }

} // namespace Image
