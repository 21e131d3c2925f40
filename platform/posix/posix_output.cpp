// Standard output and error, written whole with write(2), so that a full
// disk or a closed descriptor shows in the result.
#include "platform/platform.h"

#include <cerrno>
#include <unistd.h>

namespace tiltrun::platform {

namespace {

bool writeAll(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool writeStandardOutput(const std::string& text) {
    return writeAll(STDOUT_FILENO, text);
}

void writeStandardError(const std::string& text) {
    writeAll(STDERR_FILENO, text);
}

} // namespace tiltrun::platform
