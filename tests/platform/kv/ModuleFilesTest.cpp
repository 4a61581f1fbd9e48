// Where a test program may load the program's modules from besides its own
// folder: the place the build made them, only when it and every folder above
// it are the user's or root's and others cannot write them (a shared folder
// only with its sticky bit). Here, beside the foundation's tests: the rule is
// a header of its own that the window, PDF and word-check layers share.
#include "pdflib/ModuleFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace modulefilestest {

TEST(ModuleFiles, TheBuildTreeServesATestProgramOnlyFromFoldersOthersCannotWrite)
{
    ASSERT_NE(PdfLib::VelmoraBuildTreeModulePath, nullptr) << "a test program carries the mark";
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString root = temp.path();
    ASSERT_EQ(::chmod(QFile::encodeName(root).constData(), 0700), 0);
    const auto make = [&](const QString& folder, mode_t folderMode, mode_t fileMode) {
        const QString path = root + u'/' + folder;
        EXPECT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
        const QString file = path + QStringLiteral("/module.so");
        QFile(file).open(QIODevice::WriteOnly);
        EXPECT_EQ(::chmod(QFile::encodeName(file).constData(), fileMode), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), folderMode), 0);
        return QFile::encodeName(file);
    };
    const QByteArray own = make(QStringLiteral("own"), 0755, 0755);
    const QByteArray openFolder = make(QStringLiteral("open"), 0777, 0755);
    const QByteArray stickyFolder = make(QStringLiteral("sticky"), 01777, 0755);
    const QByteArray openFile = make(QStringLiteral("openfile"), 0755, 0777);
    const QByteArray others = make(QStringLiteral("others"), 0755, 0755);
    const QByteArray othersFolder = make(QStringLiteral("othersfolder"), 0755, 0755);
    const bool canGiveAway = ::geteuid() == 0;
    if (canGiveAway) {
        ASSERT_EQ(::chown(others.constData(), 65534, 65534), 0);
        ASSERT_EQ(::chown(QFile::encodeName(root + QStringLiteral("/othersfolder")).constData(), 65534, 65534), 0);
    }
    const QByteArray link = QFile::encodeName(root + QStringLiteral("/link.so"));
    ASSERT_EQ(::symlink(own.constData(), link.constData()), 0);

    const struct {
        const char* what;
        QByteArray path;
        bool trusted;
    } cases[] = {
        {"the user's own folders", own, true},
        {"a folder anyone may write", openFolder, false},
        {"a folder anyone may write, with its sticky bit", stickyFolder, true},
        {"a file anyone may write", openFile, false},
        {"another user's file", canGiveAway ? others : QByteArray(), false},
        {"another user's folder", canGiveAway ? othersFolder : QByteArray(), false},
        {"a link", link, false},
        {"a relative path", QByteArray("own/module.so"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.path.isEmpty()) {
            EXPECT_EQ(PdfLib::BuildTreeModuleTrusted(c.path.constData()), c.trusted) << c.path.constData();
        }
    }
}

// The program loads its modules from its own folder alone: started where the
// module is missing, it names the module and the one file it tried, and loads
// nothing from where the build made it.
TEST(ModuleFiles, AProgramWhoseFolderLacksTheModuleNamesItAndLoadsNothingFromElsewhere)
{
    QProcess probe;
    probe.start(QStringLiteral(VELMORA_MODULE_PROBE), {});
    ASSERT_TRUE(probe.waitForFinished(60000));
    EXPECT_EQ(probe.exitCode(), 3) << "the module was loaded from elsewhere";
    const QString shown = QString::fromLocal8Bit(probe.readAllStandardError());
    EXPECT_TRUE(shown.contains(QStringLiteral("velmora_pdflib.so"))) << shown.toStdString();
    const QString programFolder = QFileInfo(QStringLiteral(VELMORA_MODULE_PROBE)).absolutePath();
    EXPECT_TRUE(shown.contains(programFolder + QStringLiteral("/velmora_pdflib.so"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral(VELMORA_PDFLIB_BUILT_FOR_TEST))) << shown.toStdString();
}

} // namespace modulefilestest
