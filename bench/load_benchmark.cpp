// Loading time by the shape of the file: many one-entry sections, or many
// entries in one section. Loading must stay linear in the file's size.
#include "settings/settings_file.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Writes the file once per shape, in a directory of its own.
std::string settingsFile(const std::string& name, long sections, long entriesPerSection) {
    static const fs::path directory = [] {
        char pattern[] = "/tmp/tiltrun-bench-XXXXXX";
        return fs::path(::mkdtemp(pattern));
    }();
    const fs::path path = directory / name;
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

void load(benchmark::State& state, const std::string& path, long entries) {
    for (auto _ : state) {
        tiltrun::SettingsFile settings(path);
        benchmark::DoNotOptimize(settings.sections().data());
    }
    state.SetItemsProcessed(state.iterations() * entries);
    state.SetBytesProcessed(state.iterations() * static_cast<long>(fs::file_size(path)));
}

void LoadSections(benchmark::State& state) {
    const long sections = state.range(0);
    load(state, settingsFile("sections-" + std::to_string(sections), sections, 1), sections);
}

void LoadEntriesInOneSection(benchmark::State& state) {
    const long entries = state.range(0);
    load(state, settingsFile("entries-" + std::to_string(entries), 1, entries), entries);
}

} // namespace

BENCHMARK(LoadSections)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadEntriesInOneSection)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
