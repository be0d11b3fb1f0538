/* Our own time formatter: the conversions of the clock command's format strings over
 * calendar fields, with fixed English names and the stardate conversion %Q. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "kelInt.h"

namespace {

// Expands a format string over the fields of a struct tm into a caller's buffer without writing
// past its end. KelpStrftime answers a leading %Q itself; otherwise it sets up a Formatter and
// StrftimeFormat walks the format, copying plain characters and passing each specifier to
// StrftimeConversion. Composites such as %c call back into StrftimeFormat with a fixed format of
// simple specifiers. Output ends up in StrftimeAdd, which counts down the room left; a false from
// it travels back up and becomes a result of 0. The name tables are indexed directly by tm_wday
// and tm_mon, so Sunday and January must stay first.
const char *const dayNames[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char *const dayAbbrevs[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const monthNames[12] = {"January", "February", "March",     "April",
                                    "May",     "June",     "July",      "August",
                                    "September", "October", "November", "December"};
const char *const monthAbbrevs[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/* The state of one formatting run: where the output goes and how much room is left. */
struct Formatter {
    char *out;
    // Counts the byte for the terminating NUL too, so a run that ends with 0 here has not fitted.
    size_t room;
    bool useGMT;
};

bool IsLeapYear(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Copies until the text or the room runs out. On false, part of the text is already in the buffer
// and no NUL follows it.
bool StrftimeAdd(Formatter *fmtPtr, const char *text) {
    for (; *text != '\0'; text++) {
        if (fmtPtr->room == 0) {
            return false;
        }
        *fmtPtr->out++ = *text;
        fmtPtr->room--;
    }
    return true;
}

bool StrftimeChar(Formatter *fmtPtr, char c) {
    char text[2] = {c, '\0'};
    return StrftimeAdd(fmtPtr, text);
}

/* The digits of a value above 0, padded on the left up to the width; 0 gives padding only. */
bool StrftimeNumber(Formatter *fmtPtr, long value, int width, char pad) {
    char digits[32];
    char *p = digits + sizeof(digits) - 1;
    *p = '\0';
    // Negative values count as 0. With pad '0' and width 2, 0 gives "00" and 7 gives "07", while
    // 2024 keeps all four digits because the width is a minimum.
    unsigned long rest = value > 0 ? static_cast<unsigned long>(value) : 0;
    for (; rest > 0 && p > digits; rest /= 10) {
        *--p = static_cast<char>('0' + rest % 10);
    }
    int length = static_cast<int>(digits + sizeof(digits) - 1 - p);
    for (; length < width && p > digits; length++) {
        *--p = pad;
    }
    return StrftimeAdd(fmtPtr, p);
}

// Rounds towards minus infinity where C++ division rounds towards zero: FloorDiv(-1, 12) is -1,
// not 0, so month -1 falls in December of the year before.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

/* Seconds since 1970 of Greenwich calendar fields (a month outside 0-11 counts into the
 * neighbouring years). */
long long GmtSeconds(const struct tm *t) {
    long long month = t->tm_mon;
    long long year = static_cast<long long>(t->tm_year) + 1900 + FloorDiv(month, 12);
    month -= 12 * FloorDiv(month, 12);
    /* Days from 1970-01-01 to the 1st of the month, with years counted from March. */
    long long y = year - (month < 2 ? 1 : 0);
    long long era = FloorDiv(y, 400);
    long long yearOfEra = y - era * 400;
    // Starting the year in March puts the leap day last, so month lengths follow one formula:
    // March gives 0, April (153 + 2) / 5 = 31, May 61 and January 306.
    long long dayOfYear = (153 * (month > 1 ? month - 2 : month + 10) + 2) / 5;
    long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years, or 146097 days, and 719468 moves the origin to 1970. For 1970-01-01 the
    // era is 4 and the day of era 135080, so 584388 + 135080 - 719468 = 0.
    long long days = era * 146097 + dayOfEra - 719468 + (t->tm_mday - 1);
    return days * 86400 + t->tm_hour * 3600LL + t->tm_min * 60LL + t->tm_sec;
}

bool StrftimeFormat(Formatter *fmtPtr, const char *format, const struct tm *t);

bool StrftimeConversion(Formatter *fmtPtr, const char *spec, const struct tm *t) {
    long year = static_cast<long>(t->tm_year) + 1900;
    switch (*spec) {
    case 'A':
    case 'a':
        // A weekday outside the table fails the whole run instead of reading past the array;
        // months are checked the same way below.
        if (t->tm_wday < 0 || t->tm_wday > 6) {
            return false;
        }
        return StrftimeAdd(fmtPtr, (*spec == 'A' ? dayNames : dayAbbrevs)[t->tm_wday]);
    case 'B':
    case 'b':
    case 'h':
        if (t->tm_mon < 0 || t->tm_mon > 11) {
            return false;
        }
        return StrftimeAdd(fmtPtr, (*spec == 'B' ? monthNames : monthAbbrevs)[t->tm_mon]);
    case 'C':
        return StrftimeNumber(fmtPtr, year / 100, 2, '0');
    case 'c':
        return StrftimeFormat(fmtPtr, "%a %b %d %H:%M:%S %Y", t);
    case 'D':
    case 'x':
        return StrftimeFormat(fmtPtr, "%m/%d/%y", t);
    case 'd':
        return StrftimeNumber(fmtPtr, t->tm_mday, 2, '0');
    case 'e':
        return StrftimeNumber(fmtPtr, t->tm_mday, 2, ' ');
    case 'H':
        return StrftimeNumber(fmtPtr, t->tm_hour, 2, '0');
    case 'k':
        return StrftimeNumber(fmtPtr, t->tm_hour, 2, ' ');
    case 'I':
    case 'l': {
        // Hours 0 and 12 both leave 0 and are shown as 12; 13 becomes 1.
        int hour = t->tm_hour % 12;
        return StrftimeNumber(fmtPtr, hour == 0 ? 12 : hour, 2, *spec == 'I' ? '0' : ' ');
    }
    case 'j':
        return StrftimeNumber(fmtPtr, t->tm_yday + 1, 3, '0');
    case 'M':
        return StrftimeNumber(fmtPtr, t->tm_min, 2, '0');
    case 'S':
        return StrftimeNumber(fmtPtr, t->tm_sec, 2, '0');
    case 'm':
        return StrftimeNumber(fmtPtr, t->tm_mon + 1, 2, '0');
    case 'n':
        return StrftimeChar(fmtPtr, '\n');
    case 't':
        return StrftimeChar(fmtPtr, '\t');
    case 'p':
        return StrftimeAdd(fmtPtr, t->tm_hour < 12 ? "AM" : "PM");
    case 'R':
        return StrftimeFormat(fmtPtr, "%H:%M", t);
    case 'r':
        return StrftimeFormat(fmtPtr, "%I:%M:%S %p", t);
    case 'T':
    case 'X':
        return StrftimeFormat(fmtPtr, "%H:%M:%S", t);
    case 's': {
        /* Greenwich fields are converted by our own calendar, local ones by the runtime. */
        long long seconds;
        if (fmtPtr->useGMT) {
            seconds = GmtSeconds(t);
        } else {
            // mktime normalises the fields it is given, so it works on a copy and the caller's
            // const struct stays as it was.
            struct tm copy = *t;
            seconds = static_cast<long long>(mktime(&copy));
        }
        char text[32];
        snprintf(text, sizeof(text), "%lld", seconds);
        return StrftimeAdd(fmtPtr, text);
    }
    case 'U':
        // Weeks start on Sunday and days before the first Sunday are week 0: January 1 on a Sunday
        // gives 7 / 7 = 1, on a Saturday 1 / 7 = 0.
        return StrftimeNumber(fmtPtr, (t->tm_yday - t->tm_wday + 7) / 7, 2, '0');
    case 'u':
        return StrftimeNumber(fmtPtr, t->tm_wday == 0 ? 7 : t->tm_wday, 1, '0');
    case 'V': {
        // The remainder of w by 7 is the number of January days before the first Monday. More than
        // 3 make that opening part week 1: January 1 on a Thursday gives w = 4, week 0 raised to
        // 1.
        int w = t->tm_yday + (t->tm_wday == 0 ? 1 : 8 - t->tm_wday);
        int week = w / 7;
        if (w % 7 > 3) {
            week++;
        } else if (week == 0) {
            week = 53;
        }
        return StrftimeNumber(fmtPtr, week, 2, '0');
    }
    case 'W': {
        // Weeks start on Monday here, so Sunday closes a week: January 1 on a Monday gives 7 / 7 =
        // 1, on a Sunday 1 / 7 = 0.
        int w = t->tm_wday == 0 ? t->tm_yday + 1 : t->tm_yday - t->tm_wday + 8;
        return StrftimeNumber(fmtPtr, w / 7, 2, '0');
    }
    case 'w':
        return StrftimeNumber(fmtPtr, t->tm_wday, 1, '0');
    case 'Y':
        return StrftimeNumber(fmtPtr, year, 4, '0');
    case 'y':
        return StrftimeNumber(fmtPtr, year % 100, 2, '0');
    case 'Z': {
        const char *name = fmtPtr->useGMT ? "GMT" : KelpGetTZName(t->tm_isdst);
        // A zone without a name adds nothing and is not a failure.
        return name == nullptr || StrftimeAdd(fmtPtr, name);
    }
    default:
        // Serves "%%" as well as letters without a conversion, which lose their percent sign.
        return StrftimeChar(fmtPtr, *spec);
    }
}

bool StrftimeFormat(Formatter *fmtPtr, const char *format, const struct tm *t) {
    for (; *format != '\0'; format++) {
        if (*format != '%') {
            if (!StrftimeChar(fmtPtr, *format)) {
                return false;
            }
            continue;
        }
        format++;
        // The E and O modifiers are accepted and skipped, so %Ey prints the same as %y.
        if (*format == 'E' || *format == 'O') {
            format++;
        }
        if (*format == '\0') {
            /* A "%" or a modifier that ends the format stands for itself. */
            format--;
        }
        if (!StrftimeConversion(fmtPtr, format, t)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" size_t KelpStrftime(char *s, size_t maxsize, const char *format, const struct tm *t,
                               int useGMT) {
    if (format[0] == '%' && format[1] == 'Q') {
        /* Stardate: years since 1946, the thousandth of the year and the tenth of the day. */
        long year = static_cast<long>(t->tm_year) + 1900;
        int daysInYear = IsLeapYear(year) ? 366 : 365;
        // Only a format that begins with %Q gets here, and the rest of it is ignored. Noon on
        // January 1, 1987 gives 87 - 46 = 41, 1000 / 365 = 2 and 720 / 144 = 5, hence "Stardate
        // 41002.5".
        int length = snprintf(s, maxsize, "Stardate %2d%03d.%01d", t->tm_year - 46,
                              (t->tm_yday + 1) * 1000 / daysInYear,
                              (t->tm_hour * 60 + t->tm_min) / 144);
        if (length < 0 || static_cast<size_t>(length) >= maxsize) {
            return 0;
        }
        return static_cast<size_t>(length);
    }

    if (maxsize == 0) {
        return 0;
    }
    tzset();
    Formatter formatter = {s, maxsize, useGMT != 0};
    // Text that exactly fills the buffer fails too, since no byte is left for the NUL: "12:30"
    // needs a maxsize of 6.
    if (!StrftimeFormat(&formatter, format, t) || formatter.room == 0) {
        return 0;
    }
    *formatter.out = '\0';
    return maxsize - formatter.room;
}
