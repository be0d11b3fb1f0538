/* Interface of man2kel's conversion: a whole manual page in memory is checked (pass 1) and,
 * when it has no errors, converted (pass 2) into the script. */
#ifndef MAN2KEL_CONVERT_H
#define MAN2KEL_CONVERT_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A growing byte buffer: the whole input, or the script being written. */
typedef struct {
    char *data;
    size_t len, cap;
    int failed; /* set when memory ran out; later appends are dropped */
} ManBuffer;

enum { MAN_OK = 0, MAN_INPUT_ERROR = 1, MAN_NO_MEMORY = 2 };

/* Makes room for more bytes; returns 0 (and sets failed) when memory runs out. */
int ManBufferReserve(ManBuffer *b, size_t more);

/* Converts the page, appending the script to *script. Errors of the page are reported on
 * diagnostics (when not NULL) with their line numbers, and then nothing is appended. */
int ManConvert(const char *input, size_t size, FILE *diagnostics, ManBuffer *script);

#ifdef __cplusplus
}
#endif

#endif
