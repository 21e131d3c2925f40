// What the platform would do, worked out without doing it, so that
// tiltrun-check can tell the user. Every backend implements it. Each answer
// is a fact, not a sentence: the check writes the words.
#pragma once

#include "platform/platform.h"

#include <optional>
#include <vector>

namespace tiltrun::platform {

struct ShellPlan {
    enum class Kind {
        program,  // `target` is the program's path, started with `arguments`
        document, // `target` opens with `application`, when there is one
        // `target`, a desktop entry, starts `application` with the command
        // line `arguments`
        application,
        nothing, // `obstacle` says why nothing would open
    };
    // Why a desktop entry cannot start, where that is known.
    enum class EntryFault {
        unknown,          // no Exec line, or its Type is not Application
        noTerminal,       // Terminal=true, and none of `entryFaultSubject`, GIO's terminals
        missingDirectory, // its Path, `entryFaultSubject`, is no directory to enter
        missingProgram,   // its Exec program, `entryFaultSubject`, is not installed
    };
    enum class Obstacle {
        none,
        noSuchName,           // nothing has that name: no program, file, directory or URI
        windowsPath,          // the same, for a name that is a Windows path (POSIX)
        notExecutable,        // `target`, found in PATH for the name, cannot be executed
        onlyRelativePath,     // `target` is found only through an empty or relative PATH entry
        openQuote,            // the parameters leave the quote at `openQuote` open
        noDocumentHelper,     // a document or URI, but the helper that opens them is missing,
                              // or not executable at `target`
        notStartable,         // `target` is executable, but the system cannot start it
        noInterpreter,        // `target`'s "#!" line, `scriptLine`, names no interpreter that runs
        interpreterDirectory, // the interpreter `scriptLine` names is a directory
        noEnvProgram,         // `scriptLine` has env run `interpreter`, which env does not find
        foreignMachine,    // `target` is a compiled program for `machine`, which this system is not
        noLoader,          // `target` is a compiled program whose loader, `loader`, does not exist
        unreadableScript,  // `target` is a script this user cannot read, nor its interpreter
        brokenInterpreter, // `scriptLine` names an interpreter that cannot start: the last of
                           // `interpreters` fails for `interpreterObstacle`
        interpreterLoop,   // `scriptLine` names a script run by scripts deeper than the
                           // system goes, through `interpreters`
        hiddenEntry,       // `target` is a desktop entry that says Hidden=true
        brokenShortcut,    // `shortcut` is a .lnk whose target cannot be read (Windows)
        unstartableEntry,  // `target` is a desktop entry that starts nothing here: its
                           // program `tryExec` is missing, or it is no application
    };
    // How a document or desktop entry would reach the session bus.
    enum class Bus {
        notAsked, // a program: the bus does not matter
        withBus,
        silent, // the bus did not answer, or stalled: it opens without it
        none,   // there is no bus to use, and none is started
    };
    Kind kind = Kind::nothing;
    Obstacle obstacle = Obstacle::none;
    std::string target;
    // One per argument: as the platform splits the parameters (POSIX), or as
    // the program most likely splits `parameterText` (Windows).
    std::vector<std::string> arguments;
    // The parameters as one text, where the program splits them itself.
    std::optional<std::string> parameterText;
    std::string application; // its name; empty when none is set for it
    std::string type;        // a document's MIME type, or its extension on Windows
    // How the user sets the application for `type`, as a command or a step.
    std::string typeFix;
    std::size_t openQuote = 0;
    std::string scriptLine;  // a script's "#!" line, without "#!" and the blanks after it
    std::string interpreter; // the program env is to run, as the "#!" line names it
    std::string loader;      // a compiled program's loader (PT_INTERP)
    std::string machine;     // the machine and width a compiled program is built for
    // A script's interpreter, the interpreter that one's line names, and so
    // on, down to the one that cannot start; and why it cannot.
    std::vector<std::string> interpreters;
    Obstacle interpreterObstacle = Obstacle::none;
    bool unreadable = false; // a program this user may execute but not read
    std::string tryExec;
    EntryFault entryFault = EntryFault::unknown;
    std::string entryFaultSubject;
    Bus bus = Bus::notAsked;
    // The name D-Bus starts the application by, where it starts it.
    std::string busName;
    // A document that begins with "#!" but lacks the execute bit: a script
    // meant to run, most likely, which opens in `application` instead.
    bool scriptWithoutExecuteBit = false;
    // For a name without a directory: the directories searched, in order.
    std::vector<std::string> searched;
    // Windows: the shortcut (.lnk) the request names, whose target this is.
    std::string shortcut;
    // Windows: the name with its %VARIABLES% expanded, where this system's
    // ShellExecuteEx expands them (Wine's does); and, where it cannot be
    // told whether it does (Windows itself), that it may not.
    std::string expandedName;
    bool expansionUnsure = false;
};

ShellPlan planShellRequest(const ShellRequest& request);

// How to write `argument` among a command's parameters so that the program
// gets it as it stands: a shell word on POSIX, a command-line argument of
// Windows's quoting there.
std::string parameterWord(const std::string& argument);

// What stands at a path, following a link only to tell where it leads.
enum class Standing { nothing, file, fifo, directory, danglingLink, other };

struct PathStanding {
    Standing what = Standing::nothing;
    std::string linkTarget; // a dangling link's
};

PathStanding standingAt(const std::string& path);

// Whether a first run could create the settings file at `path`, writing it
// first to `savePath`: every step it takes, in order, and the first that
// would fail.
struct CreationProspect {
    enum class Obstacle {
        none,
        nameTooLong,
        noDirectory,      // `subject` does not exist, and is not the user's to make
        noHome,           // `subject`, which would hold the user's directory, does not exist
        notADirectory,    // `subject` is a file or other, where a directory is needed
        danglingLink,     // `subject` is a link to `linkTarget`, which does not exist
        noPermission,     // no permission to write in `subject`
        readOnly,         // `subject` is on a read-only file system
        saveNotRemovable, // `subject` (the ".save") cannot be removed, for `saveReason`
        lockHeld,         // another process holds the save lock of `subject`
    };
    enum class SaveReason { directory, othersInStickyDirectory, maybeALink };
    Obstacle obstacle = Obstacle::none;
    std::string subject;
    std::string linkTarget;
    // danglingLink: the link's target as a path from the working directory
    // (a relative one counts from the link's own directory).
    std::string linkedPath;
    SaveReason saveReason = SaveReason::directory;
    // notADirectory: whether a first run would make the directory, once
    // the file is away.
    bool madeByFirstRun = false;
    // The directories a first run would make first, outermost first.
    std::vector<std::string> directoriesMade;

    bool possible() const { return obstacle == Obstacle::none; }
};

CreationProspect creationProspect(const std::string& path, const std::string& savePath);

// A desktop notification: what tiltrun-check found, in a few lines.
struct Notification {
    std::string summary;
    std::string body;
    // The file that its action opens in the default text editor, where the
    // notification server offers actions; empty for no action.
    std::string editablePath;
};

// Shows the notification through the session's notification server; where
// the server offers actions, waits a while for one to be taken. False when
// no server answered in time: nothing was shown.
bool notify(const Notification& notification);

// A fix, or the question that leads to one, as a command of this system's
// shell, or as a step in words where it has none. `subject` is the file,
// directory or program it is for, written as that shell needs it.
enum class FixStep {
    makeReadable,        // the file, for every user
    makeExecutable,      // the file
    lineFeedLineEnds,    // a CR alone, as it ends each line, becomes a line end tiltrun reads
    dropCarriageReturns, // CR LF line ends become LF alone
    makeDirectory,       // with the directories above it
    nameLockHolder,      // names the process that holds the file open
    takeWriteFromOthers, // from everyone but the owner
    findProgram,         // tells where the program of that name is
    nameMachine,         // names this system's machine; no subject
};
std::string fixStep(FixStep step, const std::string& subject = {});

// The command that makes `user` the owner of `place`: of the link itself,
// not what it leads to, where `link`.
std::string ownershipFixStep(const std::string& user, const std::string& place, bool link);

// The directory a relative name counts from.
std::string workingDirectory();

// A variable of the environment, or nothing when it is not set.
std::optional<std::string> environmentVariable(const std::string& name);

// Where the user reads about the settings file: "man tiltrun", or the
// readme shipped beside the program.
std::string documentation(const ProgramHandle& program);

} // namespace tiltrun::platform
