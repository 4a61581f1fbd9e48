// Locale information: the Windows values worked out from real locales' short
// date formats and decimal separators, the buffer rules of GetLocaleInfoW, and
// the scopes through which tests choose a locale or set a value.
#include "win/WinLocale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The value as GetLocaleInfoW delivers it, or "<error N>".
std::u16string infoOf(LCTYPE type, LCID locale = LOCALE_SYSTEM_DEFAULT)
{
    char16_t buffer[16] = {};
    // The return value counts the terminating null, and 0 means failure. Sixteen units leave room
    // for values of up to 15 characters; a longer one would come back as an error text.
    const int written = GetLocaleInfoW(locale, type, buffer, 16);
    if (written == 0) {
        // A failure becomes text so that an expectation compares it like any other value and shows
        // the code when it does not match.
        const std::string error = "<error " + std::to_string(GetLastError()) + ">";
        return std::u16string(error.begin(), error.end());
    }
    // The null is counted but is not part of the value: for "/" the call returns 2 and the string
    // gets 1 character.
    return std::u16string(buffer, static_cast<std::size_t>(written - 1));
}

} // namespace

TEST(LocaleInfo, DateAndDecimalValuesFollowTheChosenLocale)
{
    struct CCase {
        const char* locale;
        const char16_t* separator;
        const char16_t* order;
        const char16_t* century;
        const char16_t* decimal;
    };
    // The order code is 0 for month first, 1 for day first and 2 for year first; the century code
    // is 1 for a four-digit year. So M/d/yy gives 0 and 0, while yyyy-MM-dd gives 2 and 1.
    const CCase cases[] = {
        {"en_US", u"/", u"0", u"0", u"."},
        {"de_DE", u".", u"1", u"0", u","},
        {"sv_SE", u"-", u"2", u"1", u","},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.locale);
        CLocaleInfoLocaleScope scope(c.locale);
        EXPECT_EQ(infoOf(LOCALE_SDATE), c.separator);
        EXPECT_EQ(infoOf(LOCALE_IDATE), c.order);
        EXPECT_EQ(infoOf(LOCALE_ICENTURY), c.century);
        EXPECT_EQ(infoOf(LOCALE_SDECIMAL), c.decimal);
        // Linux has one locale for both defaults.
        EXPECT_EQ(infoOf(LOCALE_SDECIMAL, LOCALE_USER_DEFAULT), c.decimal);
    }
}

TEST(LocaleInfo, TheBufferRulesAreThoseOfWindows)
{
    // The German date separator is the single character ".", so every size below is measured
    // against a need of 2 units.
    CLocaleInfoLocaleScope scope("de_DE");
    EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SDATE, nullptr, 0), 2) << "the size with the null";
    char16_t small[1] = {u'x'};
    EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SDATE, small, 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    char16_t exact[2] = {};
    EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SDATE, exact, 2), 2);
    EXPECT_EQ(exact[0], u'.');
    EXPECT_EQ(exact[1], u'\0');

    EXPECT_EQ(infoOf(0x0001), u"<error 1004>") << "a type the layer does not know";
    EXPECT_EQ(infoOf(LOCALE_SDATE, 0x0409), u"<error 87>") << "a locale other than the defaults";
    // A null buffer is a size query only together with size 0; with any other size it is refused.
    EXPECT_EQ(GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SDATE, nullptr, 4), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Scopes undo themselves on destruction, so the C++ blocks set the order: each closing brace
// brings back what held before the matching scope was opened.
TEST(LocaleInfo, ValueScopesOverrideTheLocaleAndNestedScopesRestoreInTurn)
{
    CLocaleInfoLocaleScope locale("en_US");
    {
        CLocaleInfoValueScope colon(LOCALE_SDATE, u":");
        EXPECT_EQ(infoOf(LOCALE_SDATE), u":");
        {
            CLocaleInfoValueScope dash(LOCALE_SDATE, u"-");
            EXPECT_EQ(infoOf(LOCALE_SDATE), u"-");
            EXPECT_EQ(infoOf(LOCALE_IDATE), u"0") << "other types still come from the locale";
        }
        EXPECT_EQ(infoOf(LOCALE_SDATE), u":");
        {
            CLocaleInfoLocaleScope german("de_DE");
            EXPECT_EQ(infoOf(LOCALE_SDATE), u":") << "a set value wins over any locale";
            EXPECT_EQ(infoOf(LOCALE_SDECIMAL), u",");
        }
        EXPECT_EQ(infoOf(LOCALE_SDECIMAL), u".");
    }
    EXPECT_EQ(infoOf(LOCALE_SDATE), u"/");
}

TEST(LocaleInfo, MeasuresListsAndDatePicturesFollowTheChosenLocale)
{
    struct CCase {
        const char* locale;
        const char16_t* measure;
        const char16_t* list;
        const char16_t* shortDate;
    };
    // The two locales that write decimals with a comma separate lists with a semicolon, so that
    // "1,5;2" stays readable.
    const CCase cases[] = {
        {"en_US", u"1", u",", u"M/d/yy"},
        {"de_DE", u"0", u";", u"dd.MM.yy"},
        {"sv_SE", u"0", u";", u"yyyy-MM-dd"},
    };
    for (const CCase& c : cases) {
        SCOPED_TRACE(c.locale);
        CLocaleInfoLocaleScope scope(c.locale);
        EXPECT_EQ(infoOf(LOCALE_IMEASURE), c.measure);
        EXPECT_EQ(infoOf(LOCALE_SLIST), c.list);
        EXPECT_EQ(infoOf(LOCALE_SSHORTDATE), c.shortDate);
    }
}

TEST(LocaleInfo, QtDateFormatsBecomeWindowsDatePictures)
{
    struct CCase {
        const char16_t* qt;
        const char16_t* picture;
    };
    // Runs of d or M longer than four letters are cut to four, yyy and yyyyy both become yyyy, and
    // a single y stays. An unquoted letter with no meaning in a date picture gains quotes, as the
    // t does here, while quoted text and an unclosed quote pass through unchanged.
    const CCase cases[] = {
        {u"dddd, d. MMMM yyyy", u"dddd, d. MMMM yyyy"},
        {u"ddddd MMMMM", u"dddd MMMM"},
        {u"yyy/y/yyyyy", u"yyyy/y/yyyy"},
        {u"d 'de' MMMM 'de' yyyy", u"d 'de' MMMM 'de' yyyy"},
        {u"d t MMM", u"d 't' MMM"},
        {u"'unclosed", u"'unclosed"},
        {u"", u""},
    };
    for (const CCase& c : cases) {
        EXPECT_EQ(DatePictureOf(c.qt), std::u16string(c.picture));
    }
}

TEST(LocaleInfo, ThePaperCodeFollowsTheSizeOfLcPaper)
{
    struct CCase {
        int width;
        int height;
        const char16_t* code;
    };
    // Sizes are in millimetres, width first. The last case is the third one turned on its side and
    // must give the same code.
    const CCase cases[] = {{210, 297, u"9"}, {297, 420, u"8"}, {216, 279, u"1"}, {216, 356, u"5"}, {279, 216, u"1"}};
    CLocaleInfoLocaleScope german("de_DE");
    for (const CCase& c : cases) {
        // The paper scope overrides the German locale's own paper for one pass of the loop, and
        // its end restores that paper for the checks after it.
        CLocaleInfoPaperScope paper(c.width, c.height);
        EXPECT_EQ(infoOf(LOCALE_IPAPERSIZE), c.code) << c.width << " x " << c.height;
    }
    {
        CLocaleInfoPaperScope odd(250, 353);
        EXPECT_EQ(infoOf(LOCALE_IPAPERSIZE), u"9") << "another size: the metric system's usual paper";
    }
    // With nothing set, the answer is the C library's paper for the locale
    // (or, where the system lacks that locale, the usual paper of its measures).
    EXPECT_EQ(infoOf(LOCALE_IPAPERSIZE), u"9");
    EXPECT_EQ(GetUserDefaultLCID(), LOCALE_USER_DEFAULT);
}
