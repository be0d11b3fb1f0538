// The text model of the multi-line edit control: lines, insertion and deletion that keep the
// selection and the first visible character in place, and the format conversions.
#include "pmMleText.h"

#include <algorithm>

namespace host {
namespace pm {

// Length() itself is a valid point, the one after the last character, where text is appended.
IPT MleText::Clamp(IPT ipt) const { return ipt < 0 ? 0 : (ipt > Length() ? Length() : ipt); }

// A line break separates lines, so empty text has one line and "a\n" has two, the second empty.
LONG MleText::LineCount() const {
    return static_cast<LONG>(std::count(text_.begin(), text_.end(), '\n')) + 1;
}

// Counts the breaks before ipt, so a point on a break belongs to the line which that break ends.
LONG MleText::LineFromChar(IPT ipt) const {
    ipt = Clamp(ipt);
    return static_cast<LONG>(std::count(text_.begin(), text_.begin() + ipt, '\n'));
}

IPT MleText::CharFromLine(LONG line) const {
    if (line < 0) {
        return -1;
    }
    size_t pos = 0;
    for (LONG i = 0; i < line; i++) {
        pos = text_.find('\n', pos);
        if (pos == std::string::npos) {
            return -1;
        }
        pos++;
    }
    return static_cast<IPT>(pos);
}

IPT MleText::LineStart(IPT ipt) const {
    ipt = Clamp(ipt);
    // Searching from ipt - 1 keeps a point on a break in the line it ends; at 0 there is nothing
    // before to search.
    size_t pos = ipt == 0 ? std::string::npos : text_.rfind('\n', ipt - 1);
    return pos == std::string::npos ? 0 : static_cast<IPT>(pos + 1);
}

LONG MleText::LineLength(IPT ipt) const {
    IPT start = LineStart(ipt);
    size_t end = text_.find('\n', start);
    return static_cast<LONG>((end == std::string::npos ? text_.size() : end) - start);
}

LONG MleText::Insert(IPT ipt, const std::string &chars) {
    ipt = Clamp(ipt);
    text_.insert(static_cast<size_t>(ipt), chars);
    LONG n = static_cast<LONG>(chars.size());
    // A point exactly at ipt stays, so a caller that types at the cursor has to advance it itself.
    // Inserting two characters at 3 leaves a point at 3 and moves one at 4 to 6.
    for (IPT *point : {&anchor, &cursor, &firstChar}) {
        if (*point > ipt) {
            *point += n;
        }
    }
    return n;
}

LONG MleText::Delete(IPT ipt, LONG count) {
    ipt = Clamp(ipt);
    // A negative count means up to the end. Comparing with the characters left avoids adding ipt
    // and a huge count, which could overflow.
    if (count < 0 || count > Length() - ipt) {
        count = Length() - ipt;
    }
    text_.erase(static_cast<size_t>(ipt), static_cast<size_t>(count));
    // Uses the trimmed count. Deleting 3 characters at 5 moves a point at 9 to 6 and one at 6 to
    // 5.
    for (IPT *point : {&anchor, &cursor, &firstChar}) {
        if (*point >= ipt + count) {
            *point -= count;
        } else if (*point > ipt) {
            *point = ipt;
        }
    }
    return count;
}

std::string MleText::Range(IPT ipt, LONG count) const {
    ipt = Clamp(ipt);
    if (count < 0 || count > Length() - ipt) {
        count = Length() - ipt;
    }
    return text_.substr(static_cast<size_t>(ipt), static_cast<size_t>(count));
}

std::string ImportFormat(const char *bytes, size_t count, ULONG format) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; i++) {
        char ch = bytes[i];
        if (ch == '\r' && format != MLFIE_NOTRANS) {
            // This test comes before the one for CR LF, which would otherwise keep the first CR
            // and turn the rest into a hard break. In MLFIE_WINFMT "a\r\r\nb" becomes "ab"; in
            // another translated format it becomes "a\r\nb".
            if (format == MLFIE_WINFMT && i + 2 < count && bytes[i + 1] == '\r' &&
                bytes[i + 2] == '\n') {
                i += 2; // a soft line break
                continue;
            }
            if (i + 1 < count && bytes[i + 1] == '\n') {
                i++;
                out += '\n';
                continue;
            }
        }
        // A CR that starts no break is kept as an ordinary character.
        out += ch;
    }
    return out;
}

// Each LF becomes CR LF, which agrees with the two bytes FormatWidth counts for it. Soft breaks
// dropped on import are not put back.
std::string ExportFormat(const std::string &chars, ULONG format) {
    if (format == MLFIE_NOTRANS) {
        return chars;
    }
    std::string out;
    out.reserve(chars.size());
    for (char ch : chars) {
        if (ch == '\n') {
            out += '\r';
        }
        out += ch;
    }
    return out;
}

} // namespace pm
} // namespace host
