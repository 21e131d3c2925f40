// Loading time by the shape of the file: many one-entry sections, or many
// entries in one section. Loading must stay linear in the file's size.
// Parsing alone, without a model, shows the floor under it.
#include "settings/settings_file.h"
#include "settings/settings_parser.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The benchmark's files, each written once per shape, in a directory of its
// own that goes when the benchmark ends.
class Files {
  public:
    Files() {
        char pattern[] = "/tmp/tiltrun-bench-XXXXXX";
        directory_ = ::mkdtemp(pattern);
    }
    ~Files() { fs::remove_all(directory_); }

    std::string settings(const std::string& name, long sections, long entriesPerSection) const {
        const fs::path path = directory_ / name;
        if (!fs::exists(path)) {
            std::ofstream file(path);
            for (long section = 0; section < sections; ++section) {
                file << "[section " << section << "]\n";
                for (long entry = 0; entry < entriesPerSection; ++entry) {
                    file << "key" << entry << "=value " << entry << "|--flag\n";
                }
            }
        }
        return path;
    }

  private:
    fs::path directory_;
};

void load(benchmark::State& state, const std::string& path, long entries) {
    for (auto _ : state) {
        tiltrun::SettingsFile settings(path);
        benchmark::DoNotOptimize(settings.sections().data());
    }
    state.SetItemsProcessed(state.iterations() * entries);
    state.SetBytesProcessed(state.iterations() * static_cast<long>(fs::file_size(path)));
}

// Reading and splitting the file alone, the floor under loading it.
void parse(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        tiltrun::platform::FileReader file(path);
        std::size_t entries = 0;
        tiltrun::parseSettings(
            [&file](char* buffer, std::size_t size) { return file.read(buffer, size); },
            [&entries](std::string_view, std::string_view, std::string_view) {
                ++entries;
                return true;
            });
        benchmark::DoNotOptimize(entries);
    }
}

} // namespace

int main(int argc, char** argv) {
    const Files files;
    benchmark::RegisterBenchmark(
        "LoadSections",
        [&files](benchmark::State& state) {
            const long sections = state.range(0);
            load(state, files.settings("sections-" + std::to_string(sections), sections, 1),
                 sections);
        })
        ->Arg(1000)
        ->Arg(10000)
        ->Arg(20000)
        ->Arg(40000)
        ->Arg(70000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "LoadEntriesInOneSection",
        [&files](benchmark::State& state) {
            const long entries = state.range(0);
            load(state, files.settings("entries-" + std::to_string(entries), 1, entries), entries);
        })
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "ParseSections",
        [&files](benchmark::State& state) {
            const long sections = state.range(0);
            parse(state, files.settings("sections-" + std::to_string(sections), sections, 1));
        })
        ->Arg(10000)
        ->Arg(20000)
        ->Arg(40000)
        ->Arg(70000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
