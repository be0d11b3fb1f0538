// Text between the process code page and the UTF-8 of other X clients: clipboard contents
// (with CR LF line ends on the PM side) and window titles.
#include "x11Present.h"

#include "../gpi/fontText.h"

namespace host {
namespace x11 {

namespace {

// Writes one code in the shortest form: 0x20AC is below 0x10000 and becomes E2 82 AC.
void PutUtf8(std::string &out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::string Utf8ToClipboardText(const std::string &utf8, ULONG codePage) {
    std::vector<uint32_t> codes;
    gpi::font::Decode(1208, false, utf8.data(), utf8.size(), codes); // invalid bytes become '?'
    std::string out;
    out.reserve(codes.size() + codes.size() / 16);
    uint32_t prev = 0;
    for (uint32_t c : codes) {
        // The NUL is dropped and the text after it kept, so the result holds no NUL that would cut
        // it short.
        if (c == 0) {
            prev = c;
            continue; // CF_TEXT ends at a NUL
        }
        // A line feed gets a carriage return only when none came before it: "a\nb" becomes
        // "a\r\nb", while "a\r\nb" stays as it is.
        if (c == '\n' && prev != '\r') {
            out.push_back('\r');
        }
        if (codePage == 1208) {
            PutUtf8(out, c);
        } else {
            USHORT b = UnicodeToCodePage(c, codePage);
            // A result of 0 is taken as no such character in the code page.
            out.push_back(b != 0 ? static_cast<char>(b) : '?');
        }
        prev = c;
    }
    return out;
}

std::string ClipboardTextToUtf8(const std::string &text, ULONG codePage) {
    std::vector<uint32_t> codes;
    gpi::font::Decode(static_cast<USHORT>(codePage), false, text.data(), text.size(), codes);
    std::string out;
    out.reserve(codes.size());
    for (size_t i = 0; i < codes.size(); i++) {
        // Only the carriage return of a CR LF pair is dropped; one that stands alone or ends the
        // text is kept. "a\r\nb\r" becomes "a\nb\r".
        if (codes[i] == '\r' && i + 1 < codes.size() && codes[i + 1] == '\n') {
            continue;
        }
        PutUtf8(out, codes[i]);
    }
    return out;
}

} // namespace x11
} // namespace host
