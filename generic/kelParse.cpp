/* Script parser: splits script text into commands, words and substitution tokens without
 * evaluating anything, and tells whether a script text is complete. */
#include "kelInt.h"

#include <array>
#include <cstdint>
#include <limits.h>
#include <string.h>

namespace {

/* Character types of the parser; a byte's type is looked up in typeTable. */
constexpr int TYPE_NORMAL = 0;
// The types are separate bits, so a caller can OR several into one stop mask. TYPE_NORMAL is 0 and
// therefore never matches a mask.
constexpr int TYPE_SPACE = 0x1;
constexpr int TYPE_COMMAND_END = 0x2;
constexpr int TYPE_SUBS = 0x4;
constexpr int TYPE_QUOTE = 0x8;
constexpr int TYPE_CLOSE_PAREN = 0x10;
constexpr int TYPE_CLOSE_BRACK = 0x20;
constexpr int TYPE_BRACE = 0x40;

// A newline counts as a command end, not as a space, so loops that skip TYPE_SPACE stop there. NUL
// shares TYPE_SUBS with the substitution characters, which sends it to a branch of its own in
// ParseTokens.
constexpr int TypeOfByte(unsigned char b) {
    switch (b) {
    case '\t': case '\v': case '\f': case '\r': case ' ':
        return TYPE_SPACE;
    case '\n': case ';':
        return TYPE_COMMAND_END;
    case '\0': case '$': case '[': case '\\':
        return TYPE_SUBS;
    case '"':
        return TYPE_QUOTE;
    case ')':
        return TYPE_CLOSE_PAREN;
    case ']':
        return TYPE_CLOSE_BRACK;
    case '{': case '}':
        return TYPE_BRACE;
    default:
        return TYPE_NORMAL;
    }
}

/* Indexed by the byte taken as a signed value plus 128. */
constexpr std::array<unsigned char, 256> MakeTypeTable() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; i++) {
        // The table starts with the negative values: i = 0 stands for byte 0x80, i = 128 for NUL
        // and i = 255 for 0x7F.
        table[i] = (unsigned char)TypeOfByte((unsigned char)(i - 128));
    }
    return table;
}

constexpr std::array<unsigned char, 256> typeTable = MakeTypeTable();

// The cast to signed char keeps the index within 0 to 255 whether plain char is signed or not.
// Byte 0xE9 becomes -23 and reads entry 105.
inline int CHAR_TYPE(char c) { return typeTable[(int)(signed char)c + 128]; }

/* The bytes of word that equal b, each marked by its top bit; the lowest marked byte is
 * always a true match (marks above it may be false). */
inline uint64_t BytesEqual(uint64_t word, unsigned char b) {
    // The XOR turns matching bytes into zero, and subtracting 1 from a zero byte borrows, which
    // sets its top bit. That borrow can also mark the next higher byte if it holds 1 after the
    // XOR: searching for '}' (0x7D) in "}|" on a little-endian machine marks the '|' (0x7C) as
    // well.
    uint64_t x = word ^ (0x0101010101010101ULL * b);
    return (x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL;
}

/* Skips, eight bytes at a time, text inside braces up to the next brace or backslash: the
 * only bytes that matter there. Stops short of the end when fewer than eight bytes are left. */
inline const char *SkipBraceText(const char *src, const char *end) {
    while (end - src >= 8) {
        uint64_t word;
        // The copy through memcpy allows src to have any alignment.
        memcpy(&word, src, sizeof(word));
        uint64_t marks = BytesEqual(word, '{') | BytesEqual(word, '}') | BytesEqual(word, '\\');
        if (marks != 0) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // A mark is the top bit of its byte, so a hit in the third byte has bit 23 set and 23
            // >> 3 gives offset 2. The lowest mark of the three combined words is the lowest of
            // one of them, hence a true match.
            return src + (__builtin_ctzll(marks) >> 3);
#else
            return src; /* the first byte in memory is the highest: its mark may be false */
#endif
        }
        src += 8;
    }
    // Up to seven bytes may remain, and any of them may be a brace or backslash. The caller has to
    // test src against end and then look at the byte itself.
    return src;
}

inline bool IsAsciiAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

inline bool IsRuntimeSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/* Bytes of the backslash sequence at src; nothing at or after end is read. */
int BackslashSize(const char *src, const char *end) {
    int count = 0;
    KelUtfBackslashCounted(src, end, &count, NULL);
    // The cap keeps a caller that advances by this count from stepping past end, which the later
    // tests on end - src depend on.
    if (count > end - src) {
        count = (int)(end - src);
    }
    return count;
}

/* Decodes one character without reading at or after end: a sequence cut by end reads as
 * the character of its first byte, as it would before a NUL. */
int CountedUtfToUniChar(const char *src, const char *end, Kel_UniChar *chPtr) {
    if (Kel_UtfCharComplete(src, (int)(end - src))) {
        return Kel_UtfToUniChar(src, chPtr);
    }
    *chPtr = (Kel_UniChar)(unsigned char)*src;
    return 1;
}

// These functions are declared ahead because they recurse through ParseTokens, which calls the
// command and variable parsers and is called by them in turn. Only ParseTokens raises depth, by
// one for each bracket or variable it enters; the others pass it on unchanged.
int ParseCommandAt(Kel_Interp *interp, const char *string, int numBytes, int nested,
                   Kel_Parse *parsePtr, int depth);
int ParseVarNameAt(Kel_Interp *interp, const char *string, int numBytes, Kel_Parse *parsePtr,
                   int append, int depth);
int ParseQuotedStringAt(Kel_Interp *interp, const char *string, int numBytes,
                        Kel_Parse *parsePtr, int append, const char **termPtr, int depth);

// The token pointer is aimed at the array inside the structure itself, so a plain copy of a
// Kel_Parse would still point into the original. An enlarged token array from an earlier parse is
// not released here; call Kel_FreeParse before reusing the structure.
void InitParse(Kel_Parse *parsePtr, Kel_Interp *interp, const char *string, const char *end) {
    parsePtr->commentStart = NULL;
    parsePtr->commentSize = 0;
    parsePtr->commandStart = NULL;
    parsePtr->commandSize = 0;
    parsePtr->numWords = 0;
    parsePtr->tokenPtr = parsePtr->staticTokens;
    parsePtr->numTokens = 0;
    parsePtr->tokensAvailable = NUM_STATIC_TOKENS;
    parsePtr->errorType = KEL_PARSE_SUCCESS;
    parsePtr->string = string;
    parsePtr->end = end;
    parsePtr->interp = interp;
    parsePtr->term = end;
    parsePtr->incomplete = 0;
}

// A NULL interp only drops the message. The failure still shows in the return code, errorType and
// incomplete, which is what CommandComplete works with.
void SetStaticResult(Kel_Interp *interp, const char *message) {
    if (interp != NULL) {
        Kel_SetResult(interp, (char *)message, KEL_STATIC);
    }
}


/*
 * Scans the tokens of one word, quoted string or array index from src up to the first byte
 * whose type is in mask (or end), appending text, backslash, variable and command tokens.
 * Leaves term at the stopping position. depth counts the brackets and array indices that
 * enclose the text; beyond KEL_MAX_PARSE_DEPTH, or when the thread's stack runs short, the
 * parse fails instead of recursing on.
 */
int ParseTokens(const char *src, const char *end, int mask, Kel_Parse *parsePtr, int depth) {
    int originalTokens = parsePtr->numTokens;

    if (depth > KEL_MAX_PARSE_DEPTH || (depth > 0 && !KelpCheckStackSpace())) {
        SetStaticResult(parsePtr->interp, "too many nested substitutions");
        parsePtr->errorType = KEL_PARSE_TOO_DEEP;
        parsePtr->term = src;
        // More text cannot cure excessive nesting, so the parse is marked as failed but not as
        // incomplete, and CommandComplete reports such a script as complete.
        parsePtr->incomplete = 0;
        return KEL_ERROR;
    }

    while (src < end && !(CHAR_TYPE(*src) & mask)) {
        if (parsePtr->numTokens == parsePtr->tokensAvailable) {
            KelExpandTokenArray(parsePtr);
        }
        Kel_Token *tokenPtr = &parsePtr->tokenPtr[parsePtr->numTokens];
        tokenPtr->start = src;
        tokenPtr->numComponents = 0;

        if ((CHAR_TYPE(*src) & TYPE_SUBS) == 0) {
            // The first byte is taken without a test because the checks above have already ruled
            // out the mask and TYPE_SUBS. With a space mask, "a$b c" gives a text token "a", then
            // the variable, and stops at the space.
            do {
                src++;
            } while (src < end && !(CHAR_TYPE(*src) & (mask | TYPE_SUBS)));
            tokenPtr->type = KEL_TOKEN_TEXT;
            tokenPtr->size = (int)(src - tokenPtr->start);
            parsePtr->numTokens++;
        } else if (*src == '$') {
            // The index is kept instead of the pointer because parsing the variable may move the
            // token array. Afterwards the size of that token covers the whole reference, so
            // "$a(1)b" advances src by 5.
            int varToken = parsePtr->numTokens;
            if (ParseVarNameAt(parsePtr->interp, src, (int)(end - src), parsePtr, 1, depth + 1) !=
                KEL_OK) {
                return KEL_ERROR;
            }
            src += parsePtr->tokenPtr[varToken].size;
        } else if (*src == '[') {
            // The commands inside brackets are parsed into a separate structure just to find where
            // they end. Their tokens are thrown away, and the outer parse receives a single
            // command token that includes both brackets.
            Kel_Parse nested;
            int cmdIndex = parsePtr->numTokens;
            src++;
            for (;;) {
                if (ParseCommandAt(parsePtr->interp, src, (int)(end - src), 1, &nested,
                                   depth + 1) != KEL_OK) {
                    // A failed ParseCommandAt has already released the nested tokens, so only the
                    // error details need to be carried outward.
                    parsePtr->errorType = nested.errorType;
                    parsePtr->term = nested.term;
                    parsePtr->incomplete = nested.incomplete;
                    return KEL_ERROR;
                }
                src = nested.commandStart + nested.commandSize;
                Kel_FreeParse(&nested);
                // This test must come before the one for the end of the text: after a final ']'
                // src equals end too. In "[a; b]" the first pass ends at the ';' and goes round
                // again, the second ends at the ']', and the token size becomes 6.
                if (nested.term < end && *nested.term == ']' && !nested.incomplete) {
                    break;
                }
                if (src >= end) {
                    SetStaticResult(parsePtr->interp, "missing close-bracket");
                    parsePtr->errorType = KEL_PARSE_MISSING_BRACKET;
                    parsePtr->term = parsePtr->tokenPtr[cmdIndex].start;
                    parsePtr->incomplete = 1;
                    return KEL_ERROR;
                }
            }
            tokenPtr = &parsePtr->tokenPtr[cmdIndex];
            tokenPtr->type = KEL_TOKEN_COMMAND;
            tokenPtr->size = (int)(src - tokenPtr->start);
            parsePtr->numTokens++;
        } else if (*src == '\\') {
            if (src + 1 < end && src[1] == '\n') {
                if (src + 2 == end) {
                    parsePtr->incomplete = 1;
                }
                /* Between words a backslash-newline acts as a separator. */
                if (mask & TYPE_SPACE) {
                    break;
                }
            }
            tokenPtr->type = KEL_TOKEN_BS;
            tokenPtr->size = BackslashSize(src, end);
            parsePtr->numTokens++;
            src += tokenPtr->size;
        } else {
            /* A NUL byte before the end of the text is ordinary text. */
            tokenPtr->type = KEL_TOKEN_TEXT;
            tokenPtr->size = 1;
            parsePtr->numTokens++;
            src++;
        }
    }

    // An empty result still yields one empty text token. Thanks to it "" becomes a simple word
    // with one component, and "$a()" can be told from "$a" by its component count.
    if (parsePtr->numTokens == originalTokens) {
        if (parsePtr->numTokens == parsePtr->tokensAvailable) {
            KelExpandTokenArray(parsePtr);
        }
        Kel_Token *tokenPtr = &parsePtr->tokenPtr[parsePtr->numTokens];
        tokenPtr->type = KEL_TOKEN_TEXT;
        tokenPtr->start = src;
        tokenPtr->size = 0;
        tokenPtr->numComponents = 0;
        parsePtr->numTokens++;
    }
    parsePtr->term = src;
    return KEL_OK;
}

/* Skips blanks and backslash-newline pairs that separate words; a pair that ends the text
 * makes the parse incomplete. */
const char *SkipSeparators(const char *src, const char *end, Kel_Parse *parsePtr) {
    for (;;) {
        while (src < end && CHAR_TYPE(*src) == TYPE_SPACE) {
            src++;
        }
        if (src + 1 < end && src[0] == '\\' && src[1] == '\n') {
            if (src + 2 == end) {
                parsePtr->incomplete = 1;
            }
            src += 2;
            continue;
        }
        return src;
    }
}

/* Skips white space, newlines and comments before a command. */
const char *SkipCommentsAndSpace(const char *src, const char *end, int nested,
                                 Kel_Parse *parsePtr) {
    for (;;) {
        // A ';' is not skipped here, so a stray one is parsed as a command with no words.
        while (src < end && (CHAR_TYPE(*src) == TYPE_SPACE || *src == '\n')) {
            src++;
        }
        if (src + 1 < end && src[0] == '\\' && src[1] == '\n') {
            if (src + 2 == end) {
                parsePtr->incomplete = 1;
            }
            src += 2;
            continue;
        }
        if (src >= end || *src != '#') {
            return src;
        }
        // Only the first comment sets the start, while commentSize is renewed after each one. The
        // range thus spans adjacent comments and the blank lines between them: "#a\n\n#b\nset"
        // gives a size of 7.
        if (parsePtr->commentStart == NULL) {
            parsePtr->commentStart = src;
        }
        for (;;) {
            if (src >= end) {
                // Inside brackets a comment swallows a ']' and runs on to the newline. The text
                // "[# x]" therefore still lacks its close-bracket, while "# x" at the top level is
                // complete.
                if (nested) {
                    parsePtr->incomplete = 1;
                }
                break;
            }
            if (*src == '\\') {
                if (src + 2 == end && src[1] == '\n') {
                    parsePtr->incomplete = 1;
                }
                // Stepping over the whole sequence hides an escaped newline from the test below,
                // so the comment continues on the next line.
                src += BackslashSize(src, end);
            } else if (*src == '\n') {
                src++;
                break;
            } else {
                src++;
            }
        }
        parsePtr->commentSize = (int)(src - parsePtr->commentStart);
    }
}

// The answer comes from the last command parsed. An error such as "{a}b" leaves incomplete at 0
// and counts as complete, because further text would not mend it; an open brace, quote or bracket
// sets it to 1.
int CommandComplete(const char *script, int length) {
    Kel_Parse parse;
    const char *p = script;
    const char *end = script + length;

    while (Kel_ParseCommand(NULL, p, (int)(end - p), 0, &parse) == KEL_OK) {
        p = parse.commandStart + parse.commandSize;
        Kel_FreeParse(&parse);
        // Empty text parses successfully, so without this exit the loop would never end.
        if (p >= end) {
            break;
        }
    }
    // After a failed parse the tokens are already released; the second call does nothing because
    // Kel_FreeParse has put the pointer back to the static array.
    Kel_FreeParse(&parse);
    return !parse.incomplete;
}

} // namespace

extern "C" {

// Doubles the capacity and moves the tokens, freeing the old array unless it is the static one. A
// Kel_Token pointer held across a call goes stale, so callers keep an index and work out the
// pointer again.
void KelExpandTokenArray(Kel_Parse *parsePtr) {
    // The allocation size is passed as an unsigned int; the limit keeps the doubled byte count
    // from wrapping to a small value.
    if (parsePtr->tokensAvailable > (int)(UINT_MAX / 2 / sizeof(Kel_Token))) {
        Kel_Panic("KelExpandTokenArray: too many tokens");
    }
    int newCount = parsePtr->tokensAvailable * 2;
    Kel_Token *newPtr = (Kel_Token *)ckalloc((unsigned int)(newCount * sizeof(Kel_Token)));
    memcpy(newPtr, parsePtr->tokenPtr, (size_t)parsePtr->tokensAvailable * sizeof(Kel_Token));
    if (parsePtr->tokenPtr != parsePtr->staticTokens) {
        ckfree(parsePtr->tokenPtr);
    }
    parsePtr->tokenPtr = newPtr;
    parsePtr->tokensAvailable = newCount;
}

// Only the token storage is given up. Positions and error fields stay readable, and ParseTokens
// reads nested.term after this call. Repeated calls do no harm.
void Kel_FreeParse(Kel_Parse *parsePtr) {
    if (parsePtr->tokenPtr != parsePtr->staticTokens) {
        ckfree(parsePtr->tokenPtr);
        parsePtr->tokenPtr = parsePtr->staticTokens;
    }
}

} // extern "C"

namespace {

int ParseCommandAt(Kel_Interp *interp, const char *string, int numBytes, int nested,
                   Kel_Parse *parsePtr, int depth) {
    if (string == NULL) {
        string = "";
        numBytes = 0;
    }
    if (numBytes < 0) {
        numBytes = (int)strlen(string);
    }
    const char *end = string + numBytes;
    InitParse(parsePtr, interp, string, end);
    // A ']' ends a command only inside brackets; at the top level it is ordinary text.
    int terminators = nested ? (TYPE_COMMAND_END | TYPE_CLOSE_BRACK) : TYPE_COMMAND_END;

    const char *src = SkipCommentsAndSpace(string, end, nested, parsePtr);
    parsePtr->commandStart = src;

    for (;;) {
        if (parsePtr->numTokens == parsePtr->tokensAvailable) {
            KelExpandTokenArray(parsePtr);
        }
        // The slot for the word is prepared before it is known whether a word follows. If the
        // command ends here, numTokens is not raised and the slot is simply not counted.
        int wordIndex = parsePtr->numTokens;
        Kel_Token *tokenPtr = &parsePtr->tokenPtr[wordIndex];
        tokenPtr->type = KEL_TOKEN_WORD;

        src = SkipSeparators(src, end, parsePtr);
        if (src >= end) {
            parsePtr->term = src;
            break;
        }
        if (CHAR_TYPE(*src) & terminators) {
            parsePtr->term = src;
            // The terminator belongs to commandSize while term still points at it. For "set a 1;
            // b" the size is 8 and term is at the ';', so start plus size is where the next
            // command begins.
            src++;
            break;
        }

        tokenPtr->start = src;
        // The word is counted before its parts are parsed, which places its components directly
        // behind it in the array.
        parsePtr->numTokens++;
        parsePtr->numWords++;

        if (*src == '"') {
            const char *termPtr;
            if (ParseQuotedStringAt(interp, src, (int)(end - src), parsePtr, 1, &termPtr,
                                    depth) != KEL_OK) {
                goto error;
            }
            src = termPtr;
        } else if (*src == '{') {
            const char *termPtr;
            if (Kel_ParseBraces(interp, src, (int)(end - src), parsePtr, 1, &termPtr) != KEL_OK) {
                goto error;
            }
            src = termPtr;
        } else {
            if (ParseTokens(src, end, TYPE_SPACE | terminators, parsePtr, depth) != KEL_OK) {
                goto error;
            }
            src = parsePtr->term;
        }

        tokenPtr = &parsePtr->tokenPtr[wordIndex];
        tokenPtr->size = (int)(src - tokenPtr->start);
        // The count covers every token added since the word token, including those within
        // variables. The word "a$b" has three components: text, variable and variable name. A lone
        // text component makes a simple word, so "{}" and a bare "$" qualify too.
        tokenPtr->numComponents = parsePtr->numTokens - (wordIndex + 1);
        if (tokenPtr->numComponents == 1 && tokenPtr[1].type == KEL_TOKEN_TEXT) {
            tokenPtr->type = KEL_TOKEN_SIMPLE_WORD;
        }

        if (src < end && CHAR_TYPE(*src) == TYPE_SPACE) {
            src++;
            continue;
        }
        if (src + 1 < end && src[0] == '\\' && src[1] == '\n') {
            if (src + 2 == end) {
                parsePtr->incomplete = 1;
            }
            src += 2;
            continue;
        }
        if (src >= end) {
            parsePtr->term = src;
            break;
        }
        if (CHAR_TYPE(*src) & terminators) {
            parsePtr->term = src;
            src++;
            break;
        }
        // Only a quoted or braced word can get here, since ParseTokens stops a bare word at a
        // separator, a terminator or the end. The byte before src is thus the closing quote or
        // brace and selects the message.
        if (src[-1] == '"') {
            SetStaticResult(interp, "extra characters after close-quote");
            parsePtr->errorType = KEL_PARSE_QUOTE_EXTRA;
        } else {
            SetStaticResult(interp, "extra characters after close-brace");
            parsePtr->errorType = KEL_PARSE_BRACE_EXTRA;
        }
        parsePtr->term = src;
        goto error;
    }

    parsePtr->commandSize = (int)(src - parsePtr->commandStart);
    return KEL_OK;

error:
    Kel_FreeParse(parsePtr);
    if (parsePtr->commandStart == NULL) {
        parsePtr->commandStart = string;
    }
    // The size reaches up to the error position, not the end of the command: for "{a}b" it is 3.
    parsePtr->commandSize = (int)(parsePtr->term - parsePtr->commandStart);
    return KEL_ERROR;
}

// Expects string to point at the '$', which is skipped unchecked. The result is a variable token
// followed by a text token for the name and, for an array element, the tokens of the index. With
// append set, they go behind the tokens already in parsePtr.
int ParseVarNameAt(Kel_Interp *interp, const char *string, int numBytes, Kel_Parse *parsePtr,
                   int append, int depth) {
    if (numBytes < 0) {
        numBytes = (int)strlen(string);
    }
    const char *end = string + numBytes;
    if (!append) {
        InitParse(parsePtr, interp, string, end);
    }

    /* Room for the variable token and its name token. */
    if (parsePtr->numTokens + 2 > parsePtr->tokensAvailable) {
        KelExpandTokenArray(parsePtr);
    }
    int varIndex = parsePtr->numTokens;
    Kel_Token *tokenPtr = &parsePtr->tokenPtr[varIndex];
    tokenPtr->type = KEL_TOKEN_VARIABLE;
    tokenPtr->start = string;
    tokenPtr->numComponents = 0;
    parsePtr->numTokens++;

    const char *src = string + 1;
    if (src >= end) {
        goto justADollarSign;
    }

    // The name token is filled in but not counted yet, so falling back to a plain "$" leaves just
    // the first token.
    tokenPtr++;
    tokenPtr->type = KEL_TOKEN_TEXT;
    tokenPtr->numComponents = 0;
    if (*src == '{') {
        src++;
        tokenPtr->start = src;
        // The first '}' ends a braced name; backslashes, nested braces and parentheses have no
        // meaning here. "${a(b)}" has the single name token "a(b)".
        while (src < end && *src != '}') {
            src++;
        }
        if (src >= end) {
            SetStaticResult(interp, "missing close-brace for variable name");
            parsePtr->errorType = KEL_PARSE_MISSING_VAR_BRACE;
            parsePtr->term = tokenPtr->start - 1;
            parsePtr->incomplete = 1;
            goto error;
        }
        tokenPtr->size = (int)(src - tokenPtr->start);
        parsePtr->numTokens++;
        src++;
    } else {
        tokenPtr->start = src;
        while (src < end) {
            Kel_UniChar ch;
            int offset = CountedUtfToUniChar(src, end, &ch);
            unsigned char c = (unsigned char)(ch & 0xFF);
            if (IsAsciiAlnum(c) || c == '_') {
                src += offset;
                continue;
            }
            // Two or more colons are part of the name, a single one ends it: "$a::b" reads the
            // whole text, "$a:b" only "$a".
            if (*src == ':' && src + 1 < end && src[1] == ':') {
                src += 2;
                while (src < end && *src == ':') {
                    src++;
                }
                continue;
            }
            break;
        }

        bool array = (src < end && *src == '(');
        tokenPtr->size = (int)(src - tokenPtr->start);
        // An empty name is accepted when a '(' follows, so "$(x)" is an element of an array with
        // an empty name.
        if (tokenPtr->size == 0 && !array) {
            goto justADollarSign;
        }
        parsePtr->numTokens++;
        if (array) {
            // Just ')' stops the index, so it may contain spaces and semicolons as well as further
            // substitutions.
            if (ParseTokens(src + 1, end, TYPE_CLOSE_PAREN, parsePtr, depth) != KEL_OK) {
                goto error;
            }
            if (parsePtr->term >= end || *parsePtr->term != ')') {
                SetStaticResult(interp, "missing )");
                parsePtr->errorType = KEL_PARSE_MISSING_PAREN;
                parsePtr->term = src;
                parsePtr->incomplete = 1;
                goto error;
            }
            src = parsePtr->term + 1;
        }
    }

    tokenPtr = &parsePtr->tokenPtr[varIndex];
    tokenPtr->size = (int)(src - tokenPtr->start);
    // A scalar has one component, its name. "$a(1)" has two and a size of 5; an array element
    // never has fewer than two.
    tokenPtr->numComponents = parsePtr->numTokens - (varIndex + 1);
    return KEL_OK;

justADollarSign:
    /* A "$" that starts no variable name is plain text. */
    tokenPtr = &parsePtr->tokenPtr[varIndex];
    tokenPtr->type = KEL_TOKEN_TEXT;
    tokenPtr->size = (numBytes > 0) ? 1 : 0;
    tokenPtr->numComponents = 0;
    return KEL_OK;

error:
    Kel_FreeParse(parsePtr);
    return KEL_ERROR;
}

int ParseQuotedStringAt(Kel_Interp *interp, const char *string, int numBytes,
                        Kel_Parse *parsePtr, int append, const char **termPtr, int depth) {
    if (numBytes < 0) {
        numBytes = (int)strlen(string);
    }
    const char *end = string + numBytes;
    if (!append) {
        InitParse(parsePtr, interp, string, end);
    }

    // A quote within brackets does not end the string, because ParseTokens consumes the bracketed
    // command as a unit: in "x[b "c"]y" the string closes at the last quote.
    if (numBytes > 0 && ParseTokens(string + 1, end, TYPE_QUOTE, parsePtr, depth) != KEL_OK) {
        goto error;
    }
    if (numBytes == 0 || parsePtr->term >= end || *parsePtr->term != '"') {
        SetStaticResult(interp, "missing \"");
        parsePtr->errorType = KEL_PARSE_MISSING_QUOTE;
        // The error position goes back to the opening quote, wherever the search for the closing
        // one gave up.
        parsePtr->term = string;
        parsePtr->incomplete = 1;
        goto error;
    }
    if (termPtr != NULL) {
        *termPtr = parsePtr->term + 1;
    }
    return KEL_OK;

error:
    Kel_FreeParse(parsePtr);
    return KEL_ERROR;
}

} // namespace

extern "C" {

// After KEL_OK the caller owns the tokens and must call Kel_FreeParse; on an error they are
// already released. Tokens point into string, so that text has to outlive them.
int Kel_ParseCommand(Kel_Interp *interp, const char *string, int numBytes, int nested,
                     Kel_Parse *parsePtr) {
    return ParseCommandAt(interp, string, numBytes, nested, parsePtr, 0);
}

int Kel_ParseVarName(Kel_Interp *interp, const char *string, int numBytes, Kel_Parse *parsePtr,
                     int append) {
    return ParseVarNameAt(interp, string, numBytes, parsePtr, append, 0);
}

int Kel_ParseQuotedString(Kel_Interp *interp, const char *string, int numBytes,
                          Kel_Parse *parsePtr, int append, const char **termPtr) {
    return ParseQuotedStringAt(interp, string, numBytes, parsePtr, append, termPtr, 0);
}

int Kel_ParseBraces(Kel_Interp *interp, const char *string, int numBytes, Kel_Parse *parsePtr,
                    int append, const char **termPtr) {
    if (numBytes < 0) {
        numBytes = (int)strlen(string);
    }
    const char *end = string + numBytes;
    if (!append) {
        InitParse(parsePtr, interp, string, end);
    }

    const char *src = string + 1;
    int startIndex = parsePtr->numTokens;
    // Nesting is counted, not recursed into, so braces need no depth limit. Expects string to
    // point at the opening brace, which is already counted here.
    int level = 1;

    /* The text token being collected is always the one at numTokens, not yet counted. */
    if (parsePtr->numTokens == parsePtr->tokensAvailable) {
        KelExpandTokenArray(parsePtr);
    }
    Kel_Token *tokenPtr = &parsePtr->tokenPtr[parsePtr->numTokens];
    tokenPtr->type = KEL_TOKEN_TEXT;
    tokenPtr->start = src;
    tokenPtr->numComponents = 0;

    for (;;) {
        src = SkipBraceText(src, end);
        if (src >= end) {
            goto missingBrace;
        }
        if (CHAR_TYPE(*src) == TYPE_NORMAL) {
            src++;
        } else if (*src == '}') {
            if (--level == 0) {
                break;
            }
            src++;
        } else if (*src == '{') {
            level++;
            src++;
        } else if (*src == '\\') {
            // A backslash protects the byte behind it, so "\{" and "\}" do not change level.
            // Outside the newline case the sequence stays unaltered in the text token.
            int length = BackslashSize(src, end);
            if (src + 1 < end && src[1] == '\n') {
                /* A backslash-newline is replaced even inside braces, so it gets a token of
                 * its own between two text tokens. */
                if (src + 2 == end) {
                    parsePtr->incomplete = 1;
                }
                tokenPtr->size = (int)(src - tokenPtr->start);
                if (tokenPtr->size != 0) {
                    parsePtr->numTokens++;
                }
                // Two slots are needed: one for the backslash token and one for the text that may
                // follow it. An empty text token before the pair was not counted, so its slot is
                // reused.
                if (parsePtr->numTokens + 1 >= parsePtr->tokensAvailable) {
                    KelExpandTokenArray(parsePtr);
                }
                tokenPtr = &parsePtr->tokenPtr[parsePtr->numTokens];
                tokenPtr->type = KEL_TOKEN_BS;
                tokenPtr->start = src;
                tokenPtr->size = length;
                tokenPtr->numComponents = 0;
                parsePtr->numTokens++;
                src += length;
                tokenPtr++;
                tokenPtr->type = KEL_TOKEN_TEXT;
                tokenPtr->start = src;
                tokenPtr->numComponents = 0;
            } else {
                src += length;
            }
        } else {
            src++;
        }
    }

    /* Keep the last text token when it holds something or when it is the only token. */
    if (src != tokenPtr->start || parsePtr->numTokens == startIndex) {
        tokenPtr->size = (int)(src - tokenPtr->start);
        parsePtr->numTokens++;
    }
    if (termPtr != NULL) {
        *termPtr = src + 1;
    }
    return KEL_OK;

missingBrace:
    SetStaticResult(interp, "missing close-brace");
    parsePtr->errorType = KEL_PARSE_MISSING_BRACE;
    parsePtr->term = string;
    parsePtr->incomplete = 1;
    if (interp != NULL) {
        /* A brace after a "#" on one line hints at a comment that swallowed a brace. */
        bool openBrace = false;
        // The scan runs backwards, so a '{' is seen before the '#' to its left, and a newline
        // resets the flag. Stopping above string leaves out the opening brace and keeps src[-1]
        // within the text.
        for (src = end - 1; src > string; src--) {
            if (*src == '{') {
                openBrace = true;
            } else if (*src == '\n') {
                openBrace = false;
            } else if (*src == '#' && openBrace && IsRuntimeSpace((unsigned char)src[-1])) {
                Kel_AppendResult(interp, ": possible unbalanced brace in comment", (char *)NULL);
                break;
            }
        }
    }
    Kel_FreeParse(parsePtr);
    return KEL_ERROR;
}

int Kel_CommandComplete(const char *cmd) {
    return CommandComplete(cmd, (int)strlen(cmd));
}

// Uses the stored length instead of strlen, so a NUL byte inside the script does not cut it short.
int KelObjCommandComplete(Kel_Obj *cmdObjPtr) {
    int length;
    const char *script = Kel_GetStringFromObj(cmdObjPtr, &length);
    return CommandComplete(script, length);
}

// Judges a name by its spelling alone, without looking up a variable. An empty name gives 1, as do
// "a:b" and "a;b"; "a::b", "a(b)" and names with blanks, quotes, braces or substitution characters
// give 0.
int KelIsLocalScalar(const char *src, int len) {
    if (len <= 0) {
        return 1;
    }
    const char *lastChar = src + (len - 1);
    for (const char *p = src; p <= lastChar; p++) {
        int type = CHAR_TYPE(*p);
        if (type != TYPE_NORMAL && type != TYPE_COMMAND_END) {
            return 0;
        }
        if (*p == '(') {
            if (*lastChar == ')') {
                return 0;
            }
        } else if (*p == ':' && p != lastChar && p[1] == ':') {
            return 0;
        }
    }
    return 1;
}

} // extern "C"
