// The OS/2 file operations behind file rename, copy, delete, mkdir, attributes and volumes:
// moves with their fallbacks, copies and deletes of read-only files, and tree walks.
#include "kelOS2Int.h"

#include <emxerrno.h>
#include <os2fs.h>
#include <os2sysinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Every OS/2 call here goes through this, so kelOS2LastRc holds the code of the latest call, not
// of the one that failed first: a status read or a cleanup after a failure overwrites it.
// Functions that need the first failure later convert it to errno or hold it in their own rc.
APIRET Keep(APIRET rc) {
    kelOS2LastRc = rc;
    return rc;
}

/* Converts an OS/2 failure into errno; always returns 1, the failure result. */
int Fail(APIRET rc) {
    KelOS2ConvertError(rc);
    return 1;
}

// The buffer is zeroed first, so after a failed read the fields are 0 rather than leftovers from
// the stack.
bool ReadStatus(const char *name, FILESTATUS3 &status) {
    memset(&status, 0, sizeof(status));
    return Keep(DosQueryPathInfo(name, FIL_STANDARD, &status, sizeof(status))) == NO_ERROR;
}

/* The attribute word of a name, 0 when its status cannot be read. */
ULONG AttributesOf(const char *name) {
    FILESTATUS3 status;
    return ReadStatus(name, status) ? status.attrFile : 0;
}

// The status comes in by value, so the caller's copy keeps the original attributes. That lets a
// caller clear a bit with one call and put the old word back with a second call on the same
// struct. The other fields are written back as they were read.
APIRET WriteAttributes(const char *name, FILESTATUS3 status, ULONG attributes) {
    status.attrFile = attributes;
    return Keep(DosSetPathInfo(name, FIL_STANDARD, &status, sizeof(status), 0));
}

// Replaces the text of errorPtr with the UTF-8 form of a native path; NULL means the caller wants
// no path. The conversion may disturb errno, so callers save errno before the call, or set it
// again after, when it still matters.
void SetErrorPath(Kel_DString *errorPtr, const char *native) {
    if (errorPtr == NULL) {
        return;
    }
    Kel_DString utf;
    KelpExternalToUtfDString(native, -1, &utf);
    Kel_DStringSetLength(errorPtr, 0);
    Kel_DStringAppend(errorPtr, Kel_DStringValue(&utf), Kel_DStringLength(&utf));
    Kel_DStringFree(&utf);
}

// Folds A to Z only, whatever the locale; bytes outside ASCII are compared exactly.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c; }

bool SameIgnoringCase(const char *a, const char *b) {
    for (;; a++, b++) {
        if (LowerAscii(*a) != LowerAscii(*b)) {
            return false;
        }
        // Reached only when both characters are equal, so a NUL here ends both strings. A shorter
        // string has already failed above, its NUL against the other's character.
        if (*a == '\0') {
            return true;
        }
    }
}

/* Whether the first n bytes of text equal prefix, without regard to case. */
bool PrefixIgnoringCase(const char *text, const char *prefix, size_t n) {
    for (size_t i = 0; i < n; i++) {
        if (LowerAscii(text[i]) != LowerAscii(prefix[i])) {
            return false;
        }
    }
    return true;
}

/* The current directory of a drive (0 = default) with backslashes, "" when it cannot be read. */
void AppendCurrentDir(ULONG drive, Kel_DString *dsPtr) {
    // OS/2 gives the directory without drive letter or leading backslash, "WORK\SRC" for
    // C:\WORK\SRC and "" for a root, so callers add the prefix and the separators themselves.
    BYTE buffer[CCHMAXPATH + 1];
    ULONG size = sizeof(buffer);
    if (Keep(DosQueryCurrentDir(drive, buffer, &size)) == NO_ERROR) {
        Kel_DStringAppend(dsPtr, (char *)buffer, -1);
    }
}

// Numbers drives as OS/2 does: 'a' or 'A' is 1, 'c' is 3. Anything else gives 0, which the
// current-directory query takes as the default drive.
ULONG DriveOfLetter(char letter) {
    if (letter >= 'a' && letter <= 'z') {
        return (ULONG)(letter - 'a' + 1);
    }
    if (letter >= 'A' && letter <= 'Z') {
        return (ULONG)(letter - 'A' + 1);
    }
    return 0;
}

/* The full name of a path: drive letter, the drive's current directory for relative names,
 * backslashes only and no repeated separators. */
void FullName(const char *name, Kel_DString *dsPtr) {
    // The pieces are joined loosely here, with separators that may double up, and tidied in one
    // pass below. With drive 3 current in WORK\SRC, "a/b" becomes "C:\WORK\SRC\\a/b" at most and
    // ends as "C:\WORK\SRC\a\b".
    Kel_DString raw;
    Kel_DStringInit(&raw);
    switch (Kel_GetPathType(name)) {
    case KEL_PATH_ABSOLUTE:
        Kel_DStringAppend(&raw, name, -1);
        break;
    case KEL_PATH_RELATIVE: {
        ULONG drive, map;
        if (Keep(DosQueryCurrentDisk(&drive, &map)) != NO_ERROR) {
            // Drive C stands in when the current drive cannot be read, so that a full name still
            // comes out.
            drive = 3;
        }
        // Drive 3 gives 'A' + 2, 'C'. The array has no terminating NUL, so its length is passed
        // explicitly.
        char prefix[3] = {(char)('A' + drive - 1), ':', '\\'};
        Kel_DStringAppend(&raw, prefix, 3);
        AppendCurrentDir(drive, &raw);
        Kel_DStringAppend(&raw, "\\", 1);
        Kel_DStringAppend(&raw, name, -1);
        break;
    }
    case KEL_PATH_VOLUME_RELATIVE:
        if (name[0] == '/' || name[0] == '\\') {
            /* from the root of the current drive */
            ULONG drive, map;
            if (Keep(DosQueryCurrentDisk(&drive, &map)) != NO_ERROR) {
                drive = 3;
            }
            char prefix[2] = {(char)('A' + drive - 1), ':'};
            Kel_DStringAppend(&raw, prefix, 2);
            Kel_DStringAppend(&raw, name, -1);
        } else {
            // For "d:foo" the first two bytes are the drive, and drive 4's own current directory
            // goes between them and "foo", since each drive keeps its own.
            Kel_DStringAppend(&raw, name, 2);
            Kel_DStringAppend(&raw, "\\", 1);
            AppendCurrentDir(DriveOfLetter(name[0]), &raw);
            Kel_DStringAppend(&raw, "\\", 1);
            Kel_DStringAppend(&raw, name + 2, -1);
        }
        break;
    }
    Kel_DStringInit(dsPtr);
    bool lastWasSep = false;
    for (const char *p = Kel_DStringValue(&raw); *p != '\0'; p++) {
        bool sep = *p == '/' || *p == '\\';
        if (sep && lastWasSep) {
            continue;
        }
        // A separator of either kind is written as one backslash; any other byte is copied from p
        // with length 1.
        Kel_DStringAppend(dsPtr, sep ? "\\" : p, 1);
        lastWasSep = sep;
    }
    int length = Kel_DStringLength(dsPtr);
    // Drops a trailing backslash, so that names compare alike with or without one, but leaves
    // "C:\" whole: at length 3 the backslash is the root itself.
    if (length > 3 && Kel_DStringValue(dsPtr)[length - 1] == '\\') {
        Kel_DStringSetLength(dsPtr, length - 1);
    }
    Kel_DStringFree(&raw);
}

/* Why a directory could not be moved when OS/2 refused access: into itself (EINVAL), a drive
 * root (EINVAL), another drive (EXDEV), or refused indeed (EACCES). Returns 1. */
int DecodeAccessDenied(const char *source, const char *target, bool sourceIsDir) {
    // The answer unless a better reason turns up below; for a file it is the final one.
    errno = EACCES;
    if (!sourceIsDir) {
        return 1;
    }
    Kel_DString sourceFull, targetFull;
    FullName(source, &sourceFull);
    FullName(target, &targetFull);
    const char *s = Kel_DStringValue(&sourceFull);
    const char *t = Kel_DStringValue(&targetFull);
    size_t sourceLength = strlen(s);
    // The byte after the prefix must end the name or start a new component. With source C:\A,
    // target C:\a\b is inside it and gives EINVAL, while C:\AB only shares letters and goes on.
    // The length test comes first because the prefix comparison reads sourceLength bytes of t
    // without looking for the end.
    if (strlen(t) >= sourceLength && PrefixIgnoringCase(t, s, sourceLength) &&
        (t[sourceLength] == '\0' || t[sourceLength] == '\\')) {
        errno = EINVAL;
    } else {
        int sourceArgc, targetArgc;
        char **sourceArgv, **targetArgv;
        Kel_SplitPath(s, &sourceArgc, &sourceArgv);
        Kel_SplitPath(t, &targetArgc, &targetArgv);
        // A full name that splits into a single element is a drive root. The prefix test above
        // misses it for a target such as C:\x, because there the byte after "C:\" is 'x' and not a
        // backslash.
        if (sourceArgc == 1) {
            errno = EINVAL;
        } else if (sourceArgc > 0 && targetArgc > 0 &&
                   !SameIgnoringCase(sourceArgv[0], targetArgv[0])) {
            errno = EXDEV;
        }
        Kel_Free((char *)sourceArgv);
        Kel_Free((char *)targetArgv);
    }
    Kel_DStringFree(&sourceFull);
    Kel_DStringFree(&targetFull);
    return 1;
}

/* Replaces an existing file by way of a temporary name beside it, made exclusively. */
int ReplaceFile(const char *source, const char *target, bool &accessDenied) {
    // Set at once, so the caller can read it on each return path. It tells an access refusal,
    // which the caller decodes further, from other failures, whose errno stands.
    accessDenied = false;
    Kel_DString temp;
    Kel_DStringInit(&temp);
    const char *lastSep = NULL;
    for (const char *p = target; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\') {
            lastSep = p;
        }
    }
    // Keeps the temporary name in the target's own directory, so both moves stay on one drive.
    // "C:\dir\a.txt" gives 7, "c:a.txt" gives 2 for the drive prefix, and "a.txt" gives 0.
    int dirLength = lastSep != NULL ? (int)(lastSep + 1 - target)
                                    : (target[0] != '\0' && target[1] == ':') ? 2 : 0;
    Kel_DStringAppend(&temp, target, dirLength);
    ULONG counter = 0;
    Keep(DosQuerySysInfo(QSV_MS_COUNT, QSV_MS_COUNT, &counter, sizeof(counter)));
    // Preset to the code that means "name taken", so the loop runs at least once.
    APIRET rc = ERROR_FILE_EXISTS;
    // The counter only picks a starting point. The name uses the low 16 bits of counter + attempt,
    // so 0x10000 attempts try each of the 65536 names once, wrapping from ffff to 0000. Any code
    // other than ERROR_FILE_EXISTS ends the search.
    for (ULONG attempt = 0; attempt < 0x10000 && rc == ERROR_FILE_EXISTS; attempt++) {
        char name[16];
        snprintf(name, sizeof(name), "kelr%04hx.TMP", (unsigned short)(counter + attempt));
        Kel_DStringSetLength(&temp, dirLength);
        Kel_DStringAppend(&temp, name, -1);
        // The move itself claims the name: it fails when the name exists, so there is no gap
        // between a test and its use.
        rc = Keep(DosMove(target, Kel_DStringValue(&temp)));
    }
    if (rc != NO_ERROR) {
        Fail(rc);
        accessDenied = errno == EACCES;
        Kel_DStringFree(&temp);
        return 1;
    }
    const char *tempName = Kel_DStringValue(&temp);
    rc = Keep(DosMove(source, target));
    if (rc == NO_ERROR) {
        FILESTATUS3 status;
        // The old file may be read-only, which would block its deletion, so its attributes are
        // cleared first. The new file is already in place by now, so a failure to delete the old
        // one does not turn the rename into a failure.
        if (ReadStatus(tempName, status)) {
            WriteAttributes(tempName, status, 0);
        }
        Keep(DosDelete(tempName));
        Kel_DStringFree(&temp);
        return 0;
    }
    // The source did not arrive: whatever stands under the target name is removed so that the old
    // file can have its name back. rc still holds the failed move's code, and that is what gets
    // converted to errno.
    Keep(DosDelete(target));
    Keep(DosMove(tempName, target));
    Fail(rc);
    accessDenied = errno == EACCES;
    Kel_DStringFree(&temp);
    return 1;
}

// Tries a plain move first and works out special cases only from its errno: EACCES is decoded into
// a reason, EEXIST leads to replacing the target, and others are returned as they are. Returns 0,
// or 1 with errno set.
int DoRenameFile(const char *source, const char *target) {
    APIRET rc = Keep(DosMove(source, target));
    if (rc == NO_ERROR) {
        return 0;
    }
    KelOS2ConvertError(rc);
    int err = errno;
    bool sourceIsDir = (AttributesOf(source) & FILE_DIRECTORY) != 0;
    bool targetIsDir = (AttributesOf(target) & FILE_DIRECTORY) != 0;
    // The two status reads may disturb errno, and the tests below depend on the move's own value.
    errno = err;

    if (errno == EBADF) {
        errno = EACCES;
        return 1;
    }
    if (errno == EACCES) {
        return DecodeAccessDenied(source, target, sourceIsDir);
    }
    if (errno != EEXIST) {
        return 1;
    }
    // A directory may replace only a directory, and only an empty one, because DosDeleteDir
    // refuses one with contents.
    if (sourceIsDir) {
        if (!targetIsDir) {
            errno = ENOTDIR;
            return 1;
        }
        FILESTATUS3 targetStatus;
        // Read before the deletion, so that the target can be made again with the same status if
        // the second move fails.
        ReadStatus(target, targetStatus);
        rc = Keep(DosDeleteDir(target));
        if (rc != NO_ERROR) {
            return Fail(rc);
        }
        rc = Keep(DosMove(source, target));
        if (rc == NO_ERROR) {
            return 0;
        }
        // Puts an empty directory back under the target name. rc is not overwritten by these
        // calls, so the move's failure is still the one reported.
        Keep(DosCreateDir(target, NULL));
        Keep(DosSetPathInfo(target, FIL_STANDARD, &targetStatus, sizeof(targetStatus), 0));
        Fail(rc);
        return errno == EACCES ? DecodeAccessDenied(source, target, true) : 1;
    }
    if (targetIsDir) {
        errno = EISDIR;
        return 1;
    }
    bool accessDenied;
    if (ReplaceFile(source, target, accessDenied) == 0) {
        return 0;
    }
    return accessDenied ? DecodeAccessDenied(source, target, false) : 1;
}

// Copies over an existing target. Only an access refusal is looked into: a directory on either
// side becomes EISDIR, and a read-only target is made writable for one more try.
int DoCopyFile(const char *source, const char *target) {
    APIRET rc = Keep(DosCopy(source, target, DCPY_EXISTING));
    if (rc == NO_ERROR) {
        return 0;
    }
    KelOS2ConvertError(rc);
    if (errno == EBADF) {
        errno = EACCES;
    }
    if (errno != EACCES) {
        return 1;
    }
    FILESTATUS3 sourceStatus, targetStatus;
    if (!ReadStatus(source, sourceStatus)) {
        errno = EACCES;
        return 1;
    }
    bool haveTarget = ReadStatus(target, targetStatus);
    // A target that does not exist counts as having no attributes, so neither the directory nor
    // the read-only case applies to it.
    ULONG targetAttributes = haveTarget ? targetStatus.attrFile : 0;
    if ((sourceStatus.attrFile & FILE_DIRECTORY) || (targetAttributes & FILE_DIRECTORY)) {
        errno = EISDIR;
        return 1;
    }
    if (targetAttributes & FILE_READONLY) {
        WriteAttributes(target, targetStatus, targetAttributes & ~(ULONG)FILE_READONLY);
        rc = Keep(DosCopy(source, target, DCPY_EXISTING));
        if (rc == NO_ERROR) {
            return 0;
        }
        KelOS2ConvertError(rc);
        int err = errno;
        // The second copy failed too, so the target gets its read-only bit back; errno is held
        // across the write to keep the copy's failure.
        WriteAttributes(target, targetStatus, targetAttributes);
        errno = err;
        return 1;
    }
    errno = EACCES;
    return 1;
}

// Deletes a file, read-only or not. After a refusal, a directory is reported as EISDIR, and a
// read-only file has the bit cleared for a second try and set again if that fails as well.
int DoDeleteFile(const char *path) {
    APIRET rc = Keep(DosDelete(path));
    if (rc == NO_ERROR) {
        return 0;
    }
    KelOS2ConvertError(rc);
    if (errno != EACCES) {
        return 1;
    }
    FILESTATUS3 status;
    if (ReadStatus(path, status)) {
        if (status.attrFile & FILE_DIRECTORY) {
            errno = EISDIR;
        } else if (status.attrFile & FILE_READONLY) {
            WriteAttributes(path, status, status.attrFile & ~(ULONG)FILE_READONLY);
            rc = Keep(DosDelete(path));
            if (rc == NO_ERROR) {
                return 0;
            }
            KelOS2ConvertError(rc);
            int err = errno;
            WriteAttributes(path, status, status.attrFile);
            errno = err;
        } else {
            errno = EACCES;
        }
    } else {
        errno = EACCES;
    }
    return 1;
}

int DoCreateDirectory(const char *path) {
    APIRET rc = Keep(DosCreateDir(path, NULL));
    if (rc == NO_ERROR) {
        return 0;
    }
    KelOS2ConvertError(rc);
    if (errno == EACCES) {
        FILESTATUS3 status;
        // A refused creation where the name already has a status means that something, file or
        // directory, is in the way.
        if (ReadStatus(path, status)) {
            errno = EEXIST;
        } else {
            errno = EACCES;
        }
    }
    return 1;
}

/* Walk codes: before a directory's contents, after them, and for a file. */
constexpr int DOTREE_PRED = 1;
constexpr int DOTREE_POSTD = 2;
constexpr int DOTREE_F = 3;

// The callback of a walk: 0 goes on, anything else stops the whole walk and is returned, with
// errno as the cause. The callback fills errorPtr itself; the walk does not touch it afterwards,
// so the path of the first failure stands.
typedef int(TraversalProc)(Kel_DString *sourcePtr, Kel_DString *targetPtr,
                           const FILESTATUS3 &status, int type, Kel_DString *errorPtr);

// Declared ahead because the removal is mutually recursive: DoRemoveDirectory starts a walk, and
// the walk's callback calls DoRemoveDirectory for each emptied directory.
int DoRemoveDirectory(Kel_DString *pathPtr, int recursive, Kel_DString *errorPtr);

/* Entries of a tree walk and of the emptiness test: hidden and system ones as well, so that
 * nothing is left behind by a removal or dropped by a copy. */
constexpr ULONG kWalkMask = FILE_DIRECTORY | FILE_HIDDEN | FILE_SYSTEM;

// Walks depth first, using sourcePtr and targetPtr as growing paths: a name is appended for each
// entry and cut off after it, so both have their old length when a level ends. A start that is not
// a directory gets a single DOTREE_F call. A directory gets DOTREE_PRED, its entries, then
// DOTREE_POSTD.
int TraverseTree(TraversalProc *proc, Kel_DString *sourcePtr, Kel_DString *targetPtr,
                 Kel_DString *errorPtr) {
    FILESTATUS3 status;
    // Points into the string's buffer, which an append may move, so it is used only before the
    // first append.
    const char *source = Kel_DStringValue(sourcePtr);
    APIRET rc = Keep(DosQueryPathInfo(source, FIL_STANDARD, &status, sizeof(status)));
    if (rc != NO_ERROR) {
        KelOS2ConvertError(rc);
        int err = errno;
        SetErrorPath(errorPtr, source);
        errno = err;
        return 1;
    }
    if (!(status.attrFile & FILE_DIRECTORY)) {
        return proc(sourcePtr, targetPtr, status, DOTREE_F, errorPtr);
    }
    int sourceLength = Kel_DStringLength(sourcePtr);
    int targetLength = targetPtr != NULL ? Kel_DStringLength(targetPtr) : 0;
    Kel_DStringAppend(sourcePtr, "\\*.*", 4);
    // Asks for a new search handle. Each level of the recursion needs its own, because the outer
    // searches are still open while a subdirectory is walked.
    HDIR handle = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    rc = Keep(DosFindFirst(Kel_DStringValue(sourcePtr), &handle, kWalkMask, &found,
                           sizeof(found), &count, FIL_STANDARD));
    // An empty directory is no error; it still gets its calls before and after. The search is
    // opened before DOTREE_PRED, so a copy makes no target for a directory it cannot list.
    if (rc != NO_ERROR && rc != ERROR_NO_MORE_FILES) {
        KelOS2ConvertError(rc);
        int err = errno;
        SetErrorPath(errorPtr, Kel_DStringValue(sourcePtr));
        Kel_DStringSetLength(sourcePtr, sourceLength);
        errno = err;
        return 1;
    }
    Kel_DStringSetLength(sourcePtr, sourceLength);
    int result = proc(sourcePtr, targetPtr, status, DOTREE_PRED, errorPtr);
    while (result == 0 && rc == NO_ERROR) {
        if (strcmp(found.achName, ".") != 0 && strcmp(found.achName, "..") != 0) {
            Kel_DStringAppend(sourcePtr, "\\", 1);
            Kel_DStringAppend(sourcePtr, found.achName, -1);
            if (targetPtr != NULL) {
                Kel_DStringAppend(targetPtr, "\\", 1);
                Kel_DStringAppend(targetPtr, found.achName, -1);
            }
            result = TraverseTree(proc, sourcePtr, targetPtr, errorPtr);
            Kel_DStringSetLength(sourcePtr, sourceLength);
            if (targetPtr != NULL) {
                Kel_DStringSetLength(targetPtr, targetLength);
            }
        }
        if (result == 0) {
            count = 1;
            rc = Keep(DosFindNext(handle, &found, sizeof(found), &count));
        }
    }
    // Closed before the DOTREE_POSTD call, which in a removal deletes this very directory. The
    // value is still HDIR_CREATE when no search was opened.
    if (handle != HDIR_CREATE) {
        int err = errno;
        Keep(DosFindClose(handle));
        errno = err;
    }
    if (result == 0) {
        result = proc(sourcePtr, targetPtr, status, DOTREE_POSTD, errorPtr);
    }
    return result;
}

int TraversalCopy(Kel_DString *sourcePtr, Kel_DString *targetPtr, const FILESTATUS3 &status,
                  int type, Kel_DString *errorPtr) {
    const char *target = Kel_DStringValue(targetPtr);
    int result = 0;
    if (type == DOTREE_F) {
        result = DoCopyFile(Kel_DStringValue(sourcePtr), target);
    } else {
        if (type == DOTREE_PRED) {
            result = DoCreateDirectory(target);
        }
        /* The source directory's status, written again once the contents are in, since
         * Linux moves a directory's time when entries are added to it. */
        if (result == 0) {
            // A copy because the status is const here while the call takes a writable buffer. This
            // runs for both directory codes, but the directory is created only for DOTREE_PRED.
            FILESTATUS3 copy = status;
            APIRET rc = Keep(DosSetPathInfo(target, FIL_STANDARD, &copy, sizeof(copy), 0));
            if (rc != NO_ERROR) {
                result = Fail(rc);
            }
        }
    }
    if (result != 0) {
        int err = errno;
        SetErrorPath(errorPtr, target);
        errno = err;
    }
    return result;
}

int TraversalDelete(Kel_DString *sourcePtr, Kel_DString *targetPtr, const FILESTATUS3 &status,
                    int type, Kel_DString *errorPtr) {
    (void)targetPtr;
    (void)status;
    if (type == DOTREE_F) {
        if (DoDeleteFile(Kel_DStringValue(sourcePtr)) != 0) {
            int err = errno;
            SetErrorPath(errorPtr, Kel_DStringValue(sourcePtr));
            errno = err;
            return 1;
        }
    } else if (type == DOTREE_POSTD) {
        // Not recursive, since the contents are gone by now; a directory that still holds
        // something fails here instead of starting another walk.
        return DoRemoveDirectory(sourcePtr, 0, errorPtr);
    }
    return 0;
}

// Tries the plain removal first. A refusal is sorted into not a directory, read-only or not empty,
// and only "not empty", seen as EEXIST, starts the walk that deletes the contents when recursive
// is set. pathPtr is the walk's working path, so it must be a string that can grow.
int DoRemoveDirectory(Kel_DString *pathPtr, int recursive, Kel_DString *errorPtr) {
    const char *path = Kel_DStringValue(pathPtr);
    APIRET rc = Keep(DosDeleteDir(path));
    if (rc == NO_ERROR) {
        return 0;
    }
    KelOS2ConvertError(rc);
    FILESTATUS3 status;
    if (errno == EACCES && ReadStatus(path, status)) {
        if (!(status.attrFile & FILE_DIRECTORY)) {
            errno = ENOTDIR;
            SetErrorPath(errorPtr, path);
            return 1;
        }
        if (status.attrFile & FILE_READONLY) {
            WriteAttributes(path, status, status.attrFile & ~(ULONG)FILE_READONLY);
            rc = Keep(DosDeleteDir(path));
            if (rc == NO_ERROR) {
                return 0;
            }
            KelOS2ConvertError(rc);
            int err = errno;
            WriteAttributes(path, status, status.attrFile);
            errno = err;
        }
        /* Refused for a directory that still holds something: not empty. */
        Kel_DString pattern;
        Kel_DStringInit(&pattern);
        Kel_DStringAppend(&pattern, path, -1);
        int length = Kel_DStringLength(&pattern);
        if (length == 0 || Kel_DStringValue(&pattern)[length - 1] != '\\') {
            Kel_DStringAppend(&pattern, "\\", 1);
        }
        Kel_DStringAppend(&pattern, "*.*", 3);
        HDIR handle = HDIR_CREATE;
        FILEFINDBUF3 found;
        ULONG count = 1;
        // The reason so far is kept during the search and gives way to EEXIST only when an entry
        // other than "." and ".." turns up.
        int err = errno;
        APIRET findRc = Keep(DosFindFirst(Kel_DStringValue(&pattern), &handle, kWalkMask, &found,
                                          sizeof(found), &count, FIL_STANDARD));
        while (findRc == NO_ERROR) {
            if (strcmp(found.achName, ".") != 0 && strcmp(found.achName, "..") != 0) {
                err = EEXIST;
                break;
            }
            count = 1;
            findRc = Keep(DosFindNext(handle, &found, sizeof(found), &count));
        }
        if (handle != HDIR_CREATE) {
            Keep(DosFindClose(handle));
        }
        Kel_DStringFree(&pattern);
        errno = err;
    }
    // Both forms of "not empty" become EEXIST, so the test below and the callers see one code.
    if (errno == EMX_ENOTEMPTY) {
        errno = EEXIST;
    }
    if (recursive && errno == EEXIST) {
        return TraverseTree(TraversalDelete, pathPtr, NULL, errorPtr);
    }
    int err = errno;
    SetErrorPath(errorPtr, path);
    errno = err;
    return 1;
}

int GetAttribute(Kel_Interp *interp, int objIndex, const char *fileName,
                 Kel_Obj **attrObjPtrPtr);
int SetAttribute(Kel_Interp *interp, int objIndex, const char *fileName, Kel_Obj *attrObjPtr);

// Indexed by objIndex, in the order of kelpFileAttrStrings and kelpFileAttrProcs. The three tables
// must change together: index 2 is "-readonly" and FILE_READONLY.
const ULONG attributeBits[] = {FILE_ARCHIVED, FILE_HIDDEN, FILE_READONLY, FILE_SYSTEM};

int CouldNotRead(Kel_Interp *interp, const char *fileName, APIRET rc) {
    KelOS2ConvertError(rc);
    Kel_AppendResult(interp, "could not read \"", fileName, "\": ", Kel_PosixError(interp),
                     (char *)NULL);
    return KEL_ERROR;
}

int GetAttribute(Kel_Interp *interp, int objIndex, const char *fileName,
                 Kel_Obj **attrObjPtrPtr) {
    Kel_DString ds;
    const char *native = KelpUtfToExternalDString(fileName, -1, &ds);
    FILESTATUS3 status;
    APIRET rc = Keep(DosQueryPathInfo(native, FIL_STANDARD, &status, sizeof(status)));
    Kel_DStringFree(&ds);
    if (rc != NO_ERROR) {
        return CouldNotRead(interp, fileName, rc);
    }
    *attrObjPtrPtr = Kel_NewBooleanObj((status.attrFile & attributeBits[objIndex]) != 0);
    return KEL_OK;
}

int SetAttribute(Kel_Interp *interp, int objIndex, const char *fileName, Kel_Obj *attrObjPtr) {
    Kel_DString ds;
    // Points into ds, so ds is freed only after the last call that uses the name, and on each
    // early return.
    const char *native = KelpUtfToExternalDString(fileName, -1, &ds);
    FILESTATUS3 status;
    APIRET rc = Keep(DosQueryPathInfo(native, FIL_STANDARD, &status, sizeof(status)));
    if (rc != NO_ERROR) {
        Kel_DStringFree(&ds);
        return CouldNotRead(interp, fileName, rc);
    }
    int yesNo;
    if (Kel_GetBooleanFromObj(interp, attrObjPtr, &yesNo) != KEL_OK) {
        Kel_DStringFree(&ds);
        return KEL_ERROR;
    }
    // Changes one bit in the status just read and writes the whole status back, so the other
    // attributes and the times stay as they were.
    if (yesNo) {
        status.attrFile |= attributeBits[objIndex];
    } else {
        status.attrFile &= ~attributeBits[objIndex];
    }
    rc = Keep(DosSetPathInfo(native, FIL_STANDARD, &status, sizeof(status), 0));
    Kel_DStringFree(&ds);
    if (rc != NO_ERROR) {
        return CouldNotRead(interp, fileName, rc);
    }
    return KEL_OK;
}

/* Both names in the system encoding for the length of a call. */
struct NativePair {
    Kel_DString source, target;
    NativePair(const char *s, const char *t) {
        KelpUtfToExternalDString(s, -1, &source);
        if (t != NULL) {
            KelpUtfToExternalDString(t, -1, &target);
        } else {
            // The destructor frees both strings, so the unused one must be initialized too.
            Kel_DStringInit(&target);
        }
    }
    ~NativePair() {
        // The destructor runs after the return value is set but before the caller looks at errno,
        // so freeing must not change it.
        int err = errno;
        Kel_DStringFree(&source);
        Kel_DStringFree(&target);
        errno = err;
    }
    // A copy would free the same strings twice.
    NativePair(const NativePair &) = delete;
    NativePair &operator=(const NativePair &) = delete;
};

} // namespace

const char *kelpFileAttrStrings[] = {"-archive", "-hidden", "-readonly", "-system", NULL};

const KelFileAttrProcs kelpFileAttrProcs[] = {
    {GetAttribute, SetAttribute},
    {GetAttribute, SetAttribute},
    {GetAttribute, SetAttribute},
    {GetAttribute, SetAttribute},
};

int KelpRenameFile(const char *source, const char *dest) {
    NativePair names(source, dest);
    // Measured in bytes of the system encoding, after conversion: 258 passes, and 259 in either
    // name fails before OS/2 is asked.
    if (Kel_DStringLength(&names.source) > 258 || Kel_DStringLength(&names.target) > 258) {
        errno = EMX_ENAMETOOLONG;
        return 1;
    }
    return DoRenameFile(Kel_DStringValue(&names.source), Kel_DStringValue(&names.target));
}

int KelpCopyFile(const char *source, const char *dest) {
    NativePair names(source, dest);
    return DoCopyFile(Kel_DStringValue(&names.source), Kel_DStringValue(&names.target));
}

int KelpDeleteFile(const char *path) {
    NativePair names(path, NULL);
    return DoDeleteFile(Kel_DStringValue(&names.source));
}

int KelpCreateDirectory(const char *path) {
    NativePair names(path, NULL);
    return DoCreateDirectory(Kel_DStringValue(&names.source));
}

int KelpCopyDirectory(const char *source, const char *dest, Kel_DString *errorPtr) {
    // The walk extends and cuts these two strings in place, so they double as its path buffers.
    NativePair names(source, dest);
    return TraverseTree(TraversalCopy, &names.source, &names.target, errorPtr);
}

int KelpRemoveDirectory(const char *path, int recursive, Kel_DString *errorPtr) {
    NativePair names(path, NULL);
    return DoRemoveDirectory(&names.source, recursive, errorPtr);
}

int KelpListVolumes(Kel_Interp *interp) {
    ULONG drive, map;
    if (Keep(DosQueryCurrentDisk(&drive, &map)) != NO_ERROR) {
        return KEL_OK;
    }
    Kel_Obj *resultPtr = Kel_GetObjResult(interp);
    for (int i = 0; i < 26; i++) {
        // Bit 0 of the map is drive A: a map of 0x0C has bits 2 and 3 set and yields "c:/" and
        // "d:/", if those drives answer below.
        if (!(map & (1UL << i))) {
            continue;
        }
        FSINFO info;
        APIRET rc = Keep(DosQueryFSInfo((ULONG)(i + 1), FSIL_VOLSER, &info, sizeof(info)));
        // A drive that is not ready, such as one without a medium, is still a volume and is
        // listed; other failures leave the drive out.
        if (rc == NO_ERROR || rc == ERROR_NOT_READY) {
            char name[4] = {(char)('a' + i), ':', '/', '\0'};
            Kel_ListObjAppendElement(interp, resultPtr, Kel_NewStringObj(name, 3));
        }
    }
    return KEL_OK;
}
