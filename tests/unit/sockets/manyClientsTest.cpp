// Tests of one event loop serving many loopback connections at once: a thousand clients with
// descriptors far past 256, and a server made after hundreds of files were opened.
#include "kelTestEvents.h"

#include <sys/resource.h>

#include <string>

namespace {

class ManyClients : public ConsoleEvents {
  protected:
    void SetUp() override {
        ConsoleEvents::SetUp();
        interp = Kel_CreateInterp();
    }
    void TearDown() override {
        Kel_DeleteInterp(interp);
        ConsoleEvents::TearDown();
    }
    /* Raises the soft limit of open descriptors to at least want; false when the hard limit
     * does not allow it. */
    static bool AllowDescriptors(rlim_t want) {
        struct rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return false;
        }
        if (limit.rlim_cur >= want) {
            return true;
        }
        if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < want) {
            return false;
        }
        limit.rlim_cur = want;
        return setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }
    std::string Eval(const std::string &script) {
        int code = Kel_Eval(interp, const_cast<char *>(script.c_str()));
        std::string result = Kel_GetStringResult(interp);
        return code == KEL_OK ? result : "ERROR " + result;
    }
    Kel_Interp *interp = nullptr;
};

/* An echo server: every line a connection sends comes back with "echo:" before it. */
const char *const kEchoServer = R"(
set accepted 0
proc accept {chan addr port} {
    incr ::accepted
    fconfigure $chan -blocking 0 -buffering line
    fileevent $chan readable [list serve $chan]
}
proc serve {chan} {
    if {[gets $chan line] < 0} {
        if {[eof $chan]} {
            close $chan
        }
        return
    }
    puts $chan echo:$line
}
set server [socket -server accept 0]
set port [lindex [fconfigure $server -sockname] 2]
)";

TEST_F(ManyClients, AThousandConcurrentClientsAreAllServedByOneEventLoop) {
    if (!AllowDescriptors(4096)) {
        GTEST_SKIP() << "the process may not open 4096 descriptors";
    }
    /* Clients connect in batches, each once the server has taken the one before, so that
     * its backlog never overflows; each writes its line at once without blocking (the write
     * waits in the background for the connect) and waits for the answer through its events.
     * Every connection stays open to the end; then one more client, past them all, writes
     * through a blocking channel, which waits for its connect on its own. */
    std::string script = std::string(kEchoServer) + R"(
set clients {}
set got 0
set bytes 0
set highest 0
proc spawn {from} {
    global clients port highest
    for {set i $from} {$i < $from + 50 && $i < 1000} {incr i} {
        set c [socket -async localhost $port]
        lappend clients $c
        fconfigure $c -blocking 0 -buffering line
        puts $c "client $i [string repeat x 100]"
        fileevent $c readable [list answer $c $i]
    }
    if {$i < 1000} {
        after 1 [list next $i]
    }
}
proc next {from} {
    if {$::accepted < $from} {
        after 1 [list next $from]
        return
    }
    spawn $from
}
proc answer {c i} {
    global got bytes done
    if {[gets $c line] < 0} {
        if {[eof $c]} {
            set done "end of file on client $i"
        }
        return
    }
    if {[string equal $line "echo:client $i [string repeat x 100]"]} {
        incr got
        incr bytes [string length $line]
    }
    fileevent $c readable {}
    if {$got == 1000} {
        set done ok
    }
}
after 0 {spawn 0}
set guard [after 120000 {set done timeout}]
vwait done
after cancel $guard
set open [llength [file channels sock*]]
set last [socket -async localhost $port]
puts $last last
flush $last
fileevent $last readable {set done [gets $last]}
vwait done
lappend done $got
close $last
foreach c $clients {
    close $c
}
close $server
list $done $bytes $open
)";
    EXPECT_EQ(Eval(script), "{echo:last 1000} " + std::to_string(1000 * (5 + 7 + 101) + 10 * 1 + 90 * 2 + 900 * 3) + " 2001");
}

TEST_F(ManyClients, AServerMadeAfterHundredsOfFilesStillAccepts) {
    if (!AllowDescriptors(1000)) {
        GTEST_SKIP() << "the process may not open 1000 descriptors";
    }
    std::string script = std::string(R"(
set files {}
for {set i 0} {$i < 300} {incr i} {
    lappend files [open /dev/null]
}
)") + kEchoServer + R"(
set c [socket localhost $port]
fconfigure $c -buffering line
puts $c hi
fileevent $c readable {set done [gets $c]}
set guard [after 20000 {set done timeout}]
vwait done
after cancel $guard
close $c
close $server
foreach f $files {
    close $f
}
set done
)";
    EXPECT_EQ(Eval(script), "echo:hi");
}

} // namespace
