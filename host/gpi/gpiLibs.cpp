// Loads the font and image libraries once, on first use, and resolves the calls the host
// makes; a library that is missing or lacks a call is reported once.
#include "gpiLibs.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace host {
namespace gpi {

namespace {

// Opens library and resolves every name of names into the slot of the same place;
// consequence says what a failure means. The library stays loaded for the life of the process.
bool Load(const char *library, const char *const names[], void **slots[], size_t count,
          const char *consequence) {
    void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "os2host: cannot load %s (%s): %s\n", library, dlerror(), consequence);
        return false;
    }
    for (size_t i = 0; i < count; i++) {
        *slots[i] = dlsym(handle, names[i]);
        if (*slots[i] == nullptr) {
            std::fprintf(stderr, "os2host: %s lacks %s: %s\n", library, names[i], consequence);
            return false;
        }
    }
    return true;
}

bool LoadFreeType(FreeTypeCalls *calls) {
#define HOST_GPI_NAME(name) "FT_" #name,
#define HOST_GPI_SLOT(name) reinterpret_cast<void **>(&calls->name),
    static const char *const names[] = {HOST_GPI_FREETYPE_CALLS(HOST_GPI_NAME)};
    void **slots[] = {HOST_GPI_FREETYPE_CALLS(HOST_GPI_SLOT)};
#undef HOST_GPI_NAME
#undef HOST_GPI_SLOT
    return Load("libfreetype.so.6", names, slots, sizeof(slots) / sizeof(slots[0]),
                "text draws nothing");
}

bool LoadPng(PngCalls *calls) {
#define HOST_GPI_NAME(name) "png_" #name,
#define HOST_GPI_SLOT(name) reinterpret_cast<void **>(&calls->name),
    static const char *const names[] = {HOST_GPI_PNG_CALLS(HOST_GPI_NAME)};
    void **slots[] = {HOST_GPI_PNG_CALLS(HOST_GPI_SLOT)};
#undef HOST_GPI_NAME
#undef HOST_GPI_SLOT
    return Load("libpng16.so.16", names, slots, sizeof(slots) / sizeof(slots[0]),
                "captures are not written");
}

// The calls of one library, loaded by load on the first request.
template <typename Calls, bool (*load)(Calls *)> const Calls *LoadedOnce() {
    static Calls calls;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = load(&calls); });
    return loaded ? &calls : nullptr;
}

} // namespace

const FreeTypeCalls *FreeType() { return LoadedOnce<FreeTypeCalls, LoadFreeType>(); }

const PngCalls *Png() { return LoadedOnce<PngCalls, LoadPng>(); }

} // namespace gpi
} // namespace host
