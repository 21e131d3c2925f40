// Arbitrary bytes through the real parser and model, from memory. Beyond
// finding crashes and sanitizer reports, it checks that the canonical form is
// a fixed point: what saving writes loads back to a model that saves the
// same bytes again.
#include "settings/settings_file.h"
#include "tests/support/fake_platform.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tiltrun;

const std::string settingsPath = "/fuzz/settings.ini";

// A value that ends in CR comes back without it, since CR LF reads as LF.
bool carriesThrough(const std::string& text) {
    return text.empty() || text.back() != '\r';
}

bool modelCarriesThrough(const SettingsFile& settings) {
    for (const SettingsSection& section : settings.sections()) {
        if (!carriesThrough(section.name)) {
            return false;
        }
        for (const SettingsEntry& entry : section.entries) {
            if (!carriesThrough(entry.key) || !carriesThrough(entry.value)) {
                return false;
            }
        }
    }
    return true;
}

// Loads the bytes as the settings file, saves the model and returns the
// bytes that saving wrote.
std::string loadAndSave(const std::string& bytes, bool& carried) {
    fake::fakePlatform() = {};
    fake::fakePlatform().files[settingsPath] = bytes;
    SettingsFile settings(settingsPath);
    carried = modelCarriesThrough(settings);
    settings.save();
    if (settings.needsWrite()) {
        std::abort();
    }
    return fake::fakePlatform().files.at(settingsPath);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bool carried = false;
    const std::string saved =
        loadAndSave(std::string(reinterpret_cast<const char*>(data), size), carried);
    bool ignored = false;
    if (carried && loadAndSave(saved, ignored) != saved) {
        std::abort();
    }
    return 0;
}
