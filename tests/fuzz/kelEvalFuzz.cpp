/* Fuzz target of the parsers and the evaluator: any bytes, as a counted text that nothing
 * follows, are parsed as commands and as an expression and evaluated in a safe interpreter
 * without the commands that end the process, wait for events or loop without end; none of it
 * may crash, hang, leak or read beyond the text. */
#include "kelInt.h"

#include <stdint.h>
#include <string.h>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16) {
        return 0;
    }
    const char *text = (const char *)data;
    int length = (int)size;
    Kel_Interp *interp = Kel_CreateInterp();
    Kel_MakeSafe(interp);
    static const char *const waiting[] = {"exit", "vwait", "update", "after", "gets", "read",
                                          "while", "for"};
    for (const char *name : waiting) {
        Kel_HideCommand(interp, name, name);
    }
    /* A procedure that calls itself twice runs 2^depth times. */
    Kel_SetRecursionLimit(interp, 16);

    /* Command by command, as the evaluator walks a script. */
    const char *p = text;
    const char *end = text + length;
    while (p < end) {
        Kel_Parse parse;
        if (Kel_ParseCommand(interp, p, (int)(end - p), 0, &parse) != KEL_OK) {
            break;
        }
        p = parse.commandStart + parse.commandSize;
        Kel_FreeParse(&parse);
    }

    Kel_Parse exprParse;
    if (Kel_ParseExpr(interp, text, length, &exprParse) == KEL_OK) {
        Kel_FreeParse(&exprParse);
    }

    Kel_EvalEx(interp, text, length, 0);

    Kel_Obj *scriptPtr = Kel_NewStringObj(text, length);
    Kel_IncrRefCount(scriptPtr);
    Kel_EvalObjEx(interp, scriptPtr, 0);
    Kel_DecrRefCount(scriptPtr);

    std::string terminated(text, size);
    Kel_CommandComplete(terminated.c_str());

    Kel_DeleteInterp(interp);
    return 0;
}
