// The form file type's registration with the desktop.
#include "ShellRegistration.h"

#include "kv/Errors.h"
#include "kv/Setup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

// As the XDG base directory rules ask, a relative XDG_DATA_HOME counts as unset, so both cases
// fall back to the folder under the home folder.
QString dataHome()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return base;
}

// A file that cannot be opened reads as empty text, so a missing desktop entry looks to the caller
// like one without the expected Exec line.
QString readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Makes the folders above the path first, then writes through QSaveFile, which replaces the target
// only at commit, so a failed write leaves an existing file as it was. Every failure is raised as
// access denied, whatever its cause.
void writeFile(const QString& path, const QString& text)
{
    if (!QDir().mkpath(QFileInfo(path).path())) {
        KV::ThrowFileException(KV::FE_AccessDenied, KV::CUnicodeString::FromQString(path));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        KV::ThrowFileException(KV::FE_AccessDenied, KV::CUnicodeString::FromQString(path));
    }
}

// Escapes a string value of a desktop entry: backslashes, line breaks, tabs.
QString escapeDesktopValue(const QString& text)
{
    QString escaped;
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'\\': escaped += QStringLiteral("\\\\"); break;
        case u'\n': escaped += QStringLiteral("\\n"); break;
        case u'\t': escaped += QStringLiteral("\\t"); break;
        case u'\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += ch; break;
        }
    }
    return escaped;
}

// Covers angle brackets, the ampersand and the double quote, so the result fits both element text
// and double-quoted attributes.
QString escapeXml(const QString& text)
{
    return text.toHtmlEscaped();
}

// Whether the desktop already gives the extension to a type other than ours.
bool extensionTakenByAnother(const QString& extension, const QString& mimeType)
{
    // Types are matched by file name alone and no such file need exist: the extension ".abc" is
    // looked up as "x.abc".
    const QList<QMimeType> types = QMimeDatabase().mimeTypesForFileName(QStringLiteral("x") + extension);
    for (const QMimeType& type : types) {
        if (type.name() != mimeType) {
            return true;
        }
    }
    return false;
}

} // namespace

KV::CUnicodeString GetShellMimeType(const KV::CUnicodeString& identifier)
{
    // For example "My.Form.1" gives "application/x-my-form-1".
    QString name = identifier.ToQString().toLower();
    name.replace(u'.', u'-');
    return KV::CUnicodeString::FromQString(QStringLiteral("application/x-") + name);
}

KV::CUnicodeString MakeDesktopExecValue(const KV::CUnicodeString& programPath)
{
    // Inside a quoted argument the desktop entry format reserves ", `, $ and \;
    // a "%" would start a field code.
    QString quoted(u'"');
    for (const QChar ch : programPath.ToQString()) {
        if (ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\') {
            quoted += u'\\';
        }
        if (ch == u'%') {
            quoted += u'%';
        }
        quoted += ch;
    }
    quoted += QStringLiteral("\" %f");
    // A reader undoes the string escapes first and the quoting second, so the backslashes added
    // above are doubled here. A dollar sign in the path ends up behind two backslashes, and a
    // backslash in the path becomes four.
    return KV::CUnicodeString::FromQString(escapeDesktopValue(quoted));
}

bool RegisterShellFileType(const CShellFileType& type, const KV::CUnicodeString& programPath,
    const KV::CUnicodeString& applicationTitle)
{
    if (type.Identifier.IsEmpty()) {
        return false;
    }
    KV_ASSERT(type.Identifier.Find(u' ') < 0);
    KV_ASSERT(type.Extension.IsEmpty() || type.Extension[0] == u'.');
    const QString identifier = type.Identifier.ToQString();
    const QString name = type.Name.IsEmpty() ? identifier : type.Name.ToQString();
    const QString mimeType = GetShellMimeType(type.Identifier).ToQString();
    const QString exec = MakeDesktopExecValue(programPath).ToQString();
    bool written = false;

    // The program path of the last registration this program wrote, per
    // type: the desktop's files are the user's once written. An entry the
    // user edited or deleted stays so; only a program that moved writes
    // them anew (the old path opens nothing).
    KV::CSetup<KV::CUnicodeString> registered(u"Shell\\Registration", type.Identifier, u"");
    const KV::CUnicodeString registeredProgram = registered.Get();
    // Returns before either file is looked at, so a deleted MIME package is not restored either
    // while the program stays where it is.
    if (registeredProgram == programPath) {
        return false;
    }
    const QString desktopPath = dataHome() + QStringLiteral("/applications/") + identifier + QStringLiteral(".desktop");
    const QString execLine = QStringLiteral("Exec=") + exec;
    // An entry that already opens forms with this program (written before
    // the record was kept) is taken as written.
    if (!registeredProgram.IsEmpty() || !readFile(desktopPath).split(u'\n').contains(execLine)) {
        const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=") +
            escapeDesktopValue(applicationTitle.ToQString()) + u'\n' + execLine +
            QStringLiteral("\nMimeType=") + mimeType + QStringLiteral(";\nTerminal=false\nNoDisplay=true\n");
        writeFile(desktopPath, entry);
        written = true;
    }

    const QString packagePath = dataHome() + QStringLiteral("/mime/packages/") + identifier + QStringLiteral(".xml");
    // The package does not name the program, so an existing one is kept even when the program
    // moved. Whether it has a glob is thus settled when it is first written.
    if (!QFile::exists(packagePath)) {
        QString glob;
        if (!type.Extension.IsEmpty() && !extensionTakenByAnother(type.Extension.ToQString(), mimeType)) {
            glob = QStringLiteral("    <glob pattern=\"*") + escapeXml(type.Extension.ToQString()) +
                QStringLiteral("\"/>\n");
        }
        const QString package = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                               "  <mime-type type=\"") +
            escapeXml(mimeType) + QStringLiteral("\">\n    <comment>") + escapeXml(name) +
            QStringLiteral("</comment>\n") + glob + QStringLiteral("  </mime-type>\n</mime-info>\n");
        writeFile(packagePath, package);
        written = true;
    }
    // Recorded last: when a write above raises, the setting keeps its old value and the next call
    // tries again.
    registered.Set(programPath);
    return written;
}

bool IsProgramToRegister(const KV::CUnicodeString& programPath)
{
    const QFileInfo program(programPath.ToQString());
    // Links are resolved, so the program is judged by where it really lies. The result is empty
    // when the file does not exist, and such a program is not registered.
    QString folder = program.canonicalPath();
    if (folder.isEmpty()) {
        return false;
    }
    // The added slash compares whole folder names: /tmp/a lies inside /tmp, /tmpfiles does not. A
    // root that does not exist contains nothing.
    const auto inside = [](const QString& path, const QString& root) {
        const QString canonical = QFileInfo(root).canonicalFilePath();
        return !canonical.isEmpty() && (path == canonical || path.startsWith(canonical + u'/'));
    };
    for (const QString& temporary :
        {QDir::tempPath(), QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm")}) {
        if (inside(folder, temporary)) {
            return false;
        }
    }
    // Starts with the program's own folder and climbs until cdUp fails at the root.
    for (QDir above(folder);; ) {
        if (above.exists(QStringLiteral("CMakeCache.txt"))) {
            return false;
        }
        if (!above.cdUp()) {
            return true;
        }
    }
}
