// File records of pipelines: plain handles, redirection files, temporary files that are
// deleted when closed (or at exit), and anonymous pipes.
#include "kelOS2Int.h"

#include <emxtemp.h>
#include <os2fs.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Makes and disposes of KelFile records, which carry an OS/2 handle and, for a temporary file, the
// name to delete. Plain handles, opened files and pipe ends get their record from KelOS2MakeFile,
// while KelpCreateTempFile fills in its own and registers an exit handler for it. KelpCloseFile
// closes the handle first and then passes the record to KelOS2ReleaseFile, which frees it and
// deletes a temporary file.
constexpr ULONG kPipeSize = 4096;

void DeleteTempFileAtExit(ClientData clientData) {
    KelFile file = static_cast<KelFile>(clientData);
    DosDelete(file->fname);
    free(file->fname);
    Kel_Free(reinterpret_cast<char *>(file));
}

/* Deletes a temporary file; on success frees the record, else leaves it to the exit handler
 * (registered again when a channel had taken it over). */
void DeleteTempFile(KelFile file) {
    // The handler goes before the record can be freed, or process exit would run it on freed
    // memory. If the deletion fails, registering it again gives the file a second chance at exit.
    Kel_DeleteExitHandler(DeleteTempFileAtExit, file);
    if (KelOS2KeepRc(DosDelete(file->fname)) == NO_ERROR) {
        free(file->fname);
        Kel_Free(reinterpret_cast<char *>(file));
    } else {
        Kel_CreateExitHandler(DeleteTempFileAtExit, file);
    }
}

/* Writes all of a buffer; 0 or an OS/2 code. */
APIRET WriteAll(HFILE handle, const char *bytes, size_t length) {
    ULONG written;
    return DosWrite(handle, bytes, static_cast<ULONG>(length), &written);
}

} // namespace

// The record has no name, so releasing it only frees memory; the handle stays open until
// KelpCloseFile or its owner closes it.
extern "C" KelFile KelOS2MakeFile(HFILE handle) {
    KelFile file = reinterpret_cast<KelFile>(Kel_Alloc(sizeof(struct KelFile_)));
    file->type = KEL_FILE_HANDLE;
    file->handle = handle;
    file->fname = nullptr;
    return file;
}

// The handle is not duplicated here: closing the record with KelpCloseFile closes the handle
// number the channel reported.
KelFile KelpMakeFile(Kel_Channel channel, int direction) {
    ClientData data;
    if (Kel_GetChannelHandle(channel, direction, &data) != KEL_OK) {
        return nullptr;
    }
    return KelOS2MakeFile(static_cast<HFILE>(reinterpret_cast<uintptr_t>(data)));
}

KelFile KelpOpenFile(const char *fname, int mode) {
    ULONG access;
    switch (mode & (KEL_O_RDONLY | KEL_O_WRONLY | KEL_O_RDWR)) {
    case KEL_O_RDONLY:
        access = OPEN_ACCESS_READONLY;
        break;
    case KEL_O_WRONLY:
        access = OPEN_ACCESS_WRITEONLY;
        break;
    case KEL_O_RDWR:
        access = OPEN_ACCESS_READWRITE;
        break;
    default:
        KelOS2ConvertError(13);
        return nullptr;
    }
    bool create = (mode & KEL_O_CREAT) != 0;
    ULONG action;
    // KEL_O_EXCL is tested before KEL_O_TRUNC, so with both set an existing file makes the open
    // fail and keeps its contents. Without KEL_O_CREAT, KEL_O_EXCL has no effect.
    if (create && (mode & KEL_O_EXCL)) {
        action = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_FAIL_IF_EXISTS;
    } else if (create && (mode & KEL_O_TRUNC)) {
        action = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
    } else if (create) {
        action = OPEN_ACTION_CREATE_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
    } else if (mode & KEL_O_TRUNC) {
        action = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_REPLACE_IF_EXISTS;
    } else {
        action = OPEN_ACTION_FAIL_IF_NEW | OPEN_ACTION_OPEN_IF_EXISTS;
    }

    Kel_DString nativeName;
    const char *native = KelpUtfToExternalDString(fname, -1, &nativeName);
    ULONG attribute = FILE_NORMAL;
    // An existing file's own attributes are passed on, so that replacing it does not reset them to
    // FILE_NORMAL. A failed query is ignored, since DosOpen then reports the problem.
    if (!create) {
        FILESTATUS3 status;
        if (DosQueryPathInfo(native, FIL_STANDARD, &status, sizeof(status)) == NO_ERROR) {
            attribute = status.attrFile;
        }
    }
    HFILE handle;
    ULONG taken;
    APIRET rc = KelOS2KeepRc(DosOpen(native, &handle, &taken, 0, attribute, action,
                                     access | OPEN_FLAGS_NOINHERIT | OPEN_SHARE_DENYNONE,
                                     nullptr));
    Kel_DStringFree(&nativeName);
    if (rc != NO_ERROR) {
        switch (rc) {
        case ERROR_ACCESS_DENIED:
        case 12:
        case ERROR_SHARING_VIOLATION:
        case 82:
        case ERROR_OPEN_FAILED:
            rc = create ? ERROR_FILE_EXISTS : ERROR_FILE_NOT_FOUND;
            break;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            rc = ERROR_FILE_NOT_FOUND;
            break;
        default:
            break;
        }
        KelOS2ConvertError(rc);
        return nullptr;
    }
    // Write-only files start at their end: the first write to an untruncated 100-byte file lands
    // at offset 100. Read-write files stay at the start.
    if (access == OPEN_ACCESS_WRITEONLY) {
        ULONG position;
        DosSetFilePtr(handle, 0, FILE_END, &position);
    }
    return KelOS2MakeFile(handle);
}

KelFile KelpCreateTempFile(const char *contents) {
    char name[4096];
    int fd = _emx_mktemp_open("Kel", name, sizeof(name));
    if (fd < 0) {
        return nullptr;
    }
    HFILE handle = static_cast<HFILE>(fd);
    APIRET rc = NO_ERROR;
    if (contents != nullptr) {
        Kel_DString native;
        const char *text = Kel_UtfToExternalDString(nullptr, contents, -1, &native);
        size_t length = static_cast<size_t>(Kel_DStringLength(&native));
        size_t start = 0;
        // Each newline is written as a carriage return and line feed: "a\nb" goes out as "a",
        // "\r\n" and, after the loop, "b". The first failing write ends the loop.
        for (size_t i = 0; i < length && rc == NO_ERROR; i++) {
            if (text[i] == '\n') {
                rc = WriteAll(handle, text + start, i - start);
                if (rc == NO_ERROR) {
                    rc = WriteAll(handle, "\r\n", 2);
                }
                start = i + 1;
            }
        }
        if (rc == NO_ERROR && start < length) {
            rc = WriteAll(handle, text + start, length - start);
        }
        Kel_DStringFree(&native);
    }
    ULONG position;
    if (rc == NO_ERROR) {
        rc = DosSetFilePtr(handle, 0, FILE_BEGIN, &position);
    }
    // The handle is closed before the deletion because OS/2 refuses to delete an open file. No
    // exit handler exists yet, so nothing else would remove it.
    if (rc != NO_ERROR) {
        KelOS2KeepRc(rc);
        DosClose(handle);
        DosDelete(name);
        KelOS2ConvertError(rc);
        return nullptr;
    }
    KelFile file = reinterpret_cast<KelFile>(Kel_Alloc(sizeof(struct KelFile_)));
    file->type = KEL_FILE_TEMP;
    file->handle = handle;
    file->fname = strdup(name);
    Kel_CreateExitHandler(DeleteTempFileAtExit, file);
    return file;
}

int KelpCreatePipe(KelFile *readPipe, KelFile *writePipe) {
    HFILE readHandle;
    HFILE writeHandle;
    APIRET rc = KelOS2KeepRc(DosCreatePipe(&readHandle, &writeHandle, kPipeSize));
    if (rc != NO_ERROR) {
        KelOS2ConvertError(rc);
        return 0;
    }
    *readPipe = KelOS2MakeFile(readHandle);
    *writePipe = KelOS2MakeFile(writeHandle);
    return 1;
}

// After this call exit no longer deletes the file, so the new owner must end with
// KelOS2ReleaseFile.
void KelOS2TakeTempFile(KelFile file) {
    if (file != nullptr && file->type == KEL_FILE_TEMP) {
        Kel_DeleteExitHandler(DeleteTempFileAtExit, file);
    }
}

// Does not close the handle; a temporary file must be closed beforehand or its deletion fails.
void KelOS2ReleaseFile(KelFile file) {
    if (file->type == KEL_FILE_TEMP) {
        DeleteTempFile(file);
    } else {
        Kel_Free(reinterpret_cast<char *>(file));
    }
}

int KelpCloseFile(KelFile file) {
    if (file->type != KEL_FILE_TEMP && file->type != KEL_FILE_HANDLE) {
        Kel_Panic("Kel_CloseFile: unexpected file type");
    }
    APIRET rc = NO_ERROR;
    // Handle 0 is never closed here, and handles 1 and 2 are spared during exit.
    if (file->handle != 0 && !(KelInExit() && file->handle <= 2)) {
        rc = KelOS2KeepRc(DosClose(file->handle));
    }
    KelOS2ReleaseFile(file);
    // The record is gone even when -1 is returned, so the caller must not retry. The error
    // reported is that of the close, not of the deletion.
    if (rc != NO_ERROR) {
        KelOS2ConvertError(rc);
        return -1;
    }
    return 0;
}
