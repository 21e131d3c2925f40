// The shell's "Open" on POSIX: a program is started with its parameters split
// into arguments; anything else goes to tiltrun-open, which opens what
// exists, or a URI, with the desktop's default application.
#include "platform/posix/posix_shell.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/shell_words.h"

namespace tiltrun::platform {

ShellPlan posix::programPlan(const ShellRequest& request) {
    ProgramSearch search = searchProgram(request.file);
    // A desktop entry, executable or not, describes the program to start.
    if (search.program && isDesktopEntryFile(*search.program)) {
        search.program.reset();
    }
    ShellPlan plan;
    if (search.program) {
        std::optional<std::vector<std::string>> words = splitShellWords(request.parameters);
        if (!words) {
            plan.obstacle = ShellPlan::Obstacle::openQuote;
            plan.openQuote = openQuoteAt(request.parameters);
            return plan;
        }
        words->insert(words->begin(), request.file);
        plan.kind = ShellPlan::Kind::program;
        plan.target = std::move(*search.program);
        plan.arguments = std::move(*words);
        return plan;
    }
    plan.searched = std::move(search.searched);
    if (!search.notExecutable.empty()) {
        plan.obstacle = ShellPlan::Obstacle::notExecutable;
        plan.target = std::move(search.notExecutable);
    } else if (!search.relativeOnly.empty()) {
        plan.obstacle = ShellPlan::Obstacle::onlyRelativePath;
        plan.target = std::move(search.relativeOnly);
    } else {
        plan.obstacle = ShellPlan::Obstacle::noSuchName;
    }
    return plan;
}

// A program that only an empty or relative PATH entry finds lies in the
// working directory (or below it): it is not handed on as a document either.
bool posix::opensAsDocument(const ShellPlan& plan) {
    return plan.obstacle != ShellPlan::Obstacle::openQuote &&
           plan.obstacle != ShellPlan::Obstacle::onlyRelativePath;
}

std::vector<std::string> posix::documentHelperArguments(const ShellRequest& request) {
    std::vector<std::string> arguments =
        splitShellWords(request.parameters).value_or(std::vector<std::string>{});
    arguments.insert(arguments.begin(), request.file);
    return arguments;
}

// A document is opened by a process of its own, so that tiltrun neither
// loads GIO nor waits on the session bus or the desktop.
void shellExecute(const ShellRequest& request) {
    ShellPlan plan = posix::programPlan(request);
    if (plan.kind == ShellPlan::Kind::program) {
        posix::startProgram(plan.target, std::move(plan.arguments));
    } else if (posix::opensAsDocument(plan)) {
        if (const std::optional<std::string> helper = posix::documentHelper()) {
            std::vector<std::string> arguments = posix::documentHelperArguments(request);
            arguments.insert(arguments.begin(), "tiltrun-open");
            posix::startProgram(*helper, std::move(arguments));
        }
    }
}

} // namespace tiltrun::platform
