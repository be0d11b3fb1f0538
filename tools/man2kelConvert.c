/* The conversion of man2kel: a manual page in troff source, held in memory, becomes a script of
 * one command per line (macro, macro2, text, tab, font, dash, char, newline). */
#include "man2kelConvert.h"

#include <stdlib.h>
#include <string.h>

/* Pieces are read as by a 500-byte line buffer: at most 499 bytes, ended by the first newline. */
#define PIECE_MAX 499

int ManBufferReserve(ManBuffer *b, size_t more) {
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

/* The output of one pass: pass 1 has no buffer and only reports errors. */
typedef struct {
    ManBuffer *out;
    FILE *diagnostics;
    int line;
    int error;
} Pass;

static void Put(Pass *p, const char *bytes, size_t n) {
    if (p->out != NULL && n > 0 && ManBufferReserve(p->out, n)) {
        memcpy(p->out->data + p->out->len, bytes, n);
        p->out->len += n;
    }
}

static void PutString(Pass *p, const char *s) {
    Put(p, s, strlen(s));
}

static void Report(Pass *p, const char *format) {
    /* Errors are found and reported by pass 1; pass 2 only runs on input without any. */
    if (p->out == NULL && p->diagnostics != NULL) {
        fprintf(p->diagnostics, format, p->line);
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

/* Writes one command line: the word and its argument, quoted. */
static void PutCommand(Pass *p, const char *word, const char *arg, size_t n) {
    PutString(p, word);
    Put(p, " ", 1);
    PutQuoted(p, arg, n);
    Put(p, "\n", 1);
}

/* Writes a char command whose argument, an escape, is braced as it is. */
static void PutBracedChar(Pass *p, const char *escape, size_t n) {
    PutString(p, "char {");
    Put(p, escape, n);
    PutString(p, "}\n");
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
            PutCommand(p, "text", s + start, i - start);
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
            PutCommand(p, "font", s + i + 2, 1);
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
                PutBracedChar(p, s + i, 4);
            } else {
                PutCommand(p, "char", s + i, 4);
            }
            i += 4;
            break;
        default:
            if (ControlEscape(d) != NULL) {
                PutCommand(p, "char", s + i, 2);
            } else {
                PutBracedChar(p, s + i, 2);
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

int ManConvert(const char *input, size_t size, FILE *diagnostics, ManBuffer *script) {
    Pass check = {NULL, diagnostics, 0, 0};
    Convert(&check, input, size);
    if (check.error) {
        return MAN_INPUT_ERROR;
    }
    Pass convert = {script, NULL, 0, 0};
    Convert(&convert, input, size);
    return script->failed ? MAN_NO_MEMORY : MAN_OK;
}
