// Any bytes as an index string of a text widget holding several lines, multi-byte characters,
// marks and tags: the parse either fails with a message or gives an index that prints and
// parses back to itself, and the tree passes its full check.
#include "qoFuzzSetup.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Kel_Interp *interp = QoFuzzInterp();
    static bool made = [interp] {
        const char *script =
            "text .t; .t insert end \"one two\\n\\u00e9\\u4e2d three\\n\\nfour five six\\n\"\n"
            ".t mark set {odd mark} 2.1; .t mark set m 3.0; .t mark gravity m left\n"
            ".t tag add t 1.2 2.3 4.0 4.4; .t tag add a.first 1.0 1.1; .t debug 1";
        return Kel_Eval(interp, script) == KEL_OK;
    }();
    if (!made) {
        abort();
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    Kel_SetVar(interp, "fuzzIndex", text.c_str(), 0);
    if (Kel_Eval(interp, "catch {.t index $fuzzIndex} result; set result") != KEL_OK) {
        abort();
    }
    std::string result = Kel_GetStringResult(interp);
    if (result.empty()) {
        abort();
    }
    if (result[0] >= '0' && result[0] <= '9') {
        if (Kel_Eval(interp, "string equal [.t index $result] $result") != KEL_OK ||
            strcmp(Kel_GetStringResult(interp), "1") != 0) {
            abort();
        }
    }
    return 0;
}
