// The after command: sleeping, scripts run after a delay or when the event loop is idle,
// cancelling them by id or by script, and listing the pending ones.
#include "kelInt.h"

#include <map>
#include <string>
#include <unordered_map>

#include <cstdio>
#include <cstring>

namespace {

// Turns the words of an after call into pending records and runs or drops them later. NewRecord
// puts a record into the interpreter's list and both indexes before it is handed to the timer or
// idle queue, and Unlink takes it out of all three. A record ends in one of two ways: AfterProc
// unlinks and then evaluates it, or FreeAfterPtr unlinks it and withdraws its callback. List and
// indexes must change together, since cancel searches the indexes while the plain listing and the
// interpreter's teardown walk the list.
struct AfterInterpData;
struct AfterRecord;

/* The pending records of an interpreter by id, and by script text with the newest (highest
 * id) last, so that cancelling one costs log n however many are pending. */
struct AfterIndex {
    std::unordered_map<int, AfterRecord *> byId;
    // Ids are the inner keys, so the map's last entry is the newest record of that script. Unlink
    // erases a script's map once it is empty.
    std::unordered_map<std::string, std::map<int, AfterRecord *>> byScript;
};

struct AfterRecord {
    AfterInterpData *assocPtr;
    Kel_Obj *commandPtr; /* one reference held */
    int id;              /* the number behind "after#" */
    // Doubles as the record's kind: FreeAfterPtr and "after info" take a null token to mean an
    // idle script.
    Kel_TimerToken token; /* none for idle scripts */
    AfterRecord *nextPtr;
    AfterRecord *prevPtr; /* so that a record leaves the list at once, however long it is */
};

struct AfterInterpData {
    Kel_Interp *interp;
    AfterRecord *firstAfterPtr; /* newest first */
    AfterIndex *index; /* the records in the list by id and by script */
};

const char *afterSubCmds[] = {"cancel", "idle", "info", NULL};
enum { AFTER_CANCEL, AFTER_IDLE, AFTER_INFO };

void AfterProc(ClientData clientData);

// Copies by length, so a script with embedded null bytes keeps its whole text as a key.
std::string ScriptText(Kel_Obj *objPtr) {
    int length;
    const char *bytes = Kel_GetStringFromObj(objPtr, &length);
    return std::string(bytes, static_cast<size_t>(length));
}

// Takes a record out of the list and both indexes without freeing it. The script object must still
// be held, because its text is the key into byScript.
void Unlink(AfterRecord *afterPtr) {
    if (afterPtr->prevPtr != nullptr) {
        afterPtr->prevPtr->nextPtr = afterPtr->nextPtr;
    } else if (afterPtr->assocPtr->firstAfterPtr == afterPtr) {
        afterPtr->assocPtr->firstAfterPtr = afterPtr->nextPtr;
    } else {
        return; /* not in the list any more */
    }
    if (afterPtr->nextPtr != nullptr) {
        afterPtr->nextPtr->prevPtr = afterPtr->prevPtr;
    }
    // Cleared links let a second call recognise the record as gone instead of rewiring its former
    // neighbours.
    afterPtr->nextPtr = nullptr;
    afterPtr->prevPtr = nullptr;
    AfterIndex *indexPtr = afterPtr->assocPtr->index;
    auto found = indexPtr->byId.find(afterPtr->id);
    // The entry is erased only if it still points to this record, so another record entered under
    // the same id would stay.
    if (found != indexPtr->byId.end() && found->second == afterPtr) {
        indexPtr->byId.erase(found);
    }
    auto sameScript = indexPtr->byScript.find(ScriptText(afterPtr->commandPtr));
    if (sameScript != indexPtr->byScript.end()) {
        auto entry = sameScript->second.find(afterPtr->id);
        if (entry != sameScript->second.end() && entry->second == afterPtr) {
            sameScript->second.erase(entry);
        }
        // Dropping the empty map keeps the rule that cancel relies on when it takes the last entry
        // without checking.
        if (sameScript->second.empty()) {
            indexPtr->byScript.erase(sameScript);
        }
    }
}

/* Unlinks the record, cancels its timer or idle callback and frees it. */
void FreeAfterPtr(AfterRecord *afterPtr) {
    Unlink(afterPtr);
    // The token decides which queue holds the callback. It must be withdrawn before the record is
    // freed, or it would later fire with a dangling pointer.
    if (afterPtr->token != nullptr) {
        Kel_DeleteTimerHandler(afterPtr->token);
    } else {
        Kel_CancelIdleCall(AfterProc, afterPtr);
    }
    Kel_DecrRefCount(afterPtr->commandPtr);
    Kel_Free(reinterpret_cast<char *>(afterPtr));
}

/* The record of an id "after#N" (N decimal digits to the end of the word), or none. */
AfterRecord *GetAfterEvent(AfterInterpData *assocPtr, Kel_Obj *commandPtr) {
    const char *cmdString = Kel_GetString(commandPtr);
    if (strncmp(cmdString, "after#", 6) != 0) {
        return nullptr;
    }
    const char *digits = cmdString + 6;
    if (*digits == '\0') {
        return nullptr;
    }
    // For "after#12" the id goes 0, 1, 12. Leading zeros are accepted, so "after#012" names the
    // same record.
    long long id = 0;
    for (const char *p = digits; *p != '\0'; p++) {
        if (*p < '0' || *p > '9') {
            return nullptr;
        }
        id = id * 10 + (*p - '0');
        // Checked after each digit, so the sum cannot overflow and the cast to int below keeps its
        // value.
        if (id > 0x7FFFFFFFLL) {
            return nullptr;
        }
    }
    auto found = assocPtr->index->byId.find(static_cast<int>(id));
    return found != assocPtr->index->byId.end() ? found->second : nullptr;
}

/* The script of the words from objv[first] on: the single word, or all of them joined. */
Kel_Obj *ScriptOf(int objc, Kel_Obj *const objv[], int first) {
    // A single word is used as it is, without a copy. Either way the caller receives one
    // reference, which NewRecord takes over and cancel drops itself.
    Kel_Obj *scriptPtr = (objc == first + 1) ? objv[first] : Kel_ConcatObj(objc - first, objv + first);
    Kel_IncrRefCount(scriptPtr);
    return scriptPtr;
}

void SetIdResult(Kel_Interp *interp, int id) {
    char buf[32];
    snprintf(buf, sizeof(buf), "after#%d", id);
    Kel_SetObjResult(interp, Kel_NewStringObj(buf, -1));
}

AfterRecord *NewRecord(AfterInterpData *assocPtr, Kel_Obj *scriptPtr) {
    // Kel_Alloc runs no constructor, so each field is set by hand here.
    auto *afterPtr = reinterpret_cast<AfterRecord *>(Kel_Alloc(sizeof(AfterRecord)));
    afterPtr->assocPtr = assocPtr;
    afterPtr->commandPtr = scriptPtr;
    afterPtr->id = KelNextAfterId();
    // Stays null for idle scripts; the timer branch fills it in once the handler exists.
    afterPtr->token = nullptr;
    afterPtr->nextPtr = assocPtr->firstAfterPtr;
    afterPtr->prevPtr = nullptr;
    if (afterPtr->nextPtr != nullptr) {
        afterPtr->nextPtr->prevPtr = afterPtr;
    }
    assocPtr->firstAfterPtr = afterPtr;
    assocPtr->index->byId[afterPtr->id] = afterPtr;
    assocPtr->index->byScript[ScriptText(scriptPtr)][afterPtr->id] = afterPtr;
    return afterPtr;
}

/* Runs a record's script at global level; a failure becomes a background error. */
void AfterProc(ClientData clientData) {
    auto *afterPtr = static_cast<AfterRecord *>(clientData);
    AfterInterpData *assocPtr = afterPtr->assocPtr;
    // Unlinked before the script runs: the script then no longer sees itself in "after info",
    // cannot cancel itself, and a teardown of the interpreter during the script does not free this
    // record a second time.
    Unlink(afterPtr);

    // Kept in a local because the script may delete the interpreter and with it assocPtr, which is
    // not touched after the evaluation.
    Kel_Interp *interp = assocPtr->interp;
    Kel_Preserve(interp);
    int length;
    const char *script = Kel_GetStringFromObj(afterPtr->commandPtr, &length);
    int result = Kel_EvalEx(interp, script, length, KEL_EVAL_GLOBAL);
    if (result != KEL_OK) {
        Kel_AddErrorInfo(interp, "\n    (\"after\" script)");
        Kel_BackgroundError(interp);
    }
    Kel_Release(interp);

    // Released only now, as the evaluated text belongs to this object. FreeAfterPtr is not used
    // because the callback has already fired.
    Kel_DecrRefCount(afterPtr->commandPtr);
    Kel_Free(reinterpret_cast<char *>(afterPtr));
}

void AfterAssocDeleteProc(ClientData clientData, Kel_Interp *interp) {
    (void)interp;
    auto *assocPtr = static_cast<AfterInterpData *>(clientData);
    // FreeAfterPtr moves the head on to the next record, which ends the loop. The index goes
    // afterwards because Unlink still needs it.
    while (assocPtr->firstAfterPtr != nullptr) {
        FreeAfterPtr(assocPtr->firstAfterPtr);
    }
    delete assocPtr->index;
    Kel_Free(reinterpret_cast<char *>(assocPtr));
}

} // namespace

int Kel_AfterObjCmd(ClientData clientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return KEL_ERROR;
    }

    /* The first call makes the interpreter's record and gives it to the command. */
    auto *assocPtr = static_cast<AfterInterpData *>(clientData);
    if (assocPtr == nullptr) {
        assocPtr = reinterpret_cast<AfterInterpData *>(Kel_Alloc(sizeof(AfterInterpData)));
        assocPtr->interp = interp;
        assocPtr->firstAfterPtr = nullptr;
        assocPtr->index = new AfterIndex();
        // Ties the record's life to the interpreter: its deletion frees whatever is still pending.
        Kel_SetAssocData(interp, "kelAfter", AfterAssocDeleteProc, assocPtr);
        Kel_CommandInfo cmdInfo;
        if (Kel_GetCommandInfo(interp, Kel_GetString(objv[0]), &cmdInfo)) {
            cmdInfo.proc = NULL;
            cmdInfo.clientData = NULL;
            // Later calls get the record as clientData and skip this block.
            cmdInfo.objClientData = assocPtr;
            cmdInfo.deleteData = assocPtr;
            Kel_SetCommandInfo(interp, Kel_GetString(objv[0]), &cmdInfo);
        }
    }

    int ms = 0;
    // An integer object is read directly and may be negative. Other text must start with a digit
    // to count as a delay, so the text "-5" goes on to the sub-command lookup.
    bool isNumber = objv[1]->typePtr == &kelIntType;
    if (isNumber) {
        ms = static_cast<int>(objv[1]->internalRep.longValue);
    } else {
        const char *argString = Kel_GetString(objv[1]);
        if (argString[0] >= '0' && argString[0] <= '9') {
            if (Kel_GetIntFromObj(interp, objv[1], &ms) != KEL_OK) {
                return KEL_ERROR;
            }
            isNumber = true;
        }
    }

    if (isNumber) {
        if (ms < 0) {
            ms = 0;
        }
        // A delay alone blocks the caller and makes no record.
        if (objc == 2) {
            Kel_Sleep(ms);
            return KEL_OK;
        }
        AfterRecord *afterPtr = NewRecord(assocPtr, ScriptOf(objc, objv, 2));
        // The record is made first because it is the handler's client data; the returned token is
        // then stored for cancelling.
        afterPtr->token = Kel_CreateTimerHandler(ms, AfterProc, afterPtr);
        SetIdResult(interp, afterPtr->id);
        return KEL_OK;
    }

    int index;
    // No interpreter is passed, so the lookup leaves no message and the one below can also mention
    // a number.
    if (Kel_GetIndexFromObj(NULL, objv[1], afterSubCmds, "argument", 0,
                            &index) != KEL_OK) {
        Kel_AppendResult(interp, "bad argument \"", Kel_GetString(objv[1]),
                         "\": must be cancel, idle, info, or a number", NULL);
        return KEL_ERROR;
    }

    switch (index) {
    case AFTER_CANCEL: {
        if (objc < 3) {
            Kel_WrongNumArgs(interp, 2, objv, "id|command");
            return KEL_ERROR;
        }
        // Words are joined just as at creation, so "after cancel puts hi" matches "after 100 puts
        // hi".
        Kel_Obj *commandPtr = ScriptOf(objc, objv, 2);
        /* The newest record of that script, else the record of that id. */
        AfterRecord *afterPtr = nullptr;
        auto sameScript = assocPtr->index->byScript.find(ScriptText(commandPtr));
        if (sameScript != assocPtr->index->byScript.end()) {
            // With ids 3 and 7 pending for one script, 7 is cancelled and 3 stays.
            afterPtr = sameScript->second.rbegin()->second;
        }
        if (afterPtr == nullptr) {
            afterPtr = GetAfterEvent(assocPtr, commandPtr);
        }
        Kel_DecrRefCount(commandPtr);
        // Cancelling something that is not pending is no error; the result is just empty.
        if (afterPtr != nullptr) {
            FreeAfterPtr(afterPtr);
        }
        Kel_ResetResult(interp);
        return KEL_OK;
    }
    case AFTER_IDLE: {
        if (objc < 3) {
            Kel_WrongNumArgs(interp, 2, objv, "script script ...");
            return KEL_ERROR;
        }
        AfterRecord *afterPtr = NewRecord(assocPtr, ScriptOf(objc, objv, 2));
        Kel_DoWhenIdle(AfterProc, afterPtr);
        SetIdResult(interp, afterPtr->id);
        return KEL_OK;
    }
    case AFTER_INFO: {
        if (objc == 2) {
            Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
            for (AfterRecord *afterPtr = assocPtr->firstAfterPtr; afterPtr != nullptr;
                 afterPtr = afterPtr->nextPtr) {
                char buf[32];
                snprintf(buf, sizeof(buf), "after#%d", afterPtr->id);
                Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj(buf, -1));
            }
            Kel_SetObjResult(interp, listPtr);
            return KEL_OK;
        }
        if (objc != 3) {
            Kel_WrongNumArgs(interp, 2, objv, "?id?");
            return KEL_ERROR;
        }
        AfterRecord *afterPtr = GetAfterEvent(assocPtr, objv[2]);
        if (afterPtr == nullptr) {
            Kel_AppendResult(interp, "event \"", Kel_GetString(objv[2]), "\" doesn't exist", NULL);
            return KEL_ERROR;
        }
        Kel_Obj *resultPtr = Kel_NewListObj(0, NULL);
        Kel_ListObjAppendElement(interp, resultPtr, afterPtr->commandPtr);
        Kel_ListObjAppendElement(interp, resultPtr,
                                 Kel_NewStringObj(afterPtr->token != nullptr ? "timer" : "idle", -1));
        Kel_SetObjResult(interp, resultPtr);
        return KEL_OK;
    }
    default:
        // Reached only if afterSubCmds and the enum no longer agree.
        Kel_Panic("Kel_AfterObjCmd: bad subcommand index to afterSubCmds");
    }
    return KEL_OK;
}
