/* Fuzz target of binary scan: the first piece of the input is the data, the second the
 * format string; each further piece adds one variable to scan into. */
#include "kelFuzzWords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> words = kel_fuzz::SplitWords(data, size);
    if (words.size() < 2) {
        return 0;
    }
    Kel_Interp *interp = kel_fuzz::Interp();
    kel_fuzz::Objv objv;
    objv.Add("binary");
    objv.Add("scan");
    objv.AddBytes(words[0]);
    objv.Add(words[1]);
    for (size_t i = 2; i < words.size() && i < 12; i++) {
        objv.Add("v" + std::to_string(i));
    }
    Kel_BinaryObjCmd(nullptr, interp, objv.Count(), objv.Words());
    Kel_ResetResult(interp);
    return 0;
}
