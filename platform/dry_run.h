// What the shell would do with a request, worked out without doing it, so
// that tiltrun-check can tell the user. Every backend implements it.
#pragma once

#include "platform/platform.h"

#include <vector>

namespace tiltrun::platform {

struct ShellPlan {
    enum class Kind {
        program,  // `target` is the program's path, started with `arguments`
        document, // `target` opens with `application`, when there is one
        nothing,  // `target` says why nothing would open
    };
    Kind kind = Kind::nothing;
    std::string target;
    // One per argument where the platform splits the parameters (POSIX), the
    // parameter text whole where the program does (Windows).
    std::vector<std::string> arguments;
    std::string application; // its name; empty when none is set for it
};

ShellPlan planShellRequest(const ShellRequest& request);

// Whether a first run could create a file at `path`.
struct CreationProspect {
    bool possible = false;
    std::string directoriesMade; // the directory a first run would make first
    std::string reason;          // why not, when it could not
};

CreationProspect creationProspect(const std::string& path);

// Where the user reads about the settings file: "man tiltrun", or the
// readme shipped beside the program.
std::string documentation(const ProgramHandle& program);

} // namespace tiltrun::platform
