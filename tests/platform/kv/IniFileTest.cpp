// Reading plain INI files such as the shared-files file.
#include "kv/KV.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using KV::CUnicodeString;

namespace {

// Writes byte sequences to a temporary folder and checks what KV::CIniFile returns for a section
// and key. The first test holds the parsing rules in one text and a table of lookups; the second
// covers text encodings and an absent file. Each call of writeFile truncates the same
// SharedFiles.ini, so a reader is built and queried before the next text is written.
CUnicodeString writeFile(const QTemporaryDir& folder, const QByteArray& bytes)
{
    const QString name = folder.path() + QStringLiteral("/SharedFiles.ini");
    QFile file(name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return CUnicodeString::FromQString(name);
}

TEST(IniFile, ReadsValuesTheWayProfileFilesAreRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The first entry wins where a key repeats: "templates=second" loses to "../templates". The
    // later [folders] continues the earlier [ Folders ], which is why Late is found under Folders.
    const KV::CIniFile ini(writeFile(folder,
        "top=ignored\r\n"
        "; a comment\r\n"
        "[Other]\r\n"
        "Templates=wrong\r\n"
        "  [ Folders ]  \r\n"
        "Templates = ../templates \r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Equation=a=b\r\n"
        "Empty=\r\n"
        "#Hidden=1\r\n"
        "templates=second\r\n"
        "[folders]\r\n"
        "Late=late\n"));
    struct Case {
        const char16_t* section;
        const char16_t* key;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"Folders", u"Templates", u"../templates"},
        {u"FOLDERS", u"templates", u"../templates"},
        {u"Other", u"Templates", u"wrong"},
        {u"Folders", u"Quoted", u"  spaced  "},
        {u"Folders", u"Equation", u"a=b"},
        {u"Folders", u"Empty", u""},
        {u"Folders", u"Late", u"late"},
        {u"Folders", u"Hidden", u"default"},
        {u"Folders", u"top", u"default"},
        {u"Missing", u"Templates", u"default"},
    };
    for (const Case& c : cases) {
        // No value in the file reads "default", so a missed key can't be mistaken for a found one;
        // Empty must give "" and not the default.
        EXPECT_EQ(ini.GetString(c.section, c.key, u"default"), CUnicodeString(c.expected))
            << CUnicodeString(c.section).ToUtf8() << "/" << CUnicodeString(c.key).ToUtf8();
    }
}

TEST(IniFile, EncodingsAndMissingFiles)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QByteArray utf16("\xFF\xFE", 2);
    for (char16_t unit : std::u16string(u"[Folders]\r\nFonts=C:\\Schrift\u00e9n\r\n")) {
        // Low byte first, to match the FF FE mark: U+00E9 becomes E9 00.
        utf16.append(static_cast<char>(unit & 0xFF));
        utf16.append(static_cast<char>(unit >> 8));
    }
    EXPECT_EQ(KV::CIniFile(writeFile(folder, utf16)).GetString(u"Folders", u"Fonts", u""),
        CUnicodeString(u"C:\\Schrift\u00e9n"));
    EXPECT_EQ(KV::CIniFile(writeFile(folder, "\xEF\xBB\xBF[Folders]\nFonts=caf\xC3\xA9\n"))
                  .GetString(u"Folders", u"Fonts", u""),
        CUnicodeString(u"caf\u00e9"));
    // E9 followed by a line feed is not valid UTF-8 and there is no mark, so the byte has to be
    // read as a single-byte character.
    EXPECT_EQ(KV::CIniFile(writeFile(folder, "[Folders]\nFonts=caf\xE9\n")).GetString(u"Folders", u"Fonts", u""),
        CUnicodeString(u"caf\u00e9"));
    const KV::CIniFile missing(CUnicodeString::FromQString(folder.path() + QStringLiteral("/none.ini")));
    EXPECT_EQ(missing.GetString(u"Folders", u"Fonts", u"fallback"), CUnicodeString(u"fallback"));
}

} // namespace
