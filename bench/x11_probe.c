/* The floor for tiltrun's start-up on X11: only the work a launch needs,
 * by hand. Connects, asks RandR for the monitors, starts /bin/true in a
 * session of its own and ends. Built statically, and dynamically to show
 * what the dynamic loader costs. */
#include "probe_spawn.h"

#include <stdlib.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

int main(void) {
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(NULL, &screen_number);
    if (!xcb_connection_has_error(connection)) {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_randr_query_version_cookie_t version = xcb_randr_query_version(connection, 1, 5);
        xcb_randr_get_monitors_cookie_t monitors =
            xcb_randr_get_monitors(connection, screen->root, 1);
        free(xcb_randr_query_version_reply(connection, version, NULL));
        free(xcb_randr_get_monitors_reply(connection, monitors, NULL));
    }
    xcb_disconnect(connection);

    start_true_detached();
    return 0;
}
