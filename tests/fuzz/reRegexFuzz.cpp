/* Fuzz target for the regular-expression engine: random patterns, flags and texts must compile
 * or fail with a code, match within the text's bounds, and never crash, hang or leak. */
#include "reEngine.h"

#include <stddef.h>
#include <stdint.h>
#include <vector>

namespace {

/* Bytes become characters; the top few stand for characters outside Latin-1. */
Kel_UniChar Character(uint8_t b) {
    static const Kel_UniChar wide[] = {0x01C4, 0x01C5, 0x01C6, 0x0130, 0x0131, 0x03A3,
                                       0x03C2, 0x0660, 0x2028, 0x3000, 0x4E00, 0xD800,
                                       0xFEFF, 0xFFFD, 0xFFFF, 0x0100};
    return b >= 0xF0 ? wide[b - 0xF0] : (Kel_UniChar)b;
}

const int compileFlags[] = {
    REG_EXTENDED_SYNTAX | REG_ADVANCED_FEATURES,
    REG_EXTENDED_SYNTAX,
    0,
    REG_LITERAL,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3) {
        return 0;
    }
    int flags = compileFlags[data[0] & 3];
    if (flags != REG_LITERAL) {
        flags |= (data[0] & 0x04) ? REG_EXPANDED_FORM : 0;
        flags |= (data[0] & 0x08) ? REG_NEWLINE_STOP : 0;
        flags |= (data[0] & 0x10) ? REG_NEWLINE_ANCHOR : 0;
    }
    flags |= (data[0] & 0x20) ? REG_NOCASE : 0;
    flags |= (data[0] & 0x40) ? REG_NOSUBEXPR : 0;
    flags |= (data[0] & 0x80) ? REG_DETAILS : 0;
    flags |= (data[1] & 0x01) ? REG_BOS_ONLY : 0;
    flags |= (data[1] & 0x02) ? REG_TEST_EQUIV : 0;
    int eflags = data[1] & (REG_NOT_BOL | REG_NOT_EOL | REG_SMALL_CACHE);
    data += 2;
    size -= 2;
    /* the pattern runs to the first zero byte, the text is the rest */
    size_t split = 0;
    while (split < size && data[split] != 0) {
        split++;
    }
    std::vector<Kel_UniChar> pattern, text;
    for (size_t i = 0; i < split && i < 512; i++) {
        pattern.push_back(Character(data[i]));
    }
    for (size_t i = split + 1; i < size && text.size() < 2048; i++) {
        text.push_back(Character(data[i]));
    }
    if (split == size) {
        text = pattern;
    }
    /* an empty text still needs a pointer */
    size_t textLength = text.size();
    text.push_back(0);
    ReRegex re;
    pattern.push_back(0);
    int rc = KelReComp(&re, pattern.data(), pattern.size() - 1, flags);
    if (rc != REG_OKAY) {
        if (rc == REG_NOMATCH || rc == REG_ASSERT || rc < 0 || rc > REG_BADOPT) {
            __builtin_trap();
        }
        return 0;
    }
    std::vector<ReMatch> ranges(re.subexprCount + 2);
    ReMatchDetails details;
    for (size_t wanted : {ranges.size(), (size_t)1, (size_t)0}) {
        rc = KelReExec(&re, text.data(), textLength, &details, wanted, ranges.data(), eflags);
        if (rc != REG_OKAY && rc != REG_NOMATCH) {
            /* only memory can run out while matching */
            if (rc != REG_ESPACE) {
                __builtin_trap();
            }
            continue;
        }
        if (rc == REG_OKAY && wanted > 0 && !(flags & REG_NOSUBEXPR)) {
            for (size_t i = 0; i < wanted; i++) {
                const ReMatch &m = ranges[i];
                bool unused = m.start == -1 && m.end == -1;
                if (i == 0 ? unused : false) {
                    __builtin_trap();
                }
                if (!unused && (m.start < 0 || m.start > m.end || (size_t)m.end > textLength)) {
                    __builtin_trap();
                }
            }
        }
    }
    KelReFree(&re);
    return 0;
}
