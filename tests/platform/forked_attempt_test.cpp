// Forked attempts: what one hands back, and what is left of one that is
// ended at its deadline.
#include "platform/posix/forked_attempt.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace tiltrun::platform::posix {
namespace {

using namespace std::chrono_literals;

// Alive, not a zombie: a killed orphan waits for whoever reaps it.
bool running(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] != 'Z' &&
           line[end + 2] != 'X';
}

// Forks a process that sleeps, in the attempt's group or in a session of
// its own, and tells its number through a pipe of the test's.
pid_t startSleeper(int report, bool ownSession) {
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        if (ownSession) {
            ::setsid();
        }
        ::pause();
        ::_exit(0);
    }
    [[maybe_unused]] const ssize_t written = ::write(report, &sleeper, sizeof sleeper);
    return sleeper;
}

TEST(ForkedAttemptTest, WhatTheWorkReturnsIsHandedBack) {
    const AttemptOutcome outcome = runForkedAttempt(
        [](const AttemptProgress&) {
            return std::string("first\0second", 12) + std::string(100000, 'x');
        },
        Deadline(5s), Deadline(5s));
    EXPECT_FALSE(outcome.finished) << "more than the limit is not whole";
    const AttemptOutcome small =
        runForkedAttempt([](const AttemptProgress&) { return std::string("first\0second", 12); },
                         Deadline(5s), Deadline(5s));
    EXPECT_TRUE(small.finished);
    EXPECT_EQ(small.output, std::string("first\0second", 12));
}

// An attempt held past its deadline is ended with all it started in its
// group, at the deadline; what it started in a session of its own stays.
TEST(ForkedAttemptTest, AHeldAttemptEndsWithItsGroup) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const auto started = std::chrono::steady_clock::now();
    const AttemptOutcome outcome = runForkedAttempt(
        [&report](const AttemptProgress&) {
            startSleeper(report[1], false);
            startSleeper(report[1], true);
            ::pause();
            return std::string("never");
        },
        Deadline(300ms), Deadline(5s));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_FALSE(outcome.finished);
    EXPECT_EQ(outcome.output, "");
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 1500ms);
    pid_t inGroup = 0;
    pid_t ownSession = 0;
    ASSERT_EQ(::read(report[0], &inGroup, sizeof inGroup), static_cast<ssize_t>(sizeof inGroup));
    ASSERT_EQ(::read(report[0], &ownSession, sizeof ownSession),
              static_cast<ssize_t>(sizeof ownSession));
    for (int i = 0; i < 100 && running(inGroup); ++i) {
        ::usleep(10000);
    }
    EXPECT_FALSE(running(inGroup));
    EXPECT_TRUE(running(ownSession));
    ::kill(ownSession, SIGKILL);
    ::close(report[0]);
    ::close(report[1]);
}

// A work that dies, or that returns after the deadline, hands back nothing.
TEST(ForkedAttemptTest, AnAttemptThatDiesIsNotFinished) {
    EXPECT_FALSE(runForkedAttempt(
                     [](const AttemptProgress&) {
                         ::raise(SIGKILL);
                         return std::string("never");
                     },
                     Deadline(5s), Deadline(5s))
                     .finished);
    EXPECT_FALSE(runForkedAttempt(
                     [](const AttemptProgress&) {
                         ::usleep(600000);
                         return std::string("late");
                     },
                     Deadline(200ms), Deadline(5s))
                     .finished);
}

// Once the work tells of an answer, it has until the later deadline, and
// that byte is no part of its output.
TEST(ForkedAttemptTest, AnAnswerEarnsTheLaterDeadline) {
    const AttemptOutcome outcome = runForkedAttempt(
        [](const AttemptProgress& progress) {
            progress.answered();
            ::usleep(600000);
            return std::string("late");
        },
        Deadline(200ms), Deadline(5s));
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.output, "late");
}

} // namespace
} // namespace tiltrun::platform::posix
