#include "Mail.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace {

class CSystemMailLauncher : public IMailLauncher {
public:
    KV::CUnicodeString FindProgram() const override
    {
        return KV::CUnicodeString::FromQString(QStandardPaths::findExecutable(QStringLiteral("xdg-email")));
    }

    bool StartDetached(const KV::CUnicodeString& program, const KV::CArray<KV::CUnicodeString>& arguments) override
    {
        QStringList list;
        for (const KV::CUnicodeString& argument : arguments) {
            list << argument.ToQString();
        }
        return QProcess::startDetached(program.ToQString(), list);
    }
};

CSystemMailLauncher systemLauncher;
IMailLauncher* installedLauncher = nullptr;

} // namespace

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
    for (const MapiFileDesc& file : message.Files) {
        arguments.Add(u"--attach");
        arguments.Add(KV::CUnicodeString::FromQString(QFileInfo(file.PathName.ToQString()).absoluteFilePath()));
    }
    return arguments;
}

int MAPISendMail(const KV::CUnicodeString& program, const MapiMessage& message)
{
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
