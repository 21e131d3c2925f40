// The launcher's one pass: settings, first-run defaults, orientation dispatch
// and the shell request.
#pragma once

#include "platform/platform.h"
#include "settings/settings_file.h"

#include <string>

namespace tiltrun {

// The settings vocabulary shared by the dispatch and the first-run defaults.
constexpr char landscapeSection[] = "landscape";
constexpr char portraitSection[] = "portrait";
constexpr char execKey[] = "exec";
constexpr char openVerb[] = "Open";

// The whole run. An empty `argumentText` means the settings file beside the
// executable; any other text is the settings path, verbatim. Returns 0.
int programEntry(platform::InstanceHandle instance, const std::string& argumentText);

// The run's settings: from the file beside the executable when the argument
// text is empty, else from the file it names.
SettingsFile openSettings(platform::InstanceHandle instance, const std::string& argumentText);

// Puts an empty command for each orientation into the model and saves it.
void writeDefaultSettings(SettingsFile& settings);
// The same, in memory only.
void addDefaultCommands(SettingsFile& settings);

// Launches the command of the screen's current orientation. A missing section
// or key passes on as LookupError.
void runForOrientation(SettingsFile& settings);

// "landscape" when the screen is wider than tall, else "portrait".
const char* orientationSection(platform::ScreenSize screen);

struct CommandParts {
    std::string file;
    std::string parameters;
};

// Splits at the first "|": the file part never holds one, the parameter part
// may hold any number.
CommandParts splitCommand(const std::string& command);

// Splits the command at its first "|" into file part and parameter part and
// hands them to the shell.
void launchCommand(std::string command);

// Asks the shell to open `file` with `parameters`; an empty file part opens
// nothing.
void shellOpen(const std::string& file, const std::string& parameters);

} // namespace tiltrun
