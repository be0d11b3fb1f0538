// The window layer's side of the display presenter: the presenter library is loaded by the
// first start when a display is to be used, and every later call goes through its record.
#include "pmPresent.h"

#include "os2pmtest.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace host {
namespace pm {

std::atomic<bool> presenting{false};

namespace {

const PresenterCalls *calls = nullptr;

// The presenter library beside this one: found through this library's own file name, so that
// the build tree and an installed tree work alike.
const PresenterCalls *LoadPresenter() {
    Dl_info self;
    std::string path = HOST_PM_PRESENTER_LIBRARY;
    if (dladdr(reinterpret_cast<void *>(&LoadPresenter), &self) != 0 && self.dli_fname != nullptr) {
        std::string own = self.dli_fname;
        size_t slash = own.rfind('/');
        if (slash != std::string::npos) {
            path = own.substr(0, slash + 1) + HOST_PM_PRESENTER_LIBRARY;
        }
    }
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "os2host: cannot load the display presenter (%s): running headless\n",
                     dlerror());
        return nullptr;
    }
    using Entry = const PresenterCalls *(*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, HOST_PM_PRESENTER_ENTRY));
    if (entry == nullptr) {
        std::fprintf(stderr, "os2host: %s has no %s: running headless\n", path.c_str(),
                     HOST_PM_PRESENTER_ENTRY);
        return nullptr;
    }
    // The library stays loaded for the life of the process.
    return entry();
}

} // namespace

bool PresenterStart(LONG *cx, LONG *cy) {
    static std::once_flag once;
    std::call_once(once, [] {
        // Headless programs, the default, never load the presenter or the display libraries.
        const char *display = getenv("DISPLAY");
        if (display != nullptr && *display != '\0' && getenv("OS2PM_HEADLESS") == nullptr) {
            calls = LoadPresenter();
        }
    });
    return calls != nullptr && calls->start(cx, cy);
}

// The calls below are made only while presenting, which needs a started presenter.
void PresenterBeforeWait(HMQ hmq) {
    if (calls != nullptr) {
        calls->beforeWait(hmq);
    }
}

void PresenterWarpPointer(LONG x, LONG y) {
    if (calls != nullptr) {
        calls->warpPointer(x, y);
    }
}

void PresenterBell() {
    if (calls != nullptr) {
        calls->bell();
    }
}

void PresenterPointerChanged(HPOINTER hptr, bool shown) {
    if (calls != nullptr) {
        calls->pointerChanged(hptr, shown);
    }
}

void PresenterClipboardSet(bool hasText, const std::string &text) {
    if (calls != nullptr) {
        calls->clipboardSet(hasText, text);
    }
}

int PresenterClipboardForeign(std::string *text) {
    return calls != nullptr ? calls->clipboardForeign(text) : 0;
}

} // namespace pm
} // namespace host

extern "C" VOID HostPmPresenterSync(VOID) {
    if (host::pm::Presenting() && host::pm::calls != nullptr) {
        host::pm::calls->sync();
    }
}
