// Directory searches: DosFindFirst takes a snapshot of the matching entries of one directory,
// sorted by name without regard to case, and hands them out through its search handle.
#include "dosFileSys.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <map>
#include <mutex>

namespace {

// A search reads its directory once: Collect lists, filters and sorts the entries, and Fill packs
// as many as fit into the caller's buffer. DosFindFirst runs both and then stores the search in a
// table shared by the process; DosFindNext runs Fill again on the stored search, so changes made
// to the directory meanwhile do not show. The table's lock guards the map and the position inside
// each stored search.
struct FoundEntry {
    std::string name;
    FILESTATUS3 status;
};

struct Search {
    std::vector<FoundEntry> entries;
    // Index of the first entry not yet handed out; Fill moves it past an entry once that is
    // copied.
    size_t next = 0;
};

struct SearchTable {
    std::mutex lock;
    std::map<HDIR, Search> searches;
    HDIR nextHandle = 2; /* 1 is HDIR_SYSTEM */
};

SearchTable &Searches() {
    static SearchTable table;
    return table;
}

// Bits that keep an entry out of the results unless the caller asks for them; read-only and
// archive do not.
constexpr ULONG kListedBits = FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY;
constexpr ULONG kAttributeBits =
    FILE_READONLY | FILE_HIDDEN | FILE_SYSTEM | FILE_DIRECTORY | FILE_ARCHIVED;

std::string LowerCopy(const std::string &text) {
    std::string lower = text;
    for (char &c : lower) {
        // ASCII letters only; the bytes of multibyte characters pass unchanged.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return lower;
}

bool EntryBefore(const FoundEntry &a, const FoundEntry &b) {
    bool aDots = a.name == "." || a.name == "..";
    bool bDots = b.name == "." || b.name == "..";
    if (aDots != bDots) {
        return aDots;
    }
    std::string la = LowerCopy(a.name);
    std::string lb = LowerCopy(b.name);
    // Names equal but for case, such as "A" and "a", are ordered by their bytes, so two different
    // names do not tie.
    return la != lb ? la < lb : a.name < b.name;
}

/* Lists the directory part of a search pattern and keeps what matches its last component. */
APIRET Collect(const char *spec, ULONG attributeMask, std::vector<FoundEntry> &entries) {
    const char *lastSep = nullptr;
    for (const char *p = spec; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\') {
            lastSep = p;
        }
    }
    std::string dirPart;
    const char *pattern;
    if (lastSep != nullptr) {
        // The separator stays with the directory, so "\*" lists "\" and not an empty name.
        // "C:\dir\*.txt" splits into "C:\dir\" and "*.txt", "C:*.txt" into "C:" and "*.txt", and a
        // bare pattern searches the current directory.
        dirPart.assign(spec, lastSep + 1 - spec);
        pattern = lastSep + 1;
    } else if (spec[0] != '\0' && spec[1] == ':') {
        dirPart.assign(spec, 2);
        pattern = spec + 2;
    } else {
        dirPart = ".";
        pattern = spec;
    }
    host::ResolvedPath dir;
    APIRET rc = host::ResolvePath(dirPart.c_str(), dir);
    if (rc != NO_ERROR) {
        return rc == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : rc;
    }
    struct stat st;
    if (!dir.exists || stat(dir.linuxPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return ERROR_PATH_NOT_FOUND;
    }
    DIR *stream = opendir(dir.linuxPath.c_str());
    if (stream == nullptr) {
        return host::RcFromErrno(errno, ERROR_PATH_NOT_FOUND);
    }
    bool atRoot = dir.components.empty();
    // The low byte of the mask names bits an entry may have, the next byte bits it must have. With
    // 0x1010 mustHave is 0x10, so an ordinary file (0x20) is dropped and a directory kept; with 0
    // a hidden file (0x22) is dropped by the first test.
    ULONG mustHave = (attributeMask >> 8) & kAttributeBits;
    while (struct dirent *entry = readdir(stream)) {
        std::string name = entry->d_name;
        bool dots = name == "." || name == "..";
        // A drive's root shows no "." or "..", and an empty pattern, as in "dir\", matches
        // nothing.
        if ((dots && atRoot) || *pattern == '\0' || !host::WildcardMatch(pattern, name.c_str())) {
            continue;
        }
        std::string full = host::LinuxName(dir.linuxPath, {name});
        // stat describes a link's target; lstat covers a link whose target is missing.
        if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) {
            continue; /* gone since it was listed */
        }
        FoundEntry found;
        found.name = name;
        memset(&found.status, 0, sizeof(found.status));
        host::FillStatus(full, st, found.status);
        ULONG attributes = found.status.attrFile;
        if ((attributes & kListedBits & ~attributeMask) != 0 ||
            (attributes & mustHave) != mustHave) {
            continue;
        }
        entries.push_back(found);
    }
    closedir(stream);
    std::sort(entries.begin(), entries.end(), EntryBefore);
    return entries.empty() ? ERROR_NO_MORE_FILES : NO_ERROR;
}

/* Copies up to *pcount entries from the search into the buffer, chained by their offsets. */
APIRET Fill(Search &search, PVOID pfindbuf, ULONG cbBuf, PULONG pcount) {
    char *buffer = static_cast<char *>(pfindbuf);
    const size_t align = alignof(FILEFINDBUF3);
    size_t offset = 0;
    size_t previous = 0;
    ULONG filled = 0;
    while (filled < *pcount && search.next < search.entries.size()) {
        const FoundEntry &entry = search.entries[search.next];
        // A record takes just the space its name and terminator need, and just that many bytes are
        // copied.
        size_t size = offsetof(FILEFINDBUF3, achName) + entry.name.size() + 1;
        if (offset + size > cbBuf) {
            break;
        }
        FILEFINDBUF3 record;
        memset(&record, 0, sizeof(record));
        record.fdateCreation = entry.status.fdateCreation;
        record.ftimeCreation = entry.status.ftimeCreation;
        record.fdateLastAccess = entry.status.fdateLastAccess;
        record.ftimeLastAccess = entry.status.ftimeLastAccess;
        record.fdateLastWrite = entry.status.fdateLastWrite;
        record.ftimeLastWrite = entry.status.ftimeLastWrite;
        record.cbFile = entry.status.cbFile;
        record.cbFileAlloc = entry.status.cbFileAlloc;
        record.attrFile = entry.status.attrFile;
        record.cchName = static_cast<UCHAR>(entry.name.size());
        memcpy(record.achName, entry.name.c_str(), entry.name.size() + 1);
        memcpy(buffer + offset, &record, size);
        // The link is written into the previous record once the next one is known to fit, counted
        // from that record's own start. The last record keeps the 0 from memset, which ends the
        // chain.
        if (filled > 0) {
            ULONG link = static_cast<ULONG>(offset - previous);
            memcpy(buffer + previous + offsetof(FILEFINDBUF3, oNextEntryOffset), &link,
                   sizeof(link));
        }
        previous = offset;
        // Rounds up so the next record starts aligned: with an alignment of 4, a size of 39
        // advances by 40.
        offset += (size + align - 1) / align * align;
        filled++;
        search.next++;
    }
    // Nothing copied means either that the next entry is too large for the buffer, and it stays
    // next for another try, or that the search is used up. *pcount is left alone in both cases.
    if (filled == 0) {
        return search.next < search.entries.size() ? ERROR_BUFFER_OVERFLOW : ERROR_NO_MORE_FILES;
    }
    *pcount = filled;
    return NO_ERROR;
}

} // namespace

extern "C" {

APIRET DosFindFirst(PCSZ pszFileSpec, PHDIR phdir, ULONG flAttribute, PVOID pfindbuf,
                    ULONG cbBuf, PULONG pcFileNames, ULONG ulInfoLevel) {
    if (pszFileSpec == nullptr || phdir == nullptr || pfindbuf == nullptr ||
        pcFileNames == nullptr || *pcFileNames == 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (ulInfoLevel != FIL_STANDARD) {
        return ERROR_INVALID_LEVEL;
    }
    SearchTable &table = Searches();
    HDIR handle = *phdir;
    {
        // The lock is held for this test and again for the store, but not while the directory is
        // read, so other searches can go on.
        std::lock_guard<std::mutex> guard(table.lock);
        if (handle != HDIR_CREATE && handle != HDIR_SYSTEM &&
            table.searches.find(handle) == table.searches.end()) {
            return ERROR_INVALID_HANDLE;
        }
    }
    Search search;
    APIRET rc = Collect(pszFileSpec, flAttribute, search.entries);
    if (rc != NO_ERROR) {
        return rc;
    }
    rc = Fill(search, pfindbuf, cbBuf, pcFileNames);
    if (rc != NO_ERROR) {
        return rc;
    }
    std::lock_guard<std::mutex> guard(table.lock);
    // A number is taken only after entries were delivered. A failed call stores nothing, and a
    // search already under the caller's handle stays as it was.
    if (handle == HDIR_CREATE) {
        handle = table.nextHandle++;
    }
    // Replaces the search a reused handle had, or creates the entry when HDIR_SYSTEM is first
    // used.
    table.searches[handle] = std::move(search);
    *phdir = handle;
    return NO_ERROR;
}

APIRET DosFindNext(HDIR hDir, PVOID pfindbuf, ULONG cbfindbuf, PULONG pcFilenames) {
    if (pfindbuf == nullptr || pcFilenames == nullptr || *pcFilenames == 0) {
        return ERROR_INVALID_PARAMETER;
    }
    SearchTable &table = Searches();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.searches.find(hDir);
    if (it == table.searches.end()) {
        return ERROR_INVALID_HANDLE;
    }
    // Runs under the table's lock because Fill advances the stored search, and a concurrent close
    // would destroy it.
    return Fill(it->second, pfindbuf, cbfindbuf, pcFilenames);
}

APIRET DosFindClose(HDIR hDir) {
    SearchTable &table = Searches();
    std::lock_guard<std::mutex> guard(table.lock);
    // Closing HDIR_SYSTEM drops its search as well; DosFindFirst accepts that handle again without
    // an entry.
    if (table.searches.erase(hDir) == 0) {
        return ERROR_INVALID_HANDLE;
    }
    return NO_ERROR;
}

} // extern "C"
