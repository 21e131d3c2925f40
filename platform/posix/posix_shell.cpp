// The shell's "Open" on POSIX: a program is started with its parameters split
// into arguments; anything else that exists, or a URI, opens with the
// desktop's default application.
#include "platform/dry_run.h"
#include "platform/posix/gio_documents.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/shell_words.h"

namespace tiltrun::platform {

namespace {

// For a program, `arguments` starts with its own name, as argv does.
ShellPlan planWithProgramName(const ShellRequest& request) {
    posix::ProgramSearch search = posix::searchProgram(request.file);
    ShellPlan plan;
    if (search.program) {
        std::optional<std::vector<std::string>> words = posix::splitShellWords(request.parameters);
        if (!words) {
            plan.obstacle = ShellPlan::Obstacle::openQuote;
            plan.openQuote = posix::openQuoteAt(request.parameters);
            return plan;
        }
        words->insert(words->begin(), request.file);
        plan.kind = ShellPlan::Kind::program;
        plan.target = std::move(*search.program);
        plan.arguments = std::move(*words);
        return plan;
    }
    if (std::optional<std::string> uri = posix::documentUri(request.file)) {
        plan.kind = ShellPlan::Kind::document;
        plan.target = std::move(*uri);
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

// A program's file, which was very likely meant to be started.
bool isProgramType(const std::string& type) {
    return type == "application/x-shellscript" || type == "application/x-executable" ||
           type == "application/x-pie-executable" || type == "application/x-sharedlib";
}

} // namespace

ShellPlan planShellRequest(const ShellRequest& request) {
    ShellPlan plan = planWithProgramName(request);
    if (plan.kind == ShellPlan::Kind::program) {
        plan.arguments.erase(plan.arguments.begin());
    } else if (plan.kind == ShellPlan::Kind::document) {
        plan.application = posix::defaultApplicationName(plan.target);
        if (plan.application.empty()) {
            plan.type = posix::documentType(plan.target);
            plan.typeFix = "xdg-mime default APP.desktop " + plan.type;
            if (isProgramType(plan.type) && posix::isNotExecutable(request.file)) {
                plan.kind = ShellPlan::Kind::nothing;
                plan.obstacle = ShellPlan::Obstacle::notExecutable;
                plan.target = request.file;
            }
        }
    }
    return plan;
}

void shellExecute(const ShellRequest& request) {
    ShellPlan plan = planWithProgramName(request);
    if (plan.kind == ShellPlan::Kind::program) {
        posix::startProgram(plan.target, std::move(plan.arguments));
    } else if (plan.kind == ShellPlan::Kind::document) {
        posix::openDocument(plan.target);
    }
}

} // namespace tiltrun::platform
