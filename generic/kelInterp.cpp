/* Interpreters: creation with the built-in command table and the global variables, deletion
 * (marked at once, torn down when the last preserving reference goes). */
#include "kelInt.h"
#include "kelCompile.h"

#include <cstring>

/* One row of the built-in command table. */
typedef struct CmdInfo {
    // The NULL name in the last row ends both walks over the table, so a row placed after it would
    // never be reached.
    const char *name;
    // Every row below leaves this NULL, so the string slot of each built-in command is filled with
    // KelInvokeObjectCommand at registration.
    Kel_CmdProc *proc;
    Kel_ObjCmdProc *objProc;
    // NULL means that the command brings no compile procedure; the value goes unchanged into the
    // command record.
    CompileProc *compileProc;
    // Zero puts the command among those that KelHideUnsafeCommands hides, such as "exec" and
    // "open". Registration does not look at it, so every new interpreter starts with all rows
    // visible.
    int isSafe;
} CmdInfo;

/* The commands every interpreter starts with, ended by an all-zero row. */
static const CmdInfo builtinCmdTable[] = {
    {"append", NULL, Kel_AppendObjCmd, NULL, 1},
    {"array", NULL, Kel_ArrayObjCmd, NULL, 1},
    {"binary", NULL, Kel_BinaryObjCmd, NULL, 1},
    {"break", NULL, Kel_BreakObjCmd, KelCompileBreakCmd, 1},
    {"case", NULL, Kel_CaseObjCmd, NULL, 1},
    {"catch", NULL, Kel_CatchObjCmd, KelCompileCatchCmd, 1},
    {"clock", NULL, Kel_ClockObjCmd, NULL, 1},
    {"concat", NULL, Kel_ConcatObjCmd, NULL, 1},
    {"continue", NULL, Kel_ContinueObjCmd, KelCompileContinueCmd, 1},
    {"encoding", NULL, Kel_EncodingObjCmd, NULL, 0},
    {"error", NULL, Kel_ErrorObjCmd, NULL, 1},
    {"eval", NULL, Kel_EvalObjCmd, NULL, 1},
    {"exit", NULL, Kel_ExitObjCmd, NULL, 0},
    {"expr", NULL, Kel_ExprObjCmd, KelCompileExprCmd, 1},
    {"fcopy", NULL, Kel_FcopyObjCmd, NULL, 1},
    {"fileevent", NULL, Kel_FileEventObjCmd, NULL, 1},
    {"for", NULL, Kel_ForObjCmd, KelCompileForCmd, 1},
    {"foreach", NULL, Kel_ForeachObjCmd, KelCompileForeachCmd, 1},
    {"format", NULL, Kel_FormatObjCmd, NULL, 1},
    {"global", NULL, Kel_GlobalObjCmd, NULL, 1},
    {"if", NULL, Kel_IfObjCmd, KelCompileIfCmd, 1},
    {"incr", NULL, Kel_IncrObjCmd, KelCompileIncrCmd, 1},
    {"info", NULL, Kel_InfoObjCmd, NULL, 1},
    {"join", NULL, Kel_JoinObjCmd, NULL, 1},
    {"lappend", NULL, Kel_LappendObjCmd, NULL, 1},
    {"lindex", NULL, Kel_LindexObjCmd, NULL, 1},
    {"linsert", NULL, Kel_LinsertObjCmd, NULL, 1},
    {"list", NULL, Kel_ListObjCmd, NULL, 1},
    {"llength", NULL, Kel_LlengthObjCmd, NULL, 1},
    {"load", NULL, Kel_LoadObjCmd, NULL, 0},
    {"lrange", NULL, Kel_LrangeObjCmd, NULL, 1},
    {"lreplace", NULL, Kel_LreplaceObjCmd, NULL, 1},
    {"lsearch", NULL, Kel_LsearchObjCmd, NULL, 1},
    {"lsort", NULL, Kel_LsortObjCmd, NULL, 1},
    {"namespace", NULL, Kel_NamespaceObjCmd, NULL, 1},
    {"package", NULL, Kel_PackageObjCmd, NULL, 1},
    {"proc", NULL, Kel_ProcObjCmd, NULL, 1},
    {"regexp", NULL, Kel_RegexpObjCmd, NULL, 1},
    {"regsub", NULL, Kel_RegsubObjCmd, NULL, 1},
    {"rename", NULL, Kel_RenameObjCmd, NULL, 1},
    {"return", NULL, Kel_ReturnObjCmd, NULL, 1},
    {"scan", NULL, Kel_ScanObjCmd, NULL, 1},
    {"set", NULL, Kel_SetObjCmd, KelCompileSetCmd, 1},
    {"split", NULL, Kel_SplitObjCmd, NULL, 1},
    {"string", NULL, Kel_StringObjCmd, NULL, 1},
    {"subst", NULL, Kel_SubstObjCmd, NULL, 1},
    {"switch", NULL, Kel_SwitchObjCmd, NULL, 1},
    {"trace", NULL, Kel_TraceObjCmd, NULL, 1},
    {"unset", NULL, Kel_UnsetObjCmd, NULL, 1},
    {"uplevel", NULL, Kel_UplevelObjCmd, NULL, 1},
    {"upvar", NULL, Kel_UpvarObjCmd, NULL, 1},
    {"variable", NULL, Kel_VariableObjCmd, NULL, 1},
    {"while", NULL, Kel_WhileObjCmd, KelCompileWhileCmd, 1},
    {"after", NULL, Kel_AfterObjCmd, NULL, 1},
    {"cd", NULL, Kel_CdObjCmd, NULL, 0},
    {"close", NULL, Kel_CloseObjCmd, NULL, 1},
    {"eof", NULL, Kel_EofObjCmd, NULL, 1},
    {"fblocked", NULL, Kel_FblockedObjCmd, NULL, 1},
    {"fconfigure", NULL, Kel_FconfigureObjCmd, NULL, 0},
    {"file", NULL, Kel_FileObjCmd, NULL, 0},
    {"flush", NULL, Kel_FlushObjCmd, NULL, 1},
    {"gets", NULL, Kel_GetsObjCmd, NULL, 1},
    {"glob", NULL, Kel_GlobObjCmd, NULL, 0},
    {"open", NULL, Kel_OpenObjCmd, NULL, 0},
    {"pid", NULL, Kel_PidObjCmd, NULL, 1},
    {"puts", NULL, Kel_PutsObjCmd, NULL, 1},
    {"pwd", NULL, Kel_PwdObjCmd, NULL, 0},
    {"read", NULL, Kel_ReadObjCmd, NULL, 1},
    {"seek", NULL, Kel_SeekObjCmd, NULL, 1},
    {"socket", NULL, Kel_SocketObjCmd, NULL, 0},
    {"tell", NULL, Kel_TellObjCmd, NULL, 1},
    {"time", NULL, Kel_TimeObjCmd, NULL, 1},
    {"update", NULL, Kel_UpdateObjCmd, NULL, 1},
    {"vwait", NULL, Kel_VwaitObjCmd, NULL, 1},
    {"exec", NULL, Kel_ExecObjCmd, NULL, 0},
    {"source", NULL, Kel_SourceObjCmd, NULL, 0},
    {NULL, NULL, NULL, NULL, 0},
};

static void DeleteInterpProc(char *blockPtr);

/* Enters the built-in commands directly in the global namespace's command table. */
static void RegisterBuiltinCommands(Interp *iPtr)
{
    // The global namespace must already exist, because the records go straight into its hash table
    // without passing through a command-creation call.
    Namespace *globalNsPtr = iPtr->globalNsPtr;
    for (const CmdInfo *cmdInfoPtr = builtinCmdTable; cmdInfoPtr->name != NULL; cmdInfoPtr++) {
        // A row needs at least one of its three procedures. One with none is a mistake in the
        // table itself, so it stops the program and is not reported as a script error.
        if (cmdInfoPtr->proc == NULL && cmdInfoPtr->objProc == NULL &&
            cmdInfoPtr->compileProc == NULL) {
            Kel_Panic("Kel_CreateInterp: builtin command with NULL string and object command "
                      "procs and a NULL compile proc\n");
        }
        int isNew;
        Kel_HashEntry *hPtr = Kel_CreateHashEntry(&globalNsPtr->cmdTable, cmdInfoPtr->name, &isNew);
        // A name that is already in the table keeps its present command, so of two rows with the
        // same name the first would win.
        if (!isNew) {
            continue;
        }
        Command *cmdPtr = (Command *)Kel_Alloc(sizeof(Command));
        memset(cmdPtr, 0, sizeof(Command));
        // The link back to the table entry lets later code tell whether an entry still belongs to
        // its command; the teardown of hidden commands compares the two.
        cmdPtr->hPtr = hPtr;
        cmdPtr->nsPtr = globalNsPtr;
        // This one reference stands for the command's place in the table. KelObjInvoke adds
        // another while the command runs.
        cmdPtr->refCount = 1;
        cmdPtr->cmdEpoch = 0;
        cmdPtr->compileProc = cmdInfoPtr->compileProc;
        // Both calling forms must work for every command, so whichever procedure the row lacks is
        // replaced by an adapter. The adapter gets the command record itself as client data, which
        // is how it can find the procedure that does exist. For "append" the object slot holds
        // Kel_AppendObjCmd with NULL data, and the string slot holds KelInvokeObjectCommand with
        // cmdPtr.
        if (cmdInfoPtr->objProc != NULL) {
            cmdPtr->objProc = cmdInfoPtr->objProc;
            cmdPtr->objClientData = NULL;
        } else {
            cmdPtr->objProc = KelInvokeStringCommand;
            cmdPtr->objClientData = (ClientData)cmdPtr;
        }
        if (cmdInfoPtr->proc != NULL) {
            cmdPtr->proc = cmdInfoPtr->proc;
            cmdPtr->clientData = NULL;
        } else {
            cmdPtr->proc = KelInvokeObjectCommand;
            cmdPtr->clientData = (ClientData)cmdPtr;
        }
        cmdPtr->deleteProc = NULL;
        cmdPtr->deleteData = NULL;
        cmdPtr->deleted = 0;
        cmdPtr->importRefPtr = NULL;
        Kel_SetHashValue(hPtr, cmdPtr);
    }
}

/* Enters the built-in math functions by name, each knowing its row for direct calls. */
static void RegisterBuiltinMathFuncs(Interp *iPtr)
{
    Kel_Interp *interp = (Kel_Interp *)iPtr;
    // This counter moves in step with funcPtr, so the third function in builtinFuncTable is stored
    // with index 2. Reordering that table changes the indices kept here.
    int i = 0;
    for (BuiltinFunc *funcPtr = builtinFuncTable; funcPtr->name != NULL; funcPtr++, i++) {
        Kel_CreateMathFunc(interp, funcPtr->name, funcPtr->numArgs, funcPtr->argTypes, NULL, NULL);
        // Kel_CreateMathFunc is given no procedure and its outcome is not returned here, so the
        // entry is looked up again. That both proves the registration and gives access to the
        // record that needs the index.
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&iPtr->mathFuncTable, funcPtr->name);
        if (hPtr == NULL) {
            Kel_Panic("Kel_CreateInterp: Kel_CreateMathFunc incorrectly registered '%s'",
                      funcPtr->name);
        }
        ((MathFunc *)Kel_GetHashValue(hPtr))->builtinFuncIndex = i;
    }
}

// Hides each built-in command whose row has isSafe zero. Returns 1 for a NULL interpreter and 0
// otherwise.
int KelHideUnsafeCommands(Kel_Interp *interp)
{
    if (interp == NULL) {
        return 1;
    }
    for (const CmdInfo *cmdInfoPtr = builtinCmdTable; cmdInfoPtr->name != NULL; cmdInfoPtr++) {
        if (!cmdInfoPtr->isSafe) {
            // The hidden name equals the visible one, so "open" is still found as "open" when
            // KelObjInvoke is called with KEL_INVOKE_HIDDEN.
            Kel_HideCommand(interp, cmdInfoPtr->name, cmdInfoPtr->name);
        }
    }
    return 0;
}

// Builds the interpreter in dependency order: plain fields and tables first, then the global
// namespace, then the commands and math functions that live in those tables, and last the
// variables and the package entry. A failure to build the namespace or to register a built-in
// panics, so those cases never return NULL to the caller.
Kel_Interp *Kel_CreateInterp(void)
{
    KelInitSubsystems();

    Interp *iPtr = (Interp *)Kel_Alloc(sizeof(Interp));
    // Clearing the whole record also covers fields not assigned below, such as spareResultPtr,
    // which DeleteInterpProc tests against NULL before releasing.
    memset(iPtr, 0, sizeof(Interp));
    Kel_Interp *interp = (Kel_Interp *)iPtr;

    // The string result starts in the buffer inside the record itself, and KEL_STATIC marks it as
    // storage that must not be freed on its own.
    iPtr->result = iPtr->resultSpace;
    iPtr->freeProc = KEL_STATIC;
    iPtr->errorLine = 0;

    iPtr->objResultPtr = Kel_NewObj();
    // The interpreter holds its own reference to the result object until DeleteInterpProc gives it
    // up.
    Kel_IncrRefCount(iPtr->objResultPtr);
    iPtr->handle = KelHandleCreate(iPtr);

    iPtr->globalNsPtr = NULL;
    // NULL stands for "nothing hidden yet". KelObjInvoke and DeleteInterpProc both test for it
    // before using the table.
    iPtr->hiddenCmdTablePtr = NULL;
    iPtr->interpInfo = NULL;
    Kel_InitHashTable(&iPtr->mathFuncTable, KEL_STRING_KEYS);

    iPtr->numLevels = 0;
    iPtr->maxNestingDepth = 1000;
    iPtr->framePtr = NULL;
    iPtr->varFramePtr = NULL;
    iPtr->activeTracePtr = NULL;
    iPtr->returnCode = KEL_OK;
    iPtr->errorInfo = NULL;
    iPtr->errorCode = NULL;
    iPtr->appendResult = NULL;
    iPtr->appendAvl = 0;
    iPtr->appendUsed = 0;

    Kel_InitHashTable(&iPtr->packageTable, KEL_STRING_KEYS);
    iPtr->packageUnknown = NULL;
    iPtr->cmdCount = 0;
    iPtr->termOffset = 0;
    KelInitLiteralTable(&iPtr->literalTable);
    iPtr->compileEpoch = 0;
    iPtr->compiledProcPtr = NULL;
    iPtr->resolverPtr = NULL;
    iPtr->evalFlags = 0;
    iPtr->scriptFile = NULL;
    iPtr->flags = 0;
    iPtr->tracePtr = NULL;
    // No table exists until data is attached; the teardown loop runs for as long as this is not
    // NULL.
    iPtr->assocData = NULL;
    iPtr->execEnvPtr = NULL;

    iPtr->emptyObjPtr = Kel_NewObj();
    Kel_IncrRefCount(iPtr->emptyObjPtr);
    iPtr->resultSpace[0] = '\0';

    // This has to come before RegisterBuiltinCommands, which writes into the namespace's command
    // table, and before the global variables are set.
    iPtr->globalNsPtr = (Namespace *)Kel_CreateNamespace(interp, "", NULL, NULL);
    if (iPtr->globalNsPtr == NULL) {
        Kel_Panic("Kel_CreateInterp: can't create global namespace");
    }
    iPtr->execEnvPtr = KelCreateExecEnv(interp);
    // The cast only removes const to fit the type of the field; the table is shared by all
    // interpreters and is not copied.
    iPtr->stubTable = const_cast<KelStubs *>(&kelStubs);

    RegisterBuiltinCommands(iPtr);
    RegisterBuiltinMathFuncs(iPtr);

    KelInterpInit(interp);
    KelSetupEnv(interp);

    Kel_SetVar2(interp, "kel_platform", "byteOrder", "littleEndian", KEL_GLOBAL_ONLY);
    Kel_SetVar(interp, "kel_patchLevel", KEL_PATCH_LEVEL, KEL_GLOBAL_ONLY);
    Kel_SetVar(interp, "kel_version", KEL_VERSION, KEL_GLOBAL_ONLY);
    // The trace covers the whole life of the variable: KelPrecTraceProc is called when
    // kel_precision is read, written or unset.
    Kel_TraceVar2(interp, "kel_precision", NULL,
                  KEL_GLOBAL_ONLY | KEL_TRACE_READS | KEL_TRACE_WRITES | KEL_TRACE_UNSETS,
                  KelPrecTraceProc, NULL);
    KelpSetVariables(interp);
    Kel_SetVar2(interp, "kel_platform", "threaded", "1", KEL_GLOBAL_ONLY);

    Kel_PkgProvideEx(interp, "Kel", KEL_VERSION, const_cast<KelStubs *>(&kelStubs));
    Kel_InitStubs(interp, KEL_VERSION, 1);

    return interp;
}

// Returns exactly 1 or 0 from the mark set by Kel_DeleteInterp. The record is read directly, so
// the caller must still hold a valid interpreter, for instance through a preserving reference.
int Kel_InterpDeleted(Kel_Interp *interp)
{
    return (((Interp *)interp)->flags & DELETED) ? 1 : 0;
}

void Kel_DeleteInterp(Kel_Interp *interp)
{
    Interp *iPtr = (Interp *)interp;
    // A repeated request does nothing, so DeleteInterpProc is scheduled once per interpreter.
    if (iPtr->flags & DELETED) {
        return;
    }
    // The mark must be set before Kel_EventuallyFree, because with no preserving reference the
    // teardown can run inside that call, and it panics on an unmarked interpreter. After the call,
    // interp may no longer be valid for a caller without such a reference.
    iPtr->flags |= DELETED;
    Kel_EventuallyFree((ClientData)interp, DeleteInterpProc);
}

// Takes the interpreter apart while callbacks may still use it: commands and associated data go
// first, then the namespace record, the results and the remaining tables, and the memory block
// itself last.
static void DeleteInterpProc(char *blockPtr)
{
    Interp *iPtr = (Interp *)blockPtr;
    Kel_Interp *interp = (Kel_Interp *)iPtr;

    // An evaluation still in progress would return into freed memory, so this stops the program.
    if (iPtr->numLevels > 0) {
        Kel_Panic("DeleteInterpProc called with active evals");
    }
    if (!(iPtr->flags & DELETED)) {
        Kel_Panic("DeleteInterpProc called on interpreter not marked deleted");
    }

    KelHandleFree(iPtr->handle);

    /* The global namespace's contents; its record goes after the associated data. A
     * nested request to delete it meanwhile is ignored. */
    Namespace *globalNsPtr = iPtr->globalNsPtr;
    globalNsPtr->flags |= NS_KILLED;
    KelTeardownNamespace(globalNsPtr);
    // The flag is lifted again because the real deletion of the namespace further down would
    // otherwise be ignored as well.
    globalNsPtr->flags &= ~NS_KILLED;

    if (iPtr->hiddenCmdTablePtr != NULL) {
        Kel_HashTable *hTablePtr = iPtr->hiddenCmdTablePtr;
        Kel_HashSearch search;
        // The search starts afresh on each pass because deleting a command changes the table under
        // it. Every pass must therefore remove an entry, or the loop would not end.
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(hTablePtr, &search); hPtr != NULL;
             hPtr = Kel_FirstHashEntry(hTablePtr, &search)) {
            Command *cmdPtr = (Command *)Kel_GetHashValue(hPtr);
            // Here the command no longer regards this entry as its own, so deleting the command
            // would not take the entry away. The entry alone is dropped.
            if (cmdPtr->hPtr != hPtr) {
                Kel_DeleteHashEntry(hPtr);
                continue;
            }
            Kel_DeleteCommandFromToken(interp, (Kel_Command)cmdPtr);
        }
        Kel_DeleteHashTable(hTablePtr);
        Kel_Free((char *)hTablePtr);
        iPtr->hiddenCmdTablePtr = NULL;
    }

    {
        Kel_HashSearch search;
        // Only the values are freed in this loop and the entries stay in place, so stepping on
        // with Kel_NextHashEntry is valid here.
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&iPtr->mathFuncTable, &search);
             hPtr != NULL; hPtr = Kel_NextHashEntry(&search)) {
            Kel_Free((char *)Kel_GetHashValue(hPtr));
        }
        Kel_DeleteHashTable(&iPtr->mathFuncTable);
    }

    /* Procedures that attach new data meanwhile are served by the next round. */
    while (iPtr->assocData != NULL) {
        Kel_HashTable *hTablePtr = iPtr->assocData;
        // Detaching the table first means that data attached by a callback lands in a new table.
        // If the procedure for A attaches B, this round finishes the old table and the next one
        // handles B.
        iPtr->assocData = NULL;
        Kel_HashSearch search;
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(hTablePtr, &search); hPtr != NULL;
             hPtr = Kel_FirstHashEntry(hTablePtr, &search)) {
            AssocData *dPtr = (AssocData *)Kel_GetHashValue(hPtr);
            // The entry goes before the callback runs, so each record is served once even though
            // the search restarts. The record itself is freed only after its procedure returns.
            Kel_DeleteHashEntry(hPtr);
            if (dPtr->proc != NULL) {
                dPtr->proc(dPtr->clientData, interp);
            }
            Kel_Free((char *)dPtr);
        }
        Kel_DeleteHashTable(hTablePtr);
        Kel_Free((char *)hTablePtr);
    }

    // The record was kept until now so that the callbacks above still had a global namespace to
    // refer to.
    Kel_DeleteNamespace((Kel_Namespace *)globalNsPtr);
    iPtr->globalNsPtr = NULL;

    Kel_FreeResult(interp);
    iPtr->result = NULL;
    Kel_DecrRefCount(iPtr->objResultPtr);
    iPtr->objResultPtr = NULL;
    if (iPtr->spareResultPtr != NULL) {
        Kel_DecrRefCount(iPtr->spareResultPtr);
        iPtr->spareResultPtr = NULL;
    }

    KelClearReturnOptions(iPtr);
    if (iPtr->appendResult != NULL) {
        Kel_Free(iPtr->appendResult);
        iPtr->appendResult = NULL;
    }
    KelFreePackageInfo(iPtr);

    while (iPtr->tracePtr != NULL) {
        Trace *tracePtr = iPtr->tracePtr;
        // The next pointer is taken before the record that holds it is freed.
        iPtr->tracePtr = tracePtr->nextPtr;
        Kel_Free((char *)tracePtr);
    }

    if (iPtr->execEnvPtr != NULL) {
        KelDeleteExecEnv(iPtr->execEnvPtr);
        iPtr->execEnvPtr = NULL;
    }
    Kel_DecrRefCount(iPtr->emptyObjPtr);
    iPtr->emptyObjPtr = NULL;

    while (iPtr->resolverPtr != NULL) {
        ResolverScheme *resPtr = iPtr->resolverPtr;
        iPtr->resolverPtr = resPtr->nextPtr;
        // Each resolver record owns its name, so both are released.
        Kel_Free(resPtr->name);
        Kel_Free((char *)resPtr);
    }

    // This call still receives interp, so it has to come before the block is freed.
    KelDeleteLiteralTable(interp, &iPtr->literalTable);

    Kel_Free((char *)iPtr);
}
