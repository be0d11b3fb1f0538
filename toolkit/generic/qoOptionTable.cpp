/* Option tables: widget option arrays compiled once per interpreter, values applied from
 * objects with rollback records, and the configure and cget answers built from them. */
#include "qoInt.h"

#include <cstdio>
#include <cstring>

/* One compiled option of a table. */
struct QoOption {
    // Points into the caller's template array, which is not copied, so that array must stay in
    // place for as long as the table exists.
    const Qo_OptionSpec *specPtr;
    // NULL when the template row names no database entry; Qo_InitOptions then skips both the
    // option database and the system default.
    Qo_Uid dbNameUID;
    Qo_Uid dbClassUID;
    // Holds one counted reference, or NULL when the row has no default. Qo_InitOptions leaves such
    // an option's slots as they are if no other source gives a value.
    Kel_Obj *defaultPtr;
    union {
        Kel_Obj *monoColorPtr;  /* COLOR and BORDER rows */
        QoOption *synonymPtr;   /* SYNONYM rows */
    } extra;
    // Holds OPTION_NEEDS_FREEING or 0, worked out once in Qo_CreateOptionTable so that
    // ReleaseValue need not look at the type.
    int flags;
};

// Header and option rows share a single allocation sized for the real row count. A table is shared
// by all who ask for the same template in one interpreter, and refCount says how many of them
// still hold it.
struct QoOptionTable {
    int refCount;
    // The entry in the interpreter's hash table that leads to this table. Qo_DeleteOptionTable
    // removes it together with the table, so a later lookup can't find freed memory.
    Kel_HashEntry *hashEntryPtr;
    // The table built from the template chained at the END row, or NULL. This link owns one
    // reference, given back when this table is freed.
    QoOptionTable *nextPtr;
    int numOptions;
    // Declared with one element but allocated with numOptions of them, so sizeof(QoOptionTable)
    // doesn't give the size of a table.
    QoOption options[1];
};

namespace {

// Set on rows whose value owns more than its object: the five resource types, and strings that
// keep a copy in the record.
const int OPTION_NEEDS_FREEING = 1;
// The name under which each interpreter stores its hash table from template address to compiled
// table.
const char *const tableKey = "QoOptionTable";

/* ---------------------------------------------------------------- slots */

/* How many bytes an internal slot of the type holds: ints, doubles, pointers and XIDs
 * differ on 64 bits, so every copy goes by the slot's own size. */
size_t SlotSize(int type) {
    switch (type) {
    case QO_OPTION_BOOLEAN:
    case QO_OPTION_INT:
    case QO_OPTION_STRING_TABLE:
    case QO_OPTION_RELIEF:
    case QO_OPTION_JUSTIFY:
    case QO_OPTION_ANCHOR:
    case QO_OPTION_PIXELS:
        return sizeof(int);
    case QO_OPTION_DOUBLE:
        return sizeof(double);
    case QO_OPTION_BITMAP:
        return sizeof(Pixmap);
    // Strings, colors, fonts, borders, cursors and windows all take a pointer-sized slot.
    default:
        return sizeof(void *);
    }
}

// Saved forms pass through memcpy with SlotSize bytes. A union smaller than one of these types
// would make ReadSlot write past its end, so the build stops instead.
static_assert(sizeof(Qo_SavedInternal) >= sizeof(double), "saved form holds a double");
static_assert(sizeof(Qo_SavedInternal) >= sizeof(void *), "saved form holds a pointer");
static_assert(sizeof(Qo_SavedInternal) >= sizeof(Pixmap), "saved form holds an XID");

// A negative offset in the template means the record keeps no object for this option, and NULL
// passes that on to the callers.
Kel_Obj **ObjSlot(char *recordPtr, const Qo_OptionSpec *specPtr) {
    return specPtr->objOffset >= 0 ? (Kel_Obj **)(recordPtr + specPtr->objOffset) : NULL;
}

// As with ObjSlot, a negative offset gives NULL. An option may have an object slot, an internal
// slot or both, and the callers test each one separately.
char *InternalSlot(char *recordPtr, const Qo_OptionSpec *specPtr) {
    return specPtr->internalOffset >= 0 ? recordPtr + specPtr->internalOffset : NULL;
}

// Copies the slot into the common saved form. A missing slot reads as all zero, which the callers
// take as no resource, no string or no window.
Qo_SavedInternal ReadSlot(const char *internalPtr, int type) {
    Qo_SavedInternal value;
    // An int fills only part of the union, so the rest is cleared first to keep stray stack bytes
    // out of the saved form.
    memset(&value, 0, sizeof(value));
    if (internalPtr != NULL) {
        memcpy(&value, internalPtr, SlotSize(type));
    }
    return value;
}

// Copies just SlotSize bytes back. Writing the whole union into a 4-byte int slot would overwrite
// the next field of the record.
void WriteSlot(char *internalPtr, int type, const Qo_SavedInternal &value) {
    if (internalPtr != NULL) {
        memcpy(internalPtr, &value, SlotSize(type));
    }
}

// Decides whether a QO_OPTION_NULL_OK option is being cleared. A NULL object counts as empty.
int ObjectIsEmpty(Kel_Obj *objPtr) {
    if (objPtr == NULL) {
        return 1;
    }
    // When the string form is already there, its length answers the question. Otherwise the object
    // holds only an internal form, and the string has to be produced below before it can be
    // measured.
    if (objPtr->bytes != NULL) {
        return objPtr->length == 0;
    }
    int length;
    Kel_GetStringFromObj(objPtr, &length);
    return length == 0;
}

/* ---------------------------------------------------------------- resource values */

/* Takes a reference to the resource the value names; stores its handle. */
int AllocResource(Kel_Interp *interp, int type, Qo_Window qowin, Kel_Obj *valuePtr,
                  Qo_SavedInternal *newPtr) {
    switch (type) {
    case QO_OPTION_COLOR:
        newPtr->pointerValue = Qo_AllocColorFromObj(interp, qowin, valuePtr);
        return newPtr->pointerValue != NULL ? KEL_OK : KEL_ERROR;
    case QO_OPTION_FONT:
        newPtr->pointerValue = Qo_AllocFontFromObj(interp, qowin, valuePtr);
        return newPtr->pointerValue != NULL ? KEL_OK : KEL_ERROR;
    case QO_OPTION_BITMAP:
        newPtr->xidValue = Qo_AllocBitmapFromObj(interp, qowin, valuePtr);
        return newPtr->xidValue != None ? KEL_OK : KEL_ERROR;
    case QO_OPTION_BORDER:
        newPtr->pointerValue = Qo_Alloc3DBorderFromObj(interp, qowin, valuePtr);
        return newPtr->pointerValue != NULL ? KEL_OK : KEL_ERROR;
    // Cursors land here: ApplyOptionValue calls this for the five resource types alone, and the
    // other four have cases of their own.
    default:
        newPtr->xidValue = Qo_AllocCursorFromObj(interp, qowin, valuePtr);
        return newPtr->xidValue != None ? KEL_OK : KEL_ERROR;
    }
}

/* Releases one reference held through a handle. */
void FreeResource(int type, [[maybe_unused]] Qo_Window qowin, const Qo_SavedInternal &value) {
    switch (type) {
    /* free cases */
    case QO_OPTION_BORDER:
        Qo_Free3DBorder((Qo_3DBorder)value.pointerValue);
        break;
    case QO_OPTION_COLOR:
        Qo_FreeColor((XColor *)value.pointerValue);
        break;
    case QO_OPTION_CURSOR:
        Qo_FreeCursor(Qo_Display(qowin), (Qo_Cursor)value.xidValue);
        break;
    case QO_OPTION_BITMAP:
        Qo_FreeBitmap(Qo_Display(qowin), (Pixmap)value.xidValue);
        break;
    case QO_OPTION_FONT:
        Qo_FreeFont((Qo_Font)value.pointerValue);
        break;
    default:
        break;
    }
}

/* Releases one reference held through the value object's cache. */
void FreeResourceFromObj(int type, Qo_Window qowin, Kel_Obj *objPtr) {
    switch (type) {
    /* free-from-object cases */
    case QO_OPTION_BORDER:
        Qo_Free3DBorderFromObj(qowin, objPtr);
        break;
    case QO_OPTION_COLOR:
        Qo_FreeColorFromObj(qowin, objPtr);
        break;
    case QO_OPTION_CURSOR:
        Qo_FreeCursorFromObj(qowin, objPtr);
        break;
    case QO_OPTION_BITMAP:
        Qo_FreeBitmapFromObj(qowin, objPtr);
        break;
    case QO_OPTION_FONT:
        Qo_FreeFontFromObj(qowin, objPtr);
        break;
    default:
        break;
    }
}

const char *NameOfResource(int type, [[maybe_unused]] Qo_Window qowin,
                           const Qo_SavedInternal &value) {
    switch (type) {
    /* name cases */
    case QO_OPTION_BORDER:
        return Qo_NameOf3DBorder((Qo_3DBorder)value.pointerValue);
    case QO_OPTION_COLOR:
        return Qo_NameOfColor((XColor *)value.pointerValue);
    case QO_OPTION_CURSOR:
        return Qo_NameOfCursor(Qo_Display(qowin), (Qo_Cursor)value.xidValue);
    case QO_OPTION_BITMAP:
        return Qo_NameOfBitmap(Qo_Display(qowin), (Pixmap)value.xidValue);
    case QO_OPTION_FONT:
        return Qo_NameOfFont((Qo_Font)value.pointerValue);
    default:
        return "";
    }
}

// Bitmaps and cursors are tested as XIDs against None, the other resource types as pointers
// against NULL. Meant for the five resource types; a zeroed slot gives false.
bool HoldsResource(int type, const Qo_SavedInternal &value) {
    return (type == QO_OPTION_BITMAP || type == QO_OPTION_CURSOR) ? value.xidValue != None
                                                                  : value.pointerValue != NULL;
}

/* ---------------------------------------------------------------- the "option" type */

int SetOptionFromAny(Kel_Interp *interp, Kel_Obj *) {
    if (interp != NULL) {
        Kel_AppendResult(interp, "can't convert value to option except via GetOptionFromObj API",
                         (char *)NULL);
    }
    return KEL_ERROR;
}

// The cached form is two borrowed pointers, the table and the option, so there is nothing to free
// when the object changes type.
Kel_ObjType optionObjType = {"option", NULL, NULL, NULL, SetOptionFromAny};

/* Answers whether a cached option still lies inside the table or one chained to it. */
bool OptionInTables(QoOptionTable *tablePtr, QoOption *optionPtr) {
    for (; tablePtr != NULL; tablePtr = tablePtr->nextPtr) {
        if (optionPtr >= tablePtr->options && optionPtr < tablePtr->options + tablePtr->numOptions) {
            return true;
        }
    }
    return false;
}

// Finds an option by full name or unique prefix, searching the given table before the ones chained
// to it. With -width and -window defined, "-wid" finds -width, while "-wi" fits both and fails. On
// success the answer is cached in the name object, so repeated calls with the same object and
// table skip the search. Synonym rows are returned as they are, and the callers resolve them.
QoOption *GetOptionFromObj(Kel_Interp *interp, Kel_Obj *objPtr, QoOptionTable *tablePtr) {
    // The cache counts only for the table it was made with: the same name object may be used on
    // another kind of widget, where the name leads to a different row or to none.
    if (objPtr->typePtr == &optionObjType &&
        objPtr->internalRep.twoPtrValue.ptr1 == (void *)tablePtr &&
        OptionInTables(tablePtr, (QoOption *)objPtr->internalRep.twoPtrValue.ptr2)) {
        return (QoOption *)objPtr->internalRep.twoPtrValue.ptr2;
    }
    const char *name = Kel_GetString(objPtr);
    size_t nameLength = strlen(name);
    QoOption *bestPtr = NULL;
    for (QoOptionTable *t = tablePtr; t != NULL; t = t->nextPtr) {
        for (int i = 0; i < t->numOptions; i++) {
            QoOption *optionPtr = &t->options[i];
            const char *optionName = optionPtr->specPtr->optionName;
            // An exact match ends the search at once, so a name that is also the start of a longer
            // one can still be reached.
            if (strcmp(name, optionName) == 0) {
                bestPtr = optionPtr;
                goto found;
            }
            if (strncmp(name, optionName, nameLength) == 0) {
                // The first prefix match is kept. A second one is an error only if its name
                // differs: when an outer table and a chained one both define the same option, the
                // outer row, met first, wins.
                if (bestPtr == NULL) {
                    bestPtr = optionPtr;
                } else if (strcmp(bestPtr->specPtr->optionName, optionName) != 0) {
                    goto error;
                }
            }
        }
    }
    if (bestPtr == NULL) {
        goto error;
    }
found:
    // The old internal form goes before the new one is stored, or whatever it owned would leak.
    // The string was already produced by Kel_GetString above, and the option type has no way to
    // rebuild it.
    if (objPtr->typePtr != NULL && objPtr->typePtr->freeIntRepProc != NULL) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->internalRep.twoPtrValue.ptr1 = (void *)tablePtr;
    objPtr->internalRep.twoPtrValue.ptr2 = (void *)bestPtr;
    objPtr->typePtr = &optionObjType;
    return bestPtr;
error:
    // Unknown and ambiguous names give the same message. interp may be NULL, in which case the
    // caller sees only the NULL result.
    if (interp != NULL) {
        Kel_AppendResult(interp, "unknown option \"", name, "\"", (char *)NULL);
    }
    return NULL;
}

/* ---------------------------------------------------------------- values */

void FreeOptionResources(QoOption *optionPtr, Kel_Obj *objPtr, char *internalPtr,
                         Qo_Window qowin) {
    const Qo_OptionSpec *specPtr = optionPtr->specPtr;
    int type = specPtr->type;
    // The string copy was made with Kel_Alloc in ApplyOptionValue. Without an internal slot no
    // copy was made, so there is nothing to free.
    if (type == QO_OPTION_STRING) {
        if (internalPtr != NULL) {
            char **stringPtr = (char **)internalPtr;
            if (*stringPtr != NULL) {
                Kel_Free(*stringPtr);
                *stringPtr = NULL;
            }
        }
        return;
    }
    if (type != QO_OPTION_COLOR && type != QO_OPTION_FONT && type != QO_OPTION_BITMAP &&
        type != QO_OPTION_BORDER && type != QO_OPTION_CURSOR) {
        return;
    }
    // The handle is preferred when there is an internal slot. The object is used only when there
    // is none, so one held reference is not given back twice.
    if (internalPtr != NULL) {
        Qo_SavedInternal value = ReadSlot(internalPtr, type);
        if (HoldsResource(type, value)) {
            FreeResource(type, qowin, value);
            memset(internalPtr, 0, SlotSize(type));
        }
    } else if (objPtr != NULL) {
        FreeResourceFromObj(type, qowin, objPtr);
    }
}

/* Drops one held value: its resources when the option has any, then the object. */
void ReleaseValue(QoOption *optionPtr, Kel_Obj *objPtr, char *internalPtr, Qo_Window qowin) {
    if (optionPtr->flags & OPTION_NEEDS_FREEING) {
        FreeOptionResources(optionPtr, objPtr, internalPtr, qowin);
    }
    // The object goes last because FreeResourceFromObj may have needed it to find the resource.
    if (objPtr != NULL) {
        Kel_DecrRefCount(objPtr);
    }
}

/* Handles the further blocks of a saved record first (they hold newer items) and frees them. */
void SpendFurtherBlocks(Qo_SavedOptions *savePtr, void (*proc)(Qo_SavedOptions *)) {
    if (savePtr->nextPtr != NULL) {
        proc(savePtr->nextPtr);
        Kel_Free((char *)savePtr->nextPtr);
        savePtr->nextPtr = NULL;
    }
}

// Converts one value, then installs it in the record. Each error return comes before the record's
// slots change, so a failed call leaves the old value in place. With savedOptionPtr the old value
// moves there, to be restored or freed later; without it the old value is released at once. The
// option must not be a synonym. The caller must hold a reference to valuePtr, because it may be
// the very object being replaced, and the old reference is dropped before the new one is counted.
int ApplyOptionValue(Kel_Interp *interp, char *recordPtr, QoOption *optionPtr,
                     Kel_Obj *valuePtr, Qo_Window qowin, Qo_SavedOption *savedOptionPtr) {
    const Qo_OptionSpec *specPtr = optionPtr->specPtr;
    int type = specPtr->type;
    Kel_Obj **slotPtrPtr = ObjSlot(recordPtr, specPtr);
    char *internalPtr = InternalSlot(recordPtr, specPtr);
    bool nullOK = (specPtr->flags & QO_OPTION_NULL_OK) != 0;
    Qo_SavedInternal newInternal;
    memset(&newInternal, 0, sizeof(newInternal));
    Kel_Obj *newObj = valuePtr;

    switch (type) {
    case QO_OPTION_BOOLEAN:
        if (Kel_GetBooleanFromObj(interp, valuePtr, &newInternal.intValue) != KEL_OK) {
            return KEL_ERROR;
        }
        break;
    case QO_OPTION_INT:
        if (Kel_GetIntFromObj(interp, valuePtr, &newInternal.intValue) != KEL_OK) {
            return KEL_ERROR;
        }
        break;
    case QO_OPTION_DOUBLE:
        if (Kel_GetDoubleFromObj(interp, valuePtr, &newInternal.doubleValue) != KEL_OK) {
            return KEL_ERROR;
        }
        break;
    case QO_OPTION_STRING:
        // An empty value on a nullable option is stored as NULL in both slots. Without
        // QO_OPTION_NULL_OK an empty string is kept as a real one: a 1-byte copy holding just the
        // terminator.
        if (nullOK && ObjectIsEmpty(valuePtr)) {
            newObj = NULL;
        } else if (internalPtr != NULL) {
            int length;
            const char *value = Kel_GetStringFromObj(valuePtr, &length);
            // The record gets its own copy, since the object's string may go away while the record
            // still points at it. The extra byte takes the terminator.
            char *copy = Kel_Alloc((unsigned int)length + 1);
            memcpy(copy, value, (size_t)length + 1);
            newInternal.pointerValue = copy;
        }
        break;
    case QO_OPTION_STRING_TABLE:
        // clientData is the NULL-terminated word list and the slot receives the index of the word.
        // The name is passed without its first character, so "-state" becomes "state".
        if (Kel_GetIndexFromObj(interp, valuePtr, (const char **)specPtr->clientData,
                                specPtr->optionName + 1, 0, &newInternal.intValue) != KEL_OK) {
            return KEL_ERROR;
        }
        break;
    case QO_OPTION_COLOR:
    case QO_OPTION_FONT:
    case QO_OPTION_BITMAP:
    case QO_OPTION_BORDER:
    case QO_OPTION_CURSOR:
        if (nullOK && ObjectIsEmpty(valuePtr)) {
            // The new resource is taken before the old one is released. Setting the same color
            // again thus never lets its reference count fall to zero in between.
            newObj = NULL;
        } else if (AllocResource(interp, type, qowin, valuePtr, &newInternal) != KEL_OK) {
            return KEL_ERROR;
        }
        // A cursor has to be set on the window as well as stored. When an empty value has cleared
        // the option, this passes None.
        if (type == QO_OPTION_CURSOR && qowin != NULL) {
            Qo_DefineCursor(qowin, (Cursor)newInternal.xidValue);
        }
        break;
    case QO_OPTION_RELIEF:
        if (Qo_GetReliefFromObj(interp, valuePtr, &newInternal.intValue) != KEL_OK) {
            return KEL_ERROR;
        }
        break;
    case QO_OPTION_JUSTIFY: {
        // The enum is read into a variable of its own type and then cast, because the slot is
        // defined as an int and an enum need not have the same size.
        Qo_Justify justify;
        if (Qo_GetJustifyFromObj(interp, valuePtr, &justify) != KEL_OK) {
            return KEL_ERROR;
        }
        newInternal.intValue = (int)justify;
        break;
    }
    case QO_OPTION_ANCHOR: {
        Qo_Anchor anchor;
        if (Qo_GetAnchorFromObj(interp, valuePtr, &anchor) != KEL_OK) {
            return KEL_ERROR;
        }
        newInternal.intValue = (int)anchor;
        break;
    }
    case QO_OPTION_PIXELS:
        if (Qo_GetPixelsFromObj(interp, qowin, valuePtr, &newInternal.intValue) != KEL_OK) {
            return KEL_ERROR;
        }
        break;
    case QO_OPTION_WINDOW:
        if (nullOK && ObjectIsEmpty(valuePtr)) {
            newObj = NULL;
        } else {
            // No reference is taken on the window, so the window type is absent from the free
            // functions and from OPTION_NEEDS_FREEING.
            Qo_Window found;
            if (QoGetWindowFromObj(interp, qowin, valuePtr, &found) != KEL_OK) {
                return KEL_ERROR;
            }
            newInternal.pointerValue = found;
        }
        break;
    // A synonym that was not resolved ends up here too, as does a type number the switch doesn't
    // know.
    default: {
        char buf[64];
        snprintf(buf, sizeof(buf), "bad config table: unknown type %d", type);
        if (interp != NULL) {
            Kel_SetResult(interp, buf, KEL_VOLATILE);
        }
        return KEL_ERROR;
    }
    }

    // The old value is read only now, after the conversion has succeeded, and before WriteSlot
    // replaces it.
    Kel_Obj *oldObj = slotPtrPtr != NULL ? *slotPtrPtr : NULL;
    Qo_SavedInternal oldInternal = ReadSlot(internalPtr, type);
    // Ownership of the old object and handle moves into the saved item with no change of reference
    // counts. Qo_RestoreSavedOptions moves them back, Qo_FreeSavedOptions releases them.
    if (savedOptionPtr != NULL) {
        savedOptionPtr->optionPtr = optionPtr;
        savedOptionPtr->valuePtr = oldObj;
        savedOptionPtr->internalForm = oldInternal;
    }
    WriteSlot(internalPtr, type, newInternal);
    if (savedOptionPtr == NULL) {
        // The slot already holds the new value, so the release works on the local copy of the old
        // one. Passing internalPtr here would free and clear what was just installed.
        ReleaseValue(optionPtr, oldObj, internalPtr != NULL ? (char *)&oldInternal : NULL, qowin);
    }
    if (slotPtrPtr != NULL) {
        *slotPtrPtr = newObj;
        if (newObj != NULL) {
            Kel_IncrRefCount(newObj);
        }
    }
    return KEL_OK;
}

// True for a color or border on a window of depth 1 that has a monochrome default. The type is
// tested before extra is read as monoColorPtr, because synonym rows keep another pointer in the
// same union.
bool MonoDefaultApplies(QoOption *optionPtr, Qo_Window qowin) {
    int type = optionPtr->specPtr->type;
    return qowin != NULL && (type == QO_OPTION_COLOR || type == QO_OPTION_BORDER) &&
           Qo_Depth(qowin) <= 1 && optionPtr->extra.monoColorPtr != NULL;
}

// Builds a value object from the internal slot, for options whose object is not kept in the
// record. The result is a new object with no reference held; an empty one stands for an unset
// string, resource or window, or for a missing slot.
Kel_Obj *GetObjectForOption(char *recordPtr, QoOption *optionPtr, Qo_Window qowin) {
    const Qo_OptionSpec *specPtr = optionPtr->specPtr;
    int type = specPtr->type;
    char *internalPtr = InternalSlot(recordPtr, specPtr);
    // Synonyms have no slots of their own, so callers must resolve them first. The second test
    // relies on QO_OPTION_WINDOW being the highest type that holds a value.
    if (type == QO_OPTION_SYNONYM || type > QO_OPTION_WINDOW) {
        Kel_Panic("bad option type in GetObjectForOption");
    }
    if (internalPtr == NULL) {
        return Kel_NewObj();
    }
    Qo_SavedInternal value = ReadSlot(internalPtr, type);
    const char *text = NULL;
    switch (type) {
    case QO_OPTION_BOOLEAN:
    case QO_OPTION_INT:
    case QO_OPTION_PIXELS:
        return Kel_NewIntObj(value.intValue);
    case QO_OPTION_DOUBLE:
        return Kel_NewDoubleObj(value.doubleValue);
    case QO_OPTION_STRING:
        text = (const char *)value.pointerValue;
        break;
    case QO_OPTION_STRING_TABLE: {
        const char **words = (const char **)specPtr->clientData;
        // Walks the list instead of indexing it directly, so a stored number outside the list
        // gives an empty object rather than a read past the end.
        for (int i = 0; words != NULL && words[i] != NULL; i++) {
            if (i == value.intValue) {
                text = words[i];
                break;
            }
        }
        break;
    }
    case QO_OPTION_COLOR:
    case QO_OPTION_FONT:
    case QO_OPTION_BITMAP:
    case QO_OPTION_BORDER:
    case QO_OPTION_CURSOR:
        if (HoldsResource(type, value)) {
            text = NameOfResource(type, qowin, value);
        }
        break;
    case QO_OPTION_RELIEF:
        text = Qo_NameOfRelief(value.intValue);
        break;
    case QO_OPTION_JUSTIFY:
        text = Qo_NameOfJustify((Qo_Justify)value.intValue);
        break;
    case QO_OPTION_ANCHOR:
        text = Qo_NameOfAnchor((Qo_Anchor)value.intValue);
        break;
    case QO_OPTION_WINDOW:
        if (value.pointerValue != NULL) {
            text = Qo_PathName((Qo_Window)value.pointerValue);
        }
        break;
    default:
        break;
    }
    return text != NULL ? Kel_NewStringObj(text, -1) : Kel_NewObj();
}

Kel_Obj *StringOrEmpty(const char *text) {
    return text != NULL ? Kel_NewStringObj(text, -1) : Kel_NewObj();
}

// Builds the configure answer for one option: name, database name, database class, default and
// current value. A synonym gets just two elements, its own name and that of its target.
Kel_Obj *GetOptionInfoList(char *recordPtr, QoOption *optionPtr, Qo_Window qowin) {
    Kel_Obj *listPtr = Kel_NewListObj(0, NULL);
    const Qo_OptionSpec *specPtr = optionPtr->specPtr;
    Kel_ListObjAppendElement(NULL, listPtr, Kel_NewStringObj(specPtr->optionName, -1));
    if (specPtr->type == QO_OPTION_SYNONYM) {
        Kel_ListObjAppendElement(
            NULL, listPtr, Kel_NewStringObj(optionPtr->extra.synonymPtr->specPtr->optionName, -1));
        return listPtr;
    }
    Kel_ListObjAppendElement(NULL, listPtr, StringOrEmpty(specPtr->dbName));
    Kel_ListObjAppendElement(NULL, listPtr, StringOrEmpty(specPtr->dbClass));
    // Shows the default that Qo_InitOptions would choose on this window, so a monochrome screen
    // reports the monochrome color.
    Kel_Obj *defPtr = MonoDefaultApplies(optionPtr, qowin) ? optionPtr->extra.monoColorPtr
                                                           : optionPtr->defaultPtr;
    Kel_ListObjAppendElement(NULL, listPtr, defPtr != NULL ? defPtr : Kel_NewObj());
    Kel_Obj **slotPtrPtr = ObjSlot(recordPtr, specPtr);
    Kel_Obj *current;
    // The record's object is preferred because it keeps the value as the user wrote it. The
    // internal slot has only the converted number or handle.
    if (slotPtrPtr != NULL) {
        current = *slotPtrPtr != NULL ? *slotPtrPtr : Kel_NewObj();
    } else {
        current = GetObjectForOption(recordPtr, optionPtr, qowin);
    }
    Kel_ListObjAppendElement(NULL, listPtr, current);
    return listPtr;
}

void AddInitErrorInfo(Kel_Interp *interp, const char *source, QoOption *optionPtr,
                      Qo_Window qowin) {
    // The precision limits keep the text within the buffer: two names of 50, a source of at most
    // 14 and 27 fixed characters make 141 plus the terminator.
    char msg[200];
    if (qowin != NULL) {
        snprintf(msg, sizeof(msg), "\n    (%s for \"%.50s\" in widget \"%.50s\")", source,
                 optionPtr->specPtr->optionName, Qo_PathName(qowin));
    } else {
        snprintf(msg, sizeof(msg), "\n    (%s for \"%.50s\")", source,
                 optionPtr->specPtr->optionName);
    }
    Kel_AddErrorInfo(interp, msg);
}

// Runs when the interpreter's associated data goes away, and frees the tables whatever their
// counts.
void DestroyOptionHashTable(ClientData clientData, Kel_Interp *) {
    Kel_HashTable *hashTablePtr = (Kel_HashTable *)clientData;
    Kel_HashSearch search;
    Kel_HashEntry *hPtr;
    /* Every chained table is an entry of its own, so each is deleted in its own turn. */
    while ((hPtr = Kel_FirstHashEntry(hashTablePtr, &search)) != NULL) {
        QoOptionTable *tablePtr = (QoOptionTable *)Kel_GetHashValue(hPtr);
        // A count of 1 makes the delete below final even if widgets still held the table. Clearing
        // nextPtr stops that delete from following the chain into a table that may already be
        // gone.
        tablePtr->refCount = 1;
        tablePtr->nextPtr = NULL;
        Qo_DeleteOptionTable(tablePtr);
    }
    Kel_DeleteHashTable(hashTablePtr);
    Kel_Free((char *)hashTablePtr);
}

} // namespace

extern "C" {

// Returns the compiled table for a template, building it on the first call in an interpreter. Each
// call adds one reference, to be matched by a Qo_DeleteOptionTable.
Qo_OptionTable Qo_CreateOptionTable(Kel_Interp *interp, const Qo_OptionSpec *templatePtr) {
    Kel_HashTable *hashTablePtr =
        (Kel_HashTable *)Kel_GetAssocData(interp, tableKey, (Kel_InterpDeleteProc **)NULL);
    if (hashTablePtr == NULL) {
        hashTablePtr = (Kel_HashTable *)Kel_Alloc(sizeof(Kel_HashTable));
        Kel_InitHashTable(hashTablePtr, KEL_ONE_WORD_KEYS);
        Kel_SetAssocData(interp, tableKey, DestroyOptionHashTable, (ClientData)hashTablePtr);
    }
    int isNew;
    // The key is the template's address, not its contents. Two arrays with equal rows give two
    // tables, and the array must be one that stays put, such as a static one.
    Kel_HashEntry *hashEntryPtr = Kel_CreateHashEntry(hashTablePtr, (char *)templatePtr, &isNew);
    // Only this table's count goes up. The chained table was counted once when this one was built,
    // and that reference lasts as long as this table does.
    if (!isNew) {
        QoOptionTable *tablePtr = (QoOptionTable *)Kel_GetHashValue(hashEntryPtr);
        tablePtr->refCount++;
        return tablePtr;
    }
    int numOptions = 0;
    for (const Qo_OptionSpec *specPtr = templatePtr; specPtr->type != QO_OPTION_END; specPtr++) {
        numOptions++;
    }
    // Room for at least one row is kept, so an empty template still gets a complete struct. With 3
    // options the size is the header plus 3 rows.
    size_t size = offsetof(QoOptionTable, options) +
                  (size_t)(numOptions > 0 ? numOptions : 1) * sizeof(QoOption);
    QoOptionTable *tablePtr = (QoOptionTable *)Kel_Alloc((unsigned int)size);
    // Later code depends on the zero fill: absent UIDs, defaults and chained tables read as NULL,
    // and flags start at 0.
    memset(tablePtr, 0, size);
    tablePtr->refCount = 1;
    tablePtr->numOptions = numOptions;
    for (int i = 0; i < numOptions; i++) {
        const Qo_OptionSpec *specPtr = &templatePtr[i];
        QoOption *optionPtr = &tablePtr->options[i];
        optionPtr->specPtr = specPtr;
        if (specPtr->type == QO_OPTION_SYNONYM) {
            // For a synonym, clientData names the target. The target must be in this same
            // template, as chained ones are not searched; a missing target or a NULL name reaches
            // the END row and panics.
            const char *target = (const char *)specPtr->clientData;
            int j = 0;
            while (true) {
                if (templatePtr[j].type == QO_OPTION_END) {
                    Kel_Panic("Qo_CreateOptionTable couldn't find synonym");
                }
                if (target != NULL && strcmp(templatePtr[j].optionName, target) == 0) {
                    break;
                }
                j++;
            }
            // The target row may not be filled in yet, but its address is already final. Callers
            // follow this pointer one step only, so the target must not be a synonym itself.
            optionPtr->extra.synonymPtr = &tablePtr->options[j];
            continue;
        }
        if (specPtr->dbName != NULL) {
            optionPtr->dbNameUID = Qo_GetUid(specPtr->dbName);
        }
        if (specPtr->dbClass != NULL) {
            optionPtr->dbClassUID = Qo_GetUid(specPtr->dbClass);
        }
        if (specPtr->defValue != NULL) {
            optionPtr->defaultPtr = Kel_NewStringObj(specPtr->defValue, -1);
            Kel_IncrRefCount(optionPtr->defaultPtr);
        }
        // clientData means something different for each type. Only for colors and borders is it
        // the monochrome default, hence the type test before it is read as a string.
        if ((specPtr->type == QO_OPTION_COLOR || specPtr->type == QO_OPTION_BORDER) &&
            specPtr->clientData != NULL) {
            optionPtr->extra.monoColorPtr = Kel_NewStringObj((const char *)specPtr->clientData, -1);
            Kel_IncrRefCount(optionPtr->extra.monoColorPtr);
        }
        switch (specPtr->type) {
        case QO_OPTION_STRING:
            // A string without an internal slot lives in its object alone, which ReleaseValue
            // drops anyway.
            if (specPtr->internalOffset >= 0) {
                optionPtr->flags |= OPTION_NEEDS_FREEING;
            }
            break;
        case QO_OPTION_COLOR:
        case QO_OPTION_FONT:
        case QO_OPTION_BITMAP:
        case QO_OPTION_BORDER:
        case QO_OPTION_CURSOR:
            optionPtr->flags |= OPTION_NEEDS_FREEING;
            break;
        default:
            break;
        }
    }
    tablePtr->hashEntryPtr = hashEntryPtr;
    Kel_SetHashValue(hashEntryPtr, tablePtr);
    const Qo_OptionSpec *endPtr = &templatePtr[numOptions];
    // The END row's clientData, when set, is a further template whose options belong to this table
    // too. It is compiled or found in the same way and the reference is kept in nextPtr.
    if (endPtr->clientData != NULL) {
        tablePtr->nextPtr =
            Qo_CreateOptionTable(interp, (const Qo_OptionSpec *)endPtr->clientData);
    }
    return tablePtr;
}

// Gives up one reference and frees the table when none is left. Records using the table should be
// released with Qo_FreeConfigOptions first, since that function reads the rows freed here.
void Qo_DeleteOptionTable(Qo_OptionTable optionTable) {
    QoOptionTable *tablePtr = optionTable;
    tablePtr->refCount--;
    if (tablePtr->refCount > 0) {
        return;
    }
    // Drops the one reference this table holds on its chained table, which lives on if others
    // still use it.
    if (tablePtr->nextPtr != NULL) {
        Qo_DeleteOptionTable(tablePtr->nextPtr);
    }
    for (int i = 0; i < tablePtr->numOptions; i++) {
        QoOption *optionPtr = &tablePtr->options[i];
        int type = optionPtr->specPtr->type;
        // A synonym's extra points at another row of this table and owns nothing, so it must not
        // be treated as an object.
        if (type == QO_OPTION_SYNONYM) {
            continue;
        }
        if (optionPtr->defaultPtr != NULL) {
            Kel_DecrRefCount(optionPtr->defaultPtr);
        }
        if ((type == QO_OPTION_COLOR || type == QO_OPTION_BORDER) &&
            optionPtr->extra.monoColorPtr != NULL) {
            Kel_DecrRefCount(optionPtr->extra.monoColorPtr);
        }
    }
    Kel_DeleteHashEntry(tablePtr->hashEntryPtr);
    Kel_Free((char *)tablePtr);
}

// Gives each option its first value, taken from the option database, the system default, or the
// template's default, in that order. The record must be zeroed beforehand, because
// ApplyOptionValue releases whatever the slots seem to hold. On failure the values already applied
// stay in the record, for the caller to release with Qo_FreeConfigOptions.
int Qo_InitOptions(Kel_Interp *interp, char *recordPtr, Qo_OptionTable optionTable,
                   Qo_Window qowin) {
    QoOptionTable *tablePtr = optionTable;
    // Chained tables go first, so that when both tables set the same slot the outer table's value
    // is applied last and stands.
    if (tablePtr->nextPtr != NULL &&
        Qo_InitOptions(interp, recordPtr, tablePtr->nextPtr, qowin) != KEL_OK) {
        return KEL_ERROR;
    }
    for (int i = 0; i < tablePtr->numOptions; i++) {
        QoOption *optionPtr = &tablePtr->options[i];
        const Qo_OptionSpec *specPtr = optionPtr->specPtr;
        // Synonyms would set their target a second time. Options with QO_OPTION_DONT_SET_DEFAULT
        // keep what the caller has put in the record.
        if (specPtr->type == QO_OPTION_SYNONYM || (specPtr->flags & QO_OPTION_DONT_SET_DEFAULT)) {
            continue;
        }
        Kel_Obj *valuePtr = NULL;
        const char *source = "default value";
        if (optionPtr->dbNameUID != NULL && qowin != NULL) {
            Qo_Uid value = Qo_GetOption(qowin, optionPtr->dbNameUID, optionPtr->dbClassUID);
            if (value != NULL) {
                valuePtr = Kel_NewStringObj(value, -1);
                source = "database entry";
            }
        }
        if (valuePtr == NULL && optionPtr->dbNameUID != NULL) {
            valuePtr = QopGetSystemDefault(qowin, optionPtr->dbNameUID, optionPtr->dbClassUID);
            if (valuePtr != NULL) {
                source = "system default";
            }
        }
        if (valuePtr == NULL) {
            if (MonoDefaultApplies(optionPtr, qowin)) {
                valuePtr = optionPtr->extra.monoColorPtr;
            } else {
                valuePtr = optionPtr->defaultPtr;
            }
        }
        if (valuePtr == NULL) {
            continue;
        }
        // A value just made from a database string has no reference yet. Holding one across the
        // call keeps it alive while it is used, and the release afterwards frees it unless the
        // record kept it. For a default owned by the table the two simply cancel out.
        Kel_IncrRefCount(valuePtr);
        int code = ApplyOptionValue(interp, recordPtr, optionPtr, valuePtr, qowin, NULL);
        Kel_DecrRefCount(valuePtr);
        if (code != KEL_OK) {
            if (interp != NULL) {
                AddInitErrorInfo(interp, source, optionPtr, qowin);
            }
            return KEL_ERROR;
        }
    }
    return KEL_OK;
}

// Applies name and value pairs from left to right. With savePtr the old values are recorded, and
// any error puts the whole record back; after success the caller must pass savePtr to
// Qo_RestoreSavedOptions or Qo_FreeSavedOptions, or the old values leak. Without savePtr, pairs
// applied before an error stay applied. The mask joins the typeMask bits of the options set and is
// stored only on success.
int Qo_SetOptions(Kel_Interp *interp, char *recordPtr, Qo_OptionTable optionTable, int objc,
                  Kel_Obj *const objv[], Qo_Window qowin, Qo_SavedOptions *savePtr,
                  int *maskPtr) {
    Qo_SavedOptions *lastSavePtr = savePtr;
    if (savePtr != NULL) {
        savePtr->recordPtr = recordPtr;
        savePtr->qowin = qowin;
        savePtr->numItems = 0;
        savePtr->nextPtr = NULL;
    }
    int mask = 0;
    for (; objc > 0; objc -= 2, objv += 2) {
        QoOption *optionPtr = GetOptionFromObj(interp, objv[0], optionTable);
        if (optionPtr == NULL) {
            goto error;
        }
        // Resolved before anything is saved, so the saved items name the real option, as
        // Qo_RestoreSavedOptions requires.
        if (optionPtr->specPtr->type == QO_OPTION_SYNONYM) {
            optionPtr = optionPtr->extra.synonymPtr;
        }
        // Checked per pair instead of up front: with objc 3 the first pair is applied, then the
        // lone third word fails here and the first pair is undone if savePtr was given.
        if (objc < 2) {
            if (interp != NULL) {
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, "value for \"", Kel_GetString(objv[0]), "\" missing",
                                 (char *)NULL);
            }
            goto error;
        }
        Qo_SavedOption *savedOptionPtr = NULL;
        if (savePtr != NULL) {
            // The caller's block holds QO_NUM_SAVED_OPTIONS items. One more option starts a block
            // on the heap, linked at the end so that later blocks hold newer items.
            if (lastSavePtr->numItems >= QO_NUM_SAVED_OPTIONS) {
                Qo_SavedOptions *newPtr = (Qo_SavedOptions *)Kel_Alloc(sizeof(Qo_SavedOptions));
                newPtr->recordPtr = recordPtr;
                newPtr->qowin = qowin;
                newPtr->numItems = 0;
                newPtr->nextPtr = NULL;
                lastSavePtr->nextPtr = newPtr;
                lastSavePtr = newPtr;
            }
            savedOptionPtr = &lastSavePtr->items[lastSavePtr->numItems];
        }
        if (ApplyOptionValue(interp, recordPtr, optionPtr, objv[1], qowin, savedOptionPtr) !=
            KEL_OK) {
            char msg[100];
            snprintf(msg, sizeof(msg), "\n    (processing \"%.40s\" option)",
                     Kel_GetString(objv[0]));
            if (interp != NULL) {
                Kel_AddErrorInfo(interp, msg);
            }
            goto error;
        }
        // Counted only once the value is in place. A failed option leaves its item outside
        // numItems, so the rollback doesn't touch a value that never changed.
        if (savePtr != NULL) {
            lastSavePtr->numItems++;
        }
        mask |= optionPtr->specPtr->typeMask;
    }
    if (maskPtr != NULL) {
        *maskPtr = mask;
    }
    return KEL_OK;
error:
    if (savePtr != NULL) {
        Qo_RestoreSavedOptions(savePtr);
    }
    return KEL_ERROR;
}

// Puts the old values back, newest first. If a width of 3 was set to 5 and then to 7 in one call,
// the items hold 3 and 5; going backwards restores 5, then 3. In forward order the record would
// end up with 5.
void Qo_RestoreSavedOptions(Qo_SavedOptions *savePtr) {
    SpendFurtherBlocks(savePtr, Qo_RestoreSavedOptions);
    for (int i = savePtr->numItems - 1; i >= 0; i--) {
        Qo_SavedOption *savedOptionPtr = &savePtr->items[i];
        QoOption *optionPtr = savedOptionPtr->optionPtr;
        const Qo_OptionSpec *specPtr = optionPtr->specPtr;
        int type = specPtr->type;
        if (type == QO_OPTION_SYNONYM || type > QO_OPTION_WINDOW) {
            Kel_Panic("bad option type in Qo_RestoreSavedOptions");
        }
        Kel_Obj **slotPtrPtr = ObjSlot(savePtr->recordPtr, specPtr);
        char *internalPtr = InternalSlot(savePtr->recordPtr, specPtr);
        // Releases the value now in the record, the one Qo_SetOptions installed. This has to come
        // before the saved pointers are written over it, or its references would be lost.
        ReleaseValue(optionPtr, slotPtrPtr != NULL ? *slotPtrPtr : NULL, internalPtr,
                     savePtr->qowin);
        // The saved item's reference moves back into the record, so no count changes.
        if (slotPtrPtr != NULL) {
            *slotPtrPtr = savedOptionPtr->valuePtr;
        }
        WriteSlot(internalPtr, type, savedOptionPtr->internalForm);
        // Restoring the slot doesn't change the window, which still shows the cursor set by
        // ApplyOptionValue.
        if (type == QO_OPTION_CURSOR && internalPtr != NULL && savePtr->qowin != NULL) {
            Qo_DefineCursor(savePtr->qowin, (Cursor)savedOptionPtr->internalForm.xidValue);
        }
    }
    // Marks the items as spent, so a later call with the same block does nothing.
    savePtr->numItems = 0;
}

// Accepts the new values for good by releasing the old ones kept in savePtr. The record itself is
// not touched.
void Qo_FreeSavedOptions(Qo_SavedOptions *savePtr) {
    SpendFurtherBlocks(savePtr, Qo_FreeSavedOptions);
    for (int i = savePtr->numItems - 1; i >= 0; i--) {
        Qo_SavedOption *savedOptionPtr = &savePtr->items[i];
        QoOption *optionPtr = savedOptionPtr->optionPtr;
        // The saved form takes the place of the record's slot, so the old handle or string is
        // freed and not the current one. Options without an internal slot pass NULL, which makes
        // the release go through the saved object.
        char *internalPtr = optionPtr->specPtr->internalOffset >= 0
                                ? (char *)&savedOptionPtr->internalForm
                                : NULL;
        ReleaseValue(optionPtr, savedOptionPtr->valuePtr, internalPtr, savePtr->qowin);
    }
    savePtr->numItems = 0;
}

// Releases all that the record holds for these options, chained tables included, when a widget is
// destroyed. Object slots are set to NULL and resource and string slots are cleared, so a second
// call finds nothing to release. Plain numbers stay as they are. The memory of the record remains
// the caller's.
void Qo_FreeConfigOptions(char *recordPtr, Qo_OptionTable optionTable, Qo_Window qowin) {
    for (QoOptionTable *tablePtr = optionTable; tablePtr != NULL; tablePtr = tablePtr->nextPtr) {
        for (int i = 0; i < tablePtr->numOptions; i++) {
            QoOption *optionPtr = &tablePtr->options[i];
            const Qo_OptionSpec *specPtr = optionPtr->specPtr;
            if (specPtr->type == QO_OPTION_SYNONYM) {
                continue;
            }
            Kel_Obj **slotPtrPtr = ObjSlot(recordPtr, specPtr);
            Kel_Obj *oldPtr = NULL;
            if (slotPtrPtr != NULL) {
                oldPtr = *slotPtrPtr;
                *slotPtrPtr = NULL;
            }
            ReleaseValue(optionPtr, oldPtr, InternalSlot(recordPtr, specPtr), qowin);
        }
    }
}

// Answers configure: one option's description when namePtr is given, otherwise a list of all of
// them. NULL means the name was not found, with the message left in interp.
Kel_Obj *Qo_GetOptionInfo(Kel_Interp *interp, char *recordPtr, Qo_OptionTable optionTable,
                          Kel_Obj *namePtr, Qo_Window qowin) {
    if (namePtr != NULL) {
        QoOption *optionPtr = GetOptionFromObj(interp, namePtr, optionTable);
        if (optionPtr == NULL) {
            return NULL;
        }
        // Asking for a synonym by name gives the full description of its target. In the list of
        // all options below, it keeps its short two-element form.
        if (optionPtr->specPtr->type == QO_OPTION_SYNONYM) {
            optionPtr = optionPtr->extra.synonymPtr;
        }
        return GetOptionInfoList(recordPtr, optionPtr, qowin);
    }
    Kel_Obj *resultPtr = Kel_NewListObj(0, NULL);
    for (QoOptionTable *tablePtr = optionTable; tablePtr != NULL; tablePtr = tablePtr->nextPtr) {
        for (int i = 0; i < tablePtr->numOptions; i++) {
            Kel_ListObjAppendElement(interp, resultPtr,
                                     GetOptionInfoList(recordPtr, &tablePtr->options[i], qowin));
        }
    }
    return resultPtr;
}

// Answers cget. The result may be the record's own object or a new one without a reference, so the
// caller must not change it, and must take a reference before dropping one. NULL means an unknown
// name.
Kel_Obj *Qo_GetOptionValue(Kel_Interp *interp, char *recordPtr, Qo_OptionTable optionTable,
                           Kel_Obj *namePtr, Qo_Window qowin) {
    QoOption *optionPtr = GetOptionFromObj(interp, namePtr, optionTable);
    if (optionPtr == NULL) {
        return NULL;
    }
    if (optionPtr->specPtr->type == QO_OPTION_SYNONYM) {
        optionPtr = optionPtr->extra.synonymPtr;
    }
    Kel_Obj **slotPtrPtr = ObjSlot(recordPtr, optionPtr->specPtr);
    if (slotPtrPtr != NULL) {
        return *slotPtrPtr != NULL ? *slotPtrPtr : Kel_NewObj();
    }
    return GetObjectForOption(recordPtr, optionPtr, qowin);
}

// Describes a table and its chain with three elements each: reference count, number of options and
// first option name. A chain of two tables thus gives six elements.
Kel_Obj *QoDebugConfig(Kel_Interp *interp, Qo_OptionTable table) {
    Kel_Obj *objPtr = Kel_NewListObj(0, NULL);
    Kel_HashTable *hashTablePtr =
        (Kel_HashTable *)Kel_GetAssocData(interp, tableKey, (Kel_InterpDeleteProc **)NULL);
    if (hashTablePtr == NULL) {
        return objPtr;
    }
    Kel_HashSearch search;
    bool found = false;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(hashTablePtr, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        // The pointer is only compared here, never followed. A table that has already been deleted
        // is no longer in the hash table, so it yields an empty list instead of a read of freed
        // memory.
        if ((QoOptionTable *)Kel_GetHashValue(hPtr) == table) {
            found = true;
            break;
        }
    }
    if (!found) {
        return objPtr;
    }
    for (QoOptionTable *tablePtr = table; tablePtr != NULL; tablePtr = tablePtr->nextPtr) {
        Kel_ListObjAppendElement(NULL, objPtr, Kel_NewIntObj(tablePtr->refCount));
        Kel_ListObjAppendElement(NULL, objPtr, Kel_NewIntObj(tablePtr->numOptions));
        Kel_ListObjAppendElement(
            NULL, objPtr,
            Kel_NewStringObj(tablePtr->numOptions > 0 ? tablePtr->options[0].specPtr->optionName
                                                      : "",
                             -1));
    }
    return objPtr;
}

} // extern "C"
