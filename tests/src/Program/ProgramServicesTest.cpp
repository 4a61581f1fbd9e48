// The program's own start-up registrations: every service the running program
// relies on is there after the one function main.cpp calls, so a service the
// program forgets fails here even where the library's tests register doubles.
#include "ProgramFixture.h"

#include "DatabasePrinter/DatabaseReader.h"
#include "Dialogs/Properties/PropertyPages.h"
#include "Dialogs/ShellDialogs.h"
#include "Frame/DocumentServices.h"
#include "Frame/ShellDocument.h"
#include "Frame/VelmoraDoc.h"
#include "Import/PdfObjects.h"
#include "Program/ProgramServices.h"
#include "mail/Mail.h"
#include "morph/Morphology.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <string>

#include <sys/resource.h>

namespace {

class ProgramServicesTest : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureProgramServices(); }
};

TEST_F(ProgramServicesTest, TheShellFindsEveryServiceTheProgramOffers)
{
    EXPECT_NE(dynamic_cast<CShellDialogs*>(GetShellDialogs()), nullptr);
    EXPECT_NE(GetFormChecker(), nullptr);
    EXPECT_NE(GetStaticTextFitter(), nullptr);
    // Database printing chooses its sources through the program's dialogs.
    EXPECT_NE(GetDatabaseSourceChooser(), nullptr);
    ASSERT_TRUE(GetShellDocumentFactory());
    const std::unique_ptr<IShellDocument> document = GetShellDocumentFactory()();
    EXPECT_NE(dynamic_cast<CVelmoraDoc*>(document.get()), nullptr);
    // The properties pane shows the dialogs library's pages, not placeholders.
    EXPECT_NE(dynamic_cast<CPropertyPagesFactory*>(GetPropertiesPageFactory()), nullptr);
}

TEST_F(ProgramServicesTest, ThePdfImportMakesGraphicsStatesByName)
{
    // The page-content layer's classes are registered at start-up.
    EXPECT_TRUE(KV::CreateObject<Import::IPDEGraphicsState>(u"Import.PDEGraphicsState"));
}

// Dictionary references in patterns check words through the engine the
// program registers, whose word checks load with the first dictionary.
TEST_F(ProgramServicesTest, TheMorphologyEngineChecksWordsOfAnInstalledDictionary)
{
    const auto engine = KV::CreateObject<Morphology::IEngine>(u"Morphology.Engine");
    ASSERT_FALSE(engine.IsNull());
    const KV::CPtr<Morphology::IDictionary> dictionary = engine->OpenDictionary(u"/usr/share/hunspell/en_US.dic");
    ASSERT_FALSE(dictionary.IsNull());
    EXPECT_TRUE(dictionary->CheckWord(u"hello"));
    EXPECT_TRUE(dictionary->CheckWord(u"children's"));
    EXPECT_FALSE(dictionary->CheckWord(u"wrold"));
    EXPECT_TRUE(dictionary->GetAlphabet().Has(u'W')) << "the other case of the words' letters";
}

} // namespace

namespace {

// The start raises the soft limit of open files to the hard one.
TEST(ProgramStart, TheSoftLimitOfOpenFilesIsRaisedToTheHardLimit)
{
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max <= 64) {
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    }
    struct rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    RaiseOpenFileLimit();
    struct rlimit raised {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, saved.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

// The programs the editor starts get the soft limit it started with, not the
// raised one: the mail program, as the mail library starts it, and what goes
// through Qt's detached start (xdg-open for help and links, the
// system-information tool). Each writes its own soft limit into a file.
TEST(ProgramStart, TheProgramsTheEditorStartsGetTheSoftLimitItStartedWith)
{
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max <= 64) {
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    }
    struct rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    RaiseOpenFileLimit();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The shell command that writes a child's soft limit into the file, whole.
    const auto writingLimit = [&folder](const char* name) {
        const QString file = folder.filePath(QString::fromUtf8(name));
        return QStringLiteral("ulimit -Sn > '%1.part' && mv '%1.part' '%1'").arg(file);
    };
    const auto limitWritten = [&folder](const char* name) {
        QFile file(folder.filePath(QString::fromUtf8(name)));
        const QDeadlineTimer deadline(20000);
        while (!file.exists() && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toStdString() : std::string("(none)");
    };
    KV::CArray<KV::CUnicodeString> arguments;
    arguments.Add(u"-c");
    arguments.Add(KV::CUnicodeString::FromQString(writingLimit("mail")));
    EXPECT_TRUE(GetMailLauncher().StartDetached(u"/bin/sh", arguments));
    EXPECT_TRUE(QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), writingLimit("detached")}));
    EXPECT_EQ(limitWritten("mail"), "64");
    EXPECT_EQ(limitWritten("detached"), "64");
    struct rlimit own {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    EXPECT_EQ(own.rlim_cur, saved.rlim_max) << "the editor keeps its raised limit";
    // Children of the tests after this one start with the test program's limit.
    ::setrlimit(RLIMIT_NOFILE, &saved);
    RaiseOpenFileLimit();
}

} // namespace
