// Decoding of the bytes given to the text calls: the presentation space's code page (437, 850,
// 819, 1004, 1252 or 1208 for UTF-8) turned into characters; symbol fonts take the bytes as they are.
#include "fontText.h"

#include <cstdint>

namespace host {
namespace gpi {
namespace font {
namespace {

#include "fontCodePages.inc"

const uint16_t *UpperHalf(USHORT cp) {
    switch (cp) {
    case 437:
        return kUpper437;
    case 850:
        return kUpper850;
    case 1004:
    case 1252:
        return kUpper1252;
    default:
        return nullptr;
    }
}

// Length of the well-formed UTF-8 sequence at p (1 to 4), or 0 with *bad set to the length of
// its longest valid prefix (at least 1), which then stands for one default character.
size_t Utf8Sequence(const unsigned char *p, size_t n, uint32_t *code, size_t *bad) {
    unsigned char b = p[0];
    if (b < 0x80) {
        *code = b;
        return 1;
    }
    size_t len;
    uint32_t c;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        c = b & 0x0F;
        lo = b == 0xE0 ? 0xA0 : 0x80;
        hi = b == 0xED ? 0x9F : 0xBF;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        c = b & 0x07;
        lo = b == 0xF0 ? 0x90 : 0x80;
        hi = b == 0xF4 ? 0x8F : 0xBF;
    } else {
        *bad = 1;
        return 0;
    }
    for (size_t i = 1; i < len; i++) {
        if (i >= n || p[i] < lo || p[i] > hi) {
            *bad = i;
            return 0;
        }
        c = (c << 6) | (p[i] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    *code = c;
    return len;
}

} // namespace

bool CodePageKnown(ULONG cp) {
    return cp == 437 || cp == 850 || cp == 819 || cp == 1004 || cp == 1252 || cp == 1208;
}

void Decode(USHORT cp, bool symbol, const char *text, size_t n, std::vector<uint32_t> &out) {
    out.clear();
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    if (symbol || cp == 819) {
        out.assign(p, p + n);
        return;
    }
    if (cp == 1208) {
        size_t i = 0;
        while (i < n) {
            uint32_t code = 0;
            size_t bad = 0;
            size_t len = Utf8Sequence(p + i, n - i, &code, &bad);
            if (len == 0) {
                out.push_back(kDefaultChar);
                i += bad;
            } else {
                out.push_back(code);
                i += len;
            }
        }
        return;
    }
    const uint16_t *upper = UpperHalf(cp);
    for (size_t i = 0; i < n; i++) {
        unsigned char b = p[i];
        uint32_t code = b;
        if (b >= 0x80 && upper != nullptr) {
            code = upper[b - 0x80] != 0 ? upper[b - 0x80] : kDefaultChar;
        }
        out.push_back(code);
    }
}

uint32_t CodeOfIndex(USHORT cp, bool symbol, LONG index) {
    if (symbol || cp == 819 || cp == 1208 || index < 0x80) {
        return static_cast<uint32_t>(index);
    }
    const uint16_t *upper = UpperHalf(cp);
    if (upper == nullptr || index > 0xFF) {
        return static_cast<uint32_t>(index);
    }
    return upper[index - 0x80] != 0 ? upper[index - 0x80] : kDefaultChar;
}

} // namespace font
} // namespace gpi
} // namespace host
