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
#include "morph/Morphology.h"

#include <gtest/gtest.h>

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

} // namespace
