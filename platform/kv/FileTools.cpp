#include "FileTools.h"

#include "Errors.h"
#include "File.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace KV {

namespace {

QByteArray nativePath(const CUnicodeString& path)
{
    return QFile::encodeName(path.ToQString());
}

int kindOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return FE_NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
        return FE_AccessDenied;
    case EEXIST:
    case ENOTEMPTY:
        return FE_AlreadyExists;
    case ENOSPC:
    case EDQUOT:
        return FE_DiskFull;
    case ENAMETOOLONG:
    case EINVAL:
        return FE_BadPath;
    default:
        return FE_Generic;
    }
}

[[noreturn]] void throwErrno(int error, const CUnicodeString& path)
{
    ThrowFileException(kindOfErrno(error), path);
}

// Errors of link() that mean "this file system gives no second names".
bool linksUnsupported(int error)
{
    return error == EXDEV || error == EPERM || error == EMLINK || error == EOPNOTSUPP;
}

// Copies from's bytes to to, replacing to in one step once the copy is complete.
// Returns 0 or the errno-style code of the failure.
int copyReplacing(const CUnicodeString& from, const CUnicodeString& to)
{
    QFile source(from.ToQString());
    if (!source.open(QIODevice::ReadOnly)) {
        return source.exists() ? EACCES : ENOENT;
    }
    QSaveFile target(to.ToQString());
    if (!target.open(QIODevice::WriteOnly)) {
        return EACCES;
    }
    char buffer[65536];
    for (;;) {
        qint64 got = source.read(buffer, sizeof buffer);
        if (got < 0) {
            target.cancelWriting();
            return EIO;
        }
        if (got == 0) {
            break;
        }
        if (target.write(buffer, got) != got) {
            target.cancelWriting();
            return target.error() == QFileDevice::ResourceError ? ENOSPC : EIO;
        }
    }
    if (!target.commit()) {
        return target.error() == QFileDevice::ResourceError ? ENOSPC : EIO;
    }
    return 0;
}

// Flushes the file's data to the disk: a file that takes a target's name
// before its data is on the disk leaves the target empty after a crash.
// Returns 0 or the errno-style code; a file system that cannot flush
// (EINVAL) counts as flushed.
int syncFile(const QByteArray& name)
{
    const int descriptor = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return errno;
    }
    int error = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return error == EINVAL ? 0 : error;
}

// Flushes the folder that holds the file, so that a new name outlives a
// crash. Failures are ignored: the file itself is whole either way.
void syncFolderOf(const QByteArray& name)
{
    QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(name)).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

[[noreturn]] void throwSystemError(int error)
{
    if (error == ENOMEM) {
        throw CMemoryException();
    }
    throw CSystemException(error);
}

// The record of temporary files made by TempFile::New and NewInDir.
struct CTempFileRecord {
    std::mutex lock;
    std::set<std::u16string> paths;
    std::set<std::u16string> folders;

    static CTempFileRecord& Instance()
    {
        static CTempFileRecord record;
        return record;
    }
};

std::u16string recordKey(const CUnicodeString& path)
{
    return std::u16string(path.GetView());
}

} // namespace

namespace FileSystem {

void ThrowErrno(int error, const CUnicodeString& path)
{
    throwErrno(error, path);
}

bool AccessFile(const CUnicodeString& path)
{
    struct stat info {};
    return !path.IsEmpty() && ::lstat(nativePath(path).constData(), &info) == 0;
}

void Rename(const CUnicodeString& from, const CUnicodeString& to)
{
    // The data goes to the disk before the rename (a failure keeps the old
    // target), the folder after: without the flush, a crash soon after a save
    // could leave an empty file.
    const QByteArray fromName = nativePath(from);
    const QByteArray toName = nativePath(to);
    const int syncError = syncFile(fromName);
    if (syncError != 0 && syncError != ENOENT && syncError != EACCES) {
        throwErrno(syncError, to);
    }
    if (::rename(fromName.constData(), toName.constData()) == 0) {
        syncFolderOf(toName);
        return;
    }
    int error = errno;
    if (error != EXDEV) {
        throwErrno(error, error == ENOENT ? from : to);
    }
    // Another file system: copy (flushed before it takes the name), then
    // drop the original.
    int copyError = copyReplacing(from, to);
    if (copyError != 0) {
        throwErrno(copyError, copyError == ENOENT ? from : to);
    }
    syncFolderOf(toName);
    ::unlink(fromName.constData());
}

void CreateHardLink(const CUnicodeString& existing, const CUnicodeString& link)
{
    if (::link(nativePath(existing).constData(), nativePath(link).constData()) != 0) {
        int error = errno;
        throwErrno(error, error == ENOENT ? existing : link);
    }
}

void CopyFile(const CUnicodeString& from, const CUnicodeString& to)
{
    int error = copyReplacing(from, to);
    if (error != 0) {
        throwErrno(error, error == ENOENT ? from : to);
    }
}

void RemoveIgnoreErrors(const CUnicodeString& path)
{
    if (!path.IsEmpty()) {
        ::unlink(nativePath(path).constData());
    }
}

CUnicodeString MergePath(const CUnicodeString& base, const CUnicodeString& path)
{
    if (path.IsEmpty()) {
        return base;
    }
    if (path[0] == u'/') {
        return path;
    }
    return MergeName(base, path);
}

void GetFilesInDir(const CUnicodeString& folder, const CUnicodeString& mask, CArray<CFileFindData>& result)
{
    result.DeleteAll();
    QDir dir(folder.ToQString());
    const QString filter = mask.IsEmpty() ? QStringLiteral("*") : mask.ToQString();
    const QFileInfoList entries = dir.entryInfoList({filter},
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot | QDir::CaseSensitive, QDir::Name);
    for (const QFileInfo& entry : entries) {
        CFileFindData data;
        data.Name = CUnicodeString::FromQString(entry.fileName());
        if (entry.isDir()) {
            data.Attributes |= FA_Directory;
        }
        if (entry.fileName().startsWith(u'.')) {
            data.Attributes |= FA_Hidden;
        }
        if (!entry.isWritable()) {
            data.Attributes |= FA_ReadOnly;
        }
        if (data.Attributes == 0) {
            data.Attributes = FA_Normal;
        }
        result.Add(data);
    }
}

void SetAttributes(const CUnicodeString& path, int attributes)
{
    struct stat info {};
    QByteArray name = nativePath(path);
    if (::stat(name.constData(), &info) != 0) {
        throwErrno(errno, path);
    }
    mode_t mode = info.st_mode & 07777;
    if (attributes & FA_ReadOnly) {
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        mode |= S_IWUSR;
    }
    if (::chmod(name.constData(), mode) != 0) {
        throwErrno(errno, path);
    }
}

int GetAttributes(const CUnicodeString& path)
{
    const QFileInfo entry(path.ToQString());
    if (path.IsEmpty() || !entry.exists()) {
        return -1;
    }
    int attributes = 0;
    if (entry.isDir()) {
        attributes |= FA_Directory;
    }
    if (entry.fileName().startsWith(u'.')) {
        attributes |= FA_Hidden;
    }
    // A file without any write permission is read-only even for a user whom
    // the system would let write it (the superuser).
    const QFileDevice::Permissions writable =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!entry.isWritable() || (entry.permissions() & writable) == 0) {
        attributes |= FA_ReadOnly;
    }
    return attributes == 0 ? FA_Normal : attributes;
}

void CheckCanCreateFile(const CUnicodeString& path)
{
    if (path.IsEmpty()) {
        ThrowFileException(FE_BadPath, path);
    }
    const QString folder = QFileInfo(path.ToQString()).absolutePath();
    const QByteArray name = QFile::encodeName(folder);
    if (::access(name.constData(), W_OK | X_OK) != 0) {
        throwErrno(errno, path);
    }
    if (!QFileInfo(folder).isDir()) {
        ThrowFileException(FE_NotFound, path);
    }
}

namespace {

mode_t replacementMode(const CUnicodeString& like)
{
    // Only a file of this user's lends its mode: a file another user left
    // at the name (a 0666 one in a team folder) would widen what is written.
    struct stat info {};
    if (::stat(nativePath(like).constData(), &info) == 0 && info.st_uid == ::geteuid()) {
        return info.st_mode & 07777;
    }
    // The umask can only be read by setting it; it is set back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

CUnicodeString GetApplicationDataPath(int pathType)
{
    KV_ASSERT(pathType == 1);
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    const QString folder = base + QStringLiteral("/Orvane/");
    if (!QDir().mkpath(folder)) {
        ThrowFileException(FE_AccessDenied, CUnicodeString::FromQString(folder));
    }
    return CUnicodeString::FromQString(folder);
}

bool AccessDir(const CUnicodeString& path)
{
    if (path.IsEmpty()) {
        return false;
    }
    const QByteArray name = nativePath(path);
    struct stat info {};
    return ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(name.constData(), R_OK | X_OK) == 0;
}

CUnicodeString GetSpecialFolder(int folder, bool create)
{
    QStandardPaths::StandardLocation location = QStandardPaths::DocumentsLocation;
    switch (folder) {
    case SF_Documents: location = QStandardPaths::DocumentsLocation; break;
    case SF_Pictures: location = QStandardPaths::PicturesLocation; break;
    case SF_Home: location = QStandardPaths::HomeLocation; break;
    default: KV_INTERNAL_ERROR();
    }
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) {
        ThrowFileException(FE_NotFound, CUnicodeString());
    }
    if (create && !QDir().mkpath(path)) {
        ThrowFileException(FE_AccessDenied, CUnicodeString::FromQString(path));
    }
    return CUnicodeString::FromQString(path.endsWith(u'/') ? path : path + u'/');
}

void ReplaceFile(const CUnicodeString& target, const CUnicodeString& replacement, const CUnicodeString& backup)
{
    const QByteArray targetName = nativePath(target);
    const QByteArray replacementName = nativePath(replacement);
    struct stat targetInfo {};
    if (::stat(targetName.constData(), &targetInfo) != 0) {
        throwSystemError(errno);
    }
    if (!backup.IsEmpty()) {
        const QByteArray backupName = nativePath(backup);
        if (::unlink(backupName.constData()) != 0 && errno != ENOENT) {
            throwSystemError(errno);
        }
        if (::link(targetName.constData(), backupName.constData()) != 0) {
            int error = errno;
            if (!linksUnsupported(error)) {
                throwSystemError(error);
            }
            error = copyReplacing(target, backup);
            if (error != 0) {
                throwSystemError(error);
            }
        }
    }
    // The replacement keeps the target's permissions, as the file it stands in for.
    ::chmod(replacementName.constData(), targetInfo.st_mode & 07777);
    // On the disk before it takes the name, as Rename does.
    const int syncError = syncFile(replacementName);
    if (syncError != 0 && syncError != ENOENT && syncError != EACCES) {
        throwSystemError(syncError);
    }
    if (::rename(replacementName.constData(), targetName.constData()) == 0) {
        syncFolderOf(targetName);
        return;
    }
    int error = errno;
    if (error != EXDEV) {
        throwSystemError(error);
    }
    error = copyReplacing(replacement, target);
    if (error != 0) {
        throwSystemError(error);
    }
    syncFolderOf(targetName);
    ::unlink(replacementName.constData());
}

} // namespace FileSystem

// Temporary files of the library's record ------------------------------------------

namespace {

// Creates a fresh empty file "<text>XXXXXX.<extension>" in the folder,
// private to its owner, records it and gives its descriptor (open for
// writing) and absolute name.
int newTempFile(
    const QString& folder, const CUnicodeString& text, const CUnicodeString& extension, CUnicodeString& name)
{
    QString pattern = folder;
    if (!pattern.endsWith(u'/')) {
        pattern += u'/';
    }
    pattern += text.ToQString() + QStringLiteral("XXXXXX");
    QString suffix;
    if (!extension.IsEmpty()) {
        suffix = u'.' + extension.ToQString();
    }
    QByteArray path = QFile::encodeName(pattern + suffix);
    const int descriptor = ::mkostemps(path.data(), static_cast<int>(QFile::encodeName(suffix).size()), O_CLOEXEC);
    if (descriptor < 0) {
        ThrowFileException(QDir(folder).exists() ? FE_AccessDenied : FE_NotFound, CUnicodeString::FromQString(folder));
    }
    name = CUnicodeString::FromQString(QFileInfo(QFile::decodeName(path)).absoluteFilePath());
    CTempFileRecord& record = CTempFileRecord::Instance();
    std::lock_guard guard(record.lock);
    record.paths.insert(recordKey(name));
    return descriptor;
}

} // namespace

CUnicodeString TempFile::New(const CUnicodeString& text, const CUnicodeString& extension)
{
    CUnicodeString name;
    ::close(newTempFile(QDir::tempPath(), text, extension, name));
    return name;
}

CUnicodeString TempFile::NewInDir(
    const CUnicodeString& folder, const CUnicodeString& text, const CUnicodeString& extension)
{
    CUnicodeString name;
    ::close(newTempFile(folder.ToQString(), text, extension, name));
    return name;
}

bool TempFile::IsTempFile(const CUnicodeString& path)
{
    CTempFileRecord& record = CTempFileRecord::Instance();
    std::lock_guard guard(record.lock);
    return record.paths.count(recordKey(path)) != 0;
}

void TempFile::Delete(const CUnicodeString& path)
{
    FileSystem::RemoveIgnoreErrors(path);
    CTempFileRecord& record = CTempFileRecord::Instance();
    std::lock_guard guard(record.lock);
    record.paths.erase(recordKey(path));
}

CUnicodeString TempFile::NewDir(const CUnicodeString& text)
{
    const QString pattern = QDir::tempPath() + u'/' + text.ToQString() + QStringLiteral("XXXXXX");
    QByteArray name = QFile::encodeName(pattern);
    if (::mkdtemp(name.data()) == nullptr) {
        throwErrno(errno, CUnicodeString::FromQString(QDir::tempPath()));
    }
    const CUnicodeString path = CUnicodeString::FromQString(QFile::decodeName(name));
    CTempFileRecord& record = CTempFileRecord::Instance();
    std::lock_guard guard(record.lock);
    record.folders.insert(recordKey(path));
    return path;
}

void TempFile::DeleteDir(const CUnicodeString& path)
{
    {
        CTempFileRecord& record = CTempFileRecord::Instance();
        std::lock_guard guard(record.lock);
        if (record.folders.erase(recordKey(path)) == 0) {
            return;
        }
    }
    QDir(path.ToQString()).removeRecursively();
}

void TempFile::MakePermanent(const CUnicodeString& path, const CUnicodeString& newPath)
{
    // The file takes the mode of the file it replaces, or that of any new file:
    // the private mode it is made with (0600) would make every PDF written
    // unreadable to others. It is set through a descriptor of the file itself:
    // a link put at its name is never followed. A file system without modes
    // (a memory stick) keeps its own.
    const int descriptor = ::open(nativePath(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fchmod(descriptor, FileSystem::replacementMode(newPath));
        ::close(descriptor);
    }
    FileSystem::Rename(path, newPath);
    CTempFileRecord& record = CTempFileRecord::Instance();
    std::lock_guard guard(record.lock);
    record.paths.erase(recordKey(path));
}

} // namespace KV
