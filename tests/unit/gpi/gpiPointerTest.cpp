// Tests of pointers: system pointers are never destroyed, pointers load from the resource
// table of a library found by its module handle, and bad or missing resources give none.
#include <os2gpi.h>
#include <os2module.h>
#include <os2res.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The first part asks for a set of system pointers and checks that destroying one is refused. The
// second part loads a library and uses its module handle to load pointers by resource id, then
// tries ids and a handle that must give none. The module is freed last, after both pointers made
// from it are destroyed.
TEST(GpiPointers, SystemPointersStayAndResourcePointersComeAndGo) {
    const LONG ids[] = {SPTR_ARROW, SPTR_TEXT, SPTR_WAIT, SPTR_MOVE, SPTR_SIZENWSE,
                        SPTR_SIZENESW, SPTR_SIZEWE, SPTR_SIZENS, SPTR_ILLEGAL};
    for (LONG id : ids) {
        HPOINTER p = WinQuerySysPointer(HWND_DESKTOP, id, FALSE);
        ASSERT_NE(p, NULLHANDLE) << id;
        EXPECT_FALSE(WinDestroyPointer(p)) << "system pointer " << id;
        // The same handle comes back after the refused destroy, so the pointer is still there and
        // a second query makes no new one.
        EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, id, FALSE), p);
    }

    std::string path = std::string(KEL_TEST_EXT_DIR) + "/gpiPointers.dll";
    char failed[256] = "";
    HMODULE mod = NULLHANDLE;
    ASSERT_EQ(DosLoadModule(failed, sizeof failed, path.c_str(), &mod), NO_ERROR) << failed;
    HPOINTER own = WinLoadPointer(HWND_DESKTOP, mod, 1);
    HPOINTER cursor = WinLoadPointer(HWND_DESKTOP, mod, 12289);
    ASSERT_NE(own, NULLHANDLE);
    ASSERT_NE(cursor, NULLHANDLE);
    EXPECT_NE(own, cursor);
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, mod, 12290), NULLHANDLE) << "a broken picture";
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, mod, 12291), NULLHANDLE) << "no such resource";
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, mod, 7), NULLHANDLE) << "a bitmap, not a pointer";
    EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0x4242, 1), NULLHANDLE) << "no such module";
    ULONG cb = 0;
    // Finding the bitmap under id 7 shows that its refusal above came from the type, not from a
    // missing resource.
    EXPECT_NE(HostFindResource(mod, RT_BITMAP, 7, &cb), nullptr);
    EXPECT_GT(cb, 0u);
    EXPECT_TRUE(WinSetPointer(HWND_DESKTOP, own));
    EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), own);
    // Puts the arrow back first, so that own is not the desktop's current pointer when it is
    // destroyed.
    WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
    EXPECT_TRUE(WinDestroyPointer(own));
    EXPECT_FALSE(WinDestroyPointer(own)) << "already destroyed";
    EXPECT_TRUE(WinDestroyPointer(cursor));
    EXPECT_EQ(DosFreeModule(mod), NO_ERROR);
}

} // namespace
