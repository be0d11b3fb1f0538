/* File names and paths under the OS/2 rules: classifying, splitting and joining paths with drive
 * letters, both separators and network names, "~" expansion, and extensions. */
#include "kelInt.h"

#include <cstring>

// Works on path text, turning to the environment or KelpGetUserHome only to expand "~". FindRoot
// decides what kind of root a path starts with and where the remainder begins, and classifying,
// splitting and joining build on that answer. Kel_TranslateFileName combines them: it splits a "~"
// name, swaps the first component for the home directory and joins the parts with "/". Results go
// into a caller's Kel_DString, to be freed even after a failure, or, from Kel_SplitPath, into one
// block for Kel_Free.
int kelPlatform = KEL_PLATFORM_OS2;

namespace {

enum RootKind {
    ROOT_NONE,          /* relative */
    ROOT_SINGLE_SEP,    /* "/x": volume-relative, root "/" */
    ROOT_NETWORK,       /* "//host/share": absolute */
    ROOT_DOUBLE_SEP,    /* "//" without host and share: volume-relative, root "/" */
    ROOT_DRIVE_ABS,     /* "c:/": absolute */
    ROOT_DRIVE_RELATIVE /* "c:x": volume-relative */
};

// Holds pointers into the path given to FindRoot and owns nothing, so it is usable only while that
// path lives. Host and share are not NUL-ended, hence the lengths: for "//h/s/a", start is at "h",
// share at "s" and rest at "a".
struct Root {
    RootKind kind = ROOT_NONE;
    const char *start = nullptr; /* the root's text as it is spelled in results, see Append */
    int hostLength = 0;
    const char *share = nullptr;
    int shareLength = 0;
    const char *rest = nullptr; /* where the components after the root begin */
};

// A NUL is not a separator, so loops that skip separators stop at the end of the string.
inline bool IsSep(char c) { return c == '/' || c == '\\'; }

Root FindRoot(const char *path) {
    Root root;
    root.start = path;
    root.rest = path;
    if (IsSep(path[0])) {
        if (!IsSep(path[1])) {
            root.kind = ROOT_SINGLE_SEP;
            root.rest = path + 1;
            return root;
        }
        const char *p = path;
        // Further separators are skipped too, so "///h/s" finds the same host as "//h/s".
        while (IsSep(*p)) {
            p++;
        }
        const char *host = p;
        while (*p != '\0' && !IsSep(*p)) {
            p++;
        }
        // A host counts only when a separator follows; "//host" alone drops through to
        // ROOT_DOUBLE_SEP, as does "//host/" with its empty share.
        if (p > host && *p != '\0') {
            int hostLength = (int)(p - host);
            while (IsSep(*p)) {
                p++;
            }
            const char *share = p;
            while (*p != '\0' && !IsSep(*p)) {
                p++;
            }
            if (p > share) {
                root.kind = ROOT_NETWORK;
                // Moved from the slashes to the host name, because AppendRoot writes the slashes
                // itself.
                root.start = host;
                root.hostLength = hostLength;
                root.share = share;
                root.shareLength = (int)(p - share);
                while (IsSep(*p)) {
                    p++;
                }
                root.rest = p;
                return root;
            }
        }
        root.kind = ROOT_DOUBLE_SEP;
        // Steps over two separators only, so "//host" splits into "/" and "host".
        root.rest = path + 2;
        return root;
    }
    // Testing path[0] first keeps path[1] within the string; after a colon, path[2] is at worst
    // the closing NUL.
    if (path[0] != '\0' && path[1] == ':') {
        if (IsSep(path[2])) {
            const char *p = path + 2;
            while (IsSep(*p)) {
                p++;
            }
            root.kind = ROOT_DRIVE_ABS;
            root.rest = p;
        } else {
            root.kind = ROOT_DRIVE_RELATIVE;
            root.rest = path + 2;
        }
        return root;
    }
    return root;
}

/* Appends the root in the spelling of results: "/", "//HOST/SHARE", "c:/" or "c:". */
void AppendRoot(const Root &root, Kel_DString *dsPtr) {
    switch (root.kind) {
    case ROOT_SINGLE_SEP:
    case ROOT_DOUBLE_SEP:
        Kel_DStringAppend(dsPtr, "/", 1);
        break;
    case ROOT_NETWORK:
        Kel_DStringAppend(dsPtr, "//", 2);
        Kel_DStringAppend(dsPtr, root.start, root.hostLength);
        Kel_DStringAppend(dsPtr, "/", 1);
        Kel_DStringAppend(dsPtr, root.share, root.shareLength);
        break;
    case ROOT_DRIVE_ABS:
        // The two characters are the drive and its colon. The separator is written anew, so "c:\x"
        // and "c:/x" both get the root "c:/".
        Kel_DStringAppend(dsPtr, root.start, 2);
        Kel_DStringAppend(dsPtr, "/", 1);
        break;
    case ROOT_DRIVE_RELATIVE:
        Kel_DStringAppend(dsPtr, root.start, 2);
        break;
    case ROOT_NONE:
        break;
    }
}

Kel_PathType TypeOfRoot(RootKind kind) {
    switch (kind) {
    case ROOT_NETWORK:
    case ROOT_DRIVE_ABS:
        return KEL_PATH_ABSOLUTE;
    case ROOT_SINGLE_SEP:
    case ROOT_DOUBLE_SEP:
    case ROOT_DRIVE_RELATIVE:
        return KEL_PATH_VOLUME_RELATIVE;
    case ROOT_NONE:
        break;
    }
    return KEL_PATH_RELATIVE;
}

} // namespace

Kel_PathType Kel_GetPathType(const char *path) {
    // Tested ahead of FindRoot, which knows nothing of "~" and would call "~/x" relative.
    if (path[0] == '~') {
        return KEL_PATH_ABSOLUTE;
    }
    return TypeOfRoot(FindRoot(path).kind);
}

// "c:/a//b" gives "c:/", "a" and "b" with a count of 3. An empty path gives a count of 0 and an
// array holding just the null pointer.
void Kel_SplitPath(const char *path, int *argcPtr, char ***argvPtr) {
    /* The components are collected in a dynamic string, each ended by a NUL. */
    Kel_DString buffer;
    Kel_DStringInit(&buffer);
    int count = 0;
    Root root = FindRoot(path);
    if (root.kind != ROOT_NONE) {
        AppendRoot(root, &buffer);
        // Growing the length by one takes the NUL after the text into the buffer, which is what
        // separates the components.
        Kel_DStringSetLength(&buffer, Kel_DStringLength(&buffer) + 1);
        count++;
    }
    const char *p = root.rest;
    for (;;) {
        while (IsSep(*p)) {
            p++;
        }
        if (*p == '\0') {
            break;
        }
        const char *start = p;
        while (*p != '\0' && !IsSep(*p)) {
            p++;
        }
        // A later component starting with "~" is marked with "./" so that it is not taken for a
        // home directory when used alone: "a/~b" gives "a" and "./~b". Kel_JoinPath removes the
        // mark again.
        if (*start == '~' && start != path) {
            Kel_DStringAppend(&buffer, "./", 2);
        }
        Kel_DStringAppend(&buffer, start, (int)(p - start));
        Kel_DStringSetLength(&buffer, Kel_DStringLength(&buffer) + 1);
        count++;
    }

    /* One block: the pointer array ended by a null pointer, then the texts. */
    size_t arraySize = sizeof(char *) * (size_t)(count + 1);
    // Counts the NULs as well: "a/b" has 4 bytes of text here, two letters and two NULs.
    size_t textSize = (size_t)Kel_DStringLength(&buffer);
    char **argv = (char **)Kel_Alloc((unsigned int)(arraySize + textSize + 1));
    char *text = (char *)argv + arraySize;
    memcpy(text, Kel_DStringValue(&buffer), textSize);
    text[textSize] = '\0';
    for (int i = 0; i < count; i++) {
        argv[i] = text;
        text += strlen(text) + 1;
    }
    argv[count] = NULL;
    Kel_DStringFree(&buffer);
    *argcPtr = count;
    *argvPtr = argv;
}

// resultPtr must be initialized. Text already in it is kept, and only what lies beyond start is
// rebuilt. A name with a root of its own discards the names before it, so "a" and "/b" give "/b".
// The returned pointer belongs to resultPtr.
char *Kel_JoinPath(int argc, char **argv, Kel_DString *resultPtr) {
    int start = Kel_DStringLength(resultPtr);
    for (int i = 0; i < argc; i++) {
        const char *p = argv[i];
        Root root = FindRoot(p);
        // Unlike the other roots this one keeps what is already joined, so "a" and "//b" give
        // "a/b".
        if (root.kind == ROOT_DOUBLE_SEP) {
            Kel_DStringAppend(resultPtr, "/", 1);
            p = root.rest;
        } else if (root.kind != ROOT_NONE) {
            Kel_DStringSetLength(resultPtr, start);
            AppendRoot(root, resultPtr);
            p = root.rest;
        } else if (Kel_DStringLength(resultPtr) > start && p[0] == '.' && IsSep(p[1]) &&
                   p[2] == '~') {
            // Drops the "./" put in by Kel_SplitPath, but only behind another name: "a" and "./~b"
            // give "a/~b", while a leading "./~b" keeps its mark.
            p += 2;
        } else if (p[0] == '~') {
            Kel_DStringSetLength(resultPtr, start);
        }

        // A bare root or an empty name has nothing more to add, so no separator may be written for
        // it.
        if (*p == '\0') {
            continue;
        }
        int length = Kel_DStringLength(resultPtr);
        if (length > start) {
            char last = Kel_DStringValue(resultPtr)[length - 1];
            // No "/" is added after a root such as "c:/", nor after "c:", where it would turn the
            // volume-relative "c:x" into the absolute "c:/x".
            if (last != '/' && last != ':') {
                Kel_DStringAppend(resultPtr, "/", 1);
            }
        }
        /* Copy the rest, each run of separators becoming one "/", none at the end. */
        while (*p != '\0') {
            if (IsSep(*p)) {
                while (IsSep(*p)) {
                    p++;
                }
                if (*p != '\0') {
                    Kel_DStringAppend(resultPtr, "/", 1);
                }
                continue;
            }
            const char *run = p;
            while (*p != '\0' && !IsSep(*p)) {
                p++;
            }
            Kel_DStringAppend(resultPtr, run, (int)(p - run));
        }
    }
    return Kel_DStringValue(resultPtr);
}

// user is the text after the "~", and an empty one means HOME. The result string is initialized
// before anything can fail, so the caller frees it in either case.
char *KelDoTildeSubst(Kel_Interp *interp, const char *user, Kel_DString *resultPtr) {
    Kel_DStringInit(resultPtr);
    if (*user == '\0') {
        Kel_DString home;
        char *dir = KelGetEnv("HOME", &home);
        if (dir == NULL) {
            if (interp != NULL) {
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, "couldn't find HOME environment ",
                                 "variable to expand path", (char *)NULL);
            }
            return NULL;
        }
        // Joining a single name normalizes its separators: a HOME of "c:\home\me" becomes
        // "c:/home/me".
        Kel_JoinPath(1, &dir, resultPtr);
        Kel_DStringFree(&home);
    } else if (KelpGetUserHome(user, resultPtr) == NULL) {
        if (interp != NULL) {
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "user \"", user, "\" doesn't exist", (char *)NULL);
        }
        return NULL;
    }
    return Kel_DStringValue(resultPtr);
}

// Initializes bufferPtr itself, so a string still holding text must not be passed in. The returned
// pointer is valid until the caller frees that string.
char *Kel_TranslateFileName(Kel_Interp *interp, const char *name, Kel_DString *bufferPtr) {
    Kel_DStringInit(bufferPtr);
    if (name[0] != '~') {
        char *only = (char *)name;
        return Kel_JoinPath(1, &only, bufferPtr);
    }
    int argc;
    char **argv;
    Kel_SplitPath(name, &argc, &argv);
    Kel_DString expansion;
    // Skips the "~", so "~user/x" looks up "user" and a plain "~" passes an empty string.
    if (KelDoTildeSubst(interp, argv[0] + 1, &expansion) == NULL) {
        Kel_DStringFree(&expansion);
        Kel_Free((char *)argv);
        return NULL;
    }
    // Borrowed from expansion, which must therefore outlive the join below. The replaced text is
    // part of the argv block and is freed with it.
    argv[0] = Kel_DStringValue(&expansion);
    Kel_JoinPath(argc, argv, bufferPtr);
    Kel_DStringFree(&expansion);
    Kel_Free((char *)argv);
    return Kel_DStringValue(bufferPtr);
}

char *KelGetExtension(const char *name) {
    const char *dot = strrchr(name, '.');
    // Rejects a dot that belongs to a directory: in "a.b/c" the last dot starts ".b/c", which
    // contains a separator, so there is no extension.
    if (dot == NULL || strpbrk(dot, "/\\:") != NULL) {
        return NULL;
    }
    return (char *)dot;
}
