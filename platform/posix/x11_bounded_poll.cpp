// xcb waits for the X server in poll(2), without a bound of its own. Linked
// with --wrap=poll, every poll of the program comes here. While an X11 query
// runs (XcbWaitBound), each wait ends at that query's deadline, as a
// failure that shuts xcb's connection down, and a wait that starts after it
// fails at once: a server that drips its answers a byte at a time is cut
// off as surely as a silent one. xcb offers no way to pass the deadline in,
// hence the one per-thread deadline here, set only for the query's duration.
#include "platform/posix/posix_screen.h"

#include <cerrno>
#include <poll.h>

extern "C" int __real_poll(pollfd* descriptors, nfds_t count, int timeout);

namespace tiltrun::platform::posix {
namespace {
thread_local const Deadline* queryDeadline = nullptr;
} // namespace

XcbWaitBound::XcbWaitBound(const Deadline& deadline) {
    queryDeadline = &deadline;
}

XcbWaitBound::~XcbWaitBound() {
    queryDeadline = nullptr;
}

} // namespace tiltrun::platform::posix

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
