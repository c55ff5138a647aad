// The day of the week of a date text for WEEKDAY. A small reading of the
// usual date forms (era or plain year, separators or 年月日 markers,
// full- or half-width digits, "＊" for today), complete dates only.
#include <string>

#include "engine/common/formula_p.h"
#include "platform/clock.h"
#include "platform/cp932.h"

namespace {

using qrx::SJ;

// Works out the weekday of a date text by cleaning it, splitting it into up to three number
// fields, settling year, month and day, and computing the day number. An era prefix is matched
// first and supplies a base that is added to the typed year. Markers place a number in their own
// field, while plain separators fill the fields in order. A year or month left out comes from the
// local clock, and the finished date is checked before the weekday is computed.
struct Era {
    const char* text;  // UTF-8; compared as CP932
    // Added to the typed era year: 平成5 is 1988 + 5 = 1993.
    int base;
};

// Searched in order; half-width letters stand for their full-width forms.
const Era kEras[] = {
    {"平成", 1988}, {"Ｈ", 1988}, {"ｈ", 1988}, {"H", 1988}, {"h", 1988},
    {"昭和", 1925}, {"Ｓ", 1925}, {"ｓ", 1925}, {"S", 1925}, {"s", 1925},
    {"大正", 1911}, {"Ｔ", 1911}, {"ｔ", 1911}, {"T", 1911}, {"t", 1911},
    {"明治", 1867}, {"Ｍ", 1867}, {"ｍ", 1867}, {"M", 1867}, {"m", 1867},
    {"’", 1900},   {"'", 1900},
};
// Later steps recognize the apostrophe entries by this base value, so no other era may use 1900.
constexpr int kApostropheBase = 1900;

// The position must not exceed s.size(), since compare throws beyond it.
bool StartsWith(std::string_view s, size_t at, std::string_view p) { return s.compare(at, p.size(), p) == 0; }

// Digit at s[i] (half or full width): its value and length, or -1.
int DigitAt(std::string_view s, size_t i, size_t& len) {
    // i must be inside s. len is set only when a digit is found.
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= '0' && c <= '9') {
        len = 1;
        return c - '0';
    }
    if (c == 0x82 && i + 1 < s.size()) {
        const unsigned char t = static_cast<unsigned char>(s[i + 1]);
        if (t >= 0x4F && t <= 0x58) {
            len = 2;
            return t - 0x4F;
        }
    }
    return -1;
}

// Separator at s[i]: 1..3 for the 年 月 日 markers, 0 for a plain one, -1
// for none; len gets its length.
int SeparatorAt(std::string_view s, size_t i, size_t& len) {
    static const char* const kMarkers[] = {"年", "月", "日"};
    for (int k = 0; k < 3; ++k)
        if (StartsWith(s, i, SJ(kMarkers[k]))) {
            len = SJ(kMarkers[k]).size();
            return k + 1;
        }
    static const char* const kPlain[] = {"／", "．", "，", "－", "ー", "‐", "―", "、", "。"};
    for (const char* p : kPlain)
        if (StartsWith(s, i, SJ(p))) {
            len = SJ(p).size();
            return 0;
        }
    const char c = s[i];
    if (c == '/' || c == '.' || c == ',' || c == '-') {
        len = 1;
        return 0;
    }
    return -1;
}

int DaysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 and 2024 are leap years, 1900 is not.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    // m must be 1 to 12, which the caller tests first.
    return kDays[m - 1];
}

// 1 Monday .. 7 Sunday (proleptic Gregorian calendar).
int WeekdayOf(int y, int m, int d) {
    // January and February count as the end of the previous year, so a leap day falls last and the
    // month formula needs no special case.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long(era) * 146097 + doe - 719468;  // 0 = 1970-01-01, a Thursday
    // Day 0 is a Thursday, index 3 from Monday, hence the 3. Adding 7 keeps the remainder positive
    // for days before 1970. For 1970-01-01 days is 0, wd is 3 and the result is 4.
    const long wd = ((days % 7) + 7 + 3) % 7;              // 0 Monday
    return int(wd) + 1;
}

int TwoDigitYear(int y) {
    // 31 becomes 2031 and 32 becomes 1932. Zero and years from 100 up pass unchanged.
    if (y >= 1 && y <= 31) return 2000 + y;
    if (y >= 32 && y <= 99) return 1900 + y;
    return y;
}

}  // namespace

bool FormulaWeekdayOf(std::string_view text, int& weekday) {
    std::string s;
    for (size_t i = 0; i < text.size() && text[i] != '\0';) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (FormulaPairAt(text, i)) {
            if (!StartsWith(text, i, SJ("　"))) s.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        // Blanks and control bytes vanish instead of separating, so "1 5" reads as 15.
        if (c >= 32 && c != ' ') s.push_back(static_cast<char>(c));
        ++i;
    }
    // Read once, so a year and month filled in from it belong to the same day.
    const qrx::LocalTime today = qrx::GetLocalTime();
    int y = -1, m = -1, d = -1;
    if (s == SJ("＊") || s == "*") {
        y = today.year;
        m = today.month;
        d = today.day;
    } else {
        size_t pos = 0;
        int base = -1;
        for (const Era& e : kEras)
            if (StartsWith(s, 0, SJ(e.text))) {
                base = e.base;
                pos = SJ(e.text).size();
                break;
            }
        size_t len = 0;
        // Without an era the text must begin with a digit.
        if (base < 0 && (s.empty() || DigitAt(s, 0, len) < 0)) return false;

        int fields[3] = {-1, -1, -1};
        // cur is the field to fill next (year, month, day) and stored counts the numbers taken.
        // They differ once a marker moves cur: in 5月3日 the 5 goes to field 1 and the 3 to field 2,
        // leaving the year at -1.
        int cur = 0, stored = 0;
        bool markers = false;
        while (pos < s.size() && stored < 3 && cur < 3) {
            int num = -1;
            for (int digit; pos < s.size() && (digit = DigitAt(s, pos, len)) >= 0; pos += len) {
                // Tested before multiplying, so num stays within six digits and cannot overflow.
                if (num > 99999) return false;
                num = (num < 0 ? 0 : num * 10) + digit;
            }
            // The third number ends the reading, and whatever follows it is ignored, such as the 日
            // of 2024年5月3日.
            if (stored == 2 || pos >= s.size()) {
                fields[cur] = num;
                ++stored;
                break;
            }
            const int sep = SeparatorAt(s, pos, len);
            if (sep < 0) return false;
            pos += len;
            if (sep > 0) {
                cur = sep - 1;
                markers = true;
            }
            // A separator with no digits before it stores 0, which differs from -1 for a field
            // never reached.
            fields[cur++] = num < 0 ? 0 : num;
            ++stored;
        }

        const bool era = base >= 0;
        int ry = -1;  // year as typed
        if (markers || stored == 3) {
            ry = fields[0];
            m = fields[1];
            d = fields[2];
            if (!era && ry > 0) ry = TwoDigitYear(ry);
        } else if (stored == 1) {
            const int n = fields[0];
            if (era) return false;  // a year alone
            if (n < 0 || n > 31) return false;
            // A lone number is a day of the current month; 0 gets this far but fails the final
            // range check.
            d = n;
        } else if (stored == 2) {
            if (era) return false;  // no day
            // Two plain numbers are month and day, so 5/3 is 3 May of the current year, while 24/5
            // is refused.
            if (fields[0] >= 0 && fields[0] <= 12) {
                m = fields[0];
                d = fields[1];
            } else {
                return false;  // a year and a month
            }
        }
        // A typed year 0 becomes 2000, or the base itself for a named era. After an apostrophe, 25
        // gives 2025 and 95 gives 1995.
        if (ry == 0) y = (!era || base == kApostropheBase) ? 2000 : base;
        else if (ry > 0) y = era ? ry + ((base == kApostropheBase && ry <= 31) ? 2000 : base) : ry;
        else y = today.year;
        if (m < 0) {
            // A typed year needs its month: 2024年3日 fails, while 3日 alone takes the current month.
            if (ry >= 0) return false;
            m = today.month;
        }
    }
    // A missing day is still -1 and fails here. The month test must precede DaysInMonth, which
    // indexes its table by month.
    if (y < 1 || y > 2100 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
    weekday = WeekdayOf(y, m, d);
    return true;
}
