/* Character properties of the 16-bit characters: case mapping of characters and strings,
 * comparison of character strings and the character classes. */
#include "kelInt.h"

#include <assert.h>
#include <string.h>

namespace {

#include "kelUniData.inc"

/* Category numbers of the information word (bits 0-4). */
enum {
    // The order is part of the data format: each name must equal the number the tables keep in the
    // low five bits of a word, and it doubles as the bit position used by Bit(). The values run
    // from 0 to 29, so a 32-bit mask holds them all.
    UNASSIGNED, UPPERCASE_LETTER, LOWERCASE_LETTER, TITLECASE_LETTER, MODIFIER_LETTER,
    OTHER_LETTER, NON_SPACING_MARK, ENCLOSING_MARK, COMBINING_SPACING_MARK, DECIMAL_DIGIT_NUMBER,
    LETTER_NUMBER, OTHER_NUMBER, SPACE_SEPARATOR, LINE_SEPARATOR, PARAGRAPH_SEPARATOR, CONTROL,
    FORMAT, PRIVATE_USE, SURROGATE, CONNECTOR_PUNCTUATION, DASH_PUNCTUATION, OPEN_PUNCTUATION,
    CLOSE_PUNCTUATION, INITIAL_QUOTE_PUNCTUATION, FINAL_QUOTE_PUNCTUATION, OTHER_PUNCTUATION,
    MATH_SYMBOL, CURRENCY_SYMBOL, MODIFIER_SYMBOL, OTHER_SYMBOL
};

constexpr uint32_t Bit(int category) { return (uint32_t)1 << category; }

constexpr uint32_t ALPHA_BITS = Bit(UPPERCASE_LETTER) | Bit(LOWERCASE_LETTER) |
                                Bit(TITLECASE_LETTER) | Bit(MODIFIER_LETTER) | Bit(OTHER_LETTER);
constexpr uint32_t DIGIT_BITS = Bit(DECIMAL_DIGIT_NUMBER);
constexpr uint32_t SPACE_BITS = Bit(SPACE_SEPARATOR) | Bit(LINE_SEPARATOR) |
                                Bit(PARAGRAPH_SEPARATOR);
constexpr uint32_t CONNECTOR_BITS = Bit(CONNECTOR_PUNCTUATION);
constexpr uint32_t PUNCT_BITS = Bit(CONNECTOR_PUNCTUATION) | Bit(DASH_PUNCTUATION) |
                                Bit(OPEN_PUNCTUATION) | Bit(CLOSE_PUNCTUATION) |
                                Bit(INITIAL_QUOTE_PUNCTUATION) | Bit(FINAL_QUOTE_PUNCTUATION) |
                                Bit(OTHER_PUNCTUATION);
// The low 30 bits cover every category from 0 to 29; the five that have no visible or spacing form
// are then cleared. A category added to the enum would need the shift widened.
constexpr uint32_t PRINT_BITS = (((uint32_t)1 << 30) - 1) &
                                ~(Bit(UNASSIGNED) | Bit(CONTROL) | Bit(FORMAT) |
                                  Bit(PRIVATE_USE) | Bit(SURROGATE));

// These flags sit just above the category bits. HAS_LOWER and HAS_UPPER say in which direction the
// delta may be applied; TITLE_PAIR marks characters whose title form is a direct neighbour.
constexpr int32_t TITLE_PAIR = 1 << 5;
constexpr int32_t HAS_LOWER = 1 << 6;
constexpr int32_t HAS_UPPER = 1 << 7;
constexpr int32_t CASE_BITS = TITLE_PAIR | HAS_LOWER | HAS_UPPER;

// Two-stage lookup: the high bits of the character select a page, the page and the low bits select
// a group, and the group yields the information word. Characters with the same properties can thus
// share one word. Masking to 16 bits keeps any int inside the tables, so 0x10041 is looked up as
// 0x41.
inline int32_t GetInfo(int ch) {
    unsigned int c = (unsigned int)ch & 0xFFFF;
    unsigned int page = kelUniPageMap[c >> KEL_UNI_OFFSET_BITS];
    return kelUniGroups[kelUniGroupMap[(page << KEL_UNI_OFFSET_BITS) |
                                       (c & ((1u << KEL_UNI_OFFSET_BITS) - 1))]];
}

inline int GetCategory(int ch) { return GetInfo(ch) & 0x1F; }

// Tests membership of several categories with a single lookup, by shifting the character's own
// category bit down to bit 0.
inline bool InClass(int ch, uint32_t mask) { return ((mask >> GetCategory(ch)) & 1) != 0; }

/* The delta is a signed 10-bit number in the top bits of the word. */
inline int GetDelta(int32_t info) { return info >> 22; }

/* Bytes the encoding of a character takes. */
inline int UtfCount(int ch) {
    // NUL is excluded here and falls through to 2, matching Kel_UniCharToUtf, which writes it as
    // two bytes so that it cannot end a string.
    if (ch > 0 && ch < 0x80) {
        return 1;
    }
    if (ch >= 0x800) {
        return 3;
    }
    return 2;
}

/* Maps every character of a string in place; a mapped character whose encoding would be
 * longer than the source character's bytes is left as it was. */
template <typename Map> int MapString(char *str, Map map) {
    // dst never passes src, because each step writes at most as many bytes as it reads. That is
    // what makes mapping in place possible without overwriting unread text.
    char *src = str;
    char *dst = str;
    bool first = true;
    while (*src != '\0') {
        Kel_UniChar ch;
        int bytes = Kel_UtfToUniChar(src, &ch);
        Kel_UniChar mapped = map(ch, first);
        first = false;
        // A stray byte such as 0xE9 decodes as one character from one byte, but its mapped form
        // needs two, so the raw byte is kept. memmove is used because the two ranges may overlap
        // once the output has become shorter.
        if (bytes < UtfCount(mapped)) {
            memmove(dst, src, (size_t)bytes);
            dst += bytes;
        } else {
            dst += Kel_UniCharToUtf(mapped, dst);
        }
        src += bytes;
    }
    *dst = '\0';
    // The new length in bytes without the NUL, which may be smaller than the original length.
    return (int)(dst - str);
}

} // namespace

extern "C" {

// One delta serves both directions: it is subtracted here and added in Kel_UniCharToLower. With a
// delta of 32, 'a' (97) becomes 65 and 'A' (65) becomes 97.
Kel_UniChar Kel_UniCharToUpper(int ch) {
    int32_t info = GetInfo(ch);
    if (info & HAS_UPPER) {
        return (Kel_UniChar)(ch - GetDelta(info));
    }
    return (Kel_UniChar)ch;
}

Kel_UniChar Kel_UniCharToLower(int ch) {
    int32_t info = GetInfo(ch);
    if (info & HAS_LOWER) {
        return (Kel_UniChar)(ch + GetDelta(info));
    }
    return (Kel_UniChar)ch;
}

Kel_UniChar Kel_UniCharToTitle(int ch) {
    int32_t info = GetInfo(ch);
    if (info & TITLE_PAIR) {
        // In such a trio the title form lies between the other two: U+01C4 has only a lower form
        // and goes up to U+01C5, while U+01C6 has an upper form and goes down to it.
        return (Kel_UniChar)((info & HAS_UPPER) ? ch - 1 : ch + 1);
    }
    // TITLE_PAIR is already ruled out, so this accepts characters with an upper form only; one
    // that also has a lower form is returned unchanged.
    if ((info & CASE_BITS) == HAS_UPPER) {
        return (Kel_UniChar)(ch - GetDelta(info));
    }
    return (Kel_UniChar)ch;
}

int Kel_UtfToUpper(char *str) {
    return MapString(str, [](Kel_UniChar ch, bool) { return Kel_UniCharToUpper(ch); });
}

int Kel_UtfToLower(char *str) {
    return MapString(str, [](Kel_UniChar ch, bool) { return Kel_UniCharToLower(ch); });
}

// Only the first character of the whole string gets its title form; later words are lower-cased
// too.
int Kel_UtfToTitle(char *str) {
    return MapString(str, [](Kel_UniChar ch, bool first) {
        return first ? Kel_UniCharToTitle(ch) : Kel_UniCharToLower(ch);
    });
}

/* Compares n characters; a differing pair is compared again after lower-casing when
 * nocase is set. */
static int CompareChars(const char *cs, const char *ct, unsigned long n, bool nocase) {
    // n counts characters, not bytes, so the two pointers may advance by different amounts.
    while (n-- > 0) {
        bool atEnd = (*cs == '\0' || *ct == '\0');
        Kel_UniChar ch1, ch2;
        cs += Kel_UtfToUniChar(cs, &ch1);
        ct += Kel_UtfToUniChar(ct, &ch2);
        if (ch1 != ch2 && nocase) {
            ch1 = Kel_UniCharToLower(ch1);
            ch2 = Kel_UniCharToLower(ch2);
        }
        if (ch1 != ch2) {
            // The sign follows the character codes, after lower-casing when nocase is set, not any
            // language's sorting order.
            return ch1 - ch2;
        }
        /* Callers guarantee n characters in both strings: going on past a terminator
         * would read beyond it. */
        assert(!atEnd || n == 0);
        (void)atEnd;
    }
    return 0;
}

int Kel_UtfNcmp(const char *cs, const char *ct, unsigned long n) {
    return CompareChars(cs, ct, n, false);
}

int Kel_UtfNcasecmp(const char *cs, const char *ct, unsigned long n) {
    return CompareChars(cs, ct, n, true);
}

int Kel_UniCharLen(const Kel_UniChar *str) {
    int len = 0;
    while (str[len] != 0) {
        len++;
    }
    return len;
}

int Kel_UniCharNcmp(const Kel_UniChar *cs, const Kel_UniChar *ct, unsigned long n) {
    for (; n > 0; n--, cs++, ct++) {
        if (*cs != *ct) {
            return *cs - *ct;
        }
        // Both strings end here together, so they are equal even if n is larger.
        if (*cs == 0) {
            break;
        }
    }
    return 0;
}

int Kel_UniCharIsAlnum(int ch) { return InClass(ch, ALPHA_BITS | DIGIT_BITS); }

int Kel_UniCharIsAlpha(int ch) { return InClass(ch, ALPHA_BITS); }

int Kel_UniCharIsControl(int ch) { return GetCategory(ch) == CONTROL; }

int Kel_UniCharIsDigit(int ch) { return GetCategory(ch) == DECIMAL_DIGIT_NUMBER; }

// Only U+0020 is taken out of the printable set; other space separators still count.
int Kel_UniCharIsGraph(int ch) {
    return ((unsigned int)ch & 0xFFFF) != ' ' && InClass(ch, PRINT_BITS);
}

int Kel_UniCharIsLower(int ch) { return GetCategory(ch) == LOWERCASE_LETTER; }

int Kel_UniCharIsPrint(int ch) { return InClass(ch, PRINT_BITS); }

int Kel_UniCharIsPunct(int ch) { return InClass(ch, PUNCT_BITS); }

int Kel_UniCharIsSpace(int ch) {
    unsigned int c = (unsigned int)ch & 0xFFFF;
    // Tab to carriage return have the category CONTROL, so SPACE_BITS alone would miss them.
    if (c < 0x80) {
        /* The "C" locale's white space, without consulting the runtime's locale. */
        return c == ' ' || (c >= '\t' && c <= '\r');
    }
    return InClass(ch, SPACE_BITS);
}

int Kel_UniCharIsUpper(int ch) { return GetCategory(ch) == UPPERCASE_LETTER; }

int Kel_UniCharIsWordChar(int ch) { return InClass(ch, ALPHA_BITS | DIGIT_BITS | CONNECTOR_BITS); }

} // extern "C"
