// Standard output and error, written whole with write(2), so that a full
// disk or a closed descriptor shows in the result.
#include "platform/platform.h"
#include "platform/posix/posix_write.h"

#include <unistd.h>

namespace tiltrun::platform {

bool writeStandardOutput(const std::string& text) {
    return posix::writeAll(STDOUT_FILENO, text);
}

void writeStandardError(const std::string& text) {
    posix::writeAll(STDERR_FILENO, text);
}

} // namespace tiltrun::platform
