// Fuzz target for the profile reader: any bytes are either refused or read into a profile
// that the writer lays out again and the reader reads back unchanged.
#include "prfFormat.h"

#include <cstdlib>

namespace {

bool Same(const host::prf::Profile &a, const host::prf::Profile &b) {
    if (a.apps.size() != b.apps.size()) {
        return false;
    }
    for (size_t i = 0; i < a.apps.size(); i++) {
        const host::prf::App &x = a.apps[i], &y = b.apps[i];
        if (x.name != y.name || x.keys.size() != y.keys.size()) {
            return false;
        }
        for (size_t k = 0; k < x.keys.size(); k++) {
            if (x.keys[k].name != y.keys[k].name || x.keys[k].data != y.keys[k].data) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size) {
    host::prf::Profile profile;
    if (!host::prf::Parse(data, size, profile)) {
        return 0;
    }
    std::string bytes;
    host::prf::Profile again;
    if (!host::prf::Serialize(profile, bytes) ||
        !host::prf::Parse(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(),
                          again) ||
        !Same(profile, again)) {
        abort();
    }
    return 0;
}
