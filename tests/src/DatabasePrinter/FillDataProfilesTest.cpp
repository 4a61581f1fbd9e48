// Fill profiles: their text form, and the settings that keep them without
// any password.
#include "DatabaseTestTools.h"

#include "DatabasePrinter/FillDataProfiles.h"

#include "kv/Errors.h"
#include "kv/Setup.h"

namespace {

using DatabaseTest::Utf8;
using KV::CUnicodeString;

TEST(FillDataProfileText, QuotesTheSourceOnce)
{
    struct Case {
        int kind;
        const char16_t* source;
        const char* text;
    };
    const Case cases[] = {
        {0, u"/data/people.csv", "File:\"/data/people.csv\""},
        {0, u"\u201C/data/a.csv\u201D", "File:\u201C/data/a.csv\u201D"},
        {1, u"connectionString:DSN=x;table:T", "Database:\"connectionString:DSN=x;table:T\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CFillDataProfile profile{c.kind, CUnicodeString(c.source)};
        EXPECT_EQ(Utf8(FormatFillDataProfile(profile)), c.text);
        CFillDataProfile back;
        ASSERT_TRUE(ParseFillDataProfile(FormatFillDataProfile(profile), back));
        EXPECT_EQ(back.Kind, c.kind);
        CUnicodeString expected(c.source);
        if (expected[0] == u'\u201C') {
            expected = expected.Mid(1, expected.Length() - 2);
        }
        EXPECT_EQ(Utf8(back.Source), Utf8(expected));
    }
    CFillDataProfile profile;
    for (const char16_t* bad : {u"file:\"a\"", u"database:\"a\"", u"File:\"\"", u"Other:\"a\""}) {
        EXPECT_FALSE(ParseFillDataProfile(bad, profile)) << Utf8(CUnicodeString(bad));
    }
    EXPECT_THROW(FormatFillDataProfile(CFillDataProfile{2, CUnicodeString(u"a")}), KV::CInternalException);
}

class FillDataProfiles : public DatabaseTest::FolderTest {
};

TEST_F(FillDataProfiles, AreSavedWithoutPasswords)
{
    CFillDataProfileList list;
    list.Profiles.Add(CFillDataProfile{1, CUnicodeString(u"connectionString:Driver=QPSQL;User=anna;Password=s3cret;table:T")});
    list.Profiles.Add(CFillDataProfile{0, CUnicodeString(u"/data/Pwd=file.csv")});
    list.LastUsed = 1;
    EXPECT_EQ(Utf8(FormatFillDataProfileForDisplay(list.Profiles[0])),
        "Database:\"connectionString:Driver=QPSQL;User=anna;Password=***;table:T\"");
    SaveFillDataProfiles(list);
    const QByteArray stored = settingsContents();
    EXPECT_FALSE(stored.contains("s3cret")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("User=anna;table:T")) << stored.toStdString();

    const CFillDataProfileList loaded = LoadFillDataProfiles();
    ASSERT_EQ(loaded.Profiles.Size(), 2);
    EXPECT_EQ(Utf8(loaded.Profiles[0].Source), "connectionString:Driver=QPSQL;User=anna;table:T");
    EXPECT_EQ(Utf8(loaded.Profiles[1].Source), "/data/Pwd=file.csv"); // a file path is no connection string
    EXPECT_EQ(loaded.LastUsed, 1);
}

// Every spelling of a secret: neither the list's line nor the settings file
// shows it, and the rest of the source stays as written (a secret other than
// the login password keeps its key, for opening to ask for its value).
TEST_F(FillDataProfiles, NoSecretIsShownOrStoredUnderAnyKey)
{
    const char16_t* const sources[] = {
        u"connectionString:Driver=QPSQL;Host=h;sslpassword=k3y;User=u;table:T",
        u"connectionString:DSN=x;PWD1=k3y;UID=u;table:T",
        u"connectionString:DSN=x;Password1={k3y;x};UID=u;table:T",
        u"connectionString:DSN=x;AccessToken=k3y;UID=u;table:T",
        u"connectionString:Driver=QPSQL;Database=postgresql://u:k3y@db.example.com/x;table:T",
    };
    CFillDataProfileList list;
    for (const char16_t* source : sources) {
        list.Profiles.Add(CFillDataProfile{1, CUnicodeString(source)});
        const std::string shown = Utf8(FormatFillDataProfileForDisplay(list.Profiles[list.Profiles.Size() - 1]));
        EXPECT_EQ(shown.find("k3y"), std::string::npos) << shown;
    }
    list.LastUsed = 0;
    SaveFillDataProfiles(list);
    const QByteArray stored = settingsContents();
    EXPECT_FALSE(stored.contains("k3y")) << stored.toStdString();
    const CFillDataProfileList loaded = LoadFillDataProfiles();
    ASSERT_EQ(loaded.Profiles.Size(), 5);
    EXPECT_EQ(Utf8(loaded.Profiles[0].Source), "connectionString:Driver=QPSQL;Host=h;sslpassword=;User=u;table:T");
    EXPECT_EQ(Utf8(loaded.Profiles[2].Source), "connectionString:DSN=x;Password1=;UID=u;table:T");
    EXPECT_EQ(Utf8(loaded.Profiles[3].Source), "connectionString:DSN=x;AccessToken=;UID=u;table:T");
    EXPECT_EQ(Utf8(loaded.Profiles[4].Source),
        "connectionString:Driver=QPSQL;Database=postgresql://u@db.example.com/x;table:T");
}

TEST_F(FillDataProfiles, LoadingSkipsTextsThatDoNotParse)
{
    KV::CSetup<int>(u"FillDataProfiles", u"count", 0).Set(3);
    KV::CSetup<CUnicodeString>(u"FillDataProfiles", u"profile0", CUnicodeString()).Set(u"File:\"a.csv\"");
    KV::CSetup<CUnicodeString>(u"FillDataProfiles", u"profile1", CUnicodeString()).Set(u"nonsense");
    KV::CSetup<CUnicodeString>(u"FillDataProfiles", u"profile2", CUnicodeString())
        .Set(u"Database:\"connectionString:DSN=x;Pwd=old;table:T\"");
    KV::CSetup<int>(u"FillDataProfiles", u"lastUsed", 0).Set(7);
    const CFillDataProfileList loaded = LoadFillDataProfiles();
    ASSERT_EQ(loaded.Profiles.Size(), 2);
    EXPECT_EQ(loaded.LastUsed, 1);
    EXPECT_EQ(Utf8(loaded.Profiles[1].Source), "connectionString:DSN=x;table:T");
    KV::CSetup<int>(u"FillDataProfiles", u"count", 0).Set(0);
    EXPECT_EQ(LoadFillDataProfiles().LastUsed, -1);
}

TEST_F(FillDataProfiles, ACountBeyondWhatTheFileHoldsLoadsWhatItHoldsAtOnce)
{
    // Each profile is a read of the file: 2^31 - 1 of them took hours.
    KV::CSetup<int>(u"FillDataProfiles", u"count", 0).Set(2147483647);
    KV::CSetup<CUnicodeString>(u"FillDataProfiles", u"profile0", CUnicodeString()).Set(u"File:\"a.csv\"");
    KV::CSetup<CUnicodeString>(u"FillDataProfiles", u"profile1", CUnicodeString())
        .Set(u"Database:\"connectionString:DSN=x;Pwd = old;table:T\"");
    const CFillDataProfileList loaded = LoadFillDataProfiles();
    ASSERT_EQ(loaded.Profiles.Size(), 2);
    EXPECT_EQ(Utf8(loaded.Profiles[0].Source), "a.csv");
    // A password spelt with blanks round its "=" is a password too.
    EXPECT_EQ(Utf8(loaded.Profiles[1].Source), "connectionString:DSN=x;table:T");
}

} // namespace
