// The index of a settings file's names against QSettings' own reading of the
// whole file, with the QSettings this build links: every shape the index
// reads itself gives the names QSettings gives, and a shape it leaves to
// QSettings says so.
#include "kv/IniIndex.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <iterator>

namespace {

// QSettings' names of the file holding text, read whole.
QSet<QString> qsettingsNames(const QString& path, const QByteArray& text)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    const QSettings whole(path, QSettings::IniFormat);
    const QStringList keys = whole.allKeys();
    return QSet<QString>(keys.begin(), keys.end());
}

std::string sorted(const QSet<QString>& names)
{
    QStringList list(names.begin(), names.end());
    list.sort();
    return list.join(u' ').toStdString();
}

TEST(IniIndex, TheNamesAreThoseQSettingsReadsInTheWholeFile)
{
    const struct {
        const char* text;
        bool readItself; // false: left to QSettings
    } cases[] = {
        {"[Shell]\nCount=1\nA=x\n[FillData]\nP1=a\nP2=b\n", true},
        // Quotes hold a line break and what looks like a section.
        {"[Shell]\nA=\"x\n[Fake]\nB=1\"\nC=2\n[Other]\nX=1\n", true},
        // A backslash takes the line break into the line.
        {"[Shell]\nA=x\\\n[Fake]\nB=1\n", true},
        {"[Shell]\nA=x\\\r\n[Fake]\nB=1\n", true},
        // ";" starts a comment, also at the start of a line.
        {"[Shell]\nA=x;B=2\n;[Fake]\nC=3\n", true},
        // Sections repeat, in any case.
        {"[Shell]\nA=1\n[shell]\na=2\nB=4\n[Shell]\nC=3\n", true},
        {"Top=1\n[General]\nOther=2\n[Shell]\nA=1\n[general]\nX=5\n", true},
        {"[Shell]\nOptions\\General\\Units=mm\nCount=3\n[Fake]\nOptions\\X=1\n", true},
        {"[Shell]   trailing\nA=1\n[ Fake ]\nB=2\n", true},
        {"[Shell]\n  A  =  1  \n\tB\t=\"two\"\n", true},
        {"[Shell]\r\nA=1\r\n\r\n[Fake]\r\nB=2\r\n", true},
        {"[Shell]\rA=1\r[Fake]\rB=2\r", true},
        // What QSettings skips with a format error, reading the rest.
        {"\xef\xbb\xbf[Shell]\r\nA=1\r\n\r\n[Fake]\r\nB=2\r\n", true},
        {"\xef\xbb\xbf" "Top=1\n[Shell]\nA=1\n", true},
        {"[Shell]\nA=1\nno equals here\nB=2\n", true},
        {"[Shell\nA=1\n[Fake]\nB=2\n", true},
        {"[Shell]\nA=1\nCou", true},
        {"[Shell]\n=1\n", false},
        {"", true},
        {"\n\n;only a comment\n", true},
        // Shapes left to QSettings.
        {"[Shell\\Options]\nB=2\n", false},
        {"[Shell%5COptions]\nB=2\n", false},
        {"Shell\\A=5\n[Shell]\nB=1\n", false},
        {"[Shell]\nA%20B=1\nB=2\n", false},
        {"[Shell]\n\"A=B\"=1\nC=2\n", false},
        {"[%General]\nA=1\n", false},
    };
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].text);
        const QByteArray text(cases[i].text);
        // A file of its own: QSettings keeps what it read of a file by name.
        const QSet<QString> expected = qsettingsNames(folder.filePath(QStringLiteral("case%1.ini").arg(i)), text);
        KV::CIniIndex index;
        QSet<QString> names;
        const bool read = index.Scan(text) && index.TakeAll([&names](const QString& name) { names.insert(name); });
        EXPECT_EQ(read, cases[i].readItself);
        if (read) {
            EXPECT_EQ(sorted(names), sorted(expected));
        }
    }
}

// A section's names are given once, for its name in any case, and a name
// left to QSettings in a section taken later empties the index.
TEST(IniIndex, SectionsAreTakenByTheirNameInAnyCaseAndOnlyOnce)
{
    KV::CIniIndex index;
    ASSERT_TRUE(index.Scan("Top=1\n[Shell]\nA=1\n[Other]\nX=1\n[SHELL]\nB=2\n[Odd]\nA%20B=1\n"));
    QStringList names;
    const auto add = [&names](const QString& name) { names.append(name); };
    ASSERT_TRUE(index.Take(QStringLiteral("shell/"), add));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Shell/A"), QStringLiteral("SHELL/B")}));
    names.clear();
    ASSERT_TRUE(index.Take(QStringLiteral("Shell/"), add));
    ASSERT_TRUE(index.Take(QString(), add));
    EXPECT_EQ(names, QStringList{QStringLiteral("Top")});
    EXPECT_TRUE(index.HasSections());
    EXPECT_FALSE(index.Take(QStringLiteral("odd/"), add));
    EXPECT_FALSE(index.HasSections());
}

} // namespace
