// The interpreter library's module handle as its load entry records it, and the address of the
// platform word for code that reaches the library through its tables.
#include "kelOS2Int.h"

#include <atomic>

namespace {

std::atomic<HMODULE> kelModule{0};

} // namespace

extern "C" void KelOS2Init(HMODULE module) { kelModule.store(module); }

extern "C" HMODULE KelOS2GetKelInstance(void) { return kelModule.load(); }

extern "C" int *KelOS2GetPlatform(void) { return &kelPlatform; }
