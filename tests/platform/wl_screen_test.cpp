// The Wayland screen query against a compositor that answers from a script
// and keeps what the client sent: the requests it must make, the screens it
// must give, and the answers it must take for none.
#include "platform/posix/posix_screen.h"

#include "tests/support/scripted_peer.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <optional>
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

using Compositor = tiltrun::testing::ScriptedPeer;

std::uint32_t wordAt(const std::string& bytes, std::size_t at) {
    std::uint32_t word = 0;
    std::memcpy(&word, &bytes[at], 4);
    return word;
}

// The client's requests, one line each: "OBJECT.OPCODE(ARGUMENTS)", the
// interface of a bind as text.
std::vector<std::string> requestLines(const std::string& bytes) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at + 8 <= bytes.size();) {
        const std::uint32_t object = wordAt(bytes, at);
        const std::uint32_t sizeAndOpcode = wordAt(bytes, at + 4);
        const std::size_t size = sizeAndOpcode >> 16;
        if (size < 8 || at + size > bytes.size()) {
            lines.push_back("malformed");
            break;
        }
        std::string line =
            std::to_string(object) + "." + std::to_string(sizeAndOpcode & 0xFFFF) + "(";
        for (std::size_t word = at + 8; word < at + size;) {
            line += word > at + 8 ? ", " : "";
            if (object == registry && word == at + 12) { // bind's interface
                const std::uint32_t length = wordAt(bytes, word);
                line += bytes.substr(word + 4, length > 0 ? length - 1 : 0);
                word += 4 + (length + 3) / 4 * 4;
            } else {
                line += std::to_string(wordAt(bytes, word));
                word += 4;
            }
        }
        lines.push_back(line + ")");
        at += size;
    }
    return lines;
}

struct Asked {
    std::optional<std::vector<MeasuredScreen>> screens;
    std::vector<std::string> requests;
};

Asked askWithRequests(std::vector<std::string> replies, bool byteByByte = false,
                      bool hangUp = false) {
    Compositor compositor(std::move(replies), byteByByte, hangUp);
    Asked asked;
    asked.screens = askCompositor(compositor.client(), Deadline(std::chrono::milliseconds(300)));
    compositor.finish();
    asked.requests = requestLines(compositor.sent());
    return asked;
}

std::optional<MeasuredScreen> ask(std::vector<std::string> replies, bool byteByByte = false,
                                  bool hangUp = false) {
    const Asked asked = askWithRequests(std::move(replies), byteByByte, hangUp);
    if (!asked.screens) {
        return std::nullopt;
    }
    EXPECT_EQ(asked.screens->size(), 1u);
    return asked.screens->front();
}

struct SizeCase {
    const char* name;
    std::string outputReply;
    int width;
    int height;
};

TEST(WaylandScreenTest, SizeOfAnOutput) {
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
        }
    }
    // An answer to the first sync again, after the last one's, ends nothing.
    EXPECT_TRUE(
        ask({globals, normal + mode(current, 640, 480) + done(outputSync) + done(globalsSync)}));
}

// Several outputs: the globals, in the compositor's order, then the
// events of each output by the ids the client gave them.
struct OutputScript {
    std::uint32_t version;
    std::string name;    // sent by wl_output version 4, when not empty
    std::string xdgName; // sent by zxdg_output_v1, when not empty
    std::uint32_t width;
    std::uint32_t height;
};

// The output order a compositor publishes: its lists of names, each ended
// by done unless `lastEnded` is false.
struct OrderScript {
    std::vector<std::vector<std::string>> lists;
    bool lastEnded = true;
};

std::vector<std::string> outputsScript(const std::vector<OutputScript>& outputs, bool manager,
                                       const std::optional<OrderScript>& order = std::nullopt) {
    const auto count = static_cast<std::uint32_t>(outputs.size());
    const std::uint32_t orderId = output + count + (manager ? count + 1 : 0);
    const std::uint32_t sync = orderId + (order ? 1 : 0);
    std::string first = global(1, "wl_compositor", 4);
    std::string second;
    for (std::uint32_t i = 0; i < count; ++i) {
        first += global(10 + i, "wl_output", outputs[i].version);
        const std::uint32_t id = output + i;
        second +=
            event(id, 0, {0u, 0u, 300u, 200u, 0u, std::string("Maker"), std::string("Model"), 0u});
        second += event(id, 1, {current, outputs[i].width, outputs[i].height, 60000u});
        if (!outputs[i].name.empty()) {
            second += event(id, 4, {outputs[i].name});
        }
        if (manager && !outputs[i].xdgName.empty()) {
            second += event(output + count + 1 + i, 3, {outputs[i].xdgName});
        }
    }
    if (manager) {
        first += global(3, "zxdg_output_manager_v1", 3);
    }
    if (order) {
        first += global(4, "kde_output_order_v1", 1);
        for (std::size_t list = 0; list < order->lists.size(); ++list) {
            for (const std::string& name : order->lists[list]) {
                second += event(orderId, 0, {name});
            }
            if (list + 1 < order->lists.size() || order->lastEnded) {
                second += event(orderId, 1, {});
            }
        }
    }
    return {first + done(globalsSync), second + done(sync)};
}

TEST(WaylandScreenTest, EveryOutputInTheCompositorsOrder) {
    const std::string longName(200, 'x');
    const struct {
        const char* name;
        std::vector<OutputScript> outputs;
        bool manager;
        std::vector<std::string> names; // of the screens given, in order
    } cases[] = {
        {"two, named by wl_output",
         {{4, "HEADLESS-1", "", 640, 480}, {4, "HEADLESS-2", "", 480, 640}},
         true,
         {"HEADLESS-1", "HEADLESS-2"}},
        {"the same two the other way round",
         {{4, "HEADLESS-2", "", 480, 640}, {4, "HEADLESS-1", "", 640, 480}},
         true,
         {"HEADLESS-2", "HEADLESS-1"}},
        {"three, named by xdg_output only",
         {{3, "", "DP-1", 640, 480}, {3, "", "eDP-1", 800, 1280}, {3, "", "HDMI-A-1", 1920, 1080}},
         true,
         {"DP-1", "eDP-1", "HDMI-A-1"}},
        {"wl_output's name before xdg_output's",
         {{4, "eDP-1", "other", 640, 480}, {4, "DP-2", "", 480, 640}},
         true,
         {"eDP-1", "DP-2"}},
        {"three without names",
         {{3, "", "", 640, 480}, {2, "", "", 480, 640}, {1, "", "", 800, 600}},
         false,
         {"", "", ""}},
        {"a name of any length",
         {{4, longName, "", 640, 480}, {4, "DP-2", "", 480, 640}},
         true,
         {longName, "DP-2"}},
        {"an output without a mode is left out",
         {{4, "DP-1", "", 0, 0}, {4, "DP-2", "", 480, 640}},
         true,
         {"DP-2"}},
    };
    for (const auto& c : cases) {
        const Asked asked = askWithRequests(outputsScript(c.outputs, c.manager));
        ASSERT_TRUE(asked.screens) << c.name;
        ASSERT_EQ(asked.screens->size(), c.names.size()) << c.name;
        for (std::size_t i = 0, given = 0; i < c.outputs.size(); ++i) {
            if (c.outputs[i].width == 0) {
                continue;
            }
            const MeasuredScreen& screen = (*asked.screens)[given];
            EXPECT_EQ(screen.name, c.names[given]) << c.name << ", screen " << given;
            EXPECT_EQ(screen.width, static_cast<int>(c.outputs[i].width)) << c.name;
            EXPECT_EQ(screen.height, static_cast<int>(c.outputs[i].height)) << c.name;
            EXPECT_FALSE(screen.primary) << c.name << ", screen " << given;
            ++given;
        }
    }
}

// What the client asks, request by request: every output bound at the
// version it names (up to 4), the manager at up to 2, one xdg_output per
// output, all in the one roundtrip after the globals.
TEST(WaylandScreenTest, RequestsBindEveryOutputInOneRoundtrip) {
    const struct {
        const char* name;
        std::vector<std::string> replies;
        std::vector<std::string> requests;
    } cases[] = {
        {"two outputs and the manager",
         {global(1, "wl_compositor", 4) + global(7, "wl_output", 4) +
              global(8, "zxdg_output_manager_v1", 3) + global(9, "wl_output", 3) +
              done(globalsSync),
          done(9)},
         {"1.1(2)", "1.0(3)", "2.0(7, wl_output, 4, 4)", "2.0(9, wl_output, 3, 5)",
          "2.0(8, zxdg_output_manager_v1, 2, 6)", "6.1(7, 4)", "6.1(8, 5)", "1.0(9)"}},
        {"versions newer than known, and older",
         {global(5, "wl_output", 9) + global(6, "zxdg_output_manager_v1", 1) + done(globalsSync),
          done(7)},
         {"1.1(2)", "1.0(3)", "2.0(5, wl_output, 4, 4)", "2.0(6, zxdg_output_manager_v1, 1, 5)",
          "5.1(6, 4)", "1.0(7)"}},
        {"no manager",
         {global(5, "wl_output", 2) + done(globalsSync), done(5)},
         {"1.1(2)", "1.0(3)", "2.0(5, wl_output, 2, 4)", "1.0(5)"}},
        {"the output order after the manager's objects",
         {global(5, "wl_output", 4) + global(6, "kde_output_order_v1", 3) +
              global(7, "zxdg_output_manager_v1", 3) + done(globalsSync),
          done(8)},
         {"1.1(2)", "1.0(3)", "2.0(5, wl_output, 4, 4)", "2.0(7, zxdg_output_manager_v1, 2, 5)",
          "5.1(6, 4)", "2.0(6, kde_output_order_v1, 1, 7)", "1.0(8)"}},
        {"the output order without the manager",
         {global(5, "kde_output_order_v1", 1) + global(6, "wl_output", 4) + done(globalsSync),
          done(6)},
         {"1.1(2)", "1.0(3)", "2.0(6, wl_output, 4, 4)", "2.0(5, kde_output_order_v1, 1, 5)",
          "1.0(6)"}},
        {"an output announced after the globals' answer is not bound",
         {global(5, "wl_output", 4) + done(globalsSync) + global(6, "wl_output", 4), done(5)},
         {"1.1(2)", "1.0(3)", "2.0(5, wl_output, 4, 4)", "1.0(5)"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(askWithRequests(c.replies).requests, c.requests) << c.name;
    }
}

// The compositor's output order names its primary: the first output of its
// last whole list that is on.
TEST(WaylandScreenTest, TheOutputOrderNamesThePrimary) {
    const std::vector<OutputScript> two = {{4, "Virtual-0", "", 800, 1280},
                                           {4, "Virtual-1", "", 1280, 800}};
    const std::vector<OutputScript> firstOff = {{4, "Virtual-0", "", 0, 0},
                                                {4, "Virtual-1", "", 1280, 800}};
    const std::vector<OutputScript> xdgNamed = {{3, "", "DP-1", 800, 1280},
                                                {3, "", "DP-2", 1280, 800}};
    const std::vector<OutputScript> nameless = {{3, "", "", 800, 1280}, {3, "", "", 1280, 800}};
    const struct {
        const char* name;
        std::vector<OutputScript> outputs;
        OrderScript order;
        std::string primary; // the screen marked, if any
    } cases[] = {
        {"the second announced first", two, {{{"Virtual-1", "Virtual-0"}}}, "Virtual-1"},
        {"the first announced first", two, {{{"Virtual-0", "Virtual-1"}}}, "Virtual-0"},
        {"the first of the order is off", firstOff, {{{"Virtual-0", "Virtual-1"}}}, "Virtual-1"},
        {"names by xdg_output", xdgNamed, {{{"DP-2", "DP-1"}}}, "DP-2"},
        {"a name no output has", two, {{{"Virtual-9"}}}, ""},
        {"an empty name, outputs without names", nameless, {{{""}}}, ""},
        {"an empty list", two, {{{}}}, ""},
        {"the last whole list counts", two, {{{"Virtual-0"}, {"Virtual-1"}}}, "Virtual-1"},
        {"a list not ended does not", two, {{{"Virtual-1"}, {"Virtual-0"}}, false}, "Virtual-1"},
        {"nor a first list not ended", two, {{{"Virtual-1"}}, false}, ""},
    };
    for (const auto& c : cases) {
        const Asked asked = askWithRequests(outputsScript(c.outputs, true, c.order));
        ASSERT_TRUE(asked.screens) << c.name;
        std::string primary;
        for (const MeasuredScreen& screen : *asked.screens) {
            if (screen.primary) {
                EXPECT_EQ(primary, "") << c.name << ": more than one primary";
                primary = screen.name;
            }
        }
        EXPECT_EQ(primary, c.primary) << c.name;
    }
    // The primary comes in the rule before the built-in panel.
    const Asked asked =
        askWithRequests(outputsScript({{4, "eDP-1", "", 800, 1280}, {4, "HDMI-A-1", "", 1280, 800}},
                                      true, OrderScript{{{"HDMI-A-1"}}}));
    ASSERT_TRUE(asked.screens);
    const ScreenSize chosen = chooseScreen(*asked.screens, "", ScreenSource::wayland);
    EXPECT_EQ(chosen.name, "HDMI-A-1");
    EXPECT_EQ(chosen.rule, ScreenRule::primary);
}

// However many outputs the compositor lists, every one is kept and bound,
// and any can be chosen by its name, however long.
TEST(WaylandScreenTest, EveryOutputCountsAndAnyNameChooses) {
    const std::string longName(300, 'L');
    std::vector<OutputScript> outputs;
    for (int i = 1; i <= 16; ++i) {
        outputs.push_back({4, "DP-" + std::to_string(i), "", 1280, 800});
    }
    outputs.push_back({4, "eDP-1", "", 800, 1280});
    outputs.push_back({4, longName, "", 800, 1280});
    const Asked asked = askWithRequests(outputsScript(outputs, true));
    EXPECT_EQ(std::count_if(asked.requests.begin(), asked.requests.end(),
                            [](const std::string& line) {
                                return line.find(", wl_output, ") != std::string::npos;
                            }),
              18);
    ASSERT_TRUE(asked.screens);
    ASSERT_EQ(asked.screens->size(), 18u);
    for (const std::string& wanted : {std::string("eDP-1"), longName}) {
        const ScreenSize chosen = chooseScreen(*asked.screens, wanted, ScreenSource::wayland);
        EXPECT_EQ(chosen.name, wanted);
        EXPECT_EQ(chosen.rule, ScreenRule::named);
        EXPECT_FALSE(chosen.namedNotFound);
        EXPECT_EQ(chosen.height, 1280);
        EXPECT_EQ(chosen.others.size(), 17u);
    }
    // Without a name, the 17th is the built-in panel.
    EXPECT_EQ(chooseScreen(*asked.screens, "", ScreenSource::wayland).name, "eDP-1");
}

// What a compositor sends in one query is bounded in all: past
// maxDisplayReceived bytes the query gives up, whether or not an answer
// would follow, and reads no more.
TEST(WaylandScreenTest, StopsAtTheBoundOnWhatIsReceived) {
    // Events for an object the client never made, which it passes over.
    const std::string filler = event(999, 0, {std::string(4000, 'f')});
    const std::string answer = geometry(0) + mode(current, 640, 480) + done(outputSync);
    const auto filled = [&](std::size_t bytes) {
        std::string text;
        while (text.size() + filler.size() <= bytes) {
            text += filler;
        }
        return text;
    };
    const std::size_t margin = 64 * 1024;
    EXPECT_TRUE(ask({globals, filled(maxDisplayReceived - globals.size() - margin) + answer}))
        << "just under the bound";
    EXPECT_FALSE(ask({globals, filled(maxDisplayReceived + margin) + answer}))
        << "past the bound, then an answer";
    EXPECT_FALSE(ask({filled(maxDisplayReceived + margin) + globals, answer}))
        << "past the bound before the globals";
}

// A compositor that keeps sending and never answers is cut off by whichever
// comes first: the bound, when it floods, or the deadline, when it drips.
// Either way the client stops reading: the compositor sends no more than
// the bound and the socket's buffers hold, or than it can drip by the
// deadline.
TEST(WaylandScreenTest, CutsOffACompositorThatKeepsSending) {
    using std::chrono::milliseconds;
    const std::string filler = event(999, 0, {std::string(4000, 'f')});
    const struct {
        const char* name;
        milliseconds pause;    // between one filler and the next
        milliseconds deadline; // of the query
        std::size_t mostSent;  // by the compositor before the client gave up
    } cases[] = {
        {"flooding", milliseconds(0), milliseconds(20000), 2 * maxDisplayReceived},
        // At most 2 MB/s for 0.2 s, where one that reads on would take 1 MiB.
        {"dripping", milliseconds(2), milliseconds(200), maxDisplayReceived / 2},
    };
    for (const auto& c : cases) {
        Compositor compositor({globals}, false, false, filler, c.pause);
        EXPECT_FALSE(askCompositor(compositor.client(), Deadline(c.deadline))) << c.name;
        compositor.finish();
        EXPECT_LT(compositor.sentToClient(), c.mostSent) << c.name;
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
