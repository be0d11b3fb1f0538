// Any bytes as a dash value: what Qo_GetDash accepts prints back to a value that reads as the
// same dash, and patterns convert at any width to lengths within 1..255.
#include "qoFuzzSetup.h"

#include "qoCanvInt.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Builds a comparable key from the signed number and its |number| bytes, so -3 gives "-3:" plus
// three bytes. Up to sizeof(char *) bytes sit inline in array; longer ones are reached through pt.
std::string Bytes(const Qo_Dash &dash) {
    int n = dash.number < 0 ? -dash.number : dash.number;
    const char *p = n > (int)sizeof(char *) ? dash.pattern.pt : dash.pattern.array;
    return std::to_string(dash.number) + ":" + std::string(p, (size_t)n);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Kel_Interp *interp = QoFuzzInterp();
    if (size < 1) {
        return 0;
    }
    // The first byte picks the width, from 0 to 382.5 in steps of 1.5; the rest is the dash text.
    double width = data[0] * 1.5;
    std::string text((const char *)data + 1, size - 1);
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    Qo_Dash dash;
    // Zeroed first so that a failed parse can be checked for leaving no dash behind.
    dash.number = 0;
    Kel_ResetResult(interp);
    if (Qo_GetDash(interp, text.c_str(), &dash) != KEL_OK) {
        if (dash.number != 0) {
            abort();
        }
        return 0;
    }
    Kel_FreeProc *freeProc = NULL;
    const char *printed = QoCanvasDashPrintProc(NULL, NULL, (char *)&dash, 0, &freeProc);
    Qo_Dash again;
    again.number = 0;
    if (Qo_GetDash(interp, printed, &again) != KEL_OK || Bytes(again) != Bytes(dash)) {
        abort();
    }
    // Released only now, because the second parse reads printed.
    if (freeProc != NULL) {
        Kel_Free((char *)printed);
    }
    if (dash.number < 0) {
        int n = -dash.number;
        // Room for two lengths per pattern character: n = 3 gives 6 bytes.
        std::string buf((size_t)(2 * n), '\0');
        const char *p = n > (int)sizeof(char *) ? dash.pattern.pt : dash.pattern.array;
        int count = QoCanvDashConvert(&buf[0], p, n, width);
        if (count > 2 * n) {
            abort();
        }
        for (int i = 0; i < count; i++) {
            // A byte cannot exceed 255, so zero is the only value out of range; the zero fill also
            // exposes counted entries that were never written.
            if (buf[(size_t)i] == 0) {
                abort();
            }
        }
    }
    // Must follow the conversion, since p may point into the dash's own storage.
    QoCanvFreeDash(&dash);
    QoCanvFreeDash(&again);
    return 0;
}
