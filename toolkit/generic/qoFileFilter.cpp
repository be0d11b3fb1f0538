/* Parsing the file dialogs' -filetypes value into named filters: entries of one name merged,
 * extensions turned into glob patterns, Macintosh types checked; and freeing the result. */
#include "qoFileFilter.h"

#include <cstring>

namespace {

// Turns a nested list of file types into linked lists of filters, clauses, patterns and type
// codes, held in a FileFilterList that the caller owns. QoGetFileFilters splits the value, finds
// or adds the filter for each entry's name and hangs a new clause on it; the appending helpers
// then fill that clause in input order through tail pointers. The list must be initialised before
// the first parse, because parsing a non-empty value first frees what the list holds. An error
// ends the parse and leaves the entries handled so far in the list, to be freed as usual.
char *Copy(const char *text) {
    size_t length = strlen(text);
    char *copy = Kel_Alloc((int)length + 1);
    memcpy(copy, text, length + 1);
    return copy;
}

// The comparison is case-sensitive, so two entries called "Text" share one filter with two
// clauses, while "text" gets its own. A new filter goes to the end, which keeps the order of first
// appearance, and it has no clauses until AddClause supplies one.
FileFilter *GetFilter(FileFilterList *flistPtr, const char *name) {
    for (FileFilter *filterPtr = flistPtr->filters; filterPtr != NULL;
         filterPtr = filterPtr->next) {
        if (strcmp(filterPtr->name, name) == 0) {
            return filterPtr;
        }
    }
    FileFilter *filterPtr = (FileFilter *)Kel_Alloc(sizeof(FileFilter));
    filterPtr->next = NULL;
    filterPtr->clauses = filterPtr->clausesTail = NULL;
    filterPtr->name = Copy(name);
    if (flistPtr->filters == NULL) {
        flistPtr->filters = filterPtr;
    } else {
        flistPtr->filtersTail->next = filterPtr;
    }
    flistPtr->filtersTail = filterPtr;
    flistPtr->numFilters++;
    return filterPtr;
}

// The word's first character decides the pattern: ".txt" becomes "*.txt", while "*.c" is kept as
// it is. An empty word stays empty and "*" stays "*", except with isWindows set, where they become
// "*." and "*.*".
void AppendPattern(FilterClause *clausePtr, const char *word, int isWindows) {
    FilterPattern *patPtr = (FilterPattern *)Kel_Alloc(sizeof(FilterPattern));
    patPtr->next = NULL;
    if (isWindows && strcmp(word, "*") == 0) {
        patPtr->pattern = Copy("*.*");
    } else if (isWindows && word[0] == '\0') {
        patPtr->pattern = Copy("*.");
    } else if (word[0] != '\0' && word[0] != '*') {
        size_t length = strlen(word);
        // Two bytes more than the word: one for the leading star and one for the terminating NUL,
        // which the copy of length + 1 bytes brings along. For ".txt" that makes 6 bytes.
        patPtr->pattern = Kel_Alloc((int)length + 2);
        patPtr->pattern[0] = '*';
        memcpy(patPtr->pattern + 1, word, length + 1);
    } else {
        patPtr->pattern = Copy(word);
    }
    if (clausePtr->patterns == NULL) {
        clausePtr->patterns = patPtr;
    } else {
        clausePtr->patternsTail->next = patPtr;
    }
    clausePtr->patternsTail = patPtr;
}

void AppendMacType(FilterClause *clausePtr, const char *word) {
    FilterMacType *macPtr = (FilterMacType *)Kel_Alloc(sizeof(FilterMacType));
    macPtr->next = NULL;
    // Copies exactly four bytes and no terminator, so the word must have at least four; AddClause
    // checks the length before it calls.
    memcpy(&macPtr->type, word, 4);
    if (clausePtr->macTypes == NULL) {
        clausePtr->macTypes = macPtr;
    } else {
        clausePtr->macTypesTail->next = macPtr;
    }
    clausePtr->macTypesTail = macPtr;
}

// Splits both lists and checks the types before it allocates the clause, so a bad type leaves no
// half-filled clause behind, though the filter itself is already in the list. A NULL macTypesList
// gives a clause without Macintosh types.
int AddClause(Kel_Interp *interp, FileFilter *filterPtr, const char *patternsList,
              const char *macTypesList, int isWindows) {
    int globCount = 0, macCount = 0;
    char **globList = NULL, **macList = NULL;
    int code = KEL_ERROR;
    if (Kel_SplitList(interp, patternsList, &globCount, &globList) != KEL_OK) {
        return KEL_ERROR;
    }
    if (macTypesList != NULL &&
        Kel_SplitList(interp, macTypesList, &macCount, &macList) != KEL_OK) {
        goto done;
    }
    for (int i = 0; i < macCount; i++) {
        if (strlen(macList[i]) != 4) {
            Kel_AppendResult(interp, "bad Macintosh file type \"", macList[i], "\"",
                             (char *)NULL);
            goto done;
        }
    }
    {
        // The block gives clausePtr a scope of its own, because C++ does not let the gotos above
        // jump past its initialisation to done.
        FilterClause *clausePtr = (FilterClause *)Kel_Alloc(sizeof(FilterClause));
        memset(clausePtr, 0, sizeof(*clausePtr));
        if (filterPtr->clauses == NULL) {
            filterPtr->clauses = clausePtr;
        } else {
            filterPtr->clausesTail->next = clausePtr;
        }
        filterPtr->clausesTail = clausePtr;
        for (int i = 0; i < globCount; i++) {
            AppendPattern(clausePtr, globList[i], isWindows);
        }
        for (int i = 0; i < macCount; i++) {
            AppendMacType(clausePtr, macList[i]);
        }
    }
    code = KEL_OK;
done:
    // globList is set on every path to here, since a failed first split returns directly. The
    // clause holds its own copies of the words, so both arrays can go on success too.
    Kel_Free((char *)globList);
    if (macList != NULL) {
        Kel_Free((char *)macList);
    }
    return code;
}

} // namespace

extern "C" {

void QoInitFileFilters(FileFilterList *flistPtr) {
    flistPtr->filters = NULL;
    flistPtr->filtersTail = NULL;
    flistPtr->numFilters = 0;
}

int QoGetFileFilters(Kel_Interp *interp, FileFilterList *flistPtr, const char *string,
                     int isWindows) {
    int listArgc;
    char **listArgv;
    if (Kel_SplitList(interp, string, &listArgc, &listArgv) != KEL_OK) {
        return KEL_ERROR;
    }
    // An empty value returns before the old filters are freed, so the list keeps what it held.
    if (listArgc == 0) {
        Kel_Free((char *)listArgv);
        return KEL_OK;
    }
    QoFreeFileFilters(flistPtr);
    int code = KEL_OK;
    for (int i = 0; i < listArgc && code == KEL_OK; i++) {
        int count;
        char **typeInfo;
        if (Kel_SplitList(interp, listArgv[i], &count, &typeInfo) != KEL_OK) {
            code = KEL_ERROR;
            break;
        }
        if (count != 2 && count != 3) {
            Kel_AppendResult(interp, "bad file type \"", listArgv[i], "\", ",
                             "should be \"typeName {extension ?extensions ...?} ",
                             "?{macType ?macTypes ...?}?\"", (char *)NULL);
            code = KEL_ERROR;
        } else {
            FileFilter *filterPtr = GetFilter(flistPtr, typeInfo[0]);
            code = AddClause(interp, filterPtr, typeInfo[1], count == 3 ? typeInfo[2] : NULL,
                             isWindows);
        }
        Kel_Free((char *)typeInfo);
    }
    Kel_Free((char *)listArgv);
    return code;
}

// Each next pointer is saved before its node is freed. Clearing both ends afterwards lets the list
// be filled again and leaves a second call nothing to free; numFilters is not touched.
void QoFreeFileFilters(FileFilterList *flistPtr) {
    FileFilter *filterPtr = flistPtr->filters;
    while (filterPtr != NULL) {
        FileFilter *nextFilter = filterPtr->next;
        FilterClause *clausePtr = filterPtr->clauses;
        while (clausePtr != NULL) {
            FilterClause *nextClause = clausePtr->next;
            for (FilterPattern *patPtr = clausePtr->patterns; patPtr != NULL;) {
                FilterPattern *nextPat = patPtr->next;
                Kel_Free(patPtr->pattern);
                Kel_Free((char *)patPtr);
                patPtr = nextPat;
            }
            for (FilterMacType *macPtr = clausePtr->macTypes; macPtr != NULL;) {
                FilterMacType *nextMac = macPtr->next;
                Kel_Free((char *)macPtr);
                macPtr = nextMac;
            }
            Kel_Free((char *)clausePtr);
            clausePtr = nextClause;
        }
        Kel_Free(filterPtr->name);
        Kel_Free((char *)filterPtr);
        filterPtr = nextFilter;
    }
    flistPtr->filters = NULL;
    flistPtr->filtersTail = NULL;
}

} // extern "C"
