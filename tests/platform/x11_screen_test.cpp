// The X11 screen query's parts: where DISPLAY points, the cookie an
// authority file holds, and the conversation with an X server that answers
// from a script and keeps what the client sent.
#include "platform/posix/x11_screen.h"

#include "tests/support/scripted_peer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tiltrun::platform::posix {
namespace {

// The places tried, in order: @ for an abstract socket, [host] for a
// numeric IPv6 one; "refused" when DISPLAY does not parse.
std::string describe(const char* display) {
    const std::optional<X11Display> parsed = parseX11Display(display);
    if (!parsed) {
        return "refused";
    }
    std::string places;
    for (const X11Endpoint& endpoint : endpointsOf(*parsed)) {
        places += places.empty() ? "" : " ";
        switch (endpoint.kind) {
        case X11Endpoint::Kind::abstractSocket:
            places += "@" + endpoint.where;
            break;
        case X11Endpoint::Kind::socketFile:
            places += endpoint.where;
            break;
        case X11Endpoint::Kind::tcp:
            places += (endpoint.numericIPv6 ? "[" + endpoint.where + "]" : endpoint.where) + ":" +
                      std::to_string(endpoint.port);
            break;
        }
    }
    return (places.empty() ? "nowhere" : places) + " screen " + std::to_string(parsed->screen);
}

// The same strings that xdpyinfo reaches or refuses in the end-to-end test.
TEST(X11DisplayTest, DisplayNamesAsLibxcbReadsThem) {
    const std::string local = "@/tmp/.X11-unix/X0 /tmp/.X11-unix/X0";
    const struct {
        const char* display;
        std::string places;
    } cases[] = {
        {":0", local + " localhost:6000 screen 0"},
        {":00", local + " localhost:6000 screen 0"},
        {":+0", local + " localhost:6000 screen 0"},
        {": 0", local + " localhost:6000 screen 0"},
        {":0.1", local + " localhost:6000 screen 1"},
        {":0.+01", local + " localhost:6000 screen 1"},
        {":12", "@/tmp/.X11-unix/X12 /tmp/.X11-unix/X12 localhost:6012 screen 0"},
        {":-1", "@/tmp/.X11-unix/X-1 /tmp/.X11-unix/X-1 localhost:5999 screen 0"},
        {":65536", "@/tmp/.X11-unix/X65536 /tmp/.X11-unix/X65536 localhost:6000 screen 0"},
        {"unix/:0", local + " screen 0"},
        {"unix:0", local + " screen 0"},
        {"unix/unix:0", local + " screen 0"},
        {"localhost:10", "localhost:6010 screen 0"},
        {"tcp/localhost:0", "localhost:6000 screen 0"},
        {"inet6/localhost:0", "localhost:6000 screen 0"},
        {"inet/::1:0", "::1:6000 screen 0"},
        {"::1:0", "::1:6000 screen 0"},
        {"[::1]:0.1", "[::1]:6000 screen 1"},
        {"inet6/[::1]:0", "[::1]:6000 screen 0"},
        {"host::0", "host::6000 screen 0"},
        {"inet/:0", "nowhere screen 0"},
        {"tcp/:0", "nowhere screen 0"},
        {"host/unix:0", "nowhere screen 0"},
        {"foo/localhost:0", "nowhere screen 0"},
        {"x/y/:0", "nowhere screen 0"},
        {"", "refused"},
        {"0", "refused"},
        {":", "refused"},
        {":x", "refused"},
        {":0x", "refused"},
        {":0.", "refused"},
        {":0.x", "refused"},
        {":0.0.0", "refused"},
        {":-", "refused"},
        {"/tmp/.X11-unix/X0", "refused"},
        {"unix:/tmp/.X11-unix/X0", "refused"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(c.display), c.places) << "DISPLAY=" << c.display;
    }
    EXPECT_EQ(describe(nullptr), "refused");
}

std::string card16BigEndian(std::size_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

// One authority file record, as xauth writes it.
std::string record(unsigned short family, const std::string& address, const std::string& number,
                   const std::string& name, const std::string& data) {
    std::string bytes = card16BigEndian(family);
    for (const std::string* field : {&address, &number, &name, &data}) {
        bytes += card16BigEndian(field->size()) + *field;
    }
    return bytes;
}

class AuthorityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tiltrun-authority-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override {
        for (const std::string& file : files_) {
            ::unlink(file.c_str());
        }
        ::rmdir(directory_.c_str());
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = directory_ + "/" + name;
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(descriptor, 0);
        EXPECT_EQ(::write(descriptor, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        ::close(descriptor);
        files_.push_back(path);
        return path;
    }
    std::string directory_;
    std::vector<std::string> files_;
};

const std::string mit = "MIT-MAGIC-COOKIE-1";
const AuthorityQuery localZero = {familyLocal, "tablet", "0"};

// libXau's rule, one line each: the first MIT-MAGIC-COOKIE-1 whose family
// and address match, or either is Wild, and whose number matches, or
// either is empty.
TEST_F(AuthorityTest, FirstMatchingCookie) {
    const AuthorityQuery tcp = {familyInternet, "\xc0\xa8\x01\x02", "10"};
    const std::string loopbackAddress("\x7f\0\0\x01", 4);
    const struct {
        const char* name;
        std::string bytes;
        AuthorityQuery query;
        std::string data; // empty for no cookie
    } cases[] = {
        {"this host's display", record(familyLocal, "tablet", "0", mit, "cookie"), localZero,
         "cookie"},
        {"another host", record(familyLocal, "laptop", "0", mit, "cookie"), localZero, ""},
        {"another display", record(familyLocal, "tablet", "1", mit, "cookie"), localZero, ""},
        {"a longer number", record(familyLocal, "tablet", "00", mit, "cookie"), localZero, ""},
        {"any display", record(familyLocal, "tablet", "", mit, "cookie"), localZero, "cookie"},
        {"any host", record(familyWild, "", "0", mit, "cookie"), localZero, "cookie"},
        {"another kind of cookie", record(familyLocal, "tablet", "0", "XDM-AUTHORIZATION-1", "x"),
         localZero, ""},
        {"the first that matches",
         record(familyLocal, "laptop", "0", mit, "other") +
             record(familyLocal, "tablet", "0", "XDM-AUTHORIZATION-1", "xdm") +
             record(familyLocal, "tablet", "0", mit, "first") +
             record(familyWild, "", "", mit, "second"),
         localZero, "first"},
        {"over TCP, by address", record(familyInternet, "\xc0\xa8\x01\x02", "10", mit, "tcp"), tcp,
         "tcp"},
        {"over TCP, the local name does not count", record(familyLocal, "tablet", "10", mit, "x"),
         tcp, ""},
        {"the same address of another family",
         record(familyInternet6, "\xc0\xa8\x01\x02", "10", mit, "x"), tcp, ""},
        {"a record cut short ends the file",
         record(familyLocal, "tablet", "0", mit, "cookie").substr(0, 20) +
             record(familyWild, "", "", mit, "late"),
         localZero, ""},
        {"a cut record after a match",
         record(familyLocal, "tablet", "0", mit, "cookie") + std::string("\x01\x00\x00", 3),
         localZero, "cookie"},
        {"lengths up to 65535",
         record(familyLocal, std::string(65535, 'a'), "0", mit, "x") +
             record(familyLocal, "tablet", "0", mit, std::string(65535, 'c')),
         localZero, std::string(65535, 'c')},
        {"an IPv4 record is not a loopback one",
         record(familyInternet, loopbackAddress, "0", mit, "x"), localZero, ""},
    };
    int count = 0;
    for (const auto& c : cases) {
        const std::string path = file("case" + std::to_string(++count), c.bytes);
        const X11Cookie cookie = findCookie(path, c.query, Deadline(std::chrono::seconds(2)));
        EXPECT_EQ(cookie.data, c.data) << c.name;
        EXPECT_EQ(cookie.name, c.data.empty() ? "" : mit) << c.name;
    }
}

// A sparse file's holes read as zeros, each ten of them an empty record:
// a record after a hole is found where the zeros before it make whole
// records, and not where they leave it cut.
TEST_F(AuthorityTest, RecordsAfterAHole) {
    const std::string cookie = record(familyWild, "", "", mit, "sparse");
    const struct {
        const char* name;
        std::string before; // written at the file's start
        off_t at;           // where the cookie is written, after a hole; 0 for none
        std::string data;
    } cases[] = {
        {"a hole of whole records, the cookie where a block starts", "", 20480 * 3277, "sparse"},
        {"a hole that cuts the record where a block starts", "", 4096 * 16386, ""},
        {"a hole of whole records, the cookie within a block", "", 67108860, "sparse"},
        {"a hole that cuts the record within a block", "", 67108861, ""},
        {"a hole after a record of 36 bytes", record(familyLocal, "laptop", "0", mit, "x"),
         67108866, "sparse"},
        {"nothing but a hole after a record cut short", std::string("\0\0\0\0", 4), 0, ""},
    };
    int count = 0;
    for (const auto& c : cases) {
        const std::string path = file("sparse" + std::to_string(++count), c.before);
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        if (c.at > 0) {
            ASSERT_EQ(::pwrite(descriptor, cookie.data(), cookie.size(), c.at),
                      static_cast<ssize_t>(cookie.size()));
        } else {
            ASSERT_EQ(::ftruncate(descriptor, 64 * 1024 * 1024), 0);
        }
        ::close(descriptor);
        EXPECT_EQ(findCookie(path, localZero, Deadline(std::chrono::seconds(10))).data, c.data)
            << c.name;
    }
}

// Only a regular file with bytes is read: a FIFO would wait for its writer.
TEST_F(AuthorityTest, NothingButRegularFiles) {
    const std::string fifo = directory_ + "/fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    files_.push_back(fifo);
    const Deadline deadline(std::chrono::seconds(2));
    for (const std::string& path :
         {fifo, directory_, directory_ + "/missing", file("empty", ""), std::string()}) {
        EXPECT_EQ(findCookie(path, localZero, deadline).data, "") << path;
    }
    EXPECT_FALSE(deadline.passed());
    EXPECT_EQ(findCookie(file("late", record(familyWild, "", "", mit, "x")), localZero,
                         Deadline(std::chrono::milliseconds(0)))
                  .data,
              "");
}

// A socket connected to a listener at the address given, the listener
// kept open beside it in `listener`; -1 where this machine lacks the address.
int connectedTo(const char* address, int family, int& listener) {
    sockaddr_storage bound = {};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto& inet = reinterpret_cast<sockaddr_in&>(bound);
        inet.sin_family = AF_INET;
        ::inet_pton(AF_INET, address, &inet.sin_addr);
        length = sizeof inet;
    } else {
        auto& inet6 = reinterpret_cast<sockaddr_in6&>(bound);
        inet6.sin6_family = AF_INET6;
        ::inet_pton(AF_INET6, address, &inet6.sin6_addr);
        length = sizeof inet6;
    }
    listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int client = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr* where = reinterpret_cast<sockaddr*>(&bound);
    if (::bind(listener, where, length) == 0 && ::listen(listener, 1) == 0 &&
        ::getsockname(listener, where, &length) == 0 && ::connect(client, where, length) == 0) {
        return client;
    }
    ::close(client);
    ::close(listener);
    return -1;
}

// The family and address sought are the server end's: this host's name
// for a Unix socket or the one loopback address, the address itself for
// any other, an IPv4 one mapped into IPv6 as IPv4.
TEST(AuthorityQueryTest, ByTheServersAddress) {
    char hostName[256] = {};
    ASSERT_EQ(::gethostname(hostName, sizeof hostName - 1), 0);
    const struct {
        const char* address;
        int family;
        unsigned short expectedFamily;
        std::string expectedAddress;
    } cases[] = {
        {"127.0.0.1", AF_INET, familyLocal, hostName},
        {"127.0.0.2", AF_INET, familyInternet, std::string("\x7f\0\0\x02", 4)},
        {"::1", AF_INET6, familyLocal, hostName},
        {"::ffff:127.0.0.1", AF_INET6, familyLocal, hostName},
        {"::ffff:127.0.0.2", AF_INET6, familyInternet, std::string("\x7f\0\0\x02", 4)},
    };
    for (const auto& c : cases) {
        int listener = -1;
        const int socket = connectedTo(c.address, c.family, listener);
        if (socket < 0) {
            std::cerr << "skipped " << c.address << ": no such address here\n";
            continue;
        }
        const std::optional<AuthorityQuery> query = authorityQueryFor(socket, 7);
        ::close(socket);
        ::close(listener);
        ASSERT_TRUE(query) << c.address;
        EXPECT_EQ(query->family, c.expectedFamily) << c.address;
        EXPECT_EQ(query->address, c.expectedAddress) << c.address;
        EXPECT_EQ(query->number, "7") << c.address;
    }
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const std::optional<AuthorityQuery> local = authorityQueryFor(ends[0], 0);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->family, familyLocal);
    EXPECT_EQ(local->address, hostName);
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_FALSE(authorityQueryFor(-1, 0)) << "no socket, no cookie sought";
}

TEST(AuthorityPathTest, XauthorityElseHome) {
    const struct {
        const char* xauthority; // nullptr: unset
        const char* home;
        std::string path;
    } cases[] = {
        {"/run/user/1000/xauth", "/home/me", "/run/user/1000/xauth"},
        {"", "/home/me", ""},
        {nullptr, "/home/me", "/home/me/.Xauthority"},
        {nullptr, "/", "/.Xauthority"},
        // Only a HOME of "/" loses its slash: a one-letter one keeps it, and
        // an empty one is the root's, as libXau has them.
        {nullptr, ".", "./.Xauthority"},
        {nullptr, "a", "a/.Xauthority"},
        {nullptr, "", "/.Xauthority"},
        {nullptr, nullptr, ""},
    };
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    for (const auto& c : cases) {
        c.xauthority ? ::setenv("XAUTHORITY", c.xauthority, 1) : ::unsetenv("XAUTHORITY");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(authorityPath(), c.path)
            << (c.xauthority ? c.xauthority : "unset") << ", " << (c.home ? c.home : "unset");
    }
    ::unsetenv("XAUTHORITY");
    ::setenv("HOME", savedHome.c_str(), 1);
}

// Answers of a scripted server, in this machine's byte order.
class Bytes {
  public:
    Bytes& card8(std::uint8_t value) { return append(&value, 1); }
    Bytes& card16(std::uint16_t value) { return append(&value, 2); }
    Bytes& card32(std::uint32_t value) { return append(&value, 4); }
    Bytes& text(const std::string& value) {
        bytes += value;
        bytes.append((4 - value.size() % 4) % 4, '\0');
        return *this;
    }
    Bytes& zeros(std::size_t count) {
        bytes.append(count, '\0');
        return *this;
    }
    std::string bytes;

  private:
    Bytes& append(const void* value, std::size_t size) {
        bytes.append(static_cast<const char*>(value), size);
        return *this;
    }
};

struct Screen {
    std::uint32_t root;
    std::uint16_t width;
    std::uint16_t height;
    std::vector<std::uint16_t> visualsPerDepth;
};

std::string setup(const std::vector<Screen>& screens, std::uint8_t claimedScreens = 0) {
    Bytes body;
    body.card32(0).card32(0x200000).card32(0x1FFFFF).card32(256);
    body.card16(4).card16(65535); // the vendor's length, the longest request
    body.card8(claimedScreens ? claimedScreens : static_cast<std::uint8_t>(screens.size()));
    body.card8(1).card8(0).card8(0).card8(32).card8(32).card8(8).card8(255).zeros(4);
    body.text("Test");
    body.card8(24).card8(32).card8(32).zeros(5); // one pixmap format
    for (const Screen& screen : screens) {
        body.card32(screen.root).card32(0x20).card32(0xFFFFFF).card32(0).card32(0);
        body.card16(screen.width).card16(screen.height).card16(300).card16(200);
        body.card16(1).card16(1).card32(0x21).card8(0).card8(0).card8(24);
        body.card8(static_cast<std::uint8_t>(screen.visualsPerDepth.size()));
        for (const std::uint16_t visuals : screen.visualsPerDepth) {
            body.card8(24).card8(0).card16(visuals).zeros(4);
            body.zeros(std::size_t{visuals} * 24);
        }
    }
    Bytes header;
    header.card8(1).card8(0).card16(11).card16(0);
    header.card16(static_cast<std::uint16_t>(body.bytes.size() / 4));
    return header.bytes + body.bytes;
}

const std::string oneScreen = setup({{0x100, 2080, 1280, {1, 2}}});

// A reply: its 32 bytes (the header, then `fixed`, zero-padded), then
// `extra`, claiming `words` words beyond the 32 unless told otherwise.
std::string reply(std::uint16_t sequence, const std::string& fixed, const std::string& extra = "",
                  std::optional<std::uint32_t> words = std::nullopt) {
    Bytes bytes;
    bytes.card8(1).card8(0).card16(sequence);
    bytes.card32(words ? *words : static_cast<std::uint32_t>((extra.size() + 3) / 4));
    std::string answer = bytes.bytes + fixed;
    answer.resize(32, '\0');
    return answer + extra;
}
std::string error(std::uint16_t sequence) {
    std::string answer = Bytes().card8(0).card8(1).card16(sequence).bytes;
    answer.resize(32, '\0');
    return answer;
}
constexpr std::uint8_t randrOpcode = 140;
std::string randrPresent(bool present = true) {
    return reply(1, Bytes().card8(present).card8(randrOpcode).card8(89).card8(147).bytes);
}
std::string version(std::uint32_t major, std::uint32_t minor) {
    return reply(2, Bytes().card32(major).card32(minor).bytes);
}
struct Monitor {
    std::uint32_t atom;
    bool primary;
    std::uint16_t width;
    std::uint16_t height;
    std::uint16_t outputs = 1;
};
std::string monitorList(const std::vector<Monitor>& monitors, std::uint32_t claimed = 0) {
    Bytes list;
    for (const Monitor& monitor : monitors) {
        list.card32(monitor.atom).card8(monitor.primary).card8(1).card16(monitor.outputs);
        list.card16(0)
            .card16(0)
            .card16(monitor.width)
            .card16(monitor.height)
            .card32(200)
            .card32(300);
        for (std::uint16_t i = 0; i < monitor.outputs; ++i) {
            list.card32(0x60 + i);
        }
    }
    const auto count = static_cast<std::uint32_t>(monitors.size());
    return reply(3, Bytes().card32(0).card32(claimed ? claimed : count).card32(count).bytes,
                 list.bytes);
}
std::string atomName(std::uint16_t sequence, const std::string& name) {
    return reply(sequence, Bytes().card16(static_cast<std::uint16_t>(name.size())).bytes,
                 Bytes().text(name).bytes);
}
std::string randr15(const std::vector<Monitor>& monitors) {
    return version(1, 5) + monitorList(monitors);
}

using XServer = tiltrun::testing::ScriptedPeer;

std::uint32_t wordAt(const std::string& bytes, std::size_t at) {
    std::uint32_t word = 0;
    std::memcpy(&word, &bytes[at], 4);
    return word;
}

// The client's requests, "OPCODE.DETAIL(WORDS)" each, a batch a line; the
// setup that begins the first batch is left out.
std::vector<std::string> requestLines(const std::vector<std::string>& batches) {
    std::vector<std::string> lines;
    for (std::size_t batch = 0; batch < batches.size(); ++batch) {
        const std::string& bytes = batches[batch];
        std::size_t at = 0;
        if (batch == 0 && bytes.size() >= 12) {
            std::uint16_t name = 0;
            std::uint16_t data = 0;
            std::memcpy(&name, &bytes[6], 2);
            std::memcpy(&data, &bytes[8], 2);
            at = 12 + (name + 3u) / 4 * 4 + (data + 3u) / 4 * 4;
        }
        std::string line;
        while (at + 4 <= bytes.size()) {
            std::uint16_t words = 0;
            std::memcpy(&words, &bytes[at + 2], 2);
            if (words == 0 || at + words * 4u > bytes.size()) {
                line += "malformed";
                break;
            }
            line += (line.empty() ? "" : " ") + std::to_string(std::uint8_t(bytes[at])) + "." +
                    std::to_string(std::uint8_t(bytes[at + 1])) + "(";
            for (std::size_t word = 1; word < words; ++word) {
                line += (word > 1 ? ", " : "") + std::to_string(wordAt(bytes, at + word * 4));
            }
            line += ")";
            at += words * 4u;
        }
        lines.push_back(line);
    }
    return lines;
}

struct Asked {
    std::optional<std::vector<MeasuredScreen>> screens;
    std::vector<std::string> batches;
};

struct Script {
    std::vector<std::string> answers;
    int screen = 0;
    bool names = false;
    bool byteByByte = false;
    bool hangUp = false;
    X11Cookie cookie;
};

Asked ask(const Script& script) {
    XServer server(script.answers, script.byteByByte, script.hangUp);
    Asked asked;
    asked.screens = askXServer(server.client(), script.cookie, script.screen, script.names,
                               Deadline(std::chrono::milliseconds(300)));
    server.finish();
    asked.batches = server.batches();
    return asked;
}

// "NAMEWIDTHxHEIGHT", with a * for the primary, for each screen given.
std::string screensOf(const std::optional<std::vector<MeasuredScreen>>& screens) {
    if (!screens) {
        return "none";
    }
    std::string text;
    for (const MeasuredScreen& screen : *screens) {
        text += (text.empty() ? "" : " ") + screen.name + (screen.primary ? "*" : "") +
                std::to_string(screen.width) + "x" + std::to_string(screen.height);
    }
    return text;
}

// What goes on the wire first: the setup with its cookie, each part padded
// to a word, and QueryExtension in the same write.
TEST(X11ScreenTest, SetupAndQueryExtensionInTheFirstWrite) {
    Script script;
    script.answers = {oneScreen + randrPresent(false)};
    script.cookie = {mit, "0123456789abcdef"};
    const Asked asked = ask(script);
    EXPECT_EQ(screensOf(asked.screens), "2080x1280");
    ASSERT_EQ(asked.batches.size(), 1u) << "RandR is not there: nothing more is asked";
    const auto byteOrder =
        static_cast<std::uint8_t>(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 'l' : 'B');
    Bytes expected;
    expected.card8(byteOrder).card8(0);
    expected.card16(11).card16(0).card16(18).card16(16).card16(0);
    expected.text(mit).text("0123456789abcdef");
    expected.card8(98).card8(0).card16(4).card16(5).card16(0).text("RANDR");
    EXPECT_EQ(asked.batches[0], expected.bytes);

    script.cookie = {};
    const std::string withoutCookie = ask(script).batches.at(0);
    EXPECT_EQ(withoutCookie.substr(0, 12),
              Bytes().card8(byteOrder).card8(0).card16(11).card16(0).zeros(6).bytes);
    EXPECT_EQ(withoutCookie.size(), 12u + 16u);
}

// RandR 1.5's monitors, in the server's order, and their names asked all
// at once only when the rule needs them: with no primary among several, or
// when the caller wants them.
TEST(X11ScreenTest, MonitorsAndTheirNames) {
    const std::vector<Monitor> twoWithPrimary = {{500, false, 1920, 1080}, {501, true, 800, 1280}};
    const std::vector<Monitor> twoWithout = {{500, false, 1920, 1080}, {501, false, 800, 1280, 0}};
    const std::string second = "140.0(1, 5) 140.42(256, 1)";
    const struct {
        const char* name;
        std::vector<std::string> answers;
        bool names;
        std::string screens;
        std::vector<std::string> requests;
    } cases[] = {
        {"a primary: no names asked",
         {oneScreen + randrPresent(), randr15(twoWithPrimary)},
         false,
         "1920x1080 *800x1280",
         {"98.0(5, 1145979218, 82)", second}},
        {"no primary among two: both named",
         {oneScreen + randrPresent(), randr15(twoWithout),
          atomName(4, "DP-1") + atomName(5, "eDP-1")},
         false,
         "DP-11920x1080 eDP-1800x1280",
         {"98.0(5, 1145979218, 82)", second, "17.0(500) 17.0(501)"}},
        {"one monitor, its name wanted",
         {oneScreen + randrPresent(), randr15({{77, false, 640, 480}}), atomName(4, "HDMI-A-1")},
         true,
         "HDMI-A-1640x480",
         {"98.0(5, 1145979218, 82)", second, "17.0(77)"}},
        {"one monitor, no name needed",
         {oneScreen + randrPresent(), randr15({{77, false, 640, 480}})},
         false,
         "640x480",
         {"98.0(5, 1145979218, 82)", second}},
        {"a monitor without a size is left out, and not named",
         {oneScreen + randrPresent(),
          randr15({{500, false, 0, 0}, {501, false, 800, 1280}, {502, false, 640, 480}}),
          atomName(4, "DP-2") + atomName(5, "DP-3")},
         false,
         "DP-2800x1280 DP-3640x480",
         {"98.0(5, 1145979218, 82)", second, "17.0(501) 17.0(502)"}},
        {"a name that does not lie within its reply, and an error for another",
         {oneScreen + randrPresent(), randr15(twoWithout),
          reply(4, Bytes().card16(9).bytes, std::string("eDP-1\0\0\0", 8)) + error(5)},
         false,
         "1920x1080 800x1280",
         {"98.0(5, 1145979218, 82)", second, "17.0(500) 17.0(501)"}},
        {"a newer RandR",
         {oneScreen + randrPresent(), version(2, 0) + monitorList(twoWithPrimary)},
         false,
         "1920x1080 *800x1280",
         {"98.0(5, 1145979218, 82)", second}},
    };
    for (const auto& c : cases) {
        for (const bool byteByByte : {false, true}) {
            Script script;
            script.answers = c.answers;
            script.names = c.names;
            script.byteByByte = byteByByte;
            const Asked asked = ask(script);
            EXPECT_EQ(screensOf(asked.screens), c.screens)
                << c.name << (byteByByte ? ", a byte at a time" : "");
            EXPECT_EQ(requestLines(asked.batches), c.requests) << c.name;
        }
    }
}

// However many monitors there are, each is kept and named, its name as long
// as the server sends it.
TEST(X11ScreenTest, NoCapOnMonitorsOrNames) {
    std::vector<Monitor> monitors;
    std::string names;
    std::string expected;
    for (std::uint16_t i = 0; i < 40; ++i) {
        monitors.push_back({1000u + i, false, 640, static_cast<std::uint16_t>(480 + i)});
        const std::string name = i == 39 ? std::string(300, 'n') : "DP-" + std::to_string(i);
        names += atomName(static_cast<std::uint16_t>(4 + i), name);
        expected += (expected.empty() ? "" : " ") + name + "640x" + std::to_string(480 + i);
    }
    Script script;
    script.answers = {oneScreen + randrPresent(), randr15(monitors), names};
    EXPECT_EQ(screensOf(ask(script).screens), expected);
}

// Without RandR 1.5's list, or with one that lies, the root window of the
// screen counts; DISPLAY's screen number chooses the root.
TEST(X11ScreenTest, RootWindowWithoutAMonitorList) {
    const std::string twoScreens = setup({{0x100, 800, 1280, {3}}, {0x200, 1280, 800, {}}});
    const std::vector<Monitor> one = {{500, true, 640, 480}};
    // A list of one monitor with three outputs, whose reply holds only one.
    std::string wrongSequence = monitorList(one);
    const std::uint16_t notThree = 4;
    std::memcpy(&wrongSequence[2], &notThree, 2);
    const std::string threeOutputs = monitorList({{500, true, 640, 480, 3}});
    const std::string threeOutputsInOne =
        reply(3, threeOutputs.substr(8, 24), threeOutputs.substr(32, 24 + 4));
    const struct {
        const char* name;
        std::vector<std::string> answers;
        int screen;
        std::string screens;
    } cases[] = {
        {"no RandR", {oneScreen + randrPresent(false)}, 0, "2080x1280"},
        {"RandR 1.4", {oneScreen + randrPresent(), version(1, 4) + error(3)}, 0, "2080x1280"},
        {"RandR 1.4 that answers GetMonitors all the same",
         {oneScreen + randrPresent(), version(1, 4) + monitorList(one)},
         0,
         "2080x1280"},
        {"an error for QueryExtension", {oneScreen + error(1)}, 0, "2080x1280"},
        {"an error for QueryVersion",
         {oneScreen + randrPresent(), error(2) + monitorList(one)},
         0,
         "2080x1280"},
        {"an error for GetMonitors",
         {oneScreen + randrPresent(), version(1, 5) + error(3)},
         0,
         "2080x1280"},
        {"no monitors", {oneScreen + randrPresent(), randr15({})}, 0, "2080x1280"},
        {"a monitor list claiming more monitors than it holds",
         {oneScreen + randrPresent(), version(1, 5) + monitorList(one, 2)},
         0,
         "2080x1280"},
        {"a monitor claiming more outputs than the list holds",
         {oneScreen + randrPresent(), version(1, 5) + threeOutputsInOne},
         0,
         "2080x1280"},
        {"a monitor list claiming more than a server may send",
         {oneScreen + randrPresent(),
          version(1, 5) + reply(3, Bytes().card32(0).card32(1).bytes, "", 0x40000000)},
         0,
         "2080x1280"},
        {"a monitor list answering another request",
         {oneScreen + randrPresent(), version(1, 5) + wrongSequence},
         0,
         "2080x1280"},
        {"the second screen", {twoScreens + randrPresent(false)}, 1, "1280x800"},
        {"the first of two", {twoScreens + randrPresent(false)}, 0, "800x1280"},
    };
    for (const auto& c : cases) {
        Script script;
        script.answers = c.answers;
        script.screen = c.screen;
        EXPECT_EQ(screensOf(ask(script).screens), c.screens) << c.name;
    }
    // GetMonitors asks about the root of the screen chosen.
    Script second;
    second.answers = {twoScreens + randrPresent(), randr15(one)};
    second.screen = 1;
    const Asked asked = ask(second);
    EXPECT_EQ(screensOf(asked.screens), "*640x480");
    EXPECT_EQ(requestLines(asked.batches).at(1), "140.0(1, 5) 140.42(512, 1)");
}

// Events before a reply are passed over, a generic one by its length.
TEST(X11ScreenTest, EventsBeforeAReply) {
    std::string expose = Bytes().card8(12).card8(0).card16(0).bytes;
    expose.resize(32, '\0');
    std::string generic = Bytes().card8(35 | 0x80).card8(140).card16(1).card32(2).bytes;
    generic.resize(40, 'g');
    Script script;
    script.answers = {oneScreen + expose + generic + randrPresent(),
                      generic + version(1, 5) + expose + monitorList({{500, true, 640, 480}})};
    EXPECT_EQ(screensOf(ask(script).screens), "*640x480");
}

// What a server sends counts towards one bound, whatever it is: events up
// to it are passed over, and past it the query stops reading, at once,
// with the size the setup gave.
TEST(X11ScreenTest, AtMostMaxDisplayReceivedInAll) {
    std::string expose = Bytes().card8(12).card8(0).card16(0).bytes;
    expose.resize(32, '\0');
    const auto floodOf = [&expose](std::size_t bytes) {
        std::string flood;
        for (std::size_t at = 0; at < bytes; at += expose.size()) {
            flood += expose;
        }
        return flood;
    };
    const std::string monitors = randr15({{500, true, 640, 480}});
    const std::size_t margin = 4096;
    Script within;
    within.answers = {oneScreen + floodOf(maxDisplayReceived - oneScreen.size() - margin) +
                          randrPresent(),
                      monitors};
    EXPECT_EQ(screensOf(ask(within).screens), "*640x480");
    Script beyond;
    beyond.answers = {oneScreen + floodOf(maxDisplayReceived) + randrPresent(), monitors};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(screensOf(ask(beyond).screens), "2080x1280");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250))
        << "it stopped at the bound, not at the deadline";
}

TEST(X11ScreenTest, NoScreenFromAFailedSetup) {
    std::string failed =
        Bytes().card8(0).card8(6).card16(11).card16(0).card16(2).text("No way").bytes;
    std::string authenticate = Bytes().card8(2).zeros(5).card16(1).text("more").bytes;
    std::string lyingVendor = oneScreen;
    lyingVendor[24] = '\xff'; // the vendor's name longer than the setup
    // The setup cut to `size` bytes, its length saying so.
    const auto cut = [](std::string bytes, std::size_t size) {
        bytes.resize(size);
        const auto words = static_cast<std::uint16_t>((size - 8) / 4);
        std::memcpy(&bytes[6], &words, 2);
        return bytes;
    };
    const std::string oneVisual = setup({{0x100, 640, 480, {1}}});
    const struct {
        const char* name;
        std::vector<std::string> answers;
        int screen;
        bool hangUp;
    } cases[] = {
        {"a silent server", {}, 0, false},
        {"refused", {failed}, 0, false},
        {"asking for more authentication", {authenticate}, 0, false},
        {"a setup claiming more screens than it holds",
         {setup({{0x100, 640, 480, {1}}}, 3) + randrPresent(false)},
         0,
         false},
        {"a setup claiming more visuals than it holds",
         {cut(oneVisual, oneVisual.size() - 24) + randrPresent(false)},
         0,
         false},
        {"a vendor's name longer than the setup", {lyingVendor + randrPresent(false)}, 0, false},
        {"a setup too short for its screen", {cut(oneScreen, 60) + randrPresent(false)}, 0, false},
        {"a setup too short for its own fields",
         {cut(oneScreen, 32) + randrPresent(false)},
         0,
         false},
        {"a screen it does not have", {oneScreen + randrPresent(false)}, 1, false},
        {"a negative screen", {oneScreen + randrPresent(false)}, -1, false},
        {"hanging up within the setup", {oneScreen.substr(0, 20)}, 0, true},
        {"a root window without a size",
         {setup({{0x100, 0, 0, {}}}) + randrPresent(false)},
         0,
         false},
    };
    for (const auto& c : cases) {
        Script script;
        script.answers = c.answers;
        script.screen = c.screen;
        script.hangUp = c.hangUp;
        EXPECT_EQ(screensOf(ask(script).screens), "none") << c.name;
    }
}

} // namespace
} // namespace tiltrun::platform::posix
