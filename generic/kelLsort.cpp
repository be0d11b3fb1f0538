/* The lsort command: a stable merge sort over linked element records with ascii, dictionary,
 * integer, real and command comparisons, sublist keys and removal of equal elements. */
#include "kelInt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Integer, real and ascii sorts are tried through LsortByKeys first; dictionary and command sorts
// go straight to the merge.
enum { SORT_ASCII, SORT_INTEGER, SORT_REAL, SORT_COMMAND, SORT_DICTIONARY };

/* The number of run slots of the merge: slot i holds 2^i records. */
const int NUM_LISTS = 30;

struct LsortElement {
    // Holds a counted reference, taken and dropped by Kel_LsortObjCmd.
    Kel_Obj *value;
    int equalCount; /* times this record compared equal to a later one */
    // The sort only relinks the records; they stay where they are in one array, which is how they
    // are released afterwards.
    LsortElement *next;
};

// Settings and error state shared by the comparisons of one lsort call.
struct LsortState {
    int increasing;
    int mode;
    // Null unless the mode is SORT_COMMAND.
    Kel_Obj *commandList; /* command prefix and two slots for the values compared */
    int sublistIndex;     /* -1 none; -2 end, -3 end-1, ... */
    Kel_Interp *interp;
    // Once this is not KEL_OK further comparisons return 0 without doing work, and the code is
    // returned as the command's result.
    int firstError;
};

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

/* Orders strings with embedded numbers by value and with case only breaking ties. */
int LsortDictionaryOrder(const char *left, const char *right) {
    // First minor difference met, in leading zeros or case. It decides only when the strings are
    // otherwise equal: "a01" sorts after "a1", but "a01" still sorts before "a2".
    int secondaryDiff = 0;
    int diff;
    for (;;) {
        if (IsAsciiDigit(*right) && IsAsciiDigit(*left)) {
            /* Leading zeros count only as a last resort: more of them sorts later. */
            int zeros = 0;
            // The last digit of a run is kept even when it is zero, so "00" still compares as the
            // number 0.
            while (*right == '0' && IsAsciiDigit(right[1])) {
                right++;
                zeros--;
            }
            while (*left == '0' && IsAsciiDigit(left[1])) {
                left++;
                zeros++;
            }
            if (secondaryDiff == 0) {
                secondaryDiff = zeros;
            }
            /* The longer run of digits is the larger number; else the first differing digit
             * decides. */
            diff = 0;
            // Comparing digit by digit avoids overflow on long numbers. For "x10" and "x9" the
            // first digits give -8, but the left run is longer, so the result is 1; "x12" and
            // "x19" have equal length and give -7.
            for (;;) {
                if (diff == 0) {
                    diff = static_cast<unsigned char>(*left) - static_cast<unsigned char>(*right);
                }
                right++;
                left++;
                if (!IsAsciiDigit(*right)) {
                    if (IsAsciiDigit(*left)) {
                        return 1;
                    }
                    if (diff != 0) {
                        return diff;
                    }
                    break;
                }
                if (!IsAsciiDigit(*left)) {
                    return -1;
                }
            }
            continue;
        }
        // Testing for the end before decoding keeps both pointers from running past the
        // terminator. If both strings ended diff is 0; otherwise the one that ended sorts first,
        // as "x" before "x1".
        if (*left == '\0' || *right == '\0') {
            diff = static_cast<unsigned char>(*left) - static_cast<unsigned char>(*right);
            break;
        }
        Kel_UniChar uniLeft, uniRight;
        left += Kel_UtfToUniChar(left, &uniLeft);
        right += Kel_UtfToUniChar(right, &uniRight);
        // Letters are compared in lower case, so "B" sorts after "a" although its code is smaller.
        diff = static_cast<int>(Kel_UniCharToLower(uniLeft)) -
               static_cast<int>(Kel_UniCharToLower(uniRight));
        if (diff != 0) {
            return diff;
        }
        if (secondaryDiff == 0) {
            // For the same letter in different case the upper-case one comes first: "Ab" before
            // "ab" if nothing else differs.
            if (Kel_UniCharIsUpper(uniLeft) && Kel_UniCharIsLower(uniRight)) {
                secondaryDiff = -1;
            } else if (Kel_UniCharIsUpper(uniRight) && Kel_UniCharIsLower(uniLeft)) {
                secondaryDiff = 1;
            }
        }
    }
    if (diff == 0) {
        diff = secondaryDiff;
    }
    return diff;
}

/* The sort key of a value: the value itself, or its sublist element with -index. */
Kel_Obj *SortKey(Kel_Obj *objPtr, LsortState *statePtr) {
    // The key returned is borrowed; no reference is taken for the caller.
    if (statePtr->sublistIndex == -1) {
        return objPtr;
    }
    Kel_Interp *interp = statePtr->interp;
    int listLen;
    if (Kel_ListObjLength(interp, objPtr, &listLen) != KEL_OK) {
        statePtr->firstError = KEL_ERROR;
        return nullptr;
    }
    int index = statePtr->sublistIndex;
    // Converts the stored form of end: in a sublist of 3 elements, end is -2 and gives 3 + 1 - 2 =
    // 2, the last one.
    if (index < -1) {
        index = listLen + 1 + index;
    }
    Kel_Obj *elemPtr;
    if (Kel_ListObjIndex(interp, objPtr, index, &elemPtr) != KEL_OK) {
        statePtr->firstError = KEL_ERROR;
        return nullptr;
    }
    // An index outside the sublist arrives as a successful call with a null element, so the error
    // has to be raised here.
    if (elemPtr == nullptr) {
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%d", statePtr->sublistIndex);
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "element ", buffer, " missing from sublist \"",
                         Kel_GetString(objPtr), "\"", static_cast<char *>(nullptr));
        statePtr->firstError = KEL_ERROR;
        return nullptr;
    }
    return elemPtr;
}

// Overwrites the last two slots of commandList with the two values and evaluates the list as a
// command: with prefix "cmp" the list has 3 elements and the pair goes in at index 1. Only the
// sign of the answer matters.
int CompareByCommand(Kel_Obj *leftPtr, Kel_Obj *rightPtr, LsortState *statePtr) {
    Kel_Interp *interp = statePtr->interp;
    Kel_Obj *pair[2] = {leftPtr, rightPtr};
    int cmdc;
    Kel_ListObjLength(nullptr, statePtr->commandList, &cmdc);
    Kel_ListObjReplace(nullptr, statePtr->commandList, cmdc - 2, 2, 2, pair);
    Kel_Obj **cmdv;
    // Fetched after the replacement, so that the words evaluated include the new pair.
    Kel_ListObjGetElements(nullptr, statePtr->commandList, &cmdc, &cmdv);
    int result = Kel_EvalObjv(interp, cmdc, cmdv, 0);
    if (result != KEL_OK) {
        Kel_AddErrorInfo(interp, "\n    (-compare command)");
        // The code is kept as it came, so a result other than a plain error also ends the sort and
        // reaches the caller of lsort.
        statePtr->firstError = result;
        return 0;
    }
    int order;
    // Converted without an interpreter because the message below replaces whatever the conversion
    // would report.
    if (Kel_GetIntFromObj(nullptr, Kel_GetObjResult(interp), &order) != KEL_OK) {
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "-compare command returned non-numeric result",
                         static_cast<char *>(nullptr));
        statePtr->firstError = KEL_ERROR;
        return 0;
    }
    return order;
}

// Returns a negative, zero or positive order with -decreasing applied. Zero also stands for a
// failure, so callers must consult firstError before they trust the result.
int LsortCompareElements(Kel_Obj *leftPtr, Kel_Obj *rightPtr, LsortState *statePtr) {
    if (statePtr->firstError != KEL_OK) {
        return 0;
    }
    leftPtr = SortKey(leftPtr, statePtr);
    if (leftPtr == nullptr) {
        return 0;
    }
    rightPtr = SortKey(rightPtr, statePtr);
    if (rightPtr == nullptr) {
        return 0;
    }
    Kel_Interp *interp = statePtr->interp;
    int order = 0;
    switch (statePtr->mode) {
    case SORT_ASCII:
        order = std::strcmp(Kel_GetString(leftPtr), Kel_GetString(rightPtr));
        break;
    case SORT_DICTIONARY:
        order = LsortDictionaryOrder(Kel_GetString(leftPtr), Kel_GetString(rightPtr));
        break;
    case SORT_INTEGER: {
        long a, b;
        if (Kel_GetLongFromObj(interp, leftPtr, &a) != KEL_OK ||
            Kel_GetLongFromObj(interp, rightPtr, &b) != KEL_OK) {
            statePtr->firstError = KEL_ERROR;
            return 0;
        }
        // Compared rather than subtracted: the difference of two longs may overflow or not fit an
        // int.
        order = (a > b) ? 1 : ((b > a) ? -1 : 0);
        break;
    }
    case SORT_REAL: {
        double a, b;
        if (Kel_GetDoubleFromObj(interp, leftPtr, &a) != KEL_OK ||
            Kel_GetDoubleFromObj(interp, rightPtr, &b) != KEL_OK) {
            statePtr->firstError = KEL_ERROR;
            return 0;
        }
        order = (a > b) ? 1 : ((b > a) ? -1 : 0);
        break;
    }
    case SORT_COMMAND:
    default:
        order = CompareByCommand(leftPtr, rightPtr, statePtr);
        if (statePtr->firstError != KEL_OK) {
            return 0;
        }
        break;
    }
    if (!statePtr->increasing) {
        // Mapped to -1 and 1 rather than negated, because a command may return the smallest int,
        // whose negation overflows. Ties stay 0, so equal elements keep their list order in a
        // decreasing sort too.
        order = (order > 0) ? -1 : ((order < 0) ? 1 : 0);
    }
    return order;
}

/* Merges two sorted runs; on a tie the left (earlier) record comes first and counts it. */
LsortElement *LsortMergeTwo(LsortElement *left, LsortElement *right, LsortState *statePtr) {
    // An empty run costs no comparison, so a one-element list is returned without its key ever
    // being read.
    if (left == nullptr) {
        return right;
    }
    if (right == nullptr) {
        return left;
    }
    // A dummy head on the stack gives tail something to link to from the start; only head.next
    // leaves the function.
    LsortElement head;
    LsortElement *tail = &head;
    while (left != nullptr && right != nullptr) {
        // After an error this yields 0 each time, so the loop still consumes both runs and the
        // list stays whole.
        int order = LsortCompareElements(left->value, right->value, statePtr);
        if (order > 0) {
            tail->next = right;
            right = right->next;
        } else {
            if (order == 0) {
                left->equalCount++;
            }
            tail->next = left;
            left = left->next;
        }
        tail = tail->next;
    }
    tail->next = (left != nullptr) ? left : right;
    return head.next;
}

/* Sorts a linked list of records: runs of 2^i records gather in slot i (later elements in
 * lower slots) and are merged together at the end. */
LsortElement *LsortSortList(LsortElement *list, LsortState *statePtr) {
    // Works like a binary counter. With five elements, e1 and e2 merge into slot 1, e3 and e4
    // merge and carry on with them into slot 2, and e5 waits in slot 0: 5 is 101 in binary.
    LsortElement *slots[NUM_LISTS] = {};
    while (list != nullptr) {
        LsortElement *carried = list;
        list = list->next;
        carried->next = nullptr;
        int i = 0;
        for (; i < NUM_LISTS && slots[i] != nullptr; i++) {
            // The slot holds earlier elements than the carried run, so it must be the left
            // argument, or ties would lose their list order.
            carried = LsortMergeTwo(slots[i], carried, statePtr);
            slots[i] = nullptr;
        }
        // Reached when all slots were full, after 2^30 records. The last slot has just been
        // emptied into carried, so storing there loses nothing.
        if (i >= NUM_LISTS) {
            i = NUM_LISTS - 1;
        }
        slots[i] = carried;
    }
    LsortElement *result = nullptr;
    // Goes from the latest elements to the earliest, with the older run on the left again for
    // stability.
    for (int i = 0; i < NUM_LISTS; i++) {
        result = LsortMergeTwo(slots[i], result, statePtr);
    }
    return result;
}

/* A sort key read once, with the position of its element in the list. */
struct KeyedElement {
    // The sort mode tells which member is set: integer, real, or string for ascii. The string is
    // borrowed from the value and not copied.
    union {
        long integer;
        double real;
        const char *string;
    } key;
    // Index into the caller's array, used both to break ties and to find the value again after
    // sorting.
    int position;
};

/* Reads every key in list order, without an interpreter: false when one is missing or fails
 * to convert, or a real is not a number (its comparisons would not be an order). */
bool ReadKeys(Kel_Obj *const *objs, int length, LsortState *statePtr,
              std::vector<KeyedElement> &keyed) {
    LsortState probe = *statePtr;
    // Conversions get no interpreter, so a key that fails leaves no message behind; the merge
    // reports the error if it meets it.
    probe.interp = nullptr;
    keyed.resize(static_cast<size_t>(length));
    for (int i = 0; i < length; i++) {
        Kel_Obj *keyPtr = objs[i];
        if (probe.sublistIndex != -1) {
            int listLen;
            if (Kel_ListObjLength(nullptr, keyPtr, &listLen) != KEL_OK) {
                return false;
            }
            // Same conversion as in SortKey: end-1 is stored as -3 and gives index 1 in a sublist
            // of 3.
            int index = probe.sublistIndex < -1 ? listLen + 1 + probe.sublistIndex
                                                : probe.sublistIndex;
            if (Kel_ListObjIndex(nullptr, objs[i], index, &keyPtr) != KEL_OK ||
                keyPtr == nullptr) {
                return false;
            }
        }
        KeyedElement &k = keyed[static_cast<size_t>(i)];
        k.position = i;
        switch (probe.mode) {
        case SORT_INTEGER:
            if (Kel_GetLongFromObj(nullptr, keyPtr, &k.key.integer) != KEL_OK) {
                return false;
            }
            break;
        case SORT_REAL:
            if (Kel_GetDoubleFromObj(nullptr, keyPtr, &k.key.real) != KEL_OK ||
                std::isnan(k.key.real)) {
                return false;
            }
            break;
        default:
            k.key.string = Kel_GetString(keyPtr);
            break;
        }
    }
    return true;
}

/* Orders keyed elements by key and, among equal keys, by position: the order a stable sort
 * and the merge give for these total orders, sorted in place without a merge buffer. */
template <typename Less>
void SortKeyed(std::vector<KeyedElement> &keyed, bool increasing, Less less) {
    if (increasing) {
        // std::sort is not stable, so position decides between equal keys. Positions are distinct,
        // so no two records ever tie.
        std::sort(keyed.begin(), keyed.end(),
                  [&less](const KeyedElement &a, const KeyedElement &b) {
                      return less(a, b) || (!less(b, a) && a.position < b.position);
                  });
    } else {
        // Only the key comparison is reversed, not the positions: keys 2, 1, 2 come out as the
        // first 2, the second 2, then 1.
        std::sort(keyed.begin(), keyed.end(),
                  [&less](const KeyedElement &a, const KeyedElement &b) {
                      return less(b, a) || (!less(a, b) && a.position < b.position);
                  });
    }
}

/* Integer, real and ascii sorts without -command: every key is read once and (key, position)
 * pairs are sorted stably, the same order as the merge. False (nothing done) when a key
 * cannot be read: the merge then runs and reports the error it meets. */
bool LsortByKeys(Kel_Interp *interp, Kel_Obj *const *objs, int length, LsortState *statePtr,
                 bool unique) {
    std::vector<KeyedElement> keyed;
    if (!ReadKeys(objs, length, statePtr, keyed)) {
        return false;
    }
    bool increasing = statePtr->increasing != 0;
    // Must agree with the less functions below, since finding duplicates relies on equal keys
    // being neighbours.
    auto equal = [statePtr](const KeyedElement &a, const KeyedElement &b) {
        switch (statePtr->mode) {
        case SORT_INTEGER:
            return a.key.integer == b.key.integer;
        case SORT_REAL:
            return a.key.real == b.key.real;
        default:
            return std::strcmp(a.key.string, b.key.string) == 0;
        }
    };
    switch (statePtr->mode) {
    case SORT_INTEGER:
        SortKeyed(keyed, increasing, [](const KeyedElement &a, const KeyedElement &b) {
            return a.key.integer < b.key.integer;
        });
        break;
    case SORT_REAL:
        SortKeyed(keyed, increasing, [](const KeyedElement &a, const KeyedElement &b) {
            return a.key.real < b.key.real;
        });
        break;
    default:
        SortKeyed(keyed, increasing, [](const KeyedElement &a, const KeyedElement &b) {
            return std::strcmp(a.key.string, b.key.string) < 0;
        });
        break;
    }
    /* With -unique the last of each run of equal elements is kept, as in the merge. */
    std::vector<Kel_Obj *> sorted;
    sorted.reserve(keyed.size());
    for (size_t i = 0; i < keyed.size(); i++) {
        // For keys 1, 1, 2 the first 1 equals its successor and is skipped, while the second 1 and
        // the 2 are kept. The end test comes first, so nothing past the last record is read.
        if (!unique || i + 1 == keyed.size() || !equal(keyed[i], keyed[i + 1])) {
            sorted.push_back(objs[keyed[i].position]);
        }
    }
    // Swapping with an empty vector gives the key memory back before the result list is built;
    // clear() would keep it.
    std::vector<KeyedElement>().swap(keyed);
    Kel_Obj *resultPtr = Kel_NewListObj(static_cast<int>(sorted.size()), sorted.data());
    Kel_ResetResult(interp);
    Kel_SetObjResult(interp, resultPtr);
    return true;
}

} // namespace

// Parses the options into an LsortState, then tries LsortByKeys for the simple modes and otherwise
// sorts linked records with LsortSortList.
extern "C" int Kel_LsortObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    static const char *switches[] = {"-ascii",   "-command", "-decreasing", "-dictionary",
                                     "-increasing", "-index", "-integer",   "-real",
                                     "-unique",  nullptr};
    // Must stay in the order of the switches table, because the index found there is used as one
    // of these values.
    enum {
        LSORT_ASCII, LSORT_COMMAND, LSORT_DECREASING, LSORT_DICTIONARY, LSORT_INCREASING,
        LSORT_INDEX, LSORT_INTEGER, LSORT_REAL, LSORT_UNIQUE
    };

    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "?options? list");
        return KEL_ERROR;
    }
    LsortState state;
    state.increasing = 1;
    state.mode = SORT_ASCII;
    state.commandList = nullptr;
    state.sublistIndex = -1;
    state.interp = interp;
    state.firstError = KEL_OK;
    bool unique = false;
    Kel_Obj *cmdPtr = nullptr;

    // The last argument is the list and is not parsed as an option. When options conflict, the
    // later one wins.
    for (int i = 1; i < objc - 1; i++) {
        int index;
        if (Kel_GetIndexFromObj(interp, objv[i], switches, "option", 0, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        switch (index) {
        case LSORT_ASCII:
            state.mode = SORT_ASCII;
            break;
        case LSORT_COMMAND:
            // The argument after this one would be the list itself, so the option has no value.
            if (i == objc - 2) {
                Kel_AppendResult(interp,
                                 "\"-command\" option must be followed by comparison command",
                                 static_cast<char *>(nullptr));
                return KEL_ERROR;
            }
            state.mode = SORT_COMMAND;
            cmdPtr = objv[++i];
            break;
        case LSORT_DECREASING:
            state.increasing = 0;
            break;
        case LSORT_DICTIONARY:
            state.mode = SORT_DICTIONARY;
            break;
        case LSORT_INCREASING:
            state.increasing = 1;
            break;
        case LSORT_INDEX:
            if (i == objc - 2) {
                Kel_AppendResult(interp, "\"-index\" option must be followed by list index",
                                 static_cast<char *>(nullptr));
                return KEL_ERROR;
            }
            // Passing -2 as the value of end makes end-1 come back as -3, the form that SortKey
            // and ReadKeys convert for each sublist.
            if (KelGetIntForIndex(interp, objv[i + 1], -2, &state.sublistIndex) != KEL_OK) {
                return KEL_ERROR;
            }
            i++;
            break;
        case LSORT_INTEGER:
            state.mode = SORT_INTEGER;
            break;
        case LSORT_REAL:
            state.mode = SORT_REAL;
            break;
        case LSORT_UNIQUE:
        default:
            unique = true;
            break;
        }
    }

    if (state.mode == SORT_COMMAND) {
        // Works on a duplicate because the two slots are added to it and rewritten for each
        // comparison; the caller's command value stays as it was.
        Kel_Obj *commandList = Kel_DuplicateObj(cmdPtr);
        Kel_IncrRefCount(commandList);
        Kel_Obj *emptyPtr = Kel_NewObj();
        // Our own reference keeps the placeholder alive across both appends, even if one fails.
        Kel_IncrRefCount(emptyPtr);
        int result = Kel_ListObjAppendElement(interp, commandList, emptyPtr);
        if (result == KEL_OK) {
            result = Kel_ListObjAppendElement(interp, commandList, emptyPtr);
        }
        Kel_DecrRefCount(emptyPtr);
        // The append fails when the command is not a well-formed list.
        if (result != KEL_OK) {
            Kel_DecrRefCount(commandList);
            return KEL_ERROR;
        }
        state.commandList = commandList;
    }

    int length;
    Kel_Obj **listObjPtrs;
    int result = Kel_ListObjGetElements(interp, objv[objc - 1], &length, &listObjPtrs);
    bool byKeys = state.mode == SORT_INTEGER || state.mode == SORT_REAL || state.mode == SORT_ASCII;
    // Returning directly releases nothing: these modes never create commandList. If the keys
    // cannot be read, the merge below runs instead.
    if (result == KEL_OK && length > 1 && byKeys &&
        LsortByKeys(interp, listObjPtrs, length, &state, unique)) {
        return KEL_OK;
    }
    // An empty list skips the sort and sets no result.
    if (result == KEL_OK && length > 0) {
        /* The records hold references, so that a comparison command that changes the list
         * value's form cannot free the elements being sorted. */
        LsortElement *elements = new LsortElement[static_cast<size_t>(length)];
        for (int i = 0; i < length; i++) {
            elements[i].value = listObjPtrs[i];
            Kel_IncrRefCount(elements[i].value);
            elements[i].equalCount = 0;
            elements[i].next = (i + 1 < length) ? &elements[i + 1] : nullptr;
        }
        // The order lives in the links alone; the array keeps list order.
        LsortElement *sorted = LsortSortList(&elements[0], &state);
        if (state.firstError == KEL_OK) {
            Kel_Obj *resultPtr = Kel_NewListObj(0, nullptr);
            for (LsortElement *p = sorted; p != nullptr; p = p->next) {
                // A record with a nonzero count was equal to a later one, so -unique keeps the
                // last of each group.
                if (!unique || p->equalCount == 0) {
                    Kel_ListObjAppendElement(nullptr, resultPtr, p->value);
                }
            }
            // Clears what comparison commands left in the result.
            Kel_ResetResult(interp);
            Kel_SetObjResult(interp, resultPtr);
        }
        // Goes through the array, not the links, and runs after a failed sort too, so each
        // reference taken above is dropped once.
        for (int i = 0; i < length; i++) {
            Kel_DecrRefCount(elements[i].value);
        }
        delete[] elements;
        result = state.firstError;
    }
    if (state.commandList != nullptr) {
        Kel_DecrRefCount(state.commandList);
    }
    return result;
}
