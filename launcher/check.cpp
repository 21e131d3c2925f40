// tiltrun-check's gathering: every question the report needs answered,
// put to the platform here and nowhere else, and kept in the report for
// the describing files (check_*.cpp), which ask the platform nothing.
#include "launcher/check_describing.h"
#include "launcher/text.h"
#include "platform/dry_run.h"
#include "platform/wrapping_quotes.h"
#include "settings/settings_parser.h"

#include <algorithm>
#include <cctype>

namespace tiltrun {

using platform::CreationProspect;
using platform::FixStep;
using platform::ShellPlan;
using platform::Standing;

namespace {

// The text with ~ at its start and $NAME, ${NAME} and %NAME% in it
// replaced by the values of the variables that are set, as a shell (or
// Windows) would have expanded them.
std::string expandedText(const std::string& text) {
    std::string expanded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool home = i == 0 && text[0] == '~' && (text.size() == 1 || text[1] == '/');
        std::string name;
        std::size_t end = i;
        if (home) {
            name = "HOME";
        } else if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '{') {
            end = text.find('}', i);
            name = end == std::string::npos ? "" : text.substr(i + 2, end - i - 2);
        } else if (text[i] == '%') {
            end = text.find('%', i + 1); // as Windows writes them
            name = end == std::string::npos ? "" : text.substr(i + 1, end - i - 1);
        } else if (text[i] == '$') {
            end = i;
            while (
                end + 1 < text.size() &&
                (std::isalnum(static_cast<unsigned char>(text[end + 1])) || text[end + 1] == '_')) {
                ++end;
            }
            name = text.substr(i + 1, end - i);
        }
        const std::optional<std::string> value =
            name.empty() ? std::nullopt : platform::environmentVariable(name);
        if (value) {
            expanded += *value;
            i = end;
        } else {
            expanded += text[i];
        }
    }
    return expanded;
}

// The exec line's file part written as it was very likely meant.
std::vector<std::pair<CommandRepair::Kind, std::string>> likelyMeant(const std::string& file) {
    std::vector<std::pair<CommandRepair::Kind, std::string>> names;
    const auto add = [&names, &file](CommandRepair::Kind kind, const std::string& name) {
        if (!name.empty() && name != file &&
            std::none_of(names.begin(), names.end(),
                         [&name](const auto& earlier) { return earlier.second == name; })) {
            names.emplace_back(kind, name);
        }
    };
    const std::size_t first = file.find_first_not_of(" \t");
    const std::string trimmed = first == std::string::npos
                                    ? ""
                                    : file.substr(first, file.find_last_not_of(" \t") - first + 1);
    add(CommandRepair::Kind::trimmed, trimmed);
    std::string unquoted = trimmed;
    for (const char quote : {'"', '\''}) {
        if (const std::optional<std::string_view> inside =
                platform::insideWrappingQuotes(trimmed, quote)) {
            unquoted = std::string(*inside);
            add(CommandRepair::Kind::unquoted, unquoted);
        }
    }
    add(CommandRepair::Kind::expanded, expandedText(unquoted));
    return names;
}

// PATH's entries that begin with ~ or $: a shell expands them only where
// PATH is set, as in PATH=~/bin:$PATH, and not at all inside quotes.
std::vector<std::string> unexpandedPathEntries() {
    std::vector<std::string> entries;
    const std::optional<std::string> path = platform::environmentVariable("PATH");
    for (std::string& entry : platform::splitPathList(path.value_or(""))) {
        if (!entry.empty() && (entry.front() == '~' || entry.front() == '$')) {
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

bool isRelativeName(const std::string& file);

// What stands at each name the command was very likely meant to have.
std::vector<CommandRepair> repairsOf(const LaunchPlan& plan) {
    std::vector<CommandRepair> repairs;
    const std::string& file = plan.parts.file;
    const bool separated = plan.command.value->find('|') != std::string::npos;
    for (const auto& [kind, name] : likelyMeant(file)) {
        repairs.push_back(CommandRepair{kind,
                                        name,
                                        name + (separated ? "|" + plan.parts.parameters : ""),
                                        plan.parts.parameters,
                                        {},
                                        {}});
    }
    const std::string& command = *plan.command.value;
    const auto add = [&repairs](CommandRepair::Kind kind, const std::string& name,
                                const std::string& parameters) {
        repairs.push_back(CommandRepair{
            kind, name, name + (parameters.empty() ? "" : "|" + parameters), parameters, {}, {}});
    };
    const std::string moreParameters =
        plan.parts.parameters.empty() ? "" : " " + plan.parts.parameters;
    // Quotes around the whole command, or around a name that a blank
    // follows where the | belongs.
    const std::size_t first = command.find_first_not_of(" \t");
    const std::size_t last = command.find_last_not_of(" \t");
    if (first != std::string::npos && last > first &&
        (command[first] == '"' || command[first] == '\'')) {
        const char quote = command[first];
        if (const std::optional<std::string_view> inside = platform::insideWrappingQuotes(
                std::string_view(command).substr(first, last - first + 1), quote)) {
            const CommandParts inner = splitCommand(std::string(*inside));
            add(CommandRepair::Kind::wholeQuoted, inner.file, inner.parameters);
        }
        const std::size_t open = file.find(quote);
        const std::size_t close = open == std::string::npos ? open : file.find(quote, open + 1);
        const std::size_t rest =
            close == std::string::npos ? close : file.find_first_not_of(" \t", close + 1);
        if (rest != std::string::npos && close + 1 < rest) {
            add(CommandRepair::Kind::unquoted, file.substr(open + 1, close - open - 1),
                file.substr(rest) + moreParameters);
        }
    }
    // A backslash before a blank, as a shell would need it.
    if (file.find("\\ ") != std::string::npos) {
        std::string name;
        for (std::size_t i = 0; i < file.size(); ++i) {
            if (!(file[i] == '\\' && i + 1 < file.size() && file[i + 1] == ' ')) {
                name += file[i];
            }
        }
        add(CommandRepair::Kind::unescaped, name, plan.parts.parameters);
    }
    if (folded(file).rfind("www.", 0) == 0 && file.find_first_of(" \t") == std::string::npos) {
        add(CommandRepair::Kind::scheme, "https://" + file, plan.parts.parameters);
    }
    // A name PATH holds only in an entry that no shell expanded.
    if (platform::splitPath(file).directory.empty()) {
        for (const std::string& entry : unexpandedPathEntries()) {
            const std::string name = platform::pathIn(expandedText(entry), file);
            repairs.push_back(CommandRepair{CommandRepair::Kind::pathEntry,
                                            name,
                                            name + (separated ? "|" + plan.parts.parameters : ""),
                                            plan.parts.parameters,
                                            entry,
                                            {}});
        }
    }
    // A relative name that exists from the home directory, where a shell
    // opened in it would find it, but not from where tiltrun starts.
    if (isRelativeName(file)) {
        const std::string name = expandedText("~/" + file);
        if (name.compare(0, 2, "~/") != 0) {
            repairs.push_back(CommandRepair{CommandRepair::Kind::fromHome,
                                            name,
                                            name + (separated ? "|" + plan.parts.parameters : ""),
                                            plan.parts.parameters,
                                            platform::workingDirectory(),
                                            {}});
        }
    }
    // A blank where the | belongs: the text before it as the program, the
    // rest as parameters. A path may hold blanks, so the first few blanks
    // are tried in turn.
    constexpr int blanksTried = 8;
    const std::size_t start = file.find_first_not_of(" \t");
    std::size_t blank = file.find_first_of(" \t", start);
    for (int tried = 0;
         start != std::string::npos && blank != std::string::npos && tried < blanksTried; ++tried) {
        const std::size_t rest = file.find_first_not_of(" \t", blank);
        if (rest == std::string::npos) {
            break;
        }
        const std::string word = file.substr(start, blank - start);
        const std::string parameters =
            file.substr(rest, file.find_last_not_of(" \t") + 1 - rest) +
            (plan.parts.parameters.empty() ? "" : " " + plan.parts.parameters);
        add(CommandRepair::Kind::split, word, parameters);
        blank = file.find_first_of(" \t", rest);
    }
    for (CommandRepair& repair : repairs) {
        repair.shell = platform::planShellRequest(
            platform::ShellRequest{openVerb, repair.file, repair.parameters});
    }
    return repairs;
}

std::vector<std::string> blankSeparated(const std::string& text) {
    std::vector<std::string> words;
    for (std::size_t start = text.find_first_not_of(" \t\n"); start != std::string::npos;) {
        const std::size_t end = std::min(text.find_first_of(" \t\n", start), text.size());
        words.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(" \t\n", end);
    }
    return words;
}

bool isPathLike(const std::string& word) {
    return word.rfind('/', 0) == 0 || word.rfind("~/", 0) == 0 || word.rfind("./", 0) == 0 ||
           word.rfind("../", 0) == 0;
}

// The arguments as they were very likely meant: ~ and $VARIABLES expanded
// (but not in a shell's own code, after -c), the words from an unquoted #
// or ; on left out, as no comment begins there, and a path that a blank
// splits joined again, where only the joined one exists.
std::optional<ParameterRepair> parameterRepairOf(const std::vector<std::string>& arguments,
                                                 const std::string& parameterText) {
    constexpr std::size_t wordsJoined = 8;
    ParameterRepair repair;
    bool shellCode = false;
    const auto meant = [&shellCode](const std::string& word) {
        return shellCode ? word : expandedText(word);
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        const bool commentLike =
            !shellCode && !word.empty() && (word.front() == '#' || word.front() == ';');
        if (commentLike && (parameterText.rfind(word, 0) == 0 ||
                            parameterText.find(" " + word) != std::string::npos ||
                            parameterText.find("\t" + word) != std::string::npos)) {
            for (std::size_t rest = i; rest < arguments.size(); ++rest) {
                repair.comment += (rest == i ? "" : " ") + arguments[rest];
            }
            break;
        }
        std::string argument = meant(word);
        repair.expanded = repair.expanded || argument != word;
        if (isPathLike(argument) && platform::standingAt(argument).what == Standing::nothing) {
            std::string joined = argument;
            for (std::size_t next = i + 1; next < arguments.size() && next <= i + wordsJoined;
                 ++next) {
                joined += " " + meant(arguments[next]);
                if (platform::standingAt(joined).what != Standing::nothing) {
                    repair.expanded = repair.expanded || joined != argument + " " + arguments[next];
                    argument = repair.joined = joined;
                    i = next;
                    break;
                }
            }
        }
        shellCode = shellCode || word == "-c";
        repair.arguments.push_back(std::move(argument));
    }
    if (!repair.expanded && repair.comment.empty() && repair.joined.empty()) {
        return std::nullopt;
    }
    for (const std::string& argument : repair.arguments) {
        repair.parameters +=
            (repair.parameters.empty() ? "" : " ") + platform::parameterWord(argument);
    }
    return repair;
}

// The lines the report may name: counted where the file can be read again
// as a regular file, else taken from the model without numbers.
void gatherLines(CheckReport& report) {
    constexpr std::size_t listed = 12;
    const LaunchPlan& plan = report.plan;
    const auto take = [&report, &plan](const SettingsLine& line) {
        const bool header = line.kind == SettingsLine::Kind::header;
        if (!header && line.kind != SettingsLine::Kind::entry) {
            return;
        }
        NumberedLine told{line.number,           header,       std::string(line.section),
                          std::string(line.key), line.assigns, std::string(line.value)};
        if (header && report.headers.size() < listed) {
            report.headers.push_back(told);
        } else if (!header && line.section == plan.section && report.keys.size() < listed) {
            report.keys.push_back(told);
        }
        if (isTold(told)) {
            report.lines.push_back(std::move(told));
        }
    };
    if (report.standing.what == Standing::file) {
        platform::FileReader file(plan.settingsPath);
        if (file.status() == platform::ReadStatus::read) {
            parseSettings(
                [&file](char* buffer, std::size_t size) { return file.read(buffer, size); }, {},
                take);
            return;
        }
    }
    for (const SettingsSection& section : plan.settings->sections()) {
        take(SettingsLine{SettingsLine::Kind::header, 0, section.name, {}, {}, true});
        for (const SettingsEntry& entry : section.entries) {
            take(SettingsLine{SettingsLine::Kind::entry, 0, section.name, entry.key, entry.value,
                              true});
        }
    }
}

// A name that counts from the working directory: a path that does not
// begin at a root, or a file's name with an extension; not a URI, nor a
// name that only a shell would have expanded.
bool isRelativeName(const std::string& file) {
    if (file.empty() || platform::isAbsolutePath(file) || file.front() == '~' ||
        file.front() == '$' || file.find("://") != std::string::npos) {
        return false;
    }
    const std::size_t dot = file.rfind('.');
    return !platform::splitPath(file).directory.empty() ||
           (dot != std::string::npos && dot > 0 && dot + 1 < file.size() &&
            file.find_first_of(" \t") == std::string::npos);
}

// The platform's command (or step) that fixes what keeps the command from
// opening, where the report names one.
std::string commandFix(const ShellPlan& shell, const std::string& file) {
    switch (shell.obstacle) {
    case ShellPlan::Obstacle::notExecutable:
        return platform::fixStep(FixStep::makeExecutable, shell.target);
    case ShellPlan::Obstacle::noDocumentHelper:
        return shell.target.empty() ? "" : platform::fixStep(FixStep::makeExecutable, shell.target);
    case ShellPlan::Obstacle::noInterpreter:
        if (!shell.scriptLine.empty() && shell.scriptLine.back() == '\r') {
            return platform::fixStep(FixStep::dropCarriageReturns, shell.target);
        }
        if (const std::string interpreter = interpreterOf(shell); !interpreter.empty()) {
            return platform::fixStep(FixStep::findProgram,
                                     platform::splitPath(interpreter).fileName);
        }
        return "";
    case ShellPlan::Obstacle::foreignMachine:
        return platform::fixStep(FixStep::nameMachine);
    case ShellPlan::Obstacle::unreadableScript:
        return platform::fixStep(FixStep::makeReadable, shell.target);
    default:
        break;
    }
    return shell.scriptWithoutExecuteBit ? platform::fixStep(FixStep::makeExecutable, file) : "";
}

// The command a first run's obstacle is fixed or looked into with.
std::string firstRunFix(const CreationProspect& prospect, const std::string& settingsPath) {
    switch (prospect.obstacle) {
    case CreationProspect::Obstacle::noDirectory:
        return platform::fixStep(FixStep::makeDirectory, prospect.subject);
    case CreationProspect::Obstacle::danglingLink:
        return prospect.subject == settingsPath
                   ? ""
                   : platform::fixStep(FixStep::makeDirectory, prospect.linkedPath);
    case CreationProspect::Obstacle::lockHeld:
        return platform::fixStep(FixStep::nameLockHolder, prospect.subject);
    default:
        break;
    }
    return "";
}

// The command that leaves the settings file's place to its owner alone.
std::string otherWritersFix(const platform::OtherWriters& writers) {
    using Cause = platform::OtherWriters::Cause;
    switch (writers.cause) {
    case Cause::none:
    case Cause::moved:
        return "";
    case Cause::owner:
        return platform::ownershipFixStep(writers.user, writers.place, writers.link);
    default:
        break;
    }
    return platform::fixStep(FixStep::takeWriteFromOthers, writers.place);
}

// Text that no settings file is written as: read from its first bytes.
void gatherTextSlips(CheckReport& report) {
    platform::FileReader file(report.plan.settingsPath);
    if (file.status() != platform::ReadStatus::read) {
        return;
    }
    std::string start(4096, '\0');
    std::size_t size = 0;
    for (std::size_t count = 1; count > 0 && size < start.size(); size += count) {
        count = file.read(&start[size], start.size() - size);
    }
    start.resize(size);
    report.crLineEnds =
        start.find('\r') != std::string::npos && start.find('\n') == std::string::npos;
    // ASCII in UTF-16: every other byte zero, from the first or the second.
    std::size_t zeros[2] = {0, 0};
    for (std::size_t i = 0; i < size; ++i) {
        zeros[i % 2] += start[i] == '\0';
    }
    const bool marked = start.rfind("\xFF\xFE", 0) == 0 || start.rfind("\xFE\xFF", 0) == 0;
    report.utf16WithoutMark = !marked && size >= 4 &&
                              std::max(zeros[0], zeros[1]) * 2 >= size - 1 &&
                              std::min(zeros[0], zeros[1]) == 0;
}

} // namespace

CheckReport checkRun(const platform::ProgramHandle& program, const std::string& settingsPath,
                     GivenOrientation given) {
    CheckReport report;
    report.plan = planLaunch(Invocation{program, SettingsOf::checkedProgram}, settingsPath,
                             SettingsDetail::wholeModel, given);
    const LaunchPlan& plan = report.plan;
    report.documentation = platform::documentation(program);
    const std::string tmpPath = plan.settingsPath + std::string(tmpSuffix);
    const std::string savePath = plan.settingsPath + std::string(saveSuffix);
    // With nowhere to look there is no path, and ".tmp" would be one in the
    // working directory.
    if (plan.source != SettingsSource::nowhere) {
        report.standing = platform::standingAt(plan.settingsPath);
        report.tmp = platform::standingAt(tmpPath);
        report.save = platform::standingAt(savePath);
    }
    if (plan.settingsStatus == platform::ReadStatus::missing && plan.firstRunWrites) {
        report.prospect = platform::creationProspect(plan.settingsPath, savePath);
        report.firstRunFix = firstRunFix(*report.prospect, plan.settingsPath);
    }
    report.otherWritersFix = otherWritersFix(plan.otherWriters);
    if (plan.source != SettingsSource::argument) {
        for (const std::string& path :
             settingsSearchPaths(Invocation{program, SettingsOf::checkedProgram}).readOrder) {
            if (path != plan.settingsPath && platform::standingAt(path).what != Standing::nothing) {
                report.otherSettings.push_back(path);
            }
        }
    }
    report.workingDirectory = platform::workingDirectory();
    report.relativeName = isRelativeName(plan.parts.file);
    if (!report.workingDirectory.empty()) {
        report.fromWorkingDirectory = platform::pathIn(report.workingDirectory, plan.parts.file);
    }
    report.textTwin = plan.settingsStatus == platform::ReadStatus::missing &&
                      platform::standingAt(plan.settingsPath + ".txt").what == Standing::file;
    if (plan.source == SettingsSource::argument &&
        plan.settingsStatus == platform::ReadStatus::missing &&
        expandedText(plan.settingsPath) != plan.settingsPath) {
        report.expandedSettingsPath = expandedText(plan.settingsPath);
    }
    report.unexpandedPathEntries = unexpandedPathEntries();
    if (plan.settingsStatus == platform::ReadStatus::read) {
        gatherLines(report);
        gatherTextSlips(report);
        if (report.crLineEnds) {
            report.settingsFix = platform::fixStep(FixStep::lineFeedLineEnds, plan.settingsPath);
        }
    }
    if (plan.request) {
        report.shell = platform::planShellRequest(*plan.request);
        report.commandFix = commandFix(*report.shell, plan.parts.file);
        if (report.shell->obstacle == ShellPlan::Obstacle::noSuchName) {
            report.repairs = repairsOf(plan);
        }
        const CommandRepair* repair = workingRepair(report);
        const ShellPlan& planned = repair ? repair->shell : *report.shell;
        const std::string& parameters = repair ? repair->parameters : plan.parts.parameters;
        if (planned.kind == ShellPlan::Kind::program && !planned.parameterText) {
            report.parameterRepair = parameterRepairOf(planned.arguments, parameters);
        } else if (planned.obstacle == ShellPlan::Obstacle::openQuote) {
            // An apostrophe in a path is no quote: the words as the blanks
            // part them, where they make a path that exists.
            report.parameterRepair = parameterRepairOf(blankSeparated(parameters), parameters);
            if (report.parameterRepair && report.parameterRepair->joined.empty()) {
                report.parameterRepair.reset();
            }
        }
    }
    return report;
}

} // namespace tiltrun
