// Module names: the program's module is the running executable, a loaded library its file, each
// named in OS/2 form on the drive whose Linux directory holds it.
#include "os2module.h"

#include "dosFileSys.h"
#include "dosModules.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace host {

// Tries all 26 drives and takes the one with the longest root that contains the path, so a drive
// set on a subdirectory wins over the drive above it. Fails when no drive contains the path.
bool OS2NameOfLinuxPath(const std::string &linuxPath, std::string &name) {
    int bestDrive = 0;
    size_t bestLength = 0;
    for (int drive = 1; drive <= 26; drive++) {
        std::string root = host::DriveRoot(drive);
        if (root.empty()) {
            continue;
        }
        if (root.size() > 1 && root.back() == '/') {
            root.pop_back();
        }
        // The character after the root must be a slash, or /srv/c would also claim /srv/cd/x. The
        // root directory itself does not count as inside.
        bool inside = root == "/" || (linuxPath.compare(0, root.size(), root) == 0 &&
                                       linuxPath.size() > root.size() && linuxPath[root.size()] == '/');
        if (inside && (bestDrive == 0 || root.size() > bestLength)) {
            bestDrive = drive;
            // For the root "/" nothing is cut off, because its slash is also the first separator
            // of the path. With /srv/c as drive 3, /srv/c/app/a.exe becomes C:\app\a.exe.
            bestLength = root == "/" ? 0 : root.size();
        }
    }
    if (bestDrive == 0) {
        return false;
    }
    name.assign(1, static_cast<char>('A' + bestDrive - 1));
    name += ':';
    for (size_t i = bestLength; i < linuxPath.size(); i++) {
        name += linuxPath[i] == '/' ? '\\' : linuxPath[i];
    }
    return true;
}

} // namespace host

namespace {

/* The executable's OS/2 name. */
bool ProgramName(std::string &name) {
    char buffer[PATH_MAX + 1];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) {
        return false;
    }
    return host::OS2NameOfLinuxPath(std::string(buffer, (size_t)length), name);
}

} // namespace

extern "C" {

APIRET DosQueryModuleName(HMODULE hmod, ULONG cbName, PCH pch) {
    std::string name;
    if (hmod == HOST_PROGRAM_MODULE) {
        if (!ProgramName(name)) {
            return ERROR_INVALID_HANDLE;
        }
    } else {
        std::string linuxPath;
        if (!host::ModuleLinuxPath(hmod, linuxPath) || !host::OS2NameOfLinuxPath(linuxPath, name)) {
            return ERROR_INVALID_HANDLE;
        }
    }
    // The terminating zero needs room too: a name of 12 characters needs cbName 13. A name that
    // does not fit is refused, not cut short.
    if (pch == nullptr || name.size() + 1 > cbName) {
        return ERROR_BAD_LENGTH;
    }
    memcpy(pch, name.c_str(), name.size() + 1);
    return NO_ERROR;
}

} // extern "C"
