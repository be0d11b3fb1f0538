/* man2kel: turns a manual page in troff source into a script of one command per line
 * for a consumer script to render; the page is read once, from a file or standard input. */
#include "man2kelConvert.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Reads the whole stream; returns 0 with errno set when reading failed. */
static int ReadAll(FILE *f, ManBuffer *b) {
    for (;;) {
        if (!ManBufferReserve(b, 65536)) {
            errno = ENOMEM;
            return 0;
        }
        size_t got = fread(b->data + b->len, 1, b->cap - b->len, f);
        b->len += got;
        if (got == 0) {
            if (ferror(f)) {
                if (errno == 0) {
                    errno = EIO;
                }
                return 0;
            }
            return 1;
        }
    }
}

int main(int argc, char **argv) {
    if (argc > 2) {
        fprintf(stderr, "Usage: %s ?fileName?\n", argv[0]);
        return 1;
    }
    const char *name = argc == 2 ? argv[1] : "standard input";
    FILE *in = stdin;
    if (argc == 2) {
        in = fopen(argv[1], "rb");
        if (in == NULL) {
            fprintf(stderr, "Couldn't read \"%s\": %s\n", name, strerror(errno));
            return 1;
        }
    }
    ManBuffer input = {0};
    errno = 0;
    int readOk = ReadAll(in, &input);
    int readErrno = errno;
    if (in != stdin) {
        fclose(in);
    }
    if (!readOk) {
        fprintf(stderr, "Couldn't read \"%s\": %s\n", name, strerror(readErrno));
        free(input.data);
        return 1;
    }

    ManBuffer script = {0};
    int result = ManConvert(input.data, input.len, stderr, &script);
    free(input.data);
    if (result == MAN_INPUT_ERROR) {
        return 1;
    }
    if (result == MAN_NO_MEMORY) {
        fprintf(stderr, "Couldn't write output: %s\n", strerror(ENOMEM));
        return 1;
    }

    errno = 0;
    int ok = script.len == 0 || fwrite(script.data, 1, script.len, stdout) == script.len;
    ok = fflush(stdout) == 0 && ok;
    int savedErrno = errno;
    ok = fclose(stdout) == 0 && ok;
    if (savedErrno == 0) {
        savedErrno = errno;
    }
    free(script.data);
    if (!ok) {
        fprintf(stderr, "Couldn't write output: %s\n", strerror(savedErrno ? savedErrno : EIO));
        return 1;
    }
    return 0;
}
