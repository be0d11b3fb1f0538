// Any bytes as a -tabs list of a text widget and of a tag: a list that parses keeps its
// stops; one that does not leaves a message; neither crashes nor leaks.
#include "qoFuzzSetup.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Kel_Interp *interp = QoFuzzInterp();
    static bool made = Kel_Eval(interp, "text .t") == KEL_OK;
    if (!made) {
        abort();
    }
    std::string text(reinterpret_cast<const char *>(data), size);
    if (text.find('\0') != std::string::npos) {
        return 0;
    }
    Kel_SetVar(interp, "fuzzTabs", text.c_str(), 0);
    const char *script =
        "set a [catch {.t configure -tabs $fuzzTabs} m1]\n"
        "set b [catch {.t tag configure x -tabs $fuzzTabs} m2]\n"
        "if {$a && ![string length $m1]} {error {no message}}\n"
        "if {$b && ![string length $m2]} {error {no message}}\n"
        ".t configure -tabs {}; .t tag configure x -tabs {}";
    if (Kel_Eval(interp, script) != KEL_OK) {
        abort();
    }
    return 0;
}
