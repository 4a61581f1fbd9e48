// Handing a message to the mail program: its arguments and the launcher.
#include "mail/Mail.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <vector>

namespace {

using KV::CUnicodeString;

// Stands in for the program that would start the mail client, and records what it was asked to
// start. The fixture below installs it before each test and puts the system's launcher back
// afterwards, so MAPISendMail runs in full without opening a mail program. Tests then compare the
// recorded arguments, or the number of starts, with what the message should lead to. The last test
// uses the system launcher itself with a harmless command.
class CRecordingLauncher : public IMailLauncher {
public:
    KV::CUnicodeString FindProgram() const override { return u"/usr/bin/xdg-email"; }
    bool StartDetached(const KV::CUnicodeString& program, const KV::CArray<KV::CUnicodeString>& arguments) override
    {
        ++starts;
        startedProgram = program;
        // The list holds the latest start alone, while starts keeps counting.
        lastArguments.clear();
        for (const CUnicodeString& argument : arguments) {
            lastArguments.push_back(argument.ToUtf8());
        }
        // The attempt is recorded before the result is chosen, so a failed start counts too.
        return startSucceeds;
    }

    int starts = 0;
    bool startSucceeds = true;
    CUnicodeString startedProgram;
    std::vector<std::string> lastArguments;
};

class Mail : public ::testing::Test {
protected:
    void SetUp() override { SetMailLauncher(&launcher); }
    // The launcher is a member of the fixture, so it has to be uninstalled before the fixture is
    // destroyed.
    void TearDown() override { SetMailLauncher(nullptr); }

    // Creates an empty file and returns its full path. The file has to exist because a message
    // with a missing attachment is refused.
    CUnicodeString file(const char* name)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        return CUnicodeString::FromQString(path);
    }

    CRecordingLauncher launcher;
    QTemporaryDir dir;
};

// Every text goes over as one argument of its own, whatever it holds: no shell
// sees it.
TEST_F(Mail, TheMessageGoesOverAsSeparateArguments)
{
    MapiMessage message;
    message.Subject = u"Form \"Claims\"; rm -rf ~ $(id) `id`";
    message.NoteText = u"Line one\nLine two \u20ac & more";
    message.Files.Add(MapiFileDesc{file("claims form.vmd")});
    // A file named like an option. Its full path starts with a slash, so the mail program can't
    // take it for --body.
    message.Files.Add(MapiFileDesc{file("--body")});

    ASSERT_EQ(MAPISendMail(u"/usr/bin/xdg-email", message), SUCCESS_SUCCESS);
    EXPECT_EQ(launcher.startedProgram, CUnicodeString(u"/usr/bin/xdg-email"));
    const std::string folder = dir.path().toStdString();
    const std::vector<std::string> expected = {"--utf8", "--subject", "Form \"Claims\"; rm -rf ~ $(id) `id`", "--body",
        "Line one\nLine two \xE2\x82\xAC & more", "--attach", folder + "/claims form.vmd", "--attach", folder + "/--body"};
    EXPECT_EQ(launcher.lastArguments, expected);
}

TEST_F(Mail, EmptyPartsAreLeftOutAndAttachmentPathsMadeAbsolute)
{
    MapiMessage message;
    const CUnicodeString relative = u"relative-attachment.vmd";
    // Clears a leftover of an earlier run; the file lies in the current folder, not in the
    // temporary one.
    QFile::remove(relative.ToQString());
    {
        QFile out(relative.ToQString());
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    }
    message.Files.Add(MapiFileDesc{relative});
    ASSERT_EQ(MAPISendMail(u"/usr/bin/xdg-email", message), SUCCESS_SUCCESS);
    // Without subject and text their options are missing altogether, instead of being passed with
    // empty values.
    const std::vector<std::string> expected = {
        "--utf8", "--attach", QDir::current().absoluteFilePath(relative.ToQString()).toStdString()};
    EXPECT_EQ(launcher.lastArguments, expected);
    QFile::remove(relative.ToQString());
}

TEST_F(Mail, FailuresStartNothingOrReportTheFailedStart)
{
    MapiMessage message;
    message.Subject = u"s";
    message.Files.Add(MapiFileDesc{CUnicodeString::FromQString(dir.filePath(QStringLiteral("gone.vmd")))});
    EXPECT_EQ(MAPISendMail(u"/usr/bin/xdg-email", message), MAPI_E_ATTACHMENT_NOT_FOUND);
    // Attachments are checked before anything is started.
    EXPECT_EQ(launcher.starts, 0);

    // Removes the missing attachment, so the empty program name is the only reason left to fail.
    message.Files.DeleteAll();
    EXPECT_EQ(MAPISendMail(u"", message), MAPI_E_FAILURE);
    EXPECT_EQ(launcher.starts, 0);

    launcher.startSucceeds = false;
    EXPECT_EQ(MAPISendMail(u"/usr/bin/xdg-email", message), MAPI_E_FAILURE);
    // Same error code as for the empty program name, but here a start was tried.
    EXPECT_EQ(launcher.starts, 1);
}

// The system's own launcher starts programs detached and tells a missing one.
TEST(MailLauncher, TheSystemLauncherStartsProgramsWithoutAShell)
{
    IMailLauncher& system = GetMailLauncher();
    const QString marker = QDir::temp().filePath(QStringLiteral("velmora-mail-launcher-test"));
    // The marker must be gone first, or finding it later would prove nothing.
    QFile::remove(marker);
    KV::CArray<CUnicodeString> arguments;
    arguments.Add(CUnicodeString::FromQString(marker));
    EXPECT_TRUE(system.StartDetached(u"/usr/bin/touch", arguments));
    EXPECT_FALSE(system.StartDetached(u"/nonexistent/xdg-email", arguments));
    // A detached start returns without waiting for the program, so the test looks for the marker
    // up to 200 times, 10 ms apart: about two seconds at most.
    for (int i = 0; i < 200 && !QFile::exists(marker); ++i) {
        QThread::msleep(10);
    }
    EXPECT_TRUE(QFile::exists(marker));
    QFile::remove(marker);
}

} // namespace
