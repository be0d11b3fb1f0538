// Random format strings into the time formatter, in Greenwich and local time and with
// small buffers: the text must fit its buffer and end in a NUL, never overrun it.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "kelInt.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    size_t room = data[0];
    std::string format(reinterpret_cast<const char *>(data + 1), size - 1);
    static const long times[] = {0, -1, 951782400, 2147483647L, -2147483647L - 1};
    for (long t : times) {
        for (int useGMT = 0; useGMT < 2; useGMT++) {
            time_t value = static_cast<time_t>(t);
            struct tm fields = *KelpGetDate(&value, useGMT);
            std::vector<char> buffer(room + 1, '\x7f');
            size_t length = KelpStrftime(buffer.data(), room, format.c_str(), &fields, useGMT);
            if (buffer[room] != '\x7f' || (length != 0 && (length >= room || buffer[length] != '\0'))) {
                abort();
            }
        }
    }
    return 0;
}
