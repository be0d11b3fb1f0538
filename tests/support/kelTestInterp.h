/* A bare interpreter record for tests of the value and result layer: only the result
 * fields are set up, as a created interpreter would have them. */
#ifndef KEL_TEST_INTERP_H
#define KEL_TEST_INTERP_H

#include "kelInt.h"

#include <cstring>
#include <string>

class TestInterp {
  public:
    TestInterp()
    {
        iPtr_ = new Interp;
        memset(iPtr_, 0, sizeof(Interp));
        iPtr_->result = iPtr_->resultSpace;
        iPtr_->freeProc = KEL_STATIC;
        iPtr_->objResultPtr = Kel_NewObj();
        Kel_IncrRefCount(iPtr_->objResultPtr);
    }
    ~TestInterp()
    {
        Kel_ResetResult(interp());
        Kel_DecrRefCount(iPtr_->objResultPtr);
        if (iPtr_->appendResult != NULL) {
            Kel_Free(iPtr_->appendResult);
        }
        delete iPtr_;
    }
    TestInterp(const TestInterp &) = delete;
    TestInterp &operator=(const TestInterp &) = delete;

    Kel_Interp *interp() { return (Kel_Interp *)iPtr_; }
    Interp *iPtr() { return iPtr_; }
    std::string result() { return Kel_GetStringResult(interp()); }

  private:
    Interp *iPtr_;
};

#endif /* KEL_TEST_INTERP_H */
