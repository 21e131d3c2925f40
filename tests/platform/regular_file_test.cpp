// The first bytes of a regular file: what is read, and what is not opened.
#include "platform/posix/regular_file.h"
#include "tests/support/temporary_directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tiltrun::platform::posix {
namespace {

TEST(RegularFileTest, ReadsAtMostTheLimitFromTheOffset) {
    const testing::TemporaryDirectory directory;
    const std::string file = directory.write("file", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(::symlink(file.c_str(), (directory.path() + "/link").c_str()), 0);
    const std::string large = directory.write("large", std::string(40000, 'x') + "end");
    const struct {
        std::string path;
        std::size_t limit;
        std::uint64_t offset;
        std::string bytes;
    } cases[] = {
        {file, 2, 0, "#!"},
        {file, 4096, 0, "#!/bin/sh\nexit 0\n"}, // shorter than the limit
        {file, 4, 10, "exit"},
        {file, 8, 17, ""},       // at the end
        {file, 8, 1u << 31, ""}, // past it
        {file, 0, 0, ""},
        {directory.path() + "/link", 9, 0, "#!/bin/sh"},    // a link to a file is followed
        {large, 40003, 0, std::string(40000, 'x') + "end"}, // more than one block
        {large, 5, 39998, "xxend"},
        {directory.path() + "/missing", 8, 0, ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(regularFileBytes(row.path, row.limit, row.offset), row.bytes)
            << row.path << " limit " << row.limit << " offset " << row.offset;
    }
}

// A FIFO is not opened, with or without a writer: what a writer left stays
// for its reader, and one with no writer cannot hold the call. Nor is a
// device or a directory read, whatever they would give.
TEST(RegularFileTest, AnythingButARegularFileGivesNothing) {
    const testing::TemporaryDirectory directory;
    const std::string silent = directory.path() + "/silent";
    const std::string held = directory.path() + "/held";
    ASSERT_EQ(::mkfifo(silent.c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(held.c_str(), (directory.path() + "/link").c_str()), 0);
    const int pipe = ::open(held.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(pipe, 0);
    ASSERT_EQ(::write(pipe, "data", 4), 4);

    ::alarm(10); // a call that waits ends the test
    for (const std::string& path : {silent, held, directory.path() + "/link", directory.path(),
                                    std::string("/dev/zero"), std::string("/dev/null")}) {
        EXPECT_EQ(regularFileBytes(path, 16), "") << path;
    }
    ::alarm(0);
    char left[8];
    EXPECT_EQ(::read(pipe, left, sizeof left), 4) << "the FIFO was read";
    ::close(pipe);
}

} // namespace
} // namespace tiltrun::platform::posix
