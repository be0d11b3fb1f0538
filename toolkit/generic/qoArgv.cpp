/* Table-driven parsing of command-line style options, with a default table holding "-help"
 * and the usage text it prints. */
#include "qoInt.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Matches command-line words against the caller's option table and then this built-in one, stores
// values through the matching entry's pointer and squeezes the used words out of argv.
// Qo_ParseArgv walks the array with a read index and a write index, so unmatched words slide down
// in their old order. A help entry passes control to PrintUsage, which formats the tables through
// AppendRows and leaves the text in the interpreter result. Tables carry no length: scans stop at
// an entry of type QO_ARGV_END, so a table must end with one.
Qo_ArgvInfo defaultTable[] = {
    {"-help", QO_ARGV_HELP, NULL, NULL, "Print summary of command-line options and abort"},
    {NULL, QO_ARGV_END, NULL, NULL, NULL},
};

// A QO_ARGV_HELP entry without a key prints its help as a plain line; other keyless entries are
// skipped. For the int, float and string types dst is read here, so it must point to a live
// variable, whose present value is shown as the default.
void AppendRows(std::string &text, Qo_ArgvInfo *table, int width) {
    for (Qo_ArgvInfo *infoPtr = table; infoPtr->type != QO_ARGV_END; infoPtr++) {
        if (infoPtr->type == QO_ARGV_HELP && infoPtr->key == NULL) {
            text += "\n";
            text += infoPtr->help ? infoPtr->help : "";
            continue;
        }
        if (infoPtr->key == NULL) {
            continue;
        }
        text += "\n ";
        text += infoPtr->key;
        text += ":";
        // width must be at least the length of this key, or the unsigned subtraction wraps to a
        // huge count. With width 5, "-help" gets one space and "-x" gets four.
        text.append((size_t)(width + 1) - strlen(infoPtr->key), ' ');
        text += infoPtr->help ? infoPtr->help : "";
        char buf[64];
        switch (infoPtr->type) {
        case QO_ARGV_INT:
            snprintf(buf, sizeof(buf), "%d", *(int *)infoPtr->dst);
            text += "\n\t\tDefault value: ";
            text += buf;
            break;
        case QO_ARGV_FLOAT:
            snprintf(buf, sizeof(buf), "%g", *(double *)infoPtr->dst);
            text += "\n\t\tDefault value: ";
            text += buf;
            break;
        case QO_ARGV_STRING: {
            const char *value = *(const char **)infoPtr->dst;
            if (value != NULL) {
                text += "\n\t\tDefault value: \"";
                text += value;
                text += "\"";
            }
            break;
        }
        default:
            break;
        }
    }
}

void PrintUsage(Kel_Interp *interp, Qo_ArgvInfo *argTable, int flags) {
    // Both tables count towards the width, even when the generic rows are left out.
    size_t width = 4;
    for (int i = 0; i < 2; i++) {
        for (Qo_ArgvInfo *infoPtr = i ? defaultTable : argTable; infoPtr->type != QO_ARGV_END;
             infoPtr++) {
            if (infoPtr->key != NULL && strlen(infoPtr->key) > width) {
                width = strlen(infoPtr->key);
            }
        }
    }
    std::string text = "Command-specific options:";
    AppendRows(text, argTable, (int)width);
    if (!(flags & QO_ARGV_NO_DEFAULTS)) {
        text += "\nGeneric options for all commands:";
        AppendRows(text, defaultTable, (int)width);
    }
    Kel_SetResult(interp, (char *)text.c_str(), KEL_VOLATILE);
}

} // namespace

// On success *argcPtr becomes the number of words kept. On error it is untouched, though words may
// already have moved within argv and earlier options may already be stored. For example {"prog",
// "-n", "5", "file"} with an integer option "-n" becomes {"prog", "file", NULL} and a count of 2.
extern "C" int Qo_ParseArgv(Kel_Interp *interp, Qo_Window qowin, int *argcPtr,
                            const char **argv, Qo_ArgvInfo *argTable, int flags) {
    int srcIndex, dstIndex;
    if (flags & QO_ARGV_DONT_SKIP_FIRST_ARG) {
        srcIndex = dstIndex = 0;
    } else {
        srcIndex = dstIndex = 1;
    }
    int argc = *argcPtr - srcIndex;
    while (argc > 0) {
        const char *curArg = argv[srcIndex];
        srcIndex++;
        argc--;
        size_t length = strlen(curArg);
        char c = (length > 0) ? curArg[1] : '\0';
        Qo_ArgvInfo *matchPtr = NULL;
        bool exact = false;
        if (length > 0) {
            // An exact match in the caller's table hides a built-in option of the same name, while
            // an abbreviation is still checked against both tables.
            for (int i = 0; i < 2 && !exact; i++) {
                for (Qo_ArgvInfo *infoPtr = i ? defaultTable : argTable;
                     infoPtr->type != QO_ARGV_END; infoPtr++) {
                    if (infoPtr->key == NULL || infoPtr->key[1] != c ||
                        strncmp(infoPtr->key, curArg, length) != 0) {
                        continue;
                    }
                    // Without a window the option-database types cannot match, so such a word is
                    // treated as unknown. The range test relies on their constants being numbered
                    // together.
                    if (qowin == NULL && infoPtr->type >= QO_ARGV_CONST_OPTION &&
                        infoPtr->type <= QO_ARGV_OPTION_NAME_VALUE) {
                        continue;
                    }
                    if (infoPtr->key[length] == '\0') {
                        matchPtr = infoPtr;
                        exact = true;
                        break;
                    }
                    if (flags & QO_ARGV_NO_ABBREV) {
                        continue;
                    }
                    // A second partial match is an error: with "-height" and "-help" in the
                    // tables, "-he" is refused while "-hei" matches one key.
                    if (matchPtr != NULL) {
                        Kel_AppendResult(interp, "ambiguous option \"", curArg, "\"",
                                         (char *)NULL);
                        return KEL_ERROR;
                    }
                    matchPtr = infoPtr;
                }
            }
        }
        if (matchPtr == NULL) {
            if (flags & QO_ARGV_NO_LEFTOVERS) {
                Kel_AppendResult(interp, "unrecognized argument \"", curArg, "\"", (char *)NULL);
                return KEL_ERROR;
            }
            // dstIndex is below srcIndex here, so this write cannot overwrite a word that is still
            // to be read.
            argv[dstIndex] = curArg;
            dstIndex++;
            continue;
        }
        Qo_ArgvInfo *infoPtr = matchPtr;
        auto missing = [&]() {
            Kel_AppendResult(interp, "\"", curArg, "\" option requires an additional argument",
                             (char *)NULL);
            return KEL_ERROR;
        };
        switch (infoPtr->type) {
        case QO_ARGV_CONSTANT:
            *((int *)infoPtr->dst) = (int)(intptr_t)infoPtr->src;
            break;
        case QO_ARGV_INT: {
            if (argc == 0) {
                return missing();
            }
            char *endPtr;
            errno = 0;
            // Base 0 lets the prefix choose: "0x1F" gives 31 and "010" gives 8. Trailing
            // characters, as in "5x", fail the *endPtr test.
            long value = strtol(argv[srcIndex], &endPtr, 0);
            if (endPtr == argv[srcIndex] || *endPtr != '\0') {
                Kel_AppendResult(interp, "expected integer argument for \"", infoPtr->key,
                                 "\" but got \"", argv[srcIndex], "\"", (char *)NULL);
                return KEL_ERROR;
            }
            *((int *)infoPtr->dst) = (int)value;
            srcIndex++;
            argc--;
            break;
        }
        case QO_ARGV_STRING:
            if (argc == 0) {
                return missing();
            }
            *((const char **)infoPtr->dst) = argv[srcIndex];
            srcIndex++;
            argc--;
            break;
        case QO_ARGV_UID:
            if (argc == 0) {
                return missing();
            }
            *((Qo_Uid *)infoPtr->dst) = Qo_GetUid(argv[srcIndex]);
            srcIndex++;
            argc--;
            break;
        // Ends option parsing: dst receives the index where the first remaining word will sit, and
        // the loop at argsDone moves the rest down, even words that look like options.
        case QO_ARGV_REST:
            *((int *)infoPtr->dst) = dstIndex;
            goto argsDone;
        case QO_ARGV_FLOAT: {
            if (argc == 0) {
                return missing();
            }
            char *endPtr;
            double value = strtod(argv[srcIndex], &endPtr);
            if (endPtr == argv[srcIndex] || *endPtr != '\0') {
                Kel_AppendResult(interp, "expected floating-point argument for \"", infoPtr->key,
                                 "\" but got \"", argv[srcIndex], "\"", (char *)NULL);
                return KEL_ERROR;
            }
            *((double *)infoPtr->dst) = value;
            srcIndex++;
            argc--;
            break;
        }
        // A nonzero return from the handler says that it used the next word.
        case QO_ARGV_FUNC: {
            Qo_ArgvFuncProc *handlerProc = (Qo_ArgvFuncProc *)(void *)infoPtr->src;
            if (handlerProc(infoPtr->dst, (char *)infoPtr->key,
                            argc > 0 ? (char *)argv[srcIndex] : NULL)) {
                srcIndex++;
                argc--;
            }
            break;
        }
        // The handler returns how many words are left. srcIndex stays put, so the handler has to
        // move the words it keeps to the front of the part it was given. A negative count means
        // failure.
        case QO_ARGV_GENFUNC: {
            Qo_ArgvGenFuncProc *handlerProc = (Qo_ArgvGenFuncProc *)(void *)infoPtr->src;
            argc = handlerProc(infoPtr->dst, interp, (char *)infoPtr->key, argc, argv + srcIndex);
            if (argc < 0) {
                return KEL_ERROR;
            }
            break;
        }
        // KEL_ERROR makes the caller stop, with the usage text as the result.
        case QO_ARGV_HELP:
            PrintUsage(interp, argTable, flags);
            return KEL_ERROR;
        case QO_ARGV_CONST_OPTION:
        case QO_ARGV_OPTION_VALUE:
        case QO_ARGV_OPTION_NAME_VALUE:
            /* The option database joins with its own issue; the values are consumed. */
            if (infoPtr->type == QO_ARGV_OPTION_VALUE) {
                if (argc == 0) {
                    return missing();
                }
                srcIndex++;
                argc--;
            } else if (infoPtr->type == QO_ARGV_OPTION_NAME_VALUE) {
                if (argc < 2) {
                    Kel_AppendResult(interp, "\"", curArg,
                                     "\" option requires two following arguments", (char *)NULL);
                    return KEL_ERROR;
                }
                srcIndex += 2;
                argc -= 2;
            }
            break;
        default: {
            char buf[64];
            snprintf(buf, sizeof(buf), "bad argument type %d in Qo_ArgvInfo", infoPtr->type);
            Kel_SetResult(interp, buf, KEL_VOLATILE);
            return KEL_ERROR;
        }
        }
    }
argsDone:
    while (argc) {
        argv[dstIndex] = argv[srcIndex];
        srcIndex++;
        dstIndex++;
        argc--;
    }
    // The terminator needs a slot at argv[*argcPtr] even when nothing was consumed.
    argv[dstIndex] = NULL;
    *argcPtr = dstIndex;
    return KEL_OK;
}
