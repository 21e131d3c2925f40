// Connecting a stream socket within a screen query's deadline.
#include "platform/posix/posix_screen.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace tiltrun::platform::posix {

namespace {

// Waits until the connect in progress on `socket` ends; true when it
// succeeded by the deadline.
bool connected(int socket, const Deadline& deadline) {
    pollfd wanted = {socket, POLLOUT, 0};
    int result = 0;
    while ((result = ::poll(&wanted, 1, deadline.millisecondsLeft())) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t length = sizeof error;
    return result > 0 && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 &&
           error == 0;
}

} // namespace

int connectBefore(const sockaddr* address, socklen_t length, const Deadline& deadline) {
    int socket = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket >= 0 && socket <= STDERR_FILENO) {
        // A closed standard stream must not be taken over: the X11 query
        // points standard error elsewhere for a moment.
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

} // namespace tiltrun::platform::posix
