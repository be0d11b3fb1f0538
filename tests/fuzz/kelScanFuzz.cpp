/* Fuzz target of the scan command: the first piece of the input is the string, the second
 * the format; it is scanned inline and into as many variables as there are further pieces. */
#include "kelFuzzWords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> words = kel_fuzz::SplitWords(data, size);
    if (words.size() < 2 || kel_fuzz::AsksForHugeSize(words)) {
        return 0;
    }
    Kel_Interp *interp = kel_fuzz::Interp();
    {
        kel_fuzz::Objv objv;
        objv.Add("scan");
        objv.Add(words[0]);
        objv.Add(words[1]);
        Kel_ScanObjCmd(nullptr, interp, objv.Count(), objv.Words());
        Kel_ResetResult(interp);
    }
    {
        kel_fuzz::Objv objv;
        objv.Add("scan");
        objv.Add(words[0]);
        objv.Add(words[1]);
        for (size_t i = 2; i < words.size() && i < 12; i++) {
            objv.Add("v" + std::to_string(i));
        }
        Kel_ScanObjCmd(nullptr, interp, objv.Count(), objv.Words());
        Kel_ResetResult(interp);
    }
    return 0;
}
