/* Records of the channel system shared by its files: channel layers, the state they share,
 * buffers, handlers, fileevent scripts, copies, and the helpers the files call in one another. */
#ifndef KEL_IO_H
#define KEL_IO_H

#include "kelInt.h"

#include <cstddef>

/* Buffers: the default size of new buffers, its limits, and the reserve kept in front of
 * and behind the data of every buffer. */
#define CHANNELBUFFER_DEFAULT_SIZE 4096
#define CHANNELBUFFER_MIN_SIZE 10
#define CHANNELBUFFER_MAX_SIZE (1024 * 1024)
#define BUFFER_PADDING 16

struct Channel;
struct ChannelState;

typedef struct ChannelBuffer {
    int nextAdded;   /* index of the next free byte */
    int nextRemoved; /* index of the next unread byte */
    int bufLength;   /* nominal end of the data: size + BUFFER_PADDING */
    struct ChannelBuffer *nextPtr;
    char buf[];      /* BUFFER_PADDING + size + BUFFER_PADDING bytes */
} ChannelBuffer;

#define CHANNELBUFFER_HEADER_SIZE offsetof(ChannelBuffer, buf)

typedef struct CloseCallback {
    Kel_CloseProc *proc;
    ClientData clientData;
    struct CloseCallback *nextPtr;
} CloseCallback;

typedef struct ChannelHandler {
    struct Channel *chanPtr;
    int mask;
    Kel_ChannelProc *proc;
    ClientData clientData;
    struct ChannelHandler *nextPtr;
} ChannelHandler;

/* One handler loop in progress: the handler it calls next; the loops of the thread form a
 * stack so that deleting a handler or closing its channel can redirect or stop them. */
typedef struct NextChannelHandler {
    ChannelHandler *nextHandlerPtr;
    struct NextChannelHandler *nestedHandlerPtr;
} NextChannelHandler;

typedef struct EventScriptRecord {
    struct Channel *chanPtr;
    Kel_Obj *scriptPtr;
    Kel_Interp *interp;
    int mask;
    struct EventScriptRecord *nextPtr;
} EventScriptRecord;

typedef struct CopyState {
    struct Channel *readPtr;
    struct Channel *writePtr;
    int readFlags;
    int writeFlags;
    int toRead; /* -1: until end of file */
    int total;
    Kel_Interp *interp;
    Kel_Obj *cmdPtr; /* completion script; NULL for a copy in the foreground */
    int bufSize;
    char buffer[1];
} CopyState;

typedef struct Channel {
    struct ChannelState *state;
    ClientData instanceData;
    Kel_ChannelType *typePtr; /* NULL once the layer is closed */
    struct Channel *downChanPtr;
    struct Channel *upChanPtr;
    ChannelBuffer *inQueueHead; /* input of this layer, read back by Kel_ReadRaw */
    ChannelBuffer *inQueueTail;
} Channel;

typedef struct ChannelState {
    char *channelName;
    int flags;
    Kel_Encoding encoding; /* NULL: binary */
    Kel_EncodingState inputEncodingState;
    int inputEncodingFlags;
    Kel_EncodingState outputEncodingState;
    int outputEncodingFlags;
    Kel_EolTranslation inputTranslation;
    Kel_EolTranslation outputTranslation;
    int inEofChar;
    int outEofChar;
    int unreportedError;
    int refCount;
    CloseCallback *closeCbPtr;
    char *outputStage;
    ChannelBuffer *curOutPtr;
    ChannelBuffer *outQueueHead;
    ChannelBuffer *outQueueTail;
    ChannelBuffer *saveInBufPtr;
    ChannelBuffer *inQueueHead;
    ChannelBuffer *inQueueTail;
    ChannelHandler *chanHandlerPtr;
    int interestMask;
    EventScriptRecord *scriptRecordPtr;
    int bufSize;
    Kel_TimerToken timer;
    CopyState *csPtr;
    struct Channel *topChanPtr;
    struct Channel *bottomChanPtr;
    struct ChannelState *nextCSPtr;
} ChannelState;

/* Flag bits of the state besides KEL_READABLE and KEL_WRITABLE. */
#define CHANNEL_NONBLOCKING (1 << 3)
#define CHANNEL_LINEBUFFERED (1 << 4)
#define CHANNEL_UNBUFFERED (1 << 5)
#define BUFFER_READY (1 << 6)
#define BG_FLUSH_SCHEDULED (1 << 7)
#define CHANNEL_CLOSED (1 << 8)
#define CHANNEL_EOF (1 << 9)
#define CHANNEL_STICKY_EOF (1 << 10)
#define CHANNEL_BLOCKED (1 << 11)
#define INPUT_SAW_CR (1 << 12)
#define CHANNEL_DEAD (1 << 13)
#define CHANNEL_NEED_MORE_DATA (1 << 14)
#define INPUT_NEED_NL (1 << 15)
#define CHANNEL_TIMER_FEV (1 << 17)

/* Asked of the entry check by the raw operations: closed and copying channels still work. */
#define CHANNEL_RAW_MODE (1 << 16)

/* Per-thread records: the handler loops in progress, the list of states, the standard
 * channels. */
typedef struct IoThreadData {
    NextChannelHandler *nestedHandlerPtr;
    ChannelState *firstCSPtr;
    Kel_Channel stdinChannel;
    int stdinInitialized;
    Kel_Channel stdoutChannel;
    int stdoutInitialized;
    Kel_Channel stderrChannel;
    int stderrInitialized;
} IoThreadData;

inline int BytesLeft(const ChannelBuffer *bufPtr) { return bufPtr->nextAdded - bufPtr->nextRemoved; }
inline int SpaceLeft(const ChannelBuffer *bufPtr) { return bufPtr->bufLength - bufPtr->nextAdded; }
inline bool IsBufferFull(const ChannelBuffer *bufPtr) {
    return bufPtr != nullptr && bufPtr->nextAdded >= bufPtr->bufLength;
}
inline bool IsBufferEmpty(const ChannelBuffer *bufPtr) { return bufPtr->nextRemoved == bufPtr->nextAdded; }

namespace kelio {

IoThreadData *ThreadData();

/* Buffers. */
ChannelBuffer *AllocChannelBuffer(int length);
void RecycleBuffer(ChannelState *statePtr, ChannelBuffer *bufPtr, int mustDiscard);
void DiscardInputQueued(ChannelState *statePtr, int discardSavedBuffers);
void DiscardOutputQueued(ChannelState *statePtr);

/* Entry checks: 0, or -1 with errno set. */
int CheckChannelAccess(ChannelState *statePtr, int flags);
int CheckChannelValid(Kel_Interp *interp, Channel *chanPtr);

/* The standard-slot check before a channel loses its last references. */
void ReleaseStdChannelRef(Kel_Channel chan);

/* Output and input on a layer (the state's top layer unless said otherwise). */
int FlushChannel(Kel_Interp *interp, Channel *chanPtr, int calledFromAsyncFlush);
int WriteBytesTranslated(Channel *chanPtr, const char *src, int srcLen);
int ReadBytesTranslated(Channel *chanPtr, char *bufPtr, int toRead);
int FillInputBuffer(Channel *chanPtr);
/* Closes the layer's driver: close2Proc(instanceData, interp, 0) or closeProc. */
int CloseDriver(Channel *chanPtr, Kel_Interp *interp);

/* Blocking modes: every layer from the top down (errno value or 0), and the whole channel
 * with its flags (completion code). */
int StackSetBlockMode(Channel *chanPtr, int mode);
int SetBlockMode(Kel_Interp *interp, Channel *chanPtr, int mode);

/* Events: the driver's watch mask, the fileevent scripts of an interpreter, all handlers. */
void UpdateInterest(Channel *chanPtr);
void CleanupChannelScripts(Kel_Interp *interp, Channel *chanPtr);
void FreeChannelHandlers(ChannelState *statePtr);

/* Ends a copy in progress (nothing for NULL). */
void StopCopy(CopyState *csPtr);

/* The message of the current errno, also as errorCode when there is an interpreter. */
const char *PosixError(Kel_Interp *interp);

/* Kel_GetChannel for a name held in a value: the answer is kept in the value and used again
 * while no channel table has changed since. */
Kel_Channel GetChannelFromObj(Kel_Interp *interp, Kel_Obj *nameObjPtr, int *modePtr);

/* Kel_GetsObj when the next line is plain text wholly in the buffers: the line becomes the
 * string of the (unshared) value, and the character count comes back. -2, with nothing done, when that is not the case (also when the channel cannot be
 * read now: the general read reports it). */
int GetsPlainLineInto(Kel_Channel chan, Kel_Obj *objPtr);

} // namespace kelio

#endif /* KEL_IO_H */
