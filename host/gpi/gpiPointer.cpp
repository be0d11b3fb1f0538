// Pointers from resources: the resource table a module exports, pointers loaded from its
// pointer resources and their destruction (system pointers are never destroyed).
#include "os2gpi.h"
#include "os2module.h"
#include "os2res.h"

#include "gpiState.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// Loading a pointer finds its resource in a module's exported table, parses the text into a size,
// a hot spot and rows of pels, and stores the result under a new handle. PointerPicture later
// reads that record, and WinDestroyPointer erases it. The rows are joined without separators, so
// the pel at x, y is rows[y * cx + x]. Access to the handle map is made under the graphics lock.
struct LoadedPointer {
    ULONG idres = 0;
    LONG cx = 0;
    LONG cy = 0;
    LONG hotX = 0;
    LONG hotY = 0;
    std::string rows;
};

std::unordered_map<HPOINTER, LoadedPointer> &Pointers() {
    static auto *pointers = new std::unordered_map<HPOINTER, LoadedPointer>();
    return *pointers;
}
HPOINTER nextPointer = 0x51001;

// The program's own table is looked up among the process's global symbols, any other module's
// through DosQueryProcAddr. A failed lookup leaves address null, and callers must test for that.
const HOSTRESOURCETABLE *TableOf(LHANDLE hmod) {
    void *address = nullptr;
    if (hmod == NULLHANDLE || hmod == HOST_PROGRAM_MODULE) {
        address = dlsym(RTLD_DEFAULT, HOST_RESOURCE_TABLE_NAME);
    } else {
        PFN pfn = nullptr;
        if (DosQueryProcAddr(hmod, 0, HOST_RESOURCE_TABLE_NAME, &pfn) == NO_ERROR) {
            address = reinterpret_cast<void *>(pfn);
        }
    }
    return static_cast<const HOSTRESOURCETABLE *>(address);
}

// Reads a pointer picture; false when its text does not hold what its first line says.
bool ParsePointer(const char *text, ULONG cb, LoadedPointer *p) {
    // The resource need not end in a zero byte: strnlen stops at cb, and the string gives sscanf
    // the terminator it needs.
    std::string s(text, strnlen(text, cb));
    int consumed = 0;
    long cx, cy, hx, hy;
    // %n is not counted in sscanf's result, so 4 means all four numbers were read. consumed then
    // holds the offset just after them, where the rows begin.
    if (std::sscanf(s.c_str(), "%ld %ld %ld %ld%n", &cx, &cy, &hx, &hy, &consumed) != 4 ||
        cx <= 0 || cy <= 0 || cx > 256 || cy > 256 || hx < 0 || hy < 0 || hx >= cx || hy >= cy) {
        return false;
    }
    std::string rows;
    size_t at = static_cast<size_t>(consumed);
    for (long r = 0; r < cy; ++r) {
        // Line breaks are skipped before each row but not stored: "2 2 0 0", then "X." and ".X" on
        // their own lines, gives rows "X..X".
        while (at < s.size() && (s[at] == '\n' || s[at] == '\r')) {
            ++at;
        }
        // Text that ends inside a row rejects the whole picture.
        if (at + static_cast<size_t>(cx) > s.size()) {
            return false;
        }
        for (long c = 0; c < cx; ++c) {
            char ch = s[at + c];
            if (ch != '.' && ch != 'X' && ch != 'o' && ch != '^') {
                return false;
            }
        }
        rows.append(s, at, static_cast<size_t>(cx));
        at += static_cast<size_t>(cx);
    }
    // The record is filled only after every row has passed, so a failed parse leaves *p as it was.
    p->cx = cx;
    p->cy = cy;
    p->hotX = hx;
    p->hotY = hy;
    p->rows = rows;
    return true;
}

} // namespace

bool host::gpi::PointerPicture(HPOINTER hptr, PointerImage *out) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    auto it = Pointers().find(hptr);
    if (it == Pointers().end()) {
        return false;
    }
    const LoadedPointer &p = it->second;
    *out = PointerImage{p.idres, p.cx, p.cy, p.hotX, p.hotY, p.rows};
    return true;
}

extern "C" {

// Returns the first entry that matches type and id and has data. The pointer leads to the module's
// own data, not to a copy, and *pcb is written only on success.
const void *HostFindResource(LHANDLE hmod, ULONG ulType, ULONG ulId, PULONG pcb) {
    const HOSTRESOURCETABLE *table = TableOf(hmod);
    if (table == nullptr || table->aResources == nullptr) {
        return nullptr;
    }
    for (ULONG i = 0; i < table->cResources; ++i) {
        const HOSTRESOURCE &r = table->aResources[i];
        if (r.ulType == ulType && r.ulId == ulId && r.pData != nullptr) {
            if (pcb != nullptr) {
                *pcb = r.cbData;
            }
            return r.pData;
        }
    }
    return nullptr;
}

HPOINTER WinLoadPointer(HWND hwndDesktop, HMODULE hmod, ULONG idres) {
    (void)hwndDesktop;
    ULONG cb = 0;
    const void *data = HostFindResource(hmod, RT_POINTER, idres, &cb);
    LoadedPointer p;
    if (data == nullptr || !ParsePointer(static_cast<const char *>(data), cb, &p)) {
        return NULLHANDLE;
    }
    // Lookup and parsing run before the lock is taken, and a handle is used up only on success.
    // Loading the same resource twice gives two independent handles.
    std::lock_guard<std::recursive_mutex> guard(host::gpi::Lock());
    HPOINTER h = nextPointer++;
    p.idres = idres;
    Pointers()[h] = p;
    return h;
}

BOOL WinDestroyPointer(HPOINTER hptr) {
    std::lock_guard<std::recursive_mutex> guard(host::gpi::Lock());
    // A handle that is not in the map, such as one already destroyed, returns FALSE and changes
    // nothing.
    return Pointers().erase(hptr) != 0 ? TRUE : FALSE;
}

} // extern "C"
