// What the shell's "Open" would do, for tiltrun-check: a document's URI and
// application come from GIO, asked as tiltrun-open asks it (tiltrun-check's
// entry readies GIO first).
#include "platform/posix/gio_documents.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/posix_shell.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace tiltrun::platform {

namespace {

// A program's file, which was very likely meant to be started.
bool isProgramType(const std::string& type) {
    return type == "application/x-shellscript" || type == "application/x-executable" ||
           type == "application/x-pie-executable" || type == "application/x-sharedlib";
}

// C:\Program Files\App\app.exe, or \\server\share\app.exe.
bool isWindowsPath(const std::string& file) {
    const bool drive = file.size() >= 3 && std::isalpha(static_cast<unsigned char>(file[0])) &&
                       file[1] == ':' && (file[2] == '\\' || file[2] == '/');
    return drive || file.compare(0, 2, "\\\\") == 0;
}

// The first bytes of a file, at most `limit`.
std::string fileStart(const std::string& path, std::size_t limit) {
    std::string bytes(limit, '\0');
    std::size_t size = 0;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor >= 0) {
        ssize_t count = 0;
        while (size < limit && (count = ::read(descriptor, &bytes[size], limit - size)) > 0) {
            size += static_cast<std::size_t>(count);
        }
        ::close(descriptor);
    }
    bytes.resize(size);
    return bytes;
}

std::string hexBytes(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
    }
    return bytes;
}

// Whether an enabled binfmt_misc entry takes the file `head` begins: by the
// extension of its name, or by magic bytes (under a mask) at an offset.
bool takenByEntry(const std::string& entry, const std::string& path, const std::string& head) {
    const std::size_t dot = path.rfind('.');
    const bool named = dot != std::string::npos && path.find('/', dot) == std::string::npos;
    std::string magic;
    std::string mask;
    std::size_t offset = 0;
    bool enabled = false;
    bool extension = false;
    const std::string text = fileStart(entry, 4096);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t blank = std::min(line.find(' '), line.size());
        const std::string key = line.substr(0, blank);
        const std::string value = line.substr(std::min(blank + 1, line.size()));
        if (key == "enabled") {
            enabled = true;
        } else if (key == "extension") {
            extension = named && value == path.substr(dot);
        } else if (key == "offset") {
            offset = std::strtoul(value.c_str(), nullptr, 10);
        } else if (key == "magic") {
            magic = hexBytes(value);
        } else if (key == "mask") {
            mask = hexBytes(value);
        }
    }
    if (!enabled || extension || magic.empty() || offset + magic.size() > head.size()) {
        return enabled && extension;
    }
    for (std::size_t i = 0; i < magic.size(); ++i) {
        const char bits = i < mask.size() ? mask[i] : '\xFF';
        if (((head[offset + i] ^ magic[i]) & bits) != 0) {
            return false;
        }
    }
    return true;
}

bool registeredFormat(const std::string& path, const std::string& head) {
    const std::string formats = "/proc/sys/fs/binfmt_misc";
    if (fileStart(formats + "/status", 7) != "enabled") {
        return false;
    }
    DIR* directory = ::opendir(formats.c_str());
    if (!directory) {
        return false;
    }
    bool taken = false;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && name != "status" && name != "register") {
            taken = taken || takenByEntry(formats + "/" + name, path, head);
        }
    }
    ::closedir(directory);
    return taken;
}

struct ProgramFormat {
    bool startable = false;
    bool script = false;    // it begins with "#!"
    std::string scriptLine; // the rest of that line, from its first word
};

// Whether the system can start an executable file: a compiled program, a
// script whose "#!" line names an interpreter that can be executed, or a
// format registered with binfmt_misc. tiltrun starts anything else in vain,
// for no shell steps in, and cannot tell: the check tells it. A CR at the
// end of the "#!" line becomes part of the interpreter's name or argument.
ProgramFormat programFormat(const std::string& path) {
    ProgramFormat format;
    if (::access(path.c_str(), R_OK) != 0) {
        format.startable = true; // a program may be executable and not readable
        return format;
    }
    const std::string head = fileStart(path, 256); // as much as the system reads for it
    if (head.compare(0, 4,
                     "\x7F"
                     "ELF") == 0) {
        format.startable = true;
    } else if (head.compare(0, 2, "#!") == 0) {
        format.script = true;
        const std::size_t start = std::min(head.find_first_not_of(" \t", 2), head.size());
        format.scriptLine = head.substr(start, head.find('\n', start) - start);
        const std::string interpreter =
            format.scriptLine.substr(0, format.scriptLine.find_first_of(" \t"));
        format.startable = !interpreter.empty() && format.scriptLine.back() != '\r' &&
                           posix::isExecutableFile(interpreter);
    } else {
        format.startable = registeredFormat(path, head);
    }
    return format;
}

} // namespace

ShellPlan planShellRequest(const ShellRequest& request) {
    ShellPlan plan = posix::programPlan(request);
    if (plan.kind == ShellPlan::Kind::program) {
        plan.arguments.erase(plan.arguments.begin());
        // tiltrun cannot tell that the start failed: the check tells it.
        const ProgramFormat format = programFormat(plan.target);
        if (!format.startable) {
            plan.kind = ShellPlan::Kind::nothing;
            plan.obstacle = format.script ? ShellPlan::Obstacle::noInterpreter
                                          : ShellPlan::Obstacle::notStartable;
            plan.scriptLine = format.scriptLine;
        }
        return plan;
    }
    if (!posix::opensAsDocument(plan)) {
        return plan;
    }
    std::optional<std::string> uri = posix::documentUri(request.file);
    if (!uri) {
        if (plan.obstacle == ShellPlan::Obstacle::noSuchName && isWindowsPath(request.file)) {
            plan.obstacle = ShellPlan::Obstacle::windowsPath;
        }
        return plan;
    }
    if (!posix::documentHelper()) {
        plan.obstacle = ShellPlan::Obstacle::noDocumentHelper;
        plan.target.clear();
        for (const std::string& place : posix::documentHelperPlaces()) {
            if (posix::isNotExecutable(place)) {
                plan.target = place;
                break;
            }
        }
        return plan;
    }
    ShellPlan document;
    document.kind = ShellPlan::Kind::document;
    document.target = std::move(*uri);
    document.application = posix::defaultApplicationName(document.target);
    if (document.application.empty()) {
        document.type = posix::documentType(document.target);
        document.typeFix = "xdg-mime default APP.desktop " + document.type;
        if (isProgramType(document.type) && posix::isNotExecutable(request.file)) {
            document.kind = ShellPlan::Kind::nothing;
            document.obstacle = ShellPlan::Obstacle::notExecutable;
            document.target = request.file;
        }
    }
    return document;
}

} // namespace tiltrun::platform
