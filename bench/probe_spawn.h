/* The last step of every start-up probe, as of a launch: starts /bin/true
 * in a session of its own and does not wait for it. Include it first: it
 * asks for POSIX_SPAWN_SETSID. */
#define _GNU_SOURCE
#include <spawn.h>

extern char** environ;

static void start_true_detached(void) {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* argv[] = {"/bin/true", NULL};
    pid_t child;
    posix_spawn(&child, argv[0], NULL, &attributes, argv, environ);
}
