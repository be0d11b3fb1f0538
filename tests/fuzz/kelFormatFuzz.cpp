/* Fuzz target of the format command: the first piece of the input is the format string and
 * the pieces after it are its arguments. */
#include "kelFuzzWords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> words = kel_fuzz::SplitWords(data, size);
    if (kel_fuzz::AsksForHugeSize(words)) {
        return 0;
    }
    Kel_Interp *interp = kel_fuzz::Interp();
    kel_fuzz::Objv objv;
    objv.Add("format");
    for (const std::string &word : words) {
        objv.Add(word);
    }
    Kel_FormatObjCmd(nullptr, interp, objv.Count(), objv.Words());
    Kel_ResetResult(interp);
    return 0;
}
