/* Records of the slave-interpreter machinery (each interpreter's master and slave parts,
 * aliases and their target entries) and the operations that interp and slave commands share. */
#ifndef KEL_SLAVE_H
#define KEL_SLAVE_H

#include "kelInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What an interpreter knows as a master: its slaves by name, and every alias (in any
 * interpreter) whose target is this interpreter, under a unique number. */
typedef struct Master {
    Kel_HashTable slaveTable;
    Kel_HashTable targetTable;
} Master;

/* What an interpreter knows as a slave: its master, its entry in the master's slave table,
 * itself (cleared while it is being deleted), its command in the master and its aliases. */
typedef struct Slave {
    Kel_Interp *masterInterp;
    Kel_HashEntry *slaveEntryPtr;
    Kel_Interp *slaveInterp;
    Kel_Command interpCmd;
    Kel_HashTable aliasTable;
} Slave;

typedef struct InterpInfo {
    Master master;
    Slave slave;
} InterpInfo;

/* An alias: calls of its command run the prefix (target command first) in the target. */
typedef struct Alias {
    Kel_Obj *namePtr;
    Kel_Interp *targetInterp;
    Kel_Obj *prefixPtr;
    Kel_Command slaveCmd;
    Kel_HashEntry *aliasEntryPtr;
    Kel_HashEntry *targetEntryPtr;
} Alias;

/* The target interpreter's record of an alias that points at it. */
typedef struct Target {
    Kel_Command slaveCmd;
    Kel_Interp *slaveInterp;
} Target;

static inline InterpInfo *KelGetInterpInfo(Kel_Interp *interp)
{
    return (InterpInfo *)((Interp *)interp)->interpInfo;
}

/* Resolving a path object from an interpreter: the slave part of the named interpreter (the
 * interpreter itself for the empty path), or NULL with the error in interp. */
Slave *KelResolveSlavePath(Kel_Interp *interp, Kel_Obj *pathPtr);
Kel_Interp *KelGetSlaveFromObj(Kel_Interp *interp, Kel_Obj *pathPtr);

/* Creating a slave from a path object; the new interpreter or NULL with the error in interp. */
Kel_Interp *KelCreateSlaveFromObj(Kel_Interp *interp, Kel_Obj *pathPtr, int safe);

/* The slave command each slave has in its master. */
int KelSlaveObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]);
void KelSlaveCmdDeleteProc(ClientData clientData);

/* Aliases: creating (prefix words in objv), describing, deleting and listing. */
int KelAliasCreate(Kel_Interp *interp, Kel_Interp *slaveInterp, Kel_Interp *masterInterp,
                   Kel_Obj *namePtr, Kel_Obj *targetNamePtr, int objc, Kel_Obj *const objv[]);
int KelAliasDescribe(Kel_Interp *interp, Kel_Interp *slaveInterp, Kel_Obj *namePtr);
int KelAliasDelete(Kel_Interp *interp, Kel_Interp *slaveInterp, Kel_Obj *namePtr);
int KelAliasList(Kel_Interp *interp, Kel_Interp *slaveInterp);
Alias *KelFindAlias(Kel_Interp *slaveInterp, const char *name);

/* What the interp and slave commands do to a slave on behalf of the calling interpreter. */
int KelSlaveEval(Kel_Interp *interp, Kel_Interp *slaveInterp, int objc, Kel_Obj *const objv[]);
/* Hiding and exposing take the second name or, when it is NULL, the first for both. */
int KelSlaveHide(Kel_Interp *interp, Kel_Interp *slaveInterp, Kel_Obj *cmdNamePtr,
                 Kel_Obj *hiddenNamePtr);
int KelSlaveExpose(Kel_Interp *interp, Kel_Interp *slaveInterp, Kel_Obj *hiddenNamePtr,
                   Kel_Obj *cmdNamePtr);
int KelSlaveHidden(Kel_Interp *interp, Kel_Interp *slaveInterp);
/* A new list of the string keys of a table (empty for NULL), in table order. */
Kel_Obj *KelTableKeyList(Kel_HashTable *tablePtr);
/* The words from objv[first] on are ?-global? ?--? cmd ?arg ...?; usage is the wrong-arguments
 * text over the first two words. */
int KelSlaveInvokeHidden(Kel_Interp *interp, Kel_Interp *slaveInterp, int objc,
                         Kel_Obj *const objv[], int first, const char *usage);
int KelSlaveMarkTrusted(Kel_Interp *interp, Kel_Interp *slaveInterp);
/* interp share (transfer 0) and interp transfer (transfer 1). */
int KelSlaveShareChannel(Kel_Interp *interp, Kel_Interp *srcInterp, Kel_Obj *chanNamePtr,
                         Kel_Interp *destInterp, int transfer);

#ifdef __cplusplus
}
#endif

#endif /* KEL_SLAVE_H */
