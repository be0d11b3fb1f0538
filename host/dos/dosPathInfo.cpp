// Path information: reading and writing the level-1 record (local dates and times in OS/2's
// two-second form, sizes, attribute word) and the full name of a path.
#include "dosFileSys.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>

namespace {

constexpr int kFirstYear = 1980;
// The year field of FDATE has seven bits, so the last year it can hold is 1980 + 127 = 2107.
constexpr int kLastYear = kFirstYear + 127;

/* Status of an existing name; a dangling symbolic link reports itself. */
bool StatOf(const std::string &path, struct stat &st) {
    // lstat runs after stat has failed, so a working link reports its target; a name that does not
    // exist fails both.
    return stat(path.c_str(), &st) == 0 || lstat(path.c_str(), &st) == 0;
}

} // namespace

namespace host {

// Times outside the range are clamped, not wrapped: earlier ones become 1 January 1980 00:00:00,
// later ones 31 December 2107 23:59:58. Month and day are at least 1 in every result, so it cannot
// be mistaken for the all-zero date that means no change.
void DateFromTime(long seconds, FDATE &date, FTIME &time) {
    time_t t = static_cast<time_t>(seconds);
    struct tm fields;
    if (localtime_r(&t, &fields) == nullptr || fields.tm_year + 1900 < kFirstYear) {
        date.year = 0;
        date.month = 1;
        date.day = 1;
        time.hours = 0;
        time.minutes = 0;
        time.twosecs = 0;
        return;
    }
    if (fields.tm_year + 1900 > kLastYear) {
        date.year = kLastYear - kFirstYear;
        date.month = 12;
        date.day = 31;
        time.hours = 23;
        time.minutes = 59;
        time.twosecs = 29;
        return;
    }
    date.year = static_cast<USHORT>(fields.tm_year + 1900 - kFirstYear);
    date.month = static_cast<USHORT>(fields.tm_mon + 1);
    date.day = static_cast<USHORT>(fields.tm_mday);
    time.hours = static_cast<USHORT>(fields.tm_hour);
    time.minutes = static_cast<USHORT>(fields.tm_min);
    // Halving drops an odd second: 37 is stored as 18 and reads back as 36.
    time.twosecs = static_cast<USHORT>(fields.tm_sec / 2);
}

// The reverse of DateFromTime, in local time. mktime normalizes fields that are out of range
// instead of refusing them, and returns -1 for a time it cannot represent.
long TimeFromDate(const FDATE &date, const FTIME &time) {
    struct tm fields;
    memset(&fields, 0, sizeof(fields));
    // tm_year counts from 1900: a stored year of 44 gives 44 + 1980 - 1900 = 124, which is 2024.
    fields.tm_year = date.year + kFirstYear - 1900;
    fields.tm_mon = date.month - 1;
    fields.tm_mday = date.day;
    fields.tm_hour = time.hours;
    fields.tm_min = time.minutes;
    fields.tm_sec = time.twosecs * 2;
    // A negative value lets the library decide whether daylight saving time applied on that date.
    fields.tm_isdst = -1;
    return static_cast<long>(mktime(&fields));
}

// An all-zero date and time asks for the value to be left alone; NewTime relies on this test.
bool DateIsZero(const FDATE &date, const FTIME &time) {
    return date.day == 0 && date.month == 0 && date.year == 0 && time.twosecs == 0 &&
           time.minutes == 0 && time.hours == 0;
}

long CreationTime(const std::string &linuxPath, const struct stat &st) {
    struct statx extended;
    // statx can succeed on a file system that records no birth time, so the returned mask must be
    // checked too. The last write time then stands in.
    if (statx(AT_FDCWD, linuxPath.c_str(), 0, STATX_BTIME, &extended) == 0 &&
        (extended.stx_mask & STATX_BTIME) != 0) {
        return static_cast<long>(extended.stx_btime.tv_sec);
    }
    return static_cast<long>(st.st_mtime);
}

void FillStatus(const std::string &linuxPath, const struct stat &st, FILESTATUS3 &status) {
    DateFromTime(CreationTime(linuxPath, st), status.fdateCreation, status.ftimeCreation);
    DateFromTime(static_cast<long>(st.st_atime), status.fdateLastAccess, status.ftimeLastAccess);
    DateFromTime(static_cast<long>(st.st_mtime), status.fdateLastWrite, status.ftimeLastWrite);
    bool isDir = S_ISDIR(st.st_mode);
    status.cbFile = isDir ? 0 : static_cast<ULONG>(st.st_size);
    // st_blocks counts units of 512 bytes whatever the block size of the file system: 8 blocks are
    // 4096 bytes. A sparse file can therefore show less allocated than its size.
    status.cbFileAlloc = isDir ? 0 : static_cast<ULONG>(st.st_blocks) * 512;
    status.attrFile = GetAttributes(linuxPath, st);
}

} // namespace host

namespace {

/* The new value of one time: the given date, unless it is zero or names the time the file
 * has already (written back unchanged, it must not lose the file's finer resolution). */
struct timespec NewTime(const FDATE &date, const FTIME &time, time_t current) {
    struct timespec spec;
    spec.tv_sec = 0;
    // UTIME_OMIT tells utimensat to leave this time as it is, so both early returns mean no
    // change.
    spec.tv_nsec = UTIME_OMIT;
    if (host::DateIsZero(date, time)) {
        return spec;
    }
    FDATE oldDate;
    FTIME oldTime;
    host::DateFromTime(static_cast<long>(current), oldDate, oldTime);
    // Compares in the two-second form. A file written at 12:00:37.5 is reported as 12:00:36; when
    // that value comes back it matches here, and the file keeps 12:00:37.5.
    if (memcmp(&oldDate, &date, sizeof(FDATE)) == 0 && memcmp(&oldTime, &time, sizeof(FTIME)) == 0) {
        return spec;
    }
    spec.tv_sec = static_cast<time_t>(host::TimeFromDate(date, time));
    spec.tv_nsec = 0;
    return spec;
}

} // namespace

extern "C" {

// The full name is answered from the resolved path alone, so it also works for a last component
// that does not exist. The standard level needs an existing file.
APIRET DosQueryPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf) {
    if (pszPathName == nullptr || pInfoBuf == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (ulInfoLevel != FIL_STANDARD && ulInfoLevel != FIL_QUERYFULLNAME) {
        return ERROR_INVALID_LEVEL;
    }
    host::ResolvedPath path;
    APIRET rc = host::ResolvePath(pszPathName, path);
    if (rc != NO_ERROR) {
        return rc;
    }
    if (ulInfoLevel == FIL_QUERYFULLNAME) {
        // Drives count from 1 for A, so drive 3 gives 'A' + 3 - 1 = 'C'.
        std::string full(1, static_cast<char>('A' + path.drive - 1));
        full += ":\\";
        // Separators go between components, so the root stays "C:\" and a longer name does not end
        // in a backslash.
        for (size_t i = 0; i < path.components.size(); i++) {
            if (i > 0) {
                full += '\\';
            }
            full += path.components[i];
        }
        // One more byte is needed for the terminating zero. When the buffer is too small nothing
        // is written to it.
        if (cbInfoBuf < full.size() + 1) {
            return ERROR_BUFFER_OVERFLOW;
        }
        memcpy(pInfoBuf, full.c_str(), full.size() + 1);
        return NO_ERROR;
    }
    if (cbInfoBuf < sizeof(FILESTATUS3)) {
        return ERROR_BUFFER_OVERFLOW;
    }
    struct stat st;
    // Resolution succeeds with exists false when just the last component is missing, so both tests
    // are needed.
    if (!path.exists || !StatOf(path.linuxPath, st)) {
        return ERROR_FILE_NOT_FOUND;
    }
    FILESTATUS3 status;
    // Clearing the record first keeps leftover stack bytes in any padding out of the caller's
    // buffer.
    memset(&status, 0, sizeof(status));
    host::FillStatus(path.linuxPath, st, status);
    memcpy(pInfoBuf, &status, sizeof(status));
    return NO_ERROR;
}

// Applies the two times first and the attributes last. A failure at the attributes leaves the new
// times in place.
APIRET DosSetPathInfo(PCSZ pszPathName, ULONG ulInfoLevel, PVOID pInfoBuf, ULONG cbInfoBuf,
                      ULONG flOptions) {
    (void)flOptions; /* every change is written through at once */
    if (pszPathName == nullptr || pInfoBuf == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (ulInfoLevel != FIL_STANDARD) {
        return ERROR_INVALID_LEVEL;
    }
    if (cbInfoBuf < sizeof(FILESTATUS3)) {
        return ERROR_BUFFER_OVERFLOW;
    }
    FILESTATUS3 status;
    memcpy(&status, pInfoBuf, sizeof(status));
    host::ResolvedPath path;
    APIRET rc = host::ResolvePath(pszPathName, path);
    if (rc != NO_ERROR) {
        return rc;
    }
    struct stat st;
    // Plain stat is used here, unlike in the query, so a dangling link is reported as not found.
    if (!path.exists || stat(path.linuxPath.c_str(), &st) != 0) {
        return ERROR_FILE_NOT_FOUND;
    }
    /* Creation times cannot be set on Linux; they are left as they are. */
    struct timespec times[2];
    // utimensat expects the access time at index 0 and the modification time at index 1.
    times[0] = NewTime(status.fdateLastAccess, status.ftimeLastAccess, st.st_atime);
    times[1] = NewTime(status.fdateLastWrite, status.ftimeLastWrite, st.st_mtime);
    // With both times omitted the call is skipped, so a change of attributes alone cannot fail for
    // lack of the right to set times.
    if ((times[0].tv_nsec != UTIME_OMIT || times[1].tv_nsec != UTIME_OMIT) &&
        utimensat(AT_FDCWD, path.linuxPath.c_str(), times, 0) != 0) {
        return host::RcFromErrno(errno);
    }
    // The result is an errno value, zero for success, and is translated as such.
    int err = host::SetAttributes(path.linuxPath, st, status.attrFile);
    return err == 0 ? NO_ERROR : host::RcFromErrno(err);
}

} // extern "C"
