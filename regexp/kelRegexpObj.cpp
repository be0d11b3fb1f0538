/* The "regexp" object type, which caches a compiled pattern in the pattern's object, and the
 * matching of objects' Unicode forms. */
#include "kelRegexpInt.h"

namespace {

/* Text up to this many bytes is matched without a 16-bit form kept in its value. */
const int SMALL_TEXT = 200;

void FreeRegexpInternalRep(Kel_Obj *objPtr) {
    KelReleaseRegexp((CompiledRegexp *)objPtr->internalRep.otherValuePtr);
    objPtr->internalRep.otherValuePtr = nullptr;
}

void DupRegexpInternalRep(Kel_Obj *srcPtr, Kel_Obj *copyPtr) {
    CompiledRegexp *regexpPtr = (CompiledRegexp *)srcPtr->internalRep.otherValuePtr;
    regexpPtr->refCount++;
    copyPtr->internalRep.otherValuePtr = regexpPtr;
    copyPtr->typePtr = &kelRegexpType;
}

int SetRegexpFromAny(Kel_Interp *interp, Kel_Obj *objPtr) {
    if (Kel_GetRegExpFromObj(interp, objPtr, REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES) ==
        nullptr) {
        return KEL_ERROR;
    }
    return KEL_OK;
}

} // namespace

extern "C" {

/* Never entered into the type registry: objects take it through Kel_GetRegExpFromObj only. */
Kel_ObjType kelRegexpType = {"regexp", FreeRegexpInternalRep, DupRegexpInternalRep, nullptr,
                             SetRegexpFromAny};

Kel_RegExp Kel_GetRegExpFromObj(Kel_Interp *interp, Kel_Obj *objPtr, int flags) {
    if (objPtr->typePtr == &kelRegexpType) {
        CompiledRegexp *regexpPtr = (CompiledRegexp *)objPtr->internalRep.otherValuePtr;
        if (regexpPtr->flags == flags) {
            return (Kel_RegExp)regexpPtr;
        }
    }
    int length;
    const char *pattern = Kel_GetStringFromObj(objPtr, &length);
    CompiledRegexp *regexpPtr = KelCompileRegexp(interp, pattern, length, flags);
    if (regexpPtr == nullptr) {
        return nullptr;
    }
    /* the object's own reference, taken before its old form (perhaps this very record) goes */
    regexpPtr->refCount++;
    if (objPtr->typePtr != nullptr && objPtr->typePtr->freeIntRepProc != nullptr) {
        objPtr->typePtr->freeIntRepProc(objPtr);
    }
    objPtr->internalRep.otherValuePtr = regexpPtr;
    objPtr->typePtr = &kelRegexpType;
    return (Kel_RegExp)regexpPtr;
}

int KelRegExpSubjectLength(Kel_Obj *objPtr, int *oneBytePtr) {
    if (objPtr->typePtr == nullptr && objPtr->bytes != nullptr && objPtr->length <= SMALL_TEXT) {
        int length = Kel_NumUtfChars(objPtr->bytes, objPtr->length);
        if (length == objPtr->length) {
            *oneBytePtr = 1;
            return length;
        }
    }
    int length = Kel_GetCharLength(objPtr);
    *oneBytePtr = length <= SMALL_TEXT && KelIsOneByteText(objPtr);
    return length;
}

int Kel_RegExpExecObj(Kel_Interp *interp, Kel_RegExp regexp, Kel_Obj *objPtr, int offset,
                      int nmatches, int flags) {
    CompiledRegexp *regexpPtr = (CompiledRegexp *)regexp;
    regexpPtr->lastText = nullptr;
    regexpPtr->lastObject = objPtr;
    int oneByte;
    int length = KelRegExpSubjectLength(objPtr, &oneByte);
    if (offset > length) {
        offset = length;
    }
    if (offset < 0) {
        offset = 0;
    }
    if (!oneByte) {
        Kel_UniChar *unicode = Kel_GetUnicode(objPtr);
        return KelRegExpExecUniChar(interp, regexpPtr, unicode + offset, length - offset,
                                    nmatches, flags);
    }
    /* Short text of one byte a character is widened for the run only: the value keeps no
     * 16-bit copy of it. */
    int count = length - offset;
    Kel_UniChar text[SMALL_TEXT + 1];
    const unsigned char *bytes = (const unsigned char *)objPtr->bytes + offset;
    for (int i = 0; i < count; i++) {
        text[i] = bytes[i];
    }
    text[count] = 0;
    return KelRegExpExecUniChar(interp, regexpPtr, text, count, nmatches, flags);
}

int Kel_RegExpMatchObj(Kel_Interp *interp, Kel_Obj *stringObj, Kel_Obj *patternObj) {
    Kel_RegExp regexp = Kel_GetRegExpFromObj(
        interp, patternObj, REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES | REG_NOSUBEXPR);
    if (regexp == nullptr) {
        return -1;
    }
    return Kel_RegExpExecObj(interp, regexp, stringObj, 0, 0, 0);
}

} /* extern "C" */
