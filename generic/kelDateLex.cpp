/* Lexer of free-form date texts: numbers, words classified through the keyword tables
 * (month and day names, units, zones, military letters), comments and single characters. */
#include <string.h>

#include "kelDate.h"
#include "kelDateTables.h"

namespace {

// One row of a keyword table: a lower-case spelling, the token code it yields, and the value the
// parser's actions read for it. A row with a null name ends each table, since the lookups have no
// other bound.
struct DateWord {
    const char *name;
    int token;
    // The meaning depends on the token: a month or weekday number, minutes west of Greenwich for
    // zones, or a multiplier for units.
    int32_t value;
};

// Full names plus the longer short forms that are not three letters. Three-letter forms need no
// rows because they match by prefix; names sharing a prefix, such as sept and september, carry the
// same value, so the first hit is right.
const DateWord monthDayTable[] = {
    {"january", DATE_MONTHNAME, 1},   {"february", DATE_MONTHNAME, 2},
    {"march", DATE_MONTHNAME, 3},     {"april", DATE_MONTHNAME, 4},
    {"may", DATE_MONTHNAME, 5},       {"june", DATE_MONTHNAME, 6},
    {"july", DATE_MONTHNAME, 7},      {"august", DATE_MONTHNAME, 8},
    {"september", DATE_MONTHNAME, 9}, {"sept", DATE_MONTHNAME, 9},
    {"october", DATE_MONTHNAME, 10},  {"november", DATE_MONTHNAME, 11},
    {"december", DATE_MONTHNAME, 12}, {"sunday", DATE_WEEKDAY, 0},
    {"monday", DATE_WEEKDAY, 1},      {"tuesday", DATE_WEEKDAY, 2},
    {"tues", DATE_WEEKDAY, 2},        {"wednesday", DATE_WEEKDAY, 3},
    {"wednes", DATE_WEEKDAY, 3},      {"thursday", DATE_WEEKDAY, 4},
    {"thur", DATE_WEEKDAY, 4},        {"thurs", DATE_WEEKDAY, 4},
    {"friday", DATE_WEEKDAY, 5},      {"saturday", DATE_WEEKDAY, 6},
    {nullptr, 0, 0}};

// Values are multiples of the field the token selects (months, days or seconds), so "2 fortnight"
// gives 2 * 14 = 28 days.
const DateWord unitsTable[] = {
    {"year", DATE_MONTHUNIT, 12}, {"month", DATE_MONTHUNIT, 1}, {"fortnight", DATE_DAYUNIT, 14},
    {"week", DATE_DAYUNIT, 7},    {"day", DATE_DAYUNIT, 1},     {"hour", DATE_SECUNIT, 3600},
    {"minute", DATE_SECUNIT, 60}, {"min", DATE_SECUNIT, 60},    {"second", DATE_SECUNIT, 1},
    {"sec", DATE_SECUNIT, 1},     {nullptr, 0, 0}};

// Words that reuse existing grammar tokens: "last" is the number -1, so "last week" reduces as a
// number and a unit to -1 * 7 = -7 days, and "tomorrow" is a unit that adds one day by itself.
const DateWord otherTable[] = {
    {"tomorrow", DATE_DAYUNIT, 1},    {"yesterday", DATE_DAYUNIT, -1},
    {"today", DATE_DAYUNIT, 0},       {"now", DATE_SECUNIT, 0},
    {"last", DATE_NUMBER, -1},        {"this", DATE_SECUNIT, 0},
    {"next", DATE_NEXTWORD, 1},       {"ago", DATE_AGOWORD, 1},
    {"epoch", DATE_EPOCHWORD, 0},     {"stardate", DATE_STARDATEWORD, 0},
    {nullptr, 0, 0}};

/* Zones in minutes west of Greenwich; the daylight-saving words carry the offset of their
 * zone's standard time. */
const DateWord timezoneTable[] = {
    {"gmt", DATE_ZONE, 0},       {"ut", DATE_ZONE, 0},        {"utc", DATE_ZONE, 0},
    {"uct", DATE_ZONE, 0},       {"wet", DATE_ZONE, 0},       {"bst", DATE_DSTZONE, 0},
    {"wat", DATE_ZONE, 60},      {"at", DATE_ZONE, 120},      {"nft", DATE_ZONE, 210},
    {"nst", DATE_ZONE, 210},     {"ndt", DATE_DSTZONE, 210},  {"ast", DATE_ZONE, 240},
    {"adt", DATE_DSTZONE, 240},  {"est", DATE_ZONE, 300},     {"edt", DATE_DSTZONE, 300},
    {"cst", DATE_ZONE, 360},     {"cdt", DATE_DSTZONE, 360},  {"mst", DATE_ZONE, 420},
    {"mdt", DATE_DSTZONE, 420},  {"pst", DATE_ZONE, 480},     {"pdt", DATE_DSTZONE, 480},
    {"yst", DATE_ZONE, 540},     {"ydt", DATE_DSTZONE, 540},  {"hst", DATE_ZONE, 600},
    {"hdt", DATE_DSTZONE, 600},  {"cat", DATE_ZONE, 600},     {"ahst", DATE_ZONE, 600},
    {"nt", DATE_ZONE, 660},      {"idlw", DATE_ZONE, 720},    {"cet", DATE_ZONE, -60},
    {"cest", DATE_DSTZONE, -60}, {"met", DATE_ZONE, -60},     {"mewt", DATE_ZONE, -60},
    {"mest", DATE_DSTZONE, -60}, {"swt", DATE_ZONE, -60},     {"sst", DATE_DSTZONE, -60},
    {"fwt", DATE_ZONE, -60},     {"fst", DATE_DSTZONE, -60},  {"eet", DATE_ZONE, -120},
    {"bt", DATE_ZONE, -180},     {"it", DATE_ZONE, -210},     {"zp4", DATE_ZONE, -240},
    {"zp5", DATE_ZONE, -300},    {"ist", DATE_ZONE, -330},    {"zp6", DATE_ZONE, -360},
    {"wast", DATE_ZONE, -420},   {"wadt", DATE_DSTZONE, -420}, {"jt", DATE_ZONE, -450},
    {"cct", DATE_ZONE, -480},    {"jst", DATE_ZONE, -540},    {"cast", DATE_ZONE, -570},
    {"cadt", DATE_DSTZONE, -570}, {"east", DATE_ZONE, -600},  {"eadt", DATE_DSTZONE, -600},
    {"gst", DATE_ZONE, -600},    {"nzt", DATE_ZONE, -720},    {"nzst", DATE_ZONE, -720},
    {"nzdt", DATE_DSTZONE, -720}, {"idle", DATE_ZONE, -720},  {"dst", DATE_DSTWORD, 0},
    {nullptr, 0, 0}};

/* Military zone letters, a to z without j. */
const DateWord militaryTable[] = {
    {"a", DATE_ZONE, 60},   {"b", DATE_ZONE, 120},  {"c", DATE_ZONE, 180},  {"d", DATE_ZONE, 240},
    {"e", DATE_ZONE, 300},  {"f", DATE_ZONE, 360},  {"g", DATE_ZONE, 420},  {"h", DATE_ZONE, 480},
    {"i", DATE_ZONE, 540},  {"k", DATE_ZONE, 600},  {"l", DATE_ZONE, 660},  {"m", DATE_ZONE, 720},
    {"n", DATE_ZONE, -60},  {"o", DATE_ZONE, -120}, {"p", DATE_ZONE, -180}, {"q", DATE_ZONE, -240},
    {"r", DATE_ZONE, -300}, {"s", DATE_ZONE, -360}, {"t", DATE_ZONE, -420}, {"u", DATE_ZONE, -480},
    {"v", DATE_ZONE, -540}, {"w", DATE_ZONE, -600}, {"x", DATE_ZONE, -660}, {"y", DATE_ZONE, -720},
    {"z", DATE_ZONE, 0},    {nullptr, 0, 0}};

/* Words are cut to this many characters before they are classified. */
constexpr size_t kMaxWord = 19;

// The three tests cover ASCII only and ignore the locale. They take unsigned char, so UTF-8 bytes
// above 127 stay positive and match none of them.
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Exact, case-sensitive search; the caller must pass lower-case text. Returns null when no row
// matches.
const DateWord *LookupWord(const DateWord *table, const char *word) {
    for (const DateWord *tp = table; tp->name != nullptr; tp++) {
        if (strcmp(word, tp->name) == 0) {
            return tp;
        }
    }
    return nullptr;
}

int Found(DateInfo *infoPtr, const DateWord *tp) {
    infoPtr->tokenValue = tp->value;
    return tp->token;
}

/* Classifies a lower-case word of letters and dots (at most kMaxWord characters). */
int ClassifyDateWord(DateInfo *infoPtr, char *buff) {
    // The dotted spellings are compared here because the dot removal at the end consults only the
    // zone table.
    if (strcmp(buff, "am") == 0 || strcmp(buff, "a.m.") == 0) {
        infoPtr->tokenValue = DATE_MER_AM;
        return DATE_MERIDIAN;
    }
    if (strcmp(buff, "pm") == 0 || strcmp(buff, "p.m.") == 0) {
        infoPtr->tokenValue = DATE_MER_PM;
        return DATE_MERIDIAN;
    }

    /* Three letters, or three and a dot (which is dropped for every later step), abbreviate
     * a month or day name. */
    size_t length = strlen(buff);
    // Tells the month and day search to compare three characters instead of the whole word.
    bool abbrev = false;
    if (length == 3) {
        abbrev = true;
    } else if (length == 4 && buff[3] == '.') {
        abbrev = true;
        // Cutting the dot in the caller's buffer also lets "est." or "sec." match the later tables
        // as "est" and "sec".
        buff[3] = '\0';
        length = 3;
    }
    // Searched before the units, so "mon" means Monday. A word of another length must match in
    // full: "janu" is not January.
    for (const DateWord *tp = monthDayTable; tp->name != nullptr; tp++) {
        if (abbrev ? strncmp(buff, tp->name, 3) == 0 : strcmp(buff, tp->name) == 0) {
            return Found(infoPtr, tp);
        }
    }

    const DateWord *tp = LookupWord(timezoneTable, buff);
    if (tp != nullptr) {
        return Found(infoPtr, tp);
    }

    tp = LookupWord(unitsTable, buff);
    if (tp != nullptr) {
        return Found(infoPtr, tp);
    }
    // Plurals: "days" is retried as "day". The copy leaves buff whole for the later lookups, and a
    // lone "s" becomes an empty string that matches nothing and goes on to the military letters.
    if (length > 0 && buff[length - 1] == 's') {
        char singular[kMaxWord + 1];
        memcpy(singular, buff, length - 1);
        singular[length - 1] = '\0';
        tp = LookupWord(unitsTable, singular);
        if (tp != nullptr) {
            return Found(infoPtr, tp);
        }
    }

    tp = LookupWord(otherTable, buff);
    if (tp != nullptr) {
        return Found(infoPtr, tp);
    }

    if (length == 1 && IsAlpha(static_cast<unsigned char>(buff[0]))) {
        tp = LookupWord(militaryTable, buff);
        if (tp != nullptr) {
            return Found(infoPtr, tp);
        }
    }

    /* Dotted spellings of zones, such as "e.s.t.". */
    char *to = buff;
    bool hadDot = false;
    // Compacts the word in place; the write position never passes the read position. "e.s.t."
    // becomes "est" and yields 300.
    for (const char *from = buff; *from != '\0'; from++) {
        if (*from == '.') {
            hadDot = true;
        } else {
            *to++ = *from;
        }
    }
    *to = '\0';
    // Without a dot the word is unchanged and has already failed in the zone table.
    if (hadDot) {
        tp = LookupWord(timezoneTable, buff);
        if (tp != nullptr) {
            return Found(infoPtr, tp);
        }
    }

    // tokenValue keeps the value of the previous token here.
    return DATE_UNKNOWN;
}

} // namespace

// Each return first moves input past what was read, so the parser's next call continues from
// there. Single characters and the end of the text leave tokenValue untouched; the rule actions do
// not read a value for punctuation.
extern "C" int KelDateNextToken(DateInfo *infoPtr) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(infoPtr->input);
    for (;;) {
        while (IsSpace(*p)) {
            p++;
        }

        if (IsDigit(*p)) {
            // Unsigned arithmetic makes an overlong number wrap modulo 2^32 instead of overflowing
            // a signed type.
            uint32_t value = 0;
            int digits = 0;
            for (; IsDigit(*p); p++, digits++) {
                value = value * 10u + static_cast<uint32_t>(*p - '0');
            }
            infoPtr->input = reinterpret_cast<const char *>(p);
            infoPtr->tokenValue = static_cast<int32_t>(value);
            // The count of digits decides, not the value, so leading zeros matter: "000101" is an
            // ISO number with value 101, while "1200" is a plain number. "20240131" is later split
            // into 2024, 1 and 31.
            return digits >= 6 ? DATE_ISONUMBER : DATE_NUMBER;
        }

        if (IsAlpha(*p)) {
            /* Words are compared in lower case; only ASCII letters and dots make them up. */
            char buff[kMaxWord + 1];
            size_t length = 0;
            // The loop consumes the whole word even after the buffer is full, so the tail of a
            // long word is not read as a second token. A digit ends the word, which splits
            // "20240131T120000" into number, "t" and number.
            for (; IsAlpha(*p) || *p == '.'; p++) {
                if (length < kMaxWord) {
                    unsigned char c = *p;
                    buff[length++] = static_cast<char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
                }
            }
            buff[length] = '\0';
            infoPtr->input = reinterpret_cast<const char *>(p);
            return ClassifyDateWord(infoPtr, buff);
        }

        if (*p != '(') {
            // The pointer stays on the terminating null, so calling again at the end returns 0
            // again instead of reading beyond the text.
            infoPtr->input = reinterpret_cast<const char *>(*p == '\0' ? p : p + 1);
            return *p;
        }

        /* A comment in parentheses, nested or not; the end of the text inside one ends it. */
        int count = 0;
        // The test comes last because count is still 0 at the opening parenthesis. For "(a(b)c)"
        // it runs 1, 2, 1, 0, and then the outer loop looks for a token after the comment.
        do {
            unsigned char c = *p;
            if (c == '\0') {
                infoPtr->input = reinterpret_cast<const char *>(p);
                return 0;
            }
            p++;
            if (c == '(') {
                count++;
            } else if (c == ')') {
                count--;
            }
        } while (count > 0);
    }
}
