// Arbitrary bytes through the real parser and model, from memory. Beyond
// finding crashes and sanitizer reports, it checks two properties: the
// canonical form is a fixed point (what saving writes loads back to a model
// that saves the same bytes again), and the launch's lookup, made while
// reading, gives what the loaded model gives.
#include "settings/settings_file.h"
#include "settings/settings_lookup.h"
#include "tests/support/fake_platform.h"
#include "tests/support/text_reader.h"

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

bool sameLookup(const ValueLookup& a, const ValueLookup& b) {
    return a.value == b.value && a.sectionFound == b.sectionFound;
}

// The sections and keys worth asking for: the launcher's own, and names the
// file itself holds. Each is looked up alone and all of them in one
// reading, from chunks of a size the bytes choose, so that headers and line
// ends fall across chunks.
void checkLookups(const std::string& bytes) {
    SettingsFile settings(settingsPath);
    std::vector<std::pair<std::string, std::string>> asked = {
        {"screen", "output"}, {"portrait", "exec"}, {"landscape", "exec"}};
    for (std::size_t i = 0; i < settings.sections().size() && i < 4; ++i) {
        const SettingsSection& section = settings.sections()[i];
        asked.emplace_back(section.name, "exec");
        asked.emplace_back(section.name, section.entries.back().key);
    }
    const std::size_t chunkSize = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 16;
    std::vector<WantedValue> wanted;
    for (const auto& [section, key] : asked) {
        const ValueLookup inModel = lookUpValue(settings, section, key);
        if (!sameLookup(lookUpValue(testing::textReader(bytes), section, key), inModel) ||
            !sameLookup(lookUpValue(testing::textReader(bytes, chunkSize), section, key),
                        inModel)) {
            std::abort();
        }
        wanted.push_back(WantedValue{section, key, {}});
    }
    lookUpValues(testing::textReader(bytes, chunkSize), wanted);
    for (const WantedValue& sought : wanted) {
        if (!sameLookup(sought.found, lookUpValue(settings, sought.section, sought.key))) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bool carried = false;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string saved = loadAndSave(bytes, carried);
    fake::fakePlatform().files[settingsPath] = bytes;
    checkLookups(bytes);
    bool ignored = false;
    if (carried && loadAndSave(saved, ignored) != saved) {
        std::abort();
    }
    return 0;
}
