// Files on POSIX: reading what is a regular file or a FIFO, writing a side
// file anew, the save lock, and renames that never replace.
#include "platform/platform.h"
#include "platform/posix/posix_deadline.h"
#include "platform/posix/posix_paths.h"
#include "platform/posix/posix_syscalls.h"
#include "platform/posix/posix_write.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tiltrun::platform {

namespace {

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

// Opens a regular file or a FIFO. What stands at the path is looked at
// through an O_PATH descriptor, which opens nothing: opening a device can
// have effects of its own (a tape rewinds, a watchdog arms). The file looked
// at is then opened through that descriptor, so that nothing put in its
// place meanwhile is opened instead. The open does not block, so that a
// FIFO nobody writes to reads as an empty file.
FileReader::FileReader(const std::string& path) {
    const int place = posix::openFile(path.c_str(), O_PATH | O_CLOEXEC, 0);
    if (place < 0) {
        // Nothing stands at a path that names no directory or is too long.
        const bool missing = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG;
        status_ = missing ? ReadStatus::missing : ReadStatus::unreadable;
        return;
    }
    const auto readable = [](const struct stat& file) {
        return S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode);
    };
    struct stat looked;
    int descriptor = -1;
    if (::fstat(place, &looked) == 0 && readable(looked)) {
        constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        descriptor = posix::openFile(("/proc/self/fd/" + std::to_string(place)).c_str(), flags, 0);
        if (descriptor < 0 && errno == ENOENT) { // no /proc: the fstat below still tells
            descriptor = posix::openFile(path.c_str(), flags, 0);
        }
    }
    posix::closeFile(place);
    struct stat opened;
    if (descriptor < 0 || ::fstat(descriptor, &opened) != 0 || !readable(opened) ||
        opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino) {
        if (descriptor >= 0) {
            posix::closeFile(descriptor);
        }
        status_ = ReadStatus::unreadable;
        return;
    }
    status_ = ReadStatus::read;
    handle_ = descriptor;
    if (S_ISFIFO(opened.st_mode)) {
        waitEnds_ = posix::Deadline(posix::fifoReadLimit).at().time_since_epoch().count();
    }
}

FileReader::~FileReader() {
    if (handle_ >= 0) {
        posix::closeFile(static_cast<int>(handle_));
    }
}

// A FIFO's writer is waited for until the one deadline of the whole
// reading, checked before every read however much keeps coming. Once its
// end has come, the reading waits no more.
std::size_t FileReader::read(char* buffer, std::size_t size) {
    if (handle_ < 0 || status_ != ReadStatus::read) {
        return 0;
    }
    const int descriptor = static_cast<int>(handle_);
    const posix::Deadline deadline{
        posix::Deadline::Clock::time_point(posix::Deadline::Clock::duration(waitEnds_))};
    const bool stream = waitEnds_ != 0;
    for (;;) {
        if (stream && deadline.passed()) {
            status_ = ReadStatus::unreadable;
            return 0;
        }
        const ssize_t count = posix::readFile(descriptor, buffer, size);
        if (count > 0) {
            return static_cast<std::size_t>(count);
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 && errno == EAGAIN && stream) {
            posix::readyBefore(descriptor, POLLIN, deadline);
            continue;
        }
        // The end, or a read error, which ends the text as the end does.
        waitEnds_ = 0;
        return 0;
    }
}

ReadStatus FileReader::finish() {
    char rest[16384];
    while (waitEnds_ != 0 && read(rest, sizeof rest) > 0) {
    }
    return status_;
}

// Owner-only write rights whatever the umask allows, since the file holds
// commands that are run; and read and write rights for the owner whatever
// the umask takes, since a file its owner cannot read is no settings file.
bool writeTextFile(const std::string& path, const std::string& text) {
    posix::unlinkFile(path.c_str());
    const int descriptor = posix::openFile(
        path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        return false;
    }
    struct stat created;
    const bool ownersOwn = ::fstat(descriptor, &created) == 0 &&
                           ((created.st_mode & 0600) == 0600 ||
                            ::fchmod(descriptor, (created.st_mode & 0644) | 0600) == 0);
    const bool written = ownersOwn && posix::writeAll(descriptor, text, posix::writeFile) &&
                         posix::syncFile(descriptor) == 0;
    const bool closed = posix::closeFile(descriptor) == 0;
    if (!written || !closed) {
        posix::unlinkFile(path.c_str());
        return false;
    }
    return true;
}

// The lock is the directory's: every save of the file takes it. A run that
// cannot take it within saveLockLimit gives up rather than hang.
SaveLock::SaveLock(const std::string& path) {
    const int descriptor =
        posix::openFile(posix::directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor < 0) {
        return; // the save fails by itself, or goes on where locking cannot help
    }
    handle_ = descriptor;
    // flock cannot be polled for: it is tried again every few milliseconds.
    const posix::Deadline deadline(posix::saveLockLimit);
    while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 &&
           (errno == EWOULDBLOCK || errno == EINTR)) {
        if (deadline.passed()) {
            held_ = false;
            return;
        }
        ::poll(nullptr, 0,
               std::min(static_cast<int>(posix::saveLockRetryInterval.count()),
                        deadline.millisecondsLeft()));
    }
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

// As FileReader tells a missing file: by what the lookup of the path says.
bool somethingStandsAt(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ||
           !(errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG);
}

} // namespace tiltrun::platform
