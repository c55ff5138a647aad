// The day of the week of a date text for WEEKDAY.
#include "engine/common/text/date_text.h"
#include "engine/common/formula/formula_p.h"

namespace {

int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return kDays[m - 1];
}

// 1 Monday .. 7 Sunday (proleptic Gregorian calendar).
int WeekdayOf(int y, int m, int d) {
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long(era) * 146097 + doe - 719468;  // 0 = 1970-01-01, a Thursday
    return int(((days % 7) + 7 + 3) % 7) + 1;
}

}  // namespace

bool FormulaWeekdayOf(std::string_view text, int& weekday) {
    DateRecord date;
    if (!ParseDateText(text, date)) return false;
    // Only a whole date that exists has a weekday: a year alone, a missing
    // day or 30 February is no date.
    const int y = date.year, m = date.month, d = date.day;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
    weekday = WeekdayOf(y, m, d);
    return true;
}
