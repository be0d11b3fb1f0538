/* The file-type filters of the file dialogs: the parsed -filetypes value, one filter per type
 * name with a clause per entry, each clause's glob patterns and four-byte Macintosh types. */
#ifndef QO_FILE_FILTER_H
#define QO_FILE_FILTER_H

#include "qoInt.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct FilterPattern {
    struct FilterPattern *next;
    char *pattern;
} FilterPattern;

typedef struct FilterMacType {
    struct FilterMacType *next;
    unsigned int type; /* the four bytes of the word, in memory order */
} FilterMacType;

typedef struct FilterClause {
    struct FilterClause *next;
    FilterPattern *patterns;
    FilterPattern *patternsTail;
    FilterMacType *macTypes;
    FilterMacType *macTypesTail;
} FilterClause;

typedef struct FileFilter {
    struct FileFilter *next;
    char *name;
    FilterClause *clauses;
    FilterClause *clausesTail;
} FileFilter;

typedef struct FileFilterList {
    FileFilter *filters;
    FileFilter *filtersTail;
    int numFilters; /* added since the list was last initialised */
} FileFilterList;

void QoInitFileFilters(FileFilterList *flistPtr);
int QoGetFileFilters(Kel_Interp *interp, FileFilterList *flistPtr, const char *string,
                     int isWindows);
void QoFreeFileFilters(FileFilterList *flistPtr);

#ifdef __cplusplus
}
#endif

#endif /* QO_FILE_FILTER_H */
