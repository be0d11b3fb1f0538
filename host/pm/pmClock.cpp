// The clock of the window layer: milliseconds of a steady clock, or the test interface's fake
// clock, which moves only when told to or when a wait finds nothing ready but a timer.
#include "os2pmtest.h"
#include "os2time.h"
#include "pmState.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {

std::mutex clockLock;
bool fakeOn = false;        // guarded by clockLock
long long fakeMillis = 0;   // the fake clock's reading
long long fakeStart = 0;    // its reading when it was first set
long long wallAtStart = 0;  // real wall time (microseconds) then
std::atomic<bool> fakeFlag{false};

long long RealMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TurnOn(long long reading) {
    if (!fakeOn) {
        fakeOn = true;
        fakeStart = reading;
        wallAtStart = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
        fakeFlag = true;
    }
    fakeMillis = reading;
}

} // namespace

namespace host {
namespace pm {

long long NowMillis() {
    if (!fakeFlag.load(std::memory_order_acquire)) {
        return RealMillis();
    }
    std::lock_guard<std::mutex> guard(clockLock);
    return fakeMillis;
}

bool FakeClockOn() { return fakeFlag.load(std::memory_order_acquire); }

void JumpClockTo(long long when) {
    {
        std::lock_guard<std::mutex> guard(clockLock);
        if (!fakeOn || when <= fakeMillis) {
            return;
        }
        fakeMillis = when;
    }
    WakeAllQueues();
}

} // namespace pm
} // namespace host

extern "C" {

VOID HostPmSetClock(ULONG ulMillis) {
    {
        std::lock_guard<std::mutex> guard(clockLock);
        TurnOn(static_cast<long long>(ulMillis));
    }
    host::pm::WakeAllQueues();
}

VOID HostPmAdvanceClock(ULONG ulMillis) {
    {
        std::lock_guard<std::mutex> guard(clockLock);
        TurnOn((fakeOn ? fakeMillis : RealMillis()) + static_cast<long long>(ulMillis));
    }
    host::pm::WakeAllQueues();
}

int HostFakeWallTime(long long *pllMicros) {
    std::lock_guard<std::mutex> guard(clockLock);
    if (!fakeOn) {
        return FALSE;
    }
    if (pllMicros != nullptr) {
        *pllMicros = wallAtStart + (fakeMillis - fakeStart) * 1000;
    }
    return TRUE;
}

} // extern "C"
