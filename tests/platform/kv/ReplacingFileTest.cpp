// The replacement of a user's file among other users: which links it
// follows, what a new file inherits from its folder, what the in-place road
// for hard-linked files leaves after a failure, and which leftovers it
// removes. Cases that need a second user run as root (the user "nobody"
// plays the other one) and are skipped otherwise.
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/FileTools.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace replacingfiletest {

using KV::CUnicodeString;
using KV::FileToolsDetail::CLinkStanding;

constexpr unsigned Nobody = 65534;

CUnicodeString U(const QString& text)
{
    return CUnicodeString::FromQString(text);
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

struct stat statOf(const QString& path)
{
    struct stat info {};
    ::lstat(native(path).constData(), &info);
    return info;
}

QStringList privateFolders(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".VM*")}, QDir::Dirs | QDir::Hidden | QDir::System);
}

void replaceWith(const QString& folder, const QString& name, const QByteArray& bytes)
{
    KV::CReplacingFile replacing;
    replacing.Create(U(folder), U(name));
    replacing.File().Write(bytes.constData(), static_cast<int>(bytes.size()));
    replacing.Commit(U(folder + u'/' + name));
}

// The identifier and parameters of the check error the call raises, "" when none.
template <class F>
std::string checkErrorOf(F&& call, std::vector<CUnicodeString>* parameters = nullptr)
{
    try {
        call();
    } catch (const KV::CCheckException& error) {
        if (parameters != nullptr) {
            *parameters = {error.Param(0), error.Param(1)};
        }
        return error.Error().Identifier();
    } catch (const std::exception& error) {
        return std::string("other: ") + error.what();
    }
    return std::string();
}

// The umask for one scope.
class CUmask {
public:
    explicit CUmask(mode_t mask) : saved(::umask(mask)) {}
    ~CUmask() { ::umask(saved); }
    CUmask(const CUmask&) = delete;
    CUmask& operator=(const CUmask&) = delete;

private:
    mode_t saved;
};

// An access list in the system's encoding: a version, then tag,
// permissions and id per entry, in the order of their tags.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t permissions;
    std::uint32_t id;
};
constexpr std::uint16_t AclUserObj = 0x01, AclUser = 0x02, AclGroupObj = 0x04, AclGroup = 0x08, AclMask = 0x10,
                        AclOther = 0x20;
constexpr std::uint32_t AclNoId = 0xFFFFFFFFu;

std::string accessList(std::initializer_list<AclEntry> entries)
{
    std::string list;
    const std::uint32_t version = 2;
    list.append(reinterpret_cast<const char*>(&version), 4);
    for (const AclEntry& entry : entries) {
        list.append(reinterpret_cast<const char*>(&entry.tag), 2);
        list.append(reinterpret_cast<const char*>(&entry.permissions), 2);
        list.append(reinterpret_cast<const char*>(&entry.id), 4);
    }
    return list;
}

std::string attributeOf(const QString& path, const char* name)
{
    char value[512];
    const ssize_t size = ::getxattr(native(path).constData(), name, value, sizeof value);
    return size < 0 ? std::string("<none>") : std::string(value, static_cast<std::size_t>(size));
}

// Runs the body in a child process (as another user, in a mount namespace of
// its own...); the child reports what went wrong as text, "" when nothing did.
template <class F>
std::string inChild(F&& body)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return "no pipe";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return "no fork";
    }
    if (child == 0) {
        ::close(pipeEnds[0]);
        std::string failure;
        try {
            failure = body();
        } catch (const std::exception& error) {
            failure = std::string("raised: ") + error.what();
        } catch (...) {
            failure = "raised";
        }
        if (!failure.empty() && ::write(pipeEnds[1], failure.data(), failure.size()) < 0) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        report += " (the child did not end normally)";
    }
    return report;
}

// Links ---------------------------------------------------------------------------------

// A link is followed when this user or root owns it, or when its owner may
// not write the folder it stands in (so it cannot have put it there);
// otherwise it is refused, in a sticky folder as in a team folder.
TEST(ReplacingFile, ALinkIsFollowedOnlyWhenItsOwnerCouldNotHavePutItThere)
{
    constexpr unsigned me = 1000, other = 1001, team = 500;
    const std::string teamWrites = accessList({{AclUserObj, 7, AclNoId}, {AclGroupObj, 5, AclNoId},
        {AclGroup, 7, team}, {AclMask, 7, AclNoId}, {AclOther, 5, AclNoId}});
    const std::string otherNamedMasked = accessList({{AclUserObj, 7, AclNoId}, {AclUser, 7, other},
        {AclGroupObj, 5, AclNoId}, {AclMask, 5, AclNoId}, {AclOther, 5, AclNoId}});
    const std::string otherNamed = accessList({{AclUserObj, 7, AclNoId}, {AclUser, 7, other},
        {AclGroupObj, 5, AclNoId}, {AclMask, 7, AclNoId}, {AclOther, 5, AclNoId}});
    const struct {
        const char* name;
        CLinkStanding standing;
        bool followed;
    } cases[] = {
        {"the user's own link in a sticky folder", {me, me, 0, 0, 01777, {me}, true, ""}, true},
        {"root's link in a sticky folder", {me, 0, 0, 0, 01777, {0}, true, ""}, true},
        {"another's link in a sticky folder", {me, other, 0, 0, 01777, {other}, true, ""}, false},
        {"another's link in a world-writable folder", {me, other, 0, 0, 0777, {other}, true, ""}, false},
        {"another's link in his own folder", {me, other, other, other, 0755, {other}, true, ""}, false},
        {"another's link in his own folder he made read-only", {me, other, other, other, 0555, {other}, true, ""},
            false},
        {"another's link in the user's folder", {me, other, me, me, 0755, {other}, true, ""}, true},
        {"another's link in a team folder of his team", {me, other, me, team, 02775, {other, team}, true, ""}, false},
        {"another's link in a team folder of another team", {me, other, me, team, 02775, {other}, true, ""}, true},
        {"another's link, his groups unknown, group may write", {me, other, me, team, 0775, {}, false, ""}, false},
        {"another's link, his groups unknown, only the owner writes", {me, other, me, team, 0755, {}, false, ""}, true},
        {"another's link, his team writes by the access list", {me, other, me, me, 0775, {other, team}, true,
            teamWrites}, false},
        {"another's link, named in the access list, masked", {me, other, me, me, 0755, {other}, true,
            otherNamedMasked}, true},
        {"another's link, named in the access list", {me, other, me, me, 0775, {other}, true, otherNamed}, false},
        {"root follows another's link in a sticky folder", {0, other, 0, 0, 01777, {other}, true, ""}, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(KV::FileToolsDetail::MayFollowLink(row.standing), row.followed);
    }
}

// Another user's link in a sticky folder at the export's name, or in a
// folder on the way to the target, is refused with an error naming the
// link and its owner: the file it names keeps its bytes, the link stays and
// nothing is left behind. The same link of the user's own is followed.
TEST(ReplacingFile, AnotherUsersLinkAtTheTargetOrOnTheWayIsRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a link of another user's needs a second user (run as root)";
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString shared = scratch.filePath(QStringLiteral("shared"));
    const QString mine = scratch.filePath(QStringLiteral("mine"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_TRUE(QDir().mkpath(mine));
    ASSERT_EQ(::chmod(native(shared).constData(), 01777), 0);
    const QString notes = mine + QStringLiteral("/notes.txt");
    writeFile(notes, "the user's notes");
    const auto plant = [&](const QString& target, const QString& link) {
        ASSERT_EQ(::symlink(native(target).constData(), native(link).constData()), 0);
        ASSERT_EQ(::lchown(native(link).constData(), Nobody, Nobody), 0);
    };
    plant(notes, shared + QStringLiteral("/form.pdf"));
    plant(mine + QStringLiteral("/authorized_keys"), shared + QStringLiteral("/dangling.pdf"));
    plant(mine, shared + QStringLiteral("/way"));

    const struct {
        const char* folder;
        const char* name;
        const char* link;
    } cases[] = {
        {"shared", "form.pdf", "shared/form.pdf"},
        {"shared", "dangling.pdf", "shared/dangling.pdf"},
        {"shared/way", "notes.txt", "shared/way"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.link);
        std::vector<CUnicodeString> parameters;
        EXPECT_EQ(checkErrorOf([&] { replaceWith(scratch.filePath(QString::fromUtf8(row.folder)),
                                  QString::fromUtf8(row.name), "the export"); },
                      &parameters),
            "ERR_FILE_LINK_OF_OTHER_USER");
        ASSERT_EQ(parameters.size(), 2u);
        EXPECT_EQ(parameters[0], U(scratch.filePath(QString::fromUtf8(row.link))));
        EXPECT_EQ(parameters[1], CUnicodeString(u"nobody"));
    }
    EXPECT_EQ(readAll(notes), QByteArray("the user's notes"));
    EXPECT_FALSE(QFileInfo::exists(mine + QStringLiteral("/authorized_keys")));
    EXPECT_TRUE(S_ISLNK(statOf(shared + QStringLiteral("/form.pdf")).st_mode));
    EXPECT_TRUE(privateFolders(shared).isEmpty());
    EXPECT_TRUE(privateFolders(mine).isEmpty());

    ASSERT_EQ(::lchown(native(shared + QStringLiteral("/form.pdf")).constData(), 0, 0), 0);
    replaceWith(shared, QStringLiteral("form.pdf"), "the export");
    EXPECT_EQ(readAll(notes), QByteArray("the export"));
}

// What a new file inherits ------------------------------------------------------------------

// A new file in a folder with a default access list gets what that list
// gives a file made there with mode 0666 (entries and mask; no umask), as
// open(2) gives it.
TEST(ReplacingFile, ANewFileTakesWhatItsFoldersDefaultAccessListGives)
{
    const CUmask mask(022);
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString team = scratch.filePath(QStringLiteral("team"));
    ASSERT_TRUE(QDir().mkpath(team));
    const std::string defaults = accessList({{AclUserObj, 7, AclNoId}, {AclUser, 7, 4321}, {AclGroupObj, 5, AclNoId},
        {AclGroup, 7, 4322}, {AclMask, 7, AclNoId}, {AclOther, 0, AclNoId}});
    if (::setxattr(native(team).constData(), "system.posix_acl_default", defaults.data(), defaults.size(), 0) != 0) {
        GTEST_SKIP() << "the file system of " << team.toStdString() << " has no access lists: " << std::strerror(errno);
    }
    const QString reference = team + QStringLiteral("/reference");
    const int made = ::open(native(reference).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(made, 0);
    ::close(made);

    replaceWith(team, QStringLiteral("export.pdf"), "new");
    const QString target = team + QStringLiteral("/export.pdf");
    EXPECT_EQ(statOf(target).st_mode & 07777, statOf(reference).st_mode & 07777);
    EXPECT_EQ(attributeOf(target, "system.posix_acl_access"), attributeOf(reference, "system.posix_acl_access"));
    EXPECT_EQ(readAll(target), QByteArray("new"));
}

// A file another user left at the export's name lends the export none of
// its permissions: the export gets a new file's own, by either road that
// puts a finished file at a name (a replacing file, a temporary made
// permanent).
TEST(ReplacingFile, AFileOfAnotherUserAtTheNameLendsItsModeToNoOne)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a file of another user's needs a second user (run as root)";
    }
    const CUmask mask(022);
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString target = scratch.filePath(QStringLiteral("export.pdf"));
    const auto leave = [&] {
        writeFile(target, "left by another");
        ASSERT_EQ(::chown(native(target).constData(), Nobody, Nobody), 0);
        ASSERT_EQ(::chmod(native(target).constData(), 0666), 0);
    };
    leave();
    replaceWith(scratch.path(), QStringLiteral("export.pdf"), "the export");
    EXPECT_EQ(statOf(target).st_mode & 07777, 0644u);
    EXPECT_EQ(statOf(target).st_uid, 0u);
    EXPECT_EQ(readAll(target), QByteArray("the export"));

    leave();
    const CUnicodeString temporary = KV::TempFile::NewInDir(U(scratch.path()), u"tmp", u"tmp");
    KV::TempFile::MakePermanent(temporary, U(target));
    EXPECT_EQ(statOf(target).st_mode & 07777, 0644u);
}

// A form of a group the saver is not in cannot keep its group: the new file
// has the saver's, and the group bits go, so that the saver's group gains
// nothing.
TEST(ReplacingFile, AGroupThatCannotBeGivenTakesItsPermissionsAlong)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a group the saver is not in needs a second user (run as root)";
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    ASSERT_EQ(::chmod(native(scratch.path()).constData(), 0777), 0);
    const QString target = scratch.filePath(QStringLiteral("form.vmf"));
    writeFile(target, "old");
    ASSERT_EQ(::chown(native(target).constData(), Nobody, 4242), 0);
    ASSERT_EQ(::chmod(native(target).constData(), 0664), 0);
    EXPECT_EQ(inChild([&]() -> std::string {
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
            return "not the user nobody";
        }
        replaceWith(scratch.path(), QStringLiteral("form.vmf"), "new");
        return std::string();
    }),
        "");
    EXPECT_EQ(readAll(target), QByteArray("new"));
    EXPECT_EQ(statOf(target).st_gid, Nobody);
    EXPECT_EQ(statOf(target).st_mode & 07777, 0604u);
}

void makeOld(const QString& path, int days = 2)
{
    const std::time_t old = std::time(nullptr) - days * 24 * 60 * 60;
    const struct timespec times[2] = {{old, 0}, {old, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Hard-linked targets -------------------------------------------------------------------

QByteArray pattern(char letter, int size)
{
    return QByteArray(size, letter);
}

// Stops the in-place write after its first write, as a kill would.
void stopAfterFirstWrite(long long written)
{
    if (written > 0) {
        throw std::runtime_error("killed mid-write");
    }
}

// A hard-linked target is written in place once its complete copy lies
// beside it under a visible name; stopped mid-write, the copy stays there,
// whole, and the save is not reported as made. The next save goes in place
// over that copy's name (the target has outlived it) and leaves no copy;
// a copy newer than its target stays, and the save, made by the rename,
// says the other name was not kept.
TEST(ReplacingFile, AnInPlaceWriteStoppedMidwayLeavesTheCompleteCopyBesideTheForm)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString target = scratch.filePath(QStringLiteral("form.vmf"));
    const QString second = scratch.filePath(QStringLiteral("second.vmf"));
    const QString copy = target + QStringLiteral(".saving");
    writeFile(target, pattern('o', 100000));
    ASSERT_EQ(::link(native(target).constData(), native(second).constData()), 0);
    const QByteArray fresh = pattern('n', 300000);

    KV::FileToolsDetail::SetBetweenInPlaceWritesForTests(&stopAfterFirstWrite);
    bool reported = false;
    try {
        replaceWith(scratch.path(), QStringLiteral("form.vmf"), fresh);
    } catch (const std::exception&) {
        reported = true;
    }
    KV::FileToolsDetail::SetBetweenInPlaceWritesForTests(nullptr);
    EXPECT_TRUE(reported);
    EXPECT_EQ(readAll(copy), fresh);
    EXPECT_EQ(statOf(target).st_ino, statOf(second).st_ino);

    const QByteArray third = pattern('t', 200000);
    replaceWith(scratch.path(), QStringLiteral("form.vmf"), third);
    EXPECT_EQ(readAll(second), third);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(privateFolders(scratch.path()).isEmpty());

    writeFile(copy, "a newer copy");
    makeOld(target);
    std::vector<CUnicodeString> parameters;
    EXPECT_EQ(checkErrorOf([&] { replaceWith(scratch.path(), QStringLiteral("form.vmf"), fresh); }, &parameters),
        "ERR_FILE_LINKS_NOT_KEPT");
    EXPECT_EQ(parameters.at(1), U(copy));
    EXPECT_EQ(readAll(copy), QByteArray("a newer copy"));
    EXPECT_EQ(readAll(target), fresh);
    EXPECT_EQ(readAll(second), third);
}

// A hard-linked target on a disk without room for its larger new content:
// the room is asked for before the first byte is overwritten, so every name
// holds either the old or the new bytes, and the save says it could not
// keep the names together.
TEST(ReplacingFile, AFullDiskNeverTearsAHardLinkedTarget)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a small file system needs a mount (run as root)";
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString disk = scratch.filePath(QStringLiteral("disk"));
    ASSERT_TRUE(QDir().mkpath(disk));
    const QByteArray old = pattern('o', 100 * 1024);
    const QByteArray fresh = pattern('n', 300 * 1024);
    const std::string report = inChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", native(disk).constData(), "tmpfs", 0, "size=512k") != 0) {
            return "skip";
        }
        const QString target = disk + QStringLiteral("/form.vmf");
        const QString second = disk + QStringLiteral("/second.vmf");
        writeFile(target, old);
        if (::link(native(target).constData(), native(second).constData()) != 0) {
            return "no link";
        }
        const std::string error = checkErrorOf([&] { replaceWith(disk, QStringLiteral("form.vmf"), fresh); });
        std::string failures;
        if (error != "ERR_FILE_LINKS_NOT_KEPT") {
            failures += "the save reported <" + error + ">; ";
        }
        for (const QString& name : {target, second}) {
            const QByteArray held = readAll(name);
            if (held != old && held != fresh) {
                failures += name.toStdString() + " is torn; ";
            }
        }
        if (readAll(target) != fresh) {
            failures += "the target lacks the new bytes; ";
        }
        return failures;
    });
    if (report == "skip") {
        GTEST_SKIP() << "no tmpfs could be mounted here";
    }
    EXPECT_EQ(report, "");
}

// Leftovers -------------------------------------------------------------------------------

// Only a folder as the program leaves it counts as a leftover (mode 0700,
// a marker that is an empty file with one name, nothing but a file of its
// own besides), and only when its copy is not newer than its target: a
// folder that another user could have shaped, or that holds the only
// recent copy, stays, and so does everything in it.
TEST(ReplacingFile, OnlyAFolderAsTheProgramLeavesItIsCleanedUp)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = scratch.path();
    const QString precious = folder + QStringLiteral("/precious.txt");
    writeFile(precious, "the user's");
    writeFile(folder + QStringLiteral("/form.vmf"), "the target");
    makeOld(folder + QStringLiteral("/form.vmf"), 3);

    struct Row {
        const char* name;
        mode_t mode;
        bool markerLinked;    // the marker is another name of precious.txt
        QByteArray marker;    // the marker's bytes
        const char* fileName; // a file in it, or none
        bool fileLinked;      // that file is another name of precious.txt
        bool stays;
    };
    const Row rows[] = {
        {".VMleftok", 0700, false, "", "other.pdf", false, false},
        {".VMopened", 0755, false, "", "other.pdf", false, true},
        {".VMmarkln", 0700, true, "", nullptr, false, true},
        {".VMmarkfl", 0700, false, "not ours", "other.pdf", false, true},
        {".VMfileln", 0700, false, "", "copy.txt", true, true},
        {".VMnewer0", 0700, false, "", "form.vmf", false, true},
    };
    for (const Row& row : rows) {
        const QString path = folder + u'/' + QString::fromUtf8(row.name);
        ASSERT_TRUE(QDir().mkdir(path));
        ASSERT_EQ(::chmod(native(path).constData(), row.mode), 0);
        const QString marker = path + QStringLiteral("/.velmora-private");
        if (row.markerLinked) {
            ASSERT_EQ(::link(native(precious).constData(), native(marker).constData()), 0);
        } else {
            writeFile(marker, row.marker);
        }
        if (row.fileName != nullptr) {
            const QString file = path + u'/' + QString::fromUtf8(row.fileName);
            if (row.fileLinked) {
                ASSERT_EQ(::link(native(precious).constData(), native(file).constData()), 0);
            } else {
                writeFile(file, "a copy");
            }
            makeOld(file);
        }
        makeOld(marker);
        makeOld(path);
    }
    makeOld(precious);

    replaceWith(folder, QStringLiteral("page.pdf"), "export");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(privateFolders(folder).contains(QString::fromUtf8(row.name)), row.stays);
    }
    EXPECT_EQ(readAll(precious), QByteArray("the user's"));
    EXPECT_EQ(statOf(precious).st_nlink, 3u);
}

} // namespace replacingfiletest
