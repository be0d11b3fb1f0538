/* Internal services of the host's handle calls: the devices behind OS/2 device names, the COM
 * ports among the open handles, and the return codes of failed reads and writes. */
#ifndef DOS_DEVICES_H
#define DOS_DEVICES_H

#include "os2async.h"

#include <string>

namespace host {

enum class DeviceKind { None, Nul, Console, Com };

/* The device an OS/2 name stands for, with its Linux path ("" for an unmapped COM port). */
struct Device {
    DeviceKind kind = DeviceKind::None;
    std::string linuxPath;
};

Device DeviceForName(const char *os2Name);

/* Whether a terminal descriptor is one of the mapped COM ports. */
bool IsComPort(int fd);

/* Puts a freshly opened COM port into raw mode. */
void MakeRawPort(int fd);

/* Forgets what the asynchronous-communication calls keep for a handle that closes. */
void ForgetSerialState(int fd);

/* The OS/2 return code of a failed read, write or seek. */
APIRET RcFromIoErrno(int err);

} // namespace host

#endif /* DOS_DEVICES_H */
