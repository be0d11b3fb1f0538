/* The text widget's search sub-command: exact and regular-expression matching line by line,
 * forwards and backwards, with case folding that keeps every match's true position. */
#include "qoText.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

/* The searchable text of one line: the bytes of its character segments (elided ones only
 * when asked), and where each piece came from in the line. */
struct LineText {
    std::string text;
    std::vector<int> pieceStart;   /* offset of the piece in text */
    std::vector<int> pieceByte;    /* offset of the piece in the line */
    // Holds one entry more than folded: the last one is the length of text, so an end offset can
    // be mapped too.
    std::vector<int> foldToText;   /* with case folding: text offset of each folded byte */
    std::string folded;
};

// Segments "abc", an embedded item of size 1 and "de" give the text "abcde", pieceStart 0, 3 and
// pieceByte 0, 4. Matches can thus run across embedded items, and the two lists lead back to line
// bytes.
void GatherLine(QoText *textPtr, QoTextLine *linePtr, int searchElide, LineText *lt) {
    lt->text.clear();
    lt->pieceStart.clear();
    lt->pieceByte.clear();
    int offset = 0;
    QoTextIndex index;
    index.tree = textPtr->tree;
    index.linePtr = linePtr;
    for (QoTextSegment *segPtr = linePtr->segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
        if (segPtr->typePtr == &qoTextCharType) {
            index.byteIndex = offset;
            if (searchElide || !QoTextIsElided(textPtr, &index)) {
                lt->pieceStart.push_back((int)lt->text.size());
                lt->pieceByte.push_back(offset);
                lt->text.append(segPtr->body.chars, (size_t)segPtr->size);
            }
        }
        offset += segPtr->size;
    }
}

/* Case folding one character at a time, so that every folded byte knows its source. */
void Fold(LineText *lt) {
    // For "AÉb" in UTF-8, 4 bytes, folded is "aéb" and foldToText is 0, 1, 1, 3, 4: both bytes of
    // the second letter point to where it starts, and 4 is the end.
    lt->folded.clear();
    lt->foldToText.clear();
    const char *p = lt->text.data();
    const char *end = p + lt->text.size();
    char buf[KEL_UTF_MAX + 4];
    while (p < end) {
        Kel_UniChar ch;
        int n;
        if ((unsigned char)*p < 0x80) {
            ch = (Kel_UniChar)*p;
            n = 1;
        } else {
            n = Kel_UtfToUniChar(p, &ch);
            // A broken or cut-off sequence is taken one byte at a time, so the walk always moves
            // on and never passes the end.
            if (n <= 0 || p + n > end) {
                n = 1;
                ch = (Kel_UniChar)(unsigned char)*p;
            }
        }
        int start = (int)(p - lt->text.data());
        if ((unsigned char)*p < 0x80) {
            buf[0] = (char)(*p >= 'A' && *p <= 'Z' ? *p + ('a' - 'A') : *p);
            lt->folded.push_back(buf[0]);
            lt->foldToText.push_back(start);
        } else {
            int m = Kel_UniCharToUtf(Kel_UniCharToLower(ch), buf);
            for (int i = 0; i < m; i++) {
                lt->folded.push_back(buf[i]);
                lt->foldToText.push_back(start);
            }
        }
        p += n;
    }
    lt->foldToText.push_back((int)lt->text.size());
}

/* The first folded offset at or after a text offset. */
int TextToFold(const LineText *lt, int textOffset) {
    // Binary search over foldToText, which never descends; Fold must have run, since its closing
    // entry is the upper bound. With 0, 1, 1, 3, 4, offset 1 gives 1, and offset 2, inside a
    // character, gives 3, the start of the next.
    size_t lo = 0, hi = lt->foldToText.size() - 1;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (lt->foldToText[mid] < textOffset) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return (int)lo;
}

// Uses the last piece that starts at or before the offset. With pieceStart 0, 3 and pieceByte 0,
// 4, offset 2 gives byte 2 and offset 3 gives byte 4: an offset on a border belongs to the later
// piece.
int TextToLine(const LineText *lt, int textOffset) {
    int k = (int)lt->pieceStart.size() - 1;
    while (k > 0 && lt->pieceStart[k] > textOffset) {
        k--;
    }
    if (k < 0) {
        return textOffset;
    }
    return lt->pieceByte[k] + (textOffset - lt->pieceStart[k]);
}

/* The text offset of the first gathered byte at or after a line byte. */
int LineToText(const LineText *lt, int lineByte) {
    // A byte in a gap moves up to the next piece: with pieces of 3 and 2 bytes at bytes 0 and 4,
    // byte 3 gives text offset 3 and byte 5 gives 4.
    for (size_t k = 0; k < lt->pieceStart.size(); k++) {
        int pieceLength = (k + 1 < lt->pieceStart.size() ? lt->pieceStart[k + 1]
                                                          : (int)lt->text.size()) -
                          lt->pieceStart[k];
        if (lineByte < lt->pieceByte[k] + pieceLength) {
            if (lineByte <= lt->pieceByte[k]) {
                return lt->pieceStart[k];
            }
            return lt->pieceStart[k] + (lineByte - lt->pieceByte[k]);
        }
    }
    return (int)lt->text.size();
}

/* The match length in characters, counting non-character segments inside it. */
int MatchLength(QoTextLine *linePtr, const LineText *lt, int textStart, int textEnd) {
    int length = QoTextCountChars(lt->text.data() + textStart, textEnd - textStart);
    int byte1 = TextToLine(lt, textStart);
    // The end is mapped through the last matched byte, since the offset after it may belong to a
    // piece beyond a gap. With "abc", an item of size 1 and "de", text 1 to 4 spans bytes 1 to 5
    // and counts 3 characters plus 1.
    int byte2 = textEnd > textStart ? TextToLine(lt, textEnd - 1) + 1 : byte1;
    int offset = 0;
    for (QoTextSegment *segPtr = linePtr->segPtr; segPtr != NULL; segPtr = segPtr->nextPtr) {
        if (segPtr->typePtr != &qoTextCharType && offset >= byte1 && offset < byte2) {
            length += segPtr->size;
        }
        offset += segPtr->size;
    }
    return length;
}

void BadSwitch(Kel_Interp *interp, const char *word) {
    Kel_AppendResult(interp, "bad switch \"", word,
                     "\": must be --, -backward, -count, -elide, -exact, -forward, -nocase, "
                     "or -regexp",
                     (char *)NULL);
}

} // namespace

// The pattern is prepared once, then lines are taken from the start index in the search direction,
// each gathered, folded if asked and searched, and a match is mapped back to its line byte.
// Finding nothing is not an error: the result is just empty.
extern "C" int QoTextSearchCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    int backwards = 0, exact = 1, noCase = 0, searchElide = 0;
    const char *varName = NULL;
    int i;
    for (i = 2; i < argc && argv[i][0] == '-'; i++) {
        const char *arg = argv[i];
        size_t length = strlen(arg);
        if (length < 2) {
            BadSwitch(interp, arg);
            return KEL_ERROR;
        }
        char c = arg[1];
        if (c == 'b' && strncmp(arg, "-backwards", length) == 0) {
            backwards = 1;
        } else if (c == 'c' && strncmp(arg, "-count", length) == 0) {
            if (i >= argc - 1) {
                Kel_SetResult(interp, (char *)"no value given for \"-count\" option", KEL_STATIC);
                return KEL_ERROR;
            }
            varName = argv[++i];
        } else if (c == 'e' && length >= 3 && strncmp(arg, "-exact", length) == 0) {
            exact = 1;
        } else if (c == 'e' && length >= 3 && strncmp(arg, "-elide", length) == 0) {
            searchElide = 1;
        } else if (c == 'h' && strncmp(arg, "-hidden", length) == 0) {
            searchElide = 1;
        } else if (c == 'f' && strncmp(arg, "-forwards", length) == 0) {
            backwards = 0;
        } else if (c == 'n' && strncmp(arg, "-nocase", length) == 0) {
            noCase = 1;
        } else if (c == 'r' && strncmp(arg, "-regexp", length) == 0) {
            exact = 0;
        } else if (c == '-' && length == 2) {
            i++;
            break;
        } else {
            BadSwitch(interp, arg);
            return KEL_ERROR;
        }
    }
    if (argc - i != 2 && argc - i != 3) {
        QoTextWrongArgs(interp, argv[0], " search ?switches? pattern index ?stopIndex?");
        return KEL_ERROR;
    }
    std::string pattern = argv[i];
    Kel_RegExp regexp = NULL;
    if (exact) {
        if (noCase) {
            LineText p;
            p.text = pattern;
            Fold(&p);
            pattern = p.folded;
        }
    } else {
        Kel_Obj *patObj = Kel_NewStringObj(argv[i], -1);
        Kel_IncrRefCount(patObj);
        // REG_NOCASE is needed although the lines are folded as well, because the expression
        // itself keeps its upper-case letters.
        regexp = Kel_GetRegExpFromObj(interp, patObj,
                                      REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES |
                                          (noCase ? REG_NOCASE : 0));
        Kel_DecrRefCount(patObj);
        if (regexp == NULL) {
            return KEL_ERROR;
        }
    }
    QoTextIndex index, stopIndex;
    if (QoTextGetIndex(interp, textPtr, argv[i + 1], &index) != KEL_OK) {
        return KEL_ERROR;
    }
    int numLines = QoBTreeNumLines(textPtr->tree);
    int startLine = QoBTreeLineIndex(index.linePtr);
    int startByte = index.byteIndex;
    // Searchable lines run from 0 to numLines - 1. A start beyond them becomes the end of the last
    // line when going backwards and the top of the text when going forwards.
    if (startLine >= numLines) {
        if (backwards) {
            startLine = numLines - 1;
            startByte = QoBTreeBytesInLine(textPtr->tree, QoBTreeFindLine(textPtr->tree, startLine));
        } else {
            startLine = 0;
            startByte = 0;
        }
    }
    int haveStop = 0, stopLine = 0;
    if (argc - i == 3) {
        if (QoTextGetIndex(interp, textPtr, argv[i + 2], &stopIndex) != KEL_OK) {
            return KEL_ERROR;
        }
        haveStop = 1;
        stopLine = QoBTreeLineIndex(stopIndex.linePtr);
        // Only the line number is pulled back, so that the walk ends on the last searchable line;
        // stopIndex itself stays as given for comparing matches.
        if (!backwards && stopLine == numLines) {
            stopLine = numLines - 1;
        }
    }
    Kel_ResetResult(interp);
    LineText lt;
    int lineNum = startLine;
    // Turns to 1 when the walk comes back to the start line, which is searched twice at most:
    // first the part that lies in the search direction, later the rest.
    int pass = 0;
    while (1) {
        QoTextLine *linePtr = QoBTreeFindLine(textPtr->tree, lineNum);
        GatherLine(textPtr, linePtr, searchElide, &lt);
        // Exact patterns may contain the newline; for expressions it is dropped, so that $ matches
        // where the line's text ends.
        if (!exact && !lt.text.empty() && lt.text.back() == '\n') {
            lt.text.pop_back();
        }
        int textLength = (int)lt.text.size();
        int firstText = 0, lastText = textLength;
        if (lineNum == startLine) {
            int startText = LineToText(&lt, startByte);
            // Forwards from text offset 4, pass 0 covers 4 to the end and pass 1 covers 0 to 4;
            // backwards the two are swapped.
            if ((pass == 0) != (backwards != 0)) {
                firstText = startText;
            } else {
                lastText = startText;
            }
        }
        if (noCase) {
            Fold(&lt);
        } else {
            // Without folding the text is lent to folded by a swap, which avoids a copy; it is
            // swapped back before the match is mapped.
            lt.folded.swap(lt.text);
            lt.foldToText.clear();
        }
        const std::string &hay = lt.folded;
        int first = noCase ? TextToFold(&lt, firstText) : firstText;
        int last = noCase ? TextToFold(&lt, lastText) : lastText;
        int matchStart = -1, matchEnd = -1;
        if (first < (int)hay.size() || (!exact && hay.empty())) {
            int from = first;
            while (1) {
                int s, e;
                if (exact) {
                    size_t pos = hay.find(pattern, (size_t)from);
                    if (pos == std::string::npos) {
                        break;
                    }
                    s = (int)pos;
                    e = s + (int)pattern.size();
                } else {
                    // The last argument is the start of the whole line, so that ^ does not match
                    // at each restart in the middle.
                    int code = Kel_RegExpExec(interp, regexp, hay.c_str() + from, hay.c_str());
                    if (code < 0) {
                        return KEL_ERROR;
                    }
                    if (code == 0) {
                        break;
                    }
                    const char *sp, *ep;
                    Kel_RegExpRange(regexp, 0, &sp, &ep);
                    s = (int)(sp - hay.c_str());
                    e = (int)(ep - hay.c_str());
                }
                if (s >= last) {
                    break;
                }
                matchStart = s;
                matchEnd = e;
                if (!backwards) {
                    break;
                }
                /* Backwards: go on one character after this match, keep the last. */
                from = s + 1;
                // Continuation bytes are skipped so the next try starts on a whole character.
                // Restarting just after s, not at the match's end, lets matches overlap: "aa" in
                // "aaa" is found at 0, then at 1, and 1 is kept.
                while (from < (int)hay.size() && !QoTextCharStart((unsigned char)hay[from])) {
                    from++;
                }
                if (from > (int)hay.size() || (from == (int)hay.size() && exact)) {
                    break;
                }
            }
        }
        if (!noCase) {
            lt.text.swap(lt.folded);
        }
        if (matchStart >= 0) {
            int textStart = noCase ? lt.foldToText[matchStart] : matchStart;
            int textEnd = noCase ? (matchEnd >= (int)lt.foldToText.size()
                                        ? (int)lt.text.size()
                                        : lt.foldToText[matchEnd])
                                 : matchEnd;
            if (noCase && matchEnd > matchStart && matchEnd < (int)lt.foldToText.size() &&
                lt.foldToText[matchEnd] == lt.foldToText[matchEnd - 1]) {
                /* The match ends inside the folding of one character: take it whole. */
                int k = matchEnd;
                // With foldToText 0, 0, 0, 2 and matchEnd 1, k goes on to 3 and textEnd becomes 2,
                // the end of the source character.
                while (k < (int)lt.foldToText.size() - 1 &&
                       lt.foldToText[k] == lt.foldToText[matchEnd - 1]) {
                    k++;
                }
                textEnd = lt.foldToText[k];
            }
            QoTextIndex found;
            QoTextMakeByteIndex(textPtr->tree, lineNum, TextToLine(&lt, textStart), &found);
            // A match starting exactly at the stop index is refused going forwards and accepted
            // going backwards.
            if (haveStop && (backwards ? QoTextIndexCmp(&found, &stopIndex) < 0
                                       : QoTextIndexCmp(&found, &stopIndex) >= 0)) {
                return KEL_OK;
            }
            /* The index is printed first: a trace on the count variable may change the text. */
            char buffer[QO_TEXT_INDEX_SPACE];
            QoTextPrintIndex(&found, buffer);
            if (varName != NULL) {
                char count[30];
                sprintf(count, "%d", MatchLength(linePtr, &lt, textStart, textEnd));
                if (Kel_SetVar(interp, varName, count, KEL_LEAVE_ERR_MSG) == NULL) {
                    return KEL_ERROR;
                }
            }
            Kel_SetResult(interp, buffer, KEL_VOLATILE);
            return KEL_OK;
        }
        if (lineNum == startLine && pass == 1) {
            break;
        }
        // With a stop index the walk never wraps round. If the start already lies past the stop
        // line, the start line is the only one searched.
        if (haveStop) {
            if (backwards ? lineNum <= stopLine : lineNum >= stopLine) {
                break;
            }
            lineNum += backwards ? -1 : 1;
        } else {
            lineNum += backwards ? -1 : 1;
            if (lineNum >= numLines) {
                lineNum = 0;
            } else if (lineNum < 0) {
                lineNum = numLines - 1;
            }
        }
        // In a text of one line the step wraps to the same line at once, and its other part is
        // searched in pass 1.
        if (lineNum == startLine) {
            pass = 1;
        }
    }
    return KEL_OK;
}
