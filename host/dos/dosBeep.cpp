// The speaker: nothing sounds on this machine; each beep is counted with its tone, so that
// tests can see it.
#include "os2.h"
#include "os2pmtest.h"

#include <mutex>

namespace {

std::mutex beepLock;
ULONG beepCount = 0;
ULONG lastFrequency = 0, lastDuration = 0;

} // namespace

extern "C" {

APIRET DosBeep(ULONG frequency, ULONG duration) {
    if (frequency < 0x25 || frequency > 0x7FFF) {
        return ERROR_INVALID_FREQUENCY;
    }
    std::lock_guard<std::mutex> guard(beepLock);
    beepCount++;
    lastFrequency = frequency;
    lastDuration = duration;
    return NO_ERROR;
}

ULONG HostDosBeepCount(PULONG pulFrequency, PULONG pulDuration) {
    std::lock_guard<std::mutex> guard(beepLock);
    if (pulFrequency != nullptr) {
        *pulFrequency = lastFrequency;
    }
    if (pulDuration != nullptr) {
        *pulDuration = lastDuration;
    }
    return beepCount;
}

} // extern "C"
