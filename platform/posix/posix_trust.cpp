// Who besides the user and root could change the settings file that was
// read: the file as opened, every directory above it up to the root, and,
// where the path as written went through links, each link and the
// directories that hold it. A group that may write counts as the owner's
// alone only when /etc/group and /etc/passwd, read within their bound and
// without asking any name service, show the owner in it and nobody else: a
// group of no known member may have members that only a directory service
// knows.
#include "platform/posix/posix_trust.h"
#include "platform/posix/posix_deadline.h"
#include "platform/posix/posix_paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace tiltrun::platform::posix {

namespace {

// A longer line of an account list is skipped: a group found only in such
// a line counts as not found, hence as shared.
constexpr std::size_t accountLineLimit = 64 * 1024;

// Calls `take` with each line of the text, without its line end.
void eachLine(const TextSource& source, const std::function<void(std::string_view)>& take) {
    std::string line;
    bool tooLong = false;
    char chunk[4096];
    for (std::size_t count; (count = source(chunk, sizeof chunk)) > 0;) {
        for (std::size_t i = 0; i < count; ++i) {
            if (chunk[i] != '\n') {
                if (line.size() < accountLineLimit) {
                    line += chunk[i];
                } else {
                    tooLong = true;
                }
                continue;
            }
            if (!tooLong) {
                take(line);
            }
            line.clear();
            tooLong = false;
        }
    }
    if (!tooLong && !line.empty()) {
        take(line);
    }
}

// The field numbered `index`, from 0, of a colon-separated line.
std::optional<std::string_view> field(std::string_view line, int index) {
    for (; index > 0; --index) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        line.remove_prefix(colon + 1);
    }
    return line.substr(0, line.find(':'));
}

// A field that holds exactly the number.
bool holdsNumber(std::optional<std::string_view> text, unsigned number) {
    return text && !text->empty() && *text == std::to_string(number);
}

void addOther(GroupMembers& members, std::string_view name) {
    if (name.empty() ||
        std::find(members.others.begin(), members.others.end(), name) != members.others.end()) {
        return;
    }
    if (members.others.size() < memberNamesKept) {
        members.others.emplace_back(name);
    } else {
        ++members.moreOthers; // a name beyond those kept may be counted twice
    }
}

} // namespace

OtherWriters judgePlace(const PlaceFacts& place, uid_t user,
                        const std::function<ListedWriters()>& listed,
                        const std::function<GroupMembers()>& members) {
    OtherWriters verdict;
    verdict.mode = place.mode & 07777;
    if (place.owner != user && place.owner != 0) {
        verdict.cause = OtherWriters::Cause::owner;
        return verdict;
    }
    if (S_ISLNK(place.mode) || (S_ISDIR(place.mode) && (place.mode & S_ISVTX))) {
        return verdict;
    }
    if (place.mode & S_IWOTH) {
        verdict.cause = OtherWriters::Cause::everyone;
        return verdict;
    }
    if (place.mode & S_IWGRP) {
        if (ListedWriters writers = listed(); writers.any) {
            verdict.cause = OtherWriters::Cause::accessList;
            verdict.members = std::move(writers.names);
            verdict.moreMembers = writers.more;
            return verdict;
        }
        GroupMembers group = members();
        if (!group.found || !group.ownerIsMember || !group.others.empty()) {
            verdict.cause = OtherWriters::Cause::group;
            verdict.group = std::move(group.name);
            verdict.members = std::move(group.others);
            verdict.moreMembers = group.moreOthers;
        }
    }
    return verdict;
}

AccessList accessListWriters(std::string_view attribute) {
    constexpr unsigned namedUser = 0x02, namedGroup = 0x08, writes = 0x02;
    const auto number = [&attribute](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = (value << 8) |
                    static_cast<unsigned char>(attribute[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    AccessList list;
    if (attribute.size() < 4 || (attribute.size() - 4) % 8 != 0 || number(0, 4) != 2) {
        list.readable = false;
        return list;
    }
    for (std::size_t at = 4; at < attribute.size(); at += 8) {
        const std::uint32_t tag = number(at, 2);
        if (!(number(at + 2, 2) & writes)) {
            continue;
        }
        if (tag == namedUser) {
            list.users.push_back(number(at + 4, 4));
        } else if (tag == namedGroup) {
            list.groups.push_back(number(at + 4, 4));
        }
    }
    return list;
}

GroupMembers groupMembers(gid_t group, uid_t owner, const TextSource& groupList,
                          const TextSource& passwdList) {
    // The owner's own names, and those who have the group as their primary
    // one; a name that stands for the owner is no other member.
    std::vector<std::string> ownerNames;
    GroupMembers members;
    std::vector<std::string> primary;
    eachLine(passwdList, [&](std::string_view line) {
        const std::string_view name = line.substr(0, line.find(':'));
        if (holdsNumber(field(line, 2), owner)) {
            if (ownerNames.size() < memberNamesKept) {
                ownerNames.emplace_back(name);
            }
            members.ownerIsMember = members.ownerIsMember || holdsNumber(field(line, 3), group);
        } else if (holdsNumber(field(line, 3), group)) {
            addOther(members, name);
        }
    });
    bool lineFound = false;
    eachLine(groupList, [&](std::string_view line) {
        if (lineFound || !holdsNumber(field(line, 2), group)) {
            return;
        }
        lineFound = true;
        members.name = std::string(line.substr(0, line.find(':')));
        std::string_view list = field(line, 3).value_or("");
        while (!list.empty()) {
            const std::size_t comma = list.find(',');
            const std::string_view name = list.substr(0, comma);
            if (std::find(ownerNames.begin(), ownerNames.end(), name) == ownerNames.end()) {
                addOther(members, name);
            } else {
                members.ownerIsMember = true;
            }
            list.remove_prefix(comma == std::string_view::npos ? list.size() : comma + 1);
        }
    });
    members.found = lineFound;
    return members;
}

std::string accountName(unsigned number, const TextSource& list) {
    std::string name;
    eachLine(list, [&](std::string_view line) {
        if (name.empty() && holdsNumber(field(line, 2), number)) {
            name = std::string(line.substr(0, line.find(':')));
        }
    });
    return name.empty() ? std::to_string(number) : name;
}

} // namespace tiltrun::platform::posix

namespace tiltrun::platform {

namespace {

using posix::PlaceFacts;

// The path as the system resolves it, component by component, and every
// link met on the way, by its resolved path.
struct Resolution {
    bool resolved = false;
    std::string path;
    std::vector<std::string> links;
    // Each component as lstat found it, so that judging it needs no
    // second look.
    std::map<std::string, struct stat> looked;
};

// At most as many links as the kernel follows, each at most PATH_MAX long:
// the work stays bounded whatever the links say.
Resolution resolve(const std::string& written) {
    constexpr int linkLimit = 40;
    Resolution resolution;
    std::string done; // absolute, without a trailing "/"; empty for the root
    if (written.empty() || written[0] != '/') {
        char directory[PATH_MAX];
        if (!::getcwd(directory, sizeof directory)) {
            return resolution;
        }
        done = std::string(directory) == "/" ? "" : directory;
    }
    std::vector<std::string> rest; // the components still to take, the next last
    const auto push = [&rest](std::string path) {
        for (;;) {
            PathParts parts = splitPath(path);
            rest.push_back(std::move(parts.fileName));
            if (parts.directory.empty()) {
                return;
            }
            path.resize(parts.directory.size() - 1);
        }
    };
    push(written);
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.back());
        rest.pop_back();
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            done.resize(done.empty() ? 0 : splitPath(done).directory.size() - 1);
            continue;
        }
        const std::string next = done + "/" + part;
        struct stat status;
        if (::lstat(next.c_str(), &status) != 0) {
            return resolution;
        }
        resolution.looked.emplace(next, status);
        if (!S_ISLNK(status.st_mode)) {
            done = next;
            continue;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(next.c_str(), target, sizeof target);
        if (++links > linkLimit || length <= 0 ||
            static_cast<std::size_t>(length) >= sizeof target) {
            return resolution;
        }
        resolution.links.push_back(next);
        if (target[0] == '/') {
            done.clear();
        }
        push(std::string(target, static_cast<std::size_t>(length)));
    }
    resolution.resolved = true;
    resolution.path = done.empty() ? "/" : done;
    return resolution;
}

// A descriptor that stands on no path: a pipe or socket that a process
// handed over, as a shell's <(…) does. Only its own owner and mode count.
bool onNoPath(int descriptor) {
    char target[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    return length > 0 && target[0] != '/';
}

OtherWriters moved(const std::string& path) {
    OtherWriters verdict;
    verdict.cause = OtherWriters::Cause::moved;
    verdict.place = path;
    return verdict;
}

PlaceFacts factsOf(const struct stat& status) {
    return PlaceFacts{status.st_uid, status.st_gid, status.st_mode};
}

// Judges places for one user, reading the account lists only for a place
// its group can write, once for each group, all within one bound.
class Judge {
  public:
    explicit Judge(uid_t user) : user_(user) {}

    // `descriptor` is the place opened, or -1 for one known by its path.
    OtherWriters judge(const std::string& place, const struct stat& status, int descriptor = -1) {
        const PlaceFacts facts = factsOf(status);
        OtherWriters verdict = posix::judgePlace(
            facts, user_, [&] { return listedWriters(place, descriptor, facts.owner); },
            [this, &facts] { return members(facts.group, facts.owner); });
        if (!verdict.none()) {
            verdict.place = place;
            verdict.directory = S_ISDIR(status.st_mode);
            verdict.link = S_ISLNK(status.st_mode);
            verdict.ownerIsUser = facts.owner == user_;
            verdict.owner = name("/etc/passwd", facts.owner);
            verdict.user = name("/etc/passwd", user_);
            if (verdict.group.empty()) {
                verdict.group = name("/etc/group", facts.group);
            }
        }
        return verdict;
    }

  private:
    // A text source that gives nothing once the bound has passed.
    posix::TextSource boundedSource(FileReader& list) {
        return [this, &list](char* buffer, std::size_t size) -> std::size_t {
            if (deadline().passed()) {
                cut_ = true;
                return 0;
            }
            return list.read(buffer, size);
        };
    }

    // The accounts besides the owner, the user and root, and the groups, that
    // the place's access list lets write. No list, or none on this file
    // system, lets nobody; one that cannot be read, or is larger than any
    // the file systems keep, may let anyone.
    posix::ListedWriters listedWriters(const std::string& place, int descriptor, uid_t owner) {
        constexpr const char* attributeName = "system.posix_acl_access";
        std::string attribute(8 * 1024, '\0');
        const ssize_t size =
            descriptor >= 0
                ? ::fgetxattr(descriptor, attributeName, attribute.data(), attribute.size())
                : ::lgetxattr(place.c_str(), attributeName, attribute.data(), attribute.size());
        posix::ListedWriters writers;
        if (size < 0) {
            writers.any = errno != ENODATA && errno != ENOTSUP;
            return writers;
        }
        attribute.resize(static_cast<std::size_t>(size));
        const posix::AccessList list = posix::accessListWriters(attribute);
        writers.any = !list.readable;
        const auto add = [&writers](std::string name) {
            writers.any = true;
            if (std::find(writers.names.begin(), writers.names.end(), name) !=
                writers.names.end()) {
                return;
            }
            if (writers.names.size() < posix::memberNamesKept) {
                writers.names.push_back(std::move(name));
            } else {
                ++writers.more;
            }
        };
        for (const uid_t listed : list.users) {
            if (listed != owner && listed != user_ && listed != 0) {
                add(name("/etc/passwd", listed));
            }
        }
        for (const gid_t listed : list.groups) {
            add("group " + name("/etc/group", listed));
        }
        return writers;
    }

    posix::GroupMembers members(gid_t group, uid_t owner) {
        FileReader groupList("/etc/group");
        FileReader passwdList("/etc/passwd");
        posix::GroupMembers found =
            posix::groupMembers(group, owner, boundedSource(groupList), boundedSource(passwdList));
        const bool whole = groupList.finish() == ReadStatus::read &&
                           passwdList.finish() == ReadStatus::read && !cut_;
        found.found = found.found && whole;
        return found;
    }

    std::string name(const char* path, unsigned number) {
        FileReader list(path);
        return posix::accountName(number, boundedSource(list));
    }

    const posix::Deadline& deadline() {
        if (!deadline_) {
            deadline_.emplace(posix::accountListsLimit);
        }
        return *deadline_;
    }

    uid_t user_;
    std::optional<posix::Deadline> deadline_;
    bool cut_ = false;
};

} // namespace

// The file's own facts come from the open descriptor, so that what was read
// is what is judged. The directories are judged after the opening, as no
// check before it could hold: a file swapped in meanwhile shows as moved.
OtherWriters FileReader::otherWriters(const std::string& path) const {
    if (status_ != ReadStatus::read || handle_ < 0) {
        return {};
    }
    const int descriptor = static_cast<int>(handle_);
    Judge judge(::geteuid());
    struct stat opened;
    if (::fstat(descriptor, &opened) != 0) {
        return moved(path);
    }
    // The file is named by where it lies, which a link's name does not tell.
    const bool pathless = S_ISFIFO(opened.st_mode) && onNoPath(descriptor);
    const Resolution resolution = pathless ? Resolution{} : resolve(path);
    if (OtherWriters verdict =
            judge.judge(resolution.resolved ? resolution.path : path, opened, descriptor);
        !verdict.none() || pathless) {
        return verdict;
    }
    const auto standing = resolution.looked.find(resolution.path);
    if (!resolution.resolved || standing == resolution.looked.end() ||
        standing->second.st_dev != opened.st_dev || standing->second.st_ino != opened.st_ino) {
        return moved(path);
    }
    // Nearest first: the directories above the file, then each link and the
    // directories above it.
    std::vector<std::string> places;
    const auto addWithDirectories = [&places](std::string place, bool withPlace) {
        if (withPlace) {
            places.push_back(place);
        }
        while (place != "/") {
            place = posix::directoryOf(place);
            places.push_back(place);
        }
    };
    addWithDirectories(resolution.path, false);
    for (const std::string& link : resolution.links) {
        addWithDirectories(link, true);
    }
    std::set<std::string> judged;
    for (const std::string& place : places) {
        if (!judged.insert(place).second) {
            continue;
        }
        struct stat status;
        if (const auto looked = resolution.looked.find(place); looked != resolution.looked.end()) {
            status = looked->second;
        } else if (::lstat(place.c_str(), &status) != 0) {
            return moved(path);
        }
        if (OtherWriters verdict = judge.judge(place, status); !verdict.none()) {
            return verdict;
        }
    }
    return {};
}

} // namespace tiltrun::platform
