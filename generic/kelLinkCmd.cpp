/* The script commands that make a name refer to a variable elsewhere: global, variable and
 * upvar, all built on the links between variables. */
#include "kelInt.h"

#include <cstring>

static const char elementName[] = "name refers to an element in an array";

/* The part of a qualified name after its last separator (the whole name when it has none).
 * Any run of two or more colons is one separator, so the text after the last pair wins. */
static const char *NameTail(const char *name)
{
    const char *tail = name;
    for (const char *p = name; *p != '\0'; p++) {
        if (p[0] == ':' && p[1] == ':') {
            tail = p + 2;
        }
    }
    return tail;
}

static bool InProcFrame(Interp *iPtr)
{
    return iPtr->varFramePtr != NULL && iPtr->varFramePtr->isProcCallFrame;
}

int Kel_GlobalObjCmd(ClientData /*clientData*/, Kel_Interp *interp, int objc,
                     Kel_Obj *const objv[])
{
    Interp *iPtr = (Interp *)interp;
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "varName ?varName ...?");
        return KEL_ERROR;
    }
    /* Outside a procedure every name already refers to a namespace variable. */
    if (!InProcFrame(iPtr)) {
        return KEL_OK;
    }
    for (int i = 1; i < objc; i++) {
        const char *varName = Kel_GetString(objv[i]);
        if (LinkToOtherVar(iPtr, NULL, varName, NULL, KEL_GLOBAL_ONLY, NameTail(varName), 0) !=
            KEL_OK) {
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

int Kel_VariableObjCmd(ClientData /*clientData*/, Kel_Interp *interp, int objc,
                       Kel_Obj *const objv[])
{
    Interp *iPtr = (Interp *)interp;
    for (int i = 1; i < objc; i += 2) {
        const char *varName = Kel_GetString(objv[i]);
        Var *arrayPtr;
        Var *varPtr = KelLookupVar(interp, varName, NULL, KEL_NAMESPACE_ONLY | KEL_LEAVE_ERR_MSG,
                                   "define", 1, 0, &arrayPtr);
        if (arrayPtr != NULL) {
            /* The lookup found an element of an existing array. */
            ReportVarError(interp, varName, NULL, "define", elementName);
            return KEL_ERROR;
        }
        if (varPtr == NULL) {
            return KEL_ERROR;
        }

        /* The mark holds a reference, so the record survives while undefined. */
        if (!(varPtr->flags & VAR_NAMESPACE_VAR)) {
            varPtr->flags |= VAR_NAMESPACE_VAR;
            varPtr->refCount++;
        }

        if (i + 1 < objc) {
            if (Kel_ObjSetVar2(interp, objv[i], NULL, objv[i + 1],
                               KEL_NAMESPACE_ONLY | KEL_LEAVE_ERR_MSG) == NULL) {
                return KEL_ERROR;
            }
        }

        if (InProcFrame(iPtr)) {
            if (LinkToOtherVar(iPtr, NULL, varName, NULL, KEL_NAMESPACE_ONLY, NameTail(varName),
                               0) != KEL_OK) {
                return KEL_ERROR;
            }
        }
    }
    return KEL_OK;
}

int Kel_UpvarObjCmd(ClientData /*clientData*/, Kel_Interp *interp, int objc,
                    Kel_Obj *const objv[])
{
    Interp *iPtr = (Interp *)interp;
    if (objc < 3) {
    upvarSyntax:
        Kel_WrongNumArgs(interp, 1, objv, "?level? otherVar localVar ?otherVar localVar ...?");
        return KEL_ERROR;
    }

    /* The first argument is a level only when it looks like one. */
    CallFrame *framePtr;
    int result = KelGetFrame(interp, Kel_GetString(objv[1]), &framePtr);
    if (result == -1) {
        return KEL_ERROR;
    }
    int first = 1 + result;
    int numWords = objc - first;
    if (numWords == 0 || (numWords % 2) != 0) {
        goto upvarSyntax;
    }

    for (int i = first; i < objc; i += 2) {
        const char *otherName = Kel_GetString(objv[i]);
        const char *localName = Kel_GetString(objv[i + 1]);

        /* An element reference a(b) is passed as array and element, from a copy. */
        Kel_DString nameCopy;
        Kel_DStringInit(&nameCopy);
        const char *part1 = otherName;
        const char *part2 = NULL;
        size_t length = strlen(otherName);
        const char *openParen = strchr(otherName, '(');
        if (openParen != NULL && otherName[length - 1] == ')') {
            Kel_DStringAppend(&nameCopy, otherName, (int)length);
            char *copy = Kel_DStringValue(&nameCopy);
            size_t parenIndex = (size_t)(openParen - otherName);
            copy[parenIndex] = '\0';
            copy[length - 1] = '\0';
            part1 = copy;
            part2 = copy + parenIndex + 1;
        }
        result = LinkToOtherVar(iPtr, framePtr, part1, part2, 0, localName, 0);
        Kel_DStringFree(&nameCopy);
        if (result != KEL_OK) {
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}
