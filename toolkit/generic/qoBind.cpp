/* Binding tables: parsing and printing of event sequences, the ring of recent events, matching
 * with its best-match rules, %-substitution, virtual events and the dispatch of bound scripts. */
#include "qoBind.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "qoKeysymTable.h"

namespace {

// Turns event strings into pattern sequences, stores scripts or C procedures under them and runs
// the best match for an incoming event. FindSequence finds or makes a PatSeq in a hash table keyed
// by object and by the type and detail of the newest event. Qo_BindEvent records the event in a
// ring, picks at most one sequence per object with MatchPatterns, expands the scripts and then
// runs the pieces in order. Virtual events have their own table per application, whose physical
// sequences lead back to an object's binding. Hold counts and a pending list let bindings and
// windows disappear during a dispatch.
const int EVENT_BUFFER_SIZE = 30;
// Includes the terminating NUL, so a word of an event description is cut after 47 characters.
const int FIELD_SIZE = 48;

// Set when a description carried a repeat count such as Double; the events must then lie close
// together in time and place.
const int PAT_NEARBY = 0x1;
// Marks a removed sequence that a running dispatch still holds. The last holder frees it.
const int MARKED_DELETED = 0x2;

const unsigned int META_MASK = 0x10000;
const unsigned int ALT_MASK = 0x20000;

const int MOD_DOUBLE = 1, MOD_TRIPLE = 2, MOD_QUADRUPLE = 4;

/* The hash key of a pattern chain: a zeroed struct of whole words. */
struct PatternKey {
    ClientData object;
    int type;
    ClientData detail;
};
const int PATTERN_KEY_WORDS = (int)(sizeof(PatternKey) / sizeof(int));
static_assert(sizeof(PatternKey) % sizeof(int) == 0, "pattern keys are whole words");

// needMods lists the modifiers that must be down; further modifiers in the event do not prevent a
// match. A detail of 0 accepts any key or button.
struct EventPattern {
    int eventType;
    unsigned int needMods;
    ClientData detail; /* keysym, button number or virtual-event name */
};

struct PatSeq;

/* The virtual events that own a physical sequence. */
struct VirtualOwners {
    int numOwners;
    // Allocated with as many elements as there are owners. The elements are entries of the virtual
    // nameTable, whose key is the name of the virtual event, so an entry must outlive its place in
    // this list.
    Kel_HashEntry *owners[1];
};

// In a binding table a sequence carries either a script or a procedure. In the virtual table it
// carries neither and has voPtr instead. The block is allocated to fit numPats patterns; pats[0],
// the newest event, supplies the type and detail of the hash key.
struct PatSeq {
    int numPats;
    char *command;
    int flags;
    // Counts the places in running dispatches that still point here. While it is above 0 the
    // memory must stay.
    int refCount;
    QoEventProc *eventProc;
    QoFreeProc *freeProc;
    ClientData clientData;
    // The entry that heads this sequence's chain, kept so that UnlinkFromChain can remove it
    // without rebuilding the key.
    Kel_HashEntry *hPtr;
    // Being non-null is what tells MatchPatterns that a candidate stands for virtual events.
    VirtualOwners *voPtr;
    // Chain of sequences that share object, newest event type and detail, but differ in older
    // events, modifiers or the nearby flag.
    PatSeq *nextSeqPtr;
    PatSeq *nextObjPtr; /* next sequence of the same object; object-table chain */
    ClientData object;
    EventPattern pats[1]; /* newest first */
};

/* The physical sequences a virtual event owns. */
struct PhysicalsOwned {
    // The counterpart of VirtualOwners: the two lists mirror each other, and a change to one needs
    // the matching change to the other.
    int numOwned;
    PatSeq *patSeqs[1];
};

} // namespace

// One ring serves all objects of the table, so a multi-event sequence is judged against the events
// sent through this table. A type of -1 marks a slot that holds no event.
struct Qo_BindingTable_ {
    XEvent eventRing[EVENT_BUFFER_SIZE];
    // Runs parallel to eventRing and holds the keysym, button number or virtual event name worked
    // out when the event arrived, so matching does not translate it again.
    ClientData detailRing[EVENT_BUFFER_SIZE];
    int curEvent;
    Kel_HashTable patternTable;
    Kel_HashTable objectTable;
    Kel_Interp *interp;
};

namespace {

// patternTable uses the same key layout as a binding table, but with a NULL object, because these
// definitions belong to the application as a whole. nameTable leads from the unique name to its
// PhysicalsOwned.
struct VirtualEventTable {
    Kel_HashTable patternTable;
    Kel_HashTable nameTable;
};

/* Procedure bindings matched by a dispatch that is running. */
struct PendingBinding {
    // The record lives on the stack of Qo_BindEvent, and nextPtr leads to the dispatches it is
    // nested in. It must be unlinked before that function returns.
    PendingBinding *nextPtr;
    QoWindow *winPtr;
    // Set by QoBindDeadWindow. From then on the dispatch must not touch winPtr.
    int deleted;
    int count;
    PatSeq **matchArray;
};

// State of one application that its dispatches share: the virtual events, the screen its scripts
// were last told about, and the dispatches in progress.
struct BindInfo {
    VirtualEventTable virtualEventTable;
    QoDisplay *curDispPtr;
    int curScreenIndex;
    // Number of bound scripts and procedures now running, one inside the other. Qo_BindEvent uses
    // it to tell a nested dispatch from an outer one.
    int bindingDepth;
    int deleted;
    PendingBinding *pendingList;
};

struct EventInfo {
    const char *name;
    int type;
    unsigned long eventMask;
};

// Order matters where a type has two names: QoEventTypeName returns the first, so KeyPress prints
// as "Key" and ButtonPress as "Button". The masks are what the binding calls report back to their
// callers.
const EventInfo eventArray[] = {
    {"Key", KeyPress, KeyPressMask},
    {"KeyPress", KeyPress, KeyPressMask},
    {"KeyRelease", KeyRelease, KeyPressMask | KeyReleaseMask},
    {"Button", ButtonPress, ButtonPressMask},
    {"ButtonPress", ButtonPress, ButtonPressMask},
    {"ButtonRelease", ButtonRelease, ButtonPressMask | ButtonReleaseMask},
    {"Motion", MotionNotify, ButtonPressMask | PointerMotionMask},
    {"Enter", EnterNotify, EnterWindowMask},
    {"Leave", LeaveNotify, LeaveWindowMask},
    {"FocusIn", FocusIn, FocusChangeMask},
    {"FocusOut", FocusOut, FocusChangeMask},
    {"Expose", Expose, ExposureMask},
    {"Visibility", VisibilityNotify, VisibilityChangeMask},
    {"Destroy", DestroyNotify, StructureNotifyMask},
    {"Unmap", UnmapNotify, StructureNotifyMask},
    {"Map", MapNotify, StructureNotifyMask},
    {"Reparent", ReparentNotify, StructureNotifyMask},
    {"Configure", ConfigureNotify, StructureNotifyMask},
    {"Gravity", GravityNotify, StructureNotifyMask},
    {"Circulate", CirculateNotify, StructureNotifyMask},
    {"Property", PropertyNotify, PropertyChangeMask},
    {"Colormap", ColormapNotify, ColormapChangeMask},
    {"Activate", ActivateNotify, ActivateMask},
    {"Deactivate", DeactivateNotify, ActivateMask},
    {"MouseWheel", MouseWheelEvent, MouseWheelMask},
    {NULL, 0, 0},
};

struct ModInfo {
    const char *name;
    unsigned int mask;
    int flags;
};

// Where several names share a mask, the first is the one printed, for instance "Meta" rather than
// "M". Double, Triple and Quadruple carry a count flag and no mask, and "Any" carries neither, so
// it is accepted and changes nothing.
const ModInfo modArray[] = {
    {"Control", ControlMask, 0},
    {"Shift", ShiftMask, 0},
    {"Lock", LockMask, 0},
    {"Meta", META_MASK, 0},
    {"M", META_MASK, 0},
    {"Alt", ALT_MASK, 0},
    {"B1", Button1Mask, 0},
    {"Button1", Button1Mask, 0},
    {"B2", Button2Mask, 0},
    {"Button2", Button2Mask, 0},
    {"B3", Button3Mask, 0},
    {"Button3", Button3Mask, 0},
    {"B4", Button4Mask, 0},
    {"Button4", Button4Mask, 0},
    {"B5", Button5Mask, 0},
    {"Button5", Button5Mask, 0},
    {"Mod1", Mod1Mask, 0},
    {"M1", Mod1Mask, 0},
    {"Command", Mod1Mask, 0},
    {"Mod2", Mod2Mask, 0},
    {"M2", Mod2Mask, 0},
    {"Option", Mod2Mask, 0},
    {"Mod3", Mod3Mask, 0},
    {"M3", Mod3Mask, 0},
    {"Mod4", Mod4Mask, 0},
    {"M4", Mod4Mask, 0},
    {"Mod5", Mod5Mask, 0},
    {"M5", Mod5Mask, 0},
    {"Double", 0, MOD_DOUBLE},
    {"Triple", 0, MOD_TRIPLE},
    {"Quadruple", 0, MOD_QUADRUPLE},
    {"Any", 0, 0},
    {NULL, 0, 0},
};

/* Process-wide lookup tables, built once under the lock. */
Kel_Mutex bindMutex;
// Read and set with bindMutex held, so two threads cannot both fill the tables.
int initialized = 0;
Kel_HashTable keySymTable; /* name -> value */
Kel_HashTable keySymValueTable; /* value -> name */
Kel_HashTable modTable;
Kel_HashTable eventTable;

// Can be called again at little cost; the keysym lookups do so on each call, so they work before a
// binding table exists.
void InitTables() {
    Kel_MutexLock(&bindMutex);
    if (!initialized) {
        int isNew;
        Kel_InitHashTable(&keySymTable, KEL_STRING_KEYS);
        Kel_InitHashTable(&keySymValueTable, KEL_ONE_WORD_KEYS);
        for (const QoKeySymInfo *kPtr = qoKeysymTable; kPtr->name != NULL; kPtr++) {
            Kel_HashEntry *hPtr = Kel_CreateHashEntry(&keySymTable, kPtr->name, &isNew);
            Kel_SetHashValue(hPtr, (ClientData)kPtr->value);
            // When several names share a value, the last row of the table wins here, while each
            // name still leads to the value through keySymTable.
            hPtr = Kel_CreateHashEntry(&keySymValueTable, (char *)kPtr->value, &isNew);
            Kel_SetHashValue(hPtr, (ClientData)kPtr->name);
        }
        Kel_InitHashTable(&modTable, KEL_STRING_KEYS);
        for (const ModInfo *modPtr = modArray; modPtr->name != NULL; modPtr++) {
            Kel_HashEntry *hPtr = Kel_CreateHashEntry(&modTable, modPtr->name, &isNew);
            Kel_SetHashValue(hPtr, (ClientData)modPtr);
        }
        Kel_InitHashTable(&eventTable, KEL_STRING_KEYS);
        for (const EventInfo *eiPtr = eventArray; eiPtr->name != NULL; eiPtr++) {
            Kel_HashEntry *hPtr = Kel_CreateHashEntry(&eventTable, eiPtr->name, &isNew);
            Kel_SetHashValue(hPtr, (ClientData)eiPtr);
        }
        initialized = 1;
    }
    Kel_MutexUnlock(&bindMutex);
}

// The tables hash and compare the key as plain words, so the padding between type and detail
// counts too. Clearing the struct first makes equal fields give equal keys.
PatternKey MakeKey(ClientData object, int type, ClientData detail) {
    PatternKey key;
    memset(&key, 0, sizeof(key));
    key.object = object;
    key.type = type;
    key.detail = detail;
    return key;
}

BindInfo *GetBindInfo(QoMainInfo *mainPtr) { return (BindInfo *)mainPtr->bindInfo; }

/* Copies the next field of an event description, at most FIELD_SIZE-1 characters, and skips
 * the separators behind it. */
const char *GetField(const char *p, char *copy) {
    // Counting down to 1 leaves room for the NUL. From "Control-Key-a>" it copies "Control" and
    // returns a pointer to "Key-a>"; at ">" it copies an empty string, which callers take as the
    // end of the words.
    int size = FIELD_SIZE;
    while (*p != '\0' && !isspace((unsigned char)*p) && *p != '>' && *p != '-' && size > 1) {
        *copy++ = *p++;
        size--;
    }
    *copy = '\0';
    while (*p == '-' || isspace((unsigned char)*p)) {
        p++;
    }
    return p;
}

/* Parses one event description into a pattern. Returns the repeat count (1 to 4), or 0 with an
 * error in the result. */
int ParseEventDescription(Kel_Interp *interp, const char **eventStringPtr, EventPattern *patPtr,
                          unsigned long *eventMaskPtr) {
    char field[FIELD_SIZE];
    const char *p = *eventStringPtr;
    int count = 1;
    patPtr->eventType = -1;
    patPtr->needMods = 0;
    patPtr->detail = 0;
    *eventMaskPtr = 0;
    // A character outside angle brackets is a key press of that character. One without a known
    // keysym falls back to its own code if it is printable and is an error otherwise.
    if (*p != '<') {
        char string[2] = {*p, '\0'};
        KeySym keysym = QoStringToKeysym(string);
        if (keysym == NoSymbol) {
            if (isprint((unsigned char)*p)) {
                keysym = (unsigned char)*p;
            } else {
                char buf[64];
                snprintf(buf, sizeof(buf), "bad ASCII character 0x%x", (unsigned char)*p);
                Kel_SetResult(interp, buf, KEL_VOLATILE);
                return 0;
            }
        }
        patPtr->eventType = KeyPress;
        *eventMaskPtr = KeyPressMask;
        patPtr->detail = (ClientData)keysym;
        *eventStringPtr = p + 1;
        return 1;
    }
    p++;
    // A second "<" starts a virtual event. Its name runs to the first ">>" and is kept as a unique
    // id, so that later comparisons work on the pointer value.
    if (*p == '<') {
        p++;
        const char *end = strstr(p, ">>");
        if (end == p) {
            Kel_SetResult(interp, (char *)"virtual event \"<<>>\" is badly formed", KEL_STATIC);
            return 0;
        }
        if (end == NULL) {
            Kel_SetResult(interp, (char *)"missing \">\" in virtual binding", KEL_STATIC);
            return 0;
        }
        Kel_DString name;
        Kel_DStringInit(&name);
        Kel_DStringAppend(&name, p, (int)(end - p));
        patPtr->eventType = VirtualEvent;
        *eventMaskPtr = VirtualEventMask;
        patPtr->detail = (ClientData)Qo_GetUid(Kel_DStringValue(&name));
        Kel_DStringFree(&name);
        *eventStringPtr = end + 2;
        return 1;
    }
    // Modifier words are taken as long as they are found in modTable. p moves on just for accepted
    // words, so the word that ends the loop is read again below. Masks add up, while the last
    // repeat word decides the count.
    while (1) {
        const char *next = GetField(p, field);
        if (*field == '\0') {
            break;
        }
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&modTable, field);
        if (hPtr == NULL) {
            break;
        }
        const ModInfo *modPtr = (const ModInfo *)Kel_GetHashValue(hPtr);
        patPtr->needMods |= modPtr->mask;
        if (modPtr->flags & MOD_DOUBLE) {
            count = 2;
        } else if (modPtr->flags & MOD_TRIPLE) {
            count = 3;
        } else if (modPtr->flags & MOD_QUADRUPLE) {
            count = 4;
        }
        p = next;
    }
    const char *next = GetField(p, field);
    // The event type may be left out. If this word is no event name, it stays in field and is
    // tried as a button or keysym next. For "<Control-Double-1>" the word is "1", which gives
    // ButtonPress with detail 1, ControlMask and a count of 2.
    Kel_HashEntry *hPtr = (*field != '\0') ? Kel_FindHashEntry(&eventTable, field) : NULL;
    if (hPtr != NULL) {
        const EventInfo *eiPtr = (const EventInfo *)Kel_GetHashValue(hPtr);
        patPtr->eventType = eiPtr->type;
        *eventMaskPtr |= eiPtr->eventMask;
        p = next;
        next = GetField(p, field);
    }
    if (*field != '\0') {
        // Decides how a lone digit is read: "<1>" and "<Button-1>" mean a mouse button, while
        // "<Key-1>" means the key 1. Wheel events take the key side.
        int keyType = (patPtr->eventType == KeyPress || patPtr->eventType == KeyRelease ||
                       patPtr->eventType == MouseWheelEvent);
        if (field[0] >= '1' && field[0] <= '5' && field[1] == '\0' && !keyType) {
            if (patPtr->eventType == -1) {
                patPtr->eventType = ButtonPress;
                *eventMaskPtr |= ButtonPressMask;
            } else if (patPtr->eventType != ButtonPress && patPtr->eventType != ButtonRelease) {
                Kel_AppendResult(interp, "specified button \"", field, "\" for non-button event",
                                 (char *)NULL);
                return 0;
            }
            patPtr->detail = (ClientData)(long)(field[0] - '0');
        } else {
            KeySym keysym = QoStringToKeysym(field);
            if (keysym == NoSymbol) {
                Kel_AppendResult(interp, "bad event type or keysym \"", field, "\"", (char *)NULL);
                return 0;
            }
            // A keysym without an event type means a key press, so "<Return>" equals
            // "<Key-Return>".
            if (patPtr->eventType == -1) {
                patPtr->eventType = KeyPress;
                *eventMaskPtr |= KeyPressMask;
            } else if (!keyType) {
                Kel_AppendResult(interp, "specified keysym \"", field, "\" for non-key event",
                                 (char *)NULL);
                return 0;
            }
            patPtr->detail = (ClientData)keysym;
        }
        // Reached by both kinds of detail. With no detail word p already stands behind the last
        // word that was used.
        p = next;
    } else if (patPtr->eventType == -1) {
        Kel_SetResult(interp, (char *)"no event type or button # or keysym", KEL_STATIC);
        return 0;
    }
    while (*p == '-' || isspace((unsigned char)*p)) {
        p++;
    }
    // The scan picks the message: a ">" further on means surplus words, and none at all means an
    // unclosed description. Either way *eventStringPtr is not advanced.
    if (*p != '>') {
        while (*p != '\0') {
            p++;
            if (*p == '>') {
                Kel_SetResult(interp, (char *)"extra characters after detail in binding",
                              KEL_STATIC);
                return 0;
            }
        }
        Kel_SetResult(interp, (char *)"missing \">\" in binding", KEL_STATIC);
        return 0;
    }
    *eventStringPtr = p + 1;
    return count;
}

/* A parsed event string: up to EVENT_BUFFER_SIZE patterns, newest first. */
struct ParsedSequence {
    // A description with a repeat count fills several slots here, so numPats can exceed numEvents.
    EventPattern pats[EVENT_BUFFER_SIZE];
    int numPats;
    int nearby;
    int numEvents; /* descriptions as written */
    int lastCount; /* repeat count of the last description */
    int extra;     /* text follows the descriptions that were used */
    unsigned long eventMask;
};

// Reads the descriptions in written order and then reverses them, because matching starts from the
// newest event. With onlyOne it stops after one description and sets extra if more text follows.
// On failure the message is in the result and seqPtr is partly filled.
int ParseSequence(Kel_Interp *interp, const char *eventString, int virtualOK, int onlyOne,
                  ParsedSequence *seqPtr) {
    EventPattern written[EVENT_BUFFER_SIZE];
    int numPats = 0;
    seqPtr->nearby = 0;
    seqPtr->numEvents = 0;
    seqPtr->eventMask = 0;
    seqPtr->extra = 0;
    seqPtr->lastCount = 1;
    const char *p = eventString;
    while (1) {
        while (isspace((unsigned char)*p)) {
            p++;
        }
        if (*p == '\0') {
            break;
        }
        // With 30 patterns gathered, parsing stops and the remaining text is left unread, which
        // keeps written within bounds.
        if (numPats >= EVENT_BUFFER_SIZE) {
            break;
        }
        if (onlyOne && seqPtr->numEvents == 1) {
            seqPtr->extra = 1;
            break;
        }
        unsigned long mask;
        EventPattern pat;
        int count = ParseEventDescription(interp, &p, &pat, &mask);
        if (count == 0) {
            return KEL_ERROR;
        }
        // Virtual definitions pass virtualOK as 0, so one virtual event cannot be built on another
        // and matching needs a single step of indirection.
        if (pat.eventType == VirtualEvent && !virtualOK) {
            Kel_SetResult(interp,
                          (char *)"virtual event not allowed in definition of another virtual event",
                          KEL_STATIC);
            return KEL_ERROR;
        }
        seqPtr->eventMask |= mask;
        seqPtr->numEvents++;
        seqPtr->lastCount = count;
        if (count > 1) {
            seqPtr->nearby = 1;
        }
        // "<Double-1>" becomes two equal ButtonPress patterns; the nearby flag keeps it distinct
        // from "<1><1>".
        for (int i = 0; i < count && numPats < EVENT_BUFFER_SIZE; i++) {
            written[numPats++] = pat;
        }
    }
    if (numPats == 0) {
        Kel_SetResult(interp, (char *)"no events specified in binding", KEL_STATIC);
        return KEL_ERROR;
    }
    // A virtual event must stand alone. MatchPatterns depends on this when it expects a binding of
    // a virtual event to have exactly one pattern.
    for (int i = 0; i < numPats; i++) {
        if (written[i].eventType == VirtualEvent && numPats > 1) {
            Kel_SetResult(interp, (char *)"virtual events may not be composed", KEL_STATIC);
            return KEL_ERROR;
        }
    }
    for (int i = 0; i < numPats; i++) {
        seqPtr->pats[i] = written[numPats - 1 - i];
    }
    seqPtr->numPats = numPats;
    return KEL_OK;
}

/* Finds the sequence of an event string for an object, making it when asked to. Null with an
 * error in the result for a bad string; null with an empty result when not bound. */
PatSeq *FindSequence(Kel_Interp *interp, Kel_HashTable *patternTablePtr, ClientData object,
                     const char *eventString, int create, int virtualOK,
                     unsigned long *maskPtr) {
    ParsedSequence parsed;
    if (ParseSequence(interp, eventString, virtualOK, 0, &parsed) != KEL_OK) {
        return NULL;
    }
    // Keyed by the last event written, since that is the event that arrives when the sequence is
    // completed.
    PatternKey key = MakeKey(object, parsed.pats[0].eventType, parsed.pats[0].detail);
    int isNew;
    Kel_HashEntry *hPtr;
    if (create) {
        hPtr = Kel_CreateHashEntry(patternTablePtr, (char *)&key, &isNew);
    } else {
        hPtr = Kel_FindHashEntry(patternTablePtr, (char *)&key);
        if (hPtr == NULL) {
            return NULL;
        }
        isNew = 0;
    }
    // The nearby flag is part of a sequence's identity, so "<1><1>" and "<Double-1>" are separate
    // bindings although their patterns are equal.
    int flags = parsed.nearby ? PAT_NEARBY : 0;
    if (!isNew) {
        for (PatSeq *psPtr = (PatSeq *)Kel_GetHashValue(hPtr); psPtr != NULL;
             psPtr = psPtr->nextSeqPtr) {
            // Modifiers and older events are not in the key, so the chain has to be compared
            // pattern by pattern.
            if (psPtr->numPats != parsed.numPats || (psPtr->flags & PAT_NEARBY) != flags) {
                continue;
            }
            int i;
            for (i = 0; i < parsed.numPats; i++) {
                const EventPattern &a = psPtr->pats[i], &b = parsed.pats[i];
                if (a.eventType != b.eventType || a.needMods != b.needMods ||
                    a.detail != b.detail) {
                    break;
                }
            }
            if (i == parsed.numPats) {
                if (maskPtr != NULL) {
                    *maskPtr = parsed.eventMask;
                }
                return psPtr;
            }
        }
    }
    if (!create) {
        return NULL;
    }
    // sizeof(PatSeq) already holds one pattern, hence numPats - 1 more.
    size_t size = sizeof(PatSeq) + (size_t)(parsed.numPats - 1) * sizeof(EventPattern);
    PatSeq *psPtr = (PatSeq *)Kel_Alloc((unsigned)size);
    // Clearing leaves command, eventProc and voPtr NULL. The binding calls recognise a new
    // sequence by that and then link it to its object.
    memset(psPtr, 0, size);
    psPtr->numPats = parsed.numPats;
    psPtr->flags = flags;
    psPtr->hPtr = hPtr;
    psPtr->object = object;
    // The new sequence becomes the head of the chain. A fresh hash entry has to read as NULL here,
    // because that value ends the chain.
    psPtr->nextSeqPtr = (PatSeq *)Kel_GetHashValue(hPtr);
    Kel_SetHashValue(hPtr, psPtr);
    memcpy(psPtr->pats, parsed.pats, (size_t)parsed.numPats * sizeof(EventPattern));
    if (maskPtr != NULL) {
        *maskPtr = parsed.eventMask;
    }
    return psPtr;
}

// Expects the sequence to be out of reach already: it unlinks nothing. freeProc is called so that
// the owner of clientData can let go of it. Just the array of owners goes, not the name entries it
// points to.
void FreeSequence(PatSeq *psPtr) {
    if (psPtr->command != NULL) {
        Kel_Free(psPtr->command);
    }
    if (psPtr->freeProc != NULL) {
        psPtr->freeProc(psPtr->clientData);
    }
    if (psPtr->voPtr != NULL) {
        Kel_Free((char *)psPtr->voPtr);
    }
    Kel_Free((char *)psPtr);
}

/* Frees a sequence now, or marks it when a dispatch still holds it. */
void ReleaseSequence(PatSeq *psPtr) {
    // The caller takes the sequence off its lists, or drops those lists, before or right after
    // this call. A marked sequence is freed by Qo_BindEvent when its last hold ends.
    if (psPtr->refCount > 0) {
        psPtr->flags |= MARKED_DELETED;
    } else {
        FreeSequence(psPtr);
    }
}

// Lets go of the client data and clears the three fields, so that a later FreeSequence does not
// call freeProc a second time.
void ClearProcedure(PatSeq *psPtr) {
    if (psPtr->freeProc != NULL) {
        psPtr->freeProc(psPtr->clientData);
    }
    psPtr->eventProc = NULL;
    psPtr->freeProc = NULL;
    psPtr->clientData = NULL;
}

/* Links a new sequence at the head of its object's list. */
void LinkToObject(Qo_BindingTable table, PatSeq *psPtr, ClientData object) {
    int isNew;
    // The object pointer itself is the key. This list lets all bindings of an object be listed or
    // deleted without searching the pattern table.
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&table->objectTable, (char *)object, &isNew);
    psPtr->nextObjPtr = isNew ? NULL : (PatSeq *)Kel_GetHashValue(hPtr);
    Kel_SetHashValue(hPtr, psPtr);
}

/* Unlinks a sequence from its pattern chain; false when it is not there. */
bool UnlinkFromChain(PatSeq *psPtr) {
    PatSeq *prevPtr = (PatSeq *)Kel_GetHashValue(psPtr->hPtr);
    if (prevPtr == psPtr) {
        // The last sequence of a chain takes the hash entry with it, so an entry with an empty
        // chain is not left behind and psPtr->hPtr is no longer valid.
        if (psPtr->nextSeqPtr == NULL) {
            Kel_DeleteHashEntry(psPtr->hPtr);
        } else {
            Kel_SetHashValue(psPtr->hPtr, psPtr->nextSeqPtr);
        }
        return true;
    }
    for (; prevPtr != NULL; prevPtr = prevPtr->nextSeqPtr) {
        if (prevPtr->nextSeqPtr == psPtr) {
            prevPtr->nextSeqPtr = psPtr->nextSeqPtr;
            return true;
        }
    }
    return false;
}

/* Writes the printed form of a sequence. */
void GetPatternString(PatSeq *psPtr, Kel_DString *dsPtr) {
    char buffer[64];
    // Goes from the highest index down, which is oldest to newest, and so restores the written
    // order.
    for (int patsLeft = psPtr->numPats; patsLeft > 0;) {
        EventPattern *patPtr = &psPtr->pats[patsLeft - 1];
        // Plain printable keys appear as the bare character. "<" and space are excluded because
        // the parser would read them as the start of a description or as a separator.
        if (patPtr->eventType == KeyPress && !(psPtr->flags & PAT_NEARBY) &&
            patPtr->needMods == 0 && (KeySym)patPtr->detail < 128 &&
            isprint((int)(KeySym)patPtr->detail) && (KeySym)patPtr->detail != '<' &&
            (KeySym)patPtr->detail != ' ') {
            char c = (char)(KeySym)patPtr->detail;
            Kel_DStringAppend(dsPtr, &c, 1);
            patsLeft--;
            continue;
        }
        if (patPtr->eventType == VirtualEvent) {
            Kel_DStringAppend(dsPtr, "<<", 2);
            Kel_DStringAppend(dsPtr, (const char *)patPtr->detail, -1);
            Kel_DStringAppend(dsPtr, ">>", 2);
            patsLeft--;
            continue;
        }
        Kel_DStringAppend(dsPtr, "<", 1);
        int count = 1;
        // Joins up to four equal neighbours into one repeat word. Two ButtonPress patterns with
        // detail 1 are printed as "<Double-Button-1>", which parses back to the same sequence.
        if ((psPtr->flags & PAT_NEARBY)) {
            while (count < 4 && patsLeft - count > 0) {
                EventPattern *o = &psPtr->pats[patsLeft - 1 - count];
                if (o->eventType != patPtr->eventType || o->detail != patPtr->detail ||
                    o->needMods != patPtr->needMods) {
                    break;
                }
                count++;
            }
            if (count == 2) {
                Kel_DStringAppend(dsPtr, "Double-", 7);
            } else if (count == 3) {
                Kel_DStringAppend(dsPtr, "Triple-", 7);
            } else if (count == 4) {
                Kel_DStringAppend(dsPtr, "Quadruple-", 10);
            }
        }
        patsLeft -= count;
        unsigned int done = 0;
        for (const ModInfo *modPtr = modArray; modPtr->name != NULL; modPtr++) {
            // done remembers the masks already printed, so a second name for the same bit, such as
            // "Button1" after "B1", is passed over.
            if ((modPtr->mask & patPtr->needMods) && !(modPtr->mask & done)) {
                done |= modPtr->mask;
                Kel_DStringAppend(dsPtr, modPtr->name, -1);
                Kel_DStringAppend(dsPtr, "-", 1);
            }
        }
        Kel_DStringAppend(dsPtr, QoEventTypeName(patPtr->eventType), -1);
        if (patPtr->detail != 0) {
            Kel_DStringAppend(dsPtr, "-", 1);
        }
        if (patPtr->detail != 0) {
            if (patPtr->eventType == KeyPress || patPtr->eventType == KeyRelease ||
                patPtr->eventType == MouseWheelEvent) {
                const char *string = QoKeysymToString((KeySym)patPtr->detail);
                if (string != NULL) {
                    Kel_DStringAppend(dsPtr, string, -1);
                }
            } else {
                snprintf(buffer, sizeof(buffer), "%ld", (long)patPtr->detail);
                Kel_DStringAppend(dsPtr, buffer, -1);
            }
        }
        Kel_DStringAppend(dsPtr, ">", 1);
    }
}

// Tells whether a key is one of the display's modifier keys, whose presses are tolerated in the
// middle of a sequence.
bool IsModKeyCode(QoDisplay *dispPtr, unsigned int keycode) {
    for (int i = 0; i < dispPtr->numModKeyCodes; i++) {
        if (dispPtr->modKeyCodes[i] == keycode) {
            return true;
        }
    }
    return false;
}

unsigned int MapVirtualMods(QoDisplay *dispPtr, unsigned int mods) {
    if ((mods & META_MASK) && dispPtr->metaModMask != 0) {
        mods = (mods & ~META_MASK) | dispPtr->metaModMask;
    }
    if ((mods & ALT_MASK) && dispPtr->altModMask != 0) {
        mods = (mods & ~ALT_MASK) | dispPtr->altModMask;
    }
    return mods;
}

// Key, button, motion and virtual events are read through xkey because their state sits at the
// same place. Event types without a state give 0, so a pattern that asks for modifiers does not
// match them.
unsigned int EventState(XEvent *eventPtr) {
    int cls = QoEventClass(eventPtr->type);
    if (cls & (QO_KEY | QO_BUTTON | QO_MOTION | QO_VIRTUAL)) {
        return eventPtr->xkey.state;
    }
    if (cls & QO_CROSSING) {
        return eventPtr->xcrossing.state;
    }
    return 0;
}

/* True when the sequence's patterns match the ring, newest first. */
bool MatchSequence(Qo_BindingTable table, QoDisplay *dispPtr, PatSeq *psPtr) {
    // Walks backwards through the ring while stepping through the patterns. Events of unrelated
    // types between two patterns are skipped; some mismatches end the attempt. For a double click
    // the ring holds press, release, press: the release differs in type but is a button event too,
    // so it is passed over and both presses match.
    XEvent *newest = &table->eventRing[table->curEvent];
    Window window = newest->xany.window;
    int index = table->curEvent;
    int examined = 0;
    for (int p = 0; p < psPtr->numPats; p++) {
        EventPattern *patPtr = &psPtr->pats[p];
        while (1) {
            // Once each slot has been looked at, going on would compare the newest events a second
            // time.
            if (examined >= EVENT_BUFFER_SIZE) {
                return false;
            }
            XEvent *eventPtr = &table->eventRing[index];
            ClientData detail = table->detailRing[index];
            index = (index == 0) ? EVENT_BUFFER_SIZE - 1 : index - 1;
            examined++;
            // An empty slot means that the recorded history ends here.
            if (eventPtr->type == -1) {
                return false;
            }
            int patClass = QoEventClass(patPtr->eventType);
            int evClass = QoEventClass(eventPtr->type);
            if (eventPtr->type != patPtr->eventType) {
                // A click breaks a key sequence, so "a", click, "b" does not match the binding
                // "ab".
                if ((patClass & QO_KEY) && (evClass & QO_BUTTON)) {
                    return false;
                }
                if ((patClass & QO_BUTTON) && (evClass & QO_KEY)) {
                    // A key breaks a click sequence unless it is a modifier, so pressing Shift
                    // between two clicks does no harm.
                    if (eventPtr->type == KeyPress || eventPtr->type == KeyRelease) {
                        if (!IsModKeyCode(dispPtr, eventPtr->xkey.keycode)) {
                            return false;
                        }
                    }
                }
                continue;
            }
            if (eventPtr->type == CreateNotify) {
                if (eventPtr->xcreatewindow.parent != window) {
                    return false;
                }
            } else if (eventPtr->xany.window != window) {
                return false;
            }
            // The type fits but the detail differs. A modifier press is skipped, which lets "aB"
            // match although Shift is pressed between the two letters; another key or button ends
            // the attempt.
            if (patPtr->detail != 0 && patPtr->detail != detail) {
                if (eventPtr->type == KeyPress &&
                    IsModKeyCode(dispPtr, eventPtr->xkey.keycode)) {
                    continue;
                }
                return false;
            }
            unsigned int need = MapVirtualMods(dispPtr, patPtr->needMods);
            unsigned int have = MapVirtualMods(dispPtr, EventState(eventPtr));
            // Required modifiers must be a subset of those held. Control-Shift-a therefore
            // satisfies a pattern that asks for Control alone.
            if ((need & have) != need) {
                return false;
            }
            // Each event is measured against the newest one, not against its neighbour: at most 5
            // pixels away on either axis and at most 500 milliseconds older.
            if (psPtr->flags & PAT_NEARBY) {
                XEvent *firstPtr = newest;
                int dx = firstPtr->xkey.x_root - eventPtr->xkey.x_root;
                int dy = firstPtr->xkey.y_root - eventPtr->xkey.y_root;
                // Server times are 32 bits wide and wrap. Reducing the difference to 32 bits keeps
                // it right across the wrap: newest 10 and older 4294967290 give 16.
                long dt = (long)(int)(unsigned int)(firstPtr->xkey.time - eventPtr->xkey.time);
                if (dx < -5 || dx > 5 || dy < -5 || dy > 5 || dt > 500) {
                    return false;
                }
            }
            break;
        }
    }
    return true;
}

/* True when the candidate beats the current best. */
bool BetterMatch(PatSeq *candPtr, PatSeq *bestPtr) {
    // Ranks by number of patterns first, and then pattern by pattern from the newest. A tie
    // returns false, so the match found first stays.
    if (bestPtr == NULL) {
        return true;
    }
    if (candPtr->numPats != bestPtr->numPats) {
        return candPtr->numPats > bestPtr->numPats;
    }
    for (int i = 0; i < candPtr->numPats; i++) {
        EventPattern *c = &candPtr->pats[i], *b = &bestPtr->pats[i];
        // A named key or button beats a pattern that accepts any. If both name one, the current
        // best stays.
        if (c->detail != b->detail) {
            return c->detail != 0 && b->detail == 0;
        }
        if (c->needMods != b->needMods) {
            // More specific modifiers win: Control-Shift beats Control. When neither set contains
            // the other, the next older pattern decides.
            if ((c->needMods & b->needMods) == b->needMods) {
                return true;
            }
            if ((c->needMods & b->needMods) == c->needMods) {
                return false;
            }
        }
    }
    return false;
}

/* Walks a chain of candidates and returns the best match (for virtual candidates, the
 * object's binding of the owning virtual event). */
PatSeq *MatchPatterns(Qo_BindingTable table, QoDisplay *dispPtr, PatSeq *chain, PatSeq *bestPtr,
                      ClientData object, PatSeq **sourcePtrPtr) {
    // *sourcePtrPtr is the sequence that actually matched the ring, and bestPtr is the binding to
    // run. They differ for virtual events, and keeping the source lets physical and virtual
    // candidates be ranked by their physical patterns. Both carry over from call to call, so
    // Qo_BindEvent can go through several chains for one object.
    for (PatSeq *psPtr = chain; psPtr != NULL; psPtr = psPtr->nextSeqPtr) {
        if (!MatchSequence(table, dispPtr, psPtr)) {
            continue;
        }
        if (psPtr->voPtr != NULL) {
            /* A physical sequence of virtual events: the object's binding of an owner. */
            for (int i = 0; i < psPtr->voPtr->numOwners; i++) {
                Kel_HashEntry *ownerPtr = psPtr->voPtr->owners[i];
                // The owner entry's key is the unique name of the virtual event, the same value
                // that ParseEventDescription stores as the detail of a binding to it. No entry
                // means that this object has not bound that virtual event.
                PatternKey key = MakeKey(object, VirtualEvent, (ClientData)ownerPtr->key.oneWordValue);
                Kel_HashEntry *hPtr = Kel_FindHashEntry(&table->patternTable, (char *)&key);
                if (hPtr == NULL) {
                    continue;
                }
                PatSeq *virtPtr = (PatSeq *)Kel_GetHashValue(hPtr);
                // A binding of a virtual event has one pattern, no modifiers and no repeat, so a
                // second sequence under its key would be a broken table.
                if (virtPtr->numPats != 1 || virtPtr->nextSeqPtr != NULL) {
                    Kel_Panic("MatchPattern: badly constructed virtual event");
                }
                // When the object has bound several owners, the first in the list wins: for the
                // next one psPtr is compared with itself, which is a tie.
                if (BetterMatch(psPtr, *sourcePtrPtr)) {
                    *sourcePtrPtr = psPtr;
                    bestPtr = virtPtr;
                }
            }
            continue;
        }
        if (BetterMatch(psPtr, *sourcePtrPtr)) {
            *sourcePtrPtr = psPtr;
            bestPtr = psPtr;
        }
    }
    return bestPtr;
}

// The value comes out of an event, so it is checked before it is used as an index.
const char *StateName(int value, const char *const *names, int count) {
    if (value >= 0 && value < count) {
        return names[value];
    }
    return "??";
}

// These four arrays are indexed by the X constants of the same names, so their order must not
// change.
const char *const notifyDetails[] = {"NotifyAncestor", "NotifyVirtual", "NotifyInferior",
                                     "NotifyNonlinear", "NotifyNonlinearVirtual",
                                     "NotifyPointer", "NotifyPointerRoot", "NotifyDetailNone"};
const char *const notifyModes[] = {"NotifyNormal", "NotifyGrab", "NotifyUngrab",
                                   "NotifyWhileGrabbed"};
const char *const visibilityStates[] = {"VisibilityUnobscured", "VisibilityPartiallyObscured",
                                        "VisibilityFullyObscured"};
const char *const circPlaces[] = {"PlaceOnTop", "PlaceOnBottom"};

/* Appends the script with its %-codes replaced by fields of the event. */
void ExpandPercents(QoWindow *winPtr, const char *before, XEvent *eventPtr, KeySym keySym,
                    Kel_DString *dsPtr) {
    // Works through the script in turns: copy the text up to the next "%", then replace the
    // two-character code. Many codes read different members of the event union depending on its
    // class, so a case must test cls before touching a member that other events lack.
    int cls = QoEventClass(eventPtr->type);
    char numStorage[64];
    while (1) {
        const char *string;
        for (string = before; *string != '\0' && *string != '%'; string++) {
        }
        if (string != before) {
            Kel_DStringAppend(dsPtr, before, (int)(string - before));
            before = string;
        }
        if (*before == '\0') {
            break;
        }
        if (before[1] == '\0') {
            /* A lone "%" at the end stays as it is. */
            Kel_DStringAppend(dsPtr, "%", 1);
            break;
        }
        long number = 0;
        bool isNumber = false;
        const char *text = "??";
        Kel_DString strDs;
        Kel_DStringInit(&strDs);
        switch (before[1]) {
        case '#':
            number = (long)eventPtr->xany.serial;
            isNumber = true;
            break;
        case 'a':
            if (cls & QO_CONFIG) {
                QopPrintWindowId(numStorage, eventPtr->xconfigure.above);
                text = numStorage;
            }
            break;
        case 'b':
            if (cls & QO_BUTTON) {
                number = (long)eventPtr->xbutton.button;
                isNumber = true;
            }
            break;
        case 'c':
            number = (cls & QO_EXPOSE) ? eventPtr->xexpose.count : 0;
            isNumber = true;
            break;
        case 'd':
            if (cls & (QO_CROSSING | QO_FOCUS)) {
                int detail = (cls & QO_FOCUS) ? eventPtr->xfocus.detail
                                              : eventPtr->xcrossing.detail;
                text = StateName(detail, notifyDetails, 8);
            }
            break;
        case 'f':
            number = (cls & QO_CROSSING) ? eventPtr->xcrossing.focus : 0;
            isNumber = true;
            break;
        case 'h':
            if (cls & QO_EXPOSE) {
                number = eventPtr->xexpose.height;
            } else if (cls & QO_CONFIG) {
                number = eventPtr->xconfigure.height;
            }
            isNumber = true;
            break;
        case 'k':
            if (cls & QO_KEY) {
                number = (long)eventPtr->xkey.keycode;
                isNumber = true;
            }
            break;
        case 'm':
            if (cls & QO_CROSSING) {
                text = StateName(eventPtr->xcrossing.mode, notifyModes, 4);
            } else if (cls & QO_FOCUS) {
                text = StateName(eventPtr->xfocus.mode, notifyModes, 4);
            } else {
                text = notifyModes[0];
            }
            break;
        case 'o':
            if (cls & QO_CREATE) {
                number = eventPtr->xcreatewindow.override_redirect;
            } else if (cls & QO_MAP) {
                number = eventPtr->xmap.override_redirect;
            } else if (cls & QO_REPARENT) {
                number = eventPtr->xreparent.override_redirect;
            } else if (cls & QO_CONFIG) {
                number = eventPtr->xconfigure.override_redirect;
            }
            isNumber = true;
            break;
        case 'p':
            if (cls & QO_CIRC) {
                text = StateName(eventPtr->xcirculate.place, circPlaces, 2);
            }
            break;
        case 's':
            // The same code gives a modifier mask for key, pointer and crossing events, a name for
            // visibility events and 0 for the rest.
            if (cls & (QO_KEY_BUTTON_MOTION_VIRTUAL)) {
                number = (long)eventPtr->xkey.state;
                isNumber = true;
            } else if (cls & QO_CROSSING) {
                number = (long)eventPtr->xcrossing.state;
                isNumber = true;
            } else if (cls & QO_VISIBILITY) {
                text = StateName(eventPtr->xvisibility.state, visibilityStates, 3);
            } else {
                isNumber = true;
            }
            break;
        case 't':
            if (cls & (QO_KEY_BUTTON_MOTION_VIRTUAL | QO_CROSSING)) {
                // Passing through unsigned int keeps times above 2147483647 from being printed as
                // negative where long is 64 bits wide.
                number = (long)(unsigned int)eventPtr->xkey.time;
            } else if (cls & QO_PROP) {
                number = (long)(unsigned int)eventPtr->xproperty.time;
            }
            isNumber = true;
            break;
        case 'w':
            if (cls & QO_EXPOSE) {
                number = eventPtr->xexpose.width;
            } else if (cls & QO_CONFIG) {
                number = eventPtr->xconfigure.width;
            }
            isNumber = true;
            break;
        case 'x':
            // Crossing events share the layout of key events up to the root coordinates, which is
            // why xkey serves for them here and in several cases below.
            if (cls & (QO_KEY_BUTTON_MOTION_VIRTUAL | QO_CROSSING)) {
                number = eventPtr->xkey.x;
            } else if (cls & QO_EXPOSE) {
                number = eventPtr->xexpose.x;
            } else if (cls & (QO_CREATE | QO_CONFIG | QO_GRAVITY)) {
                number = (cls & QO_CREATE) ? eventPtr->xcreatewindow.x
                         : (cls & QO_CONFIG) ? eventPtr->xconfigure.x
                                             : eventPtr->xgravity.x;
            } else if (cls & QO_REPARENT) {
                number = eventPtr->xreparent.x;
            }
            isNumber = true;
            break;
        case 'y':
            if (cls & (QO_KEY_BUTTON_MOTION_VIRTUAL | QO_CROSSING)) {
                number = eventPtr->xkey.y;
            } else if (cls & QO_EXPOSE) {
                number = eventPtr->xexpose.y;
            } else if (cls & (QO_CREATE | QO_CONFIG | QO_GRAVITY)) {
                number = (cls & QO_CREATE) ? eventPtr->xcreatewindow.y
                         : (cls & QO_CONFIG) ? eventPtr->xconfigure.y
                                             : eventPtr->xgravity.y;
            } else if (cls & QO_REPARENT) {
                number = eventPtr->xreparent.y;
            }
            isNumber = true;
            break;
        case 'A':
            if (cls & QO_KEY) {
                // The returned text may lie in strDs, so strDs is freed after the text has been
                // added to the output.
                text = QopGetString((Qo_Window)winPtr, eventPtr, &strDs);
            }
            break;
        case 'B':
            if (cls & QO_CREATE) {
                number = eventPtr->xcreatewindow.border_width;
            } else if (cls & QO_CONFIG) {
                number = eventPtr->xconfigure.border_width;
            }
            isNumber = true;
            break;
        case 'D':
            if (eventPtr->type == MouseWheelEvent) {
                // The unsigned keycode field is read as a signed number for wheel events, so a
                // stored 4294967176 is printed as -120.
                number = (long)(int)eventPtr->xkey.keycode;
                isNumber = true;
            }
            break;
        case 'E':
            number = eventPtr->xany.send_event;
            isNumber = true;
            break;
        case 'K':
            if (cls & QO_KEY) {
                const char *name = QoKeysymToString(keySym);
                if (name != NULL) {
                    text = name;
                }
            }
            break;
        case 'N':
            if (cls & QO_KEY) {
                number = (long)keySym;
                isNumber = true;
            }
            break;
        case 'R':
            if (cls & (QO_KEY_BUTTON_MOTION_VIRTUAL | QO_CROSSING)) {
                QopPrintWindowId(numStorage, eventPtr->xkey.root);
                text = numStorage;
            }
            break;
        case 'S':
            if (cls & (QO_KEY_BUTTON_MOTION_VIRTUAL | QO_CROSSING)) {
                QopPrintWindowId(numStorage, eventPtr->xkey.subwindow);
                text = numStorage;
            }
            break;
        case 'T':
            number = eventPtr->type;
            isNumber = true;
            break;
        case 'W': {
            Qo_Window qowin = Qo_IdToWindow(eventPtr->xany.display, eventPtr->xany.window);
            if (qowin != NULL && ((QoWindow *)qowin)->pathName != NULL) {
                text = ((QoWindow *)qowin)->pathName;
            }
            break;
        }
        case 'X':
        case 'Y':
            if (cls & (QO_KEY_BUTTON_MOTION_VIRTUAL | QO_CROSSING)) {
                int vx = 0, vy = 0;
                unsigned int vw = 0, vh = 0;
                // Root coordinates are given relative to the virtual root, so its offset is
                // subtracted.
                Qo_GetVRootGeometry((Qo_Window)winPtr, &vx, &vy, (int *)&vw, (int *)&vh);
                number = (before[1] == 'X') ? eventPtr->xkey.x_root - vx
                                            : eventPtr->xkey.y_root - vy;
                isNumber = true;
            }
            break;
        default:
            // An unknown code gives its own character, so "%%" becomes a percent sign.
            numStorage[0] = before[1];
            numStorage[1] = '\0';
            text = numStorage;
            break;
        }
        if (isNumber) {
            snprintf(numStorage, sizeof(numStorage), "%ld", number);
            text = numStorage;
        }
        int flags;
        // Values are quoted as list elements, so spaces or special characters in a key string or
        // window name stay data in the script. The scan gives an upper bound; the buffer grows by
        // that much, the element is written behind the old text and the length is then cut to what
        // was used.
        int spaceNeeded = Kel_ScanElement(text, &flags);
        int length = Kel_DStringLength(dsPtr);
        Kel_DStringSetLength(dsPtr, length + spaceNeeded);
        spaceNeeded = Kel_ConvertElement(text, Kel_DStringValue(dsPtr) + length,
                                         flags | KEL_DONT_USE_BRACES);
        Kel_DStringSetLength(dsPtr, length + spaceNeeded);
        Kel_DStringFree(&strDs);
        before += 2;
    }
}

/* Switches the binding information to the event's screen and tells the scripts about it. */
void ChangeScreen(Kel_Interp *interp, const char *dispName, int screenIndex) {
    // Runs the script command qoScreenChanged with display and screen as one argument, for example
    // ":0.1" for display ":0" and screen 1.
    Kel_DString cmd;
    Kel_DStringInit(&cmd);
    Kel_DStringAppend(&cmd, "qoScreenChanged", -1);
    char screen[32];
    snprintf(screen, sizeof(screen), ".%d", screenIndex);
    Kel_DString name;
    Kel_DStringInit(&name);
    Kel_DStringAppend(&name, dispName != NULL ? dispName : "", -1);
    Kel_DStringAppend(&name, screen, -1);
    /* The name goes in as one list element, so nothing in it runs as a command. */
    Kel_DStringAppendElement(&cmd, Kel_DStringValue(&name));
    Kel_DStringFree(&name);
    // A failure is reported in the background and does not stop the dispatch that asked for the
    // change.
    int code = Kel_GlobalEval(interp, Kel_DStringValue(&cmd));
    if (code != KEL_OK) {
        Kel_AddErrorInfo(interp, "\n    (changing screen in event binding)");
        Kel_BackgroundError(interp);
    }
    Kel_DStringFree(&cmd);
}

// Handed to Kel_EventuallyFree, which calls it when no dispatch preserves the block any more.
void FreeBindInfo(char *blockPtr) { Kel_Free(blockPtr); }

void DeleteVirtualEventTable(VirtualEventTable *vetPtr) {
    // Frees these sequences without looking at refCount: dispatches hold the object's binding of a
    // virtual event, not its physical sequence.
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&vetPtr->patternTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        PatSeq *psPtr = (PatSeq *)Kel_GetHashValue(hPtr);
        while (psPtr != NULL) {
            PatSeq *nextPtr = psPtr->nextSeqPtr;
            FreeSequence(psPtr);
            psPtr = nextPtr;
        }
    }
    Kel_DeleteHashTable(&vetPtr->patternTable);
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&vetPtr->nameTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        // Just the PhysicalsOwned block is freed here. The sequences it lists went in the loop
        // above, so its pointers must not be followed.
        Kel_Free((char *)Kel_GetHashValue(hPtr));
    }
    Kel_DeleteHashTable(&vetPtr->nameTable);
}

// Five characters is the least that holds "<<", a name of one character and ">>".
int CheckVirtual(Kel_Interp *interp, const char *virtString) {
    size_t length = strlen(virtString);
    if (length < 5 || virtString[0] != '<' || virtString[1] != '<' ||
        virtString[length - 2] != '>' || virtString[length - 1] != '>') {
        Kel_AppendResult(interp, "virtual event \"", virtString, "\" is badly formed",
                         (char *)NULL);
        return 0;
    }
    return 1;
}

// Needs a string that passed CheckVirtual, since it strips two characters at each end: "<<Copy>>"
// has 8, and 8 - 4 = 4 leaves "Copy". The unique id serves directly as a one-word hash key.
Qo_Uid VirtualName(const char *virtString) {
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_DStringAppend(&ds, virtString + 2, (int)strlen(virtString) - 4);
    Qo_Uid uid = Qo_GetUid(Kel_DStringValue(&ds));
    Kel_DStringFree(&ds);
    return uid;
}

} // namespace

extern "C" {

// Groups event types by the union member that describes them, so callers can test for several
// groups at once with a mask. Wheel events count as keys. Types not listed give 0, which fits none
// of the tests.
int QoEventClass(int type) {
    switch (type) {
    case KeyPress:
    case KeyRelease:
    case MouseWheelEvent:
        return QO_KEY;
    case ButtonPress:
    case ButtonRelease:
        return QO_BUTTON;
    case MotionNotify:
        return QO_MOTION;
    case EnterNotify:
    case LeaveNotify:
        return QO_CROSSING;
    case FocusIn:
    case FocusOut:
        return QO_FOCUS;
    case Expose:
    case GraphicsExpose:
        return QO_EXPOSE;
    case VisibilityNotify:
        return QO_VISIBILITY;
    case CreateNotify:
        return QO_CREATE;
    case DestroyNotify:
        return QO_DESTROY;
    case UnmapNotify:
        return QO_UNMAP;
    case MapNotify:
        return QO_MAP;
    case ReparentNotify:
        return QO_REPARENT;
    case ConfigureNotify:
        return QO_CONFIG;
    case GravityNotify:
        return QO_GRAVITY;
    case CirculateNotify:
        return QO_CIRC;
    case PropertyNotify:
        return QO_PROP;
    case ColormapNotify:
        return QO_COLORMAP;
    case VirtualEvent:
        return QO_VIRTUAL;
    case ActivateNotify:
    case DeactivateNotify:
        return QO_ACTIVATE;
    }
    return 0;
}

// Takes the first row with this type, and returns an empty string, not NULL, for a type outside
// the table.
const char *QoEventTypeName(int type) {
    for (const EventInfo *eiPtr = eventArray; eiPtr->name != NULL; eiPtr++) {
        if (eiPtr->type == type) {
            return eiPtr->name;
        }
    }
    return "";
}

// Looks in the built-in table first, then tries a single character as its own keysym, and leaves
// the rest to Xlib. NoSymbol comes back when none of them knows the name.
KeySym QoStringToKeysym(const char *name) {
    InitTables();
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&keySymTable, name);
    if (hPtr != NULL) {
        return (KeySym)Kel_GetHashValue(hPtr);
    }
    if (name[0] != '\0' && name[1] == '\0') {
        KeySym keysym = (unsigned char)name[0];
        // The character code is accepted if it has a name of its own.
        if (QoKeysymToString(keysym) != NULL) {
            return keysym;
        }
    }
    return XStringToKeysym(name);
}

// Returns NULL when neither the table nor Xlib has a name, so callers must check. The string is
// not the caller's to free.
const char *QoKeysymToString(KeySym keysym) {
    InitTables();
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&keySymValueTable, (char *)keysym);
    if (hPtr != NULL) {
        return (const char *)Kel_GetHashValue(hPtr);
    }
    return XKeysymToString(keysym);
}

// Evaluates a private copy, because the script may delete or replace whatever owns the string
// while it is still running.
int QoCopyAndGlobalEval(Kel_Interp *interp, const char *script) {
    Kel_DString buffer;
    Kel_DStringInit(&buffer);
    Kel_DStringAppend(&buffer, script, -1);
    int code = Kel_GlobalEval(interp, Kel_DStringValue(&buffer));
    Kel_DStringFree(&buffer);
    return code;
}

// The caller owns the table and ends it with Qo_DeleteBindingTable. The interpreter is the one in
// which the bound scripts will run.
Qo_BindingTable Qo_CreateBindingTable(Kel_Interp *interp) {
    InitTables();
    Qo_BindingTable table = (Qo_BindingTable)Kel_Alloc(sizeof(struct Qo_BindingTable_));
    memset(table, 0, sizeof(*table));
    for (int i = 0; i < EVENT_BUFFER_SIZE; i++) {
        // Type 0 from the clearing above would look like an event to be skipped, while -1 tells
        // MatchSequence to stop.
        table->eventRing[i].type = -1;
    }
    table->curEvent = 0;
    Kel_InitHashTable(&table->patternTable, PATTERN_KEY_WORDS);
    Kel_InitHashTable(&table->objectTable, KEL_ONE_WORD_KEYS);
    table->interp = interp;
    return table;
}

// Works even while one of its bindings runs: sequences that are held are just marked and outlive
// the table. The chains are not unlinked one by one because both hash tables are dropped as a
// whole.
void Qo_DeleteBindingTable(Qo_BindingTable table) {
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&table->patternTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        PatSeq *psPtr = (PatSeq *)Kel_GetHashValue(hPtr);
        while (psPtr != NULL) {
            PatSeq *nextPtr = psPtr->nextSeqPtr;
            ReleaseSequence(psPtr);
            psPtr = nextPtr;
        }
    }
    Kel_DeleteHashTable(&table->patternTable);
    Kel_DeleteHashTable(&table->objectTable);
    Kel_Free((char *)table);
}

// Returns the mask of X events the caller has to select for this binding, or 0 with a message when
// the string cannot be parsed. With append, an existing script "a" and a new one "b" become "a",
// newline, "b".
unsigned long Qo_CreateBinding(Kel_Interp *interp, Qo_BindingTable table, ClientData object,
                               const char *eventString, const char *command, int append) {
    unsigned long eventMask;
    PatSeq *psPtr =
        FindSequence(interp, &table->patternTable, object, eventString, 1, 1, &eventMask);
    if (psPtr == NULL) {
        return 0;
    }
    // Neither a script nor a procedure means that FindSequence has just made the sequence. Linking
    // an older one again would corrupt the object's list.
    if (psPtr->eventProc == NULL && psPtr->command == NULL) {
        LinkToObject(table, psPtr, object);
    }
    // A script replaces a procedure. There is no old script to append to in that case.
    if (psPtr->eventProc != NULL) {
        ClearProcedure(psPtr);
        append = 0;
    }
    char *newCommand;
    size_t cmdLength = strlen(command);
    if (append && psPtr->command != NULL) {
        size_t oldLength = strlen(psPtr->command);
        // Two extra bytes: one for the newline and one for the NUL.
        newCommand = Kel_Alloc((unsigned)(oldLength + cmdLength + 2));
        memcpy(newCommand, psPtr->command, oldLength);
        newCommand[oldLength] = '\n';
        memcpy(newCommand + oldLength + 1, command, cmdLength + 1);
    } else {
        newCommand = Kel_Alloc((unsigned)(cmdLength + 1));
        memcpy(newCommand, command, cmdLength + 1);
    }
    // The old script is freed after the copy, so command may point into it.
    if (psPtr->command != NULL) {
        Kel_Free(psPtr->command);
    }
    psPtr->command = newCommand;
    return eventMask;
}

// Like Qo_CreateBinding, but for a C procedure, which replaces whatever was bound before. The
// table takes over clientData and passes it to freeProc when the binding is replaced or freed.
unsigned long QoCreateBindingProcedure(Kel_Interp *interp, Qo_BindingTable table,
                                       ClientData object, const char *eventString,
                                       QoEventProc *eventProc, QoFreeProc *freeProc,
                                       ClientData clientData) {
    unsigned long eventMask;
    PatSeq *psPtr =
        FindSequence(interp, &table->patternTable, object, eventString, 1, 1, &eventMask);
    if (psPtr == NULL) {
        return 0;
    }
    if (psPtr->eventProc == NULL && psPtr->command == NULL) {
        LinkToObject(table, psPtr, object);
    }
    ClearProcedure(psPtr);
    if (psPtr->command != NULL) {
        Kel_Free(psPtr->command);
        psPtr->command = NULL;
    }
    psPtr->eventProc = eventProc;
    psPtr->freeProc = freeProc;
    psPtr->clientData = clientData;
    return eventMask;
}

// Succeeds also when there was nothing to delete. The sequence has to leave two lists, that of its
// object and its pattern chain, before it is released.
int Qo_DeleteBinding(Kel_Interp *interp, Qo_BindingTable table, ClientData object,
                     const char *eventString) {
    PatSeq *psPtr = FindSequence(interp, &table->patternTable, object, eventString, 0, 1, NULL);
    if (psPtr == NULL) {
        // Covers an unbound sequence and an unreadable string alike; the parser's message is
        // dropped.
        Kel_ResetResult(interp);
        return KEL_OK;
    }
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&table->objectTable, (char *)object);
    if (hPtr == NULL) {
        Kel_Panic("Qo_DeleteBinding couldn't find object table entry");
        return KEL_OK;
    }
    PatSeq *prevPtr = (PatSeq *)Kel_GetHashValue(hPtr);
    if (prevPtr == psPtr) {
        if (psPtr->nextObjPtr == NULL) {
            Kel_DeleteHashEntry(hPtr);
        } else {
            Kel_SetHashValue(hPtr, psPtr->nextObjPtr);
        }
    } else {
        // Looks for the predecessor in the singly linked list. Reaching the end means that the two
        // tables disagree, which is treated as a fatal inconsistency.
        for (;; prevPtr = prevPtr->nextObjPtr) {
            if (prevPtr == NULL) {
                Kel_Panic("Qo_DeleteBinding couldn't find on object list");
                return KEL_OK;
            }
            if (prevPtr->nextObjPtr == psPtr) {
                prevPtr->nextObjPtr = psPtr->nextObjPtr;
                break;
            }
        }
    }
    if (!UnlinkFromChain(psPtr)) {
        Kel_Panic("Qo_DeleteBinding couldn't find on hash chain");
        return KEL_OK;
    }
    ReleaseSequence(psPtr);
    return KEL_OK;
}

// NULL means not bound or, with a message in the result, not readable. A procedure has no text, so
// it gives an empty string. The script still belongs to the binding and goes stale when that
// changes.
const char *Qo_GetBinding(Kel_Interp *interp, Qo_BindingTable table, ClientData object,
                          const char *eventString) {
    PatSeq *psPtr = FindSequence(interp, &table->patternTable, object, eventString, 0, 1, NULL);
    if (psPtr == NULL) {
        return NULL;
    }
    if (psPtr->eventProc != NULL) {
        return "";
    }
    return psPtr->command;
}

// Appends one list element per binding, the most recently created first, as LinkToObject adds at
// the head.
void Qo_GetAllBindings(Kel_Interp *interp, Qo_BindingTable table, ClientData object) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&table->objectTable, (char *)object);
    if (hPtr == NULL) {
        return;
    }
    Kel_DString ds;
    Kel_DStringInit(&ds);
    for (PatSeq *psPtr = (PatSeq *)Kel_GetHashValue(hPtr); psPtr != NULL;
         psPtr = psPtr->nextObjPtr) {
        Kel_DStringSetLength(&ds, 0);
        GetPatternString(psPtr, &ds);
        Kel_AppendElement(interp, Kel_DStringValue(&ds));
    }
    Kel_DStringFree(&ds);
}

void Qo_DeleteAllBindings(Qo_BindingTable table, ClientData object) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&table->objectTable, (char *)object);
    if (hPtr == NULL) {
        return;
    }
    PatSeq *nextPtr;
    for (PatSeq *psPtr = (PatSeq *)Kel_GetHashValue(hPtr); psPtr != NULL; psPtr = nextPtr) {
        // Read before the release, which may free psPtr.
        nextPtr = psPtr->nextObjPtr;
        if (!UnlinkFromChain(psPtr)) {
            Kel_Panic("Qo_DeleteAllBindings couldn't find on hash chain");
            return;
        }
        ReleaseSequence(psPtr);
    }
    // The list head goes last, after its members have been released.
    Kel_DeleteHashEntry(hPtr);
}

// Runs in three stages: record the event and look up candidates, collect one piece per object in
// the order of objectPtr, then run the pieces. Collecting before running means that a script which
// changes bindings does not alter the script text chosen for this event. The event is copied as a
// full XEvent, so eventPtr must point to that much memory.
void Qo_BindEvent(Qo_BindingTable table, XEvent *eventPtr, Qo_Window qowin, int numObjects,
                  ClientData *objectPtr) {
    QoWindow *winPtr = (QoWindow *)qowin;
    // A window without a path name or application has no bindings to look up.
    if (winPtr->pathName == NULL || winPtr->mainPtr == NULL) {
        return;
    }
    // Crossing and focus changes between a window and its own descendants are ignored, and they do
    // not enter the ring either.
    if ((eventPtr->type == EnterNotify || eventPtr->type == LeaveNotify) &&
        eventPtr->xcrossing.detail == NotifyInferior) {
        return;
    }
    if ((eventPtr->type == FocusIn || eventPtr->type == FocusOut) &&
        eventPtr->xfocus.detail == NotifyInferior) {
        return;
    }
    QoDisplay *dispPtr = winPtr->dispPtr;
    BindInfo *bindInfoPtr = GetBindInfo(winPtr->mainPtr);

    /* Add the event to the ring. */
    XEvent *ringPtr = &table->eventRing[table->curEvent];
    // The new motion overwrites the last one. A long drag would otherwise push the earlier clicks
    // out of the 30 slots.
    if (eventPtr->type == MotionNotify && ringPtr->type == MotionNotify) {
        /* Consecutive motion shares one slot. */
    } else if (eventPtr->type == KeyPress && IsModKeyCode(dispPtr, eventPtr->xkey.keycode) &&
               ringPtr->type == KeyRelease && ringPtr->xkey.keycode == eventPtr->xkey.keycode) {
        // A held modifier key may repeat as press, release, press. With the press in slot 4 and
        // the release in slot 5, the new press goes back to slot 4 and slot 5 is emptied, so
        // repeats do not fill the ring.
        int prev = (table->curEvent == 0) ? EVENT_BUFFER_SIZE - 1 : table->curEvent - 1;
        if (table->eventRing[prev].type == KeyPress &&
            table->eventRing[prev].xkey.keycode == eventPtr->xkey.keycode) {
            ringPtr->type = -1;
            table->curEvent = prev;
        } else {
            table->curEvent = (table->curEvent + 1) % EVENT_BUFFER_SIZE;
        }
    } else {
        table->curEvent = (table->curEvent + 1) % EVENT_BUFFER_SIZE;
    }
    ringPtr = &table->eventRing[table->curEvent];
    memcpy(ringPtr, eventPtr, sizeof(XEvent));
    ClientData detail = 0;
    KeySym keySym = 0;
    int cls = QoEventClass(eventPtr->type);
    // Computes the detail used both in the hash key and in the ring. It stays 0 for wheel events
    // and for types without a detail, so these find just the bindings that name no detail.
    if (cls & QO_KEY) {
        if (eventPtr->type != MouseWheelEvent) {
            keySym = QopGetKeySym(dispPtr, &eventPtr->xkey);
            detail = (ClientData)keySym;
        }
    } else if (cls & QO_BUTTON) {
        detail = (ClientData)(unsigned long)eventPtr->xbutton.button;
    } else if (cls & QO_VIRTUAL) {
        detail = (ClientData)((QoVirtualEvent *)eventPtr)->name;
    }
    table->detailRing[table->curEvent] = detail;

    /* Virtual candidates of the application. */
    Kel_HashTable *veptPtr = &bindInfoPtr->virtualEventTable.patternTable;
    // Virtual definitions are stored with a NULL object, so these chains are the same for each
    // object and are fetched once before the loop.
    PatternKey key = MakeKey(NULL, eventPtr->type, detail);
    Kel_HashEntry *hPtr = Kel_FindHashEntry(veptPtr, (char *)&key);
    PatSeq *vMatchDetail = hPtr ? (PatSeq *)Kel_GetHashValue(hPtr) : NULL;
    PatSeq *vMatchNoDetail = NULL;
    // With a detail of 0 the first lookup was already the general one, and a second would repeat
    // it.
    if (detail != 0) {
        key = MakeKey(NULL, eventPtr->type, 0);
        hPtr = Kel_FindHashEntry(veptPtr, (char *)&key);
        vMatchNoDetail = hPtr ? (PatSeq *)Kel_GetHashValue(hPtr) : NULL;
    }

    Kel_DString scripts;
    Kel_DStringInit(&scripts);
    PatSeq *matchLocal[EVENT_BUFFER_SIZE];
    PatSeq **matchArray = matchLocal;
    int matchSpace = EVENT_BUFFER_SIZE;
    int matchCount = 0;
    bool any = false;
    for (int i = 0; i < numObjects; i++) {
        // Starts afresh for each object, since objects do not compete: each contributes its own
        // best match or nothing.
        PatSeq *sourcePtr = NULL;
        PatSeq *bestPtr = NULL;
        key = MakeKey(objectPtr[i], eventPtr->type, detail);
        hPtr = Kel_FindHashEntry(&table->patternTable, (char *)&key);
        if (hPtr != NULL) {
            bestPtr = MatchPatterns(table, dispPtr, (PatSeq *)Kel_GetHashValue(hPtr), bestPtr,
                                    objectPtr[i], &sourcePtr);
        }
        if (vMatchDetail != NULL) {
            bestPtr = MatchPatterns(table, dispPtr, vMatchDetail, bestPtr, objectPtr[i],
                                    &sourcePtr);
        }
        // General patterns are tried when nothing specific matched. A binding for "<Key-a>"
        // therefore hides one for "<Key>" on the same object, whatever else the two patterns
        // contain.
        if (bestPtr == NULL && detail != 0) {
            key = MakeKey(objectPtr[i], eventPtr->type, 0);
            hPtr = Kel_FindHashEntry(&table->patternTable, (char *)&key);
            if (hPtr != NULL) {
                bestPtr = MatchPatterns(table, dispPtr, (PatSeq *)Kel_GetHashValue(hPtr),
                                        bestPtr, objectPtr[i], &sourcePtr);
            }
            if (vMatchNoDetail != NULL) {
                bestPtr = MatchPatterns(table, dispPtr, vMatchNoDetail, bestPtr, objectPtr[i],
                                        &sourcePtr);
            }
        }
        if (bestPtr == NULL) {
            continue;
        }
        any = true;
        // Sequences in a binding table get a script or procedure right after they are made, so
        // having neither means a damaged table.
        if (bestPtr->eventProc == NULL && bestPtr->command == NULL) {
            Kel_Panic("Qo_BindEvent: missing command");
        }
        // Scripts are expanded into the buffer now, so the binding may vanish before they run.
        // Procedures are called through the sequence itself and need a hold on it.
        if (bestPtr->eventProc == NULL) {
            ExpandPercents(winPtr, bestPtr->command, eventPtr, keySym, &scripts);
        } else {
            // Doubles the space, from 30 to 60 at first. The first array is on the stack and must
            // not be freed, hence the comparison with matchLocal.
            if (matchCount == matchSpace) {
                int newSpace = matchSpace * 2;
                PatSeq **newArray = (PatSeq **)Kel_Alloc((unsigned)(newSpace * sizeof(PatSeq *)));
                memcpy(newArray, matchArray, (size_t)matchCount * sizeof(PatSeq *));
                if (matchArray != matchLocal) {
                    Kel_Free((char *)matchArray);
                }
                matchArray = newArray;
                matchSpace = newSpace;
            }
            matchArray[matchCount++] = bestPtr;
            // Keeps the sequence in memory until its piece has run or been skipped. Each increment
            // here is paired with one decrement below.
            bestPtr->refCount++;
        }
        /* A NUL separates the pieces; a procedure piece is an empty one. */
        Kel_DStringAppend(&scripts, "", 1);
    }
    if (!any) {
        Kel_DStringFree(&scripts);
        if (matchArray != matchLocal) {
            Kel_Free((char *)matchArray);
        }
        return;
    }
    // Taken out of the table now, because a bound script may delete the table; nothing below reads
    // it.
    Kel_Interp *interp = table->interp;
    Kel_SavedResult savedResult;
    // Events can be handled in the middle of another command, whose result must survive the bound
    // scripts.
    Kel_SaveResult(interp, &savedResult);
    QoDisplay *oldDispPtr = bindInfoPtr->curDispPtr;
    int oldScreen = bindInfoPtr->curScreenIndex;
    // Scripts are told about a new screen before the first piece runs. The fields are set before
    // the call, so a dispatch nested in that script sees the new screen.
    if (winPtr->dispPtr != bindInfoPtr->curDispPtr ||
        winPtr->screenNum != bindInfoPtr->curScreenIndex) {
        bindInfoPtr->curDispPtr = winPtr->dispPtr;
        bindInfoPtr->curScreenIndex = winPtr->screenNum;
        ChangeScreen(interp, winPtr->dispPtr->name, winPtr->screenNum);
    }
    PendingBinding pending;
    // Puts this dispatch at the front of the list, so that QoBindDeadWindow can reach it if a
    // script destroys the window.
    pending.nextPtr = bindInfoPtr->pendingList;
    pending.winPtr = winPtr;
    pending.deleted = 0;
    pending.count = matchCount;
    pending.matchArray = matchArray;
    bindInfoPtr->pendingList = &pending;
    // The flag is cleared for the duration and its old value kept, so that finding it set
    // afterwards means that a procedure of this dispatch set it.
    unsigned int oldFlags = winPtr->flags & QO_MODAL_LOOP;
    winPtr->flags &= ~QO_MODAL_LOOP;
    // A script may end the application and with it the binding information. This hold delays the
    // freeing until the release at the end.
    Kel_Preserve((ClientData)bindInfoPtr);

    const char *p = Kel_DStringValue(&scripts);
    const char *end = p + Kel_DStringLength(&scripts);
    int procIndex = 0;
    bool ranProcs = false;
    // Walks the pieces by their NULs. For a script "a", a procedure and a script "b" the buffer is
    // a, NUL, NUL, b, NUL: after "a" p skips two bytes, finds the procedure's NUL and then moves
    // on to "b".
    while (p < end) {
        int code;
        if (*p == '\0') {
            PatSeq *psPtr = matchArray[procIndex++];
            code = KEL_OK;
            // Procedures are skipped when the window has died or their binding was removed
            // meanwhile. Scripts make no such check and still run, as their text needs neither.
            if (!pending.deleted && !(psPtr->flags & MARKED_DELETED)) {
                ranProcs = true;
                bindInfoPtr->bindingDepth++;
                // Done before each piece because a break or continue code is a legal way for a
                // binding to end.
                Kel_AllowExceptions(interp);
                code = psPtr->eventProc(psPtr->clientData, interp, eventPtr, qowin, keySym);
                bindInfoPtr->bindingDepth--;
            }
            psPtr->refCount--;
            matchArray[procIndex - 1] = NULL;
            // The binding was deleted while it was held, and this was the last hold, so freeing it
            // falls to this dispatch.
            if (psPtr->refCount == 0 && (psPtr->flags & MARKED_DELETED)) {
                FreeSequence(psPtr);
            }
            p++;
        } else {
            bindInfoPtr->bindingDepth++;
            Kel_AllowExceptions(interp);
            code = Kel_GlobalEval(interp, p);
            bindInfoPtr->bindingDepth--;
            p += strlen(p) + 1;
        }
        // Continue ends just its own piece. Break drops the remaining pieces without a message,
        // and an error drops them after being reported in the background.
        if (code != KEL_OK && code != KEL_CONTINUE) {
            if (code != KEL_BREAK) {
                Kel_AddErrorInfo(interp, "\n    (command bound to event)");
                Kel_BackgroundError(interp);
            }
            break;
        }
    }
    /* Procedure pieces left unrun after a break still drop their hold. */
    for (int i = procIndex; i < matchCount; i++) {
        PatSeq *psPtr = matchArray[i];
        if (psPtr == NULL) {
            continue;
        }
        psPtr->refCount--;
        if (psPtr->refCount == 0 && (psPtr->flags & MARKED_DELETED)) {
            FreeSequence(psPtr);
        }
    }
    // winPtr may be read only while the window lives. The old flag is merged back in, and a modal
    // loop requested by a procedure is started now, after the pieces have finished.
    if (ranProcs && !pending.deleted) {
        unsigned int setNow = winPtr->flags & QO_MODAL_LOOP;
        winPtr->flags = (winPtr->flags & ~QO_MODAL_LOOP) | oldFlags;
        if (setNow && winPtr->classProcsPtr != NULL && winPtr->classProcsPtr->modalProc != NULL) {
            winPtr->classProcsPtr->modalProc(qowin, eventPtr);
        }
    } else if (!pending.deleted) {
        winPtr->flags |= oldFlags;
    }
    // A depth above 0 means that an outer script is still running and expects its own screen, so
    // that one is announced again. At the outermost level the new screen simply stays, which saves
    // a change when the next event comes from it.
    if (bindInfoPtr->bindingDepth != 0 &&
        (oldDispPtr != bindInfoPtr->curDispPtr || oldScreen != bindInfoPtr->curScreenIndex) &&
        oldDispPtr != NULL) {
        bindInfoPtr->curDispPtr = oldDispPtr;
        bindInfoPtr->curScreenIndex = oldScreen;
        ChangeScreen(interp, oldDispPtr->name, oldScreen);
    }
    Kel_RestoreResult(interp, &savedResult);
    Kel_DStringFree(&scripts);
    if (matchArray != matchLocal) {
        Kel_Free((char *)matchArray);
    }
    // Searches for the record instead of assuming that it is at the head. It must be gone before
    // this stack frame ends.
    PendingBinding **linkPtr = &bindInfoPtr->pendingList;
    while (*linkPtr != NULL && *linkPtr != &pending) {
        linkPtr = &(*linkPtr)->nextPtr;
    }
    if (*linkPtr != NULL) {
        *linkPtr = pending.nextPtr;
    }
    // The last use of bindInfoPtr: the block may be freed here if the application ended during the
    // dispatch.
    Kel_Release((ClientData)bindInfoPtr);
}

// Has to be called while the window structure is still valid, so that the dispatches running for
// it, nested ones included, stop using it.
void QoBindDeadWindow(QoWindow *winPtr) {
    if (winPtr->mainPtr == NULL || winPtr->mainPtr->bindInfo == NULL) {
        return;
    }
    BindInfo *bindInfoPtr = GetBindInfo(winPtr->mainPtr);
    for (PendingBinding *pPtr = bindInfoPtr->pendingList; pPtr != NULL; pPtr = pPtr->nextPtr) {
        if (pPtr->winPtr == winPtr) {
            pPtr->deleted = 1;
        }
    }
}

// Creates the per-application state that Qo_BindEvent and the virtual event calls rely on, so it
// comes before them.
void QoBindInit(QoMainInfo *mainPtr) {
    InitTables();
    mainPtr->bindingTable = (void *)Qo_CreateBindingTable(mainPtr->interp);
    BindInfo *bindInfoPtr = (BindInfo *)Kel_Alloc(sizeof(BindInfo));
    memset(bindInfoPtr, 0, sizeof(*bindInfoPtr));
    Kel_InitHashTable(&bindInfoPtr->virtualEventTable.patternTable, PATTERN_KEY_WORDS);
    Kel_InitHashTable(&bindInfoPtr->virtualEventTable.nameTable, KEL_ONE_WORD_KEYS);
    // No display and screen -1 equal no real window, so the first dispatch announces its screen.
    bindInfoPtr->curDispPtr = NULL;
    bindInfoPtr->curScreenIndex = -1;
    mainPtr->bindInfo = bindInfoPtr;
}

// The contents go at once, but the BindInfo block itself waits for dispatches that preserve it.
// Clearing the pointers makes a second call harmless and tells QoBindDeadWindow that there is
// nothing left to mark.
void QoBindFree(QoMainInfo *mainPtr) {
    if (mainPtr->bindingTable != NULL) {
        Qo_DeleteBindingTable((Qo_BindingTable)mainPtr->bindingTable);
        mainPtr->bindingTable = NULL;
    }
    BindInfo *bindInfoPtr = GetBindInfo(mainPtr);
    if (bindInfoPtr != NULL) {
        DeleteVirtualEventTable(&bindInfoPtr->virtualEventTable);
        bindInfoPtr->deleted = 1;
        Kel_EventuallyFree((ClientData)bindInfoPtr, FreeBindInfo);
        mainPtr->bindInfo = NULL;
    }
}

// Adds one physical sequence to a virtual event, which may own several, just as a sequence may
// have several owners. The link is recorded on both sides: the sequence in the name's
// PhysicalsOwned, and the name's entry in the sequence's VirtualOwners. A bad string fails before
// the name is entered.
int QoCreateVirtualEvent(Kel_Interp *interp, QoMainInfo *mainPtr, const char *virtString,
                         const char *eventString) {
    if (!CheckVirtual(interp, virtString)) {
        return KEL_ERROR;
    }
    VirtualEventTable *vetPtr = &GetBindInfo(mainPtr)->virtualEventTable;
    Qo_Uid name = VirtualName(virtString);
    PatSeq *psPtr = FindSequence(interp, &vetPtr->patternTable, NULL, eventString, 1, 0, NULL);
    if (psPtr == NULL) {
        return KEL_ERROR;
    }
    int isNew;
    Kel_HashEntry *vhPtr = Kel_CreateHashEntry(&vetPtr->nameTable, (char *)name, &isNew);
    PhysicalsOwned *poPtr;
    if (isNew) {
        poPtr = (PhysicalsOwned *)Kel_Alloc(sizeof(PhysicalsOwned));
        poPtr->numOwned = 0;
    } else {
        poPtr = (PhysicalsOwned *)Kel_GetHashValue(vhPtr);
        // Defining the same pair again succeeds without a second link, which deletion would
        // otherwise have to remove twice.
        for (int i = 0; i < poPtr->numOwned; i++) {
            if (poPtr->patSeqs[i] == psPtr) {
                return KEL_OK;
            }
        }
        // The struct already has one slot, so adding numOwned more makes room for numOwned + 1.
        // The block may move, hence the new value set below.
        poPtr = (PhysicalsOwned *)Kel_Realloc(
            (char *)poPtr, (unsigned)(sizeof(PhysicalsOwned) + poPtr->numOwned * sizeof(PatSeq *)));
    }
    Kel_SetHashValue(vhPtr, poPtr);
    poPtr->patSeqs[poPtr->numOwned++] = psPtr;
    VirtualOwners *voPtr = psPtr->voPtr;
    if (voPtr == NULL) {
        voPtr = (VirtualOwners *)Kel_Alloc(sizeof(VirtualOwners));
        voPtr->numOwners = 0;
    } else {
        voPtr = (VirtualOwners *)Kel_Realloc(
            (char *)voPtr,
            (unsigned)(sizeof(VirtualOwners) + voPtr->numOwners * sizeof(Kel_HashEntry *)));
    }
    psPtr->voPtr = voPtr;
    voPtr->owners[voPtr->numOwners++] = vhPtr;
    return KEL_OK;
}

// With a NULL eventString all physical sequences of the virtual event go, otherwise just the one
// named. An unknown name or sequence is not an error, but an unreadable string is.
int QoDeleteVirtualEvent(Kel_Interp *interp, QoMainInfo *mainPtr, const char *virtString,
                         const char *eventString) {
    if (!CheckVirtual(interp, virtString)) {
        return KEL_ERROR;
    }
    VirtualEventTable *vetPtr = &GetBindInfo(mainPtr)->virtualEventTable;
    Qo_Uid name = VirtualName(virtString);
    Kel_HashEntry *vhPtr = Kel_FindHashEntry(&vetPtr->nameTable, (char *)name);
    if (vhPtr == NULL) {
        return KEL_OK;
    }
    PatSeq *eventPSPtr = NULL;
    if (eventString != NULL) {
        // FindSequence returns NULL both for a bad string and for one not defined. Emptying the
        // result first lets its text tell the two apart.
        Kel_ResetResult(interp);
        eventPSPtr = FindSequence(interp, &vetPtr->patternTable, NULL, eventString, 0, 0, NULL);
        if (eventPSPtr == NULL) {
            const char *string = Kel_GetStringResult(interp);
            return (string[0] != '\0') ? KEL_ERROR : KEL_OK;
        }
    }
    PhysicalsOwned *poPtr = (PhysicalsOwned *)Kel_GetHashValue(vhPtr);
    // Counts down because a removed element is replaced by the last one, which has then been
    // visited already. Removing index 1 from A, B, C leaves A, C.
    for (int iPhys = poPtr->numOwned; --iPhys >= 0;) {
        PatSeq *psPtr = poPtr->patSeqs[iPhys];
        if (eventPSPtr != NULL && psPtr != eventPSPtr) {
            continue;
        }
        // A sequence that this name owns must list the name among its owners; a missing entry
        // means that the two lists disagree.
        VirtualOwners *voPtr = psPtr->voPtr;
        int iVirt;
        for (iVirt = 0; iVirt < voPtr->numOwners; iVirt++) {
            if (voPtr->owners[iVirt] == vhPtr) {
                break;
            }
        }
        if (iVirt == voPtr->numOwners) {
            Kel_Panic("DeleteVirtualEvent: couldn't find owner");
            return KEL_OK;
        }
        voPtr->numOwners--;
        // Without owners the sequence serves no virtual event and is removed from the table.
        // Otherwise the last owner fills the gap, so the order of owners can change.
        if (voPtr->numOwners == 0) {
            if (!UnlinkFromChain(psPtr)) {
                Kel_Panic("DeleteVirtualEvent couldn't find on hash chain");
                return KEL_OK;
            }
            FreeSequence(psPtr);
        } else {
            voPtr->owners[iVirt] = voPtr->owners[voPtr->numOwners];
        }
        poPtr->numOwned--;
        poPtr->patSeqs[iPhys] = poPtr->patSeqs[poPtr->numOwned];
        if (eventPSPtr != NULL) {
            break;
        }
    }
    // The name entry goes after the links to it are gone, because the owner lists point at the
    // entry itself.
    if (poPtr->numOwned == 0) {
        Kel_Free((char *)poPtr);
        Kel_DeleteHashEntry(vhPtr);
    }
    return KEL_OK;
}

// Lists the defined names in hash order, with the brackets put back that VirtualName stripped.
void QoGetAllVirtualEvents(Kel_Interp *interp, QoMainInfo *mainPtr) {
    VirtualEventTable *vetPtr = &GetBindInfo(mainPtr)->virtualEventTable;
    Kel_DString ds;
    Kel_DStringInit(&ds);
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&vetPtr->nameTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        Kel_DStringSetLength(&ds, 0);
        Kel_DStringAppend(&ds, "<<", 2);
        Kel_DStringAppend(&ds, (const char *)hPtr->key.oneWordValue, -1);
        Kel_DStringAppend(&ds, ">>", 2);
        Kel_AppendElement(interp, Kel_DStringValue(&ds));
    }
    Kel_DStringFree(&ds);
}

// Appends the physical sequences of one virtual event in their printed form. An undefined name
// appends nothing and still succeeds.
int QoGetVirtualEvent(Kel_Interp *interp, QoMainInfo *mainPtr, const char *virtString) {
    if (!CheckVirtual(interp, virtString)) {
        return KEL_ERROR;
    }
    VirtualEventTable *vetPtr = &GetBindInfo(mainPtr)->virtualEventTable;
    Kel_HashEntry *vhPtr =
        Kel_FindHashEntry(&vetPtr->nameTable, (char *)VirtualName(virtString));
    if (vhPtr == NULL) {
        return KEL_OK;
    }
    Kel_DString ds;
    Kel_DStringInit(&ds);
    PhysicalsOwned *poPtr = (PhysicalsOwned *)Kel_GetHashValue(vhPtr);
    for (int i = 0; i < poPtr->numOwned; i++) {
        Kel_DStringSetLength(&ds, 0);
        GetPatternString(poPtr->patSeqs[i], &ds);
        Kel_AppendElement(interp, Kel_DStringValue(&ds));
    }
    Kel_DStringFree(&ds);
    return KEL_OK;
}

// Reads the first description of eventString and fills in the parts of an event that follow from
// it: the type, and the button number or virtual name. A keysym is not written to the event but
// handed back through detailPtr, and modifiers and repeat count go back separately. *extraPtr is
// nonzero when more text followed. On error the outputs are untouched.
int QoParseOneEvent(Kel_Interp *interp, const char *eventString, XEvent *eventPtr,
                    unsigned int *modsPtr, ClientData *detailPtr, int *countPtr,
                    int *extraPtr) {
    ParsedSequence parsed;
    if (ParseSequence(interp, eventString, 1, 1, &parsed) != KEL_OK) {
        return KEL_ERROR;
    }
    // With a single description the patterns are copies of each other, so the first one stands for
    // them all.
    EventPattern *patPtr = &parsed.pats[0];
    eventPtr->type = patPtr->eventType;
    *modsPtr = patPtr->needMods;
    *countPtr = parsed.lastCount;
    *extraPtr = parsed.extra;
    *detailPtr = patPtr->detail;
    int cls = QoEventClass(patPtr->eventType);
    if (cls & QO_BUTTON) {
        eventPtr->xbutton.button = (unsigned int)(long)patPtr->detail;
    } else if (cls & QO_VIRTUAL) {
        ((QoVirtualEvent *)eventPtr)->name = (Qo_Uid)patPtr->detail;
    }
    return KEL_OK;
}

} // extern "C"
