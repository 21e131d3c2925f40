#include "platform/posix/posix_screen.h"

#include "xdg-output-unstable-v1-client-protocol.h"
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <wayland-client.h>

namespace tiltrun::platform::posix {

namespace {

// What the compositor tells of its first output.
struct FirstOutput {
    wl_output* output = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    int modeWidth = 0;
    int modeHeight = 0;
    int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int logicalWidth = 0;
    int logicalHeight = 0;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    auto* first = static_cast<FirstOutput*>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0 && !first->output) {
        first->output = static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, version < 2 ? version : 2));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        first->outputManager = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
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
bool roundtripBy(wl_display* display, std::chrono::steady_clock::time_point deadline) {
    bool done = false;
    wl_callback* sync = wl_display_sync(display);
    wl_callback_add_listener(sync, &syncListener, &done);
    bool answered = true;
    while (!done && answered) {
        while (wl_display_prepare_read(display) != 0) {
            wl_display_dispatch_pending(display);
        }
        wl_display_flush(display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd readable = {wl_display_get_fd(display), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            wl_display_cancel_read(display);
            answered = false;
        } else if (wl_display_read_events(display) != 0 ||
                   wl_display_dispatch_pending(display) < 0) {
            answered = false;
        }
    }
    wl_callback_destroy(sync);
    return done;
}

} // namespace

std::optional<ScreenSize> waylandScreenSize() {
    const char* socket = std::getenv("WAYLAND_DISPLAY");
    if (!socket || !*socket) {
        return std::nullopt;
    }
    // A socket name other than a path lies in XDG_RUNTIME_DIR.
    const char* runtimeDirectory = std::getenv("XDG_RUNTIME_DIR");
    if (socket[0] != '/' && (!runtimeDirectory || !*runtimeDirectory)) {
        return std::nullopt;
    }
    wl_log_set_handler_client(ignoreMessage);
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    FirstOutput first;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &first);
    const bool answered = roundtripBy(display, deadline);

    std::optional<ScreenSize> size;
    zxdg_output_v1* xdgOutput = nullptr;
    if (answered && first.output) {
        wl_output_add_listener(first.output, &outputListener, &first);
        if (first.outputManager) {
            xdgOutput = zxdg_output_manager_v1_get_xdg_output(first.outputManager, first.output);
            zxdg_output_v1_add_listener(xdgOutput, &xdgOutputListener, &first);
        }
        if (roundtripBy(display, deadline) && first.modeWidth > 0 && first.modeHeight > 0) {
            size = sizeOf(first);
        }
    }
    if (xdgOutput) {
        zxdg_output_v1_destroy(xdgOutput);
    }
    if (first.outputManager) {
        zxdg_output_manager_v1_destroy(first.outputManager);
    }
    if (first.output) {
        wl_output_destroy(first.output);
    }
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return size;
}

} // namespace tiltrun::platform::posix
