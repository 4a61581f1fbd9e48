// The application's full title: the catalogue's text until the shell
// registers its own function, and again after it lets go.
#include "Shared/ApplicationTitle.h"

#include <gtest/gtest.h>

namespace {

KV::CUnicodeString shellTitle()
{
    return KV::CUnicodeString(u"Registered title");
}

TEST(ApplicationTitle, TheRegisteredFunctionAnswersInPlaceOfTheCatalogue)
{
    EXPECT_EQ(GetApplicationFullTitle(), KV::CUnicodeString(u"Velmora Form Editor"));
    RegisterFullTitleFunction(&shellTitle);
    EXPECT_EQ(GetApplicationFullTitle(), KV::CUnicodeString(u"Registered title"));
    RegisterFullTitleFunction(nullptr);
    EXPECT_EQ(GetApplicationFullTitle(), KV::CUnicodeString(u"Velmora Form Editor"));
}

} // namespace
