// Arbitrary bytes as an X server's answers to the X11 screen query, names
// and all. Whatever a server sends, the query must end without reading past
// what came, and gives only screens with a size.
#include "platform/posix/x11_screen.h"

#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        std::abort();
    }
    // The whole answer waits in the socket, then the server hangs up, so
    // that the query ends as soon as it has read everything.
    if (size > 0 && ::send(ends[1], data, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    ::shutdown(ends[1], SHUT_WR);
    namespace posix = tiltrun::platform::posix;
    const auto screens =
        posix::askXServer(ends[0], {}, 0, true, posix::Deadline(std::chrono::seconds(1)));
    if (screens && screens->empty()) {
        std::abort();
    }
    for (const posix::MeasuredScreen& screen :
         screens.value_or(std::vector<posix::MeasuredScreen>{})) {
        if (screen.width <= 0 || screen.height <= 0) {
            std::abort();
        }
    }
    ::close(ends[0]);
    ::close(ends[1]);
    return 0;
}
