// A display server on one end of a socket pair, for the screen queries' tests:
// it answers each batch of the client's requests with the next reply, a byte
// at a time if asked, then sends `endlessly` again and again, `pause` apart,
// while the client reads, hangs up, or waits for the client to. It keeps
// every batch the client sent, and counts the bytes it sent.
#pragma once

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tiltrun::testing {

class ScriptedPeer {
  public:
    ScriptedPeer(std::vector<std::string> replies, bool byteByByte, bool hangUp,
                 std::string endlessly = "",
                 std::chrono::milliseconds pause = std::chrono::milliseconds(0)) {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
        thread_ = std::thread([this, replies, byteByByte, hangUp, endlessly, pause] {
            for (const std::string& reply : replies) {
                if (!receive()) {
                    return;
                }
                const std::size_t step = byteByByte ? 1 : std::max<std::size_t>(reply.size(), 1);
                for (std::size_t at = 0; at < reply.size(); at += step) {
                    sendSome(reply.data() + at, std::min(step, reply.size() - at));
                }
            }
            while (!endlessly.empty() && sendSome(endlessly.data(), endlessly.size())) {
                std::this_thread::sleep_for(pause);
            }
            if (hangUp) {
                ::shutdown(ends_[1], SHUT_RDWR);
            }
            while (receive()) {
            }
        });
    }
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;
    ~ScriptedPeer() { finish(); }

    int client() const { return ends_[0]; }
    // Ends the conversation; then `batches` holds all the client sent.
    void finish() {
        if (thread_.joinable()) {
            ::shutdown(ends_[0], SHUT_RDWR);
            thread_.join();
            ::close(ends_[0]);
            ::close(ends_[1]);
        }
    }
    const std::vector<std::string>& batches() const { return batches_; }
    std::string sent() const {
        std::string all;
        for (const std::string& batch : batches_) {
            all += batch;
        }
        return all;
    }
    std::size_t sentToClient() const { return sentToClient_; }

  private:
    bool sendSome(const char* bytes, std::size_t size) {
        const ssize_t sent = ::send(ends_[1], bytes, size, MSG_NOSIGNAL);
        sentToClient_ += sent > 0 ? static_cast<std::size_t>(sent) : 0;
        return sent > 0;
    }
    bool receive() {
        char requests[65536];
        const ssize_t size = ::read(ends_[1], requests, sizeof requests);
        if (size > 0) {
            batches_.emplace_back(requests, static_cast<std::size_t>(size));
        }
        return size > 0;
    }

    int ends_[2] = {-1, -1};
    std::thread thread_;
    std::vector<std::string> batches_;
    std::size_t sentToClient_ = 0;
};

} // namespace tiltrun::testing
