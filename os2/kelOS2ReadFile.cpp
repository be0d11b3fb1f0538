// Whole-file reading and directory listing over OS/2 names for the encoding files, which
// are read before any channel is needed.
#include "kelOS2Int.h"

#include <emxio.h>
#include <os2fs.h>

#include <unistd.h>

#include <cerrno>
#include <string>

extern "C" {

// Reads a whole file into a dynamic string and lists the files that match a pattern, converting
// names to the system encoding and found names back to UTF. The two functions share no state.
// KelpReadFile returns 1 with contents the caller must free, or 0 with no partial contents.
int KelpReadFile(const char *name, Kel_DString *contentPtr) {
    Kel_DStringInit(contentPtr);
    Kel_DString native;
    KelpUtfToExternalDString(name, -1, &native);
    int fd = _emx_open(Kel_DStringValue(&native), EMX_O_RDONLY);
    Kel_DStringFree(&native);
    if (fd < 0) {
        return 0;
    }
    char buffer[4096];
    for (;;) {
        ssize_t count = read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            close(fd);
            Kel_DStringFree(contentPtr);
            return 0;
        }
        if (count == 0) {
            break;
        }
        Kel_DStringAppend(contentPtr, buffer, (int)count);
    }
    close(fd);
    return 1;
}

void KelpListFiles(const char *dir, const char *pattern, Kel_Obj *listPtr) {
    std::string spec = dir;
    if (!spec.empty() && spec.back() != '/' && spec.back() != '\\') {
        spec += '/';
    }
    spec += pattern;
    Kel_DString native;
    KelpUtfToExternalDString(spec.c_str(), (int)spec.size(), &native);
    HDIR hdir = HDIR_CREATE;
    FILEFINDBUF3 found;
    ULONG count = 1;
    APIRET rc = DosFindFirst(Kel_DStringValue(&native), &hdir, FILE_NORMAL | FILE_READONLY, &found,
                             sizeof(found), &count, FIL_STANDARD);
    Kel_DStringFree(&native);
    while (rc == NO_ERROR && count > 0) {
        Kel_DString utf;
        KelpExternalToUtfDString(found.achName, found.cchName, &utf);
        Kel_ListObjAppendElement(nullptr, listPtr,
                                 Kel_NewStringObj(Kel_DStringValue(&utf), Kel_DStringLength(&utf)));
        Kel_DStringFree(&utf);
        // DosFindNext reads count as the number wanted and overwrites it with the number found, so
        // it is set again before each call.
        count = 1;
        rc = DosFindNext(hdir, &found, sizeof(found), &count);
    }
    // A search that never opened leaves HDIR_CREATE in place, and there is nothing to close.
    if (hdir != HDIR_CREATE) {
        DosFindClose(hdir);
    }
}

} // extern "C"
