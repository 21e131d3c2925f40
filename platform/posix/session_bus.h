// The session bus, as GIO would reach it, asked whether it answers at all:
// a bus that accepts connections and never completes its handshake would
// keep every GIO call that touches it waiting, GVfs's start-up included.
#pragma once

#include <chrono>
#include <string>

namespace tiltrun::platform::posix {

// The address GIO is pointed at in place of a silent bus: one that fails at
// once, so that GIO goes on as it does with no bus.
constexpr char absentSessionBus[] = "unix:path=/dev/null/no-session-bus";

// When the session bus GIO would use (DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus) takes the connection but does not answer the first
// step of its handshake within `limit`, points DBUS_SESSION_BUS_ADDRESS at
// absentSessionBus. A bus that answers, refuses or is not there is left as
// it is, and so is an address whose transport is not a Unix or TCP socket.
// Call it before anything else in the process uses GIO.
void forgetSilentSessionBus(std::chrono::milliseconds limit);

} // namespace tiltrun::platform::posix
