// Channel records: defaults of a new channel, registration and lookup, standard channels,
// close callbacks, stacking and unstacking, driver-record accessors and the entry checks.
#include "channelFixture.h"

#include "kelTestPanic.h"

#include <cerrno>

// A channel open both ways lists -eofchar and -translation as pairs, input value first: "auto" for
// reading and "crlf" for writing. The count of 1 is the registration in the fixture's interpreter.
TEST_F(Channels, ANewChannelHasTheDefaultOptions) {
    MemChannel *mc = Make();
    EXPECT_EQ(Option(mc->chan, NULL),
              "-blocking 1 -buffering full -buffersize 4096 -encoding identity -eofchar {{} {}} "
              "-translation {auto crlf} -peer memory");
    EXPECT_EQ(Kel_GetChannelMode(mc->chan), RW);
    EXPECT_EQ(std::string(Kel_GetChannelName(mc->chan)), mc->name);
    EXPECT_EQ(Kel_GetChannelBufferSize(mc->chan), 4096);
    EXPECT_EQ(Kel_GetChannelInstanceData(mc->chan), mc);
    EXPECT_EQ(Kel_GetChannelType(mc->chan), &mc->type);
    EXPECT_EQ(State(mc->chan)->refCount, 1);

    /* One direction shows single values. */
    MemChannel *in = Make(KEL_READABLE);
    EXPECT_EQ(Option(in->chan, "-eofchar"), "{}");
    EXPECT_EQ(Option(in->chan, "-translation"), "auto");
    MemChannel *out = Make(KEL_WRITABLE);
    EXPECT_EQ(Option(out->chan, "-translation"), "crlf");
    // A channel open in neither direction still answers with single values, the same ones as a
    // channel open for reading.
    MemChannel *none = Make(0);
    EXPECT_EQ(Option(none->chan, "-translation"), "auto");
    EXPECT_EQ(Option(none->chan, "-eofchar"), "{}");
}

// The count starts at 1 for the fixture's interpreter. Registering there again changes nothing,
// NULL makes it 2 and a second interpreter 3. Deleting that interpreter and unregistering from the
// first leave 1, and dropping the NULL reference closes the driver.
TEST_F(Channels, RegisteringTwiceInOneInterpreterAddsNoReference) {
    MemChannel *mc = Make();
    Kel_RegisterChannel(interp, mc->chan);
    EXPECT_EQ(State(mc->chan)->refCount, 1);
    Kel_RegisterChannel(NULL, mc->chan);
    EXPECT_EQ(State(mc->chan)->refCount, 2);

    Kel_Interp *other = Kel_CreateInterp();
    Kel_RegisterChannel(other, mc->chan);
    EXPECT_EQ(State(mc->chan)->refCount, 3);
    /* Deleting an interpreter drops its reference; the channel lives on. */
    Kel_DeleteInterp(other);
    EXPECT_EQ(State(mc->chan)->refCount, 2);
    EXPECT_EQ(mc->closes, 0);

    EXPECT_EQ(Kel_UnregisterChannel(interp, mc->chan), KEL_OK);
    EXPECT_EQ(mc->closes, 0);
    // The channel is still open at this point, but lookup goes by interpreter, so its name is
    // already unknown here.
    EXPECT_EQ(Kel_GetChannel(interp, mc->name.c_str(), NULL), nullptr);
    EXPECT_EQ(Result(), "can not find channel named \"" + mc->name + "\"");
    /* An interpreter that does not have it changes nothing. */
    EXPECT_EQ(Kel_UnregisterChannel(interp, mc->chan), KEL_OK);
    EXPECT_EQ(State(mc->chan)->refCount, 1);
    /* The last reference closes it. */
    EXPECT_EQ(Kel_UnregisterChannel(NULL, mc->chan), KEL_OK);
    EXPECT_EQ(mc->closes, 1);
}

TEST_F(Channels, GetChannelReportsTheModeAndUnknownNames) {
    MemChannel *mc = Make(KEL_READABLE);
    int mode = 0;
    EXPECT_EQ(Kel_GetChannel(interp, mc->name.c_str(), &mode), mc->chan);
    EXPECT_EQ(mode, KEL_READABLE);
    // Clears the result so that the message checked next comes from the failed lookup.
    Kel_ResetResult(interp);
    EXPECT_EQ(Kel_GetChannel(interp, "nosuch", &mode), nullptr);
    EXPECT_EQ(Result(), "can not find channel named \"nosuch\"");
    /* The standard names find the standard channels. */
    EXPECT_EQ(Kel_GetChannel(interp, "stdin", &mode), Kel_GetStdChannel(KEL_STDIN));
    EXPECT_EQ(mode, KEL_READABLE);
}

TEST_F(Channels, StandardNamesFindTheCurrentStandardChannels) {
    MemChannel *mc = MemChannel::Create(MemChannel::NextName(), KEL_READABLE);
    // The slot has to be set before the interpreter below is created, because that is when the
    // standard channels are registered in it.
    Kel_SetStdChannel(mc->chan, KEL_STDIN);
    // This reference belongs to no interpreter, so the channel does not depend on the second
    // interpreter for its life.
    Kel_RegisterChannel(NULL, mc->chan);
    EXPECT_EQ(Kel_GetStdChannel(KEL_STDIN), mc->chan);
    // A number that is not one of the standard channel constants gives NULL.
    EXPECT_EQ(Kel_GetStdChannel(5), nullptr);

    /* A new interpreter registers the standard channels it finds. */
    Kel_Interp *other = Kel_CreateInterp();
    // The channel can be found in the new interpreter both by the standard name and by its own.
    EXPECT_EQ(Kel_GetChannel(other, "stdin", NULL), mc->chan);
    EXPECT_EQ(Kel_GetChannel(other, mc->name.c_str(), NULL), mc->chan);
    Kel_ResetResult(other);
    ASSERT_EQ(Kel_GetChannelNames(other), KEL_OK);
    EXPECT_NE(std::string(Kel_GetStringResult(other)).find("stdin"), std::string::npos);
    Kel_DeleteInterp(other);
}

// Fixed names are used because the patterns depend on them. A pattern without a match is no error:
// the result is KEL_OK with an empty list. The call also accepts NULL for both interpreter and
// pattern.
TEST_F(Channels, ChannelNamesMatchAPattern) {
    MemChannel *a = MemChannel::Create("alpha", RW);
    MemChannel *b = MemChannel::Create("beta", RW);
    Kel_RegisterChannel(interp, a->chan);
    Kel_RegisterChannel(interp, b->chan);
    Kel_ResetResult(interp);
    ASSERT_EQ(Kel_GetChannelNamesEx(interp, "b*"), KEL_OK);
    EXPECT_EQ(Result(), "beta");
    Kel_ResetResult(interp);
    ASSERT_EQ(Kel_GetChannelNamesEx(interp, "x*"), KEL_OK);
    EXPECT_EQ(Result(), "");
    EXPECT_EQ(Kel_GetChannelNamesEx(NULL, NULL), KEL_OK);
}

TEST_F(Channels, AChannelMadeAfterClosingStdoutBecomesStdout) {
    MemChannel *out = MemChannel::Create(MemChannel::NextName(), KEL_WRITABLE);
    Kel_SetStdChannel(out->chan, KEL_STDOUT);
    Kel_RegisterChannel(NULL, out->chan);
    // Setting a slot to NULL marks it as initialised but absent, so that the new interpreter finds
    // no stdin or stderr to register.
    Kel_SetStdChannel(nullptr, KEL_STDIN);
    Kel_SetStdChannel(nullptr, KEL_STDERR);
    Kel_Interp *other = Kel_CreateInterp();
    kel_test::RegisterChannelCommands(other);
    // The interpreter's reference goes away and only the NULL registration is left. For a standard
    // channel that one must not keep it open, so the driver is closed and the slot emptied.
    ASSERT_EQ(Kel_Eval(other, "close stdout"), KEL_OK) << Kel_GetStringResult(other);
    EXPECT_EQ(out->closes, 1);
    EXPECT_EQ(Kel_GetStdChannel(KEL_STDOUT), nullptr);

    /* stdin and stderr are initialised too, but absent: the first empty slot in the order
     * stdin, stdout, stderr is stdin. */
    MemChannel *next = MemChannel::Create(MemChannel::NextName(), KEL_WRITABLE);
    EXPECT_EQ(Kel_GetStdChannel(KEL_STDIN), next->chan);
    // Nobody has registered this channel. Its one reference comes from filling the standard slot;
    // an ordinary new channel starts at 0.
    EXPECT_EQ(State(next->chan)->refCount, 1);
    // Stdin is now taken, so the next new channel fills the slot that closing stdout left empty.
    MemChannel *third = MemChannel::Create(MemChannel::NextName(), KEL_WRITABLE);
    EXPECT_EQ(Kel_GetStdChannel(KEL_STDOUT), third->chan);
    Kel_DeleteInterp(other);
}

namespace {
// Kept at file level because the close callback is a plain function and can't capture anything. A
// test must clear it before use.
std::vector<int> closeCalls;
// The client data is a small integer cast to a pointer; it is cast back and never dereferenced.
void RecordClose(ClientData data) { closeCalls.push_back((int)(intptr_t)data); }
} // namespace

TEST_F(Channels, CloseHandlersRunNewestFirstAndCanBeDeletedAnywhere) {
    closeCalls.clear();
    MemChannel *mc = Make();
    for (intptr_t i = 1; i <= 4; i++) {
        Kel_CreateCloseHandler(mc->chan, RecordClose, (ClientData)i);
    }
    // A handler is found by procedure and data together. Removing 2 takes one from the middle of
    // the list, and 9 matches none and is ignored. The rest run as 4, 3, 1.
    Kel_DeleteCloseHandler(mc->chan, RecordClose, (ClientData)2);
    Kel_DeleteCloseHandler(mc->chan, RecordClose, (ClientData)9);
    ASSERT_EQ(Kel_UnregisterChannel(interp, mc->chan), KEL_OK);
    EXPECT_EQ(closeCalls, (std::vector<int>{4, 3, 1}));
}

TEST_F(Channels, AStackedChannelKeepsTheBottomNameAndClosesFromTheTop) {
    // The log is shared by the memory drivers, so closes from earlier work must be cleared before
    // the order is compared.
    kel_test::DriverLog().clear();
    MemChannel *bottom = Make();
    // This object is allocated here and not by Create, so the test owns it. It has to outlive the
    // unregistering below, which still calls its close procedure, and is deleted only afterwards.
    MemChannel *upper = new MemChannel();
    upper->name = "upper";
    Kel_Channel top = Kel_StackChannel(interp, &upper->type, upper, RW, bottom->chan);
    ASSERT_NE(top, nullptr);
    upper->chan = top;
    EXPECT_EQ(Kel_GetTopChannel(bottom->chan), top);
    EXPECT_EQ(Kel_GetStackedChannel(top), bottom->chan);
    EXPECT_EQ(Kel_GetStackedChannel(bottom->chan), nullptr);
    EXPECT_EQ(std::string(Kel_GetChannelName(top)), bottom->name);
    // Lookup by name returns the bottom channel even when it is covered; Kel_GetTopChannel leads
    // from there to the layer that does the work.
    EXPECT_EQ(Kel_GetChannel(interp, bottom->name.c_str(), NULL), bottom->chan);

    /* Writes go through the top layer's driver. */
    ASSERT_EQ(Ok("puts -nonewline " + bottom->name + " abc; flush " + bottom->name), "");
    EXPECT_EQ(upper->written, "abc");
    // The upper driver just records what it is given and passes nothing down, so the bottom one
    // sees no bytes.
    EXPECT_EQ(bottom->written, "");
    // One unregister call takes down the whole stack, upper layer first, so that a layer can still
    // use the one below while it closes.
    ASSERT_EQ(Kel_UnregisterChannel(interp, bottom->chan), KEL_OK);
    EXPECT_EQ(kel_test::DriverLog(),
              (std::vector<std::string>{"close upper", "close " + bottom->name}));
    delete upper;
}

TEST_F(Channels, UnstackingDiscardsInputTheLayerAlreadyHad) {
    MemChannel *bottom = Make(KEL_READABLE);
    bottom->Feed("below-1\n");
    EXPECT_EQ(Gets(bottom->chan), "below-1");
    // A local object serves as driver data for the layer, which is fine only as long as the layer
    // is unstacked before the object goes out of scope.
    MemChannel upper;
    upper.name = "upper";
    upper.Feed("upper-1\nupper-2\n");
    Kel_Channel top = Kel_StackChannel(interp, &upper.type, &upper, KEL_READABLE, bottom->chan);
    ASSERT_NE(top, nullptr);
    upper.chan = top;
    EXPECT_EQ(Gets(bottom->chan), "upper-1");
    // "upper-2" had been fed to the upper layer but not read. It disappears with the layer, so the
    // next line read is "below-2" from the bottom driver.
    EXPECT_EQ(Kel_UnstackChannel(interp, bottom->chan), KEL_OK);
    EXPECT_EQ(upper.closes, 1);
    EXPECT_EQ(Kel_GetTopChannel(bottom->chan), bottom->chan);
    bottom->Feed("below-2\n");
    EXPECT_EQ(Gets(bottom->chan), "below-2");
}

// Reading "one" leaves the four bytes "two\n" in the buffer. Stacking must neither lose them nor
// hand them out as decoded input of the new layer; they stay with the old one, where the layer
// above can fetch them by a raw read.
TEST_F(Channels, InputBufferedBeforeStackingIsReadThroughTheNewLayer) {
    MemChannel *bottom = Make(KEL_READABLE);
    bottom->Feed("one\ntwo\n");
    EXPECT_EQ(Gets(bottom->chan), "one");
    EXPECT_EQ(Kel_InputBuffered(bottom->chan), 4);
    MemChannel upper;
    upper.name = "upper";
    Kel_Channel top = Kel_StackChannel(interp, &upper.type, &upper, KEL_READABLE, bottom->chan);
    ASSERT_NE(top, nullptr);
    /* The buffered bytes now belong to the old top layer; a raw read of it gets them. */
    EXPECT_EQ(Kel_ChannelBuffered(bottom->chan), 4);
    char buf[8];
    // The buffer has room for eight bytes, yet the call returns with the four that were held back.
    EXPECT_EQ(Kel_ReadRaw(bottom->chan, buf, sizeof(buf)), 4);
    EXPECT_EQ(std::string(buf, 4), "two\n");
    // Removes the layer before its local driver object is destroyed.
    Kel_UnstackChannel(interp, bottom->chan);
}

// The requested mode must share a direction with the channel. Write-only over read-only leaves
// none, so nothing is stacked and there is no layer to remove afterwards.
TEST_F(Channels, StackingIsRefusedForADisallowedMode) {
    MemChannel *bottom = Make(KEL_READABLE);
    MemChannel upper;
    EXPECT_EQ(Kel_StackChannel(interp, &upper.type, &upper, KEL_WRITABLE, bottom->chan), nullptr);
    EXPECT_EQ(Result(), "reading and writing both disallowed for channel \"" + bottom->name + "\"");
}

TEST_F(Channels, StackingFlushesPendingOutputFirst) {
    MemChannel *bottom = Make(KEL_WRITABLE);
    ASSERT_EQ(Kel_Write(bottom->chan, "before", -1), 6);
    MemChannel upper;
    // Output written before the stacking has to go out through the old driver; if it stayed
    // buffered, it would later pass through the new layer.
    Kel_Channel top = Kel_StackChannel(interp, &upper.type, &upper, KEL_WRITABLE, bottom->chan);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(bottom->written, "before");

    /* A failing flush refuses the next stacking. */
    ASSERT_EQ(Kel_Write(bottom->chan, "more", -1), 4);
    // The upper layer is now the one that writes, so the failure is set on it and not on the
    // bottom channel.
    upper.OutFail(EIO);
    MemChannel second;
    Kel_ResetResult(interp);
    EXPECT_EQ(Kel_StackChannel(interp, &second.type, &second, KEL_WRITABLE, bottom->chan), nullptr);
    EXPECT_EQ(Result(), "could not flush channel \"" + bottom->name + "\"");
    Kel_UnstackChannel(interp, bottom->chan);
}

// Unstacking a channel with a single layer acts as a close only if nobody holds a reference.
// Create leaves the count at 0, so the driver is closed; Make registers the channel, so the second
// one stays open.
TEST_F(Channels, UnstackingTheOnlyLayerClosesAnUnreferencedChannel) {
    MemChannel *mc = MemChannel::Create(MemChannel::NextName(), RW);
    EXPECT_EQ(Kel_UnstackChannel(NULL, mc->chan), KEL_OK);
    EXPECT_EQ(mc->closes, 1);
    MemChannel *kept = Make();
    EXPECT_EQ(Kel_UnstackChannel(NULL, kept->chan), KEL_OK);
    EXPECT_EQ(kept->closes, 0);
}

namespace {
// These procedures serve as distinct addresses for the accessors to return; what they do does not
// matter here.
int OldBlockMode(ClientData, int) { return 0; }
int DummyFlush(ClientData) { return 0; }
int DummyHandler(ClientData, int mask) { return mask; }
} // namespace

TEST_F(Channels, DriverRecordAccessorsKnowOldAndNewRecords) {
    Kel_ChannelType v2 = MemChannel::DefaultType();
    v2.flushProc = DummyFlush;
    v2.handlerProc = DummyHandler;
    EXPECT_EQ(Kel_ChannelVersion(&v2), KEL_CHANNEL_VERSION_2);
    EXPECT_EQ(Kel_ChannelBlockModeProc(&v2), MemChannel::BlockModeProc);
    EXPECT_EQ(Kel_ChannelFlushProc(&v2), DummyFlush);
    EXPECT_EQ(Kel_ChannelHandlerProc(&v2), DummyHandler);
    EXPECT_STREQ(Kel_ChannelName(&v2), "memory");
    EXPECT_EQ(Kel_ChannelCloseProc(&v2), MemChannel::CloseProc);
    EXPECT_EQ(Kel_ChannelClose2Proc(&v2), MemChannel::Close2Proc);
    EXPECT_EQ(Kel_ChannelInputProc(&v2), MemChannel::InputProc);
    EXPECT_EQ(Kel_ChannelOutputProc(&v2), MemChannel::OutputProc);
    EXPECT_EQ(Kel_ChannelSeekProc(&v2), MemChannel::SeekProc);
    EXPECT_EQ(Kel_ChannelSetOptionProc(&v2), MemChannel::SetOptionProc);
    EXPECT_EQ(Kel_ChannelGetOptionProc(&v2), MemChannel::GetOptionProc);
    EXPECT_EQ(Kel_ChannelWatchProc(&v2), MemChannel::WatchProc);
    EXPECT_EQ(Kel_ChannelGetHandleProc(&v2), MemChannel::GetHandleProc);

    /* An old record keeps its block-mode procedure in the version slot. */
    Kel_ChannelType v1 = v2;
    // The slot now holds a function address and none of the version constants, which makes the
    // record count as version 1.
    v1.version = reinterpret_cast<Kel_ChannelTypeVersion>(OldBlockMode);
    EXPECT_EQ(Kel_ChannelVersion(&v1), KEL_CHANNEL_VERSION_1);
    EXPECT_EQ(Kel_ChannelBlockModeProc(&v1), OldBlockMode);
    EXPECT_EQ(Kel_ChannelFlushProc(&v1), nullptr);
    EXPECT_EQ(Kel_ChannelHandlerProc(&v1), nullptr);
}

// The memory driver hands out its own object as the handle. The call fails for a direction the
// channel is not open in, and also for a driver without a handle procedure.
TEST_F(Channels, GetChannelHandleAsksTheBottomDriver) {
    MemChannel *mc = Make(KEL_READABLE);
    ClientData handle = nullptr;
    EXPECT_EQ(Kel_GetChannelHandle(mc->chan, KEL_READABLE, &handle), KEL_OK);
    EXPECT_EQ(handle, mc);
    EXPECT_EQ(Kel_GetChannelHandle(mc->chan, KEL_WRITABLE, NULL), KEL_ERROR);
    MemChannel *none = Make(RW, [](Kel_ChannelType &t) { t.getHandleProc = nullptr; });
    EXPECT_EQ(Kel_GetChannelHandle(none->chan, KEL_READABLE, &handle), KEL_ERROR);
}

// Calls for a direction the channel lacks fail with -1 before any data moves, and errno is EACCES
// for the write and the read checked here. Kel_Flush also returns -1 in this case.
TEST_F(Channels, EntryChecksRefuseTheWrongDirection) {
    MemChannel *in = Make(KEL_READABLE);
    errno = 0;
    EXPECT_EQ(Kel_Write(in->chan, "x", 1), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(Kel_WriteRaw(in->chan, "x", 1), -1);
    EXPECT_EQ(Kel_Flush(in->chan), -1);
    MemChannel *out = Make(KEL_WRITABLE);
    char buf[4];
    errno = 0;
    EXPECT_EQ(Kel_Read(out->chan, buf, 4), -1);
    EXPECT_EQ(errno, EACCES);
    // The fixture's Gets shows a failed read as the returned number in angle brackets.
    EXPECT_EQ(Gets(out->chan), "<-1>");
    EXPECT_EQ(Kel_Ungets(out->chan, "x", 1, 0), -1);
}

TEST_F(Channels, MisuseOfTheRecordsIsFatal) {
    // While this object exists panics are collected as messages and the program goes on, so the
    // calls below return and their results can be checked.
    PanicRecorder panics;
    Kel_ChannelType type = MemChannel::DefaultType();
    EXPECT_EQ(Kel_CreateChannel(&type, NULL, NULL, RW), nullptr);
    ASSERT_EQ(PanicRecorder::Messages().size(), 1u);
    EXPECT_EQ(PanicRecorder::Messages()[0], "Kel_CreateChannel: NULL channel name");
    MemChannel *a = MemChannel::Create("same", RW);
    MemChannel *b = MemChannel::Create("same", RW);
    Kel_RegisterChannel(interp, a->chan);
    Kel_RegisterChannel(interp, b->chan);
    ASSERT_EQ(PanicRecorder::Messages().size(), 2u);
    EXPECT_EQ(PanicRecorder::Messages()[1], "Kel_RegisterChannel: duplicate channel names");
    // The second channel of the same name was refused and has no reference, so no interpreter will
    // close it; the explicit Kel_Close below does.
    EXPECT_EQ(State(b->chan)->refCount, 0);
    Kel_Close(NULL, b->chan);
}
