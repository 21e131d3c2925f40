// The screen's size from a Wayland compositor, asked over the wire protocol
// itself. Two roundtrips need none of libwayland-client's object machinery,
// and speaking the protocol directly spares every start-up on Wayland the
// loading of that library, libffi and libpthread: more than the rest of the
// launcher's work. The wire format is the protocol's stable ABI.
#include "platform/posix/posix_screen.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tiltrun::platform::posix {

namespace {

// The objects of the conversation, by the ids this client gives them: the
// fixed ones, then for n outputs the outputs (outputIds to outputIds + n - 1),
// and after them, each only where the compositor has its global, the output
// manager with the outputs' xdg_output objects and the output order; the last
// sync comes last. libwayland's server takes a new id only when no lower one
// is left unused, so the ids follow on without a gap.
constexpr std::uint32_t displayId = 1;
constexpr std::uint32_t registryId = 2;
constexpr std::uint32_t globalsSyncId = 3;
constexpr std::uint32_t outputIds = 4;

// Request opcodes
constexpr std::uint16_t displaySync = 0;
constexpr std::uint16_t displayGetRegistry = 1;
constexpr std::uint16_t registryBind = 0;
constexpr std::uint16_t outputManagerGetXdgOutput = 1;
// Event opcodes
constexpr std::uint16_t displayError = 0;
constexpr std::uint16_t registryGlobal = 0;
constexpr std::uint16_t callbackDone = 0;
constexpr std::uint16_t outputGeometry = 0;
constexpr std::uint16_t outputMode = 1;
constexpr std::uint16_t outputNameEvent = 4;
constexpr std::uint16_t xdgOutputLogicalSize = 1;
constexpr std::uint16_t xdgOutputNameEvent = 3;
constexpr std::uint16_t outputOrderOutput = 0;
constexpr std::uint16_t outputOrderDone = 1;

constexpr std::uint32_t modeCurrent = 0x1;
constexpr std::string_view outputInterface = "wl_output";
constexpr std::string_view outputManagerInterface = "zxdg_output_manager_v1";
// KWin's order of its outputs, the user's primary first. It is sent when the
// global is bound, so it comes in the roundtrip that binds the outputs.
constexpr std::string_view outputOrderInterface = "kde_output_order_v1";
// The versions bound: wl_output 4 and zxdg_output_v1 2 are the first with a
// name. (zxdg_output_v1 3 only stops sending its own done, which this
// query does not wait for: the sync after the binds ends it.)
constexpr std::uint32_t outputVersion = 4;
constexpr std::uint32_t outputManagerVersion = 2;
constexpr std::uint32_t outputOrderVersion = 1;

// Requests as they go on the wire: native-endian words, each message a
// header (object, then size and opcode) and its arguments.
class Requests {
  public:
    Requests& start(std::uint32_t object, std::uint16_t opcode) {
        start_ = words_.size();
        words_.push_back(object);
        words_.push_back(opcode);
        finish();
        return *this;
    }
    Requests& number(std::uint32_t value) {
        words_.push_back(value);
        finish();
        return *this;
    }
    // A string: its length with the terminating NUL, then its bytes, padded
    // to a whole word.
    Requests& text(std::string_view value) {
        words_.push_back(static_cast<std::uint32_t>(value.size() + 1));
        const std::size_t at = words_.size();
        words_.resize(at + (value.size() + 4) / 4, 0);
        std::memcpy(&words_[at], value.data(), value.size());
        finish();
        return *this;
    }

    // wl_registry.bind: the global named, as the id given, at the lower of
    // the version it offers and the one wanted.
    Requests& bind(std::uint32_t name, std::string_view interface, std::uint32_t offered,
                   std::uint32_t wanted, std::uint32_t id) {
        return start(registryId, registryBind)
            .number(name)
            .text(interface)
            .number(std::min(offered, wanted))
            .number(id);
    }

    const char* data() const { return reinterpret_cast<const char*>(words_.data()); }
    std::size_t size() const { return words_.size() * sizeof(std::uint32_t); }
    void clear() { words_.clear(); }

  private:
    void finish() {
        const auto bytes = static_cast<std::uint32_t>((words_.size() - start_) * 4);
        words_[start_ + 1] = (bytes << 16) | (words_[start_ + 1] & 0xFFFF);
    }

    std::vector<std::uint32_t> words_;
    std::size_t start_ = 0;
};

// The arguments of one event, read in order; each read fails once the
// message is too short for it.
class Arguments {
  public:
    explicit Arguments(std::string_view body) : body_(body) {}

    bool number(std::uint32_t& value) {
        if (body_.size() < 4) {
            return false;
        }
        std::memcpy(&value, body_.data(), 4);
        body_.remove_prefix(4);
        return true;
    }
    bool integer(std::int32_t& value) {
        std::uint32_t word = 0;
        const bool read = number(word);
        std::memcpy(&value, &word, 4);
        return read;
    }
    // A string ends in a NUL its length counts; a null string has length 0.
    bool text(std::string_view& value) {
        std::uint32_t length = 0;
        if (!number(length)) {
            return false;
        }
        const std::size_t padded = (std::size_t{length} + 3) / 4 * 4;
        if (padded > body_.size() || (length > 0 && body_[length - 1] != '\0')) {
            return false;
        }
        value = body_.substr(0, length > 0 ? length - 1 : 0);
        body_.remove_prefix(padded);
        return true;
    }

  private:
    std::string_view body_;
};

// What the compositor tells of one output.
struct Output {
    std::uint32_t globalName = 0;
    std::uint32_t version = 0;
    std::int32_t modeWidth = 0;
    std::int32_t modeHeight = 0;
    std::int32_t transform = 0;
    std::int32_t logicalWidth = 0;
    std::int32_t logicalHeight = 0;
    std::string name;    // wl_output's own
    std::string xdgName; // zxdg_output_v1's
};

// A global the query binds once, when the compositor has it.
struct Global {
    bool present = false;
    std::uint32_t name = 0;
    std::uint32_t version = 0;
};

// What the compositor tells of its globals, its outputs and their order,
// and the ids the query gave their objects (0 while not given). Everything
// it holds came over the wire, so maxDisplayReceived bounds it.
struct Compositor {
    std::vector<Output> outputs;
    Global outputManager;
    Global outputOrder;
    std::vector<std::string> order;       // the last whole list of output names
    std::vector<std::string> orderComing; // the list being sent
    std::uint32_t outputManagerId = 0;
    std::uint32_t xdgOutputIds = 0; // the first one
    std::uint32_t outputOrderId = 0;
    std::uint32_t outputSyncId = 0;
    std::uint32_t syncsDone = 0; // the highest sync id answered

    std::uint32_t count() const { return static_cast<std::uint32_t>(outputs.size()); }
    // Gives the objects of the second roundtrip their ids, in sequence.
    void numberObjects() {
        std::uint32_t next = outputIds + count();
        if (outputManager.present) {
            outputManagerId = next++;
            xdgOutputIds = next;
            next += count();
        }
        if (outputOrder.present) {
            outputOrderId = next++;
        }
        outputSyncId = next;
    }
    // The output an object of the given first id stands for, or nullptr.
    Output* outputOf(std::uint32_t object, std::uint32_t firstId) {
        return firstId != 0 && object >= firstId && object - firstId < count()
                   ? &outputs[object - firstId]
                   : nullptr;
    }
};

// Reads a name; false when the message is malformed.
bool readName(Arguments& arguments, std::string& name) {
    std::string_view sent;
    if (!arguments.text(sent)) {
        return false;
    }
    name = sent;
    return true;
}

bool handleGlobal(Compositor& compositor, Arguments arguments) {
    std::uint32_t name = 0;
    std::string_view interface;
    std::uint32_t version = 0;
    if (!arguments.number(name) || !arguments.text(interface) || !arguments.number(version)) {
        return false;
    }
    if (compositor.syncsDone >= globalsSyncId) {
        return true; // the outputs are counted: one that comes later is not asked
    }
    if (interface == outputInterface) {
        Output output;
        output.globalName = name;
        output.version = version;
        compositor.outputs.push_back(output);
    } else if (interface == outputManagerInterface) {
        compositor.outputManager = Global{true, name, version};
    } else if (interface == outputOrderInterface) {
        compositor.outputOrder = Global{true, name, version};
    }
    return true;
}

bool handleOutputEvent(Output& output, std::uint16_t opcode, Arguments arguments) {
    if (opcode == outputGeometry) {
        std::int32_t ignored = 0;
        std::string_view make;
        std::string_view model;
        for (int position = 0; position < 5; ++position) { // x, y, physical size, subpixel
            if (!arguments.integer(ignored)) {
                return false;
            }
        }
        return arguments.text(make) && arguments.text(model) && arguments.integer(output.transform);
    }
    if (opcode == outputMode) {
        std::uint32_t flags = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        if (!arguments.number(flags) || !arguments.integer(width) || !arguments.integer(height)) {
            return false;
        }
        if (flags & modeCurrent) {
            output.modeWidth = width;
            output.modeHeight = height;
        }
        return true;
    }
    return opcode != outputNameEvent || readName(arguments, output.name);
}

bool handleXdgOutputEvent(Output& output, std::uint16_t opcode, Arguments arguments) {
    if (opcode == xdgOutputLogicalSize) {
        return arguments.integer(output.logicalWidth) && arguments.integer(output.logicalHeight);
    }
    return opcode != xdgOutputNameEvent || readName(arguments, output.xdgName);
}

// The order comes as a list of names, each list ended by done; a list that
// has not ended by the last sync does not count.
bool handleOutputOrderEvent(Compositor& compositor, std::uint16_t opcode, Arguments arguments) {
    if (opcode == outputOrderDone) {
        compositor.order = std::move(compositor.orderComing);
        compositor.orderComing.clear();
        return true;
    }
    if (opcode != outputOrderOutput) {
        return true;
    }
    compositor.orderComing.emplace_back();
    return readName(arguments, compositor.orderComing.back());
}

// Takes in one event; false for a protocol error or a malformed message.
bool handleEvent(Compositor& compositor, std::uint32_t object, std::uint16_t opcode,
                 Arguments arguments) {
    if (object == displayId) {
        return opcode != displayError;
    }
    if (object == registryId && opcode == registryGlobal) {
        return handleGlobal(compositor, arguments);
    }
    if ((object == globalsSyncId ||
         (compositor.syncsDone >= globalsSyncId && object == compositor.outputSyncId)) &&
        opcode == callbackDone) {
        compositor.syncsDone = std::max(compositor.syncsDone, object);
        return true;
    }
    if (compositor.syncsDone < globalsSyncId) {
        return true; // the outputs' objects do not exist yet
    }
    if (Output* output = compositor.outputOf(object, outputIds)) {
        return handleOutputEvent(*output, opcode, arguments);
    }
    if (Output* output = compositor.outputOf(object, compositor.xdgOutputIds)) {
        return handleXdgOutputEvent(*output, opcode, arguments);
    }
    if (compositor.outputOrderId != 0 && object == compositor.outputOrderId) {
        return handleOutputOrderEvent(compositor, opcode, arguments);
    }
    return true; // an event the query does not need
}

// One conversation with the compositor over a connected socket.
class Connection {
  public:
    Connection(int socket, const Deadline& deadline) : socket_(socket), deadline_(deadline) {}

    bool send(const Requests& requests) {
        return sendBefore(socket_, std::string_view(requests.data(), requests.size()), deadline_);
    }

    // Reads and hands on events until the compositor has answered the sync
    // `syncId`; false when it fails, goes away, is late, or has sent more
    // than maxDisplayReceived bytes in all.
    bool dispatchUntil(Compositor& compositor, std::uint32_t syncId) {
        while (compositor.syncsDone < syncId) {
            if (deadline_.passed() || !dispatchWhole(compositor) ||
                (compositor.syncsDone < syncId && !receive())) {
                return false;
            }
        }
        return true;
    }

  private:
    // Hands on the whole messages received, keeping a partial one.
    bool dispatchWhole(Compositor& compositor) {
        std::size_t at = 0;
        while (received_.size() - at >= 8) {
            std::uint32_t object = 0;
            std::uint32_t sizeAndOpcode = 0;
            std::memcpy(&object, &received_[at], 4);
            std::memcpy(&sizeAndOpcode, &received_[at + 4], 4);
            const std::size_t size = sizeAndOpcode >> 16;
            if (size < 8 || size % 4 != 0) {
                return false;
            }
            if (received_.size() - at < size) {
                break;
            }
            const std::string_view body(&received_[at + 8], size - 8);
            if (!handleEvent(compositor, object, sizeAndOpcode & 0xFFFF, Arguments(body))) {
                return false;
            }
            at += size;
        }
        received_.erase(0, at);
        return true;
    }

    // Adds what the compositor sent next. Descriptors it passes along are
    // closed: none of the events read here carries one.
    bool receive() {
        std::array<char, 4096> bytes;
        alignas(cmsghdr) std::array<char, CMSG_SPACE(28 * sizeof(int))> control;
        iovec vector = {bytes.data(), bytes.size()};
        msghdr message = {};
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t result = receiveBefore(socket_, message, deadline_);
        if (result < 0) {
            return false;
        }
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
                const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < count; ++i) {
                    int descriptor = -1;
                    std::memcpy(&descriptor, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                    ::close(descriptor);
                }
            }
        }
        receivedInAll_ += static_cast<std::size_t>(result);
        if (result == 0 || receivedInAll_ > maxDisplayReceived) {
            return false;
        }
        // At most one partial message is kept, and the 16-bit size bounds it.
        received_.append(bytes.data(), static_cast<std::size_t>(result));
        return true;
    }

    int socket_;
    const Deadline& deadline_;
    std::string received_;
    std::size_t receivedInAll_ = 0;
};

bool turnedSideways(std::int32_t transform) {
    // 90, 270 and their flipped forms: the odd transforms.
    return transform >= 0 && transform <= 7 && transform % 2 == 1;
}

MeasuredScreen measured(const Output& output) {
    MeasuredScreen screen;
    screen.name = output.name.empty() ? output.xdgName : output.name;
    if (output.logicalWidth > 0 && output.logicalHeight > 0) {
        screen.width = output.logicalWidth;
        screen.height = output.logicalHeight;
    } else if (turnedSideways(output.transform)) {
        screen.width = output.modeHeight;
        screen.height = output.modeWidth;
    } else {
        screen.width = output.modeWidth;
        screen.height = output.modeHeight;
    }
    return screen;
}

// The first output of the order that is on counts as the primary: the order
// may still name one just turned off.
void markPrimary(const std::vector<std::string>& order, std::vector<MeasuredScreen>& screens) {
    for (const std::string& name : order) {
        const auto screen =
            std::find_if(screens.begin(), screens.end(), [&name](const MeasuredScreen& kept) {
                return !name.empty() && kept.name == name;
            });
        if (screen != screens.end()) {
            screen->primary = true;
            return;
        }
    }
}

// The descriptor WAYLAND_SOCKET passes, when it names a socket, or -1. It
// is taken over: out of the environment and closed on exec, so that the
// command does not inherit its number. Anything else it names, a standard
// stream for one, is left as it is.
int passedSocket() {
    const char* passed = std::getenv("WAYLAND_SOCKET");
    if (!passed || !*passed) {
        return -1;
    }
    char* end = nullptr;
    errno = 0;
    const long descriptor = std::strtol(passed, &end, 10);
    struct stat status = {};
    if (errno != 0 || *end != '\0' || descriptor < 0 || descriptor > INT_MAX ||
        ::fstat(static_cast<int>(descriptor), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return -1;
    }
    ::unsetenv("WAYLAND_SOCKET");
    if (::fcntl(static_cast<int>(descriptor), F_SETFD, FD_CLOEXEC) != 0) {
        return -1;
    }
    return static_cast<int>(descriptor);
}

// A socket connected by the deadline to the compositor WAYLAND_SOCKET passes
// or WAYLAND_DISPLAY names, or -1.
// `tried` names it: the socket's path, or the descriptor passed.
int connectToCompositor(const Deadline& deadline, std::string& tried) {
    if (const int passed = passedSocket(); passed >= 0) {
        tried = "the Wayland socket WAYLAND_SOCKET=" + std::to_string(passed);
        return passed;
    }
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) {
        return -1;
    }
    // A socket name other than a path lies in XDG_RUNTIME_DIR.
    std::string path = display;
    if (display[0] != '/') {
        const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
        if (!runtimeDirectory || !*runtimeDirectory) {
            tried = std::string("WAYLAND_DISPLAY=") + display + " without XDG_RUNTIME_DIR";
            return -1;
        }
        path = std::string(runtimeDirectory) + "/" + display;
    }
    tried = "the Wayland socket " + path;
    return connectUnix(path, false, deadline);
}

} // namespace

std::optional<std::vector<MeasuredScreen>> askCompositor(int socket, const Deadline& deadline) {
    Connection connection(socket, deadline);
    Compositor compositor;
    Requests requests;
    requests.start(displayId, displayGetRegistry).number(registryId);
    requests.start(displayId, displaySync).number(globalsSyncId);
    if (!connection.send(requests) || !connection.dispatchUntil(compositor, globalsSyncId) ||
        compositor.outputs.empty()) {
        return std::nullopt;
    }
    // Every output is bound in the one roundtrip: its name comes with its
    // modes, and the order with its global's.
    compositor.numberObjects();
    requests.clear();
    for (std::uint32_t i = 0; i < compositor.count(); ++i) {
        requests.bind(compositor.outputs[i].globalName, outputInterface,
                      compositor.outputs[i].version, outputVersion, outputIds + i);
    }
    if (compositor.outputManager.present) {
        requests.bind(compositor.outputManager.name, outputManagerInterface,
                      compositor.outputManager.version, outputManagerVersion,
                      compositor.outputManagerId);
        for (std::uint32_t i = 0; i < compositor.count(); ++i) {
            requests.start(compositor.outputManagerId, outputManagerGetXdgOutput)
                .number(compositor.xdgOutputIds + i)
                .number(outputIds + i);
        }
    }
    if (compositor.outputOrder.present) {
        requests.bind(compositor.outputOrder.name, outputOrderInterface,
                      compositor.outputOrder.version, outputOrderVersion, compositor.outputOrderId);
    }
    requests.start(displayId, displaySync).number(compositor.outputSyncId);
    if (!connection.send(requests) ||
        !connection.dispatchUntil(compositor, compositor.outputSyncId)) {
        return std::nullopt;
    }
    std::vector<MeasuredScreen> screens;
    for (const Output& output : compositor.outputs) {
        if (output.modeWidth > 0 && output.modeHeight > 0) { // an output without a mode is off
            screens.push_back(measured(output));
        }
    }
    if (screens.empty()) {
        return std::nullopt;
    }
    markPrimary(compositor.order, screens);
    return screens;
}

std::optional<std::vector<MeasuredScreen>> waylandScreens(const Deadline& deadline,
                                                          std::string& tried) {
    const int socket = connectToCompositor(deadline, tried);
    if (socket < 0) {
        return std::nullopt;
    }
    std::optional<std::vector<MeasuredScreen>> screens = askCompositor(socket, deadline);
    ::close(socket);
    return screens;
}

} // namespace tiltrun::platform::posix
