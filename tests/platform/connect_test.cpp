// Unix socket addresses: what fits in sun_path is reached whole, at its
// longest too; what does not is refused, never cut.
#include "platform/posix/posix_connect.h"
#include "tests/support/temporary_directory.h"

#include <chrono>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tiltrun::platform::posix {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t room = sizeof(sockaddr_un::sun_path);

// A listening socket bound without unixAddress, at exactly these bytes: a
// path with its ending NUL, or an abstract name of exactly its length.
class Listener {
  public:
    Listener(const std::string& name, bool abstract) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + (abstract ? 1 : 0), name.data(), name.size());
        const auto length = static_cast<socklen_t>(
            abstract ? offsetof(sockaddr_un, sun_path) + 1 + name.size() : sizeof address);
        EXPECT_EQ(::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), length), 0);
        EXPECT_EQ(::listen(descriptor_, 4), 0);
    }
    ~Listener() { ::close(descriptor_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

  private:
    int descriptor_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
};

TEST(UnixAddressTest, WhatFitsIsReachedWholeAndTheRestIsRefused) {
    const testing::TemporaryDirectory directory;
    const std::string folder = directory.path() + "/" + std::string(40, 'd');
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // The longest path there is room for, with its ending NUL.
    const std::string longestPath = folder + "/" + std::string(room - 2 - folder.size(), 's');
    const std::string tag = std::to_string(::getpid());
    const std::string longestAbstract = tag + std::string(room - 1 - tag.size(), 'a');
    const struct {
        std::string name;
        bool abstract;
        bool fits;
    } cases[] = {
        {longestPath, false, true},
        {longestPath + "s", false, false}, // no room for the NUL
        {"", false, false},
        {directory.path() + std::string("/a\0b", 4), false, false}, // a NUL would cut it
        {longestAbstract, true, true},
        {longestAbstract + "a", true, false},        // no room after the leading NUL
        {tag + std::string("-a\0b", 4), true, true}, // any byte is part of the name
        {tag + "-short", true, true},
    };
    for (const auto& [name, abstract, fits] : cases) {
        const std::string label = std::to_string(name.size()) + (abstract ? " abstract" : " path");
        const std::optional<UnixAddress> address = unixAddress(name, abstract);
        ASSERT_EQ(address.has_value(), fits) << label;
        if (!fits) {
            EXPECT_EQ(connectUnix(name, abstract, Deadline(100ms)), -1) << label;
            continue;
        }
        EXPECT_EQ(address->length, offsetof(sockaddr_un, sun_path) + 1 + name.size()) << label;
        const Listener listener(name, abstract);
        const int socket = connectUnix(name, abstract, Deadline(1s));
        EXPECT_GE(socket, 0) << label;
        ::close(socket);
    }
}

} // namespace
} // namespace tiltrun::platform::posix
