/* Profile fixtures for the tests: the files of the independent writer in tests/profiles, and
 * copies of its fixture damaged in each way the profile reader must refuse. */
#ifndef KEL_TEST_PROFILES_H
#define KEL_TEST_PROFILES_H

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef KEL_PRF_FIXTURES
#error "KEL_PRF_FIXTURES names the folder of the profile fixtures"
#endif

namespace {

// A path that cannot be opened gives an empty string, not an error, so a wrong fixture name shows
// up as missing bytes.
std::string Slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held. The temporary stream is destroyed at the end of the statement,
// which flushes and closes the file before the caller reads it back.
void Spill(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string Fixture(const std::string &name) {
    return Slurp(std::string(KEL_PRF_FIXTURES) + "/" + name + ".ini");
}

/* Changes at fixed places of the fixture (see fixture.hex). */
void Poke32(std::string &bytes, size_t at, uint32_t value) { memcpy(&bytes[at], &value, 4); }
// Copies with memcpy because the places need not be aligned, and writes the value in the host's
// byte order.
void Poke16(std::string &bytes, size_t at, uint16_t value) { memcpy(&bytes[at], &value, 2); }

std::vector<std::pair<std::string, std::string>> DamagedFixtures() {
    const std::string good = Fixture("fixture");
    std::vector<std::pair<std::string, std::string>> cases;
    // Every damage starts from a new copy of the good bytes, so the cases do not add up.
    auto add = [&](const char *what, auto damage) {
        std::string bytes = good;
        damage(bytes);
        cases.emplace_back(what, bytes);
    };
    add("truncated header", [](std::string &b) { b.resize(12); });
    add("truncated file", [](std::string &b) { b.pop_back(); });
    add("bad signature", [](std::string &b) { b[0] = '\xfe'; });
    add("wrong file size", [&](std::string &b) { Poke32(b, 8, (uint32_t)good.size() + 1); });
    add("reserved header word", [](std::string &b) { b[12] = 1; });
    add("reserved application word", [](std::string &b) { b[0x1c] = 1; });
    add("reserved key word", [](std::string &b) { b[0x32] = 1; });
    add("name offset past the end", [](std::string &b) { Poke32(b, 0x24, 0x00ffffff); });
    // The offset itself still lies inside the file; it is the data starting there that runs over
    // the end.
    add("data past the end", [&](std::string &b) { Poke32(b, 0x42, (uint32_t)good.size() - 2); });
    add("record past the end", [&](std::string &b) { Poke32(b, 4, (uint32_t)good.size() - 4); });
    // The word at 0x2e is given its own position, so the key's link leads back to the same record.
    add("cyclic key chain", [](std::string &b) { Poke32(b, 0x2e, 0x2e); });
    // The link at 0x8e leads back to the record at 0x14, closing a loop of more than one record.
    add("cyclic application chain", [](std::string &b) { Poke32(b, 0x8e, 0x14); });
    add("application and key share a record", [](std::string &b) { Poke32(b, 0x18, 0x8e); });
    add("unequal name lengths", [](std::string &b) { Poke16(b, 0x38, 6); });
    add("unequal data lengths", [](std::string &b) { Poke16(b, 0x40, 3); });
    add("name without NUL", [](std::string &b) { b[0x2d] = 'X'; });
    // Both length words become 0 together; changing one alone would be the unequal-lengths case
    // instead.
    add("name of length 0", [](std::string &b) {
        Poke16(b, 0x20, 0);
        Poke16(b, 0x22, 0);
    });
    return cases;
}

} // namespace

#endif /* KEL_TEST_PROFILES_H */
