// The test interface's dump of the window tree: one line a window with its handle, class, id,
// rectangle, style and text, then the focus, active and capture windows.
#include "os2pmmsgbox.h"
#include "os2pmtest.h"
#include "pmWindow.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Appends the window and then its children, each level indented by two more spaces. The caller
// must hold TreeLock(), since the children are looked up with FindLocked.
void Dump(const host::pm::Window &w, int depth, std::string &out) {
    char line[256];
    snprintf(line, sizeof line, "%*s0x%lx %s id 0x%lx %ld,%ld %ldx%ld style 0x%08lx \"", depth * 2, "",
             static_cast<unsigned long>(w.hwnd), w.className.c_str(), static_cast<unsigned long>(w.id),
             static_cast<long>(w.x), static_cast<long>(w.y), static_cast<long>(w.cx), static_cast<long>(w.cy),
             static_cast<unsigned long>(w.style));
    out += line;
    // Added outside the fixed buffer, so a long window text is not cut.
    out += w.text;
    out += "\"\n";
    for (HWND kid : w.children) {
        // A child handle that no longer finds a window is skipped.
        if (const host::pm::Window *child = host::pm::FindLocked(kid)) {
            Dump(*child, depth + 1, out);
        }
    }
}

} // namespace

extern "C" {

// Returns -1 when hwnd is not a window, otherwise what CopyText returns for the finished text.
LONG HostPmDumpTree(HWND hwnd, PCH pchBuffer, LONG cb) {
    std::string out;
    // These three are asked for before the tree is locked, so they can be slightly older than the
    // tree printed above them.
    HWND capture = WinQueryCapture(HWND_DESKTOP);
    HWND focus = WinQueryFocus(HWND_DESKTOP);
    HWND active = WinQueryActiveWindow(HWND_DESKTOP);
    {
        // Held over the whole walk, as root and the children are used through plain pointers.
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        const host::pm::Window *root = host::pm::FindLocked(hwnd);
        if (root == nullptr) {
            return -1;
        }
        Dump(*root, 0, out);
    }
    char line[96];
    snprintf(line, sizeof line, "focus 0x%lx active 0x%lx capture 0x%lx\n", static_cast<unsigned long>(focus),
             static_cast<unsigned long>(active), static_cast<unsigned long>(capture));
    out += line;
    return host::pm::CopyText(out, pchBuffer, cb);
}

} // extern "C"
