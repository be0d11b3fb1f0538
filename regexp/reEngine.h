/* The regular-expression engine as the rest of the library sees it: the compiled-pattern
 * handle and the four entry points (flags, codes and match ranges are in kel.h). */
#ifndef KEL_RE_ENGINE_H
#define KEL_RE_ENGINE_H

#include "kel.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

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

int KelReComp(ReRegex *re, const Kel_UniChar *pattern, size_t length, int flags);
int KelReExec(ReRegex *re, const Kel_UniChar *text, size_t length, ReMatchDetails *details,
              size_t rangesWanted, ReMatch ranges[], int flags);
void KelReFree(ReRegex *re);
size_t KelReError(int code, const ReRegex *re, char *buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif /* KEL_RE_ENGINE_H */
