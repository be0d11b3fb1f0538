/* The text widget's dump sub-command: text, marks, toggles, images and windows of a range,
 * as a list or through a script that may change the text while the dump goes on. */
#include "qoText.h"

#include <cstring>

namespace {

const int DUMP_TEXT = 1;
const int DUMP_MARK = 2;
const int DUMP_TAG = 4;
const int DUMP_WIN = 8;
const int DUMP_IMG = 16;
const int DUMP_ALL = 31;

// State shared by one dump command. The edit count and the gone flag are how DumpSegment tells its
// callers that a script has made their segment pointers and positions stale.
struct Dump {
    QoText *textPtr;
    Kel_Interp *interp;
    // NULL means that items are appended to the interpreter's result instead of being passed to a
    // script.
    const char *command;
    int what;
    // The text's edit count for which the current walk is valid. QoTextDumpCmd takes it again
    // after each resume, otherwise one old edit would count as a change at every later item.
    unsigned long editCount;
    // Set once the window or the tree has gone. The tree must not be used after that, so callers
    // test this before looking up a position again.
    int gone;
};

/* Reports one item; with a script, evaluates it. Returns 1 when the text may have changed. */
int DumpSegment(Dump *d, const char *key, const char *value, int lineNo, int chars) {
    char buffer[QO_TEXT_INDEX_SPACE];
    sprintf(buffer, "%d.%d", lineNo + 1, chars);
    if (d->command == NULL) {
        Kel_AppendElement(d->interp, (char *)key);
        Kel_AppendElement(d->interp, (char *)value);
        Kel_AppendElement(d->interp, buffer);
        return 0;
    }
    // Key, value and index are merged as list elements before they follow the command, so that a
    // value containing spaces still reaches the script as one word.
    const char *words[3] = {key, value, buffer};
    char *list = Kel_Merge(3, words);
    Kel_DString script;
    Kel_DStringInit(&script);
    Kel_DStringAppend(&script, d->command, -1);
    Kel_DStringAppend(&script, " ", 1);
    Kel_DStringAppend(&script, list, -1);
    Kel_Free(list);
    Kel_Eval(d->interp, Kel_DStringValue(&script));
    Kel_DStringFree(&script);
    // The script may have destroyed the widget, so this test comes before the edit counts are
    // compared.
    if (d->textPtr->qowin == NULL || d->textPtr->tree == NULL) {
        d->gone = 1;
        return 1;
    }
    return d->textPtr->editCount != d->editCount;
}

/* Dumps line lineNo from startByte up to endByte. Returns 0 when done with the line, 1
 * when a script changed the text: *resumeBytePtr and *resumeZeroPtr then tell where to go
 * on (the byte, and how many zero-size segments there were already reported). */
int DumpLine(Dump *d, int lineNo, int startByte, int endByte, int what, int *resumeBytePtr,
             int *resumeZeroPtr) {
    QoTextLine *linePtr = QoBTreeFindLine(d->textPtr->tree, lineNo);
    /* The walk starts at the line's checkpoint before the start (its segment ends at or
     * before it, so every zero-size segment there is still ahead). */
    QoTextSegPos pos;
    // The position found may lie before startByte, so the loop below walks forward from there and
    // adds up bytes and characters on the way. Bytes decide what is in range, characters go into
    // the reported index.
    QoTextSegSeek(d->textPtr->tree, linePtr, QO_TEXT_SEEK_BYTE, startByte, &pos);
    int offset = pos.byteIndex, chars = pos.charIndex;
    // Counts down the zero-size segments at startByte that an earlier call already handled. With
    // marks a, b and c at byte 5 and a change made by the script for a, the caller comes back with
    // byte 5 and count 1, so a is passed over and b comes next.
    int skipZero = *resumeZeroPtr;
    int zeroRun = 0;
    // The end is exclusive: a mark or toggle standing exactly at endByte is not reported.
    for (QoTextSegment *segPtr = pos.segPtr; segPtr != NULL && offset < endByte;) {
        // Link and size are read before any script runs, because the script may free this segment.
        // After a change only these saved numbers are used, not the segment.
        QoTextSegment *nextPtr = segPtr->nextPtr;
        int size = segPtr->size;
        int changed = 0;
        if (size == 0 && offset == startByte && skipZero > 0) {
            skipZero--;
            // Skipped segments still count, so that a second change at the same byte yields the
            // full number to skip, 2 after b in the example above.
            zeroRun++;
            segPtr = nextPtr;
            continue;
        }
        if (segPtr->typePtr == &qoTextCharType) {
            if (offset + size > startByte && (what & DUMP_TEXT)) {
                // Cuts the segment to the range. For a segment at byte 4 of size 10 with a range
                // from 6 to 9, first is 2 and last is 5, so 3 bytes are copied, and a change
                // resumes at byte 4 + 5 = 9.
                int first = startByte > offset ? startByte - offset : 0;
                int last = endByte - offset < size ? endByte - offset : size;
                int lineChars = chars + QoTextCountChars(segPtr->body.chars, first);
                char small[256];
                int n = last - first;
                // The copy gives the piece its terminating zero and keeps it apart from the
                // segment while the script runs. Up to 255 bytes fit in the local buffer, longer
                // pieces are allocated and freed right after the report.
                char *text = n < (int)sizeof(small) ? small : (char *)Kel_Alloc((unsigned)n + 1);
                memcpy(text, segPtr->body.chars + first, (size_t)n);
                text[n] = '\0';
                changed = DumpSegment(d, "text", text, lineNo, lineChars);
                if (text != small) {
                    Kel_Free(text);
                }
                if (changed) {
                    *resumeBytePtr = offset + last;
                    *resumeZeroPtr = 0;
                    return 1;
                }
            }
            chars += QoTextCountChars(segPtr->body.chars, size);
        } else {
            // Items before startByte are passed over, since the walk may have begun ahead of it.
            if (offset >= startByte) {
                const char *key = NULL;
                const char *value = "";
                if ((segPtr->typePtr == &qoTextRightMarkType ||
                     segPtr->typePtr == &qoTextLeftMarkType) &&
                    (what & DUMP_MARK)) {
                    key = "mark";
                    value = (const char *)Kel_GetHashKey(&d->textPtr->markTable,
                                                          segPtr->body.mark.hPtr);
                } else if (segPtr->typePtr == &qoTextToggleOnType && (what & DUMP_TAG)) {
                    key = "tagon";
                    value = segPtr->body.toggle.tagPtr->name;
                } else if (segPtr->typePtr == &qoTextToggleOffType && (what & DUMP_TAG)) {
                    key = "tagoff";
                    value = segPtr->body.toggle.tagPtr->name;
                } else if (segPtr->typePtr == &qoTextImageSegType && (what & DUMP_IMG)) {
                    key = "image";
                    value = segPtr->body.ew.name != NULL ? segPtr->body.ew.name : "";
                } else if (segPtr->typePtr == &qoTextWindowSegType && (what & DUMP_WIN)) {
                    key = "window";
                    value = segPtr->body.ew.name != NULL ? segPtr->body.ew.name : "";
                }
                // Counted even if the kind was not asked for, because the skip at the top of the
                // loop does not look at the kind either. Counting only reported items would make a
                // resumed walk repeat some.
                if (size == 0) {
                    zeroRun++;
                }
                if (key != NULL) {
                    changed = DumpSegment(d, key, value, lineNo, chars);
                    if (changed) {
                        // A zero-size item leaves the byte offset where it is, so only the count
                        // can tell it from its neighbours. An item with a size is passed by moving
                        // the offset beyond it.
                        if (size == 0) {
                            *resumeBytePtr = offset;
                            *resumeZeroPtr = zeroRun;
                        } else {
                            *resumeBytePtr = offset + size;
                            *resumeZeroPtr = 0;
                        }
                        return 1;
                    }
                }
            }
            chars += size;
        }
        offset += size;
        // The count belongs to a single byte offset and starts again once the walk moves on.
        if (size > 0) {
            zeroRun = 0;
        }
        segPtr = nextPtr;
    }
    return 0;
}

void Usage(Kel_Interp *interp, const char *argv0) {
    Kel_AppendResult(interp, "Usage: ", argv0,
                     " dump ?-all -image -text -mark -tag -window? ?-command script? index "
                     "?index2?",
                     (char *)NULL);
}

} // namespace

extern "C" int QoTextDumpCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    Dump d;
    d.textPtr = textPtr;
    d.interp = interp;
    d.command = NULL;
    d.what = 0;
    d.gone = 0;
    int i;
    // Options may be shortened. "-t" is taken as -text, so -tag needs at least "-ta", and a lone
    // "-" matches nothing and gives the usage message.
    for (i = 2; i < argc && argv[i][0] == '-'; i++) {
        const char *arg = argv[i];
        size_t length = strlen(arg);
        if (length > 1 && strncmp(arg, "-all", length) == 0) {
            d.what = DUMP_ALL;
        } else if (length > 1 && strncmp(arg, "-text", length) == 0) {
            d.what |= DUMP_TEXT;
        } else if (length > 2 && strncmp(arg, "-tag", length) == 0) {
            d.what |= DUMP_TAG;
        } else if (length > 1 && strncmp(arg, "-mark", length) == 0) {
            d.what |= DUMP_MARK;
        } else if (length > 1 && strncmp(arg, "-image", length) == 0) {
            d.what |= DUMP_IMG;
        } else if (length > 1 && strncmp(arg, "-window", length) == 0) {
            d.what |= DUMP_WIN;
        } else if (length > 1 && strncmp(arg, "-command", length) == 0) {
            if (i + 1 >= argc) {
                Usage(interp, argv[0]);
                return KEL_ERROR;
            }
            d.command = argv[++i];
        } else {
            Usage(interp, argv[0]);
            return KEL_ERROR;
        }
    }
    if (i >= argc || argc - i > 2) {
        Usage(interp, argv[0]);
        return KEL_ERROR;
    }
    if (d.what == 0) {
        d.what = DUMP_ALL;
    }
    QoTextIndex index1, index2;
    if (QoTextGetIndex(interp, textPtr, argv[i], &index1) != KEL_OK) {
        return KEL_ERROR;
    }
    int atEnd = 0;
    // A single index dumps the one character there. With two, the second is the exclusive end.
    if (argc - i == 1) {
        QoTextIndexForwChars(&index1, 1, &index2);
    } else {
        if (QoTextGetIndex(interp, textPtr, argv[i + 1], &index2) != KEL_OK) {
            return KEL_ERROR;
        }
        size_t length = strlen(argv[i + 1]);
        // Accepts "end" and its prefixes but not forms such as "end-1c", because the comparison
        // covers the whole argument.
        if (length > 0 && strncmp(argv[i + 1], "end", length) == 0) {
            atEnd = 1;
        }
    }
    if (QoTextIndexCmp(&index1, &index2) >= 0) {
        return KEL_OK;
    }
    int lineNo = QoBTreeLineIndex(index1.linePtr);
    int startByte = index1.byteIndex;
    int endLine = QoBTreeLineIndex(index2.linePtr);
    int endByte = index2.byteIndex;
    /* Where the end stood, by number, so that it can be found again after a script. */
    const int savedEndLine = endLine, savedEndByte = endByte;
    int resumeZero = 0;
    d.editCount = textPtr->editCount;
    while (lineNo <= endLine) {
        // Lines before the last one are dumped over their full length, which is asked for afresh
        // each time since scripts may have changed it.
        int lineEnd = lineNo == endLine ? endByte
                                        : QoBTreeBytesInLine(textPtr->tree,
                                                             QoBTreeFindLine(textPtr->tree, lineNo));
        int resumeByte = 0;
        if (DumpLine(&d, lineNo, startByte, lineEnd, d.what, &resumeByte, &resumeZero)) {
            if (d.gone) {
                Kel_ResetResult(interp);
                return KEL_OK;
            }
            /* The text changed under the script: find both places again by number. */
            QoTextIndex resume, end;
            QoTextMakeByteIndex(textPtr->tree, lineNo, resumeByte, &resume);
            QoTextMakeByteIndex(textPtr->tree, savedEndLine, savedEndByte, &end);
            // The line may differ from the one asked for if the script removed lines, so number
            // and length are taken from the index found. A start equal to the length leaves the
            // next DumpLine call nothing to report, and the loop then moves to the following line.
            lineNo = QoBTreeLineIndex(resume.linePtr);
            int length = QoBTreeBytesInLine(textPtr->tree, resume.linePtr);
            /* A line now shorter than the place reached is done. */
            startByte = resumeByte >= length ? length : resume.byteIndex;
            // The skip count holds only for the byte it was taken at. If the index landed
            // elsewhere, nothing there has been reported yet.
            if (resume.byteIndex != resumeByte) {
                resumeZero = 0;
            }
            endLine = QoBTreeLineIndex(end.linePtr);
            endByte = end.byteIndex;
            d.editCount = textPtr->editCount;
            if (lineNo > endLine || (lineNo == endLine && startByte > endByte)) {
                break;
            }
            continue;
        }
        resumeZero = 0;
        lineNo++;
        startByte = 0;
    }
    if (atEnd && !d.gone) {
        int numLines = QoBTreeNumLines(textPtr->tree);
        int resumeByte = 0;
        resumeZero = 0;
        // The loop stops short of zero-size items at the end position itself, so with "end" the
        // line after the last counted one is searched too. Text is masked out to keep that line's
        // own character out of the dump.
        if (DumpLine(&d, numLines, 0, 1, d.what & ~DUMP_TEXT, &resumeByte, &resumeZero) &&
            d.gone) {
            Kel_ResetResult(interp);
            return KEL_OK;
        }
    }
    // Clears what the scripts left in the result. Without a script the result is the dump itself.
    if (d.command != NULL) {
        Kel_ResetResult(interp);
    }
    return KEL_OK;
}
