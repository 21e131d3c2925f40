// Work that may be held without bound, such as GIO on a session bus that
// answers and then stalls, run where it can be ended at a deadline together
// with whatever it started meanwhile.
#pragma once

#include "platform/posix/posix_deadline.h"

#include <functional>
#include <string>

namespace tiltrun::platform::posix {

// What an attempt may hand back: a report of a few names and a command line.
constexpr std::size_t attemptOutputLimit = 1 << 16;

struct AttemptOutcome {
    bool finished = false; // the work returned, or ended by itself, by the deadline
    std::string output;    // what it returned, at most attemptOutputLimit bytes
};

// Handed to the work, to tell that it has come as far as the other side
// answering: from then on the attempt has the later of its deadlines.
class AttemptProgress {
  public:
    explicit AttemptProgress(int descriptor) : descriptor_(descriptor) {}
    void answered() const;

  private:
    int descriptor_;
};

// Runs `work` in a forked child that leads a process group of its own, and
// hands back what it returns. At the deadline (`later`, once the work has
// told of an answer), or once it has returned, the whole group is killed:
// what the work meant to outlive it must leave the group first (a session
// of its own). Call it only while this process runs no other thread that
// the work's libraries rely on.
AttemptOutcome runForkedAttempt(const std::function<std::string(const AttemptProgress&)>& work,
                                const Deadline& deadline, const Deadline& later);

} // namespace tiltrun::platform::posix
