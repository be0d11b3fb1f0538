// The OS/2 side of file names: the directory matcher of glob, access and status tests, the
// current drive and directory, and the (absent) home directories of named users.
#include "kelOS2Int.h"

#include <emxerrno.h>
#include <emxstat.h>
#include <os2fs.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Answers questions about names in the file system: paths come in as UTF-8, go to OS/2 or emx in
// the system encoding, and failures come back through errno. Return codes of the Dos calls pass
// through Keep, so kelOS2LastRc holds the latest one. Globbing works on one path component per
// call: KelpMatchFilesTypes lists a directory, adds fitting names to the interpreter's result, and
// hands the rest of the pattern to KelDoGlob for matching directories. PassesTypes filters the
// final names with the help of KelpAccess and KelpStat.
const char driveTable[] = "0ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Records the code and hands it back unchanged, so a Dos call can be wrapped in place; NO_ERROR is
// recorded too and replaces an earlier failure.
APIRET Keep(APIRET rc) {
    kelOS2LastRc = rc;
    return rc;
}

/* The OS/2 drive number of a drive letter (either case), or 0. */
ULONG DriveNumber(char letter) {
    char upper = (letter >= 'a' && letter <= 'z') ? (char)(letter - 'a' + 'A') : letter;
    // The index in driveTable is the drive number: 'c' becomes 'C', found at index 3. The search
    // starts at 1 because index 0 holds a filler, so the character '0' is no drive.
    for (ULONG i = 1; driveTable[i] != '\0'; i++) {
        if (driveTable[i] == upper) {
            return i;
        }
    }
    return 0;
}

/* 1 when the text equals one of the extensions of programs, case ignored. */
bool IsProgramExtension(const char *text, bool prefixOnly) {
    static const char *const extensions[] = {"exe", "com", "cmd", "bat"};
    for (const char *extension : extensions) {
        size_t i = 0;
        for (; i < 3; i++) {
            char c = text[i];
            if (c >= 'A' && c <= 'Z') {
                c = (char)(c - 'A' + 'a');
            }
            // A text shorter than three characters stops here at its terminating NUL, so nothing
            // beyond it is read.
            if (c != extension[i]) {
                break;
            }
        }
        if (i == 3 && (prefixOnly || text[3] == '\0')) {
            return true;
        }
    }
    return false;
}

/* The current directory of a drive (0 = the default one) in the system encoding, backslashes. */
bool CurrentDir(ULONG drive, Kel_DString *dsPtr) {
    ULONG size = CCHMAXPATH + 1;
    for (;;) {
        Kel_DStringSetLength(dsPtr, (int)size);
        ULONG length = size;
        APIRET rc = Keep(DosQueryCurrentDir(drive, (PBYTE)Kel_DStringValue(dsPtr), &length));
        // Asking again only when the reported length exceeds the buffer makes the buffer grow on
        // each turn, so the loop cannot spin on the same size.
        if (rc == ERROR_BUFFER_OVERFLOW && length > size) {
            size = length; /* deeper than OS/2 allows: ask again with room for it */
            continue;
        }
        if (rc != NO_ERROR) {
            KelOS2ConvertError(rc);
            Kel_DStringSetLength(dsPtr, 0);
            return false;
        }
        // Cuts the string from the size of the buffer back to the text that was written into it.
        Kel_DStringSetLength(dsPtr, (int)strlen(Kel_DStringValue(dsPtr)));
        return true;
    }
}

/* Whether a listed entry passes the -types filter; nativeName is its name in the system
 * encoding, utfName the same name in UTF-8. */
bool PassesTypes(const GlobTypeData *types, const char *nativeName, const char *utfName) {
    if (types->perm != 0) {
        FILESTATUS3 status;
        APIRET rc = Keep(DosQueryPathInfo(nativeName, FIL_STANDARD, &status, sizeof(status)));
        if (rc == NO_ERROR) {
            // The attribute bits come from the query just made; the access bits go through
            // KelpAccess, which takes the UTF-8 name and does its own conversion.
            if (((types->perm & KEL_GLOB_PERM_RONLY) && !(status.attrFile & FILE_READONLY)) ||
                ((types->perm & KEL_GLOB_PERM_HIDDEN) && !(status.attrFile & FILE_HIDDEN)) ||
                ((types->perm & KEL_GLOB_PERM_R) && KelpAccess(utfName, 4) != 0) ||
                ((types->perm & KEL_GLOB_PERM_W) && KelpAccess(utfName, 2) != 0) ||
                ((types->perm & KEL_GLOB_PERM_X) && KelpAccess(utfName, 1) != 0)) {
                return false;
            }
        }
    }
    if (types->type != 0) {
        struct stat buf;
        if (KelpStat(utfName, &buf) != 0) {
            return false;
        }
        int wanted;
        switch (buf.st_mode & S_IFMT) {
        case S_IFCHR:
            wanted = KEL_GLOB_TYPE_CHAR;
            break;
        case S_IFDIR:
            wanted = KEL_GLOB_TYPE_DIR;
            break;
        case S_IFIFO:
            wanted = KEL_GLOB_TYPE_PIPE;
            break;
        case S_IFREG:
            wanted = KEL_GLOB_TYPE_FILE;
            break;
        case S_IFSOCK:
            wanted = KEL_GLOB_TYPE_SOCK;
            break;
        default:
            wanted = 0; /* block devices and links never match */
            break;
        }
        // wanted is a single bit, or 0 for a kind without one, and 0 fails this test whatever
        // types->type holds.
        if ((types->type & wanted) == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

char *KelpGetUserHome(const char *name, Kel_DString *bufferPtr) {
    (void)name;
    (void)bufferPtr;
    return NULL; /* this system keeps no per-user home directories */
}

// Returns 0 or -1 with errno, like stat, and adds the owner's execute bit for names with a program
// extension.
int KelpStat(const char *path, struct stat *buf) {
    /* Sizes of files that channels of this thread wrote are current. */
    KelOS2FlushDirtyChannels();
    Kel_DString ds;
    KelpUtfToExternalDString(path, -1, &ds);
    // "C:" is sent as "C:.", so the drive's current directory is what gets examined.
    if (Kel_DStringLength(&ds) == 2 && Kel_DStringValue(&ds)[1] == ':') {
        Kel_DStringAppend(&ds, ".", 1); /* a drive alone names its current directory */
    }
    const char *native = Kel_DStringValue(&ds);
    int result = _emx_stat(native, buf);
    if (result == 0) {
        const char *dot = strrchr(native, '.');
        if (dot != NULL && IsProgramExtension(dot + 1, true)) {
            buf->st_mode |= S_IXUSR;
        }
    }
    // Freeing the string may change errno, so the value the caller is to see is put back
    // afterwards.
    int err = errno;
    Kel_DStringFree(&ds);
    errno = err;
    return result;
}

// Both times are in seconds, as utime takes them; the result is 0, or -1 with errno.
int KelpSetFileTimes(const char *path, long accessTime, long modificationTime) {
    Kel_DString ds;
    const char *native = KelpUtfToExternalDString(path, -1, &ds);
    struct utimbuf times;
    times.actime = (time_t)accessTime;
    times.modtime = (time_t)modificationTime;
    int result = _emx_utime(native, &times);
    int err = errno;
    Kel_DStringFree(&ds);
    errno = err;
    return result;
}

// mode combines 4 for reading, 2 for writing and 1 for executing, with 0 asking for existence.
// Reading has no test of its own: it is granted when the attributes can be queried. Returns 0, or
// -1 with errno.
int KelpAccess(const char *path, int mode) {
    Kel_DString ds;
    const char *native = KelpUtfToExternalDString(path, -1, &ds);
    FILESTATUS3 status;
    APIRET rc = Keep(DosQueryPathInfo(native, FIL_STANDARD, &status, sizeof(status)));
    int result = 0;
    if (rc != NO_ERROR) {
        KelOS2ConvertError(rc);
        result = -1;
    } else if ((mode & 2) && (status.attrFile & FILE_READONLY)) {
        errno = EACCES;
        // Directories skip the extension test and so pass as executable. For other entries the
        // text after the last dot must be a whole program extension: "run.cmd" passes,
        // "run.cmd.txt" does not.
        result = -1;
    } else if ((mode & 1) && !(status.attrFile & FILE_DIRECTORY)) {
        const char *dot = strrchr(native, '.');
        if (dot == NULL || !IsProgramExtension(dot + 1, false)) {
            errno = EACCES;
            result = -1;
        }
    }
    int err = errno;
    Kel_DStringFree(&ds);
    errno = err;
    return result;
}

// OS/2 keeps a current directory for each drive and a default drive apart from that, so a full
// change takes two calls. "D:\work" sets the directory of drive 4 and then makes 4 the default;
// "D:" does only the second; "work" does only the first.
int KelpChdir(const char *dirName) {
    Kel_DString ds;
    const char *native = KelpUtfToExternalDString(dirName, -1, &ds);
    int result = 0;
    ULONG drive = 0;
    // Testing the first character before the second keeps an empty name from being read past its
    // end.
    if (native[0] != '\0' && native[1] == ':') {
        drive = DriveNumber(native[0]);
        if (drive == 0) {
            KelOS2ConvertError(Keep(ERROR_INVALID_DRIVE));
            result = -1;
        }
    }
    /* The directory first (its name keeps the drive), so that a failure changes nothing. */
    if (result == 0 && native[drive != 0 ? 2 : 0] != '\0') {
        APIRET rc = Keep(DosSetCurrentDir(native));
        if (rc != NO_ERROR) {
            KelOS2ConvertError(rc);
            result = -1;
        }
    }
    if (result == 0 && drive != 0) {
        APIRET rc = Keep(DosSetDefaultDisk(drive));
        if (rc != NO_ERROR) {
            KelOS2ConvertError(rc);
            result = -1;
        }
    }
    int err = errno;
    Kel_DStringFree(&ds);
    errno = err;
    return result;
}

// Returns the text held in bufferPtr, with forward slashes, or NULL with a message in interp when
// one is given. bufferPtr is written only on success.
char *KelpGetCwd(Kel_Interp *interp, Kel_DString *bufferPtr) {
    ULONG drive, map;
    APIRET rc = Keep(DosQueryCurrentDisk(&drive, &map));
    if (rc != NO_ERROR) {
        KelOS2ConvertError(rc);
        if (interp != NULL) {
            Kel_AppendResult(interp, "error getting default drive: ", Kel_PosixError(interp),
                             (char *)NULL);
        }
        return NULL;
    }
    Kel_DString native;
    Kel_DStringInit(&native);
    // Drive 3 gives "C:/", and with the directory "OS2\DLL" the result is "C:/OS2/DLL". A number
    // beyond the table takes the filler at index 0 instead of reading outside it. The array has no
    // terminating NUL, so its length is passed when it is appended.
    char prefix[3] = {driveTable[drive < 27 ? drive : 0], ':', '/'};
    Kel_DString dir;
    Kel_DStringInit(&dir);
    if (!CurrentDir(drive, &dir)) {
        Kel_DStringFree(&dir);
        Kel_DStringFree(&native);
        if (interp != NULL) {
            Kel_AppendResult(interp, "error getting working directory name: ",
                             Kel_PosixError(interp), (char *)NULL);
        }
        return NULL;
    }
    Kel_DStringAppend(&native, prefix, 3);
    Kel_DStringAppend(&native, Kel_DStringValue(&dir), Kel_DStringLength(&dir));
    Kel_DStringFree(&dir);
    KelpExternalToUtfDString(Kel_DStringValue(&native), Kel_DStringLength(&native), bufferPtr);
    Kel_DStringFree(&native);
    // The slashes are turned after the conversion to UTF-8, where a backslash byte stands only for
    // itself; in a double-byte code page it can be the second half of a character.
    for (char *p = Kel_DStringValue(bufferPtr); *p != '\0'; p++) {
        if (*p == '\\') {
            *p = '/';
        }
    }
    return Kel_DStringValue(bufferPtr);
}

// Without a filter, hidden entries are left out and each name that fits is accepted.
int KelpMatchFiles(Kel_Interp *interp, char *separators, Kel_DString *dirPtr, char *pattern,
                   char *tail) {
    return KelpMatchFilesTypes(interp, separators, dirPtr, pattern, tail, NULL);
}

// The component to match runs from pattern up to tail, and dirPtr holds the path before it in the
// form results should show. dirPtr doubles as a work buffer: names are appended to it and cut off
// again, so it leaves with its starting length. Matches gather in the interpreter's result.
int KelpMatchFilesTypes(Kel_Interp *interp, char *separators, Kel_DString *dirPtr,
                        char *pattern, char *tail, GlobTypeData *types) {
    // The length to which dirPtr returns after each match.
    int baseLength = Kel_DStringLength(dirPtr);

    /* The directory to list: the head with backslashes, in the system encoding. */
    Kel_DString dirBuf;
    Kel_DStringInit(&dirBuf);
    if (baseLength == 0) {
        Kel_DStringAppend(&dirBuf, ".", 1);
    } else {
        Kel_DString converted;
        KelpUtfToExternalDString(Kel_DStringValue(dirPtr), baseLength, &converted);
        Kel_DStringAppend(&dirBuf, Kel_DStringValue(&converted), Kel_DStringLength(&converted));
        Kel_DStringFree(&converted);
        for (char *p = Kel_DStringValue(&dirBuf); *p != '\0'; p++) {
            if (*p == '/') {
                *p = '\\';
            }
        }
        int length = Kel_DStringLength(&dirBuf);
        const char *text = Kel_DStringValue(&dirBuf);
        // "src\" becomes "src", but "\" and "C:\" keep their backslash, since without it they
        // would no longer name a root.
        if (length > 1 && text[length - 1] == '\\' && text[length - 2] != ':') {
            Kel_DStringSetLength(&dirBuf, length - 1);
        }
    }
    int length = Kel_DStringLength(&dirBuf);
    // A drive alone is spelled out: "C:" with the current directory "OS2" becomes "C:\OS2", and at
    // the root it becomes "C:\".
    if (Kel_DStringValue(&dirBuf)[length - 1] == ':') {
        Kel_DString current;
        Kel_DStringInit(&current);
        if (CurrentDir(DriveNumber(Kel_DStringValue(&dirBuf)[0]), &current)) {
            Kel_DStringAppend(&dirBuf, "\\", 1);
            Kel_DStringAppend(&dirBuf, Kel_DStringValue(&current), Kel_DStringLength(&current));
        }
        Kel_DStringFree(&current);
    }

    /* Nothing matches inside a name that is no directory. */
    struct stat buf;
    if (_emx_stat(Kel_DStringValue(&dirBuf), &buf) != 0 || !S_ISDIR(buf.st_mode)) {
        Kel_DStringFree(&dirBuf);
        return KEL_OK;
    }
    length = Kel_DStringLength(&dirBuf);
    // A root already ends in a backslash and must not get a second one. From here dirBuf is the
    // prefix to which the wildcard and the entry names are attached.
    if (Kel_DStringValue(&dirBuf)[length - 1] != '\\') {
        Kel_DStringAppend(&dirBuf, "\\", 1);
    }
    int dirLength = Kel_DStringLength(&dirBuf);

    // Only the return code counts here: a relative path depends on the default drive, so failing
    // to query it ends the search with an error.
    if (Kel_GetPathType(Kel_DStringValue(&dirBuf)) != KEL_PATH_ABSOLUTE) {
        ULONG drive, map;
        APIRET rc = Keep(DosQueryCurrentDisk(&drive, &map));
        if (rc != NO_ERROR) {
            KelOS2ConvertError(rc);
            Kel_DStringFree(&dirBuf);
            Kel_AppendResult(interp, "couldn't read volume information for \"",
                             Kel_DStringValue(dirPtr), "\": ", Kel_PosixError(interp),
                             (char *)NULL);
            return KEL_ERROR;
        }
    }

    /* The component's text in lower case: names are matched without regard to case. */
    Kel_DString patternBuf;
    Kel_DStringInit(&patternBuf);
    // The pattern goes on after tail, so just this component is copied; the copy also keeps the
    // lowering away from the caller's text.
    Kel_DStringAppend(&patternBuf, pattern, (int)(tail - pattern));
    Kel_UtfToLower(Kel_DStringValue(&patternBuf));
    const char *lowerPattern = Kel_DStringValue(&patternBuf);

    /* Hidden entries are listed when the filter asks for them. */
    ULONG mask = FILE_DIRECTORY;
    if (types != NULL && (types->perm & KEL_GLOB_PERM_HIDDEN)) {
        mask |= FILE_HIDDEN;
    }
    Kel_DStringAppend(&dirBuf, "*", 1);
    // HDIR_CREATE asks for a search handle of its own, so a deeper search started through
    // KelDoGlob does not disturb this one.
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    APIRET rc = Keep(DosFindFirst(Kel_DStringValue(&dirBuf), &handle, mask, &found,
                                  sizeof(found), &count, FIL_STANDARD));
    // Takes the wildcard off again, whatever the outcome, leaving the bare prefix.
    Kel_DStringSetLength(&dirBuf, dirLength);
    if (rc == ERROR_NO_MORE_FILES) {
        Kel_DStringFree(&patternBuf);
        Kel_DStringFree(&dirBuf);
        return KEL_OK; /* an empty directory */
    }
    if (rc != NO_ERROR) {
        KelOS2ConvertError(rc);
        Kel_DStringFree(&patternBuf);
        Kel_DStringFree(&dirBuf);
        // Drops names gathered earlier, so the result holds the message alone.
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "couldn't read directory \"", Kel_DStringValue(dirPtr),
                         "\": ", Kel_PosixError(interp), (char *)NULL);
        return KEL_ERROR;
    }

    /* What follows the component: after a backslash directly at its end, one separator. */
    char *rest = NULL;
    if (*tail != '\0') {
        rest = tail;
        if (*rest == '\\') {
            rest++;
        }
        // strchr also finds the terminating NUL, so without the first test rest could step past
        // the end of the pattern.
        if (*rest != '\0' && strchr(separators, *rest) != NULL) {
            rest++;
        }
    }
    bool matchDots = pattern[0] == '.' || (pattern[0] == '\\' && pattern[1] == '.');

    int result = KEL_OK;
    while (rc == NO_ERROR) {
        // Names with a leading dot, "." and ".." among them, need a pattern that itself starts
        // with a dot, plain or escaped.
        if (found.achName[0] != '.' || matchDots) {
            Kel_DString nameBuf;
            KelpExternalToUtfDString(found.achName, -1, &nameBuf);
            Kel_DString lowerName;
            Kel_DStringInit(&lowerName);
            Kel_DStringAppend(&lowerName, Kel_DStringValue(&nameBuf), Kel_DStringLength(&nameBuf));
            Kel_UtfToLower(Kel_DStringValue(&lowerName));
            // Only the lowered copy is compared; the result keeps the case on disk, so "read*"
            // reports "README" as it is spelled there.
            if (Kel_StringMatch(Kel_DStringValue(&lowerName), lowerPattern)) {
                Kel_DStringAppend(dirPtr, Kel_DStringValue(&nameBuf), Kel_DStringLength(&nameBuf));
                // dirBuf gets the name in the system encoding for the Dos and emx calls, while
                // dirPtr gets it in UTF-8 for the result.
                Kel_DStringAppend(&dirBuf, found.achName, -1);
                if (rest != NULL) {
                    if (_emx_stat(Kel_DStringValue(&dirBuf), &buf) == 0 && S_ISDIR(buf.st_mode)) {
                        Kel_DStringAppend(dirPtr, "/", 1);
                        result = KelDoGlob(interp, separators, dirPtr, rest, types);
                    }
                } else if (types == NULL ||
                           PassesTypes(types, Kel_DStringValue(&dirBuf), Kel_DStringValue(dirPtr))) {
                    Kel_ListObjAppendElement(
                        interp, Kel_GetObjResult(interp),
                        Kel_NewStringObj(Kel_DStringValue(dirPtr), Kel_DStringLength(dirPtr)));
                }
                // Both buffers go back to their prefixes before the next entry; otherwise names
                // would pile up one behind the other.
                Kel_DStringSetLength(dirPtr, baseLength);
                Kel_DStringSetLength(&dirBuf, dirLength);
            }
            Kel_DStringFree(&lowerName);
            Kel_DStringFree(&nameBuf);
            // An error from deeper down stops the listing, but only after the strings of this
            // entry are freed, and the search handle is still closed below.
            if (result != KEL_OK) {
                break;
            }
        }
        // DosFindNext overwrites count with the number of entries returned, so the request for one
        // entry is renewed each time.
        count = 1;
        rc = Keep(DosFindNext(handle, &found, sizeof(found), &count));
    }
    Keep(DosFindClose(handle));
    Kel_DStringFree(&patternBuf);
    Kel_DStringFree(&dirBuf);
    return result;
}
