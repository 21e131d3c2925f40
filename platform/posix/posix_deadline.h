// Every wait of the POSIX backend, bounded: how long each may last, and the
// deadline a wait is measured against. A display server, a bus, a FIFO's
// writer or another run that never answers must not keep the launcher
// alive, so no wait anywhere is left to the other side.
#pragma once

#include <algorithm>
#include <chrono>

namespace tiltrun::platform::posix {

// One screen query, from the connect to the last reply.
constexpr std::chrono::milliseconds screenQueryLimit{2000};
// Reading a FIFO whose writer keeps it open.
constexpr std::chrono::milliseconds fifoReadLimit{2000};
// Waiting for another run's save of the same settings to end.
constexpr std::chrono::milliseconds saveLockLimit{2000};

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

} // namespace tiltrun::platform::posix
