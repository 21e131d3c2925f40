// xcb waits for the X server in poll(2), without a bound of its own, and
// reads whatever lengths the server's headers claim. Linked with
// --wrap=poll,--wrap=recv,--wrap=recvmsg, every such call of the program
// comes here. While an X11 query runs (XcbWaitBound), each wait ends at that
// query's deadline, as a failure that shuts xcb's connection down, and a wait
// that starts after it fails at once: a server that drips its answers a byte
// at a time is cut off as surely as a silent one. Its reads fail the same way
// once the server has sent maxX11Received bytes, so that a reply claiming
// gigabytes cannot fill memory. xcb offers no way to pass either bound in,
// hence the per-thread state here, set only for the query's duration.
#include "platform/posix/posix_screen.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

extern "C" int __real_poll(pollfd* descriptors, nfds_t count, int timeout);
extern "C" ssize_t __real_recv(int socket, void* buffer, size_t size, int flags);
extern "C" ssize_t __real_recvmsg(int socket, msghdr* message, int flags);

namespace tiltrun::platform::posix {
namespace {
thread_local const Deadline* queryDeadline = nullptr;
thread_local std::size_t receivable = 0; // what the server may still send

// False, as a reset connection, once the server has sent all it may.
bool mayReceive() {
    if (queryDeadline && receivable == 0) {
        errno = ECONNRESET;
        return false;
    }
    return true;
}

ssize_t counted(ssize_t received) {
    if (queryDeadline && received > 0) {
        receivable -= std::min(receivable, static_cast<std::size_t>(received));
    }
    return received;
}
} // namespace

XcbWaitBound::XcbWaitBound(const Deadline& deadline) {
    queryDeadline = &deadline;
    receivable = maxX11Received;
}

XcbWaitBound::~XcbWaitBound() {
    queryDeadline = nullptr;
}

} // namespace tiltrun::platform::posix

using tiltrun::platform::posix::counted;
using tiltrun::platform::posix::mayReceive;

extern "C" int __wrap_poll(pollfd* descriptors, nfds_t count, int timeout) {
    const tiltrun::platform::posix::Deadline* deadline = tiltrun::platform::posix::queryDeadline;
    if (!deadline) {
        return __real_poll(descriptors, count, timeout);
    }
    const int left = deadline->millisecondsLeft();
    const bool cut = timeout < 0 || timeout > left;
    const int ready = left > 0 || !cut ? __real_poll(descriptors, count, cut ? left : timeout) : 0;
    if (ready == 0 && cut) {
        errno = ETIMEDOUT;
        return -1;
    }
    return ready;
}

extern "C" ssize_t __wrap_recv(int socket, void* buffer, size_t size, int flags) {
    if (!mayReceive()) {
        return -1;
    }
    if (tiltrun::platform::posix::queryDeadline) {
        size = std::min(size, tiltrun::platform::posix::receivable);
    }
    return counted(__real_recv(socket, buffer, size, flags));
}

// xcb's own buffer, a few KiB, bounds what one call may go past the limit.
extern "C" ssize_t __wrap_recvmsg(int socket, msghdr* message, int flags) {
    return mayReceive() ? counted(__real_recvmsg(socket, message, flags)) : -1;
}
