// Channel events: handlers and the driver's watch mask, readable events for buffered input,
// handler loops that meet deletions and closes, and fileevent scripts.
#include "channelFixture.h"

namespace {

// The client data of the handler tests: it records which procedures ran, in call order, and tells
// Handler what to do while it runs. With the null defaults it is a plain log. A test arms a
// deletion or a close by filling in the other fields after the handlers are created.
struct Calls {
    std::vector<std::string> log;
    Kel_Channel closeChan = nullptr;
    Kel_Interp *interp = nullptr;
    Kel_Channel deleteChan = nullptr;
    // Deletion finds a handler by its procedure and data together, so these two must be the same
    // pair that was given when the handler was created.
    Kel_ChannelProc *deleteProc = nullptr;
    ClientData deleteData = nullptr;
};

// Logs before it acts, so the call is recorded even when it goes on to close the channel that
// called it.
void Handler(ClientData clientData, int mask) {
    auto *calls = static_cast<Calls *>(clientData);
    calls->log.push_back("handler " + std::to_string(mask));
    if (calls->deleteChan != nullptr) {
        Kel_DeleteChannelHandler(calls->deleteChan, calls->deleteProc, calls->deleteData);
        calls->deleteChan = nullptr;
    }
    if (calls->closeChan != nullptr) {
        Kel_Channel chan = calls->closeChan;
        // The field is cleared before the unregister call, which may close the channel. A second
        // call with the same record then finds null and does not give up the registration twice.
        calls->closeChan = nullptr;
        Kel_UnregisterChannel(calls->interp, chan);
    }
}

/* bgerror message: records the message. */
int RecordBgerror(ClientData clientData, Kel_Interp *, int objc, Kel_Obj *const objv[]) {
    // The command name is objv[0], so a count of 2 means one message. Other counts are ignored but
    // still return KEL_OK, so reporting an error cannot raise a new one.
    if (objc == 2) {
        static_cast<std::vector<std::string> *>(clientData)->push_back(Kel_GetString(objv[1]));
    }
    return KEL_OK;
}

void Other(ClientData clientData, int mask) {
    static_cast<Calls *>(clientData)->log.push_back("other " + std::to_string(mask));
}

} // namespace

TEST_F(Channels, HandlersSetTheDriversWatchMask) {
    MemChannel *mc = Make();
    Calls calls;
    Kel_CreateChannelHandler(mc->chan, KEL_READABLE, Handler, &calls);
    EXPECT_EQ(mc->watchMask, KEL_READABLE);
    Kel_CreateChannelHandler(mc->chan, KEL_WRITABLE, Other, &calls);
    EXPECT_EQ(mc->watchMask, KEL_READABLE | KEL_WRITABLE);
    /* The same procedure and data replace the mask. */
    Kel_CreateChannelHandler(mc->chan, KEL_EXCEPTION, Handler, &calls);
    // Handler now asks for exceptions instead of reading, so the union of the two handlers is 8 +
    // 4 = 12 and the readable bit is gone.
    EXPECT_EQ(mc->watchMask, KEL_EXCEPTION | KEL_WRITABLE);
    Kel_NotifyChannel(mc->chan, KEL_WRITABLE | KEL_EXCEPTION);
    // The handler created last runs first, and replacing Handler's mask did not move it ahead of
    // Other. Both log 12, the whole mask given to the notify call, although Other asked only for 4
    // and Handler only for 8.
    EXPECT_EQ(calls.log, (std::vector<std::string>{"other 12", "handler 12"}));
    Kel_DeleteChannelHandler(mc->chan, Handler, &calls);
    // Deleting a handler that is already gone must change nothing; the mask check that follows
    // shows that Other is still registered.
    Kel_DeleteChannelHandler(mc->chan, Handler, &calls);
    EXPECT_EQ(mc->watchMask, KEL_WRITABLE);
    Kel_DeleteChannelHandler(mc->chan, Other, &calls);
    EXPECT_EQ(mc->watchMask, 0);
}

TEST_F(Channels, AHandlerDeletedByAnEarlierOneIsNotCalled) {
    MemChannel *mc = Make();
    Calls first, second;
    Kel_CreateChannelHandler(mc->chan, KEL_READABLE, Other, &second);
    // Handler must be created last: the newest handler runs first, so it deletes Other before the
    // loop gets to it.
    Kel_CreateChannelHandler(mc->chan, KEL_READABLE, Handler, &first);
    first.deleteChan = mc->chan;
    first.deleteProc = Other;
    first.deleteData = &second;
    Kel_NotifyChannel(mc->chan, KEL_READABLE);
    EXPECT_EQ(first.log, std::vector<std::string>{"handler 2"});
    EXPECT_TRUE(second.log.empty());
}

TEST_F(Channels, AHandlerThatClosesItsChannelEndsTheLoop) {
    MemChannel *mc = Make();
    Calls first, second;
    Kel_CreateChannelHandler(mc->chan, KEL_READABLE, Other, &second);
    Kel_CreateChannelHandler(mc->chan, KEL_READABLE, Handler, &first);
    first.closeChan = mc->chan;
    first.interp = interp;
    Kel_NotifyChannel(mc->chan, KEL_READABLE);
    EXPECT_EQ(first.log, std::vector<std::string>{"handler 2"});
    EXPECT_TRUE(second.log.empty());
    // Handler gave up the only registration, so the channel closed in the middle of the notify
    // loop, and Other, next in line, was not called.
    EXPECT_EQ(mc->closes, 1);
}

TEST_F(Channels, BufferedInputKeepsFiringReadableEventsWithoutTheDriver) {
    MemChannel *mc = Make(KEL_READABLE);
    mc->Feed("one\ntwo\nthree\n");
    // This read takes the single fed chunk from the driver, which leaves "two\nthree\n" in the
    // channel's buffer.
    EXPECT_EQ(Gets(mc->chan), "one");
    mc->againWhenEmpty = true;
    ASSERT_EQ(Ok("set lines {}; fileevent " + mc->name +
                  " readable {lappend lines [gets " + mc->name + "]}"),
              "");
    /* The driver is not asked to watch for reading while data is buffered. */
    EXPECT_EQ(mc->watchMask & KEL_READABLE, 0);
    Drain();
    // Two buffered lines gave two events. A third event would have added an empty item to the
    // list.
    EXPECT_EQ(Ok("set lines"), "two three");
    /* Then the driver watches again. */
    EXPECT_EQ(mc->watchMask & KEL_READABLE, KEL_READABLE);
    EXPECT_EQ(Ok("fileevent " + mc->name + " readable"), "lappend lines [gets " + mc->name + "]");
}

TEST_F(Channels, APartialLineWaitsForTheDriverNotTheTimer) {
    MemChannel *mc = Make(KEL_READABLE);
    mc->againWhenEmpty = true;
    SetOption(mc->chan, "-blocking", "0");
    mc->Feed("part");
    ASSERT_EQ(Ok("set got {}; fileevent " + mc->name + " readable {lappend got [gets " + mc->name +
                  "]}"),
              "");
    Drain();
    // One event ran: gets found no line end and returned an empty string, which the list shows as
    // {}. A second {} would mean that the buffered "part" alone had set off another event.
    EXPECT_EQ(Ok("set got"), "{}");
    /* The partial line stays buffered and the driver is watched. */
    EXPECT_EQ(mc->watchMask & KEL_READABLE, KEL_READABLE);
    mc->Feed("ial\n");
    Drain();
    EXPECT_EQ(Ok("set got"), "{} partial");
}

TEST_F(Channels, AFailingFileeventScriptIsReportedOnceAndRemoved) {
    MemChannel *mc = Make(KEL_READABLE);
    mc->Feed("x\n");
    std::vector<std::string> errors;
    Kel_CreateObjCommand(interp, "bgerror", RecordBgerror, &errors, NULL);
    ASSERT_EQ(Ok("fileevent " + mc->name + " readable {test_error boom}"), "");
    Drain();
    // The script failed without reading "x\n", so input was still waiting. Only the removal of the
    // script keeps the error from being reported again, which the single "boom" below confirms.
    EXPECT_EQ(Ok("fileevent " + mc->name + " readable"), "");
    EXPECT_EQ(errors, std::vector<std::string>{"boom"});
}

TEST_F(Channels, FileeventChecksItsArguments) {
    MemChannel *in = Make(KEL_READABLE);
    struct Case {
        std::string script;
        std::string message;
    } cases[] = {
        {"fileevent " + in->name, "wrong # args: should be \"fileevent channelId event ?script?\""},
        {"fileevent " + in->name + " sideways", "bad event name \"sideways\": must be readable or writable"},
        {"fileevent nosuch readable", "can not find channel named \"nosuch\""},
        {"fileevent " + in->name + " writable", "channel is not writable"},
        {"fileevent " + in->name + " writable {set x 1}", "channel is not writable"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Err(c.script), c.message) << c.script;
    }
    MemChannel *out = Make(KEL_WRITABLE);
    EXPECT_EQ(Err("fileevent " + out->name + " readable"), "channel is not readable");
    /* An empty script deletes the record. */
    ASSERT_EQ(Ok("fileevent " + out->name + " w {set w 1}"), "");
    // The script above was set with the event name "w", so a prefix is enough to name the event.
    EXPECT_EQ(out->watchMask, KEL_WRITABLE);
    ASSERT_EQ(Ok("fileevent " + out->name + " writable {}"), "");
    EXPECT_EQ(out->watchMask, 0);
    EXPECT_EQ(Ok("fileevent " + out->name + " writable"), "");
}

TEST_F(Channels, TwoInterpretersSharingAChannelEachRunTheirScript) {
    MemChannel *mc = Make(KEL_WRITABLE);
    Kel_Interp *other = Kel_CreateInterp();
    // Both interpreters now hold the channel under the same name, and each can attach its own
    // writable script to it.
    Kel_RegisterChannel(other, mc->chan);
    // Each script removes itself when it fires. The channel stays writable, so a script left in
    // place would have reason to fire again.
    ASSERT_EQ(Ok("fileevent " + mc->name + " writable {set fired 1; fileevent " + mc->name +
                  " writable {}}"),
              "");
    std::string script = "fileevent " + mc->name + " writable {set fired 2; fileevent " + mc->name +
                         " writable {}}";
    ASSERT_EQ(Kel_Eval(other, script.c_str()), KEL_OK);
    Drain();
    EXPECT_EQ(Ok("set fired"), "1");
    ASSERT_EQ(Kel_Eval(other, "set fired"), KEL_OK);
    EXPECT_STREQ(Kel_GetStringResult(other), "2");
    /* Deleting one interpreter removes only its scripts. */
    ASSERT_EQ(Kel_Eval(other, script.c_str()), KEL_OK);
    Kel_DeleteInterp(other);
    // The first interpreter's script had already removed itself, so the deleted interpreter owned
    // the last record: the list is empty and nothing is watched.
    EXPECT_EQ(State(mc->chan)->scriptRecordPtr, nullptr);
    EXPECT_EQ(mc->watchMask, 0);
}

TEST_F(Channels, ClosingAChannelDropsItsScriptsAndHandlers) {
    MemChannel *mc = Make();
    ASSERT_EQ(Ok("fileevent " + mc->name + " readable {set r 1}; fileevent " + mc->name +
                  " writable {set w 1}; close " + mc->name),
              "");
    EXPECT_EQ(mc->closes, 1);
    Drain();
    // The scripts were set and the channel closed in one evaluation, before events could run, so
    // "r" must still be unset after the drain.
    EXPECT_EQ(Err("set r"), "can't read \"r\": no such variable");
}

TEST_F(Channels, TimerEventsOfADriverWithoutBlockModeDoNotReachTheDriver) {
    // Without a block mode procedure the driver cannot be switched to non-blocking, so a read that
    // reached it might wait.
    MemChannel *mc = Make(KEL_READABLE, [](Kel_ChannelType &t) { t.blockModeProc = nullptr; });
    mc->Feed("abc\nrest");
    EXPECT_EQ(Gets(mc->chan), "abc");
    mc->againWhenEmpty = true;
    SetOption(mc->chan, "-blocking", "0");
    size_t reads = mc->reads.size();
    ASSERT_EQ(Ok("set got {}; fileevent " + mc->name + " readable {append got [read " + mc->name + "]}"),
              "");
    Drain();
    EXPECT_EQ(Ok("set got"), "rest");
    // The script asks for everything, yet it gets only the buffered "rest": the number of driver
    // reads has not grown since before the event.
    EXPECT_EQ(mc->reads.size(), reads);
    EXPECT_EQ(mc->watchMask & KEL_READABLE, KEL_READABLE);
}
