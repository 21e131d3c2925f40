#include "platform/platform.h"
#include "platform/posix/posix_documents.h"
#include "platform/posix/shell_words.h"
#include "platform/text_codec.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace tiltrun::platform {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The program a file part names, found as execvp finds it: a name with a
// slash is a path, any other name is looked up in PATH.
std::optional<std::string> findProgram(const std::string& file) {
    if (file.find('/') != std::string::npos) {
        return isExecutableFile(file) ? std::optional(file) : std::nullopt;
    }
    std::string searchPath;
    if (const char* path = ::getenv("PATH")) {
        searchPath = path;
    } else {
        searchPath.resize(::confstr(_CS_PATH, nullptr, 0));
        ::confstr(_CS_PATH, searchPath.data(), searchPath.size());
        searchPath.resize(searchPath.find('\0'));
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = searchPath.find(':', start);
        const std::string directory = searchPath.substr(start, end - start);
        const std::string candidate = directory.empty() ? file : directory + '/' + file;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
        if (end == std::string::npos) {
            return std::nullopt;
        }
        start = end + 1;
    }
}

// The program starts in a session of its own, so that it outlives the
// terminal that started the launcher, and nobody waits for it.
void startProgram(const std::string& program, std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child;
    ::posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
}

// What the request comes to, in the bytes the system takes: `arguments`
// starts with the program's own name.
struct NativePlan {
    ShellPlan::Kind kind = ShellPlan::Kind::nothing;
    std::string target;
    std::vector<std::string> arguments;
};

NativePlan nothing(const char* reason) {
    return NativePlan{ShellPlan::Kind::nothing, reason, {}};
}

// A program found as execvp finds it is started with the parameters split
// into its arguments; otherwise an existing file, directory or URI opens with
// its default application, without the parameters.
NativePlan planNative(const ShellRequest& request) {
    const std::optional<std::string> file = toUtf8(request.file);
    const std::optional<std::string> parameters = toUtf8(request.parameters);
    if (!file || !parameters) {
        return nothing("the command holds text that cannot be passed on (a lone surrogate)");
    }
    if (std::optional<std::string> program = findProgram(*file)) {
        std::optional<std::vector<std::string>> words = posix::splitShellWords(*parameters);
        if (!words) {
            return nothing("the parameters leave a quote open");
        }
        words->insert(words->begin(), *file);
        return NativePlan{ShellPlan::Kind::program, std::move(*program), std::move(*words)};
    }
    if (std::optional<std::string> uri = posix::documentUri(*file)) {
        return NativePlan{ShellPlan::Kind::document, std::move(*uri), {}};
    }
    return nothing("no program, file, directory or URI has that name");
}

} // namespace

ShellPlan planShellRequest(const ShellRequest& request) {
    const NativePlan native = planNative(request);
    ShellPlan plan{native.kind, fromUtf8(native.target), {}};
    for (std::size_t i = 1; i < native.arguments.size(); ++i) {
        plan.arguments.push_back(fromUtf8(native.arguments[i]));
    }
    return plan;
}

void shellExecute(const ShellRequest& request) {
    NativePlan plan = planNative(request);
    if (plan.kind == ShellPlan::Kind::program) {
        startProgram(plan.target, std::move(plan.arguments));
    } else if (plan.kind == ShellPlan::Kind::document) {
        posix::openDocument(plan.target);
    }
}

std::u16string defaultApplicationName(const std::u16string& uri) {
    const std::optional<std::string> nativeUri = toUtf8(uri);
    return nativeUri ? fromUtf8(posix::defaultApplicationName(*nativeUri)) : u"";
}

} // namespace tiltrun::platform
