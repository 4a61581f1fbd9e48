// The replacement of a user's file by a complete new one: see ReplacingFile.h.
// In three parts, as the header: which target (the link rule, the identity
// taken at Create), how the new bytes take its place (what a new file
// inherits, the rename road, the in-place road) and what is cleaned up.
#include "ReplacingFile.h"

#include "Errors.h"
#include "File.h"
#include "FileTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace KV {

namespace {

const CError ErrReadOnlyFile("ERR_KF_READ_ONLY_FILE");
const CError ErrAccessListNotKept("ERR_FILE_ACCESS_LIST_NOT_KEPT");
const CError ErrLinkOfOtherUser("ERR_FILE_LINK_OF_OTHER_USER");
const CError ErrLinksNotKept("ERR_FILE_LINKS_NOT_KEPT");
const CError ErrInPlaceWriteFailed("ERR_FILE_IN_PLACE_WRITE_FAILED");

constexpr char AccessListAttribute[] = "system.posix_acl_access";
// The file in a private folder that marks it as the program's own.
constexpr char PrivateFolderMarker[] = ".velmora-private";
// A file made in the private folder to learn what the folder gives a new file.
constexpr char NewFileProbe[] = ".velmora-new";
constexpr char PrivateFolderPrefix[] = ".VM";
constexpr std::size_t PrivateFolderNameLength = 9;
// How long a private folder left behind stays untouched: a save that runs
// (a long export, a slow network folder) must never lose its temporary.
constexpr time_t StalePrivateFolderSeconds = 24 * 60 * 60;
// Links followed from the target's name before giving up, as the system does.
constexpr int MaxLinksFollowed = 40;
// The visible name of the complete copy beside a target written in place.
constexpr char SavingSuffix[] = ".saving";
// The bytes of one write of the in-place road.
constexpr std::size_t InPlaceChunk = 65536;

// The access list's entry tags (the system's encoding: a 4-byte version,
// then 8 bytes per entry: tag, permissions, id).
constexpr std::uint16_t AclUser = 0x02, AclGroupObj = 0x04, AclGroup = 0x08, AclMask = 0x10, AclOther = 0x20;
constexpr std::size_t AclHeaderSize = 4, AclEntrySize = 8;

QByteArray encodedPath(const CUnicodeString& path)
{
    return QFile::encodeName(path.ToQString());
}

CUnicodeString decodedPath(const std::string& path)
{
    return CUnicodeString::FromQString(QFile::decodeName(QByteArray::fromStdString(path)));
}

[[noreturn]] void raiseErrno(int error, const CUnicodeString& path)
{
    FileSystem::ThrowErrno(error, path);
}

bool sameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A descriptor closed at the end of its scope.
class CDescriptor {
public:
    explicit CDescriptor(int descriptor = -1) : descriptor(descriptor) {}
    ~CDescriptor() { Reset(); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return descriptor; }
    int Release()
    {
        const int released = descriptor;
        descriptor = -1;
        return released;
    }
    void Reset(int other = -1)
    {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        descriptor = other;
    }

private:
    int descriptor;
};

// The access list of what a descriptor (an O_PATH one too) stands for,
// read through /proc (no read permission needed). False: none.
bool readAccessList(int descriptor, std::string& list)
{
    const std::string byHandle = "/proc/self/fd/" + std::to_string(descriptor);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::getxattr(byHandle.c_str(), AccessListAttribute, nullptr, 0);
        if (size < 0) {
            return false;
        }
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::getxattr(byHandle.c_str(), AccessListAttribute, list.data(), list.size());
        if (got >= 0) {
            list.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
    return false;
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

void (*afterPrivateFolderMadeForTests)(int folder, const char* name) = nullptr;
void (*betweenInPlaceWritesForTests)(long long written) = nullptr;

// Whether two paths name the same place, as written ("./form.vmf" and
// "form.vmf" do; a link and what it names do not).
bool samePath(const CUnicodeString& a, const CUnicodeString& b)
{
    return QDir::cleanPath(QFileInfo(a.ToQString()).absoluteFilePath()) ==
        QDir::cleanPath(QFileInfo(b.ToQString()).absoluteFilePath());
}

} // namespace

// Which target: the link rule --------------------------------------------------------------

namespace {

std::uint16_t aclField16(const std::string& list, std::size_t at)
{
    std::uint16_t value = 0;
    std::memcpy(&value, list.data() + at, sizeof value);
    return value;
}

std::uint32_t aclField32(const std::string& list, std::size_t at)
{
    std::uint32_t value = 0;
    std::memcpy(&value, list.data() + at, sizeof value);
    return value;
}

// Whether the folder's access list lets the link's owner write the folder,
// as the system weighs it: a named entry of his decides, then the group
// entries of his groups, then the others' entry; the mask limits the named
// and group entries. A list that does not read counts as letting him.
bool accessListLetsOwnerWrite(const FileToolsDetail::CLinkStanding& standing)
{
    const std::string& list = standing.folderAccessList;
    if (list.size() < AclHeaderSize || (list.size() - AclHeaderSize) % AclEntrySize != 0) {
        return true;
    }
    const auto inGroup = [&](unsigned group) {
        return !standing.groupsKnown ||
            std::find(standing.ownerGroups.begin(), standing.ownerGroups.end(), group) != standing.ownerGroups.end();
    };
    unsigned mask = 7;
    for (std::size_t at = AclHeaderSize; at < list.size(); at += AclEntrySize) {
        if (aclField16(list, at) == AclMask) {
            mask = aclField16(list, at + 2);
        }
    }
    bool groupMatched = false;
    bool other = false;
    for (std::size_t at = AclHeaderSize; at < list.size(); at += AclEntrySize) {
        const std::uint16_t tag = aclField16(list, at);
        const unsigned permissions = aclField16(list, at + 2);
        const std::uint32_t id = aclField32(list, at + 4);
        if (tag == AclUser && id == standing.linkOwner) {
            return (permissions & mask & 2) != 0;
        }
        if ((tag == AclGroupObj && inGroup(standing.folderGroup)) || (tag == AclGroup && inGroup(id))) {
            groupMatched = true;
            if ((permissions & mask & 2) != 0) {
                return true;
            }
        }
        if (tag == AclOther) {
            other = (permissions & 2) != 0;
        }
    }
    // Of unknown groups, he may be in none of them: the others' entry counts too.
    return (!groupMatched || !standing.groupsKnown) && other;
}

// Whether the link's owner may write the folder the link stands in.
bool ownerMayWriteFolder(const FileToolsDetail::CLinkStanding& standing)
{
    // The folder's owner may give himself the right at any time.
    if (standing.linkOwner == standing.folderOwner) {
        return true;
    }
    if (!standing.folderAccessList.empty()) {
        return accessListLetsOwnerWrite(standing);
    }
    if (!standing.groupsKnown) {
        return (standing.folderMode & 022) != 0;
    }
    const bool inGroup = std::find(standing.ownerGroups.begin(), standing.ownerGroups.end(), standing.folderGroup) !=
        standing.ownerGroups.end();
    return (standing.folderMode & (inGroup ? 020 : 002)) != 0;
}

// The name of the account, or its number when the system has none.
CUnicodeString userName(uid_t user)
{
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
        return CUnicodeString::FromQString(QString::fromLocal8Bit(found->pw_name));
    }
    return CUnicodeString::FromQString(QString::number(user));
}

// How the link whose status is given stands in the folder (a descriptor).
FileToolsDetail::CLinkStanding standingOf(int folder, const struct stat& link)
{
    FileToolsDetail::CLinkStanding standing;
    standing.user = ::geteuid();
    standing.linkOwner = link.st_uid;
    struct stat status {};
    if (::fstat(folder, &status) != 0) {
        // Unknown: as a folder anyone may write.
        standing.folderMode = 0777;
        standing.groupsKnown = false;
        return standing;
    }
    standing.folderOwner = status.st_uid;
    standing.folderGroup = status.st_gid;
    standing.folderMode = status.st_mode & 07777;
    readAccessList(folder, standing.folderAccessList);
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(link.st_uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
        standing.groupsKnown = false;
        return standing;
    }
    std::vector<gid_t> groups(64);
    for (int attempt = 0; attempt < 4; ++attempt) {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) >= 0) {
            standing.ownerGroups.assign(groups.begin(), groups.begin() + count);
            return standing;
        }
        groups.resize(static_cast<std::size_t>(count) > groups.size() ? static_cast<std::size_t>(count)
                                                                        : groups.size() * 2);
    }
    standing.groupsKnown = false;
    return standing;
}

std::deque<std::string> pathParts(const std::string& path)
{
    std::deque<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start && path.compare(start, end - start, ".") != 0) {
            parts.push_back(path.substr(start, end - start));
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + '/' + name;
}

std::string parentPath(const std::string& folder)
{
    if (folder == "/") {
        return folder;
    }
    const std::size_t slash = folder.rfind('/');
    const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (folder.empty() || last == "..") {
        return joinPath(folder, "..");
    }
    return slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : folder.substr(0, slash);
}

// A path resolved to the folder that holds its last name, every link on the
// way weighed by the link rule.
struct CResolvedTarget {
    int folder = -1;        // opened for reading
    std::string folderPath; // as the user would write it, after links
    std::string name;
    std::string refusedLink; // a link the rule refused, by its path
    uid_t refusedOwner = 0;
};

// Resolves the path one name at a time from "/" (or the working folder),
// through folders opened without following links, so that the system
// follows none of its own accord. Returns 0, or the errno-style code (EPERM
// with refusedLink set for a link the rule refuses).
int resolveTarget(const std::string& given, CResolvedTarget& resolved)
{
    std::deque<std::string> parts = pathParts(given);
    const bool absolute = !given.empty() && given.front() == '/';
    CDescriptor current(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (current.Get() < 0) {
        return errno;
    }
    std::string currentPath = absolute ? "/" : "";
    int followed = 0;
    while (!parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        const bool last = parts.empty();
        if (part == "..") {
            const int up = ::openat(current.Get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) {
                return errno;
            }
            current.Reset(up);
            currentPath = parentPath(currentPath);
            continue;
        }
        struct stat info {};
        if (::fstatat(current.Get(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && last) {
                resolved.name = part;
                break;
            }
            return errno;
        }
        if (S_ISLNK(info.st_mode)) {
            if (++followed > MaxLinksFollowed) {
                return ELOOP;
            }
            if (!FileToolsDetail::MayFollowLink(standingOf(current.Get(), info))) {
                resolved.refusedLink = joinPath(currentPath, part);
                resolved.refusedOwner = info.st_uid;
                return EPERM;
            }
            std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
            const ssize_t got = ::readlinkat(current.Get(), part.c_str(), link.data(), link.size());
            if (got < 0) {
                return errno;
            }
            if (static_cast<std::size_t>(got) == link.size()) {
                // Changed while read: read again.
                parts.push_front(part);
                continue;
            }
            link.resize(static_cast<std::size_t>(got));
            if (link.empty()) {
                return ENOENT;
            }
            std::deque<std::string> inner = pathParts(link);
            parts.insert(parts.begin(), inner.begin(), inner.end());
            if (link.front() == '/') {
                const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                if (root < 0) {
                    return errno;
                }
                current.Reset(root);
                currentPath = "/";
            }
            if (parts.empty()) {
                // A link to "/" or ".": no name to write.
                return EINVAL;
            }
            continue;
        }
        if (last) {
            resolved.name = part;
            break;
        }
        const int next = ::openat(current.Get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            return errno;
        }
        current.Reset(next);
        currentPath = joinPath(currentPath, part);
    }
    if (resolved.name.empty()) {
        return EINVAL;
    }
    resolved.folder = ::openat(current.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (resolved.folder < 0) {
        return errno;
    }
    resolved.folderPath = currentPath.empty() ? std::string(".") : currentPath;
    return 0;
}

// Opens the folder that holds the file the path names (links weighed by the
// rule) and reads what stands there. Returns the folder's descriptor; raises
// the file error naming shown, or the refused link's check error.
int openTarget(const CUnicodeString& shown, CReplacingFile::CTargetIdentity& identity, std::string* folderOut = nullptr)
{
    CResolvedTarget resolved;
    if (const int error = resolveTarget(encodedPath(shown).toStdString(), resolved); error != 0) {
        if (!resolved.refusedLink.empty()) {
            GenerateCheck(ErrLinkOfOtherUser, decodedPath(resolved.refusedLink), userName(resolved.refusedOwner));
        }
        raiseErrno(error, shown);
    }
    CDescriptor folder(resolved.folder);
    identity.name = resolved.name;
    if (folderOut != nullptr) {
        *folderOut = resolved.folderPath;
    }
    struct stat info {};
    if (::fstatat(folder.Get(), identity.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) {
            raiseErrno(errno, shown);
        }
        return folder.Release();
    }
    identity.exists = true;
    identity.ownedByUser = info.st_uid == ::geteuid();
    identity.mode = info.st_mode & 0777;
    identity.group = info.st_gid;
    identity.links = info.st_nlink;
    identity.device = info.st_dev;
    identity.node = info.st_ino;
    if (!S_ISREG(info.st_mode)) {
        return folder.Release();
    }
    // The list is read through a handle of the file itself: the name cannot
    // lead elsewhere in between.
    const CDescriptor handle(::openat(folder.Get(), identity.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat opened {};
    if (handle.Get() >= 0 && ::fstat(handle.Get(), &opened) == 0 && sameFile(opened, info)) {
        identity.hasAccessList = readAccessList(handle.Get(), identity.accessList);
    }
    return folder.Release();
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

} // namespace

bool FileToolsDetail::MayFollowLink(const CLinkStanding& standing)
{
    if (standing.linkOwner == standing.user || standing.linkOwner == 0) {
        return true;
    }
    return !ownerMayWriteFolder(standing);
}

// What is cleaned up ---------------------------------------------------------------------------

namespace {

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

// Removes the files directly in a private folder and the folder itself.
void removePrivateFolder(int parentFolder, const std::string& name, int folder, const std::vector<std::string>& entries)
{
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

// Whether the folder (opened, of the private folders' name pattern) is one
// that a process of this user left as the program leaves it, untouched for
// a day: mode 0700, this user's, its marker an empty file of one name, and
// besides it only files of this user's with one name each (the temporary,
// the probe), none of them a copy newer than the file of its name beside
// the folder (the only recent copy of a target). Another user who may add
// to a folder of the user's cannot shape one: he cannot give a folder to
// the user, nor make it private, nor give a file of the user's one name
// less.
bool isLeftover(int parentFolder, int folder, time_t limit, uid_t user, std::vector<std::string>& entries)
{
    struct stat status {};
    struct stat marker {};
    if (::fstat(folder, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != user ||
        (status.st_mode & 07777) != 0700 || status.st_mtime > limit) {
        return false;
    }
    if (::fstatat(folder, PrivateFolderMarker, &marker, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(marker.st_mode) ||
        marker.st_uid != user || marker.st_nlink != 1 || marker.st_size != 0) {
        return false;
    }
    if (!namesInFolder(folder, entries)) {
        return false;
    }
    for (const std::string& entry : entries) {
        struct stat file {};
        if (::fstatat(folder, entry.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) ||
            file.st_uid != user || file.st_nlink != 1 || file.st_mtime > limit) {
            return false;
        }
        struct stat target {};
        if (entry != PrivateFolderMarker && ::fstatat(parentFolder, entry.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 &&
            (file.st_mtim.tv_sec > target.st_mtim.tv_sec ||
                (file.st_mtim.tv_sec == target.st_mtim.tv_sec && file.st_mtim.tv_nsec > target.st_mtim.tv_nsec))) {
            return false;
        }
    }
    return true;
}

// Removes the private folders a process that died mid-write left in the
// folder (see isLeftover). The folder's entries are read by name alone; only
// names of the pattern are looked at further.
void removeStalePrivateFolders(int parentFolder)
{
    std::vector<std::string> names;
    if (!namesInFolder(parentFolder, names)) {
        return;
    }
    const time_t limit = ::time(nullptr) - StalePrivateFolderSeconds;
    const uid_t user = ::geteuid();
    for (const std::string& name : names) {
        if (name.size() != PrivateFolderNameLength ||
            name.compare(0, sizeof PrivateFolderPrefix - 1, PrivateFolderPrefix) != 0) {
            continue;
        }
        const CDescriptor folder(::openat(parentFolder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        std::vector<std::string> entries;
        if (folder.Get() >= 0 && isLeftover(parentFolder, folder.Get(), limit, user, entries)) {
            removePrivateFolder(parentFolder, name, folder.Get(), entries);
        }
    }
}

} // namespace

void FileToolsDetail::SetAfterPrivateFolderMadeForTests(void (*hook)(int folder, const char* name))
{
    afterPrivateFolderMadeForTests = hook;
}

void FileToolsDetail::SetBetweenInPlaceWritesForTests(void (*hook)(long long written))
{
    betweenInPlaceWritesForTests = hook;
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
    try {
        parent = openTarget(givenTarget, target, &targetFolder);
    } catch (const CFileException& error) {
        ThrowFileException(error.Kind(), folder);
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
    path = FileSystem::MergeName(FileSystem::MergeName(decodedPath(targetFolder), decodedPath(folderName)), name);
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

// How the new bytes take the target's place ----------------------------------------------------

namespace {

// The access list with the owning group's entry emptied.
std::string withoutOwningGroup(std::string list)
{
    for (std::size_t at = AclHeaderSize; at + AclEntrySize <= list.size(); at += AclEntrySize) {
        if (aclField16(list, at) == AclGroupObj) {
            const std::uint16_t none = 0;
            std::memcpy(list.data() + at + 2, &none, sizeof none);
        }
    }
    return list;
}

// Whether what stands at the copy's name is an earlier copy of this user's
// that the target has outlived (a regular file with one name, not newer than
// the target): the copy of a write that was torn, which the user was offered
// at the open. A copy newer than the target (a write stopped before its
// first byte) is never replaced, nor anything else.
bool isOlderCopy(int folder, const std::string& copyName, const struct stat& target)
{
    struct stat copy {};
    return ::fstatat(folder, copyName.c_str(), &copy, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(copy.st_mode) &&
        copy.st_uid == ::geteuid() && copy.st_nlink == 1 &&
        (copy.st_mtim.tv_sec < target.st_mtim.tv_sec ||
            (copy.st_mtim.tv_sec == target.st_mtim.tv_sec && copy.st_mtim.tv_nsec <= target.st_mtim.tv_nsec));
}

} // namespace

CReplacingFile::CNewFileAttributes CReplacingFile::newFileAttributes() const
{
    // A file made in the private folder gets what the target's folder gives
    // a new file: the private folder took that folder's default access list
    // as its own when it was made (and its group where the folder passes its
    // own on). The umask applies only where no default list stands, as for
    // any open(2).
    CNewFileAttributes attributes;
    const CDescriptor probe(
        ::openat(privateFolder, NewFileProbe, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    struct stat status {};
    if (probe.Get() < 0 || ::fstat(probe.Get(), &status) != 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        attributes.mode = 0666 & ~mask;
    } else {
        attributes.mode = status.st_mode & 0777;
        attributes.hasAccessList = readAccessList(probe.Get(), attributes.accessList);
    }
    if (probe.Get() >= 0) {
        ::unlinkat(privateFolder, NewFileProbe, 0);
    }
    return attributes;
}

void CReplacingFile::giveAttributes(const CTargetIdentity& identity, const CUnicodeString& shownTarget)
{
    struct stat own {};
    if (::fstat(descriptor, &own) != 0) {
        raiseErrno(errno, shownTarget);
    }
    // Only a file of this user's lends its mode, group and list: a file
    // another user left at the name (a 0666 one in a team folder) would
    // widen what the user writes.
    CNewFileAttributes attributes;
    if (identity.exists && identity.ownedByUser) {
        attributes.mode = identity.mode;
        attributes.hasAccessList = identity.hasAccessList;
        attributes.accessList = identity.accessList;
        // The group first: a change of group may clear mode bits. A group
        // this user does not belong to cannot be given; the file then has
        // this user's, which must not gain the old group's rights.
        const bool groupGiven = own.st_gid == static_cast<gid_t>(identity.group) ||
            ::fchown(descriptor, static_cast<uid_t>(-1), static_cast<gid_t>(identity.group)) == 0;
        if (!groupGiven) {
            attributes.mode &= ~static_cast<unsigned>(070);
            if (attributes.hasAccessList) {
                attributes.accessList = withoutOwningGroup(attributes.accessList);
            }
        }
    } else {
        attributes = newFileAttributes();
    }
    // The temporary is private (0600): it takes the permission bits. A file
    // system without modes (a memory stick) keeps its own.
    if (::fchmod(descriptor, static_cast<mode_t>(attributes.mode)) != 0 && errno != EPERM && errno != ENOTSUP) {
        raiseErrno(errno, shownTarget);
    }
    // The access list goes after the mode, which would change its mask.
    if (attributes.hasAccessList) {
        if (::fsetxattr(descriptor, AccessListAttribute, attributes.accessList.data(), attributes.accessList.size(),
                0) != 0) {
            GenerateCheck(ErrAccessListNotKept, shownTarget);
        }
    } else {
        // One inherited from the private folder is not the target's.
        ::fremovexattr(descriptor, AccessListAttribute);
    }
}

void CReplacingFile::renameInto(int folder, const CTargetIdentity& identity, const CUnicodeString& shownTarget)
{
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

bool CReplacingFile::writeInPlace(int folder, const CTargetIdentity& identity, const CUnicodeString& shownTarget)
{
    // Without waiting: a FIFO put at the name would block the open.
    const CDescriptor output(::openat(folder, identity.name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    struct stat own {};
    if (output.Get() < 0 || ::fstat(output.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != static_cast<dev_t>(identity.device) || opened.st_ino != static_cast<ino_t>(identity.node) ||
        ::fstat(descriptor, &own) != 0) {
        return false;
    }
    // The room first: a full disk (or a file system that cannot promise
    // room) fails here, before a byte of the file changes.
    if (own.st_size > 0 && ::fallocate(output.Get(), FALLOC_FL_KEEP_SIZE, 0, own.st_size) != 0) {
        return false;
    }
    // The complete copy takes a visible name beside the target until the
    // target is whole again on the disk.
    const std::string copyName = identity.name + SavingSuffix;
    if (::renameat2(privateFolder, fileName.c_str(), folder, copyName.c_str(), RENAME_NOREPLACE) != 0 &&
        (errno != EEXIST || !isOlderCopy(folder, copyName, opened) ||
            ::renameat(privateFolder, fileName.c_str(), folder, copyName.c_str()) != 0)) {
        return false;
    }
    ::fsync(folder);
    const CUnicodeString copyPath =
        FileSystem::MergeName(FileSystem::GetPath(shownTarget), decodedPath(copyName));
    const auto failed = [&] { GenerateCheck(ErrInPlaceWriteFailed, shownTarget, copyPath); };
    std::vector<char> buffer(InPlaceChunk);
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(descriptor, buffer.data(), buffer.size(), at);
        if (got < 0) {
            failed();
        }
        if (got == 0) {
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put =
                ::pwrite(output.Get(), buffer.data() + done, static_cast<std::size_t>(got - done), at + done);
            if (put <= 0) {
                failed();
            }
            done += put;
        }
        at += got;
        if (betweenInPlaceWritesForTests != nullptr) {
            betweenInPlaceWritesForTests(static_cast<long long>(at));
        }
    }
    if (::ftruncate(output.Get(), at) != 0 || (::fsync(output.Get()) != 0 && errno != EINVAL)) {
        failed();
    }
    // The target is whole: the copy goes, only while its name still names it.
    struct stat named {};
    if (::fstatat(folder, copyName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, own)) {
        ::unlinkat(folder, copyName.c_str(), 0);
        ::fsync(folder);
    }
    return true;
}

void CReplacingFile::commitInto(int folder, const CTargetIdentity& identity, const CUnicodeString& shownTarget)
{
    try {
        if (file->IsOpen()) {
            file->Close();
        }
        giveAttributes(identity, shownTarget);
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
    if (!identity.exists || identity.links <= 1) {
        renameInto(folder, identity, shownTarget);
        return;
    }
    // A file with other names keeps them: it is written in place.
    bool written = false;
    try {
        written = writeInPlace(folder, identity, shownTarget);
    } catch (...) {
        // Begun: the target may be torn, its complete copy lies beside it.
        Discard();
        throw;
    }
    if (written) {
        Discard();
        return;
    }
    // Not begun, the target untouched: the copy takes the name, and the
    // other names keep the old bytes. The save is made, but not as the user
    // had it: he is told.
    renameInto(folder, identity, shownTarget);
    GenerateCheck(ErrLinksNotKept, shownTarget,
        FileSystem::MergeName(FileSystem::GetPath(shownTarget), decodedPath(identity.name + SavingSuffix)));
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
    int folder = -1;
    try {
        folder = openTarget(committed, other);
    } catch (...) {
        Discard();
        throw;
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
        // Only the file made: a name given to another file stays as it is,
        // and so does the complete copy of an in-place write that failed.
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
