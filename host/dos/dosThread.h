// Host-internal view of OS/2 threads: the ordinal of the calling thread and the hand-over of
// a fresh ordinal from the thread that starts a thread to the thread itself.
#ifndef HOST_DOS_THREAD_H
#define HOST_DOS_THREAD_H

#include "os2.h"

namespace host {

// The calling thread's ordinal, given on its first use for threads not started by the host.
TID CurrentTid();

// A new ordinal for a thread about to be started.
TID NewTid();

// Called first thing in a thread started by the host, with the ordinal chosen for it.
void AdoptTid(TID tid);

} // namespace host

#endif
