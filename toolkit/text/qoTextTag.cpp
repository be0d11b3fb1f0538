/* Text tags: tag records and options, priorities, the tag sub-command, tag bindings with the
 * picking of the current character, and the "sel" tag's ties to the selection. */
#include "qoText.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Writes the mode straight into the record at widgRec + offset. An empty or NULL value stores
// QO_TEXT_WRAPMODE_NULL, which QoTextTagChanged reads as "this tag doesn't set wrapping". Any
// leading part of a mode name is accepted, so "w" means word. A bad value still stores a valid
// mode, char, before the error is returned.
int WrapModeParseProc(ClientData, Kel_Interp *interp, Qo_Window, const char *value,
                      char *widgRec, int offset) {
    int *wrapPtr = (int *)(widgRec + offset);
    if (value == NULL || *value == '\0') {
        *wrapPtr = QO_TEXT_WRAPMODE_NULL;
        return KEL_OK;
    }
    size_t length = strlen(value);
    if (value[0] == 'c' && strncmp(value, "char", length) == 0) {
        *wrapPtr = QO_TEXT_WRAPMODE_CHAR;
        return KEL_OK;
    }
    if (value[0] == 'n' && strncmp(value, "none", length) == 0) {
        *wrapPtr = QO_TEXT_WRAPMODE_NONE;
        return KEL_OK;
    }
    if (value[0] == 'w' && strncmp(value, "word", length) == 0) {
        *wrapPtr = QO_TEXT_WRAPMODE_WORD;
        return KEL_OK;
    }
    Kel_AppendResult(interp, "bad wrap mode \"", value, "\": must be char, none, or word",
                     (char *)NULL);
    *wrapPtr = QO_TEXT_WRAPMODE_CHAR;
    return KEL_ERROR;
}

// The unset mode prints as an empty string, which WrapModeParseProc turns back into the unset
// mode, so a value read out can be set again unchanged.
const char *WrapModePrintProc(ClientData, Qo_Window, char *widgRec, int offset,
                              Kel_FreeProc **) {
    switch (*(int *)(widgRec + offset)) {
    case QO_TEXT_WRAPMODE_CHAR:
        return "char";
    case QO_TEXT_WRAPMODE_NONE:
        return "none";
    case QO_TEXT_WRAPMODE_WORD:
        return "word";
    default:
        return "";
    }
}

// The table below addresses a tag's fields by byte offset, because the option code gets the record
// as a plain char pointer.
#define TAG_OFF(field) ((int)offsetof(QoTextTag, field))
#define NULL_OK QO_CONFIG_NULL_OK

// Numbers and booleans are kept here as strings, so that an unset option (NULL) can be told from
// one set to 0. The configure branch of QoTextTagCmd must therefore run ParseTagValues after each
// change to get the usable numbers. A new option needs a row here, a test in QoTextTagChanged if
// it alters the display, and a parsing step if it is a string with a derived value.
Qo_ConfigSpec tagConfigSpecs[] = {
    {QO_CONFIG_BORDER, "-background", NULL, NULL, NULL, TAG_OFF(border), NULL_OK, NULL},
    {QO_CONFIG_BITMAP, "-bgstipple", NULL, NULL, NULL, TAG_OFF(bgStipple), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-borderwidth", NULL, NULL, "0", TAG_OFF(bdString),
     NULL_OK | QO_CONFIG_DONT_SET_DEFAULT, NULL},
    {QO_CONFIG_STRING, "-elide", NULL, NULL, "0", TAG_OFF(elideString),
     NULL_OK | QO_CONFIG_DONT_SET_DEFAULT, NULL},
    {QO_CONFIG_BITMAP, "-fgstipple", NULL, NULL, NULL, TAG_OFF(fgStipple), NULL_OK, NULL},
    {QO_CONFIG_FONT, "-font", NULL, NULL, NULL, TAG_OFF(qofont), NULL_OK, NULL},
    {QO_CONFIG_COLOR, "-foreground", NULL, NULL, NULL, TAG_OFF(fgColor), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-justify", NULL, NULL, NULL, TAG_OFF(justifyString), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-lmargin1", NULL, NULL, NULL, TAG_OFF(lMargin1String), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-lmargin2", NULL, NULL, NULL, TAG_OFF(lMargin2String), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-offset", NULL, NULL, NULL, TAG_OFF(offsetString), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-overstrike", NULL, NULL, NULL, TAG_OFF(overstrikeString), NULL_OK,
     NULL},
    {QO_CONFIG_STRING, "-relief", NULL, NULL, NULL, TAG_OFF(reliefString), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-rmargin", NULL, NULL, NULL, TAG_OFF(rMarginString), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-spacing1", NULL, NULL, NULL, TAG_OFF(spacing1String), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-spacing2", NULL, NULL, NULL, TAG_OFF(spacing2String), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-spacing3", NULL, NULL, NULL, TAG_OFF(spacing3String), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-tabs", NULL, NULL, NULL, TAG_OFF(tabString), NULL_OK, NULL},
    {QO_CONFIG_STRING, "-underline", NULL, NULL, NULL, TAG_OFF(underlineString), NULL_OK,
     NULL},
    {QO_CONFIG_CUSTOM, "-wrap", NULL, NULL, NULL, TAG_OFF(wrapMode), NULL_OK,
     &textWrapModeOption},
    {QO_CONFIG_END, NULL, NULL, NULL, NULL, 0, 0, NULL},
};

// Moves a tag to prio and shifts the tags in between by one, so priorities stay the distinct
// numbers 0 to numTags - 1. Out-of-range targets are clamped first. With four tags, moving the one
// at 3 to 1 gives low 1, high 2 and delta 1: the tags at 1 and 2 become 2 and 3, then the moved
// tag takes 1. Its own old priority lies outside low to high, so the loop leaves it alone.
void ChangeTagPriority(QoText *textPtr, QoTextTag *tagPtr, int prio) {
    if (prio < 0) {
        prio = 0;
    }
    if (prio >= textPtr->numTags) {
        prio = textPtr->numTags - 1;
    }
    if (prio == tagPtr->priority) {
        return;
    }
    int low, high, delta;
    if (prio < tagPtr->priority) {
        low = prio;
        high = tagPtr->priority - 1;
        delta = 1;
    } else {
        low = tagPtr->priority + 1;
        high = prio;
        delta = -1;
    }
    Kel_HashSearch search;
    for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&textPtr->tagTable, &search); hPtr != NULL;
         hPtr = Kel_NextHashEntry(&search)) {
        QoTextTag *t = (QoTextTag *)Kel_GetHashValue(hPtr);
        if (t->priority >= low && t->priority <= high) {
            t->priority += delta;
        }
    }
    tagPtr->priority = prio;
}

// Sorts by rising priority. The array holds pointers, so each argument is a pointer to a tag
// pointer. The subtraction can't overflow, as priorities are small and not negative.
int TagSortProc(const void *first, const void *second) {
    QoTextTag *tag1 = *(QoTextTag *const *)first;
    QoTextTag *tag2 = *(QoTextTag *const *)second;
    return tag1->priority - tag2->priority;
}

// Line numbers start at 0, so the line count used as a line number gives the position after the
// last counted line.
void WholeText(QoText *textPtr, QoTextIndex *firstPtr, QoTextIndex *lastPtr) {
    QoTextMakeByteIndex(textPtr->tree, 0, 0, firstPtr);
    QoTextMakeByteIndex(textPtr->tree, QoBTreeNumLines(textPtr->tree), 0, lastPtr);
}

// Adds the index as a list element, so repeated calls build a list of positions in the
// interpreter's result.
void AppendIndex(Kel_Interp *interp, const QoTextIndex *indexPtr) {
    char buffer[QO_TEXT_INDEX_SPACE];
    QoTextPrintIndex(indexPtr, buffer);
    Kel_AppendElement(interp, buffer);
}

/* Parses the tag's derived values from its option strings. */
int ParseTagValues(Kel_Interp *interp, QoText *textPtr, QoTextTag *tagPtr) {
    Qo_Window qowin = textPtr->qowin;
    // A NULL string leaves the derived number as it was. The number alone thus doesn't tell
    // whether an option is set; the string does. The first bad value ends the parsing, and the
    // values after it keep their earlier state.
    if (tagPtr->bdString != NULL) {
        if (Qo_GetPixels(interp, qowin, tagPtr->bdString, &tagPtr->borderWidth) != KEL_OK) {
            return KEL_ERROR;
        }
        if (tagPtr->borderWidth < 0) {
            tagPtr->borderWidth = 0;
        }
    }
    if (tagPtr->reliefString != NULL &&
        Qo_GetRelief(interp, tagPtr->reliefString, &tagPtr->relief) != KEL_OK) {
        return KEL_ERROR;
    }
    if (tagPtr->justifyString != NULL &&
        Qo_GetJustify(interp, tagPtr->justifyString, &tagPtr->justify) != KEL_OK) {
        return KEL_ERROR;
    }
    // The rows are parsed in order, and the last column asks for negative results to be raised to
    // 0. Spacings are clamped in this way, while margins and the baseline offset may be negative.
    struct {
        const char *string;
        int *valuePtr;
        int nonNegative;
    } pixels[] = {
        {tagPtr->lMargin1String, &tagPtr->lMargin1, 0},
        {tagPtr->lMargin2String, &tagPtr->lMargin2, 0},
        {tagPtr->offsetString, &tagPtr->offset, 0},
        {NULL, NULL, 0},
        {tagPtr->rMarginString, &tagPtr->rMargin, 0},
        {tagPtr->spacing1String, &tagPtr->spacing1, 1},
        {tagPtr->spacing2String, &tagPtr->spacing2, 1},
        {tagPtr->spacing3String, &tagPtr->spacing3, 1},
    };
    for (int i = 0; i < (int)(sizeof(pixels) / sizeof(pixels[0])); i++) {
        // Row 3 is an empty placeholder that gives overstrike, a boolean, its turn between offset
        // and rmargin. Its place decides which error is reported first when several values are
        // bad. A row added or removed above it means this number has to change too.
        if (i == 3) {
            if (tagPtr->overstrikeString != NULL &&
                Kel_GetBoolean(interp, tagPtr->overstrikeString, &tagPtr->overstrike) != KEL_OK) {
                return KEL_ERROR;
            }
            continue;
        }
        if (pixels[i].string == NULL) {
            continue;
        }
        if (Qo_GetPixels(interp, qowin, pixels[i].string, pixels[i].valuePtr) != KEL_OK) {
            return KEL_ERROR;
        }
        if (pixels[i].nonNegative && *pixels[i].valuePtr < 0) {
            *pixels[i].valuePtr = 0;
        }
    }
    // The old array goes first, whether or not a new one follows. If tabString is now NULL nothing
    // below overwrites the pointer, and without the reset QoTextFreeTag or the next configure
    // would free the same array again.
    if (tagPtr->tabArrayPtr != NULL) {
        Kel_Free((char *)tagPtr->tabArrayPtr);
        tagPtr->tabArrayPtr = NULL;
    }
    if (tagPtr->tabString != NULL) {
        tagPtr->tabArrayPtr = QoTextGetTabs(interp, qowin, tagPtr->tabString);
        if (tagPtr->tabArrayPtr == NULL) {
            return KEL_ERROR;
        }
    }
    if (tagPtr->underlineString != NULL &&
        Kel_GetBoolean(interp, tagPtr->underlineString, &tagPtr->underline) != KEL_OK) {
        return KEL_ERROR;
    }
    if (tagPtr->elideString != NULL &&
        Kel_GetBoolean(interp, tagPtr->elideString, &tagPtr->elide) != KEL_OK) {
        return KEL_ERROR;
    }
    return KEL_OK;
}

// Does nothing for tags other than "sel". Adding claims the selection if the widget exports it and
// doesn't hold it yet. Both adding and removing raise abortSelections, since a fetch in progress
// keeps its place in selIndex and would otherwise mix text from the old and the new selection;
// QoTextFetchSelection then returns 0 until a fetch starts again at offset 0.
void ClaimIfSel(QoText *textPtr, QoTextTag *tagPtr, int add) {
    if (tagPtr != textPtr->selTagPtr) {
        return;
    }
    if (add && textPtr->exportSelection && !(textPtr->flags & QO_TEXT_GOT_SELECTION)) {
        QoTextClaimSelection(textPtr);
    }
    textPtr->abortSelections = 1;
}

// Serves both "tag add" and "tag remove", told apart by add. The pairs are handled one by one, so
// when a later index fails to parse, the ranges before it have already been changed.
int AddRemove(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv, int add) {
    if (argc < 5) {
        Kel_AppendResult(interp, "wrong # args: should be \"", argv[0], " tag ",
                         add ? "add" : "remove", " tagName index1 ?index2 index1 index2 ...?\"",
                         (char *)NULL);
        return KEL_ERROR;
    }
    // A name not seen before creates the tag, for remove as well as add, and it stays even if an
    // index below is bad.
    QoTextTag *tagPtr = QoTextCreateTag(textPtr, argv[3]);
    for (int i = 4; i < argc; i += 2) {
        QoTextIndex index1, index2;
        if (QoTextGetIndex(interp, textPtr, argv[i], &index1) != KEL_OK) {
            return KEL_ERROR;
        }
        if (argc > i + 1) {
            if (QoTextGetIndex(interp, textPtr, argv[i + 1], &index2) != KEL_OK) {
                return KEL_ERROR;
            }
            if (QoTextIndexCmp(&index1, &index2) >= 0) {
                return KEL_OK;
            }
        } else {
            // A last index without a partner covers the one character at it.
            QoTextIndexForwChars(&index1, 1, &index2);
        }
        // This comes before QoBTreeTag, while the tree still shows the old state: !add names the
        // state of the characters about to change, untagged before an add and tagged before a
        // remove. A tag without display options needs no redraw, but the tags under the pointer
        // may differ now, so a new pick is scheduled.
        if (tagPtr->affectsDisplay) {
            QoTextRedrawTag(textPtr, &index1, &index2, tagPtr, !add);
        } else {
            QoTextEventuallyRepick(textPtr);
        }
        QoBTreeTag(&index1, &index2, tagPtr, add);
        ClaimIfSel(textPtr, tagPtr, add);
    }
    return KEL_OK;
}

// Closes the gap in place and keeps the order of the other tags. The array isn't reallocated;
// numCurTags alone says how much of it is valid. QoTextPickCurrent relies on this to notice tags
// deleted by a leave binding.
void ForgetCurrentTag(QoText *textPtr, QoTextTag *tagPtr) {
    int dst = 0;
    for (int i = 0; i < textPtr->numCurTags; i++) {
        if (textPtr->curTagArrayPtr[i] != tagPtr) {
            textPtr->curTagArrayPtr[dst++] = textPtr->curTagArrayPtr[i];
        }
    }
    textPtr->numCurTags = dst;
}

// Removes each named tag from the text, the table, the bindings and the current tags before
// freeing it. Unknown names are skipped without an error.
int TagDelete(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    if (argc < 4) {
        QoTextWrongArgs(interp, argv[0], " tag delete tagName tagName ...");
        return KEL_ERROR;
    }
    int deleted = 0;
    for (int i = 3; i < argc; i++) {
        Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->tagTable, argv[i]);
        if (hPtr == NULL) {
            continue;
        }
        QoTextTag *tagPtr = (QoTextTag *)Kel_GetHashValue(hPtr);
        // The widget record keeps its own pointer to the "sel" tag, which would dangle if the tag
        // were freed, so a request to delete it is passed over.
        if (tagPtr == textPtr->selTagPtr) {
            continue;
        }
        QoTextIndex first, last;
        WholeText(textPtr, &first, &last);
        // The redraw has to come while the characters still carry the tag, as it looks for tagged
        // text. The tree is cleaned next, because its toggle segments hold pointers to the tag.
        if (tagPtr->affectsDisplay) {
            QoTextRedrawTag(textPtr, &first, &last, tagPtr, 1);
        }
        QoBTreeTag(&first, &last, tagPtr, 0);
        Kel_DeleteHashEntry(hPtr);
        // Bindings are keyed by the tag's address. Left behind, they could attach themselves to a
        // later tag allocated at the same place.
        if (textPtr->bindingTable != NULL) {
            Qo_DeleteAllBindings(textPtr->bindingTable, (ClientData)tagPtr);
        }
        ForgetCurrentTag(textPtr, tagPtr);
        // numElideTags counts the tags whose elideString is set, whatever its value; the configure
        // branch keeps the count by the same test.
        if (tagPtr->elideString != NULL) {
            textPtr->numElideTags--;
        }
        textPtr->numTags--;
        /* The name was the table key, which is gone now. */
        tagPtr->name = NULL;
        QoTextFreeTag(textPtr, tagPtr);
        deleted++;
    }
    if (deleted > 0) {
        /* Renumber the survivors once: priorities stay dense and keep their order. */
        std::vector<QoTextTag *> tags;
        tags.reserve((size_t)textPtr->numTags);
        Kel_HashSearch search;
        for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&textPtr->tagTable, &search); hPtr != NULL;
             hPtr = Kel_NextHashEntry(&search)) {
            tags.push_back((QoTextTag *)Kel_GetHashValue(hPtr));
        }
        if (!tags.empty()) {
            qsort(tags.data(), tags.size(), sizeof(QoTextTag *), TagSortProc);
        }
        // After the sort the position is the new priority. If the tags at 1 and 3 of five were
        // deleted, the survivors at 0, 2 and 4 become 0, 1 and 2.
        for (size_t k = 0; k < tags.size(); k++) {
            tags[k]->priority = (int)k;
        }
    }
    return KEL_OK;
}

// Works by argument count: six sets, adds to or deletes a binding, five returns the script for a
// sequence, and four lists the tag's bindings. The tag and the widget's binding table are both
// created on first use, even when the call is a query.
int TagBind(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    if (argc < 4 || argc > 6) {
        QoTextWrongArgs(interp, argv[0], " tag bind tagName ?sequence? ?command?");
        return KEL_ERROR;
    }
    QoTextTag *tagPtr = QoTextCreateTag(textPtr, argv[3]);
    if (textPtr->bindingTable == NULL) {
        textPtr->bindingTable = Qo_CreateBindingTable(interp);
    }
    if (argc == 6) {
        // An empty script deletes the binding rather than storing one that does nothing.
        if (argv[5][0] == '\0') {
            return Qo_DeleteBinding(interp, textPtr->bindingTable, (ClientData)tagPtr, argv[4]);
        }
        int append = 0;
        const char *command = argv[5];
        // A leading plus sign isn't part of the script; it asks for the script to be added to the
        // one already bound.
        if (command[0] == '+') {
            command++;
            append = 1;
        }
        unsigned long mask = Qo_CreateBinding(interp, textPtr->bindingTable, (ClientData)tagPtr,
                                              argv[4], command, append);
        if (mask == 0) {
            return KEL_ERROR;
        }
        // The events a sequence needs are known from the mask that Qo_CreateBinding returns, so
        // the binding is made first and taken out again if it asks for others. Allowed are the
        // kinds of event that make sense for text under the pointer; a sequence on Expose, for
        // instance, ends here. The result is reset so that the message stands alone.
        if (mask & (unsigned long)~(KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                    ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                                    PointerMotionMask | ButtonMotionMask | Button1MotionMask |
                                    Button2MotionMask | Button3MotionMask | Button4MotionMask |
                                    Button5MotionMask | VirtualEventMask)) {
            Qo_DeleteBinding(interp, textPtr->bindingTable, (ClientData)tagPtr, argv[4]);
            Kel_ResetResult(interp);
            Kel_AppendResult(interp, "requested illegal events; ",
                             "only key, button, motion, enter, leave, and virtual ",
                             "events may be used", (char *)NULL);
            return KEL_ERROR;
        }
    } else if (argc == 5) {
        const char *command =
            Qo_GetBinding(interp, textPtr->bindingTable, (ClientData)tagPtr, argv[4]);
        // NULL covers both a bad sequence and a sequence with nothing bound. Text in the result
        // marks the first as an error; the second succeeds with an empty result.
        if (command == NULL) {
            const char *msg = Kel_GetStringResult(interp);
            return (msg != NULL && *msg != '\0') ? KEL_ERROR : KEL_OK;
        }
        Kel_SetResult(interp, (char *)command, KEL_VOLATILE);
    } else {
        Qo_GetAllBindings(interp, textPtr->bindingTable, (ClientData)tagPtr);
    }
    return KEL_OK;
}

// Returns the start and end of the first range of the tag that starts at or after index1 and
// before index2. The end may lie beyond index2, as the search runs to the end of the text. An
// unknown tag or no match gives an empty result, not an error.
int NextRange(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    if (argc != 5 && argc != 6) {
        QoTextWrongArgs(interp, argv[0], " tag nextrange tagName index1 ?index2?");
        return KEL_ERROR;
    }
    QoTextTag *tagPtr = QoTextFindTag(NULL, textPtr, argv[3]);
    if (tagPtr == NULL) {
        return KEL_OK;
    }
    QoTextIndex index1, index2, last;
    if (QoTextGetIndex(interp, textPtr, argv[4], &index1) != KEL_OK) {
        return KEL_ERROR;
    }
    QoTextMakeByteIndex(textPtr->tree, QoBTreeNumLines(textPtr->tree), 0, &last);
    if (argc == 5) {
        index2 = last;
    } else if (QoTextGetIndex(interp, textPtr, argv[5], &index2) != KEL_OK) {
        return KEL_ERROR;
    }
    QoTextSearch search;
    // The limit is last and not index2, or a range that starts before index2 and ends after it
    // would lose its end.
    QoBTreeStartSearch(&index1, &last, tagPtr, &search);
    QoTextIndex start;
    if (QoBTreeCharTagged(&index1, tagPtr)) {
        /* Inside a range: a toggle-on right at index1 starts the answer, else skip it. */
        QoTextSegPos pos;
        QoTextSegSeek(textPtr->tree, index1.linePtr, QO_TEXT_SEEK_BYTE, index1.byteIndex, &pos);
        int offset = pos.byteIndex;
        int atStart = 0;
        // Several segments can share one offset, since a segment of size 0 leaves it unchanged.
        // The walk therefore looks at each segment starting at index1 and stops once the offset
        // has passed it. With index1 at byte 5, a segment of size 0 keeps offset at 5 and the next
        // is checked too; one of size 10 moves it to 15 and ends the loop.
        for (QoTextSegment *segPtr = pos.segPtr;
             segPtr != NULL && offset <= index1.byteIndex; segPtr = segPtr->nextPtr) {
            if (offset == index1.byteIndex && segPtr->typePtr == &qoTextToggleOnType &&
                segPtr->body.toggle.tagPtr == tagPtr) {
                atStart = 1;
            }
            offset += segPtr->size;
        }
        if (atStart) {
            start = index1;
            goto gotStart;
        }
        // index1 lies in the middle of a range that started earlier. This step consumes that
        // range's end, so the next toggle found is the start of a new range.
        if (!QoBTreeNextTag(&search)) {
            return KEL_OK;
        }
    }
    if (!QoBTreeNextTag(&search)) {
        return KEL_OK;
    }
    start = search.curIndex;
gotStart:
    // The start must lie strictly before index2; a range that begins right at index2 doesn't
    // count.
    if (QoTextIndexCmp(&start, &index2) >= 0) {
        return KEL_OK;
    }
    AppendIndex(interp, &start);
    // Both ways to this point leave the search just inside the range: either it found the start
    // toggle, or it began at index1 with that character tagged. The next toggle is thus the end of
    // the range.
    QoBTreeNextTag(&search);
    AppendIndex(interp, &search.curIndex);
    return KEL_OK;
}

// Searches back from index1 for the nearest range that starts before it, with index2, by default
// the start of the text, as the lower bound. As in NextRange, an unknown tag or no match gives an
// empty result.
int PrevRange(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    if (argc != 5 && argc != 6) {
        QoTextWrongArgs(interp, argv[0], " tag prevrange tagName index1 ?index2?");
        return KEL_ERROR;
    }
    QoTextTag *tagPtr = QoTextFindTag(NULL, textPtr, argv[3]);
    if (tagPtr == NULL) {
        return KEL_OK;
    }
    QoTextIndex index1, index2, last;
    if (QoTextGetIndex(interp, textPtr, argv[4], &index1) != KEL_OK) {
        return KEL_ERROR;
    }
    if (argc == 5) {
        QoTextMakeByteIndex(textPtr->tree, 0, 0, &index2);
    } else if (QoTextGetIndex(interp, textPtr, argv[5], &index2) != KEL_OK) {
        return KEL_ERROR;
    }
    QoTextSearch search;
    QoBTreeStartSearchBack(&index1, &index2, tagPtr, &search);
    if (!QoBTreePrevTag(&search)) {
        return KEL_OK;
    }
    // Meeting a start toggle first means that the range's end wasn't passed on the way back, so it
    // reaches index1 or beyond. A second, forward search from the start finds that end.
    if (search.segPtr->typePtr == &qoTextToggleOnType) {
        QoTextIndex start = search.curIndex;
        QoTextMakeByteIndex(textPtr->tree, QoBTreeNumLines(textPtr->tree), 0, &last);
        QoTextSearch forward;
        QoBTreeStartSearch(&start, &last, tagPtr, &forward);
        QoBTreeNextTag(&forward);
        AppendIndex(interp, &start);
        AppendIndex(interp, &forward.curIndex);
    } else {
        // An end toggle came first, so the whole range lies before index1 and its start is the
        // next toggle back. curIndex is saved because the next step overwrites it. If the start
        // isn't found within the bound at index2, the range isn't reported.
        QoTextIndex end = search.curIndex;
        if (!QoBTreePrevTag(&search)) {
            return KEL_OK;
        }
        AppendIndex(interp, &search.curIndex);
        AppendIndex(interp, &end);
    }
    return KEL_OK;
}

} // namespace

extern "C" {

// The last row of tagConfigSpecs points here for -wrap; parse and print must agree on the mode
// names and on the empty string.
Qo_CustomOption textWrapModeOption = {WrapModeParseProc, WrapModePrintProc, NULL};

// Returns the tag with this name, creating it if needed, so it doesn't return NULL. Commands that
// should fail on or ignore an unknown name use QoTextFindTag instead.
QoTextTag *QoTextCreateTag(QoText *textPtr, const char *tagName) {
    int isNew;
    Kel_HashEntry *hPtr = Kel_CreateHashEntry(&textPtr->tagTable, tagName, &isNew);
    if (!isNew) {
        return (QoTextTag *)Kel_GetHashValue(hPtr);
    }
    QoTextTag *tagPtr = (QoTextTag *)Kel_Alloc(sizeof(QoTextTag));
    memset(tagPtr, 0, sizeof(QoTextTag));
    // The name points at the key inside the hash table and isn't a copy. It is valid while the
    // entry exists and must not be freed on its own.
    tagPtr->name = (char *)Kel_GetHashKey(&textPtr->tagTable, hPtr);
    // A new tag gets the highest priority: with three tags at 0 to 2 it takes 3, which keeps the
    // numbering without gaps.
    tagPtr->priority = textPtr->numTags++;
    // The record has been zeroed, so unset option strings are NULL and numbers 0. These fields are
    // then given their neutral values by name, so the code doesn't depend on those constants being
    // 0.
    tagPtr->relief = QO_RELIEF_FLAT;
    tagPtr->bgStipple = None;
    tagPtr->fgStipple = None;
    tagPtr->justify = QO_JUSTIFY_LEFT;
    tagPtr->wrapMode = QO_TEXT_WRAPMODE_NULL;
    Kel_SetHashValue(hPtr, tagPtr);
    return tagPtr;
}

// With interp NULL the lookup is silent; callers that treat an unknown tag as an empty answer,
// such as NextRange, PrevRange and "tag ranges", pass it that way.
QoTextTag *QoTextFindTag(Kel_Interp *interp, QoText *textPtr, const char *tagName) {
    Kel_HashEntry *hPtr = Kel_FindHashEntry(&textPtr->tagTable, tagName);
    if (hPtr != NULL) {
        return (QoTextTag *)Kel_GetHashValue(hPtr);
    }
    if (interp != NULL) {
        Kel_AppendResult(interp, "tag \"", tagName, "\" isn't defined in text widget",
                         (char *)NULL);
    }
    return NULL;
}

// Releases the option values, the tab array and the record itself. It doesn't touch the tree, the
// tag table or the bindings, so the caller has to take the tag out of those first, as TagDelete
// does.
void QoTextFreeTag(QoText *textPtr, QoTextTag *tagPtr) {
    Qo_FreeOptions(tagConfigSpecs, (char *)tagPtr, textPtr->display, 0);
    if (tagPtr->tabArrayPtr != NULL) {
        Kel_Free((char *)tagPtr->tabArrayPtr);
    }
    Kel_Free((char *)tagPtr);
}

// Sorts in place by rising priority, so the strongest tag comes last. Short arrays use a selection
// sort: each pass swaps the highest priority to the end of the unsorted part. Priorities 5, 2, 7
// keep 7 in the last place, then swap 5 and 2 to give 2, 5, 7. With no tags or one tag the loop
// doesn't run and the array isn't read.
void QoTextSortTags(int numTags, QoTextTag **tagArrayPtr) {
    if (numTags < 20) {
        for (int i = numTags - 1; i > 0; i--) {
            QoTextTag **maxPtrPtr = tagArrayPtr;
            int prio = tagArrayPtr[0]->priority;
            for (int j = 1; j <= i; j++) {
                if (tagArrayPtr[j]->priority > prio) {
                    prio = tagArrayPtr[j]->priority;
                    maxPtrPtr = tagArrayPtr + j;
                }
            }
            QoTextTag *tmp = *maxPtrPtr;
            *maxPtrPtr = tagArrayPtr[i];
            tagArrayPtr[i] = tmp;
        }
    } else {
        qsort(tagArrayPtr, (size_t)numTags, sizeof(QoTextTag *), TagSortProc);
    }
}

/* Recomputes whether the tag changes the display. */
void QoTextTagChanged(QoText *, QoTextTag *tagPtr) {
    // Tests whether options are set and not what they are set to, so an -underline of 0 counts as
    // well. AddRemove and TagDelete use the answer to decide whether to redraw, so it must be
    // refreshed after each configure, including one that failed halfway.
    tagPtr->affectsDisplay =
        tagPtr->border != NULL || tagPtr->bdString != NULL || tagPtr->reliefString != NULL ||
        tagPtr->bgStipple != None || tagPtr->fgColor != NULL || tagPtr->qofont != NULL ||
        tagPtr->fgStipple != None || tagPtr->justifyString != NULL ||
        tagPtr->lMargin1String != NULL || tagPtr->lMargin2String != NULL ||
        tagPtr->offsetString != NULL || tagPtr->overstrikeString != NULL ||
        tagPtr->rMarginString != NULL || tagPtr->spacing1String != NULL ||
        tagPtr->spacing2String != NULL || tagPtr->spacing3String != NULL ||
        tagPtr->tabString != NULL || tagPtr->underlineString != NULL ||
        tagPtr->elideString != NULL || tagPtr->wrapMode != QO_TEXT_WRAPMODE_NULL;
}

// Picks the sub-command from argv[2]; argv[3] is the tag name except in "names", where it may be
// an index. Branches that don't return their own result fall through to the final KEL_OK.
int QoTextTagCmd(QoText *textPtr, Kel_Interp *interp, int argc, const char **argv) {
    if (argc < 3) {
        QoTextWrongArgs(interp, argv[0], " tag option ?arg arg ...?");
        return KEL_ERROR;
    }
    const char *opt = argv[2];
    size_t length = strlen(opt);
    char c = opt[0];
    // Options may be shortened, as the comparison covers just the characters given. The length
    // tests refuse forms that fit several options: "c" fits both cget and configure, "n" both
    // names and nextrange, and "ra" both raise and ranges, so these end in the error at the
    // bottom, while "co" or "rai" is accepted.
    if (c == 'a' && strncmp(opt, "add", length) == 0) {
        return AddRemove(textPtr, interp, argc, argv, 1);
    } else if (c == 'b' && strncmp(opt, "bind", length) == 0) {
        return TagBind(textPtr, interp, argc, argv);
    } else if (c == 'c' && length >= 2 && strncmp(opt, "cget", length) == 0) {
        if (argc != 5) {
            QoTextWrongArgs(interp, argv[0], " tag cget tagName option");
            return KEL_ERROR;
        }
        QoTextTag *tagPtr = QoTextFindTag(interp, textPtr, argv[3]);
        if (tagPtr == NULL) {
            return KEL_ERROR;
        }
        return Qo_ConfigureValue(interp, textPtr->qowin, tagConfigSpecs, (char *)tagPtr, argv[4],
                                 0);
    } else if (c == 'c' && length >= 2 && strncmp(opt, "configure", length) == 0) {
        if (argc < 4) {
            QoTextWrongArgs(interp, argv[0],
                            " tag configure tagName ?option? ?value? ?option value ...?");
            return KEL_ERROR;
        }
        // Unlike cget, configure creates an unknown tag, even when it is just asked to list the
        // options.
        QoTextTag *tagPtr = QoTextCreateTag(textPtr, argv[3]);
        if (argc == 4) {
            return Qo_ConfigureInfo(interp, textPtr->qowin, tagConfigSpecs, (char *)tagPtr, NULL, 0);
        }
        if (argc == 5) {
            return Qo_ConfigureInfo(interp, textPtr->qowin, tagConfigSpecs, (char *)tagPtr,
                                    argv[4], 0);
        }
        // Remembers whether -elide was set so that the count can move by the difference: +1 if
        // newly set, -1 if cleared, 0 if merely changed. The count is adjusted before the result
        // is checked, because a failed call may have applied some options already.
        int hadElide = tagPtr->elideString != NULL;
        int result = Qo_ConfigureWidget(interp, textPtr->qowin, tagConfigSpecs, argc - 4,
                                        argv + 4, (char *)tagPtr, 0);
        textPtr->numElideTags += (tagPtr->elideString != NULL) - hadElide;
        if (result != KEL_OK) {
            QoTextTagChanged(textPtr, tagPtr);
            return result;
        }
        if (ParseTagValues(interp, textPtr, tagPtr) != KEL_OK) {
            QoTextTagChanged(textPtr, tagPtr);
            return KEL_ERROR;
        }
        // The widget record holds copies of these three "sel" settings, so they have to be taken
        // over again whenever the tag's own have changed.
        if (tagPtr == textPtr->selTagPtr) {
            textPtr->selBorder = tagPtr->border;
            textPtr->selBdString = tagPtr->bdString;
            textPtr->selFgColorPtr = tagPtr->fgColor;
        }
        QoTextTagChanged(textPtr, tagPtr);
        // Runs after ParseTagValues and QoTextTagChanged, so that the redraw works with the new
        // numbers.
        QoTextRedrawTag(textPtr, NULL, NULL, tagPtr, 1);
        return result;
    } else if (c == 'd' && strncmp(opt, "delete", length) == 0) {
        return TagDelete(textPtr, interp, argc, argv);
    } else if (c == 'l' && strncmp(opt, "lower", length) == 0) {
        if (argc != 4 && argc != 5) {
            QoTextWrongArgs(interp, argv[0], " tag lower tagName ?belowThis?");
            return KEL_ERROR;
        }
        QoTextTag *tagPtr = QoTextFindTag(interp, textPtr, argv[3]);
        if (tagPtr == NULL) {
            return KEL_ERROR;
        }
        int prio = 0;
        if (argc == 5) {
            QoTextTag *tagPtr2 = QoTextFindTag(interp, textPtr, argv[4]);
            if (tagPtr2 == NULL) {
                return KEL_ERROR;
            }
            // If the tag is now below the other, taking it out moves the other down by one, and
            // the target is one less. From 1 to below 3, the target is 2 and the tag at 2 drops to
            // 1. From 3 to below 1, the target is 1 and the other tag moves up to 2. Naming the
            // tag itself changes nothing.
            prio = tagPtr2->priority;
            if (tagPtr->priority < tagPtr2->priority) {
                prio--;
            }
        }
        ChangeTagPriority(textPtr, tagPtr, prio);
        QoTextRedrawTag(textPtr, NULL, NULL, tagPtr, 1);
    } else if (c == 'n' && length >= 2 && strncmp(opt, "names", length) == 0) {
        if (argc != 3 && argc != 4) {
            QoTextWrongArgs(interp, argv[0], " tag names ?index?");
            return KEL_ERROR;
        }
        // Filled either from the whole table, whose order means nothing, or from the tags at one
        // character. Both are sorted below, so names come out from lowest to highest priority.
        std::vector<QoTextTag *> tags;
        if (argc == 3) {
            Kel_HashSearch search;
            for (Kel_HashEntry *hPtr = Kel_FirstHashEntry(&textPtr->tagTable, &search);
                 hPtr != NULL; hPtr = Kel_NextHashEntry(&search)) {
                tags.push_back((QoTextTag *)Kel_GetHashValue(hPtr));
            }
        } else {
            QoTextIndex index;
            if (QoTextGetIndex(interp, textPtr, argv[3], &index) != KEL_OK) {
                return KEL_ERROR;
            }
            int numTags;
            QoTextTag **arrayPtr = QoBTreeGetTagSet(&index, &numTags);
            if (arrayPtr == NULL) {
                return KEL_OK;
            }
            // The tag set is an allocated array that the caller must free; copying it into the
            // vector lets it be released at once. The tags themselves still belong to the table.
            tags.assign(arrayPtr, arrayPtr + numTags);
            Kel_Free((char *)arrayPtr);
        }
        if (tags.empty()) {
            return KEL_OK;
        }
        QoTextSortTags((int)tags.size(), tags.data());
        for (QoTextTag *tagPtr : tags) {
            Kel_AppendElement(interp, tagPtr->name);
        }
    } else if (c == 'n' && length >= 2 && strncmp(opt, "nextrange", length) == 0) {
        return NextRange(textPtr, interp, argc, argv);
    } else if (c == 'p' && length >= 2 && strncmp(opt, "prevrange", length) == 0) {
        return PrevRange(textPtr, interp, argc, argv);
    } else if (c == 'r' && length >= 3 && strncmp(opt, "raise", length) == 0) {
        if (argc != 4 && argc != 5) {
            QoTextWrongArgs(interp, argv[0], " tag raise tagName ?aboveThis?");
            return KEL_ERROR;
        }
        QoTextTag *tagPtr = QoTextFindTag(interp, textPtr, argv[3]);
        if (tagPtr == NULL) {
            return KEL_ERROR;
        }
        int prio = textPtr->numTags - 1;
        if (argc == 5) {
            QoTextTag *tagPtr2 = QoTextFindTag(interp, textPtr, argv[4]);
            if (tagPtr2 == NULL) {
                return KEL_ERROR;
            }
            // The mirror of "lower": a tag already above the other needs one more than the other's
            // priority. From 3 to above 1 the target is 2; from 1 to above 3 it is 3, and the
            // other tag moves down to 2.
            prio = tagPtr2->priority;
            if (tagPtr->priority > tagPtr2->priority) {
                prio++;
            }
        }
        ChangeTagPriority(textPtr, tagPtr, prio);
        QoTextRedrawTag(textPtr, NULL, NULL, tagPtr, 1);
    } else if (c == 'r' && length >= 3 && strncmp(opt, "ranges", length) == 0) {
        if (argc != 4) {
            QoTextWrongArgs(interp, argv[0], " tag ranges tagName");
            return KEL_ERROR;
        }
        QoTextTag *tagPtr = QoTextFindTag(NULL, textPtr, argv[3]);
        if (tagPtr == NULL) {
            return KEL_OK;
        }
        QoTextIndex first, last;
        WholeText(textPtr, &first, &last);
        QoTextSearch search;
        QoBTreeStartSearch(&first, &last, tagPtr, &search);
        // The search reports the toggles after its starting point, so a range that begins at the
        // very first character has its start added by hand. Without this the list would begin with
        // an end, and every later pair would be shifted by one.
        if (QoBTreeCharTagged(&first, tagPtr)) {
            AppendIndex(interp, &first);
        }
        while (QoBTreeNextTag(&search)) {
            AppendIndex(interp, &search.curIndex);
        }
    } else if (c == 'r' && length >= 2 && strncmp(opt, "remove", length) == 0) {
        return AddRemove(textPtr, interp, argc, argv, 0);
    } else {
        Kel_AppendResult(interp, "bad tag option \"", opt,
                         "\": must be add, bind, cget, configure, delete, lower, ",
                         "names, nextrange, raise, ranges, or remove", (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* ---------------------------------------------------------------- tag bindings */
/* Bindings run on a copy of the current tags: a binding that makes the widget pick again
 * frees the widget's own array. */
static void DispatchToTags(QoText *textPtr, XEvent *eventPtr) {
    if (textPtr->numCurTags > 0 && textPtr->bindingTable != NULL && textPtr->qowin != NULL) {
        int numTags = textPtr->numCurTags;
        size_t size = (size_t)numTags * sizeof(QoTextTag *);
        QoTextTag **copyPtr = (QoTextTag **)Kel_Alloc((unsigned)size);
        memcpy(copyPtr, textPtr->curTagArrayPtr, size);
        Qo_BindEvent(textPtr->bindingTable, eventPtr, textPtr->qowin, numTags,
                     (ClientData *)copyPtr);
        Kel_Free((char *)copyPtr);
    }
}

// Handles the widget's events on behalf of its tags: it tracks whether a mouse button is down,
// picks the current tags again when needed, and passes the event to the bindings of those tags.
// Crossing events aren't passed on, as QoTextPickCurrent makes its own enter and leave events for
// each change of tags.
void QoTextBindProc(ClientData clientData, XEvent *eventPtr) {
    QoText *textPtr = (QoText *)clientData;
    const unsigned int allButtons = Button1Mask | Button2Mask | Button3Mask | Button4Mask |
                                    Button5Mask;
    int repick = 0;
    // A binding script may destroy the widget. The record has to stay readable until the end of
    // this function, so every path, including the early one, goes through the release at done.
    Kel_Preserve((ClientData)textPtr);
    if (eventPtr->type == ButtonPress) {
        textPtr->flags |= QO_TEXT_BUTTON_DOWN;
    } else if (eventPtr->type == ButtonRelease) {
        unsigned int button = eventPtr->xbutton.button;
        // Shifts Button1Mask to the mask of the released button, so button 3 gives Button3Mask. X
        // reports the state from before the release, so a state equal to this mask means that no
        // other button is still down. Other button numbers have no mask here and give 0, which
        // leaves the flag alone.
        unsigned int mask = (button >= 1 && button <= 5) ? (Button1Mask << (button - 1)) : 0;
        if (mask != 0 && (eventPtr->xbutton.state & allButtons) == mask) {
            textPtr->flags &= ~QO_TEXT_BUTTON_DOWN;
            repick = 1;
        }
    } else if (eventPtr->type == EnterNotify || eventPtr->type == LeaveNotify) {
        // Presses or releases can happen while the pointer is outside the window, so the flag is
        // set again from the state that the event carries.
        if (eventPtr->xcrossing.state & allButtons) {
            textPtr->flags |= QO_TEXT_BUTTON_DOWN;
        } else {
            textPtr->flags &= ~QO_TEXT_BUTTON_DOWN;
        }
        QoTextPickCurrent(textPtr, eventPtr);
        goto done;
    } else if (eventPtr->type == MotionNotify) {
        if (eventPtr->xmotion.state & allButtons) {
            textPtr->flags |= QO_TEXT_BUTTON_DOWN;
        } else {
            textPtr->flags &= ~QO_TEXT_BUTTON_DOWN;
        }
        // The pick comes before the dispatch, so the motion goes to the tags under the new
        // position, after their enter event.
        QoTextPickCurrent(textPtr, eventPtr);
    }
    DispatchToTags(textPtr, eventPtr);
    // The release itself was sent to the tags that were current during the press; now the pointer
    // may be over others. The button bits are cleared for this pick, since the state still shows
    // the button as down and would be copied into the enter and leave events. Other handlers may
    // use the event later, so the state is put back.
    if (repick && textPtr->qowin != NULL) {
        unsigned int oldState = eventPtr->xbutton.state;
        eventPtr->xbutton.state &= ~allButtons;
        QoTextPickCurrent(textPtr, eventPtr);
        eventPtr->xbutton.state = oldState;
    }
done:
    Kel_Release((ClientData)textPtr);
}

// Finds the tags under the pointer, sends leave events to those no longer there and enter events
// to new ones, and moves the "current" mark. Bindings run in the middle of this and can delete
// tags, cause another pick or destroy the widget, so what is read from textPtr afterwards has to
// be checked again. The record must outlive the call, which QoTextBindProc ensures by preserving
// it.
void QoTextPickCurrent(QoText *textPtr, XEvent *eventPtr) {
    // While a button is down the current tags stay frozen, so a drag keeps reporting to the tags
    // where it began. A crossing caused by a grab or its end lifts the freeze, because the
    // matching release may not arrive here.
    if (textPtr->flags & QO_TEXT_BUTTON_DOWN) {
        if ((eventPtr->type == EnterNotify || eventPtr->type == LeaveNotify) &&
            (eventPtr->xcrossing.mode == NotifyGrab || eventPtr->xcrossing.mode == NotifyUngrab)) {
            textPtr->flags &= ~QO_TEXT_BUTTON_DOWN;
        } else {
            return;
        }
    }
    // The event is saved so that a later pick can be made without a fresh one by passing pickEvent
    // itself; in that case there is nothing to copy.
    if (eventPtr != &textPtr->pickEvent) {
        // Motion and release events are rewritten as an enter event, the form that the rest of
        // this function and the bindings expect. Reading a release through xmotion works for the
        // fields up to state because the two X structures are laid out alike there.
        if (eventPtr->type == MotionNotify || eventPtr->type == ButtonRelease) {
            XEvent *p = &textPtr->pickEvent;
            memset(p, 0, sizeof(XEvent));
            p->xcrossing.type = EnterNotify;
            p->xcrossing.serial = eventPtr->xmotion.serial;
            p->xcrossing.send_event = eventPtr->xmotion.send_event;
            p->xcrossing.display = eventPtr->xmotion.display;
            p->xcrossing.window = eventPtr->xmotion.window;
            p->xcrossing.root = eventPtr->xmotion.root;
            p->xcrossing.subwindow = None;
            p->xcrossing.time = eventPtr->xmotion.time;
            p->xcrossing.x = eventPtr->xmotion.x;
            p->xcrossing.y = eventPtr->xmotion.y;
            p->xcrossing.x_root = eventPtr->xmotion.x_root;
            p->xcrossing.y_root = eventPtr->xmotion.y_root;
            p->xcrossing.mode = NotifyNormal;
            p->xcrossing.detail = NotifyNonlinear;
            p->xcrossing.same_screen = eventPtr->xmotion.same_screen;
            p->xcrossing.focus = False;
            p->xcrossing.state = eventPtr->xmotion.state;
        } else {
            textPtr->pickEvent = *eventPtr;
        }
    }
    QoTextTag **newArrayPtr = NULL;
    int numNewTags = 0;
    // After a leave event the pointer is over no text, so the new set stays empty and all current
    // tags get a leave event.
    if (textPtr->pickEvent.type != LeaveNotify) {
        QoTextIndex index;
        QoTextPixelIndex(textPtr, textPtr->pickEvent.xcrossing.x, textPtr->pickEvent.xcrossing.y,
                         &index);
        newArrayPtr = QoBTreeGetTagSet(&index, &numNewTags);
        if (numNewTags > 0) {
            QoTextSortTags(numNewTags, newArrayPtr);
        }
    }
    // Priorities may have changed since the last pick, so the old set is sorted again before its
    // leave event is sent.
    if (textPtr->numCurTags > 0) {
        QoTextSortTags(textPtr->numCurTags, textPtr->curTagArrayPtr);
    }
    QoTextTag **copyArrayPtr = NULL;
    if (numNewTags > 0) {
        // The widget keeps newArrayPtr complete, while this copy is thinned out to the tags that
        // need an enter event. Tags in both sets are struck from the old array and the copy. Going
        // from bold and link to link and code leaves bold for the leave event and code for the
        // enter event; link gets neither.
        copyArrayPtr = (QoTextTag **)Kel_Alloc((unsigned)(numNewTags * sizeof(QoTextTag *)));
        memcpy(copyArrayPtr, newArrayPtr, numNewTags * sizeof(QoTextTag *));
        for (int i = 0; i < textPtr->numCurTags; i++) {
            for (int j = 0; j < numNewTags; j++) {
                if (textPtr->curTagArrayPtr[i] == copyArrayPtr[j]) {
                    textPtr->curTagArrayPtr[i] = NULL;
                    copyArrayPtr[j] = NULL;
                    break;
                }
            }
        }
    }
    // The new set is installed before any binding runs, so a script that deletes a tag or causes
    // another pick works on the widget's array, while the old array now belongs to this function.
    int numOldTags = textPtr->numCurTags;
    QoTextTag **oldArrayPtr = textPtr->curTagArrayPtr;
    textPtr->numCurTags = numNewTags;
    textPtr->curTagArrayPtr = newArrayPtr;
    // Closes the gaps left by the struck tags, as Qo_BindEvent takes a packed array and a count.
    int oldLeft = 0;
    for (int i = 0; i < numOldTags; i++) {
        if (oldArrayPtr[i] != NULL) {
            oldArrayPtr[oldLeft++] = oldArrayPtr[i];
        }
    }
    if (oldLeft > 0 && textPtr->bindingTable != NULL && textPtr->qowin != NULL) {
        // The event is a copy, so pickEvent keeps its own type and detail for later picks.
        XEvent event = textPtr->pickEvent;
        event.type = LeaveNotify;
        event.xcrossing.detail = NotifyAncestor;
        Qo_BindEvent(textPtr->bindingTable, &event, textPtr->qowin, oldLeft,
                     (ClientData *)oldArrayPtr);
    }
    if (oldArrayPtr != NULL) {
        Kel_Free((char *)oldArrayPtr);
    }
    // The leave bindings may have changed the text or destroyed the widget. The position is
    // therefore worked out afresh from the pixels instead of reusing the index found above, and
    // skipped when the tree is gone.
    if (textPtr->tree != NULL) {
        QoTextIndex index;
        QoTextPixelIndex(textPtr, textPtr->pickEvent.xcrossing.x, textPtr->pickEvent.xcrossing.y,
                         &index);
        QoTextSetMark(textPtr, "current", &index);
    }
    if (copyArrayPtr != NULL) {
        /* Only tags still current get the enter event: a leave binding may have deleted some,
         * and a deleted tag leaves the widget's array. */
        int newLeft = 0;
        for (int j = 0; j < numNewTags; j++) {
            int current = 0;
            // A struck entry skips this loop and stays not current, so the same pass drops both
            // the gaps and the deleted tags. Packing in place is possible because newLeft can't
            // run ahead of j. Pointers are compared without being followed, as a deleted tag's
            // memory is already freed.
            for (int i = 0; copyArrayPtr[j] != NULL && i < textPtr->numCurTags; i++) {
                current |= textPtr->curTagArrayPtr[i] == copyArrayPtr[j];
            }
            if (current) {
                copyArrayPtr[newLeft++] = copyArrayPtr[j];
            }
        }
        // The tests are repeated because the leave bindings ran since the last ones.
        if (newLeft > 0 && textPtr->bindingTable != NULL && textPtr->qowin != NULL) {
            XEvent event = textPtr->pickEvent;
            event.type = EnterNotify;
            event.xcrossing.detail = NotifyAncestor;
            Qo_BindEvent(textPtr->bindingTable, &event, textPtr->qowin, newLeft,
                         (ClientData *)copyArrayPtr);
        }
        Kel_Free((char *)copyArrayPtr);
    }
}

} // extern "C"
