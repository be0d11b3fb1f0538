// Test helpers for the event loop: a fixture that starts the library in console mode and
// finalises it after the test, and a notifier replacement that records the waits asked for.
#ifndef KEL_TEST_EVENTS_H
#define KEL_TEST_EVENTS_H

#include "kelInt.h"
#include "kelOS2.h"

#include <gtest/gtest.h>

#include <vector>

class ConsoleEvents : public testing::Test {
  protected:
    void SetUp() override {
        KelOS2SetUsePm(0);
        KelInitSubsystems();
    }
    void TearDown() override { Kel_Finalize(); }
};

// Replaces the notifier's wait while alive: each wait is recorded (-1 seconds for "no time")
// and answered with `answer`.
class RecordingWait {
  public:
    explicit RecordingWait(int answer = 0) {
        Answer() = answer;
        Waits().clear();
        saved_ = kelNotifierProcs;
        Kel_NotifierProcs procs = saved_;
        procs.waitForEventProc = Wait;
        Kel_SetNotifier(&procs);
    }
    ~RecordingWait() { Kel_SetNotifier(&saved_); }
    RecordingWait(const RecordingWait &) = delete;
    RecordingWait &operator=(const RecordingWait &) = delete;

    static std::vector<Kel_Time> &Waits() {
        static std::vector<Kel_Time> waits;
        return waits;
    }
    static int &Answer() {
        static int answer;
        return answer;
    }

  private:
    static int Wait(Kel_Time *timePtr) {
        Waits().push_back(timePtr != nullptr ? *timePtr : Kel_Time{-1, 0});
        return Answer();
    }
    Kel_NotifierProcs saved_;
};

#endif
