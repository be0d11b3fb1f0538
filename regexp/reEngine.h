/* The regular-expression engine as the rest of the library sees it: compile and execution
 * flags, result codes, information bits, the compiled-pattern handle and the four entry points. */
#ifndef KEL_RE_ENGINE_H
#define KEL_RE_ENGINE_H

#include "kel.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Compile flags. */
#define REG_EXTENDED_SYNTAX 0x0001
#define REG_ADVANCED_FEATURES 0x0002
#define REG_LITERAL 0x0004
#define REG_NOCASE 0x0008
#define REG_NOSUBEXPR 0x0010
#define REG_EXPANDED_FORM 0x0020
#define REG_NEWLINE_STOP 0x0040
#define REG_NEWLINE_ANCHOR 0x0080
#define REG_DETAILS 0x0200
#define REG_BOS_ONLY 0x0400
#define REG_DUMP_HOOK 0x0800
#define REG_TEST_EQUIV 0x1000
#define REG_TRACE_COMPILE 0x2000

/* Execution flags. */
#define REG_NOT_BOL 0x01
#define REG_NOT_EOL 0x02
#define REG_SMALL_CACHE 0x20

/* Result codes; 101 and 102 are requests of KelReError, not results. */
#define REG_OKAY 0
#define REG_NOMATCH 1
#define REG_BADPAT 2
#define REG_ECOLLATE 3
#define REG_ECTYPE 4
#define REG_EESCAPE 5
#define REG_ESUBREG 6
#define REG_EBRACK 7
#define REG_EPAREN 8
#define REG_EBRACE 9
#define REG_BADBR 10
#define REG_ERANGE 11
#define REG_ESPACE 12
#define REG_BADRPT 13
#define REG_ASSERT 15
#define REG_INVARG 16
#define REG_MIXED 17
#define REG_BADOPT 18
#define REG_ATOI 101
#define REG_ITOA 102

/* Information bits of a compiled pattern. */
#define REG_UBACKREF 0x0001
#define REG_ULOOKAHEAD 0x0002
#define REG_UBOUNDS 0x0004
#define REG_UBRACES 0x0008
#define REG_UBSALNUM 0x0010
#define REG_UPBOTCH 0x0020
#define REG_UBBS 0x0040
#define REG_UNONPOSIX 0x0080
#define REG_UUNSPEC 0x0100
#define REG_UUNPORT 0x0200
#define REG_ULOCALE 0x0400
#define REG_UEMPTYMATCH 0x0800
#define REG_UIMPOSSIBLE 0x1000
#define REG_USHORTEST 0x2000

#define RE_HANDLE_MAGIC 0xFED7

struct ReCompiled;
struct ReRegex;

/* The engine's function table: its one entry frees the compiled expression. */
typedef struct ReFunctionTable {
    void (*freeProc)(struct ReRegex *re);
} ReFunctionTable;

/* Compiled-pattern handle, filled by KelReComp and released by KelReFree. */
typedef struct ReRegex {
    uint32_t magic;
    uint32_t subexprCount;
    int32_t infoBits;
    int32_t charSize;
    const Kel_UniChar *endPointer;
    struct ReCompiled *compiled;
    const ReFunctionTable *functionTable;
} ReRegex;

/* One match range in characters from the start of the text; -1, -1 when unused. */
typedef struct ReMatch {
    int32_t start;
    int32_t end;
} ReMatch;

typedef struct ReMatchDetails {
    ReMatch extension;
} ReMatchDetails;

int KelReComp(ReRegex *re, const Kel_UniChar *pattern, size_t length, int flags);
int KelReExec(ReRegex *re, const Kel_UniChar *text, size_t length, ReMatchDetails *details,
              size_t rangesWanted, ReMatch ranges[], int flags);
void KelReFree(ReRegex *re);
size_t KelReError(int code, const ReRegex *re, char *buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* KEL_RE_ENGINE_H */
