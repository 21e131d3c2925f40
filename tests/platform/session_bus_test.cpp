// The session bus's handshake, against stand-in buses that answer or not.
#include "platform/posix/posix_connect.h"
#include "platform/posix/session_bus.h"
#include "tests/support/temporary_directory.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tiltrun::platform::posix {
namespace {

using namespace std::chrono_literals;

// A listening Unix socket, at a path or an abstract name. Connections are
// taken by the kernel's backlog and never answered, unless `answer` is
// given: then the first connection gets it once the client has spoken.
class Bus {
  public:
    Bus(const std::string& name, bool abstract, std::string answer = "") {
        descriptor_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const std::optional<UnixAddress> address = unixAddress(name, abstract);
        EXPECT_TRUE(address && ::bind(descriptor_, address->get(), address->length) == 0) << name;
        EXPECT_EQ(::listen(descriptor_, 8), 0);
        if (!answer.empty()) {
            answering_ = std::thread([this, answer] {
                const int client = ::accept(descriptor_, nullptr, nullptr);
                char buffer[256];
                if (client >= 0 && ::read(client, buffer, sizeof buffer) > 0 &&
                    ::write(client, answer.data(), answer.size()) > 0) {
                    // Until the client closes.
                    [[maybe_unused]] const ssize_t closed = ::read(client, buffer, sizeof buffer);
                }
                ::close(client);
            });
        }
    }
    ~Bus() {
        if (answering_.joinable()) {
            answering_.join();
        }
        ::close(descriptor_);
    }

  private:
    int descriptor_;
    std::thread answering_;
};

std::string sessionBusAfterAsking() {
    const auto started = std::chrono::steady_clock::now();
    forgetSilentSessionBus(300ms);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return address ? address : "";
}

// Each address as transport{key=value|...}, the values unescaped.
std::string shown(const std::vector<BusAddress>& addresses) {
    std::string text;
    for (const BusAddress& address : addresses) {
        text += (text.empty() ? "" : ";") + address.transport + "{";
        for (const auto& [key, value] : address.values) {
            text += (text.back() == '{' ? "" : "|") + key + "=" + value;
        }
        text += "}";
    }
    return text;
}

TEST(BusAddressTest, AddressesPairsAndEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"unix:path=/run/a%2cb%3B,guid=f0", "unix{path=/run/a,b;|guid=f0}"},
        {";tcp:host=h,,port=1;;unix:abstract=x;", "tcp{host=h|port=1};unix{abstract=x}"},
        {"unix:path=%2,abstract=%zz%", "unix{path=%2|abstract=%zz%}"}, // not escapes
        {"unix:path=a=b%3d", "unix{path=a=b=}"},
        {"unix:,path,=v", "unix{=v}"},
        {"unix:path=%00x", std::string("unix{path=\0x}", 13)},
        {"nothing;autolaunch:", "{};autolaunch{}"},
        {"", ""},
    };
    for (const auto& [list, parsed] : cases) {
        EXPECT_EQ(shown(busAddresses(list)), parsed) << list;
    }
    const std::vector<BusAddress> twice = busAddresses("unix:path=first,path=second");
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_EQ(twice[0].value("path"), "first");
    EXPECT_EQ(twice[0].value("abstract"), std::nullopt);
}

class SessionBusTest : public ::testing::Test {
  protected:
    ~SessionBusTest() override {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    testing::TemporaryDirectory directory;
};

TEST_F(SessionBusTest, OnlyASilentBusCountsAsAbsent) {
    const std::string abstractName = "tiltrun-test-" + std::to_string(::getpid());
    const Bus silent(directory.path() + "/silent,bus", false);
    const Bus silentAbstract(abstractName, true);
    const std::string silentAddress = "unix:path=" + directory.path() + "/silent%2cbus";
    const std::string missing = "unix:path=" + directory.path() + "/missing";
    const std::pair<std::string, bool> cases[] = {
        {silentAddress, true},
        {"unix:abstract=" + abstractName, true},
        {missing + ";" + silentAddress, true},
        {missing, false},
        {"unix:path=/dev/null/none;launchd:env=BUS", false},
        {"launchd:env=BUS;" + silentAddress, false},
        {"unix:tmpdir=/tmp", false},
        {"nonce-tcp:host=127.0.0.1,port=1,noncefile=/dev/null", false},
    };
    for (const auto& [address, silentBus] : cases) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        EXPECT_EQ(sessionBusAfterAsking(), silentBus ? silentSessionBus : address) << address;
    }
}

// An autolaunch: entry that GIO reaches would start dbus-launch; one after
// an entry that answers is never reached.
TEST_F(SessionBusTest, AutolaunchCountsAsNoBus) {
    const std::string path = directory.path() + "/answering";
    const Bus answering(path, false, "OK 0123456789abcdef\r\n");
    const std::string missing = "unix:path=" + directory.path() + "/missing";
    const std::pair<std::string, std::string> cases[] = {
        {"autolaunch:", absentSessionBus},
        {missing + ";autolaunch:scope=x", absentSessionBus},
        {"unix:path=" + path + ";autolaunch:", "unix:path=" + path + ";autolaunch:"},
    };
    for (const auto& [address, after] : cases) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        EXPECT_EQ(sessionBusAfterAsking(), after) << address;
    }
}

// What an earlier question set aside stays so, and says why.
TEST_F(SessionBusTest, ABusSetAsideStaysAside) {
    const Bus silent(directory.path() + "/silent", false);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + directory.path() + "/silent").c_str(), 1);
    EXPECT_EQ(forgetSilentSessionBus(100ms), SessionBusState::silent);
    EXPECT_EQ(forgetSilentSessionBus(100ms), SessionBusState::silent);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "autolaunch:", 1);
    EXPECT_EQ(forgetSilentSessionBus(100ms), SessionBusState::none);
    EXPECT_EQ(forgetSilentSessionBus(100ms), SessionBusState::none);
}

TEST_F(SessionBusTest, ABusThatAnswersIsKept) {
    for (const std::string answer : {"OK 0123456789abcdef\r\n", "REJECTED EXTERNAL\r\n"}) {
        const std::string path = directory.path() + "/answering";
        ::unlink(path.c_str());
        const Bus answering(path, false, answer);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
        EXPECT_EQ(sessionBusAfterAsking(), "unix:path=" + path) << answer;
    }
}

// A bus whose backlog is full takes no connection at all: GIO's own connect
// would wait for room as long as the bus stays so, and it counts as silent.
TEST_F(SessionBusTest, ABusWithAFullBacklogCountsAsAbsent) {
    const std::string path = directory.path() + "/full";
    const Bus full(path, false);
    std::vector<int> waiting;
    const std::optional<UnixAddress> address = unixAddress(path, false);
    ASSERT_TRUE(address);
    for (;;) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        waiting.push_back(client);
        if (::connect(client, address->get(), address->length) != 0) {
            break; // the backlog is full
        }
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);
    EXPECT_EQ(sessionBusAfterAsking(), silentSessionBus);
    for (const int client : waiting) {
        ::close(client);
    }
}

// Without the variable, GIO uses the runtime directory's bus.
// Without the variable, the runtime directory's bus is asked; with no bus
// at all, none is to be launched (dbus-launch would wait on the X server).
TEST_F(SessionBusTest, TheRuntimeDirectorysBusIsAskedWithoutTheVariable) {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(sessionBusAfterAsking(), absentSessionBus);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", directory.path().c_str(), 1);
    EXPECT_EQ(sessionBusAfterAsking(), absentSessionBus);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    {
        const Bus answering(directory.path() + "/bus", false, "OK 0123456789abcdef\r\n");
        EXPECT_EQ(sessionBusAfterAsking(), "");
    }
    ::unlink((directory.path() + "/bus").c_str());
    const Bus silent(directory.path() + "/bus", false);
    EXPECT_EQ(sessionBusAfterAsking(), silentSessionBus);
}

} // namespace
} // namespace tiltrun::platform::posix
