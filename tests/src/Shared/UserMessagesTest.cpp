// The reporter of user messages: message boxes reach the registered reporter
// with their placeholders filled, a reporter without message boxes shows them
// as warnings, and without a reporter nothing blocks.
#include "Shared/UserMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CWarningsOnly : public IUserMessages {
public:
    void ShowWarning(const KV::CUnicodeString& text) override { shown.push_back("warning: " + text.ToUtf8()); }
    std::vector<std::string> shown;
};

class CWithBoxes : public CWarningsOnly {
public:
    int ShowMessageBox(const KV::CUnicodeString& text, unsigned flags) override
    {
        shown.push_back("box " + std::to_string(flags) + ": " + text.ToUtf8());
        return 7;
    }
};

const KV::CMessage BadArchive("ERR_BAD_ARCHIVE");

TEST(UserMessages, MessageBoxesReachTheReporterWithTheirPlaceholdersFilled)
{
    const std::string text = KV::SubstParam(BadArchive.UnicodeStr(), u"form.vmd").ToUtf8();
    CWithBoxes boxes;
    RegisterUserMessages(&boxes);
    EXPECT_EQ(ShowMessageBox(BadArchive, 0x34, u"form.vmd"), 7);
    CWarningsOnly warnings;
    RegisterUserMessages(&warnings);
    EXPECT_EQ(ShowMessageBox(BadArchive, 0, u"form.vmd"), 1);
    RegisterUserMessages(nullptr);

    EXPECT_EQ(boxes.shown, std::vector<std::string>{"box 52: " + text});
    EXPECT_EQ(warnings.shown, std::vector<std::string>{"warning: " + text});
    EXPECT_NE(text.find("form.vmd"), std::string::npos);
}

TEST(UserMessages, WithoutAReporterMessageBoxesAnswerOkAtOnce)
{
    EXPECT_EQ(ShowMessageBox(BadArchive, 0), 1);
}

} // namespace
