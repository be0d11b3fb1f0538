// The "console" channel type over keyboard and screen handles.
#include "kelOS2Int.h"

extern "C" Kel_Channel KelOS2OpenConsoleChannel(HFILE handle, char *channelName, int permissions) {
    return KelOS2OpenFileChannel(handle, channelName, permissions, 0);
}
