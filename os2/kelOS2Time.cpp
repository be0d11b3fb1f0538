/* Time services of the OS/2 layer: seconds, timer ticks, the time of day, the time zone and
 * its names, and the split of a time into local or Greenwich calendar fields. */
#include <stdint.h>
#include <time.h>

#include "kelInt.h"
#include "os2time.h"

namespace {

/* Calendar fields returned to the calling thread. */
struct TimeThreadData {
    struct tm gmtFields;
    struct tm localFields;
};

Kel_ThreadDataKey timeDataKey;

TimeThreadData *GetTimeThreadData() {
    return static_cast<TimeThreadData *>(Kel_GetThreadData(&timeDataKey, sizeof(TimeThreadData)));
}

/* Day of year of the last day of each earlier month, for normal and leap years. */
const int normalDays[13] = {-1, 30, 58, 89, 119, 150, 180, 211, 242, 272, 303, 333, 364};
const int leapDays[13] = {-1, 30, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

constexpr int64_t kSecondsPerDay = 86400;

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

/* Year, month (1-12) and day of a count of days since 1970-01-01 in the Gregorian calendar. */
void CivilFromDays(int64_t days, int64_t *yearPtr, int *monthPtr, int *dayPtr) {
    days += 719468; /* days from 0000-03-01 to 1970-01-01 */
    int64_t era = FloorDiv(days, 146097);
    int64_t dayOfEra = days - era * 146097;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t monthIndex = (5 * dayOfYear + 2) / 153; /* months counted from March */
    *dayPtr = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    *monthPtr = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    *yearPtr = yearOfEra + era * 400 + (*monthPtr <= 2 ? 1 : 0);
}

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

/* Times whose year no longer fits the calendar fields. */
constexpr int64_t kMaxGmtSeconds = INT64_C(1) << 55;

} // namespace

extern "C" unsigned long KelpGetSeconds(void) {
    long long fake;
    if (HostFakeWallTime(&fake)) {
        return static_cast<unsigned long>(static_cast<uint32_t>(fake / 1000000));
    }
    return static_cast<unsigned long>(static_cast<uint32_t>(time(nullptr)));
}

extern "C" unsigned long KelpGetClicks(void) {
    long long fake;
    if (HostFakeWallTime(&fake)) {
        /* Ticks of the high-resolution timer, 1193182 a second. */
        return static_cast<unsigned long>(static_cast<uint32_t>(fake / 1000000 * 1193182 + fake % 1000000 * 1193182 / 1000000));
    }
    QWORD now;
    DosTmrQueryTime(&now);
    return now.ulLo & 0xFFFFFFFFul;
}

extern "C" int KelpGetTimeZone(unsigned long currentTime) {
    (void)currentTime;
    tzset();
    return static_cast<int>(timezone / 60);
}

extern "C" void KelpGetTime(Kel_Time *timePtr) {
    /* Under the host's fake clock, its time; the runtime's clock counts milliseconds. */
    long long fake;
    if (HostFakeWallTime(&fake)) {
        timePtr->sec = static_cast<long>(fake / 1000000);
        timePtr->usec = static_cast<long>(fake % 1000000 / 1000) * 1000;
        return;
    }
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    timePtr->sec = static_cast<long>(now.tv_sec);
    timePtr->usec = static_cast<long>(now.tv_nsec / 1000000) * 1000;
}

extern "C" const char *KelpGetTZName(int dst) {
    tzset();
    if (dst != 0 && tzname[1] != nullptr && tzname[1][0] != '\0') {
        return tzname[1];
    }
    return tzname[0];
}

/* Greenwich calendar fields of a signed time, by our own conversion. */
extern "C" struct tm *KelpGmtDate(const time_t *timePtr) {
    int64_t t = static_cast<int64_t>(*timePtr);
    if (t > kMaxGmtSeconds || t < -kMaxGmtSeconds) {
        return nullptr;
    }
    TimeThreadData *tsdPtr = GetTimeThreadData();
    struct tm *tmPtr = &tsdPtr->gmtFields;

    int64_t days = FloorDiv(t, kSecondsPerDay);
    int64_t seconds = t - days * kSecondsPerDay;
    int64_t year;
    int month, day;
    CivilFromDays(days, &year, &month, &day);
    const int *table = IsLeapYear(year) ? leapDays : normalDays;

    tmPtr->tm_sec = static_cast<int>(seconds % 60);
    tmPtr->tm_min = static_cast<int>((seconds / 60) % 60);
    tmPtr->tm_hour = static_cast<int>(seconds / 3600);
    tmPtr->tm_mday = day;
    tmPtr->tm_mon = month - 1;
    tmPtr->tm_year = static_cast<int>(year - 1900);
    tmPtr->tm_wday = static_cast<int>(days - 7 * FloorDiv(days + 4, 7) + 4);
    tmPtr->tm_yday = table[month - 1] + day;
    tmPtr->tm_isdst = 0;
    tmPtr->tm_gmtoff = 0;
    tmPtr->tm_zone = "GMT";
    return tmPtr;
}

extern "C" struct tm *KelpGetDate(const time_t *timePtr, int useGMT) {
    if (useGMT) {
        return KelpGmtDate(timePtr);
    }
    tzset();
    TimeThreadData *tsdPtr = GetTimeThreadData();
    return localtime_r(timePtr, &tsdPtr->localFields);
}
