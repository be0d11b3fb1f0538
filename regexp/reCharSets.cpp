/* Character sets of bracket expressions: the scratch vector, named characters and collating
 * elements, character classes over the Unicode tables, equivalence classes and case variants. */
#include "reInt.h"

#include <string.h>

/* ---------------------------------------------------------------- scratch vector */

void ReCharVecInit(ReCharVec *cv) { memset(cv, 0, sizeof(*cv)); }

// Zeroing leaves the vector as ReCharVecInit does, ready to be filled again.
void ReCharVecFree(ReCharVec *cv) {
    ReFree(cv->chars);
    ReFree(cv->ranges);
    memset(cv, 0, sizeof(*cv));
}

// Only the counts drop. The storage stays, so the next use of the vector need not allocate until
// it outgrows it.
void ReCharVecClear(ReCharVec *cv) {
    cv->charCount = 0;
    cv->rangeCount = 0;
}

// Capacity goes 100, 200, 400 and so on. If growing fails, the vector's fields are left as they
// were and the character is not added.
bool ReCharVecAddChar(ReCharVec *cv, Kel_UniChar c) {
    if (cv->charCount == cv->charAlloc) {
        int n = cv->charAlloc == 0 ? 100 : cv->charAlloc * 2;
        Kel_UniChar *grown = (Kel_UniChar *)ReRealloc(cv->chars, (size_t)n * sizeof(Kel_UniChar));
        if (grown == nullptr) {
            return false;
        }
        cv->chars = grown;
        cv->charAlloc = n;
    }
    cv->chars[cv->charCount++] = c;
    return true;
}

// Ranges lie as pairs in one array: range k has its ends at 2k and 2k + 1. The capacity counts
// pairs, so the first allocation of 20 ranges takes 40 characters.
bool ReCharVecAddRange(ReCharVec *cv, Kel_UniChar first, Kel_UniChar last) {
    if (cv->rangeCount == cv->rangeAlloc) {
        int n = cv->rangeAlloc == 0 ? 20 : cv->rangeAlloc * 2;
        Kel_UniChar *grown =
            (Kel_UniChar *)ReRealloc(cv->ranges, (size_t)n * 2 * sizeof(Kel_UniChar));
        if (grown == nullptr) {
            return false;
        }
        cv->ranges = grown;
        cv->rangeAlloc = n;
    }
    cv->ranges[cv->rangeCount * 2] = first;
    cv->ranges[cv->rangeCount * 2 + 1] = last;
    cv->rangeCount++;
    return true;
}

// Turns a failed allocation into an error in the compiler state. Nothing is returned, so callers
// that need to know ask ReIsErr.
static void AddChar(ReCompiler *v, ReCharVec *cv, Kel_UniChar c) {
    if (!ReCharVecAddChar(cv, c)) {
        ReSetError(v, REG_ESPACE);
    }
}

// The ends are stored as given, without checking that first is not above last.
static void AddRangeRaw(ReCompiler *v, ReCharVec *cv, Kel_UniChar first, Kel_UniChar last) {
    if (!ReCharVecAddRange(cv, first, last)) {
        ReSetError(v, REG_ESPACE);
    }
}

/* ---------------------------------------------------------------- named characters */

struct NamedChar {
    const char *name;
    Kel_UniChar ch;
};

// Several names may share a character, as BEL and alert both give 7. Names match exactly,
// including case, and one-character names need no entry because ReLookupElement takes those
// literally.
static const NamedChar namedChars[] = {
    {"NUL", 0},
    {"SOH", 1},
    {"STX", 2},
    {"ETX", 3},
    {"EOT", 4},
    {"ENQ", 5},
    {"ACK", 6},
    {"BEL", 7},
    {"alert", 7},
    {"BS", 8},
    {"backspace", 8},
    {"HT", 9},
    {"tab", 9},
    {"LF", 10},
    {"newline", 10},
    {"VT", 11},
    {"vertical-tab", 11},
    {"FF", 12},
    {"form-feed", 12},
    {"CR", 13},
    {"carriage-return", 13},
    {"SO", 14},
    {"SI", 15},
    {"DLE", 16},
    {"DC1", 17},
    {"DC2", 18},
    {"DC3", 19},
    {"DC4", 20},
    {"NAK", 21},
    {"SYN", 22},
    {"ETB", 23},
    {"CAN", 24},
    {"EM", 25},
    {"SUB", 26},
    {"ESC", 27},
    {"IS4", 28},
    {"FS", 28},
    {"IS3", 29},
    {"GS", 29},
    {"IS2", 30},
    {"RS", 30},
    {"IS1", 31},
    {"US", 31},
    {"space", ' '},
    {"exclamation-mark", '!'},
    {"quotation-mark", '"'},
    {"number-sign", '#'},
    {"dollar-sign", '$'},
    {"percent-sign", '%'},
    {"ampersand", '&'},
    {"apostrophe", '\''},
    {"left-parenthesis", '('},
    {"right-parenthesis", ')'},
    {"asterisk", '*'},
    {"plus-sign", '+'},
    {"comma", ','},
    {"hyphen", '-'},
    {"hyphen-minus", '-'},
    {"period", '.'},
    {"full-stop", '.'},
    {"slash", '/'},
    {"solidus", '/'},
    {"zero", '0'},
    {"one", '1'},
    {"two", '2'},
    {"three", '3'},
    {"four", '4'},
    {"five", '5'},
    {"six", '6'},
    {"seven", '7'},
    {"eight", '8'},
    {"nine", '9'},
    {"colon", ':'},
    {"semicolon", ';'},
    {"less-than-sign", '<'},
    {"equals-sign", '='},
    {"greater-than-sign", '>'},
    {"question-mark", '?'},
    {"commercial-at", '@'},
    {"left-square-bracket", '['},
    {"backslash", '\\'},
    {"reverse-solidus", '\\'},
    {"right-square-bracket", ']'},
    {"circumflex", '^'},
    {"circumflex-accent", '^'},
    {"underscore", '_'},
    {"low-line", '_'},
    {"grave-accent", '`'},
    {"left-brace", '{'},
    {"left-curly-bracket", '{'},
    {"vertical-line", '|'},
    {"right-brace", '}'},
    {"right-curly-bracket", '}'},
    {"tilde", '~'},
    {"DEL", 127},
};

// A name added to or removed from the table needs this count changed with it.
static_assert(sizeof(namedChars) / sizeof(namedChars[0]) == 95, "named-character table");

// The name comes as 16-bit characters with a length and no terminator. Comparing lengths first
// keeps "tab" from matching the beginning of a longer name.
static bool NameIs(const Kel_UniChar *name, size_t length, const char *ascii) {
    size_t n = strlen(ascii);
    if (n != length) {
        return false;
    }
    for (size_t i = 0; i < n; i++) {
        if (name[i] != (unsigned char)ascii[i]) {
            return false;
        }
    }
    return true;
}

// An empty name is an error, one character stands for itself, and anything longer must be in the
// table. On failure out is left untouched and REG_ECOLLATE is set.
bool ReLookupElement(ReCompiler *v, const Kel_UniChar *name, size_t length, Kel_UniChar *out) {
    if (length == 0) {
        ReSetError(v, REG_ECOLLATE);
        return false;
    }
    if (length == 1) {
        *out = name[0];
        return true;
    }
    // Noted before the search, so the use of a long name is recorded even when it turns out to be
    // unknown.
    ReNote(v, REG_ULOCALE);
    for (const NamedChar &nc : namedChars) {
        if (NameIs(name, length, nc.name)) {
            *out = nc.ch;
            return true;
        }
    }
    ReSetError(v, REG_ECOLLATE);
    return false;
}

/* ---------------------------------------------------------------- case variants */

void ReAddCases(ReCompiler *v, ReCharVec *cv, Kel_UniChar c) {
    // The character comes first, so it is added itself even if its case forms differ. For 'a' the
    // four are a, a, A, A and the vector gets a and A; for '5' it gets one entry.
    Kel_UniChar variants[4] = {c, Kel_UniCharToLower(c), Kel_UniCharToUpper(c),
                               Kel_UniCharToTitle(c)};
    for (int i = 0; i < 4; i++) {
        bool seen = false;
        for (int j = 0; j < i; j++) {
            if (variants[j] == variants[i]) {
                seen = true;
            }
        }
        if (!seen) {
            AddChar(v, cv, variants[i]);
        }
    }
}

// Adds the range itself and, when case is ignored, the case forms that fall outside it.
void ReAddRange(ReCompiler *v, ReCharVec *cv, Kel_UniChar first, Kel_UniChar last, bool cases) {
    AddRangeRaw(v, cv, first, last);
    if (!cases) {
        return;
    }
    // The counter is an int because a 16-bit one would wrap from 0xFFFF to 0 and never pass a last
    // of 0xFFFF.
    for (int c = first; c <= last && !ReIsErr(v); c++) {
        Kel_UniChar variants[3] = {Kel_UniCharToLower(c), Kel_UniCharToUpper(c),
                                   Kel_UniCharToTitle(c)};
        for (int i = 0; i < 3; i++) {
            // Forms inside the range are covered already. Repeats are not filtered: for a-c, upper
            // and title case both add A, B and C.
            if (variants[i] < first || variants[i] > last) {
                AddChar(v, cv, variants[i]);
            }
        }
    }
}

// A character is equivalent only to itself, or to its case forms when case is ignored.
void ReAddEquivalence(ReCompiler *v, ReCharVec *cv, Kel_UniChar c, bool cases) {
    // Under REG_TEST_EQUIV, x and y form one class, which gives equivalence classes with more than
    // one member something to work on. The relation is tested from x only.
    if ((v->cflags & REG_TEST_EQUIV) && c == 'x') {
        AddChar(v, cv, 'x');
        AddChar(v, cv, 'y');
        if (cases) {
            AddChar(v, cv, 'X');
            AddChar(v, cv, 'Y');
        }
        return;
    }
    if (cases) {
        ReAddCases(v, cv, c);
    } else {
        AddChar(v, cv, c);
    }
}

/* ---------------------------------------------------------------- character classes */

enum ClassIndex {
    // The order must match classNames, because ReAddClass uses an index into that array as one of
    // these values. The same number selects the slot in classCache.
    CC_ALNUM,
    CC_ALPHA,
    CC_ASCII,
    CC_BLANK,
    CC_CNTRL,
    CC_DIGIT,
    CC_GRAPH,
    CC_LOWER,
    CC_PRINT,
    CC_PUNCT,
    CC_SPACE,
    CC_UPPER,
    CC_XDIGIT
};

static const char *const classNames[] = {"alnum", "alpha", "ascii", "blank", "cntrl",
                                         "digit", "graph", "lower", "print", "punct",
                                         "space", "upper", "xdigit"};

// Answers for the classes that depend on the Unicode tables. ascii, blank, cntrl and xdigit would
// give false here, but ReAddClass adds those as fixed sets and returns before asking.
static bool InClass(int index, int c) {
    switch (index) {
    case CC_ALNUM:
        return Kel_UniCharIsAlpha(c) || Kel_UniCharIsDigit(c);
    case CC_ALPHA:
        return Kel_UniCharIsAlpha(c) != 0;
    case CC_DIGIT:
        return Kel_UniCharIsDigit(c) != 0;
    case CC_GRAPH:
        return Kel_UniCharIsGraph(c) != 0;
    case CC_LOWER:
        return Kel_UniCharIsLower(c) != 0;
    case CC_PRINT:
        return Kel_UniCharIsPrint(c) != 0;
    case CC_PUNCT:
        return Kel_UniCharIsPunct(c) != 0;
    case CC_SPACE:
        return Kel_UniCharIsSpace(c) != 0;
    case CC_UPPER:
        return Kel_UniCharIsUpper(c) != 0;
    default:
        return false;
    }
}

// Finds the class by name, adds small fixed sets directly, and takes the others from a set
// computed by scanning all characters. An unknown name sets REG_ECTYPE and adds nothing.
bool ReAddClass(ReCompiler *v, ReCharVec *cv, const Kel_UniChar *name, size_t length, bool cases) {
    int index = -1;
    for (int i = 0; i < (int)(sizeof(classNames) / sizeof(classNames[0])); i++) {
        if (NameIs(name, length, classNames[i])) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        ReSetError(v, REG_ECTYPE);
        return false;
    }
    // When case is ignored, a lower-case letter must match its upper-case form and the reverse, so
    // both classes widen to all letters.
    if (cases && (index == CC_LOWER || index == CC_UPPER)) {
        index = CC_ALPHA;
    }
    switch (index) {
    case CC_ASCII:
        AddRangeRaw(v, cv, 0, 0x7F);
        return !ReIsErr(v);
    case CC_BLANK:
        AddChar(v, cv, '\t');
        AddChar(v, cv, ' ');
        return !ReIsErr(v);
    case CC_CNTRL:
        // Control characters come in two separate blocks, 0 to 0x1F and 0x7F to 0x9F.
        AddRangeRaw(v, cv, 0, 0x1F);
        AddRangeRaw(v, cv, 0x7F, 0x9F);
        return !ReIsErr(v);
    case CC_XDIGIT:
        AddRangeRaw(v, cv, '0', '9');
        AddRangeRaw(v, cv, 'a', 'f');
        AddRangeRaw(v, cv, 'A', 'F');
        return !ReIsErr(v);
    default:
        break;
    }
    /* the set of a class is computed once per compilation */
    ReCharVec *cached = &v->classCache[index];
    // An empty set means not computed yet. The scan calls InClass for 65536 characters, so
    // repeating it for every mention of a class would be costly.
    if (cached->charCount == 0 && cached->rangeCount == 0) {
        int runStart = -1;
        // Goes one step past the last character. At 0x10000 the test is false, which closes a run
        // that reaches 0xFFFF.
        for (int c = 0; c <= 0x10000 && !ReIsErr(v); c++) {
            bool in = c <= 0xFFFF && InClass(index, c);
            if (in && runStart < 0) {
                runStart = c;
            } else if (!in && runStart >= 0) {
                // A run ends at the character before c. For the ASCII digits it starts at 0x30 and
                // is closed at 0x3A, giving the range 0x30 to 0x39; a run of one goes in as a
                // single character.
                if (runStart == c - 1) {
                    AddChar(v, cached, (Kel_UniChar)runStart);
                } else {
                    AddRangeRaw(v, cached, (Kel_UniChar)runStart, (Kel_UniChar)(c - 1));
                }
                runStart = -1;
            }
        }
    }
    // The set is appended to what the vector holds already, so several classes and characters can
    // be combined in one bracket expression.
    for (int i = 0; i < cached->charCount && !ReIsErr(v); i++) {
        AddChar(v, cv, cached->chars[i]);
    }
    for (int i = 0; i < cached->rangeCount && !ReIsErr(v); i++) {
        AddRangeRaw(v, cv, cached->ranges[2 * i], cached->ranges[2 * i + 1]);
    }
    return !ReIsErr(v);
}
