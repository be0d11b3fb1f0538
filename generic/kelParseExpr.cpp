/* Expression parser: turns the text of an expression into prefix-form tokens of a parse record
 * (sub-expressions, operators and operands) for the expression compiler. */
#include "kelInt.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

/* Lexeme codes. */
enum {
    LITERAL = 0,
    FUNC_NAME = 1,
    OPEN_BRACKET = 2,
    OPEN_BRACE = 3,
    OPEN_PAREN = 4,
    CLOSE_PAREN = 5,
    DOLLAR = 6,
    QUOTE = 7,
    COMMA = 8,
    END = 9,
    UNKNOWN = 10,
    // From here to OR the codes follow precedence from tightest to loosest, with the operators of
    // one level side by side. ParseBinaryLevel tests a whole level as a range, for instance LESS
    // to GEQ as 18 to 21, so a new operator must be numbered inside its own level.
    MULT = 11,
    DIVIDE = 12,
    MOD = 13,
    PLUS = 14,
    MINUS = 15,
    LEFT_SHIFT = 16,
    RIGHT_SHIFT = 17,
    LESS = 18,
    GREATER = 19,
    LEQ = 20,
    GEQ = 21,
    EQUAL = 22,
    NEQ = 23,
    BIT_AND = 24,
    BIT_XOR = 25,
    BIT_OR = 26,
    AND = 27,
    OR = 28,
    QUESTY = 29,
    COLON = 30,
    NOT = 31,
    BIT_NOT = 32
};

// The state shared by the scanner and all parsing levels, holding one lexeme of lookahead. A
// parsing function is entered with its first lexeme already read here and, on success, leaves the
// first lexeme after its construct.
struct ExprParseInfo {
    Kel_Parse *parsePtr;
    int lexeme;
    // First byte of the current lexeme, which also serves as the reported position of a syntax or
    // depth error.
    const char *start;
    int size;
    // Where the next scan begins. ParsePrimaryExpr moves it forward after a variable, string or
    // command, because the scanner itself steps over the opening character alone.
    const char *next;
    // End of the lexeme before the current one, without the white space between them. Sizes of
    // finished sub-expressions are measured to this point, since the lookahead has already gone
    // past it.
    const char *prevEnd;
    const char *originalExpr;
    // One past the last byte of the text, which need not be followed by a NUL.
    const char *lastChar;
    int depth; /* conditional and unary levels being parsed */
};

/* The byte at p, or NUL at and after lastChar: the text is never read beyond its count. */
inline char ByteAt(const char *p, const char *lastChar) { return p < lastChar ? *p : '\0'; }

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

inline bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The range from tab to carriage return takes in newline, vertical tab and form feed; plain byte
// comparisons keep the result independent of the locale.
inline bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Gives -1 for a byte that is no digit in base 16. Callers working in a smaller base must also
// compare the value with that base, as "a" gives 10.
int DigitValue(unsigned char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/* Reads an unsigned number with base detection (0x hexadecimal, leading 0 octal, else decimal)
 * and reports whether it exceeds 32 bits; returns the position after the digits read. */
const char *ScanUnsigned(const char *src, const char *lastChar, bool *overflowPtr) {
    // The first byte is read directly, so src must lie before lastChar.
    const char *p = src;
    int base = 10;
    if (*p == '0') {
        char next = ByteAt(p + 1, lastChar);
        // The prefix counts only with a hexadecimal digit behind it. For "0x" followed by
        // something else the number is the octal "0" and reading stops at the x.
        if ((next == 'x' || next == 'X') && DigitValue((unsigned char)ByteAt(p + 2, lastChar)) >= 0) {
            base = 16;
            p += 2;
        } else {
            // The leading zero is not skipped: the loop reads it as an octal digit, so a lone "0"
            // still yields a number one byte long.
            base = 8;
        }
    }
    uint64_t value = 0;
    bool overflow = false;
    for (;; p++) {
        int digit = DigitValue((unsigned char)ByteAt(p, lastChar));
        if (digit < 0 || digit >= base) {
            break;
        }
        // After an overflow the digits are still stepped over, so that the returned position is
        // the end of the number, but no longer added up. Until then value fits in 32 bits, so one
        // more multiply and add cannot overflow 64. For "4294967296" the last step gives 429496729
        // * 10 + 6, one above the limit.
        if (!overflow) {
            value = value * (uint64_t)base + (uint64_t)digit;
            if (value > 0xFFFFFFFFu) {
                overflow = true;
            }
        }
    }
    *overflowPtr = overflow;
    return p;
}

// Records a syntax error at the current lexeme. The error type and position are set even without
// an interpreter; only the message depends on one.
void ExprSyntaxError(ExprParseInfo *infoPtr) {
    Kel_Parse *parsePtr = infoPtr->parsePtr;
    if (parsePtr->interp != NULL) {
        int numBytes = (int)(infoPtr->lastChar - infoPtr->originalExpr);
        // The quoted text is cut at 60 bytes. With 28 bytes in front, the closing quote and the
        // NUL this needs 90 of the 100 in the buffer, and the precision in the format also keeps
        // snprintf inside a text that has no NUL.
        if (numBytes > 60) {
            numBytes = 60;
        }
        char buffer[100];
        snprintf(buffer, sizeof(buffer), "syntax error in expression \"%.*s\"", numBytes,
                 infoPtr->originalExpr);
        Kel_ResetResult(parsePtr->interp);
        Kel_AppendResult(parsePtr->interp, buffer, (char *)NULL);
    }
    parsePtr->errorType = KEL_PARSE_SYNTAX;
    parsePtr->term = infoPtr->start;
}

bool IsAlnumByte(char c) {
    return IsDigit((unsigned char)c) || IsAlpha((unsigned char)c);
}

// Takes a plain char so that it fits the function pointer through which FloatEnd chooses its digit
// test.
bool IsHexDigitByte(char c) { return DigitValue((unsigned char)c) >= 0; }

// Tests whether the text begins with the word in either case; what follows the word is not
// examined. The word must consist of lower-case letters, because the upper-case form is computed
// by shifting each letter. A text that ends early yields NUL and so fails.
bool MatchesWord(const char *p, const char *lastChar, const char *lowerWord) {
    for (; *lowerWord != '\0'; p++, lowerWord++) {
        char c = ByteAt(p, lastChar);
        if (c != *lowerWord && c != *lowerWord - 'a' + 'A') {
            return false;
        }
    }
    return true;
}

/* The end of the longest floating-point number that starts at src (a digit, "." or an "n")
 * in the syntax of strtod: decimal or hexadecimal digits with a point and an exponent, or a
 * NaN with its optional parenthesised tag. Returns src when no number starts there. */
const char *FloatEnd(const char *src, const char *lastChar) {
    const char *p = src;
    if (*p == 'n' || *p == 'N') {
        if (!MatchesWord(p, lastChar, "nan")) {
            return src;
        }
        p += 3;
        if (ByteAt(p, lastChar) == '(') {
            const char *q = p + 1;
            while (IsAlnumByte(ByteAt(q, lastChar)) || ByteAt(q, lastChar) == '_') {
                q++;
            }
            // The tag belongs to the number only when its closing parenthesis is found; otherwise
            // the number ends after the three letters and the parenthesis is left for the next
            // lexeme.
            if (ByteAt(q, lastChar) == ')') {
                p = q + 1;
            }
        }
        return p;
    }

    bool hex = false;
    if (*p == '0' && (ByteAt(p + 1, lastChar) == 'x' || ByteAt(p + 1, lastChar) == 'X')) {
        const char *q = p + 2;
        // A hexadecimal number needs a digit directly after the x or after a point, as in "0x.8".
        // Failing that, p stays on the zero and the decimal path reads just "0".
        if (IsHexDigitByte(ByteAt(q, lastChar)) ||
            (ByteAt(q, lastChar) == '.' && IsHexDigitByte(ByteAt(q + 1, lastChar)))) {
            hex = true;
            p = q;
        }
    }
    bool (*isDigit)(char) = hex ? IsHexDigitByte : [](char c) { return IsDigit((unsigned char)c); };
    int digits = 0;
    while (isDigit(ByteAt(p, lastChar))) {
        p++;
        digits++;
    }
    if (ByteAt(p, lastChar) == '.') {
        p++;
        while (isDigit(ByteAt(p, lastChar))) {
            p++;
            digits++;
        }
    }
    // A point without digits on either side is not a number, while "5." and ".5" each have one
    // digit and pass.
    if (digits == 0) {
        return src;
    }
    char expMark = ByteAt(p, lastChar);
    // A hexadecimal number marks its exponent with p, because e is one of its digits.
    if (hex ? (expMark == 'p' || expMark == 'P') : (expMark == 'e' || expMark == 'E')) {
        const char *q = p + 1;
        if (ByteAt(q, lastChar) == '+' || ByteAt(q, lastChar) == '-') {
            q++;
        }
        // The exponent is taken only when a digit follows the mark and optional sign: "1.5e3" is
        // taken whole, but "2e+" ends after the 2. The exponent's digits are decimal in both
        // forms.
        if (IsDigit((unsigned char)ByteAt(q, lastChar))) {
            while (IsDigit((unsigned char)ByteAt(q, lastChar))) {
                q++;
            }
            p = q;
        }
    }
    return p;
}

/* strtod on the counted text from src to numEnd, through a NUL-terminated copy. */
double CountedStrtod(const char *src, const char *numEnd, const char **termPtr) {
    char buffer[64];
    size_t length = (size_t)(numEnd - src);
    // Numbers of up to 63 bytes are copied to the stack; longer ones get a heap block that is
    // released below.
    char *copy = (length < sizeof(buffer)) ? buffer : ckalloc((unsigned int)length + 1);
    memcpy(copy, src, length);
    copy[length] = '\0';
    char *stop;
    // The stopping place is found in the copy and carried back to the same offset in the original
    // text. This has to happen before the copy is released.
    double value = strtod(copy, &stop);
    *termPtr = src + (stop - copy);
    if (copy != buffer) {
        ckfree(copy);
    }
    return value;
}

/* Reads an integer or floating-point literal at src; returns 1 with the lexeme set, 0 when no
 * number starts there, -1 on a bad number (message and error type set). */
int ExprNumber(ExprParseInfo *infoPtr, const char *src) {
    Kel_Parse *parsePtr = infoPtr->parsePtr;
    Kel_Interp *interp = parsePtr->interp;
    unsigned char c = (unsigned char)*src;

    // Integers are tried first. Text that KelLooksLikeInt turns down goes on to the floating-point
    // branch below.
    if (IsDigit(c) && KelLooksLikeInt(src, (int)(infoPtr->lastChar - src))) {
        bool overflow;
        const char *termPtr = ScanUnsigned(src, infoPtr->lastChar, &overflow);
        if (overflow) {
            if (interp != NULL) {
                const char *msg = "integer value too large to represent";
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, msg, (char *)NULL);
                Kel_SetErrorCode(interp, "ARITH", "IOVERFLOW", msg, (char *)NULL);
            }
            parsePtr->errorType = KEL_PARSE_BAD_NUMBER;
            return -1;
        }
        // For "089" the octal scan stops at the 8, and finding a digit there is what tells a bad
        // octal number from a number followed by an operator.
        if (IsDigit((unsigned char)ByteAt(termPtr, infoPtr->lastChar))) {
            /* Reading stopped inside a run of digits: a leading zero made it octal. */
            if (interp != NULL) {
                // The message quotes the whole run of digits, not just the part that was read, so
                // "089" appears in full.
                const char *p = src;
                while (IsDigit((unsigned char)ByteAt(p, infoPtr->lastChar))) {
                    p++;
                }
                char *digits = ckalloc((unsigned int)(p - src + 1));
                memcpy(digits, src, (size_t)(p - src));
                digits[p - src] = '\0';
                Kel_ResetResult(interp);
                Kel_AppendResult(interp, "\"", digits, "\" is an invalid octal number",
                                 (char *)NULL);
                ckfree(digits);
            }
            parsePtr->errorType = KEL_PARSE_BAD_NUMBER;
            return -1;
        }
        infoPtr->lexeme = LITERAL;
        infoPtr->start = src;
        infoPtr->size = (int)(termPtr - src);
        infoPtr->next = termPtr;
        return 1;
    }

    // A point or an n may begin a number or something else. When FloatEnd finds none, termPtr
    // stays at src and the function returns 0, which lets ExprNextToken try a name such as one
    // starting with n.
    if (IsDigit(c) || c == '.' || c == 'N' || c == 'n') {
        const char *termPtr = src;
        const char *numEnd = FloatEnd(src, infoPtr->lastChar);
        // strtod sets errno on a range error but does not clear it on success, so a value left
        // from earlier work would look like a failure.
        errno = 0;
        double value = (numEnd != src) ? CountedStrtod(src, numEnd, &termPtr) : 0.0;
        if (termPtr != src) {
            // Any range report rejects the literal, overflow and underflow alike; the value is
            // passed on for the message.
            if (errno != 0) {
                if (interp != NULL) {
                    KelExprFloatError(interp, value);
                }
                parsePtr->errorType = KEL_PARSE_BAD_NUMBER;
                return -1;
            }
            infoPtr->lexeme = LITERAL;
            infoPtr->start = src;
            infoPtr->size = (int)(termPtr - src);
            infoPtr->next = termPtr;
            return 1;
        }
    }
    return 0;
}

/* An operator of one character, or of two when the second is second1 or second2; the
 * two-character form is preferred. */
int TwoCharOperator(ExprParseInfo *infoPtr, const char *src, int single, char second1,
                    int double1, char second2, int double2) {
    // Size and next position are already set for one character by ExprNextToken, so this case
    // changes the lexeme alone.
    infoPtr->lexeme = single;
    char next = ByteAt(src + 1, infoPtr->lastChar);
    // Operators with a single two-character form pass 0 for the second one. The NUL test keeps
    // that 0 from matching the end of the text.
    if (next != '\0' && (next == second1 || next == second2)) {
        infoPtr->lexeme = (next == second1) ? double1 : double2;
        infoPtr->size = 2;
        infoPtr->next = src + 2;
    }
    return KEL_OK;
}

/* Decodes one character without reading at or after lastChar; a sequence cut there reads as
 * the character of its first byte. */
int CountedUtfToUniChar(const char *src, const char *lastChar, Kel_UniChar *chPtr) {
    if (Kel_UtfCharComplete(src, (int)(lastChar - src))) {
        return Kel_UtfToUniChar(src, chPtr);
    }
    *chPtr = (Kel_UniChar)(unsigned char)*src;
    return 1;
}

/* Reads the next lexeme into the parse state. */
int ExprNextToken(ExprParseInfo *infoPtr) {
    Kel_Parse *parsePtr = infoPtr->parsePtr;
    const char *src = infoPtr->next;

    // Taken before white space is skipped, so that the size of a construct ending here leaves out
    // the blanks behind it.
    infoPtr->prevEnd = src;
    for (;;) {
        if (src < infoPtr->lastChar && IsSpace((unsigned char)*src)) {
            src++;
        } else if (src + 1 < infoPtr->lastChar && src[0] == '\\' && src[1] == '\n') {
            // A backslash directly before a newline counts as white space, provided both bytes lie
            // inside the text.
            src += 2;
        } else {
            break;
        }
    }
    parsePtr->term = src;
    infoPtr->start = src;
    infoPtr->size = 0;
    // The end is a lexeme of size zero that does not advance, so asking again gives END again.
    if (src >= infoPtr->lastChar) {
        infoPtr->lexeme = END;
        infoPtr->next = src;
        return KEL_OK;
    }

    // Numbers come before the switch because ".5" starts with a point and a NaN with a letter,
    // which would otherwise be read as an unknown character and a name.
    int number = ExprNumber(infoPtr, src);
    if (number < 0) {
        return KEL_ERROR;
    }
    if (number > 0) {
        return KEL_OK;
    }

    // Defaults for a lexeme of one character; the two-character operators and names overwrite what
    // differs.
    infoPtr->start = src;
    infoPtr->size = 1;
    infoPtr->next = src + 1;
    switch (*src) {
    case '[':
        infoPtr->lexeme = OPEN_BRACKET;
        return KEL_OK;
    case '{':
        infoPtr->lexeme = OPEN_BRACE;
        return KEL_OK;
    case '(':
        infoPtr->lexeme = OPEN_PAREN;
        return KEL_OK;
    case ')':
        infoPtr->lexeme = CLOSE_PAREN;
        return KEL_OK;
    case '$':
        infoPtr->lexeme = DOLLAR;
        return KEL_OK;
    case '"':
        infoPtr->lexeme = QUOTE;
        return KEL_OK;
    case ',':
        infoPtr->lexeme = COMMA;
        return KEL_OK;
    case '*':
        infoPtr->lexeme = MULT;
        return KEL_OK;
    case '/':
        infoPtr->lexeme = DIVIDE;
        return KEL_OK;
    case '%':
        infoPtr->lexeme = MOD;
        return KEL_OK;
    case '+':
        infoPtr->lexeme = PLUS;
        return KEL_OK;
    case '-':
        infoPtr->lexeme = MINUS;
        return KEL_OK;
    case '?':
        infoPtr->lexeme = QUESTY;
        return KEL_OK;
    case ':':
        infoPtr->lexeme = COLON;
        return KEL_OK;
    case '^':
        infoPtr->lexeme = BIT_XOR;
        return KEL_OK;
    case '~':
        infoPtr->lexeme = BIT_NOT;
        return KEL_OK;
    case '<':
        return TwoCharOperator(infoPtr, src, LESS, '<', LEFT_SHIFT, '=', LEQ);
    case '>':
        return TwoCharOperator(infoPtr, src, GREATER, '>', RIGHT_SHIFT, '=', GEQ);
    case '=':
        // A single "=" is no operator here, so it becomes UNKNOWN while "==" becomes EQUAL.
        return TwoCharOperator(infoPtr, src, UNKNOWN, '=', EQUAL, 0, 0);
    case '!':
        return TwoCharOperator(infoPtr, src, NOT, '=', NEQ, 0, 0);
    case '&':
        return TwoCharOperator(infoPtr, src, BIT_AND, '&', AND, 0, 0);
    case '|':
        return TwoCharOperator(infoPtr, src, BIT_OR, '|', OR, 0, 0);
    default: {
        Kel_UniChar ch;
        int offset = CountedUtfToUniChar(src, infoPtr->lastChar, &ch);
        unsigned char c = (unsigned char)(ch & 0xFF);
        if (IsAlpha(c)) {
            /* A name: letters, digits and underscores, judged by their low 8 bits. */
            while (IsAlpha(c) || IsDigit(c) || c == '_') {
                // The step is the byte length of the character just accepted, so a multi-byte
                // character is passed over whole.
                src += offset;
                if (src >= infoPtr->lastChar) {
                    break;
                }
                offset = CountedUtfToUniChar(src, infoPtr->lastChar, &ch);
                c = (unsigned char)(ch & 0xFF);
            }
            // Keeps the name's size and the next scan position within the counted text.
            if (src > infoPtr->lastChar) {
                src = infoPtr->lastChar;
            }
            infoPtr->lexeme = FUNC_NAME;
            infoPtr->size = (int)(src - infoPtr->start);
            infoPtr->next = src;
        } else {
            infoPtr->lexeme = UNKNOWN;
        }
        return KEL_OK;
    }
    }
}

/* Puts a sub-expression token and an operator token in front of the tokens from firstIndex on:
 * they describe a binary operation whose left operand starts there. */
void PrependSubExprTokens(const char *op, int opBytes, const char *src, int srcBytes,
                          int firstIndex, ExprParseInfo *infoPtr) {
    Kel_Parse *parsePtr = infoPtr->parsePtr;
    // Makes room for two tokens: the array grows when fewer than two places are free.
    if (parsePtr->numTokens + 1 >= parsePtr->tokensAvailable) {
        KelExpandTokenArray(parsePtr);
    }
    // The pointer is taken after the growth above, which may move the array.
    Kel_Token *firstTokenPtr = &parsePtr->tokenPtr[firstIndex];
    memmove(firstTokenPtr + 2, firstTokenPtr,
            (size_t)(parsePtr->numTokens - firstIndex) * sizeof(Kel_Token));
    parsePtr->numTokens += 2;

    firstTokenPtr->type = KEL_TOKEN_SUB_EXPR;
    firstTokenPtr->start = src;
    firstTokenPtr->size = srcBytes;
    // A component count covers every token behind this one that belongs to it, nested ones and the
    // operator included. With a left operand of two tokens at index 0, numTokens is now 4 and the
    // count is 3.
    firstTokenPtr->numComponents = parsePtr->numTokens - (firstIndex + 1);

    firstTokenPtr[1].type = KEL_TOKEN_OPERATOR;
    firstTokenPtr[1].start = op;
    firstTokenPtr[1].size = opBytes;
    firstTokenPtr[1].numComponents = 0;
}

/* Lays out a chain of left-associative operations whose operand tokens start at firstIndex:
 * in front of them one sub-expression token and one operator token per operation, the last
 * operation outermost, as if each had been put in front when its right operand was parsed. */
template <typename Operation>
void LayOutChain(const Operation *chain, int count, const char *src, int firstIndex,
                 ExprParseInfo *infoPtr) {
    Kel_Parse *parsePtr = infoPtr->parsePtr;
    int added = 2 * count;
    // A long chain may need more room than one growth provides, so the check repeats until all the
    // added tokens fit.
    while (parsePtr->numTokens + added >= parsePtr->tokensAvailable) {
        KelExpandTokenArray(parsePtr);
    }
    Kel_Token *firstTokenPtr = &parsePtr->tokenPtr[firstIndex];
    memmove(firstTokenPtr + added, firstTokenPtr,
            (size_t)(parsePtr->numTokens - firstIndex) * sizeof(Kel_Token));
    parsePtr->numTokens += added;
    for (int j = 0; j < count; j++) {
        // The pairs are placed in reverse: the last operation gets firstIndex and the first ends
        // up directly before the operands, which makes it the innermost.
        int index = firstIndex + 2 * (count - 1 - j);
        Kel_Token *tokenPtr = &parsePtr->tokenPtr[index];
        tokenPtr->type = KEL_TOKEN_SUB_EXPR;
        tokenPtr->start = src;
        // All operations of the chain start at the same place and differ in their end: in "1+2+3"
        // the inner one is 3 bytes long and the outer one 5.
        tokenPtr->size = (int)(chain[j].end - src);
        // tokenEnd was counted before the move, so added shifts it to the new position. For
        // "1+2+3", with two tokens per literal, the ends are 4 and 6 and added is 4. The inner
        // operation at index 2 gets 4 + 4 - 3 = 5 components, the outer one at index 0 gets 6 + 4
        // - 1 = 9.
        tokenPtr->numComponents = chain[j].tokenEnd + added - (index + 1);
        tokenPtr[1].type = KEL_TOKEN_OPERATOR;
        tokenPtr[1].start = chain[j].op;
        tokenPtr[1].size = chain[j].opBytes;
        tokenPtr[1].numComponents = 0;
    }
}

// Declared early because the grammar is circular: the binary levels end in ParseUnaryExpr, whose
// operands lead back to ParseCondExpr through parentheses and function arguments.
int ParseCondExpr(ExprParseInfo *infoPtr);
int ParseUnaryExpr(ExprParseInfo *infoPtr);

/* One left-associative binary precedence level: operands at the next higher level joined by
 * operators whose lexeme codes run from First to Last. */
template <int (*Operand)(ExprParseInfo *), int First, int Last>
int ParseBinaryLevel(ExprParseInfo *infoPtr) {
    Kel_Parse *parsePtr = infoPtr->parsePtr;
    // Token position and text start must be saved before the first operand is parsed, since both
    // move with it; the layout at the end needs them.
    int firstIndex = parsePtr->numTokens;
    const char *srcStart = infoPtr->start;

    if (Operand(infoPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    // Without an operator of this level the operand's tokens stand as they are, so passing through
    // a level costs no extra token.
    if (infoPtr->lexeme < First || infoPtr->lexeme > Last) {
        return KEL_OK;
    }
    /* The first operation needs nothing but its operator; a chain of operations is laid out
     * once at the end, with one move of the operand tokens, rather than with a move per
     * operator. */
    struct Operation {
        const char *op;
        int opBytes;
        const char *end;  /* where its right operand ends in the text */
        int tokenEnd;     /* token count after its right operand, before the layout */
    };
    enum { LOCAL_OPERATIONS = 8 };
    Operation local[LOCAL_OPERATIONS];
    std::vector<Operation> more; /* a chain longer than the local room */
    int count = 0;
    while (infoPtr->lexeme >= First && infoPtr->lexeme <= Last) {
        // The operator's place and size are copied now, because reading the right operand replaces
        // the current lexeme.
        Operation operation{infoPtr->start, infoPtr->size, NULL, 0};
        if (ExprNextToken(infoPtr) != KEL_OK || Operand(infoPtr) != KEL_OK) {
            return KEL_ERROR;
        }
        // The lexeme after the right operand has already been read, so the operand's end is the
        // previous lexeme's end and not the current start.
        operation.end = infoPtr->prevEnd;
        operation.tokenEnd = parsePtr->numTokens;
        // True once, at the ninth operation: the eight stored locally are copied over first so
        // that the vector holds the complete chain in order.
        if (count == LOCAL_OPERATIONS) {
            more.assign(local, local + LOCAL_OPERATIONS);
        }
        if (count < LOCAL_OPERATIONS) {
            local[count] = operation;
        } else {
            more.push_back(operation);
        }
        count++;
    }
    LayOutChain(count <= LOCAL_OPERATIONS ? local : more.data(), count, srcStart, firstIndex,
                infoPtr);
    return KEL_OK;
}

// The tightest binary level. The functions from here to ParseLorExpr form a ladder in which each
// takes the one before it as its operand parser.
int ParseMultiplyExpr(ExprParseInfo *infoPtr) {
    return ParseBinaryLevel<ParseUnaryExpr, MULT, MOD>(infoPtr);
}
// In "1+2*3" the right operand comes from ParseMultiplyExpr, which returns only after "2*3" is
// finished, so the product is nested inside the sum.
int ParseAddExpr(ExprParseInfo *infoPtr) {
    return ParseBinaryLevel<ParseMultiplyExpr, PLUS, MINUS>(infoPtr);
}
int ParseShiftExpr(ExprParseInfo *infoPtr) {
    return ParseBinaryLevel<ParseAddExpr, LEFT_SHIFT, RIGHT_SHIFT>(infoPtr);
}
int ParseRelationalExpr(ExprParseInfo *infoPtr) {
    return ParseBinaryLevel<ParseShiftExpr, LESS, GEQ>(infoPtr);
}
int ParseEqualityExpr(ExprParseInfo *infoPtr) {
    return ParseBinaryLevel<ParseRelationalExpr, EQUAL, NEQ>(infoPtr);
}
int ParseBitAndExpr(ExprParseInfo *infoPtr) {
    return ParseBinaryLevel<ParseEqualityExpr, BIT_AND, BIT_AND>(infoPtr);
}
int ParseBitXorExpr(ExprParseInfo *infoPtr) {
    return ParseBinaryLevel<ParseBitAndExpr, BIT_XOR, BIT_XOR>(infoPtr);
}
int ParseBitOrExpr(ExprParseInfo *infoPtr) {
    return ParseBinaryLevel<ParseBitXorExpr, BIT_OR, BIT_OR>(infoPtr);
}
int ParseLandExpr(ExprParseInfo *infoPtr) {
    return ParseBinaryLevel<ParseBitOrExpr, AND, AND>(infoPtr);
}
// The loosest binary level, and the one through which ParseCondExpr enters the ladder.
int ParseLorExpr(ExprParseInfo *infoPtr) {
    return ParseBinaryLevel<ParseLandExpr, OR, OR>(infoPtr);
}

/* Counts one more level of recursion for as long as it lives; false when the expression
 * nests deeper than the parser goes (the error is then reported). */
class DepthGuard {
  public:
    explicit DepthGuard(ExprParseInfo *infoPtr) : infoPtr_(infoPtr) { infoPtr_->depth++; }
    ~DepthGuard() { infoPtr_->depth--; }
    // A copy would lower the count a second time, hence no copying.
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

    // Must be asked right after construction, before any recursion. A refusal needs no undoing by
    // the caller, as the destructor takes the level back.
    bool Allowed() {
        // Two limits apply: a fixed number of levels and the stack space left. The outermost level
        // does without the stack check.
        if (infoPtr_->depth <= KEL_MAX_PARSE_DEPTH &&
            (infoPtr_->depth == 1 || KelpCheckStackSpace())) {
            return true;
        }
        Kel_Parse *parsePtr = infoPtr_->parsePtr;
        if (parsePtr->interp != NULL) {
            Kel_SetResult(parsePtr->interp, (char *)"expression nested too deeply", KEL_STATIC);
        }
        parsePtr->errorType = KEL_PARSE_TOO_DEEP;
        parsePtr->term = infoPtr_->start;
        return false;
    }

  private:
    ExprParseInfo *infoPtr_;
};

/* condExpr: lorExpr ['?' condExpr ':' condExpr] */
int ParseCondExpr(ExprParseInfo *infoPtr) {
    Kel_Parse *parsePtr = infoPtr->parsePtr;
    int firstIndex = parsePtr->numTokens;
    const char *srcStart = infoPtr->start;
    DepthGuard depth(infoPtr);
    if (!depth.Allowed()) {
        return KEL_ERROR;
    }

    if (ParseLorExpr(infoPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    if (infoPtr->lexeme != QUESTY) {
        return KEL_OK;
    }

    /* Size and component count of the sub-expression are known only at the end. */
    PrependSubExprTokens(infoPtr->start, 1, srcStart, 0, firstIndex, infoPtr);
    if (ExprNextToken(infoPtr) != KEL_OK || ParseCondExpr(infoPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    if (infoPtr->lexeme != COLON) {
        ExprSyntaxError(infoPtr);
        return KEL_ERROR;
    }
    // Parsing the last part as a full conditional makes the operator group to the right:
    // "a?b:c?d:e" is read as "a?b:(c?d:e)".
    if (ExprNextToken(infoPtr) != KEL_OK || ParseCondExpr(infoPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    // The token is looked up again by index because parsing the branches may have moved the array.
    // For "1?2:3" there are 8 tokens by now, the pair in front and two per literal, so the count
    // becomes 7.
    Kel_Token *condTokenPtr = &parsePtr->tokenPtr[firstIndex];
    condTokenPtr->size = (int)(infoPtr->prevEnd - srcStart);
    condTokenPtr->numComponents = parsePtr->numTokens - (firstIndex + 1);
    return KEL_OK;
}

/* Appends a token and returns its index. */
int AppendToken(Kel_Parse *parsePtr, int type, const char *start, int size) {
    if (parsePtr->numTokens == parsePtr->tokensAvailable) {
        KelExpandTokenArray(parsePtr);
    }
    int index = parsePtr->numTokens++;
    Kel_Token *tokenPtr = &parsePtr->tokenPtr[index];
    tokenPtr->type = type;
    tokenPtr->start = start;
    tokenPtr->size = size;
    tokenPtr->numComponents = 0;
    return index;
}

/* primaryExpr: literal | varReference | quotedString | '[' command ']' | mathFuncCall
 *            | '(' condExpr ')' | braced string */
int ParsePrimaryExpr(ExprParseInfo *infoPtr) {
    Kel_Parse *parsePtr = infoPtr->parsePtr;
    Kel_Interp *interp = parsePtr->interp;
    // Saved because the lookahead is replaced while the operand is being parsed.
    int lexeme = infoPtr->lexeme;

    // Parentheses leave no token of their own: the grouping shows in the nesting of the inner
    // tokens. This case therefore returns before the sub-expression token below is added.
    if (lexeme == OPEN_PAREN) {
        if (ExprNextToken(infoPtr) != KEL_OK || ParseCondExpr(infoPtr) != KEL_OK) {
            return KEL_ERROR;
        }
        if (infoPtr->lexeme != CLOSE_PAREN) {
            ExprSyntaxError(infoPtr);
            return KEL_ERROR;
        }
        return ExprNextToken(infoPtr);
    }

    // The remaining forms are wrapped in a sub-expression token, added now with a placeholder size
    // so that it precedes its parts.
    int exprIndex = AppendToken(parsePtr, KEL_TOKEN_SUB_EXPR, infoPtr->start, 0);

    switch (lexeme) {
    case LITERAL:
        AppendToken(parsePtr, KEL_TOKEN_TEXT, infoPtr->start, infoPtr->size);
        parsePtr->tokenPtr[exprIndex].size = infoPtr->size;
        parsePtr->tokenPtr[exprIndex].numComponents = 1;
        break;

    case DOLLAR: {
        const char *dollarPtr = infoPtr->start;
        if (Kel_ParseVarName(interp, dollarPtr, (int)(infoPtr->lastChar - dollarPtr), parsePtr,
                             1) != KEL_OK) {
            return KEL_ERROR;
        }
        // The variable's token comes directly after the wrapper. Its size tells where scanning
        // resumes, and the wrapper counts the variable's components plus the variable token
        // itself.
        Kel_Token *varTokenPtr = &parsePtr->tokenPtr[exprIndex + 1];
        infoPtr->next = dollarPtr + varTokenPtr->size;
        parsePtr->tokenPtr[exprIndex].size = varTokenPtr->size;
        parsePtr->tokenPtr[exprIndex].numComponents = varTokenPtr->numComponents + 1;
        break;
    }

    case QUOTE:
    case OPEN_BRACE: {
        const char *stringStart = infoPtr->start;
        const char *termPtr;
        int firstIndex = parsePtr->numTokens;
        int code;
        if (lexeme == QUOTE) {
            code = Kel_ParseQuotedString(interp, stringStart,
                                         (int)(infoPtr->lastChar - stringStart), parsePtr, 1,
                                         &termPtr);
        } else {
            code = Kel_ParseBraces(interp, stringStart, (int)(infoPtr->lastChar - stringStart),
                                   parsePtr, 1, &termPtr);
        }
        if (code != KEL_OK) {
            return KEL_ERROR;
        }
        infoPtr->next = termPtr;

        Kel_Token *exprTokenPtr = &parsePtr->tokenPtr[exprIndex];
        exprTokenPtr->size = (int)(termPtr - stringStart);
        // The string parsers append their pieces to the same record, so the difference in token
        // count is the number of components.
        exprTokenPtr->numComponents = parsePtr->numTokens - firstIndex;

        /* A string of several pieces is one word made of them. */
        if (exprTokenPtr->numComponents > 1) {
            if (parsePtr->numTokens >= parsePtr->tokensAvailable) {
                KelExpandTokenArray(parsePtr);
            }
            Kel_Token *tokenPtr = &parsePtr->tokenPtr[firstIndex];
            memmove(tokenPtr + 1, tokenPtr,
                    (size_t)(parsePtr->numTokens - firstIndex) * sizeof(Kel_Token));
            parsePtr->numTokens++;
            // Looked up again because the growth above may have moved the array.
            exprTokenPtr = &parsePtr->tokenPtr[exprIndex];
            exprTokenPtr->numComponents++;
            tokenPtr->type = KEL_TOKEN_WORD;
            tokenPtr->start = exprTokenPtr->start;
            tokenPtr->size = exprTokenPtr->size;
            tokenPtr->numComponents = exprTokenPtr->numComponents - 1;
        }
        break;
    }

    case OPEN_BRACKET: {
        int cmdIndex = AppendToken(parsePtr, KEL_TOKEN_COMMAND, infoPtr->start, 0);
        const char *src = infoPtr->next;
        // The commands inside the brackets are parsed into a separate record, so their tokens do
        // not enter the expression; only the extent of the whole bracket is kept.
        Kel_Parse nested;
        for (;;) {
            // One command is parsed per round, and the loop goes on until one ends at the closing
            // bracket. On failure the details are copied from the nested record, as the caller
            // sees only the outer one.
            if (Kel_ParseCommand(interp, src, (int)(parsePtr->end - src), 1, &nested) != KEL_OK) {
                parsePtr->term = nested.term;
                parsePtr->errorType = nested.errorType;
                parsePtr->incomplete = nested.incomplete;
                return KEL_ERROR;
            }
            src = nested.commandStart + nested.commandSize;
            Kel_FreeParse(&nested);
            if (nested.term < parsePtr->end && *nested.term == ']' && !nested.incomplete) {
                break;
            }
            // The text ended before a closing bracket. The error points back at the opening one,
            // and incomplete tells the caller that more text could finish the command.
            if (src >= parsePtr->end) {
                if (interp != NULL) {
                    Kel_SetResult(interp, (char *)"missing close-bracket", KEL_STATIC);
                }
                parsePtr->term = parsePtr->tokenPtr[cmdIndex].start;
                parsePtr->errorType = KEL_PARSE_MISSING_BRACKET;
                parsePtr->incomplete = 1;
                return KEL_ERROR;
            }
        }
        Kel_Token *tokenPtr = &parsePtr->tokenPtr[cmdIndex];
        // At this point src is past the closing bracket, so the size covers both brackets.
        tokenPtr->size = (int)(src - tokenPtr->start);
        infoPtr->next = src;
        parsePtr->tokenPtr[exprIndex].size = tokenPtr->size;
        parsePtr->tokenPtr[exprIndex].numComponents = 1;
        break;
    }

    case FUNC_NAME: {
        // A function name is stored as an operator token with its arguments behind it, the same
        // prefix layout that the other operators use.
        AppendToken(parsePtr, KEL_TOKEN_OPERATOR, infoPtr->start, infoPtr->size);
        if (ExprNextToken(infoPtr) != KEL_OK) {
            return KEL_ERROR;
        }
        if (infoPtr->lexeme != OPEN_PAREN) {
            ExprSyntaxError(infoPtr);
            return KEL_ERROR;
        }
        if (ExprNextToken(infoPtr) != KEL_OK) {
            return KEL_ERROR;
        }
        // An empty argument list skips the loop, and the call then has the name token as its only
        // component.
        if (infoPtr->lexeme != CLOSE_PAREN) {
            for (;;) {
                if (ParseCondExpr(infoPtr) != KEL_OK) {
                    return KEL_ERROR;
                }
                if (infoPtr->lexeme == CLOSE_PAREN) {
                    break;
                }
                if (infoPtr->lexeme != COMMA) {
                    ExprSyntaxError(infoPtr);
                    return KEL_ERROR;
                }
                if (ExprNextToken(infoPtr) != KEL_OK) {
                    return KEL_ERROR;
                }
            }
        }
        Kel_Token *exprTokenPtr = &parsePtr->tokenPtr[exprIndex];
        // The closing parenthesis is still the current lexeme, so next is the position just after
        // it. For "max(1,2)" the size is 8, and the count is 5: the name and two tokens for each
        // argument.
        exprTokenPtr->size = (int)(infoPtr->next - exprTokenPtr->start);
        exprTokenPtr->numComponents = parsePtr->numTokens - (exprIndex + 1);
        break;
    }

    // Reached when no operand can start with the lexeme, for example at END after "1+" or at a
    // stray comma.
    default:
        ExprSyntaxError(infoPtr);
        return KEL_ERROR;
    }

    // The common step that reads the lookahead after the operand, starting from the next position
    // that the cases above have set.
    if (ExprNextToken(infoPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    parsePtr->term = infoPtr->next;
    return KEL_OK;
}

/* unaryExpr: ('+' | '-' | '~' | '!') unaryExpr | primaryExpr */
int ParseUnaryExpr(ExprParseInfo *infoPtr) {
    Kel_Parse *parsePtr = infoPtr->parsePtr;
    int lexeme = infoPtr->lexeme;

    if (lexeme != PLUS && lexeme != MINUS && lexeme != BIT_NOT && lexeme != NOT) {
        return ParsePrimaryExpr(infoPtr);
    }
    const char *srcStart = infoPtr->start;
    // Only signs and negations count here; a plain operand has already gone to ParsePrimaryExpr.
    // Without this a long row of operators would recurse unchecked.
    DepthGuard depth(infoPtr);
    if (!depth.Allowed()) {
        return KEL_ERROR;
    }
    int exprIndex = AppendToken(parsePtr, KEL_TOKEN_SUB_EXPR, srcStart, 0);
    AppendToken(parsePtr, KEL_TOKEN_OPERATOR, srcStart, 1);
    // The operand is again a unary expression, so operators in a row nest from the right, and
    // "-2+3" negates the 2 before the sum is formed.
    if (ExprNextToken(infoPtr) != KEL_OK || ParseUnaryExpr(infoPtr) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_Token *exprTokenPtr = &parsePtr->tokenPtr[exprIndex];
    exprTokenPtr->size = (int)(infoPtr->prevEnd - srcStart);
    // For "-5" there are 4 tokens, the wrapper, the operator and two for the literal, so the count
    // is 3 and the size 2.
    exprTokenPtr->numComponents = parsePtr->numTokens - (exprIndex + 1);
    return KEL_OK;
}


} // namespace

// Entry point: prepares the parse record, reads the first lexeme and parses one conditional
// expression that must use up the text. On success the tokens stay in the record, pointing into
// the caller's string, which must therefore outlive them.
extern "C" int Kel_ParseExpr(Kel_Interp *interp, const char *string, int numBytes,
                             Kel_Parse *parsePtr) {
    // A null string is treated as empty text, which then fails as a syntax error because an
    // operand is required.
    if (string == NULL) {
        string = "";
        numBytes = 0;
    }
    // A negative count means that the string ends at its NUL.
    if (numBytes < 0) {
        numBytes = (int)strlen(string);
    }
    const char *end = string + numBytes;

    parsePtr->commentStart = NULL;
    parsePtr->commentSize = 0;
    parsePtr->commandStart = NULL;
    parsePtr->commandSize = 0;
    parsePtr->numWords = 0;
    // Parsing begins with the array inside the record itself; KelExpandTokenArray is called when
    // it gets too small.
    parsePtr->tokenPtr = parsePtr->staticTokens;
    parsePtr->numTokens = 0;
    parsePtr->tokensAvailable = NUM_STATIC_TOKENS;
    parsePtr->errorType = KEL_PARSE_SUCCESS;
    parsePtr->string = string;
    parsePtr->end = end;
    parsePtr->interp = interp;
    parsePtr->term = string;
    parsePtr->incomplete = 0;

    ExprParseInfo info;
    info.parsePtr = parsePtr;
    info.lexeme = UNKNOWN;
    info.start = NULL;
    info.size = 0;
    info.next = string;
    info.prevEnd = string;
    info.originalExpr = string;
    info.lastChar = end;
    info.depth = 0;

    // The parsing functions expect their first lexeme to be present, so one must be read before
    // the first of them runs.
    int code = ExprNextToken(&info);
    if (code == KEL_OK) {
        code = ParseCondExpr(&info);
    }
    // Something left over is an error even though the part before it was valid: in "1 2" the first
    // literal parses and the second remains as the current lexeme.
    if (code == KEL_OK && info.lexeme != END) {
        ExprSyntaxError(&info);
        code = KEL_ERROR;
    }
    // A failed parse releases its tokens here, so the caller is left with the error type and
    // position but no tokens.
    if (code != KEL_OK) {
        Kel_FreeParse(parsePtr);
    }
    return code;
}
