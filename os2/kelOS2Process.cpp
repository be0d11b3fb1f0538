// Child processes: finding the kind of program a pipeline word names, starting it with its
// standard handles, waiting for children, and process ids as numbers.
#include "kelOS2Int.h"

#include <emxprocess.h>
#include <os2prog.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kNotFound = 0;
constexpr int kDosProgram = 1;
constexpr int kWindowsProgram = 2;
constexpr int kWindowCompatible = 4;
constexpr int kFullScreen = 5;
constexpr int kPMProgram = 6;
constexpr int kCommandFile = 7;

/* The kind of program that name (in the system encoding) stands for, with the full name
 * found in fullName; kNotFound with a message in the interpreter. */
int ApplicationType(Kel_Interp *interp, const char *utfName, const char *name, std::string &fullName) {
    static const char *const suffixes[] = {"", ".cmd", ".exe", ".bat", ".com"};
    std::string base(name, strnlen(name, 255));
    int kind = kNotFound;
    for (const char *suffix : suffixes) {
        std::string candidate = base + suffix;
        char found[CCHMAXPATH];
        /* A name with a directory part is used as given; a bare name is looked for along
         * PATH only, never in the current directory, so a file dropped there cannot stand
         * in for a program. */
        if ((candidate.size() > 1 && candidate[1] == ':') || candidate.find_first_of("\\/") != std::string::npos) {
            strncpy(found, candidate.c_str(), sizeof(found) - 1);
            found[sizeof(found) - 1] = '\0';
        } else if (KelOS2KeepRc(DosSearchPath(SEARCH_IGNORENETERRS | SEARCH_ENVIRONMENT,
                                              "PATH", candidate.c_str(),
                                              reinterpret_cast<PBYTE>(found), sizeof(found))) != NO_ERROR) {
            continue;
        }
        FILESTATUS3 status;
        if (KelOS2KeepRc(DosQueryPathInfo(found, FIL_STANDARD, &status, sizeof(status))) != NO_ERROR ||
            (status.attrFile & FILE_DIRECTORY)) {
            continue;
        }
        fullName = found;
        if (strcmp(suffix, ".cmd") == 0) {
            return kCommandFile;
        }
        if (strcmp(suffix, ".bat") == 0) {
            return kDosProgram;
        }
        ULONG flags;
        if (KelOS2KeepRc(DosQueryAppType(found, &flags)) != NO_ERROR) {
            continue;
        }
        if (flags & (FAPPTYP_DLL | FAPPTYP_PHYSDRV | FAPPTYP_VIRTDRV | FAPPTYP_PROTDLL)) {
            continue;
        }
        kind = kNotFound;
        if (flags & FAPPTYP_NOTWINDOWCOMPAT) {
            kind = kFullScreen;
        }
        if (flags & FAPPTYP_WINDOWCOMPAT) {
            kind = kWindowCompatible;
        }
        if ((flags & FAPPTYP_WINDOWAPI) == FAPPTYP_WINDOWAPI) {
            kind = kPMProgram;
        }
        if (flags & FAPPTYP_DOS) {
            kind = kDosProgram;
        }
        if (flags & 0x1600) {
            kind = kWindowsProgram;
        }
        break;
    }
    if (kind == kNotFound) {
        KelOS2ConvertError(kelOS2LastRc);
        Kel_AppendResult(interp, "couldn't execute \"", utfName, "\": ", Kel_PosixError(interp),
                         (char *)NULL);
    }
    return kind;
}

int HandleOf(KelFile file) { return file != nullptr ? static_cast<int>(file->handle) : -1; }

} // namespace

int KelpCreateProcess(Kel_Interp *interp, int argc, char **argv, KelFile inputFile,
                      KelFile outputFile, KelFile errorFile, Kel_Pid *pidPtr) {
    KelOS2PipeThreadInit();
    Kel_DString nativeName;
    const char *name = KelpUtfToExternalDString(argv[0], -1, &nativeName);
    std::string fullName;
    int kind = ApplicationType(interp, argv[0], name, fullName);
    Kel_DStringFree(&nativeName);
    if (kind == kNotFound) {
        return KEL_ERROR;
    }

    /* The program gets all its words as its arguments, in the system encoding; no command
     * interpreter sits between them, whatever the kind of program. A list too long for the
     * system fails the start with its error rather than losing words. */
    int count = argc;
    std::vector<Kel_DString> words(static_cast<size_t>(count));
    std::vector<char *> vector;
    for (int i = 0; i < count; i++) {
        vector.push_back(KelpUtfToExternalDString(argv[i], -1, &words[static_cast<size_t>(i)]));
    }
    vector.push_back(nullptr);

    int mode = kind == kFullScreen ? 0x1304 : kind == kPMProgram ? 0x1006 : 0x1104;
    int handles[3] = {HandleOf(inputFile), HandleOf(outputFile), HandleOf(errorFile)};
    int pid = _emx_spawnvh(mode, fullName.c_str(), vector.data(), handles);
    int result = KEL_OK;
    if (pid < 0) {
        Kel_AppendResult(interp, "couldn't execute \"", argv[0], "\": ", Kel_PosixError(interp),
                         (char *)NULL);
        result = KEL_ERROR;
    } else {
        *pidPtr = reinterpret_cast<Kel_Pid>(static_cast<intptr_t>(pid));
    }
    for (Kel_DString &word : words) {
        Kel_DStringFree(&word);
    }
    return result;
}

Kel_Pid Kel_WaitPid(Kel_Pid pid, int *statPtr, int options) {
    KelOS2PipeThreadInit();
    int result = _emx_waitpid(static_cast<int>(reinterpret_cast<intptr_t>(pid)), statPtr, options);
    return reinterpret_cast<Kel_Pid>(static_cast<intptr_t>(result));
}

unsigned long KelpGetPid(Kel_Pid pid) {
    return static_cast<unsigned long>(reinterpret_cast<intptr_t>(pid));
}
