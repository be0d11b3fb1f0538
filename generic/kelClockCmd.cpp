/* The clock command: reading the system clock, formatting times as text and scanning
 * free-form date texts into times. */
#include "kelInt.h"

#include <string.h>

// Serves the clock command: Kel_ClockObjCmd picks the handler by the option word, and each handler
// checks its argument count, converts its arguments and leaves a value or a message in the
// interpreter. Formatting and scanning share ClockSwitches, which sorts switch values into slots
// that the handlers then convert. The date work itself is done by KelClockFormat and KelClockScan,
// which take the clock lock, so nothing here locks.
static int ClockClicks(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    if (objc == 2) {
        Kel_SetObjResult(interp, Kel_NewLongObj((long)KelpGetClicks()));
        return KEL_OK;
    }
    if (objc != 3) {
        Kel_WrongNumArgs(interp, 2, objv, "?-milliseconds?");
        return KEL_ERROR;
    }
    int length;
    const char *word = Kel_GetStringFromObj(objv[2], &length);
    // Abbreviations are accepted: "-milli" has length 6 and matches in its 6 characters.
    // "-millisecondsX" has 14, more than the 13 of the full switch, and is refused.
    if ((size_t)length > strlen("-milliseconds") || strncmp(word, "-milliseconds", length) != 0) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "bad switch \"", word,
                               "\": must be -milliseconds", (char *)NULL);
        return KEL_ERROR;
    }
    Kel_Time now;
    KelpGetTime(&now);
    // Microseconds are cut down to whole milliseconds: sec 12 and usec 345678 give 12000 + 345 =
    // 12345 before KelWrap32.
    Kel_SetObjResult(interp, Kel_NewLongObj(KelWrap32(now.sec * 1000 + now.usec / 1000)));
    return KEL_OK;
}

/* Reads the switch/value pairs that follow the value of format and scan. */
static int ClockSwitches(Kel_Interp *interp, int objc, Kel_Obj *const objv[],
                         const char **switches, Kel_Obj **valuePtrs)
{
    // Words 0 to 2 are the command, the option and its value, so pairs start at 3. Callers admit
    // only 3, 5 or 7 words, which leaves no switch without a value.
    for (int i = 3; i + 1 < objc; i += 2) {
        int index;
        if (Kel_GetIndexFromObj(interp, objv[i], switches, "switch", 0, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        // The slot is the switch's position in the caller's table. A repeated switch overwrites
        // the earlier value, and a switch not given leaves the caller's NULL.
        valuePtrs[index] = objv[i + 1];
    }
    return KEL_OK;
}

static int ClockFormat(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    // The order fixes the slots read below: values[0] is the format, values[1] the boolean.
    static const char *formatSwitches[] = {"-format", "-gmt", NULL};
    if (objc != 3 && objc != 5 && objc != 7) {
        Kel_WrongNumArgs(interp, 2, objv, "clockval ?-format string? ?-gmt boolean?");
        return KEL_ERROR;
    }
    long clockVal;
    if (Kel_GetLongFromObj(interp, objv[2], &clockVal) != KEL_OK) {
        return KEL_ERROR;
    }
    Kel_Obj *values[2] = {NULL, NULL};
    if (ClockSwitches(interp, objc, objv, formatSwitches, values) != KEL_OK) {
        return KEL_ERROR;
    }
    const char *format = "%a %b %d %X %Z %Y";
    if (values[0] != NULL) {
        format = Kel_GetString(values[0]);
    }
    int useGMT = 0;
    if (values[1] != NULL && Kel_GetBooleanFromObj(interp, values[1], &useGMT) != KEL_OK) {
        return KEL_ERROR;
    }
    // An empty format succeeds here without setting a result; further down a length of 0 counts as
    // an error.
    if (format[0] == '\0') {
        return KEL_OK;
    }

    Kel_DString externalFormat;
    Kel_UtfToExternalDString(NULL, format, -1, &externalFormat);
    const char *native = Kel_DStringValue(&externalFormat);
    // Measured on the converted text, because that is what gets formatted. "%H:%M" needs
    // 40+1+1+40+1 and 1 for the NUL, 84 bytes.
    size_t size = KelClockFormatSize(native);
    char *buffer = Kel_Alloc((unsigned int)size);
    size_t length;
    int code = KelClockFormat(clockVal, native, useGMT, buffer, size, &length);
    // native points into externalFormat, so it must not be used after this; the message below
    // quotes the original format instead.
    Kel_DStringFree(&externalFormat);
    if (code != KEL_OK || length == 0) {
        Kel_Free(buffer);
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "bad format string \"", format, "\"",
                               (char *)NULL);
        return KEL_ERROR;
    }
    Kel_DString text;
    Kel_ExternalToUtfDString(NULL, buffer, (int)length, &text);
    Kel_Free(buffer);
    Kel_SetObjResult(interp, Kel_NewStringObj(Kel_DStringValue(&text), Kel_DStringLength(&text)));
    Kel_DStringFree(&text);
    return KEL_OK;
}

static int ClockScan(Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    // Same slot rule as in ClockFormat: values[0] is the base, values[1] the boolean.
    static const char *scanSwitches[] = {"-base", "-gmt", NULL};
    if (objc != 3 && objc != 5 && objc != 7) {
        Kel_WrongNumArgs(interp, 2, objv, "dateString ?-base clockValue? ?-gmt boolean?");
        return KEL_ERROR;
    }
    Kel_Obj *values[2] = {NULL, NULL};
    if (ClockSwitches(interp, objc, objv, scanSwitches, values) != KEL_OK) {
        return KEL_ERROR;
    }
    long base;
    if (values[0] != NULL) {
        if (Kel_GetLongFromObj(interp, values[0], &base) != KEL_OK) {
            return KEL_ERROR;
        }
    } else {
        // Without -base, relative texts are taken from the present moment.
        base = KelWrap32((long)KelpGetSeconds());
    }
    int useGMT = 0;
    if (values[1] != NULL && Kel_GetBooleanFromObj(interp, values[1], &useGMT) != KEL_OK) {
        return KEL_ERROR;
    }
    const char *dateString = Kel_GetString(objv[2]);
    long seconds;
    if (KelClockScan(dateString, base, useGMT, &seconds) != KEL_OK) {
        Kel_AppendStringsToObj(Kel_GetObjResult(interp), "unable to convert date-time string \"",
                               dateString, "\"", (char *)NULL);
        return KEL_ERROR;
    }
    Kel_SetObjResult(interp, Kel_NewLongObj(seconds));
    return KEL_OK;
}

int Kel_ClockObjCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[])
{
    static const char *options[] = {"clicks", "format", "scan", "seconds", NULL};
    // These constants must keep the order of options, since the index found there selects the
    // case.
    enum { CLOCK_CLICKS, CLOCK_FORMAT, CLOCK_SCAN, CLOCK_SECONDS };
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return KEL_ERROR;
    }
    int index;
    if (Kel_GetIndexFromObj(interp, objv[1], options, "option", 0, &index) != KEL_OK) {
        return KEL_ERROR;
    }
    switch (index) {
    case CLOCK_CLICKS:
        return ClockClicks(interp, objc, objv);
    case CLOCK_FORMAT:
        return ClockFormat(interp, objc, objv);
    case CLOCK_SCAN:
        return ClockScan(interp, objc, objv);
    // Reached for "seconds", the one table entry without a case of its own.
    default:
        if (objc != 2) {
            Kel_WrongNumArgs(interp, 2, objv, NULL);
            return KEL_ERROR;
        }
        Kel_SetObjResult(interp, Kel_NewLongObj((long)KelpGetSeconds()));
        return KEL_OK;
    }
}
