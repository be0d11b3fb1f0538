// Drives of the host: C: is the Linux root, further drives come from OS2_DRIVES
// ("D=/srv/data;T=/tmp"); each keeps its own current directory, and the default one's is the
// process's working directory.
#include "dosFileSys.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

// Maps drive numbers to Linux directories and keeps a current directory for each drive and the
// default drive, all in one table shared by the process. Each entry point takes the table's lock
// and calls LoadLocked before it looks at the data, so the environment is read on first use.
// Current directories are stored as components below the drive's root; LinuxName joins them to a
// Linux path, and DosQueryCurrentDir joins them with backslashes. Changing the default drive, or
// the directory of the default drive, also calls chdir.
constexpr int kDrives = 26;

// The arrays are indexed by drive number from 1 for A to 26 for Z, so slot 0 stays unused. The
// lock guards all the other fields. It is not recursive: code that holds it must not call
// DriveRoot, DefaultDrive or DriveCurrentDir.
struct DriveTable {
    std::mutex lock;
    bool loaded = false;
    std::string roots[kDrives + 1];                /* by drive number, "" = not mapped */
    std::vector<std::string> current[kDrives + 1]; /* current directory of each drive */
    int defaultDrive = host::kDriveC;
};

DriveTable &Table() {
    static DriveTable table;
    return table;
}

// Empty parts are dropped, so "/srv//data/" gives "srv" and "data", and "/" gives an empty list.
std::vector<std::string> SplitLinux(const std::string &path) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// Returns 0 for anything but a letter, which no drive uses; 'd' and 'D' both give 4.
int DriveLetterNumber(char c) {
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 1;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 1;
    }
    return 0;
}

/* Reads the drive setting and the process's working directory once. */
void LoadLocked(DriveTable &table) {
    if (table.loaded) {
        return;
    }
    table.loaded = true;
    table.roots[host::kDriveC] = "/";
    const char *setting = getenv("OS2_DRIVES");
    std::string text = setting != nullptr ? setting : "";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string entry = text.substr(start, end - start);
        start = end + 1;
        // The shortest valid entry is like "D=/": one letter, an equals sign and an absolute path.
        // Other entries are skipped without an error, and so is one for C:, whose root is fixed.
        if (entry.size() < 3 || entry[1] != '=' || entry[2] != '/') {
            continue;
        }
        int drive = DriveLetterNumber(entry[0]);
        if (drive == 0 || drive == host::kDriveC) {
            continue;
        }
        std::string root = entry.substr(2);
        // "/tmp/" becomes "/tmp", but a lone "/" is kept, since an empty root would mean that the
        // drive is not mapped.
        while (root.size() > 1 && root.back() == '/') {
            root.pop_back();
        }
        table.roots[drive] = root;
    }
    // Called with a null buffer, getcwd allocates the result, which is why it is freed here. If it
    // fails, C: starts at its root, as the other drives do.
    char *cwd = getcwd(nullptr, 0);
    if (cwd != nullptr) {
        table.current[host::kDriveC] = SplitLinux(cwd);
        free(cwd);
    }
}

// The range is tested before the index is used, so callers may pass an unchecked number from the
// API.
bool ValidDrive(const DriveTable &table, ULONG drive) {
    return drive >= 1 && drive <= kDrives && !table.roots[drive].empty();
}

} // namespace

namespace host {

std::string LinuxName(const std::string &root, const std::vector<std::string> &components) {
    std::string name = root;
    for (const std::string &component : components) {
        // Adds no second slash after the root "/": "/" with "tmp" gives "/tmp", and "/srv/data"
        // with "a" gives "/srv/data/a". With no components the root is returned as it is.
        if (name.empty() || name.back() != '/') {
            name += '/';
        }
        name += component;
    }
    return name;
}

std::string DriveRoot(int drive) {
    DriveTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    LoadLocked(table);
    if (drive < 1 || drive > kDrives) {
        return std::string();
    }
    return table.roots[drive];
}

int DefaultDrive() {
    DriveTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    LoadLocked(table);
    return table.defaultDrive;
}

std::vector<std::string> DriveCurrentDir(int drive) {
    DriveTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    LoadLocked(table);
    if (drive < 1 || drive > kDrives) {
        return {};
    }
    return table.current[drive];
}

} // namespace host

extern "C" {

APIRET DosQueryCurrentDisk(PULONG pdisknum, PULONG plogical) {
    if (pdisknum == nullptr || plogical == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    DriveTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    LoadLocked(table);
    ULONG map = 0;
    for (int drive = 1; drive <= kDrives; drive++) {
        if (!table.roots[drive].empty()) {
            // Bit 0 stands for A:, so drive D:, number 4, sets bit 3 and adds 8 to the map.
            map |= 1UL << (drive - 1);
        }
    }
    *pdisknum = static_cast<ULONG>(table.defaultDrive);
    *plogical = map;
    return NO_ERROR;
}

APIRET DosSetDefaultDisk(ULONG disknum) {
    DriveTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    LoadLocked(table);
    if (!ValidDrive(table, disknum)) {
        return ERROR_INVALID_DRIVE;
    }
    table.defaultDrive = static_cast<int>(disknum);
    /* Child processes and Linux names follow the default drive's directory when it exists. */
    std::string linuxName = host::LinuxName(table.roots[disknum], table.current[disknum]);
    if (chdir(linuxName.c_str()) != 0) {
        /* the drive keeps its current directory even when it is gone */
    }
    return NO_ERROR;
}

APIRET DosQueryCurrentDir(ULONG disknum, PBYTE pBuf, PULONG pcbBuf) {
    if (pcbBuf == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    DriveTable &table = Table();
    std::string text;
    {
        // The lock is held just while the table is read; the text is a private copy by the time it
        // goes to the caller's buffer.
        std::lock_guard<std::mutex> guard(table.lock);
        LoadLocked(table);
        if (disknum == 0) {
            disknum = static_cast<ULONG>(table.defaultDrive);
        }
        if (!ValidDrive(table, disknum)) {
            return ERROR_INVALID_DRIVE;
        }
        for (const std::string &component : table.current[disknum]) {
            if (!text.empty()) {
                text += '\\';
            }
            text += component;
        }
    }
    if (pBuf == nullptr || *pcbBuf < text.size() + 1) {
        *pcbBuf = static_cast<ULONG>(text.size() + 1);
        return ERROR_BUFFER_OVERFLOW;
    }
    memcpy(pBuf, text.c_str(), text.size() + 1);
    *pcbBuf = static_cast<ULONG>(text.size() + 1);
    return NO_ERROR;
}

APIRET DosSetCurrentDir(PCSZ pszDir) {
    if (pszDir == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    host::ResolvedPath path;
    // Resolved before the table's lock is taken, because that lock cannot be taken twice by one
    // thread.
    APIRET rc = host::ResolvePath(pszDir, path);
    if (rc != NO_ERROR) {
        // A missing last component is reported as a missing path, since the whole name is meant to
        // be a directory.
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    }
    struct stat st;
    // stat follows symbolic links, so a link to a directory is accepted.
    if (!path.exists || stat(path.linuxPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return ERROR_PATH_NOT_FOUND;
    }
    DriveTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.current[path.drive] = path.components;
    // For a drive that is not the default, the new directory is just remembered, and the process's
    // working directory stays where it is.
    if (path.drive == table.defaultDrive && chdir(path.linuxPath.c_str()) != 0) {
        return host::RcFromErrno(errno, ERROR_PATH_NOT_FOUND);
    }
    return NO_ERROR;
}

} // extern "C"
