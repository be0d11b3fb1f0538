// Program search of the host: DosSearchPath over OS/2 and Linux search paths, and
// DosQueryAppType, for which Linux binaries and "#!" scripts are window-compatible programs.
#include "dosFileSys.h"
#include "os2prog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The length is tested first, as name[1] is read next. Just ASCII letters count as drives.
bool HasDrive(const std::string &name) {
    return name.size() >= 2 && name[1] == ':' &&
           ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Drops empty pieces, so "a;;b;" gives a and b. The callers depend on this: they read the first or
// last character of a piece without checking for an empty one.
std::vector<std::string> Split(const std::string &text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop. For "a;b" start goes 0, 2, 4
    // against a size of 3.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start) {
            parts.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

/* The directories of a search path: ";" separates OS/2 directories; a Linux path uses ":"
 * and names directories below the root of drive C:. */
std::vector<std::string> SearchDirectories(const std::string &value) {
    // A single OS/2 directory such as C:\OS2 has no semicolon, so the drive test is needed to keep
    // it from being cut at its colon.
    if (value.find(';') != std::string::npos || (HasDrive(value) && value.size() > 2 && IsSeparator(value[2]))) {
        return Split(value, ';');
    }
    std::vector<std::string> dirs;
    for (const std::string &dir : Split(value, ':')) {
        // "/usr/bin:/bin" becomes C:/usr/bin and C:/bin, which pins them to drive C: whatever the
        // default drive is. Relative directories stay relative.
        dirs.push_back(dir[0] == '/' ? "C:" + dir : dir);
    }
    return dirs;
}

/* The full OS/2 name of a resolved entry. */
std::string FullName(const host::ResolvedPath &path) {
    std::string name(1, static_cast<char>('A' + path.drive - 1));
    name += ":";
    for (const std::string &component : path.components) {
        name += "\\" + component;
    }
    // The root has no components and gets its backslash here, giving "C:\" instead of a bare "C:".
    if (path.components.empty()) {
        name += "\\";
    }
    return name;
}

/* Stores the full name of candidate when it exists. */
bool Found(const std::string &candidate, std::string &fullName) {
    host::ResolvedPath path;
    // A candidate that cannot be resolved counts as not found, so one bad directory in the path
    // does not end the search.
    if (host::ResolvePath(candidate.c_str(), path) != NO_ERROR || !path.exists) {
        return false;
    }
    fullName = FullName(path);
    return true;
}

} // namespace

extern "C" {

// Collects the candidates in search order, then takes the first that exists. Existence is the
// whole test; a directory of that name would match too.
APIRET DosSearchPath(ULONG flag, PCSZ pszPathOrName, PCSZ pszFilename, PBYTE pBuf, ULONG cbBuf) {
    if (pszFilename == nullptr || pBuf == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    std::string fileName = pszFilename;
    std::vector<std::string> candidates;
    // A name with a drive or a leading separator already says where it is, so neither the current
    // directory nor the path is consulted.
    if (HasDrive(fileName) || (!fileName.empty() && IsSeparator(fileName[0]))) {
        candidates.push_back(fileName);
    } else {
        if (flag & SEARCH_CUR_DIRECTORY) {
            candidates.push_back(fileName);
        }
        std::string value;
        if (flag & SEARCH_ENVIRONMENT) {
            // With the environment flag the argument names a variable that holds the path. An
            // unset variable acts as an empty path.
            const char *env = pszPathOrName != nullptr ? getenv(pszPathOrName) : nullptr;
            value = env != nullptr ? env : "";
        } else if (pszPathOrName != nullptr) {
            value = pszPathOrName;
        }
        for (const std::string &dir : SearchDirectories(value)) {
            // A directory that ends in a separator, such as "C:\", gets no second one. The back()
            // call relies on Split having dropped empty pieces.
            candidates.push_back(IsSeparator(dir.back()) ? dir + fileName : dir + "\\" + fileName);
        }
    }
    for (const std::string &candidate : candidates) {
        std::string fullName;
        if (Found(candidate, fullName)) {
            // The first match settles the result: a buffer too small for it is an error, even if a
            // later match would fit.
            if (fullName.size() + 1 > cbBuf) {
                return ERROR_BUFFER_OVERFLOW;
            }
            memcpy(pBuf, fullName.c_str(), fullName.size() + 1);
            return NO_ERROR;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

// Decides from the file's type, its execute permission and its first bytes; the extension plays no
// part.
APIRET DosQueryAppType(PCSZ pszName, PULONG pFlags) {
    if (pszName == nullptr || pFlags == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    host::ResolvedPath path;
    APIRET rc = host::ResolvePath(pszName, path);
    if (rc != NO_ERROR) {
        return rc;
    }
    if (!path.exists) {
        return ERROR_FILE_NOT_FOUND;
    }
    struct stat st;
    // The regular-file test is needed because directories can also pass the X_OK check, where the
    // bit means search permission.
    if (stat(path.linuxPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        access(path.linuxPath.c_str(), X_OK) != 0) {
        return ERROR_BAD_EXE_FORMAT;
    }
    int fd = open(path.linuxPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        /* Executable but not readable: only the system can tell what it is. */
        *pFlags = FAPPTYP_WINDOWCOMPAT;
        return NO_ERROR;
    }
    // A failed or short read is judged by its count: two bytes are enough for "#!", while the ELF
    // mark needs all four.
    char magic[4] = {0, 0, 0, 0};
    ssize_t got = read(fd, magic, sizeof(magic));
    close(fd);
    bool binary = got == 4 && memcmp(magic, "\177ELF", 4) == 0;
    bool script = got >= 2 && magic[0] == '#' && magic[1] == '!';
    if (!binary && !script) {
        return ERROR_BAD_EXE_FORMAT;
    }
    *pFlags = FAPPTYP_WINDOWCOMPAT;
    return NO_ERROR;
}

} // extern "C"
