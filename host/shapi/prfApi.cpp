/* The profile calls: handles of opened profile files, the user and system profiles and their
 * joint view, queries of data and name lists, and writes. */
#include "../dos/dosFileSys.h"
#include "../pm/pmLastError.h"
#include "prfFile.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <pwd.h>
#include <unistd.h>

using host::prf::App;
using host::prf::Key;
using host::prf::Profile;

namespace {

std::mutex tableLock;
std::map<HINI, std::string> openedFiles; /* handle: Linux name of the file */
HINI nextHandle = 0x10000;

BOOL Fail(USHORT error) {
    host::SetLastPmError(error);
    return FALSE;
}

std::string HomeDirectory() {
    const char *home = getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    struct passwd entry, *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr) {
        return found->pw_dir;
    }
    return "/";
}

/* The Linux name of the user or system profile: the OS/2 name in USER_INI or SYSTEM_INI, else
 * ~/.os2/OS2.INI or ~/.os2/OS2SYS.INI. A name whose directory is missing still gets a name
 * (the directory's below an existing one), so that the first write can make it; "" when
 * even that cannot be had. */
std::string PredefinedPath(HINI hini) {
    bool user = hini == HINI_USERPROFILE;
    const char *setting = getenv(user ? "USER_INI" : "SYSTEM_INI");
    if (setting == nullptr || setting[0] == '\0') {
        return HomeDirectory() + (user ? "/.os2/OS2.INI" : "/.os2/OS2SYS.INI");
    }
    host::ResolvedPath resolved;
    if (host::ResolvePath(setting, resolved) == NO_ERROR) {
        return resolved.linuxPath;
    }
    std::string name = setting;
    size_t cut = name.find_last_of("/\\");
    if (cut == std::string::npos || cut == 0 || name[cut - 1] == ':') {
        return "";
    }
    if (host::ResolvePath(name.substr(0, cut).c_str(), resolved) != NO_ERROR) {
        return "";
    }
    return resolved.linuxPath + "/" + name.substr(cut + 1);
}

/* A file a handle reads: its Linux name, and whether a missing file is an empty profile. */
struct Source {
    std::string path;
    bool missingIsEmpty;
};

/* The files behind a handle, in the order they are asked; false for a bad handle. */
bool SourcesOf(HINI hini, std::vector<Source> &sources) {
    if (hini == HINI_PROFILE) {
        sources = {{PredefinedPath(HINI_USERPROFILE), true},
                   {PredefinedPath(HINI_SYSTEMPROFILE), true}};
        return true;
    }
    if (hini == HINI_USERPROFILE || hini == HINI_SYSTEMPROFILE) {
        sources = {{PredefinedPath(hini), true}};
        return true;
    }
    std::lock_guard<std::mutex> guard(tableLock);
    auto found = openedFiles.find(hini);
    if (found == openedFiles.end()) {
        return false;
    }
    sources = {{found->second, false}};
    return true;
}

void AppendName(std::string &list, std::vector<std::string> &seen, const std::string &name) {
    for (const std::string &known : seen) {
        if (known == name) {
            return;
        }
    }
    seen.push_back(name);
    list.append(name);
    list.push_back('\0');
}

/* What a query asks for: key data, or a list of names (each with its NUL) without
 * duplicates, the earlier profile's first. 0 or an error number. */
USHORT Answer(HINI hini, PCSZ app, PCSZ key, std::string &answer, bool &isList) {
    std::vector<Source> sources;
    if (!SourcesOf(hini, sources)) {
        return PMERR_INVALID_INI_HANDLE;
    }
    std::vector<Profile> profiles(sources.size());
    for (size_t i = 0; i < sources.size(); i++) {
        if (sources[i].path.empty()) {
            continue;
        }
        USHORT error = host::prf::ReadProfileFile(sources[i].path, sources[i].missingIsEmpty,
                                                  profiles[i]);
        if (error != 0) {
            return error;
        }
    }
    answer.clear();
    isList = app == nullptr || key == nullptr;
    std::vector<std::string> seen;
    bool found = app == nullptr;
    for (const Profile &profile : profiles) {
        if (app == nullptr) {
            for (const App &each : profile.apps) {
                AppendName(answer, seen, each.name);
            }
            continue;
        }
        const App *application = profile.FindApp(app);
        if (application == nullptr) {
            continue;
        }
        if (key == nullptr) {
            found = true;
            for (const Key &each : application->keys) {
                AppendName(answer, seen, each.name);
            }
            continue;
        }
        if (const Key *value = host::prf::FindKey(*application, key)) {
            answer = value->data;
            return 0;
        }
    }
    return found ? 0 : PMERR_PRF_NOT_FOUND;
}

/* Runs a call, turning a failed allocation into an I/O error. */
template <typename Call> BOOL Guarded(Call call) {
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return Fail(PMERR_PRF_IO_ERROR);
    }
}

} // namespace

extern "C" HINI PrfOpenProfile(HAB, PCSZ pszFileName) {
    if (pszFileName == nullptr) {
        Fail(PMERR_PRF_INVALID_PARAMETER);
        return NULLHANDLE;
    }
    HINI handle = NULLHANDLE;
    Guarded([&]() -> BOOL {
        host::ResolvedPath resolved;
        if (host::ResolvePath(pszFileName, resolved) != NO_ERROR || !resolved.exists) {
            return Fail(PMERR_PRF_NOT_FOUND);
        }
        Profile profile;
        USHORT error = host::prf::ReadProfileFile(resolved.linuxPath, false, profile);
        if (error != 0) {
            return Fail(error);
        }
        std::lock_guard<std::mutex> guard(tableLock);
        handle = nextHandle++;
        openedFiles[handle] = resolved.linuxPath;
        return TRUE;
    });
    return handle;
}

extern "C" BOOL PrfCloseProfile(HINI hini) {
    std::lock_guard<std::mutex> guard(tableLock);
    if (openedFiles.erase(hini) == 0) {
        return Fail(PMERR_INVALID_INI_HANDLE);
    }
    return TRUE;
}

namespace {

/* Answers a query and hands the answer to use, with failures recorded as the last error. */
template <typename Use>
BOOL Answered(HINI hini, PCSZ app, PCSZ key, Use use) {
    return Guarded([&]() -> BOOL {
        std::string answer;
        bool isList;
        USHORT error = Answer(hini, app, key, answer, isList);
        if (error != 0) {
            return Fail(error);
        }
        use(answer, isList);
        return TRUE;
    });
}

} // namespace

extern "C" BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen) {
    if (pulReqLen == nullptr) {
        return Fail(PMERR_PRF_INVALID_PARAMETER);
    }
    return Answered(hini, pszApp, pszKey,
                    [&](const std::string &answer, bool) { *pulReqLen = answer.size(); });
}

extern "C" BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer,
                                    PULONG pulBufferLength) {
    if (pulBufferLength == nullptr || (pBuffer == nullptr && *pulBufferLength != 0)) {
        return Fail(PMERR_PRF_INVALID_PARAMETER);
    }
    return Answered(hini, pszApp, pszKey, [&](const std::string &answer, bool isList) {
        ULONG room = *pulBufferLength;
        ULONG copied = answer.size() < room ? answer.size() : room;
        if (copied != 0) {
            memcpy(pBuffer, answer.data(), copied);
        }
        if (isList && copied == answer.size() && copied < room) {
            static_cast<char *>(pBuffer)[copied] = '\0';
        }
        *pulBufferLength = copied;
    });
}

extern "C" BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pData,
                                    ULONG cchDataLength) {
    if (hini == HINI_PROFILE) {
        return Fail(PMERR_PRF_WRITE_REFUSED);
    }
    return Guarded([&]() -> BOOL {
        std::vector<Source> sources;
        if (!SourcesOf(hini, sources)) {
            return Fail(PMERR_INVALID_INI_HANDLE);
        }
        if (pszApp == nullptr) {
            return Fail(PMERR_PRF_INVALID_PARAMETER);
        }
        std::string app = pszApp;
        bool setting = pszKey != nullptr && pData != nullptr;
        if (app.size() + 1 > host::prf::kMaxLength ||
            (pszKey != nullptr && strlen(pszKey) + 1 > host::prf::kMaxLength) ||
            (setting && cchDataLength > host::prf::kMaxLength)) {
            return Fail(PMERR_PRF_TOO_LONG);
        }
        const Source &file = sources.front();
        if (file.path.empty()) {
            return Fail(setting ? PMERR_PRF_IO_ERROR : PMERR_PRF_NOT_FOUND);
        }
        /* Only the user and system profiles come into being with their first value. */
        bool create = setting && file.missingIsEmpty;
        USHORT error = host::prf::UpdateProfileFile(file.path, create, [&](Profile &profile) {
            auto application = profile.apps.begin();
            while (application != profile.apps.end() && application->name != app) {
                ++application;
            }
            if (pszKey == nullptr) { /* the whole application goes */
                if (application == profile.apps.end()) {
                    return (USHORT)PMERR_PRF_NOT_FOUND;
                }
                profile.apps.erase(application);
                return (USHORT)0;
            }
            if (!setting) { /* one key goes, and its application with its last key */
                if (application == profile.apps.end()) {
                    return (USHORT)PMERR_PRF_NOT_FOUND;
                }
                auto &keys = application->keys;
                auto key = keys.begin();
                while (key != keys.end() && key->name != pszKey) {
                    ++key;
                }
                if (key == keys.end()) {
                    return (USHORT)PMERR_PRF_NOT_FOUND;
                }
                keys.erase(key);
                if (keys.empty()) {
                    profile.apps.erase(application);
                }
                return (USHORT)0;
            }
            if (application == profile.apps.end()) {
                profile.apps.push_back(App{app, {}});
                application = profile.apps.end() - 1;
            }
            std::string data(static_cast<const char *>(pData), cchDataLength);
            if (Key *key = host::prf::FindKey(*application, pszKey)) {
                key->data = std::move(data);
            } else {
                application->keys.push_back(Key{pszKey, std::move(data)});
            }
            return (USHORT)0;
        });
        return error != 0 ? Fail(error) : TRUE;
    });
}
