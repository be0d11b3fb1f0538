// The directories searched for the script library and its encoding files, and the name of
// the running executable as the platform records it.
#include "kelOS2Int.h"

#include <os2module.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

/* The executable's full name in UTF-8 with forward slashes, recorded on first use. */
char *executableName = nullptr;

// Each tail is joined to a base directory below; the leading ".." of the development tail makes it
// a sibling of its base.
constexpr const char *kInstallDir = "lib/kel" KEL_VERSION;
constexpr const char *kDevelopmentDir = "../kel" KEL_VERSION "/library";
constexpr const char *kLibraryDir = "library";

/* The components of a path, copied out of the block Kel_SplitPath returns. */
std::vector<std::string> Split(const char *path) {
    int argc;
    char **argv;
    Kel_SplitPath(path, &argc, &argv);
    std::vector<std::string> parts(argv, argv + argc);
    Kel_Free(reinterpret_cast<char *>(argv));
    return parts;
}

/* Joins the first count components, then the replacement, and appends it to the path list. */
void AppendJoined(Kel_Obj *pathPtr, const std::vector<std::string> &parts, size_t count,
                  const char *replacement) {
    // A count of 0 leaves the replacement alone, as a relative path; count must not exceed
    // parts.size(). The pointers borrow from parts, which has to stay unchanged until the join is
    // done.
    std::vector<char *> argv;
    for (size_t i = 0; i < count; i++) {
        argv.push_back(const_cast<char *>(parts[i].c_str()));
    }
    argv.push_back(const_cast<char *>(replacement));
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_JoinPath((int)argv.size(), argv.data(), &ds);
    Kel_ListObjAppendElement(nullptr, pathPtr, Kel_NewStringObj(Kel_DStringValue(&ds), Kel_DStringLength(&ds)));
    Kel_DStringFree(&ds);
}

// Folds ASCII letters only, whatever the locale; all other bytes must match exactly.
bool EqualIgnoringCase(const std::string &a, const char *b) {
    size_t length = strlen(b);
    if (a.size() != length) {
        return false;
    }
    for (size_t i = 0; i < length; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') {
            x = (unsigned char)(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = (unsigned char)(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

// The argument is ignored: the name comes from the process's own module handle, not from how the
// program was invoked. The result stays valid until KelpFreeExecutableName. A failed query returns
// null and records nothing, so a later call tries again.
const char *KelpFindExecutable(const char *) {
    if (executableName != nullptr) {
        return executableName;
    }
    PTIB tib;
    PPIB pib;
    DosGetInfoBlocks(&tib, &pib);
    char name[256];
    APIRET rc = DosQueryModuleName(pib->pib_hmte, sizeof(name), name);
    kelOS2LastRc = rc;
    if (rc != NO_ERROR) {
        return nullptr;
    }
    Kel_DString utf;
    Kel_ExternalToUtfDString(nullptr, name, -1, &utf);
    executableName = Kel_Alloc((unsigned int)Kel_DStringLength(&utf) + 1);
    memcpy(executableName, Kel_DStringValue(&utf), (size_t)Kel_DStringLength(&utf) + 1);
    Kel_DStringFree(&utf);
    KelOS2NoBackslash(executableName);
    return executableName;
}

void KelpFreeExecutableName(void) {
    if (executableName != nullptr) {
        Kel_Free(executableName);
        executableName = nullptr;
    }
}

// The order of the list is the search order, and init.kel is taken from the first directory where
// it works. Entries are added without checking that they exist or are already listed.
void KelpInitLibraryPath(const char *executablePath) {
    Kel_Obj *pathPtr = Kel_NewListObj(0, nullptr);

    const char *encodingDir = Kel_GetDefaultEncodingDir();
    if (encodingDir != nullptr && encodingDir[0] != '\0') {
        Kel_ListObjAppendElement(nullptr, pathPtr, Kel_NewStringObj(encodingDir, -1));
    }

    Kel_DString value;
    const char *library = KelGetEnv("KEL_LIBRARY", &value);
    if (library != nullptr) {
        if (library[0] != '\0') {
            Kel_ListObjAppendElement(nullptr, pathPtr, Kel_NewStringObj(library, -1));
            std::vector<std::string> parts = Split(library);
            // A KEL_LIBRARY set for another release also yields its sibling for this one:
            // D:/kel/old is followed by D:/kel/kel with the version. If the last component already
            // names this version, the second entry would only repeat the first.
            if (!parts.empty() && !EqualIgnoringCase(parts.back(), "kel" KEL_VERSION)) {
                AppendJoined(pathPtr, parts, parts.size() - 1, "kel" KEL_VERSION);
            }
        }
        Kel_DStringFree(&value);
    }

    /* The install directory beside the library's own directory. */
    HMODULE kelInstance = KelOS2GetKelInstance();
    char moduleName[260];
    if (kelInstance != 0 &&
        DosQueryModuleName(kelInstance, sizeof(moduleName), moduleName) == NO_ERROR) {
        char *lastSlash = strrchr(moduleName, '\\');
        if (lastSlash != nullptr) {
            *lastSlash = '\0';
            char *cut = strrchr(moduleName, '\\');
            // cut ends the directory above the library's own: C:\KEL\DLL\KEL.DLL gives C:\KEL, and
            // so C:/KEL/lib/kel with the version. C:\KEL.DLL has no second backslash, so the base
            // becomes C: itself.
            if (cut == nullptr) {
                cut = lastSlash;
            }
            size_t keep = (size_t)(cut - moduleName) + 1;
            std::string dir(moduleName, keep - 1);
            dir += '/';
            dir += kInstallDir;
            KelOS2NoBackslash(&dir[0]);
            Kel_ListObjAppendElement(nullptr, pathPtr, Kel_NewStringObj(dir.c_str(), -1));
        }
    }

    if (executablePath != nullptr) {
        /* Directories around the executable's: file name last, its directory before it. */
        std::vector<std::string> parts = Split(executablePath);
        size_t n = parts.size();
        // Each bound leaves at least one leading component. For a, b, bin, kelsh.exe, n is 4: a/b
        // and then a get the install directory, both get library in the same order, and a gets the
        // development directory; the last test needs a fifth component.
        if (n > 2) {
            AppendJoined(pathPtr, parts, n - 2, kInstallDir);
        }
        if (n > 3) {
            AppendJoined(pathPtr, parts, n - 3, kInstallDir);
        }
        if (n > 2) {
            AppendJoined(pathPtr, parts, n - 2, kLibraryDir);
        }
        if (n > 3) {
            AppendJoined(pathPtr, parts, n - 3, kLibraryDir);
            AppendJoined(pathPtr, parts, n - 3, kDevelopmentDir);
        }
        if (n > 4) {
            AppendJoined(pathPtr, parts, n - 4, kDevelopmentDir);
        }
    }
    KelSetLibraryPath(pathPtr);
}

} // extern "C"
