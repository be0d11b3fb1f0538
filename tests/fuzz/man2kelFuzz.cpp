/* Fuzz target of the manual-page converter: any bytes as a page either fail with no script, or
 * give a script whose every line is one complete command of the vocabulary, run without error. */
#include "kel.h"
#include "man2kelConvert.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

void Check(bool ok) {
    if (!ok) {
        abort();
    }
}

struct Word {
    const char *name;
    int minArgs, maxArgs; /* maxArgs -1: any number */
};

const Word kVocabulary[] = {
    {"macro", 1, -1}, {"macro2", 1, -1}, {"text", 1, 1}, {"font", 1, 1}, {"char", 1, 1},
    {"tab", 0, 0}, {"dash", 0, 0}, {"newline", 0, 0},
};

/* Each consumer checks its own number of arguments and counts the calls. */
int Consume(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    const Word *word = (const Word *)clientData;
    int args = objc - 1;
    if (args < word->minArgs || (word->maxArgs >= 0 && args > word->maxArgs)) {
        Kel_WrongNumArgs(interp, 1, objv, "wrong arity");
        return KEL_ERROR;
    }
    int *calls = (int *)Kel_GetAssocData(interp, "man2kelCalls", NULL);
    ++*calls;
    return KEL_OK;
}

bool InVocabulary(const char *start, int size) {
    for (const Word &word : kVocabulary) {
        if ((int)strlen(word.name) == size && memcmp(word.name, start, size) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16) {
        return 0;
    }
    ManBuffer script = {};
    int result = ManConvert((const char *)data, size, NULL, &script);
    Check(result != MAN_NO_MEMORY);
    if (result == MAN_INPUT_ERROR) {
        Check(script.len == 0);
        free(script.data);
        return 0;
    }
    std::string text(script.data ? script.data : "", script.len);
    free(script.data);
    Check(text.empty() || text.back() == '\n');

    Kel_Interp *interp = Kel_CreateInterp();
    int calls = 0;
    Kel_SetAssocData(interp, "man2kelCalls", NULL, &calls);
    for (const Word &word : kVocabulary) {
        Kel_CreateObjCommand(interp, word.name, Consume, (ClientData)&word, NULL);
    }

    /* Line by line: one complete command whose first word is a plain vocabulary word. */
    int lines = 0;
    for (size_t start = 0; start < text.size(); lines++) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        Check(Kel_CommandComplete(line.c_str()));
        Kel_Parse parse;
        Check(Kel_ParseCommand(interp, line.c_str(), (int)line.size(), 0, &parse) == KEL_OK);
        Check(parse.commandStart == line.c_str() && parse.commandSize == (int)line.size());
        Check(parse.numWords >= 1 && parse.tokenPtr[0].type == KEL_TOKEN_SIMPLE_WORD);
        Check(InVocabulary(parse.tokenPtr[1].start, parse.tokenPtr[1].size));
        Kel_FreeParse(&parse);
    }

    /* The whole script, as a consumer sources it: one call a line, none failing. */
    Check(Kel_EvalEx(interp, text.c_str(), (int)text.size(), 0) == KEL_OK);
    Check(calls == lines);
    Kel_DeleteInterp(interp);
    return 0;
}
