/* Conversion of a free-form date text into seconds since 1970: the parse over a base time,
 * then the calendar arithmetic for dates, relative units, weekdays and named months. */
#include <string.h>

#include "kelDate.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kSecondsPerWeek = 7 * kSecondsPerDay;

/* Times are signed 32-bit second counts; anything outside fails the conversion. */
bool InTimeRange(int64_t t) { return t >= INT32_MIN && t <= INT32_MAX; }

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

/* Splits a time into local calendar fields. */
bool LocalFields(int64_t t, struct tm *fieldsPtr) {
    if (!InTimeRange(t)) {
        return false;
    }
    time_t value = static_cast<time_t>(t);
    const struct tm *tmPtr = KelpGetDate(&value, 0);
    if (tmPtr == nullptr) {
        return false;
    }
    *fieldsPtr = *tmPtr;
    return true;
}

/* Seconds since midnight, or -1 when the time of day is invalid. */
int64_t TimeOfDaySeconds(int64_t hours, int64_t minutes, int64_t seconds, int meridian) {
    if (minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59) {
        return -1;
    }
    switch (meridian) {
    case DATE_MER24:
        if (hours < 0 || hours > 23) {
            return -1;
        }
        return hours * 3600 + minutes * 60 + seconds;
    case DATE_MER_AM:
        if (hours < 1 || hours > 12) {
            return -1;
        }
        return (hours % 12) * 3600 + minutes * 60 + seconds;
    case DATE_MER_PM:
        if (hours < 1 || hours > 12) {
            return -1;
        }
        return ((hours % 12) + 12) * 3600 + minutes * 60 + seconds;
    default:
        return -1;
    }
}

/* Converts a calendar date and time of day in the parse's zone into seconds. Failure is
 * reported apart from the value, since every value (-1 included) is a valid time. */
bool DateToSeconds(const DateInfo *infoPtr, int64_t month, int64_t day, int64_t year,
                   int64_t hours, int64_t minutes, int64_t seconds, int meridian, int dstMode,
                   int64_t *resultPtr) {
    static const int monthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || year < 1902 || year > 2037) {
        return false;
    }
    int64_t length = monthLengths[month - 1] + ((month == 2 && IsLeapYear(year)) ? 1 : 0);
    if (day < 1 || day > length) {
        return false;
    }

    int64_t days = day - 1;
    for (int64_t m = 1; m < month; m++) {
        days += monthLengths[m - 1] + ((m == 2 && IsLeapYear(year)) ? 1 : 0);
    }
    for (int64_t y = 1970; y < year; y++) {
        days += IsLeapYear(y) ? 366 : 365;
    }
    for (int64_t y = year; y < 1970; y++) {
        days -= IsLeapYear(y) ? 366 : 365;
    }

    int64_t timeOfDay = TimeOfDaySeconds(hours, minutes, seconds, meridian);
    if (timeOfDay < 0) {
        return false;
    }
    int64_t result = days * kSecondsPerDay + static_cast<int64_t>(infoPtr->zone) * 60 + timeOfDay;
    if (!InTimeRange(result)) {
        return false;
    }

    bool dst = dstMode == DATE_DST_ON;
    if (dstMode == DATE_DST_MAYBE) {
        struct tm fields;
        if (!LocalFields(result, &fields)) {
            return false;
        }
        dst = fields.tm_isdst > 0;
    }
    if (dst) {
        result -= 3600;
    }
    if (!InTimeRange(result)) {
        return false;
    }
    *resultPtr = result;
    return true;
}

/* Local hour of day shifted by one, as the DST correction compares hours. */
bool ShiftedHour(int64_t t, int64_t *hourPtr) {
    struct tm fields;
    if (!LocalFields(t, &fields)) {
        return false;
    }
    *hourPtr = (fields.tm_hour + 1) % 24;
    return true;
}

/* The distance from start to future, corrected so that the future keeps the local hour of
 * day of start across a daylight-saving change. A difference beyond half a day is a change
 * across midnight (23:30 the evening before the clocks go back is 22:30 a day later) and is
 * taken the short way round. */
bool AdjustForDstChange(int64_t start, int64_t future, int64_t *deltaPtr) {
    int64_t startHour, futureHour;
    if (!ShiftedHour(start, &startHour) || !ShiftedHour(future, &futureHour)) {
        return false;
    }
    int64_t hours = startHour - futureHour;
    if (hours > 12) {
        hours -= 24;
    } else if (hours < -12) {
        hours += 24;
    }
    *deltaPtr = (future - start) + hours * 3600;
    return true;
}

bool MoveToWeekday(int64_t start, int64_t ordinal, int64_t weekday, int64_t *deltaPtr) {
    struct tm fields;
    if (!LocalFields(start, &fields)) {
        return false;
    }
    int64_t t = start + ((weekday - fields.tm_wday + 7) % 7) * kSecondsPerDay;
    if (ordinal != 0) {
        t += (ordinal - 1) * kSecondsPerWeek;
    }
    return AdjustForDstChange(start, t, deltaPtr);
}

bool AddMonths(const DateInfo *infoPtr, int64_t start, int64_t months, int64_t *deltaPtr) {
    if (months == 0) {
        *deltaPtr = 0;
        return true;
    }
    struct tm fields;
    if (!LocalFields(start, &fields)) {
        return false;
    }
    int64_t m = 12 * (static_cast<int64_t>(fields.tm_year) + 1900) + fields.tm_mon + months;
    int64_t year = FloorDiv(m, 12);
    int64_t month = m - 12 * year + 1;
    int64_t day = fields.tm_mday;
    int64_t result;
    /* A day the target month lacks becomes its last day (January 31 + 1 month is the end
     * of February). */
    while (!DateToSeconds(infoPtr, month, day, year, fields.tm_hour, fields.tm_min,
                          fields.tm_sec, DATE_MER24, DATE_DST_MAYBE, &result)) {
        if (day <= 28) {
            return false;
        }
        day--;
    }
    if (infoPtr->zone == 0) {
        /* The fields were local; the conversion read them as Greenwich time. */
        result += static_cast<int64_t>(KelpGetTimeZone(static_cast<unsigned long>(start))) * 60;
    }
    return AdjustForDstChange(start, result, deltaPtr);
}

bool AddDays(int64_t start, int64_t days, int64_t *deltaPtr) {
    /* Far more days than the time range holds. */
    if (days > INT32_MAX || days < INT32_MIN) {
        return false;
    }
    return AdjustForDstChange(start, start + days * kSecondsPerDay, deltaPtr);
}

/* The first of the named month, ordinal years on (1 is its next occurrence), at the local
 * hour of day of start. */
bool MoveToNamedMonth(const DateInfo *infoPtr, int64_t start, int64_t ordinal, int64_t month,
                      int64_t *deltaPtr) {
    struct tm fields;
    if (!LocalFields(start, &fields)) {
        return false;
    }
    int64_t year = static_cast<int64_t>(fields.tm_year) + 1900 + ordinal;
    if (fields.tm_mon + 1 < month) {
        year--;
    }
    int64_t result;
    if (!DateToSeconds(infoPtr, month, 1, year, 0, 0, 0, DATE_MER24, DATE_DST_MAYBE, &result)) {
        return false;
    }
    int64_t startHour, resultHour;
    if (!ShiftedHour(start, &startHour) || !ShiftedHour(result, &resultHour)) {
        return false;
    }
    *deltaPtr = (result - start) + (startHour - resultHour) * 3600;
    return true;
}

/* Adds a delta to the running time; false when the sum leaves the time range. */
bool Advance(int64_t *startPtr, int64_t delta) {
    if (delta > INT64_MAX / 4 || delta < INT64_MIN / 4) {
        return false;
    }
    *startPtr += delta;
    return InTimeRange(*startPtr);
}

} // namespace

extern "C" int KelGetDate(const char *p, long now, long zone, long *timePtr) {
    DateInfo info;
    memset(&info, 0, sizeof(info));
    info.input = p;

    int64_t base = KelWrap32(now);
    struct tm baseFields;
    if (!LocalFields(base, &baseFields)) {
        return -1;
    }
    info.year = baseFields.tm_year + 1900;
    info.month = baseFields.tm_mon + 1;
    info.day = baseFields.tm_mday;
    if (zone == DATE_ZONE_GMT) {
        info.zone = 0;
        info.dstMode = DATE_DST_OFF;
    } else {
        info.zone = static_cast<int32_t>(zone);
        info.dstMode = DATE_DST_MAYBE;
    }
    info.hour = 0;
    info.minutes = 0;
    info.seconds = 0;
    info.meridian = DATE_MER24;
    info.relSeconds = 0;
    info.relMonths = 0;
    info.relDays = 0;

    if (KelDateparse(&info) != 0) {
        return -1;
    }
    if (info.haveTime > 1 || info.haveZone > 1 || info.haveDate > 1 || info.haveDay > 1 ||
        info.haveOrdinalMonth > 1) {
        return -1;
    }

    int64_t start;
    if (info.haveDate || info.haveTime || info.haveDay) {
        int64_t year = info.year;
        if (year < 100) {
            year += year < 69 ? 2000 : 1900;
        }
        if (!DateToSeconds(&info, info.month, info.day, year, info.hour, info.minutes,
                           info.seconds, info.meridian, info.dstMode, &start)) {
            return -1;
        }
    } else {
        start = base;
        if (!info.haveRel) {
            start -= baseFields.tm_hour * 3600 + baseFields.tm_min * 60 + baseFields.tm_sec;
        }
    }

    int64_t delta;
    if (!Advance(&start, info.relSeconds)) {
        return -1;
    }
    if (!AddMonths(&info, start, info.relMonths, &delta) || !Advance(&start, delta)) {
        return -1;
    }
    if (!AddDays(start, info.relDays, &delta) || !Advance(&start, delta)) {
        return -1;
    }
    if (info.haveDay && !info.haveDate) {
        if (!MoveToWeekday(start, info.dayOrdinal, info.dayNumber, &delta) ||
            !Advance(&start, delta)) {
            return -1;
        }
    }
    if (info.haveOrdinalMonth) {
        if (!MoveToNamedMonth(&info, start, info.monthOrdinal, info.month, &delta) ||
            !Advance(&start, delta)) {
            return -1;
        }
    }
    *timePtr = static_cast<long>(start);
    return 0;
}
