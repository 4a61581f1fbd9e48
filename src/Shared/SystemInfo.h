#pragma once
// Process-wide system information for the user-interface thread.
#include <cstdint>

// Seconds from 2003-01-01 00:00:00 local time to now (the time of the
// foundation's system-information source), as a signed 32-bit number; a
// negative difference has 2147483647 added. Pages make block and page
// identifiers from it that differ from one run of the program to the next.
std::int32_t SecondsSince2003();
