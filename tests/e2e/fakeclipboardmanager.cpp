// A clipboard manager as small as the freedesktop.org handover allows, for the end-to-end test:
// it owns CLIPBOARD_MANAGER; asked to SAVE_TARGETS, it copies every target of the clipboard's
// owner, answers, and once that owner is gone it owns CLIPBOARD itself and serves the copies.
// Prints "ready" once it owns the manager selection, then one line per handover.
// With --print SELECTION TARGET it only prints what the owner of SELECTION gives for TARGET
// (xclip reads no XdndSelection).
// Usage: fakeclipboardmanager [--print SELECTION TARGET]   (on $DISPLAY; runs until killed)

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// xcb hands out replies as malloc'd memory that the caller owns, so the deleter is std::free
// rather than delete.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// main sets both globals before it calls a helper; the helpers use them unchecked.
xcb_connection_t* conn = nullptr;
xcb_window_t window = 0;

// Passing 0 for only_if_exists creates a name the server doesn't know yet, so None comes back only
// when the request itself fails.
xcb_atom_t atom(const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::strlen(name), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// One target's copy, kept as the property held it. `format` is the width of a unit in bits (8, 16
// or 32), while `data` counts bytes.
struct Saved {
    xcb_atom_t target;
    xcb_atom_t type;
    uint8_t format;
    std::vector<uint8_t> data;
};

/// Waits for the SelectionNotify of our own request; other events that come meanwhile are
/// dropped (nothing else is asked of us before the handover is done).
bool converted(xcb_atom_t selection, xcb_atom_t target, xcb_atom_t property) {
    // Polling doesn't send queued requests, so without the flush the owner would never see this
    // one.
    xcb_convert_selection(conn, window, selection, target, property, XCB_CURRENT_TIME);
    xcb_flush(conn);
    // At most 600 rounds of 5 ms, about three seconds of sleep, so an owner that never answers
    // counts as a refusal.
    for (int waited = 0; waited < 3000; waited += 5) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn)) {
            // Owners answer through SendEvent, which sets the top bit of response_type; unmasked,
            // the comparison would fail.
            const bool notify = (event->response_type & 0x7f) == XCB_SELECTION_NOTIFY;
            const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            // `n` points into the event, so the result is taken before the free. A property of
            // None means the owner refused the conversion.
            const bool ok = notify && n->property != XCB_ATOM_NONE;
            std::free(event);
            if (notify)
                return ok;
        }
        usleep(5000);
    }
    return false;
}

// Reads a property of our window and deletes it, so that the next conversion can reuse the same
// name. `out.target` stays as the caller set it, and on failure nothing in `out` changes.
bool readProperty(xcb_atom_t property, Saved& out) {
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            conn,
            xcb_get_property(conn, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 24),
            nullptr),
        &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(reply.get()));
    out.type = reply->type;
    out.format = reply->format;
    out.data.assign(bytes, bytes + xcb_get_property_value_length(reply.get()));
    return true;
}

// Answers a request; passing None as the property tells the requestor that it was refused. With an
// empty event mask the server delivers to the client that created the requestor window.
void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
    xcb_selection_notify_event_t n{};
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = request.time;
    n.requestor = request.requestor;
    n.selection = request.selection;
    n.target = request.target;
    n.property = property;
    xcb_send_event(conn, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&n));
    xcb_flush(conn);
}

} // namespace

int main(int argc, char** argv) {
    conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn)) {
        std::fprintf(stderr, "fakeclipboardmanager: no display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    window = xcb_generate_id(conn);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Never mapped: the window exists only to own selections and to receive converted data in its
    // properties.
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t manager = atom("CLIPBOARD_MANAGER");
    const xcb_atom_t clipboard = atom("CLIPBOARD");
    const xcb_atom_t saveTargets = atom("SAVE_TARGETS");
    const xcb_atom_t targets = atom("TARGETS");
    const xcb_atom_t multiple = atom("MULTIPLE");
    const xcb_atom_t timestamp = atom("TIMESTAMP");
    const xcb_atom_t scratch = atom("FAKE_MANAGER_DATA");
    // Handled before the manager selection is claimed, so a --print run can work beside a running
    // manager without displacing it.
    if (argc == 4 && std::string(argv[1]) == "--print") {
        Saved value;
        if (!converted(atom(argv[2]), atom(argv[3]), scratch) || !readProperty(scratch, value))
            return 1;
        std::fwrite(value.data.data(), 1, value.data.size(), stdout);
        return 0;
    }
    xcb_set_selection_owner(conn, window, manager, XCB_CURRENT_TIME);
    xcb_flush(conn);
    std::printf("ready\n");
    // Into a pipe stdout is buffered in blocks; without the flush a reader waiting for this line
    // would not get it.
    std::fflush(stdout);

    std::vector<Saved> saved;
    bool waitingForOwnerToLeave = false;
    for (;;) {
        if (waitingForOwnerToLeave) {
            // The server resets the owner to None when the owning client goes away. Claiming the
            // clipboard earlier would take it from a live application; if another client owns it
            // by now, the wait simply goes on.
            const Reply<xcb_get_selection_owner_reply_t> owner(
                xcb_get_selection_owner_reply(conn, xcb_get_selection_owner(conn, clipboard),
                                              nullptr),
                &std::free);
            if (owner && owner->owner == XCB_NONE) {
                xcb_set_selection_owner(conn, window, clipboard, XCB_CURRENT_TIME);
                xcb_flush(conn);
                waitingForOwnerToLeave = false;
                std::printf("owns the clipboard\n");
                std::fflush(stdout);
            }
        }
        // Polled rather than waited for, because the owner check above has to run even when no
        // event arrives.
        xcb_generic_event_t* event = xcb_poll_for_event(conn);
        if (!event) {
            if (xcb_connection_has_error(conn))
                return 0;
            usleep(10000);
            continue;
        }
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) {
            std::free(event);
            continue;
        }
        // Copied out of the event because the handover below polls for further events before it
        // answers this request.
        const xcb_selection_request_event_t request =
            *reinterpret_cast<xcb_selection_request_event_t*>(event);
        std::free(event);

        if (request.selection == manager && request.target == saveTargets) {
            saved.clear();
            Saved list;
            if (converted(clipboard, targets, scratch) && readProperty(scratch, list)) {
                // TARGETS arrives as 32-bit atoms, so 12 bytes of data hold three targets.
                const auto* atoms = reinterpret_cast<const xcb_atom_t*>(list.data.data());
                for (size_t i = 0; i < list.data.size() / sizeof(xcb_atom_t); ++i) {
                    const xcb_atom_t target = atoms[i];
                    // These are protocol requests, not content. The list for TARGETS is built
                    // afresh from the copies when this process serves the clipboard.
                    if (target == targets || target == multiple || target == timestamp ||
                        target == saveTargets)
                        continue;
                    // The type and format are placeholders until readProperty fills them. A target
                    // that fails is left out and the others are still kept.
                    Saved one{target, 0, 8, {}};
                    if (converted(clipboard, target, scratch) && readProperty(scratch, one))
                        saved.push_back(std::move(one));
                }
            }
            std::printf("saved %zu targets\n", saved.size());
            std::fflush(stdout);
            // Sent only after the copying, since the owner may quit as soon as it is told that the
            // save is done.
            notify(request, saved.empty() ? xcb_atom_t{XCB_ATOM_NONE} : request.property);
            waitingForOwnerToLeave = !saved.empty();
            continue;
        }
        if (request.selection == clipboard) {
            // Older requestors may leave the property as None; by convention the target's name
            // then serves as the property.
            const xcb_atom_t property = request.property ? request.property : request.target;
            if (request.target == targets) {
                std::vector<xcb_atom_t> list{targets};
                for (const Saved& s : saved)
                    list.push_back(s.target);
                xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    XCB_ATOM_ATOM, 32, list.size(), list.data());
                notify(request, property);
                continue;
            }
            bool served = false;
            for (const Saved& s : saved) {
                if (s.target != request.target)
                    continue;
                // The length is in units of the format: 8 bytes are two elements at format 32 and
                // eight at format 8. The data must be in place before the notify, which tells the
                // requestor to read it.
                xcb_change_property(conn, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                    s.type, s.format, s.data.size() / (s.format / 8),
                                    s.data.data());
                notify(request, property);
                served = true;
                break;
            }
            if (!served)
                notify(request, XCB_ATOM_NONE);
            continue;
        }
        // Anything else, such as another target on the manager selection, is refused at once so
        // that the requestor need not wait for a timeout.
        notify(request, XCB_ATOM_NONE);
    }
}
