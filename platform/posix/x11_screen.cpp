// The screen's size from an X server, asked over the X11 wire protocol
// itself, as wl_screen.cpp asks a compositor: the connection setup and
// RandR's QueryExtension in one write, then RRQueryVersion and
// RRGetMonitors in a second, and the monitors' names in a third only when
// the rule needs them. Every wait ends at the query's deadline, and every
// length a server sends is checked against the bytes that came, which
// never go past maxDisplayReceived.
#include "platform/posix/x11_screen.h"

#include "platform/posix/host_lookup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

namespace tiltrun::platform::posix {

namespace {

// Request opcodes: the core protocol's, then RandR's minor opcodes.
constexpr std::uint8_t getAtomNameOpcode = 17;
constexpr std::uint8_t queryExtensionOpcode = 98;
constexpr std::uint8_t randrQueryVersion = 0;
constexpr std::uint8_t randrGetMonitors = 42;
constexpr std::string_view randrName = "RANDR";
// The versions asked for: X11, and RandR 1.5, the first with monitors.
constexpr std::uint16_t protocolMajorVersion = 11;
constexpr std::uint32_t randrMajorVersion = 1;
constexpr std::uint32_t randrMinorVersion = 5;
// The sequence numbers of the requests, in the order they are sent.
constexpr std::uint16_t queryExtensionSequence = 1;
constexpr std::uint16_t queryVersionSequence = 2;
constexpr std::uint16_t getMonitorsSequence = 3;
constexpr std::uint16_t firstAtomNameSequence = 4;

// What a server's answer begins with.
constexpr std::uint8_t setupSuccess = 1;
constexpr std::uint8_t errorCode = 0;
constexpr std::uint8_t replyCode = 1;
constexpr std::uint8_t genericEventCode = 35;
constexpr std::uint8_t sentEventFlag = 0x80;

// Sizes the protocol fixes.
constexpr std::size_t setupHeaderSize = 8;
constexpr std::size_t setupFixedSize = 40; // up to the vendor's name
constexpr std::size_t formatSize = 8;
constexpr std::size_t screenSize = 40;
constexpr std::size_t depthSize = 8;
constexpr std::size_t visualSize = 24;
constexpr std::size_t answerSize = 32; // an error, an event, a reply's header
constexpr std::size_t monitorInfoSize = 24;

// The byte order the client speaks, and so the server too: this machine's.
constexpr char byteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 'l' : 'B';

std::size_t padded(std::size_t size) {
    return (size + 3) / 4 * 4;
}

// Requests as they go on the wire, in this machine's byte order.
class Requests {
  public:
    Requests& card8(std::uint8_t value) { return append(&value, 1); }
    Requests& card16(std::uint16_t value) { return append(&value, 2); }
    Requests& card32(std::uint32_t value) { return append(&value, 4); }
    // Bytes padded to a whole word.
    Requests& text(std::string_view value) {
        bytes_.append(value.data(), value.size());
        bytes_.append(padded(value.size()) - value.size(), '\0');
        return *this;
    }

    Requests& setup(const X11Cookie& cookie) {
        return card8(static_cast<std::uint8_t>(byteOrder))
            .card8(0)
            .card16(protocolMajorVersion)
            .card16(0)
            .card16(static_cast<std::uint16_t>(cookie.name.size()))
            .card16(static_cast<std::uint16_t>(cookie.data.size()))
            .card16(0)
            .text(cookie.name)
            .text(cookie.data);
    }
    // The header of a request of `words` words in all.
    Requests& header(std::uint8_t opcode, std::uint8_t detail, std::size_t words) {
        return card8(opcode).card8(detail).card16(static_cast<std::uint16_t>(words));
    }

    const std::string& bytes() const { return bytes_; }
    void clear() { bytes_.clear(); }

  private:
    Requests& append(const void* value, std::size_t size) {
        bytes_.append(static_cast<const char*>(value), size);
        return *this;
    }

    std::string bytes_;
};

// Fields of a setup or an answer, read in this machine's byte order.
std::uint8_t card8(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}
std::uint16_t card16(std::string_view bytes, std::size_t at) {
    std::uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}
std::uint32_t card32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// What came for one request: its reply, an error, or nothing at all when
// the connection can go no further.
struct Answer {
    bool received = false;
    bool isReply = false;
    std::string_view bytes; // valid until the next answer is read
};

// One conversation with the server over a connected, non-blocking socket.
class Connection {
  public:
    Connection(int socket, const Deadline& deadline) : socket_(socket), deadline_(deadline) {}

    bool send(const Requests& requests) { return sendBefore(socket_, requests.bytes(), deadline_); }

    // The setup's answer, whole, whether it succeeded or not; false when it
    // did not come.
    bool setup(std::string_view& answer) {
        if (!fill(setupHeaderSize)) {
            return false;
        }
        const std::size_t size =
            setupHeaderSize + std::size_t{card16(unread(), 6)} * 4; // the words after the header
        if (!fill(size)) {
            return false;
        }
        answer = take(size);
        return true;
    }

    // The reply or error for request `sequence`, the events before it passed
    // over. Answers come in the order of the requests: another sequence
    // number is a fault.
    Answer answerTo(std::uint16_t sequence) {
        for (;;) {
            if (!fill(answerSize)) {
                return {};
            }
            const std::uint8_t code = card8(unread(), 0);
            std::uint64_t size = answerSize;
            if (code == replyCode || (code & ~sentEventFlag) == genericEventCode) {
                size += std::uint64_t{card32(unread(), 4)} * 4;
            }
            if (!fill(size)) {
                return {};
            }
            const std::string_view answer = take(static_cast<std::size_t>(size));
            if (code == replyCode || code == errorCode) {
                if (card16(answer, 2) != sequence) {
                    failed_ = true;
                    return {};
                }
                return {true, code == replyCode, answer};
            }
        }
    }

  private:
    std::string_view unread() const { return std::string_view(received_).substr(read_); }

    std::string_view take(std::size_t size) {
        const std::string_view bytes = unread().substr(0, size);
        read_ += size;
        return bytes;
    }

    // Receives until `size` unread bytes are there; false when the server
    // goes away, is late, or would send more than it may.
    bool fill(std::uint64_t size) {
        if (failed_ || read_ + size > maxDisplayReceived) {
            failed_ = true;
            return false;
        }
        while (received_.size() - read_ < size) {
            if (deadline_.passed() || !receive()) {
                failed_ = true;
                return false;
            }
        }
        return true;
    }

    bool receive() {
        std::array<char, 16 * 1024> bytes;
        const std::size_t room = std::min(bytes.size(), maxDisplayReceived - received_.size());
        const ssize_t result = receiveBefore(socket_, bytes.data(), room, deadline_);
        if (result <= 0) {
            return false;
        }
        received_.append(bytes.data(), static_cast<std::size_t>(result));
        return true;
    }

    int socket_;
    const Deadline& deadline_;
    std::string received_; // all the server sent, at most maxDisplayReceived
    std::size_t read_ = 0;
    bool failed_ = false;
};

// The root window of one screen of the setup.
struct Root {
    std::uint32_t window = 0;
    int width = 0;
    int height = 0;
};

// Screen `screen` of a successful setup, once every screen, with its depths
// and visuals, is found to lie within it.
std::optional<Root> rootOf(std::string_view setup, int screen) {
    if (setup.size() < setupFixedSize || card8(setup, 0) != setupSuccess) {
        return std::nullopt;
    }
    const std::size_t roots = card8(setup, 28);
    std::size_t at =
        setupFixedSize + padded(card16(setup, 24)) + std::size_t{card8(setup, 29)} * formatSize;
    Root root;
    for (std::size_t i = 0; i < roots; ++i) {
        if (at > setup.size() || setup.size() - at < screenSize) {
            return std::nullopt;
        }
        if (screen >= 0 && i == static_cast<std::size_t>(screen)) {
            root = {card32(setup, at), card16(setup, at + 20), card16(setup, at + 22)};
        }
        const std::size_t depths = card8(setup, at + 39);
        at += screenSize;
        for (std::size_t d = 0; d < depths; ++d) {
            if (at > setup.size() || setup.size() - at < depthSize) {
                return std::nullopt;
            }
            at += depthSize + std::size_t{card16(setup, at + 2)} * visualSize;
        }
    }
    if (at > setup.size() || screen < 0 || static_cast<std::size_t>(screen) >= roots) {
        return std::nullopt;
    }
    return root;
}

// One monitor of RandR's list, and the atom that names it.
struct Monitor {
    MeasuredScreen screen;
    std::uint32_t nameAtom = 0;
};

// The monitors with a size, in the server's order; nullopt when the list
// claims more than the reply holds.
std::optional<std::vector<Monitor>> monitorsIn(std::string_view reply) {
    const std::size_t count = card32(reply, 12);
    std::vector<Monitor> monitors;
    monitors.reserve(std::min(count, reply.size() / monitorInfoSize));
    std::size_t at = answerSize;
    for (std::size_t i = 0; i < count; ++i) {
        if (reply.size() - at < monitorInfoSize) {
            return std::nullopt;
        }
        const int width = card16(reply, at + 12);
        const int height = card16(reply, at + 14);
        if (width > 0 && height > 0) {
            monitors.push_back({{"", width, height, card8(reply, at + 4) != 0}, card32(reply, at)});
        }
        const std::size_t outputs = std::size_t{card16(reply, at + 6)} * 4;
        at += monitorInfoSize;
        if (reply.size() - at < outputs) {
            return std::nullopt;
        }
        at += outputs;
    }
    return monitors;
}

// The monitors' names, all asked in one write, then read in turn. A name
// that does not lie within its reply stays empty.
void nameMonitors(Connection& connection, std::vector<Monitor>& monitors) {
    Requests requests;
    for (const Monitor& monitor : monitors) {
        requests.header(getAtomNameOpcode, 0, 2).card32(monitor.nameAtom);
    }
    if (!connection.send(requests)) {
        return;
    }
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const Answer answer =
            connection.answerTo(static_cast<std::uint16_t>(firstAtomNameSequence + i));
        if (!answer.received) {
            return;
        }
        if (answer.isReply && answer.bytes.size() - answerSize >= card16(answer.bytes, 8)) {
            monitors[i].screen.name.assign(
                answer.bytes.substr(answerSize, card16(answer.bytes, 8)));
        }
    }
}

// RandR 1.5's monitors of the root window; nullopt when the server has no
// such list, or sends one that is malformed.
std::optional<std::vector<MeasuredScreen>> randrMonitors(Connection& connection,
                                                         std::uint32_t window, bool names) {
    const Answer extension = connection.answerTo(queryExtensionSequence);
    if (!extension.isReply || card8(extension.bytes, 8) == 0) {
        return std::nullopt;
    }
    const std::uint8_t randr = card8(extension.bytes, 9);
    Requests requests;
    requests.header(randr, randrQueryVersion, 3)
        .card32(randrMajorVersion)
        .card32(randrMinorVersion);
    requests.header(randr, randrGetMonitors, 3).card32(window).card8(1).card8(0).card16(0);
    if (!connection.send(requests)) {
        return std::nullopt;
    }
    const Answer version = connection.answerTo(queryVersionSequence);
    const bool hasMonitors = version.isReply && (card32(version.bytes, 8) > randrMajorVersion ||
                                                 (card32(version.bytes, 8) == randrMajorVersion &&
                                                  card32(version.bytes, 12) >= randrMinorVersion));
    const Answer reply = connection.answerTo(getMonitorsSequence);
    std::optional<std::vector<Monitor>> monitors;
    if (hasMonitors && reply.isReply) {
        monitors = monitorsIn(reply.bytes);
    }
    if (!monitors || monitors->empty()) {
        return std::nullopt;
    }
    const bool primarySet =
        std::any_of(monitors->begin(), monitors->end(),
                    [](const Monitor& monitor) { return monitor.screen.primary; });
    // The rule needs names only to find the built-in panel among several.
    if (names || (!primarySet && monitors->size() > 1)) {
        nameMonitors(connection, *monitors);
    }
    std::vector<MeasuredScreen> screens;
    screens.reserve(monitors->size());
    for (Monitor& monitor : *monitors) {
        screens.push_back(std::move(monitor.screen));
    }
    return screens;
}

// A socket connected by the deadline to the first place of the display's
// that answers, or -1.
int connectToDisplay(const X11Display& display, const Deadline& deadline) {
    for (const X11Endpoint& endpoint : endpointsOf(display)) {
        if (deadline.passed()) {
            break;
        }
        if (endpoint.kind != X11Endpoint::Kind::tcp) {
            const bool abstract = endpoint.kind == X11Endpoint::Kind::abstractSocket;
            if (const int socket = connectUnix(endpoint.where, abstract, deadline); socket >= 0) {
                return socket;
            }
            continue;
        }
        auto lookup = std::make_unique<HostLookup>(endpoint.where, std::to_string(endpoint.port),
                                                   endpoint.numericIPv6 ? AF_INET6 : AF_UNSPEC,
                                                   AI_NUMERICSERV |
                                                       (endpoint.numericIPv6 ? AI_NUMERICHOST : 0));
        for (const addrinfo* address = HostLookup::addresses(lookup, deadline);
             address && !deadline.passed(); address = address->ai_next) {
            if (const int socket = connectBefore(address->ai_addr, address->ai_addrlen, deadline);
                socket >= 0) {
                // Each request waits for its answer: none may wait for more.
                const int on = 1;
                ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                return socket;
            }
        }
    }
    return -1;
}

} // namespace

std::optional<std::vector<MeasuredScreen>>
askXServer(int socket, const X11Cookie& cookie, int screen, bool names, const Deadline& deadline) {
    Connection connection(socket, deadline);
    Requests requests;
    requests.setup(cookie);
    requests.header(queryExtensionOpcode, 0, 2 + padded(randrName.size()) / 4)
        .card16(static_cast<std::uint16_t>(randrName.size()))
        .card16(0)
        .text(randrName);
    std::string_view setup;
    if (!connection.send(requests) || !connection.setup(setup)) {
        return std::nullopt;
    }
    const std::optional<Root> root = rootOf(setup, screen);
    if (!root) {
        return std::nullopt;
    }
    if (auto monitors = randrMonitors(connection, root->window, names)) {
        return monitors;
    }
    if (root->width > 0 && root->height > 0) {
        return std::vector<MeasuredScreen>{{"", root->width, root->height, false}};
    }
    return std::nullopt;
}

// The RandR monitors, else the whole root window.
std::optional<std::vector<MeasuredScreen>> x11Screens(bool names, const Deadline& deadline,
                                                      std::string& tried) {
    const char* text = std::getenv("DISPLAY");
    if (text && *text) {
        tried = std::string("DISPLAY=") + text;
    }
    const std::optional<X11Display> display = parseX11Display(text);
    if (!display) {
        return std::nullopt;
    }
    const int socket = connectToDisplay(*display, deadline);
    if (socket < 0) {
        return std::nullopt;
    }
    X11Cookie cookie;
    if (const std::optional<AuthorityQuery> query = authorityQueryFor(socket, display->number)) {
        cookie = findCookie(authorityPath(), *query, deadline);
    }
    std::optional<std::vector<MeasuredScreen>> screens =
        askXServer(socket, cookie, display->screen, names, deadline);
    ::close(socket);
    return screens;
}

} // namespace tiltrun::platform::posix
