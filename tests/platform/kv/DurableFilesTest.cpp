// How a written file takes its target's name: the mode it ends with, and the
// flushes around the rename, as strace sees the system calls.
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

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace durablefilestest {

using KV::CUnicodeString;

CUnicodeString U(const QString& text)
{
    return CUnicodeString::FromQString(text);
}

mode_t modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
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

// A temporary file (made private to its owner) that takes a new name gets
// the mode of any new file; one that replaces a file keeps that file's mode.
TEST(DurableFiles, ATemporaryFileTakesTheModeOfTheFileItReplacesOrThatOfAnyNewFile)
{
    const CUmask mask(022);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString target = folder.filePath(QStringLiteral("form.pdf"));

    CUnicodeString temporary = KV::TempFile::NewInDir(U(folder.path()), u"tmp", u"tmp");
    EXPECT_EQ(modeOf(temporary.ToQString()), 0600u);
    KV::TempFile::MakePermanent(temporary, U(target));
    EXPECT_EQ(modeOf(target), 0644u);

    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    temporary = KV::TempFile::NewInDir(U(folder.path()), u"tmp", u"tmp");
    writeFile(temporary.ToQString(), "second");
    KV::TempFile::MakePermanent(temporary, U(target));
    EXPECT_EQ(modeOf(target), 0640u);
    QFile written(target);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("second"));
}

// The commits of a temporary file (MakePermanent), of a rename, of the
// system's replacement and of a replacing file each flush the file before it
// takes the target's name and the folder after. The test runs itself under strace; the run under
// strace (told by VELMORA_COMMIT_PROBE) makes the commits in that folder.
TEST(DurableFiles, AFileIsFlushedBeforeItTakesItsNameAndTheFolderAfter)
{
    const QByteArray probe = qgetenv("VELMORA_COMMIT_PROBE");
    if (!probe.isEmpty()) {
        const QString folder = QFile::decodeName(probe);
        const CUnicodeString temporary = KV::TempFile::NewInDir(U(folder), u"tmp", u"tmp");
        writeFile(temporary.ToQString(), "made permanent");
        KV::TempFile::MakePermanent(temporary, U(folder + QStringLiteral("/permanent.pdf")));
        writeFile(folder + QStringLiteral("/renamed.part"), "renamed");
        KV::FileSystem::Rename(U(folder + QStringLiteral("/renamed.part")), U(folder + QStringLiteral("/renamed.vmf")));
        writeFile(folder + QStringLiteral("/replacement.part"), "replacement");
        KV::FileSystem::ReplaceFile(U(folder + QStringLiteral("/renamed.vmf")),
            U(folder + QStringLiteral("/replacement.part")), CUnicodeString());
        KV::CReplacingFile replacing;
        replacing.Create(U(folder), u"replaced.vmf");
        replacing.File().Write("replaced", 8);
        replacing.Commit(U(folder + QStringLiteral("/replaced.vmf")));
        return;
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = QFileInfo(scratch.path()).canonicalFilePath();
    const QString work = folder + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work));
    const QString trace = folder + QStringLiteral("/trace.txt");
    // LeakSanitizer stops the process with ptrace, which strace holds.
    const QString command =
        QStringLiteral("VELMORA_COMMIT_PROBE='%1' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                       "strace -f -qq -y -s 512 -e trace=fsync,fdatasync,rename,renameat,renameat2 -o '%2' "
                       "'%3' --gtest_filter=DurableFiles.AFileIsFlushedBeforeItTakesItsNameAndTheFolderAfter "
                       ">/dev/null 2>&1")
            .arg(work, trace, QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    ASSERT_EQ(std::system(command.toUtf8().constData()), 0) << command.toStdString();
    QFile traceFile(trace);
    ASSERT_TRUE(traceFile.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(traceFile.readAll()).split(u'\n', Qt::SkipEmptyParts);

    const struct {
        const char* from;
        const char* to;
    } commits[] = {
        {"/tmp", "/permanent.pdf"},
        {"/renamed.part", "/renamed.vmf"},
        {"/replacement.part", "/renamed.vmf"},
        // From the replacing file's own folder (its descriptor in the trace).
        {"/.VM", "/replaced.vmf"},
    };
    int searchFrom = 0;
    for (const auto& commit : commits) {
        SCOPED_TRACE(commit.to);
        const QString target = work + QString::fromUtf8(commit.to);
        const QString source = work + QString::fromUtf8(commit.from);
        int renameLine = -1;
        for (int i = searchFrom; i < lines.size() && renameLine < 0; ++i) {
            // A target by its path, or by its name in its folder's descriptor.
            const bool toTarget = lines[i].contains(u'"' + target + u'"') ||
                lines[i].contains(u'<' + work + QStringLiteral(">, \"") + QString::fromUtf8(commit.to + 1) + u'"');
            if (lines[i].contains(QStringLiteral("rename")) && toTarget &&
                (lines[i].contains(u'"' + source) || lines[i].contains(u'<' + source))) {
                renameLine = i;
            }
        }
        ASSERT_GE(renameLine, 0) << lines.join(u'\n').toStdString();
        bool fileFlushed = false;
        for (int i = searchFrom; i < renameLine; ++i) {
            fileFlushed = fileFlushed || (lines[i].contains(QStringLiteral("sync(")) && lines[i].contains(u'<' + source) &&
                                             lines[i].contains(QStringLiteral(") = 0")));
        }
        EXPECT_TRUE(fileFlushed) << lines.join(u'\n').toStdString();
        bool folderFlushed = false;
        for (int i = renameLine + 1; i < lines.size() && !folderFlushed; ++i) {
            folderFlushed = lines[i].contains(QStringLiteral("fsync(")) && lines[i].contains(u'<' + work + u'>');
        }
        EXPECT_TRUE(folderFlushed) << lines.join(u'\n').toStdString();
        searchFrom = renameLine + 1;
    }
}

// A library that writes only by name writes the temporary by WritePath().
// Someone who may write the target's folder renames the private folder away
// and puts a folder of their own at its name, with a link at the temporary's
// name to a file of the user's: the write still lands in the temporary, the
// link's target stays as it was, and the commit gives the target what was
// written.
TEST(DurableFiles, AWriteByNameReachesTheTemporaryWhenItsFolderIsRenamedAway)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = scratch.path();
    const QString victim = folder + QStringLiteral("/private.txt");
    writeFile(victim, "the user's own");

    KV::CReplacingFile replacing;
    replacing.Create(U(folder), u"page.png");
    const QStringList made = QDir(folder).entryList({QStringLiteral(".VM*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(made.size(), 1);
    const QString privateFolder = folder + u'/' + made.front();
    ASSERT_TRUE(QDir().rename(privateFolder, folder + QStringLiteral("/moved")));
    ASSERT_TRUE(QDir().mkdir(privateFolder));
    ASSERT_TRUE(QFile::link(victim, privateFolder + QStringLiteral("/page.png")));

    QFile byName(replacing.WritePath().ToQString());
    ASSERT_TRUE(byName.open(QIODevice::WriteOnly | QIODevice::Truncate)) << byName.errorString().toStdString();
    byName.write("picture");
    byName.close();

    QFile kept(victim);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the user's own"));
    const QString target = folder + QStringLiteral("/page-1.png");
    replacing.Commit(U(target));
    QFile committed(target);
    ASSERT_TRUE(committed.open(QIODevice::ReadOnly));
    EXPECT_EQ(committed.readAll(), QByteArray("picture"));
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

struct stat statOf(const QString& path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

void replaceWith(const QString& folder, const QString& name, const QString& target, const QByteArray& bytes)
{
    KV::CReplacingFile replacing;
    replacing.Create(U(folder), U(name));
    replacing.File().Write(bytes.constData(), static_cast<int>(bytes.size()));
    replacing.Commit(U(target));
}

QStringList privateFolders(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".VM*")}, QDir::Dirs | QDir::Hidden | QDir::System);
}

// Someone who may write the folder above the target's swaps the target's
// folder for a link to another folder while the file is written: the commit
// still goes into the folder opened at Create, and the other folder's file
// of the same name keeps its bytes.
TEST(DurableFiles, TheCommitGoesIntoTheFolderOpenedAtCreate)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString docs = scratch.filePath(QStringLiteral("docs"));
    const QString other = scratch.filePath(QStringLiteral("other"));
    ASSERT_TRUE(QDir().mkpath(docs));
    ASSERT_TRUE(QDir().mkpath(other));
    writeFile(docs + QStringLiteral("/form.vmf"), "old form");
    writeFile(other + QStringLiteral("/form.vmf"), "someone else's");

    KV::CReplacingFile replacing;
    replacing.Create(U(docs), u"form.vmf");
    replacing.File().Write("new form", 8);
    ASSERT_TRUE(QDir().rename(docs, scratch.filePath(QStringLiteral("moved"))));
    ASSERT_TRUE(QFile::link(other, docs));
    replacing.Commit(U(docs + QStringLiteral("/form.vmf")));

    EXPECT_EQ(readAll(other + QStringLiteral("/form.vmf")), QByteArray("someone else's"));
    EXPECT_EQ(readAll(scratch.filePath(QStringLiteral("moved/form.vmf"))), QByteArray("new form"));
    EXPECT_TRUE(privateFolders(other).isEmpty());
}

// A target reached through a link (a relative one, and a chain of two) is
// the file the link names: that file gets the new bytes, the link stays a
// link, and the private folder is made beside the real file.
TEST(DurableFiles, ASaveThroughALinkReplacesTheFileItNames)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString docs = scratch.filePath(QStringLiteral("docs"));
    const QString real = scratch.filePath(QStringLiteral("real"));
    ASSERT_TRUE(QDir().mkpath(docs));
    ASSERT_TRUE(QDir().mkpath(real));
    writeFile(real + QStringLiteral("/form.vmf"), "old form");
    ASSERT_EQ(::symlink("../real/form.vmf", QFile::encodeName(docs + QStringLiteral("/form.vmf")).constData()), 0);
    ASSERT_EQ(::symlink("form.vmf", QFile::encodeName(docs + QStringLiteral("/chain.vmf")).constData()), 0);

    for (const char* name : {"form.vmf", "chain.vmf"}) {
        SCOPED_TRACE(name);
        const QString link = docs + u'/' + QString::fromUtf8(name);
        KV::CReplacingFile replacing;
        replacing.Create(U(docs), U(QString::fromUtf8(name)));
        EXPECT_EQ(privateFolders(real).size(), 1);
        EXPECT_TRUE(privateFolders(docs).isEmpty());
        const QByteArray bytes = QByteArray("through ") + name;
        replacing.File().Write(bytes.constData(), static_cast<int>(bytes.size()));
        replacing.Commit(U(link));
        EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
        EXPECT_EQ(readAll(real + QStringLiteral("/form.vmf")), bytes);
    }
    EXPECT_TRUE(privateFolders(docs).isEmpty());
    EXPECT_TRUE(privateFolders(real).isEmpty());
}

// The new file keeps the target's group where this user may give it, and
// only the permission bits of its mode: never setuid or setgid.
TEST(DurableFiles, TheNewFileKeepsTheGroupAndOnlyThePermissionBits)
{
    gid_t other = 0;
    if (::geteuid() == 0) {
        other = ::getegid() + 4242;
    } else {
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        for (int i = 0; i < count && other == 0; ++i) {
            other = groups[i] != ::getegid() ? groups[i] : 0;
        }
        if (other == 0) {
            GTEST_SKIP() << "this user belongs to no second group";
        }
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString target = scratch.filePath(QStringLiteral("form.vmf"));
    const struct {
        mode_t mode;
        mode_t kept;
    } cases[] = {{0640, 0640}, {0664, 0664}, {06755, 0755}, {0600, 0600}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.mode);
        writeFile(target, "old");
        ASSERT_EQ(::chown(QFile::encodeName(target).constData(), static_cast<uid_t>(-1), other), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), row.mode), 0);
        replaceWith(scratch.path(), QStringLiteral("form.vmf"), target, "new");
        const struct stat info = statOf(target);
        EXPECT_EQ(info.st_gid, other);
        EXPECT_EQ(info.st_mode & 07777, row.kept);
        EXPECT_EQ(readAll(target), QByteArray("new"));
    }
}

// A target shared through an access list keeps the list, and with it the
// mask that the mode's group bits show.
TEST(DurableFiles, TheNewFileKeepsTheTargetsAccessList)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString target = scratch.filePath(QStringLiteral("form.vmf"));
    writeFile(target, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    // The system's encoding: a version, then tag, permissions and id per
    // entry, in the order of their tags: the owner, user 4321 (read and
    // write), the owning group (read), the mask (read and write), others.
    struct Entry {
        std::uint16_t tag;
        std::uint16_t permissions;
        std::uint32_t id;
    };
    const Entry entries[] = {
        {0x01, 6, 0xFFFFFFFFu}, {0x02, 6, 4321}, {0x04, 4, 0xFFFFFFFFu}, {0x10, 6, 0xFFFFFFFFu}, {0x20, 0, 0xFFFFFFFFu}};
    QByteArray list;
    const std::uint32_t version = 2;
    list.append(reinterpret_cast<const char*>(&version), 4);
    for (const Entry& entry : entries) {
        list.append(reinterpret_cast<const char*>(&entry.tag), 2);
        list.append(reinterpret_cast<const char*>(&entry.permissions), 2);
        list.append(reinterpret_cast<const char*>(&entry.id), 4);
    }
    const QByteArray name = QFile::encodeName(target);
    if (::setxattr(name.constData(), "system.posix_acl_access", list.constData(), static_cast<size_t>(list.size()), 0) != 0) {
        GTEST_SKIP() << "the file system of " << scratch.path().toStdString() << " has no access lists: "
                     << std::strerror(errno);
    }
    const mode_t shared = statOf(target).st_mode & 0777;

    replaceWith(scratch.path(), QStringLiteral("form.vmf"), target, "new");
    char kept[256];
    const ssize_t size = ::getxattr(name.constData(), "system.posix_acl_access", kept, sizeof kept);
    ASSERT_GT(size, 0) << std::strerror(errno);
    EXPECT_EQ(QByteArray(kept, static_cast<int>(size)), list);
    EXPECT_EQ(statOf(target).st_mode & 0777, shared);
    EXPECT_EQ(readAll(target), QByteArray("new"));
}

// A target with a second name keeps it: both names show the new bytes, and
// the file is the same one.
TEST(DurableFiles, AHardLinkedTargetKeepsItsOtherName)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString target = scratch.filePath(QStringLiteral("form.vmf"));
    const QString second = scratch.filePath(QStringLiteral("copy.vmf"));
    writeFile(target, "an old form, longer than the new");
    ASSERT_TRUE(::link(QFile::encodeName(target).constData(), QFile::encodeName(second).constData()) == 0);
    const struct stat before = statOf(target);

    replaceWith(scratch.path(), QStringLiteral("form.vmf"), target, "new form");
    EXPECT_EQ(readAll(target), QByteArray("new form"));
    EXPECT_EQ(readAll(second), QByteArray("new form"));
    EXPECT_EQ(statOf(target).st_ino, before.st_ino);
    EXPECT_EQ(statOf(target).st_nlink, 2u);
    EXPECT_TRUE(privateFolders(scratch.path()).isEmpty());
}

// A file this user may not write is refused before anything is made, with
// the read-only file's error: one without write permission, and (run as
// another user) one of another user's.
TEST(DurableFiles, AFileThisUserMayNotWriteIsRefused)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString target = scratch.filePath(QStringLiteral("form.pdf"));
    writeFile(target, "kept");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
    const auto refused = [&] {
        try {
            replaceWith(scratch.path(), QStringLiteral("form.pdf"), target, "new");
        } catch (const KV::CCheckException& error) {
            return std::string(error.Error().Identifier()) == "ERR_KF_READ_ONLY_FILE" && error.Param(0) == U(target);
        }
        return false;
    };
    EXPECT_TRUE(refused());
    EXPECT_EQ(readAll(target), QByteArray("kept"));
    EXPECT_TRUE(privateFolders(scratch.path()).isEmpty());

    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's file needs a second user";
    }
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.path()).constData(), 0777), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The user "nobody", who may add files to the folder but not write
        // the file.
        const bool asOther = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        ::_exit(asOther && refused() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readAll(target), QByteArray("kept"));
}

// Puts a folder of the user "nobody" at the private folder's name, the one
// made moved aside, as someone who may write the target's folder could
// between its making and its opening.
void swapPrivateFolderForOthers(int folder, const char* name)
{
    const std::string aside = std::string(name) + ".aside";
    if (::renameat(folder, name, folder, aside.c_str()) != 0 || ::mkdirat(folder, name, 0700) != 0 ||
        ::fchownat(folder, name, 65534, 65534, AT_SYMLINK_NOFOLLOW) != 0) {
        std::abort();
    }
}

// A private folder swapped for another user's before it is opened is
// refused: nothing is written through it and the target keeps its bytes.
TEST(DurableFiles, APrivateFolderSwappedForAnotherUsersIsRefused)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user's needs a second user";
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString target = scratch.filePath(QStringLiteral("form.vmf"));
    writeFile(target, "kept");
    KV::FileToolsDetail::SetAfterPrivateFolderMadeForTests(&swapPrivateFolderForOthers);
    int kind = -1;
    try {
        replaceWith(scratch.path(), QStringLiteral("form.vmf"), target, "new");
    } catch (const KV::CFileException& error) {
        kind = error.Kind();
    }
    KV::FileToolsDetail::SetAfterPrivateFolderMadeForTests(nullptr);
    EXPECT_EQ(kind, KV::FE_AccessDenied);
    EXPECT_EQ(readAll(target), QByteArray("kept"));
    // Whatever the swap left, nothing of this write stays in it.
    for (const QString& name : privateFolders(scratch.path())) {
        EXPECT_FALSE(QFileInfo::exists(scratch.path() + u'/' + name + QStringLiteral("/form.vmf"))) << name.toStdString();
    }
}

void makeOld(const QString& path)
{
    const std::time_t old = std::time(nullptr) - 2 * 24 * 60 * 60;
    const struct timespec times[2] = {{old, 0}, {old, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A process killed mid-write leaves its private folder with a full copy
// behind. A later replacing file in the same folder removes this user's
// marked private folders in which nothing changed for a day, and nothing
// else: not a fresh one, not one without the marker, not another user's,
// not a link to one, not one holding a folder.
TEST(DurableFiles, PrivateFoldersLeftByAKilledWriteGoAfterADay)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = scratch.path();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KV::CReplacingFile* left = new KV::CReplacingFile;
        left->Create(U(folder), u"form.vmf");
        left->File().Write("a full copy", 11);
        left->File().Close();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const QStringList left = privateFolders(folder);
    ASSERT_EQ(left.size(), 1);
    const QString killed = folder + u'/' + left.front();
    const QString marker = killed + QStringLiteral("/.velmora-private");
    ASSERT_TRUE(QFileInfo::exists(marker));

    // A fresh one stays: its write may still run.
    replaceWith(folder, QStringLiteral("form.vmf"), folder + QStringLiteral("/form.vmf"), "1");
    EXPECT_EQ(privateFolders(folder), QStringList{left.front()});

    const auto makeFolder = [&](const QString& name, bool marked) {
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(QDir().mkpath(path));
        writeFile(path + QStringLiteral("/page.png"), "data");
        if (marked) {
            writeFile(path + QStringLiteral("/.velmora-private"), "");
        }
        return path;
    };
    const QString unmarked = makeFolder(QStringLiteral(".VMnomark"), false);
    const QString holdingFolder = makeFolder(QStringLiteral(".VMinside"), true);
    ASSERT_TRUE(QDir().mkpath(holdingFolder + QStringLiteral("/sub")));
    const QString elsewhere = makeFolder(QStringLiteral("elsewhere"), true);
    ASSERT_TRUE(QFile::link(elsewhere, folder + QStringLiteral("/.VMlinked")));
    QString others;
    if (::geteuid() == 0) {
        others = makeFolder(QStringLiteral(".VMothers"), true);
        for (const QString& entry : {others + QStringLiteral("/page.png"), others + QStringLiteral("/.velmora-private"), others}) {
            ASSERT_EQ(::chown(QFile::encodeName(entry).constData(), 4242, 4242), 0);
        }
    }
    for (const QString& path : {killed + QStringLiteral("/form.vmf"), marker, killed, unmarked + QStringLiteral("/page.png"),
             unmarked, holdingFolder + QStringLiteral("/page.png"), holdingFolder + QStringLiteral("/.velmora-private"),
             holdingFolder + QStringLiteral("/sub"), holdingFolder, elsewhere + QStringLiteral("/page.png"),
             elsewhere + QStringLiteral("/.velmora-private"), elsewhere}) {
        makeOld(path);
    }
    if (!others.isEmpty()) {
        for (const QString& entry : {others + QStringLiteral("/page.png"), others + QStringLiteral("/.velmora-private"), others}) {
            makeOld(entry);
        }
    }

    replaceWith(folder, QStringLiteral("form.vmf"), folder + QStringLiteral("/form.vmf"), "2");
    QStringList expected{QStringLiteral(".VMinside"), QStringLiteral(".VMlinked"), QStringLiteral(".VMnomark")};
    if (!others.isEmpty()) {
        expected << QStringLiteral(".VMothers");
    }
    QStringList remaining = privateFolders(folder);
    remaining.sort();
    expected.sort();
    EXPECT_EQ(remaining, expected);
    EXPECT_EQ(readAll(elsewhere + QStringLiteral("/page.png")), QByteArray("data"));
    EXPECT_EQ(readAll(folder + QStringLiteral("/form.vmf")), QByteArray("2"));
}

} // namespace durablefilestest
