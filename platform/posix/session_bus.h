// The session bus, as GIO would reach it, asked whether it answers at all:
// a bus that accepts connections and never completes its handshake would
// keep every GIO call that touches it waiting, GVfs's start-up included.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tiltrun::platform::posix {

// The addresses GIO is pointed at in place of the user's bus: they fail at
// once, so that GIO goes on as it does with no bus. Which one it is tells
// why, to a later question in the same process.
constexpr char absentSessionBus[] = "unix:path=/dev/null/no-session-bus";
constexpr char silentSessionBus[] = "unix:path=/dev/null/silent-session-bus";

// One address of a D-Bus address list: "transport:key=value,key=value",
// each value %-escaped. An address without a colon has no transport.
struct BusAddress {
    std::string transport;
    std::vector<std::pair<std::string, std::string>> values; // unescaped

    // The first value of `key`, or nothing.
    std::optional<std::string> value(const std::string& key) const;
};

// The addresses of a list (";" between them, empty ones passed over), in
// their order, which is the order GIO tries them in.
std::vector<BusAddress> busAddresses(std::string_view list);

enum class SessionBusState {
    kept,   // it answers, refuses or is not there: GIO may ask it
    silent, // set aside: it took the connection and did not answer in time
    none,   // set aside: there is none, and GIO would launch one
};

// When the session bus GIO would use (DBUS_SESSION_BUS_ADDRESS, else
// $XDG_RUNTIME_DIR/bus) takes the connection but does not answer the first
// step of its handshake within `limit`, points DBUS_SESSION_BUS_ADDRESS at
// silentSessionBus. With no bus at all, or an autolaunch: address, at
// absentSessionBus: GIO would start dbus-launch, which waits on the X
// server and outlives the process. A bus that answers, refuses or is not
// there is left as it is, and so is an address whose transport is not a
// Unix or TCP socket. Call it before anything else in the process uses GIO.
SessionBusState forgetSilentSessionBus(std::chrono::milliseconds limit);

// Points DBUS_SESSION_BUS_ADDRESS at silentSessionBus: the bus answered its
// first step, but then kept GIO waiting.
void setStalledSessionBusAside();

} // namespace tiltrun::platform::posix
