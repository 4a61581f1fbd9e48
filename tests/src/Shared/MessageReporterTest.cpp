// The message reporter: texts reach the registered reporter with their
// placeholders filled, and without one nothing blocks.
#include "Shared/MessageReporter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Writes both kinds of call into one list of lines, so a test can check the kind, the order and
// the text together.
class CRecordingReporter : public IMessageReporter {
public:
    int ShowMessageBox(const KV::CUnicodeString& text, unsigned flags) override
    {
        shown.push_back("box " + std::to_string(flags) + ": " + text.ToUtf8());
        // An answer unlike the 1 given without a reporter, so the test sees that the reporter's
        // own result is handed back.
        return 7;
    }
    void ShowWarning(const KV::CUnicodeString& text) override { shown.push_back("warning: " + text.ToUtf8()); }

    std::vector<std::string> shown;
};

TEST(MessageReporter, MessagesAndWarningsGoToTheRegisteredReporter)
{
    CRecordingReporter reporter;
    RegisterMessageReporter(&reporter);
    EXPECT_EQ(GetMessageReporter(), &reporter);
    const KV::CMessage badArchive("ERR_BAD_ARCHIVE");
    EXPECT_EQ(ReportMessageBox(badArchive, 0x34, u"form.vmd"), 7);
    try {
        // The file name travels inside the exception, and the warning fills it into the text when
        // it is caught.
        KV::GenerateCheck(KV::CError("ERR_BAD_ARCHIVE"), u"other.vmd");
    } catch (const std::exception& error) {
        ReportWarning(error);
    }
    ReportWarning(std::runtime_error("plain"));
    // The reporter is a local object, so it is taken off before it goes out of scope; the next
    // test also expects none.
    RegisterMessageReporter(nullptr);

    const std::string text = KV::SubstParam(badArchive.UnicodeStr(), u"form.vmd").ToUtf8();
    ASSERT_EQ(reporter.shown.size(), 3u);
    // The flags arrive unchanged: 0x34 is 52 in decimal.
    EXPECT_EQ(reporter.shown[0], "box 52: " + text);
    EXPECT_EQ(reporter.shown[1], "warning: " + KV::SubstParam(badArchive.UnicodeStr(), u"other.vmd").ToUtf8());
    EXPECT_EQ(reporter.shown[2], "warning: plain");
    EXPECT_NE(text.find("form.vmd"), std::string::npos);
}

TEST(MessageReporter, WithoutAReporterMessageBoxesAnswerOkAtOnce)
{
    // Guards the precondition, since a reporter left behind by another test would make the results
    // below meaningless.
    ASSERT_EQ(GetMessageReporter(), nullptr);
    // The answer 1 is the value of IDOK.
    EXPECT_EQ(ReportMessageBox(KV::CMessage("ERR_BAD_ARCHIVE"), 0), 1);
    ReportWarning(std::runtime_error("logged"));
}

} // namespace
