// Window words: the reserved words (style, id, procedure, queue) at negative indices and the
// class's own bytes from index 0, read and written by byte offset. Each 4-byte word of a class
// is a pointer-sized slot here, so a word that WinSetWindowPtr fills holds a whole pointer.
#include "pmWindow.h"

#include <cstring>

namespace {

// The bytes of a window's class words that index addresses (byte index of 4-byte words, each
// stored in an 8-byte slot), or null when outside them.
unsigned char *Bytes(const host::pm::WindowPtr &window, LONG index, size_t size) {
    if (window == nullptr || index < 0) {
        return nullptr;
    }
    size_t offset = static_cast<size_t>(index / 4) * 8 + static_cast<size_t>(index % 4);
    if (size > 4 && index % 4 != 0) {
        return nullptr; // a pointer fills a whole slot
    }
    if (offset + size > window->words.size() || (size <= 4 && index % 4 + size > 4)) {
        return nullptr;
    }
    return window->words.data() + offset;
}

template <typename T> BOOL Store(HWND hwnd, LONG index, T value) {
    unsigned char *bytes = Bytes(host::pm::FindWindow(hwnd), index, sizeof(T));
    if (bytes == nullptr) {
        return FALSE;
    }
    memcpy(bytes, &value, sizeof(T));
    return TRUE;
}

template <typename T> T Load(HWND hwnd, LONG index) {
    T value{};
    const unsigned char *bytes = Bytes(host::pm::FindWindow(hwnd), index, sizeof(T));
    if (bytes != nullptr) {
        memcpy(&value, bytes, sizeof(T));
    }
    return value;
}

} // namespace

extern "C" {

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
    if (index == QWL_STYLE) {
        host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
        if (window == nullptr) {
            return FALSE;
        }
        window->style = ul;
        host::pm::TreeChanged();
        return TRUE;
    }
    return Store<ULONG>(hwnd, index, ul);
}

BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask) {
    if (index == QWS_FLAGS) {
        USHORT flags = WinQueryWindowUShort(hwnd, QWS_FLAGS);
        return WinSetWindowUShort(hwnd, QWS_FLAGS, static_cast<USHORT>((flags & ~flMask) | (flData & flMask)));
    }
    if (host::pm::FindWindow(hwnd) == nullptr || (index >= 0 && Bytes(host::pm::FindWindow(hwnd), index, 4) == nullptr)) {
        return FALSE;
    }
    ULONG value = WinQueryWindowULong(hwnd, index);
    return WinSetWindowULong(hwnd, index, (value & ~flMask) | (flData & flMask));
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
    if (index == QWL_STYLE || index == QWL_HMQ) {
        host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
        if (window == nullptr) {
            return 0;
        }
        return index == QWL_STYLE ? window->style : window->hmq;
    }
    return Load<ULONG>(hwnd, index);
}

BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us) {
    if (index == QWS_FLAGS) {
        host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
        if (window == nullptr) {
            return FALSE;
        }
        window->frameFlags = us;
        return TRUE;
    }
    if (index == QWS_ID) {
        host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
        if (window == nullptr) {
            return FALSE;
        }
        window->id = us;
        return TRUE;
    }
    return Store<USHORT>(hwnd, index, us);
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
    if (index == QWS_FLAGS) {
        host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
        return window != nullptr ? static_cast<USHORT>(window->frameFlags) : 0;
    }
    if (index == QWS_ID) {
        host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
        return window != nullptr ? static_cast<USHORT>(window->id) : 0;
    }
    return Load<USHORT>(hwnd, index);
}

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
    if (index == QWP_PFNWP) {
        return WinSubclassWindow(hwnd, reinterpret_cast<PFNWP>(p)) != nullptr ? TRUE : FALSE;
    }
    return Store<PVOID>(hwnd, index, p);
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
    if (index == QWP_PFNWP) {
        host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
        return window != nullptr ? reinterpret_cast<PVOID>(window->proc) : nullptr;
    }
    return Load<PVOID>(hwnd, index);
}

} // extern "C"
