/*
 * Turns typed Japanese dates into year, month and day, and writes such a date by a pattern of
 * letters. Parsing first widens the text to full-width CP932, so one set of era and separator
 * tables serves both widths, then collects up to three numbers and decides which parts they are.
 * Both public parsers run this same core. A successful ParseDateText, except of "＊", also leaves
 * its era in a process-wide static that the formatter reads for G and g of a year 0, so another
 * parse in between can change that output.
 */
#include "engine/common/text/date_text.h"

#include "engine/common/text/char_width.h"
#include "platform/clock.h"
#include "platform/cp932.h"

namespace {

enum class Era { None, Meiji, Taisho, Showa, Heisei, Reiwa, Apostrophe };

struct EraText {
    const char* utf8;
    // Added to the era's year number, so it is the year before the era's first: 令和6 is 2018 + 6 =
    // 2024.
    int base;
    Era era;
};

// Searched in order against the start of the widened input; a longer text
// comes before any text it begins with.
const EraText kEraTexts[] = {
    {"令和", 2018, Era::Reiwa},  {"令", 2018, Era::Reiwa},   {"Ｒ", 2018, Era::Reiwa},   {"ｒ", 2018, Era::Reiwa},
    {"平成", 1988, Era::Heisei}, {"Ｈ", 1988, Era::Heisei},  {"ｈ", 1988, Era::Heisei},  {"昭和", 1925, Era::Showa},
    {"Ｓ", 1925, Era::Showa},    {"ｓ", 1925, Era::Showa},   {"大正", 1911, Era::Taisho}, {"Ｔ", 1911, Era::Taisho},
    {"ｔ", 1911, Era::Taisho},   {"明治", 1867, Era::Meiji}, {"Ｍ", 1867, Era::Meiji},   {"ｍ", 1867, Era::Meiji},
    {"’", 1900, Era::Apostrophe},
};

// Field 1 year, 2 month, 3 day; 0 moves on to the next field.
struct Separator {
    const char* utf8;
    int field;
};
const Separator kSeparators[] = {
    {"年", 1}, {"月", 2}, {"日", 3}, {"／", 0}, {"．", 0}, {"，", 0},
    {"－", 0}, {"ー", 0}, {"‐", 0}, {"―", 0}, {"、", 0}, {"。", 0},
};

// Eras of the formatter with their last days; the last era is open.
struct EraSpan {
    Era era;
    int endYear, endMonth, endDay;
    int base;
    const char* name;
    const char* letter;
};
// Oldest first and the open era last: EraOfDate takes the first span that fits, and SpanOfEra
// falls back on the last entry.
const EraSpan kEraSpans[] = {
    {Era::Meiji, 1912, 7, 29, 1867, "明治", "Ｍ"},   {Era::Taisho, 1926, 12, 24, 1911, "大正", "Ｔ"},
    {Era::Showa, 1989, 1, 7, 1925, "昭和", "Ｓ"},    {Era::Heisei, 2019, 4, 30, 1988, "平成", "Ｈ"},
    {Era::Reiwa, 0, 0, 0, 2018, "令和", "Ｒ"},
};
constexpr int kFirstEraYear = 1868;

// The era of the last parse, for "G" and "g" of a date whose year is 0.
Era& LastParsedEra() {
    static Era era = Era::None;
    return era;
}

constexpr int kMaxNormalised = 79;
constexpr int kNumberCap = 1000000;  // far past every valid field; keeps sums in range

bool IsWideDigitAt(const std::string& s, size_t i) {
    return i + 1 < s.size() && static_cast<unsigned char>(s[i]) == 0x82 && static_cast<unsigned char>(s[i + 1]) >= 0x4F &&
           static_cast<unsigned char>(s[i + 1]) <= 0x58;
}

// Drops control bytes and blanks, widens every other single byte.
bool Normalise(std::string_view text, std::string& out) {
    const std::string& wideBlank = qrx::SJ("　");
    out.clear();
    for (CharWalker w(text); !w.AtEnd(); w.Next()) {
        std::string_view c = w.Current();
        if (c.size() == 2) {
            if (c != wideBlank) out += c;
        } else if (w.Byte() >= 32 && w.Byte() != ' ') {
            std::string_view wide = WideCharForm(w.Byte());
            out += wide.empty() ? c : wide;
        }
        if (out.size() > size_t(kMaxNormalised)) return false;
    }
    return true;
}

// A run of full-width digits; -1 when there is none.
int ReadWideNumber(const std::string& s, size_t& pos) {
    int v = -1;
    while (IsWideDigitAt(s, pos)) {
        int d = static_cast<unsigned char>(s[pos + 1]) - 0x4F;
        v = v < 0 ? d : v * 10 + d;
        if (v > kNumberCap) v = kNumberCap;
        pos += 2;
    }
    return v;
}

// One rule for two-digit years wherever a year is read without an era.
int ExpandTwoDigitYear(int y) {
    // 25 becomes 2025 and 45 becomes 1945, while 0, -1 and anything from 100 up pass unchanged.
    if (y >= 1 && y <= 31) return 2000 + y;
    if (y >= 32 && y <= 99) return 1900 + y;
    return y;
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // With the year at -1, February gets 29 days, so 2/29 is not refused for want of a year. month
    // must be 1 to 12, as it indexes the table.
    if (month == 2) return (year < 0 || IsLeapYear(year)) ? 29 : 28;
    return kDays[month - 1];
}

// The shared reading; unset parts are -1, invalid years -1.
struct ParsedDate {
    int year = -1, month = -1, day = -1;
    Era era = Era::None;
    bool today = false;  // "＊": no era was looked for
};

bool ParseDateCore(std::string_view text, bool keepYearZero, ParsedDate& r) {
    std::string s;
    if (!Normalise(text, s)) return false;
    qrx::LocalTime today = qrx::GetLocalTime();
    if (s == qrx::SJ("＊")) {
        r.year = today.year;
        r.month = today.month;
        r.day = today.day;
        r.today = true;
        return true;
    }

    int base = 0;
    size_t pos = 0;
    Era era = Era::None;
    for (const EraText& e : kEraTexts) {
        const std::string& t = qrx::SJ(e.utf8);
        if (s.compare(0, t.size(), t) == 0) {
            base = e.base;
            era = e.era;
            pos = t.size();
            break;
        }
    }
    // Without an era the text must start with a digit, which also refuses empty text and a leading
    // separator.
    if (era == Era::None && !IsWideDigitAt(s, 0)) return false;
    r.era = era;

    // Indexed by field number, so entry 0 stays unused; n is the field filled last.
    int f[4] = {-1, -1, -1, -1};
    int n = 0;
    bool markers = false;
    while (pos < s.size() && n < 3) {
        int num = ReadWideNumber(s, pos);
        // The third number, or one that reaches the end of the text, needs no separator. Whatever
        // follows the third number is ignored, such as the 日 of 2024年5月3日.
        if (n == 2 || pos >= s.size()) {
            f[++n] = num;
            break;
        }
        const Separator* sep = nullptr;
        for (const Separator& c : kSeparators) {
            const std::string& t = qrx::SJ(c.utf8);
            if (s.compare(pos, t.size(), t) == 0) {
                sep = &c;
                pos += t.size();
                break;
            }
        }
        if (!sep) return false;
        // Nothing before a separator counts as 0, a part left out: 2013//7 gives 2013, 0, 7.
        if (num < 0) num = 0;
        // A marker names its field and sets the position: 5月3日 stores 5 as the month, and the 3
        // behind it lands in field 3, the day.
        if (sep->field) {
            n = sep->field;
            f[n] = num;
            markers = true;
        } else {
            f[++n] = num;
        }
    }

    bool hasEra = era != Era::None;
    int y = -1, m = -1, d = -1;
    if (markers) {
        y = hasEra ? f[1] : ExpandTwoDigitYear(f[1]);
        m = f[2];
        d = f[3];
    } else if (n == 1) {
        if (hasEra) {
            y = f[1], m = 0, d = 0;
        } else if (f[1] <= 31) {
            // A lone number up to 31 is a day, a larger one a year: 5 is the 5th of this month, 45
            // is 1945.
            d = f[1];
        } else {
            y = ExpandTwoDigitYear(f[1]);
        }
    } else if (n == 2) {
        if (hasEra) {
            y = f[1], m = f[2], d = 0;
        } else if (f[1] <= 12) {
            // 5/3 is 3 May of this year, but 13/5 is May 2013, because 13 cannot be a month.
            m = f[1], d = f[2];
        } else {
            y = ExpandTwoDigitYear(f[1]), m = f[2];
        }
    } else if (n == 3) {
        y = hasEra ? f[1] : ExpandTwoDigitYear(f[1]);
        m = f[2];
        d = f[3];
    }

    int year = today.year;
    if (y == 0) {
        // Year 0 stays 0 for the host program; otherwise it becomes 2000, or the era's base when a
        // real era was typed.
        year = keepYearZero ? 0 : (era == Era::None || era == Era::Apostrophe) ? 2000 : base;
    } else if (y > 0) {
        // base is 0 without an era, since y is then a full year. After an apostrophe 24 gives 2024
        // and 85 gives 1985.
        year = y + ((era == Era::Apostrophe && y <= 31) ? 2000 : base);
    }
    // Today's month fills in only when no year was given either; a year alone leaves the month
    // unset.
    int month = m >= 0 ? m : (y >= 0 ? -1 : today.month);
    int day = d;

    if (year < 0 || year > 2100) year = -1;
    // An impossible year or month becomes unset without failing the parse. This has to come before
    // the day check, which indexes a table of twelve months.
    if (month > 12) month = -1;
    // A month or day of 0 is a part left out ("H5.3", "2013//7"), written
    // as blanks; a day the month does not have is no date.
    if (day > 0 && day > (month >= 1 ? DaysInMonth(year, month) : 31)) return false;

    r.year = year;
    r.month = month;
    r.day = day;
    return true;
}

// Finds the first span that ends on or after the date: 1989/1/7 is the last day of Showa and stays
// there, 1989/1/8 moves on to Heisei. Null for years before 1868.
const EraSpan* EraOfDate(const DateRecord& d) {
    if (d.year < kFirstEraYear) return nullptr;
    for (const EraSpan& e : kEraSpans) {
        if (e.endYear == 0 || d.year < e.endYear) return &e;
        if (d.year > e.endYear) continue;
        // An unset (or era-only 0) month or day counts as before the change day.
        if (d.month == 255 || d.month < e.endMonth) return &e;
        if (d.month > e.endMonth) continue;
        if (d.day == 255 || d.day <= e.endDay) return &e;
    }
    return nullptr;
}

const EraSpan& SpanOfEra(Era era) {
    for (const EraSpan& e : kEraSpans)
        if (e.era == era) return e;
    return kEraSpans[sizeof kEraSpans / sizeof kEraSpans[0] - 1];  // the current era
}

// v must not be negative, as each character of its decimal text is taken for a digit. fillTwo pads
// one digit to two places, with a wide blank or, for zeroFill, with ０.
void AppendWideNumber(std::string& out, long v, bool fillTwo, bool zeroFill) {
    if (fillTwo && v < 10) out += qrx::SJ(zeroFill ? "０" : "　");
    std::string digits = std::to_string(v);
    for (char c : digits) {
        out += char(0x82);
        out += char(0x4F + (c - '0'));
    }
}

}  // namespace

bool ParseDateText(std::string_view text, DateRecord& date) {
    ParsedDate p;
    if (!ParseDateCore(text, false, p)) return false;
    // A date typed without an era stores None, which clears what an earlier parse left. A failed
    // parse has returned by now and changes neither the era nor the date.
    if (!p.today) LastParsedEra() = p.era;
    date.year = p.year;
    date.month = p.month < 0 ? 255 : static_cast<unsigned char>(p.month);
    date.day = p.day < 0 ? 255 : static_cast<unsigned char>(p.day);
    return true;
}

// Does not touch the remembered era, so G and g of a year 0 still follow the last ParseDateText.
bool ParseDateTextHost(std::string_view text, HostDate& date) {
    ParsedDate p;
    if (!ParseDateCore(text, true, p)) return false;
    date.year = static_cast<int16_t>(p.year);
    date.month = static_cast<int16_t>(p.month);
    date.day = static_cast<int16_t>(p.day);
    return true;
}

bool FormatDateByPattern(std::string& out, const DateRecord& date, std::string_view pattern) {
    out.clear();
    const std::string& blank2 = qrx::SJ("　　");
    bool zeroBefore = false;
    for (CharWalker w(pattern); !w.AtEnd(); w.Next()) {
        std::string_view c = w.Current();
        // Taken before the flag is renewed: a 0 acts on the very next character only and is itself
        // not copied. Month 5 gives ０５ for 0m, but a wide blank and ５ for m.
        bool zero = zeroBefore;
        zeroBefore = c == "0";
        if (c.size() == 2) {
            out += c;
            continue;
        }
        const EraSpan* span = nullptr;
        switch (c[0]) {
            case ' ':
                return true;
            case 'Y':
                if (date.year == 0) out += qrx::SJ("　　　　");
                else if (date.year < 0) return out.clear(), false;
                else AppendWideNumber(out, date.year, false, false);
                break;
            case 'y':
                if (date.year == 0) out += blank2;
                else if (date.year < 1900) return out.clear(), false;
                else AppendWideNumber(out, date.year % 100, true, true);
                break;
            case 'G':
            case 'g':
                if (date.year == 0) {
                    // A year 0 belongs to no span, so the remembered era is used, or the last span
                    // when there is none.
                    span = &SpanOfEra(LastParsedEra());
                } else if (!(span = EraOfDate(date))) {
                    return out.clear(), false;
                }
                out += qrx::SJ(c[0] == 'G' ? span->name : span->letter);
                break;
            case 'E':
            case 'e':
                if (date.year == 0) out += blank2;
                else if (!(span = EraOfDate(date))) return out.clear(), false;
                else AppendWideNumber(out, date.year - span->base, c[0] == 'e', zero);
                break;
            case 'M':
            case 'm':
                if (date.month == 0) out += blank2;
                else if (date.month == 255) return out.clear(), false;
                else AppendWideNumber(out, date.month, c[0] == 'm', zero);
                break;
            case 'D':
            case 'd':
                if (date.day == 0) out += blank2;
                else if (date.day == 255) return out.clear(), false;
                else AppendWideNumber(out, date.day, c[0] == 'd', zero);
                break;
            case 'n':
                out += '\x1F';
                break;
            case 't':
                out += ' ';
                break;
            default:
                break;  // other single bytes are not copied
        }
    }
    return true;
}

// value is read before out changes, but pattern is read after out is emptied, so pattern must not
// view out.
bool FormatDateText(std::string_view pattern, std::string_view value, std::string& out) {
    DateRecord d;
    if (!ParseDateText(value, d)) {
        out.clear();
        return false;
    }
    return FormatDateByPattern(out, d, pattern);
}

// Letters become blanks and double-byte text stays: 3Y年m月 gives four blanks, 年, two blanks, 月. The
// leading 3 matches no letter and drops out.
void GetDateFormatTemplate(std::string& out, std::string_view code) {
    out.clear();
    if (code == "31" || code == "32") {
        out = "    " + qrx::SJ("年") + "  " + qrx::SJ("月") + "  " + qrx::SJ("日");
        return;
    }
    if (code == "31Z" || code == "32Z" || code.substr(0, 2) == "3Z") return;
    for (CharWalker w(code); !w.AtEnd(); w.Next()) {
        if (w.IsDouble()) {
            out += NarrowedCurrent(w);
            continue;
        }
        switch (w.Byte()) {
            case ' ':
                return;
            case 'D': case 'E': case 'G': case 'M': case 'd': case 'e': case 'm': case 'y':
                out += "  ";
                break;
            case 'g': case 't':
                out += ' ';
                break;
            case 'Y':
                out += "    ";
                break;
            case 'n':
                out += '\x1F';
                break;
            default:
                break;
        }
    }
}

void ResetDateStateForTest() { LastParsedEra() = Era::None; }
