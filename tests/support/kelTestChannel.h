/* An in-memory channel driver for tests: reads answer from a script of data, would-block,
 * errors and end of file; writes collect the bytes or answer as scripted; every call to the
 * driver is recorded. Readiness reaches the event loop through an event source. The script
 * commands testchan, testxform and testescape drive it from Kel scripts. Tests only. */
#ifndef KEL_TEST_CHANNEL_H
#define KEL_TEST_CHANNEL_H

#include "kelInt.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kel_test {

/* One scripted answer of the driver. */
struct MemStep {
    // One step can serve either queue. A read takes Accept and Zero the way it takes Eof, as 0
    // bytes; a write takes Data and Eof as leave to accept everything offered.
    enum Kind { Data, Again, Error, Eof, Accept, Zero };
    Kind kind;
    std::string data; /* Data: the bytes; */
    int value;        /* Error: the errno value; Accept: the most bytes taken */
};

class MemChannel;
// CloseProc adds "close NAME" here. The list is shared by all memory channels, so it shows the
// order in which several of them were closed; entries stay until a test clears them.
inline std::vector<std::string> &DriverLog() {
    static std::vector<std::string> log;
    return log;
}

// The channel layer calls the static procedures with the MemChannel as client data, and they
// answer from the two queues. Nothing outside the process makes the channel ready, so SetupProc
// and CheckProc compare watchMask with the head of each queue, and EventProc passes the match to
// Kel_NotifyChannel.
class MemChannel {
  public:
    /* Reads: the script, then end of file (or would-block with againWhenEmpty). */
    std::deque<MemStep> input;
    // Decides what an empty input queue means. When false, a read returns 0 and the channel counts
    // as readable; when true, a read fails with EAGAIN and the channel is not readable until
    // something is fed.
    bool againWhenEmpty = false;
    /* Writes: the script, then everything taken (at most writeLimit bytes a call when set). */
    std::deque<MemStep> output;
    // Negative means no limit. It counts only while the output queue is empty, as a scripted step
    // decides the size of its own write.
    int writeLimit = -1;
    std::string written;
    std::vector<std::string> writes; /* the bytes each write took */

    std::vector<int> reads;       /* sizes asked by each read */
    std::vector<int> watches;     /* every mask given to the watch procedure */
    // The mask last given to WatchProc; SetupProc, CheckProc and EventProc act on this one, while
    // watches keeps the history.
    int watchMask = 0;
    std::vector<int> blockModes;  /* every mode set */
    // Returned as it stands by BlockModeProc, after the mode has been recorded; 0 means success.
    int blockModeError = 0;
    int closes = 0;
    std::vector<int> close2Flags;
    // Returned by CloseProc, which has by then marked the channel closed and removed its event
    // source, so a non-zero value reports an error without keeping the channel open.
    int closeError = 0;
    bool readClosed = false;
    bool closed = false;
    // One position for both directions: reads and writes advance it by the bytes moved, and a seek
    // replaces it.
    long position = 0;
    // The base for seeks from the end. The driver does not change it, not even on writes, so a
    // test sets it to the size it wants to imitate.
    long endPosition = 0;
    std::vector<std::pair<long, int>> seeks;
    std::string peer = "memory";

    // A copy owned by this channel, so adjusting it leaves other channels alone. Its address goes
    // to Kel_CreateChannel, so it must stay in place as long as the channel does.
    Kel_ChannelType type;
    Kel_Channel chan = nullptr;
    std::string name;
    // True from the queuing of an event until EventProc takes it, which keeps at most one event
    // per channel in the queue.
    bool pending = false;

    MemChannel() { type = DefaultType(); }

    /* A new channel of the given mode (KEL_READABLE | KEL_WRITABLE bits); change `type`
     * through `adjust` before the channel is made. */
    template <typename Adjust>
    static MemChannel *Create(const std::string &name, int mode, Adjust adjust) {
        // The registry holds pointers, so a MemChannel keeps its address when the vector grows.
        // The channel, its event source and queued events all refer to that address.
        Registry().push_back(std::unique_ptr<MemChannel>(new MemChannel()));
        MemChannel *mc = Registry().back().get();
        mc->name = name;
        // Has to come before Kel_CreateChannel, so that the channel is made with the changed
        // procedures.
        adjust(mc->type);
        mc->chan = Kel_CreateChannel(&mc->type, name.c_str(), mc, mode);
        // CloseProc deletes the source with the same two procedures and the same pointer; the
        // three must match.
        Kel_CreateEventSource(SetupProc, CheckProc, mc);
        return mc;
    }
    static MemChannel *Create(const std::string &name, int mode) {
        return Create(name, mode, [](Kel_ChannelType &) {});
    }
    static MemChannel *Find(const std::string &name) {
        // Closed channels stay in the registry but are passed over, so a name can be used again
        // after a close. With two open channels of one name, the older is found.
        for (auto &mc : Registry()) {
            if (mc->name == name && !mc->closed) {
                return mc.get();
            }
        }
        return nullptr;
    }
    // Gives mem0, mem1 and so on, counted over the whole process and not per interpreter.
    static std::string NextName() {
        static int counter = 0;
        return "mem" + std::to_string(counter++);
    }

    // Data of two calls is never joined in one read: after "ab" and "cd", a read of 10 bytes
    // returns 2, and the next returns 2 more. Feeding an empty string makes one read return 0.
    void Feed(const std::string &data) { input.push_back({MemStep::Data, data, 0}); }
    void Again() { input.push_back({MemStep::Again, "", 0}); }
    void Fail(int err) { input.push_back({MemStep::Error, "", err}); }
    void Eof() { input.push_back({MemStep::Eof, "", 0}); }
    void OutAgain() { output.push_back({MemStep::Again, "", 0}); }
    void OutFail(int err) { output.push_back({MemStep::Error, "", err}); }
    void OutAccept(int n) { output.push_back({MemStep::Accept, "", n}); }
    void OutZero() { output.push_back({MemStep::Zero, "", 0}); }

    /* The kinds of readiness the channel has now. */
    int Ready() const {
        int mask = 0;
        // Errors and end of file count as readable too, since a handler has to be called to
        // discover them. Only a would-block answer at the head, or an empty queue with
        // againWhenEmpty, means not readable.
        if (input.empty() ? !againWhenEmpty : input.front().kind != MemStep::Again) {
            mask |= KEL_READABLE;
        }
        // An empty output queue accepts data, so the channel is writable unless a would-block
        // answer is next. Scripted errors count as writable, for the same reason as in reading.
        if (output.empty() || output.front().kind != MemStep::Again) {
            mask |= KEL_WRITABLE;
        }
        return mask;
    }

    static Kel_ChannelType DefaultType() {
        Kel_ChannelType t;
        // Leaves the members not set below as null or zero.
        memset(&t, 0, sizeof(t));
        t.typeName = "memory";
        t.version = KEL_CHANNEL_VERSION_2;
        t.closeProc = CloseProc;
        t.inputProc = InputProc;
        t.outputProc = OutputProc;
        t.seekProc = SeekProc;
        t.setOptionProc = SetOptionProc;
        t.getOptionProc = GetOptionProc;
        t.watchProc = WatchProc;
        t.getHandleProc = GetHandleProc;
        t.close2Proc = Close2Proc;
        t.blockModeProc = BlockModeProc;
        return t;
    }

    static int CloseProc(ClientData data, Kel_Interp *) {
        auto *mc = static_cast<MemChannel *>(data);
        mc->closes++;
        mc->closed = true;
        DriverLog().push_back("close " + mc->name);
        // Stops further polling of this channel. The object itself stays in the registry, so an
        // event already queued can still read its closed flag.
        Kel_DeleteEventSource(SetupProc, CheckProc, mc);
        return mc->closeError;
    }
    static int Close2Proc(ClientData data, Kel_Interp *interp, int flags) {
        auto *mc = static_cast<MemChannel *>(data);
        mc->close2Flags.push_back(flags);
        // A read-side close leaves the channel open and its event source in place. Any other flag
        // value goes through the full close.
        if (flags == KEL_CLOSE_READ) {
            mc->readClosed = true;
            return 0;
        }
        return CloseProc(data, interp);
    }
    static int InputProc(ClientData data, char *buf, int toRead, int *errorCodePtr) {
        auto *mc = static_cast<MemChannel *>(data);
        // Recorded before the answer is chosen, so reads that fail or return 0 are listed too.
        mc->reads.push_back(toRead);
        if (mc->input.empty()) {
            if (mc->againWhenEmpty) {
                *errorCodePtr = EAGAIN;
                return -1;
            }
            return 0;
        }
        // A reference, because a partly read Data step is shortened in place in the queue.
        MemStep &step = mc->input.front();
        switch (step.kind) {
        case MemStep::Data: {
            // Gives the smaller of what is there and what is asked. With 10 bytes fed and reads of
            // 4, the answers are 4, 4 and 2; the step leaves the queue with the last one.
            int n = (int)step.data.size() < toRead ? (int)step.data.size() : toRead;
            memcpy(buf, step.data.data(), (size_t)n);
            step.data.erase(0, (size_t)n);
            if (step.data.empty()) {
                mc->input.pop_front();
            }
            mc->position += n;
            return n;
        }
        case MemStep::Again:
            mc->input.pop_front();
            *errorCodePtr = EAGAIN;
            return -1;
        case MemStep::Error: {
            // Copied first, because step refers into the queue and is gone after pop_front.
            int err = step.value;
            mc->input.pop_front();
            *errorCodePtr = err;
            return -1;
        }
        // End of file is used up by one read; later reads go on with whatever follows it in the
        // script.
        default:
            mc->input.pop_front();
            return 0;
        }
    }
    static int OutputProc(ClientData data, const char *buf, int toWrite, int *errorCodePtr) {
        auto *mc = static_cast<MemChannel *>(data);
        int n = toWrite;
        if (!mc->output.empty()) {
            // A copy, unlike in InputProc: a write uses up its step whole, so the step is removed
            // before it is examined.
            MemStep step = mc->output.front();
            mc->output.pop_front();
            switch (step.kind) {
            case MemStep::Again:
                *errorCodePtr = EAGAIN;
                return -1;
            case MemStep::Error:
                *errorCodePtr = step.value;
                return -1;
            case MemStep::Zero:
                // Takes nothing and reports no error; neither written nor writes changes.
                return 0;
            case MemStep::Accept:
                // An Accept of 3 makes a write of 10 bytes return 3; an Accept of 20 leaves it at
                // 10.
                n = step.value < n ? step.value : n;
                break;
            default:
                break;
            }
        } else if (mc->writeLimit >= 0 && n > mc->writeLimit) {
            // With a limit of 4, a write of 10 bytes takes 4 and returns 4, and the caller has to
            // offer the other 6 again.
            n = mc->writeLimit;
        }
        mc->written.append(buf, (size_t)n);
        mc->writes.push_back(std::string(buf, (size_t)n));
        mc->position += n;
        return n;
    }
    static int SeekProc(ClientData data, long offset, int mode, int *errorCodePtr) {
        auto *mc = static_cast<MemChannel *>(data);
        // Recorded even if the seek is then refused.
        mc->seeks.push_back({offset, mode});
        long pos = mode == SEEK_SET ? offset : mode == SEEK_CUR ? mc->position + offset
                                                                : mc->endPosition + offset;
        // Refused before position is touched. At position 10, an offset of -4 from SEEK_CUR gives
        // 6, while -11 gives -1 and fails with EINVAL.
        if (pos < 0) {
            *errorCodePtr = EINVAL;
            return -1;
        }
        mc->position = pos;
        return (int)pos;
    }
    static int SetOptionProc(ClientData data, Kel_Interp *interp, const char *optionName,
                             const char *value) {
        auto *mc = static_cast<MemChannel *>(data);
        if (strcmp(optionName, "-peer") == 0) {
            mc->peer = value;
            return KEL_OK;
        }
        return Kel_BadChannelOption(interp, optionName, "peer");
    }
    static int GetOptionProc(ClientData data, Kel_Interp *interp, const char *optionName,
                             Kel_DString *dsPtr) {
        auto *mc = static_cast<MemChannel *>(data);
        // No option name asks for all options, so the name is appended along with the value; a
        // named option gets the value alone.
        if (optionName == nullptr || optionName[0] == '\0') {
            Kel_DStringAppendElement(dsPtr, "-peer");
            Kel_DStringAppendElement(dsPtr, mc->peer.c_str());
            return KEL_OK;
        }
        if (strcmp(optionName, "-peer") == 0) {
            Kel_DStringAppendElement(dsPtr, mc->peer.c_str());
            return KEL_OK;
        }
        return Kel_BadChannelOption(interp, optionName, "peer");
    }
    static void WatchProc(ClientData data, int mask) {
        auto *mc = static_cast<MemChannel *>(data);
        mc->watchMask = mask;
        mc->watches.push_back(mask);
    }
    static int GetHandleProc(ClientData data, int direction, ClientData *handlePtr) {
        auto *mc = static_cast<MemChannel *>(data);
        // Refuses a direction the channel was not opened for; otherwise the MemChannel pointer
        // stands in as the handle.
        if (!(Kel_GetChannelMode(mc->chan) & direction)) {
            return KEL_ERROR;
        }
        *handlePtr = data;
        return KEL_OK;
    }
    static int BlockModeProc(ClientData data, int mode) {
        auto *mc = static_cast<MemChannel *>(data);
        mc->blockModes.push_back(mode);
        return mc->blockModeError;
    }

  private:
    // The header must stay the first member: the queue is given a pointer to it, and EventProc
    // casts that pointer back to the whole MemEvent.
    struct MemEvent {
        Kel_Event header;
        MemChannel *mc;
    };

    // Entries are not removed, even on close, so pointers to a MemChannel stay valid until the
    // program ends.
    static std::vector<std::unique_ptr<MemChannel>> &Registry() {
        static std::vector<std::unique_ptr<MemChannel>> registry;
        return registry;
    }

    /* A wanted kind that is not there yet comes with the next round: a leading would-block
     * answer is what passes meanwhile. */
    bool Waiting() const {
        return ((watchMask & KEL_READABLE) && !input.empty() && input.front().kind == MemStep::Again) ||
               ((watchMask & KEL_WRITABLE) && !output.empty() && output.front().kind == MemStep::Again);
    }

    static void SetupProc(ClientData data, int flags) {
        auto *mc = static_cast<MemChannel *>(data);
        if (!(flags & KEL_FILE_EVENTS) || mc->closed) {
            return;
        }
        // A block time of zero keeps the event loop from sleeping. No system event would wake it,
        // and in the waiting case CheckProc must still run to remove the would-block step.
        if ((mc->watchMask & mc->Ready()) || mc->Waiting()) {
            Kel_Time block = {0, 0};
            Kel_SetMaxBlockTime(&block);
        }
    }
    static void CheckProc(ClientData data, int flags) {
        auto *mc = static_cast<MemChannel *>(data);
        // With an event still queued nothing is done, so would-block steps also stay in place
        // until it has been handled.
        if (!(flags & KEL_FILE_EVENTS) || mc->closed || mc->pending) {
            return;
        }
        // Readiness comes first, and a would-block step is dropped only in a round where no
        // watched kind is ready. With would-block then data as input and reading watched, one
        // round removes the would-block and the next queues the event.
        if (mc->watchMask & mc->Ready()) {
            mc->pending = true;
            auto *evPtr = reinterpret_cast<MemEvent *>(Kel_Alloc(sizeof(MemEvent)));
            evPtr->header.proc = EventProc;
            evPtr->mc = mc;
            Kel_QueueEvent(&evPtr->header, KEL_QUEUE_TAIL);
            return;
        }
        if ((mc->watchMask & KEL_READABLE) && !mc->input.empty() &&
            mc->input.front().kind == MemStep::Again) {
            mc->input.pop_front();
        }
        if ((mc->watchMask & KEL_WRITABLE) && !mc->output.empty() &&
            mc->output.front().kind == MemStep::Again) {
            mc->output.pop_front();
        }
    }
    static int EventProc(Kel_Event *evPtr, int flags) {
        // The event is left unhandled and pending stays true, so CheckProc does not queue a second
        // one.
        if (!(flags & KEL_FILE_EVENTS)) {
            return 0;
        }
        MemChannel *mc = reinterpret_cast<MemEvent *>(evPtr)->mc;
        // Cleared before the handlers are called, so that a handler that enters the event loop
        // again can get new events for this channel.
        mc->pending = false;
        if (!mc->closed) {
            // Worked out afresh, as the watch mask or the script may have changed since the event
            // was queued; if nothing is left, no handler is called.
            int mask = mc->watchMask & mc->Ready();
            if (mask != 0) {
                Kel_NotifyChannel(mc->chan, mask);
            }
        }
        return 1;
    }
};

/* ---------------------------------------------------------------- script commands */

/* Bytes as printable text: \r, \n, \t and \xHH for other control and non-ASCII bytes. */
inline std::string Escaped(const std::string &bytes) {
    std::string out;
    // Unsigned, because where char is signed a byte such as 0xe9 would be negative, and %02x would
    // print it with extra leading digits.
    for (unsigned char c : bytes) {
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            // The backslash is escaped as well, as \x5c, so a real newline (\n) can be told from a
            // backslash followed by the letter n (\x5cn).
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7f || c == '\\') {
            char buf[8];
            snprintf(buf, sizeof(buf), "\\x%02x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out;
}


/* testchan option chan ?arg ...?: makes and scripts memory channels (see the header). */
inline int TestChanCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc < 2) {
        Kel_WrongNumArgs(interp, 1, objv, "option ?arg ...?");
        return KEL_ERROR;
    }
    std::string option = Kel_GetString(objv[1]);
    if (option == "create") {
        int mode = KEL_READABLE | KEL_WRITABLE;
        bool again = false;
        bool noBlockMode = false;
        bool close2 = false;
        // Taken even if -name follows, so a named channel also uses up a number.
        std::string name = MemChannel::NextName();
        for (int i = 2; i < objc; i++) {
            std::string arg = Kel_GetString(objv[i]);
            if (arg == "r") {
                mode = KEL_READABLE;
            } else if (arg == "w") {
                mode = KEL_WRITABLE;
            } else if (arg == "rw") {
                mode = KEL_READABLE | KEL_WRITABLE;
            } else if (arg == "none") {
                mode = 0;
            } else if (arg == "-again") {
                again = true;
            } else if (arg == "-noblockmode") {
                noBlockMode = true;
            } else if (arg == "-close2") {
                close2 = true;
            } else if (arg == "-name" && i + 1 < objc) {
                name = Kel_GetString(objv[++i]);
            } else {
                Kel_AppendResult(interp, "bad testchan create argument \"", arg.c_str(), "\"",
                                 (char *)NULL);
                return KEL_ERROR;
            }
        }
        // The lambda can capture locals by reference because Create calls it before returning.
        MemChannel *mc = MemChannel::Create(name, mode, [&](Kel_ChannelType &t) {
            if (noBlockMode) {
                t.blockModeProc = nullptr;
            }
            if (close2) {
                t.closeProc = KEL_CLOSE2PROC;
            }
        });
        mc->againWhenEmpty = again;
        Kel_RegisterChannel(interp, mc->chan);
        Kel_SetObjResult(interp, Kel_NewStringObj(name.c_str(), -1));
        return KEL_OK;
    }
    if (objc < 3) {
        Kel_WrongNumArgs(interp, 2, objv, "chan ?arg ...?");
        return KEL_ERROR;
    }
    std::string chanName = Kel_GetString(objv[2]);
    // Tried by driver name first, which finds open memory channels even if this interpreter does
    // not know them. Other names go through the interpreter, and the name of the channel found
    // there is looked up again.
    MemChannel *mc = MemChannel::Find(chanName);
    if (mc == nullptr) {
        Kel_Channel chan = Kel_GetChannel(interp, chanName.c_str(), NULL);
        if (chan == nullptr) {
            return KEL_ERROR;
        }
        mc = MemChannel::Find(Kel_GetChannelName(chan));
        if (mc == nullptr) {
            Kel_AppendResult(interp, "not a memory channel", (char *)NULL);
            return KEL_ERROR;
        }
    }
    // Goes by length, so zero bytes in the data are kept.
    auto bytesOf = [](Kel_Obj *objPtr) {
        int length;
        unsigned char *bytes = Kel_GetByteArrayFromObj(objPtr, &length);
        return std::string(reinterpret_cast<char *>(bytes), (size_t)length);
    };
    // A missing argument gives KEL_ERROR just as a bad integer does. The options below test this
    // in their conditions, so either case falls through to the usage error at the end.
    auto intOf = [&](int i, int *valuePtr) {
        return i < objc ? Kel_GetIntFromObj(interp, objv[i], valuePtr) : KEL_ERROR;
    };
    int value = 0;
    if (option == "feed" && objc == 4) {
        mc->Feed(bytesOf(objv[3]));
    } else if (option == "again") {
        mc->Again();
    } else if (option == "eof") {
        mc->Eof();
    } else if (option == "error" && intOf(3, &value) == KEL_OK) {
        mc->Fail(value);
    } else if (option == "againwhenempty" && intOf(3, &value) == KEL_OK) {
        mc->againWhenEmpty = value != 0;
    } else if (option == "escaped") {
        std::string out = Escaped(mc->written);
        Kel_SetObjResult(interp, Kel_NewStringObj(out.data(), (int)out.size()));
    } else if (option == "written") {
        Kel_SetObjResult(interp,
                         Kel_NewByteArrayObj(reinterpret_cast<const unsigned char *>(mc->written.data()),
                                             (int)mc->written.size()));
    } else if (option == "clear") {
        mc->written.clear();
    } else if (option == "outagain") {
        int count = 1;
        if (objc > 3 && intOf(3, &count) != KEL_OK) {
            return KEL_ERROR;
        }
        // A count of zero or less adds nothing.
        while (count-- > 0) {
            mc->OutAgain();
        }
    } else if (option == "outerror" && intOf(3, &value) == KEL_OK) {
        mc->OutFail(value);
    } else if (option == "limit" && intOf(3, &value) == KEL_OK) {
        mc->writeLimit = value;
    } else if (option == "watch") {
        Kel_SetObjResult(interp, Kel_NewIntObj(mc->watchMask));
    } else if (option == "closes") {
        Kel_SetObjResult(interp, Kel_NewIntObj(mc->closes));
    } else if (option == "reads") {
        Kel_Obj *listPtr = Kel_NewListObj(0, nullptr);
        for (int n : mc->reads) {
            Kel_ListObjAppendElement(NULL, listPtr, Kel_NewIntObj(n));
        }
        Kel_SetObjResult(interp, listPtr);
    } else if (option == "blockmodes") {
        Kel_Obj *listPtr = Kel_NewListObj(0, nullptr);
        for (int n : mc->blockModes) {
            Kel_ListObjAppendElement(NULL, listPtr, Kel_NewIntObj(n));
        }
        Kel_SetObjResult(interp, listPtr);
    } else if (option == "blockerror" && intOf(3, &value) == KEL_OK) {
        mc->blockModeError = value;
    } else if (option == "std" && objc == 4) {
        // The names and typeValues run in parallel: the index found in one selects from the other.
        static const char *types[] = {"stdin", "stdout", "stderr", NULL};
        static const int typeValues[] = {KEL_STDIN, KEL_STDOUT, KEL_STDERR};
        int index;
        if (Kel_GetIndexFromObj(interp, objv[3], types, "type", 0, &index) != KEL_OK) {
            return KEL_ERROR;
        }
        Kel_SetStdChannel(mc->chan, typeValues[index]);
        Kel_RegisterChannel(NULL, mc->chan);
    } else if (option == "transform" && objc == 4) {
        return KelChannelTransform(interp, mc->chan, objv[3]);
    } else if (option == "unstack") {
        return Kel_UnstackChannel(interp, mc->chan);
    } else if (option == "ungets" && objc >= 4) {
        int atEnd = 0;
        if (objc > 4 && intOf(4, &atEnd) != KEL_OK) {
            return KEL_ERROR;
        }
        std::string text = bytesOf(objv[3]);
        Kel_SetObjResult(interp, Kel_NewIntObj(Kel_Ungets(mc->chan, text.data(), (int)text.size(), atEnd)));
    } else if (option == "buffered") {
        Kel_SetObjResult(interp, Kel_NewIntObj(Kel_InputBuffered(mc->chan)));
    } else {
        Kel_AppendResult(interp, "bad testchan usage \"", option.c_str(), "\"", (char *)NULL);
        return KEL_ERROR;
    }
    return KEL_OK;
}

/* testxform mode op data: a transform script for testchan transform. Each operation is
 * appended to the global list xformLog. Modes: identity; upper (read and write give the
 * data in capitals); double (read gives each byte twice); one (query/maxRead answers 1);
 * hold (read keeps everything until flush/read); fail-OP (the operation OP fails). */
inline int TestXformCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 4) {
        Kel_WrongNumArgs(interp, 1, objv, "mode op data");
        return KEL_ERROR;
    }
    std::string mode = Kel_GetString(objv[1]);
    std::string op = Kel_GetString(objv[2]);
    int length;
    unsigned char *bytes = Kel_GetByteArrayFromObj(objv[3], &length);
    std::string data(reinterpret_cast<char *>(bytes), (size_t)length);
    // Logged before the operation is carried out, so a refused one appears in xformLog too.
    Kel_SetVar(interp, "xformLog", op.c_str(),
               KEL_GLOBAL_ONLY | KEL_APPEND_VALUE | KEL_LIST_ELEMENT);
    // In mode fail-write, for example, the operation write fails and the others go through as in
    // identity.
    if (mode == "fail-" + op) {
        Kel_AppendResult(interp, "transform refused ", op.c_str(), (char *)NULL);
        return KEL_ERROR;
    }
    // Kept between calls and shared by all transforms in the process. Only flush/read in hold mode
    // empties it, so data held without that flush is still there for the next test.
    static std::string held;
    if (op == "query/maxRead") {
        Kel_SetObjResult(interp, Kel_NewIntObj(mode == "one" ? 1 : -1));
        return KEL_OK;
    }
    std::string out;
    // Operations that match no branch here leave the result empty.
    if (op == "read" || op == "write") {
        out = data;
        if (mode == "upper") {
            for (char &c : out) {
                if (c >= 'a' && c <= 'z') {
                    c = (char)(c - 'a' + 'A');
                }
            }
        } else if (mode == "double" && op == "read") {
            out.clear();
            for (char c : data) {
                out += c;
                out += c;
            }
        } else if (mode == "hold" && op == "read") {
            held += data;
            out.clear();
        }
    } else if (op == "flush/read" && mode == "hold") {
        out = held;
        held.clear();
    } else if (op == "flush/read" || op == "flush/write") {
        // Mode tail answers a flush with a visible marker, such as <flush/write>, which shows
        // where in the data the flush came; other modes add nothing.
        out = mode == "tail" ? "<" + op + ">" : "";
    }
    Kel_SetObjResult(interp, Kel_NewByteArrayObj(reinterpret_cast<const unsigned char *>(out.data()),
                                                 (int)out.size()));
    return KEL_OK;
}

/* testescape value: the value's UTF-8 bytes (or its bytes, with -bytes) made printable. */
inline int TestEscapeCmd(ClientData, Kel_Interp *interp, int objc, Kel_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        Kel_WrongNumArgs(interp, 1, objv, "?-bytes? value");
        return KEL_ERROR;
    }
    int length;
    std::string text;
    if (objc == 3) {
        unsigned char *bytes = Kel_GetByteArrayFromObj(objv[2], &length);
        text.assign(reinterpret_cast<char *>(bytes), (size_t)length);
    } else {
        // Text is shown by its UTF-8 bytes: the letter é comes out as \xc3\xa9, where its single
        // byte value would be \xe9.
        const char *utf = Kel_GetStringFromObj(objv[1], &length);
        text.assign(utf, (size_t)length);
    }
    std::string out = Escaped(text);
    Kel_SetObjResult(interp, Kel_NewStringObj(out.data(), (int)out.size()));
    return KEL_OK;
}

// Needed once for each interpreter that uses the commands. The channels, the name counter and the
// held transform data are still shared between interpreters.
inline void RegisterChannelCommands(Kel_Interp *interp) {
    Kel_CreateObjCommand(interp, "testescape", TestEscapeCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "testchan", TestChanCmd, NULL, NULL);
    Kel_CreateObjCommand(interp, "testxform", TestXformCmd, NULL, NULL);
}

} // namespace kel_test

#endif /* KEL_TEST_CHANNEL_H */
