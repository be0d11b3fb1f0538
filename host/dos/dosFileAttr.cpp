// The OS/2 attribute word on Linux: read-only is a file's write permission; hidden, system,
// archive and a directory's read-only bit live in the extended attribute user.os2.attr, or in
// memory for the process where the file system holds no extended attributes.
#include "dosFileSys.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sys/xattr.h>
#include <utility>

namespace {

// Attribute words are read and written here through two stores: the extended attribute comes
// first, and a map in memory, keyed by device and inode, is the fallback. A word equal to the file
// type's default is not stored in either; its absence stands for it. GetAttributes joins the
// stored bits with what the mode and type say, and SetAttributes splits a word the same way.
// ForgetAttributes has to follow a removal so that the map keeps no entry for a dead inode.
const char kAttrName[] = "user.os2.attr";

std::atomic<bool> keepInMemory{false};

// Keyed by inode rather than path, so hard links share one word and a rename within the file
// system keeps it.
struct MemoryStore {
    std::mutex lock;
    std::map<std::pair<dev_t, ino_t>, ULONG> words;
};

MemoryStore &Memory() {
    static MemoryStore store;
    return store;
}

std::pair<dev_t, ino_t> KeyOf(const struct stat &st) { return {st.st_dev, st.st_ino}; }

/* What a file carries when nothing was stored: files are new, so their archive bit is set. */
ULONG DefaultBits(const struct stat &st) { return S_ISDIR(st.st_mode) ? 0 : FILE_ARCHIVED; }

/* The bits this store keeps for a file of that type. */
ULONG StoredMask(const struct stat &st) {
    ULONG mask = FILE_HIDDEN | FILE_SYSTEM | FILE_ARCHIVED;
    // Directories keep read-only here because their write permission governs the entries inside;
    // for files the mode already holds it.
    if (S_ISDIR(st.st_mode)) {
        mask |= FILE_READONLY;
    }
    return mask;
}

bool MemoryLookup(const struct stat &st, ULONG &bits) {
    MemoryStore &store = Memory();
    std::lock_guard<std::mutex> guard(store.lock);
    auto it = store.words.find(KeyOf(st));
    if (it == store.words.end()) {
        return false;
    }
    bits = it->second;
    return true;
}

void MemoryStoreBits(const struct stat &st, ULONG bits, bool isDefault) {
    MemoryStore &store = Memory();
    std::lock_guard<std::mutex> guard(store.lock);
    if (isDefault) {
        store.words.erase(KeyOf(st));
    } else {
        store.words[KeyOf(st)] = bits;
    }
}

// These errors send the word to memory; SetAttributes returns other ones to its caller.
bool Unsupported(int err) { return err == ENOTSUP || err == EPERM || err == EACCES; }

ULONG StoredBits(const std::string &path, const struct stat &st) {
    ULONG bits;
    if (!keepInMemory.load()) {
        char text[16];
        // The value is decimal text stored without a terminator, so one byte is kept free for it.
        // Hidden plus archive, 2 + 32, is stored as "34". A failed or empty read falls through to
        // the map, then to the default.
        ssize_t length = getxattr(path.c_str(), kAttrName, text, sizeof(text) - 1);
        if (length > 0) {
            text[length] = '\0';
            return static_cast<ULONG>(strtoul(text, nullptr, 10)) & StoredMask(st);
        }
    }
    if (MemoryLookup(st, bits)) {
        return bits & StoredMask(st);
    }
    return DefaultBits(st);
}

} // namespace

namespace host {

ULONG GetAttributes(const std::string &linuxPath, const struct stat &st) {
    ULONG attributes = StoredBits(linuxPath, st);
    if (S_ISDIR(st.st_mode)) {
        attributes |= FILE_DIRECTORY;
    } else if ((st.st_mode & S_IWUSR) == 0) {
        attributes |= FILE_READONLY;
    }
    return attributes;
}

int SetAttributes(const std::string &linuxPath, const struct stat &st, ULONG attributes) {
    if (!S_ISDIR(st.st_mode)) {
        mode_t mode = st.st_mode & 07777;
        // Setting read-only clears all write bits, clearing it gives back just the owner's: 0664
        // becomes 0444, then 0644. An unchanged mode skips chmod.
        mode_t wanted = (attributes & FILE_READONLY) ? (mode & ~static_cast<mode_t>(0222))
                                                     : (mode | S_IWUSR);
        if (wanted != mode && chmod(linuxPath.c_str(), wanted) != 0) {
            return errno;
        }
    }
    ULONG bits = attributes & StoredMask(st);
    bool isDefault = bits == DefaultBits(st);
    if (!keepInMemory.load()) {
        int rc;
        if (isDefault) {
            rc = removexattr(linuxPath.c_str(), kAttrName);
            // ENODATA means there was no attribute to remove, which is the wanted state.
            if (rc != 0 && errno == ENODATA) {
                rc = 0;
            }
        } else {
            std::string text = std::to_string(bits);
            rc = setxattr(linuxPath.c_str(), kAttrName, text.data(), text.size(), 0);
        }
        if (rc == 0) {
            // Drops an older word in memory; after the attribute is removed, StoredBits would
            // otherwise find it there.
            MemoryStoreBits(st, bits, true);
            return 0;
        }
        if (!Unsupported(errno)) {
            return errno;
        }
    }
    MemoryStoreBits(st, bits, isDefault);
    return 0;
}

void ForgetAttributes(const struct stat &st) {
    // st must date from before the removal: a link count of 1 then means the last name is gone.
    // Inode numbers are reused, and a new file would inherit the old bits.
    if (S_ISDIR(st.st_mode) || st.st_nlink <= 1) {
        MemoryStoreBits(st, 0, true);
    }
}

} // namespace host

// Switching does not carry words from one store to the other.
extern "C" void Os2TestKeepAttributesInMemory(BOOL32 fInMemory) {
    keepInMemory.store(fInMemory != 0);
}
