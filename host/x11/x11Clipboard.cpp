// The clipboard bridge: while PM's clipboard holds text that PM placed, the presenter owns the
// X CLIPBOARD and answers UTF8_STRING, STRING and TARGETS; while another client owns it, PM's
// CF_TEXT is fetched from that client (2-second limit, INCR transfers up to 16 MB, invalid
// UTF-8 replaced), without the presenter ever waiting for the client.
#include "x11State.h"

#include "../pm/pmPresent.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace host {
namespace x11 {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMostForeignText = 16u * 1024 * 1024;
constexpr auto kFetchLimit = std::chrono::seconds(2);

enum class Stage { Idle, Waiting, Incremental };

struct Bridge {
    // Guarded by the presenter's lock.
    bool setAsked = false;
    bool setHas = false;
    std::string setUtf8;
    uint64_t fetchAsked = 0, fetchDone = 0;
    int fetchResult = 0; // 1 text, 0 no other owner, -1 the owner gave none
    std::string fetchUtf8;
    // The presenter thread's own.
    xcb_window_t window = 0;
    bool owned = false;
    std::string ownedUtf8;
    Stage stage = Stage::Idle;
    uint64_t ticket = 0;
    xcb_atom_t target = 0;
    std::string buffer;
    Clock::time_point deadline;
};

Bridge &B() {
    static auto *bridge = new Bridge();
    return *bridge;
}

std::string Latin1ToUtf8(const std::string &latin) {
    std::string out;
    for (char ch : latin) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string Utf8ToLatin1(const std::string &utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); i++) {
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
        } else if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            uint32_t c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
            i++;
        } else if ((b & 0xC0) != 0x80) {
            out.push_back('?'); // a character beyond Latin-1 (its continuation bytes are skipped)
        }
    }
    return out;
}

// Ends a fetch: 1 with the text, 0 when no other client owns the selection, -1 when its owner
// gave nothing usable in time.
void Finish(int result) {
    Presenter &p = P();
    Bridge &b = B();
    xcb_delete_property(p.c, b.window, p.property);
    {
        std::lock_guard<std::mutex> guard(p.lock);
        b.fetchDone = b.ticket;
        b.fetchResult = result;
        b.fetchUtf8 = result > 0 ? b.buffer : std::string();
    }
    b.buffer.clear();
    b.stage = Stage::Idle;
    p.done.notify_all();
}

void Convert(xcb_atom_t target) {
    Presenter &p = P();
    Bridge &b = B();
    b.target = target;
    xcb_convert_selection(p.c, b.window, p.clipboard, target, p.property, XCB_CURRENT_TIME);
}

void StartFetch() {
    Presenter &p = P();
    Bridge &b = B();
    xcb_get_selection_owner_reply_t *r =
        xcb_get_selection_owner_reply(p.c, xcb_get_selection_owner(p.c, p.clipboard), nullptr);
    xcb_window_t owner = r != nullptr ? r->owner : static_cast<xcb_window_t>(XCB_NONE);
    free(r);
    b.buffer.clear();
    if (owner == XCB_NONE || owner == b.window) {
        Finish(0);
        return;
    }
    b.stage = Stage::Waiting;
    b.deadline = Clock::now() + kFetchLimit;
    Convert(p.utf8String);
}

// Reads and deletes the transfer property; false when it could not be read.
bool ReadProperty(xcb_atom_t *type, std::string *data) {
    Presenter &p = P();
    Bridge &b = B();
    xcb_get_property_reply_t *r = xcb_get_property_reply(
        p.c,
        xcb_get_property(p.c, 1, b.window, p.property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                         static_cast<uint32_t>(kMostForeignText / 4 + 1)),
        nullptr);
    if (r == nullptr) {
        return false;
    }
    *type = r->type;
    int n = xcb_get_property_value_length(r);
    data->assign(static_cast<const char *>(xcb_get_property_value(r)), static_cast<size_t>(n > 0 ? n : 0));
    bool whole = r->bytes_after == 0;
    free(r);
    return whole;
}

void Arrived(const std::string &data, xcb_atom_t type) {
    Presenter &p = P();
    Bridge &b = B();
    b.buffer += type == XCB_ATOM_STRING ? Latin1ToUtf8(data) : data;
    (void)p;
}

void Notified(const xcb_selection_notify_event_t *e) {
    Presenter &p = P();
    Bridge &b = B();
    if (b.stage != Stage::Waiting || e->requestor != b.window || e->selection != p.clipboard) {
        return;
    }
    if (e->property == XCB_NONE) {
        if (b.target == p.utf8String) {
            Convert(XCB_ATOM_STRING); // an older client: Latin-1 text
        } else {
            Finish(-1);
        }
        return;
    }
    xcb_atom_t type = 0;
    std::string data;
    if (!ReadProperty(&type, &data)) {
        Finish(-1); // more than the limit
        return;
    }
    if (type == p.incr) {
        b.stage = Stage::Incremental; // deleting the property asked for the first piece
        return;
    }
    Arrived(data, type);
    Finish(1);
}

void PropertyChanged(const xcb_property_notify_event_t *e) {
    Presenter &p = P();
    Bridge &b = B();
    if (b.stage != Stage::Incremental || e->window != b.window || e->atom != p.property ||
        e->state != XCB_PROPERTY_NEW_VALUE) {
        return;
    }
    xcb_atom_t type = 0;
    std::string data;
    if (!ReadProperty(&type, &data)) {
        Finish(-1);
        return;
    }
    if (data.empty()) {
        Finish(1); // the last, empty piece
        return;
    }
    Arrived(data, type);
    if (b.buffer.size() > kMostForeignText) {
        Finish(-1); // refused: more than 16 MB
    }
}

void Requested(const xcb_selection_request_event_t *e) {
    Presenter &p = P();
    Bridge &b = B();
    xcb_selection_notify_event_t reply{};
    reply.response_type = XCB_SELECTION_NOTIFY;
    reply.time = e->time;
    reply.requestor = e->requestor;
    reply.selection = e->selection;
    reply.target = e->target;
    reply.property = XCB_NONE;
    xcb_atom_t property = e->property != XCB_NONE ? e->property : e->target;
    if (b.owned && e->selection == p.clipboard) {
        if (e->target == p.targets) {
            xcb_atom_t offered[3] = {p.targets, p.utf8String, XCB_ATOM_STRING};
            xcb_change_property(p.c, XCB_PROP_MODE_REPLACE, e->requestor, property, XCB_ATOM_ATOM, 32, 3, offered);
            reply.property = property;
        } else if (e->target == p.utf8String || e->target == XCB_ATOM_STRING) {
            std::string text = e->target == p.utf8String ? b.ownedUtf8 : Utf8ToLatin1(b.ownedUtf8);
            if (text.size() + 64 <= p.maxRequestBytes) {
                xcb_change_property(p.c, XCB_PROP_MODE_REPLACE, e->requestor, property, e->target, 8,
                                    static_cast<uint32_t>(text.size()), text.data());
                reply.property = property;
            }
        }
    }
    xcb_send_event(p.c, 0, e->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&reply));
}

} // namespace

void ClipboardStart() {
    Presenter &p = P();
    Bridge &b = B();
    b.window = xcb_generate_id(p.c);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(p.c, XCB_COPY_FROM_PARENT, b.window, p.screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
}

void HandleSelectionEvent(xcb_generic_event_t *ev) {
    Presenter &p = P();
    Bridge &b = B();
    switch (ev->response_type & 0x7F) {
    case XCB_SELECTION_REQUEST:
        Requested(reinterpret_cast<xcb_selection_request_event_t *>(ev));
        break;
    case XCB_SELECTION_CLEAR: {
        auto *e = reinterpret_cast<xcb_selection_clear_event_t *>(ev);
        if (e->selection == p.clipboard && e->owner == b.window) {
            b.owned = false; // another client's text from now on
            pm::ClipboardTakenOnDisplay();
        }
        break;
    }
    case XCB_SELECTION_NOTIFY:
        Notified(reinterpret_cast<xcb_selection_notify_event_t *>(ev));
        break;
    case XCB_PROPERTY_NOTIFY:
        PropertyChanged(reinterpret_cast<xcb_property_notify_event_t *>(ev));
        break;
    default:
        break;
    }
}

void ClipboardRound() {
    Presenter &p = P();
    Bridge &b = B();
    bool set = false, has = false;
    std::string utf8;
    uint64_t asked;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (b.setAsked) {
            set = true;
            has = b.setHas;
            utf8.swap(b.setUtf8);
            b.setAsked = false;
        }
        asked = b.fetchAsked;
    }
    if (set && has) {
        b.ownedUtf8.swap(utf8);
        xcb_set_selection_owner(p.c, b.window, p.clipboard, XCB_CURRENT_TIME);
        b.owned = true;
    } else if (set && b.owned) {
        xcb_set_selection_owner(p.c, XCB_NONE, p.clipboard, XCB_CURRENT_TIME);
        b.owned = false;
    }
    if (b.stage != Stage::Idle && Clock::now() >= b.deadline) {
        Finish(-1); // the other client did not answer in time
    }
    if (b.stage == Stage::Idle && asked > b.ticket) {
        b.ticket = asked;
        StartFetch();
    }
}

int ClipboardTimeout() {
    Bridge &b = B();
    if (b.stage == Stage::Idle) {
        return -1;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(b.deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) + 1 : 0;
}

void PresenterClipboardSet(bool hasText, const std::string &text) {
    x11::Presenter &p = x11::P();
    x11::Bridge &b = x11::B();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        b.setAsked = true;
        b.setHas = hasText;
        b.setUtf8 = hasText ? x11::ClipboardTextToUtf8(text, p.codePage) : std::string();
    }
    x11::Wake();
}

int PresenterClipboardForeign(std::string *text) {
    x11::Presenter &p = x11::P();
    x11::Bridge &b = x11::B();
    // The server says who owns the selection now (the presenter may not have seen a change of
    // owner yet): when it is the presenter, PM's own clipboard holds the text.
    std::unique_lock<std::mutex> guard(p.lock);
    uint64_t ticket = ++b.fetchAsked;
    guard.unlock();
    x11::Wake();
    guard.lock();
    // The presenter gives up after 2 seconds itself; this wait only guards against its loss.
    bool answered = p.done.wait_for(guard, std::chrono::milliseconds(2500), [&] { return b.fetchDone >= ticket; });
    if (!answered || b.fetchResult < 0) {
        return -1;
    }
    if (b.fetchResult == 0) {
        return 0;
    }
    *text = x11::Utf8ToClipboardText(b.fetchUtf8, p.codePage);
    return 1;
}

} // namespace x11
} // namespace host
