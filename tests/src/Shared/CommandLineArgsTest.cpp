// The program's arguments: start modes, the file, the second argument of
// printing from a database, and what is ignored.
#include "Shared/CommandLineArgs.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CommandLineArgs, ArgumentsGiveTheStartModeFileAndSecondArgument)
{
    // One row per command line. A new case needs only a new row, with its fields in this order.
    struct Case {
        const char* name;
        std::vector<const char16_t*> arguments; // after the program's name
        // As the rows show: 0 without a file, 1 for opening a file, 2 for -print and 3 for
        // -printDatabase.
        int mode;
        // True in modes 0 and 1, false in both printing modes.
        bool splash;
        const char16_t* file;
        // Filled only in mode 3, from the last parameter: "db1", "db2" gives "db2", while a
        // surplus "b.dtf" in mode 1 leaves it empty.
        const char16_t* second;
    } cases[] = {
        {"no arguments", {}, 0, true, u"", u""},
        {"a file opens", {u"form.dtf"}, 1, true, u"form.dtf", u""},
        {"print with one dash, then the file", {u"-print", u"form.dtf"}, 2, false, u"form.dtf", u""},
        {"print with two dashes", {u"--print", u"form.dtf"}, 2, false, u"form.dtf", u""},
        {"the file, then print", {u"form.dtf", u"-print"}, 2, false, u"form.dtf", u""},
        {"an absolute path is a file", {u"/forms/a.ext"}, 1, true, u"/forms/a.ext", u""},
        {"a slash starts no switch", {u"/print", u"form.dtf"}, 1, true, u"/print", u""},
        {"a lone dash is the data source", {u"--printDatabase", u"form.dtf", u"-"}, 3, false, u"form.dtf", u"-"},
        {"printDatabase takes the last parameter", {u"-printDatabase", u"form.dtf", u"db1", u"db2"}, 3, false,
            u"form.dtf", u"db2"},
        {"switches are case-sensitive", {u"-Print", u"form.dtf"}, 1, true, u"form.dtf", u""},
        {"surplus parameters are ignored", {u"a.dtf", u"b.dtf"}, 1, true, u"a.dtf", u""},
        {"an unknown switch alone", {u"-x"}, 0, true, u"", u""},
    };
    for (const Case& c : cases) {
        // Names the row in each failure message, as all rows share the same checks.
        SCOPED_TRACE(c.name);
        // The program's name takes the first place, so "-print form.dtf" is parsed with a count of
        // 3.
        std::vector<const char16_t*> argv{u"velmora"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        CCommandLineArgs args;
        args.Parse(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(args.Mode, c.mode);
        EXPECT_EQ(args.ShowSplash, c.splash);
        // Wrapped in a string object so that the characters are compared, not the pointers.
        EXPECT_EQ(args.File, KV::CUnicodeString(c.file));
        EXPECT_EQ(args.SecondArgument, KV::CUnicodeString(c.second));
    }
}

} // namespace
