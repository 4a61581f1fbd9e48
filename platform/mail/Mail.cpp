/*
 * Turns a message into a command line, starts the mail program with it and reports a later
 * failure. MAPISendMail checks the attachments, builds the arguments and passes them to the
 * launcher in use. The system launcher forks, learns through a pipe whether the exec worked, and
 * leaves the running child to a timer on the event loop. When that child ends badly, the
 * attachment paths are recovered from the same argument list and given to the handler. The handler
 * and the installed launcher are process-wide state.
 */
#include "Mail.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TMailProgramFailureHandler& failureHandler()
{
    static TMailProgramFailureHandler handler;
    return handler;
}

// How often a started mail program is looked at.
constexpr int WatchIntervalMs = 200;

// Looks at the started program from the event loop until it ends, then reports
// a failed end, so that a desktop without a mail program set up (xdg-email
// failing) says so.
void watchProgram(pid_t pid, const KV::CArray<KV::CUnicodeString>& arguments)
{
    // The timer needs an application object and its event loop; without one the program's end goes
    // unreported.
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    auto* timer = new QTimer(application);
    timer->setInterval(WatchIntervalMs);
    // The arguments are captured by value, since the caller's list may be gone when the timer
    // fires. The timer is also the context object, so the connection ends with it.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, pid, arguments] {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        // 0 means the child is still running, and an interrupted call is simply tried again at the
        // next tick.
        if (ended == 0 || (ended < 0 && errno == EINTR)) {
            return;
        }
        timer->stop();
        timer->deleteLater();
        if (ended == pid) {
            // An end by signal is reported as shells do it: signal 9 gives 128 + 9 = 137.
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            if (code != 0) {
                ReportMailProgramFailure(arguments, code);
            }
        }
    });
    timer->start();
}

class CSystemMailLauncher : public IMailLauncher {
public:
    KV::CUnicodeString FindProgram() const override
    {
        return KV::CUnicodeString::FromQString(QStandardPaths::findExecutable(QStringLiteral("xdg-email")));
    }

    // Started in a session of its own (it outlives this program, as a
    // detached start does), with an argument list and no shell. A program
    // that cannot be run at all is told here through a pipe closed by a
    // successful exec.
    bool StartDetached(const KV::CUnicodeString& program, const KV::CArray<KV::CUnicodeString>& arguments) override
    {
        std::vector<std::string> texts;
        texts.push_back(QFile::encodeName(program.ToQString()).toStdString());
        for (const KV::CUnicodeString& argument : arguments) {
            texts.push_back(argument.ToUtf8());
        }
        // The pointers are taken only once texts is complete, because a growing vector moves its
        // strings. Both vectors are built before the fork, as allocating memory in the child is
        // not safe there.
        std::vector<char*> argv;
        for (std::string& text : texts) {
            argv.push_back(text.data());
        }
        argv.push_back(nullptr);
        int execFailure[2];
        // Close-on-exec makes a successful exec close the child's write end, so the parent reads
        // end of file (0 bytes). A failed exec sends its errno instead.
        if (::pipe2(execFailure, O_CLOEXEC) != 0) {
            return false;
        }
        const pid_t pid = ::fork();
        if (pid < 0) {
            ::close(execFailure[0]);
            ::close(execFailure[1]);
            return false;
        }
        if (pid == 0) {
            // Only calls that are safe between fork and exec.
            ::close(execFailure[0]);
            ::setsid();
            ::execv(argv[0], argv.data());
            // Saved at once, before another call can change errno.
            const int error = errno;
            (void)!::write(execFailure[1], &error, sizeof error);
            ::_exit(127);
        }
        ::close(execFailure[1]);
        int error = 0;
        ssize_t got = 0;
        // Blocks until the child has either run the program or failed to; the parent's own write
        // end must be closed by now, or end of file would never come.
        do {
            got = ::read(execFailure[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        ::close(execFailure[0]);
        if (got > 0) {
            int status = 0;
            // The child exits right after its write, so this wait is short and leaves no zombie.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        watchProgram(pid, arguments);
        return true;
    }
};

CSystemMailLauncher systemLauncher;
IMailLauncher* installedLauncher = nullptr;

} // namespace

void SetMailProgramFailureHandler(TMailProgramFailureHandler handler)
{
    failureHandler() = std::move(handler);
}

void ReportMailProgramFailure(const KV::CArray<KV::CUnicodeString>& arguments, int exitCode)
{
    // Calling an empty std::function would throw.
    if (!failureHandler()) {
        return;
    }
    KV::CArray<KV::CUnicodeString> attachments;
    // Stops one short of the end, as each match reads the following element: "--utf8", "--attach",
    // "/a.pdf" gives "/a.pdf".
    for (int i = 0; i + 1 < arguments.Size(); ++i) {
        if (arguments[i] == KV::CUnicodeString(u"--attach")) {
            attachments.Add(arguments[i + 1]);
        }
    }
    failureHandler()(attachments, exitCode);
}

IMailLauncher& GetMailLauncher()
{
    return installedLauncher != nullptr ? *installedLauncher : systemLauncher;
}

void SetMailLauncher(IMailLauncher* launcher)
{
    installedLauncher = launcher;
}

KV::CArray<KV::CUnicodeString> MailProgramArguments(const MapiMessage& message)
{
    KV::CArray<KV::CUnicodeString> arguments;
    arguments.Add(u"--utf8");
    if (!message.Subject.IsEmpty()) {
        arguments.Add(u"--subject");
        arguments.Add(message.Subject);
    }
    if (!message.NoteText.IsEmpty()) {
        arguments.Add(u"--body");
        arguments.Add(message.NoteText);
    }
    // Each file gets its own "--attach", with a relative path resolved against this process's
    // current directory.
    for (const MapiFileDesc& file : message.Files) {
        arguments.Add(u"--attach");
        arguments.Add(KV::CUnicodeString::FromQString(QFileInfo(file.PathName.ToQString()).absoluteFilePath()));
    }
    return arguments;
}

int MAPISendMail(const KV::CUnicodeString& program, const MapiMessage& message)
{
    // Checked before the program, so a missing file is reported even when no mail program is
    // installed. A directory does not count as a file.
    for (const MapiFileDesc& file : message.Files) {
        if (!QFileInfo(file.PathName.ToQString()).isFile()) {
            return MAPI_E_ATTACHMENT_NOT_FOUND;
        }
    }
    if (program.IsEmpty()) {
        return MAPI_E_FAILURE;
    }
    return GetMailLauncher().StartDetached(program, MailProgramArguments(message)) ? SUCCESS_SUCCESS : MAPI_E_FAILURE;
}
