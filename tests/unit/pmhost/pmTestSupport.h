// Test helpers of the window layer: the calling thread's anchor block and queue for a test,
// and a window procedure that records the messages it gets.
#ifndef PM_TEST_SUPPORT_H
#define PM_TEST_SUPPORT_H

#include <os2pm.h>

#include <cstdint>
#include <vector>

namespace pmtest {

class PmThread {
  public:
    PmThread() {
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, 0);
    }
    ~PmThread() {
        WinDestroyMsgQueue(hmq_);
        WinTerminate(hab_);
    }
    HAB hab() const { return hab_; }

  private:
    HAB hab_;
    HMQ hmq_;
};

struct Msg {
    HWND hwnd;
    ULONG msg;
    uintptr_t mp1;
    uintptr_t mp2;
};

// Messages seen by RecordingProc, in order.
inline std::vector<Msg> &Log() {
    static std::vector<Msg> log;
    return log;
}

// The answer RecordingProc gives to WM_CREATE.
inline MRESULT &CreateAnswer() {
    static MRESULT answer = nullptr;
    return answer;
}

inline MRESULT EXPENTRY RecordingProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    Log().push_back({hwnd, msg, reinterpret_cast<uintptr_t>(mp1), reinterpret_cast<uintptr_t>(mp2)});
    if (msg == WM_CREATE) {
        return CreateAnswer();
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The messages of one number in the log.
inline std::vector<Msg> Messages(ULONG msg) {
    std::vector<Msg> out;
    for (const Msg &m : Log()) {
        if (m.msg == msg) {
            out.push_back(m);
        }
    }
    return out;
}

} // namespace pmtest

#endif
