/* Glob-style matching of a string against a pattern of "*", "?", "[...]" sets, backslash
 * escapes and literal bytes or characters, optionally without regard to case. */
#include "kelInt.h"

#include <limits.h>
#include <string.h>

namespace {

struct Matcher {
    const char *patternStart;
    bool wholeChars; /* compare literals as characters rather than bytes */
    bool nocase;
    /* For each "*" that is not followed by another one: the lowest string offset from which
     * its expansion has already failed. Entering the same star at that offset or later must
     * fail too, so it is not tried again; this keeps patterns with many stars polynomial. */
    const char *string;
    size_t *failedFrom;
    int numStars;

    Kel_UniChar Fold(Kel_UniChar ch) const { return nocase ? Kel_UniCharToLower(ch) : ch; }

    /* Ordinal of the star at p among the pattern's stars, or -1 without a memo slot. */
    int StarIndex(const char *p) const {
        if (failedFrom == nullptr) {
            return -1;
        }
        int n = 0;
        for (const char *q = patternStart; q < p; q++) {
            n += (*q == '*');
        }
        return n < numStars ? n : -1;
    }

    bool Match(const char *str, const char *pattern);
};

bool Matcher::Match(const char *str, const char *pattern) {
    Kel_UniChar ch1, ch2;
    for (;;) {
        char p = *pattern;
        if (p == '\0') {
            return *str == '\0';
        }
        if (*str == '\0' && p != '*') {
            return false;
        }
        if (p == '*') {
            const char *star = pattern;
            /* A run of stars matches what one star matches. */
            while (pattern[1] == '*') {
                pattern++;
                star = pattern;
            }
            pattern++;
            if (*pattern == '\0') {
                return true;
            }
            int slot = StarIndex(star);
            size_t offset = (size_t)(str - string);
            if (slot >= 0 && offset >= failedFrom[slot]) {
                return false;
            }
            for (;;) {
                if (Match(str, pattern)) {
                    return true;
                }
                if (*str == '\0') {
                    break;
                }
                str++;
            }
            if (slot >= 0) {
                failedFrom[slot] = offset;
            }
            return false;
        }
        if (p == '?') {
            pattern++;
            str += Kel_UtfToUniChar(str, &ch1);
            continue;
        }
        if (p == '[') {
            pattern++;
            str += Kel_UtfToUniChar(str, &ch1);
            ch1 = Fold(ch1);
            for (;;) {
                if (*pattern == ']' || *pattern == '\0') {
                    return false;
                }
                Kel_UniChar startChar, endChar;
                pattern += Kel_UtfToUniChar(pattern, &startChar);
                startChar = Fold(startChar);
                if (*pattern == '-') {
                    pattern++;
                    if (*pattern == '\0') {
                        return false;
                    }
                    pattern += Kel_UtfToUniChar(pattern, &endChar);
                    endChar = Fold(endChar);
                    if ((startChar <= ch1 && ch1 <= endChar) ||
                        (endChar <= ch1 && ch1 <= startChar)) {
                        break;
                    }
                } else if (startChar == ch1) {
                    break;
                }
            }
            /* Skip the rest of the set; an unterminated set ends the pattern. */
            while (*pattern != ']' && *pattern != '\0') {
                pattern++;
            }
            if (*pattern == ']') {
                pattern++;
            }
            continue;
        }
        if (p == '\\') {
            pattern++;
            if (*pattern == '\0') {
                return false;
            }
        }
        if (wholeChars) {
            str += Kel_UtfToUniChar(str, &ch1);
            pattern += Kel_UtfToUniChar(pattern, &ch2);
            if (Fold(ch1) != Fold(ch2)) {
                return false;
            }
        } else {
            if (*pattern != *str) {
                return false;
            }
            pattern++;
            str++;
        }
    }
}

int Match(const char *string, const char *pattern, bool wholeChars, bool nocase) {
    enum { LOCAL_STARS = 32 };
    size_t local[LOCAL_STARS];
    int numStars = 0;
    for (const char *q = pattern; *q != '\0'; q++) {
        numStars += (*q == '*');
    }
    Matcher m{pattern, wholeChars, nocase, string, nullptr, numStars};
    if (numStars > 1) {
        m.failedFrom = numStars <= LOCAL_STARS
                           ? local
                           : (size_t *)Kel_Alloc((unsigned int)(numStars * sizeof(size_t)));
        for (int i = 0; i < numStars; i++) {
            m.failedFrom[i] = (size_t)-1;
        }
    }
    bool result = m.Match(string, pattern);
    if (m.failedFrom != nullptr && m.failedFrom != local) {
        Kel_Free((char *)m.failedFrom);
    }
    return result ? 1 : 0;
}

} // namespace

extern "C" {

int Kel_StringMatch(const char *string, const char *pattern) {
    return Match(string, pattern, false, false);
}

int Kel_StringCaseMatch(const char *string, const char *pattern, int nocase) {
    return Match(string, pattern, true, nocase != 0);
}

} // extern "C"
