// The session bus asked whether it answers its handshake, before GIO uses it.
#include "platform/posix/session_bus.h"
#include "platform/posix/host_lookup.h"
#include "platform/posix/posix_connect.h"
#include "platform/posix/posix_deadline.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netdb.h>
#include <optional>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace tiltrun::platform::posix {

namespace {

enum class Answer { answered, silent, unreachable, unknown };

// A D-Bus address value: %XX stands for the byte XX.
std::string unescaped(const std::string& value) {
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            bytes += static_cast<char>(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            bytes += value[i];
        }
    }
    return bytes;
}

// "transport:key=value,key=value": the value of one key, or nothing.
std::optional<std::string> addressValue(const std::string& address, const std::string& key) {
    std::size_t start = address.find(':') + 1;
    while (start != 0 && start < address.size()) {
        const std::size_t end = std::min(address.find(',', start), address.size());
        const std::string pair = address.substr(start, end - start);
        if (pair.compare(0, key.size() + 1, key + "=") == 0) {
            return unescaped(pair.substr(key.size() + 1));
        }
        start = end + 1;
    }
    return std::nullopt;
}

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
    if (::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        return Answer::unreachable;
    }
    // Read in place: what a bus sends past 4 KiB without ending its line is
    // not read at all.
    char reply[4096];
    std::size_t received = 0;
    while (std::string_view(reply, received).find("\r\n") == std::string_view::npos &&
           received < sizeof reply) {
        if (!readyBefore(socket.get(), POLLIN, deadline)) {
            return Answer::silent;
        }
        const ssize_t count = ::recv(socket.get(), reply + received, sizeof reply - received, 0);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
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

// A socket's path, or an abstract name (which follows a NUL byte).
Answer askUnix(const std::string& path, bool abstract, const Deadline& deadline) {
    sockaddr_un unixAddress{};
    unixAddress.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (offset + path.size() > sizeof unixAddress.sun_path) {
        return Answer::unreachable;
    }
    std::memcpy(unixAddress.sun_path + offset, path.data(), path.size());
    const auto size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    return connectAndAsk(reinterpret_cast<const sockaddr*>(&unixAddress), size, deadline);
}

// GIO takes the first of the host's addresses that connects.
Answer askTcp(const std::string& address, const Deadline& deadline) {
    const std::string host = addressValue(address, "host").value_or("localhost");
    const std::optional<std::string> port = addressValue(address, "port");
    const std::string family = addressValue(address, "family").value_or("");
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

Answer ask(const std::string& address, const Deadline& deadline) {
    if (address.compare(0, 5, "unix:") == 0) {
        if (const std::optional<std::string> path = addressValue(address, "path")) {
            return askUnix(*path, false, deadline);
        }
        if (const std::optional<std::string> name = addressValue(address, "abstract")) {
            return askUnix(*name, true, deadline);
        }
    }
    if (address.compare(0, 4, "tcp:") == 0) {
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
    std::size_t start = 0;
    while (start <= addresses.size()) {
        const std::size_t end = std::min(addresses.find(';', start), addresses.size());
        const std::string address = addresses.substr(start, end - start);
        start = end + 1;
        if (address.empty()) {
            continue;
        }
        if (address.compare(0, 11, "autolaunch:") == 0) {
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
