// OS/2 return codes of the host's file calls for the errno values Linux reports.
#include "dosFileSys.h"

#include <cerrno>

namespace host {

// A single switch maps errno values to return codes; the caller chooses the code for ENOENT, since
// a missing name may mean the file or its directory, as when DosCreateDir passes
// ERROR_PATH_NOT_FOUND.
APIRET RcFromErrno(int err, APIRET notFound) {
    switch (err) {
    // DosMove passes RenameNoReplace's result on unchecked, so 0 must map to success.
    case 0:
        return NO_ERROR;
    case ENOENT:
        return notFound;
    case ENOTDIR:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case EINVAL:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EXDEV:
        return ERROR_NOT_SAME_DEVICE;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace host
