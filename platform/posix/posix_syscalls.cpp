// The real system calls behind the file services.
#include "platform/posix/posix_syscalls.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace tiltrun::platform::posix {

int openFile(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

// As with read(2), the count may be less than `size`, 0 means end of file, and -1 leaves the
// reason in errno.
ssize_t readFile(int descriptor, void* buffer, size_t size) {
    return ::read(descriptor, buffer, size);
}

ssize_t writeFile(int descriptor, const void* data, size_t size) {
    return ::write(descriptor, data, size);
}

int syncFile(int descriptor) {
    return ::fsync(descriptor);
}

int closeFile(int descriptor) {
    return ::close(descriptor);
}

// The kernel checks the target and renames in one step, so no file can appear in between. AT_FDCWD
// resolves relative paths against the working directory.
int renameNoReplace(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int linkFile(const char* from, const char* to) {
    return ::link(from, to);
}

int unlinkFile(const char* path) {
    return ::unlink(path);
}

} // namespace tiltrun::platform::posix
