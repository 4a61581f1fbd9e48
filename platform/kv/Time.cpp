/*
 * Converts between a microsecond count and calendar fields by integer arithmetic on a day number
 * relative to 1970-01-01. Each calendar getter splits the count anew through fields(), so nothing
 * is cached. ToLocal shifts the count itself, and its result is no longer a UTC instant.
 */
#include "Time.h"

#include <QDateTime>
#include <QTimeZone>


namespace KV {

namespace {

constexpr std::int64_t MicrosPerSecond = 1000000;
constexpr std::int64_t MicrosPerDay = 86400 * MicrosPerSecond;

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    // Years start in March here, which puts the leap day last; January and February count to the
    // year before.
    y -= m <= 2;
    // Rounds down for negative years: -1 gives -400 / 400 = -1.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // Day of the March-based year: 1 March gives 0, 1 April 155 / 5 = 31.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void civilFromDays(std::int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Taking the leap days out first keeps the year within 0 to 399, even on day 146096.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    // Rounds towards minus infinity for a positive b, where plain division would truncate: -1 by
    // 1000000 gives -1.
    return a >= 0 ? a / b : -((b - a - 1) / b);
}

} // namespace

CTime CTime::FromUtc(int year, int month, int day, int hour, int minute, int second, int microsecond)
{
    std::int64_t days = daysFromCivil(year, month, day);
    return CTime(days * MicrosPerDay + ((hour * 60LL + minute) * 60 + second) * MicrosPerSecond + microsecond);
}

std::int64_t CTime::Seconds() const
{
    return floorDiv(value, MicrosPerSecond);
}

CTime::Fields CTime::fields() const
{
    Fields f{};
    std::int64_t days = floorDiv(value, MicrosPerDay);
    // Never negative, even before 1970: value -1 gives day -1 and 23:59:59.999999.
    std::int64_t rest = value - days * MicrosPerDay;
    civilFromDays(days, f.year, f.month, f.day);
    f.microsecond = static_cast<int>(rest % MicrosPerSecond);
    std::int64_t seconds = rest / MicrosPerSecond;
    f.second = static_cast<int>(seconds % 60);
    f.minute = static_cast<int>((seconds / 60) % 60);
    f.hour = static_cast<int>(seconds / 3600);
    // The remainder may be as low as -6, so 11 keeps the sum positive; day -1 gives 10 % 7 = 3,
    // Wednesday.
    f.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
    return f;
}

int CTime::GetYear() const { return fields().year; }
int CTime::GetMonth() const { return fields().month; }
int CTime::GetDay() const { return fields().day; }
int CTime::GetHour() const { return fields().hour; }
int CTime::GetMinute() const { return fields().minute; }
int CTime::GetSecond() const { return fields().second; }
int CTime::GetMillisecond() const { return fields().microsecond / 1000; }
int CTime::GetMicrosecond() const { return fields().microsecond; }
int CTime::GetDayOfWeek() const { return fields().dayOfWeek; }

CTime CTime::ToLocal() const
{
    QDateTime utc = QDateTime::fromSecsSinceEpoch(Seconds(), QTimeZone::utc());
    // The offset in force at this instant, daylight saving included.
    int offset = QTimeZone::systemTimeZone().offsetFromUtc(utc);
    return CTime(value + static_cast<std::int64_t>(offset) * MicrosPerSecond);
}

} // namespace KV
