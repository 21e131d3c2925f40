// Connecting a stream socket by a deadline, and sending and receiving on it.
#include "platform/posix/posix_connect.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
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

std::optional<UnixAddress> unixAddress(const std::string& name, bool abstract) {
    UnixAddress built = {};
    built.address.sun_family = AF_UNIX;
    const std::size_t room = sizeof(built.address.sun_path);
    // A path ends with a NUL, an abstract name begins with one.
    if (name.size() >= room ||
        (!abstract && (name.empty() || name.find('\0') != std::string::npos))) {
        return std::nullopt;
    }
    std::memcpy(built.address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
    built.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size() + 1);
    return built;
}

int connectUnix(const std::string& name, bool abstract, const Deadline& deadline) {
    const std::optional<UnixAddress> address = unixAddress(name, abstract);
    return address ? connectBefore(address->get(), address->length, deadline) : -1;
}

bool sendBefore(int socket, std::string_view bytes, const Deadline& deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (deadline.passed()) {
            return false;
        }
        const ssize_t result =
            ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (result > 0) {
            sent += static_cast<std::size_t>(result);
        } else if (!(result < 0 && (errno == EAGAIN || errno == EINTR) &&
                     readyBefore(socket, POLLOUT, deadline))) {
            return false;
        }
    }
    return true;
}

bool receiveAgain(int socket, const Deadline& deadline) {
    if (errno == EINTR) {
        return true;
    }
    // poll(2) may come back a fraction of a millisecond early: only a
    // deadline that has passed ends the wait.
    return errno == EAGAIN && (readyBefore(socket, POLLIN, deadline) || !deadline.passed());
}

ssize_t receiveBefore(int socket, msghdr& message, const Deadline& deadline) {
    for (;;) {
        const ssize_t result = ::recvmsg(socket, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (result >= 0 || !receiveAgain(socket, deadline)) {
            return result;
        }
    }
}

} // namespace tiltrun::platform::posix
