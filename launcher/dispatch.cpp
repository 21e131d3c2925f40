/*
 * Opens the command kept for the screen's present shape: the size picks a section, that section's
 * exec value is cut at its first |, and the two parts go to the platform's shell.
 */
#include "launcher/launcher.h"

namespace tiltrun {

const char* orientationSection(platform::ScreenSize screen) {
    return screen.width > screen.height ? landscapeSection : portraitSection;
}

void runForOrientation(SettingsFile& settings) {
    launchCommand(settings.getValue(orientationSection(platform::screenSize()), execKey));
}

CommandParts splitCommand(const std::string& command) {
    const std::size_t separator = command.find('|');
    if (separator == std::string::npos) {
        return CommandParts{command, ""};
    }
    return CommandParts{command.substr(0, separator), command.substr(separator + 1)};
}

void launchCommand(std::string command) {
    const CommandParts parts = splitCommand(command);
    shellOpen(parts.file, parts.parameters);
}

void shellOpen(const std::string& file, const std::string& parameters) {
    // A command such as |x has no text before the bar, so nothing is opened.
    if (file.empty()) {
        return;
    }
    platform::shellExecute(platform::ShellRequest{openVerb, file, parameters});
}

} // namespace tiltrun
