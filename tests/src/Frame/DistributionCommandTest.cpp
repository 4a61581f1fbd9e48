// The XML form description export (40139) and the form distribution (40434)
// from the main frame, with doubles of the dialogs and the progress dialog:
// what is refused before any dialog, the files written and read back by
// xmllint, qpdf and tiffinfo, the private working folder, and the mail
// hand-off through a recording "xdg-email" first on PATH.
#include "ShellEditingFixture.h"

#include "Export/Pdf/PDFExportSettings.h"
#include "DocumentModel/DocModelNode.h"
#include "Frame/DistributionCommands.h"
#include "Frame/DocumentServices.h"
#include "Frame/SettingsShell.h"
#include "Layout/XvmPictureSource.h"
#include "Shared/ProgressIndicator.h"
#include "image/ImageLibrary.h"
#include "kv/Errors.h"
#include "kv/File.h"
#include "kv/Setup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>
#include <ctime>
#include <functional>

#include <sys/time.h>
#include <unistd.h>

namespace distributiontest {

using KV::CUnicodeString;

// The data-model classes the form files name, for this test program (the
// PDF export tests beside it open forms too).
const CDocFieldClassesRegistration fieldClasses;

class CDialogsDouble : public CShellTestDialogs {
public:
    bool RunSaveDialog(bool, const CUnicodeString&, const CUnicodeString&, const CUnicodeString&, const CUnicodeString&,
        CUnicodeString& path, int& kind) override
    {
        calls.push_back("save");
        path = savePath;
        kind = 0;
        return !savePath.IsEmpty();
    }
    bool RunPublishWithWarnings() override { return true; }
    bool RunSaveXmlDialog(const CUnicodeString&, CUnicodeString& path) override
    {
        calls.push_back("xml");
        path = xmlPath;
        return !xmlPath.IsEmpty();
    }
    bool RunDistributionWizard(
        CPdfFormButtonSettings&, CPdfFormDistributionSettings& distribution, CUnicodeString& fileName) override
    {
        calls.push_back("wizard " + fileName.ToUtf8());
        if (wizardType < 0) {
            return false;
        }
        distribution.Type = wizardType;
        distribution.RemotePath = remotePath;
        distribution.LocalPath = localPath;
        return true;
    }

    CUnicodeString savePath;
    CUnicodeString xmlPath;
    int wizardType = -1;
    CUnicodeString remotePath;
    CUnicodeString localPath;
    std::vector<std::string> calls;
};

class CProgressDouble : public CShellTestProgress {
public:
    class CDialog : public CShellTestProgressDialog {
    public:
        explicit CDialog(CProgressDouble& owner) : owner(owner) {}
        void SetPosition(int) override { owner.Step(); }
        void SetText(const CUnicodeString& text) override
        {
            owner.events.push_back("text " + text.ToUtf8());
            owner.Step();
        }
        void NextHalfStage() override
        {
            owner.events.push_back("half");
            owner.Step();
        }

    private:
        CProgressDouble& owner;
    };

    std::unique_ptr<IProgressDialog> CreateProgressDialog(
        const CUnicodeString& caption, const CUnicodeString&, bool canCancel) override
    {
        events.push_back("dialog " + caption.ToUtf8() + (canCancel ? " cancel" : ""));
        return std::make_unique<CDialog>(*this);
    }

    void Step()
    {
        if (onStep) {
            onStep();
        }
    }

    std::vector<std::string> events;
    // What the event loop does while a real progress dialog shows.
    std::function<void()> onStep;
};

int runTool(const QString& program, const QStringList& arguments, QString* output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        return -1;
    }
    if (output != nullptr) {
        *output = QString::fromUtf8(process.readAll());
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool raisedError(const std::function<void()>& run, const char* identifier)
{
    try {
        run();
    } catch (const KV::CCheckException& error) {
        return KV::CCheckException::Tests(error, KV::CError(identifier));
    }
    return false;
}

class DistributionCommands : public ShellEditingFixture {
protected:
    void SetUp() override
    {
        ShellEditingFixture::SetUp();
        PrepareFormExports();
        dialogs.savePath = CUnicodeString::FromQString(Path("form.vmf"));
    }

    void AddField() { AddBlock(BT_EntryField, KV::CRect(200, 200, 1200, 300)); }
    void Publish() { ASSERT_TRUE(doc->Publish()); }
    // A copy of the form of every kind, opened, published and saved.
    void OpenPublishedEveryKind()
    {
        doc->CloseForm();
        const QString copy = Path("EveryKind.vmf");
        ASSERT_TRUE(QFile::copy(QStringLiteral(VELMORA_TEST_DATA "/FormFile/EveryKind.vmf"), copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        doc->OpenFormFile(false, CUnicodeString::FromQString(copy));
        ASSERT_TRUE(doc->IsFormOpen());
        dialogs.savePath = CUnicodeString::FromQString(copy);
        Publish();
    }
    bool Enabled(UINT id)
    {
        CShellTestCommandUI ui(id);
        frame->OnCmdMsg(id, WEX::CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.enabled;
    }

    CDialogsDouble dialogs;
    CProgressDouble progress;
};

TEST_F(DistributionCommands, TheXvmExportWantsAPublishedFormAndWritesAWellFormedFile)
{
    AddField();
    EXPECT_TRUE(Enabled(40139));
    EXPECT_TRUE(Enabled(40434));
    dialogs.xmlPath = CUnicodeString::FromQString(Path("out.xvm"));
    EXPECT_TRUE(raisedError([&] { frame->ExportXvm(); }, "ERR_VM_CAN_NOT_EXPORT_UNPUBLISHED_FORM_TO_XVM"));
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(progress.events.empty());

    Publish();
    dialogs.calls.clear();
    frame->ExportXvm();
    EXPECT_EQ(dialogs.calls, std::vector<std::string>{"xml"});
    // No cancel: the writer replaces its target only once it is complete.
    EXPECT_EQ(progress.events, std::vector<std::string>{"dialog Export to XML form description"});
    EXPECT_EQ(runTool(QStringLiteral("xmllint"), {QStringLiteral("--noout"), Path("out.xvm")}), 0);
}

// An export changes nothing in the form: a published, saved form of every
// kind (tables among them, whose occurrences the export refreshes) stays
// unmodified, so closing it asks nothing.
TEST_F(DistributionCommands, AnXvmExportLeavesAPublishedSavedFormUnmodified)
{
    ASSERT_NO_FATAL_FAILURE(OpenPublishedEveryKind());
    // A stored occurrence count that the export's refresh changes (and takes
    // back when done), saved as the form's own.
    CDocModelNode* field = doc->GetForm().GetDocumentModel()->GetChildren()->GetAt(0);
    const int stored = field->GetMinOccurs() + 7;
    field->SetMinOccurs(stored);
    ASSERT_TRUE(doc->Save());
    ASSERT_FALSE(doc->IsModified());
    dialogs.xmlPath = CUnicodeString::FromQString(Path("out.xvm"));
    // While the progress dialog shows, the frame's title reads the modified
    // mark, as the event loop's idle update does.
    bool changedWhileWriting = false;
    progress.onStep = [&] {
        doc->UpdateModified();
        changedWhileWriting = changedWhileWriting || doc->IsModified();
    };
    frame->ExportXvm();
    progress.onStep = nullptr;
    EXPECT_TRUE(changedWhileWriting) << "the fixture no longer shows the refresh";
    EXPECT_TRUE(QFileInfo(Path("out.xvm")).size() > 0);
    EXPECT_EQ(field->GetMinOccurs(), stored);
    EXPECT_FALSE(doc->GetForm().IsModified());
    EXPECT_FALSE(doc->IsModified());
}

// A form of every kind, published, exported with either picture format: the
// pictures decode, and the TIFF pages are small. (The EMF pages are the
// recorded drawing, not one bitmap of the page, but the picture blocks'
// bitmaps are recorded in full colour, so no size is promised there.)
TEST_F(DistributionCommands, XvmPagePicturesDecodeAndStaySmall)
{
    ASSERT_NO_FATAL_FAILURE(OpenPublishedEveryKind());
    const int pages = doc->GetForm().GetPageCount();
    const struct {
        const char16_t* format;
        const char* file;
        bool emf;
    } cases[] = {{u"Tiff", "tiff.xvm", false}, {u"Enhanced Metafile,(EMF)", "emf.xvm", true}};
    for (const auto& c : cases) {
        KV::CSetup<CUnicodeString>(u"Shell\\Options\\Export", u"XVMImageFormat", CUnicodeString()).Set(c.format);
        dialogs.xmlPath = CUnicodeString::FromQString(Path(c.file));
        frame->ExportXvm();
        const qint64 size = QFileInfo(Path(c.file)).size();
        EXPECT_GT(size, 0) << c.file;
        EXPECT_LE(size, 300 * 1024LL * pages) << c.file << " " << size << " bytes for " << pages << " pages";
        // The first page's picture, decoded from its hex text.
        QFile xvm(Path(c.file));
        ASSERT_TRUE(xvm.open(QIODevice::ReadOnly));
        const QByteArray text = xvm.readAll();
        const qsizetype open = text.indexOf("<Image");
        ASSERT_GE(open, 0) << c.file;
        const qsizetype start = text.indexOf('>', open) + 1;
        const qsizetype end = text.indexOf("</Image>", start);
        ASSERT_GT(end, start) << c.file;
        const QByteArray bytes = QByteArray::fromHex(text.mid(start, end - start).trimmed());
        ASSERT_GT(bytes.size(), 108) << c.file;
        if (c.emf) {
            EXPECT_EQ(bytes.mid(0, 4), QByteArray("\x01\0\0\0", 4));
            EXPECT_EQ(bytes.mid(40, 4), QByteArray(" EMF"));
        } else {
            QFile tiff(Path("page1.tif"));
            ASSERT_TRUE(tiff.open(QIODevice::WriteOnly));
            tiff.write(bytes);
            tiff.close();
            QString info;
            EXPECT_EQ(runTool(QStringLiteral("tiffinfo"), {Path("page1.tif")}, &info), 0) << info.toStdString();
            EXPECT_TRUE(info.contains(QStringLiteral("Image Width"))) << info.toStdString();
        }
    }
}

TEST_F(DistributionCommands, WhatIsRefusedOrDeclinedEndsBeforeTheWizard)
{
    // No field to fill in: refused before any question.
    AddBlock(BT_Frame, KV::CRect(100, 100, 600, 400));
    EXPECT_TRUE(raisedError([&] { frame->DistributeForm(); }, "ERR_VM_CANT_DISTRIBUTE_FORM_HAS_NO_EDITABLE_ELEMENTS"));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(dialogs.calls.empty());

    // No to publishing ends it silently.
    AddField();
    messages.answer = IDNO;
    EXPECT_NO_THROW(frame->DistributeForm());
    EXPECT_EQ(messages.shown.size(), 1U);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_FALSE(doc->GetForm().IsPublished());

    // Yes publishes, and the wizard is offered the form's name as a PDF.
    messages.answer = IDYES;
    frame->DistributeForm();
    EXPECT_TRUE(doc->GetForm().IsPublished());
    ASSERT_EQ(dialogs.calls.size(), 2U);
    EXPECT_EQ(dialogs.calls[0], "save");
    EXPECT_EQ(dialogs.calls[1], "wizard form.pdf");
    EXPECT_TRUE(progress.events.empty());
}

TEST_F(DistributionCommands, TheLocalRoadWritesThePdfIntoTheFolderItMakes)
{
    AddField();
    Publish();
    dialogs.wizardType = 2;
    dialogs.localPath = CUnicodeString::FromQString(Path("out/forms"));
    frame->DistributeForm();
    const QString pdf = Path("out/forms/form.pdf");
    ASSERT_TRUE(QFile::exists(pdf));
    QString output;
    EXPECT_EQ(runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf}, &output), 0) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("WARNING"))) << output.toStdString();
}

// The remote road over a working folder of its own: files someone planted in
// the temporary folder stay as they were, an address that cannot be split
// ends the road before anything is written, and an upload that fails leaves no
// working folder behind.
TEST_F(DistributionCommands, TheRemoteRoadLeavesTheTemporaryFolderAsItWas)
{
    AddField();
    Publish();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    ASSERT_TRUE(QFile::link(Path("elsewhere"), temp.path() + QStringLiteral("/tmpVM0")));
    {
        QFile planted(temp.path() + QStringLiteral("/form.pdf"));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write("not ours");
    }
    const QStringList before = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

    dialogs.wizardType = 1;
    dialogs.remotePath = u"";
    EXPECT_TRUE(raisedError([&] { frame->DistributeForm(); }, "ERR_VM_INTERNET_SPLIT_URL_FAILED"));
    EXPECT_TRUE(progress.events.empty());

    // Nobody listens on port 1: the PDF is written, the upload fails, and the
    // working folder goes with its file.
    dialogs.remotePath = u"http://127.0.0.1:1/forms";
    EXPECT_TRUE(raisedError([&] { frame->DistributeForm(); }, "ERR_VM_INTERNET_CONNECT_HTTP_FAILED"));
    EXPECT_EQ(progress.events,
        (std::vector<std::string>{"dialog Distributing the form cancel", "half",
            "text Uploading the PDF form to the web server...", "half"}));
    const QStringList after = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    EXPECT_EQ(after, before);
    QFile planted(temp.path() + QStringLiteral("/form.pdf"));
    ASSERT_TRUE(planted.open(QIODevice::ReadOnly));
    EXPECT_EQ(planted.readAll(), QByteArray("not ours"));
    EXPECT_TRUE(QFileInfo(temp.path() + QStringLiteral("/tmpVM0")).isSymLink());
    qputenv("TMPDIR", oldTemp);
}

// Sets the modification time of the path a number of days back.
void setDaysBack(const QString& path, int days)
{
    const time_t then = std::time(nullptr) - static_cast<time_t>(days) * 24 * 60 * 60;
    const struct timeval times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

// The folder and everything in it, as a folder left that many days ago.
void setTreeDaysBack(const QString& folder, int days)
{
    QDirIterator entries(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        setDaysBack(entries.next(), days);
    }
    setDaysBack(folder, days);
}

// The mail road hands the PDF to "xdg-email" and keeps it, since the mail
// program reads it later, even after this program has ended: only a folder
// whose folder and files are a day old goes; without the program the error
// is raised.
TEST_F(DistributionCommands, TheMailRoadAttachesThePdfAndKeepsItForADay)
{
    AddField();
    Publish();
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString log = bin.path() + QStringLiteral("/arguments.log");
    {
        QFile script(bin.path() + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The record appears whole (renamed into place), so that the test
        // never reads it while the arguments are still being written.
        script.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1.part'; done\nmv '%1.part' '%1'\n")
                         .arg(log)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ":" + oldPath);
    // A temporary folder of its own, so that only this test's folders are looked at.
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    dialogs.wizardType = 0;
    frame->DistributeForm();
    // The mail program runs detached: wait for its record.
    for (int i = 0; i < 600 && !QFile::exists(log); ++i) {
        QThread::msleep(100);
    }
    QFile record(log);
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QStringList arguments = QString::fromUtf8(record.readAll()).split(u'\n');
    const int attach = arguments.indexOf(QStringLiteral("--attach"));
    ASSERT_GE(attach, 0) << record.fileName().toStdString();
    const QString attached = arguments.value(attach + 1);
    EXPECT_TRUE(attached.endsWith(QStringLiteral("/form.pdf"))) << attached.toStdString();
    EXPECT_TRUE(QFile::exists(attached));
    RemoveStaleDistributionFolders();
    EXPECT_TRUE(QFile::exists(attached)) << "a fresh attachment stays";
    // The folder looks a day old, its file not yet: it stays.
    const QString mailFolder = QFileInfo(attached).path();
    setDaysBack(mailFolder, 2);
    RemoveStaleDistributionFolders();
    EXPECT_TRUE(QFile::exists(attached));
    setTreeDaysBack(mailFolder, 2);
    RemoveStaleDistributionFolders();
    EXPECT_FALSE(QFile::exists(attached));
    EXPECT_FALSE(QFileInfo::exists(mailFolder));

    qputenv("PATH", oldPath);
    qputenv("TMPDIR", oldTemp);
}

// The start-up clean-up removes only what the program made: a folder of the
// exact name with the program's marker, the user's own, reached without a
// link, in which nothing at any depth changed within the day. The
// temporary folder may be the home folder, where anything lies.
TEST(StaleDistributionFolders, OnlyTheProgramsOwnOldFolderGoes)
{
    QTemporaryDir temp;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(temp.isValid() && elsewhere.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    const auto programsFolder = [] {
        CUnicodeString folder;
        EXPECT_TRUE(FindDistributionTempFolder(u"form.pdf", folder));
        const QString path = folder.ToQString();
        QFile file(path + QStringLiteral("/form.pdf"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4\n");
        return path;
    };
    // A copy of the program's folder made by hand under another name: the
    // same content, the marker included.
    const auto lookAlike = [&](const QString& path, const QString& like) {
        EXPECT_TRUE(QDir().mkpath(path));
        for (const QString& name : QDir(like).entryList(QDir::Files | QDir::Hidden)) {
            EXPECT_TRUE(QFile::copy(like + u'/' + name, path + u'/' + name));
        }
        return path;
    };
    const QString old = programsFolder();
    const QString sameOld = programsFolder();
    const QString otherCase = lookAlike(temp.filePath(QStringLiteral("velmoradistributionMyNote")), sameOld);
    const QString noMarker = temp.filePath(QStringLiteral("VelmoraDistributionMyNote"));
    ASSERT_TRUE(QDir().mkpath(noMarker + QStringLiteral("/notes")));
    const QString editedToday = programsFolder();
    ASSERT_TRUE(QDir().mkpath(editedToday + QStringLiteral("/a/b")));
    const QString usersFolder = lookAlike(elsewhere.filePath(QStringLiteral("mine")), sameOld);
    const QString link = temp.filePath(QStringLiteral("VelmoraDistributionLink01"));
    ASSERT_TRUE(QFile::link(usersFolder, link));
    const QString othersFolder = lookAlike(temp.filePath(QStringLiteral("VelmoraDistributionOthers")), sameOld);
    const bool canGiveAway = ::geteuid() == 0;
    if (canGiveAway) {
        for (const QString& path : {othersFolder, othersFolder + QStringLiteral("/form.pdf"),
                 othersFolder + QStringLiteral("/.velmora-distribution")}) {
            ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0) << path.toStdString();
        }
    }
    const QString fresh = programsFolder();
    for (const QString& path : {old, otherCase, noMarker, editedToday, usersFolder, othersFolder}) {
        setTreeDaysBack(path, 2);
    }
    {
        QFile note(editedToday + QStringLiteral("/a/b/note.txt"));
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write("today");
    }
    setDaysBack(editedToday + QStringLiteral("/a"), 2);
    setDaysBack(editedToday + QStringLiteral("/a/b"), 2);

    RemoveStaleDistributionFolders();

    EXPECT_FALSE(QFileInfo::exists(old)) << "the program's own old folder goes";
    const struct {
        const char* what;
        QString path;
    } kept[] = {
        {"the program's old folder's twin, made by hand", otherCase},
        {"a folder of the name without the program's marker", noMarker + QStringLiteral("/notes")},
        {"a file edited today two levels down", editedToday + QStringLiteral("/a/b/note.txt")},
        {"a link to a user's folder", link},
        {"the folder the link names", usersFolder + QStringLiteral("/form.pdf")},
        {"another user's folder", canGiveAway ? othersFolder + QStringLiteral("/form.pdf") : QString()},
        {"a fresh folder", fresh + QStringLiteral("/form.pdf")},
    };
    for (const auto& k : kept) {
        SCOPED_TRACE(k.what);
        if (!k.path.isEmpty()) {
            EXPECT_TRUE(QFileInfo(k.path).exists() || QFileInfo(k.path).isSymLink()) << k.path.toStdString();
        }
    }
    qputenv("TMPDIR", oldTemp);
}

// Without a mail program, or with one that fails (xdg-email without a mail
// program set up exits with 3), the user is told where the PDF form is, and
// it stays there to be sent by hand.
TEST_F(DistributionCommands, AMailProgramMissingOrFailingNamesThePdfToSendByHand)
{
    AddField();
    Publish();
    dialogs.wizardType = 0;
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray oldTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toUtf8());
    const QByteArray oldPath = qgetenv("PATH");

    // A PATH lacking xdg-email.
    qputenv("PATH", QByteArray("/nonexistent"));
    QString kept;
    std::string text;
    try {
        frame->DistributeForm();
        ADD_FAILURE() << "no error";
    } catch (const KV::CCheckException& error) {
        EXPECT_TRUE(KV::CCheckException::Tests(error, KV::CError("ERR_VM_DISTRIBUTION_MAIL_NOT_HANDED_OVER")));
        kept = error.Param(1).ToQString();
        text = error.MessageText().ToUtf8();
        EXPECT_EQ(error.Param(2).ToUtf8(), "24") << "the hours the file stays";
    }
    EXPECT_TRUE(kept.endsWith(QStringLiteral("/form.pdf"))) << kept.toStdString();
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_NE(text.find(kept.toStdString()), std::string::npos) << text;
    EXPECT_NE(text.find(KV::MessageText("ERR_FAILED_MAPI_LOAD").ToUtf8()), std::string::npos) << text;
    // The file lies in a temporary folder, which a start a day later removes:
    // the message says so.
    EXPECT_EQ(text, KV::SubstParam(KV::MessageText("ERR_VM_DISTRIBUTION_MAIL_NOT_HANDED_OVER"),
                        KV::MessageText("ERR_FAILED_MAPI_LOAD"), CUnicodeString::FromQString(kept), u"24")
                        .ToUtf8());

    // An xdg-email that starts and fails.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    {
        QFile script(bin.path() + QStringLiteral("/xdg-email"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho 'xdg-email: no method available' >&2\nexit 3\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("PATH", bin.path().toUtf8() + ":/usr/bin:/bin");
    messages.shown.clear();
    EXPECT_NO_THROW(frame->DistributeForm());
    for (int i = 0; i < 300 && messages.shown.empty(); ++i) {
        ProcessEvents(100);
    }
    qputenv("PATH", oldPath);
    ASSERT_EQ(messages.shown.size(), 1U);
    const QString shown = messages.shown[0].ToQString();
    const QRegularExpression quoted(QStringLiteral("\"([^\"]*/form\\.pdf)\""));
    const QRegularExpressionMatch match = quoted.match(shown);
    ASSERT_TRUE(match.hasMatch()) << shown.toStdString();
    EXPECT_TRUE(QFile::exists(match.captured(1))) << shown.toStdString();
    EXPECT_GE(KV::MessageText("MSG_VM_DISTRIBUTION_MAIL_PROGRAM_FAILED").Find(u"%3"), 0) << "the hours are told";
    EXPECT_EQ(shown, KV::SubstParam(KV::MessageText("MSG_VM_DISTRIBUTION_MAIL_PROGRAM_FAILED"), u"3",
                         CUnicodeString::FromQString(match.captured(1)), u"24")
                         .ToQString());
    qputenv("TMPDIR", oldTemp);
}

TEST_F(DistributionCommands, AMissingFileIsNotMailed)
{
    EXPECT_TRUE(raisedError([&] { SendFormByMail(CUnicodeString::FromQString(Path("gone.pdf"))); },
        "ERR_FAILED_MAPI_SEND"));
    EXPECT_EQ(JoinUrlPath(u"http://host/forms", u"a.pdf"), CUnicodeString(u"http://host/forms/a.pdf"));
    EXPECT_EQ(JoinUrlPath(u"", u"a.pdf"), CUnicodeString(u"a.pdf"));
    EXPECT_EQ(JoinUrlPath(u"ftp://host/", u""), CUnicodeString(u"ftp://host/"));
}

} // namespace distributiontest
