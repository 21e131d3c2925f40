#include "launcher/launcher.h"
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

namespace tiltrun {
namespace {

using fake::fakePlatform;

const std::string settingsPath = "/home/user/tiltrun.ini";
const std::string defaults = "[landscape]\nexec=\n\n[portrait]\nexec=\n\n";

struct Request {
    std::string file;
    std::string parameters;
    bool operator==(const Request& other) const {
        return file == other.file && parameters == other.parameters;
    }
};

std::vector<Request> requestsMade() {
    std::vector<Request> requests;
    for (const platform::ShellRequest& request : fakePlatform().shellRequests) {
        EXPECT_EQ(request.verb, "Open");
        requests.push_back(Request{request.file, request.parameters});
    }
    return requests;
}

class LauncherTest : public ::testing::Test {
  protected:
    LauncherTest() { fakePlatform() = {}; }

    std::vector<Request> run(platform::ScreenSize screen, const std::string& settingsText) {
        fakePlatform().screen = screen;
        fakePlatform().files[settingsPath] = settingsText;
        EXPECT_EQ(programEntry({}, settingsPath), 0);
        EXPECT_EQ(fakePlatform().files[settingsPath], settingsText);
        return requestsMade();
    }
};

TEST_F(LauncherTest, ScreenShapeChoosesTheSection) {
    const std::string settings = "[landscape]\nexec=wide\n[portrait]\nexec=tall\n";
    struct Case {
        platform::ScreenSize screen;
        std::string file;
    };
    const Case cases[] = {
        {{640, 480}, "wide"}, {{480, 640}, "tall"}, {{600, 600}, "tall"},
        {{0, 0}, "tall"},     {{1, 0}, "wide"},     {{-5, -4}, "tall"},
    };
    for (const Case& c : cases) {
        fakePlatform().shellRequests.clear();
        EXPECT_EQ(run(c.screen, settings), (std::vector<Request>{{c.file, ""}}))
            << c.screen.width << "x" << c.screen.height;
    }
}

TEST_F(LauncherTest, CommandSplitsAtItsFirstSeparator) {
    struct Case {
        std::string command;
        std::vector<Request> requests;
    };
    const Case cases[] = {
        {"prog", {{"prog", ""}}},
        {"prog|", {{"prog", ""}}},
        {"prog|-a b", {{"prog", "-a b"}}},
        {"X|Y|Z", {{"X", "Y|Z"}}},
        {"X | Y", {{"X ", " Y"}}},
        {"  ", {{"  ", ""}}},
        {"\"C:\\a b\\p.exe\"|\"x\"", {{"\"C:\\a b\\p.exe\"", "\"x\""}}},
        {"", {}},
        {"|", {}},
        {"|params", {}},
    };
    for (const Case& c : cases) {
        fakePlatform().shellRequests.clear();
        EXPECT_EQ(run({640, 480}, "[landscape]\nexec=" + c.command + "\n"), c.requests);
    }
}

TEST_F(LauncherTest, MissingSectionOrKeyLaunchesNothing) {
    const std::string cases[] = {
        "",
        "[portrait]\nexec=tall\n",
        "[Landscape]\nexec=wrong case\n",
        "[landscape]\nExec=wrong case\nexec =trailing blank\n",
    };
    for (const std::string& settings : cases) {
        EXPECT_TRUE(run({640, 480}, settings).empty());
    }
}

TEST_F(LauncherTest, EmptyArgumentTextReadsTheFileBesideTheExecutable) {
    fakePlatform().executablePath = "/opt/tiltrun/tiltrun";
    fakePlatform().files["/opt/tiltrun/tiltrun.ini"] = "[portrait]\nexec=beside\n";
    EXPECT_EQ(programEntry({}, ""), 0);
    EXPECT_EQ(requestsMade(), (std::vector<Request>{{"beside", ""}}));
}

// Without a user's directory a run still reads the file beside the program
// or the system's, and a first run writes nothing, not even beside it.
TEST_F(LauncherTest, MissingUserDirectoryReadsButNeverWrites) {
    fakePlatform().configDirectories = {"", {"/etc/xdg"}, true};
    EXPECT_EQ(programEntry({}, ""), 0);
    EXPECT_TRUE(fakePlatform().files.empty());
    EXPECT_TRUE(requestsMade().empty());

    fakePlatform().files["/etc/xdg/tiltrun/tiltrun.ini"] = "[portrait]\nexec=system\n";
    EXPECT_EQ(programEntry({}, ""), 0);
    EXPECT_EQ(requestsMade(), (std::vector<Request>{{"system", ""}}));
}

TEST_F(LauncherTest, ArgumentTextIsThePathVerbatim) {
    for (const std::string path : {" ", "\"/a b/c.ini\"", "a b"}) {
        fakePlatform() = {};
        fakePlatform().files[path] = "[portrait]\nexec=found\n";
        programEntry({}, path);
        EXPECT_EQ(requestsMade(), (std::vector<Request>{{"found", ""}}));
    }
}

TEST_F(LauncherTest, FirstRunWritesTheDefaultsAndLaunchesNothing) {
    fakePlatform().screen = {640, 480};
    EXPECT_EQ(programEntry({}, settingsPath), 0);
    EXPECT_EQ(fakePlatform().files, (std::map<std::string, std::string>{{settingsPath, defaults}}));
    EXPECT_TRUE(requestsMade().empty());

    EXPECT_EQ(programEntry({}, settingsPath), 0);
    EXPECT_EQ(fakePlatform().files[settingsPath], defaults);
    EXPECT_TRUE(requestsMade().empty());
}

TEST_F(LauncherTest, FailedFirstSaveLaunchesNothing) {
    fakePlatform().unwritableFiles.insert(settingsPath + ".save");
    EXPECT_EQ(programEntry({}, settingsPath), 0);
    EXPECT_TRUE(fakePlatform().files.empty());
    EXPECT_TRUE(requestsMade().empty());
}

// A settings file that stands there but cannot be read now must never be
// replaced by the defaults: the user's commands would be lost.
TEST_F(LauncherTest, UnreadableSettingsFileIsLeftAlone) {
    fakePlatform().files[settingsPath] = "[landscape]\nexec=kept\n";
    fakePlatform().unreadableFiles.insert(settingsPath);
    EXPECT_EQ(programEntry({}, settingsPath), 0);
    EXPECT_EQ(fakePlatform().files,
              (std::map<std::string, std::string>{{settingsPath, "[landscape]\nexec=kept\n"}}));
    EXPECT_TRUE(requestsMade().empty());
}

TEST_F(LauncherTest, WriteDefaultSettingsEmptiesExistingCommands) {
    fakePlatform().files[settingsPath] = "[portrait]\nexec=old\nother=1\n";
    SettingsFile settings(settingsPath);
    writeDefaultSettings(settings);
    EXPECT_FALSE(settings.needsWrite());
    EXPECT_EQ(fakePlatform().files[settingsPath],
              "[portrait]\nexec=\nother=1\n\n[landscape]\nexec=\n\n");
}

} // namespace
} // namespace tiltrun
