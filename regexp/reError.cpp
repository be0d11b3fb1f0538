/* Names and messages of the engine's result codes (KelReError), with the two requests that
 * convert a code name to its number and a number to its name. */
#include "reInt.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

struct ErrorRow {
    int code;
    const char *name;
    const char *message;
};

// The lookup loops stop at the first negative code, so the last row ends the table. New rows must
// go before it and carry non-negative codes.
const ErrorRow errorRows[] = {
    {REG_OKAY, "REG_OKAY", "no errors detected"},
    {REG_NOMATCH, "REG_NOMATCH", "failed to match"},
    {REG_BADPAT, "REG_BADPAT", "invalid regexp (reg version 0.8)"},
    {REG_ECOLLATE, "REG_ECOLLATE", "invalid collating element"},
    {REG_ECTYPE, "REG_ECTYPE", "invalid character class"},
    {REG_EESCAPE, "REG_EESCAPE", "invalid escape \\ sequence"},
    {REG_ESUBREG, "REG_ESUBREG", "invalid backreference number"},
    {REG_EBRACK, "REG_EBRACK", "brackets [] not balanced"},
    {REG_EPAREN, "REG_EPAREN", "parentheses () not balanced"},
    {REG_EBRACE, "REG_EBRACE", "braces {} not balanced"},
    {REG_BADBR, "REG_BADBR", "invalid repetition count(s)"},
    {REG_ERANGE, "REG_ERANGE", "invalid character range"},
    {REG_ESPACE, "REG_ESPACE", "out of memory"},
    {REG_BADRPT, "REG_BADRPT", "quantifier operand invalid"},
    {REG_ASSERT, "REG_ASSERT", "\"can't happen\" -- you found a bug"},
    {REG_INVARG, "REG_INVARG", "invalid argument to regex function"},
    {REG_MIXED, "REG_MIXED", "character widths of regex and string differ"},
    {REG_BADOPT, "REG_BADOPT", "invalid embedded option"},
    {-1, "", "oops"},
};

} // namespace

// The text is chosen first and copied last, so every case shares one truncation rule. For the two
// conversion requests buffer is both input and output: it is read as a terminated string, whatever
// size says, before the answer overwrites it.
extern "C" size_t KelReError(int code, const ReRegex *re, char *buffer, size_t size) {
    (void)re;
    // The longest text built here is the unknown-code message: with eight hex digits it takes 44
    // bytes including the terminator.
    char scratch[64];
    const char *text = nullptr;
    const ErrorRow *row;
    switch (code) {
    case REG_ATOI:
        for (row = errorRows; row->code >= 0; row++) {
            if (buffer != nullptr && strcmp(row->name, buffer) == 0) {
                break;
            }
        }
        // An unknown name or a null buffer leaves row on the last entry, so the answer is "-1".
        snprintf(scratch, sizeof(scratch), "%d", row->code);
        text = scratch;
        break;
    case REG_ITOA: {
        int number = buffer != nullptr ? atoi(buffer) : 0;
        for (row = errorRows; row->code >= 0; row++) {
            if (row->code == number) {
                break;
            }
        }
        if (row->code >= 0) {
            text = row->name;
        } else {
            // A number without a row still gets a name, built from its unsigned value.
            snprintf(scratch, sizeof(scratch), "REG_%u", (unsigned)number);
            text = scratch;
        }
        break;
    }
    default:
        for (row = errorRows; row->code >= 0; row++) {
            if (row->code == code) {
                break;
            }
        }
        if (row->code >= 0) {
            text = row->message;
        } else {
            snprintf(scratch, sizeof(scratch), "*** unknown regex error code 0x%x ***",
                     (unsigned)code);
            text = scratch;
        }
        break;
    }
    // The result counts the terminator and does not depend on size, so a caller can detect
    // truncation. For "out of memory" it is 14; with size 8, seven characters and a terminator are
    // stored.
    size_t needed = strlen(text) + 1;
    if (size > 0 && buffer != nullptr) {
        if (needed <= size) {
            memmove(buffer, text, needed);
        } else {
            memmove(buffer, text, size - 1);
            buffer[size - 1] = '\0';
        }
    }
    return needed;
}
