/* The scan command: a format checked as a whole first, then read against the input string
 * by scanf-like conversions into variables or into a list of slots. */
#include "kelInt.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <utility>
#include <vector>

namespace {

/* The most characters one numeric conversion collects. */
const int MAX_FIELD = 512;

/* The most slots a positional conversion may name when there are no variables: each slot is
 * a list element, and the list is made before anything is read. */
const long long MAX_INLINE_SLOTS = 1 << 20;

// Raised in either order, for "%1$d %d" as well as "%d %1$d". Suppressed conversions and "%%"
// count as neither kind, so "%*d" may stand beside both.
const char *const mixedMsg = "cannot mix \"%\" and \"%n$\" conversion specifiers";
const char *const badIndexMsg = "\"%n$\" argument index out of range";

bool IsDigit(Kel_UniChar c) { return c >= '0' && c <= '9'; }

/* The format as characters, read one at a time; the end reads as 0. */
class FormatReader {
  public:
    FormatReader(const char *bytes, int length) : p_(bytes), end_(bytes + length) {}
    bool AtEnd() const { return p_ >= end_; }
    // Never moves past the end. A 0 can also come from the text itself, so code that must tell the
    // two apart asks AtEnd() first, as ReadCharSet does.
    Kel_UniChar Next() {
        if (p_ >= end_) {
            return 0;
        }
        Kel_UniChar ch;
        p_ += KelUtfToUniCharCounted(p_, end_, &ch);
        return ch;
    }
    Kel_UniChar Peek() const {
        if (p_ >= end_) {
            return 0;
        }
        Kel_UniChar ch;
        KelUtfToUniCharCounted(p_, end_, &ch);
        return ch;
    }
    /* Decimal digits starting with ch (already read), saturating; leaves the next
     * character unread. */
    long long Number(Kel_UniChar ch) {
        long long value = ch - '0';
        while (IsDigit(Peek())) {
            Kel_UniChar d = Next();
            // Once the value reaches 2^40, further digits are consumed but no longer counted. The
            // result stays below about 1.1e13, so the multiplication cannot overflow, and the
            // callers then apply their own, much lower limits.
            if (value < (1LL << 40)) {
                value = value * 10 + (d - '0');
            }
        }
        return value;
    }
    /* Digits followed by "$": the number, with the "$" consumed; else -1 and nothing
     * consumed beyond ch. */
    long long Position(Kel_UniChar ch) {
        // The digits may turn out to be a width. For "%12d" the first digit is already in ch,
        // Number reads 12, no "$" follows, and the reader goes back to the "2" so that the caller
        // can read 12 again as the width. For "%2$d" it returns 2 and the next character is "d".
        const char *save = p_;
        long long value = Number(ch);
        if (Peek() == '$') {
            Next();
            return value;
        }
        p_ = save;
        return -1;
    }

  private:
    const char *p_;
    const char *end_;
};

/* The members of a "[" conversion. */
struct CharSet {
    bool exclude = false;
    std::vector<Kel_UniChar> chars;
    std::vector<std::pair<Kel_UniChar, Kel_UniChar>> ranges;

    // Looks through the single characters, then the ranges, and flips the answer for a "^" set.
    // With "[^a-c]", "b" is found and so refused, while "z" is not found and so accepted.
    bool Contains(Kel_UniChar ch) const {
        bool found = false;
        for (Kel_UniChar c : chars) {
            if (c == ch) {
                found = true;
                break;
            }
        }
        for (size_t i = 0; !found && i < ranges.size(); i++) {
            found = ch >= ranges[i].first && ch <= ranges[i].second;
        }
        return found != exclude;
    }
};

/* Reads a set after its "[" up to and including the closing "]"; false when it is missing. */
bool ReadCharSet(FormatReader *fmt, CharSet *setPtr) {
    std::vector<Kel_UniChar> items;
    if (fmt->AtEnd()) {
        return false;
    }
    Kel_UniChar ch = fmt->Next();
    if (ch == '^') {
        if (fmt->AtEnd()) {
            return false;
        }
        setPtr->exclude = true;
        ch = fmt->Next();
    }
    // A "]" directly after "[" or "[^" is a member and does not close the set: "[]a]" holds "]"
    // and "a", and "[^]]" takes everything except "]".
    if (ch == ']') {
        if (fmt->AtEnd()) {
            return false;
        }
        items.push_back(ch);
        ch = fmt->Next();
    }
    while (ch != ']') {
        if (fmt->AtEnd()) {
            return false;
        }
        items.push_back(ch);
        ch = fmt->Next();
    }
    // A "-" makes a range only with a character on both sides, so in "[-a]" and "[a-]" it is an
    // ordinary member. "[a-c-e]" gives the range a to c and then the single characters "-" and
    // "e".
    for (size_t i = 0; i < items.size();) {
        if (i + 2 < items.size() && items[i + 1] == '-') {
            Kel_UniChar a = items[i], b = items[i + 2];
            // The ends are put in ascending order because Contains compares first with second;
            // "[z-a]" therefore means the same as "[a-z]".
            setPtr->ranges.emplace_back(a < b ? a : b, a < b ? b : a);
            i += 3;
        } else {
            setPtr->chars.push_back(items[i]);
            i++;
        }
    }
    return true;
}

// The message is handed over as static storage, so it must outlive the call: pass string literals
// or constants, never a local buffer.
void SetError(Kel_Interp *interp, const char *message) {
    Kel_SetResult(interp, const_cast<char *>(message), KEL_STATIC);
}

/* Checks the whole format before anything is read and finds the number of slots. */
int ValidateFormat(Kel_Interp *interp, const char *format, int formatLen, int numVars,
                   int *totalSlotsPtr) {
    FormatReader fmt(format, formatLen);
    bool gotXpg = false, gotSequential = false;
    long long objIndex = 0;
    // Counts how many conversions fill each slot. With variables its size is fixed at numVars;
    // without them it grows as conversions appear. The final loop uses it to find slots filled
    // twice or not at all.
    std::vector<int> assigned(static_cast<size_t>(numVars), 0);

    while (!fmt.AtEnd()) {
        Kel_UniChar ch = fmt.Next();
        if (ch != '%') {
            continue;
        }
        // For a "%" at the very end of the format this reads 0, which no case of the switch below
        // accepts, so an unfinished conversion is refused here and the scanning pass does not meet
        // one.
        ch = fmt.Next();
        if (ch == '%') {
            continue;
        }
        bool suppress = false;
        if (ch == '*') {
            suppress = true;
            ch = fmt.Next();
        } else {
            long long position = IsDigit(ch) ? fmt.Position(ch) : -1;
            if (position >= 0) {
                if (gotSequential) {
                    SetError(interp, mixedMsg);
                    return KEL_ERROR;
                }
                gotXpg = true;
                // Positions count from 1 and slots from 0, so "%0$d" becomes -1 and is refused.
                // The upper bound is the number of variables or, without variables,
                // MAX_INLINE_SLOTS, which also keeps the later casts to int in range.
                objIndex = position - 1;
                if (objIndex < 0 || (numVars > 0 && objIndex >= numVars) ||
                    objIndex >= MAX_INLINE_SLOTS) {
                    SetError(interp, badIndexMsg);
                    return KEL_ERROR;
                }
                ch = fmt.Next();
            } else {
                if (gotXpg) {
                    SetError(interp, mixedMsg);
                    return KEL_ERROR;
                }
                gotSequential = true;
            }
        }

        bool gotWidth = false;
        // Only the presence of a width matters in this pass, for the %c check; its value is read
        // again while scanning.
        if (IsDigit(ch)) {
            fmt.Number(ch);
            gotWidth = true;
            ch = fmt.Next();
        }
        if (ch == 'l' || ch == 'L' || ch == 'h') {
            ch = fmt.Next();
        }
        // Catches a sequential format with more conversions than variables: for "%d %d" with one
        // variable, the second conversion arrives with objIndex 1 and numVars 1. Suppressed
        // conversions need no variable and are exempt.
        if (!suppress && numVars > 0 && objIndex >= numVars) {
            SetError(interp, gotXpg ? badIndexMsg
                                    : "different numbers of variable names and field specifiers");
            return KEL_ERROR;
        }

        switch (ch) {
        case 'n':
        case 'd':
        case 'i':
        case 'o':
        case 'x':
        case 'u':
        case 'f':
        case 'e':
        case 'g':
        case 's':
            break;
        case 'c':
            if (gotWidth) {
                SetError(interp, "field width may not be specified in %c conversion");
                return KEL_ERROR;
            }
            break;
        case '[': {
            CharSet set;
            // The set is read here only to check that it closes and to move past it. Otherwise the
            // characters inside something like "%[%d]" would be taken for conversions of their
            // own.
            if (!ReadCharSet(&fmt, &set)) {
                SetError(interp, "unmatched [ in format string");
                return KEL_ERROR;
            }
            break;
        }
        default: {
            char buf[KEL_UTF_MAX + 1];
            buf[Kel_UniCharToUtf(ch, buf)] = '\0';
            Kel_AppendResult(interp, "bad scan conversion character \"", buf, "\"",
                             static_cast<char *>(nullptr));
            return KEL_ERROR;
        }
        }

        if (!suppress) {
            if (objIndex >= static_cast<long long>(assigned.size())) {
                /* Inline mode: the slots grow with the conversions. */
                assigned.resize(static_cast<size_t>(objIndex) + 1, 0);
            }
            assigned[static_cast<size_t>(objIndex)]++;
            objIndex++;
        }
    }

    int totalSlots = numVars;
    if (numVars == 0) {
        if (gotXpg) {
            // Positional conversions may leave gaps, so the highest position decides the size:
            // "%3$d" alone makes three slots, of which two stay empty.
            totalSlots = static_cast<int>(assigned.size());
        } else {
            totalSlots = static_cast<int>(objIndex);
        }
    }
    for (int i = 0; i < totalSlots; i++) {
        // Only positional conversions can get here, as in "%1$d %1$d", because sequential ones
        // move to a new slot each time.
        if (assigned[static_cast<size_t>(i)] > 1) {
            SetError(interp, "variable is assigned by multiple \"%n$\" conversion specifiers");
            return KEL_ERROR;
        }
        // A variable without a conversion is an error, as for "%d" with two variables. Gaps are
        // allowed only in a positional format without variables, where they become empty list
        // elements.
        if (assigned[static_cast<size_t>(i)] == 0 && !(numVars == 0 && gotXpg)) {
            SetError(interp, "variable is not assigned by any conversion specifiers");
            return KEL_ERROR;
        }
    }
    *totalSlotsPtr = totalSlots;
    // From here on the scanning pass depends on this result: it indexes the slots without bounds
    // checks and ignores what ReadCharSet returns.
    return KEL_OK;
}

locale_t CLocale() {
    // Made once, on the first call, and kept for the life of the process. Parsing with it makes
    // "." the decimal point whatever locale the process has set.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return cLocale;
}

/* The input string, read by characters. */
class Input {
  public:
    Input(const char *bytes, int length) : start_(bytes), p_(bytes), end_(bytes + length) {}
    bool AtEnd() const { return p_ >= end_; }
    // Counts bytes, not characters, so %n after a single two-byte character stores 2.
    int Offset() const { return static_cast<int>(p_ - start_); }
    const char *Pos() const { return p_; }
    void SetPos(const char *p) { p_ = p; }
    // Does not check for the end; callers test AtEnd() first.
    Kel_UniChar Peek(int *lengthPtr) const {
        Kel_UniChar ch;
        *lengthPtr = KelUtfToUniCharCounted(p_, end_, &ch);
        return ch;
    }
    // Bytes are enough for numbers because their characters are all ASCII. The 0 given at the end
    // matches no number rule, so the collecting loops stop there without a test of their own.
    unsigned char Byte() const { return p_ < end_ ? static_cast<unsigned char>(*p_) : 0; }
    void Advance(int n) { p_ += n; }
    void SkipSpace() {
        while (!AtEnd()) {
            int n;
            if (!Kel_UniCharIsSpace(Peek(&n))) {
                break;
            }
            p_ += n;
        }
    }

  private:
    const char *start_;
    const char *p_;
    const char *end_;
};

/* Collects an integer's text by the rules of its base; false when no digit was found. */
bool CollectInteger(Input *in, int width, int *basePtr, std::string *textPtr) {
    int base = *basePtr;
    // signOk holds only for the first character, and xOk only directly after a leading 0. With
    // base 0, "0x1f" goes to base 8 at the "0", to 16 at the "x", and then takes "1" and "f". "09"
    // stays at base 8, so it reads 0 and leaves the "9".
    bool signOk = true, noDigits = true, firstDigit = true, xOk = false;
    std::string &text = *textPtr;
    // The width covers the sign and the "0x" prefix as well as the digits: with width 2, "+12"
    // gives "+1".
    for (; width > 0; width--) {
        unsigned char c = in->Byte();
        bool accept = false;
        bool thisX = false;
        if (c == '0') {
            if (firstDigit) {
                if (base == 0) {
                    base = 8;
                    xOk = true;
                } else if (base == 16) {
                    xOk = true;
                }
            }
            accept = true;
        } else if (c >= '1' && c <= '7') {
            if (base == 0) {
                base = 10;
            }
            accept = true;
        } else if (c == '8' || c == '9') {
            if (base == 0) {
                base = 10;
            }
            accept = base > 8;
        } else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
            accept = base > 10;
        } else if (c == '+' || c == '-') {
            accept = signOk;
        } else if (c == 'x' || c == 'X') {
            // The "x" must follow a single leading zero, with or without a sign. In "00x1" the
            // second zero has already cleared xOk, so reading stops before the "x".
            if (xOk && !noDigits && text.size() >= 1 && text.back() == '0') {
                base = 16;
                accept = true;
                thisX = true;
            }
        }
        if (!accept) {
            break;
        }
        if (c != '+' && c != '-' && !thisX) {
            if (!(firstDigit && c == '0')) {
                xOk = false;
            }
            firstDigit = false;
            noDigits = false;
        } else if (thisX) {
            xOk = false;
        }
        signOk = false;
        text += static_cast<char>(c);
        in->Advance(1);
    }
    // A sign with no digit after it fails here although it has already been consumed; the caller
    // then checks whether the input ran out.
    if (noDigits) {
        return false;
    }
    if (!text.empty() && (text.back() == 'x' || text.back() == 'X')) {
        /* "0x" without digits reads as 0 and leaves the "x" in the input. */
        text.pop_back();
        in->Advance(-1);
    }
    *basePtr = base;
    return true;
}

/* Collects a floating-point number's text; false when no digit was found. */
bool CollectDouble(Input *in, int width, std::string *textPtr) {
    // signOk holds at the start and again just after an exponent letter; pointOk ends at the first
    // point or at the exponent; expOk allows one exponent, and only after a digit. "1.5e-3" is
    // taken whole, while "1e5.2" stops at the point.
    bool signOk = true, noDigits = true, pointOk = true, expOk = true;
    std::string &text = *textPtr;
    for (; width > 0; width--) {
        unsigned char c = in->Byte();
        if (c >= '0' && c <= '9') {
            noDigits = false;
        } else if (c == '+' || c == '-') {
            if (!signOk) {
                break;
            }
        } else if (c == '.') {
            if (!pointOk) {
                break;
            }
            pointOk = false;
        } else if (c == 'e' || c == 'E') {
            if (noDigits || !expOk) {
                break;
            }
            expOk = false;
            pointOk = false;
            text += static_cast<char>(c);
            in->Advance(1);
            signOk = true;
            // Skips the common tail, which would clear signOk and so refuse the sign of the
            // exponent.
            continue;
        } else {
            break;
        }
        signOk = false;
        text += static_cast<char>(c);
        in->Advance(1);
    }
    if (noDigits) {
        return false;
    }
    /* An exponent without digits goes back to the input. */
    size_t n = text.size();
    if (n >= 1 && (text[n - 1] == 'e' || text[n - 1] == 'E')) {
        text.pop_back();
        in->Advance(-1);
    } else if (n >= 2 && (text[n - 1] == '+' || text[n - 1] == '-') &&
               (text[n - 2] == 'e' || text[n - 2] == 'E')) {
        // For the input "3e+x" the text is "3e+" at this point; it is cut to "3" and the input
        // stands at "e+x" again.
        text.resize(n - 2);
        in->Advance(-2);
    }
    return true;
}

} // namespace

extern "C" int Kel_ScanObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 3) {
        Kel_WrongNumArgs(interp, 1, objv, "string format ?varName varName ...?");
        return KEL_ERROR;
    }
    int formatLen;
    const char *format = Kel_GetStringFromObj(objv[2], &formatLen);
    int numVars = objc - 3;
    int totalSlots;
    // An invalid format fails before any input is read or any variable is touched. totalSlots has
    // a value only after success.
    if (ValidateFormat(interp, format, formatLen, numVars, &totalSlots) != KEL_OK) {
        return KEL_ERROR;
    }
    // A null slot means that its conversion was never reached or did not match. The new objects
    // stay without a reference of their own until the done label.
    std::vector<Kel_Obj *> slots(static_cast<size_t>(totalSlots), nullptr);

    int stringLen;
    const char *string = Kel_GetStringFromObj(objv[1], &stringLen);
    Input in(string, stringLen);
    FormatReader fmt(format, formatLen);
    int objIndex = 0;
    int nconversions = 0;
    bool underflow = false;

    while (!fmt.AtEnd()) {
        Kel_UniChar ch = fmt.Next();
        // White space in the format matches any amount of white space in the input, including
        // none.
        if (Kel_UniCharIsSpace(ch)) {
            in.SkipSpace();
            continue;
        }
        if (ch == '%') {
            ch = fmt.Next();
            // "%%" falls through to the literal comparison with ch still "%", so it must match a
            // "%" in the input.
            if (ch != '%') {
                goto conversion;
            }
        }
        /* A literal character must be the next one of the input. */
        {
            if (in.AtEnd()) {
                // Input that ran out is kept apart from input that did not match, because only the
                // former can give the -1 or empty-list result at the end.
                underflow = true;
                goto done;
            }
            int n;
            Kel_UniChar sch = in.Peek(&n);
            if (sch != ch) {
                goto done;
            }
            in.Advance(n);
            continue;
        }

    conversion: {
        bool suppress = false;
        if (ch == '*') {
            suppress = true;
            ch = fmt.Next();
        } else if (IsDigit(ch)) {
            long long position = fmt.Position(ch);
            if (position >= 0) {
                objIndex = static_cast<int>(position - 1);
                ch = fmt.Next();
            }
        }
        int width = 0;
        if (IsDigit(ch)) {
            long long w = fmt.Number(ch);
            // The cap of 2048 brings the saturated number into the range of int before the cast;
            // numeric conversions cut it further, to MAX_FIELD. A width of 0 is treated as no
            // width.
            width = w > MAX_FIELD * 4 ? MAX_FIELD * 4 : static_cast<int>(w);
            ch = fmt.Next();
        }
        if (ch == 'l' || ch == 'L' || ch == 'h') {
            ch = fmt.Next();
        }

        // Handled before the end-of-input test because it consumes nothing and must work there
        // too: "%d%n" on "12" stores 12 and then 2.
        if (ch == 'n') {
            if (!suppress) {
                slots[static_cast<size_t>(objIndex++)] = Kel_NewIntObj(in.Offset());
            }
            nconversions++;
            continue;
        }

        CharSet set;
        // The set is read before any jump or input test, so that the format reader is past the "]"
        // when the loop continues.
        if (ch == '[') {
            ReadCharSet(&fmt, &set);
        }
        if (in.AtEnd()) {
            underflow = true;
            goto done;
        }
        // %c and %[ take white space as data; the other conversions skip it first.
        if (ch != 'c' && ch != '[') {
            in.SkipSpace();
            if (in.AtEnd()) {
                underflow = true;
                goto done;
            }
        }

        Kel_Obj *objPtr = nullptr;
        switch (ch) {
        case 'c': {
            int n;
            Kel_UniChar sch = in.Peek(&n);
            in.Advance(n);
            objPtr = Kel_NewIntObj(sch);
            break;
        }
        case 's':
        case '[': {
            const char *start = in.Pos();
            // Without a width the count starts at -1 and moves away from 0, so only the end of the
            // input or a refused character stops the loop. The limit is in characters, not bytes.
            long left = width == 0 ? -1 : width;
            while (!in.AtEnd() && left != 0) {
                int n;
                Kel_UniChar sch = in.Peek(&n);
                bool take = (ch == 's') ? !Kel_UniCharIsSpace(sch) : set.Contains(sch);
                if (!take) {
                    break;
                }
                in.Advance(n);
                left--;
            }
            // An empty match ends the scan for "[". It cannot occur for %s, since white space was
            // skipped and input remains.
            if (ch == '[' && in.Pos() == start) {
                goto done;
            }
            objPtr = Kel_NewStringObj(start, static_cast<int>(in.Pos() - start));
            break;
        }
        case 'd':
        case 'i':
        case 'o':
        case 'x':
        case 'u': {
            // %i passes 0, which lets CollectInteger pick 8, 10 or 16 from the prefix and hand the
            // choice back through base.
            int base = (ch == 'd' || ch == 'u') ? 10 : (ch == 'i') ? 0 : (ch == 'o') ? 8 : 16;
            int limit = (width == 0 || width > MAX_FIELD) ? MAX_FIELD : width;
            std::string text;
            if (!CollectInteger(&in, limit, &base, &text)) {
                // A lone "-" at the end of the input counts as running out; a "-" followed by a
                // letter is a mismatch.
                if (in.AtEnd()) {
                    underflow = true;
                }
                goto done;
            }
            const char *stop;
            int overflow;
            if (ch == 'd' || ch == 'i') {
                long value = KelStrToL32(text.c_str(), &stop, base, &overflow);
                objPtr = Kel_NewLongObj(value);
            } else {
                unsigned long value = KelStrToUL32(text.c_str(), &stop, base, &overflow);
                // The low 32 bits are taken as a signed number, so 4294967295 gives -1 for %x and
                // %o. For %u such a value is stored as its decimal text instead, to keep it
                // positive.
                int signedValue = static_cast<int>(static_cast<uint32_t>(value));
                if (ch == 'u' && signedValue < 0) {
                    char buf[24];
                    std::snprintf(buf, sizeof(buf), "%lu", value);
                    objPtr = Kel_NewStringObj(buf, -1);
                } else {
                    objPtr = Kel_NewLongObj(signedValue);
                }
            }
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        default: {
            int limit = (width == 0 || width > MAX_FIELD) ? MAX_FIELD : width;
            std::string text;
            if (!CollectDouble(&in, limit, &text)) {
                if (in.AtEnd()) {
                    underflow = true;
                }
                goto done;
            }
            double value = strtod_l(text.c_str(), nullptr, CLocale());
            objPtr = Kel_NewDoubleObj(value);
            break;
        }
        }
        // Taking and dropping one reference frees the unwanted object, which nothing else holds.
        if (suppress) {
            Kel_IncrRefCount(objPtr);
            Kel_DecrRefCount(objPtr);
        } else {
            slots[static_cast<size_t>(objIndex++)] = objPtr;
        }
        // Suppressed conversions count too. With "%*d %d" on "5" the input runs out after one
        // conversion, so the result is 0 variables set and not -1.
        nconversions++;
    }
    }

done:
    // Reached at a mismatch, at the end of the input and at the end of the format alike; what was
    // converted so far is still delivered. The extra reference keeps each object alive until the
    // release loop, whatever storing it does.
    for (Kel_Obj *objPtr : slots) {
        if (objPtr != nullptr) {
            Kel_IncrRefCount(objPtr);
        }
    }
    int code = KEL_OK;
    int numSet = 0;
    Kel_Obj *resultPtr = nullptr;
    if (numVars > 0) {
        for (int i = 0; i < numVars; i++) {
            // Variables whose conversion was not reached keep their old value.
            if (slots[static_cast<size_t>(i)] == nullptr) {
                continue;
            }
            numSet++;
            // A failure does not stop the loop: later variables are still set, and each failure
            // adds its own message.
            if (Kel_ObjSetVar2(interp, objv[i + 3], nullptr, slots[static_cast<size_t>(i)], 0) ==
                nullptr) {
                Kel_AppendResult(interp, "couldn't set variable \"", Kel_GetString(objv[i + 3]),
                                 "\"", static_cast<char *>(nullptr));
                code = KEL_ERROR;
            }
        }
    } else {
        resultPtr = Kel_NewListObj(0, nullptr);
        for (Kel_Obj *objPtr : slots) {
            // Empty slots become empty elements, so that the list has one element for each slot
            // and positions stay meaningful.
            Kel_ListObjAppendElement(nullptr, resultPtr, objPtr != nullptr ? objPtr : Kel_NewObj());
        }
    }
    for (Kel_Obj *objPtr : slots) {
        if (objPtr != nullptr) {
            Kel_DecrRefCount(objPtr);
        }
    }

    if (code == KEL_OK) {
        // "%d" on an empty string gives -1, or an empty list without variables. On "abc" it is a
        // mismatch, so the result is 0, or a list with one empty element.
        if (underflow && nconversions == 0) {
            if (numVars > 0) {
                resultPtr = Kel_NewIntObj(-1);
            } else {
                Kel_SetListObj(resultPtr, 0, nullptr);
            }
        } else if (numVars > 0) {
            resultPtr = Kel_NewIntObj(numSet);
        }
        Kel_SetObjResult(interp, resultPtr);
    } else if (resultPtr != nullptr) {
        Kel_IncrRefCount(resultPtr);
        Kel_DecrRefCount(resultPtr);
    }
    return code;
}
