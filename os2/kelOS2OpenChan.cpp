// Channels on OS/2 handles: open of files and devices, channels on handles an embedding
// already has, and the default standard channels, each given to the driver of its kind.
#include "kelOS2Int.h"

#include <emxerrno.h>
#include <os2fs.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Turns a file name, or a handle that is already open, into a channel. Both ways meet in
// ChannelForHandle, which asks KindOf for the kind of the handle and passes it to the pipe,
// serial, console or file driver. KelpOpenFileChannel first derives the access, action and
// attributes for the open from the mode string, and closes its handle again when no channel
// results. Kel_MakeFileChannel starts from the caller's handle, and KelpGetDefaultStdChannel goes
// through it for handles 0, 1 and 2 before setting the options of a standard channel.
enum class HandleKind { Unknown, File, Console, Serial, Pipe };

/* A character device answers as a COM port when the three serial queries succeed. */
bool AnswersSerialQueries(HFILE handle) {
    // The three buffers only give the driver somewhere to put its replies. Their contents are not
    // looked at; the return codes alone decide.
    BYTE bitRate[24];
    BYTE lineControl[4];
    BYTE controlBlock[11];
    ULONG length = sizeof(bitRate);
    if (KelOS2KeepRc(DosDevIOCtl(handle, IOCTL_ASYNC, ASYNC_EXTGETBAUDRATE, nullptr, 0, nullptr, bitRate,
                         sizeof(bitRate), &length)) != NO_ERROR) {
        return false;
    }
    // DosDevIOCtl writes the size of its reply back into length, so it is set again before each
    // query.
    length = sizeof(lineControl);
    if (KelOS2KeepRc(DosDevIOCtl(handle, IOCTL_ASYNC, ASYNC_GETLINECTRL, nullptr, 0, nullptr,
                         lineControl, sizeof(lineControl), &length)) != NO_ERROR) {
        return false;
    }
    length = sizeof(controlBlock);
    return KelOS2KeepRc(DosDevIOCtl(handle, IOCTL_ASYNC, ASYNC_GETDCBINFO, nullptr, 0, nullptr,
                            controlBlock, sizeof(controlBlock), &length)) == NO_ERROR;
}

HandleKind KindOf(HFILE handle) {
    ULONG type;
    ULONG attributes;
    if (KelOS2KeepRc(DosQueryHType(handle, &type, &attributes)) != NO_ERROR) {
        return HandleKind::Unknown;
    }
    // Only the low two bits tell file, device and pipe apart. The mask drops higher flag bits,
    // such as the one OS/2 sets for a network handle, so a remote file still counts as a file.
    switch (type & 3) {
    case HANDTYPE_FILE:
        return HandleKind::File;
    case HANDTYPE_DEVICE:
        // The console test comes first, so that the serial queries are not sent to the screen or
        // keyboard.
        if (attributes & (DAW_STDIN | DAW_STDOUT)) {
            return HandleKind::Console;
        }
        // A character device that is neither console nor COM port is served by the file driver.
        return AnswersSerialQueries(handle) ? HandleKind::Serial : HandleKind::File;
    case HANDTYPE_PIPE:
        return HandleKind::Pipe;
    default:
        return HandleKind::Unknown;
    }
}

/* A "pipe" channel with a file record for each direction asked for. */
Kel_Channel OpenPipeChannel(HFILE handle, char *channelName, int permissions) {
    // With both directions asked for, two records wrap the same handle. The pipe driver compares
    // the handles when it closes a side, so the handle itself is closed just once.
    KelFile readFile = (permissions & KEL_READABLE) ? KelOS2MakeFile(handle) : nullptr;
    KelFile writeFile = (permissions & KEL_WRITABLE) ? KelOS2MakeFile(handle) : nullptr;
    Kel_Channel chan = KelpCreateCommandChannel(readFile, writeFile, nullptr, 0, nullptr);
    if (chan != nullptr) {
        // strncpy adds no terminator when the name fills all 39 places, so the last byte is set by
        // hand. The caller's array must hold at least 40 characters.
        strncpy(channelName, Kel_GetChannelName(chan), 39);
        channelName[39] = '\0';
    }
    return chan;
}

/* The channel of the handle's kind, or none for a handle of unknown kind. */
Kel_Channel ChannelForHandle(HFILE handle, char *channelName, int permissions, int appendFlag) {
    switch (KindOf(handle)) {
    case HandleKind::Pipe:
        return OpenPipeChannel(handle, channelName, permissions);
    case HandleKind::Serial:
        return KelOS2OpenSerialChannel(handle, channelName, permissions);
    case HandleKind::Console:
        return KelOS2OpenConsoleChannel(handle, channelName, permissions);
    case HandleKind::File:
        // The file driver alone is told about append mode; for the other kinds the flag has no
        // effect.
        return KelOS2OpenFileChannel(handle, channelName, permissions, appendFlag);
    default:
        return nullptr;
    }
}

/* The DosOpen action for the create, truncate and exclusive flags. */
ULONG OpenAction(int mode) {
    bool create = (mode & KEL_O_CREAT) != 0;
    bool truncate = (mode & KEL_O_TRUNC) != 0;
    bool exclusive = (mode & KEL_O_EXCL) != 0;
    // Exclusive is tested before truncate, so create, exclusive and truncate together still fail
    // on an existing file instead of replacing it. Exclusive without create changes nothing.
    if (create && exclusive) {
        return OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
    }
    if (create && truncate) {
        return OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
    }
    if (create) {
        return OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
    }
    if (truncate) {
        return OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
    }
    return OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
}

/* The code whose errno a failed open reports. Access denied keeps its own meaning: the other
 * refusals read as "exists" when creating and as "not found" otherwise. */
APIRET OpenFailureCode(APIRET rc, bool creating) {
    switch (rc) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ERROR_FILE_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
        return ERROR_ACCESS_DENIED;
    case ERROR_INVALID_ACCESS:
    case ERROR_SHARING_VIOLATION:
    case 82: /* ERROR_CANNOT_MAKE */
    case ERROR_OPEN_FAILED:
        return creating ? ERROR_FILE_EXISTS : ERROR_FILE_NOT_FOUND;
    default:
        return 156; /* converts to EACCES */
    }
}

} // namespace

extern "C" Kel_Channel KelpOpenFileChannel(Kel_Interp *interp, const char *fileName,
                                          const char *modeString, int permissions) {
    int seekFlag;
    int mode = KelGetOpenMode(interp, modeString, &seekFlag);
    if (mode == -1) {
        return nullptr;
    }
    Kel_DString buffer;
    Kel_DStringInit(&buffer);
    const char *translated = Kel_TranslateFileName(interp, fileName, &buffer);
    if (translated == nullptr) {
        return nullptr;
    }
    Kel_DString native;
    Kel_UtfToExternalDString(NULL, translated, -1, &native);
    // The translated name may lie in buffer, so buffer is released only after the conversion has
    // read it.
    Kel_DStringFree(&buffer);
    char *nativeName = Kel_DStringValue(&native);
    // A port name loses its colon before the open: "com1:" becomes "com1". "COM10:" has six
    // characters and is left alone, and "COM0:" passes this test but matches no entry in the
    // table.
    if ((nativeName[0] == 'C' || nativeName[0] == 'c') && strlen(nativeName) == 5 &&
        nativeName[4] == ':') {
        static const char *const ports[] = {"COM1:", "COM2:", "COM3:", "COM4:", "COM5:",
                                            "COM6:", "COM7:", "COM8:", "COM9:"};
        for (const char *port : ports) {
            if (strncasecmp(nativeName, port, 5) == 0) {
                nativeName[4] = '\0';
                break;
            }
        }
    }

    ULONG access;
    int channelPermissions;
    // The directions of the channel come from the mode string. The permissions argument holds the
    // file permission bits for a new file and plays no part here.
    switch (mode & KEL_O_ACCMODE) {
    case KEL_O_RDONLY:
        access = OPEN_ACCESS_READONLY;
        channelPermissions = KEL_READABLE;
        break;
    case KEL_O_WRONLY:
        access = OPEN_ACCESS_WRITEONLY;
        channelPermissions = KEL_WRITABLE;
        break;
    case KEL_O_RDWR:
        access = OPEN_ACCESS_READWRITE;
        channelPermissions = KEL_READABLE | KEL_WRITABLE;
        break;
    default:
        Kel_Panic("KelpOpenFileChannel: invalid mode value");
        return nullptr;
    }

    bool creating = (mode & KEL_O_CREAT) != 0;
    ULONG attributes = FILE_NORMAL;
    if (creating) {
        // 0200 is the owner's write bit: 0644 gives a normal file, 0444 a read-only one.
        attributes = (permissions & 0200) ? FILE_NORMAL : FILE_READONLY;
    } else {
        FILESTATUS3 status;
        // A file that is not to be created is opened with the attributes it has now. When the
        // query fails, FILE_NORMAL stays and the open below reports the trouble.
        if (KelOS2KeepRc(DosQueryPathInfo(nativeName, FIL_STANDARD, &status, sizeof(status))) == NO_ERROR) {
            attributes = status.attrFile;
        }
    }

    /* A new file gets the permissions asked for, not just the read-only attribute. */
    HFILE handle;
    ULONG action;
    // The query above may have returned the directory bit, which is masked out here.
    // OPEN_SHARE_DENYNONE lets others keep the file open or open it too.
    APIRET rc = KelOS2KeepRc(Os2OpenWithMode(nativeName, &handle, &action, 0, attributes & ~FILE_DIRECTORY,
                                     OpenAction(mode), access | OPEN_SHARE_DENYNONE,
                                     static_cast<ULONG>(permissions) & 0777));
    Kel_DStringFree(&native);
    if (rc != NO_ERROR) {
        // The conversion sets errno, which Kel_PosixError reads, so it has to come first. A
        // sharing violation, for example, reads as "exists" with create and as "not found"
        // without.
        KelOS2ConvertError(OpenFailureCode(rc, creating));
        if (interp != nullptr) {
            Kel_AppendResult(interp, "couldn't open \"", fileName, "\": ", Kel_PosixError(interp),
                             (char *)NULL);
        }
        return nullptr;
    }

    char channelName[40];
    Kel_Channel chan = ChannelForHandle(handle, channelName, channelPermissions,
                                        (mode & KEL_O_APPEND) != 0);
    if (chan == nullptr) {
        DosClose(handle);
        return nullptr;
    }
    // The message is built before Kel_Close, while errno still belongs to the seek. Closing the
    // channel also disposes of the handle.
    if (seekFlag && Kel_Seek(chan, 0, SEEK_END) < 0) {
        if (interp != nullptr) {
            Kel_AppendResult(interp, "could not seek to end of file on \"", channelName, "\": ",
                             Kel_PosixError(interp), (char *)NULL);
        }
        Kel_Close(NULL, chan);
        return nullptr;
    }
    return chan;
}

// The ClientData carries the handle number itself, not a pointer to it. A mode of 0 asks for no
// direction and gives no channel. On failure the handle is not closed here; it stays with the
// caller.
extern "C" Kel_Channel Kel_MakeFileChannel(ClientData handle, int mode) {
    if (mode == 0) {
        return nullptr;
    }
    char channelName[40];
    return ChannelForHandle(static_cast<HFILE>(reinterpret_cast<uintptr_t>(handle)), channelName,
                            mode, 0);
}

extern "C" Kel_Channel KelpGetDefaultStdChannel(int type) {
    HFILE handle;
    int mode;
    const char *buffering;
    switch (type) {
    case KEL_STDIN:
        handle = 0;
        mode = KEL_READABLE;
        buffering = "line";
        break;
    case KEL_STDOUT:
        handle = 1;
        mode = KEL_WRITABLE;
        buffering = "line";
        break;
    case KEL_STDERR:
        handle = 2;
        mode = KEL_WRITABLE;
        buffering = "none";
        break;
    default:
        Kel_Panic("KelGetDefaultStdChannel: Unexpected channel type");
        return nullptr;
    }
    Kel_Channel chan = Kel_MakeFileChannel(reinterpret_cast<ClientData>(static_cast<uintptr_t>(handle)), mode);
    if (chan == nullptr) {
        return nullptr;
    }
    // The first option that is refused ends the chain, and the channel is closed rather than
    // handed out half set up.
    if (Kel_SetChannelOption(NULL, chan, "-translation", "auto") != KEL_OK ||
        Kel_SetChannelOption(NULL, chan, "-eofchar", "\032 {}") != KEL_OK ||
        Kel_SetChannelOption(NULL, chan, "-buffering", buffering) != KEL_OK) {
        Kel_Close(NULL, chan);
        return nullptr;
    }
    return chan;
}
