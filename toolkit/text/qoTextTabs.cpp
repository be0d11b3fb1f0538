/* The text widget's tab stops: parsing a -tabs list into locations and alignments. */
#include "qoText.h"

#include <cctype>
#include <cstring>

// Parses a list in which each location may be followed by an alignment word. "40 right 90" has
// three elements but gives two stops, 40 aligned right and 90 aligned left. The caller owns the
// returned array and frees it with Kel_Free. An empty list gives an array with numTabs 0, so NULL
// means failure; the error exit frees both the array and the split list.
extern "C" QoTextTabList *QoTextGetTabs(Kel_Interp *interp, Qo_Window qowin, const char *string) {
    int argc;
    char **argv;
    if (Kel_SplitList(interp, string, &argc, &argv) != KEL_OK) {
        return NULL;
    }
    /* Room for every element: a stop can never need more. */
    QoTextTabList *tabArrayPtr = (QoTextTabList *)Kel_Alloc(
        (unsigned)(sizeof(QoTextTabList) + (argc > 0 ? argc - 1 : 0) * sizeof(QoTextTab)));
    tabArrayPtr->numTabs = 0;
    for (int i = 0; i < argc; i++) {
        QoTextTab *tabPtr = &tabArrayPtr->tabs[tabArrayPtr->numTabs];
        if (Qo_GetPixels(interp, qowin, argv[i], &tabPtr->location) != KEL_OK) {
            goto error;
        }
        tabPtr->alignment = QO_TEXT_LEFT;
        tabArrayPtr->numTabs++;
        // An element that starts with a letter belongs to this stop as its alignment; anything
        // else is left for the next pass as a new location.
        if (i + 1 == argc || !isalpha((unsigned char)argv[i + 1][0])) {
            continue;
        }
        i++;
        {
            const char *word = argv[i];
            size_t length = strlen(word);
            char c = word[0];
            // Comparing over the word's own length accepts any leading part, so "cen" means
            // center, while "centered" is an error.
            if (c == 'l' && strncmp(word, "left", length) == 0) {
                tabPtr->alignment = QO_TEXT_LEFT;
            } else if (c == 'r' && strncmp(word, "right", length) == 0) {
                tabPtr->alignment = QO_TEXT_RIGHT;
            } else if (c == 'c' && strncmp(word, "center", length) == 0) {
                tabPtr->alignment = QO_TEXT_CENTER;
            } else if (c == 'n' && strncmp(word, "numeric", length) == 0) {
                tabPtr->alignment = QO_TEXT_NUMERIC;
            } else {
                Kel_AppendResult(interp, "bad tab alignment \"", word,
                                 "\": must be left, right, center, or numeric", (char *)NULL);
                goto error;
            }
        }
    }
    Kel_Free((char *)argv);
    return tabArrayPtr;
error:
    Kel_Free((char *)tabArrayPtr);
    Kel_Free((char *)argv);
    return NULL;
}
