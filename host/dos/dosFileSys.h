/* Internal services of the host's file system: drives and their current directories, the
 * mapping of OS/2 names onto Linux names, the attributes Linux lacks, dates and error codes. */
#ifndef DOS_FILE_SYS_H
#define DOS_FILE_SYS_H

#include "os2fs.h"

#include <string>
#include <sys/stat.h>
#include <vector>

namespace host {

/* ---------------------------------------------------------------- drives */
constexpr int kDriveC = 3;

/* The Linux directory of a drive (1 = A:), or "" when the drive is not mapped. */
std::string DriveRoot(int drive);
/* The default drive and a drive's current directory (components below its root). */
int DefaultDrive();
std::vector<std::string> DriveCurrentDir(int drive);

/* The Linux name of a drive's directory with components below it. */
std::string LinuxName(const std::string &root, const std::vector<std::string> &components);

/* ---------------------------------------------------------------- names */
struct ResolvedPath {
    int drive = 0;
    std::vector<std::string> components; /* below the drive's root, spelled as found */
    std::string linuxPath;
    bool exists = false; /* the last component exists (always true for a drive root) */
};

/* Maps an OS/2 name (drive letter, "\" or "/", relative to the drive's current directory) onto
 * a Linux name: each component is matched exactly first, then without regard to case; a last
 * component that does not exist keeps the spelling given. Every component but the last must
 * name an existing directory (ERROR_PATH_NOT_FOUND). */
APIRET ResolvePath(const char *os2Name, ResolvedPath &out);

/* 1 when the two names are equal without regard to ASCII case. */
bool SameNameIgnoringCase(const std::string &a, const std::string &b);

/* Matches an OS/2 wildcard pattern ("*", "?") against a name, case ignored; a pattern that
 * ends in ".*" also matches a name without a dot there. */
bool WildcardMatch(const char *pattern, const char *name);

/* ---------------------------------------------------------------- errors */
/* The OS/2 return code for a Linux errno value; notFound is used for ENOENT. */
APIRET RcFromErrno(int err, APIRET notFound = ERROR_FILE_NOT_FOUND);

/* ---------------------------------------------------------------- attributes */
/* The OS/2 attribute word of a file: read-only from the write permission of files, the
 * directory bit from the type, and the bits Linux lacks from the attribute store. */
ULONG GetAttributes(const std::string &linuxPath, const struct stat &st);
/* Stores a new attribute word (the directory bit is ignored); 0 or an errno value. */
int SetAttributes(const std::string &linuxPath, const struct stat &st, ULONG attributes);
/* Forgets what the store holds for a file that is being removed. */
void ForgetAttributes(const struct stat &st);

/* ---------------------------------------------------------------- dates */
void DateFromTime(long seconds, FDATE &date, FTIME &time);
/* Seconds for a local date and time. */
long TimeFromDate(const FDATE &date, const FTIME &time);
bool DateIsZero(const FDATE &date, const FTIME &time);

/* Creation time of a file (its birth time when the file system records one). */
long CreationTime(const std::string &linuxPath, const struct stat &st);

/* Fills the date, size and attribute fields shared by level-1 information and found entries. */
void FillStatus(const std::string &linuxPath, const struct stat &st, FILESTATUS3 &status);

} // namespace host

#endif /* DOS_FILE_SYS_H */
