/* The back ends of file rename, copy, mkdir, delete and attributes: names expanded, files,
 * directories and existing targets told apart, and failures phrased with the name concerned. */
#include "kelInt.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

/* Reads the -force and -- options; the index of the first other word, or -1 on error. */
int FileForceOption(Kel_Interp *interp, int argc, char **argv, int *forcePtr) {
    // Kept in a local until the options have been read, so *forcePtr is not written when -1 is
    // returned.
    int force = 0;
    int i;
    for (i = 0; i < argc; i++) {
        if (argv[i][0] != '-') {
            break;
        }
        if (strcmp(argv[i], "-force") == 0) {
            force = 1;
        } else if (strcmp(argv[i], "--") == 0) {
            // Steps past "--" so that a following name may begin with a dash: "-force", "--", "-x"
            // gives index 2 with force set.
            i++;
            break;
        } else {
            Kel_AppendResult(interp, "bad option \"", argv[i], "\": should be -force or --",
                             (char *)NULL);
            return -1;
        }
    }
    *forcePtr = force;
    return i;
}

/* The last component of a path, a "~" name expanded first; "" for a root alone. */
char *FileBasename(Kel_Interp *interp, const char *path, Kel_DString *bufferPtr) {
    // Initialised before anything can fail, because the caller frees the buffer even when NULL is
    // returned.
    Kel_DStringInit(bufferPtr);
    int argc;
    char **argv;
    Kel_SplitPath(path, &argc, &argv);
    // Only a "~" name standing alone is expanded: if it becomes /home/u the result is "u". In
    // "~/a" the last component is already "a", so no expansion is needed.
    if (argc == 1 && argv[0][0] == '~') {
        Kel_DString expanded;
        // The first split is freed before the translation, since argv is reused for the second
        // one. The failure return therefore has no array left to free.
        Kel_Free((char *)argv);
        if (Kel_TranslateFileName(interp, path, &expanded) == NULL) {
            Kel_DStringFree(&expanded);
            return NULL;
        }
        Kel_SplitPath(Kel_DStringValue(&expanded), &argc, &argv);
        Kel_DStringFree(&expanded);
    }
    // The value is copied into the buffer because the components go away with argv. A single
    // component that is not relative is a root and adds nothing, leaving "".
    if (argc > 1) {
        Kel_DStringAppend(bufferPtr, argv[argc - 1], -1);
    } else if (argc == 1 && Kel_GetPathType(argv[0]) == KEL_PATH_RELATIVE) {
        Kel_DStringAppend(bufferPtr, argv[0], -1);
    }
    Kel_Free((char *)argv);
    return Kel_DStringValue(bufferPtr);
}

/* Moves or copies one file or directory onto a target name. */
int CopyRenameOneFile(Kel_Interp *interp, const char *source, const char *target, int copyFlag,
                      int force) {
    // Two spellings of each name are kept: source and target as given, for messages, and
    // sourceName and targetName as translated, for the file system calls.
    Kel_DString sourcePath, targetPath, errorBuffer;
    if (Kel_TranslateFileName(interp, source, &sourcePath) == NULL) {
        Kel_DStringFree(&sourcePath);
        return KEL_ERROR;
    }
    if (Kel_TranslateFileName(interp, target, &targetPath) == NULL) {
        Kel_DStringFree(&sourcePath);
        Kel_DStringFree(&targetPath);
        return KEL_ERROR;
    }
    const char *sourceName = Kel_DStringValue(&sourcePath);
    const char *targetName = Kel_DStringValue(&targetPath);
    Kel_DStringInit(&errorBuffer);
    // Setting errfile asks the code at done to build the message from errno. A branch that has
    // written its own message leaves it NULL.
    const char *errfile = NULL;
    // Starts as failure, so a branch that jumps to done early need only change it when it
    // succeeds.
    int code = KEL_ERROR;
    struct stat sourceStat, targetStat;
    int rc;

    if (KelpStat(sourceName, &sourceStat) != 0) {
        errfile = source;
        goto done;
    }
    if (KelpStat(targetName, &targetStat) != 0) {
        // A missing target is the normal case; other stat failures are reported against the
        // target.
        if (errno != ENOENT) {
            errfile = target;
            goto done;
        }
    } else {
        if (!force) {
            // The stat succeeded, so errno is set by hand for Kel_PosixError to phrase at done.
            errno = EEXIST;
            errfile = target;
            goto done;
        }
        // The same device and inode mean that both names lead to one file, so the call succeeds
        // without touching it. An inode of 0 is not taken as an identity.
        if (sourceStat.st_ino != 0 && sourceStat.st_ino == targetStat.st_ino &&
            sourceStat.st_dev == targetStat.st_dev) {
            code = KEL_OK;
            goto done;
        }
        // Even with force, a directory replaces only a directory and a file only a file. Both
        // mixed cases write their own message.
        if (S_ISDIR(sourceStat.st_mode) && !S_ISDIR(targetStat.st_mode)) {
            errno = EISDIR;
            Kel_AppendResult(interp, "can't overwrite file \"", target, "\" with directory \"",
                             source, "\"", (char *)NULL);
            goto done;
        }
        if (!S_ISDIR(sourceStat.st_mode) && S_ISDIR(targetStat.st_mode)) {
            errno = EISDIR;
            Kel_AppendResult(interp, "can't overwrite directory \"", target, "\" with file \"",
                             source, "\"", (char *)NULL);
            goto done;
        }
    }

    if (!copyFlag) {
        if (KelpRenameFile(sourceName, targetName) == 0) {
            code = KEL_OK;
            goto done;
        }
        // This error gets wording of its own, so errfile stays NULL and done adds nothing.
        if (errno == EINVAL) {
            Kel_AppendResult(interp, "error renaming \"", source, "\" to \"", target,
                             "\": trying to rename a volume or ", "move a directory into itself",
                             (char *)NULL);
            goto done;
        }
        // Only EXDEV goes on to the copy below. copyFlag stays 0, so a failure there is still
        // reported as a renaming error and the source is removed afterwards.
        if (errno != EXDEV) {
            errfile = target;
            goto done;
        }
        /* Another volume: copy, then remove the source. */
    }

    if (S_ISDIR(sourceStat.st_mode)) {
        rc = KelpCopyDirectory(sourceName, targetName, &errorBuffer);
        if (rc != 0) {
            // errorBuffer names the path that failed, in translated form. If it is the source or
            // target itself, the caller's spelling is used instead; a path deeper in the tree is
            // reported as it stands. done compares errfile by pointer, so these replacements also
            // choose the form of the message.
            errfile = Kel_DStringValue(&errorBuffer);
            if (strcmp(errfile, sourceName) == 0) {
                errfile = source;
            } else if (strcmp(errfile, targetName) == 0) {
                errfile = target;
            }
        }
    } else {
        rc = KelpCopyFile(sourceName, targetName);
        if (rc != 0) {
            errfile = target;
        }
    }
    // A failed copy leaves before the removal below, so the source is still there.
    if (rc != 0) {
        goto done;
    }
    if (!copyFlag) {
        const char *unlinked = NULL;
        if (S_ISDIR(sourceStat.st_mode)) {
            // The 1 stands where file delete passes its force flag, since a copied directory
            // usually has contents to remove along with it.
            if (KelpRemoveDirectory(sourceName, 1, &errorBuffer) != 0) {
                unlinked = Kel_DStringValue(&errorBuffer);
                if (strcmp(unlinked, sourceName) == 0) {
                    unlinked = source;
                }
            }
        } else if (KelpDeleteFile(sourceName) != 0) {
            unlinked = source;
        }
        // By now the copy is complete and stays in place; the call still fails, because the source
        // remains as well.
        if (unlinked != NULL) {
            Kel_AppendResult(interp, "can't unlink \"", unlinked, "\": ", Kel_PosixError(interp),
                             (char *)NULL);
            goto done;
        }
    }
    code = KEL_OK;

done:
    // The message grows with the distance of the failure from the source. For a copied to b it
    // reads: error copying "a": reason, for the source; error copying "a" to "b": reason, for the
    // target; and error copying "a" to "b": "b/x": reason, for a path inside.
    if (errfile != NULL) {
        Kel_AppendResult(interp, copyFlag ? "error copying \"" : "error renaming \"", source,
                         (char *)NULL);
        if (errfile != source) {
            Kel_AppendResult(interp, "\" to \"", target, (char *)NULL);
            if (errfile != target) {
                Kel_AppendResult(interp, "\": \"", errfile, (char *)NULL);
            }
        }
        Kel_AppendResult(interp, "\": ", Kel_PosixError(interp), (char *)NULL);
        code = KEL_ERROR;
    }
    // Freed only after the message is built, as errfile may point into this buffer.
    Kel_DStringFree(&errorBuffer);
    Kel_DStringFree(&sourcePath);
    Kel_DStringFree(&targetPath);
    return code;
}

int FileCopyRename(Kel_Interp *interp, int argc, char **argv, int copyFlag) {
    int force;
    // Options begin after the command and subcommand words, and the index returned counts from
    // there, hence the 2 added below. For "file copy -force a b", argc is 5, the index 1 becomes
    // 3, and the 2 words left are one source and the target.
    int i = FileForceOption(interp, argc - 2, argv + 2, &force);
    if (i < 0) {
        return KEL_ERROR;
    }
    i += 2;
    if (argc - i < 2) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " ", argv[1],
                         " ?options? source ?source ...? target\"", (char *)NULL);
        return KEL_ERROR;
    }

    /* A target that is not an existing directory takes exactly one source. */
    const char *target = argv[argc - 1];
    Kel_DString targetBuffer;
    if (Kel_TranslateFileName(interp, target, &targetBuffer) == NULL) {
        Kel_DStringFree(&targetBuffer);
        return KEL_ERROR;
    }
    struct stat statBuf;
    // A failed stat simply counts as not a directory, so a single source may be given a new name.
    int isDir = KelStat(Kel_DStringValue(&targetBuffer), &statBuf) == 0 && S_ISDIR(statBuf.st_mode);
    Kel_DStringFree(&targetBuffer);
    if (!isDir) {
        if (argc - i > 2) {
            // No system call failed here, so errno is set by hand. The text from Kel_PosixError is
            // not used, as the message has its own wording.
            errno = ENOTDIR;
            Kel_PosixError(interp);
            Kel_AppendResult(interp, "error ", copyFlag ? "copying" : "renaming", ": target \"",
                             target, "\" is not a directory", (char *)NULL);
            return KEL_ERROR;
        }
        return CopyRenameOneFile(interp, argv[i], target, copyFlag, force);
    }

    /* Into a directory: each source keeps its last component. */
    int result = KEL_OK;
    // Sources are handled in order and the first failure ends the loop; those already moved or
    // copied stay so.
    for (; i < argc - 1; i++) {
        Kel_DString sourceBuffer;
        char *tail = FileBasename(interp, argv[i], &sourceBuffer);
        if (tail == NULL) {
            Kel_DStringFree(&sourceBuffer);
            result = KEL_ERROR;
            break;
        }
        // A source x/y.c going into d becomes d/y.c. target is passed untranslated, since
        // CopyRenameOneFile translates the joined name itself and quotes it in messages.
        char *jargv[2] = {(char *)target, tail};
        Kel_DString newName;
        Kel_DStringInit(&newName);
        Kel_JoinPath(2, jargv, &newName);
        result = CopyRenameOneFile(interp, argv[i], Kel_DStringValue(&newName), copyFlag, force);
        Kel_DStringFree(&newName);
        // tail points into this buffer, so it has to last until the names are joined.
        Kel_DStringFree(&sourceBuffer);
        if (result != KEL_OK) {
            break;
        }
    }
    return result;
}

} // namespace

int KelFileRenameCmd(Kel_Interp *interp, int argc, char **argv) {
    return FileCopyRename(interp, argc, argv, 0);
}

int KelFileCopyCmd(Kel_Interp *interp, int argc, char **argv) {
    return FileCopyRename(interp, argc, argv, 1);
}

int KelFileMakeDirsCmd(Kel_Interp *interp, int argc, char **argv) {
    int result = KEL_OK;
    // The first two words are the command and subcommand. With no names after them the loop does
    // not run and the result is KEL_OK.
    for (int i = 2; i < argc && result == KEL_OK; i++) {
        Kel_DString nameBuffer;
        char *name = Kel_TranslateFileName(interp, argv[i], &nameBuffer);
        if (name == NULL) {
            Kel_DStringFree(&nameBuffer);
            return KEL_ERROR;
        }
        int pargc;
        char **pargv;
        Kel_SplitPath(name, &pargc, &pargv);
        // A name without components gives the loop below nothing to do, so it is turned into an
        // error here.
        if (pargc == 0) {
            errno = ENOENT;
            Kel_AppendResult(interp, "can't create directory \"", argv[i], "\": ",
                             Kel_PosixError(interp), (char *)NULL);
            result = KEL_ERROR;
        }
        /* Each leading part in turn, made when it does not exist. */
        for (int j = 0; j < pargc && result == KEL_OK; j++) {
            Kel_DString targetBuffer;
            Kel_DStringInit(&targetBuffer);
            // Joins the first j + 1 parts: a/b/c gives a, then a/b, then a/b/c, so each parent
            // exists before its child is made.
            const char *target = Kel_JoinPath(j + 1, pargv, &targetBuffer);
            struct stat statBuf;
            bool failed = false;
            // A directory that already exists is accepted, so repeating the command succeeds. For
            // anything else of that name errno is set by hand, because the stat itself succeeded.
            if (KelStat(target, &statBuf) == 0) {
                if (!S_ISDIR(statBuf.st_mode)) {
                    errno = EEXIST;
                    failed = true;
                }
            } else if (errno != ENOENT || KelpCreateDirectory(target) != 0) {
                failed = true;
            }
            if (failed) {
                Kel_AppendResult(interp, "can't create directory \"", target, "\": ",
                                 Kel_PosixError(interp), (char *)NULL);
                result = KEL_ERROR;
            }
            Kel_DStringFree(&targetBuffer);
        }
        // Failures in the loop set result and do not return, so the parts and the name are freed
        // on that path too.
        Kel_Free((char *)pargv);
        Kel_DStringFree(&nameBuffer);
    }
    return result;
}

int KelFileDeleteCmd(Kel_Interp *interp, int argc, char **argv) {
    int force;
    int i = FileForceOption(interp, argc - 2, argv + 2, &force);
    if (i < 0) {
        return KEL_ERROR;
    }
    i += 2;
    if (argc - i < 1) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " ", argv[1],
                         " ?options? file ?file ...?\"", (char *)NULL);
        return KEL_ERROR;
    }
    int result = KEL_OK;
    // Stops at the first failure, leaving the names after it untouched and those before it
    // deleted.
    for (; i < argc && result == KEL_OK; i++) {
        Kel_DString nameBuffer, errorBuffer;
        char *name = Kel_TranslateFileName(interp, argv[i], &nameBuffer);
        if (name == NULL) {
            Kel_DStringFree(&nameBuffer);
            return KEL_ERROR;
        }
        // Initialised before the kinds are told apart, so the free at the end of the loop body
        // holds for each branch.
        Kel_DStringInit(&errorBuffer);
        const char *errfile = NULL;
        struct stat statBuf;
        if (KelpStat(name, &statBuf) != 0) {
            if (errno != ENOENT) {
                errfile = argv[i]; /* a missing name is skipped */
            }
        } else if (S_ISDIR(statBuf.st_mode)) {
            // force is handed on to the directory removal only; a plain file is deleted the same
            // way with or without it.
            if (KelpRemoveDirectory(name, force, &errorBuffer) != 0) {
                // A directory refused for its contents gets its own wording. errfile stays NULL,
                // so the general message below is not added as well.
                if (!force && errno == EEXIST) {
                    Kel_AppendResult(interp, "error deleting \"", argv[i],
                                     "\": directory not empty", (char *)NULL);
                    Kel_PosixError(interp);
                    result = KEL_ERROR;
                } else {
                    // The failure may lie deeper in the tree, so the path reported is the one from
                    // the buffer, put back to the caller's spelling when it is the named directory
                    // itself.
                    errfile = Kel_DStringValue(&errorBuffer);
                    if (strcmp(errfile, name) == 0) {
                        errfile = argv[i];
                    }
                }
            }
        } else if (KelpDeleteFile(name) != 0) {
            errfile = argv[i];
        }
        if (errfile != NULL) {
            Kel_AppendResult(interp, "error deleting \"", errfile, "\": ",
                             Kel_PosixError(interp), (char *)NULL);
            result = KEL_ERROR;
        }
        Kel_DStringFree(&errorBuffer);
        Kel_DStringFree(&nameBuffer);
    }
    return result;
}

int KelFileAttrsCmd(Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 3) {
        Kel_WrongNumArgs(interp, 2, objv, "name ?option? ?value? ?option value ...?");
        return KEL_ERROR;
    }
    Kel_DString nameBuffer;
    const char *fileName = Kel_TranslateFileName(interp, Kel_GetString(objv[2]), &nameBuffer);
    if (fileName == NULL) {
        Kel_DStringFree(&nameBuffer);
        return KEL_ERROR;
    }
    // After the shift objv[0] is the first option, and the count picks the action: none lists
    // everything, one reads a single option, and more are taken as pairs to set.
    objc -= 3;
    objv += 3;
    int result = KEL_OK;
    int index;
    if (objc == 0) {
        /* Every option with its value, in table order. */
        Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
        // With this reference the release below frees a partly built list after a failure, while a
        // completed list lives on as the interpreter's result.
        Kel_IncrRefCount(listPtr);
        for (index = 0; kelpFileAttrStrings[index] != NULL; index++) {
            Kel_Obj *valuePtr;
            if (kelpFileAttrProcs[index].getProc(interp, index, fileName, &valuePtr) != KEL_OK) {
                result = KEL_ERROR;
                break;
            }
            Kel_ListObjAppendElement(interp, listPtr,
                                     Kel_NewStringObj(kelpFileAttrStrings[index], -1));
            Kel_ListObjAppendElement(interp, listPtr, valuePtr);
        }
        if (result == KEL_OK) {
            Kel_SetObjResult(interp, listPtr);
        }
        Kel_DecrRefCount(listPtr);
    } else if (objc == 1) {
        Kel_Obj *valuePtr;
        // The lookup has to come first, as it supplies the index for getProc; when it fails, the
        // || stops before that index is used.
        if (Kel_GetIndexFromObj(interp, objv[0], kelpFileAttrStrings, "option", 0, &index) !=
                KEL_OK ||
            kelpFileAttrProcs[index].getProc(interp, index, fileName, &valuePtr) != KEL_OK) {
            result = KEL_ERROR;
        } else {
            Kel_SetObjResult(interp, valuePtr);
        }
    } else {
        // Each pair is applied as soon as it is read, so settings made before a failing pair
        // remain.
        for (int i = 0; i < objc; i += 2) {
            if (Kel_GetIndexFromObj(interp, objv[i], kelpFileAttrStrings, "option", 0, &index) !=
                KEL_OK) {
                result = KEL_ERROR;
                break;
            }
            // Tested after the lookup, so an unknown last word is reported as a bad option and not
            // as a missing value. With three words, the pair at 0 is set first, then i is 2 and 2
            // + 1 equals objc.
            if (i + 1 == objc) {
                Kel_AppendResult(interp, "value for \"", Kel_GetString(objv[i]), "\" missing",
                                 (char *)NULL);
                result = KEL_ERROR;
                break;
            }
            if (kelpFileAttrProcs[index].setProc(interp, index, fileName, objv[i + 1]) != KEL_OK) {
                result = KEL_ERROR;
                break;
            }
        }
    }
    // Errors in the branches above break or set result instead of returning, so they all reach
    // this free.
    Kel_DStringFree(&nameBuffer);
    return result;
}
