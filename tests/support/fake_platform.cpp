#include "tests/support/fake_platform.h"

namespace tiltrun {

fake::FakePlatform& fake::fakePlatform() {
    static FakePlatform instance;
    return instance;
}

namespace platform {

using fake::fakePlatform;

ScreenSize screenSize() {
    return fakePlatform().screen;
}

void shellExecute(const ShellRequest& request) {
    fakePlatform().shellRequests.push_back(request);
}

std::u16string moduleFileName(InstanceHandle) {
    return fakePlatform().executablePath;
}

TextFile readTextFile(const std::u16string& path) {
    if (fakePlatform().unreadableFiles.count(path)) {
        return TextFile{ReadStatus::unreadable, {}};
    }
    auto found = fakePlatform().files.find(path);
    if (found == fakePlatform().files.end()) {
        return TextFile{ReadStatus::missing, {}};
    }
    return TextFile{ReadStatus::read, found->second};
}

bool writeTextFile(const std::u16string& path, const std::u16string& text) {
    if (fakePlatform().unwritableFiles.count(path)) {
        return false;
    }
    fakePlatform().files[path] = text;
    return true;
}

bool moveFile(const std::u16string& from, const std::u16string& to) {
    auto& files = fakePlatform().files;
    auto found = files.find(from);
    if (found == files.end() || files.count(to)) {
        return false;
    }
    files[to] = found->second;
    files.erase(from);
    return true;
}

void deleteFile(const std::u16string& path) {
    fakePlatform().files.erase(path);
}

} // namespace platform
} // namespace tiltrun
