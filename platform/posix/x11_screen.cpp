#include "platform/posix/posix_screen.h"

#include <cstdlib>
#include <memory>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace tiltrun::platform::posix {

namespace {

template <typename Reply> struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// The primary monitor, or the first one; nothing when the server has no
// RandR 1.5 monitor list. Both requests go out before either reply is read.
std::optional<ScreenSize> primaryMonitorSize(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present) {
        return std::nullopt;
    }
    const xcb_randr_query_version_cookie_t versionCookie =
        xcb_randr_query_version(connection, 1, 5);
    const xcb_randr_get_monitors_cookie_t monitorsCookie =
        xcb_randr_get_monitors(connection, root, 1);
    const ReplyPtr<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, versionCookie, nullptr));
    const ReplyPtr<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(connection, monitorsCookie, nullptr));
    const bool hasMonitorList =
        version && (version->major_version > 1 ||
                    (version->major_version == 1 && version->minor_version >= 5));
    if (!hasMonitorList || !monitors) {
        return std::nullopt;
    }
    std::optional<ScreenSize> chosen;
    for (xcb_randr_monitor_info_iterator_t monitor =
             xcb_randr_get_monitors_monitors_iterator(monitors.get());
         monitor.rem > 0; xcb_randr_monitor_info_next(&monitor)) {
        if (!chosen || monitor.data->primary) {
            chosen = ScreenSize{monitor.data->width, monitor.data->height, ScreenSource::x11};
        }
        if (monitor.data->primary) {
            break;
        }
    }
    return chosen;
}

} // namespace

// The primary monitor, else the first one, else the whole root window. Every
// wait of xcb's is bounded (x11_bounded_poll.cpp).
std::optional<ScreenSize> x11ScreenSize() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    std::optional<ScreenSize> size;
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screen.rem > 0; ++i) {
            xcb_screen_next(&screen);
        }
        if (screen.rem > 0) {
            size = primaryMonitorSize(connection, screen.data->root)
                       .value_or(ScreenSize{screen.data->width_in_pixels,
                                            screen.data->height_in_pixels, ScreenSource::x11});
        }
    }
    xcb_disconnect(connection);
    return size;
}

} // namespace tiltrun::platform::posix
