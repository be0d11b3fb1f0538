// Loading of dynamic-link libraries: OS/2 module handles over the system's dynamic loader, with
// its failures turned into OS/2 return codes, and the module that holds an address.
#include "os2module.h"

#include "dosFileSys.h"
#include "dosModules.h"

#include <link.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <cctype>
#include <mutex>
#include <string>

namespace {

std::mutex moduleMutex;
struct Module {
    void *loaderHandle;
    int useCount; // loads not yet matched by a free
};
std::map<HMODULE, Module> modules;
HMODULE nextModule = HOST_PROGRAM_MODULE + 1;

/* The OS/2 code for a loader failure, from the loader's description of it. */
APIRET RcFromLoaderError(const char *message) {
    std::string text = message != nullptr ? message : "";
    if (text.find("No such file") != std::string::npos) {
        return ERROR_FILE_NOT_FOUND;
    }
    if (text.find("undefined symbol") != std::string::npos) {
        return ERROR_INVALID_ORDINAL;
    }
    if (text.find("invalid ELF header") != std::string::npos ||
        text.find("file too short") != std::string::npos ||
        text.find("wrong ELF class") != std::string::npos) {
        return ERROR_INVALID_EXE_SIGNATURE;
    }
    return ERROR_INVALID_MODULETYPE;
}

void StoreFailName(PSZ pszName, ULONG cbName, const char *name) {
    if (pszName == nullptr || cbName == 0) {
        return;
    }
    size_t length = strlen(name);
    if (length >= cbName) {
        length = cbName - 1;
    }
    memcpy(pszName, name, length);
    pszName[length] = '\0';
}

} // namespace

namespace host {

bool ModuleLinuxPath(HMODULE hmod, std::string &linuxPath) {
    std::lock_guard<std::mutex> lock(moduleMutex);
    auto it = modules.find(hmod);
    struct link_map *map = nullptr;
    if (it == modules.end() || dlinfo(it->second.loaderHandle, RTLD_DI_LINKMAP, &map) != 0 ||
        map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
        return false;
    }
    /* The loader keeps the name it was given, which may go through "..". */
    char *full = realpath(map->l_name, nullptr);
    linuxPath = full != nullptr ? full : map->l_name;
    free(full);
    return true;
}

} // namespace host

namespace {

// The shell's configuration library (its colour wheel) is not part of this system: a program
// that asks for it finds none and uses its own means.
bool ShellConfigLibrary(PCSZ name) {
    const char *base = name;
    for (const char *p = name; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\' || *p == ':') {
            base = p + 1;
        }
    }
    std::string word;
    for (const char *p = base; *p != '\0'; ++p) {
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    return word == "WPCONFIG" || word == "WPCONFIG.DLL";
}

} // namespace

extern "C" {

APIRET DosLoadModule(PSZ pszName, ULONG cbName, PCSZ pszModname, PHMODULE phmod) {
    if (pszModname == nullptr || phmod == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    if (ShellConfigLibrary(pszModname)) {
        StoreFailName(pszName, cbName, pszModname);
        return ERROR_FILE_NOT_FOUND;
    }
    std::string loaderName;
    host::ResolvedPath resolved;
    if (host::ResolvePath(pszModname, resolved) == NO_ERROR && resolved.exists) {
        loaderName = resolved.linuxPath;
    } else if (strpbrk(pszModname, "/\\:") == nullptr) {
        loaderName = pszModname; // searched for in the library search path
    } else {
        StoreFailName(pszName, cbName, pszModname);
        return ERROR_FILE_NOT_FOUND;
    }

    std::lock_guard<std::mutex> lock(moduleMutex);
    void *handle = dlopen(loaderName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        StoreFailName(pszName, cbName, pszModname);
        return RcFromLoaderError(dlerror());
    }
    for (auto &entry : modules) {
        if (entry.second.loaderHandle == handle) {
            dlclose(handle); // one loader reference per module; the use count counts loads
            entry.second.useCount++;
            *phmod = entry.first;
            return NO_ERROR;
        }
    }
    HMODULE hmod = nextModule++;
    modules[hmod] = Module{handle, 1};
    *phmod = hmod;
    return NO_ERROR;
}

APIRET DosQueryModFromEIP(PHMODULE phMod, PULONG pObjNum, ULONG BuffLen, PCH pBuff,
                          PULONG pOffset, ULONG Address) {
    if (phMod == nullptr || pObjNum == nullptr || pOffset == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(Address), &info) == 0 || info.dli_fname == nullptr) {
        return ERROR_INVALID_ADDRESS;
    }
    std::lock_guard<std::mutex> lock(moduleMutex);
    void *handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr || handle == dlopen(nullptr, RTLD_NOW)) {
        *phMod = HOST_PROGRAM_MODULE;
    } else {
        HMODULE hmod = 0;
        for (auto &entry : modules) {
            if (entry.second.loaderHandle == handle) {
                hmod = entry.first;
            }
        }
        if (hmod == 0) {
            /* A library the program was linked with: known from now on, never unloaded. */
            hmod = nextModule++;
            modules[hmod] = Module{handle, 1};
        } else {
            dlclose(handle);
        }
        *phMod = hmod;
    }
    *pObjNum = 0;
    *pOffset = Address - reinterpret_cast<ULONG>(info.dli_fbase);
    if (pBuff != nullptr && BuffLen > 0) {
        const char *base = strrchr(info.dli_fname, '/');
        StoreFailName(pBuff, BuffLen, base != nullptr ? base + 1 : info.dli_fname);
    }
    return NO_ERROR;
}

APIRET DosQueryProcAddr(HMODULE hmod, ULONG ordinal, PCSZ pszName, PPFN ppfn) {
    if (ppfn == nullptr || pszName == nullptr || ordinal != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> lock(moduleMutex);
    auto it = modules.find(hmod);
    if (it == modules.end()) {
        return ERROR_INVALID_HANDLE;
    }
    dlerror();
    void *address = dlsym(it->second.loaderHandle, pszName);
    if (address == nullptr) {
        return ERROR_PROC_NOT_FOUND;
    }
    *ppfn = reinterpret_cast<PFN>(address);
    return NO_ERROR;
}

APIRET DosFreeModule(HMODULE hmod) {
    std::lock_guard<std::mutex> lock(moduleMutex);
    auto it = modules.find(hmod);
    if (it == modules.end()) {
        return ERROR_INVALID_HANDLE;
    }
    if (--it->second.useCount == 0) {
        dlclose(it->second.loaderHandle);
        modules.erase(it);
    }
    return NO_ERROR;
}

} // extern "C"
