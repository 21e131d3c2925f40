// The POSIX shell's fix commands that tiltrun-check prints, run as written
// by the shell on real files whose names hold what a shell reads: each must
// do what the report says it does.
#include "platform/dry_run.h"
#include "tests/support/temporary_directory.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace tiltrun::platform {
namespace {

namespace fs = std::filesystem;

// A name no shell takes as it stands.
constexpr char hostile[] = "it's a $HOME `x` \"y\" ;#*";

struct ShellRun {
    int status = -1;
    std::string output;
};

ShellRun runInShell(const std::string& command) {
    ShellRun run;
    FILE* shell = ::popen(command.c_str(), "r");
    if (!shell) {
        return run;
    }
    char buffer[256];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) {
        run.output.append(buffer, count);
    }
    run.status = ::pclose(shell);
    return run;
}

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

fs::perms permissions(const std::string& path) {
    return fs::symlink_status(path).permissions();
}

TEST(PosixFixSteps, FileFixesDoWhatTheyNameOnAHostileName) {
    using P = fs::perms;
    struct Case {
        FixStep step;
        const char* before;
        P modeBefore;
        const char* after; // the file's text after, or nothing to compare
        P set;             // bits the fix sets
        P cleared;         // bits the fix clears
    };
    const Case cases[] = {
        {FixStep::makeExecutable, "#!/bin/sh\n", P::owner_read | P::owner_write, nullptr,
         P::owner_exec, P::none},
        {FixStep::makeReadable, "x", P::owner_write, nullptr,
         P::owner_read | P::group_read | P::others_read, P::none},
        {FixStep::takeWriteFromOthers, "x", P::all, nullptr, P::owner_write,
         P::group_write | P::others_write},
        {FixStep::lineFeedLineEnds, "[portrait]\rexec=a\r", P::owner_read | P::owner_write,
         "[portrait]\nexec=a\n", P::none, P::none},
        {FixStep::dropCarriageReturns, "#!/bin/sh\r\necho\r\n", P::owner_read | P::owner_write,
         "#!/bin/sh\necho\n", P::none, P::none},
    };
    const testing::TemporaryDirectory directory;
    for (const Case& c : cases) {
        const std::string path = directory.write(hostile, c.before);
        fs::permissions(path, c.modeBefore);
        const std::string command = fixStep(c.step, path);
        const ShellRun run = runInShell(command);
        EXPECT_EQ(run.status, 0) << command;
        if (c.after) {
            EXPECT_EQ(contents(path), c.after) << command;
        }
        EXPECT_EQ(permissions(path) & c.set, c.set) << command;
        EXPECT_EQ(permissions(path) & c.cleared, P::none) << command;
        fs::remove(path);
    }
}

TEST(PosixFixSteps, DirectoriesAreMadeWithThoseAbove) {
    const testing::TemporaryDirectory directory;
    const std::string path = directory.path() + "/" + hostile + "/inner";
    const std::string command = fixStep(FixStep::makeDirectory, path);
    EXPECT_EQ(runInShell(command).status, 0) << command;
    EXPECT_TRUE(fs::is_directory(path)) << command;
}

// The link itself becomes the user's: chown -h never reaches what it names.
TEST(PosixFixSteps, OwnershipIsGivenToTheLinkItself) {
    const testing::TemporaryDirectory directory;
    const std::string link = directory.path() + "/" + hostile;
    fs::create_symlink("/nonexistent/target", link);
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const std::string command = ownershipFixStep(account->pw_name, link, true);
    EXPECT_EQ(runInShell(command).status, 0) << command;
}

TEST(PosixFixSteps, QuestionsAnswerWhatTheReportSays) {
    const ShellRun found = runInShell(fixStep(FixStep::findProgram, "sh"));
    EXPECT_EQ(found.status, 0);
    EXPECT_EQ(found.output.front(), '/') << found.output;
    EXPECT_EQ(fs::path(found.output.substr(0, found.output.size() - 1)).filename(), "sh");

    utsname system{};
    ASSERT_EQ(::uname(&system), 0);
    EXPECT_EQ(runInShell(fixStep(FixStep::nameMachine)).output, std::string(system.machine) + "\n");
}

} // namespace
} // namespace tiltrun::platform
