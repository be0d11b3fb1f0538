// The system atom table: names kept with a usage count under 16-bit atoms from 0xC000 up, and
// integer atoms written "#number"; long font names are handed out through it.
#include "os2gpifont.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

constexpr HATOMTBL kSystemTable = 0x7A700001;
constexpr ATOM kFirstString = 0xC000;
constexpr ATOM kLastString = 0xFFFF;
constexpr size_t kMaxName = 255;

struct Entry {
    std::string name;
    ULONG usage = 0;
};

// The two maps mirror each other: a string atom has one entry in atoms and its name has one in
// byName, so both must change together under lock. Integer atoms are never stored here.
struct Table {
    std::mutex lock;
    std::map<ATOM, Entry> atoms;
    std::map<std::string, ATOM> byName;
};

Table &System() {
    // Allocated once and never freed, so atom calls made while static objects are being destroyed
    // still find the table.
    static auto *table = new Table();
    return *table;
}

// The atom of an integer name "#n" (1 to 0xBFFF), 0 when the name is no such number.
ATOM IntegerAtom(const char *name) {
    // The digit test is needed because strtoul by itself would accept leading blanks or a sign.
    // "#12" gives 12 and "#007" gives 7; "#0", "#49152" and "#12x" give 0 and are then handled as
    // ordinary strings.
    if (name[0] != '#' || name[1] < '0' || name[1] > '9') {
        return 0;
    }
    char *end = nullptr;
    unsigned long v = strtoul(name + 1, &end, 10);
    return (*end == '\0' && v >= 1 && v < kFirstString) ? static_cast<ATOM>(v) : 0;
}

// The caller holds t.lock. Integer names are rebuilt from the number, so a name added as "#007"
// reads back as "#7"; atom 0 is no integer atom and is not in the map, so it ends with *ok false.
std::string NameOf(Table &t, ATOM atom, bool *ok) {
    *ok = true;
    if (atom >= 1 && atom < kFirstString) {
        return "#" + std::to_string(atom);
    }
    auto it = t.atoms.find(atom);
    if (it == t.atoms.end()) {
        *ok = false;
        return std::string();
    }
    return it->second.name;
}

} // namespace

extern "C" {

HATOMTBL WinQuerySystemAtomTable(VOID) {
    return kSystemTable;
}

ATOM WinAddAtom(HATOMTBL hatomtblAtomTbl, PCSZ pszAtomName) {
    if (hatomtblAtomTbl != kSystemTable || pszAtomName == nullptr || pszAtomName[0] == '\0' ||
        strlen(pszAtomName) > kMaxName) {
        return 0;
    }
    ATOM integer = IntegerAtom(pszAtomName);
    if (integer != 0) {
        return integer;
    }
    Table &t = System();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.byName.find(pszAtomName);
    if (found != t.byName.end()) {
        // Adding a known name returns the same atom, which then takes one more WinDeleteAtom to
        // remove.
        t.atoms[found->second].usage++;
        return found->second;
    }
    // The lowest free value is taken, so a deleted atom's number can later stand for another name:
    // with 0xC000 freed and 0xC001 in use, the next new name gets 0xC000.
    for (ATOM a = kFirstString; a <= kLastString; a++) {
        if (t.atoms.count(a) == 0) {
            t.atoms[a] = Entry{pszAtomName, 1};
            t.byName[pszAtomName] = a;
            return a;
        }
    }
    return 0;
}

ATOM WinFindAtom(HATOMTBL hatomtblAtomTbl, PCSZ pszAtomName) {
    if (hatomtblAtomTbl != kSystemTable || pszAtomName == nullptr || pszAtomName[0] == '\0') {
        return 0;
    }
    ATOM integer = IntegerAtom(pszAtomName);
    if (integer != 0) {
        return integer;
    }
    Table &t = System();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.byName.find(pszAtomName);
    return found != t.byName.end() ? found->second : 0;
}

ULONG WinQueryAtomName(HATOMTBL hatomtblAtomTbl, ATOM atom, PSZ pchBuffer, ULONG cchBufferMax) {
    if (hatomtblAtomTbl != kSystemTable || pchBuffer == nullptr || cchBufferMax == 0) {
        return 0;
    }
    Table &t = System();
    std::lock_guard<std::mutex> guard(t.lock);
    bool ok = false;
    std::string name = NameOf(t, atom, &ok);
    if (!ok) {
        pchBuffer[0] = '\0';
        return 0;
    }
    // cchBufferMax counts the terminating null and is at least 1 here, so the subtraction cannot
    // wrap. "Courier" with a buffer of 4 gives "Cou" and returns 3.
    size_t n = name.size() < cchBufferMax - 1 ? name.size() : cchBufferMax - 1;
    memcpy(pchBuffer, name.data(), n);
    pchBuffer[n] = '\0';
    return static_cast<ULONG>(n);
}

ULONG WinQueryAtomLength(HATOMTBL hatomtblAtomTbl, ATOM atom) {
    if (hatomtblAtomTbl != kSystemTable) {
        return 0;
    }
    Table &t = System();
    std::lock_guard<std::mutex> guard(t.lock);
    bool ok = false;
    std::string name = NameOf(t, atom, &ok);
    return ok ? static_cast<ULONG>(name.size()) : 0;
}

ULONG WinQueryAtomUsage(HATOMTBL hatomtblAtomTbl, ATOM atom) {
    if (hatomtblAtomTbl != kSystemTable) {
        return 0;
    }
    if (atom >= 1 && atom < kFirstString) {
        return 0xFFFF;
    }
    Table &t = System();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.atoms.find(atom);
    return it != t.atoms.end() ? it->second.usage : 0;
}

ATOM WinDeleteAtom(HATOMTBL hatomtblAtomTbl, ATOM atom) {
    if (hatomtblAtomTbl != kSystemTable) {
        // Failure is reported by returning the atom itself, success by 0; integer atoms carry no
        // count and succeed without any change.
        return atom;
    }
    if (atom >= 1 && atom < kFirstString) {
        return 0;
    }
    Table &t = System();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.atoms.find(atom);
    if (it == t.atoms.end()) {
        return atom;
    }
    if (--it->second.usage == 0) {
        // byName is erased first because its key is read from the entry that the next line
        // destroys.
        t.byName.erase(it->second.name);
        t.atoms.erase(it);
    }
    return 0;
}

} // extern "C"
