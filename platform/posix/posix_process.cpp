// Programs found in PATH's absolute directories, and started detached with a
// clean slate: tiltrun's commands and its document helper alike.
#include "platform/posix/posix_process.h"
#include "platform/platform.h"
#include "platform/posix/posix_paths.h"

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace tiltrun::platform::posix {

namespace {

bool isRegularFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string absolutePath(const std::string& path) {
    std::string directory(4096, '\0');
    if (!::getcwd(directory.data(), directory.size())) {
        return path;
    }
    directory.resize(directory.find('\0'));
    return directory + (directory.back() == '/' ? "" : "/") + path;
}

} // namespace

// Desktops start launchers in any directory: an empty or relative PATH
// entry (PATH=/usr/bin: is a common slip) must not run what that directory
// holds, so only absolute entries are searched.
ProgramSearch searchProgram(const std::string& file) {
    ProgramSearch search;
    if (file.find('/') != std::string::npos) {
        if (isExecutableFile(file)) {
            search.program = file;
        }
        return search;
    }
    std::string searchPath;
    if (const char* path = std::getenv("PATH")) {
        searchPath = path;
    } else {
        searchPath.resize(::confstr(_CS_PATH, nullptr, 0));
        ::confstr(_CS_PATH, searchPath.data(), searchPath.size());
        searchPath.resize(searchPath.find('\0'));
    }
    for (const std::string& directory : colonSeparated(searchPath)) {
        if (directory.empty() || directory[0] != '/') {
            const std::string candidate = directory.empty() ? file : directory + '/' + file;
            if (search.relativeOnly.empty() && isExecutableFile(candidate)) {
                search.relativeOnly = absolutePath(candidate);
            }
            continue;
        }
        search.searched.push_back(directory);
        const std::string candidate = directory + '/' + file;
        if (isExecutableFile(candidate)) {
            search.program = candidate;
            return search;
        }
        if (search.notExecutable.empty() && isRegularFile(candidate)) {
            search.notExecutable = candidate;
        }
    }
    return search;
}

bool isExecutableFile(const std::string& path) {
    return isRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

bool isNotExecutable(const std::string& path) {
    return isRegularFile(path) && ::access(path.c_str(), X_OK) != 0;
}

// A session of its own lets the program outlive the terminal that started
// the launcher. It starts with a clean slate: whatever signals the
// launcher's own parent blocked or ignored, the program gets none of that.
void startProgram(const std::string& program, std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t signals;
    ::sigemptyset(&signals);
    ::posix_spawnattr_setsigmask(&attributes, &signals);
    ::sigfillset(&signals);
    ::posix_spawnattr_setsigdefault(&attributes, &signals);
    ::posix_spawnattr_setflags(&attributes,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t child;
    ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
}

// Without the executable's own path (no /proc), "beside it" would be the
// working directory: there is no place for the helper then.
std::vector<std::string> documentHelperPlaces() {
    const std::string executable = moduleFileName({});
    if (executable.empty()) {
        return {};
    }
    const std::string directory = directoryOf(executable);
    return {directory + "/tiltrun-open",
            directory + "/" TILTRUN_HELPER_FROM_BINARIES "/tiltrun-open"};
}

std::optional<std::string> documentHelper() {
    for (const std::string& helper : documentHelperPlaces()) {
        if (isExecutableFile(helper)) {
            return helper;
        }
    }
    return std::nullopt;
}

} // namespace tiltrun::platform::posix
