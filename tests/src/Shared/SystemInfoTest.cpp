// Seconds since 2003 from the foundation's clock, against the local epoch of
// a few time zones.
#include "Shared/SystemInfo.h"

#include "kv/SystemInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

class CFixedClock : public KV::ISystemInformation {
public:
    KV::CTime CurrentTime() const override { return now; }
    KV::CUnicodeString UserName() const override { return u"tester"; }
    KV::CUnicodeString ComputerName() const override { return u"bench"; }
    KV::CTime now;
};

// Installs the clock and a time zone for one test, and restores both.
struct SecondsSince2003Fixture : ::testing::Test {
    SecondsSince2003Fixture()
    {
        if (const char* tz = std::getenv("TZ"); tz != nullptr) {
            savedZone = tz;
        }
        KV::SetSystemInformation(&clock);
    }
    ~SecondsSince2003Fixture() override
    {
        KV::SetSystemInformation(nullptr);
        if (savedZone) {
            setenv("TZ", savedZone->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    static void useZone(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

    CFixedClock clock;
    std::optional<std::string> savedZone;
};

constexpr std::int64_t Second = 1000000;

TEST_F(SecondsSince2003Fixture, CountsFromLocalMidnight)
{
    struct Case {
        const char* zone;
        int utcOffsetHours; // of the zone on 2003-01-01
    } zones[] = {{"UTC0", 0}, {"CET-1CEST,M3.5.0,M10.5.0/3", 1}, {"EST5EDT,M4.1.0,M10.5.0", -5}, {"XYZ-13", 13}};
    for (const Case& zone : zones) {
        useZone(zone.zone);
        // Local midnight of the epoch as a UTC instant.
        const KV::CTime epoch = KV::CTime::FromUtc(2003, 1, 1) + (-zone.utcOffsetHours * 3600LL) * Second;

        clock.now = epoch + 10 * Second;
        EXPECT_EQ(SecondsSince2003(), 10) << zone.zone;
        clock.now = epoch + 10 * Second + 999999; // parts of a second do not count
        EXPECT_EQ(SecondsSince2003(), 10) << zone.zone;
        clock.now = epoch;
        EXPECT_EQ(SecondsSince2003(), 0) << zone.zone;
        clock.now = epoch + (-1) * Second;
        EXPECT_EQ(SecondsSince2003(), 2147483646) << zone.zone;
    }
}

TEST_F(SecondsSince2003Fixture, KeepsTheLow32Bits)
{
    useZone("UTC0");
    const KV::CTime epoch = KV::CTime::FromUtc(2003, 1, 1);
    struct Case {
        std::int64_t seconds;
        std::int32_t expected;
    } cases[] = {
        {2147483647LL, 2147483647},
        {2147483648LL, -1},          // -2147483648 + 2147483647
        {4294967296LL + 5, 5},       // the high bits are dropped
        {-2147483648LL, -1},         // -2147483648 + 2147483647
    };
    for (const Case& c : cases) {
        clock.now = epoch + c.seconds * Second;
        EXPECT_EQ(SecondsSince2003(), c.expected) << c.seconds;
    }
    // 1990-01-01 lies 410227200 seconds before the epoch.
    clock.now = KV::CTime::FromUtc(1990, 1, 1);
    EXPECT_EQ(SecondsSince2003(), 1737256447);
}

} // namespace
