// tiltrun-check: the launcher's plan told instead of carried out, so that a
// user can see why a tap opened nothing. Every answer of the platform is
// gathered first (checkRun); the report is then written from them alone
// (describeCheck), so that each cause can be tried as one row of a table.
#pragma once

#include "launcher/launcher.h"
#include "platform/dry_run.h"

#include <optional>
#include <string>
#include <vector>

namespace tiltrun {

// A line of the settings file that the report may name.
struct NumberedLine {
    std::size_t number = 0; // from 1; 0 where the file's lines are not counted
    bool header = false;
    std::string section; // a header's name, or the section an entry is filed under
    std::string key;     // an entry's
    bool assigns = true; // the entry's line holds an =
    std::string value;
};

// The command written a way that would very likely have been meant, and
// what the shell would do with that one.
struct CommandRepair {
    enum class Kind {
        trimmed,     // without the blanks around the name
        unquoted,    // without the quotes around the name
        expanded,    // with ~ and $VARIABLE expanded, as a shell would
        split,       // the name's first word as the program, the rest its parameters
        wholeQuoted, // without the quotes around the whole command
        unescaped,   // without the backslashes before its blanks
        scheme,      // a web address with https:// before it
        pathEntry,   // in a PATH entry that begins with ~ or $, expanded
        fromHome,    // a relative name taken from the home directory, not the working one
    };
    Kind kind = Kind::trimmed;
    std::string file;       // the name tried
    std::string command;    // the whole command, ready for the exec line
    std::string parameters; // those the name is tried with
    std::string entry;      // pathEntry: the entry as PATH holds it; fromHome: the
                            // working directory the name is looked for from
    platform::ShellPlan shell;
};

// The parameters as they were very likely meant, where the program would
// not get them so as written.
struct ParameterRepair {
    std::vector<std::string> arguments;
    bool expanded = false;  // ~ or a $VARIABLE expanded, as a shell would
    std::string comment;    // the words from an unquoted # or ; on, left out
    std::string joined;     // a path a blank split, joined again
    std::string parameters; // the parameter text that gives `arguments`
};

struct CheckReport {
    LaunchPlan plan;
    std::string documentation;       // where the format is told
    platform::PathStanding standing; // what stands at the settings path
    platform::PathStanding tmp;      // and at its side files
    platform::PathStanding save;
    std::optional<platform::CreationProspect> prospect; // for a first run that writes
    // The orientation names and exec keys of the file, near misses included.
    std::vector<NumberedLine> lines;
    // The other settings files that exist in the search order, which do not
    // count, as the first found does.
    std::vector<std::string> otherSettings;
    std::string workingDirectory;     // where a relative name is looked for
    std::string fromWorkingDirectory; // the command's file part there
    // The command's file part counts from the working directory: a path
    // that does not begin at a root, or a file's name with an extension.
    bool relativeName = false;
    // The settings path given with ~ or a $VARIABLE in it, as a shell would
    // have expanded it; empty when it holds neither.
    std::string expandedSettingsPath;
    // The settings file saved as NAME.ini.txt, with the extension Windows
    // hides, beside the missing NAME.ini.
    bool textTwin = false;
    // The platform's commands (or steps) that the report names as fixes,
    // each empty where it names none: for the settings file's CR line
    // ends; for what keeps the command from opening; for a first run's
    // obstacle; and for others who can change the settings file.
    std::string settingsFix;
    std::string commandFix;
    std::string firstRunFix;
    std::string otherWritersFix;
    // PATH's entries that begin with ~ or $, which no shell expanded.
    std::vector<std::string> unexpandedPathEntries;
    // The first few section headers, and keys of the orientation's section.
    std::vector<NumberedLine> headers;
    std::vector<NumberedLine> keys;
    // The file's text as no settings file is written: its lines ended by CR
    // alone, or UTF-16 without the mark that tells it.
    bool crLineEnds = false;
    bool utf16WithoutMark = false;
    // What the shell would do with the plan's request, when there is one.
    std::optional<platform::ShellPlan> shell;
    // When nothing has the name: the ways it was very likely meant.
    std::vector<CommandRepair> repairs;
    // For the program that would start, or the repair that names one.
    std::optional<ParameterRepair> parameterRepair;

    // Whether tiltrun would open something.
    bool opens() const;
};

// Writes nothing and launches nothing.
CheckReport checkRun(const platform::ProgramHandle& program, const std::string& settingsPath,
                     GivenOrientation given = GivenOrientation::none);

// The report as text for the user, in English, one fact per line; no
// platform call.
std::string describeCheck(const CheckReport& report);

// The notification that --notify sends: what opens, or that nothing does,
// then the report's lines that tell the orientation, what opens, the cause
// and the next step.
platform::Notification notificationOf(const CheckReport& report, const std::string& reportText);

// The whole of tiltrun-check: its report, or what an option asks for, and
// its exit status. With --notify the report goes out as a notification
// instead, where a notification server answers.
OptionOutput checkMain(const platform::ProgramHandle& program, const std::string& argumentText,
                       ArgumentForm form = ArgumentForm::posix);

} // namespace tiltrun
