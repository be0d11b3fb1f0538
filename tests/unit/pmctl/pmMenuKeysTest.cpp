// The menu control as the toolkit's native menus use it: mnemonics of owner-drawn items, the
// keys skipping disabled items, a popup shown at the screen's top edge kept on the screen, and
// MM_SELECTITEM opening a menubar item from the keyboard or hiliting an item of a tracked popup.
#include "pmCtlSupport.h"

namespace {

using pmctltest::CtlTest;
using pmctltest::Seen;

// Popups and menubars driven by keys through the host's input path. The helpers build menus with
// MM_INSERTITEM, and the results are read back from the menu (MM_QUERYSELITEMID) and from the
// WM_COMMAND messages that reached the owner.
class PmMenuKeys : public CtlTest {
  protected:
    static void Add(HWND menu, USHORT id, const char *text, USHORT style = MIS_TEXT, USHORT attr = 0,
                    HWND sub = NULLHANDLE) {
        // MIT_END appends, so items stand in the order of the calls. The structure can live on the
        // stack because the message is sent and done with before Add returns.
        MENUITEM mi{MIT_END, style, attr, id, sub, 0};
        // The answer is dropped, so a failed insertion shows only in the later checks of the test.
        WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(text));
    }
    static void Key(USHORT vk, USHORT chr, UCHAR scan) {
        HostPmKey(vk, chr, scan, 0);
        HostPmKey(vk, chr, scan, KC_KEYUP);
        // Pumping lets a posted WM_COMMAND reach the owner's log before Commands() reads it.
        HostPmPumpUntilIdle();
    }
    // The id of the hilited item, or MIT_NONE when no item is hilited.
    static USHORT Hilited(HWND menu) {
        return SHORT1FROMMR(WinSendMsg(menu, MM_QUERYSELITEMID, MPVOID, MPVOID));
    }
    // The ids of all commands since the log was last cleared, in order. Comparing the whole list
    // therefore also catches an extra or an early command.
    std::vector<ULONG> Commands() {
        std::vector<ULONG> ids;
        for (const pmtest::Msg &m : pmtest::Log()) {
            if (m.hwnd == owner_ && m.msg == WM_COMMAND) {
                ids.push_back(static_cast<ULONG>(m.mp1));
            }
        }
        return ids;
    }
};

TEST_F(PmMenuKeys, AnOwnerDrawnItemKeepsItsTextAndItsMnemonicPicks) {
    // The hook stands in for an owner that draws its items: it gives each a width of 60 and a
    // height of 16, and claims to have drawn them. Other messages leave handled false and go on to
    // WinDefWindowProc.
    Seen().hook = [](HWND, ULONG msg, MPARAM, MPARAM mp2, bool *handled) -> MRESULT {
        if (msg == WM_MEASUREITEM) {
            auto *item = static_cast<POWNERITEM>(PVOIDFROMMP(mp2));
            item->rclItem.xRight = 60;
            *handled = true;
            return MRFROMSHORT(16);
        }
        if (msg == WM_DRAWITEM) {
            *handled = true;
            return MRFROMLONG(TRUE);
        }
        return nullptr;
    };
    HWND menu = WinCreateMenu(HWND_DESKTOP, nullptr);
    Add(menu, 1, "~Open", MIS_OWNERDRAW);
    Add(menu, 2, "~Save ~~as", MIS_OWNERDRAW);
    char text[32] = "";
    // The text comes back as it was inserted, tildes included, so the menu still has the mnemonic
    // although it never draws the text itself.
    WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(2, sizeof(text)), MPFROMP(text));
    EXPECT_STREQ("~Save ~~as", text);
    ASSERT_TRUE(WinPopupMenu(HWND_DESKTOP, owner_, menu, 100, 100, 0, 0x240));
    HostPmPumpUntilIdle();
    // No virtual key, only the character: a lower-case 's' has to match the 'S' marked in "~Save
    // ~~as" and pick item 2.
    Key(0, 's', 0x1F);
    EXPECT_EQ(Commands(), (std::vector<ULONG>{2}));
    Seen().hook = nullptr;
    WinDestroyWindow(menu);
}

TEST_F(PmMenuKeys, UpAndDownSkipSeparatorsAndDisabledItems) {
    HWND menu = WinCreateMenu(HWND_DESKTOP, nullptr);
    Add(menu, 1, "One");
    Add(menu, 0, "", MIS_SEPARATOR);
    Add(menu, 2, "Two", MIS_TEXT, MIA_DISABLED);
    Add(menu, 3, "Three");
    ASSERT_TRUE(WinPopupMenu(HWND_DESKTOP, owner_, menu, 100, 100, 0, 0x240));
    HostPmPumpUntilIdle();
    // With nothing hilited yet, Down takes the first item. The next Down passes both the separator
    // and the disabled item 2 and lands on 3.
    Key(VK_DOWN, 0, 0x50);
    EXPECT_EQ(1, Hilited(menu));
    Key(VK_DOWN, 0, 0x50);
    EXPECT_EQ(3, Hilited(menu));
    Key(VK_DOWN, 0, 0x50);
    EXPECT_EQ(1, Hilited(menu)) << "wraps to the first";
    // Up from the first item wraps the other way, to the last.
    Key(VK_UP, 0, 0x48);
    EXPECT_EQ(3, Hilited(menu));
    Key(VK_ENTER, 0x0D, 0x1C);
    EXPECT_EQ(Commands(), (std::vector<ULONG>{3}));
    WinDestroyWindow(menu);
}

TEST_F(PmMenuKeys, APopupAtTheScreenHeightStaysOnTheScreen) {
    HWND menu = WinCreateMenu(HWND_DESKTOP, nullptr);
    Add(menu, 1, "One");
    Add(menu, 2, "Two");
    LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    // Heights count upwards, so a popup with its bottom edge at cy would lie wholly above the
    // screen. It must be pushed down by its own height: on a screen 768 high, a menu 40 high
    // belongs at y = 728.
    ASSERT_TRUE(WinPopupMenu(HWND_DESKTOP, owner_, menu, 40, cy, 0, 0x240));
    SWP swp;
    WinQueryWindowPos(menu, &swp);
    EXPECT_EQ(cy - swp.cy, swp.y);
    EXPECT_GT(swp.cy, 0);
    // Moved afterwards, as the toolkit moves it so that its top edge is where it was asked.
    WinSetWindowPos(menu, HWND_TOP, 40, cy - swp.cy - 100, 0, 0, SWP_MOVE | SWP_NOADJUST);
    WinQueryWindowPos(menu, &swp);
    EXPECT_EQ(cy - swp.cy - 100, swp.y);
    // No item was chosen to end the tracking, so menu mode is ended explicitly before the menu is
    // destroyed.
    WinSendMsg(menu, MM_ENDMENUMODE, MPFROMSHORT(TRUE), MPVOID);
    WinDestroyWindow(menu);
}

TEST_F(PmMenuKeys, SelectItemOnABarOpensItsSubmenuWithTheFirstEnabledItemHilited) {
    HWND file = WinCreateMenu(HWND_DESKTOP, nullptr);
    Add(file, 11, "Gone", MIS_TEXT, MIA_DISABLED);
    Add(file, 12, "~Close");
    HWND edit = WinCreateMenu(HWND_DESKTOP, nullptr);
    Add(edit, 21, "~Cut");
    // The bar is a child of the owner, which TearDown destroys, so this test destroys no menu
    // itself.
    HWND bar = WinCreateWindow(owner_, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 280, 400, 20, owner_, HWND_TOP,
                               FID_MENU, nullptr, nullptr);
    Add(bar, 1, "~File", MIS_TEXT | MIS_SUBMENU, 0, file);
    Add(bar, 2, "~Edit", MIS_TEXT | MIS_SUBMENU, 0, edit);
    HostPmPumpUntilIdle();
    // The pull-down is not being tracked at this point, so the request is refused and the submenu
    // stays closed.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(file, MM_SELECTITEM, MPFROM2SHORT(11, FALSE), MPVOID)))
        << "only a bar takes it";
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(bar, MM_SELECTITEM, MPFROM2SHORT(2, FALSE), MPVOID)));
    HostPmPumpUntilIdle();
    EXPECT_TRUE(WinIsWindowVisible(edit));
    EXPECT_FALSE(WinIsWindowVisible(file));
    EXPECT_EQ(21, Hilited(edit));
    Key(VK_LEFT, 0, 0x4B);
    EXPECT_TRUE(WinIsWindowVisible(file)) << "Left moves to File and opens it";
    // Two Escapes, so that the open submenu and the bar's menu mode are both left before the bar
    // is asked again.
    Key(VK_ESC, 0x1B, 0x01);
    Key(VK_ESC, 0x1B, 0x01);
    EXPECT_FALSE(WinIsWindowVisible(file));
    WinSendMsg(bar, MM_SELECTITEM, MPFROM2SHORT(1, FALSE), MPVOID);
    HostPmPumpUntilIdle();
    EXPECT_EQ(12, Hilited(file)) << "the disabled first item is passed over";
    Key(VK_ENTER, 0x0D, 0x1C);
    // Just one command in the whole test: opening, moving left and Escape must not post any.
    EXPECT_EQ(Commands(), (std::vector<ULONG>{12}));
}

TEST_F(PmMenuKeys, SelectItemOnATrackedPopupHilitesTheItemAndTheKeysGoOnFromIt) {
    HWND menu = WinCreateMenu(HWND_DESKTOP, nullptr);
    Add(menu, 1, "One");
    Add(menu, 2, "Two");
    Add(menu, 3, "Three");
    Add(menu, 0, "", MIS_SEPARATOR);
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(menu, MM_SELECTITEM, MPFROM2SHORT(2, FALSE), MPVOID)))
        << "not in menu mode";
    ASSERT_TRUE(WinPopupMenu(HWND_DESKTOP, owner_, menu, 100, 100, 0, 0x240));
    HostPmPumpUntilIdle();
    // Drops what opening the popup logged, so that a WM_MENUSELECT found below comes from
    // MM_SELECTITEM.
    pmtest::Log().clear();
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(menu, MM_SELECTITEM, MPFROM2SHORT(1, FALSE), MPVOID)));
    EXPECT_EQ(1, Hilited(menu));
    bool told = false;
    for (const pmtest::Msg &m : pmtest::Log()) {
        // The item id is the low word of mp1. The high word carries other data and is masked off
        // before the comparison.
        told = told || (m.hwnd == owner_ && m.msg == WM_MENUSELECT && (m.mp1 & 0xFFFF) == 1);
    }
    EXPECT_TRUE(told) << "the owner hears the selection";
    // Neither an id that no item has nor the separator's id 0 is accepted, and both refusals leave
    // the hilite on item 1.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(menu, MM_SELECTITEM, MPFROM2SHORT(9, FALSE), MPVOID)));
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(menu, MM_SELECTITEM, MPFROM2SHORT(0, FALSE), MPVOID)))
        << "a separator is not hilited";
    EXPECT_EQ(1, Hilited(menu));
    // MIT_NONE is a valid request, unlike an unknown id: it succeeds and takes the hilite away.
    EXPECT_TRUE(LONGFROMMR(WinSendMsg(menu, MM_SELECTITEM, MPFROM2SHORT(MIT_NONE, FALSE), MPVOID)));
    EXPECT_EQ(static_cast<USHORT>(MIT_NONE), Hilited(menu));
    // Down must start from the item hilited by the message, so 2 leads to 3. Starting afresh would
    // give 1.
    WinSendMsg(menu, MM_SELECTITEM, MPFROM2SHORT(2, FALSE), MPVOID);
    Key(VK_DOWN, 0, 0x50);
    EXPECT_EQ(3, Hilited(menu));
    Key(VK_ENTER, 0x0D, 0x1C);
    // MM_SELECTITEM only hilites. The single command comes from Enter, which also closes the
    // popup.
    EXPECT_EQ(Commands(), (std::vector<ULONG>{3}));
    EXPECT_FALSE(WinIsWindowVisible(menu));
    WinDestroyWindow(menu);
}

TEST_F(PmMenuKeys, ADeepQueryEndsInSubmenusThatCascadeToEachOther) {
    HWND a = WinCreateMenu(HWND_DESKTOP, nullptr);
    HWND b = WinCreateMenu(HWND_DESKTOP, nullptr);
    Add(a, 1, "To B", MIS_TEXT | MIS_SUBMENU, 0, b);
    Add(b, 2, "To A", MIS_TEXT | MIS_SUBMENU, 0, a);
    Add(b, 3, "Leaf");
    MENUITEM mi{};
    // No item has id 99, so the search visits everything it can reach. As a and b hold each other,
    // following submenus without a limit would never return.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(a, MM_QUERYITEM, MPFROM2SHORT(99, TRUE), MPFROMP(&mi))));
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(a, MM_QUERYITEM, MPFROM2SHORT(3, TRUE), MPFROMP(&mi))));
    // Positions count from 0 within the menu that holds the item, so "Leaf", second in b, is at 1.
    EXPECT_EQ(1, mi.iPosition);
    // Removing the items keeps both menus (MM_REMOVEITEM), so neither destroys the other.
    WinSendMsg(a, MM_REMOVEITEM, MPFROM2SHORT(1, FALSE), MPVOID);
    WinSendMsg(b, MM_REMOVEITEM, MPFROM2SHORT(2, FALSE), MPVOID);
    WinDestroyWindow(a);
    WinDestroyWindow(b);
}

} // namespace
