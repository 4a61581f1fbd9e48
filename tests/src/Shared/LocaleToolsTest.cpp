// Readers of the user's regional settings: date pictures, the list separator
// and the preferred paper as a paper identifier, with their fallbacks.
#include "Shared/LocaleTools.h"

#include "win/WinLocale.h"

#include <gtest/gtest.h>

// An overridden value and the values of a whole locale are both read through the same function;
// its argument picks the long picture when true and the short one when false.
TEST(LocaleTools, DateFormatsComeAsWholePicturesWithoutTheirNull)
{
    // The picture has 10 characters, so a length of 11 would mean that the terminating null had
    // been taken into the string.
    CLocaleInfoValueScope shortDate(LOCALE_SSHORTDATE, u"dd.MM.yyyy");
    const KV::CUnicodeString picture = GetLocaleDateFormat(false);
    EXPECT_EQ(picture.Length(), 10);
    EXPECT_EQ(picture.ToUtf8(), "dd.MM.yyyy");

    // The override of the short picture is still alive here but concerns LOCALE_SSHORTDATE alone,
    // so the long picture follows the German locale.
    CLocaleInfoLocaleScope german("de_DE");
    const KV::CUnicodeString longPicture = GetLocaleDateFormat(true);
    EXPECT_NE(longPicture.Find(u"MMMM"), -1) << longPicture.ToUtf8();
    EXPECT_NE(longPicture.Find(u"yyyy"), -1) << longPicture.ToUtf8();
}

TEST(LocaleTools, TheListSeparatorIsOneCharacterElseAComma)
{
    struct CCase {
        const char16_t* value;
        char16_t expected;
    };
    // Two characters are as unusable as none: both u";;" and u"" give the comma.
    const CCase cases[] = {{u";", u';'}, {u"|", u'|'}, {u";;", u','}, {u"", u','}};
    for (const CCase& c : cases) {
        CLocaleInfoValueScope list(LOCALE_SLIST, c.value);
        EXPECT_EQ(GetLocaleListSeparator(), c.expected);
    }
    // The overrides of the loop ended with their passes, so the separator now follows from the
    // locale.
    CLocaleInfoLocaleScope german("de_DE");
    EXPECT_EQ(GetLocaleListSeparator(), u';') << "a comma is the decimal separator there";
    CLocaleInfoLocaleScope us("en_US");
    EXPECT_EQ(GetLocaleListSeparator(), u',');
}

TEST(LocaleTools, ThePaperCodeGivesAPaperIdentifierOrTheDefault)
{
    struct CCase {
        const char16_t* code;
        int expected;
    };
    // The argument 99 is the fallback. It differs from the identifiers 1 to 4, so a code that is
    // not known, such as 7, shows itself by returning it.
    const CCase cases[] = {{u"1", 1}, {u"5", 2}, {u"8", 3}, {u"9", 4}, {u"7", 99}, {u"10", 99}};
    for (const CCase& c : cases) {
        CLocaleInfoValueScope paper(LOCALE_IPAPERSIZE, c.code);
        EXPECT_EQ(GetLocalePaperSizeId(99), c.expected) << "code " << KV::CUnicodeString(c.code).ToUtf8();
    }
}

TEST(LocaleTools, ThePaperOfTheLocaleComesFromItsSizeInMillimetres)
{
    struct CCase {
        int width;
        int height;
        int expected;
    };
    // The first two rows are one sheet upright and lying: orientation does not change the
    // identifier.
    const CCase cases[] = {{210, 297, 4}, {297, 210, 4}, {216, 279, 1}, {215, 356, 2}, {297, 420, 3}};
    for (const CCase& c : cases) {
        CLocaleInfoPaperScope paper(c.width, c.height);
        EXPECT_EQ(GetLocalePaperSizeId(99), c.expected) << c.width << " x " << c.height;
    }
    // No identifier belongs to 100 x 100, and this scope outlasts the two locale scopes below, so
    // both results come from the locale's measures and not from the argument 99.
    CLocaleInfoPaperScope odd(100, 100);
    CLocaleInfoLocaleScope us("en_US");
    EXPECT_EQ(GetLocalePaperSizeId(99), 1) << "another size: the usual paper of U.S. measures";
    CLocaleInfoLocaleScope german("de_DE");
    EXPECT_EQ(GetLocalePaperSizeId(99), 4);
}
