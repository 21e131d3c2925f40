// The launcher's one pass: a plan from the settings and the platform's
// answers, which tiltrun carries out and tiltrun-check describes.
#pragma once

#include "platform/platform.h"
#include "settings/settings_file.h"
#include "settings/settings_lookup.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tiltrun {

// The settings vocabulary shared by the dispatch and the first-run defaults.
constexpr char landscapeSection[] = "landscape";
constexpr char portraitSection[] = "portrait";
constexpr char execKey[] = "exec";
// The optional setting that names the screen whose shape counts.
constexpr char screenSection[] = "screen";
constexpr char outputKey[] = "output";
constexpr char openVerb[] = "Open";

// "landscape" when the screen is wider than tall, else "portrait".
const char* orientationSection(const platform::ScreenSize& screen);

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

// Whose settings are meant: the running program's, or, for tiltrun-check,
// those of the tiltrun beside it that it tells about: tiltrun itself, or
// NAME for a check started as NAME-check.
enum class SettingsOf { runningProgram, checkedProgram };

// The program whose settings are meant. Its paths are asked of the platform
// only when the argument text leaves the settings path to them.
struct Invocation {
    platform::ProgramHandle handle;
    SettingsOf settingsOf = SettingsOf::runningProgram;
};

// The name the settings files are named after: the name the program was
// started by, without its directory (for a check started as NAME-check,
// NAME, else tiltrun).
std::string settingsName(const Invocation& program);

// Where the settings are looked for when the argument text is empty.
struct SettingsSearchPaths {
    // The first of these where something stands is read: the file beside the
    // executable, named after settingsName, then the user's, then the
    // system's.
    std::vector<std::string> readOrder;
    // The file beside the executable; empty when the executable's path is
    // not known.
    std::string beside;
    // Where a first run writes, when nothing stands at any of them; empty
    // when the user's directory is missing and nothing is to be written.
    std::string firstRun;
    // The user's own file, where the platform has one (not on Windows).
    std::string user;
};

SettingsSearchPaths settingsSearchPaths(const Invocation& program);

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
    ValueLookup screenOutput; // [screen] output: the screen the settings name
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
// empty, the first of settingsSearchPaths where something stands (or where
// a first run writes). The file is read once.
LaunchPlan planLaunch(const Invocation& program, const std::string& argumentText,
                      SettingsDetail detail);

// The whole run: the plan, the default settings saved on a first run, and
// the shell request. Returns 0.
int programEntry(const platform::ProgramHandle& program, const std::string& argumentText);

// What an argument text asks of the program.
struct Arguments {
    enum class Action { run, help, version, mistyped };
    Action action = Action::run;
    // run: the settings path, empty for the default; mistyped: the text.
    std::string text;
};

// An argument text that begins with "-" is an option: "-h", "--help",
// "--version", or "--" that ends the options, the rest (after one blank)
// being the settings path. Any other text is the settings path verbatim.
Arguments readArguments(const std::string& argumentText);

// Windows cannot hold a double quote in a file name: a text wrapped in one
// pair of them, as shortcuts and cmd quote a path with a blank, is read
// without them. Any other text is kept verbatim.
std::string unquotedArgument(const std::string& argumentText);

// What the program prints instead of running, and its exit status.
struct OptionOutput {
    std::string standardOutput;
    std::string standardError;
    int status = 0;
};

// The usage or the version of the program called `command`, or for a
// mistyped option one line on standard error and status 2; nothing when the
// arguments name settings.
std::optional<OptionOutput> optionOutput(const Invocation& program, const std::string& command,
                                         const Arguments& arguments);

// Text for the user: a name in double quotes, so that its blanks show, with
// its control characters and double quotes escaped.
std::string quoted(std::string_view text);
// The same escapes, without the quotes around: a line of the file.
std::string escaped(std::string_view text);

} // namespace tiltrun
