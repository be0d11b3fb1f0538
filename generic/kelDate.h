/* The record of one free-form date parse (lexer position, date fields, counters) and the
 * functions that the lexer, the parser and the date conversion share. */
#ifndef KEL_DATE_H
#define KEL_DATE_H

#include <stdint.h>

#include "kelInt.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Meridian of a time of day. */
#define DATE_MER_AM 0
#define DATE_MER_PM 1
#define DATE_MER24 2

/* Daylight-saving mode of the parsed time. */
#define DATE_DST_ON 0
#define DATE_DST_OFF 1
#define DATE_DST_MAYBE 2

/* Relative field selected by the last unit word. */
#define DATE_REL_SECONDS 0
#define DATE_REL_DAYS 1
#define DATE_REL_MONTHS 2

/* Zone value that means Greenwich without daylight-saving time. */
#define DATE_ZONE_GMT (-50000)

typedef struct DateInfo {
    const char *input;   /* lexer position in the UTF-8 text */
    int32_t zone;        /* minutes west of Greenwich */
    int dstMode;         /* DATE_DST_* */
    int32_t year;
    int32_t month;       /* 1-12 */
    int32_t day;
    int32_t hour;
    int32_t minutes;
    int32_t seconds;
    int meridian;        /* DATE_MER_* */
    int64_t relSeconds;  /* relative fields, kept wide so that large texts cannot wrap them */
    int64_t relDays;
    int64_t relMonths;
    int relField;        /* DATE_REL_*: the field the last unit word selected */
    int32_t dayOrdinal;
    int32_t dayNumber;   /* weekday, 0 Sunday to 6 Saturday */
    int32_t monthOrdinal;
    int haveDate;
    int haveDay;
    int haveOrdinalMonth;
    int haveRel;
    int haveTime;
    int haveZone;
    int32_t tokenValue;  /* the value of the token the lexer returned last */
} DateInfo;

/* Reads the next token at infoPtr->input: a token code of kelDateTables.h, a single
 * character, or 0 at the end of the text; the token's value goes to tokenValue. */
int KelDateNextToken(DateInfo *infoPtr);

#ifdef __cplusplus
}
#endif

#endif /* KEL_DATE_H */
