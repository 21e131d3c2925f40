// A socket whose peer has already sent a whole answer and hung up, so that a
// query over it ends as soon as it has read everything.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace tiltrun::fuzz {

class AnsweredSocket {
  public:
    AnsweredSocket(const std::uint8_t* answer, std::size_t size) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) {
            std::abort();
        }
        if (size > 0 &&
            ::send(ends_[1], answer, size, MSG_NOSIGNAL) != static_cast<ssize_t>(size)) {
            std::abort();
        }
        ::shutdown(ends_[1], SHUT_WR);
    }
    AnsweredSocket(const AnsweredSocket&) = delete;
    AnsweredSocket& operator=(const AnsweredSocket&) = delete;
    ~AnsweredSocket() {
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    int client() const { return ends_[0]; }

  private:
    int ends_[2] = {-1, -1};
};

} // namespace tiltrun::fuzz
