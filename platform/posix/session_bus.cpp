// The session bus asked whether it answers its handshake, before GIO uses it.
#include "platform/posix/session_bus.h"
#include "platform/posix/host_lookup.h"
#include "platform/posix/posix_connect.h"
#include "platform/posix/posix_deadline.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <netdb.h>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tiltrun::platform::posix {

namespace {

int hexDigit(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

// %XX stands for the byte XX; a % not followed by two hex digits is itself.
std::string unescaped(std::string_view value) {
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const int high = value[i] == '%' && i + 2 < value.size() ? hexDigit(value[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(value[i + 2]) : -1;
        if (low >= 0) {
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

} // namespace

std::optional<std::string> BusAddress::value(const std::string& key) const {
    for (const auto& [name, text] : values) {
        if (name == key) {
            return text;
        }
    }
    return std::nullopt;
}

std::vector<BusAddress> busAddresses(std::string_view list) {
    std::vector<BusAddress> addresses;
    while (!list.empty()) {
        const std::string_view entry = list.substr(0, list.find(';'));
        list.remove_prefix(std::min(entry.size() + 1, list.size()));
        if (entry.empty()) {
            continue;
        }
        const std::size_t colon = entry.find(':');
        BusAddress& address = addresses.emplace_back();
        if (colon == std::string_view::npos) {
            continue; // no transport: nothing GIO could reach
        }
        address.transport = std::string(entry.substr(0, colon));
        for (std::string_view pairs = entry.substr(colon + 1); !pairs.empty();) {
            const std::string_view pair = pairs.substr(0, pairs.find(','));
            pairs.remove_prefix(std::min(pair.size() + 1, pairs.size()));
            const std::size_t equals = pair.find('=');
            if (equals != std::string_view::npos) {
                address.values.emplace_back(std::string(pair.substr(0, equals)),
                                            unescaped(pair.substr(equals + 1)));
            }
        }
    }
    return addresses;
}

namespace {

enum class Answer { answered, silent, unreachable, unknown };

class Socket {
  public:
    explicit Socket(int descriptor) : descriptor_(descriptor) {}
    ~Socket() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int get() const { return descriptor_; }

  private:
    int descriptor_;
};

// The first step of the handshake: the client's credentials byte and its
// AUTH line, answered by a whole line (OK, REJECTED or ERROR).
Answer handshake(const Socket& socket, const Deadline& deadline) {
    std::string hexUid;
    for (const char digit : std::to_string(::geteuid())) {
        static const char hex[] = "0123456789abcdef";
        hexUid += hex[static_cast<unsigned char>(digit) >> 4];
        hexUid += hex[static_cast<unsigned char>(digit) & 0xf];
    }
    const std::string request = std::string(1, '\0') + "AUTH EXTERNAL " + hexUid + "\r\n";
    if (!sendBefore(socket.get(), request, deadline)) {
        return deadline.passed() ? Answer::silent : Answer::unreachable;
    }
    // Read in place: what a bus sends past 4 KiB without ending its line is
    // not read at all.
    char reply[4096];
    std::size_t received = 0;
    while (std::string_view(reply, received).find("\r\n") == std::string_view::npos &&
           received < sizeof reply) {
        const ssize_t count =
            receiveBefore(socket.get(), reply + received, sizeof reply - received, deadline);
        if (count < 0 && deadline.passed()) {
            return Answer::silent;
        }
        if (count <= 0) {
            return Answer::unreachable;
        }
        received += static_cast<std::size_t>(count);
    }
    return Answer::answered;
}

// Connects by the deadline, and then asks. A bus that takes no connection
// in time (its backlog full, or a host that never completes the connect) is
// as silent as one that never answers: GIO's own connect would wait on it.
Answer connectAndAsk(const sockaddr* address, socklen_t size, const Deadline& deadline) {
    const Socket socket(connectBefore(address, size, deadline));
    if (socket.get() < 0) {
        return deadline.passed() ? Answer::silent : Answer::unreachable;
    }
    return handshake(socket, deadline);
}

// A socket's path, or an abstract name. One too long to reach is as absent
// as one nobody listens on.
Answer askUnix(const std::string& name, bool abstract, const Deadline& deadline) {
    const std::optional<UnixAddress> address = unixAddress(name, abstract);
    return address ? connectAndAsk(address->get(), address->length, deadline) : Answer::unreachable;
}

// GIO takes the first of the host's addresses that connects.
Answer askTcp(const BusAddress& address, const Deadline& deadline) {
    const std::string host = address.value("host").value_or("localhost");
    const std::optional<std::string> port = address.value("port");
    const std::string family = address.value("family").value_or("");
    if (!port) {
        return Answer::unreachable;
    }
    auto lookup = std::make_unique<HostLookup>(host, *port,
                                               family == "ipv4"   ? AF_INET
                                               : family == "ipv6" ? AF_INET6
                                                                  : AF_UNSPEC);
    const addrinfo* found = HostLookup::addresses(lookup, deadline);
    if (!found) {
        // A name server that does not answer in time is as silent as the bus.
        return deadline.passed() ? Answer::silent : Answer::unreachable;
    }
    Answer answer = Answer::unreachable;
    for (const addrinfo* entry = found; entry && answer == Answer::unreachable;
         entry = entry->ai_next) {
        answer = connectAndAsk(entry->ai_addr, entry->ai_addrlen, deadline);
    }
    return answer;
}

Answer ask(const BusAddress& address, const Deadline& deadline) {
    if (address.transport == "unix") {
        if (const std::optional<std::string> path = address.value("path")) {
            return askUnix(*path, false, deadline);
        }
        if (const std::optional<std::string> name = address.value("abstract")) {
            return askUnix(*name, true, deadline);
        }
    }
    if (address.transport == "tcp") {
        return askTcp(address, deadline);
    }
    return Answer::unknown;
}

} // namespace

// The entries of the address are tried in turn, as GIO tries them, until
// one connects; that one must answer.
SessionBusState forgetSilentSessionBus(std::chrono::milliseconds limit) {
    const Deadline deadline(limit);
    const char* variable = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const auto setAside = [](SessionBusState state) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS",
                 state == SessionBusState::silent ? silentSessionBus : absentSessionBus, 1);
        return state;
    };
    if (!variable || !*variable) {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        struct stat status;
        const std::string bus = std::string(runtime ? runtime : "") + "/bus";
        const bool runtimeBus = runtime && *runtime == '/' && ::stat(bus.c_str(), &status) == 0 &&
                                S_ISSOCK(status.st_mode);
        if (!runtimeBus) {
            return setAside(SessionBusState::none);
        }
        return askUnix(bus, false, deadline) == Answer::silent ? setAside(SessionBusState::silent)
                                                               : SessionBusState::kept;
    }
    // Set aside earlier in this process.
    const std::string addresses = variable;
    if (addresses == silentSessionBus) {
        return SessionBusState::silent;
    }
    if (addresses == absentSessionBus) {
        return SessionBusState::none;
    }
    for (const BusAddress& address : busAddresses(addresses)) {
        if (address.transport == "autolaunch") {
            return setAside(SessionBusState::none);
        }
        switch (ask(address, deadline)) {
        case Answer::silent:
            return setAside(SessionBusState::silent);
        case Answer::answered:
        case Answer::unknown:
            return SessionBusState::kept;
        case Answer::unreachable:
            break;
        }
    }
    return SessionBusState::kept;
}

void setStalledSessionBusAside() {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", silentSessionBus, 1);
}

} // namespace tiltrun::platform::posix
