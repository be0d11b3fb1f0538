/* The binary profile format: its records, the in-memory profile they describe, the checking
 * reader and the writer that lays a profile out again. */
#ifndef PRF_FORMAT_H
#define PRF_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {
namespace prf {

/* Records as they lie in the file: little-endian, packed, offsets from the file's start. */
#pragma pack(push, 1)
struct FileHeader {
    uint32_t signature; /* kSignature */
    uint32_t firstApp;  /* 0: no applications */
    uint32_t fileSize;
    uint32_t zero1;
    uint32_t zero2;
};
struct AppRecord {
    uint32_t next; /* 0 ends the chain */
    uint32_t firstKey;
    uint32_t zero;
    uint16_t nameLength; /* with the NUL */
    uint16_t nameLength2;
    uint32_t nameOffset;
};
struct KeyRecord {
    uint32_t next;
    uint32_t zero;
    uint16_t nameLength;
    uint16_t nameLength2;
    uint32_t nameOffset;
    uint16_t dataLength;
    uint16_t dataLength2;
    uint32_t dataOffset;
};
#pragma pack(pop)
static_assert(sizeof(FileHeader) == 20, "profile header is 20 bytes");
static_assert(sizeof(AppRecord) == 20, "application record is 20 bytes");
static_assert(sizeof(KeyRecord) == 24, "key record is 24 bytes");

constexpr uint32_t kSignature = 0xFFFFFFFFu;
/* Largest data, and largest name counted with its NUL. */
constexpr size_t kMaxLength = 65535;

struct Key {
    std::string name; /* without the NUL */
    std::string data;
};
struct App {
    std::string name;
    std::vector<Key> keys;
};
/* Applications and their keys in file order; names are compared exactly. */
struct Profile {
    std::vector<App> apps;
    App *FindApp(const std::string &name);
    const App *FindApp(const std::string &name) const;
};
Key *FindKey(App &app, const std::string &name);
const Key *FindKey(const App &app, const std::string &name);

/* Reads a file's bytes into a profile; false when they break the format in any way (bad
 * signature or size, a non-zero reserved word, unequal twin lengths, anything outside the
 * file, a name whose NUL is not its last byte, a record reached twice). 0 bytes: empty. */
bool Parse(const unsigned char *bytes, size_t size, Profile &out);

/* Lays a profile out: the header, then per application its record and name, then per key its
 * record, name and data. False when a name or data is too long or the file would pass 4 GB. */
bool Serialize(const Profile &profile, std::string &out);

} // namespace prf
} // namespace host

#endif /* PRF_FORMAT_H */
