// Tests of the clipboard: the owner told inside WinEmptyClipbrd, delayed rendering, the memory
// the clipboard frees, another program copying and pasting, waiting for a holder, and giving up
// the ownership from a signal handler.
#include "../pmhost/pmTestSupport.h"

#include <os2pmsvc.h>
#include <os2pmtest.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

namespace {

using pmtest::Log;
using pmtest::Messages;
using pmtest::PmThread;

// Shared memory holding a text, as a program places it.
ULONG SharedText(const char *text) {
    // The block is one byte longer than the text, for the NUL. Once WinSetClipbrdData accepts it,
    // the clipboard owns it and frees it.
    PVOID memory = nullptr;
    // EXPECT is used because ASSERT returns without a value, which a function with a result does
    // not allow.
    EXPECT_EQ(DosAllocSharedMem(&memory, nullptr, static_cast<ULONG>(std::strlen(text) + 1), 0x213), NO_ERROR);
    std::strcpy(static_cast<char *>(memory), text);
    // Clipboard data is passed as a ULONG, so the address has to fit in one.
    return static_cast<ULONG>(reinterpret_cast<uintptr_t>(memory));
}

// Whether memory was freed is judged by the return code alone; the size and flags are asked for
// but not used.
bool Mapped(ULONG data) {
    ULONG cb = 0, flags = 0;
    return DosQueryMem(reinterpret_cast<PVOID>(static_cast<uintptr_t>(data)), &cb, &flags) == NO_ERROR;
}

// The empty-log check happens inside WinEmptyClipbrd: the owner records whether the clipboard
// was still being emptied when it was told.
std::atomic<int> destroyNotices{0};
// A window procedure is not given an anchor, so SetUp leaves the test's anchor here for OwnerProc
// to render with.
HAB renderHab = NULLHANDLE;

// Counts emptying notices, supplies the text when CF_TEXT is requested, and then records every
// message, so tests can check both the effect and the log.
MRESULT EXPENTRY OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_DESTROYCLIPBOARD) {
        ++destroyNotices;
    }
    if (msg == WM_RENDERFMT && LONGFROMMP(mp1) == CF_TEXT) {
        // The clipboard is not opened here, because the data is set in answer to a request for it.
        // Each request places a fresh block that then belongs to the clipboard.
        WinSetClipbrdData(renderHab, SharedText("rendered\r\ntext"), CF_TEXT, CFI_POINTER);
    }
    return pmtest::RecordingProc(hwnd, msg, mp1, mp2);
}

class PmClipboard : public testing::Test {
  protected:
    void SetUp() override {
        Log().clear();
        destroyNotices = 0;
        renderHab = pm_.hab();
        ASSERT_TRUE(WinRegisterClass(pm_.hab(), "ClipOwner", OwnerProc, 0, 0));
        // A child of HWND_OBJECT is never shown but still receives messages, which is all an owner
        // needs.
        owner_ = WinCreateWindow(HWND_OBJECT, "ClipOwner", "", 0, 0, 0, 0, 0, NULLHANDLE, HWND_TOP, 1,
                                 nullptr, nullptr);
        ASSERT_NE(owner_, NULLHANDLE);
        // Contents left by an earlier test are dropped here, with the clipboard opened first
        // because emptying fails otherwise. The log is cleared again afterwards.
        ASSERT_TRUE(WinOpenClipbrd(pm_.hab()));
        ASSERT_TRUE(WinEmptyClipbrd(pm_.hab()));
        ASSERT_TRUE(WinCloseClipbrd(pm_.hab()));
        Log().clear();
    }
    void TearDown() override {
        // Ownership is given up first, so the clipboard is not left naming a destroyed window.
        WinSetClipbrdOwner(pm_.hab(), NULLHANDLE);
        WinDestroyWindow(owner_);
    }
    // Empties the clipboard, offers CF_TEXT for rendering and makes the owner window its owner.
    void OfferText() {
        ASSERT_TRUE(WinOpenClipbrd(pm_.hab()));
        ASSERT_TRUE(WinEmptyClipbrd(pm_.hab()));
        // Data of 0 is a promise: the format is listed as available, but the owner is asked for it
        // only when it is read.
        ASSERT_TRUE(WinSetClipbrdData(pm_.hab(), 0, CF_TEXT, CFI_POINTER));
        ASSERT_TRUE(WinCloseClipbrd(pm_.hab()));
        // This must come after the emptying, which would take the ownership away again and raise
        // destroyNotices before the test begins.
        ASSERT_TRUE(WinSetClipbrdOwner(pm_.hab(), owner_));
        Log().clear();
    }
    PmThread pm_;
    HWND owner_ = NULLHANDLE;
};

TEST_F(PmClipboard, EmptyingTellsTheOwnerEvenTheCallerBeforeItReturns) {
    ASSERT_TRUE(WinSetClipbrdOwner(pm_.hab(), owner_));
    EXPECT_EQ(WinQueryClipbrdOwner(pm_.hab()), owner_);
    // A refused call must not tell the owner either; otherwise the count below would be 2.
    EXPECT_FALSE(WinEmptyClipbrd(pm_.hab())) << "not open";
    ASSERT_TRUE(WinOpenClipbrd(pm_.hab()));
    ASSERT_TRUE(WinEmptyClipbrd(pm_.hab()));
    // No pump has run since the call, so a posted notice would still be waiting and the count
    // would be 0.
    EXPECT_EQ(destroyNotices.load(), 1) << "sent, not posted";
    EXPECT_EQ(Messages(WM_DESTROYCLIPBOARD).size(), 1u);
    EXPECT_EQ(WinQueryClipbrdOwner(pm_.hab()), NULLHANDLE);
    ASSERT_TRUE(WinEmptyClipbrd(pm_.hab()));
    EXPECT_EQ(destroyNotices.load(), 1) << "no owner any more";
    EXPECT_TRUE(WinCloseClipbrd(pm_.hab()));
    EXPECT_FALSE(WinCloseClipbrd(pm_.hab()));
}

TEST_F(PmClipboard, OfferedTextIsRenderedOnceByTheOwnerOnFirstRead) {
    OfferText();
    ULONG info = 0;
    // Asking about a format needs no open clipboard and triggers no rendering, as the single
    // WM_RENDERFMT counted below confirms.
    ASSERT_TRUE(WinQueryClipbrdFmtInfo(pm_.hab(), CF_TEXT, &info));
    EXPECT_EQ(info, static_cast<ULONG>(CFI_POINTER));
    EXPECT_FALSE(WinQueryClipbrdFmtInfo(pm_.hab(), CF_BITMAP, &info));
    EXPECT_EQ(WinQueryClipbrdData(pm_.hab(), CF_TEXT), 0u) << "not open";
    ASSERT_TRUE(WinOpenClipbrd(pm_.hab()));
    // The owner belongs to this same thread, so its procedure runs inside this call and the text
    // is ready when the call returns.
    ULONG data = WinQueryClipbrdData(pm_.hab(), CF_TEXT);
    ASSERT_NE(data, 0u);
    EXPECT_STREQ(reinterpret_cast<const char *>(static_cast<uintptr_t>(data)), "rendered\r\ntext");
    // The second read returns the same block without asking the owner again.
    EXPECT_EQ(WinQueryClipbrdData(pm_.hab(), CF_TEXT), data);
    ASSERT_EQ(Messages(WM_RENDERFMT).size(), 1u);
    EXPECT_EQ(Messages(WM_RENDERFMT)[0].mp1, static_cast<uintptr_t>(CF_TEXT));
    // Enumeration starts from 0 and continues from the format last returned; 0 marks the end.
    EXPECT_EQ(WinEnumClipbrdFmts(pm_.hab(), 0), static_cast<ULONG>(CF_TEXT));
    EXPECT_EQ(WinEnumClipbrdFmts(pm_.hab(), CF_TEXT), 0u);
    EXPECT_TRUE(WinCloseClipbrd(pm_.hab()));
}

TEST_F(PmClipboard, AnotherThreadReadingGetsTheOwnersRendering) {
    OfferText();
    std::atomic<bool> done{false};
    std::string pasted;
    std::thread reader([&] {
        char buffer[64];
        LONG length = HostPmClipboardText(buffer, sizeof buffer);
        // A negative length means that no text came and the buffer may be unset, so it counts as
        // an empty result.
        pasted.assign(buffer, length > 0 ? static_cast<size_t>(length) : 0);
        // Set last, after pasted is complete, as it ends the loop that serves the request.
        done = true;
    });
    // Joining straight away would leave the reader's request unserved, because the owner's
    // procedure runs on this thread.
    while (!done) {
        HostPmPump(nullptr); // the owner's thread serves WM_RENDERFMT
        std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(pasted, "rendered\r\ntext");
    EXPECT_EQ(Messages(WM_RENDERFMT).size(), 1u);
}

TEST_F(PmClipboard, TheClipboardFreesItsMemoryAndRefusesOtherMemory) {
    ASSERT_TRUE(WinOpenClipbrd(pm_.hab()));
    ULONG first = SharedText("one");
    ULONG second = SharedText("two");
    ASSERT_TRUE(WinSetClipbrdData(pm_.hab(), first, CF_TEXT, CFI_POINTER));
    // Placing the same format again replaces the first block, and the clipboard frees it.
    ASSERT_TRUE(WinSetClipbrdData(pm_.hab(), second, CF_TEXT, CFI_POINTER));
    EXPECT_FALSE(Mapped(first)) << "replaced data is freed";
    EXPECT_TRUE(Mapped(second));
    PVOID privateMemory = nullptr;
    ASSERT_EQ(DosAllocMem(&privateMemory, 16, PAG_COMMIT | PAG_READ | PAG_WRITE), NO_ERROR);
    // Memory that is not shared is refused and stays with the caller, which is why DosFreeMem
    // below still succeeds.
    EXPECT_FALSE(WinSetClipbrdData(pm_.hab(), static_cast<ULONG>(reinterpret_cast<uintptr_t>(privateMemory)),
                                   CF_DSPTEXT, CFI_POINTER));
    EXPECT_FALSE(WinSetClipbrdData(pm_.hab(), second + 1, CF_DSPTEXT, CFI_POINTER)) << "not the base";
    EXPECT_FALSE(WinSetClipbrdData(pm_.hab(), 0, CF_DSPTEXT, 0)) << "neither pointer nor handle";
    EXPECT_EQ(DosFreeMem(privateMemory), NO_ERROR);
    // The refused calls left the CF_TEXT block in place; emptying is what frees it.
    ASSERT_TRUE(WinEmptyClipbrd(pm_.hab()));
    EXPECT_FALSE(Mapped(second));
    EXPECT_TRUE(WinCloseClipbrd(pm_.hab()));
    EXPECT_FALSE(WinSetClipbrdData(pm_.hab(), 0, CF_TEXT, CFI_POINTER)) << "closed";
}

TEST_F(PmClipboard, AnotherProgramCopyingTellsTheOwnerOnceAndTakesTheClipboard) {
    OfferText();
    ASSERT_TRUE(HostPmClipboardSetText("from elsewhere"));
    // The copy empties the clipboard on the way, so the owner is told once and loses the
    // ownership.
    EXPECT_EQ(destroyNotices.load(), 1);
    EXPECT_EQ(WinQueryClipbrdOwner(pm_.hab()), NULLHANDLE);
    char buffer[8];
    // The result is the full length, 14, although only 7 characters and the NUL fit into the 8
    // bytes. A caller can tell from this that the text was cut.
    EXPECT_EQ(HostPmClipboardText(buffer, sizeof buffer), 14);
    EXPECT_STREQ(buffer, "from el");
    // The new text replaces the promised one, so the old owner is never asked to render.
    EXPECT_EQ(Messages(WM_RENDERFMT).size(), 0u);
    ASSERT_TRUE(HostPmClipboardSetText(""));
    EXPECT_EQ(destroyNotices.load(), 1) << "no owner the second time";
    EXPECT_EQ(HostPmClipboardText(buffer, sizeof buffer), 0);
    ASSERT_TRUE(WinOpenClipbrd(pm_.hab()));
    ASSERT_TRUE(WinEmptyClipbrd(pm_.hab()));
    ASSERT_TRUE(WinCloseClipbrd(pm_.hab()));
    // -1 says that there is no text at all, as distinct from a text of length 0.
    EXPECT_EQ(HostPmClipboardText(buffer, sizeof buffer), -1);
}

TEST_F(PmClipboard, OpeningWaitsForTheHolderToClose) {
    std::atomic<bool> holding{false}, closing{false};
    std::thread holder([&] {
        // The thread needs an anchor and queue of its own to be a separate holder.
        PmThread pm;
        ASSERT_TRUE(WinOpenClipbrd(pm.hab()));
        holding = true;
        // Gives the main thread a chance to be waiting in WinOpenClipbrd before the clipboard is
        // closed.
        for (int i = 0; i < 20; ++i) {
            std::this_thread::yield();
        }
        // Set before the close, so an opener that really waited must find it true. Set afterwards,
        // it could still be false.
        closing = true;
        WinCloseClipbrd(pm.hab());
    });
    while (!holding) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(WinOpenClipbrd(pm_.hab()));
    EXPECT_TRUE(closing.load());
    EXPECT_TRUE(WinOpenClipbrd(pm_.hab())) << "the holder opens again";
    EXPECT_TRUE(WinCloseClipbrd(pm_.hab()));
    holder.join();
}

TEST_F(PmClipboard, AThreadThatEndsHoldingTheClipboardLetsItGo) {
    std::thread holder([] {
        PmThread pm;
        ASSERT_TRUE(WinOpenClipbrd(pm.hab()));
    }); // its queue and anchor go without closing
    // The thread's PmThread is gone once the join returns, so the open below must succeed without
    // anyone having closed the clipboard.
    holder.join();
    ASSERT_TRUE(WinOpenClipbrd(pm_.hab()));
    EXPECT_TRUE(WinCloseClipbrd(pm_.hab()));
}

// A handler receives only the signal number, so it passes no anchor, and NULLHANDLE as the window
// means no owner.
void GiveUpOwnership(int) { WinSetClipbrdOwner(NULLHANDLE, NULLHANDLE); }

TEST_F(PmClipboard, ASignalHandlerGivesUpTheOwnershipWhileAnotherThreadHoldsTheClipboard) {
    ASSERT_TRUE(WinSetClipbrdOwner(pm_.hab(), owner_));
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        PmThread pm;
        ASSERT_TRUE(WinOpenClipbrd(pm.hab()));
        holding = true;
        // The clipboard stays held until the check below is done. A handler that waited for it
        // would never return, since release is set only afterwards.
        while (!release) {
            std::this_thread::yield();
        }
        WinCloseClipbrd(pm.hab());
    });
    while (!holding) {
        std::this_thread::yield();
    }
    auto previous = std::signal(SIGUSR1, GiveUpOwnership);
    // raise runs the handler on this thread before it returns, so the owner can be checked
    // directly. The previous handler is put back first.
    std::raise(SIGUSR1);
    std::signal(SIGUSR1, previous);
    EXPECT_EQ(WinQueryClipbrdOwner(pm_.hab()), NULLHANDLE);
    release = true;
    holder.join();
}

} // namespace
