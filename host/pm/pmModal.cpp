// The answer of host modal loops: the procedure a test set with HostPmOnModal, else cancel;
// and whether a presenter (or a test) wants real dialogs.
#include "os2pmtest.h"
#include "pmModal.h"

#include <atomic>

namespace {

std::atomic<PFNHOSTPMMODAL> modalProc{nullptr};
std::atomic<bool> presenter{false};
std::atomic<bool> dialogsAsked{false};

} // namespace

namespace host {
namespace pm {

bool RunModal(ULONG kind, HWND hwnd, PVOID data) {
    PFNHOSTPMMODAL proc = modalProc.load();
    return proc != nullptr && proc(kind, hwnd, data) != FALSE;
}

void SetPresenterActive(bool active) { presenter.store(active); }
bool PresenterActive() { return presenter.load(); }
bool RealDialogs() { return presenter.load() || dialogsAsked.load(); }

} // namespace pm
} // namespace host

extern "C" {

VOID HostPmOnModal(PFNHOSTPMMODAL pfn) { modalProc.store(pfn); }

VOID HostPmUseDialogs(BOOL fUse) { dialogsAsked.store(fUse != FALSE); }

} // extern "C"
