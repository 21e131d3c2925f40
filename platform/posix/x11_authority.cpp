// The X authority file, read by a bounded reader: records of a family and
// four length-prefixed fields (address, display number, name, data), all
// lengths big-endian, matched as libXau matches them.
#include "platform/posix/x11_screen.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tiltrun::platform::posix {

namespace {

constexpr std::string_view cookieName = "MIT-MAGIC-COOKIE-1";
// How much of the file one read takes. A record is at most 327,690 bytes,
// so the buffer holds at most a record cut short and one read.
constexpr std::size_t authorityReadSize = 64 * 1024;
// A record whose family and lengths are all 0: ten bytes of zeros.
constexpr std::size_t emptyRecordSize = 10;

struct Record {
    unsigned short family = 0;
    std::string_view address;
    std::string_view number;
    std::string_view name;
    std::string_view data;
};

// The record that begins `bytes`, and its size; 0 while it is cut short.
std::size_t parseRecord(std::string_view bytes, Record& record) {
    std::size_t at = 0;
    const auto card16 = [&bytes, &at](std::size_t& value) {
        if (bytes.size() - at < 2) {
            return false;
        }
        value = std::size_t{static_cast<unsigned char>(bytes[at])} << 8 |
                static_cast<unsigned char>(bytes[at + 1]);
        at += 2;
        return true;
    };
    const auto field = [&bytes, &at, &card16](std::string_view& value) {
        std::size_t length = 0;
        if (!card16(length) || bytes.size() - at < length) {
            return false;
        }
        value = bytes.substr(at, length);
        at += length;
        return true;
    };
    std::size_t family = 0;
    if (!card16(family) || !field(record.address) || !field(record.number) || !field(record.name) ||
        !field(record.data)) {
        return 0;
    }
    record.family = static_cast<unsigned short>(family);
    return at;
}

bool matches(const Record& record, const AuthorityQuery& query) {
    return (query.family == familyWild || record.family == familyWild ||
            (record.family == query.family && record.address == query.address)) &&
           (query.number.empty() || record.number.empty() || record.number == query.number) &&
           record.name == cookieName;
}

// The file's records, handed out one at a time; each is valid until the next.
class AuthorityReader {
  public:
    AuthorityReader(int descriptor, const Deadline& deadline)
        : descriptor_(descriptor), deadline_(deadline) {}

    // False at the file's end, a read error or the deadline.
    bool next(Record& record) {
        for (;;) {
            const std::size_t size = parseRecord(std::string_view(buffer_).substr(at_), record);
            if (size > 0) {
                at_ += size;
                return true;
            }
            buffer_.erase(0, at_);
            at_ = 0;
            if (!readMore()) {
                return false;
            }
        }
    }

  private:
    bool readMore() {
        if (!skipHole()) {
            return false;
        }
        const std::size_t kept = buffer_.size();
        buffer_.resize(kept + authorityReadSize);
        ssize_t read = -1;
        while (!deadline_.passed() &&
               (read = ::read(descriptor_, &buffer_[kept], authorityReadSize)) < 0 &&
               errno == EINTR) {
        }
        buffer_.resize(kept + static_cast<std::size_t>(std::max<ssize_t>(read, 0)));
        offset_ += std::max<ssize_t>(read, 0);
        return read > 0;
    }

    // A hole of a sparse file reads as zeros, and zeros read from a
    // record's start are empty records, which match nothing: where all that
    // is kept is zeros, the hole is passed over, its bytes short of a whole
    // record kept as zeros. False when only a hole is left.
    bool skipHole() {
        if (buffer_.find_first_not_of('\0') != std::string::npos) {
            return true;
        }
        const off_t data = ::lseek(descriptor_, offset_, SEEK_DATA);
        if (data < 0) {
            return errno != ENXIO; // ENXIO: nothing but a hole to the end
        }
        if (data > offset_) {
            const auto zeros = static_cast<std::size_t>(data - offset_) + buffer_.size();
            buffer_.assign(zeros % emptyRecordSize, '\0');
            offset_ = data;
        }
        return true;
    }

    int descriptor_;
    const Deadline& deadline_;
    std::string buffer_;
    std::size_t at_ = 0;
    off_t offset_ = 0; // of the file's next byte to read
};

} // namespace

std::string authorityPath() {
    if (const char* file = std::getenv("XAUTHORITY")) {
        return file;
    }
    const char* home = std::getenv("HOME");
    if (!home) {
        return {};
    }
    // HOME=/ gives /.Xauthority, and so does an empty HOME, as for libXau.
    const std::string_view directory = home;
    return std::string(directory) + (directory == "/" ? ".Xauthority" : "/.Xauthority");
}

X11Cookie findCookie(const std::string& path, const AuthorityQuery& query,
                     const Deadline& deadline) {
    // Not blocking, so that a FIFO there does not wait for a writer; and only
    // a regular file with bytes is read: /proc/kmsg and the like say they
    // hold none, and a read there waits for the kernel, and takes what it gives.
    const int descriptor =
        path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) {
        return {};
    }
    struct stat status = {};
    X11Cookie cookie;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        AuthorityReader reader(descriptor, deadline);
        Record record;
        while (reader.next(record)) {
            if (matches(record, query)) {
                cookie = {std::string(record.name), std::string(record.data)};
                break;
            }
        }
    }
    ::close(descriptor);
    return cookie;
}

std::optional<AuthorityQuery> authorityQueryFor(int socket, int number) {
    AuthorityQuery query;
    query.number = std::to_string(number);
    sockaddr_storage peer = {};
    socklen_t length = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        // A Unix socket may have no peer name; any other must.
        length = sizeof peer;
        if (::getsockname(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0 ||
            peer.ss_family != AF_UNIX) {
            return std::nullopt;
        }
    }
    // A loopback address counts as this machine, a mapped IPv4 one as IPv4.
    const auto bytesOf = [](const auto& address) {
        return std::string(reinterpret_cast<const char*>(&address), sizeof address);
    };
    if (peer.ss_family == AF_INET6) {
        const in6_addr& address = reinterpret_cast<const sockaddr_in6&>(peer).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&address)) {
            query.address = bytesOf(address).substr(12);
            if (query.address != std::string_view("\x7f\0\0\x01", 4)) {
                query.family = familyInternet;
            }
        } else if (!IN6_IS_ADDR_LOOPBACK(&address)) {
            query.family = familyInternet6;
            query.address = bytesOf(address);
        }
    } else if (peer.ss_family == AF_INET) {
        const in_addr& address = reinterpret_cast<const sockaddr_in&>(peer).sin_addr;
        if (address.s_addr != htonl(INADDR_LOOPBACK)) {
            query.family = familyInternet;
            query.address = bytesOf(address);
        }
    } else if (peer.ss_family != AF_UNIX) {
        return std::nullopt;
    }
    if (query.family == familyLocal) {
        char hostName[256] = {};
        if (::gethostname(hostName, sizeof hostName - 1) != 0) {
            return std::nullopt;
        }
        query.address = hostName;
    }
    return query;
}

} // namespace tiltrun::platform::posix
