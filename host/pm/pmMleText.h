// The text model of the multi-line edit control: the text with LF line breaks, its lines, the
// selection, and the conversions of the import and export formats.
#ifndef HOST_PM_MLE_TEXT_H
#define HOST_PM_MLE_TEXT_H

#include "os2pmmle.h"

#include <string>

namespace host {
namespace pm {

class MleText {
  public:
    LONG Length() const { return static_cast<LONG>(text_.size()); }
    const std::string &Text() const { return text_; }
    LONG LineCount() const;
    // The line of a point (clamped to the text).
    LONG LineFromChar(IPT ipt) const;
    // The first point of a line; -1 when there is no such line.
    IPT CharFromLine(LONG line) const;
    // The length of the line holding ipt, without its line break.
    LONG LineLength(IPT ipt) const;
    IPT LineStart(IPT ipt) const;

    // Inserts at ipt (clamped); points after it move along. Returns the count inserted.
    LONG Insert(IPT ipt, const std::string &chars);
    // Deletes count characters from ipt; points inside move to ipt, points after move back.
    LONG Delete(IPT ipt, LONG count);
    std::string Range(IPT ipt, LONG count) const;

    IPT Clamp(IPT ipt) const;
    IPT anchor = 0;
    IPT cursor = 0;
    IPT firstChar = 0;

  private:
    std::string text_;
};

// Text of a format turned into the model's LF line breaks, and back.
std::string ImportFormat(const char *bytes, size_t count, ULONG format);
std::string ExportFormat(const std::string &chars, ULONG format);
// The bytes one character takes in a format.
inline size_t FormatWidth(char ch, ULONG format) {
    return ch == '\n' && format != MLFIE_NOTRANS ? 2 : 1;
}

} // namespace pm
} // namespace host

#endif
