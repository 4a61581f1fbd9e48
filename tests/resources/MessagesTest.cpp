// Every message or error identifier the code names has a text in the catalogue,
// and texts are looked up and filled as the program shows them.
#include "kv/KV.h"
#include "kv/Languages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <set>
#include <string>

namespace {

std::set<std::string> identifiersUsedInCode()
{
    std::set<std::string> found;
    const QRegularExpression pattern(QStringLiteral("u?\"((?:MSG|ERR)_[A-Z0-9_]+)\""));
    for (const char* folder : {"/src", "/platform"}) {
        QDirIterator it(QStringLiteral(VELMORA_SOURCE_DIR) + QString::fromLatin1(folder),
            {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto match = pattern.globalMatch(text); match.hasNext();) {
                const QString id = match.next().captured(1);
                // A text ending in "_" is the prefix of keys made at run time
                // ("MSG_SQL_INS_" and a constraint name), which the catalogue
                // may or may not hold; the code falls back when it does not.
                if (!id.endsWith(QLatin1Char('_'))) {
                    found.insert(id.toStdString());
                }
            }
        }
    }
    return found;
}

TEST(Messages, EveryIdentifierUsedInCodeHasAText)
{
    const auto used = identifiersUsedInCode();
    ASSERT_FALSE(used.empty());
    for (const std::string& id : used) {
        EXPECT_TRUE(KV::HasMessageText(id.c_str())) << id << " has no text in resources/messages/1033.txt";
    }
}

TEST(Messages, TextsAreLookedUpAndFilled)
{
    EXPECT_EQ(KV::CMessage("MSG_APP_TITLE").UnicodeStr(), KV::CUnicodeString(u"Velmora"));
    KV::CCheckException error(KV::CError("ERR_BAD_ARCHIVE"), u"form.vmd", {}, {});
    EXPECT_EQ(error.MessageText(), KV::CUnicodeString(u"The file \"form.vmd\" is damaged or is not in the expected format."));
    // An identifier without a text shows itself rather than nothing.
    EXPECT_EQ(KV::CMessage("MSG_NOT_IN_THE_CATALOGUE").UnicodeStr(), KV::CUnicodeString(u"MSG_NOT_IN_THE_CATALOGUE"));
}

// A language's catalogue file as translators write it: spaces around keys and
// texts, Windows line ends, comments, "=" inside a text, "\n" for a line
// break, no line end after the last line, a key given twice (the last holds).
TEST(Messages, CatalogueFilesAreReadLineByLine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("messages")));
    QFile file(folder.filePath(QStringLiteral("messages/1049.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# a comment = no text\r\n"
               "MSG_T_PLAIN=plain\n"
               "  MSG_T_SPACED  =  spaced text \t\r\n"
               "\n"
               "=no key\n"
               "no equals sign\n"
               "MSG_T_EQUALS = a = b\n"
               "MSG_T_BREAK = two\\nlines\n"
               "MSG_T_UTF8 = \xc3\xbc\xe2\x82\xac\n"
               "MSG_T_TWICE = first\n"
               "   # MSG_T_COMMENTED = hidden\n"
               "MSG_T_TWICE = second\n"
               "MSG_T_LAST = last");
    file.close();
    KV::SetLanguageFolder(KV::CUnicodeString::FromQString(folder.path() + QLatin1Char('/')));
    struct Case {
        const char* id;
        const char16_t* text;
    } cases[] = {
        {"MSG_T_PLAIN", u"plain"},
        {"MSG_T_SPACED", u"spaced text"},
        {"MSG_T_EQUALS", u"a = b"},
        {"MSG_T_BREAK", u"two\nlines"},
        {"MSG_T_UTF8", u"\u00fc\u20ac"},
        {"MSG_T_TWICE", u"second"},
        {"MSG_T_LAST", u"last"},
        // Not in this catalogue nor in 1033's: the identifier itself.
        {"MSG_T_COMMENTED", u"MSG_T_COMMENTED"},
        // Not in this catalogue: 1033's text.
        {"MSG_APP_TITLE", u"Velmora"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KV::MessageTextIn(c.id, 1049), KV::CUnicodeString(c.text)) << c.id;
    }
    KV::SetLanguageFolder(KV::CUnicodeString());
}

TEST(Messages, SubstParamFillsNumberedPlaceholders)
{
    using KV::CUnicodeString;
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"%1 and %2 and %3", u"a and b and c"},
        {u"%2%1", u"ba"},
        {u"100%% of %1", u"100% of a"},
        {u"%4 stays, % stays", u"%4 stays, % stays"},
        {u"ends with %", u"ends with %"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KV::SubstParam(c.text, u"a", u"b", u"c"), CUnicodeString(c.expected)) << CUnicodeString(c.text).ToUtf8();
    }
}

} // namespace
