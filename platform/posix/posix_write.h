// Writing a whole buffer to a descriptor: a standard stream, a pipe or a
// file, so that a full disk or a closed descriptor shows in the result.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace tiltrun::platform::posix {

// Writes all of `bytes`, going on after a signal; false at the first write
// that fails or writes nothing. `write` is write(2), or the file services'
// own call, which a test can make fail.
inline bool writeAll(int descriptor, std::string_view bytes,
                     ssize_t (*write)(int, const void*, std::size_t) = ::write) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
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

} // namespace tiltrun::platform::posix
