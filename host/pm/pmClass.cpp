// Window classes of the process: those registered by the program and the built-in control
// classes, which are known by "#n" names and by their 0xFFFF00nn class words.
#include "pmControls.h"
#include "pmFrameParts.h"
#include "pmWindow.h"

#include <cstdint>
#include <unordered_map>

namespace {

std::mutex classLock;

std::unordered_map<std::string, std::shared_ptr<host::pm::WindowClass>> &Classes() {
    static auto *classes = [] {
        auto *table = new std::unordered_map<std::string, std::shared_ptr<host::pm::WindowClass>>();
        auto builtin = [table](const char *name, PFNWP proc, ULONG style, ULONG words) {
            auto cls = std::make_shared<host::pm::WindowClass>();
            cls->name = name;
            cls->proc = proc;
            cls->style = style;
            cls->cbWindowData = words;
            (*table)[name] = cls;
        };
        // Frames have one word (QWL_USER) for their program, as dialogs and the toolkit use it.
        builtin("#1", host::pm::FrameWindowProc, CS_FRAME, 4);
        builtin("#10", host::pm::MleWindowProc, 0, 0);
        builtin("#4", host::pm::MenuWindowProc, 0, 0);
        // The controls of pmStatic, pmButton, pmScrollbar and pmMenu.
        builtin("#3", host::pm::ButtonWindowProc, 0, 0);
        builtin("#5", host::pm::StaticWindowProc, 0, 0);
        builtin("#8", host::pm::ScrollbarWindowProc, 0, 0);
        // Frame controls.
        builtin("#9", host::pm::TitleBarWindowProc, 0, 0);
        builtin("#minmax", host::pm::MinMaxWindowProc, 0, 0);
        // The dialogs' entry field and list box.
        builtin("#6", host::pm::EntryFieldWindowProc, 0, 0);
        builtin("#7", host::pm::ListBoxWindowProc, 0, 0);
        return table;
    }();
    return *classes;
}

} // namespace

namespace host {
namespace pm {

std::string ClassName(PCSZ pszClass) {
    auto word = reinterpret_cast<uintptr_t>(pszClass);
    if ((word >> 16) == 0xFFFF) {
        return "#" + std::to_string(word & 0xFFFF);
    }
    return pszClass != nullptr ? std::string(pszClass) : std::string();
}

std::shared_ptr<WindowClass> FindClass(const std::string &name) {
    std::lock_guard<std::mutex> guard(classLock);
    auto it = Classes().find(name);
    return it == Classes().end() ? nullptr : it->second;
}

} // namespace pm
} // namespace host

extern "C" {

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData) {
    std::string name = host::pm::ClassName(pszClassName);
    if (host::pm::ThreadAnchor(hab) == nullptr || name.empty() || name[0] == '#' ||
        pfnWndProc == nullptr) {
        return FALSE;
    }
    auto cls = std::make_shared<host::pm::WindowClass>();
    cls->name = name;
    cls->proc = pfnWndProc;
    cls->style = flStyle;
    cls->cbWindowData = cbWindowData;
    std::lock_guard<std::mutex> guard(classLock);
    Classes()[name] = cls; // windows made before keep the procedure they were made with
    return TRUE;
}

} // extern "C"
