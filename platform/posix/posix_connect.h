// Connecting a stream socket by a deadline, for the screen query and the
// session bus alike: a peer whose backlog is full, or that never completes
// the connect, holds no one past it.
#pragma once

#include "platform/posix/posix_deadline.h"

#include <string>
#include <sys/socket.h>

namespace tiltrun::platform::posix {

// A stream socket connected to `address` by the deadline: non-blocking,
// close-on-exec and never a standard stream's number; -1 when the other
// side refuses or is late.
int connectBefore(const sockaddr* address, socklen_t length, const Deadline& deadline);
// The same for a Unix socket: its path, or an abstract name.
int connectUnix(const std::string& path, bool abstract, const Deadline& deadline);

} // namespace tiltrun::platform::posix
