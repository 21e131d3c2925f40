#include "launcher/launcher.h"
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

namespace tiltrun {
namespace {

using fake::fakePlatform;

const std::u16string settingsPath = u"/home/user/tiltrun.ini";
const std::u16string defaults = u"[landscape]\nexec=\n\n[portrait]\nexec=\n\n";

struct Request {
    std::u16string file;
    std::u16string parameters;
    bool operator==(const Request& other) const {
        return file == other.file && parameters == other.parameters;
    }
};

std::vector<Request> requestsMade() {
    std::vector<Request> requests;
    for (const platform::ShellRequest& request : fakePlatform().shellRequests) {
        EXPECT_EQ(request.verb, u"Open");
        requests.push_back(Request{request.file, request.parameters});
    }
    return requests;
}

class LauncherTest : public ::testing::Test {
  protected:
    LauncherTest() { fakePlatform() = {}; }

    std::vector<Request> run(platform::ScreenSize screen, const std::u16string& settingsText) {
        fakePlatform().screen = screen;
        fakePlatform().files[settingsPath] = settingsText;
        EXPECT_EQ(programEntry(nullptr, settingsPath), 0);
        EXPECT_EQ(fakePlatform().files[settingsPath], settingsText);
        return requestsMade();
    }
};

TEST_F(LauncherTest, ScreenShapeChoosesTheSection) {
    const std::u16string settings = u"[landscape]\nexec=wide\n[portrait]\nexec=tall\n";
    struct Case {
        platform::ScreenSize screen;
        std::u16string file;
    };
    const Case cases[] = {
        {{640, 480}, u"wide"}, {{480, 640}, u"tall"}, {{600, 600}, u"tall"},
        {{0, 0}, u"tall"},     {{1, 0}, u"wide"},     {{-5, -4}, u"tall"},
    };
    for (const Case& c : cases) {
        fakePlatform().shellRequests.clear();
        EXPECT_EQ(run(c.screen, settings), (std::vector<Request>{{c.file, u""}}))
            << c.screen.width << "x" << c.screen.height;
    }
}

TEST_F(LauncherTest, CommandSplitsAtItsFirstSeparator) {
    struct Case {
        std::u16string command;
        std::vector<Request> requests;
    };
    const Case cases[] = {
        {u"prog", {{u"prog", u""}}},
        {u"prog|", {{u"prog", u""}}},
        {u"prog|-a b", {{u"prog", u"-a b"}}},
        {u"X|Y|Z", {{u"X", u"Y|Z"}}},
        {u"X | Y", {{u"X ", u" Y"}}},
        {u"  ", {{u"  ", u""}}},
        {u"\"C:\\a b\\p.exe\"|\"x\"", {{u"\"C:\\a b\\p.exe\"", u"\"x\""}}},
        {u"", {}},
        {u"|", {}},
        {u"|params", {}},
    };
    for (const Case& c : cases) {
        fakePlatform().shellRequests.clear();
        EXPECT_EQ(run({640, 480}, u"[landscape]\nexec=" + c.command + u"\n"), c.requests);
    }
}

TEST_F(LauncherTest, MissingSectionOrKeyLaunchesNothing) {
    const std::u16string cases[] = {
        u"",
        u"[portrait]\nexec=tall\n",
        u"[Landscape]\nexec=wrong case\n",
        u"[landscape]\nExec=wrong case\nexec =trailing blank\n",
    };
    for (const std::u16string& settings : cases) {
        EXPECT_TRUE(run({640, 480}, settings).empty());
    }
}

TEST_F(LauncherTest, EmptyArgumentTextReadsTheFileBesideTheExecutable) {
    fakePlatform().executablePath = u"/opt/tiltrun/tiltrun";
    fakePlatform().files[u"/opt/tiltrun/tiltrun.ini"] = u"[portrait]\nexec=beside\n";
    EXPECT_EQ(programEntry(nullptr, u""), 0);
    EXPECT_EQ(requestsMade(), (std::vector<Request>{{u"beside", u""}}));
}

TEST_F(LauncherTest, ArgumentTextIsThePathVerbatim) {
    for (const std::u16string path : {u" ", u"\"/a b/c.ini\"", u"a b"}) {
        fakePlatform() = {};
        fakePlatform().files[path] = u"[portrait]\nexec=found\n";
        programEntry(nullptr, path);
        EXPECT_EQ(requestsMade(), (std::vector<Request>{{u"found", u""}}));
    }
}

TEST_F(LauncherTest, FirstRunWritesTheDefaultsAndLaunchesNothing) {
    fakePlatform().screen = {640, 480};
    EXPECT_EQ(programEntry(nullptr, settingsPath), 0);
    EXPECT_EQ(fakePlatform().files,
              (std::map<std::u16string, std::u16string>{{settingsPath, defaults}}));
    EXPECT_TRUE(requestsMade().empty());

    EXPECT_EQ(programEntry(nullptr, settingsPath), 0);
    EXPECT_EQ(fakePlatform().files[settingsPath], defaults);
    EXPECT_TRUE(requestsMade().empty());
}

TEST_F(LauncherTest, FailedFirstSaveLaunchesNothing) {
    fakePlatform().unwritableFiles.insert(settingsPath + u".save");
    EXPECT_EQ(programEntry(nullptr, settingsPath), 0);
    EXPECT_TRUE(fakePlatform().files.empty());
    EXPECT_TRUE(requestsMade().empty());
}

// A settings file that stands there but cannot be read now must never be
// replaced by the defaults: the user's commands would be lost.
TEST_F(LauncherTest, UnreadableSettingsFileIsLeftAlone) {
    fakePlatform().files[settingsPath] = u"[landscape]\nexec=kept\n";
    fakePlatform().unreadableFiles.insert(settingsPath);
    EXPECT_EQ(programEntry(nullptr, settingsPath), 0);
    EXPECT_EQ(fakePlatform().files, (std::map<std::u16string, std::u16string>{
                                        {settingsPath, u"[landscape]\nexec=kept\n"}}));
    EXPECT_TRUE(requestsMade().empty());
}

TEST_F(LauncherTest, WriteDefaultSettingsEmptiesExistingCommands) {
    fakePlatform().files[settingsPath] = u"[portrait]\nexec=old\nother=1\n";
    SettingsFile settings(settingsPath);
    writeDefaultSettings(settings);
    EXPECT_FALSE(settings.needsWrite());
    EXPECT_EQ(fakePlatform().files[settingsPath],
              u"[portrait]\nexec=\nother=1\n\n[landscape]\nexec=\n\n");
}

} // namespace
} // namespace tiltrun
