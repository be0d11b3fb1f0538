// System information: fixed limits and the version of the platform this host stands for,
// with clocks, memory figures and processor count taken from Linux.
#include "os2sysinfo.h"

#include <cstdint>
#include <ctime>
#include <sys/sysinfo.h>
#include <unistd.h>

namespace {

constexpr ULONG kVersionMajor = 20;
constexpr ULONG kVersionMinor = 45;

// Saturates instead of truncating: 8 GiB is 0x200000000, whose low 32 bits are 0, so a plain cast
// would report no memory at all, while this gives 0xFFFFFFFF.
ULONG Clamp32(unsigned long long value) {
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFul : static_cast<ULONG>(value);
}

// An index without a case yields 0 rather than an error, so a range query that spans one still
// succeeds and keeps its later values in place.
ULONG Value(ULONG index) {
    struct sysinfo info;
    switch (index) {
    case QSV_MAX_PATH_LENGTH:
        return 260;
    case QSV_MAX_TEXT_SESSIONS:
    case QSV_MAX_PM_SESSIONS:
    case QSV_MAX_VDM_SESSIONS:
        return 16;
    case QSV_BOOT_DRIVE:
        return 3;
    case QSV_DYN_PRI_VARIATION:
        return 1;
    case QSV_MAX_WAIT:
        return 3;
    case QSV_MIN_SLICE:
        return 32;
    case QSV_MAX_SLICE:
        return 248;
    case QSV_PAGE_SIZE:
        return 4096;
    case QSV_VERSION_MAJOR:
        return kVersionMajor;
    case QSV_VERSION_MINOR:
        return kVersionMinor;
    case QSV_VERSION_REVISION:
        return 0;
    case QSV_MS_COUNT: {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The sum is built in 64 bits so that long uptimes do not overflow before the cut below; 5
        // s and 250000000 ns give 5250.
        uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                      static_cast<uint64_t>(now.tv_nsec) / 1000000u;
        return static_cast<ULONG>(ms & 0xFFFFFFFFu); /* wraps like a 32-bit counter */
    }
    case QSV_TIME_LOW:
        return static_cast<ULONG>(static_cast<uint64_t>(time(nullptr)) & 0xFFFFFFFFu);
    case QSV_TIME_HIGH:
        return static_cast<ULONG>(static_cast<uint64_t>(time(nullptr)) >> 32);
    case QSV_TOTPHYSMEM:
    case QSV_TOTRESMEM:
    case QSV_TOTAVAILMEM:
    case QSV_MAXPRMEM:
    case QSV_MAXSHMEM:
        // A failed call is reported as a figure of 0; the query itself still returns NO_ERROR.
        if (sysinfo(&info) != 0) {
            return 0;
        }
        if (index == QSV_TOTAVAILMEM || index == QSV_MAXPRMEM || index == QSV_MAXSHMEM) {
            // The kernel counts memory in units of mem_unit bytes; widening before the
            // multiplication keeps the full product for Clamp32 to judge.
            return Clamp32(static_cast<unsigned long long>(info.freeram) * info.mem_unit);
        }
        if (index == QSV_TOTRESMEM) {
            return Clamp32(static_cast<unsigned long long>(info.totalram - info.freeram) *
                           info.mem_unit);
        }
        return Clamp32(static_cast<unsigned long long>(info.totalram) * info.mem_unit);
    case QSV_TIMER_INTERVAL:
        return 310; /* tenths of a millisecond */
    case QSV_MAX_COMP_LENGTH:
        return 255;
    case QSV_FOREGROUND_FS_SESSION:
        return 1;
    case QSV_FOREGROUND_PROCESS:
        return static_cast<ULONG>(getpid());
    case QSV_NUMPROCESSORS: {
        long count = sysconf(_SC_NPROCESSORS_ONLN);
        // sysconf gives -1 on failure, so callers are told of at least one processor.
        return count > 0 ? static_cast<ULONG>(count) : 1;
    }
    default:
        return 0;
    }
}

} // namespace

extern "C" APIRET DosQuerySysInfo(ULONG iStart, ULONG iLast, PVOID pBuf, ULONG cbBuf) {
    if (pBuf == nullptr || iStart < 1 || iStart > iLast || iLast > QSV_MAX) {
        return ERROR_INVALID_PARAMETER;
    }
    // Both ends are included: 5 to 7 gives 3 values. The range check above keeps this from
    // wrapping.
    ULONG count = iLast - iStart + 1;
    // Tested before anything is stored, so a short buffer is left untouched.
    if (cbBuf < count * sizeof(ULONG)) {
        return ERROR_BUFFER_OVERFLOW;
    }
    ULONG *values = static_cast<ULONG *>(pBuf);
    for (ULONG i = 0; i < count; i++) {
        // Slots count from iStart: for 5 to 7, values[0] holds index 5.
        values[i] = Value(iStart + i);
    }
    return NO_ERROR;
}
