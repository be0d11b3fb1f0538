// Any bytes as a PostScript distance: a value is read or the message names the text, and a
// value read is finite and the number scaled by one of the four unit factors.
#include "qoFuzzSetup.h"

#include "qoCanvPs.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Kel_Interp *interp = QoFuzzInterp();
    std::string text((const char *)data, size);
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    Kel_ResetResult(interp);
    double points = 0;
    if (QoGetPostscriptPoints(interp, text.c_str(), &points) != KEL_OK) {
        if (std::string(Kel_GetStringResult(interp)) != "bad distance \"" + text + "\"") {
            abort();
        }
        return 0;
    }
    if (!std::isfinite(points)) {
        abort();
    }
    double number = strtod(text.c_str(), NULL);
    const double factors[] = {1.0, 72.0, 72.0 / 2.54, 72.0 / 25.4};
    bool found = false;
    for (double f : factors) {
        double expected = number * f;
        if (expected == points) {
            found = true;
        }
    }
    if (!found) {
        abort();
    }
    return 0;
}
