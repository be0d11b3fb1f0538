// The menu defaults read from PM: the font name built from the owner window's default font
// (size in points whatever the pitch, style words), the border width, and the menu options
// that take them.
#include "qoFixture.h"
#include "qoMenu.h"

#include "os2pmctl.h"

#include <string>

extern "C" void QoOS2MenuReadDefaults(HWND hwnd);

namespace {

class MenuDefaultsTest : public QoTest {
  protected:
    void TearDown() override {
        // The process's defaults come back from the owner window's own font.
        HWND owner = MenuWindow("WarpSans");
        QoOS2MenuReadDefaults(owner);
        WinDestroyWindow(owner);
    }
    static HWND MenuWindow(const char *font) {
        HWND hwnd = WinCreateWindow(HWND_DESKTOP, WC_MENU, "", 0, 0, 0, 10, 10, NULLHANDLE,
                                    HWND_BOTTOM, 0x8005, NULL, NULL);
        if (font != NULL && std::string(font) != "WarpSans") {
            WinSetPresParam(hwnd, PP_FONTNAMESIZE, (ULONG)strlen(font) + 1, (PVOID)font);
        }
        return hwnd;
    }
    static std::string FontDefault() {
        Kel_Obj *objPtr = QoOS2GetMenuSystemDefault(NULL, "font", "Font");
        if (objPtr == NULL) {
            return "none";
        }
        Kel_IncrRefCount(objPtr);
        std::string text = Kel_GetString(objPtr);
        Kel_DecrRefCount(objPtr);
        return text;
    }
};

TEST_F(MenuDefaultsTest, AFixedPitchFontGetsItsSizeInPoints) {
    HWND hwnd = MenuWindow("10.System Monospaced");
    QoOS2MenuReadDefaults(hwnd);
    WinDestroyWindow(hwnd);
    EXPECT_EQ("{System Monospaced} 10", FontDefault());
}

TEST_F(MenuDefaultsTest, TheMenuClassFontIsWarpSansNine) {
    HWND hwnd = MenuWindow(NULL);
    QoOS2MenuReadDefaults(hwnd);
    WinDestroyWindow(hwnd);
    EXPECT_EQ("WarpSans 9", FontDefault());
    Kel_Obj *bw = QoOS2GetMenuSystemDefault(NULL, "borderWidth", "BorderWidth");
    ASSERT_NE(nullptr, bw);
    Kel_IncrRefCount(bw);
    EXPECT_EQ(std::to_string(WinQuerySysValue(HWND_DESKTOP, SV_CXBORDER)), Kel_GetString(bw));
    Kel_DecrRefCount(bw);
    EXPECT_EQ(nullptr, QoOS2GetMenuSystemDefault(NULL, "relief", "Relief"));
}

TEST_F(MenuDefaultsTest, OnlyMenusTakeTheSystemDefaults) {
    EXPECT_EQ("1 {WarpSans 9}", Eval("menu .dm; list [.dm cget -borderwidth] [.dm cget -font]"));
    EXPECT_EQ("WarpSans 9 normal", Eval("button .db; .db cget -font"));
    Eval("destroy .dm .db");
}

} // namespace
