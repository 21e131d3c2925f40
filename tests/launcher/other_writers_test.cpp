// A settings file that someone besides the user and root could change, on
// the test platform: tiltrun opens none of its commands and leaves it as it
// is, and tiltrun-check names who could change it and the fix.
#include "launcher/check.h"
#include "tests/support/fake_platform.h"

#include <gtest/gtest.h>

namespace tiltrun {
namespace {

using fake::fakePlatform;
using Cause = platform::OtherWriters::Cause;

const std::string path = "/home/u/s.ini";
const std::string settings = "[landscape]\nexec=wide\n[portrait]\nexec=tall\n";

platform::OtherWriters writers(Cause cause, const std::string& place, unsigned mode) {
    platform::OtherWriters found;
    found.cause = cause;
    found.place = place;
    found.mode = mode;
    found.owner = "u";
    found.ownerIsUser = true;
    found.user = "u";
    found.group = "u";
    return found;
}

class OtherWritersTest : public ::testing::Test {
  protected:
    OtherWritersTest() {
        fakePlatform() = {};
        fakePlatform().files[path] = settings;
        fakePlatform().shellPlans["tall"].kind = platform::ShellPlan::Kind::program;
    }
};

TEST_F(OtherWritersTest, NothingOpensNothingIsWrittenAndNoDisplayIsAsked) {
    for (const Cause cause : {Cause::owner, Cause::everyone, Cause::group, Cause::moved}) {
        fakePlatform().shellRequests.clear();
        fakePlatform().screenRequests.clear();
        fakePlatform().otherWriters[path] = writers(cause, path, 0666);
        EXPECT_EQ(programEntry({}, path), 0);
        EXPECT_TRUE(fakePlatform().shellRequests.empty());
        EXPECT_TRUE(fakePlatform().screenRequests.empty());
        ASSERT_EQ(fakePlatform().files.size(), 1u);
        EXPECT_EQ(fakePlatform().files[path], settings);
    }
    fakePlatform().otherWriters.clear();
    programEntry({}, path);
    EXPECT_EQ(fakePlatform().shellRequests.size(), 1u) << "the same file, once safe, opens";
}

TEST_F(OtherWritersTest, TheCheckNamesThePlaceWhoCanWriteItAndTheFix) {
    platform::OtherWriters rootsDirectory = writers(Cause::everyone, "/home", 0777);
    rootsDirectory.directory = true;
    rootsDirectory.owner = "root";
    rootsDirectory.ownerIsUser = false;
    platform::OtherWriters othersLink = writers(Cause::owner, "/home/u/my link", 0777);
    othersLink.link = true;
    othersLink.owner = "visitor";
    othersLink.ownerIsUser = false;
    platform::OtherWriters shared = writers(Cause::group, path, 0664);
    shared.group = "team";
    shared.members = {"visitor", "lodger"};
    shared.moreMembers = 3;
    platform::OtherWriters unknownGroup = writers(Cause::group, "/home/u", 02775);
    unknownGroup.directory = true;
    unknownGroup.group = "61003";
    platform::OtherWriters listed = writers(Cause::accessList, path, 0660);
    listed.members = {"visitor", "group team"};
    platform::OtherWriters unreadableList = writers(Cause::accessList, "/home/u", 0770);
    unreadableList.directory = true;
    const struct {
        platform::OtherWriters writers;
        std::vector<std::string> lines;
    } cases[] = {
        {writers(Cause::everyone, path, 0666),
         {"  others can change it, so tiltrun opens none of its commands: \"/home/u/s.ini\", "
          "owned by u with mode 0666: everyone can write it",
          "Next: take the write permission from everyone but its owner: chmod go-w "
          "/home/u/s.ini"}},
        {rootsDirectory,
         {"  others can change it, so tiltrun opens none of its commands: the directory "
          "\"/home\", owned by root with mode 0777: everyone can write in it",
          "Next: as root, take the write permission from everyone but its owner: chmod go-w "
          "/home"}},
        {othersLink,
         {"  others can change it, so tiltrun opens none of its commands: the link \"/home/u/my "
          "link\", owned by visitor with mode 0777: it is not yours, and visitor can change it",
          "Next: as root, make it yours: chown -h u '/home/u/my link'; or put your settings in "
          "a file of your own"}},
        {shared,
         {"  others can change it, so tiltrun opens none of its commands: \"/home/u/s.ini\", "
          "owned by u with mode 0664: group team can write it, and has other members: visitor, "
          "lodger and 3 more",
          "Next: take the write permission from everyone but its owner: chmod go-w "
          "/home/u/s.ini"}},
        {unknownGroup,
         {"  others can change it, so tiltrun opens none of its commands: the directory "
          "\"/home/u\", owned by u with mode 2775: group 61003 can write in it, and the account "
          "lists do not show its owner as its only member",
          "Next: take the write permission from everyone but its owner: chmod go-w /home/u"}},
        {listed,
         {"  others can change it, so tiltrun opens none of its commands: \"/home/u/s.ini\", "
          "owned by u with mode 0660: its access list lets others write it: visitor, group team",
          "Next: take the write permission from everyone but its owner: chmod go-w "
          "/home/u/s.ini"}},
        {unreadableList,
         {"  others can change it, so tiltrun opens none of its commands: the directory "
          "\"/home/u\", owned by u with mode 0770: its access list, which could not be read, "
          "may let others write in it",
          "Next: take the write permission from everyone but its owner: chmod go-w /home/u"}},
        {writers(Cause::moved, path, 0),
         {"  changed while it was read: tiltrun takes no command from it",
          "Next: run tiltrun-check again once nothing changes the settings file"}},
    };
    for (const auto& row : cases) {
        fakePlatform().otherWriters[path] = row.writers;
        const OptionOutput output = checkMain({}, path);
        EXPECT_EQ(output.status, 1) << row.lines.front();
        const std::string& text = output.standardOutput;
        EXPECT_NE(text.find("\nOpens nothing: others can change the settings file\n"),
                  std::string::npos)
            << text;
        for (const std::string& line : row.lines) {
            EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line << "\n" << text;
        }
    }
}

} // namespace
} // namespace tiltrun
