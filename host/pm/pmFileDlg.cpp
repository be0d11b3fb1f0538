// The file dialog: its checks of the caller's record, the headless answer a test scripted (or
// Cancel, said on standard error), and the real dialog when one is wanted.
#include "os2pmdlg.h"
#include "os2pmtest.h"
#include "pmDialogs.h"
#include "pmModal.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace {

std::mutex scriptLock;
std::deque<std::optional<std::string>> &Script() {
    static auto *script = new std::deque<std::optional<std::string>>();
    return *script;
}

// Puts a chosen name into the record; FDS_ERR_PATH_TOO_LONG when it does not fit.
void Choose(PFILEDLG pfild, const std::string &path) {
    if (path.size() >= CCHMAXPATH) {
        pfild->lReturn = 0;
        pfild->lSRC = FDS_ERR_PATH_TOO_LONG;
        return;
    }
    std::memcpy(pfild->szFullFile, path.c_str(), path.size() + 1);
    pfild->lReturn = DID_OK;
    pfild->ulFQFCount = 1;
}

} // namespace

namespace host {
namespace pm {

void FileDialogChose(PFILEDLG pfild, const std::string &path) { Choose(pfild, path); }

} // namespace pm
} // namespace host

extern "C" {

VOID HostPmScriptFileDialog(PCSZ pszPath) {
    std::lock_guard<std::mutex> guard(scriptLock);
    if (pszPath != nullptr) {
        Script().emplace_back(std::string(pszPath));
    } else {
        Script().emplace_back(std::nullopt);
    }
}

HWND WinFileDlg(HWND hwndParent, HWND hwndOwner, PFILEDLG pfild) {
    if (pfild == nullptr || pfild->cbSize != sizeof(FILEDLG)) {
        return NULLHANDLE;
    }
    pfild->lReturn = 0;
    pfild->lSRC = FDS_SUCCESSFUL;
    pfild->ulFQFCount = 0;
    // The field holds the filter; one that fills all 260 bytes has no end to read up to.
    if (strnlen(pfild->szFullFile, CCHMAXPATH) == CCHMAXPATH) {
        pfild->lSRC = FDS_ERR_PATH_TOO_LONG;
        return NULLHANDLE;
    }
    (void)hwndParent;
    (void)hwndOwner;
    std::optional<std::string> answer;
    bool scripted = false;
    {
        std::lock_guard<std::mutex> guard(scriptLock);
        if (!Script().empty()) {
            answer = Script().front();
            Script().pop_front();
            scripted = true;
        }
    }
    if (!scripted) {
        std::string line = "file dialog";
        if (pfild->pszTitle != nullptr && pfild->pszTitle[0] != '\0') {
            line += " \"" + std::string(pfild->pszTitle) + "\"";
        }
        line += ": no answer without a display, cancelled\n";
        fwrite(line.data(), 1, line.size(), stderr);
        fflush(stderr);
    }
    if (!answer) {
        pfild->lReturn = DID_CANCEL;
        return static_cast<HWND>(TRUE);
    }
    Choose(pfild, *answer);
    return pfild->lSRC == FDS_SUCCESSFUL ? static_cast<HWND>(TRUE) : NULLHANDLE;
}

} // extern "C"
