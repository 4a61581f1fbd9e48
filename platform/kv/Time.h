#pragma once
// A point in time: microseconds since 1970-01-01 00:00:00 UTC.
//
// The current time comes from the system-information source (SystemInfo.h),
// so that what is made from it can be tested with a fixed time.
#include <cstdint>

namespace KV {

class CTime {
public:
    constexpr CTime() = default;
    constexpr explicit CTime(std::int64_t microsecondsSinceEpoch) : value(microsecondsSinceEpoch) {}
    // A UTC calendar time; the fields are not checked beyond what the calendar needs.
    static CTime FromUtc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
        int microsecond = 0);

    static CTime GetCurrentTime();

    std::int64_t Microseconds() const { return value; }
    std::int64_t Seconds() const;

    // The calendar fields of this time in UTC.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetMillisecond() const;
    int GetMicrosecond() const;
    // 0 for Sunday .. 6 for Saturday.
    int GetDayOfWeek() const;

    // The same instant as wall-clock time of the local time zone, kept in a
    // CTime so that its UTC getters give the local fields.
    CTime ToLocal() const;

    bool operator==(const CTime& other) const { return value == other.value; }
    bool operator!=(const CTime& other) const { return value != other.value; }
    bool operator<(const CTime& other) const { return value < other.value; }
    CTime operator+(std::int64_t microseconds) const { return CTime(value + microseconds); }
    std::int64_t operator-(const CTime& other) const { return value - other.value; }

private:
    struct Fields {
        int year, month, day, hour, minute, second, microsecond, dayOfWeek;
    };
    Fields fields() const;
    std::int64_t value = 0;
};

} // namespace KV
