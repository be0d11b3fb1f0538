/* An interpreter for tests of the value and result layer, deleted at the end of the test,
 * with the accessors those tests use. */
#ifndef KEL_TEST_INTERP_H
#define KEL_TEST_INTERP_H

#include "kelInt.h"

#include <string>

class TestInterp {
  public:
    TestInterp() : interp_(Kel_CreateInterp()) {}
    ~TestInterp() { Kel_DeleteInterp(interp_); }
    TestInterp(const TestInterp &) = delete;
    TestInterp &operator=(const TestInterp &) = delete;

    Kel_Interp *interp() { return interp_; }
    Interp *iPtr() { return (Interp *)interp_; }
    std::string result() { return Kel_GetStringResult(interp_); }

  private:
    Kel_Interp *interp_;
};

#endif /* KEL_TEST_INTERP_H */
