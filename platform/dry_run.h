// What the shell would do with a request, worked out without doing it, so
// that tiltrun-check can tell the user.
#pragma once

#include "platform/platform.h"

#include <vector>

namespace tiltrun::platform {

struct ShellPlan {
    enum class Kind {
        program,  // `target` is the program's path, started with `arguments`
        document, // `target` is the URI opened with its default application
        nothing,  // `target` says why nothing would open
    };
    Kind kind = Kind::nothing;
    std::string target;
    std::vector<std::string> arguments;
};

ShellPlan planShellRequest(const ShellRequest& request);

// The name of the application that would open the URI, or the empty text.
std::string defaultApplicationName(const std::string& uri);

} // namespace tiltrun::platform
