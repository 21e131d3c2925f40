#include "platform/posix/posix_library.h"
#include "platform/posix/posix_screen.h"

#include "xdg-output-unstable-v1-client-protocol.h"
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <poll.h>
#include <wayland-client-core.h>
#include <wayland-client-protocol.h>

namespace tiltrun::platform::posix {

namespace {

// The libwayland-client functions the screen query needs. The library (and
// libffi behind it) is loaded only when a Wayland display is named, so that
// an X11 session's start-up does not pay for loading it. Requests go out
// through wl_proxy_marshal_array_flags, since the protocol headers' inline
// requests would link the library; the interfaces come from the protocols'
// own code, built into the program.
struct WaylandClient {
    decltype(&wl_display_connect) displayConnect;
    decltype(&wl_display_disconnect) displayDisconnect;
    decltype(&wl_display_get_fd) displayGetFd;
    decltype(&wl_display_prepare_read) displayPrepareRead;
    decltype(&wl_display_cancel_read) displayCancelRead;
    decltype(&wl_display_read_events) displayReadEvents;
    decltype(&wl_display_dispatch_pending) displayDispatchPending;
    decltype(&wl_display_flush) displayFlush;
    decltype(&wl_proxy_marshal_array_flags) marshal;
    decltype(&wl_proxy_add_listener) addListener;
    decltype(&wl_proxy_destroy) destroy;
    decltype(&wl_proxy_get_version) version;
    decltype(&wl_log_set_handler_client) logSetHandlerClient;
};

std::optional<WaylandClient> loadWaylandClient() {
    void* library = ::dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        return std::nullopt;
    }
    WaylandClient wl;
    const bool complete =
        resolve(library, wl.displayConnect, "wl_display_connect") &&
        resolve(library, wl.displayDisconnect, "wl_display_disconnect") &&
        resolve(library, wl.displayGetFd, "wl_display_get_fd") &&
        resolve(library, wl.displayPrepareRead, "wl_display_prepare_read") &&
        resolve(library, wl.displayCancelRead, "wl_display_cancel_read") &&
        resolve(library, wl.displayReadEvents, "wl_display_read_events") &&
        resolve(library, wl.displayDispatchPending, "wl_display_dispatch_pending") &&
        resolve(library, wl.displayFlush, "wl_display_flush") &&
        resolve(library, wl.marshal, "wl_proxy_marshal_array_flags") &&
        resolve(library, wl.addListener, "wl_proxy_add_listener") &&
        resolve(library, wl.destroy, "wl_proxy_destroy") &&
        resolve(library, wl.version, "wl_proxy_get_version") &&
        resolve(library, wl.logSetHandlerClient, "wl_log_set_handler_client");
    if (!complete) {
        return std::nullopt;
    }
    return wl;
}

template <typename Object> wl_proxy* proxyOf(Object* object) {
    return reinterpret_cast<wl_proxy*>(object);
}

wl_argument number(uint32_t value) {
    wl_argument argument;
    argument.u = value;
    return argument;
}
wl_argument text(const char* value) {
    wl_argument argument;
    argument.s = value;
    return argument;
}
wl_argument object(void* value) {
    wl_argument argument;
    argument.o = static_cast<wl_object*>(value);
    return argument;
}
// The place of the object a request creates.
wl_argument newObject() {
    return object(nullptr);
}

// Sends a request to `target`; `created` is the interface of the object it
// creates, if any.
template <typename Target>
wl_proxy* request(const WaylandClient& wl, Target* target, uint32_t opcode,
                  const wl_interface* created, std::initializer_list<wl_argument> arguments,
                  uint32_t flags = 0) {
    wl_argument array[4] = {};
    std::copy(arguments.begin(), arguments.end(), array);
    return wl.marshal(proxyOf(target), opcode, created, wl.version(proxyOf(target)), flags, array);
}

template <typename Target, typename Listener>
void listen(const WaylandClient& wl, Target* target, const Listener& listener, void* data) {
    wl.addListener(proxyOf(target),
                   reinterpret_cast<void (**)(void)>(const_cast<Listener*>(&listener)), data);
}

// What the compositor tells of its first output.
struct FirstOutput {
    const WaylandClient* wl = nullptr;
    wl_output* output = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    int modeWidth = 0;
    int modeHeight = 0;
    int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int logicalWidth = 0;
    int logicalHeight = 0;
};

wl_proxy* bindGlobal(const WaylandClient& wl, wl_registry* registry, uint32_t name,
                     const wl_interface& interface, uint32_t version) {
    wl_argument arguments[] = {number(name), text(interface.name), number(version), newObject()};
    return wl.marshal(proxyOf(registry), WL_REGISTRY_BIND, &interface, version, 0, arguments);
}

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    auto* first = static_cast<FirstOutput*>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0 && !first->output) {
        first->output = reinterpret_cast<wl_output*>(
            bindGlobal(*first->wl, registry, name, wl_output_interface, version < 2 ? version : 2));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        first->outputManager = reinterpret_cast<zxdg_output_manager_v1*>(
            bindGlobal(*first->wl, registry, name, zxdg_output_manager_v1_interface, 1));
    }
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

void onGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                const char*, int32_t transform) {
    static_cast<FirstOutput*>(data)->transform = transform;
}

void onMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
    if (flags & WL_OUTPUT_MODE_CURRENT) {
        static_cast<FirstOutput*>(data)->modeWidth = width;
        static_cast<FirstOutput*>(data)->modeHeight = height;
    }
}

void onOutputDone(void*, wl_output*) {}
void onScale(void*, wl_output*, int32_t) {}

const wl_output_listener outputListener = {onGeometry, onMode,  onOutputDone,
                                           onScale,    nullptr, nullptr};

void onLogicalPosition(void*, zxdg_output_v1*, int32_t, int32_t) {}

void onLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
    static_cast<FirstOutput*>(data)->logicalWidth = width;
    static_cast<FirstOutput*>(data)->logicalHeight = height;
}

void onXdgOutputDone(void*, zxdg_output_v1*) {}
void onName(void*, zxdg_output_v1*, const char*) {}
void onDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener xdgOutputListener = {onLogicalPosition, onLogicalSize,
                                                   onXdgOutputDone, onName, onDescription};

bool turnedSideways(int32_t transform) {
    return transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270 ||
           transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 ||
           transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
}

ScreenSize sizeOf(const FirstOutput& first) {
    if (first.logicalWidth > 0 && first.logicalHeight > 0) {
        return ScreenSize{first.logicalWidth, first.logicalHeight, ScreenSource::wayland};
    }
    if (turnedSideways(first.transform)) {
        return ScreenSize{first.modeHeight, first.modeWidth, ScreenSource::wayland};
    }
    return ScreenSize{first.modeWidth, first.modeHeight, ScreenSource::wayland};
}

// The launcher prints nothing, whatever libwayland would say.
void ignoreMessage(const char*, va_list) {}

void onSyncDone(void* data, wl_callback*, uint32_t) {
    *static_cast<bool*>(data) = true;
}

const wl_callback_listener syncListener = {onSyncDone};

// wl_display_roundtrip, but a compositor that does not answer by `deadline`
// counts as none.
bool roundtripBy(const WaylandClient& wl, wl_display* display,
                 std::chrono::steady_clock::time_point deadline) {
    bool done = false;
    wl_proxy* sync = request(wl, display, WL_DISPLAY_SYNC, &wl_callback_interface, {newObject()});
    listen(wl, sync, syncListener, &done);
    bool answered = true;
    while (!done && answered) {
        while (wl.displayPrepareRead(display) != 0) {
            wl.displayDispatchPending(display);
        }
        wl.displayFlush(display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable = {wl.displayGetFd(display), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            wl.displayCancelRead(display);
            answered = false;
        } else if (wl.displayReadEvents(display) != 0 || wl.displayDispatchPending(display) < 0) {
            answered = false;
        }
    }
    wl.destroy(sync);
    return done;
}

std::optional<ScreenSize> askCompositor(const WaylandClient& wl, wl_display* display) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    FirstOutput first;
    first.wl = &wl;
    wl_proxy* registry =
        request(wl, display, WL_DISPLAY_GET_REGISTRY, &wl_registry_interface, {newObject()});
    listen(wl, registry, registryListener, &first);
    const bool answered = roundtripBy(wl, display, deadline);

    std::optional<ScreenSize> size;
    wl_proxy* xdgOutput = nullptr;
    if (answered && first.output) {
        listen(wl, first.output, outputListener, &first);
        if (first.outputManager) {
            xdgOutput = request(wl, first.outputManager, ZXDG_OUTPUT_MANAGER_V1_GET_XDG_OUTPUT,
                                &zxdg_output_v1_interface, {newObject(), object(first.output)});
            listen(wl, xdgOutput, xdgOutputListener, &first);
        }
        if (roundtripBy(wl, display, deadline) && first.modeWidth > 0 && first.modeHeight > 0) {
            size = sizeOf(first);
        }
    }
    if (xdgOutput) {
        request(wl, xdgOutput, ZXDG_OUTPUT_V1_DESTROY, nullptr, {}, WL_MARSHAL_FLAG_DESTROY);
    }
    if (first.outputManager) {
        request(wl, first.outputManager, ZXDG_OUTPUT_MANAGER_V1_DESTROY, nullptr, {},
                WL_MARSHAL_FLAG_DESTROY);
    }
    if (first.output) {
        wl.destroy(proxyOf(first.output));
    }
    wl.destroy(registry);
    return size;
}

} // namespace

std::optional<ScreenSize> waylandScreenSize() {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    const char* passedSocket = std::getenv("WAYLAND_SOCKET");
    const bool named = (socket && *socket) || (passedSocket && *passedSocket);
    if (!named) {
        return std::nullopt;
    }
    // A socket name other than a path lies in XDG_RUNTIME_DIR.
    const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
    if (!(passedSocket && *passedSocket) && socket[0] != '/' &&
        (!runtimeDirectory || !*runtimeDirectory)) {
        return std::nullopt;
    }
    const std::optional<WaylandClient> wl = loadWaylandClient();
    if (!wl) {
        return std::nullopt;
    }
    wl->logSetHandlerClient(ignoreMessage);
    wl_display* display = wl->displayConnect(nullptr);
    if (!display) {
        return std::nullopt;
    }
    std::optional<ScreenSize> size = askCompositor(*wl, display);
    wl->displayDisconnect(display);
    return size;
}

} // namespace tiltrun::platform::posix
