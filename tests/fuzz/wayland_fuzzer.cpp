// Arbitrary bytes as a compositor's answers to the Wayland screen query.
// Whatever a compositor sends, the query must end without reading past a
// message, and gives at most 16 screens, none of them empty, each name within
// its bound.
#include "platform/posix/posix_screen.h"

#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::abort();
    }
    // The whole answer waits in the socket, then the compositor hangs up, so
    // that the query ends as soon as it has read everything.
    if (size > 0 && ::send(ends[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    ::shutdown(ends[1], SHUT_WR);
    namespace posix = tiltrun::platform::posix;
    const auto screens = posix::askCompositor(ends[0], posix::Deadline(std::chrono::seconds(1)));
    if (screens && (screens->empty() || screens->size() > posix::maxScreens)) {
        std::abort();
    }
    for (const posix::MeasuredScreen& screen :
         screens.value_or(std::vector<posix::MeasuredScreen>{})) {
        if (screen.width <= 0 || screen.height <= 0 ||
            screen.name.size() > posix::maxScreenNameLength) {
            std::abort();
        }
    }
    ::close(ends[0]);
    ::close(ends[1]);
    return 0;
}
