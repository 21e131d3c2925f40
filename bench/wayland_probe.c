/* The floor for tiltrun's start-up on Wayland: connects, binds the first
 * output and waits for its mode, starts /bin/true in a session of its own
 * and ends. Linked dynamically, since Debian ships no static libwayland. */
#include "probe_spawn.h"

#include <string.h>
#include <wayland-client.h>

static struct wl_output* output;

static void on_global(void* data, struct wl_registry* registry, uint32_t name,
                      const char* interface, uint32_t version) {
    (void)data;
    if (!output && strcmp(interface, wl_output_interface.name) == 0) {
        output = wl_registry_bind(registry, name, &wl_output_interface, version < 2 ? version : 2);
    }
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (display) {
        struct wl_registry* registry = wl_display_get_registry(display);
        wl_registry_add_listener(registry, &registry_listener, NULL);
        wl_display_roundtrip(display);
        wl_display_roundtrip(display);
        wl_display_disconnect(display);
    }

    start_true_detached();
    return 0;
}
