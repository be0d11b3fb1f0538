/* The platform's file and standard channels while its channel drivers are absent: no
 * standard channels, no file opens, and a plain "file" channel over a handle. The drivers'
 * own definitions take their place. */
#include "kelOS2Int.h"

#include <cerrno>
#include <cstdio>

namespace {

// One record per channel, allocated by Kel_MakeFileChannel and freed by PlainCloseProc; mode holds
// the directions that were opened.
struct PlainFile {
    HFILE handle;
    int mode;
};

// Turns a system return code into errno for the channel layer; the constant -1 lets the callers
// return the result directly.
int PlainConvert(APIRET rc, int *errorCodePtr) {
    KelOS2ConvertError(rc);
    *errorCodePtr = errno;
    return -1;
}

int PlainInputProc(ClientData data, char *buf, int toRead, int *errorCodePtr) {
    ULONG count;
    APIRET rc = DosRead(static_cast<PlainFile *>(data)->handle, buf, static_cast<ULONG>(toRead), &count);
    // A pipe whose writing end has closed counts as the end of input, not as an error.
    if (rc == ERROR_BROKEN_PIPE) {
        return 0;
    }
    return rc != NO_ERROR ? PlainConvert(rc, errorCodePtr) : static_cast<int>(count);
}

int PlainOutputProc(ClientData data, const char *buf, int toWrite, int *errorCodePtr) {
    ULONG count;
    APIRET rc = DosWrite(static_cast<PlainFile *>(data)->handle, buf, static_cast<ULONG>(toWrite), &count);
    return rc != NO_ERROR ? PlainConvert(rc, errorCodePtr) : static_cast<int>(count);
}

int PlainSeekProc(ClientData data, long offset, int mode, int *errorCodePtr) {
    // Modes 0 and 1 are the C library's SEEK_SET and SEEK_CUR; any other value seeks from the end.
    ULONG method = mode == 0 ? FILE_BEGIN : mode == 1 ? FILE_CURRENT : FILE_END;
    ULONG position;
    APIRET rc = DosSetFilePtr(static_cast<PlainFile *>(data)->handle, static_cast<LONG>(offset), method, &position);
    return rc != NO_ERROR ? PlainConvert(rc, errorCodePtr) : static_cast<int>(position);
}

// Returns 0 or an errno value, not -1, and frees the record even when DosClose fails.
int PlainCloseProc(ClientData data, Kel_Interp *) {
    PlainFile *filePtr = static_cast<PlainFile *>(data);
    APIRET rc = DosClose(filePtr->handle);
    Kel_Free(reinterpret_cast<char *>(filePtr));
    if (rc != NO_ERROR) {
        KelOS2ConvertError(rc);
        return errno;
    }
    return 0;
}

// Watching does nothing, so this driver raises no file events.
void PlainWatchProc(ClientData, int) {}

int PlainGetHandleProc(ClientData data, int direction, ClientData *handlePtr) {
    PlainFile *filePtr = static_cast<PlainFile *>(data);
    // A channel opened only for reading yields no handle for writing.
    if (!(filePtr->mode & direction)) {
        return KEL_ERROR;
    }
    *handlePtr = reinterpret_cast<ClientData>(static_cast<uintptr_t>(filePtr->handle));
    return KEL_OK;
}

Kel_ChannelType plainFileType = {
    "file", KEL_CHANNEL_VERSION_2, PlainCloseProc, PlainInputProc, PlainOutputProc,
    PlainSeekProc, nullptr, nullptr, PlainWatchProc, PlainGetHandleProc,
    nullptr, nullptr, nullptr, nullptr,
};

} // namespace

extern "C" {

// Being weak, this yields at link time to an ordinary definition of the same name. It refuses
// every file name.
__attribute__((weak)) Kel_Channel KelpOpenFileChannel(Kel_Interp *interp, const char *fileName,
                                                      const char *, int) {
    // Set before the message is built, because Kel_PosixError describes the current errno.
    Kel_SetErrno(ENOENT);
    if (interp != nullptr) {
        Kel_AppendResult(interp, "couldn't open \"", fileName, "\": ", Kel_PosixError(interp),
                         (char *)NULL);
    }
    return nullptr;
}

__attribute__((weak)) Kel_Channel KelpGetDefaultStdChannel(int) { return nullptr; }

__attribute__((weak)) Kel_Channel Kel_MakeFileChannel(ClientData handle, int mode) {
    // With no direction there is nothing to open, and no record is allocated.
    if (mode == 0) {
        return nullptr;
    }
    PlainFile *filePtr = reinterpret_cast<PlainFile *>(Kel_Alloc(sizeof(PlainFile)));
    filePtr->handle = static_cast<HFILE>(reinterpret_cast<uintptr_t>(handle));
    filePtr->mode = mode;
    char channelName[40];
    // The record's address makes the name unique while the channel lives; "file" plus 16 hex
    // digits and the terminator takes 21 of the 40 bytes.
    snprintf(channelName, sizeof(channelName), "file%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(filePtr)));
    Kel_Channel chan = Kel_CreateChannel(&plainFileType, channelName, filePtr, mode);
    Kel_SetChannelOption(nullptr, chan, "-translation", "auto");
    return chan;
}

} // extern "C"
