/* The interpreter's side of regular expressions for strings: the per-thread cache of compiled
 * patterns, compiling and matching strings, match ranges, -about and engine error reporting. */
#include "kelRegexpInt.h"

#include <stdio.h>
#include <string.h>

namespace {

// Capacity of each thread's cache: the thirty-first distinct pattern pushes out the one used
// longest ago.
#define CACHE_SLOTS 30

/* Slot 0 is the most recently used; used slots are always a prefix. */
struct RegexpCacheThreadData {
    // Nonzero once this thread has registered FinalizeRegexpCache, which clears it again.
    int initialized;
    // Owned copies of the pattern texts. A null entry ends the used prefix, so the scans over the
    // slots stop there.
    char *patternTexts[CACHE_SLOTS];
    int patternLengths[CACHE_SLOTS];
    // Each used slot accounts for one count in its record's refCount.
    CompiledRegexp *handles[CACHE_SLOTS];
};

Kel_ThreadDataKey regexpDataKey;

// The engine handle is embedded in the record, so what it holds must be released before the record
// itself goes.
void FreeRegexp(CompiledRegexp *regexpPtr) {
    KelReFree(&regexpPtr->engineHandle);
    if (regexpPtr->ranges != nullptr) {
        Kel_Free((char *)regexpPtr->ranges);
    }
    Kel_Free((char *)regexpPtr);
}

/* Thread exit: every cached entry gives up its reference and its pattern copy. */
void FinalizeRegexpCache(ClientData) {
    RegexpCacheThreadData *tsdPtr = (RegexpCacheThreadData *)Kel_GetThreadData(
        &regexpDataKey, (int)sizeof(RegexpCacheThreadData));
    for (int i = 0; i < CACHE_SLOTS && tsdPtr->patternTexts[i] != nullptr; i++) {
        Kel_Free(tsdPtr->patternTexts[i]);
        tsdPtr->patternTexts[i] = nullptr;
        tsdPtr->patternLengths[i] = 0;
        // This drops the cache's reference only. A pattern object that still points to the record
        // keeps it alive after the cache is gone.
        KelReleaseRegexp(tsdPtr->handles[i]);
        tsdPtr->handles[i] = nullptr;
    }
    tsdPtr->initialized = 0;
}

// Parallel to infoBits: KelRegAbout tests a bit and prints the name at the same index, so an entry
// must be added to or removed from both arrays in the same place.
const char *const infoNames[] = {
    "REG_UBACKREF", "REG_ULOOKAHEAD",  "REG_UBOUNDS",     "REG_UBRACES",  "REG_UBSALNUM",
    "REG_UPBOTCH",  "REG_UBBS",        "REG_UNONPOSIX",   "REG_UUNSPEC",  "REG_UUNPORT",
    "REG_ULOCALE",  "REG_UEMPTYMATCH", "REG_UIMPOSSIBLE", "REG_USHORTEST"};
const int infoBits[] = {REG_UBACKREF,  REG_ULOOKAHEAD,  REG_UBOUNDS,     REG_UBRACES,
                        REG_UBSALNUM,  REG_UPBOTCH,     REG_UBBS,        REG_UNONPOSIX,
                        REG_UUNSPEC,   REG_UUNPORT,     REG_ULOCALE,     REG_UEMPTYMATCH,
                        REG_UIMPOSSIBLE, REG_USHORTEST};

} // namespace

// The caller must own the reference it drops. A record whose count reaches zero is gone on return,
// so the pointer must not be used afterwards.
void KelReleaseRegexp(CompiledRegexp *regexpPtr) {
    if (--regexpPtr->refCount <= 0) {
        FreeRegexp(regexpPtr);
    }
}

// Looks the pattern up by linear search and moves a hit to the front. On a miss it compiles first
// and touches the slots only after success, so a bad pattern evicts nothing.
CompiledRegexp *KelCompileRegexp(Kel_Interp *interp, const char *string, int length, int flags) {
    RegexpCacheThreadData *tsdPtr = (RegexpCacheThreadData *)Kel_GetThreadData(
        &regexpDataKey, (int)sizeof(RegexpCacheThreadData));
    if (!tsdPtr->initialized) {
        tsdPtr->initialized = 1;
        Kel_CreateThreadExitHandler(FinalizeRegexpCache, nullptr);
    }
    for (int i = 0; i < CACHE_SLOTS && tsdPtr->patternTexts[i] != nullptr; i++) {
        // The flags belong to the key: the same text compiled with and without REG_NOSUBEXPR takes
        // two slots with separate records.
        if (length == tsdPtr->patternLengths[i] && tsdPtr->handles[i]->flags == flags &&
            strcmp(string, tsdPtr->patternTexts[i]) == 0) {
            if (i > 0) {
                char *text = tsdPtr->patternTexts[i];
                CompiledRegexp *handle = tsdPtr->handles[i];
                // Entries ahead of the hit move down one place, which keeps the order of use. With
                // A, B, C and a hit on C at index 2, the slots become C, A, B.
                for (int j = i; j > 0; j--) {
                    tsdPtr->patternTexts[j] = tsdPtr->patternTexts[j - 1];
                    tsdPtr->patternLengths[j] = tsdPtr->patternLengths[j - 1];
                    tsdPtr->handles[j] = tsdPtr->handles[j - 1];
                }
                tsdPtr->patternTexts[0] = text;
                tsdPtr->patternLengths[0] = length;
                tsdPtr->handles[0] = handle;
            }
            return tsdPtr->handles[0];
        }
    }

    CompiledRegexp *regexpPtr = (CompiledRegexp *)Kel_Alloc(sizeof(CompiledRegexp));
    // Zeroing leaves ranges null and refCount 0 until the compilation has succeeded.
    memset(regexpPtr, 0, sizeof(*regexpPtr));
    regexpPtr->flags = flags;
    regexpPtr->details.extension.start = -1;
    regexpPtr->details.extension.end = -1;
    Kel_DString buffer;
    Kel_DStringInit(&buffer);
    Kel_UniChar *unicode = Kel_UtfToUniCharDString(string, length, &buffer);
    // The buffer's length is in bytes, while the engine counts characters. Six bytes of 16-bit
    // characters make 3.
    int numChars = Kel_DStringLength(&buffer) / (int)sizeof(Kel_UniChar);
    int status = KelReComp(&regexpPtr->engineHandle, unicode, (size_t)numChars, flags);
    // Freed before the status is looked at, so that success and failure both release it.
    Kel_DStringFree(&buffer);
    if (status != REG_OKAY) {
        // Only the record is freed here: the ranges are not allocated yet and no slot refers to
        // it.
        Kel_Free((char *)regexpPtr);
        if (interp != nullptr) {
            KelRegError(interp, "couldn't compile regular expression pattern: ", status);
        }
        return nullptr;
    }
    // Range 0 is the whole match and the others belong to the subexpressions, so a pattern with
    // two groups needs three entries.
    regexpPtr->ranges = (ReMatch *)Kel_Alloc(
        (unsigned)sizeof(ReMatch) * (regexpPtr->engineHandle.subexprCount + 1));
    /* no match yet: every range reads as not taking part */
    for (size_t i = 0; i <= regexpPtr->engineHandle.subexprCount; i++) {
        regexpPtr->ranges[i].start = -1;
        regexpPtr->ranges[i].end = -1;
    }
    // This one reference is the cache's. A pattern object adds its own when it stores the handle.
    regexpPtr->refCount = 1;

    // Used slots form a prefix, so an occupied last slot means a full cache. Its entry must be
    // given up before the shift below overwrites the pointers.
    if (tsdPtr->patternTexts[CACHE_SLOTS - 1] != nullptr) {
        KelReleaseRegexp(tsdPtr->handles[CACHE_SLOTS - 1]);
        Kel_Free(tsdPtr->patternTexts[CACHE_SLOTS - 1]);
    }
    for (int i = CACHE_SLOTS - 1; i > 0; i--) {
        tsdPtr->patternTexts[i] = tsdPtr->patternTexts[i - 1];
        tsdPtr->patternLengths[i] = tsdPtr->patternLengths[i - 1];
        tsdPtr->handles[i] = tsdPtr->handles[i - 1];
    }
    tsdPtr->patternTexts[0] = Kel_Alloc((unsigned)length + 1);
    memcpy(tsdPtr->patternTexts[0], string, (size_t)length);
    tsdPtr->patternTexts[0][length] = '\0';
    tsdPtr->patternLengths[0] = length;
    tsdPtr->handles[0] = regexpPtr;
    return regexpPtr;
}

// Results go into the record's own ranges and details, so each match replaces those of the one
// before.
int KelRegExpExecUniChar(Kel_Interp *interp, CompiledRegexp *regexpPtr, const Kel_UniChar *text,
                         int numChars, int nmatches, int flags) {
    size_t all = regexpPtr->engineHandle.subexprCount + 1;
    // Limits the request to what ranges can hold. With two groups there are 3: -1 or 9 gives 3, 2
    // gives 2, and 0 asks for no ranges.
    size_t wanted = (nmatches < 0 || (size_t)nmatches > all) ? all : (size_t)nmatches;
    // Stands in for a null text, so the engine gets a readable address.
    static const Kel_UniChar empty = 0;
    int status = KelReExec(&regexpPtr->engineHandle, text != nullptr ? text : &empty,
                           (size_t)(numChars > 0 ? numChars : 0), &regexpPtr->details, wanted,
                           regexpPtr->ranges, flags);
    if (status != REG_OKAY && status != REG_NOMATCH) {
        if (interp != nullptr) {
            KelRegError(interp, "error while matching regular expression: ", status);
        }
        // Tells an engine failure from a plain mismatch, which returns 0.
        return -1;
    }
    return status == REG_OKAY ? 1 : 0;
}

extern "C" {

// The handle is borrowed from the cache. Compiling 30 other patterns can evict and free it, so a
// caller that keeps it longer needs KelRegExpPreserve and a matching KelRegExpRelease.
Kel_RegExp Kel_RegExpCompile(Kel_Interp *interp, const char *string) {
    return (Kel_RegExp)KelCompileRegexp(interp, string, (int)strlen(string),
                                        REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES);
}

int Kel_RegExpExec(Kel_Interp *interp, Kel_RegExp regexp, const char *string, const char *start) {
    CompiledRegexp *regexpPtr = (CompiledRegexp *)regexp;
    // When string lies beyond start, the text begins in the middle of a larger one, and its first
    // character must not count as the beginning of a line.
    int flags = string > start ? REG_NOT_BOL : 0;
    // Only the pointer is kept, so the text must stay in place and unchanged while Kel_RegExpRange
    // is used. Clearing lastObject makes that function choose this text.
    regexpPtr->lastText = string;
    regexpPtr->lastObject = nullptr;
    Kel_DString buffer;
    Kel_DStringInit(&buffer);
    Kel_UniChar *unicode = Kel_UtfToUniCharDString(string, -1, &buffer);
    int numChars = Kel_DStringLength(&buffer) / (int)sizeof(Kel_UniChar);
    int result = KelRegExpExecUniChar(interp, regexpPtr, unicode, numChars, -1, flags);
    // The ranges hold character indexes, not addresses in this buffer, so they outlive it.
    Kel_DStringFree(&buffer);
    return result;
}

void Kel_RegExpRange(Kel_RegExp regexp, int index, const char **startPtr, const char **endPtr) {
    CompiledRegexp *regexpPtr = (CompiledRegexp *)regexp;
    // The bounds are tested first because ranges has no entry beyond subexprCount. A start of -1
    // marks a subexpression that took no part, or no match yet.
    if (index < 0 || (unsigned)index > regexpPtr->engineHandle.subexprCount ||
        regexpPtr->ranges[index].start == -1) {
        *startPtr = nullptr;
        *endPtr = nullptr;
        return;
    }
    // Ranges count characters but the caller wants byte addresses. In UTF-8 text whose first
    // character takes two bytes, index 1 becomes byte offset 2.
    const char *string = regexpPtr->lastObject != nullptr ? Kel_GetString(regexpPtr->lastObject)
                                                          : regexpPtr->lastText;
    *startPtr = Kel_UtfAtIndex(string, regexpPtr->ranges[index].start);
    *endPtr = Kel_UtfAtIndex(string, regexpPtr->ranges[index].end);
}

int Kel_RegExpMatch(Kel_Interp *interp, const char *string, const char *pattern) {
    Kel_RegExp regexp = Kel_RegExpCompile(interp, pattern);
    if (regexp == nullptr) {
        // The same value as for an error during matching; the message in interp tells the two
        // apart.
        return -1;
    }
    return Kel_RegExpExec(interp, regexp, string, string);
}

void Kel_RegExpGetInfo(Kel_RegExp regexp, RegExpInfoRecord *infoPtr) {
    CompiledRegexp *regexpPtr = (CompiledRegexp *)regexp;
    infoPtr->subexprCount = (int)regexpPtr->engineHandle.subexprCount;
    // The record's own array, not a copy: the next match overwrites it, and it lasts no longer
    // than the handle.
    infoPtr->ranges = regexpPtr->ranges;
    infoPtr->extensionStart = regexpPtr->details.extension.start;
}

void KelRegExpRangeUniChar(Kel_RegExp regexp, int index, int *startPtr, int *endPtr) {
    CompiledRegexp *regexpPtr = (CompiledRegexp *)regexp;
    // Index -1 asks for the extension range, which is given only for patterns compiled with
    // REG_DETAILS. Otherwise it is out of bounds and yields -1, -1.
    if ((regexpPtr->flags & REG_DETAILS) && index == -1) {
        *startPtr = regexpPtr->details.extension.start;
        *endPtr = regexpPtr->details.extension.end;
    } else if (index < 0 || (unsigned)index > regexpPtr->engineHandle.subexprCount) {
        *startPtr = -1;
        *endPtr = -1;
    } else {
        *startPtr = regexpPtr->ranges[index].start;
        *endPtr = regexpPtr->ranges[index].end;
    }
}

int KelRegAbout(Kel_Interp *interp, Kel_RegExp regexp) {
    CompiledRegexp *regexpPtr = (CompiledRegexp *)regexp;
    char buffer[32];
    Kel_ResetResult(interp);
    snprintf(buffer, sizeof(buffer), "%u", (unsigned)regexpPtr->engineHandle.subexprCount);
    Kel_AppendElement(interp, buffer);
    int bits = regexpPtr->engineHandle.infoBits;
    int count = 0;
    for (int bit : infoBits) {
        if (bits & bit) {
            count++;
        }
    }
    // The names form the second list element. One name stands bare, while none or several need
    // braces: two groups and no bits give "2 {}".
    if (count != 1) {
        Kel_AppendResult(interp, " {", (char *)nullptr);
    }
    for (size_t i = 0; i < sizeof(infoBits) / sizeof(infoBits[0]); i++) {
        if (bits & infoBits[i]) {
            Kel_AppendElement(interp, infoNames[i]);
        }
    }
    if (count != 1) {
        Kel_AppendResult(interp, "}", (char *)nullptr);
    }
    return KEL_OK;
}

void KelRegExpPreserve(Kel_RegExp regexp) {
    ((CompiledRegexp *)regexp)->refCount++;
}

void KelRegExpRelease(Kel_RegExp regexp) {
    KelReleaseRegexp((CompiledRegexp *)regexp);
}

// Replaces the interpreter's result with msg and the engine's text, and sets a three-word error
// code starting with REGEXP.
void KelRegError(Kel_Interp *interp, const char *msg, int status) {
    char buffer[100];
    char code[32];
    Kel_ResetResult(interp);
    size_t needed = KelReError(status, nullptr, buffer, sizeof(buffer));
    // A needed size above 100 means the text was cut. The dots go into the message only, not into
    // the error code.
    const char *more = needed > sizeof(buffer) ? "..." : "";
    Kel_AppendResult(interp, msg, buffer, more, (char *)nullptr);
    snprintf(code, sizeof(code), "%d", status);
    // The buffer goes in holding the status in decimal, and its content after the call becomes the
    // second word of the error code.
    KelReError(REG_ITOA, nullptr, code, sizeof(code));
    Kel_SetErrorCode(interp, "REGEXP", code, buffer, (char *)nullptr);
}

} /* extern "C" */
