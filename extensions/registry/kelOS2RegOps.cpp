/* The profile registry extension's operations over the host's profile calls: names are
 * converted between UTF-8 and the system code page, failures report the PM error. */
#include "kelOS2Reg.h"
#include "kelOS2.h"
#include "os2prf.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

/* A string in the system code page, converted from UTF-8 (or given as is). */
class External {
  public:
    explicit External(const char *utf, int length = -1) {
        Kel_UtfToExternalDString(NULL, utf, length, &text_);
    }
    ~External() { Kel_DStringFree(&text_); }
    External(const External &) = delete;
    External &operator=(const External &) = delete;
    const char *value() { return Kel_DStringValue(&text_); }
    int length() { return Kel_DStringLength(&text_); }

  private:
    Kel_DString text_;
};

/* A name read from a profile, as a new UTF-8 value. */
Kel_Obj *NewUtfObj(const char *external, int length) {
    Kel_DString text;
    Kel_ExternalToUtfDString(NULL, external, length, &text);
    Kel_Obj *obj = Kel_NewStringObj(Kel_DStringValue(&text), Kel_DStringLength(&text));
    Kel_DStringFree(&text);
    return obj;
}

/* The profile a key name's root names, with the application after its first backslash; a
 * profile file is closed again when the operation ends. */
class Profile {
  public:
    Profile() = default;
    ~Profile() { Close(); }
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;

    /* Opens; a failure appends the bad-file-name message. */
    bool Open(Kel_Interp *interp, Kel_Obj *keyName) {
        std::string name = Kel_GetString(keyName);
        size_t slash = name.find('\\');
        std::string root = name.substr(0, slash);
        std::string app = slash == std::string::npos ? "" : name.substr(slash + 1);
        External externalApp(app.c_str(), (int)app.size());
        app_.assign(externalApp.value(), externalApp.length());
        if (root == "BOTH") {
            hini_ = HINI_PROFILE;
        } else if (root == "USER") {
            hini_ = HINI_USERPROFILE;
        } else if (root == "SYSTEM") {
            hini_ = HINI_SYSTEMPROFILE;
        } else {
            External file(root.c_str(), (int)root.size());
            hini_ = PrfOpenProfile(KelOS2GetHAB(), file.value());
            if (hini_ == NULLHANDLE) {
                Kel_AppendResult(interp, "bad file name \"", root.c_str(), "\"", (char *)NULL);
                return false;
            }
            isFile_ = true;
        }
        return true;
    }
    void Close() {
        if (isFile_) {
            PrfCloseProfile(hini_);
            isFile_ = false;
        }
    }
    HINI hini() const { return hini_; }
    const char *app() const { return app_.c_str(); }
    bool appIsEmpty() const { return app_.empty(); }

  private:
    HINI hini_ = NULLHANDLE;
    bool isFile_ = false;
    std::string app_;
};

/* The PM error of the failed call, read before anything else can set another. */
ERRORID LastError() { return WinGetLastError(KelOS2GetHAB()); }

/* Appends the system error to the result and makes it the error code. */
void AppendSystemError(Kel_Interp *interp, ERRORID error) {
    char code[32];
    snprintf(code, sizeof(code), "%lx", (unsigned long)error);
    Kel_DString text;
    Kel_ExternalToUtfDString(NULL, "System Error", -1, &text);
    Kel_Obj *errorCode = Kel_NewListObj(0, NULL);
    Kel_ListObjAppendElement(NULL, errorCode, Kel_NewStringObj("OS/2", -1));
    Kel_ListObjAppendElement(NULL, errorCode, Kel_NewStringObj(code, -1));
    Kel_ListObjAppendElement(NULL, errorCode,
                             Kel_NewStringObj(Kel_DStringValue(&text), Kel_DStringLength(&text)));
    Kel_SetObjErrorCode(interp, errorCode);
    Kel_AppendResult(interp, Kel_DStringValue(&text), (char *)NULL);
    Kel_DStringFree(&text);
}

/* A list of names from the profile: NUL-terminated names, as many as the size given. */
class NameList {
  public:
    NameList() = default;
    ~NameList() {
        if (buffer_ != NULL) {
            Kel_Free(buffer_);
        }
    }
    NameList(const NameList &) = delete;
    NameList &operator=(const NameList &) = delete;

    /* The application names (app NULL, keys false) or the key names of app. A list that grew
     * between measuring and reading is read again. */
    bool Query(HINI hini, const char *app, bool keys) {
        if (keys && app == NULL) {
            return false;
        }
        const char *which = keys ? app : NULL;
        for (int attempt = 0; attempt < 10; attempt++) {
            ULONG size;
            if (!PrfQueryProfileSize(hini, which, NULL, &size) || size >= UINT32_MAX) {
                return false;
            }
            if (buffer_ != NULL) {
                Kel_Free(buffer_);
            }
            buffer_ = Kel_Alloc((unsigned int)size + 1);
            ULONG length = size + 1;
            if (!PrfQueryProfileData(hini, which, NULL, buffer_, &length)) {
                return false;
            }
            if (length <= size) {
                buffer_[length] = '\0';
                length_ = length;
                return true;
            }
        }
        return false;
    }

    /* Calls use with each name and its length, an empty name included. */
    template <typename Use> void Each(Use use) const {
        for (ULONG at = 0; at < length_;) {
            ULONG end = at;
            while (end < length_ && buffer_[end] != '\0') {
                end++;
            }
            use(buffer_ + at, (int)(end - at));
            at = end + 1;
        }
    }

  private:
    char *buffer_ = NULL;
    ULONG length_ = 0;
};

/* Appends a name read from the profile to the list when the pattern matches tested (the
 * name or a part of it), both in the system code page. */
void AppendMatching(Kel_Obj *list, const std::string &name, const std::string &tested,
                    Kel_Obj *pattern) {
    Kel_Obj *obj = NewUtfObj(name.data(), (int)name.size());
    Kel_IncrRefCount(obj);
    bool matches = true;
    if (pattern != NULL) {
        Kel_DString text;
        Kel_ExternalToUtfDString(NULL, tested.data(), (int)tested.size(), &text);
        matches = Kel_StringMatch(Kel_DStringValue(&text), Kel_GetString(pattern)) != 0;
        Kel_DStringFree(&text);
    }
    if (matches) {
        Kel_ListObjAppendElement(NULL, list, obj);
    }
    Kel_DecrRefCount(obj);
}

/* The data type of a write: a type name or any integer; text types are 2 and 3. */
int GetType(Kel_Interp *interp, Kel_Obj *typeObj, int *type) {
    static const char *types[] = {"binary", "long", "string", "sz", "dword", NULL};
    *type = 2;
    if (typeObj == NULL || Kel_GetIndexFromObj(interp, typeObj, types, "type", 0, type) == KEL_OK) {
        return KEL_OK;
    }
    if (Kel_GetIntFromObj(NULL, typeObj, type) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_ResetResult(interp);
    return KEL_OK;
}

bool IsText(int type) { return type == 2 || type == 3; }

int Write(Kel_Interp *interp, Profile &profile, Kel_Obj *keyName, const void *data, ULONG length) {
    External key(keyName != NULL ? Kel_GetString(keyName) : "");
    if (PrfWriteProfileData(profile.hini(), profile.app(), key.value(), const_cast<void *>(data),
                            length)) {
        return KEL_OK;
    }
    ERRORID error = LastError();
    profile.Close();
    Kel_AppendResult(interp, "unable to set value: ", (char *)NULL);
    AppendSystemError(interp, error);
    return KEL_ERROR;
}

/* Lists the key names of the profile's application (or of all its applications), each as
 * application, backslash and key when withApp is set. */
int ListKeys(Kel_Interp *interp, Kel_Obj *name, Kel_Obj *pattern, bool withApp) {
    Profile profile;
    if (!profile.Open(interp, name)) {
        return KEL_ERROR;
    }
    std::vector<std::string> apps;
    bool allApps = withApp && profile.appIsEmpty();
    if (allApps) {
        NameList appNames;
        if (!appNames.Query(profile.hini(), NULL, false)) {
            Kel_ResetResult(interp);
            return KEL_ERROR;
        }
        appNames.Each([&](const char *app, int length) { apps.emplace_back(app, length); });
    } else {
        apps.emplace_back(profile.app());
    }
    Kel_Obj *list = Kel_NewListObj(0, NULL);
    for (const std::string &app : apps) {
        NameList keys;
        if (!keys.Query(profile.hini(), app.c_str(), true)) {
            Kel_DecrRefCount(list);
            Kel_ResetResult(interp);
            return KEL_ERROR;
        }
        keys.Each([&](const char *key, int length) {
            std::string name(key, length);
            std::string shown = withApp ? app + "\\" + name : name;
            /* The pattern picks keys; over all applications it matches the whole name. */
            AppendMatching(list, shown, allApps ? shown : name, pattern);
        });
    }
    Kel_SetObjResult(interp, list);
    return KEL_OK;
}

} // namespace

int KelOS2RegDelete(Kel_Interp *interp, Kel_Obj *keyName, Kel_Obj *valueName) {
    Profile profile;
    if (!profile.Open(interp, keyName)) {
        return KEL_ERROR;
    }
    const char *value = valueName != NULL ? Kel_GetString(valueName) : "";
    if (valueName != NULL && value[0] == '\0') {
        Kel_AppendResult(interp, "bad key: cannot delete null keys", (char *)NULL);
        return KEL_ERROR;
    }
    External key(value);
    if (PrfWriteProfileData(profile.hini(), profile.app(), valueName != NULL ? key.value() : NULL,
                            NULL, 0)) {
        return KEL_OK;
    }
    ERRORID error = LastError();
    profile.Close();
    Kel_AppendResult(interp, "unable to delete key \"", value, "\" from application \"",
                     Kel_GetString(keyName), "\": ", (char *)NULL);
    AppendSystemError(interp, error);
    return KEL_ERROR;
}

int KelOS2GetValue(Kel_Interp *interp, Kel_Obj *keyName, Kel_Obj *valueName, Kel_Obj *) {
    Profile profile;
    if (!profile.Open(interp, keyName)) {
        return KEL_ERROR;
    }
    External key(Kel_GetString(valueName));
    ULONG size;
    if (!PrfQueryProfileSize(profile.hini(), profile.app(), key.value(), &size) ||
        size > 65535) {
        size = 199;
    }
    char *buffer = Kel_Alloc((unsigned int)(size != 0 ? size : 1));
    ULONG length = size;
    bool read = PrfQueryProfileData(profile.hini(), profile.app(), key.value(), buffer, &length);
    ERRORID error = read ? 0 : LastError();
    profile.Close();
    if (!read) {
        Kel_Free(buffer);
        Kel_AppendResult(interp, "unable to get key \"", Kel_GetString(valueName),
                         "\" from application \"", Kel_GetString(keyName), "\": ", (char *)NULL);
        AppendSystemError(interp, error);
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp,
                     Kel_NewByteArrayObj(reinterpret_cast<unsigned char *>(buffer), (int)length));
    Kel_Free(buffer);
    return KEL_OK;
}

int KelOS2GetKeyNames(Kel_Interp *interp, Kel_Obj *keyName, Kel_Obj *pattern) {
    return ListKeys(interp, keyName, pattern, true);
}

int KelOS2GetAppKeyNames(Kel_Interp *interp, Kel_Obj *appName, Kel_Obj *pattern) {
    return ListKeys(interp, appName, pattern, false);
}

int KelOS2GetAppNames(Kel_Interp *interp, Kel_Obj *iniFile, Kel_Obj *pattern) {
    Profile profile;
    if (!profile.Open(interp, iniFile)) {
        return KEL_ERROR;
    }
    NameList apps;
    if (!apps.Query(profile.hini(), NULL, false)) {
        Kel_ResetResult(interp);
        return KEL_ERROR;
    }
    Kel_Obj *list = Kel_NewListObj(0, NULL);
    apps.Each([&](const char *app, int length) {
        std::string name(app, length);
        AppendMatching(list, name, name, pattern);
    });
    Kel_SetObjResult(interp, list);
    return KEL_OK;
}

int KelOS2SetKey(Kel_Interp *interp, Kel_Obj *keyName, Kel_Obj *valueName, Kel_Obj *data,
                 Kel_Obj *typeObj) {
    int type;
    if (GetType(interp, typeObj, &type) != KEL_OK) {
        return KEL_ERROR;
    }
    Profile profile;
    if (!profile.Open(interp, keyName)) {
        return KEL_ERROR;
    }
    if (IsText(type) || data == NULL) {
        /* Text goes in the system code page with its NUL. */
        External text(data != NULL ? Kel_GetString(data) : "");
        return Write(interp, profile, valueName, text.value(), (ULONG)text.length() + 1);
    }
    int length;
    unsigned char *bytes = Kel_GetByteArrayFromObj(data, &length);
    return Write(interp, profile, valueName, bytes, (ULONG)length);
}

int KelOS2SetAppKey(Kel_Interp *interp, Kel_Obj *appName, Kel_Obj *keyName, Kel_Obj *data,
                    Kel_Obj *typeObj) {
    if (keyName == NULL) {
        return KEL_ERROR;
    }
    int type;
    if (GetType(interp, typeObj, &type) != KEL_OK) {
        return KEL_ERROR;
    }
    Profile profile;
    if (!profile.Open(interp, appName)) {
        return KEL_ERROR;
    }
    if (IsText(type)) {
        /* Text goes as its UTF-8 bytes, without a NUL. */
        int length;
        const char *text = Kel_GetStringFromObj(data, &length);
        return Write(interp, profile, keyName, text, (ULONG)length);
    }
    int value;
    if (Kel_GetIntFromObj(interp, data, &value) != KEL_OK) {
        return KEL_ERROR;
    }
    int32_t word = value;
    return Write(interp, profile, keyName, &word, sizeof(word));
}
