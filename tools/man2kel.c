/* man2kel: turns a manual page in troff source into a script of one command per line
 * (macro, macro2, text, tab, font, dash, char, newline) for a consumer script to render. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Pieces are read as by a 500-byte line buffer: at most 499 bytes, ended by the first newline. */
#define PIECE_MAX 499

/* A growing byte buffer: the whole input, or the script being written. */
typedef struct {
    char *data;
    size_t len, cap;
    int failed; /* set when memory ran out; later appends are dropped */
} Buffer;

static int BufferReserve(Buffer *b, size_t more) {
    if (b->failed) {
        return 0;
    }
    if (b->cap - b->len >= more) {
        return 1;
    }
    size_t cap = b->cap ? b->cap : 4096;
    while (cap - b->len < more) {
        if (cap > ((size_t)-1) / 2) {
            b->failed = 1;
            return 0;
        }
        cap *= 2;
    }
    char *data = realloc(b->data, cap);
    if (data == NULL) {
        b->failed = 1;
        return 0;
    }
    b->data = data;
    b->cap = cap;
    return 1;
}

/* The output of one pass: pass 1 has no buffer and only counts errors. */
typedef struct {
    Buffer *out;
    int line;
    int error;
} Pass;

static void Put(Pass *p, const char *bytes, size_t n) {
    if (p->out != NULL && n > 0 && BufferReserve(p->out, n)) {
        memcpy(p->out->data + p->out->len, bytes, n);
        p->out->len += n;
    }
}

static void PutString(Pass *p, const char *s) {
    Put(p, s, strlen(s));
}

static void Report(Pass *p, const char *format) {
    /* Errors are found and reported by pass 1; pass 2 only runs on input without any. */
    if (p->out == NULL) {
        fprintf(stderr, format, p->line);
    }
    p->error = 1;
}

static int IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/* CR, VT and FF would split words or end a command: they are written as escapes. */
static const char *ControlEscape(char c) {
    switch (c) {
    case '\r': return "\\r";
    case '\v': return "\\v";
    case '\f': return "\\f";
    default: return NULL;
    }
}

/* Writes one character quoted so that the interpreter reads it back as itself within a word. */
static void PutQuotedChar(Pass *p, char c) {
    const char *escape = ControlEscape(c);
    if (escape != NULL) {
        PutString(p, escape);
        return;
    }
    switch (c) {
    case '$': case '[': case '{': case ' ': case ';': case '\\': case '"': case '\t':
        Put(p, "\\", 1);
        break;
    default:
        break;
    }
    Put(p, &c, 1);
}

static void PutQuoted(Pass *p, const char *s, size_t n) {
    if (n == 0) {
        Put(p, "{}", 2);
        return;
    }
    for (size_t i = 0; i < n; i++) {
        PutQuotedChar(p, s[i]);
    }
}

/* A macro line: the words after the leading "." or "'" become the arguments of macro or macro2. */
static void ConvertMacro(Pass *p, const char *s, size_t n) {
    if (n < 2 || IsSpace(s[1])) {
        return;
    }
    PutString(p, s[0] == '\'' ? "macro2" : "macro");
    size_t i = 1;
    for (;;) {
        while (i < n && IsSpace(s[i])) {
            i++;
        }
        if (i >= n) {
            break;
        }
        size_t start, end;
        if (s[i] == '"') {
            start = i + 1;
            const char *close = memchr(s + start, '"', n - start);
            if (close == NULL) {
                Report(p, "Unclosed quote in macro call on line %d.\n");
                end = n;
                i = n;
            } else {
                end = (size_t)(close - s);
                i = end + 1;
            }
        } else {
            start = i;
            while (i < n && !IsSpace(s[i])) {
                i++;
            }
            end = i;
        }
        Put(p, " ", 1);
        PutQuoted(p, s + start, end - start);
    }
    Put(p, "\n", 1);
}

/* The two characters of a \( escape are braced unless a brace, a backslash or a character
 * that would split the line is among them: then the escape is quoted character by character. */
static int BracesHold(char c) {
    return c != '{' && c != '}' && c != '\\' && ControlEscape(c) == NULL;
}

/* A text line: each escape, tab and run of plain text becomes one command, then newline. */
static void ConvertText(Pass *p, const char *s, size_t n) {
    size_t i = 0;
    while (i < n) {
        char c = s[i];
        if (c == '\t') {
            PutString(p, "tab\n");
            i++;
            continue;
        }
        if (c != '\\') {
            size_t start = i++;
            while (i < n && s[i] != '\\') {
                i++;
            }
            PutString(p, "text ");
            PutQuoted(p, s + start, i - start);
            Put(p, "\n", 1);
            continue;
        }
        if (i + 1 >= n) {
            break; /* a backslash ending the line writes nothing */
        }
        char d = s[i + 1];
        switch (d) {
        case 'f':
            if (i + 2 >= n) {
                i = n; /* no font character: the line ends here */
                break;
            }
            PutString(p, "font ");
            PutQuotedChar(p, s[i + 2]);
            Put(p, "\n", 1);
            i += 3;
            break;
        case '-':
            PutString(p, "dash\n");
            i += 2;
            break;
        case 'e':
            PutString(p, "text \\\\\n");
            i += 2;
            break;
        case '.':
            PutString(p, "text .\n");
            i += 2;
            break;
        case '&':
            i += 2;
            break;
        case '(':
            if (i + 3 >= n) {
                Report(p, "Bad \\( sequence on line %d.\n");
                i++; /* the parenthesis starts a text run */
                break;
            }
            if (BracesHold(s[i + 2]) && BracesHold(s[i + 3])) {
                PutString(p, "char {\\(");
                Put(p, s + i + 2, 2);
                PutString(p, "}\n");
            } else {
                PutString(p, "char ");
                PutQuoted(p, s + i, 4);
                Put(p, "\n", 1);
            }
            i += 4;
            break;
        default:
            if (ControlEscape(d) != NULL) {
                PutString(p, "char ");
                PutQuoted(p, s + i, 2);
                Put(p, "\n", 1);
            } else {
                PutString(p, "char {\\");
                Put(p, &d, 1);
                PutString(p, "}\n");
            }
            i += 2;
            break;
        }
    }
    PutString(p, "newline\n");
}

/* One pass over the whole input, piece by piece. */
static void Convert(Pass *p, const char *input, size_t size) {
    size_t pos = 0;
    while (pos < size) {
        size_t limit = size - pos < PIECE_MAX ? size - pos : PIECE_MAX;
        const char *piece = input + pos;
        const char *newline = memchr(piece, '\n', limit);
        size_t n = newline != NULL ? (size_t)(newline - piece) + 1 : limit;
        pos += n;
        p->line++;

        /* A piece is a C string: a NUL byte ends its text. */
        const char *nul = memchr(piece, '\0', n);
        if (nul != NULL) {
            n = (size_t)(nul - piece);
        }
        if (n > 0 && piece[n - 1] == '\n') {
            n--;
        }
        if (n >= 3 && piece[0] == '\'' && piece[1] == '\\' && piece[2] == '"') {
            continue;
        }
        if (n > 0 && (piece[0] == '.' || piece[0] == '\'')) {
            ConvertMacro(p, piece, n);
        } else {
            ConvertText(p, piece, n);
        }
    }
}

/* Reads the whole stream; returns 0 with errno set when reading failed. */
static int ReadAll(FILE *f, Buffer *b) {
    for (;;) {
        if (!BufferReserve(b, 65536)) {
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
    Buffer input = {0};
    errno = 0;
    if (!ReadAll(in, &input)) {
        fprintf(stderr, "Couldn't read \"%s\": %s\n", name, strerror(errno));
        return 1;
    }
    if (in != stdin) {
        fclose(in);
    }

    Pass check = {NULL, 0, 0};
    Convert(&check, input.data, input.len);
    if (check.error) {
        free(input.data);
        return 1;
    }

    Buffer script = {0};
    Pass convert = {&script, 0, 0};
    Convert(&convert, input.data, input.len);
    free(input.data);
    if (script.failed) {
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
