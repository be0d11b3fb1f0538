// Test helper that installs a panic procedure recording each formatted message, so that a
// test can check a panic happened and the code after it returned safely.
#ifndef KEL_TEST_PANIC_H
#define KEL_TEST_PANIC_H

#include "kel.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

class PanicRecorder {
  public:
    PanicRecorder() {
        Messages().clear();
        Kel_SetPanicProc(Record);
    }
    ~PanicRecorder() { Kel_SetPanicProc(nullptr); }
    PanicRecorder(const PanicRecorder &) = delete;
    PanicRecorder &operator=(const PanicRecorder &) = delete;

    static std::vector<std::string> &Messages() {
        static std::vector<std::string> messages;
        return messages;
    }

  private:
    static void Record(const char *format, va_list argList) {
        char buffer[512];
        vsnprintf(buffer, sizeof(buffer), format, argList);
        Messages().push_back(buffer);
    }
};

#endif
