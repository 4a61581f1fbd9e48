#pragma once
// Foundation exceptions and message texts.
//
// No user-visible text is written in code: a CMessage or CError names a text of
// the resource module's message catalogue by identifier ("MSG_..." and
// "ERR_..."), and SubstParam fills its placeholders %1, %2 and %3.
//
// Exceptions:
// - CCheckException: a checked error, an identifier with up to three parameters;
//   the text the user sees.
// - CInternalException: a violated precondition or consistency check, naming
//   the source file and line; a programming fault, not a user error.
// - CMemoryException: an allocation failed (also a std::bad_alloc).
// - CFileException: a file operation failed, with its kind and the file name.
// - CSystemException: a system call or result code failed.
// - CUserException: a failure whose message the user has already seen.
#include "String.h"

#include <exception>
#include <new>
#include <string>

namespace KV {

// A message text addressed by identifier.
class CMessage {
public:
    constexpr explicit CMessage(const char* identifier) : id(identifier) {}
    const char* Identifier() const { return id; }
    // The text from the resource module; the identifier itself when the
    // catalogue has no text for it.
    CUnicodeString UnicodeStr() const;

private:
    const char* id;
};

// An error text addressed by identifier.
class CError : public CMessage {
public:
    constexpr explicit CError(const char* identifier) : CMessage(identifier) {}
    bool operator==(const CError& other) const;
};

// Fills the placeholders %1, %2 and %3 of a text; "%%" stands for one "%".
CUnicodeString SubstParam(const CUnicodeString& text, const CUnicodeString& p1 = CUnicodeString(),
    const CUnicodeString& p2 = CUnicodeString(), const CUnicodeString& p3 = CUnicodeString());

// The text of a message identifier (as CMessage::UnicodeStr) and whether the
// catalogue holds one.
CUnicodeString MessageText(const char* identifier);
bool HasMessageText(const char* identifier);

// The interface language: a Windows language code (1033 U.S. English). The
// catalogue is kept per language; FindLanguageIndex gives a code's place among
// the languages the catalogue holds, -1 for one it lacks.
int GetCurrentLanguageCode();
void SetCurrentLanguageCode(int code);
int FindLanguageIndex(int code);

class CException : public std::exception {
public:
    // The text to show the user.
    virtual CUnicodeString MessageText() const = 0;
    const char* what() const noexcept override;

private:
    mutable std::string whatText;
};

class CCheckException : public CException {
public:
    CCheckException(const CError& error, const CUnicodeString& p1, const CUnicodeString& p2, const CUnicodeString& p3);
    const CError& Error() const { return error; }
    const CUnicodeString& Param(int index) const { return params[index]; }
    CUnicodeString MessageText() const override;
    // Whether a caught exception is a check error carrying this error.
    static bool Tests(const std::exception& exception, const CError& error);

private:
    CError error;
    CUnicodeString params[3];
};

class CInternalException : public CException {
public:
    CInternalException(const char* sourceFile, int line);
    const char* SourceFile() const { return file; }
    int Line() const { return line; }
    CUnicodeString MessageText() const override;

private:
    const char* file;
    int line;
};

class CMemoryException : public CException, public std::bad_alloc {
public:
    CUnicodeString MessageText() const override;
    const char* what() const noexcept override { return CException::what(); }
};

// Kinds of file failures.
enum TFileErrorKind {
    FE_Generic = 0,
    FE_NotFound = 2,
    FE_AccessDenied = 5,
    FE_SharingViolation = 32,
    FE_EndOfFile = 38,
    FE_AlreadyExists = 80,
    FE_DiskFull = 112,
    FE_BadPath = 161,
};

class CFileException : public CException {
public:
    CFileException(int kind, const CUnicodeString& fileName) : kind(kind), fileName(fileName) {}
    int Kind() const { return kind; }
    const CUnicodeString& FileName() const { return fileName; }
    CUnicodeString MessageText() const override;

private:
    int kind;
    CUnicodeString fileName;
};

// A failure the user has already been told about (a dialog's data exchange
// showed its message); whoever catches it shows nothing more.
class CUserException : public CException {
public:
    // Empty: there is nothing left to show.
    CUnicodeString MessageText() const override;
};

class CSystemException : public CException {
public:
    explicit CSystemException(long code) : code(code) {}
    long Code() const { return code; }
    CUnicodeString MessageText() const override;

private:
    long code;
};

// Raises an internal error naming the source and line; does not return.
[[noreturn]] void GenerateInternalError(int code, const char* condition, const char* function, const char* sourceFile,
    int line, int flags);
[[noreturn]] void GenerateCheck(const CError& error, const CUnicodeString& p1 = CUnicodeString(),
    const CUnicodeString& p2 = CUnicodeString(), const CUnicodeString& p3 = CUnicodeString());
// Raises the error of the last failed system call (errno).
[[noreturn]] void GenerateCheckLastError();
[[noreturn]] void GenerateCheckHRESULT(long code);
[[noreturn]] void ThrowFileException(int kind, const CUnicodeString& fileName);
[[noreturn]] void ThrowUserException();

// Raises the check error with empty parameters when the condition is false.
inline void Check(const CError& error, bool condition)
{
    if (!condition) {
        GenerateCheck(error);
    }
}

// Whether a caught exception is a check error with the identifier of error.
bool IsCheckError(const std::exception& exception, const CError& error);

} // namespace KV

// An internal error at this source line.
#define KV_INTERNAL_ERROR() ::KV::GenerateInternalError(0, "", "", __FILE__, __LINE__, 0)
// An internal error at this source line unless the condition holds.
#define KV_ASSERT(condition)                                                                                           \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            KV_INTERNAL_ERROR();                                                                                       \
        }                                                                                                              \
    } while (false)
