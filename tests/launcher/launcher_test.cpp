// The launcher's pass on the test platform: dispatch, first runs, options,
// and the settings paths.
#include "launcher/check.h"
#include "launcher/launcher.h"
#include "launcher/text.h"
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

platform::ScreenSize sized(int width, int height) {
    platform::ScreenSize screen;
    screen.width = width;
    screen.height = height;
    return screen;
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
        {sized(640, 480), "wide"}, {sized(480, 640), "tall"}, {sized(600, 600), "tall"},
        {sized(0, 0), "tall"},     {sized(1, 0), "wide"},     {sized(-5, -4), "tall"},
    };
    for (const Case& c : cases) {
        fakePlatform().shellRequests.clear();
        EXPECT_EQ(run(c.screen, settings), (std::vector<Request>{{c.file, ""}}))
            << c.screen.width << "x" << c.screen.height;
    }
}

// The settings are read once, before the screen is asked, wherever the
// [screen] section stands, and the shape the platform measured chooses.
TEST_F(LauncherTest, ScreenSettingNamesTheScreenAsked) {
    const std::string commands = "[landscape]\nexec=wide\n[portrait]\nexec=tall\n";
    const struct {
        std::string settings;
        std::string output;
    } cases[] = {
        {"[screen]\noutput=eDP-1\n" + commands, "eDP-1"},
        {commands + "[screen]\noutput=HDMI-A-1\n", "HDMI-A-1"},
        {commands, ""},
        {"[Screen]\noutput=x\n[screen]\nOutput=y\n" + commands, ""},
    };
    for (const auto& c : cases) {
        fakePlatform().shellRequests.clear();
        fakePlatform().screenRequests.clear();
        EXPECT_EQ(run(sized(640, 480), c.settings), (std::vector<Request>{{"wide", ""}}))
            << c.settings;
        ASSERT_EQ(fakePlatform().screenRequests.size(), 1u) << c.settings;
        EXPECT_EQ(fakePlatform().screenRequests[0].output, c.output) << c.settings;
        EXPECT_FALSE(fakePlatform().screenRequests[0].allNames) << c.settings;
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
        EXPECT_EQ(run(sized(640, 480), "[landscape]\nexec=" + c.command + "\n"), c.requests);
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
        EXPECT_TRUE(run(sized(640, 480), settings).empty());
    }
}

TEST_F(LauncherTest, EmptyArgumentTextReadsTheFileBesideTheExecutable) {
    fakePlatform().executablePath = "/opt/tiltrun/tiltrun";
    fakePlatform().files["/opt/tiltrun/tiltrun.ini"] = "[portrait]\nexec=beside\n";
    EXPECT_EQ(programEntry({}, ""), 0);
    EXPECT_EQ(requestsMade(), (std::vector<Request>{{"beside", ""}}));
}

// Where the executable's own path cannot be read, the file "beside" it
// would be one in the working directory: it is neither read nor written,
// with or without a user's directory.
TEST_F(LauncherTest, UnknownExecutableReadsNothingFromTheWorkingDirectory) {
    for (const bool userMissing : {false, true}) {
        fakePlatform() = {};
        fakePlatform().executablePath = "";
        fakePlatform().configDirectories = {
            userMissing ? "" : "/home/u/.config", {"/etc/xdg"}, userMissing};
        fakePlatform().files["tiltrun.ini"] = "[portrait]\nexec=planted\n";
        EXPECT_EQ(programEntry({}, ""), 0);
        EXPECT_TRUE(requestsMade().empty());
        EXPECT_EQ(fakePlatform().files.size(), userMissing ? 1u : 2u);
        EXPECT_EQ(fakePlatform().files.count("/home/u/.config/tiltrun/tiltrun.ini"),
                  userMissing ? 0u : 1u);
    }
}

// Without the executable's path, a user's directory or an absolute system
// directory there is nowhere to look: a run reads and writes nothing, and
// the check says so, without looking in the working directory.
TEST_F(LauncherTest, NowhereToLookReadsAndWritesNothing) {
    fakePlatform().executablePath = "";
    fakePlatform().configDirectories = {"", {}, true};
    fakePlatform().files["tiltrun.ini"] = "[portrait]\nexec=planted\n";
    fakePlatform().files[".tmp"] = "planted\n";
    const LaunchPlan plan = planLaunch(Invocation{{}}, "", SettingsDetail::wholeModel);
    EXPECT_EQ(plan.source, SettingsSource::nowhere);
    EXPECT_EQ(plan.settingsStatus, platform::ReadStatus::missing);
    EXPECT_FALSE(plan.firstRunWrites);
    EXPECT_FALSE(plan.command.value);
    EXPECT_EQ(programEntry({}, ""), 0);
    EXPECT_TRUE(requestsMade().empty());
    EXPECT_EQ(fakePlatform().files.size(), 2u);
    const OptionOutput output = checkMain({}, "");
    EXPECT_EQ(output.status, 1);
    EXPECT_EQ(output.standardOutput.rfind("Settings file: none\n  nowhere to look: ", 0), 0u)
        << output.standardOutput;
    EXPECT_EQ(output.standardOutput.find("left over"), std::string::npos);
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
    fakePlatform().screen = sized(640, 480);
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
// replaced by the defaults: the user's commands would be lost. One that
// turns unreadable while it is read, as a FIFO whose end comes too late,
// opens nothing either, though its command was read.
TEST_F(LauncherTest, UnreadableSettingsFileIsLeftAlone) {
    for (std::set<std::string> fake::FakePlatform::*kind :
         {&fake::FakePlatform::unreadableFiles, &fake::FakePlatform::lateFiles}) {
        for (SettingsDetail detail : {SettingsDetail::command, SettingsDetail::wholeModel}) {
            fakePlatform() = {};
            fakePlatform().screen = sized(2, 1);
            fakePlatform().files[settingsPath] = "[landscape]\nexec=kept\n";
            (fakePlatform().*kind).insert(settingsPath);
            const LaunchPlan plan = planLaunch(Invocation{}, settingsPath, detail);
            EXPECT_EQ(plan.settingsStatus, platform::ReadStatus::unreadable);
            EXPECT_FALSE(plan.command.value);
            EXPECT_FALSE(plan.request);
            EXPECT_FALSE(plan.settings && plan.settings->needsWrite());
            EXPECT_EQ(programEntry({}, settingsPath), 0);
            EXPECT_EQ(fakePlatform().files, (std::map<std::string, std::string>{
                                                {settingsPath, "[landscape]\nexec=kept\n"}}));
            EXPECT_TRUE(requestsMade().empty());
        }
    }
}

// The display servers are not asked when neither shape opens anything: a
// first run, commands that are missing or empty, a FIFO that came too late.
TEST_F(LauncherTest, NothingToOpenAsksNoScreen) {
    const struct {
        const char* settings; // nullptr: no file
        bool late;
        std::size_t asked;
    } cases[] = {
        {nullptr, false, 0},
        {"[screen]\noutput=eDP-1\n", false, 0},
        {"[landscape]\nexec=\n[portrait]\nexec=|-x\n", false, 0},
        {"[landscape]\nexec=wide\n", true, 0},
        {"[portrait]\nexec=tall\n", false, 1},
    };
    for (const auto& c : cases) {
        fakePlatform() = {};
        if (c.settings) {
            fakePlatform().files[settingsPath] = c.settings;
        }
        if (c.late) {
            fakePlatform().lateFiles.insert(settingsPath);
        }
        EXPECT_EQ(programEntry({}, settingsPath), 0);
        EXPECT_EQ(fakePlatform().screenRequests.size(), c.asked) << (c.settings ? c.settings : "");
        fakePlatform().screenRequests.clear();
        planLaunch(Invocation{}, settingsPath, SettingsDetail::wholeModel);
        EXPECT_EQ(fakePlatform().screenRequests.size(), 1u) << (c.settings ? c.settings : "");
    }
}

TEST_F(LauncherTest, WriteDefaultSettingsEmptiesExistingCommands) {
    fakePlatform().files[settingsPath] = "[portrait]\nexec=old\nother=1\n";
    SettingsFile settings(settingsPath);
    writeDefaultSettings(settings);
    EXPECT_FALSE(settings.needsWrite());
    EXPECT_EQ(fakePlatform().files[settingsPath],
              "[portrait]\nexec=\nother=1\n\n[landscape]\nexec=\n\n");
}

TEST(ArgumentsTest, LeadingWordsThatBeginWithADashAreOptions) {
    using Action = Arguments::Action;
    constexpr GivenOrientation none = GivenOrientation::none;
    constexpr GivenOrientation portrait = GivenOrientation::portrait;
    constexpr GivenOrientation landscape = GivenOrientation::landscape;
    struct Case {
        std::string text;
        Program program;
        Action action;
        std::string path;
        GivenOrientation orientation;
        bool notify;
    };
    const Program t = Program::tiltrun;
    const Program c = Program::check;
    const Case cases[] = {
        {"", t, Action::run, "", none, false},
        {"a.ini", t, Action::run, "a.ini", none, false},
        {"./-v", t, Action::run, "./-v", none, false},
        {"a -v", t, Action::run, "a -v", none, false},
        {" -v", t, Action::run, " -v", none, false},
        {"-- -v", t, Action::run, "-v", none, false},
        {"-- --help", t, Action::run, "--help", none, false},
        {"--", t, Action::run, "", none, false},
        {"-h", t, Action::help, "", none, false},
        {"--help", t, Action::help, "", none, false},
        {"--version", t, Action::version, "", none, false},
        {"--portrait --help", t, Action::help, "", none, false},
        {"--version --portrait", t, Action::version, "", none, false},
        {"--help me", t, Action::mistyped, "--help me", none, false},
        {"--portrait --help me", t, Action::mistyped, "--help me", none, false},
        {"--portrait", t, Action::run, "", portrait, false},
        {"--landscape my file.ini", t, Action::run, "my file.ini", landscape, false},
        {"--portrait  two blanks", t, Action::run, " two blanks", portrait, false},
        {"--portrait -- --x", t, Action::run, "--x", portrait, false},
        {"--portrait --portrait", t, Action::run, "", portrait, false},
        {"--portrait --landscape", t, Action::bothOrientations, "", portrait, false},
        {"--notify --landscape a", c, Action::run, "a", landscape, true},
        {"-v", t, Action::mistyped, "-v", none, false},
        {"-V", t, Action::mistyped, "-V", none, false},
        {"--verison", t, Action::mistyped, "--verison", none, false},
        {"--portrait --verison a", t, Action::mistyped, "--verison a", none, false},
        {"--notify", t, Action::mistyped, "--notify", none, false},
        {"--portrait=1", t, Action::mistyped, "--portrait=1", none, false},
        {"--x", t, Action::mistyped, "--x", none, false},
        {"-", t, Action::mistyped, "-", none, false},
    };
    for (const Case& x : cases) {
        const Arguments arguments = readArguments(x.text, x.program);
        EXPECT_EQ(arguments.action, x.action) << x.text;
        EXPECT_EQ(arguments.text, x.path) << x.text;
        if (x.action != Action::bothOrientations) {
            EXPECT_EQ(arguments.orientation, x.orientation) << x.text;
        }
        EXPECT_EQ(arguments.notify, x.notify) << x.text;
    }
}

// A Windows command line quotes a path with a blank; the options before it
// are read as on POSIX.
TEST(ArgumentsTest, WindowsPathIsUnquotedAfterTheOptions) {
    const Arguments arguments =
        readArguments("--portrait \"C:\\a b\\s.ini\"", Program::tiltrun, ArgumentForm::windows);
    EXPECT_EQ(arguments.action, Arguments::Action::run);
    EXPECT_EQ(arguments.orientation, GivenOrientation::portrait);
    EXPECT_EQ(arguments.text, "C:\\a b\\s.ini");
    EXPECT_EQ(readArguments("\"--help\"", Program::tiltrun, ArgumentForm::windows).text, "--help");
}

TEST_F(LauncherTest, GivenOrientationOpensItsCommandWithoutAskingTheScreen) {
    fakePlatform().files[settingsPath] = "[landscape]\nexec=wide\n[portrait]\nexec=tall\n";
    fakePlatform().screen = sized(1280, 800);
    const OptionOutput output = launcherMain({}, "--portrait " + settingsPath);
    EXPECT_EQ(output.status, 0);
    EXPECT_EQ(output.standardOutput + output.standardError, "");
    EXPECT_EQ(requestsMade(), (std::vector<Request>{{"tall", ""}}));
    EXPECT_TRUE(fakePlatform().screenRequests.empty());

    fakePlatform().screen = sized(800, 1280);
    launcherMain({}, "--landscape " + settingsPath);
    EXPECT_EQ(requestsMade(), (std::vector<Request>{{"tall", ""}, {"wide", ""}}));
    EXPECT_TRUE(fakePlatform().screenRequests.empty());
}

TEST_F(LauncherTest, BothOrientationsAreAMistakeThatOpensNothing) {
    fakePlatform().files[settingsPath] = "[landscape]\nexec=wide\n[portrait]\nexec=tall\n";
    const OptionOutput output = launcherMain({}, "--landscape --portrait " + settingsPath);
    EXPECT_EQ(output.status, 2);
    EXPECT_EQ(output.standardError,
              "tiltrun: --portrait and --landscape name opposite orientations; give one\n");
    EXPECT_TRUE(requestsMade().empty());
}

// The usage names the default settings path, found by what stands there:
// no file is opened, so a FIFO's writer sees no reader, and none is written.
TEST_F(LauncherTest, HelpAndVersionOpenNoFile) {
    fakePlatform().configDirectories.user = "/home/u/.config";
    fakePlatform().files["/home/u/.config/tiltrun/tiltrun.ini"] = "[portrait]\nexec=x\n";
    fakePlatform().lateFiles.insert("/home/u/.config/tiltrun/tiltrun.ini");
    for (const std::string text : {"--help", "--version"}) {
        const OptionOutput output = launcherMain({}, text);
        EXPECT_EQ(output.status, 0) << text;
        EXPECT_TRUE(fakePlatform().openFiles.empty()) << text;
    }
    EXPECT_NE(
        launcherMain({}, "--help")
            .standardOutput.find("Without SETTINGS-FILE: /home/u/.config/tiltrun/tiltrun.ini\n"),
        std::string::npos);
    EXPECT_EQ(fakePlatform().files.size(), 1u);
}

TEST(OutputTest, StandardOutputThatTakesNothingEndsWithStatusOne) {
    fakePlatform() = {};
    EXPECT_EQ(writeOutput("tiltrun", OptionOutput{"usage\n", "", 0}), 0);
    EXPECT_EQ(fakePlatform().standardOutput, "usage\n");
    EXPECT_EQ(writeOutput("tiltrun-check", OptionOutput{"", "", 1}), 1);

    fakePlatform().standardOutputFull = true;
    EXPECT_EQ(writeOutput("tiltrun", OptionOutput{"usage\n", "", 0}), 1);
    EXPECT_EQ(fakePlatform().standardError, "tiltrun: cannot write to standard output\n");
    // A run that prints nothing has nothing to lose.
    EXPECT_EQ(writeOutput("tiltrun", OptionOutput{"", "", 0}), 0);
}

TEST(ArgumentsTest, MistypedOptionIsOneLineOnStandardErrorWithStatusTwo) {
    fakePlatform() = {};
    const std::optional<OptionOutput> output =
        optionOutput(Invocation{}, "tiltrun", readArguments("--verison"));
    ASSERT_TRUE(output);
    EXPECT_EQ(output->status, 2);
    EXPECT_EQ(output->standardOutput, "");
    EXPECT_EQ(output->standardError,
              "tiltrun: \"--verison\" is not an option; name a settings file that begins with - "
              "as ./--verison, or put -- and a blank before it\n");
    EXPECT_FALSE(optionOutput(Invocation{}, "tiltrun", readArguments("x")));
}

TEST(ArgumentsTest, OnePairOfWrappingQuotesIsDropped) {
    const std::pair<std::string, std::string> cases[] = {
        {"\"C:\\a b\\s.ini\"", "C:\\a b\\s.ini"}, {"\"\"", ""},           {"\"", "\""},
        {"\"a\" \"b\"", "\"a\" \"b\""},           {"a \"b\"", "a \"b\""}, {" \"a\"", " \"a\""},
    };
    for (const auto& [text, path] : cases) {
        EXPECT_EQ(unquotedArgument(text), path) << text;
    }
}

TEST(ArgumentsTest, NamesAreQuotedWithTheirControlCharactersEscaped) {
    EXPECT_EQ(quoted("marker "), "\"marker \"");
    EXPECT_EQ(quoted("a\x1b[2Jb\t\n"), "\"a\\x1B[2Jb\\t\\n\"");
    EXPECT_EQ(quoted("say \"hi\""), "\"say \\\"hi\\\"\"");
    EXPECT_EQ(quoted("\xC2\x9B\xC3\xA9\x7F"), "\"\\u009B\xC3\xA9\\x7F\"");
    // A surrogate's bytes are not UTF-8, though Win32's WTF-8 may carry them.
    EXPECT_EQ(quoted("\xED\xA0\x80"), "\"\\xED\\xA0\\x80\"");
}

// A link named reader reads reader.ini, beside the executable or the user's;
// a check started as reader-check tells about reader's.
TEST(SettingsPathsTest, NamedAfterTheNameTheProgramWasStartedBy) {
    struct Case {
        std::string started;
        SettingsOf settingsOf;
        std::string beside;
        std::string user;
    };
    const Case cases[] = {
        {"tiltrun", SettingsOf::runningProgram, "/opt/tiltrun/tiltrun.ini",
         "/home/u/.config/tiltrun/tiltrun.ini"},
        {"/usr/bin/reader", SettingsOf::runningProgram, "/opt/tiltrun/reader.ini",
         "/home/u/.config/tiltrun/reader.ini"},
        {"tiltrun-check", SettingsOf::checkedProgram, "/opt/tiltrun/tiltrun.ini",
         "/home/u/.config/tiltrun/tiltrun.ini"},
        {"./reader-check", SettingsOf::checkedProgram, "/opt/tiltrun/reader.ini",
         "/home/u/.config/tiltrun/reader.ini"},
        {"checker", SettingsOf::checkedProgram, "/opt/tiltrun/tiltrun.ini",
         "/home/u/.config/tiltrun/tiltrun.ini"},
        {"-check", SettingsOf::checkedProgram, "/opt/tiltrun/tiltrun.ini",
         "/home/u/.config/tiltrun/tiltrun.ini"},
        {"C:\\app\\reader-check.exe", SettingsOf::checkedProgram, "/opt/tiltrun/reader.ini",
         "/home/u/.config/tiltrun/reader.ini"},
    };
    for (const Case& c : cases) {
        fakePlatform() = {};
        fakePlatform().invocationName = c.started;
        fakePlatform().configDirectories.user = "/home/u/.config";
        const SettingsSearchPaths paths = settingsSearchPaths(Invocation{{}, c.settingsOf});
        ASSERT_EQ(paths.readOrder.size(), 2u);
        EXPECT_EQ(paths.readOrder[0], c.beside) << c.started;
        EXPECT_EQ(paths.user, c.user) << c.started;
    }
}

} // namespace
} // namespace tiltrun
