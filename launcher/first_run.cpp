#include "launcher/launcher.h"

namespace tiltrun {

void addDefaultCommands(SettingsFile& settings) {
    settings.setValue(landscapeSection, execKey, u"");
    settings.setValue(portraitSection, execKey, u"");
}

void writeDefaultSettings(SettingsFile& settings) {
    addDefaultCommands(settings);
    settings.save();
}

} // namespace tiltrun
