/* The text syntax of lists: finding one element, quoting a string so that it reads back as one
 * element, splitting, merging and concatenating strings, and backslash collapsing. */
#include "kelInt.h"

#include <stdio.h>
#include <string.h>

namespace {

/* The runtime's space class of the "C" locale: space, tab, newline, vertical tab, form feed,
 * carriage return. */
inline bool IsSpace(char c) {
    // Tab to carriage return occupy the adjacent codes 9 to 13, so one range test covers the five
    // control characters whatever locale the process has set.
    unsigned char b = (unsigned char)c;
    return b == ' ' || (b >= '\t' && b <= '\r');
}

/* Bytes of the backslash sequence at p that lie before limit. */
inline int SequenceLength(const char *p, const char *limit) {
    // Scanners step by this count so that an escaped brace, quote or space is never examined as
    // list syntax. It stops at limit, so a cut-off sequence cannot carry them past the end.
    int count;
    KelUtfBackslashCounted(p, limit, &count, nullptr);
    return count;
}

/* Reports what follows a closing brace or quote: up to 20 bytes, stopping at white space. */
void ReportFollowing(Kel_Interp *interp, const char *what, const char *p, const char *limit) {
    if (interp == nullptr) {
        return;
    }
    const char *p2 = p;
    while (p2 < limit && !IsSpace(*p2) && p2 - p < 20) {
        p2++;
    }
    char buf[100];
    // The longest message is 74 bytes, 20 of them quoted text, so it fits buf. The buffer dies
    // with this call, hence KEL_VOLATILE where the fixed messages below use KEL_STATIC.
    snprintf(buf, sizeof buf, "list element in %s followed by \"%.*s\" instead of space", what,
             (int)(p2 - p), p);
    Kel_SetResult(interp, buf, KEL_VOLATILE);
}

} // namespace

extern "C" {

// Finds the first element without copying or changing it. The size excludes enclosing braces or
// quotes, and bracePtr tells the caller whether to take the bytes literally (1) or collapse
// backslashes (0). For "{a b} c" the element starts at a with size 3 and brace 1, and next points
// at c. A negative length counts as an empty list.
int KelFindElement(Kel_Interp *interp, const char *list, int listLength, const char **elementPtr,
                   const char **nextPtr, int *sizePtr, int *bracePtr) {
    const char *p = list;
    const char *limit = list + (listLength < 0 ? 0 : listLength);
    while (p < limit && IsSpace(*p)) {
        p++;
    }
    // Nothing but white space was left. Element and next both point at the end, which differs from
    // an empty element "{}", whose pointer rests on its closing brace.
    if (p == limit) {
        *elementPtr = *nextPtr = p;
        if (sizePtr != nullptr) {
            *sizePtr = 0;
        }
        if (bracePtr != nullptr) {
            *bracePtr = 0;
        }
        return KEL_OK;
    }

    // Stays zero unless the element begins with a brace, so braces inside a bare or quoted element
    // are ordinary text: "a{b" is one element of three bytes.
    int openBraces = 0;
    bool inQuotes = false;
    if (*p == '{') {
        openBraces = 1;
        p++;
    } else if (*p == '"') {
        inQuotes = true;
        p++;
    }
    if (bracePtr != nullptr) {
        *bracePtr = openBraces;
    }
    const char *elemStart = p;
    const char *elemEnd = nullptr;

    while (p < limit && elemEnd == nullptr) {
        switch (*p) {
        case '{':
            if (openBraces != 0) {
                openBraces++;
            }
            p++;
            break;
        case '}':
            if (openBraces > 1) {
                openBraces--;
            } else if (openBraces == 1) {
                // This brace matches the opening one. It must be followed by white space or the
                // end of the list, so "{a}b" is an error rather than two elements.
                elemEnd = p;
                if (p + 1 < limit && !IsSpace(p[1])) {
                    ReportFollowing(interp, "braces", p + 1, limit);
                    return KEL_ERROR;
                }
            }
            p++;
            break;
        case '\\':
            // The sequence is skipped whole, so in "{a\}b}" the escaped brace does not close the
            // element. The backslash remains part of the reported text.
            p += SequenceLength(p, limit);
            break;
        case '"':
            // A quote counts only when the element was opened by one; elsewhere it is an ordinary
            // byte.
            if (inQuotes) {
                elemEnd = p;
                if (p + 1 < limit && !IsSpace(p[1])) {
                    ReportFollowing(interp, "quotes", p + 1, limit);
                    return KEL_ERROR;
                }
            }
            p++;
            break;
        default:
            if (IsSpace(*p) && openBraces == 0 && !inQuotes) {
                // p is left on the white space; elemEnd ends the loop, and the skip after it moves
                // p to the next element.
                elemEnd = p;
            } else {
                p++;
            }
            break;
        }
    }

    // The bytes ran out before a terminator. That is a normal end for a bare element, but an error
    // inside braces or quotes.
    if (elemEnd == nullptr) {
        if (openBraces != 0) {
            if (interp != nullptr) {
                Kel_SetResult(interp, (char *)"unmatched open brace in list", KEL_STATIC);
            }
            return KEL_ERROR;
        }
        if (inQuotes) {
            if (interp != nullptr) {
                Kel_SetResult(interp, (char *)"unmatched open quote in list", KEL_STATIC);
            }
            return KEL_ERROR;
        }
        elemEnd = p;
    }

    // Trailing white space is consumed here, so next reaches the limit exactly when no element
    // remains.
    while (p < limit && IsSpace(*p)) {
        p++;
    }
    *elementPtr = elemStart;
    *nextPtr = p;
    if (sizePtr != nullptr) {
        *sizePtr = (int)(elemEnd - elemStart);
    }
    return KEL_OK;
}

// Copies count bytes, replacing each backslash sequence by what it stands for, and returns the
// bytes written without the final NUL. That NUL is written even for a count of zero or less, so
// dst needs room for it.
int KelCopyAndCollapse(int count, const char *src, char *dst) {
    const char *limit = src + (count < 0 ? 0 : count);
    int newCount = 0;
    while (src < limit) {
        if (*src == '\\') {
            int numRead;
            int numDst = KelUtfBackslashCounted(src, limit, &numRead, dst);
            dst += numDst;
            newCount += numDst;
            src += numRead;
        } else {
            *dst++ = *src++;
            newCount++;
        }
    }
    *dst = '\0';
    return newCount;
}

// Pointers and strings share one block, so a single Kel_Free of argv releases everything. For "a
// {b c}" size becomes 4 and the text area 8 bytes, of which "a" and "b c" with their NULs use 6.
int Kel_SplitList(Kel_Interp *interp, const char *list, int *argcPtr, char ***argvPtr) {
    /* Elements are separated by white space, so there are at most one more than white-space
     * bytes; one more slot holds the end marker. */
    size_t size = 1;
    const char *l;
    for (l = list; *l != '\0'; l++) {
        if (IsSpace(*l)) {
            size++;
        }
    }
    size++;
    size_t textLength = (size_t)(l - list);
    char **argv = (char **)Kel_Alloc((unsigned int)(size * sizeof(char *) + textLength + 1));
    char *p = (char *)argv + size * sizeof(char *);

    size_t i = 0;
    int length = (int)textLength;
    while (length > 0) {
        const char *element;
        const char *next;
        int elSize;
        int brace;
        int result = KelFindElement(interp, list, length, &element, &next, &elSize, &brace);
        length -= (int)(next - list);
        list = next;
        if (result != KEL_OK) {
            Kel_Free((char *)argv);
            return result;
        }
        // Reached only when the whole list is white space: an empty braced or quoted element
        // points at its closing character, and a bare one has at least one byte.
        if (*element == '\0') {
            break;
        }
        if (i >= size - 1) {
            Kel_Free((char *)argv);
            if (interp != nullptr) {
                Kel_SetResult(interp, (char *)"internal error in Kel_SplitList", KEL_STATIC);
            }
            return KEL_ERROR;
        }
        argv[i++] = p;
        if (brace) {
            memcpy(p, element, (size_t)elSize);
            p[elSize] = '\0';
        } else {
            KelCopyAndCollapse(elSize, element, p);
        }
        // The step uses the raw size, so an element shortened by collapsing leaves unused bytes
        // before the next string.
        p += elSize + 1;
    }
    argv[i] = nullptr;
    *argvPtr = argv;
    *argcPtr = (int)i;
    return KEL_OK;
}

int Kel_ScanElement(const char *string, int *flagPtr) {
    return Kel_ScanCountedElement(string, -1, flagPtr);
}

// First half of quoting: it chooses the flags for Kel_ConvertCountedElement and returns an upper
// bound for the output. Escaping at most doubles the bytes and bracing adds two; the final NUL is
// not counted. A negative length means up to the NUL, and null is treated as empty.
int Kel_ScanCountedElement(const char *string, int length, int *flagPtr) {
    if (string == nullptr) {
        string = "";
        length = 0;
    }
    if (length < 0) {
        length = (int)strlen(string);
    }
    const char *lastChar = string + length;
    const char *p = string;
    int flags = 0;
    int nestingLevel = 0;
    // An empty string must be written as "{}" to exist at all, and a leading brace or quote would
    // otherwise be read as grouping.
    if (p == lastChar || *p == '{' || *p == '"') {
        flags |= USE_BRACES;
    }
    while (p < lastChar) {
        switch (*p) {
        case '{':
            nestingLevel++;
            break;
        case '}':
            nestingLevel--;
            // Checking at each closing brace catches "a}b{", whose depth ends at zero although it
            // cannot be enclosed in braces.
            if (nestingLevel < 0) {
                flags |= KEL_DONT_USE_BRACES | BRACES_UNMATCHED;
            }
            break;
        case '[':
        case '$':
        case ';':
        case ' ':
        case '\f':
        case '\n':
        case '\r':
        case '\t':
        case '\v':
            flags |= USE_BRACES;
            break;
        case '\\':
            // A final backslash would escape the closing brace, so bracing is ruled out. Later
            // bytes may set USE_BRACES again, but KEL_DONT_USE_BRACES stays set and wins in the
            // conversion.
            if (p + 1 == lastChar || p[1] == '\n') {
                flags = KEL_DONT_USE_BRACES | BRACES_UNMATCHED;
            } else {
                // One less than the sequence, because the p++ below the switch takes the last
                // byte. Braces that are already escaped thus do not affect the depth.
                p += SequenceLength(p, lastChar) - 1;
                flags |= USE_BRACES;
            }
            break;
        }
        p++;
    }
    if (nestingLevel != 0) {
        flags = KEL_DONT_USE_BRACES | BRACES_UNMATCHED;
    }
    *flagPtr = flags;
    return 2 * length + 2;
}

int Kel_ConvertElement(const char *src, char *dst, int flags) {
    return Kel_ConvertCountedElement(src, -1, dst, flags);
}

// Second half of quoting. The flags must come from scanning the same string, and dst needs the
// scanned bound plus a NUL. The return value is the length without that NUL.
int Kel_ConvertCountedElement(const char *src, int length, char *dst, int flags) {
    char *p = dst;
    if (src != nullptr && length < 0) {
        length = (int)strlen(src);
    }
    if (src == nullptr || length == 0) {
        p[0] = '{';
        p[1] = '}';
        p[2] = '\0';
        return 2;
    }
    const char *lastChar = src + length;
    if ((flags & USE_BRACES) && !(flags & KEL_DONT_USE_BRACES)) {
        *p++ = '{';
        memcpy(p, src, (size_t)length);
        p += length;
        *p++ = '}';
    } else {
        if (*src == '{') {
            /* An escaped opening brace cannot be read as the start of a braced element; the
             * braces that follow are then escaped too. */
            *p++ = '\\';
            *p++ = '{';
            src++;
            flags |= BRACES_UNMATCHED;
        }
        // Runs for plain words too, so "a]b" becomes "a\]b" although the scan set no flag for it.
        for (; src != lastChar; src++) {
            switch (*src) {
            case ']':
            case '[':
            case '$':
            case ';':
            case ' ':
            case '\\':
            case '"':
                *p++ = '\\';
                break;
            case '{':
            case '}':
                // Balanced braces inside a bare element read back as they are; they need escaping
                // only when the scan found them unmatched or the first byte was an opening brace.
                if (flags & BRACES_UNMATCHED) {
                    *p++ = '\\';
                }
                break;
            // Control characters become a backslash and a letter, and continue skips the copy of
            // the raw byte below.
            case '\f':
                *p++ = '\\';
                *p++ = 'f';
                continue;
            case '\n':
                *p++ = '\\';
                *p++ = 'n';
                continue;
            case '\r':
                *p++ = '\\';
                *p++ = 'r';
                continue;
            case '\t':
                *p++ = '\\';
                *p++ = 't';
                continue;
            case '\v':
                *p++ = '\\';
                *p++ = 'v';
                continue;
            }
            *p++ = *src;
        }
    }
    *p = '\0';
    return (int)(p - dst);
}

// Scans every element for flags and size, then converts each into one block the caller frees. The
// elements "a", "b c" and "" reserve 1 + 5 + 9 + 3 = 18 bytes and give "a {b c} {}". With no
// elements the result is still an allocated empty string.
char *Kel_Merge(int argc, const char *const *argv) {
    enum { LOCAL_SIZE = 20 };
    if (argc <= 0) {
        char *result = Kel_Alloc(1);
        result[0] = '\0';
        return result;
    }
    int localFlags[LOCAL_SIZE];
    int *flagPtr = argc <= LOCAL_SIZE ? localFlags
                                      : (int *)Kel_Alloc((unsigned int)argc * sizeof(int));
    size_t numChars = 1;
    for (int i = 0; i < argc; i++) {
        numChars += (size_t)Kel_ScanElement(argv[i], &flagPtr[i]) + 1;
    }
    char *result = Kel_Alloc((unsigned int)numChars);
    char *dst = result;
    for (int i = 0; i < argc; i++) {
        dst += Kel_ConvertElement(argv[i], dst, flagPtr[i]);
        *dst++ = ' ';
    }
    // Overwrites the space after the last element; the early return for argc <= 0 guarantees there
    // is one.
    dst[-1] = '\0';
    if (flagPtr != localFlags) {
        Kel_Free((char *)flagPtr);
    }
    return result;
}

char Kel_Backslash(const char *src, int *readPtr) {
    char buf[KEL_UTF_MAX];
    Kel_UniChar ch;
    Kel_UtfBackslash(src, readPtr, buf);
    Kel_UtfToUniChar(buf, &ch);
    // Only the low eight bits survive: a character with code 0x141 comes back as 0x41.
    return (char)(unsigned char)ch;
}

// Joins the trimmed strings with single spaces and does no quoting, unlike Kel_Merge. " a ", ""
// and "b" give "a b". The size is computed before trimming, so it is an upper bound; null entries
// are skipped in both passes.
char *Kel_Concat(int argc, const char *const *argv) {
    size_t totalSize = 1;
    for (int i = 0; i < argc; i++) {
        if (argv[i] != nullptr) {
            totalSize += strlen(argv[i]) + 1;
        }
    }
    char *result = Kel_Alloc((unsigned int)totalSize);
    char *p = result;
    for (int i = 0; i < argc; i++) {
        const char *element = argv[i];
        if (element == nullptr) {
            continue;
        }
        while (IsSpace(*element)) {
            element++;
        }
        /* Trailing white space goes, except a white-space byte that a backslash escapes. */
        size_t length = strlen(element);
        while (length > 0 && IsSpace(element[length - 1]) &&
               (length < 2 || element[length - 2] != '\\')) {
            length--;
        }
        // A blank string adds neither text nor a separator, so no double spaces arise.
        if (length == 0) {
            continue;
        }
        memcpy(p, element, length);
        p += length;
        *p++ = ' ';
    }
    if (p != result) {
        p[-1] = '\0';
    } else {
        *p = '\0';
    }
    return result;
}

// Tells whether a space must precede an element appended to this text. None is needed after
// nothing, after unescaped white space, or after opening braces that begin the text or follow
// white space, as in "x {".
int KelNeedSpace(const char *start, const char *end) {
    if (end == start) {
        return 0;
    }
    end--;
    if (*end != '{') {
        if (IsSpace(*end) && (end == start || end[-1] != '\\')) {
            return 0;
        }
        return 1;
    }
    // Walks back over a run of opening braces to the byte before it. In "a{" that byte is a, so
    // the brace belongs to a word and a space is needed.
    do {
        if (end == start) {
            return 0;
        }
        end--;
    } while (*end == '{');
    return IsSpace(*end) ? 0 : 1;
}

} // extern "C"
