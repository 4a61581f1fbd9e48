// Copy and paste of formatted text through the clipboard layer.
#include "TextLayout/FormatedTextClipboardSupport.h"

#include "Shared/ApplicationTitle.h"

#include "win/WinClipboard.h"
#include "win/WinMemory.h"

#include "kv/Archive.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Memory.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

using KV::CPtr;
using KV::CUnicodeString;

namespace {

const KV::CError ErrBadArchive("ERR_BAD_ARCHIVE");

UINT& registeredFormat()
{
    static UINT format = 0;
    return format;
}

// The name under which the private format is registered; it also names the
// clipboard data in messages about damage.
CUnicodeString privateFormatName()
{
    return GetApplicationFullTitle() + u": FormatedText";
}

// Raises what a failed clipboard or memory call left as its last error.
[[noreturn]] void raiseLastError()
{
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY) {
        KV::ThrowMemoryException();
    }
    KV::GenerateCheckHRESULT(static_cast<long>(error));
}

// A global memory block that is freed unless the clipboard takes it.
class CPreparedBlock {
public:
    explicit CPreparedBlock(HGLOBAL block) : block(block) {}
    ~CPreparedBlock()
    {
        if (block != nullptr) {
            GlobalFree(block);
        }
    }
    CPreparedBlock(const CPreparedBlock&) = delete;
    CPreparedBlock& operator=(const CPreparedBlock&) = delete;

    // Hands the block to the clipboard under the format; it is the clipboard's
    // from then on.
    void PutOnClipboard(UINT format)
    {
        if (SetClipboardData(format, block) == nullptr) {
            raiseLastError();
        }
        block = nullptr;
    }

private:
    HGLOBAL block;
};

// Opens the clipboard for its lifetime.
class COpenClipboard {
public:
    explicit COpenClipboard(HWND window)
    {
        if (!OpenClipboard(window)) {
            raiseLastError();
        }
    }
    ~COpenClipboard() { CloseClipboard(); }
    COpenClipboard(const COpenClipboard&) = delete;
    COpenClipboard& operator=(const COpenClipboard&) = delete;
};

// A new block of the flags and size, locked: fill(data) writes its bytes.
template <class TFill>
HGLOBAL filledBlock(UINT flags, SIZE_T size, TFill fill)
{
    HGLOBAL block = GlobalAlloc(flags, size);
    if (block == nullptr) {
        raiseLastError();
    }
    void* data = GlobalLock(block);
    if (data == nullptr) {
        const DWORD error = GetLastError();
        GlobalFree(block);
        SetLastError(error);
        raiseLastError();
    }
    fill(data);
    GlobalUnlock(block);
    return block;
}

// A movable, zeroed block holding the bytes of a text with its terminating NUL.
HGLOBAL textBlock(const void* bytes, SIZE_T sizeWithNul)
{
    return filledBlock(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeWithNul,
        [&](void* data) { std::memcpy(data, bytes, sizeWithNul); });
}

// The text's archive, exactly, in a fixed block.
HGLOBAL archiveBlock(CFormatedText& text)
{
    KV::CMemoryFile file(1024);
    {
        KV::CArchive archive(file, KV::CArchive::D_Store);
        text.Serialize(archive);
    }
    const std::int64_t length = file.GetLength();
    KV_ASSERT(length <= INT_MAX);
    file.Seek(0, KV::CFile::SO_Begin);
    return filledBlock(GMEM_FIXED, static_cast<SIZE_T>(length),
        [&](void* data) {
            const int read = file.Read(data, static_cast<int>(length));
            KV_ASSERT(read == length);
        });
}

// The private format's data as a new text; null when it is absent or empty.
CPtr<CFormatedText> pastePrivateFormat(UINT format)
{
    if (!IsClipboardFormatAvailable(format)) {
        return nullptr;
    }
    HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(format));
    const SIZE_T size = block != nullptr ? GlobalSize(block) : 0;
    if (size == 0) {
        return nullptr;
    }
    if (size > static_cast<SIZE_T>(INT_MAX)) {
        KV::GenerateCheck(ErrBadArchive, privateFormatName());
    }
    const void* data = GlobalLock(block);
    if (data == nullptr) {
        raiseLastError();
    }
    KV::CMemoryFile file(data, static_cast<int>(size));
    GlobalUnlock(block);

    CPtr<CFormatedText> text(new CFormatedText);
    KV::CArchive archive(file, KV::CArchive::D_Load);
    archive.SetUnicodeName(privateFormatName());
    text->Serialize(archive);
    return text;
}

// The Unicode text as a new text, split as typed text is; null when absent.
CPtr<CFormatedText> pasteUnicodeText()
{
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) {
        return nullptr;
    }
    HGLOBAL block = static_cast<HGLOBAL>(GetClipboardData(CF_UNICODETEXT));
    if (block == nullptr) {
        return nullptr;
    }
    const auto* units = static_cast<const char16_t*>(GlobalLock(block));
    if (units == nullptr) {
        GlobalUnlock(block);
        return nullptr;
    }
    const SIZE_T limit = std::min<SIZE_T>(GlobalSize(block) / 2, INT_MAX);
    SIZE_T length = 0;
    while (length < limit && units[length] != 0) {
        ++length;
    }
    const CUnicodeString plain(units, static_cast<int>(length));
    GlobalUnlock(block);
    return CPtr<CFormatedText>(new CFormatedText(plain));
}

} // namespace

UINT getFormatedTextClipboardFormat()
{
    UINT& format = registeredFormat();
    if (format != 0) {
        return format;
    }
    format = RegisterClipboardFormatW(privateFormatName().Ptr());
    if (format == 0) {
        const DWORD error = GetLastError();
        if (error == ERROR_OUTOFMEMORY || error == ERROR_NOT_ENOUGH_MEMORY) {
            KV::ThrowMemoryException();
        }
        KV_INTERNAL_ERROR();
    }
    return format;
}

void CopyFormatedTextToClipboard(HWND window, const CPtr<CFormatedText>& text)
{
    KV_ASSERT(text != nullptr);
    const UINT format = getFormatedTextClipboardFormat();
    CPreparedBlock privateBlock(archiveBlock(*text));
    const CUnicodeString plain = text->GetText();
    // Ptr() ends in a NUL unit, which the blocks take along.
    CPreparedBlock unicodeBlock(textBlock(plain.Ptr(), (static_cast<SIZE_T>(plain.Length()) + 1) * 2));
    const KV::CString ansi = KV::UnicodeToAnsi(plain);
    CPreparedBlock ansiBlock(textBlock(ansi.Ptr(), static_cast<SIZE_T>(ansi.Length()) + 1));

    COpenClipboard clipboard(window);
    // The clipboard is emptied first: otherwise a format that an earlier copy
    // put there (a picture, the blocks of the page view) would stay beside this
    // text, and a program pasting that format would paste stale data.
    if (!EmptyClipboard()) {
        raiseLastError();
    }
    privateBlock.PutOnClipboard(format);
    unicodeBlock.PutOnClipboard(CF_UNICODETEXT);
    ansiBlock.PutOnClipboard(CF_TEXT);
}

CPtr<CFormatedText> PasteFormatedTextFromClipboard(HWND window)
{
    const UINT format = getFormatedTextClipboardFormat();
    COpenClipboard clipboard(window);
    CPtr<CFormatedText> text = pastePrivateFormat(format);
    if (text == nullptr) {
        text = pasteUnicodeText();
    }
    return text;
}
