#pragma once
// Storing into memory and loading back, for the archive tests of the form model.
#include "kv/Archive.h"
#include "kv/File.h"

#include <cstdint>
#include <vector>

namespace testbytes {

// The bytes that store(archive) writes.
template <class TStore>
std::vector<std::uint8_t> StoreBytes(TStore store)
{
    KV::CMemoryFile file;
    {
        KV::CArchive archive(file, KV::CArchive::D_Store);
        store(archive);
    }
    const auto length = static_cast<int>(file.GetLength());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    file.Seek(0, KV::CFile::SO_Begin);
    if (length > 0) {
        file.Read(bytes.data(), length);
    }
    return bytes;
}

// Calls load(archive) on an archive reading the bytes.
template <class TLoad>
void LoadBytes(const std::vector<std::uint8_t>& bytes, TLoad load)
{
    KV::CMemoryFile file;
    if (!bytes.empty()) {
        file.Write(bytes.data(), static_cast<int>(bytes.size()));
    }
    file.Seek(0, KV::CFile::SO_Begin);
    KV::CArchive archive(file, KV::CArchive::D_Load);
    load(archive);
}

} // namespace testbytes
