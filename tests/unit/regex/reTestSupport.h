/* Helpers shared by the regular-expression engine tests: 16-bit strings, compiling and
 * matching into a printable result, and the names of result codes. */
#ifndef RE_TEST_SUPPORT_H
#define RE_TEST_SUPPORT_H

#include "reEngine.h"

#include <string>
#include <vector>

typedef std::u16string UStr;

/* A 16-bit string from text in which every byte is one character (Latin-1). */
inline UStr Latin1(const std::string &s) {
    UStr r;
    for (unsigned char c : s) {
        r.push_back((char16_t)c);
    }
    return r;
}

inline const Kel_UniChar *Chars(const UStr &s) {
    return reinterpret_cast<const Kel_UniChar *>(s.data());
}

inline std::string CodeName(int code) {
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%d", code);
    KelReError(REG_ITOA, nullptr, buffer, sizeof(buffer));
    return buffer;
}

/* Matches with a compiled pattern; the result reads "nomatch", "match" (no ranges wanted),
 * the ranges as "(s,e)(s,e)..." for the whole match and every subexpression, or the error
 * code name. */
inline std::string MatchCompiled(ReRegex *re, const UStr &text, int eflags = 0) {
    std::vector<ReMatch> ranges(re->subexprCount + 1, ReMatch{-7, -7});
    ReMatchDetails details;
    int rc = KelReExec(re, Chars(text), text.size(), &details, ranges.size(), ranges.data(),
                       eflags);
    std::string result;
    if (rc == REG_NOMATCH) {
        result = "nomatch";
    } else if (rc != REG_OKAY) {
        result = CodeName(rc);
    } else if (re->compiled != nullptr && (ranges[0].start == -7)) {
        result = "match";
    } else {
        for (const ReMatch &m : ranges) {
            result += "(" + std::to_string(m.start) + "," + std::to_string(m.end) + ")";
        }
    }
    return result;
}

/* Compiles and matches once, as MatchCompiled; a compilation error gives its code name. */
inline std::string MatchResult(const UStr &pattern, int flags, const UStr &text, int eflags = 0,
                       int *infoBits = nullptr) {
    ReRegex re;
    int rc = KelReComp(&re, Chars(pattern), pattern.size(), flags);
    if (rc != REG_OKAY) {
        return CodeName(rc);
    }
    if (infoBits != nullptr) {
        *infoBits = re.infoBits;
    }
    std::string result = MatchCompiled(&re, text, eflags);
    KelReFree(&re);
    return result;
}

#endif /* RE_TEST_SUPPORT_H */
