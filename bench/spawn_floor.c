/* The probes without a display: only starts /bin/true in a session of its
 * own and ends. Built statically and dynamically, it shows what of a
 * start-up is the process itself and the dynamic loader, before any work. */
#include "probe_spawn.h"

int main(void) {
    start_true_detached();
    return 0;
}
