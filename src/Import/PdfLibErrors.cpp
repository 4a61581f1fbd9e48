// The PDF library's error codes and the password bridge: see PdfLibErrors.h.
#include "Import/PdfLibErrors.h"

#include "Import/DocContext.h"
#include "kv/Memory.h"

namespace Import {

namespace {

// Translates between the PDF library's integer codes and the program's exceptions, in both
// directions, and carries password requests across the same boundary. Codes coming from the
// library are turned into throws, with the current document's path attached where the error names
// a file. Exceptions going the other way are reduced to a code, then to a coarser kind. An
// exception raised while asking for a password is parked in the callback object, so the code that
// started the open has to call RethrowStoredException afterwards to see it.
const KV::CError ErrCannotInit("ERR_IMAGE_PDF_CANNOT_INIT_LIBRARY");
const KV::CError ErrInvalidFile("ERR_IMAGE_PDF_INVALID_PDF_FILE");
const KV::CError ErrEncrypted("ERR_IMAGE_PDF_ENCRYPTED");
const KV::CError ErrNotPermitted("ERR_IMAGE_PDF_OPERATION_NOT_PERMITTED");
const KV::CError ErrUnknown("ERR_IMAGE_PDF_UNKNOWN_ERROR");
const KV::CError ErrBadObject("ERR_EN_BAD_PDF_OBJECT");

// Without a current document context the path is empty, so the error is still raised but names no
// file.
KV::CUnicodeString CurrentFilePath()
{
    IDocContext* context = GetCurrentDocContext();
    return context == nullptr ? KV::CUnicodeString() : context->GetFilePath();
}

// Windows-1252 of the characters 0x80 to 0x9F; the rest of its upper half is Latin-1.
constexpr char16_t Cp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

KV::CString ToWindows1252(const KV::CUnicodeString& text)
{
    KV::CString result;
    for (int i = 0; i < text.Length(); ++i) {
        const char16_t ch = text[i];
        char byte = '?';
        if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) {
            byte = static_cast<char>(ch);
        } else {
            for (int j = 0; j < 32; ++j) {
                if (Cp1252High[j] == ch) {
                    byte = static_cast<char>(0x80 + j);
                    break;
                }
            }
        }
        result += byte;
    }
    return result;
}

} // namespace

void CheckLibraryError(int code)
{
    // No case ends in a break: each relies on its call throwing, and one that returned would run
    // on into the next case.
    switch (code) {
    case 0:
        return;
    case 1:
        KV::GenerateCheck(ErrCannotInit);
    case 2:
    case 11:
        KV::GenerateCheck(ErrUnknown, CurrentFilePath());
    case 3:
        KV::ThrowFileException(KV::FE_NotFound, CurrentFilePath());
    case 4:
    case 5:
        KV::GenerateCheck(ErrInvalidFile, CurrentFilePath());
    case 6:
        KV::GenerateCheck(ErrEncrypted, CurrentFilePath());
    case 7:
        KV::ThrowMemoryException();
    case 8:
    case 9:
        KV::GenerateCheck(ErrNotPermitted, CurrentFilePath());
    case 10:
        KV::GenerateCheck(ErrBadObject);
    default:
        KV_INTERNAL_ERROR();
    }
}

void CheckColorLibraryError(int code)
{
    if (code != 0) {
        KV::GenerateCheck(ErrInvalidFile, CurrentFilePath());
    }
}

// Not an exact inverse of CheckLibraryError: code 4 comes back as 5, 9 as 8, and the file, memory
// and bad-object errors all as 11.
int ErrorCodeFromException(const std::exception& exception)
{
    if (KV::IsCheckError(exception, ErrCannotInit)) {
        return 1;
    }
    if (KV::IsCheckError(exception, ErrInvalidFile)) {
        return 5;
    }
    if (KV::IsCheckError(exception, ErrEncrypted)) {
        return 6;
    }
    if (KV::IsCheckError(exception, ErrNotPermitted)) {
        return 8;
    }
    return 11;
}

int ErrorKind(const std::exception& exception)
{
    switch (ErrorCodeFromException(exception)) {
    case 1:
        return 0;
    case 5:
        return 1;
    case 6:
    case 8:
        return 2;
    default:
        return 3;
    }
}

void CPasswordCallback::GetPassword(int request, bool retry, const char* passwords[2])
{
    // Each early return leaves the passwords array untouched.
    if (caller == nullptr) {
        return;
    }
    try {
        if (!caller->GetPassword(password, request, retry ? 1 : 0)) {
            return;
        }
    } catch (const KV::CUserException&) {
        storedUserException = std::current_exception();
        return;
    } catch (const KV::CException&) {
        storedException = std::current_exception();
        return;
    } catch (...) {
        return;
    }
    // Both conversions finish before their pointers are taken, since changing a string afterwards
    // could move its buffer.
    utf8Password = KV::CString(password.ToUtf8().c_str());
    ansiPassword = ToWindows1252(password);
    passwords[0] = utf8Password.Ptr();
    passwords[1] = ansiPassword.Ptr();
}

void CPasswordCallback::RethrowStoredException()
{
    std::exception_ptr exception;
    if (storedException) {
        // Swapping with the empty local clears the slot before the throw, so a second call cannot
        // raise the same exception again. If both slots are filled, the user exception waits for
        // the next call.
        std::swap(exception, storedException);
    } else if (storedUserException) {
        std::swap(exception, storedUserException);
    }
    if (exception) {
        std::rethrow_exception(exception);
    }
}

} // namespace Import
