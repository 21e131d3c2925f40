// Loading real files: the fixtures found by globbing, each .ini beside the
// .model it must give, and the edge cases of reading.
#include "platform/posix/posix_deadline.h"
#include "settings/settings_file.h"
#include "settings/settings_parser.h"
#include "tests/support/describe_model.h"
#include "tests/support/faulty_syscalls.h"
#include "tests/support/temporary_directory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tiltrun {
namespace {

using testing::describeSections;
using testing::fileBytes;

const std::string fixtures = TILTRUN_SOURCE_DIR "/tests/settings/loading/";

// Each fixture NAME.ini must load as the model written out in NAME.model.
class LoadingFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(LoadingFixture, GivesItsModel) {
    const std::string name = GetParam();
    SettingsFile settings(fixtures + name + ".ini");
    EXPECT_FALSE(settings.needsWrite());
    EXPECT_EQ(describeSections(settings.sections()), fileBytes(fixtures + name + ".model"));
}

std::vector<std::string> fixtureNames() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (entry.path().extension() == ".ini") {
            names.push_back(entry.path().stem());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Files, LoadingFixture, ::testing::ValuesIn(fixtureNames()),
                         [](const ::testing::TestParamInfo<std::string>& fixture) {
                             return fixture.param;
                         });

class LoadingTest : public ::testing::Test {
  protected:
    std::string write(const std::string& name, const std::string& bytes) {
        return temporary.write(name, bytes);
    }

    testing::TemporaryDirectory temporary;
    const std::string directory = temporary.path();
};

TEST_F(LoadingTest, MissingFileSetsNeedsWrite) {
    SettingsFile settings(directory + "/missing.ini");
    EXPECT_TRUE(settings.needsWrite());
    EXPECT_TRUE(settings.sections().empty());
}

TEST_F(LoadingTest, LinesUpToTheLimitLoadWhole) {
    for (std::size_t length : {1023u, 1024u, 5000u, 65536u}) {
        const std::string value(length - 2, 'v');
        SettingsFile settings(write("long.ini", "[s]\nk=" + value + "\nnext=1\n"));
        EXPECT_EQ(describeSections(settings.sections()),
                  "section \"s\"\n  \"k\" = \"" + value + "\"\n  \"next\" = \"1\"\n")
            << length;
    }
}

// Nothing comes from a line longer than the limit; the model names it.
TEST_F(LoadingTest, LongLinesAreNamedAndGiveNothing) {
    const std::string tooLong(settingsLineLimit + 1, 'x');
    SettingsFile settings(write("long.ini", "[s]\nk=" + tooLong + "\n[" + tooLong +
                                                "]\nk=1\n[s]\nk=2\n#" + tooLong + "\n"));
    EXPECT_EQ(describeSections(settings.sections()), "section \"s\"\n  \"k\" = \"2\"\n");
    EXPECT_EQ(settings.longLines(), (std::vector<std::size_t>{2, 3, 7}));
}

// Sections of one name are merged once the file is read; lookups and
// updates then find each name's one section.
TEST_F(LoadingTest, FindsEachSectionOfALargeFile) {
    // [s0] .. [s999], then each again, each followed by a new name [t0] ..
    std::string text;
    for (int section = 0; section < 1000; ++section) {
        text += "[s" + std::to_string(section) + "]\nfirst=" + std::to_string(section) + "\n";
    }
    for (int section = 0; section < 1000; ++section) {
        text += "[s" + std::to_string(section) + "]\nsecond=" + std::to_string(section) + "\n";
        text += "[t" + std::to_string(section) + "]\nk=" + std::to_string(section) + "\n";
    }
    SettingsFile settings(write("large.ini", text));
    ASSERT_EQ(settings.sections().size(), 2000u);
    for (std::size_t section = 0; section < 1000; ++section) {
        const std::string s = "s" + std::to_string(section);
        const std::string t = "t" + std::to_string(section);
        EXPECT_EQ(settings.sections()[section].name, s);
        EXPECT_EQ(settings.sections()[1000 + section].name, t);
        EXPECT_EQ(settings.getValue(s, "second"), std::to_string(section));
        EXPECT_EQ(settings.getValue(t, "k"), std::to_string(section));
    }
    settings.addEntry("t500", "added", "1");
    settings.setValue("new", "k", "v");
    EXPECT_EQ(settings.sections()[1500].entries.back().key, "added");
    EXPECT_EQ(settings.getValue("new", "k"), "v");
    EXPECT_EQ(settings.sections().size(), 2001u);
}

TEST_F(LoadingTest, PathIsTakenVerbatim) {
    const std::string name = " \"quoted name\" .ini";
    SettingsFile settings(write(name, "[s]\nk=v\n"));
    EXPECT_EQ(settings.path(), directory + "/" + name);
    EXPECT_EQ(settings.getValue("s", "k"), "v");
}

TEST_F(LoadingTest, PathIsUsedByteForByte) {
    write("caf\xC3\xA9.ini", "[s]\nk=utf-8\n");
    SettingsFile settings(write("caf\xE9.ini", "[s]\nk=latin-1\n"));
    EXPECT_EQ(settings.getValue("s", "k"), "latin-1");
}

// What is not a file or a FIFO counts as unreadable: it is neither read
// nor replaced by the defaults.
TEST_F(LoadingTest, OnlyFilesAndFifosAreRead) {
    const std::string fifo = directory + "/fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {directory, std::string("/dev/zero"), fifo}) {
        SettingsFile settings(path);
        EXPECT_FALSE(settings.needsWrite()) << path;
        EXPECT_TRUE(settings.sections().empty()) << path;
    }
}

// A writer that keeps a FIFO open and drips bytes into it never lets the
// reading end by itself: it ends at its deadline, with nothing taken.
TEST_F(LoadingTest, ADrippingFifoTurnsUnreadableAtItsDeadline) {
    const std::string fifo = directory + "/fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opened for reading too, so that the writer's open does not wait.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    std::atomic<bool> done{false};
    // The dripping stops by itself well after the deadline, so that a
    // reading that ignores its deadline ends too, late and as read.
    std::thread dripping([&] {
        const auto stop = std::chrono::steady_clock::now() + 3 * platform::posix::fifoReadLimit;
        while (!done && std::chrono::steady_clock::now() < stop) {
            if (::write(writer, "#", 1) != 1) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(writer);
    });
    const auto start = std::chrono::steady_clock::now();
    platform::FileReader file(fifo);
    char buffer[64];
    std::size_t bytes = 0;
    while (const std::size_t count = file.read(buffer, sizeof buffer)) {
        bytes += count;
    }
    const platform::ReadStatus status = file.finish();
    const auto took = std::chrono::steady_clock::now() - start;
    done = true;
    dripping.join();
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(status, platform::ReadStatus::unreadable);
    EXPECT_GE(took, platform::posix::fifoReadLimit);
    EXPECT_LT(took, platform::posix::fifoReadLimit + std::chrono::milliseconds(1000));
}

// Opening a device can do something by itself (a tape rewinds, a watchdog
// arms), so one is only looked at, through a link too; a file is opened.
TEST_F(LoadingTest, DevicesAreLookedAtWithoutBeingOpened) {
    const std::string link = directory + "/zero.ini";
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    const std::string file = write("file.ini", "[s]\nk=v\n");
    for (const std::string& path : {std::string("/dev/zero"), link, file}) {
        faults::clearFaults();
        SettingsFile settings(path);
        std::size_t opened = 0;
        for (const faults::OpenCall& call : faults::openCalls()) {
            opened += (call.flags & O_PATH) == 0;
        }
        EXPECT_EQ(opened, path == file ? 1u : 0u) << path;
        EXPECT_EQ(settings.sections().empty(), path != file) << path;
    }
}

TEST(SettingsPathBeside, ReplacesAThreeCharacterExtensionOrAppendsOne) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Program Files\\tiltrun.exe", "C:\\Program Files\\tiltrun.ini"},
        {"/opt/tiltrun/tiltrun", "/opt/tiltrun/tiltrun.ini"},
        {"/opt/tiltrun/tiltrun.bin", "/opt/tiltrun/tiltrun.ini"},
        {"/opt/tiltrun/tiltrun.x86_64", "/opt/tiltrun/tiltrun.x86_64.ini"},
        {"/opt/v1.0/run", "/opt/v1.0/run.ini"},
        {"/opt/v1.a/b", "/opt/v1.a/b.ini"},
        // Three characters, not three bytes.
        {"/opt/tiltrun.\xC3\xA4tz", "/opt/tiltrun.ini"},
        {"/opt/tiltrun.\xE7\xB8\xA6", "/opt/tiltrun.\xE7\xB8\xA6.ini"},
        {"run", "run.ini"},
    };
    for (const auto& [executable, settings] : cases) {
        EXPECT_EQ(settingsPathBeside(executable), settings);
    }
}

} // namespace
} // namespace tiltrun
