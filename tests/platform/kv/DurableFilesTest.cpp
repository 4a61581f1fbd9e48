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

#include <cstdlib>

#include <sys/stat.h>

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
            if (lines[i].contains(QStringLiteral("rename")) && lines[i].contains(u'"' + target + u'"') &&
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

} // namespace durablefilestest
