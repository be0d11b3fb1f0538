/* Profile files on disk: reading one under a shared lock and rewriting one safely under an
 * exclusive lock, with errors as PM error numbers. */
#ifndef PRF_FILE_H
#define PRF_FILE_H

#include "os2prf.h"
#include "prfFormat.h"

#include <functional>
#include <string>

namespace host {
namespace prf {

/* Reads the profile of a Linux file name: 0, or PMERR_PRF_NOT_FOUND (no such file, unless
 * missingIsEmpty), PMERR_NOT_A_PROFILE or PMERR_PRF_IO_ERROR. */
USHORT ReadProfileFile(const std::string &path, bool missingIsEmpty, Profile &out);

/* Applies change to the file's current profile and, when it returns 0, writes the result to
 * a new file in the same directory that replaces the old one (same mode). With create a
 * missing file (and its missing directory, mode 0700) is made, mode 0600. Returns 0 or an
 * error number (change's own, or the reading and writing errors). */
USHORT UpdateProfileFile(const std::string &path, bool create,
                         const std::function<USHORT(Profile &)> &change);

} // namespace prf
} // namespace host

#endif /* PRF_FILE_H */
