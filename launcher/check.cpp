// tiltrun-check's report: the plan and the dry run's answers gathered first,
// then written as text by functions that ask the platform nothing.
#include "launcher/check.h"
#include "launcher/text.h"
#include "platform/wrapping_quotes.h"
#include "settings/settings_parser.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace tiltrun {

namespace {

using platform::CreationProspect;
using platform::FixStep;
using platform::ShellPlan;
using platform::Standing;

bool isOrientationName(std::string_view name) {
    return name == landscapeSection || name == portraitSection;
}

// The number of letters to add, remove or change to turn one name into the
// other, counted up to 3.
std::size_t lettersApart(const std::string& a, const std::string& b) {
    constexpr std::size_t far = 3;
    if (a.size() > 64 || b.size() > 64 ||
        (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) >= far) {
        return far;
    }
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return std::min(row[b.size()], far);
}

// How a line misses being an orientation's header.
enum class HeaderSlip {
    none,
    caseOrBlanks, // a header but for letter case or blanks in its brackets
    spelled,      // a header whose name is a letter or two away
    surrounded,   // blanks (or a byte order mark) around the brackets
    unclosed,     // no ] at the end
    trailed,      // something after the ], a comment too
};

struct HeaderMiss {
    HeaderSlip slip = HeaderSlip::none;
    std::string section; // the orientation meant
};

HeaderMiss headerMiss(const NumberedLine& line) {
    const auto meant = [](const std::string& name) -> std::string {
        for (const char* orientation : {landscapeSection, portraitSection}) {
            if (name == orientation || (name.size() >= 3 && lettersApart(name, orientation) < 3)) {
                return orientation;
            }
        }
        return "";
    };
    if (line.header) {
        const std::string name = folded(line.section);
        const std::string section = meant(name);
        if (section.empty() || line.section == section) {
            return {};
        }
        return {name == section ? HeaderSlip::caseOrBlanks : HeaderSlip::spelled, section};
    }
    std::string text = line.assigns ? line.key + "=" + line.value : line.key;
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    const std::size_t open = text.find_first_not_of(" \t");
    if (open == std::string::npos || text[open] != '[') {
        return {};
    }
    const std::size_t close = text.find(']', open);
    const std::string section = meant(folded(
        text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1)));
    if (section.empty()) {
        return {};
    }
    if (close == std::string::npos) {
        return {HeaderSlip::unclosed, section};
    }
    return {folded(text.substr(close + 1)).empty() ? HeaderSlip::surrounded : HeaderSlip::trailed,
            section};
}

// The command of an entry line written as exec and a blank or a colon
// before it, instead of =, or nothing. An = later in the command ends the
// key there.
std::optional<std::string> commandWithoutEquals(const NumberedLine& line) {
    const std::size_t start = line.key.find_first_not_of(" \t");
    if (line.header || start == std::string::npos || folded(line.key.substr(start, 4)) != execKey) {
        return std::nullopt;
    }
    const std::size_t command = line.key.find_first_not_of(" \t:", start + 4);
    if (command == start + 4 || command == std::string::npos) {
        return std::nullopt;
    }
    return line.key.substr(command) + (line.assigns ? "=" + line.value : "");
}

// A key that is, or was very likely meant as, exec, or a line that is, or
// was very likely meant as, an orientation's header.
bool isTold(const NumberedLine& line) {
    if (line.header) {
        return isOrientationName(line.section) || headerMiss(line).slip != HeaderSlip::none;
    }
    return folded(line.key) == execKey || headerMiss(line).slip != HeaderSlip::none ||
           commandWithoutEquals(line);
}

std::string lineNumber(std::size_t number) {
    return number ? "line " + std::to_string(number) : std::string();
}

// The exec lines of the orientation's section, in file order: the first one
// counts.
std::vector<const NumberedLine*> execLines(const CheckReport& report) {
    std::vector<const NumberedLine*> lines;
    for (const NumberedLine& line : report.lines) {
        if (!line.header && line.section == report.plan.section && line.key == execKey) {
            lines.push_back(&line);
        }
    }
    return lines;
}

// " (line N)" for the exec line that counts, where lines are counted.
std::string countingLine(const CheckReport& report) {
    const std::vector<const NumberedLine*> lines = execLines(report);
    return lines.empty() || !lines.front()->number ? ""
                                                   : " (" + lineNumber(lines.front()->number) + ")";
}

std::string describeProspectObstacle(const CreationProspect& prospect) {
    const std::string subject = quoted(prospect.subject);
    switch (prospect.obstacle) {
    case CreationProspect::Obstacle::nameTooLong:
        return "the name is too long";
    case CreationProspect::Obstacle::noDirectory:
        return "the directory " + subject + " does not exist";
    case CreationProspect::Obstacle::noHome:
        return subject + ", where the user's settings directory would be made, does not exist";
    case CreationProspect::Obstacle::notADirectory:
        return subject + " is a file, not a directory";
    case CreationProspect::Obstacle::danglingLink:
        return subject + " is a link to " + quoted(prospect.linkTarget) +
               ", which does not exist, and tiltrun never writes through a link";
    case CreationProspect::Obstacle::noPermission:
        return "no permission to write in " + subject;
    case CreationProspect::Obstacle::readOnly:
        return "the file system of " + subject + " is read-only";
    case CreationProspect::Obstacle::saveNotRemovable:
        switch (prospect.saveReason) {
        case CreationProspect::SaveReason::directory:
            return subject + " is a directory, which a save cannot remove";
        case CreationProspect::SaveReason::othersInStickyDirectory:
            return subject + " belongs to another user in a directory that only lets owners "
                             "remove files";
        case CreationProspect::SaveReason::maybeALink:
            break;
        }
        return subject + " is left from an interrupted save, and cannot be told from a link "
                         "here, so a save does not remove it";
    case CreationProspect::Obstacle::lockHeld:
        return "another process holds the save lock of " + subject +
               ", and tiltrun gives up after two seconds";
    case CreationProspect::Obstacle::none:
        break;
    }
    return "";
}

std::string prospectFix(const CheckReport& report) {
    const CreationProspect& prospect = *report.prospect;
    const std::string subject = quoted(prospect.subject);
    switch (prospect.obstacle) {
    case CreationProspect::Obstacle::nameTooLong:
        return "name a settings file with a shorter name";
    case CreationProspect::Obstacle::noDirectory:
        return "make the directory first: " + escaped(report.firstRunFix);
    case CreationProspect::Obstacle::noHome:
        return "set HOME (or XDG_CONFIG_HOME) to a directory that exists, or make " + subject;
    case CreationProspect::Obstacle::notADirectory:
        return prospect.madeByFirstRun
                   ? "move the file " + subject + " away, so that a directory can stand there"
                   : "name a settings file in a directory that exists";
    case CreationProspect::Obstacle::danglingLink:
        if (prospect.subject != report.plan.settingsPath) {
            return "remove the link " + subject +
                   ", or make the directory it names: " + escaped(report.firstRunFix);
        }
        return "remove the link " + subject + ", or make " + quoted(prospect.linkedPath);
    case CreationProspect::Obstacle::noPermission:
    case CreationProspect::Obstacle::readOnly:
        return "name a settings file in a directory you can write to";
    case CreationProspect::Obstacle::saveNotRemovable:
        if (prospect.saveReason == CreationProspect::SaveReason::othersInStickyDirectory) {
            return "have its owner (or root) delete " + subject +
                   ", or name a settings file in a directory of your own";
        }
        return "delete " + subject + ", then run tiltrun again";
    case CreationProspect::Obstacle::lockHeld:
        return "let the process that holds it end (" + escaped(report.firstRunFix) +
               " names it), then run tiltrun again";
    case CreationProspect::Obstacle::none:
        break;
    }
    return "";
}

std::string describeMissing(const CheckReport& report) {
    if (report.plan.source == SettingsSource::nowhere) {
        return "  nowhere to look: tiltrun's own path is not known, neither HOME nor "
               "XDG_CONFIG_HOME is an absolute path, and XDG_CONFIG_DIRS names no absolute "
               "directory; tiltrun reads and writes no settings file\n";
    }
    if (!report.plan.firstRunWrites) {
        return "  missing, and tiltrun writes no settings file: there is no user's "
               "directory, as neither HOME nor XDG_CONFIG_HOME is an absolute path\n";
    }
    const CreationProspect& prospect = *report.prospect;
    if (!prospect.possible()) {
        return "  missing, and tiltrun could not write the default settings there: " +
               describeProspectObstacle(prospect) + "\n";
    }
    std::string made;
    for (const std::string& directory : prospect.directoriesMade) {
        made += (made.empty() ? ", after making " : " and ") + quoted(directory);
    }
    return "  missing: tiltrun would write the default settings there, an empty command "
           "for each orientation" +
           made + "\n";
}

// The permission bits as chmod takes them, with the set-id and sticky bits.
std::string modeText(unsigned mode) {
    std::string text;
    for (int shift = 9; shift >= 0; shift -= 3) {
        text += static_cast<char>('0' + ((mode >> shift) & 7));
    }
    return text;
}

// Who else can change the settings file, and through which place: the file
// itself, a directory above it, or a link on the way to it.
std::string describeOtherWriters(const platform::OtherWriters& writers) {
    using Cause = platform::OtherWriters::Cause;
    if (writers.cause == Cause::moved) {
        return "  changed while it was read: tiltrun takes no command from it\n";
    }
    const std::string place = (writers.link        ? "the link "
                               : writers.directory ? "the directory "
                                                   : "") +
                              quoted(writers.place) + ", owned by " + escaped(writers.owner) +
                              " with mode " + modeText(writers.mode);
    std::string who;
    switch (writers.cause) {
    case Cause::owner:
        who = "it is not yours, and " + escaped(writers.owner) + " can change it";
        break;
    case Cause::everyone:
        who = "everyone can write " + std::string(writers.directory ? "in it" : "it");
        break;
    case Cause::group: {
        std::string members;
        for (const std::string& member : writers.members) {
            members += (members.empty() ? "" : ", ") + escaped(member);
        }
        if (writers.moreMembers) {
            members += " and " + std::to_string(writers.moreMembers) + " more";
        }
        who = "group " + escaped(writers.group) + " can write " +
              (writers.directory ? "in it" : "it") +
              (members.empty() ? ", and the account lists do not show its owner as its only "
                                 "member"
                               : ", and has other members: " + members);
        break;
    }
    case Cause::accessList: {
        std::string listed;
        for (const std::string& name : writers.members) {
            listed += (listed.empty() ? "" : ", ") + escaped(name);
        }
        if (writers.moreMembers) {
            listed += " and " + std::to_string(writers.moreMembers) + " more";
        }
        const std::string what = writers.directory ? "write in it" : "write it";
        who = listed.empty() ? "its access list, which could not be read, may let others " + what
                             : "its access list lets others " + what + ": " + listed;
        break;
    }
    case Cause::none:
    case Cause::moved:
        break;
    }
    return "  others can change it, so tiltrun opens none of its commands: " + place + ": " + who +
           "\n";
}

// The command that leaves the place to its owner alone, as printed.
std::string otherWritersStep(const platform::OtherWriters& writers, const std::string& fix) {
    using Cause = platform::OtherWriters::Cause;
    if (writers.cause == Cause::moved) {
        return "Next: run tiltrun-check again once nothing changes the settings file\n";
    }
    if (writers.cause == Cause::owner) {
        return "Next: as root, make it yours: " + escaped(fix) +
               "; or put your settings in a file of your own\n";
    }
    return "Next: " + std::string(writers.ownerIsUser ? "" : "as root, ") +
           "take the write permission from everyone but its owner: " + escaped(fix) + "\n";
}

std::string describeSettings(const CheckReport& report) {
    const LaunchPlan& plan = report.plan;
    switch (plan.settingsStatus) {
    case platform::ReadStatus::read: {
        const std::size_t count = plan.settings->sections().size();
        return "  loaded: " + std::to_string(count) + (count == 1 ? " section" : " sections") +
               (plan.source == SettingsSource::system
                    ? ", the system's settings: tiltrun writes nothing there\n"
                    : "\n") +
               (plan.otherWriters.none() ? "" : describeOtherWriters(plan.otherWriters));
    }
    case platform::ReadStatus::missing:
        return describeMissing(report);
    case platform::ReadStatus::unreadable:
        break;
    }
    if (report.standing.what == Standing::directory) {
        return "  is a directory, not a file: tiltrun reads nothing from it and writes nothing "
               "there\n";
    }
    if (report.standing.what == Standing::fifo) {
        return "  is a FIFO whose end did not come within 2 s: tiltrun takes nothing from it\n";
    }
    if (report.standing.what == Standing::other) {
        return "  is a device or socket, not a file: tiltrun never opens one\n";
    }
    return "  exists but cannot be read: tiltrun leaves it as it is\n";
}

// The files later in the search order, which this one hides; and a path
// that holds what only a shell expands.
std::string describeOtherSettings(const CheckReport& report) {
    std::string text;
    for (const std::string& path : report.otherSettings) {
        text += "  also there: " + quoted(path) +
                ", which does not count: the first file found in the search order does\n";
    }
    if (report.textTwin) {
        text += "  beside it: " + quoted(report.plan.settingsPath + ".txt") +
                ", very likely the settings saved with .txt after the name, which Windows hides\n";
    }
    if (!report.expandedSettingsPath.empty()) {
        text += "  no shell expanded the ~ or $VARIABLE in this path, and tiltrun takes it as it "
                "stands; expanded, it is " +
                quoted(report.expandedSettingsPath) + "\n";
    }
    return text;
}

// The lines too long to be read, by number: nothing in them counts.
std::string describeLongLines(const LaunchPlan& plan) {
    constexpr std::size_t named = 10;
    const std::vector<std::size_t> none;
    const std::vector<std::size_t>& lines = plan.settings ? plan.settings->longLines() : none;
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < named; ++i) {
        text += "  line " + std::to_string(lines[i]) + " is longer than " +
                std::to_string(settingsLineLimit) + " bytes: tiltrun takes nothing from it\n";
    }
    if (lines.size() > named) {
        const std::size_t more = lines.size() - named;
        text += "  and " + std::to_string(more) + (more == 1 ? " more line" : " more lines") +
                " as long\n";
    }
    return text;
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

// Side files that an interrupted save leaves behind.
std::string describeLeftovers(const CheckReport& report) {
    const std::string path = report.plan.settingsPath;
    std::string text;
    if (report.tmp.what != Standing::nothing) {
        text += "  left over: " + quoted(path + std::string(tmpSuffix)) +
                (report.plan.settingsStatus == platform::ReadStatus::missing
                     ? ": an interrupted save may have left your earlier settings there\n"
                     : ": an earlier version of your settings from an interrupted save; delete "
                       "it once you have looked at it\n");
    }
    const bool saveBlocks = report.prospect && report.prospect->obstacle ==
                                                   CreationProspect::Obstacle::saveNotRemovable;
    if (report.save.what != Standing::nothing && !saveBlocks) {
        text += "  left over: " + quoted(path + std::string(saveSuffix)) +
                ": the new text of an interrupted save; the next save replaces it\n";
    }
    return text;
}

// Which screen was measured and by which rule; then, a line each, the other
// screens and a [screen] name that matched none of them.
std::string describeScreen(const LaunchPlan& plan) {
    const platform::ScreenSize& screen = plan.screen;
    std::string text = sizeText(screen.width, screen.height) + ", ";
    switch (screen.source) {
    case platform::ScreenSource::none:
        if (screen.tried.empty()) {
            return text + "no display: neither WAYLAND_DISPLAY nor DISPLAY is set\n";
        }
        return text + "no display answered: tried " + escaped(joined(screen.tried, " and ")) +
               ", waited " + std::to_string(screen.waitedMilliseconds) + " ms\n";
    case platform::ScreenSource::system:
        text += "the primary screen, as the system measures it\n";
        if (plan.screenOutput.value) {
            text += "  [screen] " + std::string(outputKey) + "=" +
                    escaped(*plan.screenOutput.value) +
                    " is not used here: tiltrun takes the primary screen\n";
        }
        return text;
    case platform::ScreenSource::wayland:
        text += screen.name.empty() ? "a Wayland output without a name"
                                    : "Wayland output " + escaped(screen.name);
        break;
    case platform::ScreenSource::x11:
        text += screen.name.empty() ? "the X11 screen" : "X11 monitor " + escaped(screen.name);
        break;
    }
    switch (screen.rule) {
    case platform::ScreenRule::named:
        text += ", named by [screen] " + std::string(outputKey);
        break;
    case platform::ScreenRule::primary:
        text += ", the primary monitor";
        break;
    case platform::ScreenRule::builtInPanel:
        text += ", the built-in panel";
        break;
    case platform::ScreenRule::first:
        text += screen.others.empty() ? ", the only screen" : ", the first screen";
        break;
    }
    text += "\n";
    // Names come from the display server, as any bytes: controls are shown
    // escaped, and the name sought quoted, so that a blank in it shows.
    std::vector<std::string> names;
    if (!screen.name.empty()) {
        names.push_back(escaped(screen.name));
    }
    for (const platform::OtherScreen& other : screen.others) {
        text +=
            "  also connected: " +
            (other.name.empty() ? std::string("a screen without a name") : escaped(other.name)) +
            ", " + sizeText(other.width, other.height) + "\n";
        if (!other.name.empty()) {
            names.push_back(escaped(other.name));
        }
    }
    if (screen.namedNotFound) {
        text += "  no screen is named " + quoted(plan.screenOutput.value.value_or("")) +
                " ([screen] " + outputKey + "): " +
                (names.empty() ? std::string("the screens have no names")
                               : "the names are " + joined(names, ", ")) +
                "\n";
    }
    return text;
}

std::string describeProgram(const ShellPlan& shell) {
    std::string text = "Opens: the program " + quoted(shell.target) + "\n";
    if (shell.unreadable) {
        text += "Note: this user may execute it but not read it: a compiled program starts so, "
                "a script does not, as its interpreter cannot read it either\n";
    }
    if (shell.parameterText) {
        text += "Parameter text: " + escaped(*shell.parameterText) + "\n" +
                "Parameters as the program will most likely read them, one per line (" +
                std::to_string(shell.arguments.size()) + "):\n";
    } else {
        text += "Parameters, one per line (" + std::to_string(shell.arguments.size()) + "):\n";
    }
    for (const std::string& argument : shell.arguments) {
        text += escaped(argument) + "\n";
    }
    return text;
}

// "as" and a line to type, its control characters named in words (a tab
// shown as \t would be typed as two characters).
std::string writtenAs(const std::string& line) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text = "as ";
    std::vector<std::string> names;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            text += c;
            continue;
        }
        const std::string name =
            byte == '\t' ? "<tab>"
                         : std::string("<control 0x") + hex[byte >> 4] + hex[byte & 15] + ">";
        text += name;
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? ", where " : ", and ") + names[i] + " stands for " +
                (names[i] == "<tab>" ? "a tab" : "that control character");
    }
    return text;
}

// The command with the parameters as meant, where they were not.
std::string repairedCommand(const CheckReport& report, const std::string& file,
                            const std::string& command) {
    if (!report.parameterRepair) {
        return command;
    }
    const std::string& parameters = report.parameterRepair->parameters;
    return file + (parameters.empty() ? "" : "|" + parameters);
}

// Why the program would not get the parameters as meant, a line each.
std::string describeParameterRepair(const CheckReport& report, const std::string& start) {
    if (!report.parameterRepair) {
        return "";
    }
    const ParameterRepair& repair = *report.parameterRepair;
    std::string text;
    if (repair.expanded) {
        // Either: the cause line before it tells the same of the name.
        const bool either = report.shell && report.shell->kind != ShellPlan::Kind::program;
        text += start + "~ and $VARIABLES in the parameters are not expanded" +
                (either ? " either" : "") + ": no shell reads them\n";
    }
    if (!repair.comment.empty()) {
        text += start + "# and ; after the command begin no comment: the program would get " +
                quoted(repair.comment) + " as parameters\n";
    }
    if (!repair.joined.empty()) {
        text += start + quoted(repair.joined) +
                (repair.joined.find('\'') == std::string::npos
                     ? " exists, and its blanks split it unless it is quoted\n"
                     : " exists, and its ' begins a quote and its blanks split it, unless it "
                       "stands in double quotes\n");
    }
    return text;
}

// The first way of writing the command that names something that exists.
const CommandRepair* workingRepair(const CheckReport& report) {
    for (const CommandRepair& repair : report.repairs) {
        if (repair.shell.obstacle != ShellPlan::Obstacle::noSuchName) {
            return &repair;
        }
    }
    return nullptr;
}

std::string describeRepair(const CommandRepair& repair, const std::string& file, bool unsure) {
    switch (repair.kind) {
    case CommandRepair::Kind::trimmed:
        return "the blanks around the name are part of it";
    case CommandRepair::Kind::unquoted:
        return "the quotes around the name are part of it: tiltrun takes the name as it stands";
    case CommandRepair::Kind::expanded:
        if (unsure && file.find('%') != std::string::npos) {
            return "%VARIABLES% in the name may not be expanded: some versions of Windows expand "
                   "them there and others do not; the name expanded opens on all";
        }
        return std::string(file.find('~') != std::string::npos   ? "~ is"
                           : file.find('$') != std::string::npos ? "$VARIABLES are"
                                                                 : "%VARIABLES% are") +
               " not expanded: no shell reads the name";
    case CommandRepair::Kind::wholeQuoted:
        return "the quotes around the whole command are part of it: tiltrun takes the command as "
               "it stands";
    case CommandRepair::Kind::unescaped:
        return "a \\ before a blank stays in the name: no shell reads it, and a name may hold "
               "blanks as they are";
    case CommandRepair::Kind::scheme:
        return "a web address needs its scheme, as in " + escaped(repair.file);
    case CommandRepair::Kind::pathEntry:
        return "PATH's entry " + quoted(repair.entry) +
               " holds it, but tiltrun searches only absolute directories, and no shell expanded "
               "that entry when PATH was set";
    case CommandRepair::Kind::split:
        break;
    }
    return quoted(repair.file) + " exists, and a | must stand between it and its parameters";
}

// The interpreter a script's "#!" line names: its first word.
std::string interpreterOf(const ShellPlan& shell) {
    return shell.scriptLine.substr(0, shell.scriptLine.find_first_of(" \t"));
}

// A "#!" line whose env is given its program and parameters without -S.
bool envNameHasBlank(const ShellPlan& shell) {
    return shell.interpreter.find_first_of(" \t") != std::string::npos;
}

// A document's name that counts from the working directory: a path that
// does not begin at the root, or a file's name with an extension.
bool isRelativeName(const std::string& file) {
    if (file.empty() || file.front() == '/' || file.front() == '~' || file.front() == '$' ||
        file.find("://") != std::string::npos || file.find(':') == 1) {
        return false;
    }
    const std::size_t dot = file.rfind('.');
    return file.find('/') != std::string::npos || file.find('\\') != std::string::npos ||
           (dot != std::string::npos && dot > 0 && dot + 1 < file.size() &&
            file.find_first_of(" \t") == std::string::npos);
}

// Why nothing would open, as far as the command tells: one or two lines.
std::string describeNothing(const CheckReport& report) {
    const ShellPlan& shell = *report.shell;
    const std::string& file = report.plan.parts.file;
    switch (shell.obstacle) {
    case ShellPlan::Obstacle::notExecutable:
        return "Opens nothing: " + quoted(shell.target) +
               (shell.target == file ? "" : ", found in PATH for " + quoted(file)) +
               ", is a program that is not executable\n";
    case ShellPlan::Obstacle::onlyRelativePath:
        return "Opens nothing: only an empty or relative entry of PATH finds " + quoted(file) +
               ", as " + quoted(shell.target) + ", and tiltrun searches only absolute ones\n";
    case ShellPlan::Obstacle::openQuote:
        return "Opens nothing: the parameters leave the quote at character " +
               std::to_string(shell.openQuote + 1) +
               " open: " + escaped(report.plan.parts.parameters.substr(shell.openQuote)) + "\n" +
               describeParameterRepair(report, "Cause: ");
    case ShellPlan::Obstacle::noDocumentHelper:
        if (!shell.target.empty()) {
            return "Opens nothing: tiltrun-open, which opens documents and URIs, is not "
                   "executable: " +
                   quoted(shell.target) + "\n";
        }
        return "Opens nothing: tiltrun-open, which opens documents and URIs, is neither beside "
               "the program nor in ../libexec/tiltrun from it\n";
    case ShellPlan::Obstacle::windowsPath:
        return "Opens nothing: no program, file, directory or URI has that name\n"
               "Cause: this is a Windows path; here a path begins at /, as in /usr/bin/app\n";
    case ShellPlan::Obstacle::notStartable:
        return "Opens nothing: " + quoted(shell.target) +
               " is executable, but the system cannot start it: it is no compiled program, and "
               "has no first line #! naming its interpreter\n";
    case ShellPlan::Obstacle::noInterpreter: {
        const std::string& line = shell.scriptLine;
        const std::string start = "Opens nothing: the first line of " + quoted(shell.target);
        if (line.empty()) {
            return start + " is #! without an interpreter\n";
        }
        if (line.back() == '\r') {
            return start + ", #!" + escaped(line) +
                   ", ends in a CR (a Windows line end), which the system takes as part of "
                   "the interpreter's name or argument\n";
        }
        return start + " names the interpreter " + quoted(interpreterOf(shell)) +
               ", which is not an executable file\n";
    }
    case ShellPlan::Obstacle::interpreterDirectory:
        return "Opens nothing: the first line of " + quoted(shell.target) + ", #!" +
               escaped(shell.scriptLine) + ", names the directory " + quoted(interpreterOf(shell)) +
               ", not an interpreter\n";
    case ShellPlan::Obstacle::noEnvProgram:
        return "Opens nothing: the first line of " + quoted(shell.target) + ", #!" +
               escaped(shell.scriptLine) + ", has env run " + quoted(shell.interpreter) +
               (envNameHasBlank(shell)
                    ? ", as one name: only env -S splits the rest of the line into words\n"
                    : ", which is in no directory of PATH\n");
    case ShellPlan::Obstacle::foreignMachine:
        return "Opens nothing: " + quoted(shell.target) + " is a compiled program for " +
               shell.machine + ", which this system does not run\n";
    case ShellPlan::Obstacle::noLoader:
        return "Opens nothing: " + quoted(shell.target) + " is a compiled program whose loader, " +
               quoted(shell.loader) + ", does not exist\n";
    case ShellPlan::Obstacle::unreadableScript:
        return "Opens nothing: " + quoted(shell.target) +
               " is a script this user may execute but not read, and its interpreter reads it "
               "as this user\n";
    case ShellPlan::Obstacle::brokenShortcut:
        return "Opens nothing: the shortcut " + quoted(shell.shortcut) +
               " names no target that can be read\n";
    case ShellPlan::Obstacle::hiddenEntry:
        return "Opens nothing: the desktop entry " + quoted(shell.target) +
               " says Hidden=true, which makes it count as deleted\n";
    case ShellPlan::Obstacle::unstartableEntry:
        return "Opens nothing: the desktop entry " + quoted(shell.target) +
               (shell.tryExec.empty()
                    ? " describes no application that can start: it has no Exec line, or its "
                      "Type is not Application\n"
                    : " starts nothing here: its TryExec program " + quoted(shell.tryExec) +
                          " is not installed\n");
    case ShellPlan::Obstacle::noSuchName:
    case ShellPlan::Obstacle::none:
        break;
    }
    std::string text = "Opens nothing: no program, file, directory or URI has that name\n";
    // A name that exists nowhere is told by what it shows, not by a guess.
    const CommandRepair* repair = workingRepair(report);
    if (!repair && !report.repairs.empty() &&
        report.repairs.front().kind != CommandRepair::Kind::split) {
        repair = &report.repairs.front();
    }
    if (repair) {
        text += "Cause: " + describeRepair(*repair, file, shell.expansionUnsure) + "\n";
        if (repair == workingRepair(report)) {
            text += describeParameterRepair(report, "Cause: ");
        }
    }
    if (!shell.searched.empty()) {
        text += "PATH's directories searched:";
        for (const std::string& directory : shell.searched) {
            text += " " + quoted(directory);
        }
        text += "\n";
        if (!report.unexpandedPathEntries.empty()) {
            text += "PATH's entries not searched, as no shell expanded them:";
            for (const std::string& entry : report.unexpandedPathEntries) {
                text += " " + quoted(entry);
            }
            text += "\n";
        }
    }
    if (isRelativeName(file) && !workingRepair(report)) {
        text += "Looked for from the working directory: " + quoted(report.workingDirectory) +
                ", which tiltrun takes from what starts it\n";
    }
    return text;
}

// Which way GIO would take to the session bus, for a document or desktop entry.
std::string describeBus(const ShellPlan& shell) {
    switch (shell.bus) {
    case ShellPlan::Bus::withBus:
        return "Launch: with the session bus\n" +
               (shell.busName.empty()
                    ? std::string()
                    : "D-Bus starts it as " + shell.busName +
                          (shell.kind == ShellPlan::Kind::application
                               ? ", and the command line runs only without the bus\n"
                               : "\n"));
    case ShellPlan::Bus::silent:
        return "Launch: without the session bus, which did not answer\n";
    case ShellPlan::Bus::none:
        return "Launch: without a session bus, as there is none to use\n";
    case ShellPlan::Bus::notAsked:
        break;
    }
    return "";
}

std::string describeApplication(const ShellPlan& shell) {
    std::string text = "Opens: the application " + quoted(shell.application) +
                       ", which the desktop entry " + quoted(shell.target) + " describes\n" +
                       "Command line, one argument per line (" +
                       std::to_string(shell.arguments.size()) + "):\n";
    for (const std::string& argument : shell.arguments) {
        text += escaped(argument) + "\n";
    }
    return text + describeBus(shell);
}

// What the shell does with the name on the way: a shortcut followed, and
// %VARIABLES% expanded.
std::string describeNameTaken(const ShellPlan& shell) {
    std::string text;
    if (!shell.shortcut.empty()) {
        text += "Through the shortcut " + quoted(shell.shortcut) +
                ", with its own target and parameters, before those given\n";
    }
    if (!shell.expandedName.empty()) {
        text += "Note: ShellExecuteEx expands the %VARIABLES% in the name on this system (Wine), "
                "as " +
                quoted(shell.expandedName) + "; Windows itself may not\n";
    }
    return text;
}

// Why nothing would open, after the shortcut the name led through.
std::string describeNothingThrough(const CheckReport& report) {
    const ShellPlan& shell = *report.shell;
    return (shell.obstacle == ShellPlan::Obstacle::brokenShortcut ? "" : describeNameTaken(shell)) +
           describeNothing(report);
}

std::string describeOpening(const CheckReport& report) {
    if (!report.plan.otherWriters.none()) {
        return "Opens nothing: others can change the settings file\n";
    }
    if (!report.shell) {
        return "Opens nothing: the program or document is empty\n";
    }
    const ShellPlan& shell = *report.shell;
    switch (shell.kind) {
    case ShellPlan::Kind::program:
        return describeNameTaken(shell) + describeProgram(shell);
    case ShellPlan::Kind::document:
        if (shell.application.empty()) {
            return describeNameTaken(shell) + "Opens nothing: no application is set to open " +
                   escaped(shell.target) + (shell.type.empty() ? "" : ", of type " + shell.type) +
                   "\n";
        }
        return describeNameTaken(shell) + "Opens: " + escaped(shell.target) + " with " +
               escaped(shell.application) + " (the parameters are not used)\n" +
               describeBus(shell) +
               (shell.scriptWithoutExecuteBit
                    ? "Note: " + quoted(report.plan.parts.file) +
                          " begins with #!, but is not executable: it opens as a document in " +
                          escaped(shell.application) +
                          "\nTo run it as a program: " + escaped(report.commandFix) + "\n"
                    : "");
    case ShellPlan::Kind::application:
        return describeApplication(shell);
    case ShellPlan::Kind::nothing:
        break;
    }
    return describeNothingThrough(report);
}

// Names and their lines, on one line: "  sections there: [a] (line 1), ..."
std::string listedLines(const std::string& what, const std::vector<NumberedLine>& lines) {
    if (lines.empty()) {
        return what == "sections there" ? "  the file has no section headers\n" : "";
    }
    std::vector<std::string> names;
    for (const NumberedLine& line : lines) {
        names.push_back((line.header ? "[" + escaped(line.section) + "]" : quoted(line.key)) +
                        (line.number ? " (" + lineNumber(line.number) + ")" : ""));
    }
    return "  " + what + ": " + joined(names, ", ") + "\n";
}

std::string describeTextSlips(const CheckReport& report) {
    if (report.crLineEnds) {
        return "  its lines end in CR alone, not LF: tiltrun reads the whole file as one line\n";
    }
    if (report.utf16WithoutMark) {
        return "  it is written in UTF-16 without the byte order mark that tells it: tiltrun "
               "reads it as UTF-8\n";
    }
    return "";
}

std::string describeCommand(const CheckReport& report) {
    const LaunchPlan& plan = report.plan;
    if (!plan.command.value) {
        // A section without entries is in the file, though not in the model.
        const bool headerFound = plan.command.sectionFound ||
                                 std::any_of(report.lines.begin(), report.lines.end(),
                                             [&plan](const NumberedLine& line) {
                                                 return line.header && line.section == plan.section;
                                             });
        return headerFound
                   ? "Command: none: section [" + plan.section + "] has no key " + execKey + "\n" +
                         listedLines("keys under [" + plan.section + "]", report.keys)
                   : "Command: none: there is no section [" + plan.section + "]\n" +
                         describeTextSlips(report) + listedLines("sections there", report.headers);
    }
    std::string text = "Command: [" + plan.section + "] " + execKey + "=" +
                       escaped(*plan.command.value) + countingLine(report) + "\n";
    if (!plan.parts.file.empty()) {
        text += "Program or document: " + quoted(plan.parts.file) + "\n";
    }
    return text + describeOpening(report);
}

// Every exec line of the orientation's section after the first, which
// alone counts, wherever its block stands.
std::string describeLosingLines(const CheckReport& report) {
    const std::vector<const NumberedLine*> lines = execLines(report);
    if (lines.size() < 2) {
        return "";
    }
    std::string text = "Lines that do not count:\n";
    const std::string first =
        lines.front()->number ? lineNumber(lines.front()->number) : std::string("an earlier one");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        text += "  " + (lines[i]->number ? lineNumber(lines[i]->number) : "another") + ": " +
                execKey + " under [" + report.plan.section + "] again; only the first, " + first +
                ", counts\n";
    }
    return text;
}

// What the file holds that was very likely meant as a section or key of the
// launcher's own, named so that the user sees what to fix.
std::string describeNearMisses(const CheckReport& report) {
    std::string text;
    for (const NumberedLine& line : report.lines) {
        const std::string at = line.number ? lineNumber(line.number) + ": " : "";
        const std::string key = folded(line.key);
        const HeaderMiss miss = headerMiss(line);
        if (line.header) {
            if (miss.slip != HeaderSlip::none) {
                text += "  " + at + "section [" + escaped(line.section) + "] is not [" +
                        miss.section +
                        (miss.slip == HeaderSlip::caseOrBlanks ? "]: letter case and blanks count\n"
                                                               : "]: a letter or two differ\n");
            }
        } else if (line.key != execKey && key == execKey) {
            text += "  " + at + "key " + quoted(line.key) + " in section [" +
                    escaped(line.section) + "] is not " + execKey +
                    ": letter case and blanks count\n";
        } else if (commandWithoutEquals(line)) {
            text += "  " + at + quoted(line.key) + " has no = after " + execKey +
                    (line.assigns ? ": all before the line's first = is a key of its own\n"
                                  : ": the whole line is a key of its own\n");
        } else if (miss.slip != HeaderSlip::none) {
            const std::string whole = line.assigns ? line.key + "=" + line.value : line.key;
            text += "  " + (line.number ? at : "line ") + quoted(whole) +
                    " is not a section header: " +
                    (miss.slip == HeaderSlip::unclosed ? "it must end with ]\n"
                     : miss.slip == HeaderSlip::trailed
                         ? "nothing may follow its ], not even a comment\n"
                         : "it must begin with [ and end with ], with nothing around them\n");
        }
    }
    return text.empty() ? "" : "Near misses:\n" + text;
}

// The fix of the first near miss that keeps the orientation's command from
// being found, where its line is known.
std::string nearMissFix(const CheckReport& report) {
    const std::string& section = report.plan.section;
    for (const NumberedLine& line : report.lines) {
        if (!line.number) {
            continue;
        }
        const std::string key = folded(line.key);
        const bool header = headerMiss(line).section == section;
        if (header) {
            return "write " + lineNumber(line.number) + " as [" + section + "]";
        }
        const std::optional<std::string> command = commandWithoutEquals(line);
        if (command && line.section == section) {
            return "write " + lineNumber(line.number) + " " + writtenAs(execKey + ("=" + *command));
        }
        if (!line.header && line.section == section && line.key != execKey && key == execKey) {
            const std::size_t value = line.value.find_first_not_of(" \t");
            return "write " + lineNumber(line.number) + " " +
                   writtenAs(execKey +
                             ("=" + (value == std::string::npos ? std::string()
                                                                : line.value.substr(value))));
        }
    }
    return "";
}

std::string editStep(const CheckReport& report, const std::string& what) {
    return "Next: edit " + quoted(report.plan.settingsPath) + ": " + what + "\n";
}

// The step for a command that names something, which would not open.
std::string commandStep(const CheckReport& report) {
    const ShellPlan& shell = *report.shell;
    const std::string line = "the " + std::string(execKey) + " line under [" + report.plan.section +
                             "]" + countingLine(report);
    if (shell.kind == ShellPlan::Kind::document) {
        return "Next: set the application that opens " +
               (shell.type.empty() ? std::string("it") : shell.type) +
               (shell.typeFix.empty() ? "" : ": " + shell.typeFix) + "\n";
    }
    switch (shell.obstacle) {
    case ShellPlan::Obstacle::notExecutable:
        return "Next: make it executable: " + escaped(report.commandFix) + "\n";
    case ShellPlan::Obstacle::onlyRelativePath:
        return editStep(report, "name the program by its full path in " + line + ": " + execKey +
                                    "=" + escaped(shell.target) +
                                    (report.plan.command.value->find('|') == std::string::npos
                                         ? ""
                                         : "|" + escaped(report.plan.parts.parameters)));
    case ShellPlan::Obstacle::openQuote:
        if (report.parameterRepair) {
            return editStep(
                report, "write " + line + " " +
                            writtenAs(execKey +
                                      ("=" + repairedCommand(report, report.plan.parts.file, {}))));
        }
        return editStep(report, "close the quote at character " +
                                    std::to_string(shell.openQuote + 1) + " of the parameters in " +
                                    line + ", or put a \\ before it");
    case ShellPlan::Obstacle::noDocumentHelper:
        if (!shell.target.empty()) {
            return "Next: make it executable: " + escaped(report.commandFix) + "\n";
        }
        return "Next: install tiltrun-open beside tiltrun, or in ../libexec/tiltrun from it\n";
    case ShellPlan::Obstacle::windowsPath:
        return editStep(report, "name the program in " + line +
                                    " by its path on this system, or by its name in PATH");
    case ShellPlan::Obstacle::notStartable:
        return "Next: put a first line #!/bin/sh, or #! and the interpreter it is written for, "
               "in " +
               quoted(shell.target) + "\n";
    case ShellPlan::Obstacle::noInterpreter: {
        if (!shell.scriptLine.empty() && shell.scriptLine.back() == '\r') {
            return "Next: end the lines of " + quoted(shell.target) +
                   " with LF alone, not CR LF: " + escaped(report.commandFix) + "\n";
        }
        return "Next: write the first line of " + quoted(shell.target) +
               " as #! and the path of its interpreter" +
               (report.commandFix.empty() ? std::string()
                                          : ", which " + escaped(report.commandFix) + " tells") +
               "\n";
    }
    case ShellPlan::Obstacle::interpreterDirectory:
        return "Next: write the first line of " + quoted(shell.target) +
               " as #! and the path of the interpreter it is written for, such as #!/bin/sh or "
               "#!/usr/bin/env python3\n";
    case ShellPlan::Obstacle::noEnvProgram:
        if (envNameHasBlank(shell)) {
            return "Next: write the first line of " + quoted(shell.target) + " as #!" +
                   escaped(interpreterOf(shell)) + " -S " + escaped(shell.interpreter) + "\n";
        }
        return "Next: install " + quoted(shell.interpreter) + ", or write the first line of " +
               quoted(shell.target) + " as #! and the path of the interpreter it is written for\n";
    case ShellPlan::Obstacle::foreignMachine:
        return "Next: install a build of it made for this system's machine, which " +
               escaped(report.commandFix) + " names\n";
    case ShellPlan::Obstacle::noLoader:
        return "Next: install the C library that brings " + quoted(shell.loader) +
               ", or a build of the program made for this system's own\n";
    case ShellPlan::Obstacle::unreadableScript:
        return "Next: have its owner make it readable: " + escaped(report.commandFix) + "\n";
    case ShellPlan::Obstacle::brokenShortcut:
        return editStep(report, "name the shortcut's program or document itself in " + line +
                                    ", or make the shortcut again");
    case ShellPlan::Obstacle::hiddenEntry:
        return editStep(report, "name another application in " + line +
                                    ", or remove Hidden=true "
                                    "from " +
                                    quoted(shell.target));
    case ShellPlan::Obstacle::unstartableEntry:
        if (!shell.tryExec.empty()) {
            return "Next: install the program " + quoted(shell.tryExec) +
                   ", or name another application in " + line + "\n";
        }
        return editStep(report, line + " must name a program, a document, or a desktop entry "
                                       "of an application");
    case ShellPlan::Obstacle::noSuchName:
    case ShellPlan::Obstacle::none:
        break;
    }
    if (const CommandRepair* repair = workingRepair(report)) {
        const std::string command = repairedCommand(report, repair->file, repair->command);
        return editStep(report, "write " + line + " " + writtenAs(execKey + ("=" + command)));
    }
    return editStep(report, line + " must name a program or document that exists");
}

std::string nextStep(const CheckReport& report) {
    const LaunchPlan& plan = report.plan;
    const std::string command = "exec=PROGRAM-OR-DOCUMENT|PARAMETERS";
    const std::string path = quoted(plan.settingsPath);
    if (!plan.otherWriters.none()) {
        return otherWritersStep(plan.otherWriters, report.otherWritersFix);
    }
    if (plan.source == SettingsSource::system && !plan.userSettingsPath.empty()) {
        return "Next: put your own settings in " + quoted(plan.userSettingsPath) +
               ", which comes before " + path + ": a line " + command + " under [" + plan.section +
               "]\n";
    }
    if (plan.settingsStatus == platform::ReadStatus::unreadable) {
        if (report.standing.what == Standing::directory) {
            return plan.source == SettingsSource::argument
                       ? "Next: name a settings file, not the directory " + path + "\n"
                       : "Next: move the directory " + path +
                             " away: tiltrun's settings file stands there\n";
        }
        if (report.standing.what == Standing::fifo) {
            return "Next: have what writes " + path +
                   " end it within 2 s, or write the settings to a file and name that\n";
        }
        if (report.standing.what == Standing::other) {
            return "Next: name a settings file, not " + path + "\n";
        }
        return "Next: make " + path + " readable, or name another settings file\n";
    }
    if (report.textTwin) {
        return "Next: rename " + quoted(plan.settingsPath + ".txt") + " to " + path + "\n";
    }
    if (!report.expandedSettingsPath.empty()) {
        return "Next: give the settings path as " + quoted(report.expandedSettingsPath) +
               " where it is written (a desktop entry's Exec expands no ~ and no $VARIABLE)\n";
    }
    if (plan.settingsStatus == platform::ReadStatus::missing && !plan.firstRunWrites) {
        return "Next: set HOME to your home directory, or name a settings file\n";
    }
    if (plan.settingsStatus == platform::ReadStatus::missing && report.prospect &&
        !report.prospect->possible()) {
        return "Next: " + prospectFix(report) + "\n";
    }
    if (plan.settingsStatus == platform::ReadStatus::missing && report.tmp.what == Standing::file) {
        return "Next: to get your earlier settings back, rename " +
               quoted(plan.settingsPath + std::string(tmpSuffix)) + " to " + path + "\n";
    }
    if (report.shell) {
        return commandStep(report);
    }
    const std::vector<const NumberedLine*> lines = execLines(report);
    if (lines.size() > 1 && lines.front()->number) {
        return editStep(report, lineNumber(lines.front()->number) + " is the " + execKey +
                                    " line under [" + plan.section +
                                    "] that counts: put the command there, and delete the "
                                    "later ones");
    }
    if (!plan.command.value && report.crLineEnds) {
        return "Next: end its lines with LF: " + escaped(report.settingsFix) + "\n";
    }
    if (!plan.command.value && report.utf16WithoutMark) {
        return "Next: save " + path + " again as UTF-8, or as UTF-16 with its byte order mark\n";
    }
    if (!plan.command.value) {
        if (const std::string fix = nearMissFix(report); !fix.empty()) {
            return editStep(report, fix);
        }
    } else if (plan.command.value->empty() && !lines.empty() && lines.front()->number) {
        return editStep(report, lineNumber(lines.front()->number) + " is the empty " + execKey +
                                    " line under [" + plan.section +
                                    "]: write the command after its =, as " + command);
    }
    return "Next: edit " + path + " and put a line " + command + " under [" + plan.section + "]" +
           (report.otherSettings.empty()
                ? std::string()
                : ", or remove it, so that " + quoted(report.otherSettings.front()) + " counts") +
           "\n";
}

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

bool CheckReport::opens() const {
    return shell && (shell->kind == ShellPlan::Kind::program ||
                     shell->kind == ShellPlan::Kind::application ||
                     (shell->kind == ShellPlan::Kind::document && !shell->application.empty()));
}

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

std::string describeCheck(const CheckReport& report) {
    const LaunchPlan& plan = report.plan;
    std::string text =
        "Settings file: " +
        (plan.source == SettingsSource::nowhere ? "none" : quoted(plan.settingsPath)) + "\n" +
        describeSettings(report) + describeOtherSettings(report) + describeLongLines(plan) +
        describeLeftovers(report);
    if (plan.givenOrientation == GivenOrientation::none) {
        text += "Screen: " + describeScreen(plan);
        text += "Orientation: " + plan.section +
                (plan.section == landscapeSection ? " (wider than tall)\n"
                                                  : " (not wider than tall)\n");
    } else {
        text += "Screen: not asked\n";
        text += "Orientation: " + plan.section + " (given by --" + plan.section + ")\n";
    }
    text += describeCommand(report);
    if (report.opens()) {
        const std::string& file = plan.parts.file;
        if (report.shell->kind == ShellPlan::Kind::document && isRelativeName(file) &&
            !report.workingDirectory.empty()) {
            const std::string& full = report.fromWorkingDirectory;
            text +=
                "Note: " + quoted(file) + " is found from the working directory, " +
                quoted(report.workingDirectory) +
                ", which a desktop or another launcher may set elsewhere\n" +
                editStep(report, "write the " + std::string(execKey) + " line under [" +
                                     plan.section + "]" + countingLine(report) + " " +
                                     writtenAs(execKey + ("=" + full +
                                                          (plan.parts.parameters.empty()
                                                               ? ""
                                                               : "|" + plan.parts.parameters))));
        }
        if (report.parameterRepair) {
            text += describeParameterRepair(report, "Note: ") +
                    editStep(report,
                             "write the " + std::string(execKey) + " line under [" + plan.section +
                                 "]" + countingLine(report) + " " +
                                 writtenAs(execKey +
                                           ("=" + repairedCommand(report, plan.parts.file, {}))));
        }
        return text;
    }
    return text + describeLosingLines(report) + describeNearMisses(report) + nextStep(report) +
           "See " + report.documentation + " for the settings file's format.\n";
}

} // namespace tiltrun
