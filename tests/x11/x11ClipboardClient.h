// Test helpers of the display tests: another client of the server pasting the CLIPBOARD
// selection, and another client owning it.
#ifndef X11_CLIPBOARD_CLIENT_H
#define X11_CLIPBOARD_CLIENT_H

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace x11test {

// Plays the other side of the CLIPBOARD selection over plain xcb connections. XPaste converts the
// selection into a property of a throwaway window and reads it on the caller's connection.
// OtherOwner takes the selection on a connection of its own and answers requests from a thread
// that runs Serve until the destructor stops it. Serve writes the data to the requestor's property
// first and sends the notify after it, and XPaste reads the property only after that notify.
// InternAtom waits for the server's answer and creates the atom when it does not exist yet.
inline xcb_atom_t InternAtom(xcb_connection_t *c, const char *name) {
    xcb_intern_atom_reply_t *r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t a = r->atom;
    free(r);
    return a;
}

// Asks the CLIPBOARD's owner for a target, as a client of the test's own; "<refused>" when it
// refuses, "<timeout>" after 3 s.
inline std::string XPaste(xcb_connection_t *conn, xcb_window_t root, const char *targetName,
                          xcb_atom_t *type = nullptr) {
    // The requestor has to be a window: the owner writes its answer to a property of it and sends
    // the notify to it. It is never mapped, so input-only is enough.
    xcb_window_t w = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_atom_t clip = InternAtom(conn, "CLIPBOARD"), target = InternAtom(conn, targetName),
               prop = InternAtom(conn, "TEST_PASTE");
    xcb_convert_selection(conn, w, clip, target, prop, XCB_CURRENT_TIME);
    xcb_flush(conn);
    std::string out = "<timeout>";
    // 300 waits of 10 ms make the 3 s. A round that takes some other event does not sleep, so such
    // events shorten the limit a little.
    for (int i = 0; i < 300; i++) {
        xcb_generic_event_t *e = xcb_poll_for_event(conn);
        if (e == nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // The top bit marks events made with SendEvent, as an owner's notify is; without the mask
        // the comparison would miss it.
        if ((e->response_type & 0x7F) == XCB_SELECTION_NOTIFY) {
            auto *n = reinterpret_cast<xcb_selection_notify_event_t *>(e);
            if (n->property == XCB_NONE) {
                out = "<refused>";
            } else {
                // The third argument deletes the property once it is read. The length counts
                // 32-bit units, so 1 << 20 allows 4 MiB.
                xcb_get_property_reply_t *r = xcb_get_property_reply(
                    conn, xcb_get_property(conn, 1, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
                int len = xcb_get_property_value_length(r);
                if (type != nullptr) {
                    *type = r->type;
                }
                out.assign(static_cast<const char *>(xcb_get_property_value(r)), static_cast<size_t>(len));
                free(r);
            }
            free(e);
            break;
        }
        free(e);
    }
    xcb_destroy_window(conn, w);
    return out;
}

// Another client that owns CLIPBOARD on a thread of its own: answers UTF8_STRING with its
// text at once, or by INCR in pieces, or never.
struct OtherOwner {
    enum Mode { Direct, Incremental, Silent };
    xcb_connection_t *c;
    xcb_window_t w;
    std::thread thread;
    // Set by the destructor's thread and read by Serve's, hence atomic.
    std::atomic<bool> stop{false};
    OtherOwner(std::string text, Mode mode) {
        c = xcb_connect(nullptr, nullptr);
        xcb_screen_t *s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        w = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_atom_t clip = InternAtom(c, "CLIPBOARD");
        xcb_set_selection_owner(c, w, clip, XCB_CURRENT_TIME);
        // The reply comes only after the server has handled the requests before it, so the
        // selection is owned when the constructor returns and a paste made next finds this owner.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        // Started last, when c and w are set. The lambda holds its own copy of the text, which
        // outlives the constructor's argument.
        thread = std::thread([this, text, mode] { Serve(text, mode); });
    }
    ~OtherOwner() {
        stop = true;
        // Serve uses the connection until it returns, so the join must precede the disconnect.
        // Closing the connection destroys the window, and with it the ownership.
        thread.join();
        xcb_disconnect(c);
    }
    void Serve(const std::string &text, Mode mode) {
        xcb_atom_t utf8 = InternAtom(c, "UTF8_STRING"), incr = InternAtom(c, "INCR");
        const size_t piece = 65536;
        size_t sent = 0;
        xcb_window_t requestor = 0;
        xcb_atom_t property = 0;
        while (!stop) {
            xcb_generic_event_t *e = xcb_poll_for_event(c);
            if (e == nullptr) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            uint8_t type = e->response_type & 0x7F;
            // In Silent mode a request is just freed below, and the requestor gets no notify at
            // all.
            if (type == XCB_SELECTION_REQUEST && mode != Silent) {
                auto *r = reinterpret_cast<xcb_selection_request_event_t *>(e);
                xcb_selection_notify_event_t n{};
                n.response_type = XCB_SELECTION_NOTIFY;
                n.requestor = r->requestor;
                n.selection = r->selection;
                n.target = r->target;
                n.time = r->time;
                n.property = r->target == utf8 ? r->property : XCB_NONE;
                if (r->target == utf8 && mode == Direct) {
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, r->property, utf8, 8,
                                        static_cast<uint32_t>(text.size()), text.data());
                } else if (r->target == utf8) {
                    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
                    // Property changes on another client's window are reported only to those who
                    // select them. This must precede the notify, or the requestor's first delete
                    // could be missed.
                    xcb_change_window_attributes(c, r->requestor, XCB_CW_EVENT_MASK, &mask);
                    uint32_t size = static_cast<uint32_t>(text.size());
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, r->property, incr, 32, 1, &size);
                    requestor = r->requestor;
                    property = r->property;
                    sent = 0;
                }
                xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&n));
                xcb_flush(c);
            } else if (type == XCB_PROPERTY_NOTIFY && requestor != 0) {
                auto *pn = reinterpret_cast<xcb_property_notify_event_t *>(e);
                // A delete says the requestor has taken the last piece. The writes made here also
                // cause events, with the state NewValue, and must not count.
                if (pn->window == requestor && pn->atom == property && pn->state == XCB_PROPERTY_DELETE) {
                    // 300000 bytes go as four pieces of 65536, one of 37856 and then an empty one.
                    size_t n = std::min(piece, text.size() - sent);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, requestor, property, utf8, 8,
                                        static_cast<uint32_t>(n), text.data() + sent);
                    sent += n;
                    if (n == 0) {
                        requestor = 0; // the empty piece ends it
                    }
                    xcb_flush(c);
                }
            }
            free(e);
        }
    }
};

} // namespace x11test

#endif /* X11_CLIPBOARD_CLIENT_H */
