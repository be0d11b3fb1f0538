/* The foreach command: walks one or more value lists in parallel, assigning each round's
 * values to the variables of each list's variable list before evaluating the body. */
#include "kelInt.h"

#include <cstdio>

namespace {

/* Pairs of lists handled without allocation, and words copied on the stack. */
const int STATIC_LIST_SIZE = 4;
// Three pairs make 2 + 6 = 8 words and fit on the stack; four pairs make 10 and need an
// allocation.
const int NUM_ARGS = 9;

/* The five items kept per variable-list/value-list pair. */
struct ForeachLists {
    // index counts on across rounds, giving the next value to take from each value list. The other
    // members cache counts and element arrays that belong to the list objects, so the elements are
    // never freed here.
    int *index;
    int *varcList;
    Kel_Obj ***varvList;
    int *argcList;
    Kel_Obj ***argvList;
};

/*
 * Fetches the elements of a list value again when its list form went away or was replaced
 * since they were fetched (a body or a trace may have used the value as something else).
 */
void Refetch(Kel_Interp *interp, Kel_Obj *listPtr, int *countPtr, Kel_Obj ***elemvPtr,
             const char *what, int pairIndex)
{
    // Compares the cached array and count with the list's present ones, so nothing is fetched
    // again while the list is unchanged.
    if (listPtr->typePtr == &kelListType && KEL_LIST_REP(listPtr)->elements == *elemvPtr &&
        KEL_LIST_REP(listPtr)->elemCount == *countPtr) {
        return;
    }
    if (Kel_ListObjGetElements(interp, listPtr, countPtr, elemvPtr) != KEL_OK) {
        // The value was read as a list during setup, so a failure at this point is treated as an
        // internal fault and not as a script error.
        Kel_Panic("Kel_ForeachObjCmd: could not reconvert %s list %d to a list object\n", what,
                  pairIndex);
    }
}

} // namespace

int Kel_ForeachObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    // Command and body plus pairs of lists make an even count of at least 4, as in "foreach x {1
    // 2} {...}".
    if (objc < 4 || (objc % 2) != 0) {
        Kel_WrongNumArgs(interp, 1, objv, "varList list ?varList list ...? command");
        return KEL_ERROR;
    }

    Kel_Obj *staticArgv[NUM_ARGS];
    Kel_Obj **argObjv = staticArgv;
    if (objc > NUM_ARGS) {
        // Only pointers are copied and no reference counts are raised, so the caller must keep the
        // words alive throughout.
        argObjv = (Kel_Obj **)Kel_Alloc((unsigned int)(objc * sizeof(Kel_Obj *)));
    }
    for (int i = 0; i < objc; i++) {
        argObjv[i] = objv[i];
    }

    // Leaves out the command and body words: 6 words make 2 pairs.
    int numLists = (objc - 2) / 2;
    int indexArray[STATIC_LIST_SIZE];
    int varcListArray[STATIC_LIST_SIZE];
    Kel_Obj **varvListArray[STATIC_LIST_SIZE];
    int argcListArray[STATIC_LIST_SIZE];
    Kel_Obj **argvListArray[STATIC_LIST_SIZE];
    ForeachLists lists = {indexArray, varcListArray, varvListArray, argcListArray,
                          argvListArray};
    // The same test guards the frees at done, so the two must stay in step.
    if (numLists > STATIC_LIST_SIZE) {
        unsigned int n = (unsigned int)numLists;
        lists.index = (int *)Kel_Alloc(n * sizeof(int));
        lists.varcList = (int *)Kel_Alloc(n * sizeof(int));
        lists.varvList = (Kel_Obj ***)Kel_Alloc(n * sizeof(Kel_Obj **));
        lists.argcList = (int *)Kel_Alloc(n * sizeof(int));
        lists.argvList = (Kel_Obj ***)Kel_Alloc(n * sizeof(Kel_Obj **));
    }
    for (int i = 0; i < numLists; i++) {
        lists.index[i] = 0;
        lists.varcList[i] = 0;
        lists.varvList[i] = NULL;
        lists.argcList[i] = 0;
        lists.argvList[i] = NULL;
    }

    int result = KEL_OK;
    int maxj = 0;
    for (int i = 0; i < numLists; i++) {
        Kel_Obj *varListPtr = argObjv[1 + i * 2];
        Kel_Obj *valueListPtr = argObjv[2 + i * 2];
        result = Kel_ListObjGetElements(interp, varListPtr, &lists.varcList[i],
                                        &lists.varvList[i]);
        if (result != KEL_OK) {
            goto done;
        }
        // An empty variable list has to be refused here, since its length is the divisor below.
        if (lists.varcList[i] < 1) {
            Kel_AppendToObj(Kel_GetObjResult(interp), "foreach varlist is empty", -1);
            result = KEL_ERROR;
            goto done;
        }
        result = Kel_ListObjGetElements(interp, valueListPtr, &lists.argcList[i],
                                        &lists.argvList[i]);
        if (result != KEL_OK) {
            goto done;
        }

        // Rounded up so that leftover values get a round of their own: 5 values for 2 variables
        // give 2, and the remainder makes it 3.
        int rounds = lists.argcList[i] / lists.varcList[i];
        if (lists.argcList[i] % lists.varcList[i] != 0) {
            rounds++;
        }
        // The list needing the most rounds sets the number for the whole loop. If no list has
        // values, maxj stays 0 and the body is not run.
        if (rounds > maxj) {
            maxj = rounds;
        }
    }

    {
        // The block around this keeps bodyPtr out of scope at done, because C++ does not allow a
        // goto past an initialized variable into its scope.
        Kel_Obj *bodyPtr = argObjv[objc - 1];
        for (int j = 0; j < maxj; j++) {
            for (int i = 0; i < numLists; i++) {
                Kel_Obj *varListPtr = argObjv[1 + i * 2];
                Kel_Obj *valueListPtr = argObjv[2 + i * 2];
                for (int v = 0;; v++) {
                    /* Checked before every assignment: a variable trace may have used either
                     * list as another kind of value. */
                    Refetch(interp, varListPtr, &lists.varcList[i], &lists.varvList[i],
                            "variable", i);
                    Refetch(interp, valueListPtr, &lists.argcList[i], &lists.argvList[i],
                            "value", i);
                    // Tested after the refetch, which may have changed the number of variables.
                    if (v >= lists.varcList[i]) {
                        break;
                    }
                    int k = lists.index[i]++;
                    // A list that has run out supplies empty values: with 5 values and 2
                    // variables, the last variable of round three asks for position 5 and gets a
                    // new empty object.
                    Kel_Obj *valuePtr =
                        (k < lists.argcList[i]) ? lists.argvList[i][k] : Kel_NewObj();
                    Kel_Obj *varNamePtr = lists.varvList[i][v];
                    // Held across the assignment, since a trace could release the list that owns
                    // the value. For a new empty object the matching decrement frees it if the
                    // variable did not keep it.
                    Kel_IncrRefCount(valuePtr);
                    Kel_IncrRefCount(varNamePtr);
                    Kel_Obj *varValuePtr = Kel_ObjSetVar2(interp, varNamePtr, NULL, valuePtr, 0);
                    Kel_DecrRefCount(valuePtr);
                    if (varValuePtr == NULL) {
                        // Puts the loop's own message in place of whatever the failed assignment
                        // left.
                        Kel_ResetResult(interp);
                        Kel_AppendResult(interp, "couldn't set loop variable: \"",
                                         Kel_GetString(varNamePtr), "\"", (char *)NULL);
                        // Released only now, because the message above still needs the name's
                        // string.
                        Kel_DecrRefCount(varNamePtr);
                        result = KEL_ERROR;
                        goto done;
                    }
                    Kel_DecrRefCount(varNamePtr);
                }
            }

            result = Kel_EvalObjEx(interp, bodyPtr, 0);
            if (result != KEL_OK) {
                // A continue only ends the current round. A break ends the loop and still counts
                // as success, while an error gets the body line added to its trace.
                if (result == KEL_CONTINUE) {
                    result = KEL_OK;
                } else if (result == KEL_BREAK) {
                    result = KEL_OK;
                    break;
                } else if (result == KEL_ERROR) {
                    char msg[60];
                    snprintf(msg, sizeof(msg), "\n    (\"foreach\" body line %d)",
                             interp->errorLine);
                    Kel_AddObjErrorInfo(interp, msg, -1);
                    break;
                } else {
                    // Other codes, such as a return from the body, end the loop and go to the
                    // caller unchanged.
                    break;
                }
            }
        }
    }
    // Removes what the last body evaluation left, so a successful loop has an empty result; after
    // an error the message is kept.
    if (result == KEL_OK) {
        Kel_ResetResult(interp);
    }

// Shared exit for success and failure. The arrays were set up before the first jump here, so
// freeing them is valid from any of the jumps.
done:
    if (numLists > STATIC_LIST_SIZE) {
        Kel_Free((char *)lists.index);
        Kel_Free((char *)lists.varcList);
        Kel_Free((char *)lists.varvList);
        Kel_Free((char *)lists.argcList);
        Kel_Free((char *)lists.argvList);
    }
    if (argObjv != staticArgv) {
        Kel_Free((char *)argObjv);
    }
    return result;
}
