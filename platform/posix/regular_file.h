// The bytes of a regular file, read without waiting: what the check and
// tiltrun-open look at in programs, scripts, desktop entries and binfmt_misc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tiltrun::platform::posix {

// At most `limit` bytes of the regular file at `path` from `offset`, fewer
// where the file ends; nothing for anything else. Links are followed, but a
// FIFO, a device or a directory is not opened: opening one may wait for a
// writer or do what the device does on open. Memory grows with what is
// there, never beyond `limit`.
std::string regularFileBytes(const std::string& path, std::size_t limit, std::uint64_t offset = 0);

} // namespace tiltrun::platform::posix
