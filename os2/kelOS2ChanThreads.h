// The reader and writer threads behind the console and pipe channels: the owner hands each
// a round through flags under one lock, and each channel passes in its own read and write rules.
#ifndef KEL_OS2_CHAN_THREADS_H
#define KEL_OS2_CHAN_THREADS_H

#include "kelOS2Int.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

struct KelChanThreads {
    Kel_ThreadId threadId = 0; /* the owner, alerted when a round ends */

    /* Guards every field below; the condition tells both service threads and the owner. */
    std::mutex lock;
    std::condition_variable changed;

    /* Reader: one round per readerStart, stopped through stopFd at close. */
    std::thread reader;
    int stopFd = -1;
    bool readerReady = true;
    bool readerStart = false;
    bool readerStop = false;
    bool readerEnded = false;
    int readerError = 0; /* errno of a failed read, for the next input call */
    int readFlags = 0;

    /* Writer: writes the buffer that a non-blocking output call handed over. */
    std::thread writer;
    bool writerIdle = true;
    bool writerStart = false;
    bool writerStop = false;
    bool writerEnded = false;
    char *writeBuf = nullptr;
    int writeBufLen = 0;
    int toWrite = 0;

    /* The reader's loop. Each round waits for input on fd or for the stop; then
     * read(ready, revents, &count) reads without the lock and settle(rc, count) records the
     * outcome under it, saying whether the reader ends. */
    template <typename Read, typename Settle> void RunReader(int fd, Read read, Settle settle) {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return readerStart || readerStop; });
                if (readerStop) {
                    break;
                }
                readerStart = false;
            }
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            int ready = poll(fds, 2, -1);
            if (ready < 0 && errno == EINTR) {
                std::lock_guard<std::mutex> hold(lock);
                readerStart = true;
                continue;
            }
            if (ready > 0 && fds[1].revents != 0) {
                break;
            }
            ULONG count = 0;
            APIRET rc = read(ready, fds[0].revents, &count);
            bool last;
            {
                std::lock_guard<std::mutex> hold(lock);
                last = settle(rc, count);
                readerReady = true;
            }
            changed.notify_all();
            Kel_ThreadAlert(threadId);
            if (last) {
                break;
            }
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            readerEnded = true;
            readerReady = true;
        }
        changed.notify_all();
    }

    /* The writer's loop: write() writes the handed-over buffer without the lock, settle(rc)
     * records the outcome under it, saying whether the writer ends. */
    template <typename Write, typename Settle> void RunWriter(Write write, Settle settle) {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return writerStart || writerStop; });
                if (!writerStart) {
                    break;
                }
                writerStart = false;
            }
            APIRET rc = write();
            bool last;
            {
                std::lock_guard<std::mutex> hold(lock);
                last = settle(rc);
                toWrite = 0;
                writerIdle = true;
            }
            changed.notify_all();
            Kel_ThreadAlert(threadId);
            if (last) {
                break;
            }
        }
        {
            std::lock_guard<std::mutex> hold(lock);
            writerEnded = true;
            writerIdle = true;
        }
        changed.notify_all();
    }

    /* 1 when input named by takeMask, a failed read or the reader's end is there to take;
     * -1 with EAGAIN when the call may not wait and the reader is busy. Starts a read-ahead
     * when the reader is idle with nothing to take. */
    int WaitForRead(bool blocking, int takeMask) {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            if (blocking) {
                changed.wait(hold, [&] { return readerReady; });
            } else if (!readerReady) {
                errno = EAGAIN;
                return -1;
            }
            if ((readFlags & takeMask) || readerError != 0 || readerEnded) {
                return 1;
            }
            readerReady = false;
            readerStart = true;
            changed.notify_all();
        }
    }

    /* Hands a copy of the output to the idle writer; the caller holds the lock. */
    void HandToWriter(const char *buf, int count) {
        if (count > writeBufLen) {
            Kel_Free(writeBuf);
            writeBufLen = count;
            writeBuf = Kel_Alloc(static_cast<unsigned int>(count));
        }
        memcpy(writeBuf, buf, static_cast<size_t>(count));
        toWrite = count;
        writerIdle = false;
        writerStart = true;
        changed.notify_all();
    }

    /* Stops and joins the reader, waking it from its wait for input; closes stopFd. */
    void StopReader() {
        if (reader.joinable()) {
            {
                std::lock_guard<std::mutex> hold(lock);
                readerStop = true;
            }
            changed.notify_all();
            uint64_t one = 1;
            ssize_t put = write(stopFd, &one, sizeof(one));
            (void)put; /* a counter that cannot overflow: the write always succeeds */
            reader.join();
        }
        if (stopFd >= 0) {
            close(stopFd);
            stopFd = -1;
        }
    }

    /* Output handed to the writer is written first; a writer that ended is not waited for. */
    void StopWriter() {
        if (writer.joinable()) {
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return writerIdle || writerEnded; });
                writerStop = true;
            }
            changed.notify_all();
            writer.join();
        }
    }
};

/* Starts a service thread; false when the system refuses another thread. */
template <typename Body, typename Info> bool KelStartChanThread(std::thread &thread, Body body, Info *infoPtr) {
    try {
        thread = std::thread(body, infoPtr);
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

#endif
