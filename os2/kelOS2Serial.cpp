// The "serial" channel type over COM ports.
#include "kelOS2Int.h"

extern "C" Kel_Channel KelOS2OpenSerialChannel(HFILE handle, char *channelName, int permissions) {
    return KelOS2OpenFileChannel(handle, channelName, permissions, 0);
}
