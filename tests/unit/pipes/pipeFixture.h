/* The fixture of the pipe tests: the library in console mode with one interpreter, and a
 * helper that opens a command pipeline as a registered "pipe" channel. */
#ifndef PIPE_FIXTURE_H
#define PIPE_FIXTURE_H

#include "kelOS2.h"
#include "kelOS2Int.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class Pipes : public testing::Test {
  protected:
    void SetUp() override {
        KelOS2SetUsePm(0);
        KelInitSubsystems();
        interp = Kel_CreateInterp();
    }
    void TearDown() override {
        Kel_DeleteInterp(interp);
        Kel_Finalize();
    }

    /* Opens the pipeline of words as a channel registered in the interpreter; its name. */
    std::string Open(std::vector<std::string> words, int flags) {
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        Kel_Channel chan = Kel_OpenCommandChannel(interp, static_cast<int>(words.size()), argv.data(), flags);
        if (chan == nullptr) {
            ADD_FAILURE() << "pipeline: " << Result();
            return "";
        }
        Kel_RegisterChannel(interp, chan);
        return Kel_GetChannelName(chan);
    }

    int Eval(const std::string &script) { return Kel_EvalEx(interp, script.c_str(), -1, 0); }
    std::string Result() { return Kel_GetStringResult(interp); }
    std::string Ok(const std::string &script) {
        EXPECT_EQ(Eval(script), KEL_OK) << script << ": " << Result();
        return Result();
    }
    std::string Err(const std::string &script) {
        EXPECT_EQ(Eval(script), KEL_ERROR) << script << ": " << Result();
        return Result();
    }

    Kel_Interp *interp = nullptr;
};

const int kBoth = KEL_STDIN | KEL_STDOUT | KEL_STDERR | KEL_ENFORCE_MODE;
const int kWrite = KEL_STDIN | KEL_STDERR | KEL_ENFORCE_MODE;

#endif /* PIPE_FIXTURE_H */
