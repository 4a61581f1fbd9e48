// The exports (PDF, XML form description, InfoPath template, page images)
// write each file under a temporary name and put it in its target's place
// once complete. In a folder others may write, the temporary's name can be
// given to a link to a private file of the user's at the last moment before
// that, when the file is flushed: the export is then refused, the private
// file keeps its content and mode, and the targets stay as they were.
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

#include <cstdio>
#include <functional>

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

} // namespace exporttemporariestest
