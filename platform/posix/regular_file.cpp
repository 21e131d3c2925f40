#include "platform/posix/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace tiltrun::platform::posix {

std::string regularFileBytes(const std::string& path, std::size_t limit, std::uint64_t offset) {
    constexpr auto largestOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    struct stat named;
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || offset > largestOffset ||
        limit > largestOffset - offset) {
        return {};
    }
    // O_NONBLOCK and the second look keep a file swapped for a FIFO in
    // between from holding the read.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        return {};
    }
    std::string bytes;
    struct stat opened;
    if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode)) {
        char block[16384];
        while (bytes.size() < limit) {
            const std::size_t wanted = std::min(sizeof block, limit - bytes.size());
            const ssize_t count =
                ::pread(descriptor, block, wanted, static_cast<off_t>(offset + bytes.size()));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                break;
            }
            bytes.append(block, static_cast<std::size_t>(count));
        }
    }
    ::close(descriptor);
    return bytes;
}

} // namespace tiltrun::platform::posix
