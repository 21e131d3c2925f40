// What the shell's "Open" would do, for tiltrun-check: a document's URI and
// application come from GIO, asked as tiltrun-open asks it (tiltrun-check's
// entry readies GIO first).
#include "platform/posix/gio_documents.h"
#include "platform/posix/posix_fix_steps.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/regular_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <elf.h>
#include <sys/stat.h>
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
    const std::string name = splitPath(path).fileName;
    const std::size_t dot = name.rfind('.');
    const bool named = dot != std::string::npos;
    std::string magic;
    std::string mask;
    std::size_t offset = 0;
    bool enabled = false;
    bool extension = false;
    const std::string text = posix::regularFileBytes(entry, 4096);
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
            extension = named && value == name.substr(dot);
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
    if (posix::regularFileBytes(formats + "/status", 7) != "enabled") {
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
    ShellPlan::Obstacle obstacle = ShellPlan::Obstacle::none;
    std::string scriptLine;  // a script's "#!" line, from its first word
    std::string interpreter; // the program that line has env look for
    std::string loader;      // a compiled program's PT_INTERP
    std::string machine;     // the machine and class it is built for
    std::vector<std::string> interpreters;
    ShellPlan::Obstacle interpreterObstacle = ShellPlan::Obstacle::none;
    bool unreadable = false;
};

// The kernel starts a script's interpreter, which may be a script in turn,
// through at most this many scripts in all; beyond, exec fails with ELOOP.
constexpr int scriptsTheKernelFollows = 5;

ProgramFormat programFormat(const std::string& path, int scriptsBefore);

std::uint32_t littleOrBig(const std::string& bytes, std::size_t at, std::size_t size, bool big) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size && at + i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[at + (big ? i : size - 1 - i)]);
        value = value << 8 | byte;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX));
}

// The machines this system runs: its own, and the 32-bit one its kernel
// usually runs beside it.
bool isOwnMachine(unsigned machine, bool wide) {
#if defined(__x86_64__)
    return machine == EM_X86_64 || (!wide && machine == EM_386);
#elif defined(__aarch64__)
    return (wide && machine == EM_AARCH64) || (!wide && machine == EM_ARM);
#elif defined(__i386__)
    return !wide && machine == EM_386;
#elif defined(__arm__)
    return !wide && machine == EM_ARM;
#elif defined(__riscv)
    return machine == EM_RISCV && wide == (__riscv_xlen == 64);
#else
    (void)machine;
    (void)wide;
    return true; // no table for it: the kernel tells
#endif
}

std::string machineName(unsigned machine, bool wide) {
    const char* name = machine == EM_X86_64    ? "x86-64"
                       : machine == EM_386     ? "i386"
                       : machine == EM_AARCH64 ? "ARM64"
                       : machine == EM_ARM     ? "ARM"
                       : machine == EM_RISCV   ? "RISC-V"
                       : machine == EM_PPC64   ? "POWER"
                       : machine == EM_S390    ? "s390"
                       : machine == EM_MIPS    ? "MIPS"
                                               : nullptr;
    return (name ? std::string(name) : "machine " + std::to_string(machine)) +
           (wide ? ", 64-bit" : ", 32-bit");
}

// A compiled program starts when it is built for this machine, or for one
// binfmt_misc emulates, and the loader it names exists. The header and the
// program headers looked through are read in a few hundred bytes.
ProgramFormat elfFormat(const std::string& path, const std::string& head) {
    ProgramFormat format;
    // The kernel reads the header in its own byte order whatever EI_DATA
    // says, so a file for this machine starts with either; the header's own
    // order only names another machine.
    const bool wide = head.size() > EI_CLASS && head[EI_CLASS] == ELFCLASS64;
    const bool big = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
    if (!isOwnMachine(littleOrBig(head, 18, 2, big), wide)) {
        if (!registeredFormat(path, head)) { // an emulator's loaders are its own
            const bool saysBig = head.size() > EI_DATA && head[EI_DATA] == ELFDATA2MSB;
            format.obstacle = ShellPlan::Obstacle::foreignMachine;
            format.machine = machineName(littleOrBig(head, 18, 2, saysBig), wide);
        }
        return format;
    }
    const std::uint32_t tableAt = littleOrBig(head, wide ? 32 : 28, wide ? 8 : 4, big);
    const std::size_t entrySize = littleOrBig(head, wide ? 54 : 42, 2, big);
    const std::size_t entries =
        std::min<std::size_t>(littleOrBig(head, wide ? 56 : 44, 2, big), 12);
    if (entrySize < (wide ? 56u : 32u) || entrySize > 64) {
        return format;
    }
    const std::string table = posix::regularFileBytes(path, entrySize * entries, tableAt);
    for (std::size_t at = 0; at + entrySize <= table.size(); at += entrySize) {
        if (littleOrBig(table, at, 4, big) != PT_INTERP) {
            continue;
        }
        const std::uint32_t offset = littleOrBig(table, at + (wide ? 8 : 4), wide ? 8 : 4, big);
        std::string loader = posix::regularFileBytes(path, 256, offset);
        loader.resize(std::min(loader.find('\0'), loader.size()));
        if (!loader.empty() && ::access(loader.c_str(), F_OK) != 0) {
            format.obstacle = ShellPlan::Obstacle::noLoader;
            format.loader = loader;
        }
        break;
    }
    return format;
}

// Whether the program execvp would find for `name` exists: env's search,
// which takes PATH as it stands, relative entries too.
bool foundByEnv(const std::string& name) {
    if (!splitPath(name).directory.empty()) {
        return posix::isExecutableFile(name);
    }
    const char* path = std::getenv("PATH");
    for (const std::string& directory :
         splitPathList(path ? path : "/usr/local/bin:/usr/bin:/bin")) {
        if (posix::isExecutableFile((directory.empty() ? "." : directory) + "/" + name)) {
            return true;
        }
    }
    return false;
}

// The program a "#!" line has env run: the kernel hands env the rest of the
// line as one argument, which env -S alone splits, at any blank, CR
// included; options and NAME=VALUE words come first.
std::string envProgram(const std::string& argument) {
    if (argument.compare(0, 2, "-S") != 0) {
        return argument;
    }
    const char* blanks = " \t\r\n\v\f";
    for (std::size_t start = argument.find_first_not_of(blanks, 2); start != std::string::npos;) {
        const std::size_t end = std::min(argument.find_first_of(blanks, start), argument.size());
        const std::string word = argument.substr(start, end - start);
        if (word.front() != '-' && word.find('=') == std::string::npos) {
            return word;
        }
        start = argument.find_first_not_of(blanks, end);
    }
    return "";
}

// A script starts when its "#!" line names an interpreter that can be
// executed and, for env, a program env finds. The kernel ends the line at
// LF and trims blanks, but not a CR: that stays in the interpreter's name
// or argument, which only env -S splits off again. The interpreter must
// start in turn, the way the kernel judges it, up to the kernel's depth.
ProgramFormat scriptFormat(const std::string& head, int scriptsBefore) {
    ProgramFormat format;
    if (scriptsBefore >= scriptsTheKernelFollows) {
        format.obstacle = ShellPlan::Obstacle::interpreterLoop;
        return format;
    }
    const std::size_t start = std::min(head.find_first_not_of(" \t", 2), head.size());
    format.scriptLine = head.substr(start, head.find('\n', start) - start);
    const std::string& line = format.scriptLine;
    const std::size_t blank = std::min(line.find_first_of(" \t"), line.size());
    const std::string interpreter = line.substr(0, blank);
    const std::size_t rest = std::min(line.find_first_not_of(" \t", blank), line.size());
    const std::string argument = line.substr(rest, line.find_last_not_of(" \t") + 1 - rest);
    struct stat status;
    if (!interpreter.empty() && ::stat(interpreter.c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
        format.obstacle = ShellPlan::Obstacle::interpreterDirectory;
    } else if (interpreter.empty() || interpreter.back() == '\r' ||
               !posix::isExecutableFile(interpreter)) {
        format.obstacle = ShellPlan::Obstacle::noInterpreter;
    } else if (interpreter.size() >= 4 &&
               interpreter.compare(interpreter.size() - 4, 4, "/env") == 0) {
        format.interpreter = envProgram(argument);
        if (format.interpreter.empty() || !foundByEnv(format.interpreter)) {
            format.obstacle =
                !argument.empty() && argument.back() == '\r' && argument.compare(0, 2, "-S") != 0
                    ? ShellPlan::Obstacle::noInterpreter
                    : ShellPlan::Obstacle::noEnvProgram;
        }
    } else if (!argument.empty() && argument.back() == '\r') {
        format.obstacle = ShellPlan::Obstacle::noInterpreter; // "sh -e\r" is no option of sh's
    } else if (ProgramFormat own = programFormat(interpreter, scriptsBefore + 1);
               own.obstacle != ShellPlan::Obstacle::none) {
        const bool loop = own.obstacle == ShellPlan::Obstacle::interpreterLoop;
        format.obstacle =
            loop ? ShellPlan::Obstacle::interpreterLoop : ShellPlan::Obstacle::brokenInterpreter;
        format.interpreterObstacle = own.obstacle == ShellPlan::Obstacle::brokenInterpreter || loop
                                         ? own.interpreterObstacle
                                         : own.obstacle;
        format.interpreters = {interpreter};
        format.interpreters.insert(format.interpreters.end(), own.interpreters.begin(),
                                   own.interpreters.end());
        format.loader = std::move(own.loader);
        format.machine = std::move(own.machine);
    }
    return format;
}

// Names that only scripts have.
bool isScriptName(const std::string& path) {
    const std::string name = splitPath(path).fileName;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    const std::string extension = name.substr(dot + 1);
    for (const char* script : {"sh", "bash", "py", "pl", "rb", "lua", "tcl", "js", "php"}) {
        if (extension == script) {
            return true;
        }
    }
    return false;
}

// Whether the system can start an executable file: a compiled program for
// this machine, a script whose "#!" line names an interpreter that runs, or
// a format registered with binfmt_misc. tiltrun starts anything else in
// vain, for no shell steps in, and cannot tell: the check tells it. A file
// this user cannot read may still be a compiled program, which the kernel
// starts; an interpreter would have to read it, and cannot.
ProgramFormat programFormat(const std::string& path, int scriptsBefore) {
    ProgramFormat format;
    if (::access(path.c_str(), R_OK) != 0) {
        if (isScriptName(path)) {
            format.obstacle = ShellPlan::Obstacle::unreadableScript;
        }
        format.unreadable = true;
        return format;
    }
    const std::string head =
        posix::regularFileBytes(path, 256); // as much as the system reads for it
    if (head.compare(0, 4,
                     "\x7F"
                     "ELF") == 0) {
        return elfFormat(path, head);
    }
    if (head.compare(0, 2, "#!") == 0) {
        return scriptFormat(head, scriptsBefore);
    }
    if (!registeredFormat(path, head)) {
        format.obstacle = ShellPlan::Obstacle::notStartable;
    }
    return format;
}

} // namespace

std::string fixStep(FixStep step, const std::string& subject) {
    return posix::fixCommand(step, parameterWord(subject));
}

std::string ownershipFixStep(const std::string& user, const std::string& place, bool link) {
    return posix::ownershipCommand(parameterWord(user), parameterWord(place), link);
}

std::string workingDirectory() {
    std::string directory(4096, '\0');
    if (!::getcwd(directory.data(), directory.size())) {
        return {};
    }
    directory.resize(directory.find('\0'));
    return directory;
}

// Double quotes where they keep an apostrophe and nothing in them is
// special; else single quotes, with an apostrophe written as '\''.
std::string parameterWord(const std::string& argument) {
    if (!argument.empty() &&
        argument.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "0123456789/._-+,:@%=") == std::string::npos) {
        return argument;
    }
    if (argument.find('\'') != std::string::npos &&
        argument.find_first_of("\"$`\\") == std::string::npos) {
        return '"' + argument + '"';
    }
    std::string word = "'";
    for (const char c : argument) {
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

ShellPlan planShellRequest(const ShellRequest& request) {
    ShellPlan plan = posix::programPlan(request);
    if (plan.kind == ShellPlan::Kind::program) {
        plan.arguments.erase(plan.arguments.begin());
        // tiltrun cannot tell that the start failed: the check tells it.
        ProgramFormat format = programFormat(plan.target, 0);
        plan.unreadable = format.unreadable;
        if (format.obstacle != ShellPlan::Obstacle::none) {
            plan.kind = ShellPlan::Kind::nothing;
            plan.obstacle = format.obstacle;
            plan.scriptLine = std::move(format.scriptLine);
            plan.interpreter = std::move(format.interpreter);
            plan.loader = std::move(format.loader);
            plan.machine = std::move(format.machine);
            plan.interpreters = std::move(format.interpreters);
            plan.interpreterObstacle = format.interpreterObstacle;
        }
        return plan;
    }
    if (!posix::opensAsDocument(plan)) {
        return plan;
    }
    // GIO is asked only now, as tiltrun-open would ask it: a program never
    // waits on the session bus.
    const posix::GioOpening opening =
        posix::predictOpening(posix::documentHelperArguments(request));
    if (opening.kind == posix::GioOpening::Kind::nothing) {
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
    ShellPlan found;
    found.target = opening.target;
    found.application = opening.application;
    found.busName = opening.busName;
    found.bus = opening.bus == posix::BusWay::withBus     ? ShellPlan::Bus::withBus
                : opening.bus == posix::BusWay::busSilent ? ShellPlan::Bus::silent
                                                          : ShellPlan::Bus::none;
    switch (opening.kind) {
    case posix::GioOpening::Kind::application:
        found.kind = ShellPlan::Kind::application;
        found.arguments = opening.commandLine;
        return found;
    case posix::GioOpening::Kind::hiddenEntry:
        found.obstacle = ShellPlan::Obstacle::hiddenEntry;
        return found;
    case posix::GioOpening::Kind::unstartableEntry:
        found.obstacle = ShellPlan::Obstacle::unstartableEntry;
        found.tryExec = opening.tryExec;
        found.entryFault = opening.fault;
        found.entryFaultSubject = opening.faultSubject;
        return found;
    case posix::GioOpening::Kind::document:
    case posix::GioOpening::Kind::nothing:
        break;
    }
    found.kind = ShellPlan::Kind::document;
    if (found.application.empty()) {
        found.type = opening.type;
        found.typeFix = "xdg-mime default APP.desktop " + found.type;
        if (isProgramType(found.type) && posix::isNotExecutable(request.file)) {
            found.kind = ShellPlan::Kind::nothing;
            found.obstacle = ShellPlan::Obstacle::notExecutable;
            found.target = request.file;
        }
    } else {
        found.scriptWithoutExecuteBit = posix::isNotExecutable(request.file) &&
                                        posix::regularFileBytes(request.file, 2) == "#!";
    }
    return found;
}

} // namespace tiltrun::platform
