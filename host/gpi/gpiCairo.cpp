// Loads the drawing library once, on the first coverage request, and resolves the calls that
// coverage makes; a library that is missing or lacks a call is reported once.
#include "gpiCairo.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

namespace host {
namespace gpi {

namespace {

const char kLibrary[] = "libcairo.so.2";

bool Load(CairoCalls *calls) {
    void *handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "os2host: cannot load %s (%s): fills and wide lines draw nothing\n",
                     kLibrary, dlerror());
        return false;
    }
#define HOST_GPI_CAIRO_RESOLVE(name)                                                               \
    calls->name = reinterpret_cast<decltype(calls->name)>(dlsym(handle, "cairo_" #name));        \
    if (calls->name == nullptr) {                                                                  \
        std::fprintf(stderr, "os2host: %s lacks cairo_%s: fills and wide lines draw nothing\n",   \
                     kLibrary, #name);                                                             \
        return false;                                                                              \
    }
    HOST_GPI_CAIRO_CALLS(HOST_GPI_CAIRO_RESOLVE)
#undef HOST_GPI_CAIRO_RESOLVE
    // The library stays loaded for the life of the process.
    return true;
}

} // namespace

const CairoCalls *Cairo() {
    static CairoCalls calls;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = Load(&calls); });
    return loaded ? &calls : nullptr;
}

} // namespace gpi
} // namespace host
