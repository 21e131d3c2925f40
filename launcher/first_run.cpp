#include "launcher/launcher.h"

namespace tiltrun {

void writeDefaultSettings(SettingsFile& settings) {
    settings.setValue(landscapeSection, execKey, u"");
    settings.setValue(portraitSection, execKey, u"");
    settings.save();
}

} // namespace tiltrun
