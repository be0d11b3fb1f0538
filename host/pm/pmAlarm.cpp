// The alarm of the headless desktop: nothing sounds, each kind of alarm is counted so that
// tests can see it.
#include "os2pmmsgbox.h"
#include "os2pmtest.h"
#include "pmPresent.h"
#include "pmWindow.h"

#include <atomic>

namespace {

std::atomic<ULONG> alarmCounts[3];

} // namespace

extern "C" {

BOOL WinAlarm(HWND hwndDesktop, ULONG rgfType) {
    if (host::pm::RealHandle(hwndDesktop) != host::pm::Desktop()->hwnd || rgfType > WA_ERROR) {
        return FALSE;
    }
    alarmCounts[rgfType]++;
    if (host::pm::Presenting()) {
        host::pm::PresenterBell();
    }
    return TRUE;
}

ULONG HostPmAlarmCount(ULONG rgfType) { return rgfType <= WA_ERROR ? alarmCounts[rgfType].load() : 0; }

} // extern "C"
