// A stand-in for the POSIX backend's system calls that forwards every call to
// the real one, except the calls a test has told to fail, and records the
// opens.
#pragma once

#include <string>
#include <vector>

namespace tiltrun::faults {

enum class Call { open, write, sync, close, rename, link, unlink };

// From now on `call` fails with `error` on every path ending in `pathEnd`: the
// path opened (for open, write, sync and close), the path renamed or linked
// from, or the path unlinked.
void failCall(Call call, const std::string& pathEnd, int error);
void clearFaults();

struct OpenCall {
    std::string path;
    int flags;
};
// Every open since the last clearFaults, failed ones included.
const std::vector<OpenCall>& openCalls();

} // namespace tiltrun::faults
