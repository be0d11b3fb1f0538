/* The fixture of the channel tests: the library in console mode with one interpreter that
 * has the memory-channel commands, and helpers to make channels and read their options. */
#ifndef CHANNEL_FIXTURE_H
#define CHANNEL_FIXTURE_H

#include "kelIO.h"
#include "kelOS2.h"
#include "kelTestChannel.h"
#include "kelTestCommands.h"

#include <gtest/gtest.h>

#include <string>

using kel_test::MemChannel;

const int RW = KEL_READABLE | KEL_WRITABLE;

class Channels : public testing::Test {
  protected:
    void SetUp() override {
        KelOS2SetUsePm(0);
        KelInitSubsystems();
        interp = Kel_CreateInterp();
        kel_test::RegisterCommands(interp);
        kel_test::RegisterChannelCommands(interp);
    }
    void TearDown() override {
        Kel_DeleteInterp(interp);
        Kel_Finalize();
    }

    /* A memory channel registered in the interpreter. */
    MemChannel *Make(int mode = RW) {
        MemChannel *mc = MemChannel::Create(MemChannel::NextName(), mode);
        Kel_RegisterChannel(interp, mc->chan);
        return mc;
    }
    template <typename Adjust> MemChannel *Make(int mode, Adjust adjust) {
        MemChannel *mc = MemChannel::Create(MemChannel::NextName(), mode, adjust);
        Kel_RegisterChannel(interp, mc->chan);
        return mc;
    }

    int Eval(const std::string &script) {
        return Kel_EvalEx(interp, script.c_str(), (int)script.size(), 0);
    }
    std::string Result() { return Kel_GetStringResult(interp); }
    /* The result of a script that must succeed. */
    std::string Ok(const std::string &script) {
        int code = Eval(script);
        EXPECT_EQ(code, KEL_OK) << script << ": " << Result();
        return Result();
    }
    /* The message of a script that must fail. */
    std::string Err(const std::string &script) {
        int code = Eval(script);
        EXPECT_EQ(code, KEL_ERROR) << script << ": " << Result();
        return Result();
    }

    std::string Option(Kel_Channel chan, const char *name) {
        Kel_DString ds;
        Kel_DStringInit(&ds);
        int code = Kel_GetChannelOption(interp, chan, name, &ds);
        std::string value = code == KEL_OK ? std::string(Kel_DStringValue(&ds)) : "ERROR " + Result();
        Kel_DStringFree(&ds);
        return value;
    }
    void SetOption(Kel_Channel chan, const char *name, const char *value) {
        ASSERT_EQ(Kel_SetChannelOption(interp, chan, name, value), KEL_OK) << name << ": " << Result();
    }

    /* A line, or "<-1>" when there is none. */
    std::string Gets(Kel_Channel chan) {
        Kel_Obj *objPtr = Kel_NewObj();
        Kel_IncrRefCount(objPtr);
        int n = Kel_GetsObj(chan, objPtr);
        std::string line = n < 0 ? "<-1>" : std::string(Kel_GetString(objPtr));
        Kel_DecrRefCount(objPtr);
        return line;
    }
    /* Characters through the encoding (count -1: all), as UTF-8. */
    std::string ReadChars(Kel_Channel chan, int count) {
        Kel_Obj *objPtr = Kel_NewObj();
        Kel_IncrRefCount(objPtr);
        int n = Kel_ReadChars(chan, objPtr, count, 0);
        std::string text;
        if (n < 0) {
            text = "<-1>";
        } else if (reinterpret_cast<Channel *>(chan)->state->encoding == nullptr) {
            int length;
            unsigned char *bytes = Kel_GetByteArrayFromObj(objPtr, &length);
            text.assign(reinterpret_cast<char *>(bytes), (size_t)length);
        } else {
            text = Kel_GetString(objPtr);
        }
        Kel_DecrRefCount(objPtr);
        return text;
    }
    std::string Read(Kel_Channel chan, int count) {
        std::string buf((size_t)count, '\0');
        int n = Kel_Read(chan, &buf[0], count);
        if (n < 0) {
            return "<-1>";
        }
        buf.resize((size_t)n);
        return buf;
    }

    static ChannelState *State(Kel_Channel chan) { return reinterpret_cast<Channel *>(chan)->state; }

    Kel_Interp *interp = nullptr;
};

/* The source tree's script library, found from this file's own path. */
inline std::string SourceLibraryDir() {
    std::string path = __FILE__;
    for (int i = 0; i < 4; i++) {
        path = path.substr(0, path.rfind('/'));
    }
    return path + "/library";
}

/* Puts the source tree's encoding files on the calling thread's library path. */
inline void UseSourceLibrary() {
    std::string dir = SourceLibraryDir();
    Kel_Obj *dirPtr = Kel_NewStringObj(dir.c_str(), -1);
    KelSetLibraryPath(Kel_NewListObj(1, &dirPtr));
}

/* Runs the event loop without waiting until a few rounds in a row find nothing to do (a
 * memory channel's would-block answer passes in one round). */
inline void Drain() {
    for (int idle = 0; idle < 3;) {
        idle = Kel_DoOneEvent(KEL_ALL_EVENTS | KEL_DONT_WAIT) ? 0 : idle + 1;
    }
}

#endif
