// Message boxes: headless, the title and text go to standard error and the answer is the
// default button of the style, unless a test scripted the next answers; a real dialog when a
// presenter runs or a test asks for one.
#include "os2pmmsgbox.h"
#include "os2pmtest.h"
#include "pmDialogs.h"
#include "pmModal.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

// Answers message boxes, either with a real dialog or by printing the text and picking a button
// without asking, and remembers the last box. The HostPm functions queue answers for boxes to come
// and read back what was shown. Queue and record are shared by all threads and are used only with
// boxLock held.
std::mutex boxLock;
// Allocated once and not freed, so the queue can still be used while static objects are destroyed
// at exit. Answers are taken in the order they were added.
std::deque<ULONG> &ScriptedAnswers() {
    static auto *answers = new std::deque<ULONG>();
    return *answers;
}
// Each answered box overwrites the text, title and style; count keeps adding up, and clearing the
// script does not reset it.
struct LastBox {
    std::string text;
    std::string title;
    ULONG style = 0;
    ULONG count = 0;
};
LastBox &Last() {
    static auto *last = new LastBox();
    return *last;
}

// The buttons of each button set, left to right.
const ULONG kButtons[][3] = {
    {MBID_OK, 0, 0},                           // MB_OK
    {MBID_OK, MBID_CANCEL, 0},                 // MB_OKCANCEL
    {MBID_RETRY, MBID_CANCEL, 0},              // MB_RETRYCANCEL
    {MBID_ABORT, MBID_RETRY, MBID_IGNORE},     // MB_ABORTRETRYIGNORE
    {MBID_YES, MBID_NO, 0},                    // MB_YESNO
    {MBID_YES, MBID_NO, MBID_CANCEL},          // MB_YESNOCANCEL
    {MBID_CANCEL, 0, 0},                       // MB_CANCEL
    {MBID_ENTER, 0, 0},                        // MB_ENTER
    {MBID_ENTER, MBID_CANCEL, 0},              // MB_ENTERCANCEL
};

// The low four bits of the style pick the row of kButtons, so the rows must stay in the order of
// the MB_ values. The default button flags shifted right by 8 give the column: MB_YESNOCANCEL with
// MB_DEFBUTTON3 gives column 2, MBID_CANCEL. A column the set does not have falls back to the
// first button.
ULONG DefaultButton(ULONG flStyle) {
    ULONG set = flStyle & 0x000F;
    if (set >= sizeof(kButtons) / sizeof(kButtons[0])) {
        return MBID_ERROR;
    }
    ULONG index = (flStyle & (MB_DEFBUTTON2 | MB_DEFBUTTON3)) >> 8;
    if (index > 2 || kButtons[set][index] == 0) {
        index = 0;
    }
    return kButtons[set][index];
}

// Builds the whole output first and writes it with one call, so that a box is less likely to be
// mixed with other output. text must not be null.
void WriteBox(const char *title, const char *text) {
    std::string line;
    if (title != nullptr && title[0] != '\0') {
        line += title;
        line += ": ";
    }
    line += text;
    if (line.empty() || line.back() != '\n') {
        line += '\n';
    }
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
}

} // namespace

namespace host {
namespace pm {

// size includes the terminating zero: with size 5, "Cancel" arrives as "Canc". A null target or
// size 0 is skipped.
void CopyOut(const std::string &from, PSZ to, ULONG size) {
    if (to != nullptr && size > 0) {
        size_t n = from.size() < size - 1 ? from.size() : size - 1;
        memcpy(to, from.data(), n);
        to[n] = '\0';
    }
}

} // namespace pm
} // namespace host

extern "C" {

ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption,
                    ULONG idWindow, ULONG flStyle) {
    (void)hwndParent;
    ULONG answer = DefaultButton(flStyle);
    // An unknown button set is rejected before anything is shown, recorded or taken from the
    // script.
    if (answer == MBID_ERROR) {
        return MBID_ERROR;
    }
    const char *text = pszText != nullptr ? pszText : "";
    bool real = host::pm::RealDialogs();
    if (real) {
        // Runs before boxLock is taken, so the test functions are not blocked while the dialog
        // waits for its user.
        answer = host::pm::MessageBoxDialog(hwndOwner, text, pszCaption, idWindow, flStyle);
    } else {
        WriteBox(pszCaption, text);
    }
    std::lock_guard<std::mutex> guard(boxLock);
    // A real dialog uses up no scripted answer.
    if (!real && !ScriptedAnswers().empty()) {
        answer = ScriptedAnswers().front();
        ScriptedAnswers().pop_front();
    }
    LastBox &last = Last();
    last.text = text;
    last.title = pszCaption != nullptr ? pszCaption : "";
    last.style = flStyle;
    last.count++;
    return answer;
}

VOID HostPmScriptMessageBox(ULONG ulAnswer) {
    std::lock_guard<std::mutex> guard(boxLock);
    ScriptedAnswers().push_back(ulAnswer);
}

VOID HostPmClearMessageBoxScript(VOID) {
    std::lock_guard<std::mutex> guard(boxLock);
    ScriptedAnswers().clear();
}

// Returns the number of boxes so far, 0 with empty strings before the first. Each output may be
// left out by passing null.
ULONG HostPmQueryMessageBox(PSZ pszText, ULONG cbText, PSZ pszTitle, ULONG cbTitle,
                            PULONG pflStyle) {
    std::lock_guard<std::mutex> guard(boxLock);
    const LastBox &last = Last();
    host::pm::CopyOut(last.text, pszText, cbText);
    host::pm::CopyOut(last.title, pszTitle, cbTitle);
    if (pflStyle != nullptr) {
        *pflStyle = last.style;
    }
    return last.count;
}

} // extern "C"
