// Mail: sending through the desktop's mail program, and the errors the user sees.
#include "Shared/MapiMail.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using KV::CUnicodeString;

// Stands in for the desktop: it counts lookups and starts without running a program, and the tests
// set what it answers.
class CFakeLauncher : public IMailLauncher {
public:
    KV::CUnicodeString FindProgram() const override
    {
        ++lookups;
        return program;
    }
    bool StartDetached(const KV::CUnicodeString&, const KV::CArray<KV::CUnicodeString>& arguments) override
    {
        ++starts;
        // The number of arguments is kept, not their text, so the tests do not depend on the
        // wording of the command line.
        lastArgumentCount = arguments.Size();
        return startSucceeds;
    }

    CUnicodeString program = u"/usr/bin/xdg-email";
    bool startSucceeds = true;
    // Mutable because FindProgram is const and still has to count.
    mutable int lookups = 0;
    int starts = 0;
    int lastArgumentCount = 0;
};

// Runs the action and gives the identifier of the check it raises, or "none" when it returns
// normally. An exception of another type passes through and fails the test.
const char* checkErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const KV::CCheckException& error) {
        return error.Error().Identifier();
    }
    return "none";
}

// The launcher is in place before InitMapiMail and is taken away after ShutdownMapiMail, so the
// mail code does not keep a pointer to a member that dies with the fixture.
class MapiMail : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMailLauncher(&launcher);
        InitMapiMail();
        message.Subject = u"Form";
        message.NoteText = u"Please fill in.";
    }
    void TearDown() override
    {
        ShutdownMapiMail();
        SetMailLauncher(nullptr);
    }

    CFakeLauncher launcher;
    MapiMessage message;
};

TEST_F(MapiMail, AStartedMailProgramCountsAsSentAndEverySendLooksItUpAnew)
{
    EXPECT_TRUE(IsMapiAvailable());
    EXPECT_EQ(SendMailWithMapi(message), 0);
    EXPECT_EQ(SendMailWithMapi(message), 0);
    EXPECT_EQ(launcher.starts, 2);
    EXPECT_EQ(launcher.lastArgumentCount, 5);
    // One lookup by IsMapiAvailable and one by each of the two sends make 3; a remembered result
    // would give fewer.
    EXPECT_EQ(launcher.lookups, 3);
}

TEST_F(MapiMail, AMissingMailProgramCannotBeLoaded)
{
    // An empty path means that no program was found. The send then fails with the load error
    // before a start is tried.
    launcher.program.Empty();
    EXPECT_FALSE(IsMapiAvailable());
    EXPECT_STREQ(checkErrorOf([&] { SendMailWithMapi(message); }), "ERR_FAILED_MAPI_LOAD");
    EXPECT_EQ(launcher.starts, 0);
}

TEST_F(MapiMail, AFailedStartIsReported)
{
    // The program is found but does not start, which gives the send error rather than the load
    // error.
    launcher.startSucceeds = false;
    EXPECT_STREQ(checkErrorOf([&] { SendMailWithMapi(message); }), "ERR_FAILED_MAPI_SEND");
}

TEST_F(MapiMail, AMissingAttachmentFailsTheSend)
{
    // The file is checked before the launcher is called, so the count of starts stays 0.
    message.Files.Add(MapiFileDesc{u"/nonexistent/form.vmd"});
    EXPECT_STREQ(checkErrorOf([&] { SendMailWithMapi(message); }), "ERR_FAILED_MAPI_SEND");
    EXPECT_EQ(launcher.starts, 0);
}

} // namespace
