// The launcher's one pass: a plan from the settings and the platform's
// answers, which tiltrun carries out and tiltrun-check describes.
#pragma once

#include "platform/platform.h"
#include "settings/settings_file.h"
#include "settings/settings_lookup.h"

#include <optional>
#include <string>
#include <vector>

namespace tiltrun {

// The settings vocabulary shared by the dispatch and the first-run defaults.
constexpr char landscapeSection[] = "landscape";
constexpr char portraitSection[] = "portrait";
constexpr char execKey[] = "exec";
constexpr char openVerb[] = "Open";

// "landscape" when the screen is wider than tall, else "portrait".
const char* orientationSection(platform::ScreenSize screen);

struct CommandParts {
    std::string file;
    std::string parameters;
};

// Splits at the first "|": the file part never holds one, the parameter part
// may hold any number.
CommandParts splitCommand(const std::string& command);

// Puts an empty command for each orientation into the model.
void addDefaultCommands(SettingsFile& settings);
// The same, and saves the model: the first run's defaults.
void writeDefaultSettings(SettingsFile& settings);

// The program whose settings are meant: the running one, or tiltrun as
// started by its own name from the running program's directory, which is
// the program tiltrun-check tells about. Its paths are asked of the
// platform only when the argument text leaves the settings path to them.
struct Invocation {
    platform::ProgramHandle handle;
    bool tiltrunBeside = false;
};

// Where the settings are looked for when the argument text is empty.
struct DefaultSettingsPaths {
    // The first of these where something stands is read: the file beside the
    // executable, then the user's, then the system's.
    std::vector<std::string> readOrder;
    // Where a first run writes, when nothing stands at any of them; empty
    // when the user's directory is missing and nothing is to be written.
    std::string firstRun;
    // The user's own file, where the platform has one (not on Windows).
    std::string user;
};

DefaultSettingsPaths defaultSettingsPaths(const Invocation& program);

enum class SettingsSource { argument, beside, user, system };

// What one run comes to, worked out before anything is done.
struct LaunchPlan {
    std::string settingsPath;
    SettingsSource source = SettingsSource::argument;
    std::string userSettingsPath; // empty when the platform has none
    platform::ReadStatus settingsStatus = platform::ReadStatus::missing;
    // False when no file was found and the user's directory is missing: the
    // path is then the first one looked at, and nothing is written there.
    bool firstRunWrites = true;
    // The settings as loaded, when the whole model was asked for. When no
    // file stood at the path: the default settings, for the first run to
    // save (`needsWrite` is set).
    std::optional<SettingsFile> settings;
    platform::ScreenSize screen;
    std::string section;
    ValueLookup command; // the orientation's command, or what is missing
    CommandParts parts;
    // Nothing when there is no command or its file part is empty.
    std::optional<platform::ShellRequest> request;
};

enum class SettingsDetail {
    command,    // read the file only up to the command: tiltrun
    wholeModel, // load it all: tiltrun-check
};

// The settings path is the argument text, verbatim, or, when the text is
// empty, the first of defaultSettingsPaths where something stands (or where
// a first run writes). The file is read once.
LaunchPlan planLaunch(const Invocation& program, const std::string& argumentText,
                      SettingsDetail detail);

// The whole run: the plan, the default settings saved on a first run, and
// the shell request. Returns 0.
int programEntry(const platform::ProgramHandle& program, const std::string& argumentText);

// The text that an argument text of "--help" or "-h" (usage) or
// "--version" asks the program called `command` to print instead of
// running, or nothing.
std::optional<std::string> optionOutput(const Invocation& program, const std::string& command,
                                        const std::string& argumentText);

} // namespace tiltrun
