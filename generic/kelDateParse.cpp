/* The table-driven LALR(1) parser of free-form date texts: the driver over the tables of
 * kelDateTables.h and the rule actions that fill the date fields of a DateInfo record. */
#include <stdlib.h>

#include "kelDate.h"
#include "kelDateTables.h"

namespace {

/* The stacks start with this many entries and double when full. */
constexpr size_t kInitialDepth = 150;
/* Growth stops here: the grammar nests only a few symbols deep, so this is never reached
 * by a text, only by a broken table. */
constexpr size_t kMaxDepth = 1u << 20;

/* Relative fields saturate far beyond any reachable time instead of wrapping. */
constexpr int64_t kRelLimit = INT64_C(1) << 52;

void SaturatingAdd(int64_t *fieldPtr, int64_t amount) {
    int64_t sum = *fieldPtr + amount;
    *fieldPtr = sum > kRelLimit ? kRelLimit : sum < -kRelLimit ? -kRelLimit : sum;
}

/* Adds to the relative field that the last unit word selected. */
void AddRelative(DateInfo *infoPtr, int64_t amount) {
    SaturatingAdd(infoPtr->relField == DATE_REL_DAYS     ? &infoPtr->relDays
                  : infoPtr->relField == DATE_REL_MONTHS ? &infoPtr->relMonths
                                                         : &infoPtr->relSeconds,
                  amount);
}

/* Divisions and remainders of the actions work on the unsigned 32-bit value. */
uint32_t U(int32_t value) { return static_cast<uint32_t>(value); }
int32_t S(uint32_t value) { return static_cast<int32_t>(value); }

/* A zone written as hhmm after a time. */
int32_t ZoneFromHhmm(int32_t value) { return S(U(value) % 100u + (U(value) / 100u) * 60u); }

void DateFromIso(DateInfo *infoPtr, int32_t value) {
    infoPtr->year = S(U(value) / 10000u);
    infoPtr->month = S((U(value) % 10000u) / 100u);
    infoPtr->day = S(U(value) % 100u);
}

void TimeFromIso(DateInfo *infoPtr, int32_t value) {
    infoPtr->hour = S(U(value) / 10000u);
    infoPtr->minutes = S((U(value) % 10000u) / 100u);
    infoPtr->seconds = S(U(value) % 100u);
}

bool IsLeapYear(int32_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

/* The military letter t, the only zone allowed between the parts of an ISO date-time. */
constexpr int32_t kIsoSeparatorZone = -420;

/* Performs the action of a rule; vp points to the value of its last right-hand symbol and
 * *valPtr holds the value of its first on entry. Returns false when the parse must fail. */
bool ReduceAction(DateInfo *infoPtr, int rule, const int32_t *vp, int32_t *valPtr) {
    /* $k of a rule with n right-hand symbols is vp[k - n]. */
    switch (rule) {
    case 4: /* item: time */
        infoPtr->haveTime++;
        break;
    case 5: /* item: zone */
        infoPtr->haveZone++;
        break;
    case 6: /* item: date */
        infoPtr->haveDate++;
        break;
    case 7: /* item: ordMonth */
        infoPtr->haveOrdinalMonth++;
        break;
    case 8: /* item: day */
        infoPtr->haveDay++;
        break;
    case 9: /* item: relspec */
        infoPtr->haveRel++;
        break;
    case 10: /* item: iso */
        infoPtr->haveTime++;
        infoPtr->haveDate++;
        break;
    case 11: /* item: trek */
        infoPtr->haveTime++;
        infoPtr->haveDate++;
        infoPtr->haveRel++;
        break;
    case 13: /* time: NUMBER MERIDIAN */
        infoPtr->hour = vp[-1];
        infoPtr->minutes = 0;
        infoPtr->seconds = 0;
        infoPtr->meridian = vp[0];
        break;
    case 14: /* time: NUMBER ':' NUMBER o_merid */
        infoPtr->hour = vp[-3];
        infoPtr->minutes = vp[-1];
        infoPtr->seconds = 0;
        infoPtr->meridian = vp[0];
        break;
    case 15: /* time: NUMBER ':' NUMBER '-' NUMBER */
        infoPtr->hour = vp[-4];
        infoPtr->minutes = vp[-2];
        infoPtr->meridian = DATE_MER24;
        infoPtr->dstMode = DATE_DST_OFF;
        infoPtr->zone = ZoneFromHhmm(vp[0]);
        break;
    case 16: /* time: NUMBER ':' NUMBER ':' NUMBER o_merid */
        infoPtr->hour = vp[-5];
        infoPtr->minutes = vp[-3];
        infoPtr->seconds = vp[-1];
        infoPtr->meridian = vp[0];
        break;
    case 17: /* time: NUMBER ':' NUMBER ':' NUMBER '-' NUMBER */
        infoPtr->hour = vp[-6];
        infoPtr->minutes = vp[-4];
        infoPtr->seconds = vp[-2];
        infoPtr->meridian = DATE_MER24;
        infoPtr->dstMode = DATE_DST_OFF;
        infoPtr->zone = ZoneFromHhmm(vp[0]);
        break;
    case 18: /* zone: ZONE DSTWORD */
        infoPtr->zone = vp[-1];
        infoPtr->dstMode = DATE_DST_ON;
        break;
    case 19: /* zone: ZONE */
        infoPtr->zone = vp[0];
        infoPtr->dstMode = DATE_DST_OFF;
        break;
    case 20: /* zone: DSTZONE */
        infoPtr->zone = vp[0];
        infoPtr->dstMode = DATE_DST_ON;
        break;
    case 21: /* day: WEEKDAY */
        infoPtr->dayOrdinal = 1;
        infoPtr->dayNumber = vp[0];
        break;
    case 22: /* day: WEEKDAY ',' */
        infoPtr->dayOrdinal = 1;
        infoPtr->dayNumber = vp[-1];
        break;
    case 23: /* day: NUMBER WEEKDAY */
        infoPtr->dayOrdinal = vp[-1];
        infoPtr->dayNumber = vp[0];
        break;
    case 24: /* day: sign NUMBER WEEKDAY */
        infoPtr->dayOrdinal = S(U(vp[-2]) * U(vp[-1]));
        infoPtr->dayNumber = vp[0];
        break;
    case 25: /* day: NEXTWORD WEEKDAY */
        infoPtr->dayOrdinal = 2;
        infoPtr->dayNumber = vp[0];
        break;
    case 26: /* date: NUMBER '/' NUMBER */
        infoPtr->month = vp[-2];
        infoPtr->day = vp[0];
        break;
    case 27: /* date: NUMBER '/' NUMBER '/' NUMBER */
        infoPtr->month = vp[-4];
        infoPtr->day = vp[-2];
        infoPtr->year = vp[0];
        break;
    case 28: /* date: ISONUMBER */
        DateFromIso(infoPtr, vp[0]);
        break;
    case 29: /* date: NUMBER '-' MONTHNAME '-' NUMBER */
        infoPtr->day = vp[-4];
        infoPtr->month = vp[-2];
        infoPtr->year = vp[0];
        break;
    case 30: /* date: NUMBER '-' NUMBER '-' NUMBER */
        infoPtr->year = vp[-4];
        infoPtr->month = vp[-2];
        infoPtr->day = vp[0];
        break;
    case 31: /* date: MONTHNAME NUMBER */
        infoPtr->month = vp[-1];
        infoPtr->day = vp[0];
        break;
    case 32: /* date: MONTHNAME NUMBER ',' NUMBER */
        infoPtr->month = vp[-3];
        infoPtr->day = vp[-2];
        infoPtr->year = vp[0];
        break;
    case 33: /* date: NUMBER MONTHNAME */
        infoPtr->day = vp[-1];
        infoPtr->month = vp[0];
        break;
    case 34: /* date: EPOCHWORD */
        infoPtr->month = 1;
        infoPtr->day = 1;
        infoPtr->year = 1970;
        break;
    case 35: /* date: NUMBER MONTHNAME NUMBER */
        infoPtr->day = vp[-2];
        infoPtr->month = vp[-1];
        infoPtr->year = vp[0];
        break;
    case 36: /* ordMonth: NEXTWORD MONTHNAME */
        infoPtr->monthOrdinal = 1;
        infoPtr->month = vp[0];
        break;
    case 37: /* ordMonth: NEXTWORD NUMBER MONTHNAME */
        infoPtr->monthOrdinal = vp[-1];
        infoPtr->month = vp[0];
        break;
    case 38: /* iso: ISONUMBER ZONE ISONUMBER */
        if (vp[-1] != kIsoSeparatorZone) {
            return false;
        }
        DateFromIso(infoPtr, vp[-2]);
        TimeFromIso(infoPtr, vp[0]);
        break;
    case 39: /* iso: ISONUMBER ZONE NUMBER ':' NUMBER ':' NUMBER */
        if (vp[-5] != kIsoSeparatorZone) {
            return false;
        }
        DateFromIso(infoPtr, vp[-6]);
        infoPtr->hour = vp[-4];
        infoPtr->minutes = vp[-2];
        infoPtr->seconds = vp[0];
        break;
    case 40: /* iso: ISONUMBER ISONUMBER */
        DateFromIso(infoPtr, vp[-1]);
        TimeFromIso(infoPtr, vp[0]);
        break;
    case 41: { /* trek: STARDATEWORD NUMBER '.' NUMBER */
        infoPtr->year = S(U(vp[-2]) / 1000u + 1946u);
        infoPtr->month = 1;
        infoPtr->day = 1;
        uint32_t daysInYear = IsLeapYear(infoPtr->year) ? 366u : 365u;
        SaturatingAdd(&infoPtr->relDays, S((U(vp[-2]) % 1000u) * daysInYear / 1000u));
        SaturatingAdd(&infoPtr->relSeconds, static_cast<int64_t>(vp[0]) * 8640);
        break;
    }
    case 42: /* relspec: relunits AGOWORD */
        infoPtr->relSeconds = -infoPtr->relSeconds;
        infoPtr->relMonths = -infoPtr->relMonths;
        infoPtr->relDays = -infoPtr->relDays;
        break;
    case 44: /* relunits: sign NUMBER unit */
        AddRelative(infoPtr, static_cast<int64_t>(vp[-2]) * vp[-1] * vp[0]);
        break;
    case 45: /* relunits: NUMBER unit */
        AddRelative(infoPtr, static_cast<int64_t>(vp[-1]) * vp[0]);
        break;
    case 46: /* relunits: NEXTWORD unit */
        AddRelative(infoPtr, vp[0]);
        break;
    case 47: /* relunits: NEXTWORD NUMBER unit */
        AddRelative(infoPtr, static_cast<int64_t>(vp[-1]) * vp[0]);
        break;
    case 48: /* relunits: unit */
        AddRelative(infoPtr, vp[0]);
        break;
    case 49: /* sign: '-' */
        *valPtr = -1;
        break;
    case 50: /* sign: '+' */
        *valPtr = 1;
        break;
    case 51: /* unit: SECUNIT */
        *valPtr = vp[0];
        infoPtr->relField = DATE_REL_SECONDS;
        break;
    case 52: /* unit: DAYUNIT */
        *valPtr = vp[0];
        infoPtr->relField = DATE_REL_DAYS;
        break;
    case 53: /* unit: MONTHUNIT */
        *valPtr = vp[0];
        infoPtr->relField = DATE_REL_MONTHS;
        break;
    case 54: /* number: NUMBER */
        if (infoPtr->haveTime && infoPtr->haveDate && !infoPtr->haveRel) {
            infoPtr->year = vp[0];
        } else {
            infoPtr->haveTime++;
            if (vp[0] > 99) {
                infoPtr->hour = S(U(vp[0]) / 100u);
                infoPtr->minutes = S(U(vp[0]) % 100u);
            } else {
                infoPtr->hour = vp[0];
                infoPtr->minutes = 0;
            }
            infoPtr->seconds = 0;
            infoPtr->meridian = DATE_MER24;
        }
        break;
    case 55: /* o_merid: (empty) */
        *valPtr = DATE_MER24;
        break;
    case 56: /* o_merid: MERIDIAN */
        *valPtr = vp[0];
        break;
    default:
        break;
    }
    return true;
}

/* The parser's state and value stacks: a first block in the record, then the heap. */
class ParseStacks {
  public:
    ParseStacks() : states_(stateSpace_), values_(valueSpace_), size_(kInitialDepth) {}
    ~ParseStacks() {
        if (states_ != stateSpace_) {
            free(states_);
            free(values_);
        }
    }
    ParseStacks(const ParseStacks &) = delete;
    ParseStacks &operator=(const ParseStacks &) = delete;

    size_t Size() const { return size_; }
    short *States() { return states_; }
    int32_t *Values() { return values_; }

    /* Doubles both stacks; false when they cannot grow. */
    bool Grow() {
        if (size_ >= kMaxDepth) {
            return false;
        }
        size_t newSize = size_ * 2;
        short *newStates = static_cast<short *>(malloc(newSize * sizeof(short)));
        int32_t *newValues = static_cast<int32_t *>(malloc(newSize * sizeof(int32_t)));
        if (newStates == nullptr || newValues == nullptr) {
            free(newStates);
            free(newValues);
            return false;
        }
        for (size_t i = 0; i < size_; i++) {
            newStates[i] = states_[i];
            newValues[i] = values_[i];
        }
        if (states_ != stateSpace_) {
            free(states_);
            free(values_);
        }
        states_ = newStates;
        values_ = newValues;
        size_ = newSize;
        return true;
    }

  private:
    short stateSpace_[kInitialDepth];
    int32_t valueSpace_[kInitialDepth];
    short *states_;
    int32_t *values_;
    size_t size_;
};

constexpr int kNoToken = -2;

int TranslateToken(int token) {
    if (token <= 0) {
        return 0;
    }
    return token <= DATE_MAXUTOK ? date_translate[token] : 2;
}

} // namespace

extern "C" int KelDateparse(DateInfo *infoPtr) {
    ParseStacks stacks;
    size_t top = 0;
    int state = 0;
    int token = kNoToken;
    int symbol = 0;
    stacks.States()[0] = 0;
    stacks.Values()[0] = 0;

    for (;;) {
        /* The state is on the stack at top. */
        if (state == DATE_FINAL) {
            return 0;
        }

        int rule;
        int n = date_pact[state];
        bool shifted = false;
        if (n != DATE_PACT_NINF) {
            if (token == kNoToken) {
                token = KelDateNextToken(infoPtr);
                symbol = TranslateToken(token);
            }
            n += symbol;
            if (n >= 0 && n <= DATE_LAST && date_check[n] == symbol) {
                n = date_table[n];
                if (n <= 0) {
                    if (n == DATE_TABLE_NINF) {
                        return 1;
                    }
                    rule = -n;
                } else {
                    /* Shift the token. */
                    if (top + 1 >= stacks.Size() && !stacks.Grow()) {
                        return 1;
                    }
                    top++;
                    stacks.States()[top] = static_cast<short>(n);
                    stacks.Values()[top] = infoPtr->tokenValue;
                    state = n;
                    token = kNoToken;
                    shifted = true;
                    rule = 0;
                }
            } else {
                rule = date_defact[state];
            }
        } else {
            rule = date_defact[state];
        }
        if (shifted) {
            continue;
        }
        if (rule == 0) {
            return 1; /* syntax error */
        }

        /* Reduce by the rule; the value of an empty rule starts from the one below it. */
        int length = date_r2[rule];
        int32_t *values = stacks.Values();
        int32_t value = length > 0 ? values[top + 1 - length] : values[top];
        if (!ReduceAction(infoPtr, rule, &values[top], &value)) {
            return 1;
        }
        top -= length;
        int lhs = date_r1[rule] - DATE_NTOKENS;
        int below = stacks.States()[top];
        int i = date_pgoto[lhs] + below;
        state = (i >= 0 && i <= DATE_LAST && date_check[i] == below) ? date_table[i]
                                                                      : date_defgoto[lhs];
        if (top + 1 >= stacks.Size() && !stacks.Grow()) {
            return 1;
        }
        top++;
        stacks.States()[top] = static_cast<short>(state);
        stacks.Values()[top] = value;
    }
}
