// A forked attempt, waited for until a deadline and then ended with its
// process group.
#include "platform/posix/forked_attempt.h"
#include "platform/posix/posix_write.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tiltrun::platform::posix {

namespace {

// Comes before the output, whose first byte is never this one.
constexpr char answeredByte = '\1';

} // namespace

void AttemptProgress::answered() const {
    writeAll(descriptor_, std::string(1, answeredByte));
}

AttemptOutcome runForkedAttempt(const std::function<std::string(const AttemptProgress&)>& work,
                                const Deadline& deadline, const Deadline& later) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return {};
    }
    if (child == 0) {
        ::setpgid(0, 0);
        ::close(ends[0]);
        // Should this process's parent end first, the attempt ends by itself.
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(static_cast<unsigned>(later.millisecondsLeft() / 1000 + 2));
        writeAll(ends[1], work(AttemptProgress(ends[1])));
        ::_exit(0);
    }
    // Set on both sides, so that the group exists before either goes on.
    ::setpgid(child, child);
    ::close(ends[1]);
    AttemptOutcome outcome;
    const Deadline* waitingFor = &deadline;
    char buffer[4096];
    while (outcome.output.size() < attemptOutputLimit &&
           readyBefore(ends[0], POLLIN, *waitingFor)) {
        const ssize_t count = ::read(ends[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            outcome.finished = true;
            break;
        }
        outcome.output.append(buffer, static_cast<std::size_t>(count));
        if (waitingFor == &deadline && outcome.output[0] == answeredByte) {
            outcome.output.erase(0, 1);
            waitingFor = &later;
        }
    }
    // The child is not reaped before its group is killed: until then no
    // other process can take its number for a group of its own.
    ::kill(-child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(ends[0]);
    // Its output is whole only when it returned: a child killed, by its
    // own alarm or anything else, closes the pipe as well.
    outcome.finished = outcome.finished && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!outcome.finished) {
        outcome.output.clear();
    }
    return outcome;
}

} // namespace tiltrun::platform::posix
