// Waiting with a bound for libraries that offer none: a display server or
// session bus that accepts a connection and never answers must not keep the
// launcher alive.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tiltrun::platform::posix {

// Runs `work` on a thread of its own and waits for its result at most
// `limit`. Past the limit the work is left running until the process ends,
// and nothing is returned.
template <typename Result, typename Work>
std::optional<Result> within(std::chrono::milliseconds limit, Work work) {
    struct Outcome {
        std::mutex mutex;
        std::condition_variable finished;
        std::optional<Result> result;
    };
    const auto outcome = std::make_shared<Outcome>();
    std::thread([outcome, work = std::move(work)]() mutable {
        Result result = work();
        const std::lock_guard<std::mutex> lock(outcome->mutex);
        outcome->result = std::move(result);
        outcome->finished.notify_one();
    }).detach();
    std::unique_lock<std::mutex> lock(outcome->mutex);
    outcome->finished.wait_for(lock, limit, [&] { return outcome->result.has_value(); });
    return std::move(outcome->result);
}

} // namespace tiltrun::platform::posix
