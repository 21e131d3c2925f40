// The shell's "Open" on POSIX: a program is started with its parameters split
// into arguments; anything else that exists, or a URI, opens with the
// desktop's default application.
#include "platform/dry_run.h"
#include "platform/posix/gio_documents.h"
#include "platform/posix/posix_process.h"
#include "platform/posix/shell_words.h"

namespace tiltrun::platform {

namespace {

ShellPlan nothing(const char* reason) {
    return ShellPlan{ShellPlan::Kind::nothing, reason, {}, {}};
}

// For a program, `arguments` starts with its own name, as argv does.
ShellPlan planWithProgramName(const ShellRequest& request) {
    if (std::optional<std::string> program = posix::findProgram(request.file)) {
        std::optional<std::vector<std::string>> words = posix::splitShellWords(request.parameters);
        if (!words) {
            return nothing("the parameters leave a quote open");
        }
        words->insert(words->begin(), request.file);
        return ShellPlan{ShellPlan::Kind::program, std::move(*program), std::move(*words), {}};
    }
    if (std::optional<std::string> uri = posix::documentUri(request.file)) {
        return ShellPlan{ShellPlan::Kind::document, std::move(*uri), {}, {}};
    }
    return nothing("no program, file, directory or URI has that name");
}

} // namespace

ShellPlan planShellRequest(const ShellRequest& request) {
    ShellPlan plan = planWithProgramName(request);
    if (plan.kind == ShellPlan::Kind::program) {
        plan.arguments.erase(plan.arguments.begin());
    } else if (plan.kind == ShellPlan::Kind::document) {
        plan.application = posix::defaultApplicationName(plan.target);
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
