// The Wayland screen query against a compositor that answers from a script:
// the sizes it must give, and the answers it must take for none.
#include "platform/posix/posix_screen.h"

#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace tiltrun::platform::posix {
namespace {

using Argument = std::variant<std::uint32_t, std::string>;

void appendWord(std::string& bytes, std::uint32_t word) {
    bytes.append(reinterpret_cast<const char*>(&word), 4);
}

// One event on the wire, strings padded with NULs to a whole word.
std::string event(std::uint32_t object, std::uint16_t opcode, std::vector<Argument> arguments) {
    std::string body;
    for (const Argument& argument : arguments) {
        if (const auto* word = std::get_if<std::uint32_t>(&argument)) {
            appendWord(body, *word);
        } else {
            const std::string& text = std::get<std::string>(argument);
            appendWord(body, static_cast<std::uint32_t>(text.size() + 1));
            body += text;
            body.append(4 - text.size() % 4, '\0');
        }
    }
    std::string bytes;
    appendWord(bytes, object);
    appendWord(bytes, static_cast<std::uint32_t>((body.size() + 8) << 16 | opcode));
    return bytes + body;
}

// The ids the query gives its objects, and the events it reads.
constexpr std::uint32_t display = 1, registry = 2, globalsSync = 3, output = 4, xdgOutput = 6,
                        outputSync = 7;
std::string global(std::uint32_t name, const std::string& interface, std::uint32_t version) {
    return event(registry, 0, {name, interface, version});
}
std::string done(std::uint32_t callback) {
    return event(callback, 0, {0u}) + event(display, 1, {callback}); // done, delete_id
}
std::string geometry(std::uint32_t transform) {
    return event(output, 0,
                 {0u, 0u, 300u, 200u, 0u, std::string("Maker"), std::string("Model"), transform});
}
std::string mode(std::uint32_t flags, std::uint32_t width, std::uint32_t height) {
    return event(output, 1, {flags, width, height, 60000u});
}
std::string logicalSize(std::uint32_t width, std::uint32_t height) {
    return event(xdgOutput, 1, {width, height});
}

const std::string globals = global(1, "wl_compositor", 4) + global(2, "wl_output", 3) +
                            global(3, "zxdg_output_manager_v1", 3) + done(globalsSync);
const std::uint32_t current = 1;

// A compositor on one end of a socket pair: it answers each batch of the
// client's requests with the next reply, a byte at a time if asked, then
// hangs up or waits for the client to.
class ScriptedCompositor {
  public:
    ScriptedCompositor(std::vector<std::string> replies, bool byteByByte, bool hangUp) {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
        thread_ = std::thread([this, replies, byteByByte, hangUp] {
            char requests[4096];
            for (const std::string& reply : replies) {
                if (::read(ends_[1], requests, sizeof requests) <= 0) {
                    return;
                }
                const std::size_t step = byteByByte ? 1 : reply.size();
                for (std::size_t at = 0; at < reply.size(); at += step) {
                    ::send(ends_[1], reply.data() + at, std::min(step, reply.size() - at),
                           MSG_NOSIGNAL);
                }
            }
            if (hangUp) {
                ::shutdown(ends_[1], SHUT_RDWR);
            }
            while (::read(ends_[1], requests, sizeof requests) > 0) {
            }
        });
    }
    ~ScriptedCompositor() {
        ::shutdown(ends_[0], SHUT_RDWR);
        thread_.join();
        ::close(ends_[0]);
        ::close(ends_[1]);
    }
    int client() const { return ends_[0]; }

  private:
    int ends_[2] = {-1, -1};
    std::thread thread_;
};

std::optional<ScreenSize> ask(std::vector<std::string> replies, bool byteByByte = false,
                              bool hangUp = false) {
    ScriptedCompositor compositor(std::move(replies), byteByByte, hangUp);
    return askCompositor(compositor.client(), Deadline(std::chrono::milliseconds(300)));
}

struct SizeCase {
    const char* name;
    std::string outputReply;
    int width;
    int height;
};

TEST(WaylandScreenTest, SizeOfTheFirstOutput) {
    const std::string normal = geometry(0);
    const SizeCase cases[] = {
        {"the current mode", normal + mode(0, 320, 200) + mode(current, 640, 480), 640, 480},
        {"turned by 90", geometry(1) + mode(current, 640, 480), 480, 640},
        {"flipped and turned by 270", geometry(7) + mode(current, 640, 480), 480, 640},
        {"turned by 180", geometry(2) + mode(current, 640, 480), 640, 480},
        {"the logical size first", normal + mode(current, 640, 480) + logicalSize(240, 320), 240,
         320},
        {"a zero logical size", normal + mode(current, 640, 480) + logicalSize(0, 0), 640, 480},
    };
    for (const SizeCase& c : cases) {
        const std::string second = c.outputReply + done(outputSync);
        for (const bool byteByByte : {false, true}) {
            const auto size = ask({globals, second}, byteByByte);
            ASSERT_TRUE(size) << c.name << (byteByByte ? ", a byte at a time" : "");
            EXPECT_EQ(size->width, c.width) << c.name;
            EXPECT_EQ(size->height, c.height) << c.name;
            EXPECT_EQ(size->source, ScreenSource::wayland) << c.name;
        }
    }
}

TEST(WaylandScreenTest, NoSizeFromAnythingElse) {
    const std::string answer = geometry(0) + mode(current, 640, 480) + done(outputSync);
    std::string wrongSize = event(output, 1, {current, 640u, 480u});
    wrongSize[6] = 13; // a size that is not a whole number of words
    std::string unterminated = geometry(0);
    unterminated[unterminated.find("Maker") + 5] = 'x';
    const struct {
        const char* name;
        std::vector<std::string> replies;
        bool hangUp;
    } cases[] = {
        {"a silent compositor", {}, false},
        {"no output", {global(1, "wl_compositor", 4) + done(globalsSync)}, false},
        {"no current mode", {globals, geometry(0) + mode(0, 640, 480) + done(outputSync)}, false},
        {"a protocol error",
         {globals, event(display, 0, {output, 0u, std::string("bad")}) + answer},
         false},
        {"a message of a size that is no word count", {globals, wrongSize + answer}, false},
        {"a string without its NUL", {globals, unterminated + answer}, false},
        {"a string longer than its message", {event(registry, 0, {1u, 64u}) + globals}, false},
        {"an event too short for its arguments",
         {globals, event(output, 1, {current, 640u}) + answer},
         false},
        {"hanging up after the globals", {globals}, true},
        {"hanging up halfway through a message", {globals, answer.substr(0, 10)}, true},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(ask(c.replies, false, c.hangUp)) << c.name;
    }
}

int openDescriptors() {
    int count = 0;
    DIR* directory = ::opendir("/proc/self/fd");
    while (::readdir(directory)) {
        ++count;
    }
    ::closedir(directory);
    return count;
}

// Descriptors a compositor passes along with events are not left open.
TEST(WaylandScreenTest, ClosesPassedDescriptors) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    const int before = openDescriptors();
    std::thread compositor([&] {
        char requests[4096];
        ASSERT_GT(::read(ends[1], requests, sizeof requests), 0);
        std::string reply = globals;
        iovec vector = {reply.data(), reply.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message = {};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        const int passed = STDIN_FILENO;
        std::memcpy(CMSG_DATA(header), &passed, sizeof passed);
        ASSERT_GT(::sendmsg(ends[1], &message, MSG_NOSIGNAL), 0);
        ::shutdown(ends[1], SHUT_RDWR);
    });
    EXPECT_FALSE(askCompositor(ends[0], Deadline(std::chrono::seconds(2))));
    compositor.join();
    EXPECT_EQ(openDescriptors(), before);
    ::close(ends[0]);
    ::close(ends[1]);
}

} // namespace
} // namespace tiltrun::platform::posix
