// Mapping of OS/2 names onto Linux names: drive letters, both separators, the current
// directory of each drive, and names matched exactly first and then without regard to case.
#include "dosFileSys.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

int DriveFromLetter(char c) {
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 1;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 1;
    }
    return 0;
}

/* The entry of a directory whose name equals name without regard to case; the lowest in byte
 * order when there are several. False when there is none or the directory cannot be read. */
bool FindIgnoringCase(const std::string &dir, const std::string &name, std::string &found) {
    DIR *stream = opendir(dir.c_str());
    if (stream == nullptr) {
        return false;
    }
    bool any = false;
    while (struct dirent *entry = readdir(stream)) {
        std::string entryName = entry->d_name;
        if (entryName == "." || entryName == "..") {
            continue;
        }
        if (host::SameNameIgnoringCase(entryName, name) && (!any || entryName < found)) {
            found = entryName;
            any = true;
        }
    }
    closedir(stream);
    return any;
}

bool MatchFrom(const unsigned char *p, const unsigned char *n) {
    for (;;) {
        if (*p == '\0') {
            return *n == '\0';
        }
        if (*p == '*') {
            while (*p == '*') {
                p++;
            }
            if (*p == '\0') {
                return true;
            }
            for (;; n++) {
                if (MatchFrom(p, n)) {
                    return true;
                }
                if (*n == '\0') {
                    return false;
                }
            }
        }
        if (*n == '\0') {
            /* A trailing ".*" (or ".") also matches a name that ends here. */
            if (*p != '.') {
                return false;
            }
            for (p++; *p == '*'; p++) {
            }
            return *p == '\0';
        }
        if (*p != '?' && Lower(*p) != Lower(*n)) {
            return false;
        }
        p++;
        n++;
    }
}

} // namespace

namespace host {

bool SameNameIgnoringCase(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); i++) {
        if (Lower(static_cast<unsigned char>(a[i])) != Lower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool WildcardMatch(const char *pattern, const char *name) {
    return MatchFrom(reinterpret_cast<const unsigned char *>(pattern),
                     reinterpret_cast<const unsigned char *>(name));
}

APIRET ResolvePath(const char *os2Name, ResolvedPath &out) {
    out = ResolvedPath();
    if (os2Name == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const char *p = os2Name;
    int drive;
    if (p[0] != '\0' && p[1] == ':') {
        drive = DriveFromLetter(p[0]);
        if (drive == 0) {
            return ERROR_INVALID_DRIVE;
        }
        p += 2;
    } else {
        if (p[0] == '\0') {
            return ERROR_FILE_NOT_FOUND;
        }
        if (IsSeparator(p[0]) && IsSeparator(p[1])) {
            return ERROR_BAD_NETPATH; /* no network names on this host */
        }
        drive = DefaultDrive();
    }
    std::string root = DriveRoot(drive);
    if (root.empty()) {
        return ERROR_INVALID_DRIVE;
    }
    if (drive != kDriveC) {
        struct stat st;
        if (stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return ERROR_NOT_READY;
        }
    }

    /* The components to look up: "." and ".." are taken by their text, as OS/2 does. */
    std::vector<std::string> wanted;
    if (!IsSeparator(*p)) {
        wanted = DriveCurrentDir(drive);
    }
    while (*p != '\0') {
        while (IsSeparator(*p)) {
            p++;
        }
        const char *start = p;
        while (*p != '\0' && !IsSeparator(*p)) {
            p++;
        }
        std::string component(start, p - start);
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (!wanted.empty()) {
                wanted.pop_back();
            }
            continue;
        }
        if (component.size() >= CCHMAXPATHCOMP) {
            return ERROR_FILENAME_EXCED_RANGE;
        }
        wanted.push_back(component);
    }

    out.drive = drive;
    out.exists = true;

    /* Most names are spelled as stored: try the whole name, then its directory, at once. */
    size_t known = wanted.empty() ? 0 : wanted.size() - 1; /* components that may be a directory */
    if (!wanted.empty()) {
        std::string exact = LinuxName(root, wanted);
        struct stat st;
        if (lstat(exact.c_str(), &st) == 0) {
            out.components = wanted;
            out.linuxPath = exact;
            return NO_ERROR;
        }
        if (errno == ENOENT) {
            std::vector<std::string> parent(wanted.begin(), wanted.end() - 1);
            std::string parentPath = LinuxName(root, parent);
            if (stat(parentPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                std::string found;
                if (FindIgnoringCase(parentPath, wanted.back(), found)) {
                    parent.push_back(found);
                } else {
                    parent.push_back(wanted.back());
                    out.exists = false;
                }
                out.components = parent;
                out.linuxPath = LinuxName(root, out.components);
                return NO_ERROR;
            }
            known--;
        }
    }

    /* The deepest directory that the name reaches as spelled needs no look-up of its own
     * components: each of them exists as spelled and is a directory. */
    while (known > 0) {
        std::vector<std::string> prefix(wanted.begin(), wanted.begin() + known);
        struct stat st;
        if (stat(LinuxName(root, prefix).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            out.components = prefix;
            break;
        }
        known--;
    }
    std::string dir = known > 0 ? LinuxName(root, out.components) : root;
    for (size_t i = known; i < wanted.size(); i++) {
        bool last = i + 1 == wanted.size();
        std::string name = wanted[i];
        std::vector<std::string> trial = out.components;
        trial.push_back(name);
        std::string candidate = LinuxName(root, trial);
        struct stat st;
        if (lstat(candidate.c_str(), &st) != 0) {
            int err = errno;
            std::string found;
            if (err == ENOENT && FindIgnoringCase(dir, name, found)) {
                name = found;
                trial.back() = found;
                candidate = LinuxName(root, trial);
            } else if (err == ENOENT || err == ENOTDIR) {
                if (!last || err == ENOTDIR) {
                    return ERROR_PATH_NOT_FOUND;
                }
                out.exists = false;
            } else {
                return RcFromErrno(err, ERROR_PATH_NOT_FOUND);
            }
        }
        if (!last && (stat(candidate.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
            return ERROR_PATH_NOT_FOUND;
        }
        out.components = trial;
        dir = candidate;
    }
    out.linuxPath = LinuxName(root, out.components);
    return NO_ERROR;
}

} // namespace host
