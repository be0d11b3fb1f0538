// Test helper for tests of how the allocator and the object pool carve their memory: in
// builds where every block and value comes from malloc (the sanitizer builds) they are skipped.
#ifndef KEL_TEST_CARVING_H
#define KEL_TEST_CARVING_H

#include <gtest/gtest.h>

#if defined(KEL_SYSTEM_MALLOC)
#define KEL_SKIP_WITHOUT_CARVING() GTEST_SKIP() << "blocks and values come from malloc in this build"
#else
#define KEL_SKIP_WITHOUT_CARVING() (void)0
#endif

#endif /* KEL_TEST_CARVING_H */
