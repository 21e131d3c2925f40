#include "platform/platform.h"
#include "platform/posix/posix_syscalls.h"
#include "platform/text_codec.h"

#include <cerrno>
#include <fcntl.h>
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
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
    const int descriptor =
        posix::openFile(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor >= 0) {
        posix::syncFile(descriptor);
        posix::closeFile(descriptor);
    }
}

} // namespace

TextFile readTextFile(const std::u16string& path) {
    const std::optional<std::string> nativePath = toUtf8(path);
    if (!nativePath) {
        return TextFile{ReadStatus::missing, {}};
    }
    const int descriptor = posix::openFile(nativePath->c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (descriptor < 0) {
        return TextFile{errno == ENOENT ? ReadStatus::missing : ReadStatus::unreadable, {}};
    }
    // A read error ends the text like the end of the file does.
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t count = posix::readFile(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    posix::closeFile(descriptor);
    return TextFile{ReadStatus::read, decodeText(bytes)};
}

bool writeTextFile(const std::u16string& path, const std::u16string& text) {
    const std::optional<std::string> nativePath = toUtf8(path);
    if (!nativePath) {
        return false;
    }
    const int descriptor =
        posix::openFile(nativePath->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return false;
    }
    const bool written =
        writeAll(descriptor, encodeText(text, LineEnd::lf)) && posix::syncFile(descriptor) == 0;
    const bool closed = posix::closeFile(descriptor) == 0;
    return written && closed;
}

bool moveFile(const std::u16string& from, const std::u16string& to) {
    const std::optional<std::string> nativeFrom = toUtf8(from);
    const std::optional<std::string> nativeTo = toUtf8(to);
    if (!nativeFrom || !nativeTo) {
        return false;
    }
    if (posix::renameNoReplace(nativeFrom->c_str(), nativeTo->c_str()) != 0) {
        // Some file systems cannot rename without replacing; a hard link
        // never replaces either.
        if ((errno != EINVAL && errno != ENOSYS) ||
            posix::linkFile(nativeFrom->c_str(), nativeTo->c_str()) != 0) {
            return false;
        }
        posix::unlinkFile(nativeFrom->c_str());
    }
    syncDirectoryOf(*nativeTo);
    return true;
}

void deleteFile(const std::u16string& path) {
    if (const std::optional<std::string> nativePath = toUtf8(path)) {
        posix::unlinkFile(nativePath->c_str());
    }
}

std::u16string moduleFileName(InstanceHandle) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return fromUtf8(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace tiltrun::platform
