// Every wait of the POSIX backend, bounded: how long each may last, and the
// deadline a wait is measured against. A display server, a bus, a FIFO's
// writer or another run that never answers must not keep the launcher
// alive, so no wait anywhere is left to the other side.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>

namespace tiltrun::platform::posix {

// One screen query, from the connect to the last reply, Wayland and X11
// together: a run asks both only when the compositor gave no answer.
//
// Both backends speak their wire protocol here, over a non-blocking
// socket, so every connect attempt, send and read checks the query's
// deadline itself, on every turn of its loop, whether or not bytes keep
// coming:
// - Wayland, from the connect to the last sync's answer.
// - X11, from the lookup of DISPLAY's host to the last reply; the
//   authority file is read within it too, a chunk at a time, the deadline
//   checked before every read.
// - A Unix socket whose listener's backlog is full refuses a non-blocking
//   connect with EAGAIN and has nothing to poll for: the connect is tried
//   again every few milliseconds until the deadline.
constexpr std::chrono::milliseconds screenQueryLimit{2000};
// Between two attempts to connect to a listener whose backlog is full.
constexpr std::chrono::milliseconds connectRetryInterval{5};
// Reading a FIFO to its end, from its opening, whose writer may keep it
// open, silent or dripping: the descriptor does not block, the deadline is
// checked before every read, and poll(2) waits at most what is left. A
// FIFO whose end has not come by then is unreadable, part read or not.
constexpr std::chrono::milliseconds fifoReadLimit{2000};
// Waiting for another run's save of the same settings to end, trying for
// its lock again at each interval.
constexpr std::chrono::milliseconds saveLockLimit{2000};
constexpr std::chrono::milliseconds saveLockRetryInterval{10};
// Reading /etc/group and /etc/passwd, all of both, to tell who shares a
// group that may write the settings file, checked before every chunk: past
// it, the group counts as shared. (Were either a FIFO, its reader's own
// fifoReadLimit would bound a wait within one chunk.)
constexpr std::chrono::milliseconds accountListsLimit{500};
// The session bus's first answer, before it counts as absent.
constexpr std::chrono::milliseconds sessionBusHandshakeLimit{1000};
// The whole of tiltrun-open, whatever GIO or the desktop waits on.
constexpr std::chrono::seconds documentHelperLimit{10};
// tiltrun-check --notify: the connection to the session bus, the
// notification server's capabilities and the notification itself, all
// three within this; a server that has not answered by then is absent.
constexpr std::chrono::milliseconds notificationCallLimit{2000};
// Then, where the server offers actions, how long tiltrun-check stays for
// the user to take one: as long as the notification is asked to show.
constexpr std::chrono::milliseconds notificationActionLimit{10000};
// GIO's work with a session bus that answered its first step: an attempt
// not done by then (the bus stalled after its handshake, after Hello, on
// another of its addresses) is ended with all it started, and the work is
// done again with no bus. tiltrun-check asks the same way. An
// application D-Bus starts, once the bus daemon has answered, has the
// whole of documentAttemptsLimit to take its Open call.
constexpr std::chrono::milliseconds sessionBusAttemptLimit{2000};
// The attempts together, from the helper's start: the last is ended in
// time for the helper to reap it within its own bound.
constexpr std::chrono::milliseconds documentAttemptsLimit{9500};

// A point in time that every step of one bounded operation shares, so that
// the bound holds for the whole of it and not for each wait alone.
class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(std::chrono::milliseconds limit) : at_(Clock::now() + limit) {}
    explicit Deadline(Clock::time_point at) : at_(at) {}

    bool passed() const { return Clock::now() >= at_; }
    // What is left, for poll(2): 0 once the deadline has passed.
    int millisecondsLeft() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - Clock::now());
        return static_cast<int>(
            std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 1 << 30));
    }
    Clock::time_point at() const { return at_; }

  private:
    Clock::time_point at_;
};

// Waits until `events` are ready on the descriptor, or the deadline has
// passed; true when they are.
inline bool readyBefore(int descriptor, short events, const Deadline& deadline) {
    pollfd wanted = {descriptor, events, 0};
    int result = 0;
    while ((result = ::poll(&wanted, 1, deadline.millisecondsLeft())) < 0 && errno == EINTR) {
    }
    return result > 0;
}

} // namespace tiltrun::platform::posix
