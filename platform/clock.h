#pragma once
// Local time and file-time clock, with a fixed time for tests.
#include <cstdint>
#include <ctime>

namespace qrx {

struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int dayOfWeek = 0;  // 0 Sunday
    int millis = 0;
};

LocalTime GetLocalTime();
// Now as a UTC FILETIME (100 ns since 1601-01-01).
int64_t FileTimeNowUtc();
// Now as Unix seconds.
time_t UnixNow();

// Fixes "now" at the given Unix time (local time zone applies); 0 releases it.
void SetFixedTimeForTest(time_t unixSeconds);

}  // namespace qrx
