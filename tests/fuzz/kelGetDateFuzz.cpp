// Random texts into the date parser, over bases and zones that reach every calendar path:
// any text must give a time or a failure, never a crash.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "kelInt.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    static const long bases[] = {0, 954032400 /* a day before summer time */, -1,
                                 2147483647L, -2147483647L - 1};
    static const long zones[] = {-50000, -60, 0, 300};
    for (long base : bases) {
        for (long zone : zones) {
            long result = 0;
            if (KelGetDate(text.c_str(), base, zone, &result) == 0 &&
                (result < INT32_MIN || result > INT32_MAX)) {
                abort();
            }
        }
    }
    return 0;
}
