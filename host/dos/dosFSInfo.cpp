// Volume information of a drive: its allocation figures and its serial record, from the
// Linux file system that holds the drive's directory.
#include "dosFileSys.h"

#include <cstring>
#include <sys/statvfs.h>

// Answers one query in three steps: the drive number becomes a root directory, the directory is
// checked, and the level picks the structure to fill. Drive 0 means the default drive. The level
// is examined last, so a bad drive is reported before an unknown level.
extern "C" APIRET DosQueryFSInfo(ULONG disknum, ULONG ulInfoLevel, PVOID pBuf, ULONG cbBuf) {
    if (pBuf == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    int drive = disknum == 0 ? host::DefaultDrive() : static_cast<int>(disknum);
    std::string root = host::DriveRoot(drive);
    if (root.empty()) {
        return ERROR_INVALID_DRIVE;
    }
    struct stat st;
    if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return ERROR_NOT_READY; /* a mapped drive without its directory has no medium */
    }
    if (ulInfoLevel == FSIL_VOLSER) {
        if (cbBuf < sizeof(FSINFO)) {
            return ERROR_BUFFER_OVERFLOW;
        }
        FSINFO info;
        memset(&info, 0, sizeof(info));
        FDATE date;
        FTIME time;
        host::DateFromTime(host::CreationTime(root, st), date, time);
        info.fdateCreation = date;
        info.ftimeCreation = time;
        // Built in a zeroed local and copied bytewise, so fields not set here read as zero and
        // pBuf needs no alignment.
        memcpy(pBuf, &info, sizeof(info));
        return NO_ERROR;
    }
    if (ulInfoLevel == FSIL_ALLOC) {
        if (cbBuf < sizeof(FSALLOCATE)) {
            return ERROR_BUFFER_OVERFLOW;
        }
        struct statvfs vfs;
        if (statvfs(root.c_str(), &vfs) != 0) {
            return ERROR_NOT_READY;
        }
        FSALLOCATE alloc;
        memset(&alloc, 0, sizeof(alloc));
        alloc.idFileSystem = static_cast<ULONG>(vfs.f_fsid);
        // One unit is one sector is one file system fragment: 1000 blocks of 4096 bytes give cUnit
        // 1000 and cbSector 4096.
        alloc.cSectorUnit = 1;
        alloc.cUnit = static_cast<ULONG>(vfs.f_blocks);
        // f_bavail leaves out blocks reserved for privileged users.
        alloc.cUnitAvail = static_cast<ULONG>(vfs.f_bavail);
        // A bare cast would turn 65536 into 0, hence the cap.
        alloc.cbSector = static_cast<USHORT>(vfs.f_frsize > 0xFFFF ? 0xFFFF : vfs.f_frsize);
        memcpy(pBuf, &alloc, sizeof(alloc));
        return NO_ERROR;
    }
    return ERROR_INVALID_LEVEL;
}
