// Any bytes as a colour name or "#" form: the "#" forms and the name search must answer 0 or
// components whose packed pixel agrees with them.
#include "qoInt.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string spec(reinterpret_cast<const char *>(data), size);
    XColor color = {};
    if (XParseColor(NULL, 0, spec.c_str(), &color)) {
        unsigned long want = 0x20000000UL | ((unsigned long)(color.blue >> 8) << 16) |
                             (color.green & 0xFF00) | (color.red >> 8);
        if (color.pixel != want || color.flags != 7) {
            abort();
        }
    }
    return 0;
}
