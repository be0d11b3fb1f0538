// Tests of the menu control: items and their messages, templates, popup menus tracked in the
// caller's loop (picked by pointer or mnemonic, cascades, Esc, a click outside, moved while
// up) with the owner's exact message order, owner-drawn records, columns and lines, tildes.
#include "pmCtlSupport.h"

#include <tuple>

namespace {

using pmctltest::CtlTest;
using pmctltest::MP;
using pmctltest::Seen;

using Event = std::tuple<ULONG, uintptr_t, uintptr_t>; // message, mp1, mp2

// Widens a window handle to the type of the Event fields, so that an expected handle and a logged
// mp2 compare as plain numbers.
uintptr_t H(HWND hwnd) { return static_cast<uintptr_t>(hwnd); }

// The helpers build a menu detached from the owner, put it up with Post and read back what the
// owner was told. The message log runs through a whole test, so a test with several popups clears
// it before the next one; otherwise Events() would still list the earlier messages.
class PmMenu : public CtlTest {
  protected:
    // The menu starts empty and is given no owner here; WinPopupMenu names the owner later, in
    // Post. The check is an EXPECT because a fatal gtest assertion cannot be used in a function
    // that returns a value.
    HWND Popup() {
        HWND menu = WinCreateMenu(HWND_DESKTOP, nullptr);
        EXPECT_NE(menu, NULLHANDLE);
        return menu;
    }
    // Appends through MIT_END and returns the position the item got, counted from 0. The cast to
    // SHORT keeps a negative error result negative when a test compares it. A cascade's menu must
    // exist before this call, since its handle goes into the MENUITEM.
    static SHORT Add(HWND menu, USHORT id, const char *text, USHORT style = MIS_TEXT, USHORT attr = 0,
                     HWND sub = NULLHANDLE, ULONG hItem = 0) {
        MENUITEM mi{MIT_END, style, attr, id, sub, hItem};
        return static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&mi), MPFROMP(text))));
    }
    // FALSE keeps the search out of submenus, so an item of a cascade must be asked of the
    // cascade's own menu. The rectangle is in the coordinates of the menu window, with y growing
    // upwards.
    static RECTL ItemRect(HWND menu, USHORT id) {
        RECTL r{};
        EXPECT_TRUE(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMRECT, MPFROM2SHORT(id, FALSE), MPFROMP(&r))));
        return r;
    }
    // The screen point in the middle of an item.
    static POINTL At(HWND menu, USHORT id) {
        RECTL r = ItemRect(menu, id);
        POINTL p{(r.xLeft + r.xRight) / 2, (r.yBottom + r.yTop) / 2};
        // The result holds for the place where the menu is now. A test that moves the menu has to
        // call At again afterwards, or the click would land at the old place.
        WinMapWindowPoints(menu, HWND_DESKTOP, &p, 1);
        return p;
    }
    // The last argument of HostPmMouse is the button state, not an event: 0 is none down, 1 is
    // button 1 and 2 is button 2. Moving there first lets the item be selected before the press;
    // press and release are then the changes 0 to button and back to 0. Nothing may be checked
    // before the pump has delivered them.
    static void Click(POINTL p, ULONG button = 1) {
        HostPmMouse(p.x, p.y, 0);
        HostPmMouse(p.x, p.y, button);
        HostPmMouse(p.x, p.y, 0);
        HostPmPumpUntilIdle();
    }
    // The owner's menu messages in order.
    std::vector<Event> Events() {
        std::vector<Event> out;
        for (const pmtest::Msg &m : pmtest::Log()) {
            // The range test takes in WM_INITMENU, WM_MENUSELECT and WM_MENUEND, whose numbers
            // follow one another. Messages to other windows are dropped, and so are the owner's
            // paint and key messages, so an exact comparison sees the menu protocol and nothing
            // else.
            if (m.hwnd == owner_ && ((m.msg >= WM_INITMENU && m.msg <= WM_MENUEND) || m.msg == WM_COMMAND ||
                                     m.msg == WM_SYSCOMMAND)) {
                out.emplace_back(m.msg, m.mp1, m.mp2);
            }
        }
        return out;
    }
    // The bits in fs decide which button picks: the tests choose with button 1 under 0x240 and
    // with button 2 under 0x280. A failed ASSERT leaves just this helper, and the calling test
    // runs on.
    void Post(HWND menu, ULONG fs = 0x240) {
        ASSERT_TRUE(WinPopupMenu(HWND_DESKTOP, owner_, menu, 150, 150, 0, fs));
        HostPmPumpUntilIdle();
    }
    // Three items, the second with a cascade of two.
    HWND Standard(HWND *sub = nullptr) {
        // Both menus are created first because item 2 needs the handle of the cascade. The
        // positions are One 0, More 1, the separator 2 and Three 3; several expected counts and
        // positions below build on this.
        HWND menu = Popup();
        HWND more = Popup();
        Add(more, 21, "~Deep");
        Add(more, 22, "D~eeper");
        Add(menu, 1, "~One\tCtrl+O");
        Add(menu, 2, "~More", MIS_TEXT | MIS_SUBMENU, 0, more);
        Add(menu, 0, "", MIS_SEPARATOR);
        Add(menu, 3, "T~hree");
        if (sub != nullptr) {
            *sub = more;
        }
        return menu;
    }
};

TEST_F(PmMenu, ItemsAreInsertedQueriedChangedAndDeleted) {
    HWND sub = NULLHANDLE;
    HWND menu = Standard(&sub);
    ULONG handle = static_cast<ULONG>(reinterpret_cast<uintptr_t>(&sub)); // a pointer-sized handle
    // Four items hold positions 0 to 3, so the appended one gets 4. It has no text, just its
    // handle.
    EXPECT_EQ(Add(menu, 30, nullptr, MIS_OWNERDRAW, 0, NULLHANDLE, handle), 4);
    // An explicit position of 1 puts the new item before "~More" and moves the later ones up by
    // one, giving 1, 5, 2, 0, 3, 30.
    MENUITEM before{1, MIS_TEXT, 0, 5, NULLHANDLE, 0};
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_INSERTITEM, MPFROMP(&before), MPFROMP("First"))), 1);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID)), 6);
    std::vector<USHORT> ids;
    // Runs one position past the six items on purpose: the seventh query must give MIT_ERROR
    // instead of an id.
    for (SHORT i = 0; i < 7; i++) {
        ids.push_back(SHORT1FROMMR(WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(i), MPVOID)));
    }
    EXPECT_EQ(ids, (std::vector<USHORT>{1, 5, 2, 0, 3, 30, static_cast<USHORT>(MIT_ERROR)}));

    MENUITEM mi{};
    // The second short of mp1 says whether submenus are searched too. Item 22 is in the cascade,
    // so the query fails with FALSE and succeeds with TRUE; the position then returned, 1, counts
    // within the cascade.
    EXPECT_FALSE(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(22, FALSE), MPFROMP(&mi))));
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(22, TRUE), MPFROMP(&mi)))) << "in the submenu";
    EXPECT_EQ(mi.iPosition, 1);
    EXPECT_EQ(mi.id, 22);
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(2, FALSE), MPFROMP(&mi))));
    EXPECT_EQ(mi.afStyle, MIS_TEXT | MIS_SUBMENU);
    EXPECT_EQ(mi.hwndSubMenu, sub);
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(30, FALSE), MPFROMP(&mi))));
    EXPECT_EQ(mi.hItem, handle) << "the whole pointer kept";

    // The first short is the mask of bits to change, the second their new values. Here MIA_CHECKED
    // is set and MIA_DISABLED cleared in one call, so reading back with the full mask must give
    // MIA_CHECKED alone.
    WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(1, FALSE), MPFROM2SHORT(MIA_DISABLED | MIA_CHECKED, MIA_CHECKED));
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(1, FALSE), MPFROMSHORT(0xFFFF))), MIA_CHECKED);
    // Set through the parent menu but read from the cascade itself, which shows that the change
    // reached the real item.
    WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(21, TRUE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(sub, MM_QUERYITEMATTR, MPFROM2SHORT(21, FALSE), MPFROMSHORT(MIA_DISABLED))),
              MIA_DISABLED);
    char text[32];
    // The length counts the raw text without its terminator: "~One" is 4, the tab 1 and "Ctrl+O"
    // 6, which makes 11. The tilde and the tab are kept as they were given.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(1, sizeof text), MPFROMP(text))), 11);
    EXPECT_STREQ(text, "~One\tCtrl+O");

    // Deleting the cascade item destroys its submenu; removing keeps it.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_DELETEITEM, MPFROM2SHORT(2, FALSE), MPVOID)), 5);
    EXPECT_FALSE(WinIsWindow(pm_.hab(), sub));
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_REMOVEITEM, MPFROM2SHORT(5, FALSE), MPVOID)), 4);
    // After both removals the order is 1, 0, 3, 30, so item 3 has moved down to position 2.
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_ITEMPOSITIONFROMID, MPFROM2SHORT(3, FALSE), MPVOID)), 2);
    WinDestroyWindow(menu);
}

TEST_F(PmMenu, TemplatesMakeItemsAndSubmenus) {
    // Two items: "~File" with a submenu holding "E~xit" (id 9), then "~Help" (id 2).
    std::vector<unsigned char> sub = {0, 0, 0, 0, 0, 0, 10, 0, 1, 0, 1, 0, 0, 0, 9, 0};
    for (char c : std::string("E~xit")) {
        sub.push_back(static_cast<unsigned char>(c));
    }
    sub.push_back(0);
    // The byte count is a 16-bit field, low byte first. Writing one byte is enough while the
    // template stays under 256 bytes: 16 bytes of header and item fields, 5 of text and a zero
    // make 22 here, and the outer template comes to 56.
    sub[0] = static_cast<unsigned char>(sub.size());
    std::vector<unsigned char> mt = {0, 0, 0, 0, 0, 0, 10, 0, 2, 0, MIS_TEXT | MIS_SUBMENU, 0, 0, 0, 1, 0};
    // The nested template stands between the fixed fields of its item and the item's text, so
    // "~File" has to be appended after it.
    mt.insert(mt.end(), sub.begin(), sub.end());
    for (char c : std::string("~File")) {
        mt.push_back(static_cast<unsigned char>(c));
    }
    // The leading zero ends "~File"; the six bytes after it are the style, attribute and id words
    // of the second item.
    mt.insert(mt.end(), {0, 1, 0, 0, 0, 2, 0});
    for (char c : std::string("~Help")) {
        mt.push_back(static_cast<unsigned char>(c));
    }
    mt.push_back(0);
    mt[0] = static_cast<unsigned char>(mt.size());
    HWND menu = WinCreateMenu(HWND_DESKTOP, mt.data());
    ASSERT_NE(menu, NULLHANDLE);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID)), 2);
    MENUITEM mi{};
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(9, TRUE), MPFROMP(&mi))));
    char text[16];
    // This message has no flag for submenus, as its second short is the buffer size, yet it must
    // find item 9 in the cascade.
    WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(9, sizeof text), MPFROMP(text));
    EXPECT_STREQ(text, "E~xit");
    WinDestroyWindow(menu);
    // The same as control data of WinCreateWindow.
    menu = WinCreateWindow(HWND_DESKTOP, WC_MENU, "", 0, 0, 0, 0, 0, HWND_DESKTOP, HWND_BOTTOM, 0x8005, mt.data(),
                           nullptr);
    ASSERT_NE(menu, NULLHANDLE);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID)), 2);
    WinDestroyWindow(menu);
    // A template whose count of bytes runs past its items is refused.
    mt[0] = 12;
    // Twelve bytes leave two after the 10-byte header, too few for even the fixed fields of one
    // item, while the header still announces two items.
    EXPECT_EQ(WinCreateMenu(HWND_DESKTOP, mt.data()), NULLHANDLE);
    // A header alone, with a byte count of 10 and no items, is a valid template and gives an empty
    // menu rather than a failure.
    std::vector<unsigned char> empty = {10, 0, 0, 0, 0, 0, 10, 0, 0, 0};
    menu = WinCreateMenu(HWND_DESKTOP, empty.data());
    EXPECT_NE(menu, NULLHANDLE);
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, MPVOID, MPVOID)), 0);
    WinDestroyWindow(menu);
}

TEST_F(PmMenu, PopupReturnsAtOnceAndAPointerPickTellsTheOwnerInOrder) {
    HWND menu = Standard();
    Post(menu, 0x240);
    EXPECT_TRUE(WinIsWindowVisible(menu)) << "shown, WinPopupMenu returned";
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), menu);
    // Moved by the program while it is up (as the toolkit places it): picking follows.
    WinSetWindowPos(menu, HWND_TOP, 200, 60, 0, 0, SWP_MOVE | SWP_NOADJUST);
    POINTL three = At(menu, 3);
    Click(three);
    // Moving onto the item reports it with FALSE, the release reports it again with TRUE as
    // chosen, and 0xFFFF then says that nothing is selected. The command comes after WM_MENUEND,
    // so the owner handles it with the menu already down. TRUE in its mp2 marks a pick by pointer.
    EXPECT_EQ(Events(), (std::vector<Event>{
                            {WM_INITMENU, 0, H(menu)},
                            {WM_MENUSELECT, MP(3, FALSE), H(menu)},
                            {WM_MENUSELECT, MP(3, TRUE), H(menu)},
                            {WM_MENUSELECT, MP(0xFFFF, FALSE), H(menu)},
                            {WM_MENUEND, 0, H(menu)},
                            {WM_COMMAND, 3, MP(CMDSRC_MENU, TRUE)},
                        }));
    EXPECT_FALSE(WinIsWindowVisible(menu));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    WinDestroyWindow(menu);
}

TEST_F(PmMenu, CascadesOpenAndMnemonicsPick) {
    HWND sub = NULLHANDLE;
    HWND menu = Standard(&sub);
    Post(menu, 0x280);
    // "m" opens the cascade, "e" picks "D~eeper" in it; the keys reach the menu, not the focus.
    HostPmKey(0, 'm', 0x32, 0);
    HostPmKey(0, 'm', 0x32, KC_KEYUP);
    HostPmPumpUntilIdle();
    EXPECT_TRUE(WinIsWindowVisible(sub));
    HostPmKey(0, 'e', 0x12, 0);
    HostPmKey(0, 'e', 0x12, KC_KEYUP);
    HostPmPumpUntilIdle();
    // WM_INITMENU for the cascade carries 2, the id of the item that opens it, where the top menu
    // has 0. At the end one deselection comes, from the top menu, and the cascade ends before its
    // parent. FALSE in the command marks a pick by key.
    EXPECT_EQ(Events(), (std::vector<Event>{
                            {WM_INITMENU, 0, H(menu)},
                            {WM_MENUSELECT, MP(2, FALSE), H(menu)},
                            {WM_INITMENU, 2, H(sub)},
                            {WM_MENUSELECT, MP(22, FALSE), H(sub)},
                            {WM_MENUSELECT, MP(22, TRUE), H(sub)},
                            {WM_MENUSELECT, MP(0xFFFF, FALSE), H(menu)},
                            {WM_MENUEND, 0, H(sub)},
                            {WM_MENUEND, 0, H(menu)},
                            {WM_COMMAND, 22, MP(CMDSRC_MENU, FALSE)},
                        }));
    for (const pmtest::Msg &m : pmtest::Log()) {
        // (The release of the last key comes after the menu ended, to the focus.)
        bool press = m.msg == WM_CHAR && (m.mp1 & KC_KEYUP) == 0;
        EXPECT_FALSE(press) << "no key press reached the owner";
    }
    EXPECT_FALSE(WinIsWindowVisible(sub));

    // By the pointer: hovering the cascade item opens it, a button-2 release picks (0x280).
    pmtest::Log().clear();
    Post(menu, 0x280);
    POINTL more = At(menu, 2);
    // Moving with no button down is enough to open the cascade, so its item can be located and
    // clicked after this pump.
    HostPmMouse(more.x, more.y, 0);
    HostPmPumpUntilIdle();
    ASSERT_TRUE(WinIsWindowVisible(sub));
    POINTL deep = At(sub, 21);
    Click(deep, 1);
    EXPECT_TRUE(WinIsWindowVisible(sub)) << "button 1 does not choose in a 0x280 popup";
    Click(deep, 2);
    auto events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (Event{WM_COMMAND, 21, MP(CMDSRC_MENU, TRUE)}));
    WinDestroyWindow(menu);
}

TEST_F(PmMenu, EscAndOutsideClicksEndWithoutCommand) {
    HWND sub = NULLHANDLE;
    HWND menu = Standard(&sub);
    Post(menu);
    POINTL more = At(menu, 2);
    HostPmMouse(more.x, more.y, 0);
    HostPmPumpUntilIdle();
    ASSERT_TRUE(WinIsWindowVisible(sub));
    Tap(VK_ESC, 0x1B, 0x01); // closes the cascade only
    EXPECT_FALSE(WinIsWindowVisible(sub));
    EXPECT_TRUE(WinIsWindowVisible(menu));
    Tap(VK_ESC, 0x1B, 0x01);
    EXPECT_FALSE(WinIsWindowVisible(menu));
    // Closing the cascade by Esc adds no event of its own: there is no WM_MENUEND for it, unlike
    // after a pick inside it. Item 2 stays the selected one until the second Esc takes down the
    // top menu.
    EXPECT_EQ(Events(), (std::vector<Event>{
                            {WM_INITMENU, 0, H(menu)},
                            {WM_MENUSELECT, MP(2, FALSE), H(menu)},
                            {WM_INITMENU, 2, H(sub)},
                            {WM_MENUSELECT, MP(0xFFFF, FALSE), H(menu)},
                            {WM_MENUEND, 0, H(menu)},
                        }));

    // A click outside ends it; the click is spent, the window under it gets none.
    pmtest::Log().clear();
    Post(menu);
    Click(POINTL{120, 380});
    EXPECT_FALSE(WinIsWindowVisible(menu));
    // The deselection is sent even though no item was ever selected in this popup.
    EXPECT_EQ(Events(), (std::vector<Event>{
                            {WM_INITMENU, 0, H(menu)},
                            {WM_MENUSELECT, MP(0xFFFF, FALSE), H(menu)},
                            {WM_MENUEND, 0, H(menu)},
                        }));
    // Looks through the log for every window, not just the owner, so the press may not turn up
    // anywhere else either.
    for (const pmtest::Msg &m : pmtest::Log()) {
        EXPECT_NE(m.msg, static_cast<ULONG>(WM_BUTTON1DOWN));
    }
    // Disabled items are not chosen.
    pmtest::Log().clear();
    WinSendMsg(menu, MM_SETITEMATTR, MPFROM2SHORT(3, FALSE), MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
    Post(menu);
    Click(At(menu, 3));
    // A click on a disabled item neither picks nor dismisses, so the menu has to be ended by Esc
    // before the test destroys it.
    EXPECT_TRUE(WinIsWindowVisible(menu));
    EXPECT_TRUE(Owner(WM_COMMAND).empty());
    Tap(VK_ESC, 0x1B, 0x01);
    WinDestroyWindow(menu);
}

TEST_F(PmMenu, AMenuDestroyedWhileUpEndsMenuMode) {
    HWND sub = NULLHANDLE;
    HWND menu = Standard(&sub);
    Post(menu);
    // The first WM_MENUSELECT comes from the move at the start of Click, so the menu is gone
    // before the press and release of the same click are handled. The tracking code must not use
    // the menu again after this message returns, and must still give up the capture.
    Seen().hook = [menu](HWND, ULONG msg, MPARAM, MPARAM, bool *) -> MRESULT {
        if (msg == WM_MENUSELECT) {
            WinDestroyWindow(menu);
        }
        return nullptr;
    };
    POINTL one = At(menu, 1);
    Click(one);
    Seen().hook = nullptr;
    EXPECT_FALSE(WinIsWindow(pm_.hab(), menu));
    EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), NULLHANDLE);
    EXPECT_TRUE(Owner(WM_COMMAND).empty());
    // Keys go to the focus again.
    pmtest::Log().clear();
    Tap(VK_ESC, 0x1B, 0x01);
    EXPECT_FALSE(pmtest::Messages(WM_CHAR).empty());
    WinDestroyWindow(sub);
}

TEST_F(PmMenu, OwnerDrawnItemsAreMeasuredAndDrawnThroughTheOwner) {
    HWND menu = Popup();
    static int entries[2];
    for (USHORT i = 0; i < 2; i++) {
        Add(menu, static_cast<USHORT>(40 + i), nullptr, MIS_OWNERDRAW, 0, NULLHANDLE,
            static_cast<ULONG>(reinterpret_cast<uintptr_t>(&entries[i])));
    }
    // The owner's answers come from this hook; setting *handled says that its result counts. The
    // cast of mp2 is harmless for other messages because the pointer is used for the two
    // owner-draw messages alone.
    Seen().hook = [](HWND, ULONG msg, MPARAM, MPARAM mp2, bool *handled) -> MRESULT {
        auto *oi = static_cast<POWNERITEM>(PVOIDFROMMP(mp2));
        if (msg == WM_MEASUREITEM) {
            *handled = true;
            // The width is handed back through the rectangle and the height as the result, so each
            // item asks for 80 by 18.
            oi->rclItem.xRight = oi->rclItem.xLeft + 80;
            return MRFROMSHORT(18);
        }
        if (msg == WM_DRAWITEM) {
            *handled = true;
            // The item's space takes RGB colours from a logical colour table.
            EXPECT_TRUE(GpiCreateLogColorTable(oi->hps, 0, LCOLF_RGB, 0, 0, nullptr));
            WinFillRect(oi->hps, &oi->rclItem, (oi->fsAttribute & MIA_HILITED) != 0 ? 0x654321 : 0x123456);
            return MRFROMLONG(TRUE);
        }
        return nullptr;
    };
    Post(menu);
    ASSERT_EQ(Seen().measures.size(), 2u);
    EXPECT_EQ(Seen().measures[1].idItem, 41);
    EXPECT_EQ(Seen().measures[1].hItem, static_cast<ULONG>(reinterpret_cast<uintptr_t>(&entries[1])));
    EXPECT_EQ(Seen().measures[1].hwnd, menu);
    SWP swp;
    WinQueryWindowPos(menu, &swp);
    // A border of 1 on each side makes 80 + 2 = 82 wide and 2 * 18 + 2 = 38 high.
    EXPECT_EQ(swp.cx, 82) << "the measured width and the border";
    EXPECT_EQ(swp.cy, 38);
    ASSERT_EQ(Seen().draws.size(), 2u);
    const OWNERITEM &full = Seen().draws[0];
    EXPECT_EQ(full.idItem, 40);
    EXPECT_EQ(full.fsAttribute, full.fsAttributeOld) << "a full redraw";
    EXPECT_EQ(full.rclItem.xLeft, 1);
    // With y growing upwards, the first item lies under the top border: 38 - 1 = 37 down to 37 -
    // 18 = 19. The second takes 19 down to 1, so the rows 28 and 10 read below are the middles of
    // the two items.
    EXPECT_EQ(full.rclItem.yTop, 37);
    EXPECT_EQ(full.rclItem.yBottom, 19);
    EXPECT_EQ(Pel(menu, 40, 28), 0x123456u);

    Seen().draws.clear();
    POINTL second = At(menu, 41);
    HostPmMouse(second.x, second.y, 0);
    HostPmPumpUntilIdle();
    // Just the item whose state changed is drawn again. The old and new attributes now differ by
    // MIA_HILITED, which tells the owner that this is a change of highlight and not a full redraw.
    ASSERT_EQ(Seen().draws.size(), 1u);
    EXPECT_EQ(Seen().draws[0].idItem, 41);
    EXPECT_EQ(Seen().draws[0].fsAttribute, static_cast<ULONG>(MIA_HILITED));
    EXPECT_EQ(Seen().draws[0].fsAttributeOld, 0u);
    EXPECT_EQ(Pel(menu, 40, 10), 0x654321u);
    Tap(VK_ESC, 0x1B, 0x01);

    // Or a palette is selected into it, and its entries are the colours drawn.
    static HPAL palette = NULLHANDLE;
    ULONG entries2[2] = {0x00AA5500, 0x0011CC22};
    palette = GpiCreatePalette(pm_.hab(), 0, LCOLF_CONSECRGB, 2, entries2);
    ASSERT_NE(palette, NULLHANDLE);
    Seen().hook = [](HWND, ULONG msg, MPARAM, MPARAM mp2, bool *handled) -> MRESULT {
        auto *oi = static_cast<POWNERITEM>(PVOIDFROMMP(mp2));
        if (msg == WM_MEASUREITEM) {
            *handled = true;
            oi->rclItem.xRight = oi->rclItem.xLeft + 80;
            return MRFROMSHORT(18);
        }
        if (msg == WM_DRAWITEM) {
            *handled = true;
            EXPECT_NE(GpiSelectPalette(oi->hps, palette), PAL_ERROR);
            // With the palette selected, the colour is an index: 1 is the second entry,
            // 0x0011CC22. Taken as an RGB value it would be nearly black.
            WinFillRect(oi->hps, &oi->rclItem, 1);
            // The palette must be out of the presentation space again before the test deletes it,
            // because a selected palette cannot be deleted.
            GpiSelectPalette(oi->hps, NULLHANDLE);
            return MRFROMLONG(TRUE);
        }
        return nullptr;
    };
    Post(menu);
    EXPECT_EQ(Pel(menu, 40, 28), 0x11CC22u);
    Tap(VK_ESC, 0x1B, 0x01);
    Seen().hook = nullptr;
    GpiDeletePalette(palette);
    WinDestroyWindow(menu);
}

TEST_F(PmMenu, BreaksStartColumnsAndBarsWrapInLines) {
    HWND menu = Popup();
    Add(menu, 1, "Alpha");
    Add(menu, 2, "Beta");
    Add(menu, 3, "Gamma", MIS_TEXT | MIS_BREAK);
    Add(menu, 4, "Delta");
    Post(menu);
    RECTL a = ItemRect(menu, 1), b = ItemRect(menu, 2), c = ItemRect(menu, 3), d = ItemRect(menu, 4);
    // Columns touch without a gap. The break restarts at the top, so Gamma lines up with Alpha and
    // Delta with Beta.
    EXPECT_EQ(c.xLeft, a.xRight) << "a second column";
    EXPECT_EQ(c.yTop, a.yTop);
    EXPECT_EQ(d.yTop, b.yTop);
    EXPECT_EQ(b.xLeft, a.xLeft);
    Tap(VK_ESC, 0x1B, 0x01);
    WinDestroyWindow(menu);

    // A menubar 300 pels wide: 20 items wrap into lines SV_CYMENU high; MIS_BREAK starts one.
    HWND bar = WinCreateWindow(owner_, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 200, 300, 100, owner_, HWND_TOP,
                               FID_MENU, nullptr, nullptr);
    std::vector<std::string> names;
    for (int i = 1; i <= 20; i++) {
        names.push_back("F" + std::to_string(i));
        Add(bar, static_cast<USHORT>(i), names.back().c_str());
    }
    std::vector<LONG> tops;
    LONG rowRight = 0;
    for (USHORT i = 1; i <= 20; i++) {
        RECTL r = ItemRect(bar, i);
        EXPECT_LE(r.xRight, 300);
        EXPECT_EQ(r.yTop - r.yBottom, WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));
        // A top edge different from the last one means a new line, which must start at x 0. Within
        // a line, an item must begin exactly where the one before it ended, so gaps and overlaps
        // both fail.
        if (tops.empty() || tops.back() != r.yTop) {
            tops.push_back(r.yTop);
            EXPECT_EQ(r.xLeft, 0);
        } else {
            EXPECT_EQ(r.xLeft, rowRight);
        }
        rowRight = r.xRight;
    }
    ASSERT_EQ(tops.size(), 2u);
    EXPECT_EQ(tops[0], 100);
    EXPECT_EQ(tops[1], 100 - WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));
    Add(bar, 21, "Next", MIS_TEXT | MIS_BREAK);
    EXPECT_EQ(ItemRect(bar, 21).xLeft, 0);
    // The break opens a third line below the second, whatever room was left there.
    EXPECT_EQ(ItemRect(bar, 21).yTop, tops[1] - WinQuerySysValue(HWND_DESKTOP, SV_CYMENU));
}

TEST_F(PmMenu, MenubarDropsItsSubmenuAndChooses) {
    HWND file = Popup();
    Add(file, 11, "~Open");
    Add(file, 12, "E~xit", MIS_TEXT | MIS_SYSCOMMAND);
    HWND bar = WinCreateWindow(owner_, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 280, 400, 20, owner_, HWND_TOP,
                               FID_MENU, nullptr, nullptr);
    Add(bar, 1, "~File", MIS_TEXT | MIS_SUBMENU, 0, file);
    Add(bar, 2, "~Go");
    HostPmPumpUntilIdle();
    // Drops what creating the bar and its items logged, so that the first event checked below
    // belongs to the click.
    pmtest::Log().clear();
    POINTL f = At(bar, 1);
    HostPmMouse(f.x, f.y, 1);
    HostPmMouse(f.x, f.y, 0);
    HostPmPumpUntilIdle();
    ASSERT_TRUE(WinIsWindowVisible(file)) << "dropped below the item";
    RECTL fileRect, itemRect = ItemRect(bar, 1);
    // A RECTL is two points in a row, lower left then upper right, so mapping two points converts
    // the whole rectangle.
    WinMapWindowPoints(bar, HWND_DESKTOP, reinterpret_cast<PPOINTL>(&itemRect), 2);
    WinQueryWindowRect(file, &fileRect);
    WinMapWindowPoints(file, HWND_DESKTOP, reinterpret_cast<PPOINTL>(&fileRect), 2);
    EXPECT_EQ(fileRect.yTop, itemRect.yBottom);
    EXPECT_EQ(fileRect.xLeft, itemRect.xLeft);
    // Down then Enter chooses "E~xit", a system command.
    Tap(VK_DOWN, 0, 0x50);
    Tap(VK_DOWN, 0, 0x50);
    Tap(VK_ENTER, 0x0D, 0x1C);
    auto events = Events();
    ASSERT_FALSE(events.empty());
    // For a menubar mp1 is its window id, FID_MENU here, where a popup gives 0.
    EXPECT_EQ(events.front(), (Event{WM_INITMENU, FID_MENU, H(bar)}));
    EXPECT_EQ(events.back(), (Event{WM_SYSCOMMAND, 12, MP(CMDSRC_MENU, FALSE)}));
    EXPECT_TRUE(Owner(WM_COMMAND).empty());
    EXPECT_FALSE(WinIsWindowVisible(file));
    EXPECT_EQ(SHORT1FROMMR(WinSendMsg(bar, MM_QUERYSELITEMID, MPVOID, MPVOID)), static_cast<USHORT>(MIT_NONE));

    // F10 style: MM_STARTMENUMODE, Right, Enter picks "~Go" without a submenu.
    pmtest::Log().clear();
    // Menu mode begins on the first item without dropping its submenu, so one Right reaches "~Go"
    // and Enter picks it at once.
    WinSendMsg(bar, MM_STARTMENUMODE, MPFROM2SHORT(FALSE, FALSE), MPVOID);
    Tap(VK_RIGHT, 0, 0x4D);
    Tap(VK_ENTER, 0x0D, 0x1C);
    ASSERT_FALSE(Owner(WM_COMMAND).empty());
    EXPECT_EQ(Owner(WM_COMMAND).back().mp1, 2u);
}

TEST_F(PmMenu, TitleButtonDropsTheSystemMenu) {
    HWND items = Popup();
    Add(items, SC_RESTORE, "~Restore", MIS_TEXT | MIS_SYSCOMMAND);
    Add(items, 0, "", MIS_SEPARATOR);
    Add(items, SC_CLOSE, "~Close\tAlt+F4", MIS_TEXT | MIS_SYSCOMMAND);
    HWND button = WinCreateWindow(owner_, WC_MENU, "", WS_VISIBLE | MS_TITLEBUTTON, 0, 282, 18, 18, owner_,
                                  HWND_TOP, FID_SYSMENU, nullptr, nullptr);
    Add(button, SC_SYSMENU, nullptr, MIS_BITMAP | MIS_SUBMENU | MIS_SYSCOMMAND, 0, items);
    HostPmPumpUntilIdle();
    RECTL r = ItemRect(button, SC_SYSMENU);
    EXPECT_EQ(r.xRight - r.xLeft, 18) << "the one item fills the button";
    EXPECT_EQ(r.yTop - r.yBottom, 18);
    // The item was added with neither text nor a bitmap handle, so the glyph read here is drawn by
    // the control itself.
    EXPECT_EQ(Pel(button, 9, 9), Sys(SYSCLR_BUTTONMIDDLE)) << "its glyph";
    MENUITEM mi{};
    ASSERT_TRUE(LONGFROMMR(WinSendMsg(button, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, TRUE), MPFROMP(&mi))));
    EXPECT_EQ(mi.hwndSubMenu, items);
    pmtest::Log().clear();
    // A full click drops the menu and the release leaves it up; a second click inside it makes the
    // choice.
    Click(At(button, SC_SYSMENU));
    ASSERT_TRUE(WinIsWindowVisible(items));
    Click(At(items, SC_CLOSE));
    EXPECT_FALSE(WinIsWindowVisible(items));
    auto events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), (Event{WM_SYSCOMMAND, SC_CLOSE, MP(CMDSRC_MENU, TRUE)}));
}

TEST_F(PmMenu, DoubleTildeIsOneTildeAndNoMnemonic) {
    HWND menu = Popup();
    Add(menu, 1, "~~A ~Bee");
    Add(menu, 2, "a~~b");
    Post(menu);
    // The "a~~b" item shows "a~b" in the menu text colour, as many pels as the same plain text.
    RECTL r = ItemRect(menu, 2);
    // The plain control is as high as the menu item, and its text is centred and drawn without any
    // tilde handling. It gives the count of pels to expect for "a~b".
    HWND plain = Child(WC_STATIC, "a~b", 0x90000000UL | SS_TEXT | DT_VCENTER, 10, 10, 100, r.yTop - r.yBottom, 5);
    HostPmPumpUntilIdle();
    // Counts the pels of exactly one colour; the right and top edges are not part of the area.
    // Counts do not depend on where the text starts, so the different left margins of the two
    // windows do not matter.
    auto ink = [this](HWND hwnd, const RECTL &area, ULONG color) {
        int n = 0;
        for (LONG y = area.yBottom; y < area.yTop; y++) {
            for (LONG x = area.xLeft; x < area.xRight; x++) {
                n += Pel(hwnd, x, y) == color ? 1 : 0;
            }
        }
        return n;
    };
    int menuInk = ink(menu, r, Sys(SYSCLR_MENUTEXT));
    // Without this floor, two blank areas would compare equal and the next check would pass with
    // no text drawn.
    EXPECT_GT(menuInk, 10);
    EXPECT_EQ(menuInk, ink(plain, RECTL{0, 0, 100, r.yTop - r.yBottom}, Sys(SYSCLR_WINDOWSTATICTEXT)));
    // "a" is no mnemonic (its tilde was doubled); "b" is.
    HostPmKey(0, 'a', 0x1E, 0);
    HostPmPumpUntilIdle();
    EXPECT_TRUE(Owner(WM_COMMAND).empty());
    HostPmKey(0, 'b', 0x30, 0);
    HostPmPumpUntilIdle();
    ASSERT_EQ(Owner(WM_COMMAND).size(), 1u);
    EXPECT_EQ(Owner(WM_COMMAND)[0].mp1, 1u);
    WinDestroyWindow(menu);
}

} // namespace
