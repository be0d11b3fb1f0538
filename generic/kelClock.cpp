/* The clock command's services below its argument handling: scanning date texts and
 * formatting times, each serialised by the process-wide clock lock. */
#include <string.h>

#include "kelDate.h"

namespace {

/* Serialises every call of the date parser and of the formatter. */
Kel_Mutex clockMutex;

class ClockLock {
  public:
    ClockLock() { Kel_MutexLock(&clockMutex); }
    ~ClockLock() { Kel_MutexUnlock(&clockMutex); }
    ClockLock(const ClockLock &) = delete;
    ClockLock &operator=(const ClockLock &) = delete;
};

} // namespace

/* Seconds of a date text relative to base; KEL_ERROR when it cannot be converted. */
extern "C" int KelClockScan(const char *dateString, long base, int useGMT, long *secondsPtr) {
    long zone = useGMT ? DATE_ZONE_GMT
                       : static_cast<long>(KelpGetTimeZone(static_cast<unsigned long>(base)));
    ClockLock lock;
    if (KelGetDate(dateString, base, zone, secondsPtr) < 0) {
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* Room for the formatted text of a format: 40 bytes a conversion, 1 an other byte and
 * 1 for the NUL. */
extern "C" size_t KelClockFormatSize(const char *format) {
    size_t size = 1;
    for (const char *p = format; *p != '\0'; p++) {
        size += (*p == '%') ? 40 : 1;
    }
    return size;
}

/* Formats a time (local, or Greenwich with useGMT) into buffer, the format and the text in
 * the system encoding. KEL_OK with the length, or KEL_ERROR when the time has no calendar
 * fields or the text does not fit. Process state (the environment's TZ among it) is never
 * changed, so concurrent formats cannot disturb each other. */
extern "C" int KelClockFormat(long clockVal, const char *format, int useGMT, char *buffer,
                              size_t bufferSize, size_t *lengthPtr) {
    *lengthPtr = 0;
    if (format[0] == '\0') {
        if (bufferSize > 0) {
            buffer[0] = '\0';
        }
        return KEL_OK;
    }
    time_t value = static_cast<time_t>(clockVal);
    ClockLock lock;
    const struct tm *fieldsPtr = KelpGetDate(&value, useGMT);
    if (fieldsPtr == nullptr) {
        return KEL_ERROR;
    }
    struct tm fields = *fieldsPtr;
    size_t length = KelpStrftime(buffer, bufferSize, format, &fields, useGMT);
    if (length == 0) {
        return KEL_ERROR;
    }
    *lengthPtr = length;
    return KEL_OK;
}
