/* Helpers of the time tests: a scoped time zone for the test process and Greenwich times
 * built by the C library's calendar, used as an independent reference. */
#ifndef TIME_TEST_SUPPORT_H
#define TIME_TEST_SUPPORT_H

#include <stdlib.h>
#include <time.h>

#include <string>

/* Rule-based zones, so that the tests need no zone database. */
#define TZ_UTC "UTC0"
#define TZ_CENTRAL_EUROPE "CET-1CEST,M3.5.0,M10.5.0/3"
#define TZ_US_EASTERN "EST5EDT,M4.1.0,M10.5.0"

/* Sets TZ for the lifetime of the object and restores the previous value afterwards. */
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char *zone) {
        const char *old = getenv("TZ");
        hadOld_ = old != nullptr;
        if (hadOld_) {
            old_ = old;
        }
        Set(zone);
    }
    ~ScopedTimeZone() { Set(hadOld_ ? old_.c_str() : nullptr); }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

  private:
    static void Set(const char *zone) {
        if (zone == nullptr) {
            unsetenv("TZ");
        } else {
            setenv("TZ", zone, 1);
        }
        tzset();
    }
    bool hadOld_ = false;
    std::string old_;
};

/* Seconds of a Greenwich date and time. */
inline long Gmt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<long>(timegm(&fields));
}

#endif /* TIME_TEST_SUPPORT_H */
