// xcb waits for the X server without a bound. Linked with --wrap=poll, its
// waits come here: each one ends after two seconds, as a failure, so that a
// server that accepts the connection and never answers counts as none.
#include <cerrno>
#include <poll.h>

extern "C" int __real_poll(pollfd* descriptors, nfds_t count, int timeout);

extern "C" int __wrap_poll(pollfd* descriptors, nfds_t count, int timeout) {
    constexpr int boundMilliseconds = 2000;
    if (timeout >= 0 && timeout <= boundMilliseconds) {
        return __real_poll(descriptors, count, timeout);
    }
    const int ready = __real_poll(descriptors, count, boundMilliseconds);
    if (ready == 0) {
        errno = ETIMEDOUT; // xcb then shuts the connection down
        return -1;
    }
    return ready;
}
