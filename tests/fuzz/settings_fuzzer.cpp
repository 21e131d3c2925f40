// Arbitrary bytes through the real decoder and loader, from memory. Beyond
// finding crashes and sanitizer reports, it checks that the canonical form is
// a fixed point: what saving writes loads back to a model that saves the
// same text again.
#include "platform/text_codec.h"
#include "settings/settings_file.h"
#include "tests/support/fake_platform.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace tiltrun;

const std::u16string settingsPath = u"/fuzz/settings.ini";

// Text the file layer cannot carry through unchanged: a value ending in CR
// comes back without it (CR LF is read as LF), and a lone surrogate is
// written as U+FFFD.
bool carriesThrough(const std::u16string& text) {
    if (!text.empty() && text.back() == u'\r') {
        return false;
    }
    return platform::toUtf8(text).has_value();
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
    fake::fakePlatform().files[settingsPath] = platform::decodeText(bytes);
    SettingsFile settings(settingsPath);
    carried = modelCarriesThrough(settings);
    settings.save();
    if (settings.needsWrite()) {
        std::abort();
    }
    return platform::encodeText(fake::fakePlatform().files.at(settingsPath), platform::LineEnd::lf);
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
