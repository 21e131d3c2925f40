#include "launcher/launcher.h"

namespace tiltrun {

int programEntry(platform::InstanceHandle instance, const std::u16string& argumentText) {
    SettingsFile settings =
        argumentText.empty() ? SettingsFile(instance) : SettingsFile(argumentText);
    if (settings.needsWrite()) {
        writeDefaultSettings(settings);
    }
    try {
        runForOrientation(settings);
    } catch (const LookupError&) {
        // A missing section or key ends the run quietly, like an empty command.
    }
    return 0;
}

} // namespace tiltrun
