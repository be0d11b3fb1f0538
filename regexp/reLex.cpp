/* The pattern lexer: directives and embedded options, tokens of the advanced, extended, basic
 * and literal syntaxes, bounds, bracket contents, escapes and interpolated class texts. */
#include "reInt.h"

namespace {

/* Texts that class escapes and word constraints are rewritten into. */
const Kel_UniChar backd[] = {'[', '[', ':', 'd', 'i', 'g', 'i', 't', ':', ']', ']'};
const Kel_UniChar backD[] = {'[', '^', '[', ':', 'd', 'i', 'g', 'i', 't', ':', ']', ']'};
// The br variants omit the outer brackets because they are spliced in where a bracket expression
// is already open: [\d_] is then read as [[:digit:]_].
const Kel_UniChar brbackd[] = {'[', ':', 'd', 'i', 'g', 'i', 't', ':', ']'};
const Kel_UniChar backs[] = {'[', '[', ':', 's', 'p', 'a', 'c', 'e', ':', ']', ']'};
const Kel_UniChar backS[] = {'[', '^', '[', ':', 's', 'p', 'a', 'c', 'e', ':', ']', ']'};
const Kel_UniChar brbacks[] = {'[', ':', 's', 'p', 'a', 'c', 'e', ':', ']'};
const Kel_UniChar backw[] = {'[', '[', ':', 'a', 'l', 'n', 'u', 'm', ':', ']', '_', ']'};
const Kel_UniChar backW[] = {'[', '^', '[', ':', 'a', 'l', 'n', 'u', 'm', ':', ']', '_', ']'};
const Kel_UniChar brbackw[] = {'[', ':', 'a', 'l', 'n', 'u', 'm', ':', ']', '_'};

// Works only on true arrays; on a pointer, sizeof would give the pointer's size and so a wrong
// end.
#define ENDOF(array) ((array) + sizeof(array) / sizeof((array)[0]))

// now and stop delimit the text being read, which may be a spliced class text, so none of these
// tests looks past the end of a splice into the pattern behind it.
inline bool AtEos(const ReCompiler *v) { return v->now >= v->stop; }
inline bool Have(const ReCompiler *v, long n) { return v->stop - v->now >= n; }
inline bool Next1(const ReCompiler *v, Kel_UniChar c) { return !AtEos(v) && v->now[0] == c; }
inline bool Next2(const ReCompiler *v, Kel_UniChar a, Kel_UniChar b) {
    return Have(v, 2) && v->now[0] == a && v->now[1] == b;
}

// Stores the token as the current lookahead and returns true, so a lexing branch can finish with a
// single return. The value is reset to 0 when none is given, so that no value of an earlier token
// lingers.
inline bool Ret(ReCompiler *v, int type, int value = 0) {
    v->nextType = type;
    v->nextValue = value;
    return true;
}

// Leaves nextType as it was; the recorded error makes the next ReLexNext call deliver RE_T_EOS.
inline bool Fail(ReCompiler *v, int code) {
    ReSetError(v, code);
    return false;
}

inline bool IsAlnum(Kel_UniChar c) { return Kel_UniCharIsAlpha(c) || Kel_UniCharIsDigit(c); }
inline bool IsAsciiDigit(Kel_UniChar c) { return c >= '0' && c <= '9'; }

// Redirects reading to a constant text and remembers where to resume. There is a single save slot,
// so a splice must be finished and popped before the next one starts. The class texts keep to this
// because they contain no backslash that could trigger another splice.
void Interpolate(ReCompiler *v, const Kel_UniChar *begin, const Kel_UniChar *end) {
    v->saveNow = v->now;
    v->saveStop = v->stop;
    v->now = begin;
    v->stop = end;
}

/* White space and comments of the expanded form. */
void Skip(ReCompiler *v) {
    const Kel_UniChar *start = v->now;
    // A comment ends before its newline, which the next round then takes as white space. The loop
    // therefore passes over any mix of blanks and comment lines and stops at the first character
    // that is neither.
    for (;;) {
        while (!AtEos(v) && Kel_UniCharIsSpace(*v->now)) {
            v->now++;
        }
        if (AtEos(v) || *v->now != '#') {
            break;
        }
        while (!AtEos(v) && *v->now != '\n') {
            v->now++;
        }
    }
    if (v->now != start) {
        ReNote(v, REG_UNONPOSIX);
    }
}

/* Directives and embedded options at the start of the pattern. */
void Prefixes(ReCompiler *v) {
    // A pattern already flagged literal has no directives: a leading *** or (?i) is ordinary text
    // there.
    if (v->cflags & REG_LITERAL) {
        return;
    }
    if (Have(v, 4) && v->now[0] == '*' && v->now[1] == '*' && v->now[2] == '*') {
        switch (v->now[3]) {
        case '?':
            ReSetError(v, REG_BADPAT);
            return;
        case '=':
            ReNote(v, REG_UNONPOSIX);
            // The rest is literal, so the syntax, expanded and newline flags are dropped, and the
            // return keeps a following (?i) from being read as options.
            v->cflags |= REG_LITERAL;
            v->cflags &= ~(RE_ADVANCED_SYNTAX | REG_EXPANDED_FORM | RE_NEWLINE_FLAGS);
            v->now += 4;
            return;
        case ':':
            ReNote(v, REG_UNONPOSIX);
            // Both syntax bits are now set, so the check below passes and embedded options may
            // still follow, as in ***:(?i)abc.
            v->cflags |= RE_ADVANCED_SYNTAX;
            v->now += 4;
            break;
        default:
            ReSetError(v, REG_BADRPT);
            return;
        }
    }
    if ((v->cflags & RE_ADVANCED_SYNTAX) != RE_ADVANCED_SYNTAX) {
        return;
    }
    // The letter test separates options from groups such as (?:, (?= and (?#, which are left for
    // ReLexNext.
    if (Have(v, 3) && v->now[0] == '(' && v->now[1] == '?' && Kel_UniCharIsAlpha(v->now[2])) {
        ReNote(v, REG_UNONPOSIX);
        v->now += 2;
        // Letters apply from left to right and a later one overrides an earlier one: (?ic) ends up
        // case-sensitive. The loop stops at the first non-letter, which must be the closing
        // parenthesis.
        for (; !AtEos(v) && Kel_UniCharIsAlpha(*v->now); v->now++) {
            switch (*v->now) {
            case 'b':
                // With both syntax bits cleared, ReLexStart selects the basic syntax for the
                // remainder of the pattern.
                v->cflags &= ~(RE_ADVANCED_SYNTAX | REG_LITERAL);
                break;
            case 'c':
                v->cflags &= ~REG_NOCASE;
                break;
            case 'e':
                v->cflags |= REG_EXTENDED_SYNTAX;
                v->cflags &= ~(REG_ADVANCED_FEATURES | REG_LITERAL);
                break;
            case 'i':
                v->cflags |= REG_NOCASE;
                break;
            case 'm':
            case 'n':
                v->cflags |= RE_NEWLINE_FLAGS;
                break;
            case 'p':
                v->cflags |= REG_NEWLINE_STOP;
                v->cflags &= ~REG_NEWLINE_ANCHOR;
                break;
            case 'q':
                v->cflags |= REG_LITERAL;
                v->cflags &= ~RE_ADVANCED_SYNTAX;
                break;
            case 's':
                v->cflags &= ~RE_NEWLINE_FLAGS;
                break;
            case 't':
                v->cflags &= ~REG_EXPANDED_FORM;
                break;
            case 'w':
                v->cflags &= ~REG_NEWLINE_STOP;
                v->cflags |= REG_NEWLINE_ANCHOR;
                break;
            case 'x':
                v->cflags |= REG_EXPANDED_FORM;
                break;
            default:
                ReSetError(v, REG_BADOPT);
                return;
            }
        }
        if (!Next1(v, ')')) {
            ReSetError(v, REG_BADOPT);
            return;
        }
        v->now++;
        // Done after the whole list so that the order of letters does not matter: (?qx) and (?xq)
        // both give a literal pattern without the expanded form. REG_NOCASE is kept, so (?qi) is a
        // case-insensitive literal.
        if (v->cflags & REG_LITERAL) {
            v->cflags &= ~(REG_EXPANDED_FORM | RE_NEWLINE_FLAGS);
        }
    }
}

/* Reads from minLength to maxLength digits of the base. The value is kept modulo 2^32 (the
 * caller keeps 16 bits of it); *saturated gets the value capped so that it never wraps. */
uint32_t LexDigits(ReCompiler *v, int base, int minLength, int maxLength, uint32_t *saturated) {
    uint32_t n = 0;
    uint32_t capped = 0;
    int length = 0;
    for (; length < maxLength && !AtEos(v); length++) {
        Kel_UniChar c = *v->now;
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else {
            d = -1;
        }
        // A digit too large for the base ends the number without an error and stays unread: in
        // base 8, the 8 of 128 is left for the next token.
        if (d < 0 || d >= base) {
            break;
        }
        v->now++;
        n = n * (uint32_t)base + (uint32_t)d;
        // Growth stops once the value exceeds 100000000, so the largest result is 100000000 * 16 +
        // 15, which fits 32 bits. For the decimal digits 4294967297, n wraps to 1 while capped
        // stays at 429496729, so the number cannot pass for back-reference 1.
        capped = capped > 100000000u ? capped : capped * (uint32_t)base + (uint32_t)d;
    }
    // The count read so far is still returned here, so callers must test ReIsErr before they use
    // it.
    if (length < minLength) {
        ReSetError(v, REG_EESCAPE);
    }
    if (saturated != nullptr) {
        *saturated = capped;
    }
    return n;
}

/* An escape of the advanced syntax; the backslash is consumed and a character follows. */
bool LexEscape(ReCompiler *v) {
    Kel_UniChar c = *v->now++;
    // Escaped punctuation stands for itself. Every letter or digit must match a case below,
    // otherwise the escape is an error; this includes non-ASCII letters, as the test is not
    // limited to ASCII.
    if (!IsAlnum(c)) {
        return Ret(v, RE_T_PLAIN, c);
    }
    ReNote(v, REG_UNONPOSIX);
    switch (c) {
    case 'a':
        return Ret(v, RE_T_PLAIN, 7);
    case 'A':
        return Ret(v, RE_T_SBEGIN);
    case 'b':
        return Ret(v, RE_T_PLAIN, 8);
    case 'B':
        return Ret(v, RE_T_PLAIN, '\\');
    case 'c':
        ReNote(v, REG_UUNPORT);
        if (AtEos(v)) {
            return Fail(v, REG_EESCAPE);
        }
        // Keeps the low five bits, so \cA (0x41) and \ca (0x61) both give character 1.
        return Ret(v, RE_T_PLAIN, *v->now++ & 0x1F);
    case 'd':
    case 'D':
    case 's':
    case 'S':
    case 'w':
    case 'W':
        // Returned as an internal type with the letter as value, because the replacement text
        // depends on whether the caller is inside brackets.
        return Ret(v, RE_T_CLASSESC, c);
    case 'e':
        ReNote(v, REG_UUNPORT);
        return Ret(v, RE_T_PLAIN, 27);
    case 'f':
        return Ret(v, RE_T_PLAIN, 12);
    case 'm':
        // The same token as the [[:<:]] constraint, so both spellings look alike to the parser.
        return Ret(v, '<');
    case 'M':
        return Ret(v, '>');
    case 'n':
        return Ret(v, RE_T_PLAIN, 10);
    case 'r':
        return Ret(v, RE_T_PLAIN, 13);
    case 't':
        return Ret(v, RE_T_PLAIN, 9);
    case 'v':
        return Ret(v, RE_T_PLAIN, 11);
    case 'u': {
        // Exactly four digits: fewer are an error, and a fifth is left as the next plain
        // character.
        uint32_t n = LexDigits(v, 16, 4, 4, nullptr);
        if (ReIsErr(v)) {
            return Fail(v, REG_EESCAPE);
        }
        return Ret(v, RE_T_PLAIN, (Kel_UniChar)n);
    }
    case 'U': {
        uint32_t n = LexDigits(v, 16, 8, 8, nullptr);
        if (ReIsErr(v)) {
            return Fail(v, REG_EESCAPE);
        }
        return Ret(v, RE_T_PLAIN, (Kel_UniChar)n);
    }
    case 'x': {
        ReNote(v, REG_UUNPORT);
        // Takes all hex digits that follow, up to 255, and the cast keeps the low bits: \x414243
        // gives 0x4243. A hex digit meant as a separate character cannot directly follow this
        // escape.
        uint32_t n = LexDigits(v, 16, 1, 255, nullptr);
        if (ReIsErr(v)) {
            return Fail(v, REG_EESCAPE);
        }
        return Ret(v, RE_T_PLAIN, (Kel_UniChar)n);
    }
    case 'y':
        ReNote(v, REG_ULOCALE);
        return Ret(v, RE_T_WBDRY);
    case 'Y':
        ReNote(v, REG_ULOCALE);
        return Ret(v, RE_T_NWBDRY);
    case 'Z':
        return Ret(v, RE_T_SEND);
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
        // save points just after the first digit. The digit is read again as part of the number,
        // and save serves both to detect a one-digit number and to rewind.
        const Kel_UniChar *save = v->now;
        v->now--;
        uint32_t number;
        LexDigits(v, 10, 1, 255, &number);
        if (ReIsErr(v)) {
            return Fail(v, REG_EESCAPE);
        }
        // One digit is a back-reference whatever the group count; more digits are one only if
        // subexprOpened reaches that number. With 12 groups opened, \12 refers to group 12; with 3
        // it is reread as octal, 1 * 8 + 2 = 10, a newline.
        if (v->now == save || (number > 0 && number <= (uint32_t)v->subexprOpened)) {
            ReNote(v, REG_UBACKREF);
            return Ret(v, RE_T_BACKREF, (int)number);
        }
        /* not a back-reference: read it again as an octal escape */
        v->now = save;
    }
        [[fallthrough]];
    case '0': {
        ReNote(v, REG_UUNPORT);
        // Steps back over the first digit so that it counts as one of the at most three octal
        // digits. If that digit is 8 or 9, none is read and the minimum of one turns \89 into
        // REG_EESCAPE when there are too few groups.
        v->now--;
        uint32_t n = LexDigits(v, 8, 1, 3, nullptr);
        if (ReIsErr(v)) {
            return Fail(v, REG_EESCAPE);
        }
        return Ret(v, RE_T_PLAIN, (Kel_UniChar)n);
    }
    default:
        return Fail(v, REG_EESCAPE);
    }
}

/* The name of a [. .], [= =] or [: :] element, up to its terminator. */
bool LexName(ReCompiler *v, int type, Kel_UniChar delimiter) {
    const Kel_UniChar *start = v->now;
    while (!AtEos(v)) {
        // The delimiter may occur within the name as long as no ] follows it. nameStart points
        // into the text being read, without a copy, so the name is usable only while that text
        // exists.
        if (v->now[0] == delimiter && v->now + 1 < v->stop && v->now[1] == ']') {
            v->nameStart = start;
            v->nameLength = (size_t)(v->now - start);
            v->now += 2;
            return Ret(v, type);
        }
        v->now++;
    }
    return Fail(v, REG_EBRACK);
}

bool IsWordBracket(const ReCompiler *v) {
    // Called with the first [ already consumed, so six characters remain of [[:<:]] or [[:>:]]. It
    // only looks; the caller skips them and stays out of the bracket context.
    return Have(v, 6) && v->now[0] == '[' && v->now[1] == ':' &&
           (v->now[2] == '<' || v->now[2] == '>') && v->now[3] == ':' && v->now[4] == ']' &&
           v->now[5] == ']';
}

/* One token of the basic syntax, its first character c already read. */
bool BasicNext(ReCompiler *v, Kel_UniChar c) {
    switch (c) {
    case '*':
        // With nothing before it to repeat, a star is an ordinary character: at the start, after
        // \( or after an anchoring ^.
        if (v->lastType == RE_T_EMPTY || v->lastType == '(' || v->lastType == '^') {
            return Ret(v, RE_T_PLAIN, c);
        }
        return Ret(v, '*', 1);
    case '[':
        if (IsWordBracket(v)) {
            Kel_UniChar which = v->now[2];
            v->now += 6;
            ReNote(v, REG_UNONPOSIX);
            return Ret(v, which == '<' ? '<' : '>');
        }
        v->context = RE_L_BRACK;
        if (Next1(v, '^')) {
            // The ^ is consumed with the bracket and shows only as value 0, so the first member
            // still sees [ as lastType. A leading ] or - is therefore plain in complemented sets
            // too.
            v->now++;
            return Ret(v, '[', 0);
        }
        return Ret(v, '[', 1);
    case '.':
        return Ret(v, '.');
    case '^':
        if (v->lastType == RE_T_EMPTY) {
            return Ret(v, '^');
        }
        if (v->lastType == '(') {
            ReNote(v, REG_UUNSPEC);
            return Ret(v, '^');
        }
        return Ret(v, RE_T_PLAIN, c);
    case '$':
        if (v->cflags & REG_EXPANDED_FORM) {
            // Trailing blanks and comments must go first, or the $ in an expanded pattern like "a$
            // # end" would not be seen as the last character.
            Skip(v);
        }
        if (AtEos(v)) {
            return Ret(v, '$');
        }
        // Only a look ahead: the \) stays unread and becomes the next token.
        if (Next2(v, '\\', ')')) {
            ReNote(v, REG_UUNSPEC);
            return Ret(v, '$');
        }
        return Ret(v, RE_T_PLAIN, c);
    case '\\':
        break;
    default:
        return Ret(v, RE_T_PLAIN, c);
    }
    if (AtEos(v)) {
        return Fail(v, REG_EESCAPE);
    }
    c = *v->now++;
    switch (c) {
    case '{':
        // From here characters are read as bound contents until \} restores the basic context.
        v->context = RE_L_BBND;
        ReNote(v, REG_UBOUNDS);
        return Ret(v, '{');
    case '(':
        return Ret(v, '(', 1);
    case ')':
        return Ret(v, ')', c);
    case '<':
        ReNote(v, REG_UNONPOSIX);
        return Ret(v, '<');
    case '>':
        ReNote(v, REG_UNONPOSIX);
        return Ret(v, '>');
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9':
        ReNote(v, REG_UBACKREF);
        // A single digit is taken, so \12 is back-reference 1 followed by a plain 2.
        return Ret(v, RE_T_BACKREF, c - '0');
    default:
        if (IsAlnum(c)) {
            ReNote(v, REG_UBSALNUM);
            ReNote(v, REG_UUNSPEC);
        }
        return Ret(v, RE_T_PLAIN, c);
    }
}

const Kel_UniChar *ClassText(int letter, bool inBrackets, const Kel_UniChar **end) {
    switch (letter) {
    case 'd':
        *end = inBrackets ? ENDOF(brbackd) : ENDOF(backd);
        return inBrackets ? brbackd : backd;
    case 's':
        *end = inBrackets ? ENDOF(brbacks) : ENDOF(backs);
        return inBrackets ? brbacks : backs;
    case 'w':
        *end = inBrackets ? ENDOF(brbackw) : ENDOF(backw);
        return inBrackets ? brbackw : backw;
    // A complement cannot be written as a list of members inside an open bracket expression, so
    // the capital letters have no text there. The caller turns the null into REG_EESCAPE, as for
    // [\D].
    case 'D':
        *end = inBrackets ? nullptr : ENDOF(backD);
        return inBrackets ? nullptr : backD;
    case 'S':
        *end = inBrackets ? nullptr : ENDOF(backS);
        return inBrackets ? nullptr : backS;
    case 'W':
        *end = inBrackets ? nullptr : ENDOF(backW);
        return inBrackets ? nullptr : backW;
    default:
        *end = nullptr;
        return nullptr;
    }
}

} // namespace

bool ReLexNext(ReCompiler *v) {
    // After an error each call yields the end token and false without reading, so the first error
    // ends the token stream.
    if (ReIsErr(v)) {
        v->nextType = RE_T_EOS;
        return false;
    }
    // The previous token decides how *, ^, ], - and ) are read, so it is saved once per call,
    // before any branch can overwrite nextType.
    v->lastType = v->nextType;
    // nextType is RE_T_EMPTY only before the first token, so the start anchor is delivered once,
    // without consuming pattern text.
    if (v->nextType == RE_T_EMPTY && (v->cflags & REG_BOS_ONLY)) {
        return Ret(v, RE_T_SBEGIN);
    }
    // Repeats for input that yields no token of its own: (?#...) comments and class escapes, which
    // are replaced by their text.
    for (;;) {
        // Popping comes before the end test below; otherwise the end of a spliced text would be
        // taken for the end of the pattern.
        if (v->saveNow != nullptr && AtEos(v)) {
            v->now = v->saveNow;
            v->stop = v->saveStop;
            v->saveNow = v->saveStop = nullptr;
        }
        if (v->cflags & REG_EXPANDED_FORM) {
            // Inside brackets and in literal text, blanks and # are ordinary characters, so those
            // contexts are not skipped.
            switch (v->context) {
            case RE_L_ERE:
            case RE_L_BRE:
            case RE_L_EBND:
            case RE_L_BBND:
                Skip(v);
                break;
            default:
                break;
            }
        }
        if (AtEos(v)) {
            switch (v->context) {
            case RE_L_EBND:
            case RE_L_BBND:
                return Fail(v, REG_EBRACE);
            case RE_L_BRACK:
                return Fail(v, REG_EBRACK);
            default:
                return Ret(v, RE_T_EOS);
            }
        }
        Kel_UniChar c = *v->now++;
        switch (v->context) {
        case RE_L_BRE:
            return BasicNext(v, c);
        case RE_L_Q:
            return Ret(v, RE_T_PLAIN, c);
        case RE_L_EBND:
        case RE_L_BBND:
            switch (c) {
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return Ret(v, RE_T_DIGIT, c - '0');
            case ',':
                return Ret(v, ',');
            case '}':
                if (v->context == RE_L_EBND) {
                    v->context = RE_L_ERE;
                    if ((v->cflags & REG_ADVANCED_FEATURES) && Next1(v, '?')) {
                        // The trailing ? is swallowed and reported as value 0, marking the bound
                        // non-greedy; 1 means greedy. The quantifiers *, + and ? use the same
                        // values.
                        v->now++;
                        ReNote(v, REG_UNONPOSIX);
                        return Ret(v, '}', 0);
                    }
                    return Ret(v, '}', 1);
                }
                return Fail(v, REG_BADBR);
            case '\\':
                if (v->context == RE_L_BBND && Next1(v, '}')) {
                    v->now++;
                    v->context = RE_L_BRE;
                    return Ret(v, '}', 1);
                }
                return Fail(v, REG_BADBR);
            default:
                return Fail(v, REG_BADBR);
            }
        case RE_L_BRACK:
            switch (c) {
            case ']':
                // A ] right after the opening bracket is a member, so []a] matches ] or a.
                if (v->lastType == '[') {
                    return Ret(v, RE_T_PLAIN, c);
                }
                v->context = (v->cflags & REG_EXTENDED_SYNTAX) ? RE_L_ERE : RE_L_BRE;
                return Ret(v, ']');
            case '\\': {
                ReNote(v, REG_UBBS);
                if (!(v->cflags & REG_ADVANCED_FEATURES)) {
                    return Ret(v, RE_T_PLAIN, c);
                }
                ReNote(v, REG_UNONPOSIX);
                if (AtEos(v)) {
                    return Fail(v, REG_EESCAPE);
                }
                if (!LexEscape(v)) {
                    return false;
                }
                // Only plain characters and lower-case class escapes may appear in brackets.
                // Anything else LexEscape returns, such as an anchor or a back-reference, has no
                // text and fails below.
                if (v->nextType == RE_T_PLAIN) {
                    return true;
                }
                const Kel_UniChar *end;
                const Kel_UniChar *text = nullptr;
                if (v->nextType == RE_T_CLASSESC) {
                    text = ClassText(v->nextValue, true, &end);
                }
                if (text == nullptr) {
                    return Fail(v, REG_EESCAPE);
                }
                Interpolate(v, text, end);
                // Drops the internal type. lastType is left alone by the jump, so the first
                // spliced token sees the token that came before the escape.
                v->nextType = v->lastType;
                continue;
            }
            case '-':
                // A hyphen is plain when first or last, as in [-a] and [a-]; elsewhere it is the
                // range operator.
                if (v->lastType == '[' || Next1(v, ']')) {
                    return Ret(v, RE_T_PLAIN, c);
                }
                return Ret(v, RE_T_RANGE, c);
            case '[':
                if (AtEos(v)) {
                    return Fail(v, REG_EBRACK);
                }
                // The next character is only peeked at. If it is none of . = : then [ is a plain
                // member and that character is read as the next token.
                switch (*v->now) {
                case '.':
                    v->now++;
                    return LexName(v, RE_T_COLLEL, '.');
                case '=':
                    v->now++;
                    ReNote(v, REG_ULOCALE);
                    return LexName(v, RE_T_ECLASS, '=');
                case ':':
                    v->now++;
                    ReNote(v, REG_ULOCALE);
                    return LexName(v, RE_T_CCLASS, ':');
                default:
                    return Ret(v, RE_T_PLAIN, c);
                }
            default:
                return Ret(v, RE_T_PLAIN, c);
            }
        default:
            break;
        }

        /* advanced and extended text */
        switch (c) {
        case '|':
            return Ret(v, '|');
        case '*':
        case '+':
        case '?':
            if ((v->cflags & REG_ADVANCED_FEATURES) && Next1(v, '?')) {
                v->now++;
                ReNote(v, REG_UNONPOSIX);
                return Ret(v, c, 0);
            }
            return Ret(v, c, 1);
        case '{':
            if (v->cflags & REG_EXPANDED_FORM) {
                Skip(v);
            }
            // Without a digit the brace is plain text, so a{,3} is not a bound.
            if (AtEos(v) || !IsAsciiDigit(*v->now)) {
                ReNote(v, REG_UBRACES);
                ReNote(v, REG_UUNSPEC);
                return Ret(v, RE_T_PLAIN, c);
            }
            ReNote(v, REG_UBOUNDS);
            v->context = RE_L_EBND;
            return Ret(v, '{');
        case '(':
            if ((v->cflags & REG_ADVANCED_FEATURES) && Next1(v, '?')) {
                ReNote(v, REG_UNONPOSIX);
                v->now++;
                if (AtEos(v)) {
                    return Fail(v, REG_BADRPT);
                }
                switch (*v->now++) {
                case ':':
                    // Value 0 marks a group that does not capture. REG_NOSUBEXPR gives ordinary
                    // parentheses the same value further down.
                    return Ret(v, '(', 0);
                case '#':
                    // The comment ends at the first ), with no nesting, and one left open simply
                    // runs to the end of the text.
                    while (!AtEos(v) && *v->now != ')') {
                        v->now++;
                    }
                    if (!AtEos(v)) {
                        v->now++;
                    }
                    continue;
                case '=':
                    ReNote(v, REG_ULOOKAHEAD);
                    return Ret(v, RE_T_LACON, 1);
                case '!':
                    ReNote(v, REG_ULOOKAHEAD);
                    return Ret(v, RE_T_LACON, 0);
                default:
                    return Fail(v, REG_BADRPT);
                }
            }
            return Ret(v, '(', (v->cflags & REG_NOSUBEXPR) ? 0 : 1);
        case ')':
            if (v->lastType == '(') {
                ReNote(v, REG_UUNSPEC);
            }
            return Ret(v, ')', c);
        case '[':
            // Tested before entering the bracket context, since the word constraints look like
            // bracket expressions but are complete tokens.
            if (IsWordBracket(v)) {
                Kel_UniChar which = v->now[2];
                v->now += 6;
                ReNote(v, REG_UNONPOSIX);
                return Ret(v, which == '<' ? '<' : '>');
            }
            v->context = RE_L_BRACK;
            if (Next1(v, '^')) {
                v->now++;
                return Ret(v, '[', 0);
            }
            return Ret(v, '[', 1);
        case '.':
            return Ret(v, '.');
        case '^':
            return Ret(v, '^');
        case '$':
            return Ret(v, '$');
        case '\\':
            // Guarantees the character that LexEscape and the non-advanced branch below read
            // without a check of their own.
            if (AtEos(v)) {
                return Fail(v, REG_EESCAPE);
            }
            break;
        default:
            return Ret(v, RE_T_PLAIN, c);
        }

        /* backslash in advanced or extended text */
        if (!(v->cflags & REG_ADVANCED_FEATURES)) {
            c = *v->now++;
            if (IsAlnum(c)) {
                ReNote(v, REG_UBSALNUM);
                ReNote(v, REG_UUNSPEC);
            }
            return Ret(v, RE_T_PLAIN, c);
        }
        if (!LexEscape(v)) {
            return false;
        }
        if (v->nextType == RE_T_CLASSESC) {
            const Kel_UniChar *end;
            // Not null here, as all six letters have a text outside brackets. \W is read as
            // [^[:alnum:]_]: a [ token with value 0, the class alnum, a plain _ and the closing ],
            // which restores the context.
            const Kel_UniChar *text = ClassText(v->nextValue, false, &end);
            Interpolate(v, text, end);
            v->nextType = v->lastType;
            continue;
        }
        return true;
    }
}

void ReLexStart(ReCompiler *v) {
    // Must run before the context is chosen, as directives can change the syntax flags. The caller
    // has to set now and stop, and clear saveNow, beforehand.
    Prefixes(v);
    if (ReIsErr(v)) {
        return;
    }
    if (v->cflags & REG_LITERAL) {
        v->context = RE_L_Q;
    } else if (v->cflags & REG_EXTENDED_SYNTAX) {
        v->context = RE_L_ERE;
    } else {
        v->context = RE_L_BRE;
    }
    // Marks the start of the pattern for rules that depend on lastType; the call then loads the
    // first token, so the parser begins with a valid lookahead.
    v->nextType = RE_T_EMPTY;
    ReLexNext(v);
}

void ReLexWordChars(ReCompiler *v) {
    if (v->saveNow != nullptr) {
        // With one save slot, a half-read splice cannot be interrupted; a finished one is popped
        // here because ReLexNext would do so only on its next call.
        if (!AtEos(v)) {
            ReSetError(v, REG_ASSERT);
            return;
        }
        v->now = v->saveNow;
        v->stop = v->saveStop;
        v->saveNow = v->saveStop = nullptr;
    }
    // Reads no token itself: the next ReLexNext call starts on the text [[:alnum:]_]. The context
    // must be one in which [ opens a bracket expression; in the literal context the text would
    // come out as plain characters.
    Interpolate(v, backw, ENDOF(backw));
}
