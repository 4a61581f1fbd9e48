// The check of user-given object names: what fails, in which order, with
// which reason.
#include "Shared/ObjectName.h"

#include "kv/Errors.h"

#include <gtest/gtest.h>

namespace {

// Builds the expected text from the same message the check uses, so the rows do not depend on its
// wording. The parameter fills the placeholder.
std::string Reason(const char* message, const KV::CUnicodeString& parameter = {})
{
    return KV::SubstParam(KV::CMessage(message).UnicodeStr(), parameter).ToUtf8();
}

TEST(ObjectName, NamesFailTheFirstTestTheyMeet)
{
    // The longest name allowed; one more character is too many.
    const KV::CUnicodeString fifty(u'x', 50);
    struct Row {
        const char* what;
        KV::CUnicodeString name;
        std::string reason;
    };
    // The rows fix the order of the tests: listed characters first, then the length, then control
    // characters. With 51 characters a tab is reported as a bad character because it is on the
    // list, while \x01 yields to the length.
    const Row rows[] = {
        {"empty", u"", Reason("MSG_EN_EMPTY_NAME")},
        {"slash", u"a/b", Reason("MSG_EN_BAD_CHARACTER_IN_NAME", u"/")},
        {"first bad character", u"a*b?", Reason("MSG_EN_BAD_CHARACTER_IN_NAME", u"*")},
        {"tab before length", fifty + u"\t", Reason("MSG_EN_BAD_CHARACTER_IN_NAME", u"\t")},
        {"51 characters", fifty + u"x", Reason("MSG_EN_NAME_LENGTH_OUT_OF_RANGE", u"50")},
        {"control character", u"a\x01", Reason("MSG_EN_BAD_CHARACTER_IN_NAME", u"\x01")},
        {"length before control character", fifty + u"\x01", Reason("MSG_EN_NAME_LENGTH_OUT_OF_RANGE", u"50")},
        {"50 characters", fifty, ""},
        {"blanks and letters", u" Rate 2 ", ""},
        {"vertical tab is white space", u"a\vb", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Filled beforehand, so a name that passes must be seen to clear the reason.
        KV::CUnicodeString reason(u"before");
        // An empty expected reason marks a valid name.
        EXPECT_EQ(CheckObjectName(row.name, &reason), row.reason.empty());
        EXPECT_EQ(reason.ToUtf8(), row.reason);
        // The reason is optional: without it the answer must be the same.
        EXPECT_EQ(CheckObjectName(row.name), row.reason.empty());
    }
}

TEST(ObjectName, EveryForbiddenCharacterFails)
{
    // A letter stands before the character, so the name is not rejected for being empty. The code
    // is printed as a number because some of the characters are invisible.
    for (char16_t ch : std::u16string_view(u"\\|/?\"[]:;*<>\t\r\n")) {
        EXPECT_FALSE(CheckObjectName(KV::CUnicodeString(u"a") + ch)) << static_cast<int>(ch);
    }
}

} // namespace
