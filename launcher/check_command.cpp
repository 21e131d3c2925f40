// tiltrun-check's report on the command: what would open, or why nothing
// would, and the step that makes it open.
#include "launcher/check_describing.h"
#include "launcher/text.h"

#include <algorithm>

namespace tiltrun {

using platform::ShellPlan;

namespace {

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
    case CommandRepair::Kind::fromHome:
        return "a relative name is looked for from the working directory, " + quoted(repair.entry) +
               ", which tiltrun takes from what starts it; it exists as ~/" + escaped(file) +
               ", which no shell expands here either";
    case CommandRepair::Kind::split:
        break;
    }
    return quoted(repair.file) + " exists, and a | must stand between it and its parameters";
}

// A "#!" line whose env is given its program and parameters without -S.
bool envNameHasBlank(const ShellPlan& shell) {
    return shell.interpreter.find_first_of(" \t") != std::string::npos;
}

// Why the last of a script's interpreters cannot start, as a phrase.
std::string interpreterFault(const ShellPlan& shell) {
    switch (shell.interpreterObstacle) {
    case ShellPlan::Obstacle::noLoader:
        return "a compiled program whose loader, " + quoted(shell.loader) + ", does not exist";
    case ShellPlan::Obstacle::foreignMachine:
        return "a compiled program for " + shell.machine + ", which this system does not run";
    case ShellPlan::Obstacle::notStartable:
        return "no compiled program, and has no first line #! naming its interpreter";
    case ShellPlan::Obstacle::unreadableScript:
        return "a script this user may execute but not read";
    default:
        break;
    }
    return "a script whose own first line names no interpreter that runs";
}

std::string failingInterpreter(const ShellPlan& shell) {
    return shell.interpreters.empty() ? interpreterOf(shell) : shell.interpreters.back();
}

// The chain from a script's interpreter down to the one that fails.
std::string interpreterChain(const ShellPlan& shell) {
    if (shell.interpreters.empty()) {
        return quoted(interpreterOf(shell));
    }
    std::string chain = quoted(shell.interpreters.front());
    for (std::size_t i = 1; i < shell.interpreters.size(); ++i) {
        chain += ", a script run by " + quoted(shell.interpreters[i]);
    }
    return chain;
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
    case ShellPlan::Obstacle::brokenInterpreter:
        return "Opens nothing: the first line of " + quoted(shell.target) + ", #!" +
               escaped(shell.scriptLine) + ", names the interpreter " + interpreterChain(shell) +
               ", which cannot start: " + quoted(failingInterpreter(shell)) + " is " +
               interpreterFault(shell) + "\n";
    case ShellPlan::Obstacle::interpreterLoop:
        return "Opens nothing: the first line of " + quoted(shell.target) + ", #!" +
               escaped(shell.scriptLine) + ", names the interpreter " + interpreterChain(shell) +
               ": the system starts a script through at most 5 scripts, counting the first\n";
    case ShellPlan::Obstacle::brokenShortcut:
        return "Opens nothing: the shortcut " + quoted(shell.shortcut) +
               " names no target that can be read\n";
    case ShellPlan::Obstacle::hiddenEntry:
        return "Opens nothing: the desktop entry " + quoted(shell.target) +
               " says Hidden=true, which makes it count as deleted\n";
    case ShellPlan::Obstacle::unstartableEntry:
        switch (shell.entryFault) {
        case ShellPlan::EntryFault::noTerminal:
            return "Opens nothing: the desktop entry " + quoted(shell.target) +
                   " says Terminal=true, and none of the terminals it would run in is "
                   "installed: " +
                   shell.entryFaultSubject + "\n";
        case ShellPlan::EntryFault::missingDirectory:
            return "Opens nothing: the desktop entry " + quoted(shell.target) +
                   " runs in the directory " + quoted(shell.entryFaultSubject) +
                   " (its Path line), which is no directory this user can enter\n";
        case ShellPlan::EntryFault::missingProgram:
            return "Opens nothing: the desktop entry " + quoted(shell.target) +
                   " starts nothing here: its Exec program " + quoted(shell.entryFaultSubject) +
                   " is not installed\n";
        case ShellPlan::EntryFault::unknown:
            break;
        }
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
    if (report.relativeName && !workingRepair(report)) {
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

} // namespace

std::string repairedCommand(const CheckReport& report, const std::string& file,
                            const std::string& command) {
    if (!report.parameterRepair) {
        return command;
    }
    const std::string& parameters = report.parameterRepair->parameters;
    return file + (parameters.empty() ? "" : "|" + parameters);
}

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

const CommandRepair* workingRepair(const CheckReport& report) {
    for (const CommandRepair& repair : report.repairs) {
        if (repair.shell.obstacle != ShellPlan::Obstacle::noSuchName) {
            return &repair;
        }
    }
    return nullptr;
}

std::string interpreterOf(const ShellPlan& shell) {
    return shell.scriptLine.substr(0, shell.scriptLine.find_first_of(" \t"));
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
    case ShellPlan::Obstacle::brokenInterpreter:
        return "Next: make " + quoted(failingInterpreter(shell)) +
               " start, or write the first line of " + quoted(shell.target) +
               " as #! and the path of an interpreter that starts, such as #!/bin/sh\n";
    case ShellPlan::Obstacle::interpreterLoop:
        return "Next: write the first line of " + quoted(shell.target) +
               " as #! and the path of a compiled interpreter, such as #!/bin/sh\n";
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
        switch (shell.entryFault) {
        case ShellPlan::EntryFault::noTerminal:
            return "Next: install one of those terminals, such as xterm, or name another "
                   "application in " +
                   line + "\n";
        case ShellPlan::EntryFault::missingDirectory:
            return "Next: make the directory " + quoted(shell.entryFaultSubject) +
                   ", or mend the Path line of " + quoted(shell.target) +
                   ", or name another application in " + line + "\n";
        case ShellPlan::EntryFault::missingProgram:
            return "Next: install the program " + quoted(shell.entryFaultSubject) +
                   ", or name another application in " + line + "\n";
        case ShellPlan::EntryFault::unknown:
            break;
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

} // namespace tiltrun
