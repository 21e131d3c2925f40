#include "launcher/launcher.h"

namespace tiltrun {

SettingsFile openSettings(platform::InstanceHandle instance, const std::string& argumentText) {
    return argumentText.empty() ? SettingsFile(instance) : SettingsFile(argumentText);
}

int programEntry(platform::InstanceHandle instance, const std::string& argumentText) {
    SettingsFile settings = openSettings(instance, argumentText);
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
