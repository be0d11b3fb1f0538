/* The file command: path manipulation through the file-name layer, status and access tests,
 * file times, and the back ends that change the file system. */
#include "kelInt.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Carries out one command whose second word names a subcommand: Kel_FileObjCmd looks that word up
// in this table and switches on the index found. Subcommands that read status, access or times
// first pass the name through Kel_TranslateFileName and give the translated text to a platform
// procedure; others work on the path text alone or call a back end. Results and messages are left
// in the interpreter, and KEL_OK or KEL_ERROR is returned. Translated text lives in a Kel_DString,
// so that string must stay alive until the platform call is done and be freed on success and
// failure alike.
const char *fileOptions[] = {
    "atime",    "attributes", "channels", "copy",     "delete",  "dirname",    "executable",
    "exists",   "extension",  "isdirectory", "isfile", "join",   "lstat",      "mtime",
    "mkdir",    "nativename", "owned",    "pathtype", "readable", "readlink",  "rename",
    "rootname", "size",       "split",    "stat",     "tail",    "type",       "volumes",
    "writable", NULL};

// The constants must keep the order of fileOptions, because the lookup index is cast straight to
// this type: "copy" is entry 3 and FILE_COPY is 3. A new option goes at the same position in both,
// ahead of the NULL that ends the table.
enum FileOption {
    FILE_ATIME, FILE_ATTRIBUTES, FILE_CHANNELS, FILE_COPY, FILE_DELETE, FILE_DIRNAME,
    FILE_EXECUTABLE, FILE_EXISTS, FILE_EXTENSION, FILE_ISDIRECTORY, FILE_ISFILE, FILE_JOIN,
    FILE_LSTAT, FILE_MTIME, FILE_MKDIR, FILE_NATIVENAME, FILE_OWNED, FILE_PATHTYPE,
    FILE_READABLE, FILE_READLINK, FILE_RENAME, FILE_ROOTNAME, FILE_SIZE, FILE_SPLIT, FILE_STAT,
    FILE_TAIL, FILE_TYPE, FILE_VOLUMES, FILE_WRITABLE
};

// Lets GetStatBuf run with either KelStat or KelpStat. A negative return is taken as failure, with
// the reason in errno.
typedef int(StatProc)(const char *path, struct stat *buf);

/* Reads the status of a name with the given procedure; with an interpreter, a failure leaves
 * the could-not-read message in it. */
int GetStatBuf(Kel_Interp *interp, Kel_Obj *objPtr, StatProc *statProc, struct stat *statPtr) {
    // Owns the text that native points to, so it can be freed only after statProc has run.
    Kel_DString buffer;
    const char *name = Kel_GetString(objPtr);
    const char *native = Kel_TranslateFileName(interp, name, &buffer);
    // Nothing is added to the result here, since a failed translation has already left its own
    // message when there is an interpreter. The buffer is freed even so, because
    // Kel_TranslateFileName initializes it before anything can fail.
    if (native == NULL) {
        Kel_DStringFree(&buffer);
        return KEL_ERROR;
    }
    int status = statProc(native, statPtr);
    // Saved at once, as freeing the buffer may change errno; it is put back just before
    // Kel_PosixError builds the reason.
    int err = errno;
    Kel_DStringFree(&buffer);
    if (status < 0) {
        // A null interpreter makes the failure silent, which the yes/no subcommands use to answer
        // 0 instead of raising an error.
        if (interp != NULL) {
            errno = err;
            Kel_AppendResult(interp, "could not read \"", name, "\": ", Kel_PosixError(interp),
                             (char *)NULL);
        }
        return KEL_ERROR;
    }
    return KEL_OK;
}

// S_IFMT strips the permission bits and leaves the kind of file, so a regular file with
// permissions 0644 reduces to S_IFREG and gives "file". The results are string literals, so nobody
// has to free them.
const char *GetTypeFromMode(unsigned long mode) {
    switch (mode & S_IFMT) {
    case S_IFREG:
        return "file";
    case S_IFIFO:
        return "fifo";
    case S_IFCHR:
        return "characterSpecial";
    case S_IFDIR:
        return "directory";
    case S_IFSOCK:
        return "socket";
    default:
        return "unknown";
    }
}

/* Sets the elements of the stat array, in order; the first failing assignment ends it. */
int StoreStatData(Kel_Interp *interp, const char *varName, const struct stat *statPtr) {
    struct Field {
        const char *name;
        long value;
    } fields[] = {
        {"dev", (long)statPtr->st_dev},     {"ino", (long)statPtr->st_ino},
        {"mode", (long)statPtr->st_mode},   {"nlink", (long)statPtr->st_nlink},
        {"uid", (long)statPtr->st_uid},     {"gid", (long)statPtr->st_gid},
        {"size", 0},                        {"atime", (long)statPtr->st_atime},
        {"mtime", (long)statPtr->st_mtime}, {"ctime", (long)statPtr->st_ctime},
    };
    char string[KEL_DOUBLE_SPACE + 16];
    for (const Field &field : fields) {
        // The size is cut to its low 32 bits and printed unsigned, so 3000000000 bytes shows as
        // 3000000000 and not as a negative number. The 0 in the table merely holds the place in
        // the order and is not printed.
        if (strcmp(field.name, "size") == 0) {
            snprintf(string, sizeof(string), "%lu",
                     (unsigned long)(uint32_t)(unsigned long)statPtr->st_size);
        } else {
            KelFormatInt(string, KelWrap32(field.value));
        }
        // KEL_LEAVE_ERR_MSG leaves the reason in the interpreter, so returning KEL_ERROR is
        // enough. Elements set before the failing one stay set.
        if (Kel_SetVar2(interp, varName, field.name, string, KEL_LEAVE_ERR_MSG) == NULL) {
            return KEL_ERROR;
        }
    }
    // Handled after the loop because its value is a string worked out from the mode, while the
    // table holds numbers.
    if (Kel_SetVar2(interp, varName, "type", GetTypeFromMode((unsigned long)statPtr->st_mode),
                    KEL_LEAVE_ERR_MSG) == NULL) {
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* Hands a back end the string forms of all words in a new NUL-ended array. */
int CallBackEnd(int (*backEnd)(Kel_Interp *, int, char **), Kel_Interp *interp, int objc,
                Kel_Obj *const objv[]) {
    // One slot more than there are words, for the closing NULL: 4 words take 5 pointers. The
    // strings still belong to the word objects, so a back end must not free them.
    char **argv = (char **)Kel_Alloc((unsigned int)((objc + 1) * sizeof(char *)));
    for (int i = 0; i < objc; i++) {
        argv[i] = Kel_GetString(objv[i]);
    }
    argv[objc] = NULL;
    int result = backEnd(interp, objc, argv);
    // The array lives only for the duration of the call, so a back end must copy whatever it wants
    // to keep.
    Kel_Free((char *)argv);
    return result;
}

/* Splits a name, expanding it first when it is a single "~" component. */
int SplitForDirnameOrTail(Kel_Interp *interp, Kel_Obj *objPtr, int *argcPtr, char ***argvPtr) {
    const char *name = Kel_GetString(objPtr);
    // The array and its texts form one block, released by a single Kel_Free. On KEL_OK the caller
    // owns it; on KEL_ERROR there is nothing left to free.
    Kel_SplitPath(name, argcPtr, argvPtr);
    // "~user/x" has two components and stays as written, so its dirname is "~user". Testing the
    // count first matters for an empty name, where the count is 0 and the first pointer is NULL.
    if (*argcPtr == 1 && (*argvPtr)[0][0] == '~') {
        Kel_Free((char *)*argvPtr);
        Kel_DString buffer;
        if (Kel_TranslateFileName(interp, name, &buffer) == NULL) {
            Kel_DStringFree(&buffer);
            return KEL_ERROR;
        }
        // If "~" stands for "c:/home/me", this second split gives "c:/", "home" and "me", so the
        // tail is "me" and the dirname "c:/home".
        Kel_SplitPath(Kel_DStringValue(&buffer), argcPtr, argvPtr);
        Kel_DStringFree(&buffer);
    }
    return KEL_OK;
}

/* file atime|mtime name ?time?: the times are set on the expanded name, as they are read. */
int FileTime(Kel_Interp *interp, int objc, Kel_Obj *const objv[], bool access) {
    if (objc < 3 || objc > 4) {
        Kel_WrongNumArgs(interp, 2, objv, "name ?time?");
        return KEL_ERROR;
    }
    struct stat buf;
    // Read even when a time is to be set, because KelpSetFileTimes takes both times and the one
    // that is not changing has to come from the file. A missing file is thus reported before the
    // time argument is parsed.
    if (GetStatBuf(interp, objv[2], KelStat, &buf) != KEL_OK) {
        return KEL_ERROR;
    }
    if (objc == 4) {
        long newTime;
        if (Kel_GetLongFromObj(interp, objv[3], &newTime) != KEL_OK) {
            return KEL_ERROR;
        }
        const char *name = Kel_GetString(objv[2]);
        Kel_DString buffer;
        const char *native = Kel_TranslateFileName(interp, name, &buffer);
        if (native == NULL) {
            Kel_DStringFree(&buffer);
            return KEL_ERROR;
        }
        // One of the two is replaced and the other passed back as read: for atime, accessTime is
        // the new value and modTime the file's present one.
        long accessTime = access ? newTime : (long)buf.st_atime;
        long modTime = access ? (long)buf.st_mtime : newTime;
        int status = KelpSetFileTimes(native, accessTime, modTime);
        // Kept aside because Kel_DStringFree may overwrite errno before the message is put
        // together.
        int err = errno;
        Kel_DStringFree(&buffer);
        if (status != 0) {
            errno = err;
            Kel_AppendResult(interp,
                             access ? "could not set access time for file \""
                                    : "could not set modification time for file \"",
                             name, "\": ", Kel_PosixError(interp), (char *)NULL);
            return KEL_ERROR;
        }
        // The status is read again so that the result is the time the file system stored, which
        // may be rounded from the one asked for.
        if (GetStatBuf(interp, objv[2], KelStat, &buf) != KEL_OK) {
            return KEL_ERROR;
        }
    }
    Kel_SetObjResult(interp, Kel_NewLongObj(access ? (long)buf.st_atime : (long)buf.st_mtime));
    return KEL_OK;
}

/* file executable|exists|readable|writable name: 1 when the access test passes. */
int FileAccess(Kel_Interp *interp, int objc, Kel_Obj *const objv[], int mode) {
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "name");
        return KEL_ERROR;
    }
    Kel_DString buffer;
    // With no interpreter passed, a name that cannot be expanded, such as one with an unknown
    // user, leaves no message and simply counts as 0.
    const char *native = Kel_TranslateFileName(NULL, Kel_GetString(objv[2]), &buffer);
    // The null test comes first so that KelAccess is not called without a name. Its return of 0
    // means success, hence the comparison.
    int value = native != NULL && KelAccess(native, mode) == 0;
    Kel_DStringFree(&buffer);
    Kel_SetObjResult(interp, Kel_NewBooleanObj(value));
    return KEL_OK;
}

} // namespace

// objv[0] is the command word and objv[1] the option, so a subcommand's own arguments start at
// objv[2]. Word counts differ by option and are checked inside the cases or the helpers they call,
// before those read objv[2] or later words; a new case has to do the same.
int Kel_FileObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    (void)clientData;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], fileOptions, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    // Shared by the status cases; its contents count only after GetStatBuf has returned KEL_OK.
    struct stat buf;
    switch ((FileOption)index) {
    case FILE_ATIME:
    case FILE_MTIME:
        return FileTime(interp, objc, objv, index == FILE_ATIME);
    case FILE_ATTRIBUTES:
        return KelFileAttrsCmd(interp, objc, objv);
    case FILE_CHANNELS:
        if (objc < 2 || objc > 3) {
            Kel_WrongNumArgs(interp, 2, objv, "?pattern?");
            return KEL_ERROR;
        }
        return Kel_GetChannelNamesEx(interp, objc == 3 ? Kel_GetString(objv[2]) : NULL);
    case FILE_COPY:
        // The back end receives the command and option words too, so its arguments begin at index
        // 2. No word count is checked here for copy, delete and rename, unlike mkdir.
        return CallBackEnd(KelFileCopyCmd, interp, objc, objv);
    case FILE_DELETE:
        return CallBackEnd(KelFileDeleteCmd, interp, objc, objv);
    case FILE_RENAME:
        return CallBackEnd(KelFileRenameCmd, interp, objc, objv);
    case FILE_MKDIR:
        if (objc < 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name ?name ...?");
            return KEL_ERROR;
        }
        return CallBackEnd(KelFileMakeDirsCmd, interp, objc, objv);
    case FILE_DIRNAME:
    case FILE_TAIL: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name");
            return KEL_ERROR;
        }
        int argc;
        char **argv;
        if (SplitForDirnameOrTail(interp, objv[2], &argc, &argv) != KEL_OK) {
            return KEL_ERROR;
        }
        // Needed for tail, which sets no result for a lone root such as "/" or for an empty name;
        // the reset makes the answer an empty string.
        Kel_ResetResult(interp);
        if (index == FILE_DIRNAME) {
            // Joining all components but the last gives the directory: "a/b/c" splits in three,
            // and the first two join to "a/b".
            if (argc > 1) {
                Kel_DString ds;
                Kel_DStringInit(&ds);
                Kel_JoinPath(argc - 1, argv, &ds);
                Kel_DStringResult(interp, &ds);
            } else if (argc == 1 && Kel_GetPathType(argv[0]) != KEL_PATH_RELATIVE) {
                // A lone root such as "c:/" is its own directory. The text sits in the block freed
                // below, hence KEL_VOLATILE; the literal "." can be KEL_STATIC.
                Kel_SetResult(interp, argv[0], KEL_VOLATILE);
            } else {
                // Reached for a single relative name such as "x" and for an empty one, both of
                // which lie in the current directory.
                Kel_SetResult(interp, (char *)".", KEL_STATIC);
            }
        } else if (argc > 1) {
            Kel_SetResult(interp, argv[argc - 1], KEL_VOLATILE);
        } else if (argc == 1 && Kel_GetPathType(argv[0]) == KEL_PATH_RELATIVE) {
            Kel_SetResult(interp, argv[0], KEL_VOLATILE);
        }
        Kel_Free((char *)argv);
        return KEL_OK;
    }
    case FILE_EXECUTABLE:
        // The numbers in these four cases are the mode bits of the POSIX access call: 1 for
        // execute, 0 for existence, 4 for read and 2 for write.
        return FileAccess(interp, objc, objv, 1);
    case FILE_EXISTS:
        return FileAccess(interp, objc, objv, 0);
    case FILE_READABLE:
        return FileAccess(interp, objc, objv, 4);
    case FILE_WRITABLE:
        return FileAccess(interp, objc, objv, 2);
    case FILE_EXTENSION:
    case FILE_ROOTNAME: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name");
            return KEL_ERROR;
        }
        int length;
        const char *name = Kel_GetStringFromObj(objv[2], &length);
        // Points into name at the dot, or is NULL when there is no extension, so it must not be
        // freed.
        const char *extension = KelGetExtension(name);
        if (index == FILE_EXTENSION) {
            Kel_SetObjResult(interp, Kel_NewStringObj(extension != NULL ? extension : "", -1));
        } else if (extension == NULL) {
            Kel_SetObjResult(interp, objv[2]);
        } else {
            // The distance to the dot is the length of the root name: in "a/b.txt" the dot is at
            // offset 3, which leaves "a/b".
            Kel_SetObjResult(interp, Kel_NewStringObj(name, (int)(extension - name)));
        }
        return KEL_OK;
    }
    case FILE_ISDIRECTORY:
    case FILE_ISFILE:
    case FILE_OWNED: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name");
            return KEL_ERROR;
        }
        int value = 0;
        // Passing no interpreter turns a missing file or a failed expansion into the answer 0
        // rather than an error.
        if (GetStatBuf(NULL, objv[2], KelStat, &buf) == KEL_OK) {
            if (index == FILE_ISDIRECTORY) {
                value = S_ISDIR(buf.st_mode);
            } else if (index == FILE_ISFILE) {
                value = S_ISREG(buf.st_mode);
            } else {
                value = 1; /* files have no owners on this platform */
            }
        }
        Kel_SetObjResult(interp, Kel_NewBooleanObj(value));
        return KEL_OK;
    }
    case FILE_JOIN: {
        if (objc < 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name ?name ...?");
            return KEL_ERROR;
        }
        char **argv = (char **)Kel_Alloc((unsigned int)(objc * sizeof(char *)));
        for (int i = 2; i < objc; i++) {
            // Shifted by two to leave out the command and option words, so the first name lands in
            // slot 0.
            argv[i - 2] = Kel_GetString(objv[i]);
        }
        Kel_DString ds;
        Kel_DStringInit(&ds);
        Kel_JoinPath(objc - 2, argv, &ds);
        // Can go before the result is set, as ds holds its own copy of the joined text.
        Kel_Free((char *)argv);
        Kel_DStringResult(interp, &ds);
        return KEL_OK;
    }
    case FILE_LSTAT:
    case FILE_STAT:
        if (objc != 4) {
            if (index == FILE_STAT) {
                Kel_WrongNumArgs(interp, 1, objv, "stat name varName");
            } else {
                Kel_WrongNumArgs(interp, 2, objv, "name varName");
            }
            return KEL_ERROR;
        }
        // The choice of status procedure is the one difference between stat and lstat once the
        // word count is right.
        if (GetStatBuf(interp, objv[2], index == FILE_STAT ? KelStat : KelpStat, &buf) != KEL_OK) {
            return KEL_ERROR;
        }
        return StoreStatData(interp, Kel_GetString(objv[3]), &buf);
    case FILE_NATIVENAME: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name");
            return KEL_ERROR;
        }
        Kel_DString ds;
        if (Kel_TranslateFileName(interp, Kel_GetString(objv[2]), &ds) == NULL) {
            Kel_DStringFree(&ds);
            return KEL_ERROR;
        }
        // Hands the translated text over as the result, so only the failure path above frees ds.
        Kel_DStringResult(interp, &ds);
        return KEL_OK;
    }
    case FILE_PATHTYPE: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name");
            return KEL_ERROR;
        }
        // Indexed directly by the value of Kel_GetPathType, so the order must match that of
        // Kel_PathType.
        static const char *const typeNames[] = {"absolute", "relative", "volumerelative"};
        Kel_SetObjResult(interp,
                         Kel_NewStringObj(typeNames[Kel_GetPathType(Kel_GetString(objv[2]))], -1));
        return KEL_OK;
    }
    case FILE_READLINK: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name");
            return KEL_ERROR;
        }
        Kel_DString ds;
        const char *name = Kel_GetString(objv[2]);
        // The translated text is not used; the call is there so that a bad "~user" gets its own
        // message ahead of the readlink one. Either way this case ends in KEL_ERROR.
        if (Kel_TranslateFileName(interp, name, &ds) == NULL) {
            Kel_DStringFree(&ds);
            return KEL_ERROR;
        }
        Kel_DStringFree(&ds);
        /* The platform has no symbolic links. */
        errno = EINVAL;
        Kel_AppendResult(interp, "could not readlink \"", name, "\": ", Kel_PosixError(interp),
                         (char *)NULL);
        return KEL_ERROR;
    }
    case FILE_SIZE:
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name");
            return KEL_ERROR;
        }
        if (GetStatBuf(interp, objv[2], KelStat, &buf) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_SetObjResult(interp, Kel_NewLongObj(KelWrap32((long)buf.st_size)));
        return KEL_OK;
    case FILE_SPLIT: {
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name");
            return KEL_ERROR;
        }
        int argc;
        char **argv;
        Kel_SplitPath(Kel_GetString(objv[2]), &argc, &argv);
        Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
        for (int i = 0; i < argc; i++) {
            // Builds a separate object for each component, so the block from Kel_SplitPath can be
            // freed once the loop is over. An empty name has no components and gives an empty
            // list.
            Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj(argv[i], -1));
        }
        Kel_Free((char *)argv);
        Kel_SetObjResult(interp, listPtr);
        return KEL_OK;
    }
    case FILE_TYPE:
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "name");
            return KEL_ERROR;
        }
        // Uses the same status procedure as lstat, not the one behind isfile and isdirectory.
        if (GetStatBuf(interp, objv[2], KelpStat, &buf) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_SetObjResult(interp,
                         Kel_NewStringObj(GetTypeFromMode((unsigned long)buf.st_mode), -1));
        return KEL_OK;
    case FILE_VOLUMES:
        if (objc != 2) {
            Kel_WrongNumArgs(interp, 2, objv, NULL);
            return KEL_ERROR;
        }
        return KelpListVolumes(interp);
    }
    // Reached only if an option is added to the table without a case, since the present cases
    // return from within the switch.
    return KEL_OK;
}
