// The replacement of a user's file by a complete new one: see ReplacingFile.h.
#include "ReplacingFile.h"

#include "Errors.h"
#include "File.h"
#include "FileTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace KV {

namespace {

QByteArray encodedPath(const CUnicodeString& path)
{
    return QFile::encodeName(path.ToQString());
}

[[noreturn]] void raiseErrno(int error, const CUnicodeString& path)
{
    FileSystem::ThrowErrno(error, path);
}

} // namespace

namespace {

const CError ErrReadOnlyFile("ERR_KF_READ_ONLY_FILE");
const CError ErrAccessListNotKept("ERR_FILE_ACCESS_LIST_NOT_KEPT");

constexpr char AccessListAttribute[] = "system.posix_acl_access";
// The file in a private folder that marks it as the program's own.
constexpr char PrivateFolderMarker[] = ".velmora-private";
constexpr char PrivateFolderPrefix[] = ".VM";
constexpr std::size_t PrivateFolderNameLength = 9;
// How long a private folder left behind stays untouched: a save that runs
// (a long export, a slow network folder) must never lose its temporary.
constexpr time_t StalePrivateFolderSeconds = 24 * 60 * 60;
// Links followed from the target's name before giving up, as the system does.
constexpr int MaxLinksFollowed = 40;

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Six characters of a private folder's name, different at every call.
std::string randomName()
{
    static std::mutex lock;
    static std::mt19937_64 generator{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::lock_guard guard(lock);
    std::string name;
    for (int i = 0; i < 6; ++i) {
        name += letters[generator() % (sizeof letters - 1)];
    }
    return name;
}

// The path a link at the path's last name leads to, through chains of links;
// the path itself when no link stands there (a missing file included). A
// dangling link gives the missing file it names: the save makes it.
// Returns 0 or the errno-style code.
int followLinks(std::string& path)
{
    for (int followed = 0;; ++followed) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return 0;
        }
        if (followed == MaxLinksFollowed) {
            return ELOOP;
        }
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t got = ::readlink(path.c_str(), link.data(), link.size());
        if (got < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(got) == link.size()) {
            // Changed while read: read again.
            continue;
        }
        link.resize(static_cast<std::size_t>(got));
        if (link.empty()) {
            return ENOENT;
        }
        if (link.front() == '/') {
            path = link;
        } else {
            const std::size_t slash = path.rfind('/');
            path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
        }
    }
}

void splitFolder(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? std::string("/") : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
}

// Opens the folder that holds the file the path names (after links at its
// last name) and reads what stands there. Returns the folder's descriptor,
// or -1 with errno set.
int openTarget(const QByteArray& givenPath, CReplacingFile::CTargetIdentity& identity, std::string* folderOut = nullptr)
{
    std::string resolved = givenPath.toStdString();
    if (const int error = followLinks(resolved); error != 0) {
        errno = error;
        return -1;
    }
    std::string folderPath;
    splitFolder(resolved, folderPath, identity.name);
    if (identity.name.empty() || identity.name == "." || identity.name == "..") {
        errno = EINVAL;
        return -1;
    }
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return -1;
    }
    if (folderOut != nullptr) {
        *folderOut = folderPath;
    }
    struct stat info {};
    if (::fstatat(folder, identity.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return folder;
        }
        const int error = errno;
        ::close(folder);
        errno = error;
        return -1;
    }
    identity.exists = true;
    identity.mode = info.st_mode & 0777;
    identity.group = info.st_gid;
    identity.links = info.st_nlink;
    identity.device = info.st_dev;
    identity.node = info.st_ino;
    if (!S_ISREG(info.st_mode)) {
        return folder;
    }
    // The list is read through a handle of the file itself (no read
    // permission needed): the name cannot lead elsewhere in between.
    const int handle = ::openat(folder, identity.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (handle >= 0) {
        const std::string byHandle = "/proc/self/fd/" + std::to_string(handle);
        struct stat opened {};
        if (::fstat(handle, &opened) == 0 && sameFile(opened, info)) {
            for (int attempt = 0; attempt < 3; ++attempt) {
                const ssize_t size = ::getxattr(byHandle.c_str(), AccessListAttribute, nullptr, 0);
                if (size < 0) {
                    break;
                }
                identity.accessList.resize(static_cast<std::size_t>(size));
                const ssize_t got = ::getxattr(byHandle.c_str(), AccessListAttribute, identity.accessList.data(),
                    identity.accessList.size());
                if (got >= 0) {
                    identity.accessList.resize(static_cast<std::size_t>(got));
                    identity.hasAccessList = true;
                    break;
                }
                if (errno != ERANGE) {
                    break;
                }
            }
        }
        ::close(handle);
    }
    return folder;
}

// Whether this user may not write the file that stands at the name: no
// write permission at all (which even the superuser respects here), or the
// system refuses this user.
bool isReadOnly(int folder, const CReplacingFile::CTargetIdentity& identity)
{
    if (!identity.exists) {
        return false;
    }
    if ((identity.mode & 0222) == 0) {
        return true;
    }
    return ::faccessat(folder, identity.name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 &&
        (errno == EACCES || errno == EPERM || errno == EROFS);
}

// The names in a folder opened as a descriptor, "." and ".." left out;
// false when the folder cannot be listed.
bool namesInFolder(int folder, std::vector<std::string>& names)
{
    const int listed = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (listed < 0) {
        return false;
    }
    DIR* list = ::fdopendir(listed);
    if (list == nullptr) {
        ::close(listed);
        return false;
    }
    // A copy of the descriptor shares its place in the listing.
    ::rewinddir(list);
    while (const dirent* entry = ::readdir(list)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(list);
    return true;
}

// Removes the files directly in a private folder and the folder itself; a
// folder holding anything else (a folder in it) stays.
void removePrivateFolder(int parentFolder, const std::string& name, int folder)
{
    std::vector<std::string> entries;
    if (!namesInFolder(folder, entries)) {
        return;
    }
    for (const std::string& entry : entries) {
        ::unlinkat(folder, entry.c_str(), 0);
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(folder, &opened) == 0 && ::fstatat(parentFolder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(opened, named)) {
        ::unlinkat(parentFolder, name.c_str(), AT_REMOVEDIR);
    }
}

// Removes the private folders a process that died mid-write left in the
// folder: only folders themselves (no links), of the private folders' name
// pattern, this user's, holding the program's marker, holding only files
// (no folder), with nothing in them changed within the day. The folder's
// entries are read by name alone; only names of the pattern are looked at
// further.
void removeStalePrivateFolders(int parentFolder)
{
    std::vector<std::string> names;
    if (!namesInFolder(parentFolder, names)) {
        return;
    }
    std::vector<std::string> candidates;
    for (std::string& name : names) {
        if (name.size() == PrivateFolderNameLength &&
            name.compare(0, sizeof PrivateFolderPrefix - 1, PrivateFolderPrefix) == 0) {
            candidates.push_back(std::move(name));
        }
    }
    const time_t limit = ::time(nullptr) - StalePrivateFolderSeconds;
    const uid_t user = ::getuid();
    for (const std::string& name : candidates) {
        const int folder = ::openat(parentFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            continue;
        }
        struct stat status {};
        struct stat marker {};
        bool stale = ::fstat(folder, &status) == 0 && status.st_uid == user && status.st_mtime <= limit &&
            ::fstatat(folder, PrivateFolderMarker, &marker, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(marker.st_mode) &&
            marker.st_uid == user;
        std::vector<std::string> inside;
        if (stale && !namesInFolder(folder, inside)) {
            stale = false;
        }
        for (const std::string& entry : inside) {
            struct stat entryStatus {};
            if (!stale || ::fstatat(folder, entry.c_str(), &entryStatus, AT_SYMLINK_NOFOLLOW) != 0 ||
                S_ISDIR(entryStatus.st_mode) || entryStatus.st_mtime > limit) {
                stale = false;
                break;
            }
        }
        if (stale) {
            removePrivateFolder(parentFolder, name, folder);
        }
        ::close(folder);
    }
}

void (*afterPrivateFolderMadeForTests)(int folder, const char* name) = nullptr;

// Whether two paths name the same place, as written ("./form.vmf" and
// "form.vmf" do; a link and what it names do not).
bool samePath(const CUnicodeString& a, const CUnicodeString& b)
{
    return QDir::cleanPath(QFileInfo(a.ToQString()).absoluteFilePath()) ==
        QDir::cleanPath(QFileInfo(b.ToQString()).absoluteFilePath());
}

} // namespace

void FileToolsDetail::SetAfterPrivateFolderMadeForTests(void (*hook)(int folder, const char* name))
{
    afterPrivateFolderMadeForTests = hook;
}

CReplacingFile::~CReplacingFile()
{
    Discard();
}

void CReplacingFile::Create(const CUnicodeString& folder, const CUnicodeString& name)
{
    KV_ASSERT(!IsCreated() && !name.IsEmpty());
    givenTarget = FileSystem::MergeName(folder.IsEmpty() ? CUnicodeString(u".") : folder, name);
    const auto fail = [&](int error) {
        Discard();
        raiseErrno(error, folder);
    };
    target = CTargetIdentity();
    std::string targetFolder;
    parent = openTarget(encodedPath(givenTarget), target, &targetFolder);
    if (parent < 0) {
        fail(errno);
    }
    if (isReadOnly(parent, target)) {
        const CUnicodeString shown = givenTarget;
        Discard();
        GenerateCheck(ErrReadOnlyFile, shown);
    }
    removeStalePrivateFolders(parent);
    for (int attempt = 0;; ++attempt) {
        folderName = PrivateFolderPrefix + randomName();
        if (::mkdirat(parent, folderName.c_str(), 0700) == 0) {
            break;
        }
        if (errno != EEXIST || attempt == 100) {
            const int error = errno;
            folderName.clear();
            fail(error);
        }
    }
    if (afterPrivateFolderMadeForTests != nullptr) {
        afterPrivateFolderMadeForTests(parent, folderName.c_str());
    }
    privateFolder = ::openat(parent, folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (privateFolder < 0) {
        // Not opened, so Discard cannot remove it through its descriptor:
        // the empty folder just made goes by its name.
        const int error = errno;
        ::unlinkat(parent, folderName.c_str(), AT_REMOVEDIR);
        folderName.clear();
        fail(error);
    }
    struct stat made {};
    if (::fstat(privateFolder, &made) != 0) {
        fail(errno);
    }
    const int marker =
        ::openat(privateFolder, PrivateFolderMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (marker < 0) {
        fail(errno);
    }
    ::close(marker);
    fileName = QFile::encodeName(name.ToQString()).toStdString();
    descriptor = ::openat(privateFolder, fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat inside {};
    if (descriptor < 0 || ::fstat(descriptor, &inside) != 0) {
        fail(errno);
    }
    // The folder opened must be the one made, owned as what this process
    // makes there is: a folder of another user's put at its name in the
    // meantime is refused (a file system without owners, a memory stick,
    // gives its files and folders one owner alike).
    if (made.st_uid != inside.st_uid) {
        fail(EACCES);
    }
    // The temporary lies beside the file a link at the target's name leads to.
    path = FileSystem::MergeName(CUnicodeString::FromQString(QFile::decodeName(QByteArray::fromStdString(targetFolder))),
        CUnicodeString::FromQString(QFile::decodeName(QByteArray::fromStdString(folderName))));
    path = FileSystem::MergeName(path, name);
    writePath = FileSystem::MergeName(CUnicodeString::FromQString(QStringLiteral("/proc/self/fd/%1").arg(privateFolder)), name);
    const int written = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (written < 0) {
        fail(errno);
    }
    file = std::make_unique<CFile>();
    try {
        file->OpenHandle(written, path, CFile::OM_ReadWrite);
    } catch (...) {
        ::close(written);
        Discard();
        throw;
    }
}

bool CReplacingFile::stillNamed() const
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(descriptor, &opened) == 0
        && ::fstatat(privateFolder, fileName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named);
}

bool CReplacingFile::writeInPlace(int folder, const CTargetIdentity& identity) const
{
    // Without waiting: a FIFO put at the name would block the open.
    const int output = ::openat(folder, identity.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (output < 0) {
        return false;
    }
    struct stat opened {};
    bool written = ::fstat(output, &opened) == 0 && S_ISREG(opened.st_mode) &&
        opened.st_dev == static_cast<dev_t>(identity.device) && opened.st_ino == static_cast<ino_t>(identity.node);
    char buffer[65536];
    off_t at = 0;
    while (written) {
        const ssize_t got = ::pread(descriptor, buffer, sizeof buffer, at);
        if (got < 0) {
            written = false;
            break;
        }
        if (got == 0) {
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(output, buffer + done, static_cast<std::size_t>(got - done), at + done);
            if (put <= 0) {
                written = false;
                break;
            }
            done += put;
        }
        at += got;
    }
    written = written && ::ftruncate(output, at) == 0 && (::fsync(output) == 0 || errno == EINVAL);
    ::close(output);
    return written;
}

void CReplacingFile::commitInto(int folder, const CTargetIdentity& identity, const CUnicodeString& shownTarget)
{
    try {
        if (file->IsOpen()) {
            file->Close();
        }
        struct stat own {};
        if (::fstat(descriptor, &own) != 0) {
            raiseErrno(errno, shownTarget);
        }
        // The group first: a change of group may clear mode bits. A group
        // this user does not belong to cannot be given; the file then has
        // this user's, as any file the user makes.
        if (identity.exists && own.st_gid != static_cast<gid_t>(identity.group)) {
            ::fchown(descriptor, static_cast<uid_t>(-1), static_cast<gid_t>(identity.group));
        }
        // The temporary is private (0600): it takes the target's permission
        // bits. A file system without modes (a memory stick) keeps its own.
        mode_t mode = static_cast<mode_t>(identity.mode);
        if (!identity.exists) {
            // The umask can only be read by setting it; it is set back at once.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        if (::fchmod(descriptor, mode) != 0 && errno != EPERM && errno != ENOTSUP) {
            raiseErrno(errno, shownTarget);
        }
        // The access list goes after the mode, which would change its mask.
        if (identity.hasAccessList) {
            if (::fsetxattr(descriptor, AccessListAttribute, identity.accessList.data(), identity.accessList.size(), 0) !=
                0) {
                GenerateCheck(ErrAccessListNotKept, shownTarget);
            }
        } else {
            // One inherited from the folder is not the target's.
            ::fremovexattr(descriptor, AccessListAttribute);
        }
        // On the disk before it takes the name: a crash soon after must not
        // leave an empty target. A file system that cannot flush counts as flushed.
        if (::fsync(descriptor) != 0 && errno != EINVAL) {
            raiseErrno(errno, shownTarget);
        }
        if (!stillNamed()) {
            ThrowFileException(FE_AccessDenied, shownTarget);
        }
    } catch (const CFileException& error) {
        Discard();
        ThrowFileException(error.Kind(), shownTarget);
    } catch (...) {
        Discard();
        throw;
    }
    // A file with other names keeps them: the complete copy, on the disk,
    // is written over it. Should that fail halfway, the copy takes the name.
    if (identity.exists && identity.links > 1 && writeInPlace(folder, identity)) {
        Discard();
        return;
    }
    if (::renameat(privateFolder, fileName.c_str(), folder, identity.name.c_str()) != 0) {
        const int error = errno;
        Discard();
        raiseErrno(error, shownTarget);
    }
    ::fsync(folder);
    ::close(descriptor);
    descriptor = -1;
    removeFolder();
}

void CReplacingFile::Commit(const CUnicodeString& committed)
{
    KV_ASSERT(IsCreated());
    if (samePath(committed, givenTarget)) {
        commitInto(parent, target, committed);
        return;
    }
    // A target other than the one Create was given: its identity now.
    CTargetIdentity other;
    const int folder = openTarget(encodedPath(committed), other);
    if (folder < 0) {
        const int error = errno;
        Discard();
        raiseErrno(error, committed);
    }
    if (isReadOnly(folder, other)) {
        ::close(folder);
        Discard();
        GenerateCheck(ErrReadOnlyFile, committed);
    }
    struct stat otherFolder {};
    struct stat ownFolder {};
    if (::fstat(folder, &otherFolder) == 0 && ::fstat(parent, &ownFolder) == 0 && sameFile(otherFolder, ownFolder)) {
        try {
            commitInto(folder, other, committed);
        } catch (...) {
            ::close(folder);
            throw;
        }
        ::close(folder);
        return;
    }
    ::close(folder);
    // Another folder: a copy of the file made, written beside the target
    // the same way.
    try {
        if (file->IsOpen()) {
            file->Close();
        }
        const CUnicodeString full = FileSystem::MakeFullPath(committed);
        const CUnicodeString copyFolder = FileSystem::GetPath(full);
        const CUnicodeString copyName = FileSystem::GetNameExt(full);
        CReplacingFile copy;
        copy.Create(copyFolder, copyName);
        char buffer[65536];
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(descriptor, buffer, sizeof buffer, at);
            if (got < 0) {
                raiseErrno(errno, committed);
            }
            if (got == 0) {
                break;
            }
            copy.File().Write(buffer, static_cast<int>(got));
            at += got;
        }
        copy.Commit(FileSystem::MergeName(copyFolder, copyName));
    } catch (const CFileException& failure) {
        Discard();
        ThrowFileException(failure.Kind(), committed);
    } catch (...) {
        Discard();
        throw;
    }
    Discard();
}

void CReplacingFile::Discard() noexcept
{
    if (file != nullptr) {
        try {
            file->Close();
        } catch (...) {
        }
        file.reset();
    }
    if (descriptor >= 0) {
        // Only the file made: a name given to another file stays as it is.
        if (stillNamed()) {
            ::unlinkat(privateFolder, fileName.c_str(), 0);
        }
        ::close(descriptor);
        descriptor = -1;
    }
    removeFolder();
}

void CReplacingFile::removeFolder() noexcept
{
    if (privateFolder >= 0) {
        // Only the folder made, and only once empty: the marker goes first
        // (within the folder opened, so nothing else of that name).
        ::unlinkat(privateFolder, PrivateFolderMarker, 0);
        struct stat opened {};
        struct stat named {};
        if (::fstat(privateFolder, &opened) == 0
            && ::fstatat(parent, folderName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(opened, named)) {
            ::unlinkat(parent, folderName.c_str(), AT_REMOVEDIR);
        }
        ::close(privateFolder);
        privateFolder = -1;
    }
    if (parent >= 0) {
        ::close(parent);
        parent = -1;
    }
    folderName.clear();
    fileName.clear();
    path.Empty();
    writePath.Empty();
}

} // namespace KV
