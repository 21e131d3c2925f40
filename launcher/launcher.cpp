#include "launcher/launcher.h"

namespace tiltrun {

const char* orientationSection(platform::ScreenSize screen) {
    return screen.width > screen.height ? landscapeSection : portraitSection;
}

CommandParts splitCommand(const std::string& command) {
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

void writeDefaultSettings(SettingsFile& settings) {
    addDefaultCommands(settings);
    settings.save();
}

namespace {

std::size_t fileNameStart(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
}

// Opens the settings file the argument text names or, without one, the first
// of the default paths where something stands.
void openSettingsFile(const Invocation& program, const std::string& argumentText, LaunchPlan& plan,
                      std::optional<platform::FileReader>& file) {
    if (!argumentText.empty()) {
        plan.settingsPath = argumentText;
        file.emplace(plan.settingsPath);
        return;
    }
    const DefaultSettingsPaths paths = defaultSettingsPaths(program);
    plan.userSettingsPath = paths.user;
    for (std::size_t i = 0; i < paths.readOrder.size(); ++i) {
        file.emplace(paths.readOrder[i]);
        if (file->status() != platform::ReadStatus::missing) {
            plan.settingsPath = paths.readOrder[i];
            plan.source = i == 0                             ? SettingsSource::beside
                          : paths.readOrder[i] == paths.user ? SettingsSource::user
                                                             : SettingsSource::system;
            return;
        }
    }
    if (paths.firstRun.empty()) {
        plan.settingsPath = paths.readOrder.front();
        plan.source = SettingsSource::beside;
        plan.firstRunWrites = false;
        return;
    }
    plan.settingsPath = paths.firstRun;
    plan.source = paths.firstRun == paths.user ? SettingsSource::user : SettingsSource::beside;
}

} // namespace

DefaultSettingsPaths defaultSettingsPaths(const Invocation& program) {
    std::string executablePath = platform::moduleFileName(program.handle);
    std::string invokedAs = "tiltrun";
    if (program.tiltrunBeside) {
        const bool exe = executablePath.size() >= 4 &&
                         (executablePath.compare(executablePath.size() - 4, 4, ".exe") == 0 ||
                          executablePath.compare(executablePath.size() - 4, 4, ".EXE") == 0);
        executablePath.replace(fileNameStart(executablePath), std::string::npos,
                               exe ? "tiltrun.exe" : "tiltrun");
    } else {
        const std::string name = platform::invocationName(program.handle);
        if (fileNameStart(name) < name.size()) {
            invokedAs = name.substr(fileNameStart(name));
        }
    }
    DefaultSettingsPaths paths;
    const std::string beside = settingsPathBeside(executablePath);
    paths.readOrder.push_back(beside);
    const platform::ConfigDirectories config = platform::configDirectories();
    if (config.user.empty() && !config.userMissing) {
        paths.firstRun = beside;
        return paths;
    }
    // One program serves many launchers: a link named reader reads reader.ini.
    const std::string name = settingsPathBeside(invokedAs);
    if (!config.userMissing) {
        paths.user = config.user + "/tiltrun/" + name;
        paths.readOrder.push_back(paths.user);
        paths.firstRun = paths.user;
    }
    for (const std::string& directory : config.system) {
        paths.readOrder.push_back(directory + "/tiltrun/" + name);
    }
    return paths;
}

LaunchPlan planLaunch(const Invocation& program, const std::string& argumentText,
                      SettingsDetail detail) {
    LaunchPlan plan;
    plan.screen = platform::screenSize();
    plan.section = orientationSection(plan.screen);

    std::optional<platform::FileReader> openedFile;
    openSettingsFile(program, argumentText, plan, openedFile);
    platform::FileReader& file = *openedFile;
    plan.settingsStatus = file.status();
    if (file.status() == platform::ReadStatus::missing || detail == SettingsDetail::wholeModel) {
        plan.settings.emplace(plan.settingsPath, file);
        // With no file, the command is the one the first run's defaults hold.
        if (plan.settings->needsWrite()) {
            addDefaultCommands(*plan.settings);
        }
        plan.command = lookUpValue(*plan.settings, plan.section, execKey);
    } else if (file.status() == platform::ReadStatus::read) {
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
int programEntry(const platform::ProgramHandle& program, const std::string& argumentText) {
    LaunchPlan plan = planLaunch(Invocation{program}, argumentText, SettingsDetail::command);
    if (plan.settings && plan.settings->needsWrite() && plan.firstRunWrites) {
        platform::makeSettingsDirectories(plan.settingsPath);
        writeDefaultSettings(*plan.settings);
    }
    if (plan.request) {
        platform::shellExecute(*plan.request);
    }
    return 0;
}

std::optional<std::string> optionOutput(const Invocation& program, const std::string& command,
                                        const std::string& argumentText) {
    if (argumentText == "--version") {
        return command + " " TILTRUN_VERSION "\n"
                         "Copyright (C) 2026 Tiltrun developers\n"
                         "License MIT: <https://opensource.org/licenses/MIT>\n"
                         "This is free software: you are free to change and redistribute it.\n"
                         "There is NO WARRANTY, to the extent permitted by law.\n";
    }
    if (argumentText != "--help" && argumentText != "-h") {
        return std::nullopt;
    }
    std::optional<platform::FileReader> file;
    LaunchPlan plan;
    openSettingsFile(program, "", plan, file);
    const std::string what =
        command == "tiltrun"
            ? "Opens the command that the settings file holds for the screen's shape now.\n"
            : "Tells what tiltrun, given the same arguments, would do now, and what to fix\n"
              "when it would open nothing. Writes and launches nothing. Exit status 0 when\n"
              "tiltrun would open something, 1 when it would not.\n";
    return "Usage: " + command + " [SETTINGS-FILE]\n" + what +
           "Without SETTINGS-FILE: " + plan.settingsPath +
           "\n"
           "The settings file, in three lines:\n"
           "  [landscape] or [portrait] begins the section for a screen wider than tall, or not;\n"
           "  exec=PROGRAM-OR-DOCUMENT|PARAMETERS under it is the command for that shape;\n"
           "  a line that begins with # is a comment.\n"
           "More in man tiltrun.\n";
}

} // namespace tiltrun
