// tiltrun-check as a program: the orientation given by an option, and the
// verdict sent as a notification, or printed where no server answers.
#include "launcher/check.h"
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

namespace tiltrun {
namespace {

using fake::fakePlatform;

const std::string path = "/home/u/s.ini";

class CheckMainTest : public ::testing::Test {
  protected:
    CheckMainTest() {
        fakePlatform() = {};
        fakePlatform().screen.width = 1280;
        fakePlatform().screen.height = 800;
        fakePlatform().screen.source = platform::ScreenSource::wayland;
    }
};

TEST_F(CheckMainTest, GivenOrientationIsToldAndTheScreenNotAsked) {
    fakePlatform().files[path] = "[landscape]\nexec=wide\n[portrait]\nexec=tall\n";
    const OptionOutput output = checkMain({}, "--portrait " + path);
    EXPECT_NE(output.standardOutput.find("Screen: not asked\n"
                                         "Orientation: portrait (given by --portrait)\n"
                                         "Command: [portrait] exec=tall (line 4)\n"),
              std::string::npos)
        << output.standardOutput;
    EXPECT_TRUE(fakePlatform().screenRequests.empty());
    EXPECT_EQ(checkMain({}, "--portrait --landscape " + path).status, 2);
}

TEST_F(CheckMainTest, VerdictOfABrokenFileIsNotifiedWithItsNextStep) {
    fakePlatform().notificationServer = true;
    fakePlatform().files[path] = "[landscape]\nexec=nowhere|-x\n";
    const OptionOutput output = checkMain({}, "--notify " + path);
    EXPECT_EQ(output.status, 1);
    EXPECT_EQ(output.standardOutput, "");
    ASSERT_EQ(fakePlatform().notifications.size(), 1u);
    const platform::Notification& sent = fakePlatform().notifications[0];
    EXPECT_EQ(sent.summary, "Tiltrun opens nothing");
    EXPECT_EQ(sent.editablePath, path);
    // The report's own lines, in its order, and none of the terminal's rest.
    const std::string report = checkMain({}, path).standardOutput;
    std::string expected;
    for (const char* start : {"Orientation: ", "Opens nothing: ", "Next: "}) {
        const std::size_t at = report.find(start);
        ASSERT_NE(at, std::string::npos) << start << " in " << report;
        expected += (expected.empty() ? "" : "\n") + report.substr(at, report.find('\n', at) - at);
    }
    EXPECT_EQ(sent.body, expected);
}

TEST_F(CheckMainTest, WhatOpensIsTheSummary) {
    fakePlatform().notificationServer = true;
    fakePlatform().files[path] = "[landscape]\nexec=evince|--fullscreen\n";
    platform::ShellPlan program;
    program.kind = platform::ShellPlan::Kind::program;
    program.target = "/usr/bin/evince";
    fakePlatform().shellPlans["evince"] = program;
    EXPECT_EQ(checkMain({}, "--notify " + path).status, 0);
    ASSERT_EQ(fakePlatform().notifications.size(), 1u);
    EXPECT_EQ(fakePlatform().notifications[0].summary, "Tiltrun opens evince");
    EXPECT_EQ(fakePlatform().notifications[0].body, "Orientation: landscape (wider than tall)\n"
                                                    "Opens: the program \"/usr/bin/evince\"");
}

// No server, or a settings file that is not there to edit.
TEST_F(CheckMainTest, WithoutANotificationServerTheReportIsPrinted) {
    fakePlatform().files[path] = "[landscape]\nexec=nowhere\n";
    const OptionOutput output = checkMain({}, "--notify " + path);
    EXPECT_EQ(output.status, 1);
    EXPECT_EQ(output.standardOutput, checkMain({}, path).standardOutput);
    EXPECT_TRUE(fakePlatform().notifications.empty());

    fakePlatform().notificationServer = true;
    checkMain({}, "--notify /home/u/missing.ini");
    ASSERT_EQ(fakePlatform().notifications.size(), 1u);
    EXPECT_EQ(fakePlatform().notifications[0].editablePath, "");
}

} // namespace
} // namespace tiltrun
