// Paths and lists of them as the POSIX backend takes them apart, and the
// program's handle as the entry makes it.
#include "platform/posix/posix_arguments.h"
#include "platform/posix/posix_paths.h"

#include <gtest/gtest.h>

namespace tiltrun::platform::posix {
namespace {

// A backslash is part of a name here, and only the last "/" separates.
TEST(PosixPaths, SplitAtTheLastSlash) {
    struct Case {
        const char* path;
        const char* directory;
        const char* fileName;
        const char* directoryOf;
    };
    const Case cases[] = {
        {"/opt/tiltrun/tiltrun", "/opt/tiltrun/", "tiltrun", "/opt/tiltrun"},
        {"tiltrun.ini", "", "tiltrun.ini", "."},
        {"/tiltrun.ini", "/", "tiltrun.ini", "/"},
        {"/", "/", "", "/"},
        {"a//b", "a//", "b", "a/"},
        {"a/", "a/", "", "a"},
        {"C:\\Tiltrun\\tiltrun.ini", "", "C:\\Tiltrun\\tiltrun.ini", "."},
        {"", "", "", "."},
    };
    for (const Case& c : cases) {
        const PathParts parts = splitPath(c.path);
        EXPECT_EQ(parts.directory, c.directory) << c.path;
        EXPECT_EQ(parts.fileName, c.fileName) << c.path;
        EXPECT_EQ(directoryOf(c.path), c.directoryOf) << c.path;
    }
}

// A name joins its directory with one slash, however the directory ends.
TEST(PosixPaths, NamesJoinTheirDirectoryWithOneSlash) {
    const std::pair<PathParts, const char*> cases[] = {
        {{"/home/u", "bin"}, "/home/u/bin"},
        {{"/home/u/", "bin"}, "/home/u/bin"},
        {{"/", "bin"}, "/bin"},
        {{"", "bin"}, "bin"},
    };
    for (const auto& [parts, joined] : cases) {
        EXPECT_EQ(pathIn(parts.directory, parts.fileName), joined) << parts.directory;
    }
}

// Empty entries stay, so that a caller can tell "PATH=/usr/bin:" from
// "PATH=/usr/bin"; a ";" is part of a directory's name.
TEST(PosixPaths, ListsSplitAtEveryColon) {
    using List = std::vector<std::string>;
    struct Case {
        const char* list;
        List entries;
    };
    const Case cases[] = {
        {"/usr/bin:/bin", {"/usr/bin", "/bin"}},
        {"/usr/bin:", {"/usr/bin", ""}},
        {":/bin", {"", "/bin"}},
        {"/a::/b", {"/a", "", "/b"}},
        {"", {""}},
        {"/a;b:/c", {"/a;b", "/c"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitPathList(c.list), c.entries) << c.list;
    }
}

TEST(PosixPaths, TheProgramIsKnownByArgvZero) {
    char name[] = "reader";
    char* started[] = {name, nullptr};
    char* withoutName[] = {nullptr};
    EXPECT_EQ(invocationName(programHandle(1, started)), "reader");
    EXPECT_EQ(invocationName(programHandle(0, withoutName)), "");
    EXPECT_EQ(invocationName(programHandle(1, withoutName)), "");
    EXPECT_EQ(invocationName(ProgramHandle{}), "");
}

} // namespace
} // namespace tiltrun::platform::posix
