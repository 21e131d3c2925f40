// The screen's size from an X server, through xcb and its RandR extension.
// The socket is connected here and handed to xcb, so that the connect, the
// setup and every reply share one deadline.
#include "platform/posix/host_lookup.h"
#include "platform/posix/posix_screen.h"

#include <X11/X.h>
#include <X11/Xauth.h>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace tiltrun::platform::posix {

namespace {

// What DISPLAY names: [PROTOCOL/][HOST]:NUMBER[.SCREEN].
struct DisplayName {
    std::string protocol;
    std::string host; // empty for this machine's Unix socket
    std::string number;
    int screen = 0;
};

std::optional<DisplayName> parseDisplay(const char* text) {
    if (!text || !*text) {
        return std::nullopt;
    }
    std::string rest = text;
    DisplayName name;
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string::npos || (colon > 0 && rest[colon - 1] == ':')) {
        return std::nullopt; // no display number, or DECnet's "::"
    }
    if (const std::size_t slash = rest.find('/'); slash != std::string::npos && slash < colon) {
        name.protocol = rest.substr(0, slash);
        rest.erase(0, slash + 1);
    }
    name.host = rest.substr(0, rest.rfind(':'));
    const std::string tail = rest.substr(rest.rfind(':') + 1);
    const std::size_t dot = tail.find('.');
    name.number = tail.substr(0, dot);
    if (name.number.empty() || name.number.size() > 9 ||
        name.number.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    if (dot != std::string::npos) {
        const std::string screen = tail.substr(dot + 1);
        if (screen.empty() || screen.size() > 4 ||
            screen.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        name.screen = std::atoi(screen.c_str());
    }
    if (name.host.size() > 2 && name.host.front() == '[' && name.host.back() == ']') {
        name.host = name.host.substr(1, name.host.size() - 2);
    }
    if (name.host == "unix") {
        name.host.clear();
        name.protocol = "unix";
    }
    if (name.host.empty() && !name.protocol.empty() && name.protocol != "unix") {
        name.host = "localhost";
    }
    return name;
}

// A socket connected to the display by the deadline, or -1: this machine's
// abstract socket, then its socket file, as xcb tries them; or TCP to the
// host's port 6000 + NUMBER.
int connectToDisplay(const DisplayName& name, const Deadline& deadline) {
    if (name.host.empty()) {
        const std::string path = "/tmp/.X11-unix/X" + name.number;
        const int socket = connectUnix(path, true, deadline);
        return socket >= 0 ? socket : connectUnix(path, false, deadline);
    }
    auto lookup = std::make_unique<HostLookup>(
        name.host, std::to_string(6000 + std::atoi(name.number.c_str())),
        name.protocol == "inet6"  ? AF_INET6
        : name.protocol == "inet" ? AF_INET
                                  : AF_UNSPEC);
    int socket = -1;
    for (const addrinfo* address = HostLookup::addresses(lookup, deadline);
         address && socket < 0 && !deadline.passed(); address = address->ai_next) {
        socket = connectBefore(address->ai_addr, address->ai_addrlen, deadline);
    }
    return socket;
}

struct FreeAuth {
    void operator()(Xauth* auth) const { XauDisposeAuth(auth); }
};
using AuthPtr = std::unique_ptr<Xauth, FreeAuth>;

// The cookie the user's authority file holds for the display at the other
// end of `socket`, found as xcb finds it: by the peer's address, or by this
// host's name for a local or loopback connection.
AuthPtr authorization(int socket, const std::string& number) {
    sockaddr_storage peer = {};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) {
        peer.ss_family = AF_UNIX;
    }
    unsigned short family = FamilyLocal;
    const char* address = nullptr;
    std::size_t addressLength = 0;
    if (peer.ss_family == AF_INET6) {
        const in6_addr& inet6 = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&inet6)) {
            address = reinterpret_cast<const char*>(&inet6) + 12;
            addressLength = 4;
            if (std::memcmp(address, "\x7f\0\0\x01", 4) != 0) {
                family = FamilyInternet;
            }
        } else if (!IN6_IS_ADDR_LOOPBACK(&inet6)) {
            family = FamilyInternet6;
            address = reinterpret_cast<const char*>(&inet6);
            addressLength = sizeof inet6;
        }
    } else if (peer.ss_family == AF_INET) {
        const in_addr& inet = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
        if (inet.s_addr != htonl(INADDR_LOOPBACK)) {
            family = FamilyInternet;
            address = reinterpret_cast<const char*>(&inet);
            addressLength = sizeof inet;
        }
    }
    char hostName[256] = {};
    if (family == FamilyLocal) {
        if (::gethostname(hostName, sizeof hostName - 1) != 0) {
            return nullptr;
        }
        address = hostName;
        addressLength = std::strlen(hostName);
    }
    // libXau opens its file with a blocking read: a FIFO or a device there
    // would hold the query past its deadline, so only a regular file is read,
    // and only one with bytes in it. /proc/kmsg and the like say they hold
    // none, and a read there waits for the kernel, and takes what it gives.
    struct stat authority;
    const char* authorityFile = XauFileName();
    if (!authorityFile || ::stat(authorityFile, &authority) != 0 || !S_ISREG(authority.st_mode) ||
        authority.st_size == 0) {
        return nullptr;
    }
    char cookieName[] = "MIT-MAGIC-COOKIE-1";
    char* names[] = {cookieName};
    int nameLengths[] = {static_cast<int>(sizeof cookieName - 1)};
    return AuthPtr(XauGetBestAuthByAddr(family, static_cast<unsigned short>(addressLength), address,
                                        static_cast<unsigned short>(number.size()), number.c_str(),
                                        1, names, nameLengths));
}

// Standard error pointed at /dev/null while one lives, then restored as it
// was: xcb writes a server's refusal there, and the launcher prints nothing.
class QuietStandardError {
  public:
    QuietStandardError()
        : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1)),
          flags_(::fcntl(STDERR_FILENO, F_GETFD)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDERR_FILENO);
            if (null != STDERR_FILENO) {
                ::close(null);
            }
        }
    }
    ~QuietStandardError() {
        if (saved_ < 0) {
            ::close(STDERR_FILENO); // it was closed before
            return;
        }
        ::dup2(saved_, STDERR_FILENO);
        ::fcntl(STDERR_FILENO, F_SETFD, flags_);
        ::close(saved_);
    }
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_;
    int flags_;
};

// The connection set up over `socket`, which xcb owns from here on.
xcb_connection_t* setUpConnection(int socket, const DisplayName& name) {
    const AuthPtr auth = authorization(socket, name.number);
    xcb_auth_info_t info = {};
    if (auth) {
        info = {auth->name_length, auth->name, auth->data_length, auth->data};
    }
    const QuietStandardError quiet;
    return xcb_connect_to_fd(socket, auth ? &info : nullptr);
}

// xcb takes the counts and lengths inside a setup or a reply as the server
// sends them, and its iterators walk on past the bytes that came. Each one
// is checked here against the size the server gave in the header, which is
// what xcb read.

// The size of a reply with that length field: 32 bytes and its words.
std::size_t replySize(std::uint32_t length) {
    return 32 + std::size_t{length} * 4;
}

// Whether the setup's screens, with their depths and visuals, all lie within it.
bool wholeSetup(const xcb_setup_t* setup) {
    const std::size_t size = 8 + std::size_t{setup->length} * 4;
    const char* const bytes = reinterpret_cast<const char*>(setup);
    std::size_t at = sizeof(xcb_setup_t) + (std::size_t{setup->vendor_len} + 3) / 4 * 4 +
                     std::size_t{setup->pixmap_formats_len} * sizeof(xcb_format_t);
    for (int i = 0; i < setup->roots_len; ++i) {
        if (at + sizeof(xcb_screen_t) > size) {
            return false;
        }
        const auto* screen = reinterpret_cast<const xcb_screen_t*>(bytes + at);
        at += sizeof(xcb_screen_t);
        for (int d = 0; d < screen->allowed_depths_len; ++d) {
            if (at + sizeof(xcb_depth_t) > size) {
                return false;
            }
            const auto* depth = reinterpret_cast<const xcb_depth_t*>(bytes + at);
            at += sizeof(xcb_depth_t) + std::size_t{depth->visuals_len} * sizeof(xcb_visualtype_t);
        }
    }
    return at <= size;
}

// How many of the monitors the reply lists lie within it, outputs and all.
std::size_t wholeMonitors(const xcb_randr_get_monitors_reply_t* reply) {
    const std::size_t size = replySize(reply->length);
    const char* const bytes = reinterpret_cast<const char*>(reply);
    std::size_t at = sizeof(xcb_randr_get_monitors_reply_t);
    std::size_t count = 0;
    while (count < reply->nMonitors && at + sizeof(xcb_randr_monitor_info_t) <= size) {
        const auto* monitor = reinterpret_cast<const xcb_randr_monitor_info_t*>(bytes + at);
        at += sizeof(xcb_randr_monitor_info_t) + std::size_t{monitor->nOutput} * 4;
        if (at > size) {
            break;
        }
        ++count;
    }
    return count;
}

template <typename Reply> struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
template <typename Reply> using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

// The names of the monitors' atoms, asked all at once, then read in turn.
void nameMonitors(xcb_connection_t* connection, const std::vector<xcb_atom_t>& atoms,
                  std::vector<MeasuredScreen>& monitors) {
    std::vector<xcb_get_atom_name_cookie_t> cookies;
    for (const xcb_atom_t atom : atoms) {
        cookies.push_back(xcb_get_atom_name(connection, atom));
    }
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        const ReplyPtr<xcb_get_atom_name_reply_t> reply(
            xcb_get_atom_name_reply(connection, cookies[i], nullptr));
        const auto length =
            static_cast<std::size_t>(reply ? xcb_get_atom_name_name_length(reply.get()) : 0);
        if (reply && length <= maxScreenNameLength &&
            sizeof(xcb_get_atom_name_reply_t) + length <= replySize(reply->length)) {
            monitors[i].name.assign(xcb_get_atom_name_name(reply.get()),
                                    xcb_get_atom_name_name_length(reply.get()));
        }
    }
}

// The monitors in the server's order; nothing when the server has no RandR
// 1.5 monitor list. Both requests go out before either reply is read, and
// the names are asked only when `names` wants them or the rule needs them.
std::optional<std::vector<MeasuredScreen>> monitorsOf(xcb_connection_t* connection,
                                                      xcb_window_t root, bool names) {
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present) {
        return std::nullopt;
    }
    const xcb_randr_query_version_cookie_t versionCookie =
        xcb_randr_query_version(connection, 1, 5);
    const xcb_randr_get_monitors_cookie_t monitorsCookie =
        xcb_randr_get_monitors(connection, root, 1);
    const ReplyPtr<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(connection, versionCookie, nullptr));
    const ReplyPtr<xcb_randr_get_monitors_reply_t> reply(
        xcb_randr_get_monitors_reply(connection, monitorsCookie, nullptr));
    const bool hasMonitorList =
        version && (version->major_version > 1 ||
                    (version->major_version == 1 && version->minor_version >= 5));
    if (!hasMonitorList || !reply) {
        return std::nullopt;
    }
    std::vector<MeasuredScreen> monitors;
    std::vector<xcb_atom_t> atoms;
    bool primarySet = false;
    std::size_t whole = wholeMonitors(reply.get());
    for (xcb_randr_monitor_info_iterator_t monitor =
             xcb_randr_get_monitors_monitors_iterator(reply.get());
         whole > 0 && monitors.size() < maxScreens;
         xcb_randr_monitor_info_next(&monitor), --whole) {
        if (monitor.data->width > 0 && monitor.data->height > 0) {
            monitors.push_back(MeasuredScreen{"", monitor.data->width, monitor.data->height,
                                              monitor.data->primary != 0});
            atoms.push_back(monitor.data->name);
            primarySet = primarySet || monitor.data->primary;
        }
    }
    if (monitors.empty()) {
        return std::nullopt;
    }
    // The rule needs names only to find the built-in panel among several.
    if (names || (!primarySet && monitors.size() > 1)) {
        nameMonitors(connection, atoms, monitors);
    }
    return monitors;
}

} // namespace

// The RandR monitors, else the whole root window.
std::optional<std::vector<MeasuredScreen>> x11Screens(bool names, const Deadline& deadline,
                                                      std::string& tried) {
    const char* display = std::getenv("DISPLAY");
    const std::optional<DisplayName> name = parseDisplay(display);
    if (display && *display) {
        tried = std::string("DISPLAY=") + display;
    }
    if (!name) {
        return std::nullopt;
    }
    const int socket = connectToDisplay(*name, deadline);
    if (socket < 0) {
        return std::nullopt;
    }
    const XcbWaitBound bound(deadline);
    xcb_connection_t* connection = setUpConnection(socket, *name);
    std::optional<std::vector<MeasuredScreen>> screens;
    if (!xcb_connection_has_error(connection) && wholeSetup(xcb_get_setup(connection))) {
        xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < name->screen && screen.rem > 0; ++i) {
            xcb_screen_next(&screen);
        }
        if (screen.rem > 0) {
            screens = monitorsOf(connection, screen.data->root, names);
            if (!screens && screen.data->width_in_pixels > 0 && screen.data->height_in_pixels > 0) {
                screens = std::vector<MeasuredScreen>{
                    {"", screen.data->width_in_pixels, screen.data->height_in_pixels, false}};
            }
        }
    }
    xcb_disconnect(connection);
    return screens;
}

} // namespace tiltrun::platform::posix
