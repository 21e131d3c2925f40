// Where settings live on a POSIX desktop: the XDG base directories, and the
// name the program was started by.
#include "platform/dry_run.h"
#include "platform/platform.h"
#include "platform/posix/posix_paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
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

bool isDirectory(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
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

std::string invocationName(const ProgramHandle& program) {
    return program.startedAs;
}

ConfigDirectories configDirectories() {
    ConfigDirectories directories{userConfigDirectory(), {}, false};
    directories.userMissing = directories.user.empty();
    const char* system = std::getenv("XDG_CONFIG_DIRS");
    for (std::string& directory : posix::colonSeparated(system && *system ? system : "/etc/xdg")) {
        if (!directory.empty() && directory[0] == '/') {
            directories.system.push_back(std::move(directory));
        }
    }
    return directories;
}

// The umask may take the owner's own rights away (022 is usual, 222 is
// not): a directory this run made gets exactly 0700.
void makeSettingsDirectories(const std::string& path) {
    if (const auto directories = directoriesInConfigHome(path)) {
        for (const std::string& directory : *directories) {
            if (::mkdir(directory.c_str(), 0700) != 0) {
                continue;
            }
            const int made =
                ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (made >= 0) {
                ::fchmod(made, 0700);
                ::close(made);
            }
        }
    }
}

CreationProspect creationProspect(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() + 5 > NAME_MAX || path.size() + 5 >= PATH_MAX) {
        return CreationProspect{false, {}, "the name is too long"};
    }
    std::string directory = posix::directoryOf(path);
    std::string made;
    if (!isDirectory(directory)) {
        const auto directories = directoriesInConfigHome(path);
        if (!directories) {
            return CreationProspect{false, {}, "the directory " + directory + " does not exist"};
        }
        made = directory;
        while (!isDirectory(directory) && directory.size() > 1) {
            directory = posix::directoryOf(directory);
        }
    }
    if (::access(directory.c_str(), W_OK | X_OK) != 0) {
        const std::string reason = errno == EROFS
                                       ? "the file system of " + directory + " is read-only"
                                       : "no permission to write in " + directory;
        return CreationProspect{false, {}, reason};
    }
    return CreationProspect{true, made, {}};
}

std::string documentation(const ProgramHandle&) {
    return "man tiltrun";
}

} // namespace tiltrun::platform
