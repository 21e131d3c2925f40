// A directory of a test's own, removed with all it holds when the test ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tiltrun::testing {

class TemporaryDirectory {
  public:
    TemporaryDirectory() {
        std::string pattern = "/tmp/tiltrun-test-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
        }
    }
    ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return path_; }

    // Writes `bytes` to the file `name` in the directory; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }

    // Leaves the directory empty.
    void clear() const {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directory(path_);
    }

  private:
    std::string path_;
};

} // namespace tiltrun::testing
