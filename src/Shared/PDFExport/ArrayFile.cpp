// The memory file that fills a byte array.
#include "ArrayFile.h"

#include <cstring>

CArrayFile::CArrayFile(TByteArray& array) : KV::CMemoryFileEx(1024), array(array)
{
    array.SetSize(0);
}

CArrayFile::~CArrayFile()
{
    // In a destructor this call resolves to this class's own Close, so the array is filled even
    // when the user never closed the file.
    Close();
}

void CArrayFile::Close()
{
    const auto size = static_cast<int>(length);
    array.SetSize(size);
    if (size > 0) {
        std::memcpy(array.GetPtr(), bytes.get(), static_cast<std::size_t>(size));
    }
    KV::CMemoryFileEx::Close();
}
