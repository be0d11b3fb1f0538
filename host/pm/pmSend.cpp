// Sending messages to window procedures, the default window procedure, and subclassing.
// A message sent to a window of another thread waits in that thread's queue and runs there;
// the sender serves messages sent to itself while it waits.
#include "os2pmmsgbox.h"
#include "pmInput.h"
#include "pmPresent.h"
#include "pmWindow.h"

#include <cstring>

namespace {

using host::pm::MsgQueue;
using host::pm::SentMessage;

// Hands the message to the receiver's queue and blocks until it is answered. A sender without a
// queue can sleep on the message itself; one with a queue must keep serving it, or two threads
// sending to each other would both wait for ever.
MRESULT SendAcross(const host::pm::WindowPtr &window, ULONG msg, MPARAM mp1, MPARAM mp2,
                   host::pm::Anchor *anchor) {
    std::shared_ptr<MsgQueue> target = host::pm::FindQueue(window->hmq);
    if (!target) {
        return nullptr; // the receiver's thread has no queue any more
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = window->hwnd;
    sent->msg = msg;
    sent->mp1 = mp1;
    sent->mp2 = mp2;
    std::shared_ptr<MsgQueue> own = anchor != nullptr ? anchor->queue : nullptr;
    sent->sender = own;
    {
        std::lock_guard<std::mutex> guard(target->lock);
        // The queue may have been destroyed after FindQueue returned it. Testing under the lock
        // that guards the flag keeps the message out of a queue nobody will serve again.
        if (target->destroyed) {
            return nullptr;
        }
        target->sent.push_back(sent);
        target->changes++;
        target->wake.notify_all();
    }
    // CompleteSent makes the same choice by looking at sender, so the waiter and the one who wakes
    // it use the same lock and condition.
    if (!own) {
        std::unique_lock<std::mutex> guard(sent->doneLock);
        sent->doneWake.wait(guard, [&] { return sent->done; });
        return sent->result;
    }
    for (;;) {
        unsigned long seen;
        {
            std::lock_guard<std::mutex> guard(own->lock);
            if (sent->done) {
                return sent->result;
            }
            // The count is noted before the lock is dropped. If it is 7 here and something arrives
            // while sends are served, it is 8 at the test below and the wait is skipped, so no
            // wake-up is lost.
            seen = own->changes;
        }
        host::pm::ServeSent(*own); // a send back to us while we wait runs here
        if (host::pm::Presenting()) {
            host::pm::PresenterBeforeWait(own->hmq);
        }
        std::unique_lock<std::mutex> guard(own->lock);
        if (sent->done) {
            return sent->result;
        }
        if (own->changes == seen && own->sent.empty()) {
            // A wake-up need not mean an answer, since a post or a timer may cause it too; the
            // loop goes round and looks at done again.
            own->wake.wait(guard);
        }
    }
}

} // namespace

namespace host {
namespace pm {

// result is written before done and under the lock the sender reads with, so a sender that sees
// done also sees the result. Counting the answer in changes lets one wait on the queue cover both
// answers and new messages.
void CompleteSent(SentMessage &sent, MRESULT result) {
    if (sent.sender) {
        std::lock_guard<std::mutex> guard(sent.sender->lock);
        sent.result = result;
        sent.done = true;
        sent.sender->changes++;
        sent.sender->wake.notify_all();
        return;
    }
    std::lock_guard<std::mutex> guard(sent.doneLock);
    sent.result = result;
    sent.done = true;
    sent.doneWake.notify_all();
}

// Takes one message at a time and drops the lock before the window procedure runs. That procedure
// may send or post to this same queue, and the mutex cannot be locked twice by one thread. As the
// message is already off the queue, a nested call does not run it again.
void ServeSent(MsgQueue &queue) {
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            if (queue.sent.empty()) {
                return;
            }
            sent = queue.sent.front();
            queue.sent.pop_front();
        }
        // When the window has gone since the send, the message is still answered, with a null
        // result, so the sender does not wait for ever.
        MRESULT result = nullptr;
        WindowPtr window = FindWindow(sent->hwnd);
        if (window != nullptr && window->proc != nullptr) {
            result = window->proc(window->hwnd, sent->msg, sent->mp1, sent->mp2);
        }
        CompleteSent(*sent, result);
    }
}

} // namespace pm
} // namespace host

extern "C" {

// A window of the caller's own queue is called directly, like a plain function, ahead of anything
// queued. Otherwise, also when the caller has no queue, the message crosses threads. A missing
// window gives null, which cannot be told from a null answer.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || window->proc == nullptr) {
        return nullptr;
    }
    host::pm::Anchor *anchor = host::pm::CurrentAnchor();
    if (anchor != nullptr && anchor->queue && anchor->queue->hmq == window->hmq) {
        return window->proc(window->hwnd, msg, mp1, mp2); // the record lives while it runs
    }
    return SendAcross(window, msg, mp1, mp2, anchor);
}

MRESULT EXPENTRY WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr) {
        return nullptr;
    }
    HWND parent = window->parent;
    // False for a top-level window and for one under the object window, which is where the climb
    // of keys and focus changes stops.
    bool upward = parent != NULLHANDLE && parent != host::pm::Desktop()->hwnd &&
                  parent != host::pm::ObjectWindow();
    switch (msg) {
    case WM_CLOSE:
        // Posted and not sent, so messages already waiting are handled before the loop ends. A
        // window that should survive a close must handle WM_CLOSE itself.
        WinPostMsg(hwnd, WM_QUIT, MPVOID, MPVOID);
        return nullptr;
    case WM_CHAR:
        // Keys nobody took go up the parent chain, as far as the top-level window.
        return upward ? WinSendMsg(parent, WM_CHAR, mp1, mp2) : MRFROMLONG(FALSE);
    case WM_TRANSLATEACCEL:
        return upward ? WinSendMsg(parent, WM_TRANSLATEACCEL, mp1, mp2) : MRFROMLONG(FALSE);
    case WM_FOCUSCHANGE:
        if (upward) {
            return WinSendMsg(parent, WM_FOCUSCHANGE, mp1, mp2);
        }
        // Reached only at the end of the climb, so hwnd is the top-level window and not the one
        // the change began with.
        host::pm::TopLevelFocusChange(hwnd, HWNDFROMMP(mp1), SHORT1FROMMP(mp2) != 0,
                                      SHORT2FROMMP(mp2));
        return nullptr;
    case WM_WINDOWPOSCHANGED: {
        // The size and move notices come from here.
        auto *swp = static_cast<PSWP>(PVOIDFROMMP(mp1));
        if (swp != nullptr) {
            // swp[0] holds the new place and swp[1] the old one. The flag alone is not enough:
            // setting 640 by 480 again sends no WM_SIZE. The old size goes in mp1 and the new one
            // in mp2.
            if ((swp[0].fl & SWP_SIZE) != 0 && (swp[0].cx != swp[1].cx || swp[0].cy != swp[1].cy)) {
                WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(swp[1].cx, swp[1].cy),
                           MPFROM2SHORT(swp[0].cx, swp[0].cy));
            }
            if ((swp[0].fl & SWP_MOVE) != 0 && (swp[0].x != swp[1].x || swp[0].y != swp[1].y) &&
                (window->classStyle & CS_MOVENOTIFY) != 0) {
                WinSendMsg(hwnd, WM_MOVE, MPVOID, MPVOID);
            }
        }
        return nullptr;
    }
    case WM_PAINT: {
        // Beginning and ending the paint validates the update region though nothing is drawn;
        // without it WM_PAINT would keep coming back.
        HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
        WinEndPaint(hps);
        return nullptr;
    }
    case WM_HITTEST:
        return MRFROMLONG((window->style & WS_DISABLED) != 0 ? HT_ERROR : HT_NORMAL);
    case WM_CONTROLPOINTER:
        // Gives back the proposed pointer, so an owner that does not handle the message accepts
        // the control's default.
        return mp2;
    case WM_MOUSEMOVE: {
        // Controls let their owner choose the pointer.
        HPOINTER pointer = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
        // Only classes named by # and something more count as controls here, with #1 left out. A
        // control without an owner keeps the arrow.
        if (window->className.size() > 1 && window->className[0] == '#' && window->className != "#1" &&
            window->owner != NULLHANDLE) {
            pointer = static_cast<HPOINTER>(LONGFROMMR(
                WinSendMsg(window->owner, WM_CONTROLPOINTER, MPFROMSHORT(window->id), MPFROMLONG(pointer))));
        }
        WinSetPointer(HWND_DESKTOP, pointer);
        return MRFROMLONG(TRUE);
    }
    case WM_SETWINDOWPARAMS: {
        auto *params = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
        if (params == nullptr) {
            return MRFROMLONG(FALSE);
        }
        if ((params->fsStatus & WPM_TEXT) != 0) {
            // The string is built before the lock is taken, and the swap leaves the old text in it
            // to be freed after the lock is released, so the lock is held only for the swap. A
            // null pszText clears the text.
            std::string text = params->pszText != nullptr ? params->pszText : "";
            std::lock_guard<std::recursive_mutex> guard(host::pm::TreeLock()); // a presenter reads titles
            window->text.swap(text);
        }
        return MRFROMLONG(TRUE);
    }
    case WM_QUERYWINDOWPARAMS: {
        auto *params = static_cast<PWNDPARAMS>(PVOIDFROMMP(mp1));
        if (params == nullptr) {
            return MRFROMLONG(FALSE);
        }
        if ((params->fsStatus & WPM_TEXT) != 0 && params->pszText != nullptr) {
            // cchText does not count the ending zero: for "Hello" and 4 the caller gets "Hell" and
            // needs room for five bytes.
            size_t n = window->text.size() < params->cchText ? window->text.size() : params->cchText;
            memcpy(params->pszText, window->text.data(), n);
            params->pszText[n] = '\0';
            params->cchText = n;
        } else if ((params->fsStatus & WPM_CCHTEXT) != 0) {
            params->cchText = window->text.size();
        }
        if ((params->fsStatus & WPM_CBCTLDATA) != 0) {
            params->cbCtlData = 0;
        }
        if ((params->fsStatus & WPM_CBPRESPARAMS) != 0) {
            params->cbPresParams = 0;
        }
        return MRFROMLONG(TRUE);
    }
    default:
        return nullptr;
    }
}

// The caller keeps the returned procedure so that its own can pass messages on to it. Null means
// nothing was changed: no such window, the desktop, or no new procedure.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
    host::pm::WindowPtr window = host::pm::FindWindow(hwnd);
    if (window == nullptr || window == host::pm::Desktop() || pfnwp == nullptr) {
        return nullptr;
    }
    PFNWP old = window->proc;
    window->proc = pfnwp;
    return old;
}

} // extern "C"
