// The display servers a POSIX screen size may come from, all asked within
// the one deadline of a screen query (posix_deadline.h).
#pragma once

#include "platform/platform.h"
#include "platform/posix/posix_connect.h"
#include "platform/posix/posix_deadline.h"

#include <optional>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace tiltrun::platform::posix {

// The most a display server may send in one query: a compositor's globals
// and outputs, or an X server's setup and replies together. A few KiB is
// what they take; a server that sends more is cut off, whatever its lengths
// say. It alone bounds the screens kept and their names.
constexpr std::size_t maxDisplayReceived = 1 << 20;

// One screen as a display server lists it.
struct MeasuredScreen {
    std::string name; // empty when the server gives none
    int width = 0;
    int height = 0;
    // X11's primary monitor; on Wayland, the first output of the order the
    // compositor publishes (kde_output_order_v1)
    bool primary = false;
};

// The screen that counts, by the rule: the one named `wanted`, the
// primary, the built-in panel, the first one. `screens` is not
// empty.
ScreenSize chooseScreen(const std::vector<MeasuredScreen>& screens, const std::string& wanted,
                        ScreenSource source);

// The outputs of the compositor WAYLAND_SOCKET or WAYLAND_DISPLAY names, in
// its order, if it answers by the deadline. `tried` names the socket asked.
std::optional<std::vector<MeasuredScreen>> waylandScreens(const Deadline& deadline,
                                                          std::string& tried);
// The outputs with a size, asked over the Wayland wire protocol of the
// compositor at the other end of `socket`; nullopt when there is none, or it
// answers with an error or anything malformed, goes away, or has not
// answered by `deadline`.
std::optional<std::vector<MeasuredScreen>> askCompositor(int socket, const Deadline& deadline);
// The monitors of the X server DISPLAY names, if it answers by the deadline;
// their names only when `names` asks for them or the rule needs them (no
// primary among several). `tried` names the display asked.
std::optional<std::vector<MeasuredScreen>> x11Screens(bool names, const Deadline& deadline,
                                                      std::string& tried);

} // namespace tiltrun::platform::posix
