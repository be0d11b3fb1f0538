// Palettes: creation, selection into presentation spaces, entries, queries, deletion (refused
// while selected) and their realisation into the screen's hardware palette.
#include "gpiState.h"

#include <unordered_map>

namespace host {
namespace gpi {

namespace {

// Palettes live in one process-wide map keyed by handle, while a presentation space stores only
// the handle of its selected palette. The selections count ties the two together: selecting
// adjusts it and deletion checks it. Colour changes stay in the palette until WinRealizePalette
// copies them to the hardware palette. The exported calls take the graphics lock before touching
// the map, which is allocated once and not freed, so it outlives static destructors.
std::unordered_map<HPAL, Palette> &Palettes() {
    static auto *palettes = new std::unordered_map<HPAL, Palette>();
    return *palettes;
}
// Deletion does not give a handle back, so a stale handle finds nothing instead of a newer
// palette.
HPAL nextPalette = 0x80001;

} // namespace

// Takes no lock itself, so the caller must hold it. The pointer survives later insertions, as
// unordered_map does not move its elements, but not the erasure of this palette.
Palette *FindPalette(HPAL hpal) {
    auto it = Palettes().find(hpal);
    return it == Palettes().end() ? nullptr : &it->second;
}

} // namespace gpi
} // namespace host

using namespace host::gpi;

extern "C" {

HPAL GpiCreatePalette(HAB hab, ULONG flOptions, ULONG ulFormat, ULONG ulCount, PULONG aulTable) {
    (void)hab;
    (void)flOptions;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (ulFormat != LCOLF_CONSECRGB || ulCount == 0 || ulCount > 256 || aulTable == nullptr) {
        return NULLHANDLE;
    }
    HPAL h = nextPalette++;
    Palette &pal = Palettes()[h];
    pal.handle = h;
    for (ULONG i = 0; i < ulCount; ++i) {
        // The top byte is dropped, so 0x04123456 is stored as 0x123456 and later comparisons see
        // colour bits only.
        pal.entries.push_back(static_cast<uint32_t>(aulTable[i]) & 0xFFFFFF);
    }
    return h;
}

BOOL GpiDeletePalette(HPAL hpal) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Palette *pal = FindPalette(hpal);
    // Refusing a selected palette keeps the handle held by a presentation space resolvable.
    if (pal == nullptr || pal->selections > 0) {
        return FALSE;
    }
    Palettes().erase(hpal);
    return TRUE;
}

HPAL GpiSelectPalette(HPS hps, HPAL hpal) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    Palette *pal = hpal == NULLHANDLE ? nullptr : FindPalette(hpal);
    // Both handles are checked before any count changes, so a failed call leaves the old selection
    // intact. NULLHANDLE is valid and deselects.
    if (ps == nullptr || (hpal != NULLHANDLE && pal == nullptr)) {
        return static_cast<HPAL>(PAL_ERROR);
    }
    HPAL old = ps->palette;
    // The old count drops before the new one rises, so selecting the same palette again leaves its
    // count unchanged.
    if (old != NULLHANDLE) {
        Palette *prev = FindPalette(old);
        if (prev != nullptr) {
            --prev->selections;
        }
    }
    ps->palette = hpal;
    if (pal != nullptr) {
        ++pal->selections;
    }
    return old;
}

HPAL GpiQueryPalette(HPS hps) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    return ps == nullptr ? static_cast<HPAL>(PAL_ERROR) : ps->palette;
}

BOOL GpiSetPaletteEntries(HPAL hpal, ULONG ulFormat, ULONG ulStart, ULONG ulCount,
                          PULONG aulTable) {
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Palette *pal = FindPalette(hpal);
    // ulStart is tested first so that 256 - ulStart cannot wrap. From start 250, a count of 6
    // passes and 7 is refused.
    if (pal == nullptr || ulFormat != LCOLF_CONSECRGB || ulStart > 256 || ulCount > 256 - ulStart ||
        (ulCount > 0 && aulTable == nullptr)) {
        return FALSE;
    }
    // Writing past the end grows the palette and zeroes any gap: 16 entries with start 20 and
    // count 4 become 24, with 16 to 19 set to 0.
    if (pal->entries.size() < ulStart + ulCount) {
        pal->entries.resize(ulStart + ulCount, 0);
    }
    for (ULONG i = 0; i < ulCount; ++i) {
        pal->entries[ulStart + i] = static_cast<uint32_t>(aulTable[i]) & 0xFFFFFF;
    }
    return TRUE;
}

LONG GpiQueryPaletteInfo(HPAL hpal, HPS hps, ULONG flOptions, ULONG ulStart, ULONG ulCount,
                         PULONG aulArray) {
    (void)hps;
    (void)flOptions;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Palette *pal = FindPalette(hpal);
    if (pal == nullptr) {
        return PAL_ERROR;
    }
    // A count of 0 asks for the palette's size; ulStart and the array are then ignored.
    if (ulCount == 0) {
        return static_cast<LONG>(pal->entries.size());
    }
    if (aulArray == nullptr) {
        return PAL_ERROR;
    }
    LONG n = 0;
    // The copy stops at the palette's end: 16 entries, start 10 and count 20 give 6, and a start
    // past the end gives 0.
    for (ULONG i = ulStart; i < pal->entries.size() && static_cast<ULONG>(n) < ulCount; ++i) {
        aulArray[n++] = pal->entries[i];
    }
    return n;
}

LONG WinRealizePalette(HWND hwnd, HPS hps, PULONG pcclr) {
    (void)hwnd;
    std::lock_guard<std::recursive_mutex> guard(Lock());
    PresSpacePtr ps = FindPresSpace(hps);
    if (ps == nullptr) {
        return PAL_ERROR;
    }
    if (pcclr != nullptr) {
        *pcclr = 0;
    }
    Palette *pal = ps->palette == NULLHANDLE ? nullptr : FindPalette(ps->palette);
    if (pal == nullptr || !ScreenProfile().paletteManager) {
        return 0;
    }
    std::vector<uint32_t> &hw = HardwarePalette();
    LONG changed = 0;
    // Only differing slots are written and counted, so realising again with nothing changed
    // returns 0. Hardware slots beyond the palette's length keep their colours.
    for (size_t i = 0; i < pal->entries.size() && i < hw.size(); ++i) {
        if (hw[i] != pal->entries[i]) {
            hw[i] = pal->entries[i];
            ++changed;
        }
    }
    if (pcclr != nullptr) {
        *pcclr = static_cast<ULONG>(changed);
    }
    return changed;
}

} // extern "C"
