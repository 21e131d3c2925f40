// The system calls behind the file services, with chosen calls made to fail
// and every open recorded.
#include "tests/support/faulty_syscalls.h"
#include "platform/posix/posix_syscalls.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>
#include <vector>

namespace tiltrun {

namespace {

struct Fault {
    faults::Call call;
    std::string pathEnd;
    int error;
};

std::vector<Fault>& activeFaults() {
    static std::vector<Fault> faults;
    return faults;
}

std::vector<faults::OpenCall>& recordedOpens() {
    static std::vector<faults::OpenCall> opens;
    return opens;
}

std::map<int, std::string>& openPaths() {
    static std::map<int, std::string> paths;
    return paths;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// True, with errno set, when the call on that path is to fail.
bool injected(faults::Call call, const std::string& path) {
    for (const Fault& fault : activeFaults()) {
        if (fault.call == call && endsWith(path, fault.pathEnd)) {
            errno = fault.error;
            return true;
        }
    }
    return false;
}

bool injected(faults::Call call, int descriptor) {
    auto found = openPaths().find(descriptor);
    return found != openPaths().end() && injected(call, found->second);
}

} // namespace

void faults::failCall(Call call, const std::string& pathEnd, int error) {
    activeFaults().push_back(Fault{call, pathEnd, error});
}

void faults::clearFaults() {
    activeFaults().clear();
    recordedOpens().clear();
}

const std::vector<faults::OpenCall>& faults::openCalls() {
    return recordedOpens();
}

namespace platform::posix {

using faults::Call;

int openFile(const char* path, int flags, mode_t mode) {
    recordedOpens().push_back(faults::OpenCall{path, flags});
    if (injected(Call::open, path)) {
        return -1;
    }
    const int descriptor = ::open(path, flags, mode);
    if (descriptor >= 0) {
        openPaths()[descriptor] = path;
    }
    return descriptor;
}

ssize_t readFile(int descriptor, void* buffer, size_t size) {
    return ::read(descriptor, buffer, size);
}

ssize_t writeFile(int descriptor, const void* data, size_t size) {
    return injected(Call::write, descriptor) ? -1 : ::write(descriptor, data, size);
}

int syncFile(int descriptor) {
    return injected(Call::sync, descriptor) ? -1 : ::fsync(descriptor);
}

int closeFile(int descriptor) {
    const bool fails = injected(Call::close, descriptor);
    openPaths().erase(descriptor);
    const int result = ::close(descriptor);
    if (fails) {
        errno = EIO;
        return -1;
    }
    return result;
}

int renameNoReplace(const char* from, const char* to) {
    if (injected(Call::rename, from)) {
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int linkFile(const char* from, const char* to) {
    return injected(Call::link, from) ? -1 : ::link(from, to);
}

int unlinkFile(const char* path) {
    return injected(Call::unlink, path) ? -1 : ::unlink(path);
}

} // namespace platform::posix
} // namespace tiltrun
