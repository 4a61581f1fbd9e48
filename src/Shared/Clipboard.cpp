// Reading one clipboard format into a memory file.
#include "Clipboard.h"

#include "kv/Errors.h"
#include "kv/Memory.h"
#include "win/WinClipboard.h"

#include <climits>
#include <cstring>

namespace {

// Copies one clipboard format into a memory file: the clipboard is held open by a scope object
// while the block is sized, locked and duplicated, and the duplicate is then attached to the file.
// Failures leave as exceptions built from the last error code, so that code must be read before
// another call can replace it.
[[noreturn]] void raiseLastError()
{
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY) {
        KV::ThrowMemoryException();
    }
    throw KV::CSystemException(static_cast<long>(error));
}

// Keeps the clipboard open for its scope.
class COpenClipboard {
public:
    COpenClipboard()
    {
        // Throwing here means the destructor never runs, so a clipboard that was not opened is not
        // closed.
        if (!OpenClipboard(nullptr)) {
            raiseLastError();
        }
    }
    ~COpenClipboard() { CloseClipboard(); }
    COpenClipboard(const COpenClipboard&) = delete;
    COpenClipboard& operator=(const COpenClipboard&) = delete;
};

// A copy of the block's bytes from the foundation allocator; its size in size.
void* copyBlock(HANDLE data, int& size)
{
    auto block = static_cast<HGLOBAL>(data);
    // A null block skips GlobalSize, which keeps the error code left by GetClipboardData.
    const SIZE_T bytes = block == nullptr ? 0 : GlobalSize(block);
    if (bytes == 0) {
        raiseLastError();
    }
    // The size is handed back as an int, so a larger block is refused before the cast.
    if (bytes > static_cast<SIZE_T>(INT_MAX)) {
        KV::ThrowMemoryException();
    }
    const void* locked = GlobalLock(block);
    if (locked == nullptr) {
        raiseLastError();
    }
    void* copy = KV::doAlloc(bytes);
    if (copy == nullptr) {
        // Both ways out after locking must unlock; the block itself stays the clipboard's and is
        // not freed.
        GlobalUnlock(block);
        KV::ThrowMemoryException();
    }
    std::memcpy(copy, locked, bytes);
    GlobalUnlock(block);
    size = static_cast<int>(bytes);
    return copy;
}

} // namespace

bool ReadClipboardToMemoryFile(UINT format, KV::CMemoryFileEx& file)
{
    COpenClipboard open;
    if (!IsClipboardFormatAvailable(format)) {
        return false;
    }
    int size = 0;
    void* copy = copyBlock(GetClipboardData(format), size);
    file.Attach(copy, size, 1024);
    file.SetLength(size);
    file.Seek(0, KV::CFile::SO_Begin);
    return true;
}
