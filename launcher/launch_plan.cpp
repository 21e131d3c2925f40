/*
 * Works out a LaunchPlan from the settings file and the screen's shape, then acts on it.
 * planLaunch reads the file and asks for the screen size but saves and opens nothing. programEntry
 * takes the finished plan, saves a first run's defaults, and then sends the shell request if there
 * is one.
 */
#include "launcher/launcher.h"

namespace tiltrun {

const char* orientationSection(platform::ScreenSize screen) {
    return screen.width > screen.height ? landscapeSection : portraitSection;
}

CommandParts splitCommand(const std::string& command) {
    // The first | alone cuts: viewer|a|b gives the file viewer and the parameters a|b.
    const std::size_t separator = command.find('|');
    if (separator == std::string::npos) {
        return CommandParts{command, ""};
    }
    return CommandParts{command.substr(0, separator), command.substr(separator + 1)};
}

void addDefaultCommands(SettingsFile& settings) {
    settings.setValue(landscapeSection, execKey, "");
    settings.setValue(portraitSection, execKey, "");
}

LaunchPlan planLaunch(platform::InstanceHandle instance, const std::string& argumentText,
                      SettingsDetail detail) {
    LaunchPlan plan;
    plan.settingsPath = argumentText.empty() ? defaultSettingsPath(instance) : argumentText;
    plan.screen = platform::screenSize();
    plan.section = orientationSection(plan.screen);

    platform::FileReader file(plan.settingsPath);
    plan.settingsStatus = file.status();
    if (file.status() == platform::ReadStatus::missing || detail == SettingsDetail::wholeModel) {
        plan.settings.emplace(plan.settingsPath, file);
        if (plan.settings->needsWrite()) {
            addDefaultCommands(*plan.settings);
        }
        plan.command = lookUpValue(*plan.settings, plan.section, execKey);
    } else if (file.status() == platform::ReadStatus::read) {
        // Looks the key up straight from the reader and keeps no model, so programEntry has
        // nothing to save. A status that is neither missing nor read skips both branches and
        // leaves the plan without a command.
        plan.command =
            lookUpValue([&file](char* buffer, std::size_t size) { return file.read(buffer, size); },
                        plan.section, execKey);
    }
    if (plan.command.value) {
        plan.parts = splitCommand(*plan.command.value);
        if (!plan.parts.file.empty()) {
            plan.request = platform::ShellRequest{openVerb, plan.parts.file, plan.parts.parameters};
        }
    }
    return plan;
}

// A missing section or key, an empty command and a failed save all end the
// run quietly: the exit code is 0 on every path.
int programEntry(platform::InstanceHandle instance, const std::string& argumentText) {
    LaunchPlan plan = planLaunch(instance, argumentText, SettingsDetail::command);
    if (plan.settings && plan.settings->needsWrite()) {
        plan.settings->save();
    }
    if (plan.request) {
        platform::shellExecute(*plan.request);
    }
    return 0;
}

} // namespace tiltrun
