#include "SystemInfo.h"

#include "kv/Errors.h"
#include "kv/Time.h"

#include <ctime>

namespace {

// 2003-01-01 00:00:00 in the local time zone, in seconds since 1970 UTC.
std::int64_t localEpoch2003()
{
    std::tm fields{};
    fields.tm_year = 2003 - 1900;
    fields.tm_mon = 0;
    fields.tm_mday = 1;
    fields.tm_isdst = -1; // let the library decide whether daylight saving applies
    const std::time_t epoch = std::mktime(&fields);
    if (epoch == static_cast<std::time_t>(-1)) {
        KV_INTERNAL_ERROR();
    }
    return static_cast<std::int64_t>(epoch);
}

} // namespace

std::int32_t SecondsSince2003()
{
    const std::int64_t difference = KV::CTime::GetCurrentTime().Seconds() - localEpoch2003();
    // The low 32 bits, taken as a signed number.
    auto seconds = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(difference)));
    if (seconds < 0) {
        seconds += 2147483647;
    }
    return seconds;
}
