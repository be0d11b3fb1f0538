/* The switch command and the older case command: choose a body by matching a string against
 * patterns, exactly, as glob patterns or as regular expressions, and evaluate it. */
#include "kelInt.h"

#include <cstdio>
#include <cstring>

namespace {

/* Bytes of an arm's pattern shown in its error trailer. */
const int MAX_ARM_PATTERN = 50;

/* Evaluates the body of an arm; an error notes the arm's pattern and line. The two values are
 * held during the evaluation, since they may be elements of a list the body changes. */
int EvalArm(Kel_Interp *interp, Kel_Obj *patternPtr, Kel_Obj *bodyPtr)
{
    Kel_IncrRefCount(patternPtr);
    Kel_IncrRefCount(bodyPtr);
    int code = Kel_EvalObjEx(interp, bodyPtr, 0);
    if (code == KEL_ERROR) {
        // The precision caps the pattern at 50 bytes, and the other 50 hold the fixed words, the
        // line number and the terminator.
        char msg[MAX_ARM_PATTERN + 50];
        snprintf(msg, sizeof(msg), "\n    (\"%.*s\" arm line %d)", MAX_ARM_PATTERN,
                 Kel_GetString(patternPtr), interp->errorLine);
        Kel_AddObjErrorInfo(interp, msg, -1);
    }
    // The references go back after the message is built, because it reads the pattern's string.
    Kel_DecrRefCount(bodyPtr);
    Kel_DecrRefCount(patternPtr);
    return code;
}

// Tests a fixed set of six ASCII characters, so the answer does not depend on the locale as
// isspace would.
bool IsSpaceByte(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/* One pattern word with neither white space nor backslashes is a single pattern. */
bool IsSinglePattern(const char *pattern)
{
    for (const char *p = pattern; *p != '\0'; p++) {
        if (IsSpaceByte((unsigned char)*p) || *p == '\\') {
            return false;
        }
    }
    return true;
}

} // namespace

// Reads the options, takes the arms from the remaining words or from one list word, then tests
// pattern and body pairs in order and hands the first match to EvalArm, whose code it returns.
// When nothing matches no body runs and the code is KEL_OK.
int Kel_SwitchObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    static const char *options[] = {"-exact", "-glob", "-regexp", "--", NULL};
    enum options { OPT_EXACT, OPT_GLOB, OPT_REGEXP, OPT_LAST };

    // Exact matching holds unless an option changes it; of several mode options the last one wins.
    int mode = OPT_EXACT;
    int i;
    for (i = 1; i < objc; i++) {
        const char *word = Kel_GetString(objv[i]);
        if (word[0] != '-') {
            break;
        }
        int index;
        if (Kel_GetIndexFromObj(interp, objv[i], options, "option", 0, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        // The "--" word is stepped over here, so a string that begins with a dash can follow it.
        if (index == OPT_LAST) {
            i++;
            break;
        }
        mode = index;
    }

    if (objc - i < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "?switches? string pattern body ... ?default body?");
        return KEL_ERROR;
    }

    Kel_Obj *stringObj = objv[i];
    int stringLength;
    const char *string = Kel_GetStringFromObj(stringObj, &stringLength);
    int armc = objc - i - 1;
    Kel_Obj *const *armv = objv + i + 1;
    // Set when the arms come from a single list, the one form in which the error below looks for a
    // misplaced comment.
    bool splitObjs = false;
    /* A string that is the arm list itself takes a copy of the list, so that matching it
     * (which takes its Unicode form) cannot take the elements away. */
    struct Hold {
        // Null unless a copy was made. The destructor gives the reference back on every return
        // path, after EvalArm has finished with the elements.
        Kel_Obj *objPtr = NULL;
        ~Hold() {
            if (objPtr != NULL) {
                Kel_DecrRefCount(objPtr);
            }
        }
    } listCopy;
    if (armc == 1) {
        Kel_Obj *listObj = armv[0];
        if (listObj == stringObj) {
            listCopy.objPtr = listObj = Kel_DuplicateObj(listObj);
            Kel_IncrRefCount(listObj);
        }
        Kel_Obj **elemv;
        if (Kel_ListObjGetElements(interp, listObj, &armc, &elemv) != KEL_OK) {
            return KEL_ERROR;
        }
        armv = elemv;
        splitObjs = true;
    }

    for (i = 0; i < armc; i += 2) {
        // An odd count is noticed just when the search gets this far. With the words a, 1, b the
        // string a runs body 1, while the string c reaches index 2 and gets the error.
        if (i == armc - 1) {
            Kel_ResetResult(interp);
            Kel_AppendToObj(Kel_GetObjResult(interp), "extra switch pattern with no body", -1);
            if (splitObjs) {
                // Patterns sit at even indexes, so a comment written between arms tends to show up
                // as a word there that starts with "#".
                for (int k = 0; k < armc; k += 2) {
                    if (Kel_GetString(armv[k])[0] == '#') {
                        Kel_AppendToObj(Kel_GetObjResult(interp),
                                        ", this may be due to a comment incorrectly placed "
                                        "outside of a switch body - see the \"switch\" "
                                        "documentation",
                                        -1);
                        break;
                    }
                }
            }
            return KEL_ERROR;
        }

        int patternLength;
        const char *pattern = Kel_GetStringFromObj(armv[i], &patternLength);
        bool matched;
        // The word "default" is special in the last pair alone, whatever the mode; earlier it is
        // an ordinary pattern.
        if (i == armc - 2 && strcmp(pattern, "default") == 0) {
            matched = true;
        } else if (mode == OPT_EXACT) {
            // Comparing lengths first keeps memcmp inside both strings, and lets strings that
            // contain null bytes compare in full.
            matched = patternLength == stringLength &&
                      memcmp(pattern, string, (size_t)stringLength) == 0;
        } else if (mode == OPT_GLOB) {
            matched = Kel_StringMatch(string, pattern) != 0;
        } else {
            int result = Kel_RegExpMatchObj(interp, stringObj, armv[i]);
            // A negative value is a failed match operation, not a mismatch, so it ends the command
            // instead of trying the next arm.
            if (result < 0) {
                return KEL_ERROR;
            }
            matched = result > 0;
        }
        if (!matched) {
            continue;
        }

        /* A body of "-" falls through to the body of the next arm. */
        int j;
        // With the words a, -, b, -, c, body a match on a steps j from 1 to 3 to 5 and evaluates
        // the word there. EvalArm still gets armv[i], so an error trailer names the pattern that
        // matched.
        for (j = i + 1; j < armc; j += 2) {
            if (strcmp(Kel_GetString(armv[j]), "-") != 0) {
                break;
            }
        }
        // Each body from the matching arm to the end was "-", which took j past the last word.
        if (j >= armc) {
            Kel_AppendResult(interp, "no body specified for pattern \"", pattern, "\"",
                             (char *)NULL);
            return KEL_ERROR;
        }
        return EvalArm(interp, armv[i], armv[j]);
    }
    return KEL_OK;
}

// Matches by glob only, and lets one pattern word be a list of alternatives. The loop settles on
// the index of a body, and the evaluation happens once, after it.
int Kel_CaseObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc < 3) {
        Kel_WrongNumArgs(interp, 1, objv, "string ?in? patList body ... ?default body?");
        return KEL_ERROR;
    }

    const char *string = Kel_GetString(objv[1]);
    // The optional word "in" moves the arms along by one. When nothing follows it armc is 0, the
    // loop does not run and the command succeeds without a body.
    int first = (strcmp(Kel_GetString(objv[2]), "in") == 0) ? 3 : 2;
    int armc = objc - first;
    Kel_Obj *const *armv = objv + first;
    if (armc == 1) {
        Kel_Obj **elemv;
        if (Kel_ListObjGetElements(interp, armv[0], &armc, &elemv) != KEL_OK) {
            return KEL_ERROR;
        }
        armv = elemv;
    }

    int body = -1;
    for (int i = 0; i < armc; i += 2) {
        if (i == armc - 1) {
            Kel_ResetResult(interp);
            Kel_AppendToObj(Kel_GetObjResult(interp), "extra case pattern with no body", -1);
            return KEL_ERROR;
        }

        const char *pattern = Kel_GetString(armv[i]);
        if (IsSinglePattern(pattern)) {
            // A default is noted but the search goes on, so it may stand anywhere: a later match
            // replaces it, and so does a later default.
            if (strcmp(pattern, "default") == 0) {
                body = i + 1;
            }
            if (Kel_StringMatch(string, pattern)) {
                body = i + 1;
                break;
            }
            continue;
        }

        int patc;
        char **patv;
        if (Kel_SplitList(interp, pattern, &patc, &patv) != KEL_OK) {
            return KEL_ERROR;
        }
        // The outcome is kept in a flag so that the split list is freed on both paths before the
        // search ends or moves on.
        bool matched = false;
        for (int k = 0; k < patc; k++) {
            if (Kel_StringMatch(string, patv[k])) {
                matched = true;
                break;
            }
        }
        Kel_Free((char *)patv);
        if (matched) {
            body = i + 1;
            break;
        }
    }

    if (body == -1) {
        return KEL_OK;
    }
    // body was set to i + 1, so the word before it is the pattern that EvalArm reports.
    return EvalArm(interp, armv[body - 1], armv[body]);
}
