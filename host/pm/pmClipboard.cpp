// The clipboard of the process: one holder thread at a time, formats with their data (shared
// memory the clipboard frees, or offered for delayed rendering by the owner), the owner, and the
// test calls that copy and paste as another program would.
#include "os2pmsvc.h"
#include "os2pmtest.h"
#include "pmPresent.h"
#include "pmState.h"
#include "pmWindow.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Format {
    ULONG fmt;
    ULONG data; // 0: offered, rendered on first read
    ULONG info;
};

struct Clipboard {
    std::mutex lock;
    std::condition_variable released;
    bool held = false;
    std::thread::id holder;
    bool rendering = false; // the owner may place data while a reader waits for it
    bool changed = false;   // emptied or given data since the display last saw it
    std::vector<Format> formats;
};

Clipboard &Board() {
    static auto *board = new Clipboard();
    return *board;
}

// Kept outside the lock so that giving up the ownership is one atomic store.
std::atomic<HWND> owner{NULLHANDLE};

void FreeData(const Format &format) {
    if (format.data != 0 && (format.info & CFI_POINTER) != 0 && (format.info & CFI_OWNERFREE) == 0) {
        DosFreeMem(reinterpret_cast<PVOID>(static_cast<uintptr_t>(format.data)));
    }
}

// Waits until the calling thread holds the clipboard, running messages sent to its queue
// meanwhile (the holder may be asking one of its windows to render).
void Acquire() {
    Clipboard &board = Board();
    host::pm::Anchor *anchor = host::pm::CurrentAnchor();
    std::unique_lock<std::mutex> guard(board.lock);
    while (board.held && board.holder != std::this_thread::get_id()) {
        board.released.wait_for(guard, std::chrono::milliseconds(2));
        if (anchor != nullptr && anchor->queue) {
            guard.unlock();
            host::pm::ServeSent(*anchor->queue);
            guard.lock();
        }
    }
    board.held = true;
    board.holder = std::this_thread::get_id();
}

bool HeldByCaller() {
    Clipboard &board = Board();
    std::lock_guard<std::mutex> guard(board.lock);
    return board.held && board.holder == std::this_thread::get_id();
}

void Release() {
    Clipboard &board = Board();
    {
        std::lock_guard<std::mutex> guard(board.lock);
        board.held = false;
        board.holder = std::thread::id();
    }
    board.released.notify_all();
}

void Empty() {
    HWND old = owner.load();
    if (old != NULLHANDLE && host::pm::FindWindow(old) != nullptr) {
        WinSendMsg(old, WM_DESTROYCLIPBOARD, MPVOID, MPVOID);
    }
    std::vector<Format> formats;
    {
        Clipboard &board = Board();
        std::lock_guard<std::mutex> guard(board.lock);
        formats.swap(board.formats);
    }
    for (const Format &format : formats) {
        FreeData(format);
    }
    owner.store(NULLHANDLE);
    std::lock_guard<std::mutex> guard(Board().lock);
    Board().changed = true;
}

// Giveable shared memory handed over whole (its base address).
bool GiveableMemory(ULONG data) {
    ULONG cb = 0, flags = 0;
    if (data % static_cast<ULONG>(sysconf(_SC_PAGESIZE)) != 0) {
        return false;
    }
    return DosQueryMem(reinterpret_cast<PVOID>(static_cast<uintptr_t>(data)), &cb, &flags) == NO_ERROR &&
           (flags & PAG_SHARED) != 0 && (flags & PAG_BASE) != 0;
}

bool Place(ULONG data, ULONG fmt, ULONG info) {
    if (fmt == 0 || (info & (CFI_POINTER | CFI_HANDLE)) == 0 ||
        (info & (CFI_POINTER | CFI_HANDLE)) == (CFI_POINTER | CFI_HANDLE) ||
        (data != 0 && (info & CFI_POINTER) != 0 && !GiveableMemory(data))) {
        return false;
    }
    Format old{0, 0, 0};
    {
        Clipboard &board = Board();
        std::lock_guard<std::mutex> guard(board.lock);
        bool mayPlace = (board.held && board.holder == std::this_thread::get_id()) || board.rendering;
        if (!mayPlace) {
            return false;
        }
        auto it = board.formats.begin();
        while (it != board.formats.end() && it->fmt != fmt) {
            ++it;
        }
        if (it == board.formats.end()) {
            board.formats.push_back(Format{fmt, data, info});
        } else {
            old = *it;
            *it = Format{fmt, data, info};
        }
        board.changed = true;
    }
    if (old.data != data) {
        FreeData(old);
    }
    return true;
}

bool Lookup(ULONG fmt, Format *out) {
    Clipboard &board = Board();
    std::lock_guard<std::mutex> guard(board.lock);
    for (const Format &format : board.formats) {
        if (format.fmt == fmt) {
            *out = format;
            return true;
        }
    }
    return false;
}

// The data of a format, asking the owner to render an offered one (the caller holds the board).
ULONG Read(ULONG fmt) {
    Format format{};
    if (!Lookup(fmt, &format)) {
        return 0;
    }
    if (format.data == 0) {
        HWND who = owner.load();
        if (who == NULLHANDLE || host::pm::FindWindow(who) == nullptr) {
            return 0;
        }
        Clipboard &board = Board();
        {
            std::lock_guard<std::mutex> guard(board.lock);
            board.rendering = true;
        }
        WinSendMsg(who, WM_RENDERFMT, MPFROMLONG(fmt), MPVOID);
        {
            std::lock_guard<std::mutex> guard(board.lock);
            board.rendering = false;
        }
        if (!Lookup(fmt, &format)) {
            return 0;
        }
    }
    return format.data;
}

bool CallerMay(HAB hab) { return host::pm::ThreadAnchor(hab) != nullptr; }

// The text of CF_TEXT (rendered now when offered); false when there is none. The caller holds
// the board.
bool TextOf(std::string *text) {
    ULONG data = Read(CF_TEXT);
    ULONG size = 0, flags = 0;
    const char *p = reinterpret_cast<const char *>(static_cast<uintptr_t>(data));
    if (data == 0 || DosQueryMem(const_cast<char *>(p), &size, &flags) != NO_ERROR) {
        return false;
    }
    *text = std::string(p, strnlen(p, size));
    return true;
}

// On a display: a clipboard that changed is what the display's other programs paste (the
// caller holds the board, about to close it).
void Publish() {
    if (!host::pm::Presenting()) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(Board().lock);
        if (!Board().changed) {
            return;
        }
        Board().changed = false;
    }
    std::string text;
    bool has = TextOf(&text);
    host::pm::PresenterClipboardSet(has, text);
}

// On a display, while another program holds its clipboard, CF_TEXT is that program's text
// (the caller holds the board).
void TakeForeign() {
    std::string text;
    int got = host::pm::Presenting() ? host::pm::PresenterClipboardForeign(&text) : 0;
    if (got == 0) {
        return;
    }
    Empty();
    if (got < 0) {
        std::lock_guard<std::mutex> guard(Board().lock);
        Board().changed = false; // the other program holds it, with nothing to give
        return;
    }
    PVOID memory = nullptr;
    if (DosAllocSharedMem(&memory, nullptr, static_cast<ULONG>(text.size() + 1),
                          PAG_COMMIT | OBJ_GIVEABLE | PAG_READ | PAG_WRITE) != NO_ERROR) {
        return;
    }
    std::memcpy(memory, text.c_str(), text.size() + 1);
    if (!Place(static_cast<ULONG>(reinterpret_cast<uintptr_t>(memory)), CF_TEXT, CFI_POINTER)) {
        DosFreeMem(memory);
    }
    std::lock_guard<std::mutex> guard(Board().lock);
    Board().changed = false; // the display's own text: nothing to publish
}

} // namespace

namespace host {
namespace pm {

void ClipboardTakenOnDisplay() {
    HWND who = owner.exchange(NULLHANDLE);
    if (who != NULLHANDLE) {
        WinPostMsg(who, WM_DESTROYCLIPBOARD, MPVOID, MPVOID);
    }
}

void QueueEnds(HMQ hmq) {
    ForgetCursor(hmq);
    // A thread that ends holding the clipboard open would keep every other waiting.
    if (HeldByCaller()) {
        Release();
    }
}

} // namespace pm
} // namespace host

extern "C" {

BOOL WinOpenClipbrd(HAB hab) {
    if (!CallerMay(hab)) {
        return FALSE;
    }
    Acquire();
    return TRUE;
}

BOOL WinCloseClipbrd(HAB hab) {
    if (!CallerMay(hab) || !HeldByCaller()) {
        return FALSE;
    }
    Publish();
    Release();
    return TRUE;
}

BOOL WinEmptyClipbrd(HAB hab) {
    if (!CallerMay(hab) || !HeldByCaller()) {
        return FALSE;
    }
    Empty();
    return TRUE;
}

BOOL WinSetClipbrdData(HAB hab, ULONG ulData, ULONG fmt, ULONG rgfFmtInfo) {
    return CallerMay(hab) && Place(ulData, fmt, rgfFmtInfo) ? TRUE : FALSE;
}

ULONG WinQueryClipbrdData(HAB hab, ULONG fmt) {
    if (!CallerMay(hab) || !HeldByCaller()) {
        return 0;
    }
    if (fmt == CF_TEXT) {
        TakeForeign();
    }
    return Read(fmt);
}

BOOL WinQueryClipbrdFmtInfo(HAB hab, ULONG fmt, PULONG prgfFmtInfo) {
    Format format{};
    if (!CallerMay(hab) || prgfFmtInfo == nullptr || !Lookup(fmt, &format)) {
        return FALSE;
    }
    *prgfFmtInfo = format.info;
    return TRUE;
}

ULONG WinEnumClipbrdFmts(HAB hab, ULONG fmt) {
    if (!CallerMay(hab)) {
        return 0;
    }
    Clipboard &board = Board();
    std::lock_guard<std::mutex> guard(board.lock);
    bool after = fmt == 0;
    for (const Format &format : board.formats) {
        if (after) {
            return format.fmt;
        }
        after = format.fmt == fmt;
    }
    return 0;
}

BOOL WinSetClipbrdOwner(HAB hab, HWND hwnd) {
    if (hwnd == NULLHANDLE) {
        owner.store(NULLHANDLE); // no lock, no allocation: a signal handler may call this
        return TRUE;
    }
    if (!CallerMay(hab)) {
        return FALSE;
    }
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return FALSE;
    }
    owner.store(window->hwnd);
    return TRUE;
}

HWND WinQueryClipbrdOwner(HAB hab) {
    (void)hab;
    HWND who = owner.load();
    return who != NULLHANDLE && host::pm::FindWindow(who) != nullptr ? who : NULLHANDLE;
}

BOOL HostPmClipboardSetText(PCSZ pszText) {
    if (pszText == nullptr) {
        return FALSE;
    }
    size_t length = std::strlen(pszText);
    if (length >= 0xFFFFFFFFUL) {
        return FALSE;
    }
    PVOID memory = nullptr;
    if (DosAllocSharedMem(&memory, nullptr, static_cast<ULONG>(length + 1),
                          PAG_COMMIT | OBJ_GIVEABLE | PAG_READ | PAG_WRITE) != NO_ERROR) {
        return FALSE;
    }
    std::memcpy(memory, pszText, length + 1);
    Acquire();
    Empty();
    bool placed = Place(static_cast<ULONG>(reinterpret_cast<uintptr_t>(memory)), CF_TEXT, CFI_POINTER);
    Publish();
    Release();
    if (!placed) {
        DosFreeMem(memory);
    }
    return placed ? TRUE : FALSE;
}

LONG HostPmClipboardText(PCH pchBuffer, LONG cb) {
    Acquire();
    TakeForeign();
    ULONG data = Read(CF_TEXT);
    LONG length = -1;
    ULONG size = 0, flags = 0;
    const char *text = reinterpret_cast<const char *>(static_cast<uintptr_t>(data));
    if (data != 0 && DosQueryMem(const_cast<char *>(text), &size, &flags) == NO_ERROR) {
        // The text ends at its NUL or at the end of its memory, whichever comes first.
        length = host::pm::CopyText(std::string(text, strnlen(text, size)), pchBuffer, cb);
    }
    Release();
    return length;
}

} // extern "C"
