// The PDF reader: see PdfReader.h.
#include "Import/PdfReader.h"

#include "kv/File.h"
#include "kv/FileTools.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Import {

namespace {

CPDFReaderImpl::TPathRoundTrip pathRoundTrip = nullptr;

// The bytes a header is looked for in.
constexpr int HeaderWindow = 1024;

bool IsPdfWhiteSpace(unsigned char byte)
{
    return byte == 0 || byte == 9 || byte == 10 || byte == 12 || byte == 13 || byte == 32;
}

bool IsDigit(char byte)
{
    return byte >= '0' && byte <= '9';
}

// The library's narrow text of a path (code page 0: UTF-8).
KV::CString NarrowPath(const KV::CUnicodeString& path)
{
    return KV::CString(path.ToUtf8().c_str());
}

bool IsReadableFile(const KV::CUnicodeString& path)
{
    const std::string name = path.ToUtf8();
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode) && ::access(name.c_str(), R_OK) == 0;
}

// Removes a temporary file when the scope ends, unless it was handed on.
class CTempFileGuard {
public:
    explicit CTempFileGuard(const KV::CUnicodeString& path) : path(path) {}
    ~CTempFileGuard()
    {
        if (!path.IsEmpty()) {
            KV::TempFile::Delete(path);
        }
    }
    CTempFileGuard(const CTempFileGuard&) = delete;
    CTempFileGuard& operator=(const CTempFileGuard&) = delete;
    void Release() { path.Empty(); }

private:
    KV::CUnicodeString path;
};

// A document over a handle the library just opened; when the document cannot
// be made the handle is closed again.
KV::CPtr<CPDFDocumentImpl> MakeDocument(
    THandle handle, const KV::CUnicodeString& path, const KV::CUnicodeString& copyPath)
{
    try {
        return KV::CPtr<CPDFDocumentImpl>(new CPDFDocumentImpl(handle, path, copyPath));
    } catch (...) {
        try {
            CPdfLibClient::Get().CloseDocument(handle);
        } catch (...) {
            // The first failure is the one to report.
        }
        throw;
    }
}

KV::CPtr<CPDFDocumentImpl> OpenThroughCopy(
    const KV::CUnicodeString& path, CPasswordCallback& bridge, const KV::CString& scratch)
{
    const KV::CUnicodeString copyPath = CopyToPrivateTempFile(path);
    CTempFileGuard copy(copyPath);
    const THandle handle = CPdfLibClient::Get().OpenDocument(NarrowPath(copyPath), &bridge, scratch);
    // The document deletes the copy from now on.
    copy.Release();
    try {
        return MakeDocument(handle, path, copyPath);
    } catch (...) {
        KV::TempFile::Delete(copyPath);
        throw;
    }
}

} // namespace

bool CPDFReaderImpl::IsAvailable()
{
    KV::CPtr<CFakeDocContext> context(new CFakeDocContext(KV::CUnicodeString()));
    CDocContextSwitcher switcher(context.Ptr());
    // The library is linked in.
    return true;
}

void CPDFReaderImpl::Initialize()
{
    KV::CPtr<CFakeDocContext> context(new CFakeDocContext(KV::CUnicodeString()));
    CDocContextSwitcher switcher(context.Ptr());
    CPdfLibClient::Get().EnsureInitialized();
}

void CPDFReaderImpl::Terminate()
{
    KV::CPtr<CFakeDocContext> context(new CFakeDocContext(KV::CUnicodeString()));
    CDocContextSwitcher switcher(context.Ptr());
    CPdfLibClient::Get().Terminate();
}

bool CPDFReaderImpl::HasPdfHeader(const char* bytes, int count)
{
    const auto matches = [&](int at, const char* text) {
        const int length = static_cast<int>(std::strlen(text));
        return at >= 0 && at <= count - length && std::memcmp(bytes + at, text, static_cast<std::size_t>(length)) == 0;
    };
    int position = 0;
    while (position < count) {
        const void* found = std::memchr(bytes + position, '%', static_cast<std::size_t>(count - position));
        if (found == nullptr) {
            return false;
        }
        const int percent = static_cast<int>(static_cast<const char*>(found) - bytes);
        if (matches(percent + 1, "PDF-")) {
            return true;
        }
        if (matches(percent + 1, "!PS-Adobe-")) {
            // A version (digits, '.', digits), white space, then "PDF-".
            int at = percent + 11;
            const int major = at;
            while (at < count && IsDigit(bytes[at])) {
                ++at;
            }
            if (at > major && at < count && bytes[at] == '.') {
                const int minor = ++at;
                while (at < count && IsDigit(bytes[at])) {
                    ++at;
                }
                if (at > minor) {
                    while (at < count && IsPdfWhiteSpace(static_cast<unsigned char>(bytes[at]))) {
                        ++at;
                    }
                    if (matches(at, "PDF-")) {
                        return true;
                    }
                }
            }
        }
        // Only the first '%' of a line is a candidate: go on at the next line.
        int end = percent;
        while (end < count && bytes[end] != '\r' && bytes[end] != '\n') {
            ++end;
        }
        if (end >= count) {
            return false;
        }
        position = bytes[end] == '\r' && end + 1 < count && bytes[end + 1] == '\n' ? end + 2 : end + 1;
    }
    return false;
}

bool CPDFReaderImpl::IsPDFFile(const KV::CUnicodeString& path)
{
    KV::CPtr<CFakeDocContext> context(new CFakeDocContext(path));
    CDocContextSwitcher switcher(context.Ptr());
    // Opening a named pipe for reading waits for a writer, and a device may
    // never end: only a regular file can be a PDF file, and anything else is
    // answered at once. A path that names nothing still raises the file error
    // of the open below.
    struct stat status {};
    if (::stat(path.ToUtf8().c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return false;
    }
    char bytes[HeaderWindow];
    int count = 0;
    {
        KV::CFile file(path, KV::CFile::OM_Read);
        while (count < HeaderWindow) {
            const int read = file.Read(bytes + count, HeaderWindow - count);
            if (read <= 0) {
                break;
            }
            count += read;
        }
        file.Close();
    }
    return HasPdfHeader(bytes, count);
}

void CPDFReaderImpl::SetPathRoundTrip(TPathRoundTrip test)
{
    pathRoundTrip = test;
}

bool CPDFReaderImpl::PathSurvivesRoundTrip(const KV::CUnicodeString& path)
{
    if (pathRoundTrip != nullptr) {
        return pathRoundTrip(path);
    }
    const KV::CString narrow = NarrowPath(path);
    return KV::CUnicodeString(narrow.Ptr()).Equals(path);
}

KV::CPtr<IPDFDocument> CPDFReaderImpl::Open(const KV::CUnicodeString& path, IPDFPasswordCallback* callback)
{
    KV::CPtr<CFakeDocContext> context(new CFakeDocContext(path));
    CDocContextSwitcher switcher(context.Ptr());
    CPasswordCallback bridge(callback);
    // A scratch name for the library, removed however the open ends.
    const KV::CUnicodeString scratchPath = KV::TempFile::New(u"tmp", u"tmp");
    CTempFileGuard scratchGuard(scratchPath);
    const KV::CString scratch = NarrowPath(scratchPath);

    KV::CPtr<CPDFDocumentImpl> document;
    if (PathSurvivesRoundTrip(path)) {
        try {
            const THandle handle = CPdfLibClient::Get().OpenDocument(NarrowPath(path), &bridge, scratch);
            document = MakeDocument(handle, path, KV::CUnicodeString());
        } catch (const KV::CFileException& error) {
            // A file the library cannot read by its name, though it is there:
            // one more try through a copy. Only a regular file this user may
            // read is copied: copying a pipe or a device would wait for ever.
            if (error.Kind() != KV::FE_NotFound || !KV::FileSystem::AccessFile(path) || !IsReadableFile(path)) {
                throw;
            }
        }
    }
    if (!document) {
        document = OpenThroughCopy(path, bridge, scratch);
    }
    // A password source that failed while the library still opened the file:
    // its failure is the answer, and the document closes as it goes.
    bridge.RethrowStoredException();
    return KV::CPtr<IPDFDocument>(document.Ptr());
}

int CPDFReaderImpl::ErrorKind(const std::exception& exception)
{
    KV::CPtr<CFakeDocContext> context(new CFakeDocContext(KV::CUnicodeString()));
    CDocContextSwitcher switcher(context.Ptr());
    return ::Import::ErrorKind(exception);
}

bool CPDFReaderImpl::IsMemoryUsageHigh()
{
    KV::CPtr<CFakeDocContext> context(new CFakeDocContext(KV::CUnicodeString()));
    CDocContextSwitcher switcher(context.Ptr());
    return CPdfLibClient::Get().IsMemoryUsageHigh();
}

void RegisterPdfReaderClass()
{
    static const KV::CObjectRegistration<CPDFReaderImpl> registration(u"Import.PdfReader");
}

KV::CUnicodeString CopyToPrivateTempFile(const KV::CUnicodeString& path)
{
    KV::CFile source(path, KV::CFile::OM_Read);
    KV::CUnicodeString folder = KV::FileSystem::GetTempPath();
    std::string name = folder.ToUtf8();
    if (name.empty() || name.back() != '/') {
        name += '/';
    }
    name += "tmpXXXXXX.tmp";
    // The name and the file come into being together, private to this user.
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        KV::ThrowFileException(errno == ENOENT ? KV::FE_NotFound : KV::FE_AccessDenied, folder);
    }
    const KV::CUnicodeString copyPath = KV::CUnicodeString::FromUtf8(name);
    int failure = 0;
    try {
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        char buffer[65536];
        for (;;) {
            const int read = source.Read(buffer, static_cast<int>(sizeof buffer));
            if (read <= 0) {
                break;
            }
            for (int done = 0; done < read && failure == 0;) {
                const ssize_t written = ::write(fd, buffer + done, static_cast<std::size_t>(read - done));
                if (written < 0 && errno == EINTR) {
                    continue;
                }
                if (written <= 0) {
                    failure = errno == ENOSPC ? KV::FE_DiskFull : KV::FE_AccessDenied;
                } else {
                    done += static_cast<int>(written);
                }
            }
            if (failure != 0) {
                break;
            }
        }
    } catch (...) {
        ::close(fd);
        ::unlink(name.c_str());
        throw;
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = KV::FE_AccessDenied;
    }
    if (failure != 0) {
        ::unlink(name.c_str());
        KV::ThrowFileException(failure, copyPath);
    }
    return copyPath;
}

} // namespace Import
