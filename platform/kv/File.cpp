/*
 * Gives files on disk and in memory the same read, write, seek and length operations, and adds
 * path helpers and a self-deleting temporary file. CFile opens and checks a descriptor itself,
 * then hands it to a QFile that buffers and finally closes it. Because writes are buffered, a full
 * disk may show only in a later Seek, GetLength, Flush or Close. CMemoryFile keeps a block of
 * which the first length bytes are content, and a position that may lie past them. Most path
 * helpers work on the text alone, with "/" as separator; failures are raised as file exceptions
 * carrying a path.
 */
#include "File.h"

#include "Errors.h"
#include "Memory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KV {

namespace {

int kindOf(QFileDevice::FileError error, const QString& name)
{
    switch (error) {
    case QFileDevice::OpenError:
        // QFile's open error does not say why, so the file's existence decides between the two
        // kinds.
        return QFileInfo::exists(name) ? FE_AccessDenied : FE_NotFound;
    case QFileDevice::PermissionsError:
        return FE_AccessDenied;
    case QFileDevice::ResourceError:
        return FE_DiskFull;
    default:
        return FE_Generic;
    }
}

} // namespace

CFile::CFile() = default;

CFile::CFile(const CUnicodeString& name, int mode)
{
    Open(name, mode);
}

// An open QFile closes itself here, but a failed last write goes unreported; call Close first
// where that matters.
CFile::~CFile() = default;

void CFile::fail() const
{
    QString name = fileName.ToQString();
    // Before the first Open there is no QFile to ask for a reason, so the kind is generic.
    ThrowFileException(file ? kindOf(file->error(), name) : FE_Generic, fileName);
}

// Builds two sets of flags that must agree: flags for QFile and access for the system's open. Read
// with write gives O_RDWR and keeps the content; write alone gives O_WRONLY with O_TRUNC. Only
// OM_Create and OM_Append create a missing file.
void CFile::Open(const CUnicodeString& name, int mode)
{
    // Set before anything can fail, since the exceptions below report this name.
    fileName = name;
    file = std::make_unique<QFile>(name.ToQString());
    QIODevice::OpenMode flags;
    int access = 0;
    if (mode & OM_Read) {
        flags |= QIODevice::ReadOnly;
    }
    // Creating and appending imply writing, even without OM_Write.
    if (mode & (OM_Write | OM_Create | OM_Append)) {
        flags |= QIODevice::WriteOnly;
    }
    access |= (flags & QIODevice::ReadOnly) && (flags & QIODevice::WriteOnly) ? O_RDWR
        : (flags & QIODevice::WriteOnly)                                     ? O_WRONLY
                                                                              : O_RDONLY;
    // Writing alone empties the file, as QFile does with WriteOnly.
    if ((mode & OM_Create) || ((mode & OM_Write) && !(mode & OM_Read) && !(mode & OM_Append))) {
        flags |= QIODevice::Truncate;
        access |= O_TRUNC;
    }
    if (mode & OM_Create) {
        access |= O_CREAT;
    }
    if (mode & OM_Append) {
        flags |= QIODevice::Append;
        access |= O_CREAT | O_APPEND;
    }
    const QByteArray path = QFile::encodeName(name.ToQString());
    // A FIFO, a device or a socket can block the open (a FIFO waits for its
    // other end) or a read for ever, out of reach of the user: the open does
    // not wait, and anything but a regular file is refused before a byte is
    // read or written. Waiting is put back for the file's own reads.
    const int descriptor = ::open(path.constData(), access | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        // Saved at once, because later calls may overwrite errno.
        const int failure = errno;
        ThrowFileException(failure == ENOENT ? FE_NotFound
                : failure == EACCES || failure == EPERM || failure == EISDIR || failure == EROFS ? FE_AccessDenied
                : failure == ENOSPC || failure == EDQUOT                                          ? FE_DiskFull
                                                                                                   : FE_Generic,
            fileName);
    }
    // Zeroed so that the folder test below is false, not random, when fstat itself fails.
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        // A folder can be opened for reading, so it gets this far; it is reported as access
        // denied, just as EISDIR is when opening one for writing.
        const bool folder = S_ISDIR(status.st_mode);
        ::close(descriptor);
        ThrowFileException(folder ? FE_AccessDenied : FE_Generic, fileName);
    }
    // Once this succeeds the QFile owns the descriptor and closes it; after a failure it is still
    // ours to close.
    if (!file->open(descriptor, flags, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        fail();
    }
}

bool CFile::IsOpen() const
{
    return file && file->isOpen();
}

// May return fewer bytes than asked for, and 0 at the end of the file; only a real failure raises.
// The caller has to compare the count.
int CFile::Read(void* buffer, int count)
{
    if (!IsOpen()) {
        ThrowFileException(FE_Generic, fileName);
    }
    if (count <= 0) {
        return 0;
    }
    qint64 got = file->read(static_cast<char*>(buffer), count);
    if (got < 0) {
        fail();
    }
    return static_cast<int>(got);
}

void CFile::Write(const void* buffer, int count)
{
    if (!IsOpen()) {
        ThrowFileException(FE_Generic, fileName);
    }
    if (count <= 0) {
        return;
    }
    // Success means that QFile took all the bytes, perhaps only into its buffer.
    if (file->write(static_cast<const char*>(buffer), count) != count) {
        fail();
    }
}

void CFile::flushWrites() const
{
    // The buffered bytes go first: a failure to write them (a full disk) is
    // reported with its reason, never lost or taken for a failed seek.
    if (file && (file->openMode() & QIODevice::WriteOnly) && !file->flush()) {
        fail();
    }
}

// Returns the new position. With 100 bytes, an offset of -10 from the end gives 90; a target
// before the start is refused.
std::int64_t CFile::Seek(std::int64_t offset, TSeekOrigin origin)
{
    if (!IsOpen()) {
        ThrowFileException(FE_Generic, fileName);
    }
    flushWrites();
    std::int64_t base = origin == SO_Begin ? 0 : origin == SO_Current ? file->pos() : file->size();
    if (base + offset < 0 || !file->seek(base + offset)) {
        ThrowFileException(FE_Generic, fileName);
    }
    return file->pos();
}

std::int64_t CFile::GetPosition() const
{
    return file ? file->pos() : 0;
}

// Flushes first so that bytes still in the buffer count, which means that asking for the length
// can raise a write error. Gives 0 before the first Open.
std::int64_t CFile::GetLength() const
{
    flushWrites();
    return file ? file->size() : 0;
}

void CFile::SetLength(std::int64_t length)
{
    if (!file->resize(length)) {
        fail();
    }
}

// Passes the buffered bytes to the system, without waiting for them to reach the disk.
void CFile::Flush()
{
    if (file && !file->flush()) {
        fail();
    }
}

void CFile::Close()
{
    if (file && file->isOpen()) {
        // Flushed separately because close() returns no result. The file is closed in either case,
        // and only then is the failure raised. A second Close does nothing.
        bool ok = file->flush();
        file->close();
        if (!ok) {
            fail();
        }
    }
}

// Takes over a descriptor opened elsewhere, which the QFile will close. Only OM_Read and OM_Write
// count here, and there is no check for a regular file as in Open.
void CFile::OpenHandle(int descriptor, const CUnicodeString& name, int mode)
{
    fileName = name;
    file = std::make_unique<QFile>(name.ToQString());
    QIODevice::OpenMode flags;
    if (mode & OM_Read) {
        flags |= QIODevice::ReadOnly;
    }
    if (mode & OM_Write) {
        flags |= QIODevice::WriteOnly;
    }
    if (!file->open(descriptor, flags, QFileDevice::AutoCloseHandle)) {
        fail();
    }
}

// The descriptor still belongs to this object, so the caller must not close it. Bytes waiting in
// the buffer are not visible through it until Flush.
int CFile::GetHandle() const
{
    return file && file->isOpen() ? file->handle() : -1;
}

// Memory file --------------------------------------------------------------------

CMemoryFile::CMemoryFile(int growBy) : growBy(std::max(growBy, 1)) {}

// Copies the data, so the caller keeps its own block; with a length of 0 the pointer is not used.
CMemoryFile::CMemoryFile(const void* data, int dataLength) : growBy(1024)
{
    if (dataLength > 0) {
        reserve(static_cast<std::size_t>(dataLength));
        std::memcpy(bytes.get(), data, static_cast<std::size_t>(dataLength));
        length = static_cast<std::size_t>(dataLength);
    }
}

void CMemoryFile::Open(const CUnicodeString& name, int)
{
    // The name serves only error reports; the content is left alone.
    fileName = name;
}

void CMemoryFile::reserve(std::size_t size)
{
    if (size <= capacity) {
        return;
    }
    // Small blocks grow by growBy, large ones by half, which keeps repeated short writes from
    // copying each time. With growBy 1024 and one byte too few, 1000 becomes 2024 and 4000 becomes
    // 6000.
    const std::size_t grown = std::max({size, capacity + capacity / 2, capacity + static_cast<std::size_t>(growBy)});
    // Allocated before the old block is given up, so a failed allocation leaves the content
    // intact. Bytes past length are uninitialised.
    auto fresh = std::make_unique_for_overwrite<char[]>(grown);
    if (length > 0) {
        std::memcpy(fresh.get(), bytes.get(), length);
    }
    bytes = std::move(fresh);
    capacity = grown;
}

void CMemoryFile::extendWithZeros(std::size_t size)
{
    if (size > length) {
        reserve(size);
        // Needed after shrinking too: cut from 10 bytes to 4 and extended to 8, bytes 4 to 7 must
        // read as zeros, not as the old content.
        std::memset(bytes.get() + length, 0, size - length);
        length = size;
    }
}

int CMemoryFile::Read(void* buffer, int count)
{
    std::int64_t available = GetLength() - position;
    // A position past the end makes available negative, which counts as 0. At position 90 of 100,
    // a request for 20 bytes gives 10.
    int n = static_cast<int>(std::clamp<std::int64_t>(count, 0, std::max<std::int64_t>(available, 0)));
    if (n > 0) {
        std::memcpy(buffer, bytes.get() + position, static_cast<std::size_t>(n));
        position += n;
    }
    return n;
}

// With 10 bytes and the position at 15, writing 5 bytes zeroes bytes 10 to 14 and leaves length
// and position at 20. The buffer must not lie inside this file's own block, which reserve may
// replace.
void CMemoryFile::Write(const void* buffer, int count)
{
    if (count <= 0) {
        return;
    }
    const auto start = static_cast<std::size_t>(position);
    const std::size_t stop = start + static_cast<std::size_t>(count);
    // A gap left by a seek past the end reads as zeros.
    extendWithZeros(start);
    reserve(stop);
    std::memcpy(bytes.get() + start, buffer, static_cast<std::size_t>(count));
    // Overwriting in the middle must not shorten the file.
    length = std::max(length, stop);
    position = static_cast<std::int64_t>(stop);
}

std::int64_t CMemoryFile::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = origin == SO_Begin ? 0 : origin == SO_Current ? position : GetLength();
    if (base + offset < 0) {
        ThrowFileException(FE_Generic, fileName);
    }
    // May lie past the end; the file grows only when something is written there.
    position = base + offset;
    return position;
}

void CMemoryFile::SetLength(std::int64_t newLength)
{
    const auto size = static_cast<std::size_t>(std::max<std::int64_t>(newLength, 0));
    if (size > length) {
        extendWithZeros(size);
    } else {
        // Shrinking keeps the block and its capacity for later writes.
        length = size;
    }
    if (position > newLength) {
        position = newLength;
    }
}

void CMemoryFileEx::Attach(void* block, int blockLength, int grow)
{
    // Cleared first so that reserve does not copy the old content into a new block.
    length = 0;
    reserve(static_cast<std::size_t>(std::max(blockLength, 0)));
    if (blockLength > 0) {
        std::memcpy(bytes.get(), block, static_cast<std::size_t>(blockLength));
        length = static_cast<std::size_t>(blockLength);
    }
    // The content has been copied by now. The block is given up here, so the caller must not use
    // it after the call.
    doFree(block);
    position = 0;
    growBy = std::max(grow, 1);
}

// Paths ------------------------------------------------------------------------------

namespace FileSystem {

// Keeps the slash, so this and GetName together give back the whole path: "/a/b.txt" splits into
// "/a/" and "b.txt", and "b.txt" into nothing and "b.txt".
CUnicodeString GetDrivePath(const CUnicodeString& path)
{
    int slash = path.ReverseFind(u'/');
    return slash < 0 ? CUnicodeString() : path.Left(slash + 1);
}

CUnicodeString GetPath(const CUnicodeString& path)
{
    return GetDrivePath(path);
}

CUnicodeString GetRoot(const CUnicodeString& path)
{
    return !path.IsEmpty() && path[0] == u'/' ? CUnicodeString(u"/") : CUnicodeString();
}

CUnicodeString GetName(const CUnicodeString& path)
{
    return path.Mid(path.ReverseFind(u'/') + 1);
}

CUnicodeString GetNameExt(const CUnicodeString& path)
{
    return GetName(path);
}

CUnicodeString GetCurrentDir()
{
    QString folder = QDir::currentPath();
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return CUnicodeString::FromQString(folder);
}

// Only puts the current folder in front; "." and ".." parts remain for CanonicalizePath.
CUnicodeString MakeFullPath(const CUnicodeString& path)
{
    if (path.IsEmpty()) {
        ThrowFileException(FE_BadPath, path);
    }
    return path[0] == u'/' ? path : GetCurrentDir() + path;
}

// Works on the text without looking at the disk, so symbolic links are not followed.
// "/a/./b/../c/" becomes "/a/c/".
CUnicodeString CanonicalizePath(const CUnicodeString& path)
{
    const bool absolute = !path.IsEmpty() && path[0] == u'/';
    QStringList kept;
    for (const QString& part : path.ToQString().split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) {
            continue;
        }
        // Only a real name can be cancelled. A relative "../../x" keeps both leading parts, while
        // "/../x" becomes "/x", since nothing lies above the root.
        if (part == QLatin1String("..") && !kept.isEmpty() && kept.last() != QLatin1String("..")) {
            kept.removeLast();
        } else if (part != QLatin1String("..") || !absolute) {
            kept.append(part);
        }
    }
    QString result = (absolute ? QStringLiteral("/") : QString()) + kept.join(u'/');
    // Keeps a closing slash, except when no part is left, where the root would become "//".
    if (path.Length() > 1 && path[path.Length() - 1] == u'/' && !kept.isEmpty()) {
        result += u'/';
    }
    return CUnicodeString::FromQString(result);
}

int CmpNames(const CUnicodeString& a, const CUnicodeString& b)
{
    // An empty path is passed through because MakeFullPath would raise. A closing slash survives,
    // so "/a" and "/a/" are different names.
    const auto normal = [](const CUnicodeString& path) { return path.IsEmpty() ? path : CanonicalizePath(MakeFullPath(path)); };
    return normal(a).Cmp(normal(b));
}

CUnicodeString GetExt(const CUnicodeString& path)
{
    // Searching the name alone keeps a dot in a folder from counting: "a.b/c" has no extension,
    // "a.tar.gz" has "gz".
    CUnicodeString name = GetName(path);
    int dot = name.ReverseFind(u'.');
    return dot < 0 ? CUnicodeString() : name.Mid(dot + 1);
}

CUnicodeString MergeName(const CUnicodeString& folder, const CUnicodeString& name)
{
    // An empty folder gives the bare name; adding a slash would turn it into a path from the root.
    if (folder.IsEmpty() || folder[folder.Length() - 1] == u'/') {
        return folder + name;
    }
    return folder + u'/' + name;
}

bool FileExists(const CUnicodeString& path)
{
    QFileInfo info(path.ToQString());
    return info.exists() && info.isFile();
}

bool DirExists(const CUnicodeString& path)
{
    return QFileInfo(path.ToQString()).isDir();
}

void CreateDir(const CUnicodeString& path)
{
    // Creates missing parent folders too, and succeeds when the folder already exists.
    if (!QDir().mkpath(path.ToQString())) {
        ThrowFileException(FE_AccessDenied, path);
    }
}

void DeleteFile(const CUnicodeString& path)
{
    QFile file(path.ToQString());
    if (!file.remove()) {
        ThrowFileException(file.exists() ? FE_AccessDenied : FE_NotFound, path);
    }
}

void MoveFile(const CUnicodeString& from, const CUnicodeString& to)
{
    // QFile::rename does not replace an existing target, so a failure with the source still there
    // is reported as "already exists".
    if (!QFile::rename(from.ToQString(), to.ToQString())) {
        ThrowFileException(QFileInfo::exists(from.ToQString()) ? FE_AlreadyExists : FE_NotFound, from);
    }
}

CUnicodeString GetTempPath()
{
    QString path = QDir::tempPath();
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    return CUnicodeString::FromQString(path);
}

} // namespace FileSystem

TempFile::TempFile(const CUnicodeString& extension)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/velmora-XXXXXX") +
                        (extension.IsEmpty() ? QString() : QStringLiteral(".") + extension.ToQString()));
    // The local object ends with this constructor and would take the file with it; the destructor
    // of TempFile deletes it instead.
    file.setAutoRemove(false);
    if (!file.open()) {
        ThrowFileException(FE_AccessDenied, FileSystem::GetTempPath());
    }
    // The final name, with the X's replaced, is known only after open().
    name = CUnicodeString::FromQString(file.fileName());
}

TempFile::~TempFile()
{
    // The result is ignored: the file may already have been moved or deleted, and a destructor
    // should not throw.
    QFile::remove(name.ToQString());
}

} // namespace KV
