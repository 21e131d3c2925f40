// Where settings live on a POSIX desktop: the XDG base directories, and the
// name the program was started by.
#include "platform/dry_run.h"
#include "platform/platform.h"
#include "platform/posix/posix_paths.h"
#include "platform/split_list.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tiltrun::platform {

namespace {

// A variable naming a directory counts only when it holds an absolute path.
std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? value : "";
}

// Empty without an absolute XDG_CONFIG_HOME or HOME. The passwd entry is not
// asked: a static program would have to load NSS modules for it.
std::string userConfigDirectory() {
    std::string directory = absoluteVariable("XDG_CONFIG_HOME");
    if (directory.empty()) {
        directory = absoluteVariable("HOME");
        if (!directory.empty()) {
            directory += "/.config";
        }
    }
    return directory;
}

// The directories between the user's configuration directory and `path`,
// when `path` lies inside it; nothing otherwise.
std::optional<std::vector<std::string>> directoriesInConfigHome(const std::string& path) {
    std::string home = userConfigDirectory();
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    if (home.empty() || path.compare(0, home.size() + 1, home + "/") != 0 ||
        path.find("/../", home.size()) != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> directories;
    for (std::string directory = posix::directoryOf(path); directory.size() >= home.size();
         directory = posix::directoryOf(directory)) {
        directories.insert(directories.begin(), directory);
        if (directory.size() == home.size()) {
            break;
        }
    }
    return directories;
}

} // namespace

std::string moduleFileName(const ProgramHandle&) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The handle holds argv[0], which lives as long as the program does.
std::string invocationName(const ProgramHandle& program) {
    const char* startedAs = reinterpret_cast<const char*>(program.native);
    return startedAs ? startedAs : "";
}

PathParts splitPath(const std::string& path) {
    const std::size_t start = path.rfind('/') + 1; // 0 without a slash
    return PathParts{path.substr(0, start), path.substr(start)};
}

bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string pathIn(const std::string& directory, const std::string& name) {
    if (directory.empty()) {
        return name;
    }
    return directory + (directory.back() == '/' ? "" : "/") + name;
}

std::vector<std::string> splitPathList(const std::string& list) {
    return splitList(list, ':');
}

// A program's file name has no ending of its own here.
std::string programSuffix(const std::string&) {
    return {};
}

ConfigDirectories configDirectories() {
    ConfigDirectories directories{userConfigDirectory(), {}, false};
    directories.userMissing = directories.user.empty();
    const char* system = std::getenv("XDG_CONFIG_DIRS");
    for (std::string& directory : splitPathList(system && *system ? system : "/etc/xdg")) {
        if (!directory.empty() && directory[0] == '/') {
            directories.system.push_back(std::move(directory));
        }
    }
    return directories;
}

// The umask may take the owner's own rights away (022 is usual, 0777 is
// not): a directory this run makes gets exactly 0700. The umask is narrowed
// around mkdir rather than the mode set afterwards, since a directory made
// without its owner's read and search bits cannot be opened for fchmod.
void makeSettingsDirectories(const std::string& path) {
    if (const auto directories = directoriesInConfigHome(path)) {
        const mode_t userMask = ::umask(077);
        for (const std::string& directory : *directories) {
            ::mkdir(directory.c_str(), 0700);
        }
        ::umask(userMask);
    }
}

PathStanding standingAt(const std::string& path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) {
        return PathStanding{};
    }
    if (S_ISLNK(status.st_mode) && ::stat(path.c_str(), &status) != 0) {
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        return PathStanding{Standing::danglingLink, target};
    }
    const Standing what = S_ISREG(status.st_mode)    ? Standing::file
                          : S_ISFIFO(status.st_mode) ? Standing::fifo
                          : S_ISDIR(status.st_mode)  ? Standing::directory
                                                     : Standing::other;
    return PathStanding{what, {}};
}

// Every step of a first run, in its order: the directories it makes, the
// ".save" it removes and creates, the lock it takes, and the rename that
// never replaces anything, not even a dangling link.
CreationProspect creationProspect(const std::string& path, const std::string& savePath) {
    using Obstacle = CreationProspect::Obstacle;
    CreationProspect prospect;
    const auto blocked = [&prospect](Obstacle obstacle, std::string subject,
                                     std::string linkTarget = {}) {
        prospect.obstacle = obstacle;
        prospect.subject = std::move(subject);
        if (!linkTarget.empty()) {
            prospect.linkedPath = linkTarget.front() == '/'
                                      ? linkTarget
                                      : splitPath(prospect.subject).directory + linkTarget;
        }
        prospect.linkTarget = std::move(linkTarget);
        return prospect;
    };
    if (splitPath(savePath).fileName.size() > NAME_MAX || savePath.size() >= PATH_MAX) {
        return blocked(Obstacle::nameTooLong, path);
    }
    if (const PathStanding atPath = standingAt(path); atPath.what == Standing::danglingLink) {
        return blocked(Obstacle::danglingLink, path, atPath.linkTarget);
    }
    const auto makeable = directoriesInConfigHome(path);
    std::string directory = posix::directoryOf(path);
    for (;;) {
        const PathStanding standing = standingAt(directory);
        if (standing.what == Standing::directory) {
            break;
        }
        if (standing.what == Standing::danglingLink) {
            return blocked(Obstacle::danglingLink, directory, standing.linkTarget);
        }
        const bool made =
            makeable && std::find(makeable->begin(), makeable->end(), directory) != makeable->end();
        if (standing.what != Standing::nothing) {
            prospect.madeByFirstRun = made;
            return blocked(Obstacle::notADirectory, directory);
        }
        if (!made) {
            return blocked(prospect.directoriesMade.empty() ? Obstacle::noDirectory
                                                            : Obstacle::noHome,
                           directory);
        }
        if (directory.size() == 1 || directory.back() != '/') { // "a/" of "a//b" is "a"
            prospect.directoriesMade.insert(prospect.directoriesMade.begin(), directory);
        }
        directory = posix::directoryOf(directory);
    }
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        return blocked(errno == EROFS ? Obstacle::readOnly : Obstacle::noPermission, directory);
    }
    if (!prospect.directoriesMade.empty()) {
        return prospect; // a new directory holds no ".save" and no lock
    }
    struct stat save;
    struct stat holder;
    if (::lstat(savePath.c_str(), &save) == 0 && ::stat(directory.c_str(), &holder) == 0) {
        const uid_t user = ::geteuid();
        const bool othersInSticky =
            (holder.st_mode & S_ISVTX) && user != 0 && save.st_uid != user && holder.st_uid != user;
        if (S_ISDIR(save.st_mode) || othersInSticky) {
            prospect.saveReason = S_ISDIR(save.st_mode)
                                      ? CreationProspect::SaveReason::directory
                                      : CreationProspect::SaveReason::othersInStickyDirectory;
            return blocked(Obstacle::saveNotRemovable, savePath);
        }
    }
    // Taken and given back at once, as a save would take it.
    const int lock = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0) {
        const bool held = ::flock(lock, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::close(lock);
        if (held) {
            return blocked(Obstacle::lockHeld, directory);
        }
    }
    return prospect;
}

std::optional<std::string> environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::string documentation(const ProgramHandle&) {
    return "man tiltrun";
}

} // namespace tiltrun::platform
