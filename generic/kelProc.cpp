/* Procedure records: the proc command, building a Proc from its formal arguments and body,
 * freeing it, and recognising procedure commands. */
#include "kelInt.h"

#include <cstddef>
#include <cstring>

namespace {

/* A new compiled local for a formal argument, with room for its name inline. */
CompiledLocal *NewFormal(const char *name, int nameLength, int frameIndex, const char *defValue)
{
    // The name is stored at the tail of the struct, so the block is sized from the offset of name
    // plus the length and a terminator: a 3-character name needs 4 bytes past that offset. For a
    // short name this can be less than the struct itself, hence the minimum below, which keeps
    // every field inside the block.
    size_t size = offsetof(CompiledLocal, name) + (size_t)nameLength + 1;
    if (size < sizeof(CompiledLocal)) {
        size = sizeof(CompiledLocal);
    }
    CompiledLocal *localPtr = (CompiledLocal *)Kel_Alloc((unsigned int)size);
    // Zeroing also leaves defValuePtr NULL for a formal without a default, which BindFormals and
    // KelProcCleanupProc both test.
    memset(localPtr, 0, size);
    localPtr->nextPtr = NULL;
    localPtr->nameLength = nameLength;
    localPtr->frameIndex = frameIndex;
    // KelCreateProc compares a precompiled formal against exactly this flag pair, and BindFormals
    // panics on a formal without VAR_ARGUMENT.
    localPtr->flags = VAR_SCALAR | VAR_ARGUMENT;
    if (defValue != NULL) {
        localPtr->defValuePtr = Kel_NewStringObj(defValue, -1);
        // This reference belongs to the compiled local and is dropped in KelProcCleanupProc.
        Kel_IncrRefCount(localPtr->defValuePtr);
    }
    localPtr->resolveInfo = NULL;
    memcpy(localPtr->name, name, (size_t)nameLength);
    localPtr->name[nameLength] = '\0';
    return localPtr;
}

/* Frees what a resolver attached to a compiled local. */
void DiscardResolveInfo(CompiledLocal *localPtr)
{
    Kel_ResolvedVarInfo *resVarInfo = localPtr->resolveInfo;
    if (resVarInfo == NULL) {
        return;
    }
    // A resolver that supplied a deleteProc disposes of the whole record itself; otherwise the
    // record is one plain block.
    if (resVarInfo->deleteProc != NULL) {
        resVarInfo->deleteProc(resVarInfo);
    } else {
        Kel_Free((char *)resVarInfo);
    }
    localPtr->resolveInfo = NULL;
}

/* A name that has a "(" somewhere and ends with ")" names an array element. */
bool IsArrayElementName(const char *name)
{
    const char *open = strchr(name, '(');
    if (open == NULL) {
        return false;
    }
    // The name holds at least the "(" found above, so length - 1 cannot wrap. "a(1)" and "(x)"
    // match, while "a(1" and "a)" do not.
    size_t length = strlen(name);
    return name[length - 1] == ')';
}

} // namespace

// On success the caller receives one reference to the record through procPtrPtr. On failure
// procPtrPtr is not written, the message is in the interpreter's result and the reference taken
// here has been given back.
int KelCreateProc(Kel_Interp *interp, Namespace *nsPtr, const char *procName, Kel_Obj *argsPtr,
                  Kel_Obj *bodyPtr, Proc **procPtrPtr)
{
    (void)nsPtr;
    Interp *iPtr = (Interp *)interp;
    Proc *procPtr;
    bool precompiled = false;
    int numArgs = 0;
    char **argArray = NULL;

    if (bodyPtr->typePtr == &kelProcBodyType) {
        /* The body comes with its procedure already built; the formals only have to agree. */
        procPtr = (Proc *)bodyPtr->internalRep.otherValuePtr;
        procPtr->iPtr = iPtr;
        // This reference is for the caller and comes on top of the one the procbody value holds.
        procPtr->refCount++;
        precompiled = true;
    } else {
        /* The compiled form of a body depends on the local slots of its procedure, so a body
         * value is never shared between procedures. */
        if (Kel_IsShared(bodyPtr)) {
            int length;
            const char *bytes = Kel_GetStringFromObj(bodyPtr, &length);
            bodyPtr = Kel_NewStringObj(bytes, length);
        }
        // The record's own hold on the body, whether that is the caller's value or the fresh copy;
        // KelProcCleanupProc releases it.
        Kel_IncrRefCount(bodyPtr);
        procPtr = (Proc *)Kel_Alloc(sizeof(Proc));
        // callFlags has to start at zero, since IsPlainCall refuses the short path for any bit set
        // there. cmdPtr stays NULL until Kel_ProcObjCmd has a command to store.
        memset(procPtr, 0, sizeof(Proc));
        procPtr->iPtr = iPtr;
        procPtr->refCount = 1;
        procPtr->bodyPtr = bodyPtr;
        procPtr->numArgs = 0;
        procPtr->numCompiledLocals = 0;
        procPtr->firstLocalPtr = NULL;
        procPtr->lastLocalPtr = NULL;
    }

    {
        // The inner braces keep initialised variables out of scope at procError, because C++ does
        // not allow a goto to jump forward past an initialisation into its scope.
        const char *args = Kel_GetStringFromObj(argsPtr, NULL);
        if (Kel_SplitList(interp, args, &numArgs, &argArray) != KEL_OK) {
            goto procError;
        }
    }

    if (precompiled) {
        if (numArgs > procPtr->numArgs) {
            char buf[120];
            snprintf(buf, sizeof(buf),
                     "\": arg list contains %d entries, precompiled header expects %d", numArgs,
                     procPtr->numArgs);
            Kel_AppendResult(interp, "procedure \"", procName, buf, (char *)NULL);
            goto procError;
        }
    } else {
        procPtr->numArgs = numArgs;
        // Formals occupy the first frame slots, so slot i is formal i. Any slot beyond numArgs is
        // a local that CallPlainProc starts as undefined.
        procPtr->numCompiledLocals = numArgs;
    }

    {
        CompiledLocal *localPtr = precompiled ? procPtr->firstLocalPtr : NULL;
        for (int i = 0; i < numArgs; i++) {
            int fieldCount;
            char **fieldValues;
            if (Kel_SplitList(interp, argArray[i], &fieldCount, &fieldValues) != KEL_OK) {
                goto procError;
            }
            // A specifier is a list of a name and an optional default: "x" has one field, "x 5"
            // has two, and "x 5 6" is refused.
            if (fieldCount > 2) {
                Kel_Free((char *)fieldValues);
                Kel_AppendResult(interp, "too many fields in argument specifier \"", argArray[i],
                                 "\"", (char *)NULL);
                goto procError;
            }
            // The count is tested first because an empty specifier has no fieldValues[0] to read.
            // A specifier such as "{} 5" has two fields but an empty name, and is refused by the
            // second test.
            if (fieldCount == 0 || fieldValues[0][0] == '\0') {
                Kel_Free((char *)fieldValues);
                Kel_AppendResult(interp, "procedure \"", procName,
                                 "\" has argument with no name", (char *)NULL);
                goto procError;
            }
            const char *name = fieldValues[0];
            int nameLength = (int)strlen(name);
            if (IsArrayElementName(name)) {
                // The message is built before the fields are freed, since name points into them.
                Kel_AppendResult(interp, "procedure \"", procName, "\" has formal parameter \"",
                                 name, "\" that is an array element", (char *)NULL);
                Kel_Free((char *)fieldValues);
                goto procError;
            }

            if (precompiled) {
                // The NULL test must come first, as the later terms read localPtr. The last term
                // requires both sides to agree on having a default: "x 5" against a stored formal
                // without one is inconsistent.
                bool consistent = localPtr != NULL && localPtr->nameLength == nameLength &&
                                  strcmp(localPtr->name, name) == 0 &&
                                  localPtr->frameIndex == i &&
                                  localPtr->flags == (VAR_SCALAR | VAR_ARGUMENT) &&
                                  ((localPtr->defValuePtr == NULL) == (fieldCount == 1));
                if (!consistent) {
                    char buf[80];
                    snprintf(buf, sizeof(buf),
                             "\": formal parameter %d is inconsistent with precompiled body", i);
                    Kel_AppendResult(interp, "procedure \"", procName, buf, (char *)NULL);
                    Kel_Free((char *)fieldValues);
                    goto procError;
                }
                if (fieldCount == 2) {
                    int storedLength;
                    const char *stored = Kel_GetStringFromObj(localPtr->defValuePtr, &storedLength);
                    size_t givenLength = strlen(fieldValues[1]);
                    // Comparing lengths first keeps memcmp within the stored bytes and tells a
                    // default of "1" from "10".
                    if ((size_t)storedLength != givenLength ||
                        memcmp(stored, fieldValues[1], givenLength) != 0) {
                        Kel_AppendResult(interp, "procedure \"", procName,
                                         "\": formal parameter \"", name,
                                         "\" has default value inconsistent with precompiled "
                                         "body",
                                         (char *)NULL);
                        Kel_Free((char *)fieldValues);
                        goto procError;
                    }
                }
                localPtr = localPtr->nextPtr;
            } else {
                CompiledLocal *newPtr =
                    NewFormal(name, nameLength, i, (fieldCount == 2) ? fieldValues[1] : NULL);
                // Appending at the tail keeps list order equal to frameIndex order, which the
                // binding code relies on when it steps through the list and the frame's slots
                // together.
                if (procPtr->firstLocalPtr == NULL) {
                    procPtr->firstLocalPtr = newPtr;
                } else {
                    procPtr->lastLocalPtr->nextPtr = newPtr;
                }
                procPtr->lastLocalPtr = newPtr;
            }
            Kel_Free((char *)fieldValues);
        }
    }

    if (argArray != NULL) {
        Kel_Free((char *)argArray);
    }
    {
        /* The formals a call binds (a precompiled body keeps its own count). */
        CompiledLocal *lastFormalPtr = procPtr->firstLocalPtr;
        // The walk starts on the first formal, so it takes numArgs - 1 steps: with three formals,
        // two steps reach the third.
        for (int i = 1; i < procPtr->numArgs && lastFormalPtr != NULL; i++) {
            lastFormalPtr = lastFormalPtr->nextPtr;
        }
        // A precompiled record can arrive with the bit already set, so it is cleared before being
        // worked out again. When set, it sends calls to CallProc, where BindFormals gathers the
        // remaining words into a list.
        procPtr->callFlags &= ~PROC_ARGS_LAST;
        // Without the numArgs test, a precompiled procedure with no formals could match on an
        // ordinary local that happens to be called "args".
        if (procPtr->numArgs > 0 && lastFormalPtr != NULL &&
            strcmp(lastFormalPtr->name, "args") == 0) {
            procPtr->callFlags |= PROC_ARGS_LAST;
        }
    }
    *procPtrPtr = procPtr;
    return KEL_OK;

procError:
    if (precompiled) {
        // The procbody value still holds its own reference, so the count cannot reach zero here
        // and no cleanup is needed.
        procPtr->refCount--;
    } else {
        // A half-built record can be freed this way because the cleanup follows nextPtr to the end
        // of the list and does not rely on numArgs.
        KelProcCleanupProc(procPtr);
    }
    if (argArray != NULL) {
        Kel_Free((char *)argArray);
    }
    return KEL_ERROR;
}

// Frees the record without looking at refCount, so a caller must first know that no other holder
// remains.
void KelProcCleanupProc(Proc *procPtr)
{
    KelProcFreed();
    if (procPtr->bodyPtr != NULL) {
        Kel_DecrRefCount(procPtr->bodyPtr);
    }
    CompiledLocal *localPtr = procPtr->firstLocalPtr;
    while (localPtr != NULL) {
        // The link is read before the local that contains it is freed.
        CompiledLocal *nextPtr = localPtr->nextPtr;
        DiscardResolveInfo(localPtr);
        if (localPtr->defValuePtr != NULL) {
            Kel_DecrRefCount(localPtr->defValuePtr);
        }
        Kel_Free((char *)localPtr);
        localPtr = nextPtr;
    }
    Kel_Free((char *)procPtr);
}

void KelProcDeleteProc(ClientData clientData)
{
    Proc *procPtr = (Proc *)clientData;
    // A running call holds a reference of its own, so deleting or redefining the procedure from
    // inside its body leaves the record alive until that call has popped its frame.
    procPtr->refCount--;
    if (procPtr->refCount <= 0) {
        KelProcCleanupProc(procPtr);
    }
}

Proc *KelIsProc(Command *cmdPtr)
{
    // Kel_ProcObjCmd registers KelProcInterpProc with the Proc as client data, so a match on this
    // pointer is what makes the cast valid.
    if (cmdPtr->proc == KelProcInterpProc) {
        return (Proc *)cmdPtr->clientData;
    }
    return NULL;
}

Proc *KelFindProc(Interp *iPtr, const char *procName)
{
    Command *cmdPtr =
        (Command *)Kel_FindCommand((Kel_Interp *)iPtr, procName, (Kel_Namespace *)NULL, 0);
    if (cmdPtr == NULL) {
        return NULL;
    }
    // When the command found stands for another one, the original is tested, as its clientData is
    // the one that can hold the Proc.
    Command *origCmdPtr = (Command *)KelGetOriginalCommand((Kel_Command)cmdPtr);
    if (origCmdPtr != NULL) {
        cmdPtr = origCmdPtr;
    }
    return KelIsProc(cmdPtr);
}

Kel_CmdProc *KelGetInterpProc(void)
{
    return KelProcInterpProc;
}

Kel_ObjCmdProc *KelGetObjInterpProc(void)
{
    return KelObjInterpProc;
}

int Kel_ProcObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    Interp *iPtr = (Interp *)interp;
    if (objc != 4) {
        Kel_WrongNumArgs(interp, 1, objv, "name args body");
        return KEL_ERROR;
    }

    const char *fullName = Kel_GetString(objv[1]);
    Namespace *nsPtr, *altNsPtr, *cxtNsPtr;
    const char *procName;
    KelGetNamespaceForQualName(interp, fullName, NULL, 0, &nsPtr, &altNsPtr, &cxtNsPtr,
                               &procName);
    if (nsPtr == NULL) {
        Kel_AppendResult(interp, "can't create procedure \"", fullName,
                         "\": unknown namespace", (char *)NULL);
        return KEL_ERROR;
    }
    if (procName == NULL) {
        Kel_AppendResult(interp, "can't create procedure \"", fullName,
                         "\": bad procedure name", (char *)NULL);
        return KEL_ERROR;
    }
    // Joined below with "::", a name such as ":b" in namespace "::a" would give "::a:::b".
    if (nsPtr != iPtr->globalNsPtr && procName[0] == ':') {
        Kel_AppendResult(interp, "can't create procedure \"", procName,
                         "\" in non-global namespace with name starting with \":\"",
                         (char *)NULL);
        return KEL_ERROR;
    }

    Proc *procPtr;
    if (KelCreateProc(interp, nsPtr, procName, objv[2], objv[3], &procPtr) != KEL_OK) {
        return KEL_ERROR;
    }

    Kel_DString cmdName;
    Kel_DStringInit(&cmdName);
    // The name is rebuilt from the namespace that was resolved: "::a" and "b" give "::a::b", while
    // a global procedure is registered under its bare name.
    if (nsPtr != iPtr->globalNsPtr) {
        Kel_DStringAppend(&cmdName, nsPtr->fullName, -1);
        Kel_DStringAppend(&cmdName, "::", 2);
    }
    Kel_DStringAppend(&cmdName, procName, -1);

    /* The string registration makes the command; the object one completes it. */
    Kel_CreateCommand(interp, Kel_DStringValue(&cmdName), KelProcInterpProc, (ClientData)procPtr,
                      KelProcDeleteProc);
    Kel_Command cmd = Kel_CreateObjCommand(interp, Kel_DStringValue(&cmdName), KelObjInterpProc,
                                           (ClientData)procPtr, KelProcDeleteProc);
    Kel_DStringFree(&cmdName);
    if (cmd == NULL) {
        /* No command could be made (the interpreter is being deleted): nothing holds the
         * procedure. */
        KelProcDeleteProc((ClientData)procPtr);
        return KEL_OK;
    }
    // InterpProc reads the namespace of every call from cmdPtr->nsPtr, so this must be set before
    // the procedure is first called.
    procPtr->cmdPtr = (Command *)cmd;
    return KEL_OK;
}
