// The high-resolution timer: a count of ticks of the machine's 1.19318 MHz timer, taken
// from the monotonic clock.
#include "os2time.h"

#include <cstdint>
#include <ctime>

static constexpr uint64_t kTimerFrequency = 1193182;

extern "C" APIRET DosTmrQueryFreq(PULONG pulTmrFreq) {
    if (pulTmrFreq == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    *pulTmrFreq = static_cast<ULONG>(kTimerFrequency);
    return NO_ERROR;
}

extern "C" APIRET DosTmrQueryTime(PQWORD pqwTmrTime) {
    if (pqwTmrTime == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Ticks = nanoseconds * frequency / 1e9, split so that the product cannot overflow.
    uint64_t ticks = static_cast<uint64_t>(now.tv_sec) * kTimerFrequency +
                     static_cast<uint64_t>(now.tv_nsec) * kTimerFrequency / 1000000000u;
    pqwTmrTime->ulLo = static_cast<ULONG>(ticks & 0xFFFFFFFFu);
    pqwTmrTime->ulHi = static_cast<ULONG>(ticks >> 32);
    return NO_ERROR;
}
