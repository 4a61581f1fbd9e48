// The exports (PDF, XML form description, InfoPath template, page images)
// write each file under a temporary name and put it in its target's place
// once complete. In a folder others may write, the temporary's name can be
// given to a link to a private file of the user's at the last moment before
// that, when the file is flushed: the export is then refused, the private
// file keeps its content and mode, and the targets stay as they were.
// Exports refuse a read-only target as the form save does; a full disk is
// reported by the target's name; a file per page holds its files only while
// it is written.
#include "ShellEditingFixture.h"

#include "../../support/SyncHook.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "Frame/DocumentServices.h"
#include "Frame/SettingsShell.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace exporttemporariestest {

using KV::CUnicodeString;

class CExportDialogs : public CShellTestDialogs {
public:
    // Publishing saves the form first.
    bool RunSaveDialog(bool, const CUnicodeString&, const CUnicodeString&, const CUnicodeString&, const CUnicodeString&,
        CUnicodeString& path, int& kind) override
    {
        path = savePath;
        kind = 0;
        return !savePath.IsEmpty();
    }
    bool RunSaveXmlDialog(const CUnicodeString&, CUnicodeString& path) override
    {
        path = answer;
        return !answer.IsEmpty();
    }
    bool RunFolderDialog(HWND, const CUnicodeString&, const CUnicodeString&, CUnicodeString& path) override
    {
        path = answer;
        return !answer.IsEmpty();
    }
    bool RunPublishWithWarnings() override { return true; }

    CUnicodeString answer;
    CUnicodeString savePath;
};

class ExportTemporaries : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        ShellEditingFixture::SetUp();
        PrepareFormExports();
        Image::RegisterImageLibrary();
        AddBlock(BT_EntryField, KV::CRect(200, 200, 1200, 300));
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("out")));
        writeFile(Private(), "private");
        ASSERT_EQ(::chmod(QFile::encodeName(Private()).constData(), 0600), 0);
    }
    void TearDown() override
    {
        synchook::SetBeforeFsync(nullptr);
        ShellEditingFixture::TearDown();
    }

    QString Out(const QString& name = QString()) const { return Path("out") + (name.isEmpty() ? QString() : u'/' + name); }
    QString Private() const { return Path("private.txt"); }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Runs the export with the first file it flushes under the output folder
    // swapped for a link to the private file; the targets were written
    // "old" before.
    void ExpectRefusedAndUntouched(const QStringList& targets, const std::function<void()>& exportFiles)
    {
        for (const QString& target : targets) {
            QDir().mkpath(QFileInfo(target).absolutePath());
            writeFile(target, "old");
        }
        QString swapped;
        synchook::SetBeforeFsync([&](const QString& path) {
            if (swapped.isEmpty() && path.startsWith(Out()) && !targets.contains(path) && QFileInfo(path).isFile()) {
                swapped = path;
                const QString link = Path("link");
                QFile::link(Private(), link);
                std::rename(QFile::encodeName(link).constData(), QFile::encodeName(path).constData());
            }
        });
        EXPECT_THROW(exportFiles(), KV::CException) << "the export is refused";
        synchook::SetBeforeFsync(nullptr);
        EXPECT_FALSE(swapped.isEmpty()) << "the export flushes its files";

        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(Private()).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        QFile kept(Private());
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("private"));
        for (const QString& target : targets) {
            SCOPED_TRACE(target.toStdString());
            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &info), 0);
            EXPECT_TRUE(S_ISREG(info.st_mode)) << "no link in the target's place";
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("old"));
        }
    }

    CExportDialogs dialogs;
    CShellTestProgress progress;
};

TEST_F(ExportTemporaries, APdfExportIsRefused)
{
    const QString target = Out(QStringLiteral("form.pdf"));
    ExpectRefusedAndUntouched({target}, [&] {
        View()->ExportPagesAsPdf(CUnicodeString::FromQString(target), 100, nullptr, GetShellSettings()->PdfExport, nullptr);
    });
}

TEST_F(ExportTemporaries, AnXvmExportIsRefused)
{
    dialogs.savePath = CUnicodeString::FromQString(Path("form.vmf"));
    ASSERT_TRUE(doc->Publish());
    const QString target = Out(QStringLiteral("form.xvm"));
    dialogs.answer = CUnicodeString::FromQString(target);
    ExpectRefusedAndUntouched({target}, [&] { frame->ExportXvm(); });
}

TEST_F(ExportTemporaries, AnInfoPathExportIsRefused)
{
    dialogs.answer = CUnicodeString::FromQString(Out());
    const QString templateFolder = Out(doc->GetDefaultFileName().ToQString());
    QStringList targets;
    for (const char* name : {"view.xsl", "manifest.xsf", "myschema.xsd", "template.xml", "sampledata.xml"}) {
        targets.append(templateFolder + u'/' + QString::fromLatin1(name));
    }
    ExpectRefusedAndUntouched(targets, [&] { frame->ExportInfoPath(); });
}

TEST_F(ExportTemporaries, APageImageExportIsRefused)
{
    GetShellSettings()->ImageFiles.SetSaveFormat(0, 18);
    const QString target = Out(QStringLiteral("form.tif"));
    CVelmoraView::CExportRequest request;
    request.fileName = CUnicodeString::FromQString(target);
    request.resolution = 50;
    ExpectRefusedAndUntouched({target}, [&] { View()->ExportPages(request); });
}

// A read-only target is refused by every export road with the form save's
// message, and keeps its bytes.
TEST_F(ExportTemporaries, AnExportRefusesAReadOnlyTargetAsTheSaveDoes)
{
    dialogs.savePath = CUnicodeString::FromQString(Path("form.vmf"));
    ASSERT_TRUE(doc->Publish());
    GetShellSettings()->ImageFiles.SetSaveFormat(0, 18);
    const struct {
        const char* name;
        std::function<void(const QString&)> run;
    } roads[] = {
        {"form.pdf",
            [&](const QString& target) {
                View()->ExportPagesAsPdf(
                    CUnicodeString::FromQString(target), 100, nullptr, GetShellSettings()->PdfExport, nullptr);
            }},
        {"form.tif",
            [&](const QString& target) {
                CVelmoraView::CExportRequest request;
                request.fileName = CUnicodeString::FromQString(target);
                request.resolution = 50;
                View()->ExportPages(request);
            }},
        {"form.xvm",
            [&](const QString& target) {
                dialogs.answer = CUnicodeString::FromQString(target);
                frame->ExportXvm();
            }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        const QString target = Out(QString::fromLatin1(road.name));
        writeFile(target, "old");
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
        const CUnicodeString saveMessage =
            KV::SubstParam(KV::MessageText("ERR_KF_READ_ONLY_FILE"), CUnicodeString::FromQString(target));
        try {
            road.run(target);
            ADD_FAILURE() << "the export is refused";
        } catch (const KV::CException& error) {
            EXPECT_EQ(error.MessageText(), saveMessage) << error.MessageText().ToUtf8();
        }
        QFile kept(target);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("old"));
    }
    EXPECT_TRUE(QDir(Out()).entryList({QStringLiteral(".VM*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

// A disk that fills during a PDF export: the message names the target and
// the reason, not the temporary file, and nothing is left behind. (A small
// file system of its own, where one can be mounted.)
TEST_F(ExportTemporaries, AFullDiskDuringAPdfExportNamesTheTargetAndTheReason)
{
    const QString full = Path("full");
    ASSERT_TRUE(QDir().mkpath(full));
    if (::mount("tmpfs", QFile::encodeName(full).constData(), "tmpfs", 0, "size=8k") != 0) {
        GTEST_SKIP() << "no small file system can be mounted here: " << std::strerror(errno);
    }
    struct CUnmount {
        QByteArray path;
        ~CUnmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{QFile::encodeName(full)};
    // Filled up but for nothing: the export's folder and marker need no
    // room, its bytes do.
    {
        QFile filler(full + QStringLiteral("/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
    }
    const QString target = full + QStringLiteral("/form.pdf");
    try {
        View()->ExportPagesAsPdf(CUnicodeString::FromQString(target), 100, nullptr, GetShellSettings()->PdfExport, nullptr);
        ADD_FAILURE() << "the export fails";
    } catch (const KV::CFileException& error) {
        EXPECT_EQ(error.FileName(), CUnicodeString::FromQString(target));
        EXPECT_EQ(error.Kind(), KV::FE_DiskFull);
    }
    EXPECT_EQ(QDir(full).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("filler")});
}

// A file per page of many pages under a low limit of open files (here 150
// pages under 256, as 600 pages under the usual 1,024): every page is
// written, and no private folder is left.
TEST_F(ExportTemporaries, AnImageExportOfManyPagesFitsALowLimitOfOpenFiles)
{
    constexpr int pages = 150;
    doc->AddPages(pages - 1);
    ASSERT_EQ(doc->GetForm().GetPageCount(), pages);
    GetShellSettings()->ImageFiles.SetSaveFormat(0, 18);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    struct rlimit low = saved;
    low.rlim_cur = std::min<rlim_t>(256, saved.rlim_max);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    struct CRestoreLimit {
        struct rlimit limit;
        ~CRestoreLimit() { ::setrlimit(RLIMIT_NOFILE, &limit); }
    } restoreLimit{saved};
    CVelmoraView::CExportRequest request;
    request.fileName = CUnicodeString::FromQString(Out(QStringLiteral("form.tif")));
    request.resolution = 10;
    View()->ExportPages(request);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    const QStringList written = QDir(Out()).entryList({QStringLiteral("form_page*.tif")}, QDir::Files);
    EXPECT_EQ(written.size(), pages);
    EXPECT_TRUE(QFileInfo(Out(QStringLiteral("form_page%1.tif").arg(pages))).size() > 0);
    EXPECT_TRUE(QDir(Out()).entryList({QStringLiteral(".VM*")}, QDir::Dirs | QDir::Hidden).isEmpty());
}

} // namespace exporttemporariestest
