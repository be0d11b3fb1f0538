/* Substitution: the value of a word's tokens (text, backslash sequences, command results
 * and variable values), and the value of one variable reference in a text. */
#include "kelInt.h"

#include <cstring>

/* Variable names up to this size are copied on the stack. */
static const int NAME_BUFFER_SIZE = 30;

/* Command substitutions and array indices being substituted by this thread; the parser
 * bounds how deep they nest in one text, and this bounds the C recursion across texts. */
static thread_local int substitutionDepth = 0;

namespace {

class SubstitutionLevel {
  public:
    SubstitutionLevel() { substitutionDepth++; }
    ~SubstitutionLevel() { substitutionDepth--; }
    SubstitutionLevel(const SubstitutionLevel &) = delete;
    SubstitutionLevel &operator=(const SubstitutionLevel &) = delete;
    bool TooDeep() const
    {
        return substitutionDepth > KEL_MAX_PARSE_DEPTH ||
               (substitutionDepth > 1 && !KelpCheckStackSpace());
    }
};

/* The value of a variable token whose components follow it; NULL with the message set. */
Kel_Obj *VariableValue(Kel_Interp *interp, Kel_Token *tokenPtr)
{
    Kel_Obj *indexPtr = NULL;
    if (tokenPtr->numComponents > 1) {
        indexPtr = Kel_EvalTokens(interp, tokenPtr + 2, tokenPtr->numComponents - 1);
        if (indexPtr == NULL) {
            return NULL;
        }
    }

    char nameBuffer[NAME_BUFFER_SIZE];
    char *varName = nameBuffer;
    int nameLength = tokenPtr[1].size;
    if (nameLength >= NAME_BUFFER_SIZE) {
        varName = Kel_Alloc((unsigned int)nameLength + 1);
    }
    memcpy(varName, tokenPtr[1].start, (size_t)nameLength);
    varName[nameLength] = '\0';

    Kel_Obj *valuePtr = Kel_GetVar2Ex(interp, varName,
                                      (indexPtr != NULL) ? Kel_GetString(indexPtr) : NULL,
                                      KEL_LEAVE_ERR_MSG);
    if (varName != nameBuffer) {
        Kel_Free(varName);
    }
    if (indexPtr != NULL) {
        Kel_DecrRefCount(indexPtr);
    }
    return valuePtr;
}

} // namespace

Kel_Obj *Kel_EvalTokens(Kel_Interp *interp, Kel_Token *tokenPtr, int count)
{
    SubstitutionLevel level;
    if (level.TooDeep()) {
        Kel_SetResult(interp, (char *)"too many nested substitutions", KEL_STATIC);
        return NULL;
    }

    Kel_Obj *resultPtr = NULL;
    for (; count > 0; count--, tokenPtr++) {
        Kel_Obj *valuePtr = NULL;
        const char *p = NULL;
        int length = 0;
        char buffer[KEL_UTF_MAX];

        switch (tokenPtr->type) {
        case KEL_TOKEN_TEXT:
            p = tokenPtr->start;
            length = tokenPtr->size;
            break;
        case KEL_TOKEN_BS:
            /* Decoded within the token: the script may go on with bytes it does not own. */
            length = KelUtfBackslashCounted(tokenPtr->start, tokenPtr->start + tokenPtr->size,
                                            NULL, buffer);
            p = buffer;
            break;
        case KEL_TOKEN_COMMAND:
            if (Kel_EvalEx(interp, tokenPtr->start + 1, tokenPtr->size - 2, 0) != KEL_OK) {
                goto error;
            }
            valuePtr = Kel_GetObjResult(interp);
            break;
        case KEL_TOKEN_VARIABLE:
            valuePtr = VariableValue(interp, tokenPtr);
            if (valuePtr == NULL) {
                goto error;
            }
            count -= tokenPtr->numComponents;
            tokenPtr += tokenPtr->numComponents;
            break;
        default:
            Kel_Panic("unexpected token type in Kel_EvalTokens");
        }

        if (resultPtr == NULL) {
            if (valuePtr != NULL) {
                resultPtr = valuePtr;
            } else {
                resultPtr = Kel_NewStringObj(p, length);
            }
            Kel_IncrRefCount(resultPtr);
            continue;
        }
        if (Kel_IsShared(resultPtr)) {
            Kel_Obj *newPtr = Kel_DuplicateObj(resultPtr);
            Kel_DecrRefCount(resultPtr);
            resultPtr = newPtr;
            Kel_IncrRefCount(resultPtr);
        }
        if (valuePtr != NULL) {
            Kel_AppendObjToObj(resultPtr, valuePtr);
        } else {
            Kel_AppendToObj(resultPtr, p, length);
        }
    }
    if (resultPtr == NULL) {
        resultPtr = Kel_NewObj();
        Kel_IncrRefCount(resultPtr);
    }
    return resultPtr;

error:
    if (resultPtr != NULL) {
        Kel_DecrRefCount(resultPtr);
    }
    return NULL;
}

const char *Kel_ParseVar(Kel_Interp *interp, const char *string, const char **termPtr)
{
    Kel_Parse parse;
    if (Kel_ParseVarName(interp, string, -1, &parse, 0) != KEL_OK) {
        return NULL;
    }
    if (termPtr != NULL) {
        *termPtr = string + parse.tokenPtr->size;
    }
    if (parse.numTokens == 1) {
        /* A "$" that starts no variable name. */
        return "$";
    }
    Kel_Obj *objPtr = Kel_EvalTokens(interp, parse.tokenPtr, parse.numTokens);
    Kel_FreeParse(&parse);
    if (objPtr == NULL) {
        return NULL;
    }
    /* The variable keeps the value alive after this reference goes. */
    const char *value = Kel_GetString(objPtr);
    Kel_DecrRefCount(objPtr);
    return value;
}
