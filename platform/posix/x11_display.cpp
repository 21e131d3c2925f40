// Where DISPLAY points, read as libxcb reads it, so that tiltrun reaches
// every display that other X clients reach, and no other.
#include "platform/posix/x11_screen.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tiltrun::platform::posix {

namespace {

constexpr unsigned tcpPortBase = 6000;
// A display's socket: this, then its number in decimal.
constexpr char socketPathFormat[] = "/tmp/.X11-unix/X%d";

// A number as strtoul(3) reads it, blanks and sign first, taken into an
// int as libxcb takes it; false when no digit comes.
bool readNumber(const char* text, const char*& end, int& value) {
    char* stop = nullptr;
    const unsigned long read = std::strtoul(text, &stop, 10);
    end = stop;
    value = static_cast<int>(read);
    return stop != text;
}

} // namespace

std::optional<X11Display> parseX11Display(const char* text) {
    if (!text || !*text) {
        return std::nullopt;
    }
    X11Display display;
    std::string_view name = text;
    if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos) {
        display.hasProtocol = true;
        display.protocol = name.substr(0, slash);
        name.remove_prefix(slash + 1);
    }
    const std::size_t colon = name.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    display.host = name.substr(0, colon);
    const char* end = nullptr;
    if (!readNumber(name.data() + colon + 1, end, display.number)) {
        return std::nullopt;
    }
    if (*end == '.') {
        if (!readNumber(end + 1, end, display.screen) || *end != '\0') {
            return std::nullopt;
        }
    } else if (*end != '\0') {
        return std::nullopt;
    }
    return display;
}

std::vector<X11Endpoint> endpointsOf(const X11Display& display) {
    const bool unixProtocol = display.hasProtocol && display.protocol == "unix";
    // The port is 16 bits, and wraps as libxcb's does.
    const auto port =
        static_cast<unsigned short>(tcpPortBase + static_cast<unsigned>(display.number));
    using Kind = X11Endpoint::Kind;
    if (!unixProtocol && !display.host.empty() && display.host != "unix") {
        if (display.hasProtocol && display.protocol != "tcp" && display.protocol != "inet" &&
            display.protocol != "inet6") {
            return {};
        }
        // inet and inet6 choose no address family: only brackets do.
        const std::string& host = display.host;
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
            return {{Kind::tcp, host.substr(1, host.size() - 2), port, true}};
        }
        return {{Kind::tcp, host, port, false}};
    }
    if (display.hasProtocol && !unixProtocol) {
        return {}; // inet/:0, or a protocol before unix:0
    }
    char path[sizeof socketPathFormat + 12]; // room for any int
    std::snprintf(path, sizeof path, socketPathFormat, display.number);
    std::vector<X11Endpoint> endpoints = {{Kind::abstractSocket, path, 0, false},
                                          {Kind::socketFile, path, 0, false}};
    if (!display.hasProtocol && display.host.empty()) {
        endpoints.push_back({Kind::tcp, "localhost", port, false});
    }
    return endpoints;
}

} // namespace tiltrun::platform::posix
