#include "launcher/launcher.h"

namespace tiltrun {

const char16_t* orientationSection(platform::ScreenSize screen) {
    return screen.width > screen.height ? landscapeSection : portraitSection;
}

void runForOrientation(SettingsFile& settings) {
    launchCommand(settings.getValue(orientationSection(platform::screenSize()), execKey));
}

CommandParts splitCommand(const std::u16string& command) {
    const std::size_t separator = command.find(u'|');
    if (separator == std::u16string::npos) {
        return CommandParts{command, u""};
    }
    return CommandParts{command.substr(0, separator), command.substr(separator + 1)};
}

void launchCommand(std::u16string command) {
    const CommandParts parts = splitCommand(command);
    shellOpen(parts.file, parts.parameters);
}

void shellOpen(const std::u16string& file, const std::u16string& parameters) {
    if (file.empty()) {
        return;
    }
    platform::shellExecute(platform::ShellRequest{openVerb, file, parameters});
}

} // namespace tiltrun
