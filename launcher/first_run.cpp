/*
 * Gives both orientation sections an empty exec entry in the settings model, then saves that
 * model.
 */
#include "launcher/launcher.h"

namespace tiltrun {

void addDefaultCommands(SettingsFile& settings) {
    settings.setValue(landscapeSection, execKey, "");
    settings.setValue(portraitSection, execKey, "");
}

void writeDefaultSettings(SettingsFile& settings) {
    addDefaultCommands(settings);
    settings.save();
}

} // namespace tiltrun
