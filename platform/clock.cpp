/*
 * Serves the current time in three forms, each taken from one shared override when that is set and
 * from the system while it is zero.
 */
#include "platform/clock.h"

#include <sys/time.h>

namespace qrx {

namespace {
time_t& Fixed() {
    static time_t t = 0;
    return t;
}
}  // namespace

void SetFixedTimeForTest(time_t unixSeconds) { Fixed() = unixSeconds; }

time_t UnixNow() { return Fixed() ? Fixed() : ::time(nullptr); }

LocalTime GetLocalTime() {
    struct timeval tv{};
    if (Fixed()) tv.tv_sec = Fixed();
    else ::gettimeofday(&tv, nullptr);
    struct tm tm{};
    ::localtime_r(&tv.tv_sec, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.dayOfWeek = tm.tm_wday;
    lt.millis = int(tv.tv_usec / 1000);
    return lt;
}

int64_t FileTimeNowUtc() {
    struct timeval tv{};
    if (Fixed()) tv.tv_sec = Fixed();
    else ::gettimeofday(&tv, nullptr);
    // 116444736000000000 is the span from 1601 to 1970 in 100 ns units, so Unix second 1 gives
    // 116444736010000000.
    return 116444736000000000LL + int64_t(tv.tv_sec) * 10000000LL + int64_t(tv.tv_usec) * 10;
}

}  // namespace qrx
