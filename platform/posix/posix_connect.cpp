// Connecting a stream socket by a deadline.
#include "platform/posix/posix_connect.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace tiltrun::platform::posix {

namespace {

// Waits until the connect in progress on `socket` ends; true when it
// succeeded by the deadline.
bool connected(int socket, const Deadline& deadline) {
    int error = 0;
    socklen_t length = sizeof error;
    return readyBefore(socket, POLLOUT, deadline) &&
           ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

} // namespace

int connectBefore(const sockaddr* address, socklen_t length, const Deadline& deadline) {
    int socket = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket >= 0 && socket <= STDERR_FILENO) {
        // A closed standard stream must not be taken over: what the
        // process writes there would reach the server.
        const int moved = ::fcntl(socket, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close(socket);
        socket = moved;
    }
    if (socket < 0) {
        return -1;
    }
    for (;;) {
        if (::connect(socket, address, length) == 0) {
            return socket;
        }
        if (errno == EAGAIN && !deadline.passed()) { // a full backlog
            std::this_thread::sleep_for(std::min<Deadline::Clock::duration>(
                connectRetryInterval, deadline.at() - Deadline::Clock::now()));
            continue;
        }
        if ((errno == EINPROGRESS || errno == EINTR) && connected(socket, deadline)) {
            return socket;
        }
        break;
    }
    ::close(socket);
    return -1;
}

int connectUnix(const std::string& path, bool abstract, const Deadline& deadline) {
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::size_t at = abstract ? 1 : 0; // an abstract name begins with a NUL
    if (at + path.size() >= sizeof(address.sun_path)) {
        return -1;
    }
    std::memcpy(address.sun_path + at, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size() +
                                               (abstract ? 0 : 1));
    return connectBefore(reinterpret_cast<const sockaddr*>(&address), length, deadline);
}

} // namespace tiltrun::platform::posix
