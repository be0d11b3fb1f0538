// Module names: the program's module is the running executable, named in OS/2 form on the
// drive whose Linux directory holds it.
#include "os2module.h"

#include "dosFileSys.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

/* The executable's OS/2 name: the drive with the longest Linux directory that contains it,
 * then the rest of the path with backslashes. */
bool ProgramName(std::string &name) {
    char buffer[PATH_MAX + 1];
    ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (length <= 0) {
        return false;
    }
    std::string linuxPath(buffer, (size_t)length);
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
        bool inside = root == "/" || (linuxPath.compare(0, root.size(), root) == 0 &&
                                       linuxPath.size() > root.size() && linuxPath[root.size()] == '/');
        if (inside && (bestDrive == 0 || root.size() > bestLength)) {
            bestDrive = drive;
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

} // namespace

extern "C" {

APIRET DosQueryModuleName(HMODULE hmod, ULONG cbName, PCH pch) {
    std::string name;
    if (hmod != HOST_PROGRAM_MODULE || !ProgramName(name)) {
        return ERROR_INVALID_HANDLE;
    }
    if (pch == nullptr || name.size() + 1 > cbName) {
        return ERROR_BAD_LENGTH;
    }
    memcpy(pch, name.c_str(), name.size() + 1);
    return NO_ERROR;
}

} // extern "C"
