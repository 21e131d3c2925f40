// The X11 screen query's parts, spoken over the wire without libxcb: where
// DISPLAY points, the cookie the authority file holds for it, and the
// conversation with the server. All of it runs within one deadline.
#pragma once

#include "platform/posix/posix_screen.h"

#include <optional>
#include <string>
#include <vector>

namespace tiltrun::platform::posix {

// What DISPLAY names, [PROTOCOL/][HOST]:NUMBER[.SCREEN], read as libxcb
// reads it: the last '/' ends the protocol, the last ':' the host, and the
// numbers are read by strtoul(3), with its blanks, signs and leading zeros.
struct X11Display {
    bool hasProtocol = false;
    std::string protocol;
    std::string host; // empty for this machine
    int number = 0;
    int screen = 0;
};
std::optional<X11Display> parseX11Display(const char* text);

// One place to try, in order, for a display.
struct X11Endpoint {
    enum class Kind { abstractSocket, socketFile, tcp } kind;
    std::string where; // the socket's path, or the host to look up
    unsigned short port = 0;
    bool numericIPv6 = false; // a bracketed host: an IPv6 address, not a name
};
// Where libxcb would connect for the display: this machine's abstract
// socket, then its socket file (then TCP to localhost when DISPLAY gives
// neither protocol nor host), or TCP to the host's port 6000 + NUMBER.
std::vector<X11Endpoint> endpointsOf(const X11Display& display);

// X authority families, as the authority file records them.
constexpr unsigned short familyInternet = 0;
constexpr unsigned short familyInternet6 = 6;
constexpr unsigned short familyLocal = 256;
constexpr unsigned short familyWild = 65535;

// The connection a cookie is sought for: the family and address of the
// server's end (this host's name for a local or loopback connection), and
// the display number as decimal text.
struct AuthorityQuery {
    unsigned short family = familyLocal;
    std::string address;
    std::string number;
};

// What goes into the connection setup; both empty for none.
struct X11Cookie {
    std::string name;
    std::string data;
};

// The first MIT-MAGIC-COOKIE-1 of the authority file at `path` that matches
// the query as libXau matches it: family Wild on either side, or the same
// family and address; and the same number, or none on either side. Only a
// regular file with bytes in it is read, by the deadline, and a record cut
// short ends the file. No cookie when none matches or the file cannot be
// read in time.
X11Cookie findCookie(const std::string& path, const AuthorityQuery& query,
                     const Deadline& deadline);
// The authority file's path: XAUTHORITY, else ~/.Xauthority; empty when
// XAUTHORITY is empty, or neither it nor HOME is set.
std::string authorityPath();
// What to seek in the authority file for the display connected on
// `socket`; nullopt when no cookie can be sought, as for a socket that is
// neither Unix nor IP.
std::optional<AuthorityQuery> authorityQueryFor(int socket, int number);

// The monitors of screen `screen` of the X server at the other end of
// `socket`, set up with `cookie`: RandR 1.5's monitor list, names only when
// `names` asks for them or the rule needs them (no primary among several),
// else the screen's root window. nullopt when the server refuses, goes
// away, sends anything malformed in its setup, or has not answered by the
// deadline.
std::optional<std::vector<MeasuredScreen>>
askXServer(int socket, const X11Cookie& cookie, int screen, bool names, const Deadline& deadline);

} // namespace tiltrun::platform::posix
