// Tests that an interpreter running the same mix of commands over and over keeps its memory
// flat: failed writes of result variables, traces that unset their variable, nested lists.
#include "kelInt.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

namespace {

/* Bytes of private data the process has mapped. */
size_t DataInUse() {
    std::ifstream statm("/proc/self/statm");
    size_t fields[7] = {0};
    for (size_t &field : fields) {
        statm >> field;
    }
    return fields[5] * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

const char *const kMix = R"(
array set arr {x 1}
proc round {} {
    global arr
    catch {binary scan abcdefgh a4a4c1 arr arr arr}
    catch {binary scan \x01\x02 b8H2 arr arr}
    catch {string is integer -failindex arr 12x}
    catch {regexp (a)(b) ab arr arr}
    catch {scan "12 ab" "%d %s" arr arr}
    catch {foreach arr {1 2} {}}
    set v 1
    trace variable v w {unset v ;#}
    set v 2
    set w 1
    trace variable w w {unset w; error no ;#}
    catch {set w 2}
    set l x
    for {set i 0} {$i < 20} {incr i} {set l [list $l y]}
    string length $l
    expr {1+2+3+4+5}
}
)";

TEST(Growth, RepeatedCommandMixKeepsMemoryFlat) {
    Kel_Interp *interp = Kel_CreateInterp();
    ASSERT_EQ(Kel_Eval(interp, kMix), KEL_OK) << Kel_GetStringResult(interp);
    for (int i = 0; i < 200; i++) {
        ASSERT_EQ(Kel_Eval(interp, "round"), KEL_OK) << Kel_GetStringResult(interp);
    }
#if defined(KEL_SYSTEM_MALLOC)
    const int rounds = 300; /* the leak checker sees a value lost in any round */
#else
    const int rounds = 20000;
#endif
    size_t before = DataInUse();
    for (int i = 0; i < rounds; i++) {
        Kel_Eval(interp, "round");
    }
    size_t after = DataInUse();
    Kel_DeleteInterp(interp);
#if !defined(KEL_SYSTEM_MALLOC)
    /* A leak of a value per round shows as megabytes; the leak checker covers the malloc
     * build, whose freed memory waits in quarantine. */
    EXPECT_LT(after, before + 256 * 1024) << before << " -> " << after;
#else
    (void)before;
    (void)after;
#endif
}

} // namespace
