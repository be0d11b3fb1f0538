/* The regexp and regsub commands: match a regular expression against a string and report the
 * match and its sub-matches, or replace matches by a substitution spec. */
#include "kelInt.h"

#include <cstring>
#include <vector>

namespace {

// Both commands start their compile flags from this set and only add bits while parsing switches,
// so no switch can take a base flag away.
const int COMPILE_FLAGS = REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES;

/* Sets the "couldn't set variable" error for the variable named by nameObj. */
void SetVarError(Kel_Interp *interp, Kel_Obj *nameObj)
{
    // Kel_AppendResult continues whatever result is already there, so a message left by the failed
    // assignment has to go first or the two texts would run together.
    Kel_ResetResult(interp);
    Kel_AppendResult(interp, "couldn't set variable \"", Kel_GetString(nameObj), "\"",
                     (char *)NULL);
}

} // namespace

extern "C" {

// After the switches, objc and objv are moved on twice, past the switches and then past exp and
// string, so that objv[j] names the variable for range j. Each pass of the match loop then matches
// from offset, copies the ranges and reports them to the list or to the variables.
int Kel_RegexpObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    static const char *options[] = {"-all",  "-about",      "-indices", "-inline",
                                    "-expanded", "-line",   "-linestop", "-lineanchor",
                                    "-nocase", "-start",    "--",       NULL};
    // The enumerators are indexes into options, so both must keep the same order. REGEXP_LAST
    // stands for "--" and is handled by the default case.
    enum { REGEXP_ALL, REGEXP_ABOUT, REGEXP_INDICES, REGEXP_INLINE, REGEXP_EXPANDED,
           REGEXP_LINE, REGEXP_LINESTOP, REGEXP_LINEANCHOR, REGEXP_NOCASE, REGEXP_START,
           REGEXP_LAST };
    bool indices = false, doinline = false, about = false, all = false;
    int cflags = COMPILE_FLAGS;
    int offset = 0;
    int i;
    for (i = 1; i < objc; i++) {
        const char *name = Kel_GetString(objv[i]);
        // The first word without a leading '-' is taken as the pattern; a pattern that itself
        // starts with '-' needs "--" before it.
        if (name[0] != '-') {
            break;
        }
        int index;
        if (Kel_GetIndexFromObj(interp, objv[i], options, "switch", KEL_EXACT, &index) !=
            KEL_OK) {
            return KEL_ERROR;
        }
        bool last = false;
        switch (index) {
        case REGEXP_ALL: all = true; break;
        case REGEXP_ABOUT: about = true; break;
        case REGEXP_INDICES: indices = true; break;
        case REGEXP_INLINE: doinline = true; break;
        case REGEXP_EXPANDED: cflags |= REG_EXPANDED_FORM; break;
        case REGEXP_LINE: cflags |= REG_NEWLINE_STOP | REG_NEWLINE_ANCHOR; break;
        case REGEXP_LINESTOP: cflags |= REG_NEWLINE_STOP; break;
        case REGEXP_LINEANCHOR: cflags |= REG_NEWLINE_ANCHOR; break;
        case REGEXP_NOCASE: cflags |= REG_NOCASE; break;
        case REGEXP_START:
            // With no word left for the value, i equals objc, so the count test after the loop
            // sees 0 words and reports the usage error.
            if (++i >= objc) {
                goto endOfForLoop;
            }
            if (Kel_GetIntFromObj(interp, objv[i], &offset) != KEL_OK) {
                return KEL_ERROR;
            }
            if (offset < 0) {
                offset = 0;
            }
            break;
        default:
            // The break below skips the loop's own increment, so "--" has to be stepped over here.
            i++;
            last = true;
            break;
        }
        if (last) {
            break;
        }
    }
endOfForLoop:
    // Pattern and string are both required, but -about can do with the pattern alone.
    if (objc - i < 2 - (about ? 1 : 0)) {
        Kel_WrongNumArgs(interp, 1, objv,
                         "?switches? exp string ?matchVar? ?subMatchVar subMatchVar ...?");
        return KEL_ERROR;
    }
    objc -= i;
    objv += i;
    if (doinline && objc > 2) {
        Kel_AppendResult(interp, "regexp match variables not allowed when using -inline",
                         (char *)NULL);
        return KEL_ERROR;
    }

    // Compiling waits until here because any switch may have added to cflags. No holds are taken
    // yet, so a failure can return directly.
    Kel_RegExp regExpr = Kel_GetRegExpFromObj(interp, objv[0], cflags);
    if (regExpr == NULL) {
        return KEL_ERROR;
    }
    // This must come before objv[1] is read, since -about may be given without a string.
    if (about) {
        return KelRegAbout(interp, regExpr) < 0 ? KEL_ERROR : KEL_OK;
    }

    Kel_Obj *objPtr = objv[1];
    /* The string is held while matching: a variable set below may be the same object. The
     * pattern is held too: a variable trace may shimmer its object and push it out of the
     * cache. */
    Kel_IncrRefCount(objPtr);
    KelRegExpPreserve(regExpr);
    int oneByte;
    // oneByte decides below whether character offsets may be used directly as byte offsets into
    // the string.
    int stringLength = KelRegExpSubjectLength(objPtr, &oneByte);
    objc -= 2;
    objv += 2;
    RegExpInfoRecord info;
    Kel_RegExpGetInfo(regExpr, &info);
    int numMatchesSaved;
    // The number of ranges asked of the matcher. With -inline, "(a)(b)" needs 3: the whole match
    // and two sub-matches. Otherwise it is one per variable, or none for a plain test; -all
    // without variables needs one, because its end moves offset forward.
    if (doinline) {
        numMatchesSaved = info.subexprCount + 1;
    } else {
        numMatchesSaved = (objc == 0) ? (all ? 1 : 0) : objc;
    }
    // Past the start of the string, "^" must not match merely because matching begins there.
    int eflags = (offset > 0) ? REG_NOT_BOL : 0;
    /* The matcher starts at the end of the string at the latest; indices count from there. */
    if (offset > stringLength) {
        offset = stringLength;
    }
    int matchCount = 0;
    Kel_Obj *resultPtr = doinline ? Kel_NewObj() : NULL;
    /* The ranges of each match, copied: a trace may match with the same pattern. */
    ReMatch localRanges[12];
    std::vector<ReMatch> moreRanges;
    ReMatch *ranges = localRanges;
    // The local array has room for the whole match and 11 sub-matches; 12 subexpressions need 13
    // entries and use the vector. It is sized once, so the pointer into it stays valid through the
    // loop.
    if ((size_t)info.subexprCount + 1 > sizeof(localRanges) / sizeof(localRanges[0])) {
        moreRanges.resize((size_t)info.subexprCount + 1);
        ranges = moreRanges.data();
    }
    if (resultPtr != NULL) {
        Kel_IncrRefCount(resultPtr);
    }
    // From here on, errors set code and break instead of returning, so that the holds on the
    // string, the pattern and the list are given back below.
    int code = KEL_OK;
    while (true) {
        int match = Kel_RegExpExecObj(interp, regExpr, objPtr, offset, numMatchesSaved, eflags);
        if (match < 0) {
            code = KEL_ERROR;
            break;
        }
        if (match == 0) {
            break;
        }
        // The ranges describe the latest match and count from offset, not from the start of the
        // string.
        Kel_RegExpGetInfo(regExpr, &info);
        std::memcpy(ranges, info.ranges, ((size_t)info.subexprCount + 1) * sizeof(ReMatch));
        /* Under -all without variables the whole match is requested only for its end. */
        int numReported = doinline ? numMatchesSaved : objc;
        // There may be more variables than subexpressions; the surplus ones keep start and end at
        // -1 and receive an empty string, or "-1 -1" with -indices.
        for (int j = 0; j < numReported; j++) {
            Kel_Obj *newPtr;
            int start = -1, end = -1;
            if (j <= info.subexprCount) {
                start = ranges[j].start;
                end = ranges[j].end;
            }
            if (!doinline && !indices) {
                /* A variable whose value nothing else holds takes the text in place. */
                const char *text = nullptr;
                int length = 0;
                if (j > info.subexprCount || start < 0 || end <= start) {
                    text = "";
                } else if (oneByte) {
                    text = Kel_GetString(objPtr) + offset + start;
                    length = end - start;
                }
                // A null text means that the in-place route is closed: the sub-match is not empty
                // and the string is not one-byte, so Kel_GetRange has to cut it out below.
                Kel_Obj *valuePtr =
                    text != nullptr ? KelKeptUnsharedScalarValue(interp, objv[j]) : nullptr;
                if (valuePtr != nullptr) {
                    KelSetUnsharedString(valuePtr, text, length);
                    continue;
                }
            }
            if (indices) {
                Kel_Obj *pair[2];
                if (j <= info.subexprCount && start >= 0) {
                    // A range's end is exclusive, but the reported index is inclusive. With offset
                    // 2, start 1 and end 3 the pair is 3 and 4; an empty match at 4 gives 4 and 3.
                    pair[0] = Kel_NewIntObj(offset + start);
                    pair[1] = Kel_NewIntObj(offset + end - 1);
                } else {
                    pair[0] = Kel_NewIntObj(-1);
                    pair[1] = Kel_NewIntObj(-1);
                }
                newPtr = Kel_NewListObj(2, pair);
            } else if (j <= info.subexprCount && start >= 0 && end > start) {
                /* The bytes of one-byte text are its characters. */
                newPtr = oneByte ? Kel_NewStringObj(Kel_GetString(objPtr) + offset + start,
                                                    end - start)
                                 : Kel_GetRange(objPtr, offset + start, offset + end - 1);
            } else {
                newPtr = Kel_NewObj();
            }
            if (doinline) {
                Kel_ListObjAppendElement(NULL, resultPtr, newPtr);
            } else {
                // This temporary reference keeps newPtr alive across the assignment, whether or
                // not the variable keeps it; the drop afterwards frees it if nothing else holds
                // it.
                Kel_IncrRefCount(newPtr);
                Kel_Obj *valuePtr = Kel_ObjSetVar2(interp, objv[j], NULL, newPtr, 0);
                Kel_DecrRefCount(newPtr);
                if (valuePtr == NULL) {
                    SetVarError(interp, objv[j]);
                    code = KEL_ERROR;
                    break;
                }
            }
        }
        if (code != KEL_OK) {
            break;
        }
        if (!all) {
            matchCount = 1;
            break;
        }
        matchCount++;
        // An end of 0 means that nothing was consumed, and without the extra step the next pass
        // would start at the same place. "x*" on "ab" matches emptily at 0 and at 1, then offset
        // reaches 2 and the loop stops with a count of 2.
        if (ranges[0].end == 0) {
            offset++;
        }
        offset += ranges[0].end;
        // Later passes start inside the string, so "^a" on "aaa" counts 1 under -all, not 3.
        eflags = REG_NOT_BOL;
        if (offset >= stringLength) {
            break;
        }
    }
    KelRegExpRelease(regExpr);
    Kel_DecrRefCount(objPtr);
    // The result is written only on success, which leaves an error message from the loop in place.
    // With -inline, no match yields an empty list.
    if (code == KEL_OK) {
        if (doinline) {
            Kel_SetObjResult(interp, resultPtr);
        } else {
            KelSetIntResult(interp, matchCount);
        }
    }
    if (resultPtr != NULL) {
        Kel_DecrRefCount(resultPtr);
    }
    return code;
}

// The new string is built piece by piece: the text before a match, the expanded spec, and after
// the loop the rest of the string. The variable is assigned once at the end, so a matcher error
// leaves it untouched.
int Kel_RegsubObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    static const char *options[] = {"-all",      "-nocase",     "-expanded", "-line",
                                    "-linestop", "-lineanchor", "-start",    "--",
                                    NULL};
    // The order must follow options here too, with REGSUB_LAST for "--".
    enum { REGSUB_ALL, REGSUB_NOCASE, REGSUB_EXPANDED, REGSUB_LINE, REGSUB_LINESTOP,
           REGSUB_LINEANCHOR, REGSUB_START, REGSUB_LAST };
    bool all = false;
    int cflags = COMPILE_FLAGS;
    int offset = 0;
    int idx;
    for (idx = 1; idx < objc; idx++) {
        const char *name = Kel_GetString(objv[idx]);
        if (name[0] != '-') {
            break;
        }
        int index;
        if (Kel_GetIndexFromObj(interp, objv[idx], options, "switch", KEL_EXACT, &index) !=
            KEL_OK) {
            return KEL_ERROR;
        }
        bool last = false;
        switch (index) {
        case REGSUB_ALL: all = true; break;
        case REGSUB_NOCASE: cflags |= REG_NOCASE; break;
        case REGSUB_EXPANDED: cflags |= REG_EXPANDED_FORM; break;
        case REGSUB_LINE: cflags |= REG_NEWLINE_STOP | REG_NEWLINE_ANCHOR; break;
        case REGSUB_LINESTOP: cflags |= REG_NEWLINE_STOP; break;
        case REGSUB_LINEANCHOR: cflags |= REG_NEWLINE_ANCHOR; break;
        case REGSUB_START:
            // A missing value leaves idx equal to objc, and 0 remaining words fail the test for
            // exactly 4 below.
            if (++idx >= objc) {
                goto endOfForLoop;
            }
            if (Kel_GetIntFromObj(interp, objv[idx], &offset) != KEL_OK) {
                return KEL_ERROR;
            }
            if (offset < 0) {
                offset = 0;
            }
            break;
        default:
            idx++;
            last = true;
            break;
        }
        if (last) {
            break;
        }
    }
endOfForLoop:
    if (objc - idx != 4) {
        Kel_WrongNumArgs(interp, 1, objv, "?switches? exp string subSpec varName");
        return KEL_ERROR;
    }
    objv += idx;

    Kel_RegExp regExpr = Kel_GetRegExpFromObj(interp, objv[0], cflags);
    if (regExpr == NULL) {
        return KEL_ERROR;
    }
    Kel_Obj *objPtr = objv[1];
    Kel_Obj *subPtr = objv[2];
    // Raw pointers into both objects are used throughout the loop, so the objects must outlive it.
    Kel_IncrRefCount(objPtr);
    Kel_IncrRefCount(subPtr);
    const Kel_UniChar *wstring = Kel_GetUnicode(objPtr);
    int wlen = Kel_GetCharLength(objPtr);
    const char *subSpec = Kel_GetString(subPtr);

    Kel_Obj *resultPtr = Kel_NewObj();
    Kel_IncrRefCount(resultPtr);
    int numMatches = 0;
    int code = KEL_OK;
    int eflags = 0;
    for (; offset < wlen;) {
        eflags = (offset > 0) ? REG_NOT_BOL : 0;
        // Ten ranges cover all that a spec can refer to: the whole match and \1 to \9.
        int match = Kel_RegExpExecObj(interp, regExpr, objPtr, offset, 10, eflags);
        if (match < 0) {
            code = KEL_ERROR;
            break;
        }
        if (match == 0) {
            break;
        }
        /* The matcher may have reshaped the string's Unicode form. */
        wstring = Kel_GetUnicode(objPtr);
        // Text skipped by -start is copied once, at the first match. Without a match it is not
        // needed, because the original string is then used whole.
        if (numMatches == 0 && offset > 0) {
            Kel_AppendUnicodeToObj(resultPtr, wstring, offset);
        }
        numMatches++;
        RegExpInfoRecord info;
        Kel_RegExpGetInfo(regExpr, &info);
        int start = info.ranges[0].start;
        int end = info.ranges[0].end;
        Kel_AppendUnicodeToObj(resultPtr, wstring + offset, start);

        /* Expand the substitution spec. Plain bytes are copied in runs. */
        const char *firstChar = subSpec;
        const char *src;
        // firstChar marks the start of spec text not yet copied. For the spec "<&\1>", a match
        // "ab" and a sub-match "b", the loop appends "<", "ab" and "b", and the run left over
        // after it adds ">".
        for (src = subSpec; *src != '\0'; src++) {
            char ch = *src;
            int index;
            if (ch == '&') {
                index = 0;
            } else if (ch == '\\') {
                char next = src[1];
                if (next >= '0' && next <= '9') {
                    index = next - '0';
                } else if (next == '\\' || next == '&') {
                    // The run before the backslash is flushed and then only the escaped character
                    // is added, so the backslash itself drops out.
                    Kel_AppendToObj(resultPtr, firstChar, (int)(src - firstChar));
                    Kel_AppendToObj(resultPtr, &src[1], 1);
                    src++;
                    firstChar = src + 1;
                    continue;
                } else {
                    // Before any other character the backslash stays in the run as plain text. A
                    // backslash at the end of the spec also lands here, so src does not step over
                    // the terminator.
                    continue;
                }
            } else {
                continue;
            }
            if (firstChar != src) {
                Kel_AppendToObj(resultPtr, firstChar, (int)(src - firstChar));
            }
            // A reference to a subexpression that does not exist, or that took no part in the
            // match, adds nothing.
            if (index <= info.subexprCount) {
                int subStart = info.ranges[index].start;
                int subEnd = info.ranges[index].end;
                if (subStart >= 0 && subEnd >= 0) {
                    Kel_AppendUnicodeToObj(resultPtr, wstring + offset + subStart,
                                           subEnd - subStart);
                }
            }
            // "\1" takes two bytes of the spec and "&" one, so the digit is skipped here.
            if (ch == '\\') {
                src++;
            }
            firstChar = src + 1;
        }
        if (firstChar != src) {
            Kel_AppendToObj(resultPtr, firstChar, (int)(src - firstChar));
        }
        if (end == 0) {
            /* An empty match at the offset: keep the next character and move past it. */
            Kel_AppendUnicodeToObj(resultPtr, wstring + offset, 1);
            // With -all, replacing "x*" by "-" in "ab" gives "-a-b": each empty match adds "-" and
            // then the character after it.
            offset++;
        }
        offset += end;
        if (!all) {
            break;
        }
    }
    if (code == KEL_OK) {
        // Without a match the variable gets the original string object. It takes a reference of
        // its own, so the release below is the same in both cases.
        if (numMatches == 0) {
            Kel_DecrRefCount(resultPtr);
            resultPtr = objPtr;
            Kel_IncrRefCount(resultPtr);
        } else if (offset < wlen) {
            Kel_AppendUnicodeToObj(resultPtr, wstring + offset, wlen - offset);
        }
        // The count becomes the result only once the variable is set; otherwise the error text
        // stands.
        if (Kel_ObjSetVar2(interp, objv[3], NULL, resultPtr, 0) == NULL) {
            SetVarError(interp, objv[3]);
            code = KEL_ERROR;
        } else {
            KelSetIntResult(interp, numMatches);
        }
    }
    Kel_DecrRefCount(resultPtr);
    Kel_DecrRefCount(subPtr);
    Kel_DecrRefCount(objPtr);
    return code;
}

} // extern "C"
