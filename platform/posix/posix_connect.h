// Connecting a stream socket by a deadline, and sending and receiving on
// it, for the screen query and the session bus alike: a peer whose backlog
// is full, that never completes the connect, stops reading or never
// answers holds no one past it.
#pragma once

#include "platform/posix/posix_deadline.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace tiltrun::platform::posix {

// The address of a Unix socket: its path, or an abstract name.
struct UnixAddress {
    sockaddr_un address;
    socklen_t length;

    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address); }
};

// The address of the socket at `name`, or of the abstract name `name`; none
// where it does not fit in sun_path, so that no other socket is reached
// through a name cut short. A path fits with its ending NUL, and holds no
// other; an abstract name fits after its leading NUL, and any byte may be
// part of it.
std::optional<UnixAddress> unixAddress(const std::string& name, bool abstract);

// A stream socket connected to `address` by the deadline: non-blocking,
// close-on-exec and never a standard stream's number; -1 when the other
// side refuses or is late.
int connectBefore(const sockaddr* address, socklen_t length, const Deadline& deadline);
// The same for a Unix socket: its path, or an abstract name. -1 too for a
// name unixAddress refuses.
int connectUnix(const std::string& name, bool abstract, const Deadline& deadline);

// Sends all of `bytes` on the non-blocking socket by the deadline; false
// when the peer goes away or is late.
bool sendBefore(int socket, std::string_view bytes, const Deadline& deadline);

// After a receive on the non-blocking socket that failed: true when it is
// to be tried again, after a signal or once bytes came by the deadline.
bool receiveAgain(int socket, const Deadline& deadline);
// Receives what the peer sends next on the non-blocking socket, waiting for
// it until the deadline: recvmsg(2), descriptors passed along made
// close-on-exec. The count of bytes, 0 once the peer has closed, -1 when it
// failed or is late.
ssize_t receiveBefore(int socket, msghdr& message, const Deadline& deadline);
// The same into a plain buffer, with recv(2): inline, so that a fortified
// build checks `room` against the caller's buffer.
inline ssize_t receiveBefore(int socket, char* bytes, std::size_t room, const Deadline& deadline) {
    for (;;) {
        const ssize_t result = ::recv(socket, bytes, room, MSG_DONTWAIT);
        if (result >= 0 || !receiveAgain(socket, deadline)) {
            return result;
        }
    }
}

} // namespace tiltrun::platform::posix
