// The test platform: every service in memory, recording what is asked.
#include "tests/support/fake_platform.h"
#include "platform/dry_run.h"
#include "platform/posix/posix_fix_steps.h"
#include "platform/split_list.h"

namespace tiltrun {

fake::FakePlatform& fake::fakePlatform() {
    static FakePlatform instance;
    return instance;
}

namespace platform {

using fake::fakePlatform;

ScreenSize screenSize(const ScreenRequest& request) {
    fakePlatform().screenRequests.push_back(request);
    return fakePlatform().screen;
}

void shellExecute(const ShellRequest& request) {
    fakePlatform().shellRequests.push_back(request);
}

std::string moduleFileName(const ProgramHandle&) {
    return fakePlatform().executablePath;
}

std::string invocationName(const ProgramHandle&) {
    return fakePlatform().invocationName.empty() ? fakePlatform().executablePath
                                                 : fakePlatform().invocationName;
}

std::string documentation(const ProgramHandle&) {
    return "man tiltrun";
}

ShellPlan planShellRequest(const ShellRequest& request) {
    const auto found = fakePlatform().shellPlans.find(request.file);
    if (found != fakePlatform().shellPlans.end()) {
        return found->second;
    }
    ShellPlan plan;
    plan.obstacle = ShellPlan::Obstacle::noSuchName;
    if (splitPath(request.file).directory.empty()) {
        plan.searched = fakePlatform().searchPath;
    }
    return plan;
}

// As POSIX quotes it, with double quotes for an apostrophe.
std::string parameterWord(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t'\"\\$`#;|&<>()*?~") == std::string::npos) {
        return argument;
    }
    return argument.find('\'') == std::string::npos ? "'" + argument + "'" : '"' + argument + '"';
}

PathStanding standingAt(const std::string& path) {
    const auto found = fakePlatform().standings.find(path);
    if (found != fakePlatform().standings.end()) {
        return found->second;
    }
    return PathStanding{fakePlatform().files.count(path) ? Standing::file : Standing::nothing, {}};
}

CreationProspect creationProspect(const std::string&, const std::string&) {
    return fakePlatform().creationProspect;
}

bool notify(const Notification& notification) {
    if (!fakePlatform().notificationServer) {
        return false;
    }
    fakePlatform().notifications.push_back(notification);
    return true;
}

bool writeStandardOutput(const std::string& text) {
    if (fakePlatform().standardOutputFull && !text.empty()) {
        return false;
    }
    fakePlatform().standardOutput += text;
    return true;
}

void writeStandardError(const std::string& text) {
    fakePlatform().standardError += text;
}

bool somethingStandsAt(const std::string& path) {
    return fakePlatform().files.count(path) || fakePlatform().unreadableFiles.count(path) ||
           fakePlatform().lateFiles.count(path);
}

// As POSIX words them.
std::string fixStep(FixStep step, const std::string& subject) {
    return posix::fixCommand(step, parameterWord(subject));
}

std::string ownershipFixStep(const std::string& user, const std::string& place, bool link) {
    return posix::ownershipCommand(parameterWord(user), parameterWord(place), link);
}

std::string workingDirectory() {
    return fakePlatform().workingDirectory;
}

std::optional<std::string> environmentVariable(const std::string& name) {
    const auto found = fakePlatform().environment.find(name);
    return found == fakePlatform().environment.end() ? std::nullopt : std::optional(found->second);
}

// Paths of both kinds, as a test gives them.
PathParts splitPath(const std::string& path) {
    const std::size_t start = path.find_last_of("/\\") + 1;
    return PathParts{path.substr(0, start), path.substr(start)};
}

// As either platform has it, so that a test may give a path of each.
bool isAbsolutePath(const std::string& path) {
    return (!path.empty() && path.front() == '/') || path.find(':') == 1;
}

std::string pathIn(const std::string& directory, const std::string& name) {
    return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

// As POSIX lists them.
std::vector<std::string> splitPathList(const std::string& list) {
    return splitList(list, ':');
}

std::string programSuffix(const std::string& fileName) {
    const bool exe = fileName.size() >= 4 && fileName.compare(fileName.size() - 4, 4, ".exe") == 0;
    return exe ? ".exe" : "";
}

ConfigDirectories configDirectories() {
    return fakePlatform().configDirectories;
}

void makeSettingsDirectories(const std::string&) {}

FileReader::FileReader(const std::string& path) {
    if (fakePlatform().unreadableFiles.count(path)) {
        status_ = ReadStatus::unreadable;
        return;
    }
    auto found = fakePlatform().files.find(path);
    if (found == fakePlatform().files.end()) {
        return;
    }
    status_ = ReadStatus::read;
    handle_ = static_cast<std::intptr_t>(fakePlatform().openFiles.size());
    fakePlatform().openFiles.push_back(
        fake::OpenFile{found->second, 0, fakePlatform().lateFiles.count(path) > 0});
}

FileReader::~FileReader() = default;

std::size_t FileReader::read(char* buffer, std::size_t size) {
    if (handle_ < 0) {
        return 0;
    }
    fake::OpenFile& file = fakePlatform().openFiles[static_cast<std::size_t>(handle_)];
    const std::size_t count = file.bytes.copy(buffer, size, file.position);
    file.position += count;
    if (count == 0 && file.late) {
        status_ = ReadStatus::unreadable;
    }
    return count;
}

// A late file gives all its bytes, then turns unreadable where it would end.
ReadStatus FileReader::finish() {
    if (handle_ >= 0 && status_ == ReadStatus::read &&
        fakePlatform().openFiles[static_cast<std::size_t>(handle_)].late) {
        char rest[256];
        while (read(rest, sizeof rest) > 0) {
        }
    }
    return status_;
}

OtherWriters FileReader::otherWriters(const std::string& path) const {
    const auto found = fakePlatform().otherWriters.find(path);
    return status_ == ReadStatus::read && found != fakePlatform().otherWriters.end()
               ? found->second
               : OtherWriters{};
}

bool writeTextFile(const std::string& path, const std::string& text) {
    if (fakePlatform().unwritableFiles.count(path)) {
        return false;
    }
    fakePlatform().files[path] = text;
    return true;
}

// Saves in memory never run at once, so the lock holds nothing.
SaveLock::SaveLock(const std::string&) {}
SaveLock::~SaveLock() {
    static_cast<void>(handle_);
}

bool moveFile(const std::string& from, const std::string& to) {
    auto& files = fakePlatform().files;
    auto found = files.find(from);
    if (found == files.end() || files.count(to)) {
        return false;
    }
    files[to] = found->second;
    files.erase(from);
    return true;
}

void deleteFile(const std::string& path) {
    fakePlatform().files.erase(path);
}

} // namespace platform
} // namespace tiltrun
