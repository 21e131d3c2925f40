// Who besides the user and root could change the settings file: the rule
// for one place on its way, and the members of a group as the account
// lists tell them. Both are plain code on facts the caller gathers, so that
// each can be tried on a table.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tiltrun::platform::posix {

// The members of a group besides one account: those the group's line in
// /etc/group names, and those whose passwd entry has it as primary group.
struct GroupMembers {
    // The group's line was found, and both lists were read to their end.
    bool found = false;
    std::string name;                // the group's, as /etc/group names it
    bool ownerIsMember = false;      // by the group's line, or as the owner's primary group
    std::vector<std::string> others; // by name, at most memberNamesKept of them
    std::size_t moreOthers = 0;      // the others beyond those
};

// Enough names for a user to see who they are; a group of thousands costs
// no more memory than that.
constexpr std::size_t memberNamesKept = 16;

// A place's owner, group and st_mode, as lstat or fstat tell them.
struct PlaceFacts {
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
};

// Those besides the owner and its group whom a place's access list lets
// write: named users and groups whose entry has the write bit, or, where
// the list could not be read, an unknown number.
struct ListedWriters {
    bool any = false;
    std::vector<std::string> names; // at most memberNamesKept of them
    std::size_t more = 0;
};

// The cause `place` gives `user` to distrust what lies below it, filled in
// with the cause, the mode and, for a shared group or an access list, who
// else can write. Owned by the user or root; a link, whose own bits mean
// nothing; a directory with the sticky bit, in which others cannot rename or
// remove what is not theirs; not writable by others; and not writable by its
// group unless the owner is its only member. Where a place has an access
// list, its group bits are the most that the list's named entries get, so
// `listed` and `members` are asked only for a place whose group bits allow
// writing.
OtherWriters judgePlace(const PlaceFacts& place, uid_t user,
                        const std::function<ListedWriters()>& listed,
                        const std::function<GroupMembers()>& members);

// The named users and groups that a Linux access list, as the attribute
// system.posix_acl_access holds it, lets write. `readable` is false for a
// value in no form known, which may let anyone write.
struct AccessList {
    bool readable = true;
    std::vector<uid_t> users;
    std::vector<gid_t> groups;
};
AccessList accessListWriters(std::string_view attribute);

// Gives up to `size` bytes of a text, 0 at its end.
using TextSource = std::function<std::size_t(char*, std::size_t)>;

// The members of `group` besides the account numbered `owner`, from the
// texts of /etc/group and /etc/passwd. `found` stays false when the group
// has no line in the first; the caller clears it when either text did not
// come whole.
GroupMembers groupMembers(gid_t group, uid_t owner, const TextSource& groupList,
                          const TextSource& passwdList);

// The name the list ("/etc/passwd" or "/etc/group" text) gives to the
// number, or the number as text.
std::string accountName(unsigned number, const TextSource& list);

} // namespace tiltrun::platform::posix
