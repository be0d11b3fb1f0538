/* Test helper: renders the tokens of a parse record as one line of text, so that token trees
 * can be compared with expected trees written in the test tables. */
#ifndef PARSE_RENDER_H
#define PARSE_RENDER_H

#include "kel.h"

#include <string>

/* Each token is written as a letter for its type, its component count and its text in
 * quotes: W word, S simple word, T text, B backslash, C command, V variable, E sub-expression,
 * O operator. Tokens are separated by blanks. */
inline std::string RenderTokens(const Kel_Parse &parse) {
    std::string out;
    for (int i = 0; i < parse.numTokens; i++) {
        const Kel_Token &t = parse.tokenPtr[i];
        char letter = '?';
        switch (t.type) {
        case KEL_TOKEN_WORD: letter = 'W'; break;
        case KEL_TOKEN_SIMPLE_WORD: letter = 'S'; break;
        case KEL_TOKEN_TEXT: letter = 'T'; break;
        case KEL_TOKEN_BS: letter = 'B'; break;
        case KEL_TOKEN_COMMAND: letter = 'C'; break;
        case KEL_TOKEN_VARIABLE: letter = 'V'; break;
        case KEL_TOKEN_SUB_EXPR: letter = 'E'; break;
        case KEL_TOKEN_OPERATOR: letter = 'O'; break;
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += letter;
        out += std::to_string(t.numComponents);
        out += '\'';
        out.append(t.start, (size_t)t.size);
        out += '\'';
    }
    return out;
}

#endif /* PARSE_RENDER_H */
