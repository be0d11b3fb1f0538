/* The record behind a Kel_RegExp handle, shared by the regular-expression interface files:
 * the engine handle, the last match and the reference count. */
#ifndef KEL_REGEXP_INT_H
#define KEL_REGEXP_INT_H

#include "kelInt.h"
#include "reEngine.h"

typedef struct CompiledRegexp {
    int flags;               /* the compile flags */
    ReRegex engineHandle;    /* the engine's handle */
    const char *lastText;    /* text of the last Kel_RegExpExec, null after an object match */
    Kel_Obj *lastObject;     /* object of the last Kel_RegExpExecObj, null after a string match */
    ReMatch *ranges;         /* subexprCount + 1 ranges of the last match */
    ReMatchDetails details;  /* extension range of the last match */
    int refCount;            /* the cache and every object whose internal form points here */
} CompiledRegexp;

/* Compiles a pattern of the given byte length through the thread's cache; the handle belongs
 * to the cache (no reference is added). Null, with the error in interp when given, on failure. */
CompiledRegexp *KelCompileRegexp(Kel_Interp *interp, const char *string, int length, int flags);

/* Drops one reference, freeing the record at zero. */
void KelReleaseRegexp(CompiledRegexp *regexpPtr);

/* Matches numChars characters; nmatches -1 asks for every range. 1, 0 or -1 with the error. */
int KelRegExpExecUniChar(Kel_Interp *interp, CompiledRegexp *regexpPtr, const Kel_UniChar *text,
                         int numChars, int nmatches, int flags);

#endif /* KEL_REGEXP_INT_H */
