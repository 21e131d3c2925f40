// Who besides the user and root could change a settings file: the rule for
// one place, the group members the account lists tell, and the walk from a
// file read up to the root on real files.
#include "platform/posix/posix_trust.h"
#include "tests/support/temporary_directory.h"

#include <array>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tiltrun::platform::posix {
namespace {

using Cause = OtherWriters::Cause;
constexpr uid_t user = 1000;
constexpr uid_t visitor = 1001;

GroupMembers privateGroup() {
    GroupMembers members;
    members.found = true;
    members.ownerIsMember = true;
    return members;
}

TEST(JudgePlace, OwnerModeStickyBitAndTheGroupsMembers) {
    GroupMembers shared = privateGroup();
    shared.others = {"visitor"};
    GroupMembers notFound;
    GroupMembers noMembers = privateGroup();
    noMembers.ownerIsMember = false;
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        GroupMembers members;
        Cause expected;
    };
    const Case cases[] = {
        {"own file", user, S_IFREG | 0644, {}, Cause::none},
        {"root's file", 0, S_IFREG | 0644, {}, Cause::none},
        {"another's file", visitor, S_IFREG | 0600, {}, Cause::owner},
        {"writable by all", user, S_IFREG | 0666, {}, Cause::everyone},
        {"writable by others alone", user, S_IFREG | 0602, {}, Cause::everyone},
        {"a sticky bit on a file means nothing", user, S_IFREG | 01666, {}, Cause::everyone},
        {"own directory 0777", user, S_IFDIR | 0777, {}, Cause::everyone},
        {"root's directory 1777", 0, S_IFDIR | 01777, {}, Cause::none},
        {"another's directory 1777", visitor, S_IFDIR | 01777, {}, Cause::owner},
        {"group-writable, private group", user, S_IFREG | 0664, privateGroup(), Cause::none},
        {"group-writable directory, private group", user, S_IFDIR | 0775, privateGroup(),
         Cause::none},
        {"group-writable, shared group", user, S_IFREG | 0664, shared, Cause::group},
        {"group-writable, group not found", user, S_IFREG | 0664, notFound, Cause::group},
        {"group-writable, owner not in it", user, S_IFREG | 0664, noMembers, Cause::group},
        {"root's group-writable directory, shared", 0, S_IFDIR | 0775, shared, Cause::group},
        {"own link", user, S_IFLNK | 0777, {}, Cause::none},
        {"another's link", visitor, S_IFLNK | 0777, {}, Cause::owner},
    };
    for (const Case& row : cases) {
        int asked = 0;
        const OtherWriters verdict = judgePlace(
            PlaceFacts{row.owner, 100, row.mode}, user, [] { return ListedWriters{}; },
            [&row, &asked] {
                ++asked;
                return row.members;
            });
        EXPECT_EQ(verdict.cause, row.expected) << row.what;
        EXPECT_EQ(verdict.mode, row.mode & 07777) << row.what;
        // The account lists are read only for what its group can write.
        const bool groupWrites = !S_ISLNK(row.mode) && (row.mode & 0022) == 0020 &&
                                 (row.owner == user || row.owner == 0);
        EXPECT_EQ(asked, groupWrites ? 1 : 0) << row.what;
        if (row.expected == Cause::group) {
            EXPECT_EQ(verdict.members, row.members.others) << row.what;
        }
    }
}

// A Linux access list's attribute value: version 2, then each entry's tag,
// permissions and id, little-endian.
std::string accessList(std::initializer_list<std::array<unsigned, 3>> entries,
                       unsigned version = 2) {
    std::string value;
    const auto put = [&value](unsigned number, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            value += static_cast<char>((number >> (8 * i)) & 0xFF);
        }
    };
    put(version, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return value;
}

constexpr unsigned userObject = 0x01, namedUser = 0x02, groupObject = 0x04, namedGroup = 0x08,
                   mask = 0x10, other = 0x20, anyId = 0xFFFFFFFF;

TEST(AccessListWriters, NamedEntriesWithTheWriteBit) {
    const AccessList list = accessListWriters(accessList({{userObject, 6, anyId},
                                                          {namedUser, 6, visitor},
                                                          {namedUser, 4, 1002},
                                                          {groupObject, 6, anyId},
                                                          {namedGroup, 2, 500},
                                                          {namedGroup, 5, 501},
                                                          {mask, 6, anyId},
                                                          {other, 6, anyId}}));
    EXPECT_TRUE(list.readable);
    EXPECT_EQ(list.users, std::vector<uid_t>{visitor});
    EXPECT_EQ(list.groups, std::vector<gid_t>{500});
    const std::string whole = accessList({{namedUser, 6, visitor}});
    for (const std::string& unknown :
         {accessList({}, 1), whole.substr(0, whole.size() - 1), std::string("\2\0")}) {
        EXPECT_FALSE(accessListWriters(unknown).readable) << unknown.size();
    }
}

// The group bits of a place with an access list are its mask: a named
// entry that may write makes the place another's to change, whatever the
// owning group; without those bits it writes nothing, and is not asked.
TEST(JudgePlace, AnAccessListThatLetsOthersWrite) {
    ListedWriters visitorMayWrite;
    visitorMayWrite.any = true;
    visitorMayWrite.names = {"visitor"};
    for (const mode_t mode :
         {mode_t{S_IFREG | 0664}, mode_t{S_IFDIR | 0770}, mode_t{S_IFREG | 0644}}) {
        int asked = 0;
        const OtherWriters verdict = judgePlace(
            PlaceFacts{user, 100, mode}, user,
            [&] {
                ++asked;
                return visitorMayWrite;
            },
            privateGroup);
        const bool groupBitsWrite = (mode & S_IWGRP) != 0;
        EXPECT_EQ(asked, groupBitsWrite ? 1 : 0) << mode;
        EXPECT_EQ(verdict.cause, groupBitsWrite ? Cause::accessList : Cause::none) << mode;
        EXPECT_EQ(verdict.members,
                  groupBitsWrite ? visitorMayWrite.names : std::vector<std::string>{})
            << mode;
    }
    EXPECT_TRUE(judgePlace(
                    PlaceFacts{user, 100, S_IFREG | 0664}, user, [] { return ListedWriters{}; },
                    privateGroup)
                    .none());
}

// Gives the text seven bytes at a time, so that lines end across chunks.
TextSource textOf(const std::string& text) {
    return [text, position = std::size_t{0}](char* buffer, std::size_t size) mutable {
        const std::size_t count = text.copy(buffer, std::min<std::size_t>(size, 7), position);
        position += count;
        return count;
    };
}

const std::string passwd = "root:x:0:0:root:/root:/bin/sh\n"
                           "toor:x:0:0:root again:/root:/bin/sh\n"
                           "tenant:x:1000:1000::/home/tenant:/bin/sh\n"
                           "visitor:x:1001:1001::/home/visitor:/bin/sh\n"
                           "lodger:x:1002:1000::/home/lodger:/bin/sh\n"
                           "solo:x:1003:1003::/home/solo:/bin/sh";

TEST(GroupMembers, FromTheGroupLineAndThePrimaryGroupsOfPasswd) {
    const std::string group = "root:x:0:\n"
                              "wheel:x:10:root,toor\n"
                              "team:x:500:tenant,visitor,visitor\n"
                              "mine:x:501:tenant\n"
                              "tenant:x:1000:\n"
                              "nobodys:x:502:\n"
                              "solo:x:1003:\n" +
                              std::string(70 * 1024, 'x') +
                              "\n"
                              "long:x:503:tenant\n";
    struct Case {
        gid_t group;
        uid_t owner;
        bool found;
        bool ownerIsMember;
        std::vector<std::string> others;
    };
    const Case cases[] = {
        {500, 1000, true, true, {"visitor"}}, // named twice, told once
        {501, 1000, true, true, {}},
        {1000, 1000, true, true, {"lodger"}}, // lodger's primary group is tenant's
        {1003, 1003, true, true, {}},         // a user-private group
        {502, 1000, true, false, {}},
        {10, 0, true, true, {}}, // root under both its names
        {999, 1000, false, false, {}},
        {503, 1000, true, true, {}}, // found after a line too long to read
    };
    for (const Case& row : cases) {
        const GroupMembers members =
            groupMembers(row.group, row.owner, textOf(group), textOf(passwd));
        EXPECT_EQ(members.found, row.found) << row.group;
        EXPECT_EQ(members.ownerIsMember, row.ownerIsMember) << row.group;
        EXPECT_EQ(members.others, row.others) << row.group;
    }
    EXPECT_EQ(groupMembers(500, 1000, textOf(group), textOf(passwd)).name, "team");
}

TEST(GroupMembers, ALongLineIsSkippedAndManyMembersCostNoMoreThanTheNamesKept) {
    const std::string hidden = "hidden:x:600:tenant" + std::string(70 * 1024, 'y') + "\n";
    EXPECT_FALSE(groupMembers(600, 1000, textOf(hidden), textOf(passwd)).found);
    std::string crowd = "crowd:x:700:tenant";
    for (int i = 0; i < 1000; ++i) {
        crowd += ",member" + std::to_string(i);
    }
    const GroupMembers members = groupMembers(700, 1000, textOf(crowd), textOf(passwd));
    EXPECT_TRUE(members.found);
    EXPECT_EQ(members.others.size(), memberNamesKept);
    EXPECT_EQ(members.others.size() + members.moreOthers, 1000u);
}

TEST(AccountName, TheListsNameOrTheNumber) {
    EXPECT_EQ(accountName(1001, textOf(passwd)), "visitor");
    EXPECT_EQ(accountName(0, textOf(passwd)), "root");
    EXPECT_EQ(accountName(4242, textOf(passwd)), "4242");
}

// The walk on real files, as whoever runs the test: modes count for root
// as for anyone.
class OtherWritersOfFiles : public ::testing::Test {
  protected:
    std::string made(const std::string& name, mode_t mode) {
        const std::string path = directory.path() + "/" + name;
        EXPECT_EQ(::mkdir(path.c_str(), mode), 0) << path;
        ::chmod(path.c_str(), mode);
        return path;
    }
    std::string settings(const std::string& path, mode_t mode = 0600) {
        const std::string file = directory.write(path.substr(directory.path().size() + 1), "[a]\n");
        ::chmod(file.c_str(), mode);
        return file;
    }
    static OtherWriters of(const std::string& path) {
        const FileReader file(path);
        EXPECT_EQ(file.status(), ReadStatus::read) << path;
        return file.otherWriters(path);
    }

    testing::TemporaryDirectory directory;
};

TEST_F(OtherWritersOfFiles, TheFileAndEveryDirectoryAboveIt) {
    const std::string own = made("own", 0700);
    const std::string open = made("open", 0777);
    const std::string sticky = made("sticky", 01777);
    EXPECT_TRUE(of(settings(own + "/s.ini")).none());
    EXPECT_TRUE(of(settings(sticky + "/s.ini")).none());

    const std::string everyones = settings(own + "/everyones.ini", 0666);
    OtherWriters verdict = of(everyones);
    EXPECT_EQ(verdict.cause, Cause::everyone);
    EXPECT_EQ(verdict.place, everyones);
    EXPECT_FALSE(verdict.directory);
    EXPECT_TRUE(verdict.ownerIsUser);

    verdict = of(settings(open + "/s.ini"));
    EXPECT_EQ(verdict.cause, Cause::everyone);
    EXPECT_EQ(verdict.place, open);
    EXPECT_TRUE(verdict.directory);
    EXPECT_EQ(verdict.mode, 0777u);
}

// An access list that lets an account of no name write: the file as
// opened, and a directory above it by its path.
TEST_F(OtherWritersOfFiles, AccessListsOfTheFileAndItsDirectories) {
    const std::string own = made("own", 0700);
    const std::string file = settings(own + "/s.ini", 0600);
    const std::string list = accessList({{userObject, 6, anyId},
                                         {namedUser, 6, 4242},
                                         {groupObject, 0, anyId},
                                         {mask, 6, anyId},
                                         {other, 0, anyId}});
    if (::setxattr(file.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) != 0) {
        GTEST_SKIP() << "no access lists here: errno " << errno;
    }
    OtherWriters verdict = of(file);
    EXPECT_EQ(verdict.cause, Cause::accessList);
    EXPECT_EQ(verdict.place, file);
    EXPECT_EQ(verdict.members, std::vector<std::string>{"4242"});
    // Without the group bits, the mask, the list's entries write nothing.
    ::chmod(file.c_str(), 0600);
    EXPECT_TRUE(of(file).none());

    const std::string inner = made("own/inner", 0700);
    const std::string listed = settings(inner + "/s.ini");
    ASSERT_EQ(::setxattr(inner.c_str(), "system.posix_acl_access", list.data(), list.size(), 0), 0);
    verdict = of(listed);
    EXPECT_EQ(verdict.cause, Cause::accessList);
    EXPECT_EQ(verdict.place, inner);
    EXPECT_TRUE(verdict.directory);
}

TEST_F(OtherWritersOfFiles, TheDirectoriesThatHoldEachLinkOnTheWay) {
    const std::string own = made("own", 0700);
    const std::string open = made("open", 0777);
    const std::string file = settings(own + "/s.ini");
    // A link to a safe file, in a directory anyone can write in: there it
    // can be replaced.
    ASSERT_EQ(::symlink(file.c_str(), (open + "/link.ini").c_str()), 0);
    OtherWriters verdict = of(open + "/link.ini");
    EXPECT_EQ(verdict.cause, Cause::everyone);
    EXPECT_EQ(verdict.place, open);
    // The same file through a link in a safe directory passes, and so does
    // a way through a link into that directory and back out by "..", which
    // leaves it as the system does, from where the link led.
    ASSERT_EQ(::symlink("s.ini", (own + "/again.ini").c_str()), 0);
    ASSERT_EQ(::symlink("../open", (own + "/to-open").c_str()), 0);
    EXPECT_TRUE(of(own + "/again.ini").none());
    EXPECT_TRUE(of(own + "/to-open/./../own//s.ini").none());
    // Relative paths, from the working directory.
    char working[4096];
    ASSERT_TRUE(::getcwd(working, sizeof working));
    ASSERT_EQ(::chdir(own.c_str()), 0);
    EXPECT_TRUE(of("again.ini").none());
    EXPECT_EQ(of("to-open/link.ini").place, open);
    ASSERT_EQ(::chdir(working), 0);
}

} // namespace
} // namespace tiltrun::platform::posix
