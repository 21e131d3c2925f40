#include "launcher/launcher.h"

namespace tiltrun {

void runForOrientation(SettingsFile& settings) {
    const platform::ScreenSize screen = platform::screenSize();
    const char16_t* section = screen.width > screen.height ? landscapeSection : portraitSection;
    launchCommand(settings.getValue(section, execKey));
}

void launchCommand(std::u16string command) {
    const std::size_t separator = command.find(u'|');
    if (separator == std::u16string::npos) {
        shellOpen(command, u"");
    } else {
        shellOpen(command.substr(0, separator), command.substr(separator + 1));
    }
}

void shellOpen(const std::u16string& file, const std::u16string& parameters) {
    if (file.empty()) {
        return;
    }
    platform::shellExecute(platform::ShellRequest{u"Open", file, parameters});
}

} // namespace tiltrun
