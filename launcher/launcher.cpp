// The one pass: the settings path, the plan from the settings and the
// screen, the first run's defaults, and the shell request; and the options.
#include "launcher/launcher.h"
#include "launcher/text.h"
#include "platform/dry_run.h"
#include "platform/wrapping_quotes.h"

#include <algorithm>

namespace tiltrun {

// The test is strict, so a square screen counts as portrait: 1080 by 1080 picks portraitSection,
// and so does 0 by 0.
const char* orientationSection(const platform::ScreenSize& screen) {
    return screen.width > screen.height ? landscapeSection : portraitSection;
}

CommandParts splitCommand(const std::string& command) {
    // Later bars belong to the parameters: viewer|a|b gives the file viewer and the parameters
    // a|b. Blanks stay as written, and |x gives an empty file, for which planLaunch makes no
    // request.
    const std::size_t separator = command.find('|');
    if (separator == std::string::npos) {
        return CommandParts{command, ""};
    }
    return CommandParts{command.substr(0, separator), command.substr(separator + 1)};
}

// Changes the model in memory and leaves saving to the caller, which lets planLaunch use the
// defaults without touching the disk.
void addDefaultCommands(SettingsFile& settings) {
    settings.setValue(landscapeSection, execKey, "");
    settings.setValue(portraitSection, execKey, "");
}

void writeDefaultSettings(SettingsFile& settings) {
    addDefaultCommands(settings);
    settings.save();
}

namespace {

// Opens the settings file the argument text names or, without one, the first
// of the default paths where something stands.
void openSettingsFile(const Invocation& program, const std::string& argumentText, LaunchPlan& plan,
                      std::optional<platform::FileReader>& file) {
    if (!argumentText.empty()) {
        plan.settingsPath = argumentText;
        file.emplace(plan.settingsPath);
        return;
    }
    const SettingsSearchPaths paths = settingsSearchPaths(program);
    plan.userSettingsPath = paths.user;
    const auto sourceOf = [&paths](const std::string& path) {
        return path == paths.beside ? SettingsSource::beside
               : path == paths.user ? SettingsSource::user
                                    : SettingsSource::system;
    };
    for (const std::string& path : paths.readOrder) {
        file.emplace(path);
        if (file->status() != platform::ReadStatus::missing) {
            plan.settingsPath = path;
            plan.source = sourceOf(path);
            return;
        }
    }
    plan.firstRunWrites = !paths.firstRun.empty();
    if (paths.readOrder.empty()) {
        plan.source = SettingsSource::nowhere;
        return;
    }
    if (paths.firstRun.empty()) {
        plan.settingsPath = paths.readOrder.front();
        plan.source = sourceOf(plan.settingsPath);
        return;
    }
    plan.settingsPath = paths.firstRun;
    plan.source = sourceOf(paths.firstRun);
}

bool endsWith(const std::string& text, std::string_view end) {
    // The size is compared first because the unsigned subtraction after it would wrap round for a
    // text shorter than the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

std::string settingsName(const Invocation& program) {
    std::string name = platform::splitPath(platform::invocationName(program.handle)).fileName;
    if (name.empty()) {
        return "tiltrun";
    }
    if (program.settingsOf == SettingsOf::runningProgram) {
        return name;
    }
    // The suffix comes off before the ending is tested and goes back on at the end. With a suffix
    // of .exe, reader-check.exe becomes reader.exe, so the check looks for the settings of the
    // launcher it is named after. The resize relies on the suffix being no longer than the name.
    const std::string extension = platform::programSuffix(name);
    name.resize(name.size() - extension.size());
    constexpr std::string_view checkSuffix = "-check";
    // The second test turns away a name that is just -check, which would leave nothing in front;
    // it becomes tiltrun, like a name without the ending.
    const bool named = endsWith(name, checkSuffix) && name.size() > checkSuffix.size();
    return (named ? name.substr(0, name.size() - checkSuffix.size()) : "tiltrun") + extension;
}

// readOrder runs from the executable's directory to the user's and then the system's, and
// openSettingsFile takes the first path where something stands, so this order is the precedence.
// An empty firstRun means that defaults are not to be saved.
SettingsSearchPaths settingsSearchPaths(const Invocation& program) {
    const std::string executable = platform::moduleFileName(program.handle);
    // One program serves many launchers: a link named reader reads reader.ini.
    const std::string name = settingsPathBeside(settingsName(program));
    SettingsSearchPaths paths;
    // Where the executable is not known, a file "beside" it would be one in
    // the working directory, which is anyone's.
    if (!executable.empty()) {
        paths.beside = platform::splitPath(executable).directory + name;
        paths.readOrder.push_back(paths.beside);
    }
    const platform::ConfigDirectories config = platform::configDirectories();
    // Here the executable's directory is the whole search: the system directories are not added,
    // and a first run writes beside the program as well.
    if (config.user.empty() && !config.userMissing) {
        paths.firstRun = paths.beside;
        return paths;
    }
    // When userMissing is set, firstRun stays empty: the system files below can still be read, but
    // no defaults are written.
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

namespace {

struct OrientationCommands {
    ValueLookup landscape;
    ValueLookup portrait;
};

// The settings' commands and [screen] output, from the file opened: a
// lookup while reading, or the whole model when that is asked for or the
// file is missing. An unreadable file, or one others could change, gives
// none.
OrientationCommands readSettings(platform::FileReader& file, SettingsDetail detail,
                                 LaunchPlan& plan) {
    // Another user who could change the file would choose what runs as this
    // one: such a file gives no command, and tiltrun looks for none in it.
    if (file.status() == platform::ReadStatus::read) {
        plan.otherWriters = file.otherWriters(plan.settingsPath);
    }
    OrientationCommands commands;
    if (file.status() == platform::ReadStatus::missing || detail == SettingsDetail::wholeModel) {
        plan.settings.emplace(plan.settingsPath, file);
        // With no file, the command is the one the first run's defaults hold.
        if (plan.settings->needsWrite()) {
            addDefaultCommands(*plan.settings);
        }
        plan.screenOutput = lookUpValue(*plan.settings, screenSection, outputKey);
        commands.landscape = lookUpValue(*plan.settings, landscapeSection, execKey);
        commands.portrait = lookUpValue(*plan.settings, portraitSection, execKey);
    } else if (file.status() == platform::ReadStatus::read && plan.otherWriters.none()) {
        std::vector<WantedValue> wanted{{screenSection, outputKey, {}},
                                        {landscapeSection, execKey, {}},
                                        {portraitSection, execKey, {}}};
        lookUpValues([&file](char* buffer, std::size_t size) { return file.read(buffer, size); },
                     wanted);
        plan.screenOutput = std::move(wanted[0].found);
        commands.landscape = std::move(wanted[1].found);
        commands.portrait = std::move(wanted[2].found);
    }
    // A FIFO whose end did not come in time gives nothing, though part of it
    // was read.
    plan.settingsStatus = file.finish();
    if (plan.settingsStatus == platform::ReadStatus::unreadable) {
        plan.screenOutput = ValueLookup{};
        return OrientationCommands{};
    }
    return commands;
}

} // namespace

LaunchPlan planLaunch(const Invocation& program, const std::string& argumentText,
                      SettingsDetail detail, GivenOrientation given) {
    LaunchPlan plan;
    std::optional<platform::FileReader> openedFile;
    openSettingsFile(program, argumentText, plan, openedFile);
    // The settings are read before the screen is asked: they may name it.
    // With nowhere to look, nothing is read, and nothing will be written.
    const OrientationCommands commands =
        openedFile ? readSettings(*openedFile, detail, plan) : OrientationCommands{};
    const ValueLookup& landscapeCommand = commands.landscape;
    const ValueLookup& portraitCommand = commands.portrait;
    const bool trusted = plan.otherWriters.none();
    // A launch with nothing to open in either shape does not wait on the
    // display servers: an unreadable FIFO would otherwise add their whole
    // deadline to its own. tiltrun-check always tells the screen.
    const auto opensSomething = [](const ValueLookup& command) {
        return command.value && !splitCommand(*command.value).file.empty();
    };
    plan.givenOrientation = given;
    if (given != GivenOrientation::none) {
        plan.section = given == GivenOrientation::landscape ? landscapeSection : portraitSection;
    } else {
        if (detail == SettingsDetail::wholeModel || opensSomething(landscapeCommand) ||
            opensSomething(portraitCommand)) {
            plan.screen = platform::screenSize(platform::ScreenRequest{
                plan.screenOutput.value.value_or(""), detail == SettingsDetail::wholeModel});
        }
        plan.section = orientationSection(plan.screen);
    }
    plan.command = plan.section == landscapeSection ? landscapeCommand : portraitCommand;
    if (plan.command.value) {
        plan.parts = splitCommand(*plan.command.value);
        if (!plan.parts.file.empty() && trusted) {
            plan.request = platform::ShellRequest{openVerb, plan.parts.file, plan.parts.parameters};
        }
    }
    return plan;
}

// A missing section or key, an empty command and a failed save all end the
// run quietly: the exit code is 0 on every path.
int programEntry(const platform::ProgramHandle& program, const std::string& argumentText,
                 GivenOrientation given) {
    LaunchPlan plan = planLaunch(Invocation{program}, argumentText, SettingsDetail::command, given);
    if (plan.settings && plan.settings->needsWrite() && plan.firstRunWrites) {
        platform::makeSettingsDirectories(plan.settingsPath);
        writeDefaultSettings(*plan.settings);
    }
    if (plan.request) {
        platform::shellExecute(*plan.request);
    }
    return 0;
}

namespace {

enum class Option { help, version, portrait, landscape, notify, end, unknown };

Option optionNamed(std::string_view word, Program program) {
    if (word == "-h" || word == "--help") {
        return Option::help;
    }
    if (word == "--version") {
        return Option::version;
    }
    if (word == "--portrait") {
        return Option::portrait;
    }
    if (word == "--landscape") {
        return Option::landscape;
    }
    if (word == "--notify" && program == Program::check) {
        return Option::notify;
    }
    return word == "--" ? Option::end : Option::unknown;
}

} // namespace

Arguments readArguments(const std::string& argumentText, Program program, ArgumentForm form) {
    Arguments arguments;
    // Where the first -h, --help or --version stands, which wins over the
    // other options, but not over a path after them: "--help me" may be
    // a file's name.
    std::optional<std::size_t> helpOrVersionAt;
    Arguments::Action helpOrVersion = Arguments::Action::help;
    std::size_t at = 0;
    while (at < argumentText.size() && argumentText[at] == '-') {
        const std::size_t blank = std::min(argumentText.find(' ', at), argumentText.size());
        const Option option =
            optionNamed(std::string_view(argumentText).substr(at, blank - at), program);
        if (option == Option::unknown) {
            return Arguments{Arguments::Action::mistyped, argumentText.substr(at)};
        }
        if ((option == Option::help || option == Option::version) && !helpOrVersionAt) {
            helpOrVersionAt = at;
            helpOrVersion =
                option == Option::help ? Arguments::Action::help : Arguments::Action::version;
        }
        const GivenOrientation given = option == Option::portrait    ? GivenOrientation::portrait
                                       : option == Option::landscape ? GivenOrientation::landscape
                                                                     : GivenOrientation::none;
        if (given != GivenOrientation::none && arguments.orientation != GivenOrientation::none &&
            arguments.orientation != given) {
            arguments.action = Arguments::Action::bothOrientations;
        } else if (given != GivenOrientation::none) {
            arguments.orientation = given;
        }
        arguments.notify = arguments.notify || option == Option::notify;
        at = std::min(blank + 1, argumentText.size());
        if (option == Option::end) {
            break;
        }
    }
    const std::string path = argumentText.substr(at);
    if (helpOrVersionAt) {
        return path.empty()
                   ? Arguments{helpOrVersion, {}}
                   : Arguments{Arguments::Action::mistyped, argumentText.substr(*helpOrVersionAt)};
    }
    arguments.text = form == ArgumentForm::windows ? unquotedArgument(path) : path;
    return arguments;
}

std::string unquotedArgument(const std::string& argumentText) {
    return std::string(platform::insideWrappingQuotes(argumentText).value_or(argumentText));
}

namespace {

// The path a run without arguments would read, or write on its first run,
// told by what stands there without opening anything.
std::string defaultSettingsPath(const Invocation& program) {
    const SettingsSearchPaths paths = settingsSearchPaths(program);
    for (const std::string& path : paths.readOrder) {
        if (platform::somethingStandsAt(path)) {
            return path;
        }
    }
    if (!paths.firstRun.empty()) {
        return paths.firstRun;
    }
    return paths.readOrder.empty() ? "" : paths.readOrder.front();
}

} // namespace

std::optional<OptionOutput> optionOutput(const Invocation& program, const std::string& command,
                                         const Arguments& arguments) {
    switch (arguments.action) {
    case Arguments::Action::run:
        return std::nullopt;
    case Arguments::Action::bothOrientations:
        return OptionOutput{
            {}, command + ": --portrait and --landscape name opposite orientations; give one\n", 2};
    case Arguments::Action::mistyped:
        return OptionOutput{{},
                            command + ": " + quoted(arguments.text) +
                                " is not an option; name a settings file that begins with - as ./" +
                                escaped(arguments.text) + ", or put -- and a blank before it\n",
                            2};
    case Arguments::Action::version:
        return OptionOutput{command + " " TILTRUN_VERSION "\n"
                                      "Copyright (C) 2026 Tiltrun developers\n"
                                      "License MIT: <https://opensource.org/licenses/MIT>\n"
                                      "This is free software: you are free to change and "
                                      "redistribute it.\n"
                                      "There is NO WARRANTY, to the extent permitted by law.\n",
                            {},
                            0};
    case Arguments::Action::help:
        break;
    }
    const bool check = command != "tiltrun";
    const std::string what =
        check ? "Tells what tiltrun, given the same arguments, would do now, and what to fix\n"
                "when it would open nothing. Writes and launches nothing. Exit status 0 when\n"
                "tiltrun would open something, 1 when it would not. With --notify, the\n"
                "verdict goes out as a desktop notification, where a notification server\n"
                "answers.\n"
              : "Opens the command that the settings file holds for the screen's shape now;\n"
                "with --portrait or --landscape, that orientation's, without asking the\n"
                "screen.\n";
    return OptionOutput{"Usage: " + command + (check ? " [--notify]" : "") +
                            " [--portrait | --landscape] [SETTINGS-FILE]\n" + what +
                            "Without SETTINGS-FILE: " + escaped(defaultSettingsPath(program)) +
                            "\n"
                            "A SETTINGS-FILE that begins with - is named as ./-name, or after --.\n"
                            "The settings file, in three lines:\n"
                            "  [landscape] or [portrait] begins the section for a screen wider "
                            "than tall, or not;\n"
                            "  exec=PROGRAM-OR-DOCUMENT|PARAMETERS under it is the command for "
                            "that shape;\n"
                            "  a line that begins with # is a comment.\n" +
                            (check ? "" : "When nothing opens, tiltrun-check tells why.\n") +
                            "More in " + platform::documentation(program.handle) + ".\n",
                        {},
                        0};
}

OptionOutput launcherMain(const platform::ProgramHandle& program, const std::string& argumentText,
                          ArgumentForm form) {
    const Arguments arguments = readArguments(argumentText, Program::tiltrun, form);
    if (std::optional<OptionOutput> output =
            optionOutput(Invocation{program}, "tiltrun", arguments)) {
        return *output;
    }
    return OptionOutput{{}, {}, programEntry(program, arguments.text, arguments.orientation)};
}

int writeOutput(const std::string& command, const OptionOutput& output) {
    const bool written = platform::writeStandardOutput(output.standardOutput);
    platform::writeStandardError(output.standardError);
    if (!written) {
        platform::writeStandardError(command + ": cannot write to standard output\n");
        return 1;
    }
    return output.status;
}

} // namespace tiltrun
