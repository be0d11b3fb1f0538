// Any bytes as option text read by the option command, then a lookup: errors must name a line,
// and the database must stay usable.
#include "qoFuzzSetup.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Kel_Interp *interp = QoFuzzInterp();
    static std::string path = [] {
        char name[] = "/tmp/qooptfuzzXXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) {
            abort();
        }
        close(fd);
        return std::string(name);
    }();
    FILE *f = fopen(path.c_str(), "wb");
    if (f == NULL) {
        abort();
    }
    fwrite(data, 1, size, f);
    fclose(f);
    std::string script = "option clear; catch {option readfile " + path +
                         "} msg; option get . a A; set msg";
    if (Kel_Eval(interp, script.c_str()) != KEL_OK) {
        abort();
    }
    const char *msg = Kel_GetStringResult(interp);
    if (*msg != '\0' && strncmp(msg, "missing ", 8) != 0) {
        abort();
    }
    return 0;
}
