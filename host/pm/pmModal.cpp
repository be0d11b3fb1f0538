// The answer of host modal loops: the procedure a test set with HostPmOnModal, else cancel.
#include "os2pmtest.h"
#include "pmModal.h"

#include <atomic>

namespace {

std::atomic<PFNHOSTPMMODAL> modalProc{nullptr};

} // namespace

namespace host {
namespace pm {

bool RunModal(ULONG kind, HWND hwnd, PVOID data) {
    PFNHOSTPMMODAL proc = modalProc.load();
    return proc != nullptr && proc(kind, hwnd, data) != FALSE;
}

} // namespace pm
} // namespace host

extern "C" {

VOID HostPmOnModal(PFNHOSTPMMODAL pfn) { modalProc.store(pfn); }

} // extern "C"
