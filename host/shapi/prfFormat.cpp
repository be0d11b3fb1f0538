/* The binary profile format: the checking reader that turns a file's bytes into a profile and
 * the writer that lays a profile out in the order applications and keys are kept. */
#include "prfFormat.h"

#include <cstring>
#include <unordered_set>

// Converts between a profile file's bytes and the in-memory Profile. Parse checks the header, then
// follows the chain of application records, and ParseKeys follows the key chain hanging from each
// one. One Reader serves the whole walk, so its range checks and its set of visited offsets span
// both kinds of chain. Serialize measures and checks everything first, then appends records whose
// offsets come from the output's current length. Records are copied as raw memory with no byte
// swapping, hence the little-endian requirement.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "profile records are read in place");

namespace host {
namespace prf {

// Parse accepts repeated names, and the first in file order is the one found. The pointer leads
// into the apps vector, so adding or removing applications can invalidate it.
App *Profile::FindApp(const std::string &name) {
    for (App &app : apps) {
        if (app.name == name) {
            return &app;
        }
    }
    return nullptr;
}

const App *Profile::FindApp(const std::string &name) const {
    // Casting const away is harmless here: the shared search modifies nothing and its result
    // becomes const again.
    return const_cast<Profile *>(this)->FindApp(name);
}

Key *FindKey(App &app, const std::string &name) {
    for (Key &key : app.keys) {
        if (key.name == name) {
            return &key;
        }
    }
    return nullptr;
}

const Key *FindKey(const App &app, const std::string &name) {
    return FindKey(const_cast<App &>(app), name);
}

namespace {

/* A view of the file that checks every range before it is read. */
class Reader {
  public:
    Reader(const unsigned char *bytes, size_t size) : bytes_(bytes), size_(size) {}

    bool Fits(uint64_t offset, uint64_t length) const {
        // Subtracting after the first test cannot wrap. With size 100, offset 90 and length 20, 20
        // <= 10 fails. Offset 100 with length 0 passes, so empty data may sit at the very end.
        return offset <= size_ && length <= size_ - offset;
    }

    template <typename Record> bool ReadRecord(uint32_t offset, Record &out) {
        // Refusing an offset seen before is what makes a looping chain end in failure instead of
        // running forever.
        if (!Fits(offset, sizeof(Record)) || !visited_.insert(offset).second) {
            return false;
        }
        // Copied because a record may start at an unaligned offset.
        memcpy(&out, bytes_ + offset, sizeof(Record));
        return true;
    }

    /* A name of nameLength bytes whose last byte, and only that one, ends it. */
    bool Name(uint32_t offset, uint16_t length, uint16_t twin, std::string &out) const {
        // Zero length and range are ruled out before the last byte is indexed. A stored length of
        // 4 yields a 3-character name.
        if (length != twin || length == 0 || !Fits(offset, length) ||
            bytes_[offset + length - 1] != 0) {
            return false;
        }
        out.assign(reinterpret_cast<const char *>(bytes_ + offset), length - 1u);
        return true;
    }

    // Unlike a name, data may be empty and needs no terminator; its bytes are kept verbatim.
    bool Data(uint32_t offset, uint16_t length, uint16_t twin, std::string &out) const {
        if (length != twin || !Fits(offset, length)) {
            return false;
        }
        out.assign(reinterpret_cast<const char *>(bytes_ + offset), length);
        return true;
    }

  private:
    const unsigned char *bytes_;
    size_t size_;
    std::unordered_set<uint32_t> visited_; /* every record reached so far */
};

// Offset 0 succeeds at once, leaving an application without keys. After a failure app may hold
// some keys; Parse discards it.
bool ParseKeys(Reader &reader, uint32_t offset, App &app) {
    while (offset != 0) {
        KeyRecord record;
        Key key;
        if (!reader.ReadRecord(offset, record) || record.zero != 0 ||
            !reader.Name(record.nameOffset, record.nameLength, record.nameLength2, key.name) ||
            !reader.Data(record.dataOffset, record.dataLength, record.dataLength2, key.data)) {
            return false;
        }
        app.keys.push_back(std::move(key));
        offset = record.next;
    }
    return true;
}

void Append(std::string &out, const void *bytes, size_t length) {
    out.append(static_cast<const char *>(bytes), length);
}

} // namespace

bool Parse(const unsigned char *bytes, size_t size, Profile &out) {
    out.apps.clear();
    if (size == 0) {
        return true;
    }
    FileHeader header;
    if (size < sizeof(header) || size > UINT32_MAX) {
        return false;
    }
    memcpy(&header, bytes, sizeof(header));
    if (header.signature != kSignature || header.fileSize != size || header.zero1 != 0 ||
        header.zero2 != 0) {
        return false;
    }
    Reader reader(bytes, size);
    for (uint32_t offset = header.firstApp; offset != 0;) {
        AppRecord record;
        App app;
        if (!reader.ReadRecord(offset, record) || record.zero != 0 ||
            !reader.Name(record.nameOffset, record.nameLength, record.nameLength2, app.name) ||
            !ParseKeys(reader, record.firstKey, app)) {
            // Drops applications already read, so a failed parse leaves an empty profile.
            out.apps.clear();
            return false;
        }
        out.apps.push_back(std::move(app));
        offset = record.next;
    }
    return true;
}

bool Serialize(const Profile &profile, std::string &out) {
    // 64 bits wide, so the sum can exceed the 32-bit limit and still be compared with it.
    uint64_t total = sizeof(FileHeader);
    for (const App &app : profile.apps) {
        // The 16-bit casts below rely on these limits: 65534 characters plus the NUL just fit.
        if (app.name.size() + 1 > kMaxLength) {
            return false;
        }
        total += sizeof(AppRecord) + app.name.size() + 1;
        for (const Key &key : app.keys) {
            if (key.name.size() + 1 > kMaxLength || key.data.size() > kMaxLength) {
                return false;
            }
            total += sizeof(KeyRecord) + key.name.size() + 1 + key.data.size();
        }
    }
    if (total > UINT32_MAX) {
        return false;
    }
    // Every check is behind us, so a refused profile leaves out untouched.
    out.clear();
    out.reserve(total);
    FileHeader header = {kSignature, profile.apps.empty() ? 0u : (uint32_t)sizeof(FileHeader),
                         (uint32_t)total, 0, 0};
    Append(out, &header, sizeof(header));
    for (size_t a = 0; a < profile.apps.size(); a++) {
        const App &app = profile.apps[a];
        uint32_t at = (uint32_t)out.size();
        uint16_t nameLength = (uint16_t)(app.name.size() + 1);
        // For a first application "A" with key "K" and data "xy": at is 20, keysAt 20 + 20 + 2 =
        // 42, and next 42 + 24 + 2 + 2 = 70, where a second application would start.
        uint32_t keysAt = at + (uint32_t)sizeof(AppRecord) + nameLength;
        uint32_t next = keysAt;
        for (const Key &key : app.keys) {
            next += (uint32_t)(sizeof(KeyRecord) + key.name.size() + 1 + key.data.size());
        }
        AppRecord record = {a + 1 < profile.apps.size() ? next : 0u,
                            app.keys.empty() ? 0u : keysAt,
                            0,
                            nameLength,
                            nameLength,
                            at + (uint32_t)sizeof(AppRecord)};
        Append(out, &record, sizeof(record));
        Append(out, app.name.c_str(), nameLength);
        for (size_t k = 0; k < app.keys.size(); k++) {
            const Key &key = app.keys[k];
            uint32_t keyAt = (uint32_t)out.size();
            uint16_t keyNameLength = (uint16_t)(key.name.size() + 1);
            uint16_t dataLength = (uint16_t)key.data.size();
            uint32_t nameAt = keyAt + (uint32_t)sizeof(KeyRecord);
            uint32_t dataAt = nameAt + keyNameLength;
            // Continuing that example, keyAt is 42, nameAt 66 and dataAt 68; a second key would
            // start at 70.
            KeyRecord keyRecord = {k + 1 < app.keys.size() ? dataAt + dataLength : 0u,
                                   0,
                                   keyNameLength,
                                   keyNameLength,
                                   nameAt,
                                   dataLength,
                                   dataLength,
                                   dataAt};
            Append(out, &keyRecord, sizeof(keyRecord));
            Append(out, key.name.c_str(), keyNameLength);
            Append(out, key.data.data(), dataLength);
        }
    }
    return true;
}

} // namespace prf
} // namespace host
