// Presentation spaces of windows: WinGetPS hands out a space for a window (the desktop's
// included) and WinReleasePS gives it back.
#include "gpiState.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {

std::mutex spaceLock;
std::atomic<HPS> nextSpace{0x60001};

std::unordered_map<HPS, HWND> &Spaces() {
    static auto *spaces = new std::unordered_map<HPS, HWND>();
    return *spaces;
}

} // namespace

namespace host {
namespace gpi {

bool IsPresSpace(HPS hps) {
    std::lock_guard<std::mutex> guard(spaceLock);
    return Spaces().count(hps) != 0;
}

} // namespace gpi
} // namespace host

extern "C" {

HPS WinGetPS(HWND hwnd) {
    if (!WinIsWindow(NULLHANDLE, hwnd)) {
        return NULLHANDLE;
    }
    HPS hps = nextSpace.fetch_add(1);
    std::lock_guard<std::mutex> guard(spaceLock);
    Spaces()[hps] = hwnd;
    return hps;
}

BOOL WinReleasePS(HPS hps) {
    std::lock_guard<std::mutex> guard(spaceLock);
    return Spaces().erase(hps) != 0 ? TRUE : FALSE;
}

} // extern "C"
