/* The option database: per-application trees of resource patterns with values and priorities,
 * the per-thread stacks that speed up lookups along a window path, the reader of option
 * text and files, and the option command. */
#include "qoInt.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Stores option patterns as a tree with one level per pattern field, and answers lookups from
// eight stacks of elements copied out of that tree. Qo_AddOption grows the tree, and the text and
// file readers feed it. Qo_GetOption has SetupStacks bring the stacks in line with the window's
// path and then picks the matching leaf of highest priority. The stacks stay valid between lookups
// as long as cachedWindow is set, so whatever changes or frees the tree must clear it. The three
// flag bits describe an element and, taken together, number the stack it belongs to.
const int CLASS_ELEMENT = 0x1;
const int NODE = 0x2;
const int WILDCARD = 0x4;

// Each value is the sum of the flag bits of the elements it holds: WILDCARD_NODE_CLASS is 4 + 2 +
// 1 = 7. ExtendStacks uses an element's flags directly as the index, so these numbers cannot be
// changed apart from the flags.
const int EXACT_LEAF_NAME = 0;
const int EXACT_LEAF_CLASS = 1;
const int EXACT_NODE_NAME = 2;
const int EXACT_NODE_CLASS = 3;
const int WILDCARD_NODE_NAME = 6;
const int WILDCARD_NODE_CLASS = 7;
const int WILDCARD_LEAF_NAME = 4;
const int WILDCARD_LEAF_CLASS = 5;
const int NUM_STACKS = 8;

// Longer pattern fields are cut to this length, so names that differ only beyond it count as the
// same.
const int maxFieldLength = 100;

struct ElArray;

// One field of a pattern. NODE in flags tells which member of the union holds: set means a subtree
// in arrayPtr, clear means a leaf with its value in valueUid.
typedef struct Element {
    Qo_Uid nameUid;
    union {
        ElArray *arrayPtr;
        Qo_Uid valueUid;
    } child;
    // Meaningful for leaves: the level sits above bit 24 and a running serial below it. Lookups
    // compare the combined number.
    int priority;
    int flags;
} Element;

// Growable array allocated in one block, with the elements running on past the declared els[1].
// nextToUse must point at els[numUsed], so code that shortens the array sets both.
typedef struct ElArray {
    int numAvail;
    int numUsed;
    Element *nextToUse;
    Element els[1];
} ElArray;

// One window on the current path. bases holds the height of each stack before this window's own
// matches were pushed, which is what the stacks are cut back to when the level is dropped.
typedef struct StackLevel {
    QoWindow *winPtr;
    int bases[NUM_STACKS];
} StackLevel;

typedef struct ThreadData {
    int initialized;
    ElArray *stacks[NUM_STACKS];
    // The window the stacks were last set up for. NULL marks their contents as out of date and
    // leads to a rebuild from the main window down.
    QoWindow *cachedWindow;
    StackLevel *levels;
    int numLevels;
    // Level 1 is a window without a parent and each child is one deeper; -1 means that no path is
    // loaded. Level 0 holds no window, only zero bases.
    int curLevel;
    // Counts added options, so that of two with the same level the later one has the higher
    // priority.
    int serial;
    // Starting point for a search: its priority of -1 loses to any stored option, and its NULL
    // value is the answer when nothing matches.
    Element defaultMatch;
} ThreadData;

Kel_ThreadDataKey dataKey;

ElArray *NewArray(int numEls) {
    // The struct already contains one element, so room for numEls - 1 more is added: 20 elements
    // need 19 extra.
    ElArray *arrayPtr =
        (ElArray *)Kel_Alloc((unsigned int)(sizeof(ElArray) + (numEls - 1) * sizeof(Element)));
    arrayPtr->numAvail = numEls;
    arrayPtr->numUsed = 0;
    arrayPtr->nextToUse = arrayPtr->els;
    return arrayPtr;
}

// Appends a copy of the element and returns the array, which may have moved; callers must store
// the result in place of the old pointer. elPtr must not point into arrayPtr itself, because a
// full array is freed before the element is copied.
ElArray *ExtendArray(ElArray *arrayPtr, Element *elPtr) {
    if (arrayPtr->numUsed >= arrayPtr->numAvail) {
        // Doubling keeps repeated appends cheap: 5 elements become 10, then 20.
        ElArray *newPtr = NewArray(2 * arrayPtr->numAvail);
        memcpy(newPtr->els, arrayPtr->els, arrayPtr->numAvail * sizeof(Element));
        newPtr->numUsed = arrayPtr->numUsed;
        newPtr->nextToUse = &newPtr->els[newPtr->numUsed];
        Kel_Free((char *)arrayPtr);
        arrayPtr = newPtr;
    }
    *arrayPtr->nextToUse = *elPtr;
    arrayPtr->nextToUse++;
    arrayPtr->numUsed++;
    return arrayPtr;
}

// Frees the subtrees before the array that points to them. The caller has to reset the root
// pointer and make sure that the stacks, which hold copies of these child pointers, are not used
// again.
void ClearOptionTree(ElArray *arrayPtr) {
    Element *elPtr = arrayPtr->els;
    for (int count = arrayPtr->numUsed; count > 0; count--, elPtr++) {
        if (elPtr->flags & NODE) {
            ClearOptionTree(elPtr->child.arrayPtr);
        }
    }
    Kel_Free((char *)arrayPtr);
}

// The search state lives as long as its thread: given back when the thread ends.
void OptionThreadExitProc(ClientData) {
    ThreadData *tsdPtr = (ThreadData *)Kel_GetThreadData(&dataKey, sizeof(ThreadData));
    if (!tsdPtr->initialized) {
        return;
    }
    for (int i = 0; i < NUM_STACKS; i++) {
        Kel_Free((char *)tsdPtr->stacks[i]);
        tsdPtr->stacks[i] = NULL;
    }
    Kel_Free((char *)tsdPtr->levels);
    tsdPtr->levels = NULL;
    tsdPtr->cachedWindow = NULL;
    // Makes a later GetThreadData in the same thread build the state afresh instead of using the
    // freed arrays.
    tsdPtr->initialized = 0;
}

// Returns the thread's search state, building it on first use, so callers need no separate setup
// step.
ThreadData *GetThreadData(void) {
    ThreadData *tsdPtr = (ThreadData *)Kel_GetThreadData(&dataKey, sizeof(ThreadData));
    if (!tsdPtr->initialized) {
        tsdPtr->initialized = 1;
        Kel_CreateThreadExitHandler(OptionThreadExitProc, NULL);
        tsdPtr->cachedWindow = NULL;
        tsdPtr->numLevels = 5;
        tsdPtr->curLevel = -1;
        tsdPtr->serial = 0;
        tsdPtr->levels = (StackLevel *)Kel_Alloc((unsigned int)(5 * sizeof(StackLevel)));
        for (int i = 0; i < NUM_STACKS; i++) {
            tsdPtr->stacks[i] = NewArray(10);
            // SetupStacks reads the level below the current one, which for a main window is level
            // 0. Zero bases there make it search its stacks from the bottom.
            tsdPtr->levels[0].bases[i] = 0;
        }
        tsdPtr->defaultMatch.nameUid = NULL;
        tsdPtr->defaultMatch.child.valueUid = NULL;
        tsdPtr->defaultMatch.priority = -1;
        tsdPtr->defaultMatch.flags = 0;
    }
    return tsdPtr;
}

int AddFromString(Kel_Interp *interp, Qo_Window qowin, char *string, int priority);
int ReadOptionFile(Kel_Interp *interp, Qo_Window qowin, const char *fileName, int priority);

// A failure is ignored on purpose of the cast: an unreadable file leaves the options added so far.
void GetDefaultOptions(Kel_Interp *interp, QoWindow *winPtr) {
    /* The root window carries no resource-manager property here: the user's file stands in. */
    (void)ReadOptionFile(interp, (Qo_Window)winPtr, "~/.Xdefaults", QO_USER_DEFAULT_PRIO);
}

void OptionInit(QoMainInfo *mainPtr) {
    (void)GetThreadData();
    // The root must exist before the file is read, because Qo_AddOption calls OptionInit again
    // when it finds none.
    mainPtr->optionRootPtr = NewArray(20);
    // A temporary interpreter takes the error messages of the reading, so they do not end up in
    // the result of a running script.
    Kel_Interp *interp = Kel_CreateInterp();
    GetDefaultOptions(interp, mainPtr->winPtr);
    Kel_DeleteInterp(interp);
}

// Copies one tree level onto the stacks. Exact leaves are taken only when leaf is set, since they
// apply to the window being queried and not to its descendants; wildcards and nodes can still
// match further down.
void ExtendStacks(ElArray *arrayPtr, int leaf) {
    ThreadData *tsdPtr = GetThreadData();
    Element *elPtr = arrayPtr->els;
    for (int count = arrayPtr->numUsed; count > 0; elPtr++, count--) {
        if (!(elPtr->flags & (NODE | WILDCARD)) && !leaf) {
            continue;
        }
        // The stored pointer is renewed each time, because the push may have moved the stack.
        tsdPtr->stacks[elPtr->flags] = ExtendArray(tsdPtr->stacks[elPtr->flags], elPtr);
    }
}

// Makes the stacks describe the path from the main window to winPtr, reusing the levels that are
// already loaded. leaf is 1 for the window being queried and 0 for the ancestors handled by
// recursion.
void SetupStacks(QoWindow *winPtr, int leaf) {
    static const int searchOrder[] = {WILDCARD_NODE_CLASS, WILDCARD_NODE_NAME, EXACT_NODE_CLASS,
                                      EXACT_NODE_NAME, -1};
    ThreadData *tsdPtr = GetThreadData();
    if (winPtr->mainPtr->optionRootPtr == NULL) {
        OptionInit(winPtr->mainPtr);
    }
    int level;
    if (winPtr->parentPtr == NULL) {
        level = 1;
    } else {
        // An ancestor that is not loaded has to be set up first. With no cached window the
        // recursion climbs to the main window, since no level can be relied on then.
        if (winPtr->parentPtr->optionLevel == -1 || tsdPtr->cachedWindow == NULL) {
            SetupStacks(winPtr->parentPtr, 0);
        }
        level = winPtr->parentPtr->optionLevel + 1;
    }
    // Levels at or below the new window's depth belong to another branch. Going from .a.b to .a.c,
    // both at level 3, drops level 3 and cuts the stacks back to the heights recorded for it,
    // keeping what \".\" and .a contributed.
    if (tsdPtr->curLevel >= level) {
        while (tsdPtr->curLevel >= level) {
            tsdPtr->levels[tsdPtr->curLevel].winPtr->optionLevel = -1;
            tsdPtr->curLevel--;
        }
        StackLevel *levelPtr = &tsdPtr->levels[level];
        for (int i = 0; i < NUM_STACKS; i++) {
            ElArray *arrayPtr = tsdPtr->stacks[i];
            arrayPtr->numUsed = levelPtr->bases[i];
            arrayPtr->nextToUse = &arrayPtr->els[arrayPtr->numUsed];
        }
    }
    tsdPtr->curLevel = winPtr->optionLevel = level;
    // At the main window the stacks are emptied and reloaded from the tree when they are out of
    // date or belong to another application. Otherwise the entries from the tree's root are still
    // there, as bases for level 1 is recorded after they are pushed.
    if (tsdPtr->curLevel == 1 &&
        (tsdPtr->cachedWindow == NULL || tsdPtr->cachedWindow->mainPtr != winPtr->mainPtr)) {
        for (int i = 0; i < NUM_STACKS; i++) {
            ElArray *arrayPtr = tsdPtr->stacks[i];
            arrayPtr->numUsed = 0;
            arrayPtr->nextToUse = arrayPtr->els;
        }
        ExtendStacks((ElArray *)winPtr->mainPtr->optionRootPtr, 0);
    }
    // A path deepens by one level at a time, so one doubling is enough: 5 slots become 10 when
    // level 5 is reached.
    if (tsdPtr->curLevel >= tsdPtr->numLevels) {
        StackLevel *newLevels =
            (StackLevel *)Kel_Alloc((unsigned int)(tsdPtr->numLevels * 2 * sizeof(StackLevel)));
        memcpy(newLevels, tsdPtr->levels, tsdPtr->numLevels * sizeof(StackLevel));
        Kel_Free((char *)tsdPtr->levels);
        tsdPtr->numLevels *= 2;
        tsdPtr->levels = newLevels;
    }
    StackLevel *levelPtr = &tsdPtr->levels[tsdPtr->curLevel];
    levelPtr->winPtr = winPtr;
    // Exact leaves apply to a single window, so those of the window handled before must go before
    // new ones are pushed.
    ElArray *arrayPtr = tsdPtr->stacks[EXACT_LEAF_NAME];
    arrayPtr->numUsed = 0;
    arrayPtr->nextToUse = arrayPtr->els;
    arrayPtr = tsdPtr->stacks[EXACT_LEAF_CLASS];
    arrayPtr->numUsed = 0;
    arrayPtr->nextToUse = arrayPtr->els;
    // Recorded before the matching below, so the entries pushed for this window lie above its
    // bases and can be cut off later.
    for (int i = 0; i < NUM_STACKS; i++) {
        levelPtr->bases[i] = tsdPtr->stacks[i]->numUsed;
    }
    for (const int *kindPtr = searchOrder; *kindPtr != -1; kindPtr++) {
        Qo_Uid id = (*kindPtr & CLASS_ELEMENT) ? winPtr->classUid : winPtr->nameUid;
        // The end is the recorded height, not the growing one: what this window's matches push is
        // meant for its children and must not be matched against the window itself.
        int start = 0, end = levelPtr->bases[*kindPtr];
        if (!(*kindPtr & WILDCARD)) {
            // Exact nodes must match the very next window on the path, so only those pushed by the
            // parent's level are considered. Wildcard nodes may match at any depth and are
            // searched from the bottom.
            start = levelPtr[-1].bases[*kindPtr];
        }
        /* By index: extending a stack may move its elements. */
        for (int i = start; i < end; i++) {
            Element *elPtr = &tsdPtr->stacks[*kindPtr]->els[i];
            if (elPtr->nameUid == id) {
                // The window matches this field of the pattern, so the fields that can follow it
                // become candidates.
                ExtendStacks(elPtr->child.arrayPtr, leaf);
            }
        }
    }
    tsdPtr->cachedWindow = winPtr;
}

// Returns a level from 0 to 100, or -1 with a message in the interpreter. The four names may be
// shortened down to their first letter.
int ParsePriority(Kel_Interp *interp, const char *string) {
    size_t length = strlen(string);
    int priority = -1;
    if (length > 0) {
        if (string[0] == 'w' && strncmp(string, "widgetDefault", length) == 0 &&
            length <= 13) {
            return QO_WIDGET_DEFAULT_PRIO;
        }
        if (string[0] == 's' && strncmp(string, "startupFile", length) == 0 && length <= 11) {
            return QO_STARTUP_FILE_PRIO;
        }
        if (string[0] == 'u' && strncmp(string, "userDefault", length) == 0 && length <= 11) {
            return QO_USER_DEFAULT_PRIO;
        }
        if (string[0] == 'i' && strncmp(string, "interactive", length) == 0 && length <= 11) {
            return QO_INTERACTIVE_PRIO;
        }
        char *end;
        long value = strtol(string, &end, 0);
        // The whole string must be a number. Base 0 lets strtol take prefixes, so \"0x50\" gives
        // 80; \"80x\" and 101 are refused.
        if (*end == '\0' && value >= 0 && value <= 100) {
            priority = (int)value;
        }
    }
    if (priority < 0) {
        Kel_AppendResult(interp, "bad priority level \"", string,
                         "\": must be widgetDefault, startupFile, userDefault, interactive, or "
                         "a number between 0 and 100",
                         (char *)NULL);
    }
    return priority;
}

void SetLineError(Kel_Interp *interp, const char *what, int lineNum) {
    char buf[80];
    snprintf(buf, sizeof(buf), "missing %s on line %d", what, lineNum);
    // buf is local to this call, so the result is marked volatile to have it copied.
    Kel_SetResult(interp, buf, KEL_VOLATILE);
}

// Parses lines of the form \"pattern: value\" and adds each as it is read, so the lines before a
// faulty one stay in force. The text is edited in place and must be writable.
int AddFromString(Kel_Interp *interp, Qo_Window qowin, char *string, int priority) {
    char *src = string;
    int lineNum = 1;
    while (1) {
        while (*src == ' ' || *src == '\t') {
            src++;
        }
        if (*src == '\0') {
            break;
        }
        if (*src == '\n') {
            src++;
            lineNum++;
            continue;
        }
        // A backslash at the end of a comment line carries the comment on to the next line, which
        // is counted so that later messages name the right one.
        if (*src == '#' || *src == '!') {
            do {
                src++;
                if (src[0] == '\\' && src[1] == '\n') {
                    src += 2;
                    lineNum++;
                }
            } while (*src != '\n' && *src != '\0');
            continue;
        }
        // dst trails src whenever a continuation is dropped, which joins the pieces without a
        // second buffer. Without continuations the two move together.
        char *name = src, *dst = src;
        while (*src != ':') {
            if (*src == '\0' || *src == '\n') {
                SetLineError(interp, "colon", lineNum);
                return KEL_ERROR;
            }
            if (src[0] == '\\' && src[1] == '\n') {
                src += 2;
                lineNum++;
            } else {
                *dst++ = *src++;
            }
        }
        // Blanks before the colon are not part of the pattern. The test against name stops the
        // trimming when nothing else is left.
        while (dst != name && (dst[-1] == ' ' || dst[-1] == '\t')) {
            dst--;
        }
        *dst = '\0';
        // src still stands on the colon, which the terminator may just have overwritten; it is
        // stepped over without being looked at again.
        src++;
        while (*src == ' ' || *src == '\t') {
            src++;
        }
        // Only the end of the text counts as a missing value. A newline straight after the colon
        // gives an empty one.
        if (*src == '\0') {
            SetLineError(interp, "value", lineNum);
            return KEL_ERROR;
        }
        char *value = src;
        dst = src;
        while (*src != '\n') {
            // A value must end in a newline, so a last line without one is reported and not added.
            if (*src == '\0') {
                SetLineError(interp, "newline", lineNum);
                return KEL_ERROR;
            }
            if (src[0] == '\\' && src[1] == '\n') {
                src += 2;
                lineNum++;
            } else {
                *dst++ = *src++;
            }
        }
        *dst = '\0';
        // Trailing blanks of the value are kept, unlike those of the pattern.
        Qo_AddOption(qowin, name, value, priority);
        src++;
        lineNum++;
    }
    return KEL_OK;
}

// Loads the whole file into memory and hands it to AddFromString. Each failure path closes the
// channel if it was opened and leaves a message in the interpreter.
int ReadOptionFile(Kel_Interp *interp, Qo_Window qowin, const char *fileName, int priority) {
    if (Kel_IsSafe(interp)) {
        Kel_AppendResult(interp, "can't read options from a file in a safe interpreter",
                         (char *)NULL);
        return KEL_ERROR;
    }
    Kel_DString newName;
    const char *realName = Kel_TranslateFileName(interp, fileName, &newName);
    if (realName == NULL) {
        return KEL_ERROR;
    }
    Kel_Channel chan = Kel_OpenFileChannel(interp, realName, "r", 0);
    // The name buffer is released only after realName has been used to open the file.
    Kel_DStringFree(&newName);
    if (chan == NULL) {
        Kel_ResetResult(interp);
        Kel_AppendResult(interp, "couldn't open \"", fileName, "\": ", Kel_PosixError(interp),
                         (char *)NULL);
        return KEL_ERROR;
    }
    // The size is found by seeking to the end; the position must go back to the start before
    // reading. A negative result is a failed seek.
    int bufferSize = Kel_Seek(chan, 0, SEEK_END);
    (void)Kel_Seek(chan, 0, SEEK_SET);
    if (bufferSize < 0) {
        Kel_AppendResult(interp, "error seeking to end of file \"", fileName, "\":",
                         Kel_PosixError(interp), (char *)NULL);
        Kel_Close(NULL, chan);
        return KEL_ERROR;
    }
    /* The buffer's count is an int: a size it cannot hold with its terminator is refused, and
     * so is a file that holds more than its size said. */
    char *buffer = NULL;
    // The strict comparison leaves room for the terminator: INT_MAX itself would overflow the
    // count by one.
    if (bufferSize < INT_MAX) {
        buffer = (char *)Kel_Alloc((unsigned int)bufferSize + 1);
        // The count actually read replaces the file size, as it may be smaller, and it decides
        // where the terminator goes.
        bufferSize = Kel_Read(chan, buffer, bufferSize);
        char extra;
        // One more character is asked for to see that the end has been reached. Any answer but 0
        // is treated as a file too big for its stated size.
        if (bufferSize >= 0 && Kel_Read(chan, &extra, 1) != 0) {
            Kel_SetErrno(EFBIG);
            bufferSize = -1;
        }
    } else {
        Kel_SetErrno(EFBIG);
        bufferSize = -1;
    }
    if (bufferSize < 0) {
        Kel_AppendResult(interp, "error reading file \"", fileName, "\":",
                         Kel_PosixError(interp), (char *)NULL);
        // No buffer exists when the size was refused before allocation.
        if (buffer != NULL) {
            Kel_Free(buffer);
        }
        Kel_Close(NULL, chan);
        return KEL_ERROR;
    }
    Kel_Close(NULL, chan);
    buffer[bufferSize] = '\0';
    int result = AddFromString(interp, qowin, buffer, priority);
    Kel_Free(buffer);
    return result;
}

} // namespace

extern "C" {

// Walks the pattern field by field, creating missing nodes on the way, and stores the value at the
// last field. For \"*Button.foreground\" it makes a wildcard class node \"Button\" (flags 7) with
// an exact name leaf \"foreground\" (flags 0) below it.
void Qo_AddOption(Qo_Window qowin, const char *name, const char *value, int priority) {
    // The tree belongs to the application, so any of its windows leads to the same one.
    QoWindow *winPtr = ((QoWindow *)qowin)->mainPtr->winPtr;
    ThreadData *tsdPtr = GetThreadData();
    if (winPtr->mainPtr->optionRootPtr == NULL) {
        OptionInit(winPtr->mainPtr);
    }
    // Growing the tree can move arrays that the stacks point into, and the new entry is not on the
    // stacks yet; both call for a rebuild at the next lookup.
    tsdPtr->cachedWindow = NULL;
    if (priority < 0) {
        priority = 0;
    } else if (priority > QO_MAX_PRIO) {
        priority = QO_MAX_PRIO;
    }
    Element newEl;
    // The level outweighs the serial and the serial settles ties: level 80 with serial 5 gives 80
    // * 16777216 + 5 = 1342177285.
    newEl.priority = (priority << 24) + tsdPtr->serial;
    tsdPtr->serial++;

    // Holds the address of the slot and not the array, because ExtendArray may return a new array
    // that has to be stored in the parent.
    ElArray **arrayPtrPtr = (ElArray **)&winPtr->mainPtr->optionRootPtr;
    const char *p = name;
    for (int firstField = 1;; firstField = 0) {
        if (*p == '*') {
            newEl.flags = WILDCARD;
            p++;
        } else {
            newEl.flags = 0;
        }
        const char *field = p;
        while (*p != '\0' && *p != '.' && *p != '*') {
            p++;
        }
        size_t length = (size_t)(p - field);
        if (length > maxFieldLength) {
            length = maxFieldLength;
        }
        char tmp[maxFieldLength + 1];
        memcpy(tmp, field, length);
        tmp[length] = '\0';
        newEl.nameUid = Qo_GetUid(tmp);
        // An upper-case first letter makes the field a class, otherwise it is a name.
        if (isupper((unsigned char)*field)) {
            newEl.flags |= CLASS_ELEMENT;
        }
        if (*p != '\0') {
            newEl.flags |= NODE;
            // A pattern that begins without a star must start with this application's name or
            // class. One meant for another application is dropped without an error.
            if (firstField && !(newEl.flags & WILDCARD) && newEl.nameUid != winPtr->nameUid &&
                newEl.nameUid != winPtr->classUid) {
                return;
            }
            ElArray *arrayPtr = *arrayPtrPtr;
            Element *elPtr = arrayPtr->els;
            int count;
            for (count = arrayPtr->numUsed; count > 0; elPtr++, count--) {
                // Flags are compared too, so \".\" and \"*\" before the same word lead to separate
                // subtrees.
                if (elPtr->nameUid == newEl.nameUid && elPtr->flags == newEl.flags) {
                    break;
                }
            }
            if (count == 0) {
                newEl.child.arrayPtr = NewArray(5);
                *arrayPtrPtr = ExtendArray(*arrayPtrPtr, &newEl);
                // Fetched again from the array after the append, as the append may have moved it.
                // The new element is the one just before nextToUse.
                elPtr = &(*arrayPtrPtr)->nextToUse[-1];
            }
            // A dot is used up here, while a star is left in place to mark the next field as a
            // wildcard.
            if (*p == '.') {
                p++;
            }
            arrayPtrPtr = &elPtr->child.arrayPtr;
            continue;
        }
        newEl.child.valueUid = Qo_GetUid(value);
        ElArray *arrayPtr = *arrayPtrPtr;
        Element *elPtr = arrayPtr->els;
        for (int count = arrayPtr->numUsed; count > 0; elPtr++, count--) {
            if (elPtr->nameUid == newEl.nameUid && elPtr->flags == newEl.flags) {
                // The same pattern given again replaces its value unless its level is lower. At an
                // equal level the newer serial wins.
                if (elPtr->priority < newEl.priority) {
                    elPtr->priority = newEl.priority;
                    elPtr->child.valueUid = newEl.child.valueUid;
                }
                return;
            }
        }
        *arrayPtrPtr = ExtendArray(*arrayPtrPtr, &newEl);
        return;
    }
}

// Searches the four leaf stacks for the name and, if a class is given, for the class, and keeps
// the entry with the highest priority. Returns NULL when none fits.
Qo_Uid Qo_GetOption(Qo_Window qowin, const char *name, const char *className) {
    ThreadData *tsdPtr = GetThreadData();
    // Repeated queries on one window, as when its options are set up, go straight to the search.
    if ((QoWindow *)qowin != tsdPtr->cachedWindow) {
        SetupStacks((QoWindow *)qowin, 1);
    }
    Element *bestPtr = &tsdPtr->defaultMatch;
    Qo_Uid nameId = Qo_GetUid(name);
    const int nameStacks[] = {EXACT_LEAF_NAME, WILDCARD_LEAF_NAME};
    const int classStacks[] = {EXACT_LEAF_CLASS, WILDCARD_LEAF_CLASS};
    // The first pass compares names, the second classes. Which pass finds an entry gives it no
    // preference, since only the priority is compared.
    for (int pass = 0; pass < 2; pass++) {
        if (pass == 1 && className == NULL) {
            break;
        }
        Qo_Uid id = pass == 0 ? nameId : Qo_GetUid(className);
        const int *stacks = pass == 0 ? nameStacks : classStacks;
        for (int s = 0; s < 2; s++) {
            ElArray *arrayPtr = tsdPtr->stacks[stacks[s]];
            Element *elPtr = arrayPtr->els;
            for (int count = arrayPtr->numUsed; count > 0; elPtr++, count--) {
                if (elPtr->nameUid == id && elPtr->priority > bestPtr->priority) {
                    bestPtr = elPtr;
                }
            }
        }
    }
    return bestPtr->child.valueUid;
}

// Script access to the database. Options added or read without a priority get the interactive
// level.
int Qo_OptionObjCmd(ClientData clientData, Kel_Interp *interp, int objc,
                    Kel_Obj *const objv[]) {
    Qo_Window qowin = (Qo_Window)clientData;
    static const char *optionCmds[] = {"add", "clear", "get", "readfile", NULL};
    enum { OPTION_ADD, OPTION_CLEAR, OPTION_GET, OPTION_READFILE };
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "cmd arg ?arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], optionCmds, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    switch (index) {
    case OPTION_ADD: {
        if (objc != 4 && objc != 5) {
            Kel_WrongNumArgs(interp, 2, objv, "pattern value ?priority?");
            return KEL_ERROR;
        }
        int priority = QO_INTERACTIVE_PRIO;
        if (objc == 5) {
            priority = ParsePriority(interp, Kel_GetString(objv[4]));
            if (priority < 0) {
                return KEL_ERROR;
            }
        }
        Qo_AddOption(qowin, Kel_GetString(objv[2]), Kel_GetString(objv[3]), priority);
        break;
    }
    case OPTION_CLEAR: {
        if (objc != 2) {
            Kel_WrongNumArgs(interp, 2, objv, "");
            return KEL_ERROR;
        }
        QoMainInfo *mainPtr = ((QoWindow *)qowin)->mainPtr;
        // The tree is not rebuilt here. The next add or lookup finds the root NULL and calls
        // OptionInit, which reads the user's file again.
        if (mainPtr->optionRootPtr != NULL) {
            ClearOptionTree((ElArray *)mainPtr->optionRootPtr);
            mainPtr->optionRootPtr = NULL;
        }
        // The stacks still hold pointers into the freed tree, so the next lookup must not reuse
        // them.
        GetThreadData()->cachedWindow = NULL;
        break;
    }
    case OPTION_GET: {
        if (objc != 5) {
            Kel_WrongNumArgs(interp, 2, objv, "window name class");
            return KEL_ERROR;
        }
        Qo_Window window = Qo_NameToWindow(interp, Kel_GetString(objv[2]), qowin);
        if (window == NULL) {
            return KEL_ERROR;
        }
        Qo_Uid value = Qo_GetOption(window, Kel_GetString(objv[3]), Kel_GetString(objv[4]));
        // No match is not an error; the result is then left as it was.
        if (value != NULL) {
            Kel_SetResult(interp, (char *)value, KEL_STATIC);
        }
        break;
    }
    case OPTION_READFILE: {
        if (objc != 3 && objc != 4) {
            Kel_WrongNumArgs(interp, 2, objv, "fileName ?priority?");
            return KEL_ERROR;
        }
        int priority = QO_INTERACTIVE_PRIO;
        if (objc == 4) {
            priority = ParsePriority(interp, Kel_GetString(objv[3]));
            if (priority < 0) {
                return KEL_ERROR;
            }
        }
        return ReadOptionFile(interp, qowin, Kel_GetString(objv[2]), priority);
    }
    }
    return KEL_OK;
}

// Must run while winPtr is still valid, because the levels refer to their windows by pointer and
// SetupStacks writes through those pointers when it drops a level.
void QoOptionDeadWindow(QoWindow *winPtr) {
    ThreadData *tsdPtr = GetThreadData();
    if (winPtr->optionLevel != -1) {
        // Unloads the whole path, not just the dying window. The loop starts at 1 because level 0
        // has no window.
        for (int i = 1; i <= tsdPtr->curLevel; i++) {
            tsdPtr->levels[i].winPtr->optionLevel = -1;
        }
        tsdPtr->curLevel = -1;
        tsdPtr->cachedWindow = NULL;
    }
    // The main window takes the application's tree with it.
    if (winPtr->mainPtr != NULL && winPtr->mainPtr->winPtr == winPtr &&
        winPtr->mainPtr->optionRootPtr != NULL) {
        ClearOptionTree((ElArray *)winPtr->mainPtr->optionRootPtr);
        winPtr->mainPtr->optionRootPtr = NULL;
    }
}

// Matches made with the old class are wrong for this window and for those below it, so these
// levels are dropped. A window that is not loaded has nothing to undo.
void QoOptionClassChanged(QoWindow *winPtr) {
    ThreadData *tsdPtr = GetThreadData();
    if (winPtr->optionLevel == -1) {
        return;
    }
    for (int i = 1; i <= tsdPtr->curLevel; i++) {
        if (tsdPtr->levels[i].winPtr == winPtr) {
            for (int j = i; j <= tsdPtr->curLevel; j++) {
                tsdPtr->levels[j].winPtr->optionLevel = -1;
            }
            // The ancestors' levels stay. Cutting the stacks back to the bases of level i removes
            // just what this window and its descendants pushed.
            tsdPtr->curLevel = i - 1;
            StackLevel *basePtr = &tsdPtr->levels[i];
            for (int j = 0; j < NUM_STACKS; j++) {
                ElArray *arrayPtr = tsdPtr->stacks[j];
                arrayPtr->numUsed = basePtr->bases[j];
                arrayPtr->nextToUse = &arrayPtr->els[arrayPtr->numUsed];
            }
            // When the main window itself changed, no level is left and NULL forces a full
            // rebuild.
            tsdPtr->cachedWindow =
                tsdPtr->curLevel <= 0 ? NULL : tsdPtr->levels[tsdPtr->curLevel].winPtr;
            break;
        }
    }
}

} // extern "C"
