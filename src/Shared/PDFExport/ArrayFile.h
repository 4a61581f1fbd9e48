#pragma once
// CArrayFile: a memory file whose bytes end up in a byte array of its user, so
// that code written against files (archives, font writers) fills a byte buffer.
//
// The file grows in steps of 1024 bytes as a memory file does; when it is
// closed (or destroyed) the array receives exactly the bytes written, no more.
// The array must outlive the file; it is emptied when the file is made.
#include "kv/Array.h"
#include "kv/File.h"

#include <cstdint>

class CArrayFile : public KV::CMemoryFileEx {
public:
    using TByteArray = KV::CFastArray<std::uint8_t, 32>;

    explicit CArrayFile(TByteArray& array);
    // Close.
    ~CArrayFile() override;

    // Hands the file's bytes to the array (its element count becomes the
    // file's length). The file stays usable; a later Close hands them again.
    void Close() override;

private:
    TByteArray& array;
};
