#include "platform/platform.h"
#include "platform/posix/posix_paths.h"
#include "platform/posix/posix_syscalls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tiltrun::platform {

namespace {

bool writeAll(int descriptor, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            posix::writeFile(descriptor, bytes.data() + done, bytes.size() - done);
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

// A rename is durable only once the directory that holds the new name is.
void syncDirectoryOf(const std::string& path) {
    const int descriptor =
        posix::openFile(posix::directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor >= 0) {
        posix::syncFile(descriptor);
        posix::closeFile(descriptor);
    }
}

} // namespace

// Only a regular file or a FIFO is read. The open does not block, so that a
// FIFO nobody writes to reads as an empty file; once open, a FIFO's writer is
// waited for, so that `tiltrun <(printf ...)` reads all it is given.
FileReader::FileReader(const std::string& path) {
    const int descriptor =
        posix::openFile(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0);
    if (descriptor < 0) {
        // Nothing stands at a path that names no directory or is too long.
        const bool missing = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG;
        status_ = missing ? ReadStatus::missing : ReadStatus::unreadable;
        return;
    }
    struct stat status;
    const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
    const bool fifo = !regular && S_ISFIFO(status.st_mode);
    if (!regular && !fifo) {
        posix::closeFile(descriptor);
        status_ = ReadStatus::unreadable;
        return;
    }
    if (fifo) {
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    }
    status_ = ReadStatus::read;
    handle_ = descriptor;
}

FileReader::~FileReader() {
    if (handle_ >= 0) {
        posix::closeFile(static_cast<int>(handle_));
    }
}

std::size_t FileReader::read(char* buffer, std::size_t size) {
    if (handle_ < 0) {
        return 0;
    }
    for (;;) {
        const ssize_t count = posix::readFile(static_cast<int>(handle_), buffer, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // A read error ends the text like the end of the file does.
        return count > 0 ? static_cast<std::size_t>(count) : 0;
    }
}

// Never writable by group or others, whatever the umask allows: the file
// holds commands that are run.
bool writeTextFile(const std::string& path, const std::string& text) {
    posix::unlinkFile(path.c_str());
    const int descriptor = posix::openFile(
        path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return false;
    }
    const bool written = writeAll(descriptor, text) && posix::syncFile(descriptor) == 0;
    const bool closed = posix::closeFile(descriptor) == 0;
    if (!written || !closed) {
        posix::unlinkFile(path.c_str());
        return false;
    }
    return true;
}

// The lock is the directory's: every save of the file takes it. A run that
// cannot take it within two seconds gives up rather than hang.
SaveLock::SaveLock(const std::string& path) {
    const int descriptor =
        posix::openFile(posix::directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor < 0) {
        return; // the save fails by itself, or goes on where locking cannot help
    }
    handle_ = descriptor;
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) {
            return;
        }
        ::usleep(10000);
    }
    held_ = false;
}

SaveLock::~SaveLock() {
    if (handle_ >= 0) {
        posix::closeFile(static_cast<int>(handle_));
    }
}

bool moveFile(const std::string& from, const std::string& to) {
    if (posix::renameNoReplace(from.c_str(), to.c_str()) != 0) {
        // Some file systems cannot rename without replacing; a hard link
        // never replaces either.
        if ((errno != EINVAL && errno != ENOSYS) ||
            posix::linkFile(from.c_str(), to.c_str()) != 0) {
            return false;
        }
        posix::unlinkFile(from.c_str());
    }
    syncDirectoryOf(to);
    return true;
}

void deleteFile(const std::string& path) {
    posix::unlinkFile(path.c_str());
}

} // namespace tiltrun::platform
