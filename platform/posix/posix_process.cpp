// Programs found in PATH's absolute directories, and started detached with a
// clean slate: tiltrun's commands and its document helper alike.
#include "platform/posix/posix_process.h"
#include "platform/platform.h"
#include "platform/posix/posix_paths.h"
#include "platform/posix/regular_file.h"

#include <csignal>
#include <cstdlib>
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
    if (!splitPath(file).directory.empty()) {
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
    for (const std::string& directory : splitPathList(searchPath)) {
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

bool isDesktopEntryFile(const std::string& path) {
    constexpr char suffix[] = ".desktop";
    constexpr std::size_t suffixSize = sizeof suffix - 1;
    if (path.size() <= suffixSize ||
        path.compare(path.size() - suffixSize, suffixSize, suffix) != 0) {
        return false;
    }
    // The group header comes early: comments before it are a few lines.
    const std::string head = regularFileBytes(path, 4096);
    // A script, though #! would pass for a comment.
    if (head.compare(0, 2, "#!") == 0) {
        return false;
    }
    for (std::size_t start = 0; start < head.size();) {
        const std::size_t end = head.find('\n', start);
        if (end == std::string::npos) {
            return false;
        }
        const std::string line = head.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line[0] != '#') {
            return line == "[Desktop Entry]";
        }
    }
    return false;
}

// A session of its own lets the program outlive the terminal that started
// the launcher. It starts with a clean slate: whatever signals the
// launcher's own parent blocked or ignored, the program gets none of that.
// vfork lends the child this process's memory until it executes the
// program, so nothing is copied, and unlike posix_spawn it needs no stack
// of its own to map and unmap (the largest part of a start's cost). The
// child only makes system calls; with every signal blocked around it, no
// handler can run in it on the memory it borrows.
void startProgram(const std::string& program, std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    sigset_t all;
    sigset_t none;
    sigset_t previous;
    ::sigfillset(&all);
    ::sigemptyset(&none);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigprocmask(SIG_BLOCK, &all, &previous);
    if (::vfork() == 0) {
        ::setsid();
        // SIGKILL and SIGSTOP cannot be caught or ignored: asking would only fail.
        for (int number = 1; number < NSIG; ++number) {
            if (number != SIGKILL && number != SIGSTOP) {
                ::sigaction(number, &byDefault, nullptr);
            }
        }
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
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
