// The desktop registration of the form file type: the quoted open command,
// writing only what is missing or names another program, and extensions that
// belong to another type.
#include "SettingsFixture.h"

#include "Frame/ShellRegistration.h"
#include "kv/Errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using KV::CUnicodeString;

namespace {

class ShellRegistration : public SettingsFixture {
protected:
    QString Read(const char* relative) const
    {
        QFile file(Path(relative));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
};

const CShellFileType FormType{u".vmf", u"Velmora.Form", u"Velmora Form"};

TEST_F(ShellRegistration, TheOpenCommandQuotesTheProgramPath)
{
    struct Case {
        const char16_t* path;
        const char16_t* exec;
    } cases[] = {
        {u"/opt/velmora/velmora", u"\"/opt/velmora/velmora\" %f"},
        {u"/home/a b/velmora", u"\"/home/a b/velmora\" %f"},
        {u"/x/$HOME\"`50%", u"\"/x/\\\\$HOME\\\\\"\\\\`50%%\" %f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MakeDesktopExecValue(c.path), CUnicodeString(c.exec)) << QString::fromUtf16(c.path).toStdString();
    }
    EXPECT_EQ(GetShellMimeType(u"Velmora.Form"), CUnicodeString(u"application/x-velmora-form"));
}

TEST_F(ShellRegistration, WritesTheEntryAndTypeOnlyWhenMissingOrForAnotherProgram)
{
    EXPECT_TRUE(RegisterShellFileType(FormType, u"/home/a b/velmora", u"Velmora"));
    const QString entry = Read("data/applications/Velmora.Form.desktop");
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=\"/home/a b/velmora\" %f\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("MimeType=application/x-velmora-form;")));
    const QString package = Read("data/mime/packages/Velmora.Form.xml");
    EXPECT_TRUE(package.contains(QStringLiteral("<glob pattern=\"*.vmf\"/>"))) << package.toStdString();
    EXPECT_TRUE(package.contains(QStringLiteral("<comment>Velmora Form</comment>")));

    EXPECT_FALSE(RegisterShellFileType(FormType, u"/home/a b/velmora", u"Velmora")) << "nothing to change";
    EXPECT_TRUE(RegisterShellFileType(FormType, u"/opt/velmora", u"Velmora")) << "another program path";
    EXPECT_TRUE(Read("data/applications/Velmora.Form.desktop").contains(QStringLiteral("Exec=\"/opt/velmora\" %f")));
    EXPECT_FALSE(RegisterShellFileType(CShellFileType{u".vmf", u"", u"x"}, u"/opt/velmora", u"Velmora"));
}

// Once written, the entry and the type are the user's: an entry edited or
// deleted stays so at every later start of the same program, and so does a
// type deleted; a program that moved writes them anew. An entry that opens
// forms with this program already (written before the program kept its
// record) is taken as written.
TEST_F(ShellRegistration, AnEntryTheUserEditedOrDeletedIsLeftAloneUntilTheProgramMoves)
{
    const QString entryPath = Path("data/applications/Velmora.Form.desktop");
    const QString packagePath = Path("data/mime/packages/Velmora.Form.xml");
    ASSERT_TRUE(RegisterShellFileType(FormType, u"/opt/velmora/velmora", u"Velmora"));
    const QByteArray edited("[Desktop Entry]\nType=Application\nName=My forms\nExec=/usr/local/bin/wrapper %f\n");
    {
        QFile entry(entryPath);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write(edited);
    }
    EXPECT_FALSE(RegisterShellFileType(FormType, u"/opt/velmora/velmora", u"Velmora"));
    EXPECT_EQ(Read("data/applications/Velmora.Form.desktop").toUtf8(), edited);
    ASSERT_TRUE(QFile::remove(entryPath));
    ASSERT_TRUE(QFile::remove(packagePath));
    EXPECT_FALSE(RegisterShellFileType(FormType, u"/opt/velmora/velmora", u"Velmora"));
    EXPECT_FALSE(QFile::exists(entryPath));
    EXPECT_FALSE(QFile::exists(packagePath));

    EXPECT_TRUE(RegisterShellFileType(FormType, u"/usr/bin/velmora", u"Velmora")) << "the program moved";
    EXPECT_TRUE(Read("data/applications/Velmora.Form.desktop").contains(QStringLiteral("\nExec=\"/usr/bin/velmora\" %f\n")));
    EXPECT_TRUE(QFile::exists(packagePath));

    // Another type, its entry already naming this program: nothing written.
    const QString otherPath = Path("data/applications/Velmora.Other.desktop");
    const QByteArray own("[Desktop Entry]\nName=Mine\nExec=\"/usr/bin/velmora\" %f\n");
    {
        QFile entry(otherPath);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(own);
    }
    EXPECT_TRUE(RegisterShellFileType(CShellFileType{u".vmo", u"Velmora.Other", u"Other"}, u"/usr/bin/velmora", u"Velmora"))
        << "its type was missing";
    EXPECT_EQ(Read("data/applications/Velmora.Other.desktop").toUtf8(), own);
}

TEST_F(ShellRegistration, AnExtensionOfAnotherTypeKeepsIt)
{
    EXPECT_TRUE(RegisterShellFileType(CShellFileType{u".txt", u"Velmora.Text", u""}, u"/opt/velmora", u"Velmora"));
    const QString package = Read("data/mime/packages/Velmora.Text.xml");
    EXPECT_FALSE(package.contains(QStringLiteral("<glob"))) << package.toStdString();
    EXPECT_TRUE(package.contains(QStringLiteral("<comment>Velmora.Text</comment>"))) << "the identifier names it";
    EXPECT_THROW(RegisterShellFileType(CShellFileType{u".vmf", u"Velmora Form", u""}, u"/opt/v", u"V"),
        KV::CInternalException);
}

// A program run from a temporary folder or from a build tree (a test
// program here) is no program to register; an installed one is.
TEST_F(ShellRegistration, AProgramInATemporaryFolderOrABuildTreeIsNotOneToRegister)
{
    const QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const QString unpacked = temporary.filePath(QStringLiteral("velmora"));
    QFile(unpacked).open(QIODevice::WriteOnly);
    EXPECT_FALSE(IsProgramToRegister(CUnicodeString::FromQString(unpacked)));
    EXPECT_FALSE(IsProgramToRegister(CUnicodeString::FromQString(QCoreApplication::applicationFilePath())));
    EXPECT_TRUE(IsProgramToRegister(u"/usr/bin/env"));
}

} // namespace
