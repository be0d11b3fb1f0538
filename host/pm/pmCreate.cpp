// Creation and destruction of windows: the record, its place among its siblings, the
// creation messages, and the destruction of a window with its descendants.
#include "pmWindow.h"

#include <algorithm>

namespace {

using host::pm::WindowPtr;

} // namespace

namespace host {
namespace pm {

void InsertChild(Window &parent, HWND child, HWND behind) {
    auto &kids = parent.children;
    if (behind == HWND_BOTTOM) {
        kids.push_back(child);
        return;
    }
    auto it = std::find(kids.begin(), kids.end(), behind);
    if (behind == HWND_TOP || it == kids.end()) {
        kids.insert(kids.begin(), child);
        return;
    }
    kids.insert(it + 1, child);
}

bool IsWithin(HWND hwnd, const WindowPtr &window) {
    std::lock_guard<std::recursive_mutex> guard(TreeLock());
    for (WindowPtr each = FindWindow(hwnd); each != nullptr; each = FindWindow(each->parent)) {
        if (each == window) {
            return true;
        }
        if (each->parent == NULLHANDLE) {
            break;
        }
    }
    return false;
}

} // namespace pm
} // namespace host

namespace {

// The window and its descendants, parents before their children.
void Collect(const WindowPtr &window, std::vector<WindowPtr> &out) {
    out.push_back(window);
    std::vector<HWND> kids;
    {
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        kids = window->children;
    }
    for (HWND kid : kids) {
        if (WindowPtr child = host::pm::FindWindow(kid)) {
            Collect(child, out);
        }
    }
}

} // namespace

extern "C" {

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x,
                     LONG y, LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams) {
    host::pm::Anchor *anchor = host::pm::CurrentAnchor();
    WindowPtr parent = host::pm::FindWindow(hwndParent);
    std::shared_ptr<host::pm::WindowClass> cls = host::pm::FindClass(host::pm::ClassName(pszClass));
    if (anchor == nullptr || !anchor->queue || parent == nullptr || cls == nullptr) {
        return NULLHANDLE;
    }
    WindowPtr owner;
    if (hwndOwner != NULLHANDLE && (owner = host::pm::FindWindow(hwndOwner)) == nullptr) {
        return NULLHANDLE;
    }
    auto window = std::make_shared<host::pm::Window>();
    window->className = cls->name;
    window->classStyle = cls->style;
    window->proc = cls->proc;
    window->parent = parent->hwnd;
    window->owner = owner != nullptr ? owner->hwnd : NULLHANDLE;
    window->style = flStyle;
    window->id = id;
    window->x = x;
    window->y = y;
    window->cx = cx;
    window->cy = cy;
    window->text = pszName != nullptr ? pszName : "";
    window->words.assign(cls->cbWindowData, 0);
    window->hab = anchor->hab;
    window->hmq = anchor->queue->hmq;
    HWND hwnd;
    {
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        hwnd = host::pm::EnterWindow(window);
        host::pm::InsertChild(*parent, hwnd, hwndInsertBehind);
    }

    std::string className = cls->name;
    CREATESTRUCT create{};
    create.pPresParams = pPresParams;
    create.pCtlData = pCtlData;
    create.id = id;
    create.hwndInsertBehind = hwndInsertBehind;
    create.hwndOwner = window->owner;
    create.cy = cy;
    create.cx = cx;
    create.y = y;
    create.x = x;
    create.flStyle = flStyle;
    create.pszText = const_cast<PSZ>(pszName);
    create.pszClass = const_cast<PSZ>(className.c_str());
    create.hwndParent = parent->hwnd;
    if (WinSendMsg(hwnd, WM_CREATE, MPFROMP(pCtlData), MPFROMP(&create)) != nullptr) {
        WinDestroyWindow(hwnd);
        return NULLHANDLE;
    }
    if (host::pm::FindWindow(hwnd) == nullptr) {
        return NULLHANDLE; // the window destroyed itself
    }
    if (cx != 0 || cy != 0) {
        WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(0, 0), MPFROM2SHORT(cx, cy));
    }
    if ((flStyle & WS_VISIBLE) != 0) {
        WinSendMsg(hwnd, WM_SHOW, MPFROMLONG(TRUE), MPVOID);
    }
    return hwnd;
}

BOOL WinDestroyWindow(HWND hwnd) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || window == host::pm::Desktop()) {
        return FALSE;
    }
    std::vector<WindowPtr> doomed;
    Collect(window, doomed);
    for (const WindowPtr &each : doomed) {
        if (!each->destroyed) {
            WinSendMsg(each->hwnd, WM_DESTROY, MPVOID, MPVOID);
        }
    }
    {
        std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
        if (WindowPtr parent = host::pm::FindWindow(window->parent)) {
            auto &kids = parent->children;
            kids.erase(std::remove(kids.begin(), kids.end(), window->hwnd), kids.end());
        }
        for (const WindowPtr &each : doomed) {
            each->destroyed = true;
            each->children.clear();
            host::pm::RemoveWindow(each->hwnd);
        }
    }
    for (const WindowPtr &each : doomed) {
        each->control.reset();
    }
    host::pm::DropFocusIfGone();
    return TRUE;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return NULLHANDLE;
    }
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    if (cmd == QW_OWNER) {
        return window->owner;
    }
    if (cmd == QW_PARENT) {
        return window->parent;
    }
    if (cmd == QW_TOP || cmd == QW_BOTTOM) {
        if (window->children.empty()) {
            return NULLHANDLE;
        }
        return cmd == QW_TOP ? window->children.front() : window->children.back();
    }
    WindowPtr parent = host::pm::FindWindow(window->parent);
    if (parent == nullptr || (cmd != QW_NEXT && cmd != QW_PREV)) {
        return NULLHANDLE;
    }
    auto &kids = parent->children;
    auto it = std::find(kids.begin(), kids.end(), window->hwnd);
    if (it == kids.end()) {
        return NULLHANDLE;
    }
    if (cmd == QW_NEXT) {
        return it + 1 == kids.end() ? NULLHANDLE : *(it + 1);
    }
    return it == kids.begin() ? NULLHANDLE : *(it - 1);
}

HWND WinWindowFromID(HWND hwndParent, ULONG id) {
    WindowPtr parent = host::pm::FindWindow(hwndParent);
    if (parent == nullptr) {
        return NULLHANDLE;
    }
    std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock());
    for (HWND kid : parent->children) {
        WindowPtr child = host::pm::FindWindow(kid);
        if (child != nullptr && child->id == id) {
            return kid;
        }
    }
    return NULLHANDLE;
}

HAB WinQueryAnchorBlock(HWND hwnd) {
    WindowPtr window = host::pm::FindWindow(hwnd);
    return window != nullptr ? window->hab : NULLHANDLE;
}

} // extern "C"
