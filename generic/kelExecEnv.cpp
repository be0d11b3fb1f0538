/* The execution environment of an interpreter: the evaluation stack and its growth, the
 * process-wide set-up of the engine with kel_traceExec, and its finalisation. */
#include "kelCompile.h"

#include <cstring>

extern "C" {
// Creates, enlarges and deletes the stack of object pointers on which an interpreter evaluates,
// and runs the process-wide set-up when the first environment is created. An environment starts
// with 2000 slots, and GrowExecStack doubles them by moving to a new array. While numHolds is
// above zero the old array goes to a retired list, which KelFreeRetiredStacks or the deletion
// empties later. The set-up flag is guarded by a mutex, and finalisation clears it.
int kelTraceExec = 0;
}

namespace {

const int INIT_STACK_SLOTS = 2000;

Kel_Mutex execMutex;
int execInitialized = 0;

/* Registers the command-name type and links kel_traceExec; the first interpreter that gets
 * an environment gets the variable. */
void InitByteCodeExecution(Kel_Interp *interp)
{
    Kel_RegisterObjType(&kelCmdNameType);
    if (Kel_LinkVar(interp, "kel_traceExec", (char *)&kelTraceExec, KEL_LINK_INT) != KEL_OK) {
        Kel_Panic("InitByteCodeExecution: can't create link for kel_traceExec variable");
    }
}

} // namespace

extern "C" {

ExecEnv *KelCreateExecEnv(Kel_Interp *interp)
{
    ExecEnv *eePtr = (ExecEnv *)Kel_Alloc(sizeof(ExecEnv));
    eePtr->stackPtr = (Kel_Obj **)Kel_Alloc((unsigned int)(INIT_STACK_SLOTS * sizeof(Kel_Obj *)));
    // stackTop is the index of the top value, -1 when empty; stackEnd is the last usable index,
    // 1999 for 2000 slots.
    eePtr->stackTop = -1;
    eePtr->stackEnd = INIT_STACK_SLOTS - 1;
    eePtr->numHolds = 0;
    eePtr->numRetired = 0;
    eePtr->retiredSpace = 0;
    eePtr->retired = NULL;
    eePtr->numSpareNumbers = 0;
    eePtr->numSpareResults = 0;

    // Testing the flag under the lock keeps two threads that create environments at once from both
    // running the set-up.
    Kel_MutexLock(&execMutex);
    if (!execInitialized) {
        KelInitAuxDataTypeTable();
        InitByteCodeExecution(interp);
        execInitialized = 1;
    }
    Kel_MutexUnlock(&execMutex);
    return eePtr;
}

// Keeps the list's own buffer for later use; with numRetired at 0 a second call does nothing.
void KelFreeRetiredStacks(ExecEnv *eePtr)
{
    for (int i = 0; i < eePtr->numRetired; i++) {
        Kel_EventuallyFree((ClientData)eePtr->retired[i], KEL_DYNAMIC);
    }
    eePtr->numRetired = 0;
}

void KelDeleteExecEnv(ExecEnv *eePtr)
{
    KelFreeRetiredStacks(eePtr);
    if (eePtr->retired != NULL) {
        Kel_Free((char *)eePtr->retired);
    }
    while (eePtr->numSpareNumbers > 0) {
        KelFreeObj(eePtr->spareNumbers[--eePtr->numSpareNumbers]);
    }
    while (eePtr->numSpareResults > 0) {
        Kel_DecrRefCount(eePtr->spareResults[--eePtr->numSpareResults]);
    }
    Kel_EventuallyFree((ClientData)eePtr->stackPtr, KEL_DYNAMIC);
    Kel_Free((char *)eePtr);
}

void KelFinalizeExecution(void)
{
    Kel_MutexLock(&execMutex);
    // With the flag cleared, the next KelCreateExecEnv runs the set-up again.
    execInitialized = 0;
    Kel_MutexUnlock(&execMutex);
    KelFinalizeAuxDataTypeTable();
}

// The stack moves: 2000 slots become 4000 and stackEnd becomes 3999. Callers must read stackPtr
// again afterwards, while indexes such as stackTop stay valid.
void GrowExecStack(ExecEnv *eePtr)
{
    int currElems = eePtr->stackEnd + 1;
    int newElems = 2 * currElems;
    Kel_Obj **oldStackPtr = eePtr->stackPtr;
    Kel_Obj **newStackPtr = (Kel_Obj **)Kel_Alloc((unsigned int)(newElems * sizeof(Kel_Obj *)));
    memcpy(newStackPtr, oldStackPtr, (size_t)currElems * sizeof(Kel_Obj *));

    if (eePtr->numHolds > 0) {
        if (eePtr->numRetired == eePtr->retiredSpace) {
            // The list has room for 4 arrays at first and doubles when full, to 8, 16 and so on.
            int newSpace = eePtr->retiredSpace == 0 ? 4 : 2 * eePtr->retiredSpace;
            Kel_Obj ***newRetired =
                (Kel_Obj ***)Kel_Alloc((unsigned int)(newSpace * sizeof(Kel_Obj **)));
            if (eePtr->retired != NULL) {
                memcpy(newRetired, eePtr->retired, (size_t)eePtr->numRetired * sizeof(Kel_Obj **));
                Kel_Free((char *)eePtr->retired);
            }
            eePtr->retired = newRetired;
            eePtr->retiredSpace = newSpace;
        }
        eePtr->retired[eePtr->numRetired++] = oldStackPtr;
    } else {
        Kel_EventuallyFree((ClientData)oldStackPtr, KEL_DYNAMIC);
    }
    eePtr->stackPtr = newStackPtr;
    eePtr->stackEnd = newElems - 1;
}

} // extern "C"
