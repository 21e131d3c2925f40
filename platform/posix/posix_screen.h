// The display servers a POSIX screen size may come from, all asked within
// the one deadline of a screen query (posix_deadline.h).
#pragma once

#include "platform/platform.h"
#include "platform/posix/posix_deadline.h"

#include <optional>
#include <sys/socket.h>

namespace tiltrun::platform::posix {

// The first output of the compositor WAYLAND_SOCKET or WAYLAND_DISPLAY
// names, if it answers by the deadline.
std::optional<ScreenSize> waylandScreenSize(const Deadline& deadline);
// The first output's size, asked over the Wayland wire protocol of the
// compositor at the other end of `socket`; nullopt when it answers with an
// error or anything malformed, goes away, or has not answered by `deadline`.
std::optional<ScreenSize> askCompositor(int socket, const Deadline& deadline);
// The primary monitor of the X server DISPLAY names, if it answers by the
// deadline.
std::optional<ScreenSize> x11ScreenSize(const Deadline& deadline);

// A stream socket connected to `address` by the deadline: non-blocking,
// close-on-exec and never a standard stream's number; -1 when the other
// side refuses or is late.
int connectBefore(const sockaddr* address, socklen_t length, const Deadline& deadline);

// While one lives, every wait of xcb's on this thread ends by the deadline.
class XcbWaitBound {
  public:
    explicit XcbWaitBound(const Deadline& deadline);
    ~XcbWaitBound();
    XcbWaitBound(const XcbWaitBound&) = delete;
    XcbWaitBound& operator=(const XcbWaitBound&) = delete;
};

} // namespace tiltrun::platform::posix
