/* Number and boolean parsing shared by the scalar object types and the plain-string
 * conversions Kel_GetInt, KelGetLong, Kel_GetDouble and Kel_GetBoolean. */
#ifndef KEL_PARSE_NUM_H
#define KEL_PARSE_NUM_H

/* Outcomes of KelParseInt32 and KelParseDouble. */
#define KEL_NUM_OK 0
#define KEL_NUM_SYNTAX 1
#define KEL_NUM_OVERFLOW 2

/* Outcomes of KelBooleanWord besides 0 and 1. */
#define KEL_BOOL_NOT_WORD (-1) /* not a boolean word: numbers may still be tried */
#define KEL_BOOL_BAD (-2)      /* starts like "on"/"off" but is neither */

#ifdef __cplusplus
extern "C" {
#endif

/* White space for the parses: blank, tab, newline, vertical tab, form feed, return. */
static inline int KelIsParseSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/* Parses an integer with optional blanks around it, a sign and base detection ("0x"
 * hexadecimal, a leading "0" octal). Magnitudes up to 4294967295 wrap into 32 bits. */
int KelParseInt32(const char *string, long *valuePtr);

/* Parses a decimal floating-point number with optional blanks around it. Sets
 * *rangeErrorPtr when the conversion reported a range error (the value is then the
 * conversion's result: plus or minus infinity, 0 or a denormal). */
int KelParseDouble(const char *string, double *valuePtr, int *rangeErrorPtr);

/* Scans the longest prefix in decimal floating-point syntax (sign, digits, point, digits,
 * exponent) after white space and converts it in the "C" locale. Returns the end of the
 * prefix, or NULL when it has no digit; *errnoPtr gets the conversion's errno. */
const char *KelScanDecimal(const char *string, double *valuePtr, int *errnoPtr);

/* Decides a boolean word of `length` bytes: 0, 1, KEL_BOOL_NOT_WORD or KEL_BOOL_BAD.
 * Only the first 9 bytes are looked at, with "A"-"Z" taken as lower case. */
int KelBooleanWord(const char *string, int length);

#ifdef __cplusplus
}
#endif

#endif /* KEL_PARSE_NUM_H */
