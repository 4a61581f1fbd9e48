#pragma once
// The PDF library's error codes as the program's errors, and the bridge
// through which the library asks for a password.
//
// Codes (CheckLibraryError): 0 none; 1 ERR_IMAGE_PDF_CANNOT_INIT_LIBRARY;
// 2 and 11 ERR_IMAGE_PDF_UNKNOWN_ERROR; 3 the file exception of kind 2;
// 4 and 5 ERR_IMAGE_PDF_INVALID_PDF_FILE; 6 ERR_IMAGE_PDF_ENCRYPTED; 7 the
// memory exception; 8 and 9 ERR_IMAGE_PDF_OPERATION_NOT_PERMITTED;
// 10 ERR_EN_BAD_PDF_OBJECT; anything else an internal error. The messages
// that name a file name it by the full path of the current document context.
#include "kv/Errors.h"
#include "kv/String.h"
#include "pdflib/PdfLib.h"

#include <exception>

namespace Import {

// Returns for 0, raises the error of any other code.
void CheckLibraryError(int code);
// For the colour-management operations: any code but 0 is
// ERR_IMAGE_PDF_INVALID_PDF_FILE.
void CheckColorLibraryError(int code);

// A caught exception as a code: 1 cannot initialise, 5 invalid file,
// 6 encrypted, 8 not permitted, 11 anything else.
int ErrorCodeFromException(const std::exception& exception);
// The four kinds a reader reports: 0 cannot initialise, 1 invalid file,
// 2 encrypted or not permitted, 3 anything else.
int ErrorKind(const std::exception& exception);

// The program's source of passwords (the document holder): true when it has
// put a password to try into password; retry is non-zero when the previous
// one failed.
class IPDFPasswordCallback {
public:
    virtual ~IPDFPasswordCallback() = default;
    virtual bool GetPassword(KV::CUnicodeString& password, int request, int retry) = 0;
};

using IPasswordCallback = PdfLib::IPasswordCallback;

// Lives on the stack of one open. Forwards the library's requests to the
// caller and offers its password as UTF-8 and as ANSI (Windows-1252, '?' for
// what it lacks), UTF-8 first. Nothing the caller throws reaches the library:
// a user exception or another foundation exception is kept until
// RethrowStoredException (the other kind first), anything else is dropped.
class CPasswordCallback : public IPasswordCallback {
public:
    explicit CPasswordCallback(IPDFPasswordCallback* caller) : caller(caller) {}
    void GetPassword(int request, bool retry, const char* passwords[2]) override;
    // Throws a stored exception (taking it out), else returns.
    void RethrowStoredException();
    bool HasStoredException() const { return storedException || storedUserException; }

private:
    IPDFPasswordCallback* caller;
    KV::CUnicodeString password;
    // The library keeps pointers to these until the open returns.
    KV::CString utf8Password;
    KV::CString ansiPassword;
    std::exception_ptr storedUserException;
    std::exception_ptr storedException;
};

} // namespace Import
