// The system calls behind the POSIX file services. They are kept apart so
// that a test build can link a stand-in that makes a chosen call fail.
#pragma once

#include <sys/types.h>

namespace tiltrun::platform::posix {

int openFile(const char* path, int flags, mode_t mode);
ssize_t readFile(int descriptor, void* buffer, size_t size);
ssize_t writeFile(int descriptor, const void* data, size_t size);
int syncFile(int descriptor);
int closeFile(int descriptor);
// rename(2) that fails with EEXIST instead of replacing the target.
int renameNoReplace(const char* from, const char* to);
int linkFile(const char* from, const char* to);
int unlinkFile(const char* path);

} // namespace tiltrun::platform::posix
