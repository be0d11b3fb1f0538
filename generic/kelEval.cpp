/* Direct evaluation of script text: parse a command, substitute its words, invoke it, and
 * go on with the next, with the error trace and end offset of a failing script. */
#include "kelInt.h"

#include <cstring>

/* Word vectors up to this size live on the stack. */
static const int NUM_STATIC_OBJS = 20;

/* Finds where the bracketed script that contains a failed command ends, parsing the rest
 * without an interpreter; returns the position just after its "]" (or the end). */
static const char *SkipToBracketEnd(const char *script, const char *p, const char *end)
{
    // Start of the first command parsed here. A later syntax error falls back to it, and an error
    // in the very first parse falls back to that command's own start.
    const char *firstStart = NULL;
    // The failed command may itself have ended at the "]", in which case nothing more is parsed.
    // Testing p > script first keeps p[-1] inside the text.
    while (!(p > script && p[-1] == ']') && p < end) {
        Kel_Parse parse;
        if (Kel_ParseCommand(NULL, p, (int)(end - p), 1, &parse) != KEL_OK) {
            p = (firstStart != NULL) ? firstStart : parse.commandStart;
            break;
        }
        if (firstStart == NULL) {
            firstStart = parse.commandStart;
        }
        p = parse.commandStart + parse.commandSize;
        Kel_FreeParse(&parse);
    }
    return p;
}

// Runs the commands one at a time, each parsed only after the one before it has run, so a syntax
// error late in the text does not stop earlier commands from taking effect. Any code other than
// KEL_OK ends the run. On return termOffset tells the caller how far the text was used; with
// nested set, a normal end at the closing bracket stores the index of the "]" itself.
int KelEvalScriptText(Kel_Interp *interp, const char *script, int numBytes, int nested)
{
    Interp *iPtr = (Interp *)interp;
    if (script == NULL) {
        script = "";
        numBytes = 0;
    }
    if (numBytes < 0) {
        numBytes = (int)strlen(script);
    }
    const char *end = script + numBytes;
    const char *p = script;
    Kel_Obj *staticObjv[NUM_STATIC_OBJS];
    Kel_Obj **objv = staticObjv;
    int objectsUsed = 0;
    int code = KEL_OK;
    bool gotParse = false;
    Kel_Parse parse;

    // The condition is tested at the bottom, so even an empty script is parsed once.
    do {
        if (Kel_ParseCommand(interp, p, (int)(end - p), nested, &parse) != KEL_OK) {
            code = KEL_ERROR;
            goto error;
        }
        gotParse = true;
        if (parse.numWords > 0) {
            if (parse.numWords > NUM_STATIC_OBJS) {
                objv = (Kel_Obj **)Kel_Alloc((unsigned int)(parse.numWords * sizeof(Kel_Obj *)));
            }
            Kel_Token *tokenPtr = parse.tokenPtr;
            for (objectsUsed = 0; objectsUsed < parse.numWords; objectsUsed++) {
                // The value comes back with a reference already taken, which objv now owns.
                // objectsUsed counts only stored words, so a failure here releases exactly those
                // before it.
                Kel_Obj *wordPtr = Kel_EvalTokens(interp, tokenPtr + 1, tokenPtr->numComponents);
                if (wordPtr == NULL) {
                    code = KEL_ERROR;
                    goto error;
                }
                objv[objectsUsed] = wordPtr;
                // A word token is followed by its components: with numComponents 3, the next word
                // is 4 tokens on.
                tokenPtr += tokenPtr->numComponents + 1;
            }
            /* The text given to traces starts where this parse started, comments included. */
            code = KelEvalObjvInternal(interp, objectsUsed, objv, p,
                                       (int)(parse.commandStart + parse.commandSize - p), 0);
            // Break, continue and return codes leave this way too, but only KEL_ERROR is logged
            // below.
            if (code != KEL_OK) {
                goto error;
            }
            for (int i = 0; i < objectsUsed; i++) {
                Kel_DecrRefCount(objv[i]);
            }
            // Cleared so that a syntax error in the next command does not release these words a
            // second time; objv goes back to the stack array for the same reason.
            objectsUsed = 0;
            if (objv != staticObjv) {
                Kel_Free((char *)objv);
                objv = staticObjv;
            }
        }
        p = parse.commandStart + parse.commandSize;
        Kel_FreeParse(&parse);
        gotParse = false;
        // The command's size includes its terminator. For "set a]" p ends at 6, so termOffset
        // becomes 5.
        if (nested && p > script && p[-1] == ']') {
            iPtr->termOffset = (int)((p - 1) - script);
            return KEL_OK;
        }
    } while (p < end);
    iPtr->termOffset = (int)(p - script);
    return KEL_OK;

error:
    if (code == KEL_ERROR && !(iPtr->flags & ERR_ALREADY_LOGGED)) {
        /* The terminator of a command inside the script is not shown. */
        int commandLength = parse.commandSize;
        // For "foo; bar" failing in foo, the size 4 covers the semicolon, so 3 bytes are logged. A
        // command that reaches the end of the text has no terminator to drop.
        if (parse.commandStart + commandLength != end && commandLength > 0) {
            commandLength--;
        }
        Kel_LogCommandInfo(interp, script, parse.commandStart, commandLength);
    }
    for (int i = 0; i < objectsUsed; i++) {
        Kel_DecrRefCount(objv[i]);
    }
    if (objv != staticObjv) {
        Kel_Free((char *)objv);
    }
    if (gotParse) {
        p = parse.commandStart + parse.commandSize;
        Kel_FreeParse(&parse);
        if (nested) {
            p = SkipToBracketEnd(script, p, end);
            iPtr->termOffset = (int)((p - 1) - script);
            return code;
        }
    }
    iPtr->termOffset = (int)(p - script);
    return code;
}

int Kel_EvalEx(Kel_Interp *interp, const char *script, int numBytes, int flags)
{
    Interp *iPtr = (Interp *)interp;
    // Leaves an empty result when the script holds no command.
    Kel_ResetResult(interp);
    CallFrame *savedVarFramePtr = iPtr->varFramePtr;
    if (flags & KEL_EVAL_GLOBAL) {
        iPtr->varFramePtr = NULL;
    }
    // Taken and cleared before anything runs, so that evaluations started by the script do not
    // inherit the bracket mode.
    int nested = iPtr->evalFlags & KEL_BRACKET_TERM;
    iPtr->evalFlags = 0;

    int code = KelEvalScriptText(interp, script, numBytes, nested);

    iPtr->varFramePtr = savedVarFramePtr;
    return code;
}

int Kel_Eval(Kel_Interp *interp, const char *script)
{
    int code = Kel_EvalEx(interp, script, -1, 0);
    /* Callers of this form read the string result. */
    Kel_SetResult(interp, Kel_GetString(Kel_GetObjResult(interp)), KEL_VOLATILE);
    return code;
}

// Kel_Eval passes no flags, so the frame is switched here; a NULL varFramePtr selects the global
// level.
int Kel_GlobalEval(Kel_Interp *interp, const char *script)
{
    Interp *iPtr = (Interp *)interp;
    CallFrame *savedVarFramePtr = iPtr->varFramePtr;
    iPtr->varFramePtr = NULL;
    int code = Kel_Eval(interp, script);
    iPtr->varFramePtr = savedVarFramePtr;
    return code;
}

// Joins the strings without separators: "set a " and "5" run as "set a 5". The list must end with
// a null pointer, since nothing else stops the loop.
int Kel_VarEvalVA(Kel_Interp *interp, va_list argList)
{
    Kel_DString buf;
    Kel_DStringInit(&buf);
    for (;;) {
        const char *string = va_arg(argList, const char *);
        if (string == NULL) {
            break;
        }
        Kel_DStringAppend(&buf, string, -1);
    }
    int code = Kel_Eval(interp, Kel_DStringValue(&buf));
    Kel_DStringFree(&buf);
    return code;
}

int Kel_VarEval(Kel_Interp *interp, ...)
{
    va_list argList;
    va_start(argList, interp);
    int code = Kel_VarEvalVA(interp, argList);
    va_end(argList);
    return code;
}

// Returns the previous limit. A depth of zero or less changes nothing, which makes it a plain
// query.
int Kel_SetRecursionLimit(Kel_Interp *interp, int depth)
{
    Interp *iPtr = (Interp *)interp;
    int old = iPtr->maxNestingDepth;
    if (depth > 0) {
        iPtr->maxNestingDepth = depth;
    }
    return old;
}

// Lasts for one evaluation: EvalScriptValue copies and clears evalFlags, then lets TopLevelCode
// pass codes such as break through unchanged.
void Kel_AllowExceptions(Kel_Interp *interp)
{
    ((Interp *)interp)->evalFlags |= KEL_ALLOW_EXCEPTIONS;
}
