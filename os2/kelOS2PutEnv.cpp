// The runtime's putenv as OS/2 has it: variable names match without regard to case, so a new
// spelling replaces the old entry, and a NAME= string removes the variable.
#include "kelOS2Int.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern char **environ;

namespace {

/* The name of an environment entry as it is spelled there. */
std::string EntryName(int index) {
    const char *entry = environ[index];
    const char *equals = strchr(entry, '=');
    return equals != nullptr ? std::string(entry, static_cast<size_t>(equals - entry)) : std::string(entry);
}

} // namespace

int KelpPutEnv(char *string) {
    const char *equals = strchr(string, '=');
    if (equals == nullptr || equals == string) {
        return -1;
    }
    std::string name(string, static_cast<size_t>(equals - string));
    Kel_DString utfName;
    KelpExternalToUtfDString(name.c_str(), static_cast<int>(name.size()), &utfName);

    /* Entries of the same name in another spelling go first; an entry spelled the same is
     * replaced in place by putenv. */
    bool remove = equals[1] == '\0';
    int length;
    int index;
    while ((index = KelpFindVariable(Kel_DStringValue(&utfName), &length)) != -1) {
        std::string existing = EntryName(index);
        if (!remove && existing == name) {
            break;
        }
        if (unsetenv(existing.c_str()) != 0) {
            break;
        }
    }
    Kel_DStringFree(&utfName);
    return remove ? 0 : putenv(string);
}
