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

// An orientation given by an option (--portrait, --landscape), in place of
// the screen's shape: the screen is then not asked.
enum class GivenOrientation { none, portrait, landscape };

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

// Where the settings file comes from; `nowhere` when there is no place to
// look at all: no executable's path, no user's directory, no absolute
// system directory.
enum class SettingsSource { argument, beside, user, system, nowhere };

// What one run comes to, worked out before anything is done.
struct LaunchPlan {
    std::string settingsPath;
    SettingsSource source = SettingsSource::argument;
    std::string userSettingsPath; // empty when the platform has none
    platform::ReadStatus settingsStatus = platform::ReadStatus::missing;
    // Who besides the user and root could change the file read. When anyone
    // could, none of its commands is opened.
    platform::OtherWriters otherWriters;
    // False when no file was found and the user's directory is missing: the
    // path is then the first one looked at, and nothing is written there.
    bool firstRunWrites = true;
    // The settings as loaded, when the whole model was asked for. When no
    // file stood at the path: the default settings, for the first run to
    // save (`needsWrite` is set).
    std::optional<SettingsFile> settings;
    ValueLookup screenOutput;    // [screen] output: the screen the settings name
    platform::ScreenSize screen; // not asked when the orientation is given
    GivenOrientation givenOrientation = GivenOrientation::none;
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
                      SettingsDetail detail, GivenOrientation given = GivenOrientation::none);

// The whole run: the plan, the default settings saved on a first run, and
// the shell request. Returns 0.
int programEntry(const platform::ProgramHandle& program, const std::string& argumentText,
                 GivenOrientation given = GivenOrientation::none);

// The program whose options are read: tiltrun-check also takes --notify.
enum class Program { tiltrun, check };

// How the entry received its argument text: joined from POSIX's argument
// list, or as a Windows command line, where a path with a blank comes
// wrapped in quotes (see unquotedArgument).
enum class ArgumentForm { posix, windows };

// What an argument text asks of the program.
struct Arguments {
    enum class Action { run, help, version, mistyped, bothOrientations };
    Action action = Action::run;
    // run: the settings path, empty for the default; mistyped: the text
    // from the option not known on.
    std::string text;
    GivenOrientation orientation = GivenOrientation::none;
    bool notify = false; // tiltrun-check: the verdict as a desktop notification
};

// The argument text begins with its options, each a word that begins with
// "-" and ends at a blank or the end: "--portrait", "--landscape",
// "--notify" (tiltrun-check only), "-h" or "--help", "--version", or "--",
// which ends them. The rest, after the blank that follows the last option,
// is the settings path verbatim, and a path that begins with "-" comes
// after "--". Help and version win over the others; a word not known, or
// both orientations, is a mistake.
Arguments readArguments(const std::string& argumentText, Program program = Program::tiltrun,
                        ArgumentForm form = ArgumentForm::posix);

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
// arguments name settings. Nothing is opened: the usage names the default
// settings path by what stands there.
std::optional<OptionOutput> optionOutput(const Invocation& program, const std::string& command,
                                         const Arguments& arguments);

// The whole of tiltrun: what its options ask for, else the run.
OptionOutput launcherMain(const platform::ProgramHandle& program, const std::string& argumentText,
                          ArgumentForm form = ArgumentForm::posix);

// Writes the output, and returns its status; 1 when standard output did not
// take all of it (a full disk, /dev/full), as `command` then says on
// standard error.
int writeOutput(const std::string& command, const OptionOutput& output);

} // namespace tiltrun
